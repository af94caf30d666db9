#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include "sms/SmsText.h"

class ParamStore;
class SecretBox;
namespace settings {
struct Key;
}

// The value in force of every setting. Engines and windows read these, never
// the store: loading reads each key that exists and leaves the others at
// their initial values.
class CurrentSettings {
public:
    CurrentSettings();

    // Reads every stored key. The mail password comes back in clear here only;
    // a clear password found in the store is sealed there at once.
    void load(ParamStore& params, SecretBox& secrets);
    // Stores the mail password in its protected form.
    static bool storeMailPassword(ParamStore& params, SecretBox& secrets, const QString& clear);
    // Stores a checked value under its key, as its kind is kept; the mail
    // password in its protected form.
    static bool store(ParamStore& params, SecretBox& secrets, const settings::Key& key,
                      const QVariant& value);

    bool boolean(const QString& key) const { return value(key).toBool(); }
    int integer(const QString& key) const { return value(key).toInt(); }
    QString string(const QString& key) const { return value(key).toString(); }
    QDateTime dateTime(const QString& key) const { return value(key).toDateTime(); }
    QVariant value(const QString& key) const { return values_.value(key.toUpper()); }
    // Sets a current value (the options dialog's working copy); unknown keys are refused.
    bool set(const QString& key, const QVariant& v);

    // Characters per part. Unreadable length texts are put back to "160" / "70".
    SmsLimits partLimits();
    // International prefix of the home country: "Country code" as "00" and its
    // digits, whether it was written 40, +40 or 0040.
    QString countryPrefix() const;

private:
    QHash<QString, QVariant> values_;  // by upper-cased key
};
