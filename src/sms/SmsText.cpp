#include "sms/SmsText.h"

#include <algorithm>
#include <optional>

namespace {

constexpr char16_t kEsc = 27;
constexpr char16_t kCtrlZ = 26;
constexpr int kMaxHexDigits = 280;  // 70 UCS2 code units, one SMS part
constexpr int kMaxPartLength = 1000;

// The characters whose GSM default-alphabet code (3GPP TS 23.038) differs from their
// Latin-1 value, with that code. The same table reads received codes back. "¡", "ä",
// "ö", "ñ", "ü", "à" and "¤" are not in it: they go out and come back as their Latin-1
// values. Characters that would need an escape sequence never reach the send side
// because they make the text wide.
struct GsmLetter {
    char16_t character;
    char16_t code;
};
constexpr GsmLetter kGsmLetters[] = {
    {u'@', 0},  {u'£', 1},  {u'$', 2},  {u'¥', 3},  {u'è', 4},  {u'é', 5},  {u'ù', 6},
    {u'ì', 7},  {u'ò', 8},  {u'Ç', 9},  {u'Ø', 11}, {u'ø', 12}, {u'Å', 14}, {u'å', 15},
    {u'Δ', 16}, {u'_', 17}, {u'Φ', 18}, {u'Γ', 19}, {u'Λ', 20}, {u'Ω', 21}, {u'Π', 22},
    {u'Ψ', 23}, {u'Σ', 24}, {u'Θ', 25}, {u'Ξ', 26}, {u'Æ', 28}, {u'æ', 29}, {u'ß', 30},
    {u'É', 31}, {u'Ä', 91}, {u'Ö', 92}, {u'Ñ', 93}, {u'Ü', 94}, {u'§', 95}, {u'¿', 96},
};

// The GSM code of a character, or the character itself when it has no code of its own.
char16_t gsmCodeOf(char16_t c) {
    for (const GsmLetter& letter : kGsmLetters) {
        if (letter.character == c) return letter.code;
    }
    return c;
}

// The character a received GSM code stands for. Values without an entry (LF, CR, ESC,
// 36, 64, 123..127 and everything above 127) are taken as they are.
char16_t characterOfGsmCode(char16_t v) {
    for (const GsmLetter& letter : kGsmLetters) {
        if (letter.code == v) return letter.character;
    }
    return v;
}

bool isWideUnit(char16_t c) {
    return c > 255 || (c >= 91 && c <= 94) || (c >= 123 && c <= 126) || c == 128;
}

int hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}

QString withoutTabsAndLineFeeds(QString s) {
    s.remove(QChar(u'\t'));
    s.remove(QChar(u'\n'));
    return s;
}

QString withoutTabsAndLineBreaks(QString s) {
    s.remove(QChar(u'\t'));
    s.remove(QChar(u'\n'));
    s.remove(QChar(u'\r'));
    return s;
}

// The decimal integer in a length field, or nothing when the field does not hold one.
// Digits beyond what a part could ever hold only need to stay above the cap.
std::optional<int> integerIn(const QString& text) {
    const QString s = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    if (i == s.size()) return std::nullopt;
    long long value = 0;
    for (; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u < u'0' || u > u'9') return std::nullopt;
        value = std::min<long long>(value * 10 + (u - u'0'), 1'000'000'000LL);
    }
    return static_cast<int>(negative ? -value : value);
}

int lengthLimit(QString& field, int fallback) {
    const std::optional<int> value = integerIn(field);
    // A part of no characters would send every message empty: such a length
    // counts as unreadable too.
    if (!value || *value < 1) {
        // The options dialog shows the value that is really in force.
        field = QString::number(fallback);
        return fallback;
    }
    return std::min(*value, kMaxPartLength);
}

// Characters counted and the part limit that applies, for text as it will be sent.
struct Count {
    int n;
    int m;
};

Count countOf(const QString& text, const SmsLimits& limits) {
    const QString t = withoutTabsAndLineFeeds(text);
    return {static_cast<int>(t.size()), VerificaUnicode(t) ? limits.wide : limits.plain};
}

QString counterText(const Count& c) {
    return QString::number(c.n) + QStringLiteral(" / ") + QString::number(c.m);
}

}  // namespace

bool VerificaUnicode(const QString& sx) {
    for (const QChar c : sx) {
        if (isWideUnit(c.unicode())) return true;
    }
    return false;
}

QString CaractereGSM(const QString& sx) {
    QString out;
    out.reserve(sx.size());
    for (const QChar c : sx) {
        out.append(QChar(gsmCodeOf(c.unicode())));
    }
    return out;
}

QString VerificaGSM(const QString& sx) {
    QString out;
    out.reserve(sx.size());
    for (const QChar c : sx) out.append(QChar(characterOfGsmCode(c.unicode())));
    if (!out.contains(QChar(kEsc))) return out;

    // Value 20 has already become "Λ" above, so this pair is found on the received
    // codes; the text still lines up one to one with them at this point.
    for (qsizetype i = 0; i + 1 < sx.size(); ++i) {
        if (sx[i] == QChar(kEsc) && sx[i + 1] == QChar(char16_t(20))) {
            out.replace(i, 2, QChar(u'^'));
            break;
        }
    }
    static constexpr struct {
        char16_t second;
        char16_t replacement;
    } kPairs[] = {{u'(', u'{'}, {u')', u'}'}, {u'/', u'\\'}, {u'<', u'['},
                  {u'=', u'~'}, {u'>', u']'}, {u'@', u'|'},  {u'e', u'€'}};
    for (const auto& pair : kPairs) {
        const char16_t wanted[] = {kEsc, pair.second};
        const qsizetype at = out.indexOf(QStringView(wanted, 2));
        if (at >= 0) out.replace(at, 2, QChar(pair.replacement));
    }
    // An escape that starts no known pair carries nothing readable.
    out.remove(QChar(kEsc));
    return out;
}

