/*
 * Keeps the list of service origins and the active one, and moves between them when connections
 * fail. load restores the kept state; refreshList fetches a signed document, and verifyList checks
 * it against the pinned key and version before replacing and storing the list. noteFailure counts
 * failures and, through ensureProbe, starts one shared probe that may change the active origin and
 * emit activeOriginChanged. The coroutines test a QPointer to the manager after each wait, because
 * it may be destroyed while a request is in flight.
 */
#include "config/endpoint_manager.h"

#include "config/preferences.h"

#include <QtCore/QPointer>

namespace velmina {

namespace {

const QString kApiKey = QStringLiteral("vl_endpoints_api_v1");
const QString kPubkeyKey = QStringLiteral("vl_endpoints_pubkey_v1");
const QString kVersionKey = QStringLiteral("vl_endpoints_version_v1");
const QString kActiveKey = QStringLiteral("vl_endpoints_active_v1");

constexpr Duration kListTimeout = std::chrono::seconds(10);
constexpr Duration kProbeTimeout = std::chrono::seconds(4);

} // namespace

EndpointManager::EndpointManager(QString defaultOrigin, EndpointTransport &transport, Preferences *preferences,
                                 QObject *parent)
    : QObject(parent)
    , m_default(std::move(defaultOrigin))
    , m_transport(transport)
    , m_preferences(preferences)
    , m_active(m_default)
    , m_origins{m_default}
{
}

QString EndpointManager::configuredDefaultOrigin()
{
    const QString fromEnvironment = qEnvironmentVariable("VELMINA_API_ORIGIN").trimmed();
    return fromEnvironment.isEmpty() ? QStringLiteral(VELMINA_DEFAULT_ORIGIN) : fromEnvironment;
}

void EndpointManager::load()
{
    if (m_loaded)
        return;
    // Set before the early returns, so a read that stops halfway is not tried again.
    m_loaded = true;
    if (!m_preferences)
        return;
    // A value of the wrong kind ends the read; what was read before it stays.
    const auto wrongKind = [this](const QString &key, bool readable) { return m_preferences->contains(key) && !readable; };

    const auto stored = m_preferences->getStringList(kApiKey);
    if (wrongKind(kApiKey, stored.has_value()))
        return;
    if (stored && !stored->isEmpty()) {
        QStringList origins;
        for (const QString &origin : *stored) {
            if (isHttpsOrigin(origin))
                origins.append(origin);
        }
        if (!origins.contains(m_default))
            origins.append(m_default);
        m_origins = origins;
    }

    const auto key = m_preferences->getString(kPubkeyKey);
    if (wrongKind(kPubkeyKey, key.has_value()))
        return;
    m_pinnedKey = key;
    const auto version = m_preferences->getInt(kVersionKey);
    if (wrongKind(kVersionKey, version.has_value()))
        return;
    m_version = version.value_or(0);

    // Has to follow the list: a stored origin that is no longer in m_origins is ignored, and
    // m_active stays as it was.
    const auto active = m_preferences->getString(kActiveKey);
    if (active && m_origins.contains(*active) && *active != m_active) {
        m_active = *active;
        Q_EMIT activeOriginChanged(m_active);
    }
}

QCoro::Task<> EndpointManager::refreshList()
{
    QPointer<EndpointManager> self(this);
    // Copied before the wait, since a probe may switch m_active meanwhile and the trust depends on
    // the origin that was really asked.
    const QString source = m_active;
    const auto answer = co_await m_transport.getJson(QUrl(source + QStringLiteral("/api/client/endpoints"), QUrl::StrictMode), kListTimeout);
    if (!self || !answer)
        co_return;
    if (answer->status < 200 || answer->status > 299 || !answer->body.is_object())
        co_return;
    verifyList(answer->body, source);
}

bool EndpointManager::verifyList(const Json &document, const QString &source)
{
    const EndpointTrust trust{m_pinnedKey, source == m_default, m_version};
    auto list = readSignedEndpointList(document, trust);
    if (!list)
        return false;
    // The first accepted list pins its key. From then on the trust above admits only lists
    // carrying that key, whichever origin serves them.
    if (!m_pinnedKey)
        m_pinnedKey = list->publicKey;
    m_version = list->version;
    // The default stays a candidate even when the service leaves it out: with default A, a list of
    // B and C becomes B, C, A, so a probe tries A last.
    if (!list->origins.contains(m_default))
        list->origins.append(m_default);
    m_origins = list->origins;

    Json origins = Json::array();
    for (const QString &origin : std::as_const(m_origins))
        origins.push_back(toStd(origin));
    store(kApiKey, origins);
    store(kPubkeyKey, toStd(*m_pinnedKey));
    store(kVersionKey, m_version);
    return true;
}

QCoro::Task<std::optional<QString>> EndpointManager::probe()
{
    QPointer<EndpointManager> self(this);
    // A copy, because verifyList may replace m_origins while a request is awaited.
    const QStringList candidates = m_origins;
    for (const QString &origin : candidates) {
        const auto answer = co_await m_transport.getJson(QUrl(origin + QStringLiteral("/api/cluster/health"), QUrl::StrictMode), kProbeTimeout);
        if (!self)
            co_return std::nullopt;
        if (!answer || answer->status != 200)
            continue;
        if (origin != m_active) {
            m_active = origin;
            m_failures = 0;
            store(kActiveKey, toStd(origin));
            Q_EMIT activeOriginChanged(origin);
        }
        co_return origin;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> EndpointManager::probeOnce(quint64 run)
{
    QPointer<EndpointManager> self(this);
    auto chosen = co_await probe();
    // Clears the shared probe only while this run is the latest, so an older run cannot drop its
    // successor.
    if (self && m_probeRun == run)
        m_probe.reset();
    co_return chosen;
}

SharedTask<std::optional<QString>> EndpointManager::ensureProbe()
{
    if (m_probe)
        return *m_probe;
    // The coroutine starts running inside this call, so it can finish, and clear m_probe, before
    // the assignment below. Storing it then would leave a finished probe that later calls keep
    // getting instead of a new one.
    SharedTask<std::optional<QString>> running(probeOnce(++m_probeRun));
    if (!running.isDone()) // a probe that ended at once has nothing to share
        m_probe = running;
    return running;
}

void EndpointManager::noteFailure()
{
    const Duration now = m_transport.clock().monotonic();
    // The window starts at its first failure and does not slide: failures at 0 s and 20 s count as
    // two and start a probe, while one at 31 s opens a new window with a count of one.
    if (!m_windowStart || now - *m_windowStart > kFailureWindow) {
        m_windowStart = now;
        m_failures = 0;
    }
    ++m_failures;
    if (m_failures >= 2 && m_origins.size() > 1)
        (void)ensureProbe();
}

void EndpointManager::noteSuccess()
{
    m_failures = 0;
    m_windowStart.reset();
}

void EndpointManager::store(const QString &key, const Json &value)
{
    if (m_preferences)
        (void)m_preferences->setValue(key, value); // a failed write keeps the change in memory only
}

} // namespace velmina
