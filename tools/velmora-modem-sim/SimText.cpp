/*
 * Converts message texts between QString and the two forms used on the line, through one table for
 * the default alphabet and one for its escape pairs. The functions keep no state and report no
 * errors: what cannot be converted is replaced, or dropped if it is an incomplete group at the
 * end. A caller that must refuse bad hexadecimal therefore asks isUcs2Hex() first.
 */
#include "SimText.h"

namespace SimText {
namespace {

constexpr char kEsc = 27;
constexpr char16_t kReplacement = 0xFFFD;

// The default alphabet, indexed by code. Code 27 is the escape to the extension table.
constexpr char16_t kAlphabet[128] = {
    u'@', u'£', u'$', u'¥', u'è', u'é', u'ù', u'ì', u'ò', u'Ç',  u'\n', u'Ø', u'ø', u'\r', u'Å',
    u'å', u'Δ', u'_', u'Φ', u'Γ', u'Λ', u'Ω', u'Π', u'Ψ', u'Σ',  u'Θ',  u'Ξ', 27,   u'Æ',  u'æ',
    u'ß', u'É', u' ', u'!', u'"', u'#', u'¤', u'%', u'&', u'\'', u'(',  u')', u'*', u'+',  u',',
    u'-', u'.', u'/', u'0', u'1', u'2', u'3', u'4', u'5', u'6',  u'7',  u'8', u'9', u':',  u';',
    u'<', u'=', u'>', u'?', u'¡', u'A', u'B', u'C', u'D', u'E',  u'F',  u'G', u'H', u'I',  u'J',
    u'K', u'L', u'M', u'N', u'O', u'P', u'Q', u'R', u'S', u'T',  u'U',  u'V', u'W', u'X',  u'Y',
    u'Z', u'Ä', u'Ö', u'Ñ', u'Ü', u'§', u'¿', u'a', u'b', u'c',  u'd',  u'e', u'f', u'g',  u'h',
    u'i', u'j', u'k', u'l', u'm', u'n', u'o', u'p', u'q', u'r',  u's',  u't', u'u', u'v',  u'w',
    u'x', u'y', u'z', u'ä', u'ö', u'ñ', u'ü', u'à',
};

// The extension table: the code that follows an escape, and its character.
struct Extension {
    char code;
    char16_t character;
};
constexpr Extension kExtensions[] = {
    {10, u'\f'}, {20, u'^'}, {40, u'{'}, {41, u'}'}, {47, u'\\'},
    {60, u'['},  {61, u'~'}, {62, u']'}, {64, u'|'}, {101, u'€'},
};

// Accepts both cases and returns -1 for anything that is not a hexadecimal digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

QString fromGsm(const QByteArray& codes) {
    // A body cannot hold an escape pair: ESC at the prompt abandons the submission.
    QString text;
    text.reserve(codes.size());
    for (const char c : codes) {
        // char may be signed, and a byte such as 0xFC would then be a negative index. As unsigned
        // it is 252, which is past the table and becomes "ü".
        const auto byte = static_cast<unsigned char>(c);
        text.append(QChar(byte < 128 ? kAlphabet[byte] : char16_t(byte)));
    }
    return text;
}

// Searches the default alphabet first, then the extension table, so "€" becomes the two bytes 27
// and 101. It works per UTF-16 unit, so a character outside the basic plane gives two question
// marks.
QByteArray toGsm(const QString& text) {
    QByteArray codes;
    codes.reserve(text.size());
    for (const QChar c : text) {
        bool found = false;
        for (int code = 0; code < 128 && !found; ++code) {
            // The table holds 27 at its own position. Without this exception an escape character
            // in the text would be sent as a lone escape and change the meaning of the code after
            // it.
            if (code != kEsc && kAlphabet[code] == c.unicode()) {
                codes.append(static_cast<char>(code));
                found = true;
            }
        }
        for (const Extension& e : kExtensions) {
            if (found) break;
            if (e.character == c.unicode()) {
                codes.append(kEsc);
                codes.append(e.code);
                found = true;
            }
        }
        if (!found) codes.append('?');
    }
    return codes;
}

QString fromUcs2Hex(const QByteArray& hex) {
    QByteArray digits;
    digits.reserve(hex.size());
    for (const char c : hex) {
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') digits.append(c);
    }
    QString text;
    // Blanks are already gone, so groups are counted over the remaining characters alone. Ten
    // digits give two characters, and the last two are dropped.
    for (qsizetype i = 0; i + 4 <= digits.size(); i += 4) {
        int unit = 0;
        // "00E4" builds up to 228, the "ä". One bad digit sets unit to -1 and ends the group, but
        // the next group still starts at its own boundary.
        for (qsizetype j = i; j < i + 4 && unit >= 0; ++j) {
            const int v = hexValue(digits[j]);
            unit = v < 0 ? -1 : unit * 16 + v;
        }
        text.append(QChar(unit < 0 ? kReplacement : static_cast<char16_t>(unit)));
    }
    return text;
}

QByteArray toUcs2Hex(const QString& text) {
    QByteArray hex;
    // Padding keeps every unit at four digits: "A" is 41 in hexadecimal and is written "0041". A
    // surrogate pair becomes two groups.
    for (const QChar c : text)
        hex.append(QByteArray::number(c.unicode(), 16).rightJustified(4, '0'));
    return hex.toUpper();
}

// Stricter than fromUcs2Hex(): blanks and line ends count as errors here. Lower-case digits pass.
bool isUcs2Hex(const QByteArray& hex) {
    if (hex.isEmpty() || hex.size() % 4 != 0) return false;
    for (const char c : hex) {
        if (hexValue(c) < 0) return false;
    }
    return true;
}

}  // namespace SimText
