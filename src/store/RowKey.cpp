/*
 * Builds a key from the clock's time and four random pairs, zero-padded so that 7 gives "07".
 */
#include "store/RowKey.h"

#include "core/Clock.h"

QString RowKey::CodRec() {
    const QDateTime now = Clock::current();
    QString key =
        QString::number(now.date().year()) + now.toString(QStringLiteral("MMddhhmmsszzz"));
    for (int i = 0; i < 4; ++i)
        key += QStringLiteral("%1").arg(random_.bounded(100), 2, 10, QLatin1Char('0'));
    return key;
}
