#include <QAction>
#include <QApplication>

#include "app/TVelmoraSMS.h"
#include "i18n/ui/TTranslate.h"

// The language window, opened by "Personalizare limbă" (administrators only).
void TVelmoraSMS::createLanguageWindow() {
    translate_ = new TTranslate(texts(), params(), this);
    translate_->languageChosen = [this] {
        // The options the window stored take effect at once, in every window.
        const QString alignment = QStringLiteral("Right alignment");
        settings().set(QStringLiteral("Language"), texts().language());
        settings().set(alignment, params().GetParam_Boolean(alignment, false));
        settings().set(QStringLiteral("Force right to left"), texts().rightToLeft());
        SchimbaLimba();
        applySettings();
    };
    wire(36, &TVelmoraSMS::Action36Execute);
}

void TVelmoraSMS::Action36Execute() {
    translate_->show();
    translate_->raise();
    translate_->activateWindow();
}

// Right-to-left languages mirror every window, the open ones included.
void TVelmoraSMS::applyLanguageLooks() {
    translate_->applyLanguage(texts());
    QApplication::setLayoutDirection(texts().rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}
