/*
 * Turns an activated notification into an action in the app and reports whether it was dealt with.
 * Replies, call buttons and voice controls are split off first; what remains is decoded as JSON
 * and routed by its kind to posts, a call, a live session or a chat. A payload that cannot be
 * opened yet, because of sign-in, the app lock or a missing navigator, is saved and answered with
 * false, and a later pass over the pending payload feeds it through the same route. Since the
 * object can go away during an await, members are used afterwards behind a QPointer check.
 */
#include "ui/gate/gate_notification_payloads.h"
#include "state/playback/voice_playback_controller.h"

#include "config/site_hosts.h"
#include "l10n/tr.h"
#include "services/app_links.h"
#include "state/wait_guard.h"
#include "ui/gate/gate_links.h"
#include "ui/gate/gate_notification_actions.h"
#include "ui/gate/notification_payload.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/placeholder_screen.h"
#include "utils/async.h"
#include "utils/windows_log.h"

#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>

namespace velmina {

namespace {

// The chat and the message a payload names, each from its own keys or else
// from the link it carries.
std::pair<QString, QString> payloadChatAndMessage(const Json &payload, const QString &origin)
{
    QString chatId = firstPayloadText(payload, {"chatId", "chat_id", "conversationId", "conversation_id", "dialogId",
                                                "dialog_id", "roomId", "room_id"});
    // The plain "_id" and "id" stand last because they are the least specific keys; a payload with
    // a more precise message key should not be read by its general id.
    QString messageId = firstPayloadText(payload, {"messageId", "message_id", "replyToMessageId", "reply_to_message_id",
                                                   "replyToId", "reply_to_id", "msgId", "msg_id", "_id", "id"});
    // The link fills only the half that is empty. With chatId "7" and url "/chat/9/31" the result
    // is chat 7 and message 31: the payload's own chat stays, and the message comes from the link.
    if (chatId.isEmpty() || messageId.isEmpty()) {
        const QString link = firstPayloadText(payload, {"url", "link", "deepLink", "deeplink"});
        const auto [linkChat, linkMessage] = GateNotificationPayloads::chatAndMessageFromLink(link, origin);
        if (chatId.isEmpty())
            chatId = linkChat;
        if (messageId.isEmpty())
            messageId = linkMessage;
    }
    return {chatId, messageId};
}

// The user's own ban flag is left out of the participant check, and null participants are skipped.
// A ban on the chat itself decides before the list is walked.
bool chatIsBanned(const Chat &chat, const QString &userId)
{
    if (chat.isBanned)
        return true;
    for (const UserPtr &user : chat.participants)
        if (user && user->id != userId && user->isBanned)
            return true;
    return false;
}

// UTF-8 Cyrillic read as Windows-1251 begins with "Р" or "С" followed by a
// character of the code page's upper half 0x80..0xBF ("Привет" turns into
// "РџСЂРёРІРµС‚"). A real title that begins with "Р" ("Работа") does not.
bool looksMisdecoded(const QString &title)
{
    static const QString upperHalf = QString::fromUtf16(u"\u0402\u0403\u201A\u0453\u201E\u2026\u2020\u2021\u20AC\u2030\u0409\u2039\u040A\u040C\u040B\u040F\u0452\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u2122\u0459\u203A\u045A\u045C\u045B\u045F\u00A0\u040E\u045E\u0408\u00A4\u0490\u00A6\u00A7\u0401\u00A9\u0404\u00AB\u00AC\u00AD\u00AE\u0407\u00B0\u00B1\u0406\u0456\u0491\u00B5\u00B6\u00B7\u0451\u2116\u0454\u00BB\u0458\u0405\u0455\u0457");
    // The length test has to come first, as title[1] is read afterwards. "П" is the bytes D0 9F in
    // UTF-8; read as Windows-1251 they become U+0420 and U+045F, so both tests match.
    return title.size() >= 2 && (title[0] == QChar(0x0420) || title[0] == QChar(0x0421)) && upperHalf.contains(title[1]);
}

} // namespace

GateNotificationPayloads::GateNotificationPayloads(GateContext &context, GateLinks &links,
                                                   GateNotificationActions &actions)
    : m_context(context)
    , m_links(links)
    , m_actions(actions)
{
}

// Reads ids from the query first and from the path second. "/x?chat=7&message=31", "/chat/7/31"
// and "/chat/7?message=31" all give chat 7 and message 31. Empty or invalid text gives two empty
// strings, so callers test the strings and need no error path.
std::pair<QString, QString> GateNotificationPayloads::chatAndMessageFromLink(const QString &text, const QString &apiOrigin)
{
    QString link = text.trimmed();
    if (link.isEmpty())
        return {};
    // A link without one of these prefixes is taken as relative to the API origin, which is put in
    // front unchanged, so the link has to bring its own leading slash.
    if (!link.startsWith(QLatin1String("http")) && !link.startsWith(QLatin1String("velmina:")))
        link = apiOrigin + link;
    // Strict mode makes a malformed link invalid where the tolerant default would try to repair it
    // and might yield a different id.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QUrlQuery query(url);
    // The first key present decides, even when its value is empty: "?chat=&chatId=5" yields an
    // empty chat, and the path is tried next.
    auto first = [&query](std::initializer_list<const char *> keys) {
        for (const char *key : keys)
            if (query.hasQueryItem(QLatin1String(key)))
                return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
        return QString();
    };
    const QString chat = first({"chat", "chatId", "chat_id", "conversationId"});
    const QString message = first({"message", "messageId", "message_id"});
    if (!chat.isEmpty())
        return {chat, message};
    // Empty parts are dropped, so doubled or trailing slashes do not shift the positions counted
    // below.
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (segments[i] == QLatin1String("chat") || segments[i] == QLatin1String("chats")) {
            // The segment after "chat" is the chat and the one after that the message. Without a
            // third segment the message from the query is used; without a second, as in "/chats",
            // the search ends with no chat.
            if (i + 1 < segments.size())
                return {segments[i + 1], i + 2 < segments.size() ? segments[i + 2] : message};
            break;
        }
    }
    return {QString(), message};
}

