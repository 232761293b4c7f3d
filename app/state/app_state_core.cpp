// AppState's skeleton: construction in its fixed order, listener
// notification with its 80 ms coalescing, notices, identity, the guards of
// asynchronous work, the device identity and disposal.

#include "state/app_state.h"

#include "config/endpoint_manager.h"
#include "l10n/tr.h"
#include "services/message_warm_cache.h"
#include "state/access_token.h"
#include "state/velmina_api.h"
#include "utils/async.h"

namespace velmina {

namespace {

QCoro::Task<bool> completing(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

AppState::AppState(AppStateDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    // Objects the field defaults create, in declaration order. The offline
    // bridge, the call services, the secure storage front, the message store
    // and the outbox store are filled in by their own areas.
    trace("contact aliases");
    if (m_deps.vault) {
        m_warmCache = std::make_unique<MessageWarmCache>(*m_deps.vault, m_deps.cacheDir, m_deps.clock);
        trace("warm cache");
    }

    VelminaApi::Callbacks callbacks;
    callbacks.onUnauthorized = [](const UnauthorizedRequest &) {
        // Filled in by the account restriction area.
    };
    callbacks.onAccountRestricted = [this](const Json &body) {
        // Filled in by the account restriction area.
        if (body.is_object()) {
            m_accountRestriction = body;
            notifyListeners();
        }
    };
    callbacks.onEntityBanned = [](const Json &) {
        // Filled in by the account restriction area.
    };
    callbacks.onTokensRefreshed = [this](QString access, QString refresh) {
        return handleTokensRefreshed(std::move(access), std::move(refresh));
    };
    m_api = std::make_unique<VelminaApi>(std::move(callbacks), m_deps.endpoints, m_deps.transport);
    trace("api");
    deviceIdentity();
    trace("device identity");
    // The contact book sync is filled in by the contacts area.
    connect(&m_deps.endpoints, &EndpointManager::activeOriginChanged, this, &AppState::onEndpointChanged);
    trace("endpoint listener");
    // The call services' listeners, the live session channel and the
    // performance settings listener are filled in by their own areas.
    subscribeServiceStreams();
    trace("service streams");
    spawnDetached(initialize());
    trace("initialize");
}

AppState::~AppState()
{
    dispose();
    *m_alive = false;
    m_alive.reset();
}

void AppState::trace(const char *step) const
{
    if (m_deps.trace)
        m_deps.trace(QString::fromLatin1(step));
}

QCoro::Task<> AppState::awaitFlight(std::optional<SharedTask<bool>> AppState::*slot, SharedTask<bool> run)
{
    const std::weak_ptr<bool> alive = m_alive;
    std::exception_ptr error;
    try {
        co_await run.result();
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive.expired() && (this->*slot) && (this->*slot)->sameRun(run))
        (this->*slot).reset();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> AppState::initialize()
{
    if (m_initializeFuture) {
        const SharedTask<bool> running = *m_initializeFuture;
        co_await running.result();
        co_return;
    }
    if (m_disposed)
        co_return;
    if (m_restoreCompleted && !m_restoreFailed)
        co_return;
    const SharedTask<bool> run(completing(restoreAtStart()));
    m_initializeFuture = run;
    co_await awaitFlight(&AppState::m_initializeFuture, run);
}

void AppState::notifyListeners()
{
    m_notifyTimer.reset();
    Q_EMIT changed();
}

void AppState::scheduleNotify()
{
    if (m_notifyTimer)
        return;
    m_notifyTimer = m_deps.clock.singleShot(kNotifyWindow, [this] {
        m_notifyTimer.reset();
        if (!m_disposed)
            notifyListeners();
    });
}

void AppState::bumpActivityVersion()
{
    ++m_activityVersion;
    scheduleNotify();
}

void AppState::pushNotice(const QString &text)
{
    m_notices.append(text);
    notifyListeners();
}

QString AppState::currentUserId() const
{
    return m_currentUser ? m_currentUser->id : QString();
}

std::optional<QString> AppState::currentAccountToken(const std::optional<QString> &token,
                                                     const std::optional<QString> &userId) const
{
    const QString user = userId ? *userId : currentUserId();
    const std::optional<QString> held = token ? token : m_accessToken;
    if (user.isEmpty() || !held)
        return l10n::tr("Не авторизовано");
    if (!isTokenForUser(*held, user))
        return l10n::tr("Сессия выбранного аккаунта повреждена. Войдите в аккаунт повторно.");
    return std::nullopt;
}

bool AppState::isSameSession(qint64 generation, qint64 signInAttempt, const std::function<bool()> &isCurrent) const
{
    return !m_disposed && m_sessionGeneration == generation && m_signInAttempt == signInAttempt && isCurrent
        && isCurrent();
}

QString AppState::deviceName(const QString &manufacturer, const QString &model)
{
    QStringList parts;
    for (const QString &part : {manufacturer.trimmed(), model.trimmed()})
        if (!part.isEmpty() && !parts.contains(part))
            parts.append(part);
    return parts.isEmpty() ? QStringLiteral("Windows PC") : parts.join(QLatin1Char(' '));
}

void AppState::deviceIdentity()
{
    // The device information is filled in by the performance settings area.
    m_api->setDeviceHeaders(QStringLiteral("VELMINA WINDOWS"), deviceName(QString(), QString()));
}

void AppState::onPerformanceSettingsChanged()
{
    deviceIdentity();
    // The active chat's refresh interval is filled in by the chats area.
}

void AppState::onEndpointChanged()
{
    if (!m_disposed && m_accessToken)
        spawnDetached(ensureSocketConnected());
}

void AppState::onPhoneContactBookChanged(const QHash<QString, QString> &matches)
{
    if (matches == m_contactAliases)
        return;
    m_contactAliases = matches;
    // Re-applying the names to chats and contacts is filled in by the
    // contacts area.
    if (!m_disposed)
        notifyListeners();
}

void AppState::dispose()
{
    if (m_disposed)
        return;
    m_notifyTimer.reset();
    m_officialStoryTimer.reset();
    m_contactsRetryTimer.reset();
    trace("notify timer");
    m_disposed = true;
    trace("disposed");
    disconnect(&m_deps.endpoints, &EndpointManager::activeOriginChanged, this, &AppState::onEndpointChanged);
    trace("endpoint listener");
    m_healthTimer.reset();
    m_pushedMessageSyncTimers.clear();
    trace("health and push timers");
    // The service streams are empty on this platform; nothing to cancel.
    m_socketReconnectTimer.reset();
    m_socketReconnectDue.reset();
    m_socketDownTimer.reset();
    m_offlineTimer.reset();
    m_activeChatRefreshTimer.reset();
    m_uploadResumeTimer.reset();
    m_restrictionTimer.reset();
    trace("socket and session timers");
    // Flushing the drafts is filled in by the drafts area.
    m_pendingOfferTimer.reset();
    if (auto socket = detachSocket()) {
        closeSocket(std::move(socket));
        trace("socket disconnect");
    }
    if (m_warmCache) {
        m_warmCache->dispose();
        trace("warm cache");
    }
}

} // namespace velmina
