#pragma once

#include <QList>
#include <QString>

#include "reports/ReportQuery.h"

// The rows of one report in the report's order, read a slice at a time, so
// that a report of a million messages never has to be held in memory whole.
class ReportRowSource {
public:
    // The run of rows sharing the group's phone (report 2) or user (report 3).
    struct Group {
        qint64 first = 0, size = 0;
        bool contains(qint64 pos) const { return pos >= first && pos < first + size; }
    };

    virtual ~ReportRowSource() = default;
    virtual int report() const = 0;
    virtual qint64 count() const = 0;
    // Up to n rows from position first (0 is the first row of the report).
    virtual QList<ReportRow> rows(qint64 first, int n) const = 0;
    // The group holding pos; reports 2 and 3 only.
    virtual Group groupAt(qint64 pos) const = 0;

    // The value a grouped report groups on.
    static const QString& groupKey(int report, const ReportRow& r) {
        return report == 2 ? r.c3 : r.c6;
    }
};

// A report already in memory: small reports and tests.
class ReportRowList : public ReportRowSource {
public:
    ReportRowList(QList<ReportRow> rows, int report) : rows_(std::move(rows)), report_(report) {}
    int report() const override { return report_; }
    qint64 count() const override { return rows_.size(); }
    QList<ReportRow> rows(qint64 first, int n) const override {
        return first >= rows_.size() ? QList<ReportRow>{} : rows_.mid(first, n);
    }
    Group groupAt(qint64 pos) const override {
        // Asked row after row: a long group is walked once, not once a row.
        if (last_.contains(pos)) return last_;
        const QString& key = groupKey(report_, rows_.at(pos));
        qint64 a = pos, b = pos + 1;
        while (a > 0 && groupKey(report_, rows_.at(a - 1)) == key) --a;
        while (b < rows_.size() && groupKey(report_, rows_.at(b)) == key) ++b;
        last_ = {a, b - a};
        return last_;
    }

private:
    QList<ReportRow> rows_;
    int report_;
    mutable Group last_;
};
