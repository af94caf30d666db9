#include "reports/ui/ReportPages.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

namespace report_pages {

int paint(const QString& html, QPagedPaintDevice& device, const QString& pageWord) {
    QPainter painter;
    if (!painter.begin(&device)) return 0;
    QTextDocument doc;
    // Measured on the device itself, so that fonts keep their size on a
    // 1200 dpi writer as on a 96 dpi screen.
    doc.documentLayout()->setPaintDevice(&device);
    doc.setHtml(html);
    const QFontMetricsF metrics(doc.defaultFont(), &device);
    const qreal footer = metrics.height() * 2;
    const QSizeF page(device.width(), device.height() - footer);
    doc.setPageSize(page);
    const int pages = std::max(1, doc.pageCount());
    for (int n = 0; n < pages; ++n) {
        if (n > 0) device.newPage();
        painter.save();
        painter.translate(0, -n * page.height());
        doc.drawContents(&painter, QRectF(QPointF(0, n * page.height()), page));
        painter.restore();
        painter.setFont(doc.defaultFont());
        painter.drawText(QRectF(0, page.height(), page.width(), footer),
                         Qt::AlignRight | Qt::AlignBottom,
                         pageWord + QStringLiteral(": ") + QString::number(n + 1));
    }
    painter.end();
    return pages;
}

bool writePdf(const QString& html, const QString& file, const QString& pageWord,
              const QString& title, QString* error) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error) *error = out.errorString();
        return false;
    }
    {
        QPdfWriter writer(&out);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Velmora SMS"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        if (paint(html, writer, pageWord) == 0) {
            out.cancelWriting();
            if (error) *error = QStringLiteral("the PDF could not be started");
            return false;
        }
    }
    if (!out.commit()) {
        if (error) *error = out.errorString();
        return false;
    }
    return true;
}

bool writeText(const QString& text, const QString& file, QString* error) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        if (error) *error = out.errorString();
        return false;
    }
    return true;
}

}  // namespace report_pages
