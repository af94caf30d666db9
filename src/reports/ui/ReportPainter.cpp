/*
 * Breaks a report into A4 pages by adding up row heights, and paints a page by drawing the same
 * pieces with the same widths, fonts and gaps. Measuring goes forward from the last known page
 * start and appends to starts_; painting page n first measures until the start of page n + 1 is
 * known, then draws the rows between the two. Both read rows through one cache, so a row reference
 * must not be held across another read. A gap or width changed in a paint method needs the same
 * change in its height method, or the breaks no longer match what is drawn.
 */
#include "reports/ui/ReportPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include "i18n/Translator.h"
#include "reports/ReportOutput.h"

namespace {

constexpr qreal kMmPerInch = 25.4;
// Millimetres and points both go through inches: mm(15) is 15 / 25.4 * 1200, about 709 dots, and
// points(9) is 9 / 72 * 1200 = 150.
constexpr qreal mm(qreal v) {
    return v / kMmPerInch * ReportPainter::kDotsPerInch;
}
constexpr qreal points(qreal v) {
    return v / 72.0 * ReportPainter::kDotsPerInch;
}

// Shares of the width for C1 .. C7; the message text spans all but the first.
constexpr int kShares[7] = {12, 11, 15, 17, 12, 11, 22};
// Left free on both sides of a cell: C1 gets 12% of the body's 8504 dots, about 1020, and its text
// about 954 of them.
constexpr qreal kPad = points(2);
// Rows read from the scratch table at once while measuring or painting.
constexpr int kCacheRows = 512;

QString oneParagraph(QString text) {
    // A text layout breaks lines only at the line separator.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    // Comes after the pairs are replaced, so that "a\r\nb" gives one break; with the single
    // characters first it would give two.
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Lets height() and draw() skip the text layout for short text. Both must ask with the same width,
// or a text could be measured as one line and drawn as several.
bool fitsOnOneLine(const QString& text, const QFontMetricsF& m, qreal width) {
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
           m.horizontalAdvance(text) <= width;
}

}  // namespace

// The fonts of the bands, sized in dots. Shaping is left to the scripts that
// need it: for Latin text it would only join "fi" into one glyph, which a PDF
// reader then gives back as a single unusual character when the text is copied
// or searched.
struct ReportPainter::Fonts {
    // Declared before the metrics: members are initialized in the order of declaration, and the
    // metrics are built from these fonts.
    QFont normal, bold, italic, title;
    QFontMetricsF mNormal{normal}, mBold{bold}, mItalic{italic}, mTitle{title};

    static QFont make(qreal pt, bool bold, bool italic) {
        QFont f;
        // One pixel of the font is one dot, so 9 points become 150 pixels on every device; the
        // painter's scale brings them to their size on paper.
        f.setPixelSize(int(points(pt)));
        f.setBold(bold);
        f.setItalic(italic);
        f.setStyleStrategy(QFont::PreferNoShaping);
        return f;
    }
    Fonts()
        : normal(make(9, false, false)),
          bold(make(9, true, false)),
          italic(make(9, false, true)),
          title(make(12, true, false)),
          mNormal(normal),
          mBold(bold),
          mItalic(italic),
          mTitle(title) {}

    // Height of the text wrapped to width: at word boundaries where it can,
    // anywhere inside a word too long for the line.
    static qreal height(const QString& text, const QFont& f, const QFontMetricsF& m, qreal width) {
        // An empty cell leaves here too and counts as one line, so a row of empty cells still has
        // a height.
        if (fitsOnOneLine(text, m, width)) return m.lineSpacing();
        QTextLayout layout(oneParagraph(text), f);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        int lines = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how much text this line takes, so it must be set before the next
            // line is created.
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        return std::max(1, lines) * m.lineSpacing();
    }

    // Draws the text wrapped as height() measures it, no lower than limit.
    static void draw(QPainter& p, const QString& text, const QFont& f, const QFontMetricsF& m,
                     QPointF at, qreal width, qreal limit) {
        if (fitsOnOneLine(text, m, width)) {
            p.setFont(f);
            p.drawText(QPointF(at.x(), at.y() + m.ascent()), text);
            return;
        }
        QTextLayout layout(oneParagraph(text), f);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += m.lineSpacing();
        }
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // Lines are dropped whole: the first that would end below the limit stops the drawing.
            if (at.y() + line.y() + m.lineSpacing() > limit) break;
            line.draw(&p, at);
        }
    }
};

