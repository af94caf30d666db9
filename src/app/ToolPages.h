#pragma once

#include <QList>
#include <QString>
#include <QTabWidget>
#include <functional>

class QAction;
class QGroupBox;
class Translator;

// The tool bar above the grid: five pages of command buttons, some in
// captioned groups. It only lays out the main window's actions.
class ToolPages : public QTabWidget {
    Q_OBJECT
public:
    // Looks an action up by its number (Action1 ... Action41).
    using ActionLookup = std::function<QAction*(int)>;

    ToolPages(const ActionLookup& action, QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);

private:
    QWidget* page(const QList<QList<int>>& rows,
                  const QList<std::pair<QString, QList<int>>>& groups);

    ActionLookup action_;
    QList<std::pair<QGroupBox*, QString>> groupTitles_;
};
