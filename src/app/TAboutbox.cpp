/*
 * Builds the dialog once and fills in its translated texts separately. The constructor creates the
 * widgets and the fixed texts, leaving the title, product, version and button without theirs;
 * applyLanguage sets these, so it has to run before the dialog is shown and can run again for
 * another language. The widgets are children of the dialog, which deletes them.
 */
#include "app/TAboutbox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "i18n/Translator.h"

TAboutbox::TAboutbox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TAboutbox"));
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    product_ = new QLabel(this);
    QFont big = product_->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    product_->setFont(big);
    version_ = new QLabel(this);
    auto* vendor = new QLabel(QStringLiteral("Velmora"), this);
    auto* web =
        new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(QLatin1String(kVendorWeb)), this);
    auto* mail = new QLabel(
        QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(QLatin1String(kVendorMail)), this);
    // The labels do not open links themselves; the handler passes the address to the desktop,
    // which picks the browser or mail program.
    for (QLabel* link : {web, mail}) {
        link->setTextFormat(Qt::RichText);
        connect(link, &QLabel::linkActivated, this,
                [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    }
    ok_ = new QPushButton(this);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : std::initializer_list<QWidget*>{icon, product_, version_, vendor, web, mail})
        layout->addWidget(w, 0, Qt::AlignHCenter);
    layout->addWidget(ok_, 0, Qt::AlignHCenter);
}

void TAboutbox::applyLanguage(const Translator& t) {
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0011")) + QStringLiteral(" ..."));
    product_->setText(t.GetTranslation(QStringLiteral("ID0040")).trimmed());
    version_->setText(t.GetTranslation(QStringLiteral("ID0065")) + QLatin1Char(' ') +
                      QLatin1String(kVersion));
    ok_->setText(t.GetTranslation(QStringLiteral("ID0069")));
}
