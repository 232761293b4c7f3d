#include "services/notification_service.h"

#include "services/call_actions_port.h"
#include "utils/byte_size.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "utils/async.h"
#include "utils/json.h"
#include "utils/windows_log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

namespace velmina {

namespace {

const QString kPrivacyKey = QStringLiteral("velmina_notification_privacy_enabled");
const QString kPendingPayloadKey = QStringLiteral("pending_notification_payload");
const QString kPendingCallAcceptKey = QStringLiteral("pending_call_accept");
const QString kProductName = QStringLiteral("Velmina");

// The fall-back handler's reading of a payload.
struct PayloadFacts {
    QString accountId;
    QString kind;
    QString chatId;
    std::optional<QString> replyToMessageId;
    QString callPeer;
    Json callSessionId;
    bool object = false;
    QString rawKind;
};

PayloadFacts readPayload(const QString &payload)
{
    PayloadFacts facts;
    const std::optional<Json> json = parseJson(payload.toUtf8());
    if (!json || !json->is_object())
        return facts;
    facts.object = true;
    const Json *kind = field(*json, "kind");
    facts.rawKind = kind ? textForm(*kind) : QString();
    facts.kind = kind ? textForm(*kind).trimmed().toLower() : QStringLiteral("message");
    facts.chatId = readText(*json, {"chatId"});
    facts.accountId = readText(*json, {"accountId"});
    if (const Json *reply = field(*json, "replyToMessageId"))
        facts.replyToMessageId = textForm(*reply);
    facts.callPeer = readText(*json, {"from"});
    if (facts.callPeer.isEmpty())
        facts.callPeer = readText(*json, {"to"});
    if (facts.callPeer.isEmpty())
        facts.callPeer = readText(*json, {"callId"});
    if (const auto it = json->find("callSessionId"); it != json->end())
        facts.callSessionId = *it;
    return facts;
}

} // namespace

MessageNotificationPresentation MessageNotificationPresentation::resolve(const QString &body, bool privacy,
                                                                         bool showPreview, const QString &title)
{
    if (!privacy && showPreview)
        return {title, body};
    return {l10n::tr(kProductName), l10n::tr(QStringLiteral("Новое сообщение"))};
}

NotificationService::NotificationService(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    connect(&m_deps.center, &NotificationCenter::responded, this, &NotificationService::onResponded);
}

NotificationService::~NotificationService()
{
    // Only our own registration goes: a newer service's stays.
    if (!m_callActionsPort)
        return;
    const auto registered = MessagePortRegistry::process().lookup(callActionsPortName());
    if (registered && registered->sameAs(MessageSendPort(m_callActionsPort)))
        removeCallActionsPort();
}

QCoro::Task<> NotificationService::initialize()
{
    if (m_initialized)
        co_return;
    // A registration left by an earlier service of this process is stale.
    removeCallActionsPort();
    delete m_callActionsPort;
    m_callActionsPort = new MessageReceivePort(this);
    connect(m_callActionsPort, &MessageReceivePort::received, this, &NotificationService::callActionEvents);
    registerCallActionsPort(MessageSendPort(m_callActionsPort));
    const NotificationAppIdentity identity{QStringLiteral("Velmina для Windows"),
                                           QStringLiteral("com.velmina.messenger"),
                                           QStringLiteral("a3b4c5d6-e7f8-9012-a3b4-c5d6e7f89012")};
    auto init = m_deps.center.initialize(identity);
    if (!co_await std::move(init))
        WindowsLog::write(QStringLiteral("Notifications: the facility is not available"));
    auto launch = m_deps.center.launchResponse();
    std::optional<NotificationResponse> launched = co_await std::move(launch);
    if (launched) {
        auto handled = handleResponse(std::move(*launched));
        co_await std::move(handled);
    }
    m_initialized = true;
}

void NotificationService::onResponded(const NotificationResponse &response)
{
    if (response.inputs.value(QStringLiteral("reply")).trimmed().isEmpty() && m_deps.showWindow)
        m_deps.showWindow();
    spawnDetached(handleResponse(response));
}

QCoro::Task<> NotificationService::handleResponse(NotificationResponse response)
{
    if (m_tapHandler) {
        bool handled = false;
        try {
            auto tap = m_tapHandler(response);
            handled = co_await std::move(tap);
        } catch (const std::exception &error) {
            WindowsLog::write(QStringLiteral("Notifications: the tap handler failed: %1").arg(QString::fromUtf8(error.what())));
        }
        if (handled)
            co_return;
    }
    auto fallback = handleNotificationActionInBackground(std::move(response));
    co_await std::move(fallback);
}

bool NotificationService::isNotificationPrivacyEnabled() const
{
    return m_deps.preferences && m_deps.preferences->getBool(kPrivacyKey).value_or(false);
}

void NotificationService::setNotificationPrivacyEnabled(bool enabled)
{
    if (m_deps.preferences)
        m_deps.preferences->setBool(kPrivacyKey, enabled);
}

QCoro::Task<> NotificationService::showMessage(QString body, int id, bool sound, QString title,
                                               MessageNotificationOptions options)
{
    const bool privacy = isNotificationPrivacyEnabled();
    const auto texts = MessageNotificationPresentation::resolve(body, privacy, options.showPreview, title);
    NotificationContent content;
    content.id = id;
    content.title = texts.title;
    content.body = texts.body;
    content.payload = options.payload.value_or(QString());
    if (const QString account = readPayload(content.payload).accountId; !account.isEmpty()) {
        QList<int> &shown = m_shownFor[account];
        if (!shown.contains(id))
            shown.append(id);
    }
    content.silent = !sound;
    if (options.imagePath && options.showPreview && !privacy)
        content.imagePath = options.imagePath;
    if (!privacy && options.allowReply) {
        content.input = NotificationInput{QStringLiteral("reply"), l10n::tr(QStringLiteral("Введите сообщение"))};
        content.button = NotificationButton{QStringLiteral("reply_message"), l10n::tr(QStringLiteral("Ответить")),
                                            content.payload};
    }
    auto show = m_deps.center.show(std::move(content));
    co_await std::move(show);
}

// ---- call notifications ----

QCoro::Task<bool> NotificationService::runCallStep(std::optional<SharedTask<bool>> previous, int generation,
                                                   CallStep step, NotificationContent content)
{
    QPointer<NotificationService> self(this);
    if (previous) {
        try {
            auto earlier = previous->result();
            co_await earlier;
        } catch (...) {
            // An earlier step's failure is its caller's; this one still runs.
        }
    }
    // A queued step never starts inside the request that queued it, so a
    // hang-up that follows at once still overtakes it.
    auto turn = nextTurn();
    co_await std::move(turn);
    if (!self || m_callGeneration != generation)
        co_return false;
    switch (step) {
    case CallStep::showIncoming: {
        auto show = m_deps.center.show(std::move(content));
        co_await std::move(show);
        break;
    }
    case CallStep::showOngoing: {
        auto cancelIncoming = m_deps.center.cancel(kIncomingCallId);
        co_await std::move(cancelIncoming);
        // A hang-up that arrived meanwhile wins.
        if (!self || m_callGeneration != generation)
            co_return false;
        auto show = m_deps.center.show(std::move(content));
        co_await std::move(show);
        break;
    }
    case CallStep::clear: {
        auto cancelIncoming = m_deps.center.cancel(kIncomingCallId);
        co_await std::move(cancelIncoming);
        auto cancelOngoing = m_deps.center.cancel(kOngoingCallId);
        co_await std::move(cancelOngoing);
        break;
    }
    }
    co_return true;
}

QCoro::Task<> NotificationService::enqueueCallOperation(int generation, CallStep step, NotificationContent content)
{
    SharedTask<bool> stepTask(runCallStep(m_callChain, generation, step, std::move(content)));
    m_callChain = stepTask;
    auto result = stepTask.result();
    co_await std::move(result);
}

QCoro::Task<> NotificationService::showIncomingCall(QString body, QString payload, QString title)
{
    const int generation = ++m_callGeneration;
    m_callAccount = readPayload(payload).accountId;
    NotificationContent content{.id = kIncomingCallId, .title = title, .body = body, .payload = payload};
    auto step = enqueueCallOperation(generation, CallStep::showIncoming, std::move(content));
    co_await std::move(step);
}

QCoro::Task<> NotificationService::showOngoingCall(QString body, QString payload, std::optional<qint64>,
                                                   QString title)
{
    const int generation = ++m_callGeneration;
    m_callAccount = readPayload(payload).accountId;
    NotificationContent content{.id = kOngoingCallId, .title = title, .body = body, .payload = payload};
    auto step = enqueueCallOperation(generation, CallStep::showOngoing, std::move(content));
    co_await std::move(step);
}

QCoro::Task<> NotificationService::clearCallNotification()
{
    const int generation = ++m_callGeneration;
    auto step = enqueueCallOperation(generation, CallStep::clear, NotificationContent{});
    co_await std::move(step);
}

// ---- downloads and clearing ----

QCoro::Task<> NotificationService::showDownloadProgress(QString fileName, int id, qint64 totalBytes,
                                                        qint64 receivedBytes)
{
    QString body;
    if (totalBytes > 0) {
        const qint64 percent = receivedBytes * 100 / totalBytes;
        body = percent < 100 ? l10n::trFormat(QStringLiteral("Загружено {0}% ({1} из {2})"),
                                              {percent, formatByteSize(receivedBytes), formatByteSize(totalBytes)})
                             : l10n::tr(QStringLiteral("Завершение..."));
    } else {
        body = l10n::trFormat(QStringLiteral("Загружено {0}"), {formatByteSize(receivedBytes)});
    }
    NotificationContent content{.id = id,
                                .title = l10n::trFormat(QStringLiteral("Скачивание: {0}"), {fileName}),
                                .body = body,
                                .payload = QString::number(id)};
    auto show = m_deps.center.show(std::move(content));
    co_await std::move(show);
}

QCoro::Task<> NotificationService::cancel(int id)
{
    for (QList<int> &shown : m_shownFor)
        shown.removeAll(id);
    auto cancelling = m_deps.center.cancel(id);
    co_await std::move(cancelling);
}

QCoro::Task<> NotificationService::readActiveNotifications()
{
    try {
        auto ids = m_deps.center.activeIds();
        co_await std::move(ids);
    } catch (...) {
        // Nothing here depends on the answer.
    }
    // The facility names the shown notifications only by id, which does not
    // tell which chat they belong to: none is removed.
}

QCoro::Task<> NotificationService::clearReadNotifications(QString chatId, std::optional<QString> accountId,
                                                          std::optional<QString> lastReadMessageId)
{
    chatId = chatId.trimmed();
    if (chatId.isEmpty())
        co_return;
    const QString account = accountId ? *accountId : (m_deps.activeAccountId ? m_deps.activeAccountId() : QString());
    Json keyList = Json::array({toStd(account), toStd(chatId),
                                lastReadMessageId ? Json(toStd(*lastReadMessageId)) : Json(nullptr), nullptr});
    const QString key = toQString(dumpJson(keyList));
    if (const auto it = m_readOperations.constFind(key); it != m_readOperations.constEnd()) {
        auto running = it->result();
        co_await std::move(running);
        co_return;
    }
    SharedTask<bool> operation(completing(readActiveNotifications()));
    m_readOperations.insert(key, operation);
    QPointer<NotificationService> self(this);
    auto result = operation.result();
    co_await std::move(result);
    if (!self)
        co_return;
    if (const auto it = m_readOperations.constFind(key); it != m_readOperations.constEnd() && it->sameRun(operation))
        m_readOperations.remove(key);
}

QCoro::Task<> NotificationService::withdrawAccount(QString accountId)
{
    if (accountId.isEmpty())
        co_return;
    const QList<int> shown = m_shownFor.take(accountId);
    const bool call = m_callAccount == accountId;
    if (call)
        m_callAccount.clear();
    QPointer<NotificationService> self(this);
    for (const int id : shown) {
        auto cancelling = m_deps.center.cancel(id);
        co_await std::move(cancelling);
        if (!self)
            co_return;
    }
    if (call) {
        auto clearing = clearCallNotification();
        co_await std::move(clearing);
    }
}

// ---- the fall-back handler ----

QCoro::Task<> NotificationService::savePendingNotificationPayload(QString payload)
{
    if (payload.isEmpty() || !m_deps.writeSecret)
        co_return;
    auto write = m_deps.writeSecret(kPendingPayloadKey, payload);
    co_await std::move(write);
}

QCoro::Task<> NotificationService::postWithToken(QString path, Json body)
{
    if (!m_deps.readAccessToken || !m_deps.send || !m_deps.apiOrigin)
        co_return;
    auto read = m_deps.readAccessToken();
    const std::optional<QString> token = co_await std::move(read);
    if (!token || token->isEmpty())
        co_return;
    // A client of its own: no shared interceptors, refresh or retries, and
    // its answer is not read.
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_deps.apiOrigin() + QStringLiteral("/api") + path);
    setHeader(request.headers, "Authorization", "Bearer " + token->toUtf8());
    setHeader(request.headers, "content-type", "application/json");
    setHeader(request.headers, "X-Client", "velmina_mobile/1.0");
    setHeader(request.headers, "User-Agent", "VELMINA WINDOWS");
    request.body = QByteArray::fromStdString(dumpJson(body));
    auto sending = m_deps.send(std::move(request));
    co_await std::move(sending);
}

