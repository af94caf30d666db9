/*
 * Shows the AT transcripts of two modems in two tabs, copying lines from each modem's ring into a
 * text list. follow() does the copying: shown_ remembers how far each list has got, so it fetches
 * just the later lines. Showing the window catches up and connects to the rings' grew signal,
 * hiding it disconnects, and the count survives in between. Modem numbers run from 1, array and
 * tab indexes from 0.
 */
#include "app/TConversation.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/Gateway.h"
#include "i18n/Translator.h"

namespace {

QString shownLine(const AtTranscript::Line& l) {
    // Indexed by the numeric value of l.direction, so the order of these three must match that
    // enumeration and a new direction needs an entry here.
    static const QString arrows[] = {QStringLiteral("  -> "), QStringLiteral("  <- "),
                                     QStringLiteral("  -- ")};
    return QDateTime::fromMSecsSinceEpoch(l.msecs).toString(QStringLiteral("hh:mm:ss.zzz")) +
           arrows[int(l.direction)] + l.text;
}

}  // namespace

TConversation::TConversation(Gateway& engine, QWidget* parent)
    : QWidget(parent, Qt::Window), engine_(engine) {
    setObjectName(QStringLiteral("TConversation"));
    tabs_ = new QTabWidget(this);
    for (int n = 1; n <= 2; ++n) {
        auto* list = new QPlainTextEdit(tabs_);
        list->setObjectName(QStringLiteral("Conversation%1").arg(n));
        list->setReadOnly(true);
        list->setLineWrapMode(QPlainTextEdit::NoWrap);
        list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // The list holds no more than the ring does.
        list->setMaximumBlockCount(AtTranscript::kCapacity);
        lists_[n - 1] = list;
        tabs_->addTab(list, {});
    }
    copy_ = new QPushButton(this);
    close_ = new QPushButton(this);
    connect(copy_, &QPushButton::clicked, this, &TConversation::copyShown);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copy_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);
    resize(900, 560);
}

void TConversation::applyLanguage(const Translator& t) {
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0820")));
    tabs_->setTabText(0, t.GetTranslation(QStringLiteral("ID0822")));
    tabs_->setTabText(1, t.GetTranslation(QStringLiteral("ID0823")));
    copy_->setText(t.GetTranslation(QStringLiteral("ID0821")));
    close_->setText(t.GetTranslation(QStringLiteral("ID0214")));
}

QString TConversation::text(int modem) const {
    return lists_[modem - 1]->toPlainText();
}

void TConversation::copyShown() {
    QApplication::clipboard()->setText(text(tabs_->currentIndex() + 1));
}

void TConversation::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    for (int n = 1; n <= 2; ++n) {
        follow(n);
        AtTranscript* ring = &engine_.modem(n).transcript();
        // Qt can send a show event without a hide event before it, for instance when the window
        // system restores a minimised window. Dropping the old connection first keeps one grew
        // signal from running follow() twice.
        disconnect(ring, nullptr, this, nullptr);
        connect(ring, &AtTranscript::grew, this, [this, n] { follow(n); });
    }
    // Opened, the lists show the newest lines; their scroll range is known
    // only once they have been laid out.
    QTimer::singleShot(0, this, [this] {
        for (QPlainTextEdit* list : lists_)
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    });
}

void TConversation::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    for (int n = 1; n <= 2; ++n) disconnect(&engine_.modem(n).transcript(), nullptr, this, nullptr);
}

// Adds what the ring recorded since the list was last brought up to date.
void TConversation::follow(int modem) {
    const AtTranscript& ring = engine_.modem(modem).transcript();
    QPlainTextEdit* list = lists_[modem - 1];
    quint64& shown = shown_[modem - 1];
    // Stops here when nothing is new, since appendPlainText() with an empty string would still add
    // a blank line.
    if (ring.recorded() == shown) return;
    QScrollBar* bar = list->verticalScrollBar();
    // Read before the append, because new lines raise the maximum and a list that was at its end
    // would no longer look so.
    const bool atEnd = bar->value() == bar->maximum();
    const int kept = bar->value();
    QStringList added;
    for (const AtTranscript::Line& l : ring.since(shown)) added << shownLine(l);
    // With shown at 10 and recorded() at 13, since(10) yields the lines after the tenth and the
    // next call starts from 13.
    shown = ring.recorded();
    // One append for the whole batch: the list lays out once.
    list->appendPlainText(added.join(QLatin1Char('\n')));
    bar->setValue(atEnd ? bar->maximum() : kept);
}
