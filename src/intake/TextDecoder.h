#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

// Bytes from a channel to text: UTF-8 when the bytes are valid UTF-8 (a
// character cut between two chunks is completed by the next one), otherwise
// ISO-8859-1 for that chunk, so that no byte is ever lost.
class TextDecoder {
public:
    QString decode(const QByteArray& bytes) {
        QStringDecoder attempt = QStringDecoder(QStringDecoder::Utf8);
        const QByteArray joined = pending_ + bytes;
        QString text = attempt.decode(joined);
        if (attempt.hasError()) {
            pending_.clear();
            return QString::fromLatin1(joined);
        }
        // Keep the bytes of a character that is not complete yet for the next chunk.
        pending_ = incompleteTail(joined);
        if (!pending_.isEmpty()) text = QString::fromUtf8(joined.chopped(pending_.size()));
        return text;
    }

private:
    static QByteArray incompleteTail(const QByteArray& b) {
        for (qsizetype back = 1; back <= 3 && back <= b.size(); ++back) {
            const auto c = static_cast<unsigned char>(b[b.size() - back]);
            if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
            const qsizetype need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return need > back ? b.right(back) : QByteArray();
        }
        return {};
    }

    QByteArray pending_;
};
