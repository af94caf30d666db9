#pragma once

#include <QToolBar>
#include <functional>

// The bar under a record list: first, previous, next, last, insert, delete,
// edit, save, cancel, refresh. A window gives what each does; a button it
// leaves empty is not shown.
struct NavigatorActions {
    std::function<void()> first, previous, next, last, insert, remove, edit, post, cancel, refresh;
};

QToolBar* makeNavigatorBar(QWidget* parent, const NavigatorActions& actions);