QSizeF ReportPainter::sheet() {
    return {mm(210), mm(297)};
}

// 180 by 267 mm, about 8504 by 12614 dots, placed relative to the sheet's corner. The paint
// methods use only its size and draw from the body's own corner as (0, 0).
QRectF ReportPainter::body() {
    return QRectF(QPointF(mm(kMarginMm), mm(kMarginMm)),
                  QSizeF(mm(210 - 2 * kMarginMm), mm(297 - 2 * kMarginMm)));
}

qreal ReportPainter::scaleFor(const QSizeF& printable) {
    const QSizeF b = body().size();
    // The tighter side decides, so the body fits both ways and keeps its proportions. At 300
    // pixels per inch, 180 mm are about 2126 pixels, and 2126 / 8504 gives 0.25.
    return std::min(printable.width() / b.width(), printable.height() / b.height());
}

// The translator is kept by reference and must outlive the painter, because group heads and feet
// are worded while measuring and painting. The other texts are fixed here.
ReportPainter::ReportPainter(std::shared_ptr<const ReportRowSource> rows,
                             const ReportFilter& filter, const Translator& texts,
                             const QDateTime& printedAt)
    : rows_(std::move(rows)), filter_(filter), fonts_(std::make_unique<Fonts>()), texts_(texts) {
    title_ = report_output::title(filter, texts);
    printed_date_ = printedAt.date().toString(QStringLiteral("yyyy-MM-dd"));
    printed_time_ = printedAt.time().toString(QStringLiteral("hh:mm:ss"));
    page_word_ = texts.GetTranslation(QStringLiteral("ID0235"));
    column_titles_ = report_output::columnTitles(texts);
    message_title_ = column_titles_.value(7);
    // Asks rows_, not the parameter, which has been moved from by now.
    summary_ = report_output::summary(rows_->report(), rows_->count(), texts);
}

// Defined here because unique_ptr can delete Fonts only where the struct is complete.
ReportPainter::~ReportPainter() = default;

// Returns a reference into the cache, valid until a call for a row outside it. A miss reads
// forward from pos: with rows 0 to 511 held, asking for row 600 replaces them with up to 512 rows
// from 600 on.
const ReportRow& ReportPainter::rowAt(qint64 pos) {
    if (pos < cache_first_ || pos >= cache_first_ + cache_.size()) {
        cache_ = rows_->rows(pos, kCacheRows);
        cache_first_ = pos;
        if (cache_.isEmpty()) cache_.append(ReportRow{});  // a row that vanished shows empty
    }
    return cache_.at(pos - cache_first_);
}

// Without grouping the whole report counts as one group; callers still test grouped() before they
// add a head or a foot.
ReportRowSource::Group ReportPainter::groupAt(qint64 pos) const {
    return grouped() ? rows_->groupAt(pos) : ReportRowSource::Group{0, rows_->count()};
}

// One line for the date and time, the title wrapped as paintTitle() wraps it, and an empty line
// below. The box is 1e6 dots high so that the width alone shapes the title.
qreal ReportPainter::titleHeight() const {
    const qreal w = body().width();
    return fonts_->mNormal.lineSpacing() +
           fonts_->mTitle.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, title_).height() +
           fonts_->mNormal.lineSpacing();
}

qreal ReportPainter::headerHeight() const {
    qreal h = 0;
    const qreal w = body().width();
    for (int i = 0; i < 7; ++i)
        h = std::max(h, Fonts::height(column_titles_.value(i), fonts_->bold, fonts_->mBold,
                                      w * kShares[i] / 100 - 2 * kPad));
    // Room for the rule, which paintHeader() draws 2 points above the end of the band.
    return h + points(4);
}

qreal ReportPainter::footerHeight() const {
    return 2 * fonts_->mNormal.lineSpacing();
}

