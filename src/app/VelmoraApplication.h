#pragma once

#include <QApplication>

// The application object. A failure that escapes an event handler is dropped
// here: its message is kept, nothing is shown, and the program runs on, as an
// unattended gateway must.
class VelmoraApplication : public QApplication {
    Q_OBJECT
public:
    VelmoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Message of the last failure dropped; empty when there was none.
    const QString& lastFailure() const { return lastFailure_; }

private:
    QString lastFailure_;
};
