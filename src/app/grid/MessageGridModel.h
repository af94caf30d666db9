#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "store/MessageRow.h"

class Translator;

// The grid's view of "Messages" (TB2). The table can hold a hundred thousand
// rows, so the model never reads it whole: it knows the row count and the
// order, and reads rows a page at a time when the grid paints them, keeping
// only a few pages. A page next to a cached one is read by its neighbour's
// sort key, so scrolling costs the same anywhere in the table; a distant
// page is counted from whichever end of the table is nearer; counting from
// the end starts at the last row of the last read, so rows added since then
// wait for the next refresh instead of shifting the rows on screen.
class MessageGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { StateRole = Qt::UserRole + 1, ModemRole };

    struct Column {
        const char* field;     // column of "Messages"
        const char* titleId;   // interface text of the title
        const char* widthKey;  // setting with the width in characters
        // Free text that may be cut short to fit the window (the whole text is
        // one "Vizualizare mesaj" away); dates, times, numbers and states are
        // only readable whole.
        bool shrinks;
        // The widest text of a column whose texts have one fixed form (dates,
        // times), which the column always has room for; null for the others.
        const char* sample;
    };
    static constexpr int kColumnCount = 9;
    static const Column& column(int index);
    static constexpr int kPhoneColumn = 2;

    static constexpr int kPageRows = 128;
    static constexpr int kCachedPages = 4;
    static constexpr int maxCachedRows() { return kPageRows * kCachedPages; }

    explicit MessageGridModel(QSqlDatabase db, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void applyLanguage(const Translator& texts);

    // "Select * from "Messages" order by <key> ASC|DESC".
    QString queryText() const;
    bool isOpen() const { return open_; }
    // Reopens in creation order (after a login, and on F5).
    void reload();
    // Title click: C1 and C2 sort by the row key, any other column by itself;
    // the same key sorted ascending turns descending, anything else ascending.
    void titleClick(int column);
    void close();
    // Re-reads the row count and forgets the cached rows, keeping the order.
    void refresh();

    QString keyAt(int row) const;
    // The row at this position, empty when there is none.
    MessageRow rowAt(int row) const;
    // Position of the row with this key in the current order, or -1.
    int rowOfKey(const QString& cnp) const;

    int cachedRowCount() const;

Q_SIGNALS:
    void refreshed();

private:
    struct Page {
        int number = 0;
        QList<MessageRow> rows;
    };

    void reopen(const QString& key, bool ascending);
    // The row count, and the last row's sort key into end_.
    int readExtent();
    const MessageRow* find(int row) const;
    const Page* cachedPage(int number) const;
    QList<MessageRow> readPage(int number) const;
    QList<MessageRow> readRows(const QString& tail, const QVariantList& params,
                               bool reversed) const;
    QString sortExpression() const;
    QString orderBy(bool reversed) const;
    QVariantList sortKeyAt(const QString& where, QVariantList params, bool reversed,
                           int offset) const;
    QString after(bool reversed, bool inclusive) const;
    QVariantList boundary(const MessageRow& row) const;

    QSqlDatabase db_;
    QString sortKey_;
    bool ascending_ = true;
    bool open_ = false;
    int count_ = 0;
    QVariantList end_;  // sort key of the last row when the count was read
    QStringList titles_;
    mutable QList<Page> cache_;  // most recently used first
};