// Tests run from the most specific to the most general: reply, call buttons, voice controls, then
// the plain opening. The response is taken by value so that it outlives the caller's copy while
// the coroutine is suspended.
QCoro::Task<bool> GateNotificationPayloads::handleNotificationTap(NotificationResponse response)
{
    if (!response.payload || response.payload->isEmpty())
        co_return false;
    // The typed text may arrive as the single input or under "reply" among the named inputs; the
    // second is consulted when the first is blank.
    QString reply = response.input.value_or(QString()).trimmed();
    if (reply.isEmpty())
        reply = response.inputs.value(QStringLiteral("reply")).trimmed();
    const QString action = response.actionId.value_or(QString());
    const QString payload = *response.payload;
    // Typed text alone marks a reply, whatever the action id says. The reply button without text
    // goes the same way, leaving the empty case to the actions object.
    if (action == QLatin1String("reply_message") || !reply.isEmpty()) {
        auto replying = m_actions.replyFromNotification(std::move(response));
        co_return co_await std::move(replying);
    }
    if (action == QLatin1String("accept_call")) {
        auto accepting = m_actions.acceptCallFromNotification(payload);
        co_return co_await std::move(accepting);
    }
    if (action == QLatin1String("decline_call")) {
        auto declining = m_actions.declineCallFromNotification(payload);
        co_return co_await std::move(declining);
    }
    if (action == QLatin1String("end_call")) {
        auto ending = m_actions.endCallFromNotification(payload);
        co_return co_await std::move(ending);
    }
    // The voice player's controls; each is taken, with or without a player.
    if (action.startsWith(QLatin1String("audio_"))) {
        VoicePlaybackController *player = m_context.deps.voicePlayback;
        if (!player)
            co_return true;
        // An "audio_" id that matches none of the branches does nothing and still counts as taken,
        // so it does not fall through to opening the payload. Exceptions other than StaleAnswer go
        // on to the caller.
        try {
            if (action == QLatin1String("audio_play_pause")) {
                auto toggling = player->togglePlayPause();
                co_await std::move(toggling);
            } else if (action == QLatin1String("audio_prev")) {
                auto stepping = player->playPrevious();
                co_await std::move(stepping);
            } else if (action == QLatin1String("audio_next")) {
                auto stepping = player->playNext();
                co_await std::move(stepping);
            } else if (action == QLatin1String("audio_seek_back")) {
                auto seeking = player->seekRelative(-std::chrono::seconds(15));
                co_await std::move(seeking);
            } else if (action == QLatin1String("audio_seek_forward")) {
                auto seeking = player->seekRelative(std::chrono::seconds(15));
                co_await std::move(seeking);
            }
        } catch (const StaleAnswer &) {
            // A newer start took over (or the player went): the action was
            // still taken.
        }
        co_return true;
    }
    // Reached by a tap without an action id and also by an id not recognised above; both open the
    // payload.
    auto opening = openNotificationPayload(payload);
    co_return co_await std::move(opening);
}

