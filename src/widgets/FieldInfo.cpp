/*
 * Turns the columns of a data source into `FieldInfo` entries. `describeFields` goes through the
 * columns in order and settles each one's type by falling back from source to source: the declared
 * SQLite column type, then the type of the values, while for columns without an SQL record it
 * samples the first row. Header roles are read afterwards and replace what was derived. The
 * display width is fixed after the type, because a column without a declared width takes the usual
 * width of its type.
 */
#include "widgets/FieldInfo.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>

namespace {

// One column as SQLite declares it: the type text as written in the table definition and whether
// the column belongs to the primary key.
struct Declared {
    QString type;
    bool primaryKey = false;
};

// SQLite reports every text column as a string of unknown length, so a
// 50-character name and a free text would look alike; the declared column
// types tell them apart.
QHash<QString, Declared> sqliteDeclarations(const QSqlTableModel& model) {
    // An empty result, for another driver, a model without a table or a failed query, makes
    // `describeFields` fall back on `typeOfValue` for each column.
    QHash<QString, Declared> out;
    QSqlDatabase db = model.database();
    if (db.driverName() != QLatin1String("QSQLITE") || model.tableName().isEmpty()) return out;
    const QString table = db.driver()->escapeIdentifier(model.tableName(), QSqlDriver::TableName);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) return out;
    // In each `table_info` row, value 1 is the column name, 2 the declared type and 5 the position
    // in the primary key, counted from 1, with 0 for columns outside it. The names are keyed in
    // lower case, which the lookup in `describeFields` relies on.
    while (q.next())
        out.insert(q.value(1).toString().toLower(),
                   {q.value(2).toString(), q.value(5).toInt() > 0});
    return out;
}

// Maps the type of a value to a field type. `width` is written only for text with a known length;
// otherwise the caller's number stays as it was.
FieldDataType typeOfValue(QMetaType type, int length, bool autoValue, int* width) {
    switch (type.id()) {
        case QMetaType::Bool:
            return FieldDataType::Boolean;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return autoValue ? FieldDataType::AutoInc : FieldDataType::Integer;
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return autoValue ? FieldDataType::AutoInc : FieldDataType::LargeInt;
        case QMetaType::Double:
        case QMetaType::Float:
            return FieldDataType::Float;
        case QMetaType::QDate:
            return FieldDataType::Date;
        case QMetaType::QTime:
            return FieldDataType::Time;
        case QMetaType::QDateTime:
            return FieldDataType::DateTime;
        case QMetaType::QByteArray:
            return FieldDataType::Blob;
        case QMetaType::QImage:
        case QMetaType::QPixmap:
            return FieldDataType::Graphic;
        case QMetaType::QString:
            // A text without a declared length is a free text.
            if (length > 0) {
                if (width) *width = length;
                return FieldDataType::String;
            }
            return FieldDataType::Memo;
        default:
            return FieldDataType::Unknown;
    }
}

}  // namespace

// The pattern takes the leading words and the first number in parentheses and ignores the rest:
// "VARCHAR(50)" gives "varchar" and 50, "DECIMAL(10,2)" gives "decimal" and 10. An empty
// declaration does not match and gives `Unknown`, leaving `width` untouched.
FieldDataType typeOfDeclaration(const QString& declared, bool primaryKey, int* width) {
    static const QRegularExpression shape(
        QStringLiteral(R"(^\s*([a-z ]*[a-z])\s*(?:\(\s*(\d+))?)"));
    // The pattern and the names below are in lower case only, so the declaration is lowered first.
    const QRegularExpressionMatch m = shape.match(declared.toLower());
    if (!m.hasMatch()) return FieldDataType::Unknown;
    const QString base = m.captured(1);
    // Without parentheses the capture is empty and converts to 0, which callers read as no
    // declared width.
    const int size = m.captured(2).toInt();
    if (width) *width = size;
    const auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (base == QLatin1String(n)) return true;
        return false;
    };
    if (is({"varchar", "char", "character", "character varying", "varying character"}))
        return FieldDataType::String;
    if (is({"nvarchar", "nchar", "native character", "national character"}))
        return FieldDataType::WideString;
    if (is({"text", "clob", "memo", "longtext", "mediumtext", "tinytext"}))
        return FieldDataType::Memo;
    if (is({"ntext", "nclob"})) return FieldDataType::WideMemo;
    // This test has to come before the plain integers, which also list "integer" and would
    // otherwise claim the key.
    if (is({"integer"}) && primaryKey) return FieldDataType::AutoInc;
    if (is({"integer", "int", "smallint", "tinyint", "mediumint", "int2", "int4"}))
        return FieldDataType::Integer;
    if (is({"bigint", "int8", "unsigned big int"})) return FieldDataType::LargeInt;
    if (is({"real", "double", "double precision", "float"})) return FieldDataType::Float;
    if (is({"numeric", "decimal"})) return FieldDataType::Decimal;
    if (is({"money", "currency"})) return FieldDataType::Currency;
    if (is({"boolean", "bool", "bit"})) return FieldDataType::Boolean;
    // A binary column with a size, such as "VARBINARY(16)", becomes `Bytes` and is edited on one
    // line; without a size it counts as a `Blob`, which starts as an image field behind a button.
    if (is({"blob", "varbinary", "binary"}))
        return size > 0 ? FieldDataType::Bytes : FieldDataType::Blob;
    if (is({"image", "graphic"})) return FieldDataType::Graphic;
    if (is({"date"})) return FieldDataType::Date;
    if (is({"time"})) return FieldDataType::Time;
    if (is({"datetime", "timestamp"})) return FieldDataType::DateTime;
    return FieldDataType::Unknown;
}

