#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "modem/ModemEvents.h"
#include "modem/ReceiveLoop.h"
#include "store/MessageRow.h"
#include "store/RowUpdate.h"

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
// References are only a byte, counted by each modem on its own, so two rows
// in one window may share one: the row this modem sent that still waits for
// its report comes first, and only without one may the report settle another
// row (one the other modem sent, or one settled before).
class DeliveryMatcher {
public:
    // Looks for the row in the day's archive table, preferring one that the
    // modem sentBy sent and that still waits for its report, and when found
    // lets update change it and writes it back.
    using ArchiveSearch =
        std::function<RowUpdate(const ReportWindow& window, const QString& reference, int sentBy,
                                const std::function<void(MessageRow&)>& update)>;

    DeliveryMatcher(int modem, const QString& labelId, MessageStore& store,
                    const MessageTexts& texts, ModemEvents& events);

    ArchiveSearch inArchive = [](const ReportWindow&, const QString&, int,
                                 const std::function<void(MessageRow&)>&) {
        return RowUpdate::NotFound;
    };
    std::function<void()> rowWritten = [] {};

    // Matches and records one report; never fails outward. Failed when the
    // matching row could not be written, so the report is worth keeping.
    RowUpdate ConfirmareMesaj(const StatusReport& report);

private:
    int modem_;
    QString labelId_;
    MessageStore& store_;
    const MessageTexts& texts_;
    ModemEvents& events_;
};
