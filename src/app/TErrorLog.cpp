/*
 * Shows the event log's text in a read-only list and keeps it in step through the log's signals. A
 * recorded line is appended on its own; dropped lines cause the whole text to be set again from
 * log_.lines().
 */
#include "app/TErrorLog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/EventLog.h"
#include "i18n/Translator.h"

TErrorLog::TErrorLog(EventLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), log_(log) {
    setObjectName(QStringLiteral("TErrorLog"));
    list_ = new QPlainTextEdit(this);
    list_->setReadOnly(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { font-family: Tahoma; font-size: 13px; font-weight: bold; "
                       "background: #DCE8FA; }"));
    clear_ = new QPushButton(this);
    close_ = new QPushButton(this);
    connect(clear_, &QPushButton::clicked, this, &TErrorLog::StergeClick);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(clear_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(&log_, &EventLog::lineRecorded, this,
            [this](const QString& line) { list_->appendPlainText(line); });
    connect(&log_, &EventLog::linesDropped, this, &TErrorLog::rebuild);
    // Brings in the lines recorded before this window existed, for which no signal will come.
    rebuild();
}

void TErrorLog::applyLanguage(const Translator& t) {
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0212")));
    clear_->setText(t.GetTranslation(QStringLiteral("ID0213")));
    close_->setText(t.GetTranslation(QStringLiteral("ID0214")));
    // The alignment goes into the document's default option rather than into single paragraphs, so
    // lines appended after a language change follow it too.
    QTextOption option = list_->document()->defaultTextOption();
    option.setAlignment(t.rightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
    list_->document()->setDefaultTextOption(option);
}

QString TErrorLog::text() const {
    return list_->toPlainText();
}

void TErrorLog::StergeClick() {
    // The list is left alone here; it changes through the signals connected in the constructor.
    log_.clear();
}

// A trim drops lines at the head; the list's own text follows the log.
void TErrorLog::rebuild() {
    list_->setPlainText(log_.lines().join(QLatin1Char('\n')));
}
