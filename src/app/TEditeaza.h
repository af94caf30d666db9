#pragma once

#include <QDialog>

#include "sms/SmsText.h"
#include "store/QueueCommands.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Translator;
class MessageTexts;

// "Editează SMS": a queued, failed or cancelled message is held in an editing
// state while the operator changes its destination and text; "Editează"
// queues it again, anything else puts it back as it was.
class TEditeaza : public QDialog {
    Q_OBJECT
public:
    TEditeaza(QueueCommands& commands, const MessageTexts& texts, QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);
    void setLimits(const SmsLimits& limits) { limits_ = limits; }

    // Holds the row and shows the dialog without blocking. False when the row's
    // state cannot be edited.
    bool edit(MessageRow row);

    QLineEdit* destinationBox() const { return destination_; }
    QPlainTextEdit* textBox() const { return memo_; }
    QString lengthLine() const;
    QString lastError() const { return lastError_; }

    // Looks a destination up among the contacts: the contact's name or empty.
    std::function<QString(const QString& destination)> contactName;
    // A warning or error text for the operator; the default shows a dialog.
    std::function<void(const QString& text)> showError;

Q_SIGNALS:
    void changed();  // the grid should refresh

public Q_SLOTS:
    void EditeazaClick();

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int result) override;

private:
    void Memo1Change();
    void fail(const QString& text);

    QueueCommands& commands_;
    const MessageTexts& texts_;
    SmsLimits limits_;
    QueueCommands::Held held_;
    bool saved_ = false;
    QString lastError_;
    QLabel* destinationLabel_;
    QLabel* memoLabel_;
    QLabel* length_;
    QLineEdit* destination_;
    QPlainTextEdit* memo_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
