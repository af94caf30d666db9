/*
 * Implements input widgets whose user property carries one field value, and the delegate that
 * moves that value between widget and model. Read-only works by dropping input events or toggles,
 * so code can still set a value on a locked widget. Replacing the items of a widget saves its
 * value, rebuilds the items and sets the value again. The delegate notes on each editor what it
 * last showed, so setEditorData has to run before setModelData can tell a change from an untouched
 * widget.
 */
#include "widgets/FieldControls.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

// ---- drop-down

FieldComboBox::FieldComboBox(QWidget* parent) : QComboBox(parent) {
    // Text typed into an editable box is not added to its items when Enter is pressed.
    setInsertPolicy(QComboBox::NoInsert);
}

QString FieldComboBox::value() const {
    return currentText();
}

void FieldComboBox::setValue(const QString& v) {
    // findText gives -1 for text that is no item, and index -1 clears the choice. An editable box
    // then still shows the text, because it is put into the line edit separately.
    const int i = findText(v);
    setCurrentIndex(i);
    if (isEditable()) setEditText(v);
}

void FieldComboBox::setItems(const QStringList& items) {
    const QString keep = value();
    clear();
    addItems(items);
    setValue(keep);
}

void FieldComboBox::setFixedList(bool fixed) {
    const QString keep = value();
    setEditable(!fixed);
    // A line edit exists only while the box is editable, and switching to editable makes a new one
    // that does not know the read-only flag yet.
    if (lineEdit()) lineEdit()->setReadOnly(readOnly_);
    setValue(keep);
}

void FieldComboBox::setReadOnly(bool on) {
    readOnly_ = on;
    if (lineEdit()) lineEdit()->setReadOnly(on);
}

void FieldComboBox::showPopup() {
    if (!readOnly_) QComboBox::showPopup();
}

void FieldComboBox::keyPressEvent(QKeyEvent* e) {
    if (readOnly_) {
        e->ignore();
        return;
    }
    QComboBox::keyPressEvent(e);
}

void FieldComboBox::wheelEvent(QWheelEvent* e) {
    if (readOnly_) {
        // An ignored wheel event goes on to the parent, so a scroll area around a locked box still
        // scrolls.
        e->ignore();
        return;
    }
    QComboBox::wheelEvent(e);
}

// ---- list

FieldListBox::FieldListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QString FieldListBox::value() const {
    const QList<QListWidgetItem*> chosen = selectedItems();
    return chosen.isEmpty() ? QString() : chosen.first()->text();
}

void FieldListBox::setValue(const QString& v) {
    clearSelection();
    // Clearing the selection alone would leave a current item behind, so both are reset before the
    // new value is looked up.
    setCurrentRow(-1);
    const QList<QListWidgetItem*> found = findItems(v, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!v.isEmpty() && !found.isEmpty()) setCurrentItem(found.first());
}

void FieldListBox::setItems(const QStringList& items) {
    const QString keep = value();
    clear();
    addItems(items);
    setValue(keep);
}

void FieldListBox::mousePressEvent(QMouseEvent* e) {
    if (!readOnly_) QListWidget::mousePressEvent(e);
}

void FieldListBox::mouseMoveEvent(QMouseEvent* e) {
    if (!readOnly_) QListWidget::mouseMoveEvent(e);
}

void FieldListBox::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!readOnly_) QListWidget::mouseDoubleClickEvent(e);
}

void FieldListBox::keyPressEvent(QKeyEvent* e) {
    if (readOnly_) {
        e->ignore();
        return;
    }
    QListWidget::keyPressEvent(e);
}

// ---- radio group

namespace {

// A radio button that stays as it is while its group is read-only.
class FieldRadioButton : public QRadioButton {
public:
    // Holds a reference to the group's flag, not a copy, so a later setReadOnly on the group
    // reaches buttons already made.
    FieldRadioButton(const QString& text, const bool& readOnly, QWidget* parent)
        : QRadioButton(text, parent), readOnly_(readOnly) {}

protected:
    void nextCheckState() override {
        if (!readOnly_) QRadioButton::nextCheckState();
    }

private:
    const bool& readOnly_;
};

}  // namespace

FieldRadioGroup::FieldRadioGroup(QWidget* parent)
    : QGroupBox(parent), group_(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(0);
    // buttonClicked comes from clicks and not from setChecked, so setValue does not raise chosen.
    connect(group_, &QButtonGroup::buttonClicked, this, [this] { Q_EMIT chosen(); });
}

QString FieldRadioGroup::value() const {
    QAbstractButton* checked = group_->checkedButton();
    return checked ? checked->text() : QString();
}

void FieldRadioGroup::setValue(const QString& v) {
    // An exclusive group cannot uncheck its last button, and a value that is
    // none of the items checks nothing.
    group_->setExclusive(false);
    bool found = false;
    for (QAbstractButton* b : group_->buttons()) {
        // With duplicate items only the first is checked: for A, B, A and the value A, the third
        // button stays off.
        const bool match = !found && !v.isEmpty() && b->text() == v;
        b->setChecked(match);
        found = found || match;
    }
    group_->setExclusive(true);
}

void FieldRadioGroup::setItems(const QStringList& items) {
    const QString keep = value();
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    for (const QString& item : items) {
        auto* b = new FieldRadioButton(item, readOnly_, this);
        group_->addButton(b);
        layout()->addWidget(b);
    }
    setValue(keep);
}

QStringList FieldRadioGroup::items() const {
    QStringList out;
    for (QAbstractButton* b : group_->buttons()) out << b->text();
    return out;
}

// ---- check box

void FieldCheckBox::nextCheckState() {
    if (!readOnly_) QCheckBox::nextCheckState();
}

// ---- image

FieldImage::FieldImage(QWidget* parent) : QLabel(parent) {
    setScaledContents(true);
    setFrameShape(QFrame::Box);
}

void FieldImage::setImageData(const QByteArray& data) {
    data_ = data;
    QPixmap picture;
    // The bytes are kept even when they do not decode, so the value reads back unchanged while the
    // label is blank.
    if (!data.isEmpty() && picture.loadFromData(data))
        setPixmap(picture);
    else
        clear();
}

// ---- read-only text

FieldText::FieldText(QWidget* parent) : QLabel(parent) {
    // Markup in a stored value is shown as it is written instead of being rendered.
    setTextFormat(Qt::PlainText);
}

// ---- moving values

namespace {

constexpr char kShown[] = "velmoraShownValue";

QVariant userValue(const QWidget* w) {
    const QMetaProperty p = w->metaObject()->userProperty();
    return p.isValid() ? p.read(w) : QVariant();
}

}  // namespace

void FieldDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    QStyledItemDelegate::setEditorData(editor, index);
    // The value is read back from the editor, not taken from the model, because a control may not
    // hold what it was given: a fixed drop-down handed a text that is no item reads back empty,
    // and that empty text must count as unchanged.
    editor->setProperty(kShown, userValue(editor));
}

void FieldDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                 const QModelIndex& index) const {
    const QVariant now = userValue(editor);
    if (now == editor->property(kShown)) return;
    // When the model refuses the value the old mark stays, so the next commit tries again.
    if (model->setData(index, now, Qt::EditRole)) editor->setProperty(kShown, now);
}

bool FieldDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        (qobject_cast<QPlainTextEdit*>(object) || qobject_cast<QTextEdit*>(object))) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Enter:
            case Qt::Key_Return:
                // Returning false skips the base filter, which would take these keys for
                // committing or moving on, and lets the text control receive them.
                return false;
            default:
                break;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
