/*
 * Edits one message row while the queue holds it. edit() takes the hold through beginEdit() and
 * fills the boxes; EditeazaClick() checks the input and hands it to finishEdit(). Accepting,
 * cancelling and closing all pass through done(), which releases a row that was not saved and
 * empties the dialog for the next one. held_ marks that an edit is under way, and saved_ tells
 * done() whether it still has to be undone.
 */
#include "app/TEditeaza.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"

namespace {
QString withoutTabsAndLineFeeds(QString s) {
    s.remove(QLatin1Char('\t'));
    s.remove(QLatin1Char('\n'));
    return s;
}

// The box shows LF line breaks; rows keep a CR alone between lines, and that
// CR is what the modem gets. Counting the box's own text would drop every line
// break and let a text that no longer fits look as if it did.
QString asStored(const QString& boxText) {
    QString s = boxText;
    // CR LF must go first: "A", CR LF, "B" then gives one CR between the letters, where replacing
    // LF first would leave two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\r"))
        .replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return withoutTabsAndLineFeeds(s);
}
}  // namespace

TEditeaza::TEditeaza(QueueCommands& commands, const MessageTexts& texts, QWidget* parent)
    : QDialog(parent), commands_(commands), texts_(texts) {
    setObjectName(QStringLiteral("TEditeaza"));
    destinationLabel_ = new QLabel(this);
    memoLabel_ = new QLabel(this);
    length_ = new QLabel(this);
    destination_ = new QLineEdit(this);
    memo_ = new QPlainTextEdit(this);
    ok_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    connect(memo_, &QPlainTextEdit::textChanged, this, &TEditeaza::Memo1Change);
    connect(ok_, &QPushButton::clicked, this, &TEditeaza::EditeazaClick);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    showError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };

    auto* grid = new QGridLayout;
    grid->addWidget(destinationLabel_, 0, 0);
    grid->addWidget(destination_, 0, 1);
    grid->addWidget(memoLabel_, 1, 0, Qt::AlignTop);
    grid->addWidget(memo_, 1, 1);
    grid->addWidget(length_, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(520, 320);
}

void TEditeaza::applyLanguage(const Translator& t) {
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0090")));
    destinationLabel_->setText(t.GetTranslation(QStringLiteral("ID0087")));
    memoLabel_->setText(t.GetTranslation(QStringLiteral("ID0081")));
    ok_->setText(t.GetTranslation(QStringLiteral("ID0088")));
    cancel_->setText(t.GetTranslation(QStringLiteral("ID0078")));
}

bool TEditeaza::edit(MessageRow row) {
    if (!held_.isEmpty()) return false;  // one row at a time
    // An empty hold means the row was refused, and the dialog stays unopened with nothing to undo.
    held_ = commands_.beginEdit(row);
    if (held_.isEmpty()) return false;
    saved_ = false;
    Q_EMIT changed();
    destination_->setText(row.c3);
    // Line breaks arrive as CR; the text box wants LF after each.
    memo_->setPlainText(
        withoutTabsAndLineFeeds(row.c8).replace(QLatin1Char('\r'), QStringLiteral("\r\n")));
    Memo1Change();
    show();
    return true;
}

QString TEditeaza::lengthLine() const {
    return length_->text();
}

void TEditeaza::Memo1Change() {
    // Counts the stored form, as EditeazaClick() does, so the length on show and the check on
    // saving judge the same text.
    length_->setText(VerificaLungimeEditare(asStored(memo_->toPlainText()), limits_,
                                            texts_.text(QStringLiteral("ID0416"))));
}

void TEditeaza::fail(const QString& text) {
    lastError_ = text;
    if (showError) showError(text);
}

void TEditeaza::EditeazaClick() {
    const QString stored = asStored(memo_->toPlainText());
    // A failed check returns with the dialog open and the row still held, so the operator can
    // correct the input and try again.
    if (!VerificaLungimeMesaj(stored, limits_)) return fail(texts_.text(QStringLiteral("ID0418")));
    if (destination_->text().isEmpty()) return fail(texts_.text(QStringLiteral("ID0125")));
    if (stored.isEmpty()) return fail(texts_.text(QStringLiteral("ID0126")));
    const QString destination = destination_->text();
    const QString name = contactName ? contactName(destination) : QString();
    // Has to be set before accept(), which runs done(): there a false saved_ makes a held row go
    // back through cancelEdit().
    saved_ = commands_.finishEdit(held_, destination, stored, name);
    Q_EMIT changed();
    accept();
}

void TEditeaza::closeEvent(QCloseEvent* e) {
    reject();
    e->accept();
}

// However the dialog ends, a row not saved goes back to the state it had.
void TEditeaza::done(int result) {
    if (!saved_ && !held_.isEmpty()) {
        commands_.cancelEdit(held_);
        Q_EMIT changed();
    }
    // Until this is emptied edit() refuses another row; clearing it also keeps a second done()
    // from cancelling the same hold again.
    held_ = {};
    saved_ = false;
    destination_->clear();
    memo_->clear();
    QDialog::done(result);
}
