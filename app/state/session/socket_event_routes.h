#pragma once

// The one table from a socket event's name to the area that takes it. A
// name bound without a handler belongs to an area not built yet: its
// events are logged once per name, so a missing area shows in the log
// instead of vanishing.

#include "utils/json.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <vector>

namespace velmina {

class SocketEventRoutes {
public:
    using Handler = std::function<void(const Json &payload)>;
    struct Route {
        QString event;
        Handler handler; // empty: bound, but no area takes it yet
    };

    // In binding order; a name added twice keeps its first handler.
    void add(const QString &event, Handler handler = {});
    const std::vector<Route> &routes() const { return m_routes; }
    bool handles(const QString &event) const;
    // To the event's area; an event nobody takes is logged, once per name.
    void route(const QString &event, const Json &payload);

private:
    const Route *find(const QString &event) const;
    std::vector<Route> m_routes;
    QSet<QString> m_unhandledTold;
};

} // namespace velmina
