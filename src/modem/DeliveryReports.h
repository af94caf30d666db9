#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "modem/ModemEvents.h"
#include "modem/ReceiveLoop.h"
#include "store/MessageRow.h"

class MessageStore;
class MessageTexts;

// Whether s has the form yyyy-MM-dd hh:mm:ss (by its separators).
bool DataOraValida(const QString& s);
// The interface text for a TP-Status value given as decimal text: "ID0339"
// for a value without a text of its own.
QString GetSMStatus(const QString& ix, const MessageTexts& texts);

// Where a report's row is looked for: sent on the day of the service-centre
// time, between ten minutes before and ten minutes after it, never leaving
// that day. Nothing for a time that is not one.
struct ReportWindow {
    QString day;           // yyyy-MM-dd
    QString lower, upper;  // hh:mm:ss, both included
};
std::optional<ReportWindow> reportWindow(const QString& serviceCentreTime);

// The matcher of one modem (ConfirmareMesaj1 / ConfirmareMesaj2): finds the
// sent row of a status report by its reference and time, in the live table
// and then in the day's archive, and records delivered or not delivered.
// Either modem's matcher may settle a row the other one sent.
class DeliveryMatcher {
public:
    // Looks for the row in the day's archive table and, when found, lets
    // update change it and writes it back; true when a row was updated.
    using ArchiveSearch = std::function<bool(const ReportWindow& window, const QString& reference,
                                             const std::function<void(MessageRow&)>& update)>;

    DeliveryMatcher(const QString& labelId, MessageStore& store, const MessageTexts& texts,
                    ModemEvents& events);

    ArchiveSearch inArchive = [](const ReportWindow&, const QString&,
                                 const std::function<void(MessageRow&)>&) { return false; };
    std::function<void()> rowWritten = [] {};

    // Matches and records one report; never fails outward. True when a row
    // was updated.
    bool ConfirmareMesaj(const StatusReport& report);

private:
    QString labelId_;
    MessageStore& store_;
    const MessageTexts& texts_;
    ModemEvents& events_;
};
