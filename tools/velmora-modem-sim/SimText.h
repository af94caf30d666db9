#pragma once

#include <QByteArray>
#include <QString>

// How the simulated modem reads and writes message texts on its line: the GSM 7-bit
// default alphabet of 3GPP TS 23.038 (one byte per code, escape pairs for the extension
// table) and UCS2 written as hexadecimal, four digits per UTF-16 unit.
namespace SimText {

// Bytes of a text-mode body read as GSM default-alphabet codes. Bytes above 127 are no
// GSM codes; they are read as ISO-8859-1, which is how the gateway passes on characters
// such as "ü" that it leaves unconverted.
QString fromGsm(const QByteArray& codes);

// A text as GSM default-alphabet codes, with escape pairs for the extension table
// ("[", "€", ...); characters outside both become "?".
QByteArray toGsm(const QString& text);

// UCS2 hexadecimal to text. Blanks, CR and LF are skipped; a group of four that is not
// hexadecimal becomes U+FFFD and a short tail is dropped.
QString fromUcs2Hex(const QByteArray& hex);

// A text as UCS2 hexadecimal, upper-case digits.
QByteArray toUcs2Hex(const QString& text);

// Whether the bytes are UCS2 hexadecimal: a non-empty multiple of four hexadecimal
// digits.
bool isUcs2Hex(const QByteArray& hex);

}  // namespace SimText
