/*
 * Puts reports into files and onto paged devices. PageRun paints pages in timed steps, with
 * begin() first and end() last, and writePdf drives it over a PDF writer. writeText does the same
 * job for text that arrives in pieces. Both write through QSaveFile, which replaces the target on
 * commit, so a cancelled run leaves an earlier file as it was.
 */
#include "reports/ui/ReportPages.h"

#include <QElapsedTimer>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QSaveFile>

#include "reports/ui/ReportPainter.h"

namespace report_pages {

QPageLayout pageLayout() {
    const qreal m = ReportPainter::kMarginMm;
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(m, m, m, m),
                       QPageLayout::Millimeter);
}

PageRun::PageRun(ReportPainter& report, QPagedPaintDevice& device)
    : report_(report), device_(device) {}

bool PageRun::begin() {
    if (!painter_.begin(&device_)) return false;
    // Whatever the printer's resolution or paper, the A4 body fits its
    // printable area.
    scale_ = ReportPainter::scaleFor(QSizeF(device_.width(), device_.height()));
    return true;
}

// Paints pages until the budget is spent. The clock is read after a page, so even a budget of 0
// lets one page through. Without a successful begin() the painter is inactive and the result is
// false.
bool PageRun::step(int budgetMs) {
    QElapsedTimer clock;
    clock.start();
    while (painter_.isActive()) {
        if (!report_.reach(next_)) return false;
        // The device starts on its first page, so a new one is requested from the second page on.
        if (next_ > 0 && !device_.newPage()) return false;
        // Saved and restored around each page; otherwise the scale would multiply from page to
        // page.
        painter_.save();
        painter_.scale(scale_, scale_);
        report_.paintPage(next_, painter_);
        painter_.restore();
        ++next_;
        if (clock.elapsed() >= budgetMs) break;
    }
    // More work remains while the report is not fully laid out or a known page is still unpainted.
    return painter_.isActive() && (!report_.complete() || next_ < report_.pagesKnown());
}

void PageRun::end() {
    if (painter_.isActive()) painter_.end();
}

qint64 PageRun::rowsDone() const {
    return report_.firstRowOf(next_);
}

bool writePdf(ReportPainter& report, const QString& file, const QString& title, QString* error,
              const std::function<bool(qint64)>& progress) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error) *error = out.errorString();
        return false;
    }
    {
        QPdfWriter writer(&out);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Velmora SMS"));
        // Resolution and layout are set before begin(), which derives the scale from the device's
        // size.
        writer.setResolution(int(ReportPainter::kDotsPerInch));
        writer.setPageLayout(pageLayout());
        PageRun run(report, writer);
        if (!run.begin()) {
            out.cancelWriting();
            if (error) *error = QStringLiteral("the PDF could not be started");
            return false;
        }
        bool more = true;
        while (more) {
            more = run.step(100);
            // Asked after each step, so a false answer takes effect once the step in progress is
            // over.
            if (progress && !progress(run.rowsDone())) {
                run.end();
                out.cancelWriting();
                if (error) *error = QStringLiteral("stopped");
                return false;
            }
        }
        run.end();
    }
    // The inner block has ended by now, so the painter and the PDF writer are gone before the file
    // is committed.
    if (!out.commit()) {
        if (error) *error = out.errorString();
        return false;
    }
    return true;
}

bool writeText(const std::function<bool(const report_output::Sink&)>& write, const QString& file,
               QString* error) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error) *error = out.errorString();
        return false;
    }
    const bool written =
        write([&](const QString& piece) { return out.write(piece.toUtf8()) >= 0; });
    // commit() is skipped when a piece failed, and the error text is read before the writing is
    // cancelled.
    if (!written || !out.commit()) {
        if (error) *error = out.errorString();
        out.cancelWriting();
        return false;
    }
    return true;
}

}  // namespace report_pages
