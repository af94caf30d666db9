#pragma once

#include <QStringList>

#include "core/RemoteBroadcaster.h"

// Keeps what the hooks and the event log send to remote clients, in order.
struct RecordingBroadcaster : RemoteBroadcaster {
    QList<QStringList> rows;
    QStringList deletes;
    QStringList events;
    QStringList order;  // "row:<cnp>", "delete:<cnp>", "event:<line>"

    void refreshRow(const QStringList& fields) override {
        rows << fields;
        order << QStringLiteral("row:") + fields.value(13);
    }
    void deleteRow(const QString& cnp) override {
        deletes << cnp;
        order << QStringLiteral("delete:") + cnp;
    }
    void eventLine(const QString& line) override {
        events << line;
        order << QStringLiteral("event:") + line;
    }
};
