#pragma once

#include <QSqlDatabase>
#include <QTableView>
#include <optional>

#include "store/MessageRow.h"
#include "widgets/GridLooks.h"

class CurrentSettings;
class GridRefreshThrottle;
class MessageGridDelegate;
class MessageGridModel;
class QTimer;
class Translator;

// DBGrid1: the read-only grid of "Messages" in the main window. Titles sort,
// F5 reloads in creation order, a double-click asks for the view dialog, and
// the cells are painted by row state (see GridLooks).
class MessageGrid : public QTableView {
    Q_OBJECT
public:
    // refreshTimer: the one-shot timer of the delayed refresh (TMRefresh);
    // without one the grid keeps its own.
    MessageGrid(QSqlDatabase db, const CurrentSettings& settings, QTimer* refreshTimer = nullptr,
                QWidget* parent = nullptr);
    ~MessageGrid() override;

    MessageGridModel& messages() { return *model_; }

    // Looks, column widths (in characters) and "Right alignment" from the settings.
    void applySettings();
    // The looks the settings gave, for other lists that show rows by state.
    const GridLooks& looks() const { return looks_; }
    void applyLanguage(const Translator& texts);

    // The phone column exists only for users who manage messages; without it
    // the view dialog cannot be asked for either.
    void setPhoneColumnVisible(bool visible);
    bool phoneColumnVisible() const;

    // Timer1 (every 500 ms): advance the blink and repaint.
    void blinkTick();

    void DBRefresh();
    QTimer& refreshTimer();

    // The row under the grid's cursor, if there is one.
    std::optional<MessageRow> currentMessage() const;

Q_SIGNALS:
    // A double-click on a row while the phone column is shown.
    void viewRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The grid has no search as you type: it would read the whole table.
    void keyboardSearch(const QString&) override {}
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // Column widths from the settings, each at least as wide as its title,
    // given up in proportion by the wider columns when the row would not
    // fit the grid; titles that still do not fit are reached by scrolling.
    void fitColumns();
    void restoreCurrent();
    void toFirstRow();

    const CurrentSettings& settings_;
    GridLooks looks_;
    MessageGridModel* model_;
    MessageGridDelegate* delegate_;
    GridRefreshThrottle* throttle_;
    // Key of the row under the cursor, taken when the cursor moves: by the
    // time a refresh comes, the row at that position may be another one.
    QString currentKey_;
    // Set once the operator drags a column's edge: the grid then keeps the
    // widths chosen until the settings are applied again.
    bool widthsChosen_ = false;
    bool fitting_ = false;
};
