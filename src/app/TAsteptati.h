#pragma once

#include <QDialog>
#include <QTimer>

class QProgressBar;
class TAppDubluClient;

// The start-up splash that stands while the program asks whether another copy
// is already running. It closes as soon as the exchange has its answer; when
// nobody answers it gives up on its fourth tick, so a copy that hangs never
// keeps this one from starting.
class TAsteptati : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString product;  // the product name
        QString version;  // "Version 2.9.9.1"
    };
    static constexpr int kFirstTickMs = 6000;
    static constexpr int kTickMs = 2000;
    static constexpr int kLastTick = 4;

    TAsteptati(TAppDubluClient& client, const Texts& texts, QWidget* parent = nullptr);

    // Whether an exchange that ended without an answer is asked again on the
    // next tick: worth it only when a copy is known to run (it may not listen
    // yet), not when nobody is there.
    bool keepAsking = false;
    int firstTickMs = kFirstTickMs;
    int tickMs = kTickMs;

    // Shows the splash modally for as long as the check takes; not at all
    // when the answer is already in.
    void runCheck();
    int ticks() const { return ticks_; }
    int progress() const;

private:
    bool settled() const;
    void tick();

    TAppDubluClient& client_;
    QTimer timer_;
    QProgressBar* bar_;
    int ticks_ = 0;
};
