#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class Translator;

// The login dialog: a name, a masked password, "Bine" and "Renunţă". The name
// typed last time stays; the password never does.
class TParola : public QDialog {
    Q_OBJECT
public:
    explicit TParola(QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);

    QString name() const;
    QString password() const;
    QLineEdit* nameBox() const { return name_; }
    QLineEdit* passwordBox() const { return password_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QLabel* prompt_;
    QLabel* nameLabel_;
    QLabel* passwordLabel_;
    QLineEdit* name_;
    QLineEdit* password_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