QCoro::Task<> NotificationService::handleNotificationActionInBackground(NotificationResponse response)
{
    const QString action = response.actionId.value_or(QString());
    const QString payload = response.payload.value_or(QString());
    QPointer<NotificationService> self(this);

    if (action == QLatin1String("cancel_download")) {
        bool ok = false;
        const int id = payload.trimmed().toInt(&ok);
        if (payload.isEmpty() || !ok)
            co_return;
        if (m_deps.writeSecret) {
            auto write = m_deps.writeSecret(QStringLiteral("cancel_dl_%1").arg(id), QStringLiteral("true"));
            co_await std::move(write);
        }
        if (!self)
            co_return;
        if (const CancelTokenPtr token = m_activeDownloads.value(id))
            token->cancel();
        spawnDetached(cancel(id));
        co_return;
    }

    if (action == QLatin1String("reply_message")) {
        // The text arrives either as the facility's input text or in the
        // "reply" box; both are read, and the reply is sent once.
        QString input = response.input.value_or(QString()).trimmed();
        if (input.isEmpty())
            input = response.inputs.value(QStringLiteral("reply")).trimmed();
        if (!response.payload || input.isEmpty())
            co_return;
        try {
            const PayloadFacts facts = readPayload(payload);
            if (facts.object && !facts.chatId.isEmpty() && !facts.kind.startsWith(QLatin1String("call"))) {
                if (m_replySender) {
                    auto sending = m_replySender(facts.accountId, facts.chatId, input, facts.replyToMessageId);
                    co_await std::move(sending);
                } else {
                    WindowsLog::write(QStringLiteral("Notifications: no message road for the reply yet; it was not sent"));
                }
            }
        } catch (const std::exception &error) {
            WindowsLog::write(QStringLiteral("Notifications: the reply was not sent: %1").arg(QString::fromUtf8(error.what())));
        }
        if (self && response.notificationId)
            spawnDetached([](QPointer<NotificationService> service, int id) -> QCoro::Task<> {
                if (!service)
                    co_return;
                try {
                    auto cancelling = service->cancel(id);
                    co_await std::move(cancelling);
                } catch (...) {
                }
            }(self, *response.notificationId));
        co_return;
    }

    if (!response.payload)
        co_return;

    if (action.isEmpty() || action == QLatin1String("open_message")) {
        auto save = savePendingNotificationPayload(payload);
        co_await std::move(save);
        co_return;
    }

    if (action == QLatin1String("decline_call") || action == QLatin1String("end_call")) {
        try {
            const PayloadFacts facts = readPayload(payload);
            // The token read below is the signed-in account's: a call of
            // another account is not ended or declined in its name.
            const QString active = m_deps.activeAccountId ? m_deps.activeAccountId() : QString();
            if (!facts.accountId.isEmpty() && facts.accountId != active)
                WindowsLog::write(QStringLiteral("Notifications: the call action was for another account; dropped"));
            else if (facts.object && facts.rawKind == QLatin1String("call") && !facts.callPeer.isEmpty()) {
                Json body = Json::object();
                body["callId"] = toStd(facts.callPeer);
                body["callSessionId"] = facts.callSessionId;
                body["chatId"] = toStd(facts.chatId);
                body["source"] = "notification_action";
                auto post = postWithToken(action == QLatin1String("end_call") ? QStringLiteral("/calls/end")
                                                                               : QStringLiteral("/calls/reject"),
                                          std::move(body));
                co_await std::move(post);
            }
        } catch (const std::exception &) {
            // The call is still cleared and reported below.
        }
        if (!self)
            co_return;
        if (response.notificationId) {
            try {
                auto cancelling = cancel(*response.notificationId);
                co_await std::move(cancelling);
            } catch (...) {
            }
        }
        if (!self)
            co_return;
        try {
            auto clear = clearCallNotification();
            co_await std::move(clear);
        } catch (...) {
        }
        if (!self)
            co_return;
        // The handler may run where the UI loop is not: the port brings the
        // action there; without one (not initialised) it goes out directly.
        const std::optional<MessageSendPort> port = MessagePortRegistry::process().lookup(callActionsPortName());
        if (!port || !port->send(action))
            Q_EMIT callActionEvents(action);
        co_return;
    }

    if (action == QLatin1String("accept_call")) {
        try {
            if (m_deps.writeSecret) {
                auto write = m_deps.writeSecret(kPendingCallAcceptKey, payload);
                co_await std::move(write);
            }
        } catch (...) {
        }
    }
}

} // namespace velmina
