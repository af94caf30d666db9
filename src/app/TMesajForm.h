#pragma once

#include <QDialog>

#include "store/MessageRow.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class Translator;

// "Vizualizare SMS": one message of the grid, read-only: phone, name, date
// and time, and the whole text.
class TMesajForm : public QDialog {
    Q_OBJECT
public:
    explicit TMesajForm(QWidget* parent = nullptr);

    void applyLanguage(const Translator& texts);
    // Fills the dialog with this row; showing it is the caller's choice
    // (modal from a double-click, not blocking from the command).
    void setMessage(const MessageRow& row);

    // Every line break (CR, LF, CR LF or LF CR) becomes one CR LF.
    static QString AdjustLineBreaks(const QString& text);

    // The lines as shown: "Telefon : ", "Nume : ", "Data : ", "Ora : " and the value.
    QString line(int number) const;
    // The text as the memo holds it, line breaks as CR LF.
    const QString& memoText() const { return memoText_; }
    QPlainTextEdit* memo() const { return memo_; }
    QPushButton* closeButton() const { return close_; }

private:
    void showLines();

    QLabel* lines_[4];
    QString captions_[4];
    QString values_[4];
    QPlainTextEdit* memo_;
    QPushButton* close_;
    QString memoText_;
};
