#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <optional>

#include "users/LoginThrottle.h"
#include "users/UserStore.h"

class QLabel;
class QLineEdit;
class QPushButton;
class Translator;

// The login dialog: a name, a masked password, "Bine" and "Renunţă". The name
// typed last time stays; the password never does. With a check set, the
// dialog closes only on a right name and password: a wrong one is told, the
// dialog stays open with the name for another try, and repeated wrong tries
// have to wait (the OK button shows how long) before the next one is taken.
class TParola : public QDialog {
    Q_OBJECT
public:
    using Check =
        std::function<std::optional<UserRow>(const QString& name, const QString& password)>;

    explicit TParola(QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);

    Check check;

    QString name() const;
    QString password() const;
    // The user whose name and password closed the dialog, when it has a check.
    const std::optional<UserRow>& user() const { return user_; }
    QLineEdit* nameBox() const { return name_; }
    QLineEdit* passwordBox() const { return password_; }
    QPushButton* okButton() const { return ok_; }
    LoginThrottle& throttle() { return throttle_; }

public Q_SLOTS:
    // "Bine" and Enter: with a check, the dialog closes only for a right password.
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showRefusal();

    QLabel* prompt_;
    QLabel* nameLabel_;
    QLabel* passwordLabel_;
    QLabel* error_;
    QLineEdit* name_;
    QLineEdit* password_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QString wrongText_;
    QString waitText_;
    LoginThrottle throttle_;
    QTimer countdown_;
    std::optional<UserRow> user_;
    bool refused_ = false;  // the last try was wrong; told until the dialog is shown again
};