int defaultDisplayWidth(FieldDataType type) {
    switch (type) {
        case FieldDataType::Integer:
        case FieldDataType::AutoInc:
            return 11;
        case FieldDataType::LargeInt:
            return 15;
        case FieldDataType::DateTime:
            return 18;
        case FieldDataType::Boolean:
            return 5;
        case FieldDataType::String:
        case FieldDataType::WideString:
            return 20;
        default:
            return 10;
    }
}

// `QSqlTableModel` derives from `QSqlQueryModel`, so for a table both casts succeed, for a plain
// query only the first, and for other models neither.
QList<FieldInfo> describeFields(const QAbstractItemModel* model) {
    QList<FieldInfo> out;
    if (!model) return out;
    const auto* query = qobject_cast<const QSqlQueryModel*>(model);
    const auto* table = qobject_cast<const QSqlTableModel*>(model);
    const QSqlRecord record = query ? query->record() : QSqlRecord();
    // The table's record as the database describes it is preferred below to the model's own, field
    // by field, when it contains the name.
    const QSqlRecord tableRecord =
        table ? table->database().record(table->tableName()) : QSqlRecord();
    const QHash<QString, Declared> declared =
        table ? sqliteDeclarations(*table) : QHash<QString, Declared>();

    for (int c = 0; c < model->columnCount(); ++c) {
        const auto header = [&](int role) { return model->headerData(c, Qt::Horizontal, role); };
        FieldInfo f;
        f.label = header(Qt::DisplayRole).toString();
        int width = 0;
        // Columns of a model that is not an SQL model, or past the end of its record, are
        // described from their headers and first row instead.
        if (query && c < record.count()) {
            f.name = record.fieldName(c);
            QSqlField field =
                tableRecord.contains(f.name) ? tableRecord.field(f.name) : record.field(c);
            const auto d = declared.constFind(f.name.toLower());
            if (d != declared.constEnd())
                f.type = typeOfDeclaration(d->type, d->primaryKey, &width);
            // Covers both a column without a declaration and one whose declared type is not
            // recognised, since `type` starts as `Unknown`.
            if (f.type == FieldDataType::Unknown)
                f.type = typeOfValue(field.metaType(), field.length(), field.isAutoValue(), &width);
            // A query that is not a table cannot write back.
            f.readOnly = !table || field.isReadOnly();
        } else {
            const QVariant name = header(FieldInfo::NameRole);
            f.name = name.isValid() ? name.toString() : f.label;
            // Only the first row is sampled, and its type and editable flag stand for the whole
            // column. With no rows there is nothing to sample, so the field becomes an editable
            // text.
            if (model->rowCount() > 0) {
                const QModelIndex first = model->index(0, c);
                // The length is passed as 0, so text comes back as `Memo` and is turned into
                // `String` just below.
                f.type = typeOfValue(first.data(Qt::EditRole).metaType(), 0, false, &width);
                // Text in a model without declared lengths is treated as a line of text.
                if (f.type == FieldDataType::Memo) f.type = FieldDataType::String;
                f.readOnly = !(model->flags(first) & Qt::ItemIsEditable);
            } else {
                f.type = FieldDataType::String;
            }
        }
        // Has to come before the width is chosen, so that a text column declared a `Date` through
        // the role gets the default width of a date.
        if (const QVariant v = header(FieldInfo::TypeRole); v.isValid())
            f.type = static_cast<FieldDataType>(v.toInt());
        // A declared width wins over the usual one: "VARCHAR(50)" shows 50 characters, "BOOLEAN"
        // without a size shows 5. The role on the next line replaces either.
        f.displayWidth = width > 0 ? width : defaultDisplayWidth(f.type);
        if (const QVariant v = header(FieldInfo::DisplayWidthRole); v.isValid())
            f.displayWidth = v.toInt();
        if (const QVariant v = header(FieldInfo::VisibleRole); v.isValid()) f.visible = v.toBool();
        // The answer works both ways: false makes a field editable that was found read-only above.
        if (const QVariant v = header(FieldInfo::ReadOnlyRole); v.isValid())
            f.readOnly = v.toBool();
        out << f;
    }
    return out;
}
