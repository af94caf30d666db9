#pragma once

#include <gtest/gtest.h>

#include "StoreRig.h"
#include "intake/IntakeBuffer.h"
#include "intake/IntakeScanner.h"
#include "users/UserStore.h"

// The intake engines without the window: a fresh database, the store, the
// users, the interface texts, the five buffers, the scanner and the converter.
struct IntakeRig : StoreRig {
    explicit IntakeRig(const QString& under = {}) : StoreRig(under) {}

    UserStore users{QString::fromLatin1(MainDatabase::kConnection), keys};
    SubmissionConverter converter{store, users, texts, translator, events};
    IntakeBuffer network{QStringLiteral("BufferRetea"), home.db.db()};
    IntakeBuffer serial{QStringLiteral("BufferSerial"), home.db.db()};
    IntakeBuffer mail{QStringLiteral("BufferMail"), home.db.db()};
    IntakeBuffer files{QStringLiteral("BufferFisier"), home.db.db()};
    IntakeBuffer manual{QStringLiteral("BufferSMS"), home.db.db()};
    IntakeScanner scanner{{&network, &serial, &mail, &files, &manual}, converter};
    IntakeSettings settings;
};
