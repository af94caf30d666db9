#include "store/DatabaseAddress.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kWherePasswordsGo = QStringLiteral(
    "put the password in ~/.pgpass (or in the file PGPASSFILE names, or in PGPASSWORD), "
    "where the PostgreSQL client library reads it, and leave it out of the address");

// Settings the Qt driver passes on to the client library; anything else in
// the query part is more likely a typing error than a wish.
bool knownOption(const QString& key) {
    static const QStringList known{QStringLiteral("sslmode"),
                                   QStringLiteral("sslrootcert"),
                                   QStringLiteral("sslcert"),
                                   QStringLiteral("sslkey"),
                                   QStringLiteral("connect_timeout"),
                                   QStringLiteral("application_name"),
                                   QStringLiteral("target_session_attrs")};
    return known.contains(key);
}

}  // namespace

QString DatabaseAddress::shown() const {
    QString s = QStringLiteral("postgresql://");
    if (!user.isEmpty()) s += user + QLatin1Char('@');
    s += host + QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + name;
    return s;
}

std::optional<DatabaseAddress> DatabaseAddress::parse(const QString& text, QString* problem) {
    const auto refuse = [&](const QString& why) -> std::optional<DatabaseAddress> {
        *problem = why;
        return std::nullopt;
    };
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() ||
        (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")))
        return refuse(
            QStringLiteral("the database address must read "
                           "postgresql://user@host:port/name"));
    const QUrlQuery query(url);
    // Checked before anything else, so that no later message repeats the secret.
    // "user:@host" counts too: whoever wrote it meant a password to go there.
    const QString authority =
        text.section(QStringLiteral("://"), 1).section(QLatin1Char('/'), 0, 0);
    if (authority.section(QLatin1Char('@'), 0, -2).contains(QLatin1Char(':')) ||
        query.hasQueryItem(QStringLiteral("password")))
        return refuse(QStringLiteral("the database address carries a password; ") +
                      kWherePasswordsGo);

    DatabaseAddress a;
    a.host = url.host();
    a.user = url.userName();
    a.name = url.path().mid(1);
    if (url.port() != -1) a.port = url.port();
    if (a.name.isEmpty() || a.name.contains(QLatin1Char('/')))
        return refuse(QStringLiteral("the database address %1 names no database; it must read "
                                     "postgresql://user@host:port/name")
                          .arg(url.toDisplayString(QUrl::RemovePassword)));
    QStringList options;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // The driver joins the settings with spaces and splits them at ";": a
        // value holding either could slip in a setting of its own.
        static const QRegularExpression plain(QStringLiteral("^[^\\s;'\\\\]*$"));
        if (!knownOption(key) || !plain.match(value).hasMatch())
            return refuse(QStringLiteral("the database address has a setting \"%1\" that the "
                                         "program does not pass on")
                              .arg(key));
        options << key + QLatin1Char('=') + value;
    }
    a.options = options.join(QLatin1Char(';'));
    return a;
}