// Height left for rows and the total; the first page has less, as it also carries the title.
qreal ReportPainter::available(int page) const {
    return body().height() - footerHeight() - headerHeight() - (page == 0 ? titleHeight() : 0);
}

qreal ReportPainter::detailHeight(const ReportRow& r) const {
    const qreal w = body().width();
    qreal h = 0;
    int i = 0;
    for (const QString* v : {&r.c1, &r.c2, &r.c3, &r.c4, &r.c5, &r.c6, &r.c7})
        h = std::max(h, Fonts::height(*v, fonts_->normal, fonts_->mNormal,
                                      w * kShares[i++] / 100 - 2 * kPad));
    // The message starts where C2 does: 100 - 12 leaves 88% of the width. paintBlock() reaches the
    // same width as w - indent - 2 * kPad, and the two must stay equal.
    const qreal textWidth = w * (100 - kShares[0]) / 100 - 2 * kPad;
    h += Fonts::height(message_title_ + QStringLiteral(": ") + r.c8, fonts_->normal,
                       fonts_->mNormal, textWidth);
    return h + points(3);
}

// Charges a group's head to its first row and its foot to its last, so a page break cannot part
// them from those rows. For a group with first 40 and size 5, the head counts at row 40 and the
// foot at row 44.
qreal ReportPainter::blockHeight(qint64 pos) {
    const ReportRow& r = rowAt(pos);
    qreal h = detailHeight(r);
    if (!grouped()) return h;
    const ReportRowSource::Group g = groupAt(pos);
    const qreal w = body().width();
    if (pos == g.first)
        h += points(6) + Fonts::height(report_output::groupHead(rows_->report(), r, texts_),
                                       fonts_->bold, fonts_->mBold, w);
    if (pos == g.first + g.size - 1)
        h += points(3) + Fonts::height(report_output::groupFoot(rows_->report(), r, g.size, texts_),
                                       fonts_->italic, fonts_->mItalic, w);
    return h;
}

// Looks for the end of the last page known. If row 30 is the first that no longer fits on page 0,
// starts_ goes from {0} to {0, 30}. When the rows run out, complete_ is set, and true is still
// returned if the total needs one more page.
bool ReportPainter::measureNextPage() {
    if (complete_) return false;
    const int page = pagesKnown() - 1;
    const qint64 start = starts_.back(), total = rows_->count();
    const qreal room = available(page);
    qreal used = 0;
    for (qint64 pos = start; pos < total; ++pos) {
        const qreal h = blockHeight(pos);
        // A message taller than a whole page still gets a page of its own.
        if (used + h > room && pos > start) {
            starts_.push_back(pos);
            return true;
        }
        used += h;
    }
    complete_ = true;
    const qreal summary = points(6) + fonts_->mBold.lineSpacing();
    // An empty report stays on its first page, with total and start both 0, instead of gaining a
    // second page for the total.
    if (used + summary > room && (total > start || page > 0)) {
        starts_.push_back(total);  // the total alone on the last page
        return true;
    }
    return false;
}

// Stops as soon as page n has a start, so asking for an early page of a long report measures only
// the pages before it.
bool ReportPainter::reach(int n) {
    while (pagesKnown() <= n && measureNextPage()) {
    }
    return n < pagesKnown();
}

qint64 ReportPainter::firstRowOf(int n) const {
    return n < pagesKnown() ? starts_[size_t(n)] : rows_->count();
}

void ReportPainter::paintTitle(QPainter& p) const {
    const qreal w = body().width();
    const QFontMetricsF& m = fonts_->mNormal;
    p.setFont(fonts_->normal);
    p.drawText(QPointF(0, m.ascent()), printed_date_);
    p.drawText(QPointF(w - m.horizontalAdvance(printed_time_), m.ascent()), printed_time_);
    p.setFont(fonts_->title);
    const QRectF titleBox(0, m.lineSpacing(), w, 1e6);
    p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title_);
}

