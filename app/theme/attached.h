#pragma once

#include <QtWidgets/QWidget>

namespace velmina {

// Objects that serve a widget's subtree (its theme, its media settings, its
// overlay host) are attached as direct children of the subtree's root. This
// finds the nearest one above a widget, the widget itself included.
template <typename T>
T *nearestAttached(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (T *found = w->template findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
            return found;
    }
    return nullptr;
}

} // namespace velmina
