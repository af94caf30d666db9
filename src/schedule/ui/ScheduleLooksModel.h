#pragma once

#include <QIdentityProxyModel>

#include "widgets/GridLooks.h"

// "Schedule" as the schedule window's grid shows it: cancelled jobs in the
// looks of messages in error, the others on alternating row colours.
class ScheduleLooksModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    ScheduleLooksModel(int cancelledColumn, QObject* parent = nullptr);

    void setLooks(const GridLooks& looks);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    bool isCancelled(int row) const;

private:
    int cancelledColumn_;
    GridLooks looks_;
    bool loaded_ = false;
};
