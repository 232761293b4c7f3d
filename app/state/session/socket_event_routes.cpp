/*
 * Keeps a list of event names with their handlers: add() fills it, route() finds the name and
 * passes the payload on, and a name without a usable handler is logged once while its events are
 * dropped.
 */
#include "state/session/socket_event_routes.h"

#include <QtCore/QDebug>
#include <algorithm>

namespace velmina {

void SocketEventRoutes::add(const QString &event, Handler handler)
{
    if (!find(event))
        m_routes.push_back({event, std::move(handler)});
}

const SocketEventRoutes::Route *SocketEventRoutes::find(const QString &event) const
{
    const auto found = std::find_if(m_routes.begin(), m_routes.end(), [&](const Route &r) { return r.event == event; });
    // Points into m_routes, so it holds only until the next add(), whose push_back may move the
    // routes.
    return found == m_routes.end() ? nullptr : &*found;
}

bool SocketEventRoutes::handles(const QString &event) const
{
    const Route *route = find(event);
    // A name bound with an empty handler counts as not handled.
    return route && route->handler;
}

void SocketEventRoutes::route(const QString &event, const Json &payload)
{
    const Route *found = find(event);
    if (found && found->handler) {
        // A copy: the handler may change what the table holds.
        const Handler handler = found->handler;
        handler(payload);
        return;
    }
    if (m_unhandledTold.contains(event))
        return;
    m_unhandledTold.insert(event);
    qInfo().noquote() << QStringLiteral("[Socket] no area handles \"%1\" yet; its events are dropped").arg(event);
}

} // namespace velmina
