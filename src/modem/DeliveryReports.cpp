/*
 * Turns a status report into a change of the sent row it belongs to. The report's service-centre
 * time becomes a window within one day, the live table is searched by that window and the
 * reference, and the archive callback is asked only when the live table has no match. Both paths
 * apply the same update, and the event is raised only once a row is written.
 */
#include "modem/DeliveryReports.h"

#include <QHash>
#include <QTime>

#include "i18n/MessageTexts.h"
#include "store/MessageStore.h"

bool DataOraValida(const QString& s) {
    // The size test must come first, because the indexes after it need it. Digits are not checked
    // here, so reportWindow still parses the time part.
    return s.size() >= 19 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-') &&
           s[13] == QLatin1Char(':') && s[16] == QLatin1Char(':');
}

QString GetSMStatus(const QString& ix, const MessageTexts& texts) {
    // TP-Status values of 3GPP TS 23.040; "still trying" and "no longer
    // trying" share their texts.
    static const QHash<QString, const char*> ids = {
        {"0", "ID0250"},  {"1", "ID0251"},  {"2", "ID0252"},  {"32", "ID0253"},  {"33", "ID0254"},
        {"34", "ID0255"}, {"35", "ID0256"}, {"36", "ID0257"}, {"37", "ID0258"},  {"64", "ID0259"},
        {"65", "ID0260"}, {"66", "ID0261"}, {"67", "ID0262"}, {"68", "ID0258"},  {"69", "ID0263"},
        {"70", "ID0264"}, {"71", "ID0265"}, {"72", "ID0266"}, {"73", "ID0267"},  {"96", "ID0253"},
        {"97", "ID0254"}, {"98", "ID0255"}, {"99", "ID0256"}, {"100", "ID0257"}, {"101", "ID0268"}};
    return texts.text(QLatin1String(ids.value(ix, "ID0339")));
}

std::optional<ReportWindow> reportWindow(const QString& serviceCentreTime) {
    if (!DataOraValida(serviceCentreTime)) return std::nullopt;
    const QString format = QStringLiteral("hh:mm:ss");
    const QTime t = QTime::fromString(serviceCentreTime.mid(11, 8), format);
    if (!t.isValid()) return std::nullopt;
    const QTime tenMinutes(0, 10, 0);
    // QTime::addSecs wraps at midnight, so both ends are clamped to the day: 23:55:00 gives
    // 23:45:00 to 23:59:59, and 00:04:00 gives 00:00:00 to 00:14:00.
    const QTime upper = t >= QTime(23, 50, 0) ? QTime(23, 59, 59) : t.addSecs(600);
    const QTime lower = t > tenMinutes ? t.addSecs(-600) : QTime(0, 0, 0);
    return ReportWindow{serviceCentreTime.left(10), lower.toString(format), upper.toString(format)};
}

DeliveryMatcher::DeliveryMatcher(int modem, const QString& labelId, MessageStore& store,
                                 const MessageTexts& texts, ModemEvents& events)
    : modem_(modem), labelId_(labelId), store_(store), texts_(texts), events_(events) {}

RowUpdate DeliveryMatcher::ConfirmareMesaj(const StatusReport& report) {
    const std::optional<ReportWindow> w = reportWindow(report.serviceCentreTime);
    if (!w || report.reference.isEmpty()) return RowUpdate::NotFound;
    const QString statusText = GetSMStatus(report.status, texts_);
    const bool delivered = report.status == u"0";
    const QString stateText =
        texts_.text(delivered ? QStringLiteral("ID0340") : QStringLiteral("ID0341"));
    const auto update = [&](MessageRow& r) {
        r.c11 = report.dischargeTime;
        // A further report on the same row adds its text after "; ", while the time and state are
        // overwritten.
        r.c5 = r.c5.isEmpty() ? statusText : r.c5 + QStringLiteral("; ") + statusText;
        r.c7 = stateText;
        r.c7n = delivered ? state::SmsDelivered : state::SmsNotDelivered;
    };
    RowUpdate outcome = RowUpdate::NotFound;
    // The last two values bind inside the ORDER BY, so they must stay last; among equally ranked
    // rows the lowest CNP wins.
    const QList<MessageRow> live = store_.select(
        QStringLiteral("WHERE C1 = ? AND C2 >= ? AND C2 <= ? AND C10 = ? ORDER BY CASE WHEN "
                       "C12 = ? AND C7n = ? THEN 0 ELSE 1 END, CNP LIMIT 1"),
        {w->day, w->lower, w->upper, report.reference, modem_, state::SmsSent});
    if (!live.isEmpty()) {
        MessageRow row = live.first();
        update(row);
        // A failed write ends as Failed and does not fall through to the archive.
        outcome = store_.post(row, MessageStore::Announce::DeliveryReport) ? RowUpdate::Written
                                                                           : RowUpdate::Failed;
        if (outcome == RowUpdate::Written) rowWritten();
    } else {
        outcome = inArchive(*w, report.reference, modem_, update);
    }
    if (outcome == RowUpdate::Written)
        events_.withReference(labelId_, QStringLiteral("ID0052"), QStringLiteral("ID0051"),
                              report.reference);
    return outcome;
}
