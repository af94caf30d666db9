#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

// The choices of the report filter, handed from the dialog (or the terminal)
// to the gathering and the report queries. Kept until the next use.
struct ReportFilter {
    enum class Output { Preview, Clipboard };

    int report = 1;  // 1 in time order, 2 by phone or address, 3 by user
    QDate startDate, endDate;
    QTime startTime{0, 0, 0}, endTime{23, 59, 59};
    std::optional<int> state;  // one C7n value, or every state
    QString phone, name, content;
    Output output = Output::Preview;

    // The state list of the dialog, item by item: nothing for "all messages".
    static constexpr int kStateItems = 13;
    static std::optional<int> stateOfItem(int item);
    // The identifier of the item's text.
    static QString stateItemTextId(int item);
};
