#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>

class QWidget;

namespace velmina {

class Navigator;

// Closes the page of a chat that no longer exists. The page asks it on every
// build; while it answers true the page shows "Чат удалён" in place of the
// chat. After the frame it takes down every route above the page's own and
// hands over to `onRemoved` (a detail pane closes itself); without one it
// pops the page's own route when that is the top and not the first. A close
// that cannot happen then (restored, route gone or closing) is tried again by
// a later build.
class RemovedChatRouteBoundary : public QObject {
    Q_OBJECT
public:
    RemovedChatRouteBoundary(QWidget *page, std::function<void()> onRemoved = {});

    bool update(bool removed);
    bool closing() const { return m_closing; }

private:
    void closeAfterFrame();

    QPointer<QWidget> m_page;
    std::function<void()> m_onRemoved;
    QPointer<Navigator> m_navigator;
    QPointer<QWidget> m_route;
    bool m_inNavigator = false;
    bool m_removed = false;
    bool m_closing = false;
};

} // namespace velmina
