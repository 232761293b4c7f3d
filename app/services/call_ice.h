#pragma once

// The ICE servers of a call: the built-in fallback list, the cleaning and
// ordering of whatever list is used (TURN first, at most three STUN), and
// the per-account cache of the server's TURN credentials.

#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

template <typename T>
class Completion;

// Five public STUN servers: three on port 3478, then two on 19302.
Json publicStunServers();

// What the call media fall back to when the server gives no servers.
// Tests and the run command set an empty list: nothing here may reach a
// public STUN server.
struct CallIceSettings {
    Json defaultIceServers = publicStunServers();
    // libnice leaves the loopback interface out; calls between two peers on
    // one machine without a network then gather only 127.0.0.1.
    bool loopbackOnly = false;
};

// The list cleaned and ordered: an entry per valid URL ("stun", "stuns",
// "turn", "turns"), duplicates of (URL, user name, credential) once, TURN
// over UDP, then TCP on 3478, then the other TURN, then at most three STUN.
// An input that yields nothing gives the defaults cleaned.
Json normalizeIceServers(const Json &input, const Json &defaults);

// A TURN entry as one URL with its credentials ("turn://user:pass@host:port"),
// the form webrtcbin takes. User and credential are percent-encoded, so a
// ':', '@' or '/' in them cannot change where the URL points.
QString turnUrlWithCredentials(const QString &url, const QString &user, const QString &credential);

// The last valid configuration of one account, reused until 30 s before it
// expires; concurrent loads for a key share one request.
class CallIceConfigurationCache {
public:
    explicit CallIceConfigurationCache(Clock &clock);
    ~CallIceConfigurationCache();

    // Never fails: a failed fetch, an answer without servers or a change of
    // account gives the stale configuration while it has not expired, else
    // `fallback`.
    QCoro::Task<Json> load(QString key, Json fallback, std::function<bool()> isCurrent,
                           std::function<QCoro::Task<std::optional<Json>>()> fetch);

private:
    QCoro::Task<Json> runLoad(QString key, Json fallback, std::function<bool()> isCurrent,
                              std::function<QCoro::Task<std::optional<Json>>()> fetch);

    Clock &m_clock;
    std::optional<QString> m_cachedKey;
    std::optional<Json> m_cachedConfig;
    std::optional<qint64> m_cachedExpiresAtMicros;
    QHash<QString, std::shared_ptr<Completion<Json>>> m_inFlight;
};

} // namespace velmina
