/*
 * Asks for one search text and match mode per contact field and hands them back as a list in field
 * order. The constructor builds the boxes without captions, so applyLanguage must run before the
 * dialog is readable. Showing the dialog resets the input, so a caller reads boxes() after it is
 * accepted and before it is shown again.
 */
#include "contacts/ui/TFiltruclienti.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "contacts/ContactClipboard.h"
#include "i18n/Translator.h"

TFiltruclienti::TFiltruclienti(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFiltruclienti"));
    auto* grid = new QGridLayout;
    for (int c = 0; c < contact_clipboard::kFields; ++c) {
        auto* group = new QGroupBox(this);
        auto* mode = new QComboBox(group);
        auto* text = new QLineEdit(group);
        mode->setObjectName(QStringLiteral("mode%1").arg(c));
        text->setObjectName(QStringLiteral("text%1").arg(c));
        // The item order must follow the values of MatchMode, because boxes() casts the current
        // index straight to it.
        for (int m = 0; m < 4; ++m) mode->addItem(QString(), m);
        auto* inner = new QVBoxLayout(group);
        inner->addWidget(mode);
        inner->addWidget(text);
        // Two groups per row: field 3 lands in row 1, column 1.
        grid->addWidget(group, c / 2, c % 2);
        groups_ << group;
        modes_ << mode;
        texts_ << text;
    }
    filter_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    filter_->setDefault(true);
    connect(filter_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(filter_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void TFiltruclienti::applyLanguage(const Translator& t) {
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0098")).trimmed());
    // Pads the number to four digits, so 70 becomes ID0070, the title of field 0.
    const auto id = [](int n) { return QStringLiteral("ID%1").arg(n, 4, 10, QLatin1Char('0')); };
    for (int c = 0; c < groups_.size(); ++c) {
        groups_[c]->setTitle(t.GetTranslation(id(70 + c)));
        for (int m = 0; m < 4; ++m) modes_[c]->setItemText(m, t.GetTranslation(id(231 + m)));
    }
    filter_->setText(t.GetTranslation(QStringLiteral("ID0097")));
    cancel_->setText(t.GetTranslation(QStringLiteral("ID0078")));
}

QList<FilterBox> TFiltruclienti::boxes() const {
    QList<FilterBox> out;
    // Fields left blank are included too, so a position in the list always tells the field.
    for (int c = 0; c < texts_.size(); ++c)
        out << FilterBox{texts_[c]->text(), MatchMode(modes_[c]->currentIndex())};
    return out;
}

void TFiltruclienti::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Clearing here rather than on closing keeps the entries readable after the dialog is
    // accepted.
    for (int c = 0; c < texts_.size(); ++c) {
        texts_[c]->clear();
        modes_[c]->setCurrentIndex(int(MatchMode::Contains));
    }
    texts_[0]->setFocus();
}
