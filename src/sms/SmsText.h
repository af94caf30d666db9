#pragma once

#include <QByteArray>
#include <QString>

// SMS text encodings and length rules. A message text is kept as Unicode; before it
// goes to a modem it is classified as plain (GSM 7-bit default alphabet) or wide
// (UCS2), converted to what the modem expects and measured against the part length.
// Received texts come back as raw GSM codes or UCS2 hexadecimal. Every function here
// is pure and never fails outward.

// True when the text needs the wide (UCS2) encoding: it has a code unit above 255, or
// one of "[", "\", "]", "^", "{", "|", "}", "~" (which need an escape sequence in the
// GSM alphabet), or 128. An empty text is plain.
bool VerificaUnicode(const QString& sx);

// Plain text to GSM default-alphabet codes, one QChar per code (value 0..255).
QString CaractereGSM(const QString& sx);

// Received GSM default-alphabet codes to Unicode, with the escape pairs resolved.
QString VerificaGSM(const QString& sx);

// Text to UCS2 hexadecimal: four upper-case digits per code unit, at most 280 digits.
QString ConverttoHEX(const QString& sx);

// UCS2 hexadecimal to text; TAB, LF and CR are ignored, bad groups skipped, a short
// tail dropped.
QString ConverttoString(const QString& sx);

// Whether a received text is UCS2 hexadecimal (TAB, LF and CR ignored).
bool VerificaHex(const QString& sx);

// Characters per SMS part.
struct SmsLimits {
    int plain = 160;
    int wide = 70;
};

// The part lengths from the options: lengthOn is "Length SMS", len1 and len2 the texts
// of "Length SMS1" and "Length SMS2". A text that is not an integer is reset in place
// to "160" (respectively "70"); a value above 1000 is taken as 1000.
SmsLimits partLimits(bool lengthOn, QString& len1, QString& len2);

// What one submission sends.
struct SmsSubmission {
    bool wide = false;
    QByteArray charsetCommand;  // empty when no character-set command is sent
    QByteArray parametersCommand;
    QByteArray body;  // ISO-8859-1 bytes, ends with Ctrl-Z (26)
};

// The commands and body of one submission, from the encoding type ("Message CDS":
// 0 ASCII, 1 GSM, 2 HEX, 3 UCS2, 4 FLASH; any other value acts as 0), the text and
// "Delivery confirmation".
SmsSubmission prepareSubmission(const QString& text, int encodingType, bool deliveryConfirmation,
                                const SmsLimits& limits);

// Length counters shown under the message boxes. signature is what is appended to the
// text for the current user (may be empty); id0416 and id0417 are the interface texts
// "ID0416" and "ID0417" in the current language.
QString VerificaLungime(const QString& sx, const QString& signature, const SmsLimits& limits,
                        const QString& id0416, const QString& id0417);
QString VerificaLungimeScurt(const QString& sx, const QString& signature, const SmsLimits& limits);
QString VerificaLungimeFara(const QString& sx, const SmsLimits& limits);
QString VerificaLungimeEditare(const QString& sx, const SmsLimits& limits, const QString& id0416);
// True when the text fits in one part.
bool VerificaLungimeMesaj(const QString& sx, const SmsLimits& limits);
