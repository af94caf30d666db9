/*
 * Lets the user edit interface texts row by row, choose the language and its display options, and
 * move whole tables through the clipboard. rows_ is a copy of the table taken by reload(), and
 * shownRow_ tells which of its rows the text box holds. postEdit() carries typed text to the
 * database and then into that copy, so it runs before the box is refilled and before the table is
 * imported into or exported. While an import runs, the row and save controls are disabled;
 * importEnded() then reads the table afresh.
 */
#include "i18n/ui/TTranslate.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/Translator.h"
#include "store/ParamStore.h"

TTranslate::TTranslate(Translator& texts, ParamStore& params, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      texts_(texts),
      params_(params),
      import_(texts) {
    setObjectName(QStringLiteral("TTranslate"));
    ids_ = new QListWidget(this);
    ids_->setObjectName(QStringLiteral("ID"));
    // Identifiers are read-only here because postEdit() writes back just the texts of a row.
    ids_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ids_->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("ID00000000")) + 40);
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("Texts"));
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);

    // One label per line of the text box, naming the language of that line.
    auto* labels = new QVBoxLayout;
    // No spacing, and labels as high as one editor line, keep label n beside line n as long as the
    // box is not scrolled.
    labels->setSpacing(0);
    labels->setContentsMargins(0, editor_->frameWidth() + 4, 0, 0);
    for (int n = 0; n < kLineLabels; ++n) {
        auto* l = new QLabel(this);
        l->setFixedHeight(editor_->fontMetrics().lineSpacing());
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lineLabels_.append(l);
        labels->addWidget(l);
    }
    labels->addStretch();

    selectorLabel_ = new QLabel(this);
    selector_ = new QComboBox(this);
    selector_->setObjectName(QStringLiteral("Language"));
    rightAlign_ = new QCheckBox(this);
    rightAlign_->setObjectName(QStringLiteral("RightAlignment"));
    forceRtl_ = new QCheckBox(this);
    forceRtl_->setObjectName(QStringLiteral("ForceRightToLeft"));
    save_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    progress_ = new QProgressBar(this);
    progress_->hide();
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    note_->hide();

    auto* options = new QGridLayout;
    options->addWidget(selectorLabel_, 0, 0);
    options->addWidget(selector_, 0, 1);
    options->addWidget(rightAlign_, 1, 0, 1, 2);
    options->addWidget(forceRtl_, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);

    auto* middle = new QHBoxLayout;
    middle->addLayout(labels);
    middle->addWidget(editor_, 1);
    middle->addWidget(ids_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addWidget(progress_);
    layout->addWidget(note_);
    layout->addLayout(options);
    layout->addLayout(buttons);

    importa_ = new QAction(this);
    exporta_ = new QAction(this);
    adauga_ = new QAction(this);
    for (QAction* a : {importa_, exporta_, adauga_}) addAction(a);
    // With this policy Qt builds the context menu from the widget's own actions, so the three need
    // no menu object.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(importa_, &QAction::triggered, this, &TTranslate::ImportaClick);
    connect(adauga_, &QAction::triggered, this, &TTranslate::AdaugaClick);
    connect(exporta_, &QAction::triggered, this, &TTranslate::ExportaClick);
    connect(save_, &QPushButton::clicked, this, &TTranslate::SalveazaClick);
    connect(cancel_, &QPushButton::clicked, this, &TTranslate::RenuntaClick);
    // The order matters: postEdit() stores the box under the old shownRow_, which showRow() then
    // replaces together with the text.
    connect(ids_, &QListWidget::currentRowChanged, this, [this](int row) {
        postEdit();
        showRow(row);
    });
    // The maximum goes first because QProgressBar ignores a value beyond its range: 2000 of 5000
    // lines would not register while the maximum is still the default 100.
    connect(&import_, &TranslationImport::progress, this, [this](int done, int total) {
        progress_->setMaximum(total);
        progress_->setValue(done);
    });
    connect(&import_, &TranslationImport::finished, this, &TTranslate::importEnded);

    // The choices stored last time; the translator already works with them.
    selector_->setCurrentIndex(texts_.language());
    rightAlign_->setChecked(params_.GetParam_Boolean(QStringLiteral("Right alignment"), false));
    forceRtl_->setChecked(texts_.rightToLeft());
    resize(640, 520);
}

