#include "i18n/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include "i18n/Translator.h"

namespace {

// The standard buttons by Qt's source texts: the generic theme, and the
// GNOME theme, which asks for its own.
struct ButtonText {
    const char* context;
    const char* source;
    const char* id;
};
constexpr ButtonText kButtons[] = {
    {"QPlatformTheme", "OK", "ID0640"},    {"QPlatformTheme", "Cancel", "ID0641"},
    {"QPlatformTheme", "&Yes", "ID0642"},  {"QPlatformTheme", "&No", "ID0643"},
    {"QPlatformTheme", "Close", "ID0644"}, {"QPlatformTheme", "Save", "ID0645"},
    {"QGnomeTheme", "&OK", "ID0640"},      {"QGnomeTheme", "&Cancel", "ID0641"},
    {"QGnomeTheme", "&Close", "ID0644"},   {"QGnomeTheme", "&Save", "ID0645"},
};

QString key(const char* context, const char* source) {
    return QLatin1String(context) + QLatin1Char('\x04') + QLatin1String(source);
}

}  // namespace

// Answers Qt's requests for the standard buttons from the program's texts;
// an empty text leaves the request to Qt's own file or the English source.
class QtTranslations::ButtonTexts : public QTranslator {
public:
    void fill(const Translator& texts) {
        texts_.clear();
        for (const ButtonText& b : kButtons) {
            const QString text = texts.GetTranslation(QLatin1String(b.id));
            if (!text.isEmpty()) texts_.insert(key(b.context, b.source), text);
        }
    }
    bool isEmpty() const override { return texts_.isEmpty(); }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (!context || !source) return {};
        return texts_.value(key(context, source));
    }

private:
    QHash<QString, QString> texts_;
};

QtTranslations::QtTranslations() : buttons_(std::make_unique<ButtonTexts>()) {}

QtTranslations::~QtTranslations() {
    QCoreApplication::removeTranslator(buttons_.get());
    QCoreApplication::removeTranslator(&qt_);
}

void QtTranslations::use(const Translator& texts) {
    QCoreApplication::removeTranslator(buttons_.get());
    QCoreApplication::removeTranslator(&qt_);
    const QStringList names = texts.languageNames();
    const int language = texts.language();
    const QLocale locale =
        language >= 0 && language < names.size() ? localeOf(names.at(language)) : QLocale::c();
    qtLoaded_ =
        locale != QLocale::c() && qt_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (qtLoaded_) QCoreApplication::installTranslator(&qt_);
    // Installed last, so asked first: the program's words win where it has them.
    buttons_->fill(texts);
    if (!buttons_->isEmpty()) QCoreApplication::installTranslator(buttons_.get());
}

QLocale QtTranslations::localeOf(const QString& languageName) {
    const QString name = languageName.trimmed();
    if (name.isEmpty()) return QLocale::c();
    for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
        const auto language = static_cast<QLocale::Language>(l);
        if (language == QLocale::C) continue;
        const QLocale locale(language);
        if (locale.language() != language) continue;  // no data for it
        if (name.compare(QLocale::languageToString(language), Qt::CaseInsensitive) == 0 ||
            name.compare(locale.nativeLanguageName(), Qt::CaseInsensitive) == 0)
            return locale;
    }
    return QLocale::c();
}
