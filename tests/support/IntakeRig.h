#pragma once

#include <gtest/gtest.h>

#include "RecordingBroadcaster.h"
#include "TempHome.h"
#include "core/EventLog.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "intake/IntakeBuffer.h"
#include "intake/IntakeScanner.h"
#include "store/MessageStore.h"
#include "store/RowKey.h"
#include "users/UserStore.h"

// The intake engines without the window: a fresh database, the store, the
// users, the interface texts, the five buffers, the scanner and the converter.
struct IntakeRig : ::testing::Test {
    TempHome home;
    RowKey keys;
    RecordingBroadcaster remotes;
    MessageStore store{home.db.db(), keys, remotes};
    UserStore users{QString::fromLatin1(MainDatabase::kConnection), keys};
    Translator translator{QString::fromLatin1(MainDatabase::kConnection)};
    MessageTexts texts;
    EventLog events{remotes};
    SubmissionConverter converter{store, users, texts, translator, events};
    IntakeBuffer network{QStringLiteral("BufferRetea"), home.db.db()};
    IntakeBuffer serial{QStringLiteral("BufferSerial"), home.db.db()};
    IntakeBuffer mail{QStringLiteral("BufferMail"), home.db.db()};
    IntakeBuffer files{QStringLiteral("BufferFisier"), home.db.db()};
    IntakeBuffer manual{QStringLiteral("BufferSMS"), home.db.db()};
    IntakeScanner scanner{{&network, &serial, &mail, &files, &manual}, converter};
    IntakeSettings settings;

    // Loads the shipped texts; call first in SetUp.
    void loadTexts() {
        ASSERT_TRUE(translator.loadShippedIfEmpty());
        translator.open();
        texts.refresh(translator);
    }
};
