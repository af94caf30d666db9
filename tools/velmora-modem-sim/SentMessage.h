#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// A message the simulated modem accepted with AT+CMGS, as the network would have got it.
struct SentMessage {
    int reference = 0;     // the message reference answered in "+CMGS: <ref>"
    QString destination;   // the number between the quotes of AT+CMGS=
    QByteArray body;       // the bytes written after the prompt, before Ctrl-Z
    QString text;          // body decoded by the data coding scheme in force
    int dataCoding = 0;    // data coding scheme of the last AT+CSMP (8 and 24 mean UCS2)
    QString parameters;    // the last AT+CSMP parameters as written, e.g. "49,167,0,8"
    QString characterSet;  // the last AT+CSCS value, e.g. "GSM"
    QDateTime sentAt;      // when the modem answered the submission
};
Q_DECLARE_METATYPE(SentMessage)
