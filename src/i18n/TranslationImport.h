#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include "i18n/TranslationText.h"

class Translator;

// Stores a translation text in "Translate" a slice of lines per turn of the
// event loop, so that a whole table pasted from a spreadsheet (a hundred
// thousand lines and more) never stalls the window.
//
// Replace empties the table first; Append adds the texts of each line as new
// language lines of the row with the same identifier and ignores identifiers
// the table lacks. Each slice is its own transaction: the connection is shared
// with the engines, whose writes must not wait in a transaction left open
// across turns. A slice the database refuses ends the import; what earlier
// slices stored stays. The lookups give empty texts until the import ends.
class TranslationImport : public QObject {
    Q_OBJECT
public:
    enum class Mode { Replace, Append };

    explicit TranslationImport(Translator& texts, QObject* parent = nullptr);

    // False, changing nothing, when the text is not in the format or an import
    // is already under way.
    bool start(const QString& text, Mode mode);
    bool running() const { return running_; }
    int linesPerTurn = 2000;

Q_SIGNALS:
    void progress(int done, int total);
    void finished(bool ok);

private:
    void runSlice();
    bool storeSlice(int end);
    void finish(bool ok);

    Translator& texts_;
    QStringList lines_;
    // For Append: each identifier's row and its texts as they grow.
    struct Stored {
        qint64 rowid;
        QString texts;
    };
    QHash<QString, Stored> stored_;
    Mode mode_ = Mode::Replace;
    int next_ = 0;
    bool running_ = false;
    bool wasOpen_ = false;
    bool emptied_ = false;
};
