#pragma once

#include <QImage>
#include <QWidget>

class ReportPainter;

// One page of a report as a white sheet at a zoom. The page is painted once
// into a picture when it or the zoom changes, so scrolling costs nothing.
class ReportPageView : public QWidget {
    Q_OBJECT
public:
    ReportPageView(ReportPainter& report, QWidget* parent = nullptr);

    // Screen pixels per dot of the sheet.
    void setScale(qreal scale);
    qreal scale() const { return scale_; }
    // False when the report has no such page.
    bool setPage(int n);
    int page() const { return page_; }
    const QImage& picture() const { return picture_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    ReportPainter& report_;
    int page_ = 0;
    qreal scale_ = 0.1;
    QImage picture_;
};
