/*
 * Turns terminal arguments into reads and writes of stored settings. The work goes in two passes:
 * the first turns the arguments into steps and checks each value, returning 1 at the first
 * refusal, and the second carries the steps out in order, inside a database transaction where one
 * can be started. parse makes a value of the key's kind from text and shown makes text from a
 * value, with the mail password reduced to whether it is set. A CurrentSettings loaded between the
 * passes supplies what is printed and is updated after each successful store.
 */
#include "settings/SettingsCommand.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <optional>

#include "i18n/Translator.h"
#include "settings/CurrentSettings.h"
#include "settings/SecretBox.h"
#include "settings/SettingCheck.h"
#include "settings/SettingKeys.h"
#include "store/ParamStore.h"

namespace settings_command {
namespace {

using settings::Kind;

QString kindName(Kind k) {
    switch (k) {
        case Kind::Boolean:
            return QStringLiteral("yes/no, on/off, true/false or 1/0");
        case Kind::Integer:
            return QStringLiteral("a whole number");
        case Kind::String:
            return QStringLiteral("a text of at most 250 characters");
        case Kind::DateTime:
            return QStringLiteral("a date and time (yyyy-MM-dd hh:mm:ss)");
    }
    return {};
}

// Booleans, numbers and dates may have blanks around them, while a string is kept exactly as typed
// and its blanks count towards the 250 characters. Text that does not fit the kind gives nothing,
// as "12.5" does for a whole number, and run then answers with kindName.
std::optional<QVariant> parse(Kind k, const QString& text) {
    switch (k) {
        case Kind::Boolean: {
            static const QStringList yes{"yes", "on", "true", "1"}, no{"no", "off", "false", "0"};
            const QString t = text.trimmed().toLower();
            if (yes.contains(t)) return QVariant(true);
            if (no.contains(t)) return QVariant(false);
            return std::nullopt;
        }
        case Kind::Integer: {
            bool ok = false;
            const int v = text.trimmed().toInt(&ok);
            return ok ? std::optional<QVariant>(v) : std::nullopt;
        }
        case Kind::String:
            return text.size() <= 250 ? std::optional<QVariant>(text) : std::nullopt;
        case Kind::DateTime: {
            const QDateTime dt =
                QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            return dt.isValid() ? std::optional<QVariant>(dt) : std::nullopt;
        }
    }
    return std::nullopt;
}

// The values printed for --list, --get and the confirmation of --set all pass through here, so
// this one test on the key keeps the mail password off the terminal.
QString shown(const settings::Key& key, const CurrentSettings& current) {
    const QVariant v = current.value(key.name);
    if (key.name.compare(settings::kMailPassword, Qt::CaseInsensitive) == 0)
        return v.toString().isEmpty() ? QStringLiteral("(not set)") : QStringLiteral("(set)");
    switch (key.kind) {
        case Kind::Boolean:
            return v.toBool() ? QStringLiteral("on") : QStringLiteral("off");
        case Kind::DateTime:
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        default:
            return v.toString();
    }
}

}  // namespace

int run(const QStringList& args, ParamStore& params, SecretBox& secrets, QTextStream& in,
        QTextStream& out, QTextStream& err) {
    // Every argument is read and every value checked before anything is
    // stored: one refused value leaves the store exactly as it was.
    struct Step {
        enum { List, Get, Set } what;
        const settings::Key* key = nullptr;
        QVariant value;
    };
    QList<Step> steps;
    std::optional<settings::CheckContext> context;  // read when a check first needs it
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--list")) {
            steps.append(Step{Step::List, nullptr, {}});
            continue;
        }
        // Arguments other than the three options are skipped, not refused.
        if (a != QLatin1String("--get") && a != QLatin1String("--set")) continue;
        if (i + 1 >= args.size()) {
            err << a << " needs an argument\n";
            return 1;
        }
        // The next argument is taken whatever it looks like, so "--get --list" asks for a setting
        // named "--list" and is refused as unknown.
        const QString arg = args[++i];
        const bool set = a == QLatin1String("--set");
        // The first "=" splits, so a value may hold more of them: "MessageMail1=a=b" gives the
        // name "MessageMail1" and the text "a=b".
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (set && eq < 0) {
            err << "--set takes KEY=VALUE, for example --set \"Modem GSM1=on\"\n";
            return 1;
        }
        const QString name = set ? arg.left(eq).trimmed() : arg.trimmed();
        const settings::Key* key = settings::find(name);
        if (!key) {
            err << "unknown setting \"" << name << "\" (--list shows every setting)\n";
            return 1;
        }
        if (!set) {
            steps.append(Step{Step::Get, key, {}});
            continue;
        }
        QString text = arg.mid(eq + 1);
        const bool secret = key->name.compare(settings::kMailPassword, Qt::CaseInsensitive) == 0;
        if (secret && text == QLatin1String("-")) text = in.readLine();
        const std::optional<QVariant> value = parse(key->kind, text);
        if (!value) {
            err << "\"" << key->name << "\" takes " << kindName(key->kind) << '\n';
            return 1;
        }
        // The names are read through the database for the first Language value and reused for
        // later ones in the same call. Other rules are checked without them, with an empty
        // context.
        if (key->rule == settings::Rule::Language && !context) {
            context = settings::CheckContext{Translator(params.connectionName()).languageNames()};
        }
        const QString refused =
            settings::refusal(*key, *value, context.value_or(settings::CheckContext{}));
        if (!refused.isEmpty()) {
            err << refused << "; nothing was stored\n";
            return 1;
        }
        // The step carries the stored form, so "Country code=+40" is both stored and printed back
        // as 0040.
        steps.append(Step{Step::Set, key, settings::storedForm(*key, *value)});
    }

    // What is printed waits for the commit: a call that ends up storing nothing
    // prints nothing that looks like an answer or a confirmation.
    QString printed;
    QTextStream said(&printed);
    CurrentSettings current;
    current.load(params, secrets);
    QSqlDatabase db = QSqlDatabase::database(params.connectionName(), false);
    // When no transaction can be started the steps still run, but each store then stands by
    // itself. That is why the failure message below says that nothing was stored only when
    // together is true.
    const bool together = db.transaction();
    for (const Step& step : steps) {
        switch (step.what) {
            case Step::List:
                for (const settings::Key& k : settings::allKeys())
                    said << k.name << '=' << shown(k, current) << '\n';
                break;
            case Step::Get:
                said << shown(*step.key, current) << '\n';
                break;
            case Step::Set:
                if (!CurrentSettings::store(params, secrets, *step.key, step.value)) {
                    if (together) db.rollback();
                    err << "\"" << step.key->name << "\" could not be stored"
                        << (together ? "; nothing was stored\n" : "\n");
                    return 1;
                }
                // Later steps of the same call see the new value: "--set Delay=60 --get Delay"
                // prints "Delay=60" and then "60".
                current.set(step.key->name, step.value);
                // The form it was stored in, which may differ from what was typed.
                said << step.key->name << '=' << shown(*step.key, current) << '\n';
                break;
        }
    }
    if (together && !db.commit()) {
        // The error text is taken before the rollback, which could replace it.
        err << "the settings could not be stored: " << db.lastError().text() << '\n';
        db.rollback();
        return 1;
    }
    said.flush();
    out << printed;
    return 0;
}

}  // namespace settings_command
