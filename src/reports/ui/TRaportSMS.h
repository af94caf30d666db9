#pragma once

#include <QList>
#include <QPrintPreviewDialog>

#include "reports/ReportFilter.h"
#include "reports/ReportQuery.h"

class Translator;

// The preview of one report: its pages as they will print, the printer, and
// saving as PDF, HTML or CSV. It holds the rows it shows, so it needs nothing
// of the gathering once open.
class TRaportSMS : public QPrintPreviewDialog {
    Q_OBJECT
public:
    TRaportSMS(QList<ReportRow> rows, const ReportFilter& filter, const Translator& texts,
               QWidget* parent = nullptr);

    const QString& html() const { return html_; }
    // Writes the report in the format the file's ending names (.pdf, .html,
    // .csv); false with a reason when it cannot.
    bool saveAs(const QString& file, QString* error) const;
    // Pages laid out for the last preview or print.
    int pagesPainted() const { return pages_; }

private:
    void askAndSave();

    QList<ReportRow> rows_;
    QString html_, csv_, title_, pageWord_;
    int pages_ = 0;
};
