/*
 * Shared entry point of the test programs, with the application class chosen at compile time.
 */
#include <gtest/gtest.h>

#ifdef VELMORA_TEST_GUI
#include "app/VelmoraApplication.h"
using TestApplication = VelmoraApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    // Test discovery runs the binary without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Created after GoogleTest has removed its own flags from argv, and kept alive while the tests
    // run.
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
