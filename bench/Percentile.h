#pragma once

#include <QList>
#include <algorithm>

// The value below which the share p (0 to 1) of the samples lie; 0 for none.
inline double percentile(QList<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[std::min<qsizetype>(v.size() - 1, qsizetype(p * double(v.size())))];
}

inline double median(const QList<double>& v) {
    return percentile(v, 0.5);
}
