#pragma once

#include <QLayout>
#include <QList>

// Lays its items out left to right and starts a new band below when the next
// item would pass the right edge, so a long row of buttons wraps instead of
// making its window wider than the screen. Items of a band are centred on its
// height; the layout is only as wide at minimum as its widest item.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items within rect (or only measures, when place is false)
    // and returns the height the bands take, margins included.
    int arrange(const QRect& rect, bool place) const;
    int horizontalGap() const;
    int verticalGap() const;

    QList<QLayoutItem*> items_;
};
