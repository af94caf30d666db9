#pragma once

#include <QString>
#include <QStringList>

// Pure readings of a text-mode message listing (AT+CMGL): its header lines,
// the messages and status reports it holds, and the modem's time stamps.

// A header line to a tagged list: "[1]" value "[2]" value ..., the values being
// the header's comma-separated fields without their quotes, and a last tag
// with the next number. A status report has nine fields, so its list holds "[10]".
QString ReadSMSParam(const QString& sf);
// The value of field a of a tagged list; empty when it is absent.
QString substr(int a, const QString& b);
// A modem time stamp "yy/MM/dd,hh:mm:ss" (without its zone) to
// "20yy-MM-dd hh:mm:ss"; anything else comes back unchanged.
QString Conversiedataora(const QString& s);

struct ListingEntry {
    bool report = false;  // a status report, else a received SMS
    QString fields;       // the header as a tagged list
    int index = -1;       // the storage index, -1 when it is not a number
    QStringList text;     // the lines of a message's text

    QString field(int n) const { return substr(n, fields); }
    // A time stamp field without its zone, converted; a zone of either sign
    // is dropped.
    QString time(int n) const;
};

// The entries of a listing's lines, in order; anything before the first
// header is skipped. When the listing was cut short (no final result), its
// last entry may be cut too and is left out: it stays in the modem.
QList<ListingEntry> listingEntries(const QStringList& lines, bool complete);
