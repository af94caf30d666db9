#include "intake/TextDecoder.h"

namespace {

struct Sequence {
    int length = 0;           // bytes of a whole, valid sequence; 0 when there is none
    bool incomplete = false;  // valid so far, but the bytes end before it does
    char32_t code = 0;
};

// The UTF-8 sequence at b[i]: well formed, not overlong, no surrogate, at
// most U+10FFFF.
Sequence sequenceAt(const QByteArray& b, qsizetype i) {
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(b[k]); };
    const unsigned char lead = at(i);
    int need = 0;
    char32_t code = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3, code = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    for (int k = 1; k <= need; ++k) {
        // The next chunk decides; the bytes so far are kept for it.
        if (i + k >= b.size()) return {0, true, 0};
        const unsigned char next = at(i + k);
        if ((next & 0xC0) != 0x80) return {};
        code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {need + 1, false, code};
}

}  // namespace

QString TextDecoder::decode(const QByteArray& bytes) {
    const QByteArray b = pending_ + bytes;
    pending_.clear();
    QString out;
    out.reserve(b.size());
    for (qsizetype i = 0; i < b.size();) {
        const auto byte = static_cast<unsigned char>(b[i]);
        if (byte < 0x80) {
            out += QChar(byte);
            ++i;
            continue;
        }
        const Sequence s = sequenceAt(b, i);
        if (s.incomplete) {
            pending_ = b.mid(i);
            break;
        }
        if (s.length == 0) {
            out += QChar(byte);  // ISO-8859-1: the byte's own code
            ++i;
            continue;
        }
        const char32_t code[] = {s.code};
        out += QString::fromUcs4(code, 1);
        i += s.length;
    }
    return out;
}

QString TextDecoder::finish() {
    const QString rest = QString::fromLatin1(pending_);
    pending_.clear();
    return rest;
}
