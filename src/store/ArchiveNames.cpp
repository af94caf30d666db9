/*
 * Turns date text into the archive's folder, file and table names. Each builder that takes a date
 * goes through parseDate, directly or by way of calcluna, and passes an empty result on. The text
 * itself never enters a name: the parts are formatted anew from the parsed QDate.
 */
#include "store/ArchiveNames.h"

#include <array>

namespace archive_names {

QString monthName(int month) {
    static const std::array<const char*, 12> names{"January",   "February", "March",    "April",
                                                   "May",       "June",     "July",     "August",
                                                   "September", "Octomber", "Noiember", "December"};
    if (month < 1 || month > 12) return {};
    return QString::fromLatin1(names[size_t(month - 1)]);
}

std::optional<QDate> parseDate(const QString& date) {
    if (date.size() != 10 || date.at(4) != QLatin1Char('-') || date.at(7) != QLatin1Char('-'))
        return std::nullopt;
    // Only ASCII digits: QChar::isDigit would also take other scripts' digits.
    const auto number = [&](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = date.at(i).unicode();
            // No run of digits can yield -1, so the checks below can tell a stray character from a
            // real 0.
            if (c < u'0' || c > u'9') return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    // Year 0 is refused here together with the -1 results; a month or day of 0 gets past this line
    // and fails QDate::isValid, as 2023-02-29 does.
    if (year < 1 || month < 0 || day < 0) return std::nullopt;
    const QDate d(year, month, day);
    if (!d.isValid()) return std::nullopt;
    return d;
}

namespace {
QString twoDigits(int n) {
    // The padding keeps names at a fixed width, so day tables sort by date: 5 becomes "05".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
QString year(const QDate& d) {
    return QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
}
}  // namespace

std::optional<QString> monthFile(const QString& date) {
    const std::optional<QString> month = calcluna(date);
    if (!month) return std::nullopt;
    // calcluna has a value only when parseDate accepts the same text, so the second parse is
    // dereferenced without a check of its own.
    return *month + QStringLiteral("_%1.dbe").arg(year(*parseDate(date)));
}

std::optional<QString> dayTable(const QString& date) {
    const std::optional<QDate> d = parseDate(date);
    if (!d) return std::nullopt;
    return QStringLiteral("SMS%1%2%3").arg(year(*d), twoDigits(d->month()), twoDigits(d->day()));
}

}  // namespace archive_names

std::optional<QString> calcluna(const QString& date) {
    const std::optional<QDate> d = archive_names::parseDate(date);
    if (!d) return std::nullopt;
    return QStringLiteral("Year_%1/%2")
        .arg(archive_names::year(*d), archive_names::monthName(d->month()));
}

std::optional<QString> salvareSMS(const QString& date) {
    const std::optional<QDate> d = archive_names::parseDate(date);
    if (!d) return std::nullopt;
    return *calcluna(date) + QStringLiteral("/Day_%1/").arg(archive_names::twoDigits(d->day()));
}
