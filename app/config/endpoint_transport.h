#pragma once

// What the endpoint list needs of the network: a plain GET of a JSON
// document (the signed list, the health check). The service's client lives
// above config and reads the active origin here, so config cannot hold it:
// the HTTP transport answers this interface, and tests may give another.

#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QUrl>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

struct EndpointAnswer {
    int status = 0;
    Json body; // JSON when it parses, else the text as a JSON string; null without a body
};

class EndpointTransport {
public:
    virtual ~EndpointTransport() = default;

    // GET `url` asking for JSON, with `timeout` for connecting, sending and
    // receiving each. None when no answer came (whatever the failure).
    virtual QCoro::Task<std::optional<EndpointAnswer>> getJson(QUrl url, Duration timeout) = 0;
    // The clock the failures are counted on.
    virtual Clock &clock() const = 0;
};

} // namespace velmina