// The translator passed in must be open, since a closed one gives empty texts and would blank the
// title and every label set here.
void TTranslate::applyLanguage(const Translator& t) {
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0111")));
    selectorLabel_->setText(t.GetTranslation(QStringLiteral("ID0112")));
    rightAlign_->setText(t.GetTranslation(QStringLiteral("ID0113")));
    forceRtl_->setText(t.GetTranslation(QStringLiteral("ID0114")));
    save_->setText(t.GetTranslation(QStringLiteral("ID0077")));
    cancel_->setText(t.GetTranslation(QStringLiteral("ID0078")));
    importa_->setText(t.GetTranslation(QStringLiteral("ID0184")));
    exporta_->setText(t.GetTranslation(QStringLiteral("ID0185")));
    adauga_->setText(t.GetTranslation(QStringLiteral("ID0186")));
}

void TTranslate::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Showing the window again during an import must not reopen the lookups or load a half-filled
    // table; importEnded() reloads it later.
    if (import_.running()) return;
    texts_.open();
    // Clearing the selection makes fillSelector() fall back to the translator's language, so a
    // choice left by a cancelled visit does not come back.
    selector_->setCurrentIndex(-1);
    rightAlign_->setChecked(params_.GetParam_Boolean(QStringLiteral("Right alignment"), false));
    forceRtl_->setChecked(texts_.rightToLeft());
    note_->hide();
    reload();
}

void TTranslate::reload() {
    rows_ = translate_table::rows(texts_.connectionName());
    // With no row marked as shown, the row change at the end of this method finds nothing to
    // store; an old index would point into the new rows_.
    shownRow_ = -1;
    editor_->clear();
    QStringList ids;
    ids.reserve(rows_.size());
    for (const auto& r : rows_) ids << r.id;
    {
        // The row handler stays silent while the list is refilled. The block ends with these
        // braces, so setCurrentRow(0) below does reach the handler and fills the text box.
        const QSignalBlocker quiet(ids_);
        ids_->clear();
        ids_->addItems(ids);
    }
    fillSelector();
    labelLines();
    if (!rows_.isEmpty()) ids_->setCurrentRow(0);
}

void TTranslate::fillSelector() {
    // The choice is kept by index, not by name. If index 3 was selected and an import leaves two
    // names, nothing is selected, and saving then keeps the translator's language. The index is
    // set explicitly in both cases because filling an empty combo box selects its first item.
    const int keep = selector_->currentIndex() >= 0 ? selector_->currentIndex() : texts_.language();
    selector_->clear();
    selector_->addItems(texts_.languageNames());
    selector_->setCurrentIndex(keep < selector_->count() ? keep : -1);
}

// Line n of the first row names language n; in a well-formed table that row is "ID0000".
void TTranslate::labelLines() {
    // Numbers come first as a fallback: with two names in the first row, the third label still
    // reads "3. :".
    for (int n = 0; n < kLineLabels; ++n)
        lineLabels_[n]->setText(QStringLiteral("%1. :").arg(n + 1));
    if (rows_.isEmpty()) return;
    const QStringList names = rows_.first().texts.split(QLatin1Char('\n'));
    for (int n = 0; n < kLineLabels && n < names.size(); ++n) {
        QString name = names.at(n);
        if (name.endsWith(QLatin1Char('\r'))) name.chop(1);
        lineLabels_[n]->setText(name + QStringLiteral(" :"));
    }
}

void TTranslate::showRow(int index) {
    // An index outside rows_, such as the -1 of an empty list, becomes -1, which empties the box
    // and leaves postEdit() nothing to store.
    shownRow_ = index >= 0 && index < rows_.size() ? index : -1;
    editor_->setPlainText(shownRow_ < 0 ? QString() : rows_.at(shownRow_).texts);
    // postEdit() goes by the modified flag, so loading a row must not count as typing.
    editor_->document()->setModified(false);
}

