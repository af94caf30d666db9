#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class UserStore;

// A new installation has no user: this dialog makes the first Administrator
// (login name, full name, password typed twice) before anyone logs in.
class FirstAdministratorDialog : public QDialog {
    Q_OBJECT
public:
    FirstAdministratorDialog(UserStore& users, QWidget* parent = nullptr);

    QLineEdit* loginBox() const { return login_; }
    QLineEdit* fullNameBox() const { return fullName_; }
    QLineEdit* passwordBox() const { return password_; }
    QLineEdit* repeatBox() const { return repeat_; }
    QString error() const;

public Q_SLOTS:
    void accept() override;

private:
    UserStore& users_;
    QLineEdit* login_;
    QLineEdit* fullName_;
    QLineEdit* password_;
    QLineEdit* repeat_;
    QLabel* error_;
};
