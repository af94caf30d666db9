#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "store/MessageRow.h"

class MessageStore;

// A named working position over "Messages" (the grid's TB2, the workers TB3,
// TB51, TB52, TB53). Each engine keeps its own, so one engine moving through
// its rows never moves another's. The view holds only the keys its query
// matched, fetched when it is first moved through (opening a view over a
// large table costs nothing until it is used); rows are read fresh from the
// store when asked for.
class MessageView {
public:
    MessageView(QString name, MessageStore& store);

    const QString& name() const { return name_; }
    // Replacing the query closes the view first.
    void setQuery(const QString& whereAndOrder, const QVariantList& params = {});
    QString queryText() const;

    bool open();
    void close();
    bool isOpen() const { return open_; }

    int recordCount();
    bool first();
    bool last();
    bool next();
    bool eof() const { return !loaded_ || pos_ < 0 || pos_ >= keys_.size(); }
    QString currentKey() const;
    std::optional<MessageRow> current() const;

    MessageRow append();
    bool post(MessageRow& row);
    // Deletes the current row; the position then points at the row after it.
    bool removeCurrent();

private:
    void load();

    QString name_;
    MessageStore& store_;
    QString where_;
    QVariantList params_;
    QStringList keys_;
    qsizetype pos_ = -1;
    bool open_ = false;
    bool loaded_ = false;
};
