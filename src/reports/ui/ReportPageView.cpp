/*
 * Shows one report page from a picture made in advance. Changing the page or the scale calls
 * render(), which paints through ReportPainter and resizes the widget; paintEvent then just copies
 * the picture.
 */
#include "reports/ui/ReportPageView.h"

#include <QPainter>

#include "reports/ui/ReportPainter.h"

ReportPageView::ReportPageView(ReportPainter& report, QWidget* parent)
    : QWidget(parent), report_(report) {
    setObjectName(QStringLiteral("reportPage"));
    render();
}

QSize ReportPageView::sizeHint() const {
    return (ReportPainter::sheet() * scale_).toSize();
}

void ReportPageView::setScale(qreal scale) {
    if (qFuzzyCompare(scale, scale_)) return;
    scale_ = scale;
    render();
}

bool ReportPageView::setPage(int n) {
    // If the page cannot be reached, the current page and picture stay.
    if (!report_.reach(n)) return false;
    page_ = n;
    render();
    return true;
}

void ReportPageView::render() {
    const qreal ratio = devicePixelRatioF();
    // The picture is sized in device pixels: at scale 0.1 and ratio 2, 1000 dots take 200 pixels.
    picture_ = QImage((ReportPainter::sheet() * scale_ * ratio).toSize(), QImage::Format_RGB32);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::white);
    QPainter p(&picture_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale_, scale_);
    // Moved after scaling, so the offset counts in sheet dots.
    p.translate(ReportPainter::body().topLeft());
    report_.paintPage(page_, p);
    p.end();
    setFixedSize(sizeHint());
    update();
}

void ReportPageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(QPointF(0, 0), picture_);
}
