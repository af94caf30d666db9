#pragma once

#include <QWidget>

class Gateway;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class Translator;

// The modems' conversation: each modem's recent AT exchange, newest at the
// bottom, read from the rings the modem ports keep. While a list is scrolled
// to its end it follows new lines; scrolled back, it stays where the
// operator reads. It listens to the rings only while it is shown, so a
// closed window costs the send path nothing.
class TConversation : public QWidget {
    Q_OBJECT
public:
    explicit TConversation(Gateway& engine, QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);

    // The text of one modem's list (1 or 2).
    QString text(int modem) const;
    QTabWidget& tabs() const { return *tabs_; }
    QPlainTextEdit& list(int modem) const { return *lists_[modem - 1]; }

public Q_SLOTS:
    // Copies the list on show to the clipboard.
    void copyShown();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void follow(int modem);

    Gateway& engine_;
    QTabWidget* tabs_;
    QPlainTextEdit* lists_[2] = {};
    // How many lines of each modem's ring the list shows already.
    quint64 shown_[2] = {};
    QPushButton* copy_;
    QPushButton* close_;
};
