/*
 * Lets the operator send one text either to a typed recipient or to every member of a contact
 * group. The click handler cleans and checks the input, then picks the path by whether the
 * recipient matches an entry of the combo box: a single recipient goes to the submitOne callback,
 * a group becomes a SendPlan run by a GroupSend that reports back through signals. The caller's
 * bulk flag, held by reference, keeps a group send going, and cancelling clears it. Call
 * applyLanguage before the dialog is used, since labels, errors and the length line take their
 * texts from it.
 */
#include "contacts/ui/TTrimite.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include "contacts/ContactSender.h"
#include "contacts/ContactStore.h"
#include "contacts/MessageTemplate.h"
#include "i18n/Translator.h"

TTrimite::TTrimite(ContactStore& contacts, ContactSender& sender, bool& bulkOperationActive,
                   QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      contacts_(contacts),
      sender_(sender),
      bulk_(bulkOperationActive) {
    setObjectName(QStringLiteral("TTrimite"));
    templateCounter_.emplace(contacts.db());
    recipientLabel_ = new QLabel(this);
    recipient_ = new QComboBox(this);
    recipient_->setObjectName(QStringLiteral("Recipient"));
    recipient_->setEditable(true);
    // Pressing Enter on a typed number must not add it to the list: anything in the list is taken
    // for a group.
    recipient_->setInsertPolicy(QComboBox::NoInsert);
    textLabel_ = new QLabel(this);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("Memo1"));
    length_ = new QLabel(this);
    progress_ = new QLabel(this);
    send_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    // Buttons in a QDialog are auto-default, so without these two lines Enter in the recipient box
    // could send an unfinished message.
    send_->setDefault(false);
    send_->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(recipientLabel_);
    layout->addWidget(recipient_);
    layout->addWidget(textLabel_);
    layout->addWidget(text_, 1);
    layout->addWidget(length_);
    layout->addWidget(progress_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(send_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    resize(420, 320);

    connect(send_, &QPushButton::clicked, this, &TTrimite::TrimiteClick);
    connect(cancel_, &QPushButton::clicked, this, &TTrimite::RenuntaClick);
    connect(text_, &QPlainTextEdit::textChanged, this, &TTrimite::updateLength);
    connect(recipient_, &QComboBox::editTextChanged, this, &TTrimite::updateLength);
    showError = [this](const QString& text) {
        QMessageBox::critical(this, windowTitle(), text, QMessageBox::Ok);
    };
}

void TTrimite::applyLanguage(const Translator& t) {
    // Only the address is kept and fail() reads through it later, so the translator must outlive
    // the dialog.
    translator_ = &t;
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0117")));
    recipientLabel_->setText(t.GetTranslation(QStringLiteral("ID0087")));
    textLabel_->setText(t.GetTranslation(QStringLiteral("ID0081")));
    send_->setText(t.GetTranslation(QStringLiteral("ID0115")));
    cancel_->setText(t.GetTranslation(QStringLiteral("ID0078")));
    // A right-to-left language is typed from the right edge.
    QTextOption option = text_->document()->defaultTextOption();
    option.setAlignment(t.rightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
    // The option above is a copy, so the alignment takes effect only once it is set back on the
    // document.
    text_->document()->setDefaultTextOption(option);
    id0416_ = t.GetTranslation(QStringLiteral("ID0416"));
    id0417_ = t.GetTranslation(QStringLiteral("ID0417"));
    templateCounter_->setNotes(t.GetTranslation(QStringLiteral("ID0630")),
                               t.GetTranslation(QStringLiteral("ID0631")));
    // The length line is built with the translated texts stored above, so it is rebuilt in the new
    // language.
    updateLength();
}

void TTrimite::open(const QString& recipient) {
    recipient_->clear();
    recipient_->addItems(contacts_.categories());
    // Filling an empty combo box selects its first entry, so this must follow addItems; with no
    // recipient given it also blanks the box instead of leaving the first group chosen.
    recipient_->setEditText(recipient);
    text_->clear();
    progress_->clear();
    templateCounter_->forget();
    updateLength();
    show();
    raise();
    activateWindow();
    if (recipient.isEmpty())
        recipient_->setFocus();
    else
        text_->setFocus();
}

QString TTrimite::lengthLine() const {
    return length_->text();
}

QString TTrimite::progressLine() const {
    return progress_->text();
}

void TTrimite::updateLength() {
    // Only a group's members get the markers filled in; a typed number gets
    // the text as it is.
    const bool toGroup = recipient_->findText(recipient_->currentText().trimmed(),
                                              Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0;
    length_->setText(templateCounter_->line(
        text_->toPlainText(),
        [this](const QString& text) {
            // Signature and limits are read at each count, so a change to either shows at the next
            // edit.
            return VerificaLungime(text, identity.signature(), sender_.limits, id0416_, id0417_);
        },
        toGroup));
}

// Shows nothing until applyLanguage has supplied a translator.
void TTrimite::fail(const QString& textId) {
    if (translator_) showError(translator_->GetTranslation(textId));
}

void TTrimite::TrimiteClick() {
    // The disabled button is not enough: the slot is public, and a cancelled send counts as
    // running until it reports that it has finished.
    if (sending()) return;
    // One line only: a line break would start another field of the submission.
    QString recipient = recipient_->currentText();
    recipient.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    recipient = recipient.trimmed();
    const QString text = text_->toPlainText();
    if (recipient.isEmpty()) return fail(QStringLiteral("ID0125"));
    if (message_template::isBlank(text)) return fail(QStringLiteral("ID0126"));
    // Whole name and exact case, the same match updateLength uses, so the count shown and the path
    // taken agree. With a group "VIP", typing "vip" is handled as a single recipient.
    if (recipient_->findText(recipient, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0)
        return TrimiteGrup(recipient);
    // Without a submitOne callback the send is refused with ID0526. An empty result means queued;
    // any other is the error to show, and the fields keep what was typed.
    const QString refused = submitOne ? submitOne(recipient, text) : QStringLiteral("ID0526");
    if (!refused.isEmpty()) return fail(refused);
    recipient_->setEditText({});
    text_->clear();
    accept();
}

void TTrimite::TrimiteGrup(const QString& group) {
    const QString sm = text_->toPlainText();
    SendPlan plan;
    plan.memberKeys = contacts_.keys(ContactQuery::group(group));
    plan.store = &contacts_;
    // A group with no members closes the dialog here without starting a send.
    if (!message_template::hasContent(sm) || plan.memberKeys.isEmpty()) {
        accept();
        return;
    }
    const QString signature = identity.signature();
    // Text and signature are captured by value, so edits made while the send runs cannot give
    // later members a different message.
    plan.compose = [sm, signature](const Contact& c) {
        return message_template::forContact(sm, c, signature);
    };
    plan.mail = plan.sms = true;
    plan.smsUser = plan.mailUser = identity.displayName();
    plan.limits = sender_.limits;
    // Must be true before the send starts, because the predicate passed to prepare() reads it and
    // false means stop.
    bulk_ = true;
    send_->setEnabled(false);
    running_ = sender_.prepare(std::move(plan), [this] { return bulk_; });
    const QString caption = send_->text();
    // The caption is the button's text when the send began: with "Send", the third of twelve
    // members reads "Send 3/12".
    connect(running_, &GroupSend::progress, this, [this, caption](int done, int total) {
        progress_->setText(caption + QLatin1Char(' ') + QString::number(done) + QLatin1Char('/') +
                           QString::number(total));
    });
    // State is reset before accept(), so whoever reacts to the dialog closing already finds
    // sending() false and the bulk flag down.
    connect(running_, &GroupSend::finished, this, [this] {
        progress_->clear();
        bulk_ = false;
        send_->setEnabled(true);
        running_ = nullptr;
        accept();
    });
    // Started only after both connections are made, so that no early progress or finished signal
    // is lost.
    running_->start();
}

// Also stops a group send in progress, after the member being queued.
void TTrimite::RenuntaClick() {
    // running_ is left alone: the send notices the cleared flag itself, and its finished handler
    // does the cleanup.
    bulk_ = false;
    reject();
}
