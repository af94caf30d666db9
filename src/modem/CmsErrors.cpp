#include "modem/CmsErrors.h"

#include <QHash>
#include <iterator>

#include "i18n/MessageTexts.h"

namespace {

// Codes of 3GPP TS 27.005 (0-127 from TS 24.011, 128-255 from TS 23.040, 300
// upward from TS 27.005 itself); their texts follow one another in the table
// of interface texts from "ID0269" on.
constexpr int kCodes[] = {1,   8,   10,  21,  27,  28,  29,  30,  38,  41,  42,  47,  50,  69,
                          81,  95,  96,  97,  98,  99,  111, 127, 128, 129, 130, 143, 144, 145,
                          159, 160, 161, 175, 176, 192, 193, 194, 195, 196, 197, 198, 199, 208,
                          209, 210, 211, 212, 255, 300, 301, 302, 303, 304, 305, 310, 311, 312,
                          313, 314, 315, 316, 317, 318, 320, 321, 322, 330, 331, 332, 340};
constexpr int kFirstId = 269;
static_assert(kFirstId + int(std::size(kCodes)) - 1 == 337, "the last code has ID0337");

const QHash<QString, QString>& table() {
    static const QHash<QString, QString> t = [] {
        QHash<QString, QString> m;
        int id = kFirstId;
        for (int code : kCodes)
            m.insert(QString::number(code),
                     QStringLiteral("ID%1").arg(id++, 4, 10, QLatin1Char('0')));
        return m;
    }();
    return t;
}

}  // namespace

QString cmsErrorTextId(const QString& ix) {
    return table().value(ix, QStringLiteral("ID0338"));
}

QString GetSMSError(const QString& ix, const MessageTexts& texts) {
    return texts.text(cmsErrorTextId(ix));
}
