/*
 * Translates between one field's typed `FieldEntry` and the parallel text lists that hold the
 * settings of all fields, and works out the settings and sizes a field starts with. `defaultEntry`
 * makes an entry from a `FieldInfo`, `append` adds it to the lists, and `entry` and `store` read
 * and write it by index. An index means the same field in every list, so the lists must keep equal
 * lengths. Most sizes are fixed numbers that give way when the largest width or height is too
 * small for them.
 */
#include "widgets/FieldSettings.h"

#include <algorithm>

namespace {

const QString kSeparator = QStringLiteral("@@");
constexpr int kButtonWidth = 40;

QString flag(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}
// Anything but "true", in whatever case, reads as false, an empty text included.
bool isTrue(const QString& s) {
    return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The width of a one-line control: six pixels a character, but never wider
// than leaves room for the button within the largest width.
int lineWidth(int displayWidth, int buttonWidth, int maxFieldHor) {
    const int wanted = displayWidth * 6;
    // With a largest width of 200 and a button of 40, 20 characters want 120, which fits; 50
    // characters want 300 and are cut to 200 - 40 - 5 = 155.
    return maxFieldHor < wanted + buttonWidth + 5 ? maxFieldHor - buttonWidth - 5 : wanted;
}

// The types that `defaultEntry` starts with a button in place of a control.
bool isLarge(FieldDataType t) {
    return t == FieldDataType::Blob || t == FieldDataType::Graphic || t == FieldDataType::Memo ||
           t == FieldDataType::FormattedMemo || t == FieldDataType::WideMemo;
}

}  // namespace

int FieldSettings::indexOf(const QString& field) const {
    // `append` stores the names in lower case, so lowering the argument is enough to ignore case.
    return Campuri.indexOf(field.toLower());
}

// `i` must be a valid index, as `at` does not accept others. A number that cannot be parsed reads
// as 0.
FieldEntry FieldSettings::entry(int i) const {
    FieldEntry e;
    e.name = Campuri.at(i);
    e.visible = isTrue(CampVizibil.at(i));
    e.password = isTrue(CampParola.at(i));
    e.buttonVisible = isTrue(ButonVizibil.at(i));
    e.buttonWidth = LungimeButon.at(i).toInt();
    e.buttonName = NumeButon.at(i);
    e.readOnly = isTrue(NumaiCitire.at(i));
    e.fixList = isTrue(ListaFixa.at(i));
    // The clamp keeps the cast within the declared kinds whatever the list holds: "12" becomes 8
    // and "-1" becomes 0.
    e.type = static_cast<TTypeEdit>(std::clamp(TipCamp.at(i).toInt(), 0, kTypeEditCount - 1));
    e.width = XCamp.at(i).toInt();
    e.height = YCamp.at(i).toInt();
    e.title = TitluCamp.at(i);
    e.items = decodeItems(ItemsCamp.at(i));
    return e;
}

// Every list first grows by one empty text, because `store` assigns by index and needs the slot to
// exist. The name is added here, since `store` leaves it alone, and it also makes `count() - 1`
// the new index.
void FieldSettings::append(const FieldEntry& e) {
    Campuri << e.name.toLower();
    for (QStringList* l :
         {&CampVizibil, &CampParola, &ButonVizibil, &LungimeButon, &NumeButon, &NumaiCitire,
          &ListaFixa, &TipCamp, &XCamp, &YCamp, &TitluCamp, &ItemsCamp})
        l->append(QString());
    store(count() - 1, e);
}

void FieldSettings::store(int i, const FieldEntry& e) {
    CampVizibil[i] = flag(e.visible);
    CampParola[i] = flag(e.password);
    ButonVizibil[i] = flag(e.buttonVisible);
    LungimeButon[i] = QString::number(e.buttonWidth);
    NumeButon[i] = e.buttonName;
    NumaiCitire[i] = flag(e.readOnly);
    ListaFixa[i] = flag(e.fixList);
    TipCamp[i] = QString::number(static_cast<int>(e.type));
    XCamp[i] = QString::number(e.width);
    YCamp[i] = QString::number(e.height);
    TitluCamp[i] = e.title;
    ItemsCamp[i] = encodeItems(e.items);
}

// Replacing the whole object empties all the lists together, so none can be left longer than the
// others.
void FieldSettings::clear() {
    *this = FieldSettings();
}

// The items "A" and "B" become "A@@B@@". An item must not contain the separator itself, or
// `decodeItems` would split it in two.
QString FieldSettings::encodeItems(const QStringList& items) {
    if (items.isEmpty()) return QStringLiteral(" ");
    QString out;
    for (const QString& item : items) out += item + kSeparator;
    return out;
}

// "A@@B@@" splits into "A", "B" and an empty piece that is dropped, while "A@@B" keeps "B". A
// blank entry, such as the " " written for no items, gives an empty list.
QStringList FieldSettings::decodeItems(const QString& entry) {
    if (entry.trimmed().isEmpty()) return {};
    QStringList items = entry.split(kSeparator);
    // Every item is followed by the separator, so the last piece is what
    // follows the last one: nothing, unless the entry was typed without it.
    if (items.last().isEmpty()) items.removeLast();
    return items;
}

FieldEntry defaultEntry(const FieldInfo& field, int maxFieldHor, int maxFieldVer) {
    const int bw = kButtonWidth;
    const bool large = isLarge(field.type);
    FieldEntry e;
    e.name = field.name.toLower();
    // A visible field starts with either a control or a button, never both; a hidden field gets
    // neither.
    e.visible = field.visible && !large;
    e.buttonVisible = field.visible && large;
    e.password = false;
    e.fixList = false;
    e.title = field.label;
    e.buttonName = large ? QStringLiteral("Memo") : QStringLiteral("Edit");
    e.buttonWidth = bw;
    e.readOnly = field.readOnly;
    switch (field.type) {
        case FieldDataType::Blob:
        case FieldDataType::Graphic:
            e.type = TTypeEdit::ft_Graphic;
            // With a button of 40, a largest width of 200 leaves the full 105, while 120 gives 120
            // - 40 - 5 = 75.
            e.width = maxFieldHor < bw + 110 ? maxFieldHor - bw - 5 : 105;
            e.height = maxFieldVer <= 122 ? maxFieldVer - 18 : 105;
            break;
        case FieldDataType::Memo:
        case FieldDataType::WideMemo:
        case FieldDataType::FormattedMemo:
            e.type = field.type == FieldDataType::FormattedMemo ? TTypeEdit::ft_RichText
                                                                : TTypeEdit::ft_Memo;
            // A large text starts with its width bounded by the largest height
            // and its height by the largest width.
            e.width = maxFieldVer <= 202 ? maxFieldVer - 18 : 185;
            // With both maxima at 200, the width is 200 - 18 = 182 and the height stays 96.
            e.height = maxFieldHor < bw + 101 ? maxFieldHor - bw - 5 : 96;
            break;
        case FieldDataType::Boolean:
            e.type = TTypeEdit::ft_Boolean;
            e.width = lineWidth(field.displayWidth, bw, maxFieldHor);
            e.height = 21;
            break;
        default:
            // Dates, times, numbers, `Bytes` and unknown types all start as a one-line edit; combo
            // boxes, lists and radio groups come only from a later change of kind.
            e.type = TTypeEdit::ft_Edit;
            e.width = lineWidth(field.displayWidth, bw, maxFieldHor);
            e.height = 21;
            break;
    }
    return e;
}

QSize defaultSizeOfKind(TTypeEdit kind, int displayWidth, int buttonWidth, int maxFieldHor,
                        int maxFieldVer) {
    // The widest control that still leaves room for the button and a gap of 5.
    const int cap = maxFieldHor - buttonWidth - 5;
    switch (kind) {
        case TTypeEdit::ft_ListBox:
            return {maxFieldHor < buttonWidth + 117 ? cap : 121,
                    maxFieldVer <= 138 ? maxFieldVer - 18 : 112};
        case TTypeEdit::ft_RadioGroup:
            return {maxFieldHor < buttonWidth + 110 ? cap : 185,
                    maxFieldVer <= 202 ? maxFieldVer - 18 : 105};
        case TTypeEdit::ft_Graphic:
            return {maxFieldHor < buttonWidth + 110 ? cap : 105,
                    maxFieldVer <= 122 ? maxFieldVer - 18 : 105};
        case TTypeEdit::ft_Memo:
        case TTypeEdit::ft_RichText:
            // Here the width follows the largest width and the height the largest height, unlike
            // in `defaultEntry`, so choosing the memo kind again can give another size than the
            // starting one.
            return {maxFieldHor < buttonWidth + 101 ? cap : 185,
                    maxFieldVer <= 202 ? maxFieldVer - 18 : 96};
        case TTypeEdit::ft_Edit:
        case TTypeEdit::ft_ComboBox:
        case TTypeEdit::ft_Boolean:
        case TTypeEdit::ft_Text:
            break;
    }
    // The one-line kinds leave the switch and end here; only for them does `displayWidth` matter.
    return {lineWidth(displayWidth, buttonWidth, maxFieldHor), 21};
}
