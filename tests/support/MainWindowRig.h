#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "ModalAnswerer.h"
#include "TempHome.h"
#include "app/TVelmoraSMS.h"
#include "store/MainDatabase.h"
#include "store/ParamStore.h"

// The whole main window on a fresh application folder, started as the program
// starts it; message boxes it raises are answered by the test.
struct MainWindowRig : ::testing::Test {
    ModalAnswerer dialogs;
    TempHome home;
    std::unique_ptr<TVelmoraSMS> window;
    ParamStore params{QString::fromLatin1(MainDatabase::kConnection)};

    void start() {
        window = std::make_unique<TVelmoraSMS>(home.paths, home.db);
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->startupRuns() > 0; }, 5000));
    }
    void TearDown() override {
        if (window) window->close();
    }
};
