#pragma once

#include <QPoint>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "launcher/LauncherTexts.h"

class QLabel;
class QProgressBar;
class QToolButton;

// The launcher's window: a small borderless bar that counts down and then
// starts the main program, with buttons to start at once, pause, close
// without starting, or hide while it counts. It ends one second after it has
// started the program.
class TStartApp : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 66;
    // How long a pause lasts before the countdown resumes by itself.
    static constexpr int kPauseMs = 10000;

    // startProgram runs at most once, when the count ends or on "start now".
    TStartApp(int countdown, std::function<void()> startProgram, QWidget* parent = nullptr);

    void applyTexts(const StartTexts& texts);
    // Centred across the screen, and across its work area from top to bottom.
    void placeOn(const QRect& screen, const QRect& workArea);

    QProgressBar& progres() { return *progres_; }
    QLabel& caption() { return *caption_; }
    QToolButton& startButton() { return *start_; }
    QToolButton& pauseButton() { return *pause_; }
    QToolButton& closeButton() { return *close_; }
    QToolButton& hideButton() { return *hide_; }
    QTimer Timer1;  // the countdown, one step a second
    QTimer Timer2;  // the close, a second after the start
    QTimer Timer3;  // the end of a pause

    bool started() const { return started_; }
    bool paused() const { return paused_; }

    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void PornesteClick();
    void PauzaClick();
    void InchideClick();
    void AscundeClick();

Q_SIGNALS:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* makeButton(QStyle::StandardPixmap picture, void (TStartApp::*click)());
    void startProgram();
    void showProgress();

    std::function<void()> startProgram_;
    int countdown_;
    QLabel* caption_;
    QProgressBar* progres_;
    QToolButton* start_;
    QToolButton* pause_;
    QToolButton* close_;
    QToolButton* hide_;
    StartTexts texts_;
    bool counting_ = false;  // the countdown has been started once
    bool paused_ = false;
    bool started_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};
