#pragma once

#include <QList>
#include <QString>

#include "widgets/FieldKinds.h"

class QAbstractItemModel;

// What the field editor needs to know about one field (column) of its data
// source.
struct FieldInfo {
    // Header roles a data source may answer for a column to describe the
    // field more precisely than its values can: a model that is not an SQL
    // model names its fields this way, and any model can hide a field, mark
    // it read-only, or give text stored as text its real type (a date kept as
    // text is still a date).
    enum Role {
        NameRole = Qt::UserRole + 0x4600,  // QString: the field's name
        TypeRole,                          // int: a FieldDataType
        DisplayWidthRole,                  // int: characters
        VisibleRole,                       // bool
        ReadOnlyRole,                      // bool
    };

    QString name;   // as the data source spells it
    QString label;  // the display label (the column title)
    FieldDataType type = FieldDataType::Unknown;
    int displayWidth = 0;  // characters
    bool visible = true;
    bool readOnly = false;
};

// The fields of a data source in column order; empty for none.
QList<FieldInfo> describeFields(const QAbstractItemModel* model);

// The data type a declared SQL column type stands for ("VARCHAR(50)",
// "BOOLEAN", "TEXT", ...), and the width it declares (0 when none). A primary
// key declared "INTEGER" counts up by itself.
FieldDataType typeOfDeclaration(const QString& declared, bool primaryKey, int* width = nullptr);

// Characters a value of the type is usually shown with.
int defaultDisplayWidth(FieldDataType type);
