/*
 * Prepares outgoing mail: it reads the account from the settings, checks recipient lists and
 * builds the finished MIME text with GMime. recipientAddresses accepts or refuses a list as a
 * whole and returns the bare addresses. build parses the same kind of list again for the To header
 * but does not judge it, so a list has to pass recipientAddresses beforehand. Both make sure that
 * GMime is initialised before using it.
 */
#include "mail/OutgoingMail.h"

#include <gmime/gmime.h>

#include <mutex>

#include "settings/CurrentSettings.h"
#include "settings/SettingKeys.h"

MailAccount MailAccount::fromSettings(const CurrentSettings& s) {
    MailAccount a;
    a.enabled = s.boolean(QStringLiteral("MessageMail"));
    a.user = s.string(QStringLiteral("MessageMail1"));
    a.password = s.string(settings::kMailPassword);
    a.host = s.string(QStringLiteral("MessageMail4"));
    a.port = s.string(QStringLiteral("MessageMail6"));
    a.displayName = s.string(QStringLiteral("MessageMail8"));
    a.domain = s.string(QStringLiteral("MessageMail9"));
    a.tls = s.boolean(QStringLiteral("MessageMail10"));
    a.extraCaFile = s.string(settings::kMailCaFile);
    return a;
}

// Display name and domain may be empty; unlike the incoming account's check, this one also wants
// mail switched on.
bool MailAccount::isComplete() const {
    return enabled && !host.isEmpty() && !user.isEmpty() && !password.isEmpty() && !port.isEmpty();
}

// A user name that already holds an @ is kept as it is. The domain is trimmed first, so one made
// of blanks counts as none and adds no @.
QString MailAccount::senderAddress() const {
    const QString d = domain.trimmed();
    if (d.isEmpty() || user.contains(QLatin1Char('@'))) return user;
    return user + QLatin1Char('@') + d;
}

namespace outgoing_mail {
namespace {

void initGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

bool hasControl(const QString& s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

// A bare address: no blanks, brackets or quotes that SMTP would read as syntax.
bool plainAddress(const QString& a) {
    static const QString forbidden = QStringLiteral(" <>()[],;:\\\"");
    const qsizetype at = a.lastIndexOf(QLatin1Char('@'));
    // A missing @ gives -1 and a leading one 0, so the first test refuses both; in "a@" the
    // position 1 equals the size 2 less 1, so an empty domain is refused too.
    if (at <= 0 || at == a.size() - 1) return false;
    for (QChar c : a)
        if (forbidden.contains(c) || c.unicode() > 0x7e) return false;
    return true;
}

}  // namespace

QStringList recipientAddresses(const QString& recipients) {
    // Control characters are refused before parsing, since a line break carried along in a
    // recipient could end a header or an SMTP command early.
    if (recipients.trimmed().isEmpty() || hasControl(recipients)) return {};
    initGMime();
    InternetAddressList* list =
        internet_address_list_parse(nullptr, recipients.toUtf8().constData());
    if (!list) return {};
    QStringList out;
    bool ok = internet_address_list_length(list) > 0;
    for (int i = 0; ok && i < internet_address_list_length(list); ++i) {
        // The address still belongs to the list, so only the list is released at the end.
        InternetAddress* ia = internet_address_list_get_address(list, i);
        if (!INTERNET_ADDRESS_IS_MAILBOX(ia)) {
            ok = false;  // groups are not a recipient list
            break;
        }
        const QString addr =
            QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia)));
        // The loop condition looks at ok, so the first bad address ends it. That address is still
        // appended below, but the return then drops the whole list: two good recipients and one
        // bad give none.
        ok = plainAddress(addr);
        out << addr;
    }
    g_object_unref(list);
    return ok ? out : QStringList();
}

QByteArray build(const MailAccount& account, const QString& recipients, const QString& subject,
                 const QString& body) {
    initGMime();
    GMimeMessage* message = g_mime_message_new(TRUE);
    g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM,
                               account.displayName.toUtf8().constData(),
                               account.senderAddress().toUtf8().constData());
    if (InternetAddressList* to =
            internet_address_list_parse(nullptr, recipients.toUtf8().constData())) {
        // The message's own list takes its own references to the addresses, so the parsed list can
        // be released right after.
        internet_address_list_append(g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_TO),
                                     to);
        g_object_unref(to);
    }
    // A line break in a subject would end the header early.
    QString oneLine = subject;
    for (QChar& c : oneLine)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
    g_mime_message_set_subject(message, oneLine.toUtf8().constData(), "UTF-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message, now);
    g_date_time_unref(now);
    // An address without an @ leaves this empty, and "localhost" then fills the part of the
    // message id behind its @.
    const QString domain = account.senderAddress().section(QLatin1Char('@'), 1);
    char* id = g_mime_utils_generate_message_id(domain.isEmpty() ? "localhost"
                                                                 : domain.toUtf8().constData());
    g_mime_message_set_message_id(message, id);
    g_free(id);

    GMimeTextPart* part = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(part, body.toUtf8().constData());
    g_mime_text_part_set_charset(part, "UTF-8");
    // Base64 turns the body into short ASCII lines, whatever characters or line lengths the text
    // has.
    g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_BASE64);
    g_mime_message_set_mime_part(message, GMIME_OBJECT(part));
    // The message holds its own reference to the part by now; this gives up the one from creating
    // it.
    g_object_unref(part);

    GMimeFormatOptions* options = g_mime_format_options_new();
    // Mail lines end in CR LF, while GMime would otherwise write bare line feeds here.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    char* text = g_mime_object_to_string(GMIME_OBJECT(message), options);
    // Copies the text, so GMime's buffer can be freed before returning.
    const QByteArray out(text);
    g_free(text);
    g_mime_format_options_free(options);
    g_object_unref(message);
    return out;
}

}  // namespace outgoing_mail
