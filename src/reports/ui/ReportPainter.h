#pragma once

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QRectF>
#include <memory>
#include <vector>

#include "reports/ReportFilter.h"
#include "reports/ReportRowSource.h"

class QPainter;
class Translator;

// Lays a report out on A4 portrait pages and paints any one of them with
// QPainter: the title band with the date and time of printing (first page),
// the column headers (every page), a detail band per message, the group heads
// and counts of reports 2 and 3, the total, and "Page: N" at the foot.
//
// Page breaks are found as pages are asked for, a page at a time, by measuring
// the rows of that page alone; so the first page of a report of a million
// messages is ready as soon as its own thirty rows are measured, and the rest
// can be counted later in small slices.
//
// Everything is laid out in dots of 1/1200 inch with fonts sized in those
// dots, so the breaks are the same on the screen, a printer and a PDF; a
// painter is scaled to its device before a page is painted.
class ReportPainter {
public:
    static constexpr qreal kDotsPerInch = 1200;
    // The whole A4 sheet and the part of it that is printed on, in dots.
    static QSizeF sheet();
    static QRectF body();
    static constexpr qreal kMarginMm = 15;

    ReportPainter(std::shared_ptr<const ReportRowSource> rows, const ReportFilter& filter,
                  const Translator& texts, const QDateTime& printedAt);
    ~ReportPainter();

    // Finds where the next page starts; false once every page is known.
    bool measureNextPage();
    // Measures as far as page n (from 0); false when the report is shorter.
    bool reach(int n);
    bool complete() const { return complete_; }
    // Pages whose start is known: the page count once complete().
    int pagesKnown() const { return int(starts_.size()); }
    // The first row of page n, for progress over rows; the row count past the end.
    qint64 firstRowOf(int n) const;
    qint64 rowCount() const { return rows_->count(); }

    // Paints page n with the painter's origin at the top left of the body and
    // one unit per dot. False when there is no such page.
    bool paintPage(int n, QPainter& painter);
    // The scale that fits the body onto a device's printable area of the
    // given size in its own pixels.
    static qreal scaleFor(const QSizeF& printable);

private:
    struct Fonts;
    const ReportRow& rowAt(qint64 pos);
    ReportRowSource::Group groupAt(qint64 pos) const;
    bool grouped() const { return rows_->report() == 2 || rows_->report() == 3; }
    qreal titleHeight() const;
    qreal headerHeight() const;
    qreal footerHeight() const;
    qreal available(int page) const;
    qreal blockHeight(qint64 pos);
    qreal detailHeight(const ReportRow& r) const;
    qreal paintBlock(qint64 pos, QPainter& p, qreal y, qreal limit);
    void paintTitle(QPainter& p) const;
    qreal paintHeader(QPainter& p, qreal y) const;

    std::shared_ptr<const ReportRowSource> rows_;
    ReportFilter filter_;
    std::unique_ptr<Fonts> fonts_;
    QString title_, printed_date_, printed_time_, page_word_, message_title_, summary_;
    QStringList column_titles_;
    const Translator& texts_;

    std::vector<qint64> starts_{0};  // the first row of each page known
    bool complete_ = false;
    QList<ReportRow> cache_;  // rows read around the page being measured or painted
    qint64 cache_first_ = 0;
};
