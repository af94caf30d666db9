/*
 * Shows the countdown and runs the start callback when the count ends or the start button is
 * pressed. The progress bar's value is the record of the seconds gone, so a pause keeps its place
 * simply by leaving the bar alone. Timer1 advances the bar, Timer3 ends a pause and Timer2 closes
 * the window after a start. Both ways to start meet in startProgram, where started_ blocks a
 * second start and further pauses.
 */
#include "launcher/ui/TStartApp.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <algorithm>

namespace {

constexpr int kButton = 25;
constexpr int kBarHeight = 35;
const QColor kSkyBlue(135, 206, 235);

}  // namespace

TStartApp::TStartApp(int countdown, std::function<void()> startProgram, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      startProgram_(std::move(startProgram)),
      countdown_(countdown) {
    setWindowTitle(QStringLiteral("Start Velmora Mesaje"));
    setFixedSize(kWidth, kHeight);
    QPalette sky = palette();
    sky.setColor(QPalette::Window, kSkyBlue);
    setPalette(sky);
    setAutoFillBackground(true);

    const int top = (kHeight - kBarHeight - kButton) / 2;
    start_ = makeButton(QStyle::SP_MediaPlay, &TStartApp::PornesteClick);
    pause_ = makeButton(QStyle::SP_MediaPause, &TStartApp::PauzaClick);
    hide_ = makeButton(QStyle::SP_TitleBarMinButton, &TStartApp::AscundeClick);
    close_ = makeButton(QStyle::SP_TitleBarCloseButton, &TStartApp::InchideClick);
    // Four buttons of 25 pixels with gaps of 2 take 108, so they begin at 292, 319, 346 and 373
    // and the last ends at 398.
    int left = kWidth - 4 * (kButton + 2);
    for (QToolButton* b : {start_, pause_, hide_, close_}) {
        b->setGeometry(left, top, kButton, kButton);
        left += kButton + 2;
    }
    caption_ = new QLabel(this);
    // The caption runs from 6 to 288, which leaves 4 pixels before the first button.
    caption_->setGeometry(6, 0, kWidth - 4 * (kButton + 2) - 10, kHeight - kBarHeight);
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);

    progres_ = new QProgressBar(this);
    progres_->setGeometry(0, kHeight - kBarHeight, kWidth, kBarHeight);
    progres_->setAlignment(Qt::AlignCenter);
    // A count of zero or less ends at the first step; the bar still needs a range.
    progres_->setRange(0, std::max(countdown_, 1));
    progres_->setValue(0);
    // The window has no title bar: it is moved by dragging the bar.
    progres_->installEventFilter(this);
    showProgress();

    Timer1.setInterval(1000);
    Timer2.setInterval(1000);
    Timer2.setSingleShot(true);
    Timer3.setInterval(kPauseMs);
    Timer3.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &TStartApp::Timer1Timer);
    connect(&Timer2, &QTimer::timeout, this, &TStartApp::Timer2Timer);
    connect(&Timer3, &QTimer::timeout, this, &TStartApp::Timer3Timer);
}

QToolButton* TStartApp::makeButton(QStyle::StandardPixmap picture, void (TStartApp::*click)()) {
    auto* b = new QToolButton(this);
    b->setIcon(style()->standardIcon(picture));
    b->setAutoRaise(true);
    // The countdown runs unattended: a stray key must not press a button.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, click);
    return b;
}

void TStartApp::applyTexts(const StartTexts& texts) {
    // Kept because PauzaClick swaps the pause button's hint between two of these texts later.
    texts_ = texts;
    start_->setToolTip(texts_.start);
    pause_->setToolTip(paused_ ? texts_.resume : texts_.pause);
    close_->setToolTip(texts_.close);
    hide_->setToolTip(texts_.hide);
    caption_->setText(texts_.caption);
}

void TStartApp::placeOn(const QRect& screen, const QRect& workArea) {
    move(screen.left() + (screen.width() - (kWidth + 2)) / 2,
         workArea.top() + (workArea.height() - kHeight) / 2);
}

void TStartApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again after "hide" it goes on where it was.
    if (counting_ || started_) return;
    // Never cleared, so the timer is started here once; a later show neither restarts the count
    // nor ends a pause.
    counting_ = true;
    Timer1.start();
}

void TStartApp::showProgress() {
    const int max = progres_->maximum();
    // The range is at least 1, so the division is defined. One second of 120 is 0.83 and shows as
    // 1%.
    const int percent = qRound(100.0 * std::clamp(progres_->value(), 0, max) / max);
    progres_->setFormat(QString::number(percent) + QLatin1Char('%'));
}

void TStartApp::Timer1Timer() {
    if (started_) return;
    progres_->setValue(std::min(progres_->value() + 1, progres_->maximum()));
    showProgress();
    // With a countdown of 120 the 120th tick starts the program. With 0 the bar's range is 1, and
    // the first tick already passes the test.
    if (progres_->value() >= countdown_) startProgram();
}

void TStartApp::startProgram() {
    // Once only: the count may end in the same second as a press of "start now".
    if (started_) return;
    // Set before the callback runs, so that a call arriving during it returns at once.
    started_ = true;
    Timer1.stop();
    Timer3.stop();
    start_->setEnabled(false);
    pause_->setEnabled(false);
    // Started before the callback, so the close is already due whatever the callback does; an
    // empty callback is simply skipped.
    Timer2.start();
    if (startProgram_) startProgram_();
}

void TStartApp::Timer2Timer() {
    close();
}

void TStartApp::Timer3Timer() {
    // PauzaClick toggles, so without this test a timeout outside a pause would stop a running
    // count.
    if (paused_) PauzaClick();
}

void TStartApp::PornesteClick() {
    startProgram();
}

void TStartApp::PauzaClick() {
    if (started_) return;
    paused_ = !paused_;
    if (paused_) {
        // The part of a second already run is lost: on resuming, Timer1 waits a full second before
        // the next step.
        Timer1.stop();
        Timer3.start();
    } else {
        // A pause ended by hand must cancel its timeout, or the old one could cut short the next
        // pause.
        Timer3.stop();
        Timer1.start();
    }
    pause_->setToolTip(paused_ ? texts_.resume : texts_.pause);
    pause_->setIcon(style()->standardIcon(paused_ ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
}

void TStartApp::InchideClick() {
    close();
}

void TStartApp::AscundeClick() {
    hide();
}

void TStartApp::closeEvent(QCloseEvent* event) {
    // Stopping the count here is what keeps a closed window from starting the program later.
    Timer1.stop();
    Timer2.stop();
    Timer3.stop();
    QWidget::closeEvent(event);
    Q_EMIT closed();
}

bool TStartApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched != progres_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) break;
            dragging_ = true;
            // The window's corner relative to the pointer: a window at (500, 300) pressed at (520,
            // 310) gives (-20, -10), and moving the pointer to (620, 310) puts the window at (600,
            // 300).
            dragOffset_ = pos() - e->globalPosition().toPoint();
            return true;
        }
        case QEvent::MouseMove:
            // Moves and releases count only after a left press on the bar; the rest go on to the
            // default handling.
            if (!dragging_) break;
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() + dragOffset_);
            return true;
        case QEvent::MouseButtonRelease:
            if (!dragging_) break;
            dragging_ = false;
            return true;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}
