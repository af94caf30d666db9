#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include "widgets/FieldInfo.h"
#include "widgets/FieldKinds.h"

// The settings of one field, as the "Cf_" views of the editor show them.
struct FieldEntry {
    QString name;  // lower-case
    bool visible = true;
    bool password = false;
    bool buttonVisible = true;
    int buttonWidth = 40;
    QString buttonName = QStringLiteral("Edit");
    bool readOnly = false;
    bool fixList = false;
    TTypeEdit type = TTypeEdit::ft_Edit;
    int width = 0;
    int height = 0;
    QString title;
    QStringList items;

    bool operator==(const FieldEntry&) const = default;
};

// The per-field settings, kept as parallel text lists in the data set's field
// order so that a window can store them as they are. Each list holds one entry
// per field; every change goes through append, store and clear, which keep
// them that way.
class FieldSettings {
public:
    QStringList Campuri;       // field name, lower-case
    QStringList CampVizibil;   // "true"/"false": build an editing control
    QStringList CampParola;    // "true"/"false": mask the edit
    QStringList ButonVizibil;  // "true"/"false": build a button
    QStringList LungimeButon;  // button width
    QStringList NumeButon;     // button caption
    QStringList NumaiCitire;   // "true"/"false": read-only control
    QStringList ListaFixa;     // "true"/"false": a drop-down accepts only its items
    QStringList TipCamp;       // 0-8, the kind of control
    QStringList XCamp;         // control width
    QStringList YCamp;         // control height
    QStringList TitluCamp;     // title above the control
    QStringList ItemsCamp;     // items, each followed by "@@"; " " for none

    int count() const { return Campuri.size(); }
    // The entry of the field, whatever the case of the name; -1 for none.
    int indexOf(const QString& field) const;
    FieldEntry entry(int i) const;
    void append(const FieldEntry& e);
    // Writes every setting of entry i but its name.
    void store(int i, const FieldEntry& e);
    void clear();

    static QString encodeItems(const QStringList& items);
    static QStringList decodeItems(const QString& entry);
};

// The settings a field starts with when the data source is set.
FieldEntry defaultEntry(const FieldInfo& field, int maxFieldHor, int maxFieldVer);

// The size a field gets when its kind of control is changed to `kind`, for a
// field shown with `displayWidth` characters and a button `buttonWidth` wide.
QSize defaultSizeOfKind(TTypeEdit kind, int displayWidth, int buttonWidth, int maxFieldHor,
                        int maxFieldVer);
