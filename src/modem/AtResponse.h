#pragma once

#include <QString>
#include <QStringView>

// Pure readings of what a modem has sent so far.
namespace at_response {

// A final result that ends a wait: OK, ERROR or a whole +CMS ERROR line right
// after a CR or LF. Other results (+CME ERROR among them) do not end a wait.
bool hasFinalResult(QStringView buffer);
// The "> " prompt of a text submission.
inline bool hasPrompt(QStringView buffer) {
    return buffer.contains(QLatin1Char('>'));
}
// An unsolicited report of a new message or a new status report.
bool hasNewMessageIndication(QStringView buffer);

}  // namespace at_response

// Milliseconds to wait for the network's answer to a submitted body: longer
// texts take longer to go out.
int DurataAsteptare(const QString& sx);
