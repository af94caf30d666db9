/*
 * Runs a modal dialog beside an exchange with the client, and closes it when that exchange settles
 * or the ticks run out. runCheck() starts the timer and blocks in exec(); both the client's ended
 * signal and tick() can end that loop through accept(). A tick that finds no answer restarts the
 * exchange.
 */
#include "app/TAsteptati.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "instance/TAppDubluClient.h"

TAsteptati::TAsteptati(TAppDubluClient& client, const Texts& texts, QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::WindowStaysOnTopHint), client_(client) {
    setObjectName(QStringLiteral("TAsteptati"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(450, 200);
    auto* product = new QLabel(texts.product, this);
    QFont big = product->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    product->setFont(big);
    product->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(texts.version, this);
    version->setAlignment(Qt::AlignCenter);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(product);
    layout->addWidget(version);
    layout->addStretch();
    layout->addWidget(bar_);

    connect(&timer_, &QTimer::timeout, this, &TAsteptati::tick);
    connect(&client_, &TAppDubluClient::ended, this, [this] {
        if (settled()) accept();
    });
}

bool TAsteptati::settled() const {
    return client_.answered() || (client_.isOver() && !keepAsking);
}

void TAsteptati::runCheck() {
    if (settled()) return;
    timer_.start(firstTickMs);
    exec();
    timer_.stop();
}

int TAsteptati::progress() const {
    return bar_->value();
}

void TAsteptati::tick() {
    ++ticks_;
    timer_.setInterval(tickMs);
    // With the default intervals the ticks fall at about 6, 8, 10 and 12 seconds and the bar shows
    // 34, 68, 100 and 100: qMin cuts 102 and 136 to the top of the range.
    bar_->setValue(qMin(100, 34 * ticks_));
    if (ticks_ >= kLastTick || client_.answered()) {
        accept();
        return;
    }
    client_.Restart();
}