// Routes a payload by kind and returns true once the tap needs no further handling, which includes
// cases where no page appears. The text is held by value because it may have to be saved after an
// await. It can call itself with a smaller payload of kind "message" and a non-empty chat id,
// which goes straight to openChatFromPayload, so the nesting stops there.
QCoro::Task<bool> GateNotificationPayloads::openNotificationPayload(QString payloadText)
{
    QPointer<GateNotificationPayloads> self(this);
    try {
        if (!m_context.signedIn()) {
            auto saving = m_context.savePendingPayload(payloadText);
            co_await std::move(saving);
            co_return false;
        }
        const std::optional<Json> decoded = decodePayload(payloadText);
        if (!decoded)
            co_return false;
        const Json &payload = *decoded;
        const QString origin = m_context.apiOrigin();
        const std::optional<QString> kindField = readOptionalText(payload, {"kind"});
        // Either field marks a posts payload. An absent field is an empty optional, which compares
        // unequal to the text, so no separate presence test is needed.
        if (kindField == QStringLiteral("posts") || readOptionalText(payload, {"messageType"}) == QStringLiteral("posts")) {
            QUrl url(readText(payload, {"url"}));
            if (url.scheme().isEmpty())
                url = QUrl(QStringLiteral("https://") + siteWebHost()).resolved(url);
            std::optional<QString> ref = parsePostsLink(url);
            if (!ref && isPostsNotificationsLink(url))
                ref = QStringLiteral("notifications");
            if (!ref)
                co_return false;
            // Queued before the lock is tested, because openPendingPostsLink takes no argument and
            // works from what was queued. While the lock is not ready the payload is saved too and
            // the tap is reported as not opened.
            m_links.queuePostsLink(*ref);
            if (!m_context.appLockReady) {
                auto saving = m_context.savePendingPayload(payloadText);
                co_await std::move(saving);
                co_return false;
            }
            m_links.openPendingPostsLink();
            co_return true;
        }
        // A payload without a kind is treated as a message, so {"chatId":"7"} is enough to open
        // chat 7.
        const QString kind = kindField.value_or(QStringLiteral("message"));
        const QString chatId = payloadChatAndMessage(payload, origin).first;
        if (kind == QLatin1String("call")) {
            // The chat id found above replaces whatever callOf set, so a chat that is named only
            // in the link reaches the call as well.
            NotificationCall call = callOf(payload, {"from"}, false);
            call.chatId = chatId;
            // With no call going on, a payload with caller, chat and offer starts the incoming
            // call directly; without the offer, the session is asked for the pending one. If the
            // caller or chat is missing, nothing starts. Each of these ends counts as handled.
            if (m_context.session().callPhase() == CallPhase::idle) {
                const bool hasCaller = field(payload, "from") != nullptr;
                if (hasCaller && !chatId.isEmpty() && call.offer)
                    m_context.session().onIncomingCallOffer(call);
                else if (hasCaller && !chatId.isEmpty())
                    m_context.session().requestPendingOffer();
            } else {
                m_context.session().markCallConnected();
            }
            co_return true;
        }
        // A live-session payload with no chat id skips this block and ends at the link check
        // further down.
        if ((kind == QLatin1String("group_call_started") || kind == QLatin1String("channel_broadcast"))
            && !chatId.isEmpty()) {
            const bool group = kind == QLatin1String("group_call_started");
            const QString sessionId = group ? firstPayloadText(payload, {"groupCallId", "callId"})
                                            : readText(payload, {"broadcastId"});
            if (sessionId.isEmpty())
                co_return false;
            // An unknown chat is loaded once and then looked up again. A failed load is ignored
            // because the second lookup decides, but StaleAnswer is passed on, which skips that
            // lookup.
            ChatPtr chat = m_context.session().chatById(chatId);
            if (!chat) {
                try {
                    auto loading = m_context.session().loadChatInfo(chatId);
                    co_await std::move(loading);
                } catch (const StaleAnswer &) {
                    throw;
                } catch (const std::exception &) {
                }
                if (!self)
                    co_return false;
                chat = m_context.session().chatById(chatId);
            }
            // The chat's type has to agree with the kind, as the requests and routes below differ
            // between groups and channels. A group call that names a channel is refused.
            if (!chat || chat->type != (group ? QLatin1String("group") : QLatin1String("channel")))
                co_return false;
            // The notification may be older than the session it names, so the present state is
            // asked for. The page opens only if that state is running and has the same id: a
            // payload for "8" while "9" is active opens the chat instead.
            auto asking = group ? m_context.session().refreshGroupCall(chatId) : m_context.session().broadcastForChat(chatId);
            const std::optional<LiveSessionState> live = co_await std::move(asking);
            if (!self)
                co_return false;
            const QString wanted = group ? QStringLiteral("active") : QStringLiteral("live");
            if (live && live->status == wanted && live->id == sessionId) {
                Navigator *navigator = m_context.rootNavigator();
                if (!navigator) {
                    // The original text is saved, not a rebuilt one, so a later pass checks again
                    // whether the session is still running.
                    auto saving = m_context.savePendingPayload(payloadText);
                    co_await std::move(saving);
                    co_return false;
                }
                const QString route = group ? QStringLiteral("/group/") + chatId + QStringLiteral("/call/") + sessionId
                                            : QStringLiteral("/channel/") + chatId + QStringLiteral("/broadcast/") + sessionId;
                // The pages over the first are asked as the way back asks
                // them; one that keeps itself keeps the call's page out.
                QPointer<Navigator> root(navigator);
                auto popping = navigator->maybePopToFirst();
                if (!co_await std::move(popping) || !self || !root)
                    co_return true;
                const auto &build = group ? m_context.deps.buildGroupCallPage : m_context.deps.buildBroadcastPage;
                QWidget *page = build ? build(chatId, sessionId)
                                  : pushedPlaceholder(group ? QStringLiteral("GroupCallScreen")
                                                            : QStringLiteral("ChannelBroadcastScreen"),
                                                      group ? l10n::tr(QStringLiteral("Групповой звонок"))
                                                            : l10n::tr(QStringLiteral("Трансляция")));
                page->setProperty("source", QStringLiteral("notification"));
                page->setProperty("chatId", chatId);
                // Started without waiting, so the tap gets its answer now and this coroutine does
                // not stay suspended on the page.
                spawnDetached(m_context.awaitPage(page, route, [] {}));
                co_return true;
            }
            // The session has ended or been replaced, so the tap falls back to the chat. The new
            // payload carries no message id, and the chat opens without a target message.
            Json message{{"kind", "message"}, {"chatId", chatId.toStdString()}};
            auto opening = openNotificationPayload(QString::fromStdString(dumpJson(message)));
            co_return co_await std::move(opening);
        }
        if ((kind == QLatin1String("message") || kind == QLatin1String("support") || kind == QLatin1String("system"))
            && !chatId.isEmpty()) {
            auto opening = openChatFromPayload(payload, chatId, payloadText);
            co_return co_await std::move(opening);
        }
        const QString url = readText(payload, {"url"});
        // Serves kinds not handled above whose link still names a chat. For "/app?chat=42" the
        // origin is put in front and chat 42 opens. The text test needs "chat" to be the first
        // query item, so "/app?page=2&chat=42" does not match.
        if (url.contains(QLatin1String("?chat="))) {
            const QString link = url.startsWith(QLatin1String("http")) ? url : origin + url;
            const QString chat = QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("chat"), QUrl::FullyDecoded);
            if (!chat.isEmpty()) {
                Json message{{"kind", "message"}, {"chatId", chat.toStdString()}};
                auto opening = openNotificationPayload(QString::fromStdString(dumpJson(message)));
                co_return co_await std::move(opening);
            }
        }
        co_return false;
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Notification payload not opened: %1").arg(QString::fromUtf8(error.what())));
        co_return false;
    }
}

