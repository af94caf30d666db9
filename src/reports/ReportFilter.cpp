/*
 * Maps positions in the dialog's state list to C7n values and to text identifiers, both from one
 * table, so the filter and the shown text cannot drift apart.
 */
#include "reports/ReportFilter.h"

#include <array>

namespace {
// The position in kItems is the item number, so moving an entry changes what a given item selects.
struct Item {
    int state;  // -1: every state
    const char* textId;
};
// The order operators know from the list, not the order of the state numbers.
constexpr std::array<Item, ReportFilter::kStateItems> kItems{{{-1, "ID0238"},
                                                              {2, "ID0239"},
                                                              {4, "ID0240"},
                                                              {3, "ID0241"},
                                                              {6, "ID0242"},
                                                              {7, "ID0243"},
                                                              {0, "ID0244"},
                                                              {1, "ID0245"},
                                                              {8, "ID0387"},
                                                              {9, "ID0388"},
                                                              {10, "ID0389"},
                                                              {11, "ID0390"},
                                                              {12, "ID0391"}}};
}  // namespace

// Item 2 gives state 4, not 2. Item 0 and a number outside the list both give nothing, which the
// filter reads as every state.
std::optional<int> ReportFilter::stateOfItem(int item) {
    if (item <= 0 || item >= kStateItems) return std::nullopt;
    return kItems[size_t(item)].state;
}

// Item 0 is valid here, since "all messages" has a text too; outside the list the result is empty.
QString ReportFilter::stateItemTextId(int item) {
    if (item < 0 || item >= kStateItems) return {};
    return QString::fromLatin1(kItems[size_t(item)].textId);
}
