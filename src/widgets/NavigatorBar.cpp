/*
 * Builds a toolbar with a button for each action that holds a function, in a fixed order.
 */
#include "widgets/NavigatorBar.h"

QToolBar* makeNavigatorBar(QWidget* parent, const NavigatorActions& a) {
    auto* bar = new QToolBar(parent);
    const std::pair<const char16_t*, const std::function<void()>*> buttons[] = {
        {u"|<", &a.first},      {u"<", &a.previous},    {u">", &a.next},      {u">|", &a.last},
        {u"+", &a.insert},      {u"-", &a.remove},      {u"\u270e", &a.edit}, {u"\u2713", &a.post},
        {u"\u2717", &a.cancel}, {u"\u21bb", &a.refresh}};
    // An empty std::function tests false, so no button can call one and throw.
    for (const auto& [caption, run] : buttons)
        if (*run) bar->addAction(QString::fromUtf16(caption), parent, *run);
    return bar;
}
