/*
 * Builds a form for one record of a model: each shown field gets a title and a control, a button
 * or both, laid out on a canvas in a scroll area. Settings are kept per field in lists_, and cf_
 * is a working copy of the current field's entry that the setCf_ methods change, store back and
 * apply to the built widgets. RefreshField replaces all widgets, places them and maps the controls
 * to the model. An index into fields_ and lists_ is also the model column. Widgets are found again
 * by object name, and a button click becomes a signal chosen by the field's data type.
 */
#include "widgets/FieldEditor.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDataWidgetMapper>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QTextEdit>
#include <algorithm>

#include "widgets/FieldControls.h"

// Masks password edits with the editor's chosen character: the toolkit takes
// the masking character from the style of the edit.
class FieldPasswordStyle : public QProxyStyle {
public:
    QChar mask = QLatin1Char('*');
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return mask.unicode();
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

namespace {

// Added to a field's lower-case name to form the object names of its widgets. The lookups,
// DeleteField and ButtonClick depend on them, so building and searching must use the same
// suffixes.
const QString kControl = QStringLiteral("camp");
const QString kTitle = QStringLiteral("titlu");
const QString kButton = QStringLiteral("buton");

constexpr int kMargin = 10;        // around and between the fields
constexpr int kTitleHeight = 13;   // at least; taller when the title font needs it
constexpr int kTitleGap = 5;       // between a title and its control
constexpr int kButtonHeight = 21;  // also the height of a field without a control
constexpr int kButtonGap = 5;      // between a control and its button
// A control's height leaves room for a title of the least height and its gap.
constexpr int kTitleRoom = kTitleHeight + kTitleGap;

void retire(QWidget* w) {
    // A button may be retired from its own click, so it goes away only once
    // the click is over; until then it is hidden and no longer found by name.
    w->hide();
    w->setObjectName(QString());
    w->deleteLater();
}

// Lower case matches the names kept in lists_, so a change of case alone does not count as a
// change of fields in sourceChanged.
QStringList namesOf(const QList<FieldInfo>& fields) {
    QStringList out;
    for (const FieldInfo& f : fields) out << f.name.toLower();
    return out;
}

}  // namespace

TFieldEditor::TFieldEditor(QWidget* parent)
    : QScrollArea(parent),
      canvas_(new QWidget),
      mapper_(new QDataWidgetMapper(this)),
      delegate_(new FieldDelegate(this)),
      passwordStyle_(std::make_unique<FieldPasswordStyle>()) {
    canvas_->setObjectName(QStringLiteral("fieldEditorArea"));
    canvas_->resize(kMargin, kMargin);
    setWidget(canvas_);
    // The canvas keeps the size placeControls gives it, which is what makes the area scroll when
    // the fields need more room than the viewport has.
    setWidgetResizable(false);
    mapper_->setItemDelegate(delegate_);
}

TFieldEditor::~TFieldEditor() {
    // The source's signals are cut first, so none reaches the editor while it is being taken
    // apart.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    mapper_->clearMapping();
    // Password edits use the masking style, which goes with this object: the
    // controls go first.
    qDeleteAll(canvas_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// ---- data source and current record

void TFieldEditor::setDataSource(QAbstractItemModel* model) {
    if (source_) disconnect(source_, nullptr, this, nullptr);
    // DeleteField finds the widgets through the names in lists_, so it has to run before the lists
    // are cleared.
    DeleteField();
    lists_.clear();
    fields_.clear();
    source_ = model;
    // The mapper cannot be left without a model: without a source it keeps
    // its last one, maps nothing and is not used.
    if (model) mapper_->setModel(model);
    // -1 stands for no current record; a source with rows starts at its first one.
    row_ = -1;
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &TFieldEditor::sourceChanged);
        connect(model, &QAbstractItemModel::columnsInserted, this, &TFieldEditor::sourceChanged);
        connect(model, &QAbstractItemModel::columnsRemoved, this, &TFieldEditor::sourceChanged);
        connect(model, &QAbstractItemModel::columnsMoved, this, &TFieldEditor::sourceChanged);
        // A data source that goes away is forgotten.
        connect(model, &QObject::destroyed, this, [this] { setDataSource(nullptr); });
        fields_ = describeFields(model);
        for (const FieldInfo& f : std::as_const(fields_))
            lists_.append(defaultEntry(f, maxHor_, maxVer_));
        if (model->rowCount() > 0) row_ = 0;
    }
    // The current field survives a change of source if the new one has a field of that name. Its
    // settings are loaded again either way, since cf_ still holds those of the old source.
    if (lists_.indexOf(field_) < 0) field_.clear();
    loadCurrent();
    if (refresh_) RefreshField();
}

// The source was reread (a table selected again, columns changed). The same
// fields keep their settings and show the current record again; other fields
// start over as a new data source.
void TFieldEditor::sourceChanged() {
    if (namesOf(describeFields(source_)) != lists_.Campuri) {
        setDataSource(source_);
        return;
    }
    const int rows = source_->rowCount();
    // Row 5 of a source that now has 3 rows becomes row 2. With no rows left it becomes -1, and
    // once rows are back the first one is current. Setting the mapper's index again then fills the
    // controls from the reread row.
    if (row_ >= rows) row_ = rows - 1;
    if (row_ < 0 && rows > 0) row_ = 0;
    if (row_ >= 0) mapper_->setCurrentIndex(row_);
}

void TFieldEditor::setCurrentRow(int row) {
    // A negative row means that no record is current: the mapper is not moved, and the next
    // RefreshField leaves its new controls unfilled.
    row_ = row;
    if (source_ && row >= 0) mapper_->setCurrentIndex(row);
}

bool TFieldEditor::submit() {
    // The source is tested first because the mapper may still hold an earlier model. Otherwise the
    // mapper commits each mapped control through the delegate and then submits the model.
    return source_ && mapper_->submit();
}

void TFieldEditor::revert() {
    if (source_) mapper_->revert();
}

// ---- the current field

void TFieldEditor::setField(const QString& name) {
    // Nothing has to be saved for the field being left, because the setCf_ methods store each
    // change as it is made.
    field_ = name;
    loadCurrent();
}

void TFieldEditor::loadCurrent() {
    const int i = lists_.indexOf(field_);
    // A name that is not a field shows the fixed settings of a plain edit.
    cf_ = i >= 0 ? lists_.entry(i) : FieldEntry();
}

int TFieldEditor::storeCurrent() {
    // The result is -1 when the current name is not a field. The change then lives in cf_ alone
    // and is gone at the next loadCurrent, which is why the callers test the result before
    // touching widgets.
    const int i = lists_.indexOf(field_);
    if (i >= 0) lists_.store(i, cf_);
    return i;
}

void TFieldEditor::setCf_TypeEdit(TTypeEdit kind) {
    cf_.type = kind;
    const int i = lists_.indexOf(field_);
    const int displayWidth = i >= 0 ? fields_.at(i).displayWidth : 0;
    // A new kind brings its own default size and replaces a width or height set earlier, so
    // callers set the kind first and the size after it.
    const QSize size = defaultSizeOfKind(kind, displayWidth, cf_.buttonWidth, maxHor_, maxVer_);
    cf_.width = size.width();
    cf_.height = size.height();
    if (storeCurrent() >= 0 && refresh_) RefreshField();
}

void TFieldEditor::setCf_WidthField(int width) {
    // Control, gap and button share maxHor_: with a limit of 300 and a button of 60, a width of
    // 400 becomes 300 - 60 - 5 = 235. The outer max turns a negative result into 0.
    cf_.width = std::max(0, std::min(width, maxHor_ - cf_.buttonWidth - kButtonGap));
    if (storeCurrent() >= 0 && refresh_) RefreshField();
}

void TFieldEditor::setCf_HeightField(int height) {
    // The title and its gap take 13 + 5 = 18 of the limit, so with maxVer_ at 200 a height of 250
    // becomes 182.
    cf_.height = std::max(0, std::min(height, maxVer_ - kTitleRoom));
    if (storeCurrent() >= 0 && refresh_) RefreshField();
}

void TFieldEditor::setCf_WidthButton(int width) {
    // Limited by the control's present width, so the order of the two calls matters: with a limit
    // of 300 and a control of 200, a button of 120 becomes 95. To get the wider button, narrow the
    // control first.
    cf_.buttonWidth = std::max(0, std::min(width, maxHor_ - cf_.width - kButtonGap));
    if (storeCurrent() >= 0 && refresh_) RefreshField();
}

void TFieldEditor::setCf_VisibleField(bool on) {
    cf_.visible = on;
    if (storeCurrent() >= 0 && refresh_) RefreshField();
}

void TFieldEditor::setCf_VisibleButton(bool on) {
    cf_.buttonVisible = on;
    if (storeCurrent() >= 0 && refresh_) RefreshField();
}

void TFieldEditor::setCf_NameButton(const QString& caption) {
    cf_.buttonName = caption;
    if (storeCurrent() < 0 || !refresh_) return;
    // The button's width comes from the settings and not from its caption, so neither a rebuild
    // nor a new layout is needed.
    if (QAbstractButton* b = button(field_)) b->setText(caption);
}

void TFieldEditor::setCf_PasswordField(bool on) {
    cf_.password = on;
    if (storeCurrent() < 0 || !refresh_) return;
    if (QWidget* c = control(field_)) applyPassword(c, on);
}

void TFieldEditor::setCf_ReadOnly(bool on) {
    cf_.readOnly = on;
    if (storeCurrent() < 0 || !refresh_) return;
    if (QWidget* c = control(field_)) applyReadOnly(c, on);
}

void TFieldEditor::setCf_FixList(bool on) {
    cf_.fixList = on;
    if (storeCurrent() < 0 || !refresh_) return;
    if (auto* combo = qobject_cast<FieldComboBox*>(control(field_))) combo->setFixedList(on);
}

void TFieldEditor::setCf_Items(const QStringList& items) {
    cf_.items = items;
    if (storeCurrent() < 0 || !refresh_) return;
    QWidget* c = control(field_);
    // At most one of these casts succeeds, and none does when the field has no control, since
    // casting null gives null. Each setItems tries to keep the value shown.
    if (auto* combo = qobject_cast<FieldComboBox*>(c)) combo->setItems(items);
    if (auto* list = qobject_cast<FieldListBox*>(c)) list->setItems(items);
    if (auto* radio = qobject_cast<FieldRadioGroup*>(c)) radio->setItems(items);
}

void TFieldEditor::setCf_TitleField(const QString& title) {
    cf_.title = title;
    const int i = storeCurrent();
    if (i < 0 || !refresh_) return;
    applyTitle(i);
    placeControls();  // the title's width may have changed
}

void TFieldEditor::setCf_Refresh(bool on) {
    // While this is off the setCf_ methods only store, so a batch of changes costs a single
    // rebuild when it is turned on again.
    refresh_ = on;
    if (on) RefreshField();
}

// ---- layout and looks

void TFieldEditor::setDesignStile(TDesignStile stile) {
    stile_ = stile;
    // The widgets are only moved, not rebuilt, so text typed into them stays.
    placeControls();
}

void TFieldEditor::setPasswordChar(QChar mask) {
    // A null character falls back to the star, so a masked edit is never left without a mask.
    passwordChar_ = mask.isNull() ? QLatin1Char('*') : mask;
    passwordStyle_->mask = passwordChar_;
    // Changing the mask in the style is not enough for edits already built; applyPassword makes
    // each of them read it again.
    for (const Built& b : std::as_const(built_))
        if (b.control && lists_.entry(b.field).password) applyPassword(b.control, true);
}

void TFieldEditor::setScrollBarField(ScrollBars bars) {
    scrollBars_ = bars;
    for (const Built& b : std::as_const(built_))
        if (b.control) applyScrollBars(b.control);
}

void TFieldEditor::setTitleAlign(Qt::Alignment align) {
    titleAlign_ = align;
    // Vertical centring is added here as in RefreshField, so the argument needs to name only the
    // horizontal part.
    for (const Built& b : std::as_const(built_)) b.title->setAlignment(align | Qt::AlignVCenter);
}

void TFieldEditor::setTitleFont(const QFont& font) {
    titleFont_ = font;
    for (const Built& b : std::as_const(built_)) b.title->setFont(font);
    // A larger font can make the title row higher and the titles wider, which moves the controls
    // below and beside them.
    placeControls();
}

// ---- finding the built widgets

QWidget* TFieldEditor::control(const QString& field) const {
    // Only direct children are searched, which keeps the inner widgets of the controls themselves
    // out of the lookup.
    return canvas_->findChild<QWidget*>(field.toLower() + kControl, Qt::FindDirectChildrenOnly);
}

QLabel* TFieldEditor::title(const QString& field) const {
    return canvas_->findChild<QLabel*>(field.toLower() + kTitle, Qt::FindDirectChildrenOnly);
}

QAbstractButton* TFieldEditor::button(const QString& field) const {
    return canvas_->findChild<QAbstractButton*>(field.toLower() + kButton,
                                                Qt::FindDirectChildrenOnly);
}

// ---- building

void TFieldEditor::DeleteField() {
    // The mapping goes first, so the mapper no longer reads from or writes to widgets that are
    // about to be deleted.
    mapper_->clearMapping();
    for (const QString& name : std::as_const(lists_.Campuri))
        for (const QString& suffix : {kControl, kTitle, kButton})
            for (QWidget* w :
                 canvas_->findChildren<QWidget*>(name + suffix, Qt::FindDirectChildrenOnly))
                retire(w);
    // These are plain pointers that would dangle once the retired widgets are deleted.
    built_.clear();
}

void TFieldEditor::RefreshField() {
    // Input not yet submitted goes with the old controls, because the new ones are filled from the
    // model. Call submit() beforehand to keep it.
    DeleteField();
    for (int i = 0; i < lists_.count(); ++i) {
        const FieldEntry e = lists_.entry(i);
        // A field with neither control nor button gets no title either and takes no room in the
        // layout.
        if (!e.visible && !e.buttonVisible) continue;
        Built b{i, new QLabel(e.title, canvas_), nullptr, nullptr};
        b.title->setObjectName(e.name + kTitle);
        b.title->setAlignment(titleAlign_ | Qt::AlignVCenter);
        b.title->setFont(titleFont_);
        if (e.visible) {
            b.control = makeControl(e);
            b.control->setObjectName(e.name + kControl);
            b.control->setToolTip(e.title);
        }
        if (e.buttonVisible) {
            b.button = new QPushButton(e.buttonName, canvas_);
            b.button->setObjectName(e.name + kButton);
            b.button->setCursor(Qt::PointingHandCursor);
            b.button->setToolTip(e.title);
            // The handler captures the pointer itself, as b is gone when the loop moves on.
            QPushButton* pressed = b.button;
            connect(pressed, &QPushButton::clicked, this,
                    [this, pressed] { ButtonClick(pressed); });
        }
        built_ << b;
    }
    // Children added to a canvas already on screen stay hidden until shown, so they are placed
    // first and appear at their final spot.
    placeControls();
    for (const Built& b : std::as_const(built_)) {
        for (QWidget* w :
             {static_cast<QWidget*>(b.title), b.control, static_cast<QWidget*>(b.button)})
            if (w) w->show();
        if (b.control) mapper_->addMapping(b.control, b.field);
    }
    // Filling comes after all mappings, because addMapping does not load a value; setting the
    // index does, through the delegate. Listeners to controlsBuilt thus find the widgets placed
    // and, if there is a current row, filled.
    if (source_ && row_ >= 0) mapper_->setCurrentIndex(row_);
    Q_EMIT controlsBuilt();
}

QWidget* TFieldEditor::makeControl(const FieldEntry& e) {
    QWidget* c = nullptr;
    // Choices made with the mouse reach the record at once, as typing does
    // when the control is left.
    const auto commitOnChoice = [this](QWidget* w) { Q_EMIT delegate_->commitData(w); };
    // Kinds that leave the switch by break go through the shared scroll bar and read-only steps
    // below it.
    switch (e.type) {
        case TTypeEdit::ft_Edit: {
            auto* edit = new QLineEdit(canvas_);
            applyPassword(edit, e.password);
            c = edit;
            break;
        }
        case TTypeEdit::ft_ComboBox: {
            auto* combo = new FieldComboBox(canvas_);
            combo->setFixedList(e.fixList);
            // setItems ends by restoring the empty value, so a new box starts without a choice
            // instead of on its first item.
            combo->setItems(e.items);
            // activated is raised by the user's choice and not by setValue, so filling the box
            // from the record does not write back to it.
            connect(combo, &QComboBox::activated, this, [=] { commitOnChoice(combo); });
            c = combo;
            break;
        }
        case TTypeEdit::ft_ListBox: {
            auto* list = new FieldListBox(canvas_);
            list->setItems(e.items);
            c = list;
            break;
        }
        case TTypeEdit::ft_RadioGroup: {
            auto* radio = new FieldRadioGroup(canvas_);
            radio->setTitle(e.title);
            radio->setItems(e.items);
            connect(radio, &FieldRadioGroup::chosen, this, [=] { commitOnChoice(radio); });
            c = radio;
            break;
        }
        case TTypeEdit::ft_Graphic:
            c = new FieldImage(canvas_);
            break;
        case TTypeEdit::ft_Memo: {
            auto* memo = new QPlainTextEdit(canvas_);
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            // Works together with FieldDelegate::eventFilter: the filter lets the Tab key through,
            // and this setting makes the control insert it as text.
            memo->setTabChangesFocus(false);
            c = memo;
            break;
        }
        case TTypeEdit::ft_RichText: {
            auto* rich = new QTextEdit(canvas_);
            rich->setLineWrapMode(QTextEdit::NoWrap);
            rich->setTabChangesFocus(false);
            rich->setAcceptRichText(true);
            c = rich;
            break;
        }
        case TTypeEdit::ft_Boolean: {
            auto* check = new FieldCheckBox(e.title, canvas_);
            // clicked, unlike toggled, is not raised when the mapper sets the box, so only the
            // user's click commits.
            connect(check, &QCheckBox::clicked, this, [=] { commitOnChoice(check); });
            c = check;
            break;
        }
        case TTypeEdit::ft_Text:
            return new FieldText(canvas_);  // read-only whatever the setting
    }
    applyScrollBars(c);
    applyReadOnly(c, e.readOnly);
    return c;
}

// Places the built fields one after another as the layout asks, then sizes
// the area to hold them all so that it scrolls when they do not fit.
void TFieldEditor::placeControls() {
    if (built_.isEmpty()) {
        canvas_->resize(kMargin, kMargin);
        return;
    }
    // A font 16 high gives a title row of 16, one 10 high still gives 13.
    const int titleHeight = std::max(kTitleHeight, QFontMetrics(titleFont_).height());
    const auto heightOf = [this](const Built& b) {
        return b.control ? lists_.entry(b.field).height : kButtonHeight;
    };
    // A check box carries the title as its caption, and a list its arrow
    // beside the choice: the width a column's few characters give would cut
    // them short.
    const auto controlWidth = [](const Built& b, const FieldEntry& e) {
        if (qobject_cast<FieldCheckBox*>(b.control) || qobject_cast<FieldComboBox*>(b.control))
            return std::max(e.width, b.control->sizeHint().width());
        return e.width;
    };
    // The width the next field needs, leaving its title aside: a control of 100 with a button of
    // 60 takes 100 + 60 + 5 = 165, the button alone 65.
    const auto widthOf = [this, controlWidth](const Built& b) {
        const FieldEntry e = lists_.entry(b.field);
        return (b.control ? controlWidth(b, e) : 0) + (b.button ? e.buttonWidth + kButtonGap : 0);
    };
    // x and y are the top left corner of the field being placed. right and bottom are the furthest
    // extents so far, margin included; they say where a new column or row starts and how large the
    // canvas becomes.
    int x = kMargin, y = kMargin, right = kMargin, bottom = kMargin;
    for (int k = 0; k < built_.size(); ++k) {
        const Built& b = built_.at(k);
        const FieldEntry e = lists_.entry(b.field);
        const int shownWidth = b.control ? controlWidth(b, e) : 0;
        // The title is at least as wide as what stands below it, so that its alignment works
        // against the control's or button's edges.
        const int titleWidth = std::max(b.title->sizeHint().width(),
                                        b.control ? shownWidth : (b.button ? e.buttonWidth : 0));
        b.title->setGeometry(x, y, titleWidth, titleHeight);
        // For a field at y = 10 with a title row of 13 and a control of 21, top is 10 + 13 + 5 =
        // 28 and the next field down starts at 28 + 21 + 10 = 59.
        const int top = y + titleHeight + kTitleGap;
        int nextX = x + titleWidth + kMargin;
        int nextY = y;
        if (b.control) {
            b.control->setGeometry(x, top, shownWidth, e.height);
            nextY = top + e.height + kMargin;
        }
        if (b.button) {
            // Without a control the button takes its place at the left edge and also decides where
            // the next field down begins.
            const int bx = b.control ? x + shownWidth + kButtonGap : x;
            b.button->setGeometry(bx, top, e.buttonWidth, kButtonHeight);
            // A long title can reach further right than control and button together, so the wider
            // of the two counts.
            nextX = std::max(bx + e.buttonWidth, x + titleWidth) + kMargin;
            if (!b.control) nextY = top + kButtonHeight + kMargin;
        }
        right = std::max(right, x + titleWidth + kMargin);
        if (b.button) right = std::max(right, nextX);
        bottom = std::max(bottom, nextY);
        if (k + 1 == built_.size()) break;

        const Built& next = built_.at(k + 1);
        switch (stile_) {
            // Fills a column downwards and opens the next one at right. With nextY at 59, a title
            // row of 13 and a next field of 21, the sum is 59 + 21 + 13 + 5 + 20 = 118, and the
            // editor must be higher than that for the field to stay in this column.
            case TDesignStile::Vertical:
                // The title, its gap, the gap below and the bottom margin
                // must fit as well.
                if (nextY + heightOf(next) + titleHeight + kTitleGap + 2 * kMargin < height())
                    y = nextY;
                else {
                    x = right;
                    y = kMargin;
                }
                break;
            case TDesignStile::Horizontal:
                // With nextX at 120 and a next field of 165 the sum is 120 + 165 + 20 = 305, and
                // the editor must be wider than that. Otherwise a new row starts below the lowest
                // field so far.
                if (nextX + widthOf(next) + 2 * kMargin < width())
                    x = nextX;
                else {
                    x = kMargin;
                    y = bottom;
                }
                break;
            // This layout and the next never wrap; what does not fit is reached by scrolling.
            case TDesignStile::VerticalOnly:
                y = nextY;
                break;
            case TDesignStile::HorizontalOnly:
                x = nextX;
                break;
        }
    }
    canvas_->resize(right, bottom);
}

void TFieldEditor::resizeEvent(QResizeEvent* event) {
    // placeControls measures the editor's outer size and not the viewport, so scroll bars that
    // come or go do not change where the fields wrap.
    QScrollArea::resizeEvent(event);
    // Layouts that wrap at the edge of the area follow its size.
    if (stile_ == TDesignStile::Vertical || stile_ == TDesignStile::Horizontal) placeControls();
}

void TFieldEditor::applyReadOnly(QWidget* c, bool on) {
    // At most one cast matches. An image matches none, as it takes no input.
    if (auto* edit = qobject_cast<QLineEdit*>(c)) edit->setReadOnly(on);
    if (auto* combo = qobject_cast<FieldComboBox*>(c)) combo->setReadOnly(on);
    if (auto* list = qobject_cast<FieldListBox*>(c)) list->setReadOnly(on);
    if (auto* radio = qobject_cast<FieldRadioGroup*>(c)) radio->setReadOnly(on);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(c)) memo->setReadOnly(on);
    if (auto* rich = qobject_cast<QTextEdit*>(c)) rich->setReadOnly(on);
    if (auto* check = qobject_cast<FieldCheckBox*>(c)) check->setReadOnly(on);
}

