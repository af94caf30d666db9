#pragma once

#include <QHash>
#include <QLocale>
#include <QString>
#include <QTranslator>
#include <memory>

class Translator;

// Qt's own texts (the buttons of message boxes and button rows) in the chosen
// language. Qt's translation file of that language is loaded when the system
// has it; the standard buttons the program shows also take the program's own
// texts, so that they follow the chosen language even where Qt ships none
// (Qt has no Romanian translation).
class QtTranslations {
public:
    QtTranslations();
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Installs the translations of the translator's current language and
    // removes those of the previous one.
    void use(const Translator& texts);
    // Whether Qt's own translation file of the language was found.
    bool qtFileLoaded() const { return qtLoaded_; }

    // The locale of a language named in its own tongue or in English
    // ("Română", "Romanian"); the C locale when the name is not a language.
    static QLocale localeOf(const QString& languageName);

private:
    class ButtonTexts;
    QTranslator qt_;
    std::unique_ptr<ButtonTexts> buttons_;
    bool qtLoaded_ = false;
};
