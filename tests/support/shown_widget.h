#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

namespace velmina::testing {

// The first child of `root` of that type and name (any name when empty) that
// shows now, or null. A widget laid into a shown page shows on Qt's next turn,
// by a call Qt posts to it (or to the part of the page it came in with): those
// calls are delivered first, so that what the page has laid out is what is
// found, however late the loop comes round on a loaded machine. A widget the
// page marked "gone" (taken out, its deletion posted) is not found.
template <typename T = QWidget>
T *shownChild(QWidget *root, const QString &name = {})
{
    for (T *found : root->findChildren<T *>(name)) {
        QList<QWidget *> chain;
        for (QWidget *up = found; up && up != root; up = up->parentWidget())
            chain.prepend(up);
        for (QWidget *widget : chain)
            QCoreApplication::sendPostedEvents(widget, QEvent::MetaCall);
        if (found->isVisible() && !found->property("gone").toBool())
            return found;
    }
    return nullptr;
}

} // namespace velmina::testing
