// The main window's report commands: each opens the report filter for its report.
#include <QAction>

#include "app/TVelmoraSMS.h"
#include "reports/ui/TFiltru.h"

void TVelmoraSMS::openReportFilter(int report, int actionNumber) {
    // Phones and names stay out of a restricted user's reports.
    const bool restricted = loginState.UserType == QLatin1String("Restricted");
    filtru_->open(report, action(actionNumber)->text(), gridShowsPhones(), restricted);
}

void TVelmoraSMS::Action8Execute() {
    openReportFilter(1, 8);
}

void TVelmoraSMS::Action10Execute() {
    openReportFilter(2, 10);
}

void TVelmoraSMS::Action11Execute() {
    openReportFilter(3, 11);
}
