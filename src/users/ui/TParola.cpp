#include "users/ui/TParola.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "i18n/Translator.h"

TParola::TParola(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TParola"));
    setModal(true);
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DialogYesButton).pixmap(48, 48));
    prompt_ = new QLabel(this);
    prompt_->setAlignment(Qt::AlignCenter);
    nameLabel_ = new QLabel(this);
    passwordLabel_ = new QLabel(this);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("name"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);
    ok_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    ok_->setDefault(true);
    // Enter in either box confirms at once, with whatever the other box holds.
    connect(name_, &QLineEdit::returnPressed, this, &QDialog::accept);
    connect(password_, &QLineEdit::returnPressed, this, &QDialog::accept);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    fields->addWidget(nameLabel_, 0, 0);
    fields->addWidget(name_, 0, 1);
    fields->addWidget(passwordLabel_, 1, 0);
    fields->addWidget(password_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addWidget(prompt_);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TParola::applyLanguage(const Translator& t) {
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0108")));
    prompt_->setText(t.GetTranslation(QStringLiteral("ID0105")));
    nameLabel_->setText(t.GetTranslation(QStringLiteral("ID0106")));
    passwordLabel_->setText(t.GetTranslation(QStringLiteral("ID0107")));
    ok_->setText(t.GetTranslation(QStringLiteral("ID0109")));
    cancel_->setText(t.GetTranslation(QStringLiteral("ID0110")));
}

QString TParola::name() const {
    return name_->text();
}
QString TParola::password() const {
    return password_->text();
}

void TParola::showEvent(QShowEvent* e) {
    password_->clear();
    setResult(QDialog::Rejected);
    QDialog::showEvent(e);
    name_->setFocus();
}