void TFieldEditor::applyPassword(QWidget* c, bool on) {
    auto* edit = qobject_cast<QLineEdit*>(c);
    // Other kinds of control are passed over, so callers need not check the kind, and the password
    // setting has no effect on them.
    if (!edit) return;
    if (on) {
        edit->setStyle(passwordStyle_.get());
        // The edit reads its masking character when its style changes.
        QEvent changed(QEvent::StyleChange);
        QCoreApplication::sendEvent(edit, &changed);
    }
    // Switching off leaves the masking style on the edit, as it differs only in a character that
    // normal echo does not use.
    edit->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void TFieldEditor::applyScrollBars(QWidget* c) {
    auto* area = qobject_cast<QAbstractScrollArea*>(c);
    // A list box is a scroll area too; the second test keeps it out, so this setting reaches
    // multi-line text only.
    if (!area || !(qobject_cast<QPlainTextEdit*>(c) || qobject_cast<QTextEdit*>(c))) return;
    const bool horizontal =
        scrollBars_ == ScrollBars::Horizontal || scrollBars_ == ScrollBars::Both;
    const bool vertical = scrollBars_ == ScrollBars::Vertical || scrollBars_ == ScrollBars::Both;
    area->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TFieldEditor::applyTitle(int field) {
    const FieldEntry e = lists_.entry(field);
    // The title is repeated in the tool tips, a radio group's frame and a check box's caption, and
    // each copy has to be updated here. The caller lays the fields out again afterwards.
    if (QLabel* t = title(e.name)) t->setText(e.title);
    if (QAbstractButton* b = button(e.name)) b->setToolTip(e.title);
    QWidget* c = control(e.name);
    if (!c) return;
    c->setToolTip(e.title);
    if (auto* radio = qobject_cast<FieldRadioGroup*>(c)) radio->setTitle(e.title);
    if (auto* check = qobject_cast<FieldCheckBox*>(c)) check->setText(e.title);
}

// ---- buttons

void TFieldEditor::ButtonClick(QAbstractButton* pressed) {
    QString field = pressed->objectName();
    // A retired button has lost its name, so a click that still arrives from it ends here.
    if (!field.endsWith(kButton)) return;
    field.chop(kButton.size());
    const int i = lists_.indexOf(field);
    if (i < 0) return;
    // The data type decides, not the kind of control: a memo field shown in a plain edit still
    // raises OnMemo.
    switch (fields_.at(i).type) {
        case FieldDataType::Memo:
        case FieldDataType::WideMemo:
            DoMemo(field);
            break;
        case FieldDataType::FormattedMemo:
            DoRichText(field);
            break;
        case FieldDataType::Date:
            DoDate(field);
            break;
        case FieldDataType::Time:
            DoTime(field);
            break;
        // Both parts are asked for, the date before the time.
        case FieldDataType::DateTime:
            DoDate(field);
            DoTime(field);
            break;
        case FieldDataType::Blob:
        case FieldDataType::Graphic:
            DoGraphic(field);
            break;
        case FieldDataType::Unknown:
            break;
        // Types without a case of their own are handled as plain text, while an unknown type above
        // raises nothing.
        default:
            DoEdit(field);
            break;
    }
}

void TFieldEditor::DoDate(const QString& field) {
    // Nothing is written to the record here or in the methods below: the listener gets the editor,
    // the source and the lower-case field name taken from the button, and does the rest.
    Q_EMIT OnDate(this, source_, field);
}
void TFieldEditor::DoEdit(const QString& field) {
    Q_EMIT OnEdit(this, source_, field);
}
void TFieldEditor::DoGraphic(const QString& field) {
    Q_EMIT OnGraphic(this, source_, field);
}
void TFieldEditor::DoMemo(const QString& field) {
    Q_EMIT OnMemo(this, source_, field);
}
void TFieldEditor::DoRichText(const QString& field) {
    Q_EMIT OnRichText(this, source_, field);
}
void TFieldEditor::DoTime(const QString& field) {
    Q_EMIT OnTime(this, source_, field);
}