QString ConverttoHEX(const QString& sx) {
    QString out;
    out.reserve(std::min<qsizetype>(sx.size() * 4, kMaxHexDigits));
    for (const QChar c : sx) {
        if (out.size() >= kMaxHexDigits) break;
        static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
        const char16_t u = c.unicode();
        for (int shift = 12; shift >= 0; shift -= 4) out.append(QChar(kDigits[(u >> shift) & 0xF]));
    }
    return out;
}

QString ConverttoString(const QString& sx) {
    const QString s = withoutTabsAndLineBreaks(sx);
    QString out;
    out.reserve(s.size() / 4);
    for (qsizetype i = 0; i + 4 <= s.size(); i += 4) {
        int value = 0;
        bool hex = true;
        for (qsizetype k = i; k < i + 4 && hex; ++k) {
            const int d = hexDigitValue(s[k]);
            hex = d >= 0;
            value = value * 16 + d;
        }
        if (hex) out.append(QChar(static_cast<char16_t>(value)));
    }
    return out;
}

bool VerificaHex(const QString& sx) {
    const QString s = withoutTabsAndLineBreaks(sx.toUpper());
    if (s.size() % 4 != 0) return false;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F'))) return false;
    }
    return true;
}

SmsLimits partLimits(bool lengthOn, QString& len1, QString& len2) {
    SmsLimits limits;
    if (!lengthOn) return limits;
    limits.plain = lengthLimit(len1, 160);
    limits.wide = lengthLimit(len2, 70);
    return limits;
}

SmsSubmission prepareSubmission(const QString& text, int encodingType, bool deliveryConfirmation,
                                const SmsLimits& limits) {
    SmsSubmission sub;
    // On the modem line a CR alone separates lines and a TAB has no place; a line break
    // at the very end would only cost a character of the part.
    QString t = withoutTabsAndLineFeeds(text);
    if (t.endsWith(QChar(u'\r'))) t.chop(1);
    // A sender's Ctrl-Z or ESC would end or cancel the submission on the modem line.
    t.removeIf([](QChar c) { return c == QChar(kCtrlZ) || c == QChar(kEsc); });
    sub.wide = VerificaUnicode(t);

    // Types 0 and, for wide texts, 4 send no character-set command: the modem keeps
    // whatever character set it had.
    if (!sub.wide && encodingType >= 1 && encodingType <= 4) {
        sub.charsetCommand = "AT+CSCS=\"GSM\"\r";
    } else if (sub.wide) {
        switch (encodingType) {
            case 1:
                sub.charsetCommand = "AT+CSCS=\"GSM\"\r";
                break;
            case 2:
                sub.charsetCommand = "AT+CSCS=\"HEX\"\r";
                break;
            case 3:
                sub.charsetCommand = "AT+CSCS=\"UCS2\"\r";
                break;
            default:
                break;
        }
    }

    // First octet 49 asks for a status report, 17 does not; validity 167 is 24 hours;
    // the data coding scheme is GSM 7-bit (0) or UCS2 (8), plus 16 for a class 0
    // ("flash") message that the phone shows at once.
    const int dcs = (sub.wide ? 8 : 0) + (encodingType == 4 ? 16 : 0);
    sub.parametersCommand = QByteArray("AT+CSMP=") + (deliveryConfirmation ? "49" : "17") +
                            ",167,0," + QByteArray::number(dcs) + "\r";

    const QString converted =
        sub.wide ? ConverttoHEX(t) : CaractereGSM(t).left(std::max(0, limits.plain));
    // The modem line is ISO-8859-1, so the GSM codes (the at sign is 0) pass unchanged.
    // Whatever the text and its conversion hold, the only Ctrl-Z on the line is the
    // one that ends the submission, and no ESC cancels it: either would let the rest
    // of the text reach the modem as commands.
    sub.body = converted.toLatin1();
    sub.body.removeIf([](char c) { return c == char(kCtrlZ) || c == char(kEsc); });
    sub.body.append(char(kCtrlZ));
    return sub;
}

QString VerificaLungime(const QString& sx, const QString& signature, const SmsLimits& limits,
                        const QString& id0416, const QString& id0417) {
    const QString& caption = signature.isEmpty() ? id0416 : id0417;
    return caption + QChar(u' ') + counterText(countOf(sx + signature, limits));
}

QString VerificaLungimeScurt(const QString& sx, const QString& signature, const SmsLimits& limits) {
    return counterText(countOf(sx + signature, limits));
}

QString VerificaLungimeFara(const QString& sx, const SmsLimits& limits) {
    return counterText(countOf(sx, limits));
}

QString VerificaLungimeEditare(const QString& sx, const SmsLimits& limits, const QString& id0416) {
    return id0416 + QChar(u' ') + counterText(countOf(sx, limits));
}

bool VerificaLungimeMesaj(const QString& sx, const SmsLimits& limits) {
    const Count c = countOf(sx, limits);
    return c.n <= c.m;
}
