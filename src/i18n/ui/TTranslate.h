#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "i18n/TranslateTable.h"
#include "i18n/TranslationImport.h"

class ParamStore;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class Translator;

// "Personalizare limbă": the language of the interface, its two display
// options, and the table of interface texts, edited here one identifier at a
// time or imported, extended and exported whole through the clipboard.
class TTranslate : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLineLabels = 25;

    TTranslate(Translator& texts, ParamStore& params, QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);

    // Runs the language switch over every window once the choice is stored.
    std::function<void()> languageChosen;

    void SalveazaClick();
    void RenuntaClick();
    void ImportaClick();
    void AdaugaClick();
    void ExportaClick();

    bool importing() const { return import_.running(); }
    // What the window last had to tell (a refused import or edit); empty when all went well.
    QString note() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void reload();
    void fillSelector();
    void labelLines();
    void showRow(int index);
    bool postEdit();
    void startImport(TranslationImport::Mode mode);
    void importEnded(bool ok);
    void tell(const char* id);

    Translator& texts_;
    ParamStore& params_;
    TranslationImport import_;
    QList<translate_table::Row> rows_;
    int shownRow_ = -1;

    QListWidget* ids_;
    QPlainTextEdit* editor_;
    QList<QLabel*> lineLabels_;
    QLabel* selectorLabel_;
    QComboBox* selector_;
    QCheckBox* rightAlign_;
    QCheckBox* forceRtl_;
    QPushButton* save_;
    QPushButton* cancel_;
    QProgressBar* progress_;
    QLabel* note_;
    QAction* importa_;
    QAction* exporta_;
    QAction* adauga_;
};
