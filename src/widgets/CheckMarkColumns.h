#pragma once

#include <QIdentityProxyModel>
#include <QList>

// A list's view of a model whose named columns hold switches: they show as
// check marks, whether the value is the stored 1 or 0 or the true or false
// a check box puts there while the row is being edited.
class CheckMarkColumns : public QIdentityProxyModel {
    Q_OBJECT
public:
    CheckMarkColumns(QList<int> columns, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<int> columns_;
};
