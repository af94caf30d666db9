#pragma once

#include <QPainter>
#include <QString>
#include <functional>

#include "reports/ReportOutput.h"

class QPageLayout;
class QPagedPaintDevice;
class ReportPainter;

// Putting a laid-out report on paper or into files. Printing and the PDF paint
// every page with the same painter the preview uses, so what is previewed is
// what prints.
namespace report_pages {

// A4 portrait with the report's margins.
QPageLayout pageLayout();

// Paints every page of a report on a printer or PDF writer, a few pages per
// call, so that a window can run it from its event loop with a progress bar
// and a cancel button.
class PageRun {
public:
    PageRun(ReportPainter& report, QPagedPaintDevice& device);
    // False when the painter cannot start on the device.
    bool begin();
    // Paints pages for about budgetMs; false once the last page is painted.
    bool step(int budgetMs);
    // Ends the painting; the device's output is complete only after this.
    void end();
    int pagesPainted() const { return next_; }
    // How far the run is, in rows of the report.
    qint64 rowsDone() const;

private:
    ReportPainter& report_;
    QPagedPaintDevice& device_;
    QPainter painter_;
    qreal scale_ = 1;
    int next_ = 0;
};

// Writes an A4 portrait PDF through a temporary file that replaces `file` only
// when complete. progress(rowsDone) may stop it by returning false. False with
// a reason when the file cannot be written or the writing was stopped.
bool writePdf(ReportPainter& report, const QString& file, const QString& title, QString* error,
              const std::function<bool(qint64 rowsDone)>& progress = {});
// Writes text (HTML, CSV) the same way, as UTF-8, from a writer that hands it
// over piece by piece.
bool writeText(const std::function<bool(const report_output::Sink&)>& write, const QString& file,
               QString* error);

}  // namespace report_pages