// Opens one chat, loading it if it is not listed. The navigator is looked up again after each
// stretch of awaiting, since the one seen at the start may be gone by then.
QCoro::Task<bool> GateNotificationPayloads::openChatFromPayload(Json payload, QString chatId, QString payloadText)
{
    QPointer<GateNotificationPayloads> self(this);
    if (!m_context.rootNavigator()) {
        auto saving = m_context.savePendingPayload(payloadText);
        co_await std::move(saving);
        co_return false;
    }
    const QString messageId = payloadChatAndMessage(payload, m_context.apiOrigin()).second;
    // The message is part of the key, so "7:31" and "7:32" are separate openings of chat 7, while
    // a payload without a message gives "7:".
    const QString key = chatId + QLatin1Char(':') + messageId;
    const Duration now = m_context.deps.clock.monotonic();
    // A repeated activation of the same notification opens the chat once.
    if (m_lastOpenedChatKey == key && m_lastOpenedChatAt && now - *m_lastOpenedChatAt < kRepeatedTap)
        co_return true;
    // Recorded before the load, so a second tap that comes while the chat is still loading is
    // caught too. With a 1200 ms window, a tap at 10.0 s blocks one at 11.1 s but not one at 11.2
    // s.
    m_lastOpenedChatKey = key;
    m_lastOpenedChatAt = now;

    // This id is let through without a chat object: it is not loaded, and it opens under the
    // general title if the session has no chat for it.
    const bool localNotes = chatId == QLatin1String("local_notes");
    if (!m_context.session().isInChatList(chatId) && !localNotes) {
        try {
            auto loading = m_context.session().loadChatInfo(chatId);
            co_await std::move(loading);
        } catch (const std::exception &) {
        }
        if (!self)
            co_return false;
    }
    const ChatPtr chat = m_context.session().chatById(chatId);
    const QString userId = m_context.session().currentUserId();
    // A banned chat is not opened, yet the tap counts as handled so that the caller does not try
    // another way.
    if (chat && chatIsBanned(*chat, userId))
        co_return true;
    if (!chat && !localNotes) {
        if (Navigator *navigator = m_context.rootNavigator())
            if (OverlayHost *host = OverlayHost::of(navigator))
                host->showSnack(l10n::tr(QStringLiteral("Не удалось открыть чат")));
        co_return true;
    }
    const QString payloadTitle = firstPayloadText(payload, {"title", "fromName", "chatTitle", "chatName"});
    QString title = chat ? chat->displayTitle(userId) : l10n::tr(QStringLiteral("Чат"));
    // A title decoded with the wrong code page: the payload's own is better.
    if (looksMisdecoded(title))
        title = payloadTitle.isEmpty() ? l10n::tr(QStringLiteral("Чат")) : payloadTitle;
    Navigator *navigator = m_context.rootNavigator();
    if (!navigator)
        co_return false;
    QPointer<Navigator> root(navigator);
    auto popping = navigator->maybePopToFirst();
    // False from the pop means that a page kept itself open. Together with a vanished gate or
    // navigator this ends the tap as handled, with nothing placed on top.
    if (!co_await std::move(popping) || !self || !root)
        co_return true;
    // With a main shell shown, the chat opens in its chats workspace.
    if (ChatOpenRequests *requests = ChatOpenRequests::of(&m_context.view); requests && requests->liveRequestHandlers() > 0) {
        // An empty message id is turned into no value, so the receiver can tell "open the chat"
        // from "go to this message".
        requests->open({.chatId = chatId,
                        .title = title,
                        .messageId = messageId.isEmpty() ? std::nullopt : std::optional(messageId)});
        co_return true;
    }
    auto *page = pushedPlaceholder(QStringLiteral("ChatDetailScreen"), title);
    page->setProperty("source", QStringLiteral("notification"));
    page->setProperty("chatId", chatId);
    if (!messageId.isEmpty())
        page->setProperty("messageId", messageId);
    spawnDetached(m_context.awaitPage(page, QStringLiteral("/chat/") + chatId, [] {}));
    co_return true;
}

// Kept call actions run before the kept payload, and the payload is read only after they finish. A
// failed read ends the pass quietly.
QCoro::Task<> GateNotificationPayloads::openPendingNotification()
{
    if (!m_context.signedIn())
        co_return;
    QPointer<GateNotificationPayloads> self(this);
    auto calls = m_actions.handlePendingCallActions();
    co_await std::move(calls);
    if (!self)
        co_return;
    std::optional<QString> pending;
    try {
        auto reading = m_context.session().takePendingSecret(QStringLiteral("pending_notification_payload"));
        pending = co_await std::move(reading);
    } catch (const std::exception &) {
        co_return;
    }
    // The same text is not opened twice in a row, which also stops an overlapping pass, because
    // the text is remembered before the opening is awaited.
    if (!self || !pending || pending->isEmpty() || pending == m_lastNotificationPayload)
        co_return;
    m_lastNotificationPayload = pending;
    auto opening = openNotificationPayload(*pending);
    const bool opened = co_await std::move(opening);
    // Forgotten again if it was not opened, for instance because it was saved once more for lack
    // of a navigator; otherwise the next pass would skip it as a repeat.
    if (self && !opened)
        self->m_lastNotificationPayload.reset();
}

} // namespace velmina
