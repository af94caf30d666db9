/*
 * Asks for a login name, a full name and a password typed twice, and passes them to the UserStore
 * as a user of type Administrator. OK runs accept(), which closes the dialog only after addUser()
 * has taken the row; a refusal is shown in error_ and the dialog stays open with what was typed.
 */
#include "users/ui/FirstAdministratorDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "users/UserStore.h"

FirstAdministratorDialog::FirstAdministratorDialog(UserStore& users, QWidget* parent)
    : QDialog(parent), users_(users) {
    setObjectName(QStringLiteral("FirstAdministratorDialog"));
    setWindowTitle(QStringLiteral("Velmora SMS: first administrator"));
    auto* intro = new QLabel(
        QStringLiteral("This installation has no user yet. Create the first Administrator; "
                       "more users can be added later in the users window."),
        this);
    intro->setWordWrap(true);
    login_ = new QLineEdit(this);
    fullName_ = new QLineEdit(this);
    password_ = new QLineEdit(this);
    repeat_ = new QLineEdit(this);
    login_->setMaxLength(UserStore::kMaxLoginLength);
    fullName_->setMaxLength(50);
    for (QLineEdit* e : {password_, repeat_}) e->setEchoMode(QLineEdit::Password);
    error_ = new QLabel(this);
    error_->setStyleSheet(QStringLiteral("color: #B00020"));
    error_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to this class's accept(), so a refused user keeps the dialog open; Cancel closes it
    // and stores nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &FirstAdministratorDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Login name"), login_);
    form->addRow(QStringLiteral("Full name"), fullName_);
    form->addRow(QStringLiteral("Password"), password_);
    form->addRow(QStringLiteral("Password again"), repeat_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(error_);
    layout->addWidget(buttons);
}

QString FirstAdministratorDialog::error() const {
    return error_->text();
}

void FirstAdministratorDialog::accept() {
    // Compared before addUser(), which gets only one of the two texts and could not notice a
    // mistyped password.
    if (password_->text() != repeat_->text()) {
        error_->setText(QStringLiteral("The two passwords differ."));
        return;
    }
    QString reason;
    // The values follow the field order of UserRow; hash and key stay empty because addUser()
    // makes both.
    UserRow admin{login_->text(), {}, QStringLiteral("Administrator"), fullName_->text(), {},
                  false,          {}};
    if (!users_.addUser(admin, password_->text(), &reason)) {
        error_->setText(QStringLiteral("The administrator was not created: %1.").arg(reason));
        return;
    }
    QDialog::accept();
}
