#pragma once

#include <QTemporaryDir>
#include <cstdlib>

#include "core/AppPaths.h"
#include "core/EventLog.h"
#include "core/RemoteBroadcaster.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "store/MainDatabase.h"
#include "store/MessageStore.h"
#include "store/RowKey.h"

// A fresh application folder with its main database, in a temporary folder
// (under the given folder, e.g. another disk, when one is named).
struct BenchDatabase {
    QTemporaryDir dir;
    AppPaths paths;
    MainDatabase db;

    explicit BenchDatabase(const QString& under = {})
        : dir(under.isEmpty() ? QString() : under + QStringLiteral("/bench-XXXXXX")),
          paths(AppPaths::forFolder(dir.path())) {
        if (!db.open(paths.databaseFile()).ok) qFatal("no database");
    }
};

// The message store over that database, with the shipped interface texts and
// an event log: what every engine benchmark starts from.
struct BenchStore : BenchDatabase {
    RowKey keys;
    RemoteBroadcaster remotes;
    MessageStore store{db.db(), keys, remotes};
    Translator translator{db.connectionName()};
    MessageTexts texts;
    EventLog events{remotes};

    explicit BenchStore(const QString& under = {}) : BenchDatabase(under) {
        keys.seedFromEntropy();
        translator.loadShippedIfEmpty();
        translator.open();
        texts.refresh(translator);
    }
};
