#pragma once

#include <QString>
#include <QStringList>

// The lines the remote copies of the interface read: a keyword, then numbered
// fields, each opened by its marker "[k]", the last closed by the marker of
// the next number. A reader finds field k between the first "[k]" and the
// first "[k+1]", so a value that held a marker (a text that mentions "[3]")
// would move the fields after it, and a line break in a value would end the
// line early. Values are therefore written with four characters escaped the
// way HTML writes them: "&" as "&amp;", "[" as "&#91;", CR as "&#13;" and LF
// as "&#10;". No written value holds a "[" any more, so it can never form a
// marker, and the escapes are undone without doubt.
namespace remote_line {

inline const QString kPrompt = QStringLiteral("^C_AUTENTIFICARE_");
inline const QString kRefresh = QStringLiteral("^C_REFRESHDATA_");
inline const QString kDelete = QStringLiteral("^C_STERGEDATA_");
inline const QString kEvent = QStringLiteral("^C_EVENIMENT_");
// A client's question for a modem's conversation, and each line of the answer.
inline const QString kConversation = QStringLiteral("^C_CONVERSATIE_");
// The last line of such an answer.
inline const QString kConversationEnd = QStringLiteral("^C_SFARSITCONVERSATIE_");
// A question the client's user has no right to ask.
inline const QString kRefused = QStringLiteral("^C_REFUZAT_");

QString escape(const QString& value);
QString unescape(const QString& written);
// The keyword, the escaped fields with their markers and the closing marker,
// without the line end.
QString build(const QString& keyword, const QStringList& fields);
// Field k (from 1) of a line, unescaped; empty when either marker is missing.
QString field(const QString& line, int k);

}  // namespace remote_line
