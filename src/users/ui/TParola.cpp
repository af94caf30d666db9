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
    // Told in place, under the boxes, so the name stays for the next try.
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("error"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #b00000;"));
    error_->hide();
    ok_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    // Enter in either box confirms at once, with whatever the other box holds:
    // the boxes leave Enter to the dialog, which presses the default button.
    // (Taking it in the boxes as well would make one Enter two tries.) While
    // a pause runs the button is disabled and Enter does nothing.
    ok_->setDefault(true);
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
    layout->addWidget(error_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The pause is counted down on a timer: the window keeps answering.
    countdown_.setInterval(250);
    connect(&countdown_, &QTimer::timeout, this, &TParola::showRefusal);
}

void TParola::applyLanguage(const Translator& t) {
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0108")));
    prompt_->setText(t.GetTranslation(QStringLiteral("ID0105")));
    nameLabel_->setText(t.GetTranslation(QStringLiteral("ID0106")));
    passwordLabel_->setText(t.GetTranslation(QStringLiteral("ID0107")));
    ok_->setText(t.GetTranslation(QStringLiteral("ID0109")));
    cancel_->setText(t.GetTranslation(QStringLiteral("ID0110")));
    wrongText_ = t.GetTranslation(QStringLiteral("ID0055"));
    waitText_ = t.GetTranslation(QStringLiteral("ID0612"));
    if (error_->isVisible()) showRefusal();
}

QString TParola::name() const {
    return name_->text();
}
QString TParola::password() const {
    return password_->text();
}

void TParola::accept() {
    if (!check) return QDialog::accept();
    // Enter during a pause is not a try.
    if (throttle_.remainingMs() > 0) return;
    user_ = check(name(), password());
    if (user_) {
        throttle_.succeeded();
        refused_ = false;
        error_->hide();
        return QDialog::accept();
    }
    throttle_.failed();
    refused_ = true;
    password_->clear();
    password_->setFocus();
    showRefusal();
}

// The refusal, and while a pause runs, the seconds left; OK waits for the end
// of the pause.
void TParola::showRefusal() {
    const qint64 left = throttle_.remainingMs();
    QStringList lines;
    if (refused_) lines << wrongText_;
    if (left > 0) lines << waitText_ + QLatin1Char(' ') + QString::number((left + 999) / 1000);
    error_->setText(lines.join(QLatin1Char('\n')));
    error_->setVisible(!lines.isEmpty());
    ok_->setEnabled(left == 0);
    if (left > 0)
        countdown_.start();
    else
        countdown_.stop();
}

void TParola::showEvent(QShowEvent* e) {
    password_->clear();
    user_.reset();
    refused_ = false;
    setResult(QDialog::Rejected);
    // A pause still running goes on across a close and a new show.
    showRefusal();
    QDialog::showEvent(e);
    name_->setFocus();
}
