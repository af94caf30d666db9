#include "app/ToolPages.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/FlowLayout.h"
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
    addTab(page({{4, 5}}, {{QStringLiteral("ID0350"), {12, 13, 37, 42, 36}},
                           {QStringLiteral("ID0042"), {30, 29}},
                           {QStringLiteral("ID0041"), {28, 27}}}),
           {});
    addTab(page({{14}}, {}), {});
}

// Each page is a flow of small blocks: a column of up to three buttons, a
// single button, or a captioned group. The blocks wrap onto a further band when
// the window is narrower than the page, so no page makes the window wider.
QWidget* ToolPages::page(const QList<QList<int>>& rows,
                         const QList<std::pair<QString, QList<int>>>& groups) {
    auto* page = new QWidget(this);
    auto* flow = new FlowLayout(page);
    for (const QList<int>& row : rows) {
        // Long rows stack their buttons three to a column.
        const int perColumn = row.size() > 6 ? 3 : 1;
        for (int first = 0; first < row.size(); first += perColumn) {
            auto* column = new QWidget(page);
            auto* stack = new QVBoxLayout(column);
            stack->setContentsMargins(0, 0, 0, 0);
            for (int i = first; i < std::min<int>(first + perColumn, row.size()); ++i)
                stack->addWidget(button(action_(row[i]), column));
            flow->addWidget(column);
        }
    }
    for (const auto& [titleId, ids] : groups) {
        auto* box = new QGroupBox(page);
        auto* inner = new QHBoxLayout(box);
        for (int id : ids) inner->addWidget(button(action_(id), box));
        groupTitles_.append({box, titleId});
        flow->addWidget(box);
    }
    return page;
}

void ToolPages::applyLanguage(const Translator& t) {
    static const char* const pageIds[] = {"ID0035", "ID0036", "ID0037", "ID0038", "ID0039"};
    for (int i = 0; i < count(); ++i) setTabText(i, t.GetTranslation(QLatin1String(pageIds[i])));
    for (const auto& [box, id] : groupTitles_) box->setTitle(t.GetTranslation(id));
}
