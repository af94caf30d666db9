#pragma once

#include <gtest/gtest.h>

#include "RecordingBroadcaster.h"
#include "TempHome.h"
#include "core/EventLog.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "store/MessageStore.h"
#include "store/RowKey.h"

// A fresh database with the message store, the interface texts and the event
// monitor: what the tests of every engine that works on the queue start from.
struct StoreRig : ::testing::Test {
    // The application folder is made under the given folder (a small disk, say).
    explicit StoreRig(const QString& under = {}) : home(under) {}

    TempHome home;
    RowKey keys;
    RecordingBroadcaster remotes;
    MessageStore store{home.db.db(), keys, remotes};
    Translator translator{QString::fromLatin1(MainDatabase::kConnection)};
    MessageTexts texts;
    EventLog events{remotes};

    // Loads the shipped texts; call first in SetUp.
    void loadTexts() {
        ASSERT_TRUE(translator.loadShippedIfEmpty());
        translator.open();
        texts.refresh(translator);
    }
};
