/*
 * Builds the sliding notice and moves it with timers. ArataMesaj and ArataNoticare both fill it
 * through present, which starts TMArata; slideIn then lifts the window a step per tick until it
 * rests on the work area's bottom edge. The buttons, or TMInchide for a passing notice, start
 * TMAscunde, whose slideOut lowers the window and hides it. TMArata and TMAscunde move the same
 * window in opposite directions, so whoever starts one stops the other first.
 */
#include "app/TVerificare.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "i18n/Translator.h"

TVerificare::TVerificare(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TVerificare"));
    setFixedSize(kWidth, kHeight);

    picture_ = new QLabel(this);
    picture_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("caption"));
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    body_ = new QTextBrowser(this);
    body_->setOpenExternalLinks(false);
    start_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    close_ = new QPushButton(this);

    auto* head = new QHBoxLayout;
    head->addWidget(picture_);
    head->addWidget(caption_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(body_, 1);
    layout->addLayout(buttons);

    connect(start_, &QPushButton::clicked, this, &TVerificare::PornesteClick);
    connect(cancel_, &QPushButton::clicked, this, &TVerificare::RenuntaClick);
    connect(close_, &QPushButton::clicked, this, &TVerificare::InchideClick);

    // Both slides repeat every 50 ms until slideIn or slideOut stops its own timer.
    for (QTimer* t : {&TMArata, &TMAscunde}) t->setInterval(50);
    TMInchide.setInterval(5000);
    TMInchide.setSingleShot(true);
    TMExecuta.setInterval(5000);
    TMExecuta.setSingleShot(true);
    connect(&TMArata, &QTimer::timeout, this, &TVerificare::slideIn);
    connect(&TMAscunde, &QTimer::timeout, this, &TVerificare::slideOut);
    connect(&TMInchide, &QTimer::timeout, this, [this] { TMAscunde.start(); });
    connect(&TMExecuta, &QTimer::timeout, this, &TVerificare::PornesteClick);

    // Waits below the screen until it is needed.
    const QRect area = workArea();
    move(area.right() + 1 - kWidth, screen() ? screen()->geometry().height() : area.bottom());
}

QRect TVerificare::workArea() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Clips the frameless window to rounded corners with a radius of 11.5 pixels.
void TVerificare::resizeEvent(QResizeEvent* e) {
    QPainterPath path;
    path.addRoundedRect(rect(), 23 / 2.0, 23 / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    QWidget::resizeEvent(e);
}

void TVerificare::applyLanguage(const Translator& t) {
    start_->setText(t.GetTranslation(QStringLiteral("ID0353")));
    cancel_->setText(t.GetTranslation(QStringLiteral("ID0354")));
    close_->setText(t.GetTranslation(QStringLiteral("ID0355")));
}

// Stopping TMAscunde first lets a notice that is sliding out turn round from where it is.
// TMExecuta and pendingJob are not touched here; they are the caller's to set.
void TVerificare::present(const QString& title, const QString& html, bool offer) {
    caption_->setText(title);
    body_->setHtml(html);
    start_->setVisible(offer);
    cancel_->setVisible(offer);
    TMAscunde.stop();
    TMArata.start();
}

void TVerificare::ArataMesaj(const QString& title, const QString& html) {
    // Showing includes sliding in.
    if (isVisible() || TMArata.isActive()) return;
    present(title, html, false);
    TMInchide.start();
}

void TVerificare::ArataNoticare(const QString& title, const QString& html) {
    // A countdown left over from a passing notice would otherwise slide the offer away.
    TMInchide.stop();
    present(title, html, true);
}

void TVerificare::slideIn() {
    const QRect area = workArea();
    if (!isVisible()) show();
    const int bottom = y() + height();
    // QRect's bottom is the last row inside the area, hence the + 1. With a work area of 1920 by
    // 1040 and a start at y 1080, the lower edge goes from 1330 to 1080 in five steps, then the
    // last 40 pixels at once to 1040.
    const int target = area.bottom() + 1;
    if (bottom > target) {
        move(area.right() + 1 - kWidth, bottom - target >= kStep ? y() - kStep : target - height());
        return;
    }
    TMArata.stop();
    raise();
    if (QWidget* main = parentWidget()) main->activateWindow();
}

void TVerificare::slideOut() {
    const QRect area = workArea();
    const int target = area.bottom() + 1;
    if (y() < target) {
        move(area.right() + 1 - kWidth, target - y() >= kStep ? y() + kStep : target);
        return;
    }
    TMAscunde.stop();
    hide();
}

// The notice slides out before the job runs: a run may offer the next job
// at once, and that offer must slide in again.
void TVerificare::PornesteClick() {
    TMExecuta.stop();
    TMArata.stop();
    TMAscunde.start();
    if (!pendingJob.isEmpty()) Q_EMIT runScheduledJob(pendingJob);
}

void TVerificare::RenuntaClick() {
    TMExecuta.stop();
    // The key is copied because the signal still needs it after pendingJob is cleared. Clearing
    // before the signal means a receiver that sets a new pendingJob does not have it wiped.
    const QString dropped = pendingJob;
    pendingJob.clear();
    TMArata.stop();
    TMAscunde.start();
    if (!dropped.isEmpty()) Q_EMIT scheduledJobDismissed(dropped);
}

// Closing only slides the notice out: pendingJob stays, and a running TMExecuta still fires.
void TVerificare::InchideClick() {
    TMArata.stop();
    TMAscunde.start();
}
