/*
 * Shows a form for a new contact and hands its values back as a Contact; it stores nothing itself.
 * The constructor makes one label and one box per field, in column order, and applyLanguage, clear
 * and contact reach them by that index. The caller runs the dialog, reads contact after acceptance
 * and can run it again with the typed values still in the boxes until clear empties them.
 */
#include "contacts/ui/TAdaugacontact.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "contacts/ContactClipboard.h"
#include "i18n/Translator.h"

TAdaugacontact::TAdaugacontact(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TAdaugacontact"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* form = new QFormLayout;
    for (int c = 0; c < contact_clipboard::kFields; ++c) {
        auto* label = new QLabel(this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("C%1").arg(c));
        edit->setMaxLength(contact_clipboard::kMaxField);
        // Enter in a box saves; the dialog's default button would too, but
        // only while a push button has the default role.
        connect(edit, &QLineEdit::returnPressed, this, &QDialog::accept);
        form->addRow(label, edit);
        labels_ << label;
        boxes_ << edit;
    }
    save_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TAdaugacontact::applyLanguage(const Translator& t) {
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0079")));
    // Ids follow the column: c = 0 gives ID0070 and c = 6 gives ID0076, padded to four digits.
    for (int c = 0; c < labels_.size(); ++c)
        labels_[c]->setText(
            t.GetTranslation(QStringLiteral("ID%1").arg(70 + c, 4, 10, QLatin1Char('0'))));
    save_->setText(t.GetTranslation(QStringLiteral("ID0077")));
    cancel_->setText(t.GetTranslation(QStringLiteral("ID0078")));
}

void TAdaugacontact::clear() {
    for (QLineEdit* b : boxes_) b->clear();
    boxes_[0]->setFocus();
}

// The values stand in the order of Contact's members, phone first. The last one stays empty, as
// the model gives a new row its key.
Contact TAdaugacontact::contact() const {
    return {boxes_[0]->text().trimmed(), boxes_[1]->text().trimmed(),
            boxes_[2]->text().trimmed(), boxes_[3]->text().trimmed(),
            boxes_[4]->text().trimmed(), boxes_[5]->text().trimmed(),
            boxes_[6]->text().trimmed(), {}};
}

// Enter anywhere, the Cancel button included, means Salvează.
void TAdaugacontact::keyPressEvent(QKeyEvent* e) {
    // Return is the main key and Enter the one on the keypad.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TAdaugacontact::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Each showing starts in the phone box, also when the dialog comes back after a refused
    // contact.
    boxes_[0]->setFocus();
}
