/*
 * Displays one message as four caption-and-value lines above its text. Captions come from
 * applyLanguage() and values from setMessage(); each is stored separately and showLines() joins
 * them, so either call can come first or be repeated without losing the other half.
 */
#include "app/TMesajForm.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/Translator.h"

namespace {
// Phone, name, date and time, in the order the dialog shows them.
const char* const kCaptionIds[4] = {"ID0099", "ID0100", "ID0101", "ID0102"};
}  // namespace

TMesajForm::TMesajForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TMesajForm"));
    auto* layout = new QVBoxLayout(this);
    for (QLabel*& label : lines_) {
        label = new QLabel(this);
        // Without this a QLabel guesses the format, and a name that looks like HTML would be
        // rendered instead of shown as it is.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(memo_, 1);
    close_ = new QPushButton(this);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close_, 0, Qt::AlignRight);
    resize(420, 320);
}

void TMesajForm::applyLanguage(const Translator& texts) {
    setWindowTitle(texts.GetTranslation(QStringLiteral("ID0103")));
    for (int i = 0; i < 4; ++i) captions_[i] = texts.GetTranslation(QLatin1String(kCaptionIds[i]));
    close_->setText(texts.GetTranslation(QStringLiteral("ID0104")));
    showLines();
}

void TMesajForm::setMessage(const MessageRow& row) {
    // The indexes must follow the order of kCaptionIds, because showLines() pairs caption and
    // value by position.
    values_[0] = row.c3;
    values_[1] = row.c4;
    values_[2] = row.c1;
    values_[3] = row.c2;
    showLines();
    memoText_ = AdjustLineBreaks(row.c8);
    // The widget keeps paragraphs, not line-break characters: one per CR LF.
    memo_->setPlainText(QString(memoText_).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

QString TMesajForm::line(int number) const {
    return lines_[number]->text();
}

void TMesajForm::showLines() {
    for (int i = 0; i < 4; ++i) lines_[i]->setText(captions_[i] + values_[i]);
}

QString TMesajForm::AdjustLineBreaks(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            out += c;
            continue;
        }
        // Only the opposite character completes a pair: CR LF CR gives two breaks, a pair and a
        // lone CR, and LF LF gives two as well, so blank lines survive.
        const QChar partner = c == QLatin1Char('\r') ? QLatin1Char('\n') : QLatin1Char('\r');
        if (i + 1 < text.size() && text.at(i + 1) == partner) ++i;
        out += QLatin1String("\r\n");
    }
    return out;
}
