/*
 * Holds the settings in memory as a map from upper-cased key name to value, filled first with each
 * key's initial value and then from the parameter store. Lookups go to the map alone, and the two
 * static storing functions write to the store alone, so a stored change shows here after set() or
 * load(). The mail password differs between the two sides: clear in the map, sealed in the store,
 * with load() and storeMailPassword() converting between them.
 */
#include "settings/CurrentSettings.h"

#include "settings/SecretBox.h"
#include "settings/SettingCheck.h"
#include "settings/SettingKeys.h"
#include "store/ParamStore.h"

using settings::Kind;

CurrentSettings::CurrentSettings() {
    for (const settings::Key& k : settings::allKeys()) values_.insert(k.name.toUpper(), k.initial);
}

// Neither the type nor the range of the value is looked at here; only the key has to be known.
bool CurrentSettings::set(const QString& key, const QVariant& v) {
    if (!settings::find(key)) return false;
    values_.insert(key.toUpper(), v);
    return true;
}

void CurrentSettings::load(ParamStore& params, SecretBox& secrets) {
    // One read per key: a key that is not stored keeps its current value, except
    // "Last restart", which then counts as the moment of reading.
    for (const settings::Key& k : settings::allKeys()) {
        const QVariant current = value(k.name);
        QVariant v;
        switch (k.kind) {
            case Kind::Boolean:
                v = params.GetParam_Boolean(k.name, current.toBool());
                break;
            case Kind::Integer:
                v = params.GetParam_Integer(k.name, current.toInt());
                break;
            case Kind::String:
                v = params.GetParam_String(k.name, current.toString());
                break;
            case Kind::DateTime:
                v = params.GetParam_DateTime(k.name, QDateTime::currentDateTime());
                break;
        }
        values_.insert(k.name.toUpper(), v);
    }

    // Has to follow the loop, which has just put the password into the map in whatever form the
    // store holds.
    const QString stored = string(settings::kMailPassword);
    if (SecretBox::isSealed(stored)) {
        // A sealed password that cannot be opened becomes empty in the map, while the sealed text
        // in the store is left as it was.
        values_.insert(settings::kMailPassword.toUpper(), secrets.open(stored).value_or(QString()));
    } else if (!stored.isEmpty()) {
        // A password from an older database: accepted as it is, and sealed in the
        // store straight away so it does not stay readable there.
        storeMailPassword(params, secrets, stored);
    }
}

bool CurrentSettings::storeMailPassword(ParamStore& params, SecretBox& secrets,
                                        const QString& clear) {
    // An empty password is stored as plain empty text, which needs no key and makes load() skip
    // both of its password branches.
    if (clear.isEmpty()) return params.SetParam_String(settings::kMailPassword, QString());
    const QString sealed = secrets.seal(clear);
    // When sealing fails nothing is written, so the password stored before stays in place and the
    // caller gets false.
    return !sealed.isEmpty() && params.SetParam_String(settings::kMailPassword, sealed);
}

bool CurrentSettings::store(ParamStore& params, SecretBox& secrets, const settings::Key& key,
                            const QVariant& value) {
    // Tested before the kind, because the switch below would write the password unsealed.
    if (key.name.compare(settings::kMailPassword, Qt::CaseInsensitive) == 0)
        return storeMailPassword(params, secrets, value.toString());
    switch (key.kind) {
        case settings::Kind::Boolean:
            return params.SetParam_Boolean(key.name, value.toBool());
        case settings::Kind::Integer:
            return params.SetParam_Integer(key.name, value.toInt());
        case settings::Kind::String:
            return params.SetParam_String(key.name, value.toString());
        case settings::Kind::DateTime:
            return params.SetParam_DateTime(key.name, value.toDateTime());
    }
    return false;
}

SmsLimits CurrentSettings::partLimits() {
    QString len1 = string(QStringLiteral("Length SMS1"));
    QString len2 = string(QStringLiteral("Length SMS2"));
    // The leading "::" is needed, since the member of the same name hides the free function. The
    // two texts go in as local copies and are then written back to the map; the store is not
    // touched.
    const SmsLimits limits = ::partLimits(boolean(QStringLiteral("Length SMS")), len1, len2);
    set(QStringLiteral("Length SMS1"), len1);
    set(QStringLiteral("Length SMS2"), len2);
    return limits;
}

QString CurrentSettings::countryPrefix() const {
    const QString code = string(QStringLiteral("Country code"));
    // "+40" gives "0040", and an empty code gives an empty prefix. "+1234" has too many digits for
    // a calling code, so it drops to the last line and becomes "001234".
    if (const std::optional<QString> prefix = settings::countryPrefixForm(code)) return *prefix;
    // Not a calling code (an older database could hold anything): taken as it
    // is, but for a leading "+".
    return code.startsWith(QLatin1Char('+')) ? QStringLiteral("00") + code.mid(1) : code;
}
