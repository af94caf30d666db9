#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

// Typed settings by name in "SMSParameters". Names match without regard to
// case and are always passed to the database as parameters. Readers give the
// caller's default only when the name is absent (or the read fails); a row
// that exists but lacks the type's column gives the type's empty value.
// Writers create a missing row with the name and their column only.
class ParamStore {
public:
    // Empty values of a row that has nothing in the asked column.
    static QDate zeroDate() { return {1899, 12, 30}; }
    static QDateTime zeroDateTime() { return QDateTime(zeroDate(), QTime(0, 0)); }

    explicit ParamStore(QString connectionName);

    const QString& connectionName() const { return connection_; }
    bool Param_Exists(const QString& name) const;

    QString GetParam_String(const QString& name, const QString& def) const;
    int GetParam_Integer(const QString& name, int def) const;
    double GetParam_Float(const QString& name, double def) const;
    bool GetParam_Boolean(const QString& name, bool def) const;
    QDate GetParam_Date(const QString& name, const QDate& def) const;
    QTime GetParam_Time(const QString& name, const QTime& def) const;
    QDateTime GetParam_DateTime(const QString& name, const QDateTime& def) const;
    QString GetParam_Memo(const QString& name, const QString& def) const;

    bool SetParam_String(const QString& name, const QString& value);
    bool SetParam_Integer(const QString& name, int value);
    bool SetParam_Float(const QString& name, double value);
    bool SetParam_Boolean(const QString& name, bool value);
    bool SetParam_Date(const QString& name, const QDate& value);
    bool SetParam_Time(const QString& name, const QTime& value);
    bool SetParam_DateTime(const QString& name, const QDateTime& value);
    bool SetParam_Memo(const QString& name, const QString& value);

private:
    struct Read {
        bool found = false;
        QVariant value;  // null when the row lacks the column
    };
    Read read(const QString& name, const char* column) const;
    bool write(const QString& name, const char* column, const QVariant& value);

    QString connection_;
};
