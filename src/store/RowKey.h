#pragma once

#include <QRandomGenerator>
#include <QString>

// Row keys ("CNP"): seventeen digits of creation time to the millisecond, then
// eight random digits, so that sorting by key sorts by creation.
class RowKey {
public:
    // Seeded once at start-up; tests pass a fixed seed.
    void seed(quint32 value) { random_.seed(value); }
    void seedFromEntropy() { random_.seed(QRandomGenerator::system()->generate()); }

    QString CodRec();

private:
    QRandomGenerator random_{1u};
};