qreal ReportPainter::paintHeader(QPainter& p, qreal y) const {
    const qreal w = body().width();
    qreal x = 0;
    const qreal h = headerHeight();
    for (int i = 0; i < 7; ++i) {
        const qreal cw = w * kShares[i] / 100;
        Fonts::draw(p, column_titles_.value(i), fonts_->bold, fonts_->mBold, QPointF(x + kPad, y),
                    cw - 2 * kPad, y + h);
        x += cw;
    }
    p.setPen(QPen(Qt::black, points(0.75)));
    p.drawLine(QPointF(0, y + h - points(2)), QPointF(w, y + h - points(2)));
    return y + h;
}

qreal ReportPainter::paintBlock(qint64 pos, QPainter& p, qreal y, qreal limit) {
    // Copied, not referenced, so the row stays valid whatever happens to the cache while the block
    // is drawn.
    const ReportRow r = rowAt(pos);
    const qreal w = body().width();
    const ReportRowSource::Group g = groupAt(pos);
    if (grouped() && pos == g.first) {
        y += points(6);
        const QString head = report_output::groupHead(rows_->report(), r, texts_);
        Fonts::draw(p, head, fonts_->bold, fonts_->mBold, QPointF(0, y), w, limit);
        // y moves by the measured height, not by what was drawn, so text cut at the limit still
        // takes its full space as in blockHeight().
        y += Fonts::height(head, fonts_->bold, fonts_->mBold, w);
    }
    qreal x = 0, rowHeight = 0;
    int i = 0;
    for (const QString* v : {&r.c1, &r.c2, &r.c3, &r.c4, &r.c5, &r.c6, &r.c7}) {
        const qreal cw = w * kShares[i++] / 100;
        Fonts::draw(p, *v, fonts_->normal, fonts_->mNormal, QPointF(x + kPad, y), cw - 2 * kPad,
                    limit);
        rowHeight =
            std::max(rowHeight, Fonts::height(*v, fonts_->normal, fonts_->mNormal, cw - 2 * kPad));
        x += cw;
    }
    y += rowHeight;
    const QString text = message_title_ + QStringLiteral(": ") + r.c8;
    const qreal indent = w * kShares[0] / 100;
    Fonts::draw(p, text, fonts_->normal, fonts_->mNormal, QPointF(indent + kPad, y),
                w - indent - 2 * kPad, limit);
    y += Fonts::height(text, fonts_->normal, fonts_->mNormal, w - indent - 2 * kPad) + points(3);
    if (grouped() && pos == g.first + g.size - 1) {
        y += points(3);
        const QString foot = report_output::groupFoot(rows_->report(), r, g.size, texts_);
        Fonts::draw(p, foot, fonts_->italic, fonts_->mItalic, QPointF(0, y), w, limit);
        y += Fonts::height(foot, fonts_->italic, fonts_->mItalic, w);
    }
    return y;
}

bool ReportPainter::paintPage(int n, QPainter& p) {
    if (n < 0) return false;
    // The end of page n is the start of page n + 1, or the end of the report.
    reach(n + 1);
    // Tested only after reach(), since before it the page may exist without being known.
    if (n >= pagesKnown()) return false;
    const qint64 first = starts_[size_t(n)];
    const bool last = complete_ && n == pagesKnown() - 1;
    // On a page that holds only the total, first equals the row count, so the loop below draws no
    // rows.
    const qint64 end = last || n + 1 >= pagesKnown() ? rows_->count() : starts_[size_t(n) + 1];
    const qreal limit = body().height() - footerHeight();

    // paintHeader() changes the pen and the bands change the font; restore() hands the painter
    // back as it came.
    p.save();
    p.setPen(Qt::black);
    qreal y = 0;
    if (n == 0) {
        paintTitle(p);
        y += titleHeight();
    }
    y = paintHeader(p, y);
    for (qint64 pos = first; pos < end; ++pos) y = paintBlock(pos, p, y, limit);
    if (last) {
        y += points(6);
        Fonts::draw(p, summary_, fonts_->bold, fonts_->mBold, QPointF(0, y), body().width(),
                    limit + fonts_->mBold.lineSpacing());
    }
    const QString footer = page_word_ + QStringLiteral(": ") + QString::number(n + 1);
    p.setFont(fonts_->normal);
    p.drawText(QPointF(body().width() - fonts_->mNormal.horizontalAdvance(footer),
                       body().height() - fonts_->mNormal.descent()),
               footer);
    p.restore();
    return true;
}
