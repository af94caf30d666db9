#pragma once

#include <QString>

class QPagedPaintDevice;

// Lays a report's HTML out on the pages of a printer or a PDF writer and
// paints each page with its footer ("Page: 3"). The same painting serves the
// preview, the printer and the PDF file, so what is previewed is what prints.
namespace report_pages {

// Paints on an open device; the number of pages painted, 0 when the painter
// could not start on the device.
int paint(const QString& html, QPagedPaintDevice& device, const QString& pageWord);

// Writes an A4 portrait PDF through a temporary file that replaces `file` only
// when complete. False with a reason when the file cannot be written.
bool writePdf(const QString& html, const QString& file, const QString& pageWord,
              const QString& title, QString* error);
// Writes text (HTML, CSV) the same way, as UTF-8.
bool writeText(const QString& text, const QString& file, QString* error);

}  // namespace report_pages
