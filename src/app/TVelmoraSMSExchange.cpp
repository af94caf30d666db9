// The main window's import and export of messages through the clipboard.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include "app/TVelmoraSMS.h"
#include "users/CommandRights.h"

// Runs message import and export through the gateway's exchange engine and reports how they go.
// Actions 38 and 39 first call stopBulk, and start a job only when there was nothing to stop.
// While a job runs, progressed fills the third status panel; finished leads to exchangeFinished,
// which clears it and delivers the result. Both commands set exchangeImport_ before starting,
// since the progress slot reads it to pick the caption.
void TVelmoraSMS::createExchange() {
    MessageExchange& x = engine_.exchange();
    connect(&x, &MessageExchange::progressed, this, [this](int row, int total) {
        const QString caption = action(exchangeImport_ ? 38 : 39)->text();
        // The numbers fill only the literal, so a percent sign in the translated caption is left
        // alone; row 3 of 20 adds " 3/20".
        statusPanels_[2]->setText(caption + QStringLiteral(" %1/%2").arg(row).arg(total));
    });
    connect(&x, &MessageExchange::finished, this, &TVelmoraSMS::exchangeFinished);
    wire(38, &TVelmoraSMS::Action38Execute);
    wire(39, &TVelmoraSMS::Action39Execute);
    // Switching "Import Export" in the options takes effect at once, not at
    // the next login.
    connect(&engine_, &Gateway::settingsApplied, this, [this] {
        const QSet<int> allowed =
            command_rights::allowed(Rights::forType(loginState.UserType),
                                    settings().boolean(QStringLiteral("Import Export")));
        for (int n : {38, 39}) action(n)->setEnabled(allowed.contains(n));
    });
}

// Either command pressed while bulk work runs (this one's, or the contacts
// window's) stops that work.
bool TVelmoraSMS::stopBulk() {
    // A true result means the key press was spent on stopping, and the caller must return without
    // starting a job of its own.
    if (!engine_.exchange().stop()) return false;
    statusPanels_[2]->clear();
    return true;
}

void TVelmoraSMS::Action38Execute() {
    if (stopBulk()) return;
    Translator& t = texts();
    const QString phone = t.GetTranslation(QStringLiteral("ID0045")).trimmed();
    const QString name = t.GetTranslation(QStringLiteral("ID0046")).trimmed();
    const QString columns = phone + QLatin1Char('\t') + name + QLatin1Char('\t') +
                            t.GetTranslation(QStringLiteral("ID0050")).trimmed();
    if (!confirm(t.GetTranslation(QStringLiteral("ID0127")) + QLatin1Char('\n') +
                 t.GetTranslation(QStringLiteral("ID0128")) + QLatin1Char('\n') + columns +
                 QStringLiteral("\n\n") + t.GetTranslation(QStringLiteral("ID0129"))))
        return;
    exchangeImport_ = true;
    // The clipboard is read only after the confirmation, so text copied while the question is open
    // is what gets imported.
    engine_.exchange().startImport(QGuiApplication::clipboard()->text(),
                                   phone + QLatin1Char('\t') + name, operatorIdentity());
}

void TVelmoraSMS::Action39Execute() {
    if (stopBulk()) return;
    exchangeImport_ = false;
    engine_.exchange().startExport();
}

void TVelmoraSMS::exchangeFinished(const MessageExchange::Result& r) {
    statusPanels_[2]->clear();
    Translator& t = texts();
    if (!r.import) {
        // An empty table leaves the clipboard as it was.
        if (!r.text.isEmpty()) QGuiApplication::clipboard()->setText(r.text);
        return;
    }
    if (r.notText) {
        showError(t.GetTranslation(QStringLiteral("ID0790")));
    } else if (r.failed) {
        // The error text is filled in last, so a "%1" inside it is not taken for a placeholder.
        showError(t.GetTranslation(QStringLiteral("ID0792")) +
                  QStringLiteral(" %1\n%2").arg(r.line).arg(r.error));
    } else if (r.skipped && !r.stopped) {
        QStringList lines;
        for (int line : r.skippedLines) lines << QString::number(line);
        if (r.skipped > r.skippedLines.size()) lines << QStringLiteral("…");
        showNote(t.GetTranslation(QStringLiteral("ID0791")) + QLatin1Char(' ') +
                 lines.join(QStringLiteral(", ")));
    }
}
