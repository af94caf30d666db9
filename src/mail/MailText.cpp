#include "mail/MailText.h"

#include <gmime/gmime.h>

#include <mutex>

namespace {

void initGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// The text of a part that is text and not an attachment, or nothing.
QString partText(GMimeObject* part) {
    if (!GMIME_IS_TEXT_PART(part)) return {};
    if (g_mime_part_is_attachment(GMIME_PART(part))) return {};
    // Undoes the transfer encoding and converts from the part's character set
    // (an unknown one is read as the usual fallbacks) to UTF-8.
    char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
    if (text == nullptr) return {};
    QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

struct FirstText {
    QString text;
};

void visit(GMimeObject*, GMimeObject* part, gpointer data) {
    auto* found = static_cast<FirstText*>(data);
    if (!found->text.isEmpty()) return;
    found->text = partText(part).trimmed();
}

QString senderOf(GMimeMessage* message) {
    InternetAddressList* from = g_mime_message_get_from(message);
    if (from == nullptr) return {};
    for (int i = 0; i < internet_address_list_length(from); ++i) {
        InternetAddress* a = internet_address_list_get_address(from, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            return QString::fromUtf8(
                internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
    }
    return {};
}

}  // namespace

MailText MailText::parse(const QByteArray& raw) {
    initGMime();
    MailText out;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    g_object_unref(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    if (message == nullptr) return out;
    out.readable = true;
    out.sender = senderOf(message);
    GMimeObject* body = g_mime_message_get_mime_part(message);
    if (GMIME_IS_MULTIPART(body)) {
        FirstText found;
        g_mime_multipart_foreach(GMIME_MULTIPART(body), visit, &found);
        out.text = found.text;
    } else if (body != nullptr) {
        // Trimmed like a part's text: the line break that ends the body is
        // the mail's, not the sender's.
        out.text = partText(body).trimmed();
    }
    g_object_unref(message);
    return out;
}
