#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

#include "contacts/SenderIdentity.h"
#include "contacts/TemplateCount.h"

class ContactSender;
class ContactStore;
class GroupSend;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class Translator;

// "Trimite SMS": one recipient and a text, which go through the submission
// protocol like any outside submission, or a group of contacts, each of whom
// gets the text with the markers filled in.
class TTrimite : public QDialog {
    Q_OBJECT
public:
    TTrimite(ContactStore& contacts, ContactSender& sender, bool& bulkOperationActive,
             QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);

    SenderIdentity identity;
    // Converts one submission for a typed recipient: empty when it was
    // queued, else the identifier of the error that says why not (a recipient
    // or a text that cannot be taken, or nothing could be written now). The
    // dialog then stays open with what was typed.
    std::function<QString(const QString& recipient, const QString& text)> submitOne;
    // An error for the operator; the default shows a dialog.
    std::function<void(const QString& text)> showError;

    // Shows the dialog with the groups and an optional recipient filled in.
    void open(const QString& recipient = {});

    QComboBox* recipientBox() const { return recipient_; }
    QPlainTextEdit* textBox() const { return text_; }
    QString lengthLine() const;
    QString progressLine() const;
    // A group send started here and not finished yet.
    bool sending() const { return !running_.isNull(); }

public Q_SLOTS:
    void TrimiteClick();
    void RenuntaClick();

private:
    void TrimiteGrup(const QString& group);
    void updateLength();
    void fail(const QString& textId);

    ContactStore& contacts_;
    ContactSender& sender_;
    bool& bulk_;
    QPointer<GroupSend> running_;
    QString id0416_, id0417_;
    std::optional<TemplateCounter> templateCounter_;
    QLabel* recipientLabel_;
    QLabel* textLabel_;
    QLabel* length_;
    QLabel* progress_;
    QComboBox* recipient_;
    QPlainTextEdit* text_;
    QPushButton* send_;
    QPushButton* cancel_;
    const Translator* translator_ = nullptr;
};
