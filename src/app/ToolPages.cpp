#include "app/ToolPages.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "i18n/Translator.h"

namespace {

QToolButton* button(QAction* a, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

}  // namespace

ToolPages::ToolPages(const ActionLookup& action, QWidget* parent)
    : QTabWidget(parent), action_(action) {
    setObjectName(QStringLiteral("ToolPages"));
    setDocumentMode(true);
    // Buttons in the order of the command layout; groups carry their caption id.
    addTab(page({{2, 1}, {3}}, {}), {});
    addTab(
        page({{18, 34, 41, 19, 24, 25, 23, 35, 22, 32, 31, 20, 21, 33, 40}, {6, 26, 7, 9, 38, 39}},
             {}),
        {});
    addTab(page({{10, 11, 8}}, {}), {});
    addTab(page({{4, 5}}, {{QStringLiteral("ID0350"), {12, 13, 37, 36}},
                           {QStringLiteral("ID0042"), {30, 29}},
                           {QStringLiteral("ID0041"), {28, 27}}}),
           {});
    addTab(page({{14}}, {}), {});
}

QWidget* ToolPages::page(const QList<QList<int>>& rows,
                         const QList<std::pair<QString, QList<int>>>& groups) {
    auto* page = new QWidget(this);
    auto* layout = new QHBoxLayout(page);
    for (const QList<int>& row : rows) {
        // Long rows wrap into a grid of small buttons.
        auto* box = new QWidget(page);
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        const int perColumn = row.size() > 6 ? 3 : 1;
        for (int i = 0; i < row.size(); ++i)
            grid->addWidget(button(action_(row[i]), box), i % perColumn, i / perColumn);
        layout->addWidget(box);
    }
    for (const auto& [titleId, ids] : groups) {
        auto* box = new QGroupBox(page);
        auto* inner = new QHBoxLayout(box);
        for (int id : ids) inner->addWidget(button(action_(id), box));
        groupTitles_.append({box, titleId});
        layout->addWidget(box);
    }
    layout->addStretch();
    return page;
}

void ToolPages::applyLanguage(const Translator& t) {
    static const char* const pageIds[] = {"ID0035", "ID0036", "ID0037", "ID0038", "ID0039"};
    for (int i = 0; i < count(); ++i) setTabText(i, t.GetTranslation(QLatin1String(pageIds[i])));
    for (const auto& [box, id] : groupTitles_) box->setTitle(t.GetTranslation(id));
}
