/*
 * Passes events on to QApplication and catches what their handlers throw, keeping the text in
 * lastFailure_ and returning false for that event.
 */
#include "app/VelmoraApplication.h"

#include <exception>

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        lastFailure_ = QString::fromLocal8Bit(e.what());
    } catch (...) {
        lastFailure_ = QStringLiteral("unknown failure");
    }
    return false;
}