// Stores what was typed into the text box. A change the database refuses is
// dropped: the row keeps its texts and the box shows them again.
bool TTranslate::postEdit() {
    if (shownRow_ < 0 || !editor_->document()->isModified()) return true;
    translate_table::Row& row = rows_[shownRow_];
    const QString typed = editor_->toPlainText();
    // Cleared before the write, so that a refused text is not sent again by the next postEdit().
    editor_->document()->setModified(false);
    if (!translate_table::setTexts(texts_.connectionName(), row.rowid, typed)) {
        tell("ID0781");
        return false;
    }
    // The copy follows once the database has accepted the text, so returning to this row shows
    // what is stored.
    row.texts = typed;
    if (shownRow_ == 0) labelLines();
    return true;
}

void TTranslate::SalveazaClick() {
    if (import_.running()) return;
    // A refused edit does not stop the save: the box goes back to the stored texts and the
    // language choices below are still kept.
    if (!postEdit()) showRow(shownRow_);
    texts_.open();
    // Without a selection the current language stays and is written to the parameters again. The
    // translator is updated before languageChosen runs, so lookups made from there already use the
    // new choice.
    if (selector_->currentIndex() >= 0) texts_.setLanguage(selector_->currentIndex());
    texts_.setRightToLeft(forceRtl_->isChecked());
    params_.SetParam_Integer(QStringLiteral("Language"), texts_.language());
    params_.SetParam_Boolean(QStringLiteral("Right alignment"), rightAlign_->isChecked());
    params_.SetParam_Boolean(QStringLiteral("Force right to left"), forceRtl_->isChecked());
    if (languageChosen) languageChosen();
    close();
}

void TTranslate::RenuntaClick() {
    if (import_.running()) return;
    // This drops just the text still in the box. Rows edited earlier were stored when the
    // selection moved on, and cancelling does not bring their old texts back.
    editor_->document()->setModified(false);
    close();
}

void TTranslate::ImportaClick() {
    startImport(TranslationImport::Mode::Replace);
}

void TTranslate::AdaugaClick() {
    startImport(TranslationImport::Mode::Append);
}

void TTranslate::startImport(TranslationImport::Mode mode) {
    if (import_.running()) return;
    // Append extends the texts it reads from the table at the start, so an edit still in the box
    // has to be stored first or the import would build on the old texts.
    postEdit();
    note_->hide();
    if (!import_.start(QApplication::clipboard()->text(), mode)) {
        tell("ID0780");
        return;
    }
    // start() has merely queued the first slice on a timer, so the controls are disabled before
    // any row is written.
    for (QWidget* w : std::initializer_list<QWidget*>{ids_, editor_, save_, cancel_})
        w->setEnabled(false);
    for (QAction* a : {importa_, exporta_, adauga_}) a->setEnabled(false);
    progress_->setValue(0);
    progress_->show();
}

void TTranslate::importEnded(bool ok) {
    progress_->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{ids_, editor_, save_, cancel_})
        w->setEnabled(true);
    for (QAction* a : {importa_, exporta_, adauga_}) a->setEnabled(true);
    // Needed after a failure too, because earlier slices stay stored. A Replace also deletes the
    // old rows, so the rowids in the old copy can no longer be relied on for edits.
    reload();
    // The import reopens the lookups before it reports its end, provided they were open at its
    // start, so the message text can be found here.
    if (!ok) tell("ID0781");
}

void TTranslate::ExportaClick() {
    // The export reads the table, not the text box, so a pending edit is stored first to be
    // included.
    postEdit();
    QApplication::clipboard()->setText(translate_table::exportText(texts_.connectionName()));
}

void TTranslate::tell(const char* id) {
    note_->setText(texts_.GetTranslation(QLatin1String(id)));
    note_->show();
}

QString TTranslate::note() const {
    // isHidden() reflects the label's own state, so a message counts even while the window itself
    // is not on screen, where isVisible() would give false.
    return note_->isHidden() ? QString() : note_->text();
}
