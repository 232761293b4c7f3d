/*
 * Decides whether an incoming message is told to the user and puts the notification together. The
 * tests that need no waiting come first, then the flash, then two waits, for the full-screen
 * answer and for the sender's picture. Everything on the desktop is reached through callbacks
 * given to setDesktop; an unset one skips its step, and without showMessage nothing is shown. The
 * picture is optional and its wait is bounded, so a slow download delays a notification but does
 * not prevent it.
 */
#include "state/notifications/message_notifications.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/chats/chats_state.h"
#include "state/previews/message_previews.h"
#include "utils/async.h"
#include "config/media_urls.h"

#include <QtCore/QUrl>

namespace velmina {

namespace {

// The fetch ends with the file or none; a failure, or an answer the state
// has moved on from, reads as none.
QCoro::Task<> fetchInto(WaitGuard noted, std::function<QCoro::Task<std::optional<QString>>(QString, HttpHeaders)> fetch,
                        QString url, HttpHeaders headers, std::shared_ptr<std::optional<QString>> into)
{
    // The result goes out through a shared pointer, which keeps its target alive should the fetch
    // outlast the caller's wait.
    try {
        auto task = fetch(std::move(url), std::move(headers));
        *into = co_await noted.waitFor(std::move(task));
    } catch (...) {
        // Failed or late: none.
    }
}

} // namespace

MessageNotifications::MessageNotifications(AppState &state)
    : StateArea(state)
    , m_quietHours(state.preferences())
    , m_choices(state.preferences())
{
}

int MessageNotifications::notificationIdFor(const QString &messageId)
{
    // The multiplication wraps modulo 2^32 on purpose. Clearing the top bit keeps the id from
    // being negative: "a" hashes to 0xe40c292c and returns 0x640c292c.
    std::uint32_t hash = 2166136261u;
    for (const char byte : messageId.toUtf8()) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 16777619u;
    }
    return static_cast<int>(hash & 0x7fffffffu);
}

QString MessageNotifications::messageNotificationChannel(bool sound)
{
    return QStringLiteral("velmina_messages_v4_") + (sound ? QStringLiteral("sound") : QStringLiteral("silent")) +
           QStringLiteral("_steady");
}

QString MessageNotifications::apiOrigin() const
{
    const QUrl base(api().baseUrl());
    // Scheme, host and port remain, which serves both as the base for relative avatar paths and
    // for the comparison that guards the token.
    return base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QCoro::Task<> MessageNotifications::showMessageNotification(MessagePtr message)
{
    if (!message)
        co_return;
    const QString me = state().currentUserId();
    const QString sender = message->sender ? message->sender->id : QString();
    if (sender.isEmpty() || me.isEmpty() || sender == me)
        co_return;
    // The limit is ten minutes in microseconds. A message exactly that old still passes, as does
    // one dated ahead of this clock, whose age is negative.
    if (clock().nowMicros() - message->createdAt.micros > kMaxAgeMicros)
        co_return;
    // A chat that is not known counts as not muted; the title then falls back to the sender's
    // name.
    const ChatPtr chat = state().chats().chatById(message->chatId);
    if (chat && chat->isMuted)
        co_return;
    if (m_quietHours.isQuietAt(clock().nowLocal()))
        co_return;
    // Read anew for each message, so a changed switch applies from the next one on.
    const AccountNotificationPreferences choices = m_choices.load(me);
    if (!choices.allEnabled)
        co_return;
    // Comes before the full-screen test, so the taskbar flashes even when the notification itself
    // is then held back.
    if (m_desktop.flashIfBackground)
        m_desktop.flashIfBackground();
    // Told only while the account it came for is still the one signed in:
    // the waits below (the full-screen test, the picture) can outlast a switch.
    const WaitGuard noted = guard();
    if (m_desktop.isFullScreenBusy) {
        auto asking = m_desktop.isFullScreenBusy();
        const bool busy = co_await noted.waitFor(std::move(asking));
        if (busy)
            co_return;
    }
    QString title;
    if (chat)
        title = state().chats().chatTitle(chat.get());
    else if (message->sender && !message->sender->username.isEmpty())
        title = message->sender->username;
    else
        title = l10n::tr(QStringLiteral("Velmina"));
    // Messages without an id would all hash to the same number, so each takes the next serial
    // instead.
    const int id = message->id.isEmpty() ? m_serial++ : notificationIdFor(message->id);
    const QString body = state().previews().messagePreview(message.get());
    const QString payload = QString::fromStdString(
        dumpJson(Json{{"kind", "message"}, {"chatId", message->chatId.toStdString()}, {"accountId", me.toStdString()}}));
    auto picturing = notificationImagePath(message);
    const std::optional<QString> imagePath = co_await noted.waitFor(std::move(picturing));
    if (!m_desktop.showMessage)
        co_return;
    MessageNotificationOptions options;
    options.imagePath = imagePath;
    options.payload = payload;
    // The body is passed on in full either way; this flag carries the user's preview choice to the
    // desktop.
    options.showPreview = choices.previewEnabled;
    // Recorded before the wait, so the entry stays even if showing fails.
    m_told.push_back({message->chatId, message->id});
    auto showing = m_desktop.showMessage(body, id, choices.soundEnabled, title, std::move(options));
    co_await noted.waitFor(std::move(showing));
}

void MessageNotifications::withdrawAccount(const QString &accountId)
{
    if (!accountId.isEmpty() && m_desktop.withdrawAccount)
        spawnDetached(m_desktop.withdrawAccount(accountId));
}

QCoro::Task<std::optional<QString>> MessageNotifications::notificationImagePath(MessagePtr message)
{
    const QString avatar = message && message->sender ? message->sender->avatar.value_or(QString()).trimmed() : QString();
    if (avatar.isEmpty() || !m_desktop.cachedFile)
        co_return std::nullopt;
    const QString origin = apiOrigin();
    const std::optional<QString> url = absoluteMediaUrl(origin, avatar);
    if (!url || url->isEmpty())
        co_return std::nullopt;
    // The account's bearer goes only to the service itself, never to a
    // picture hosted elsewhere.
    HttpHeaders headers;
    const QUrl target(*url);
    const QUrl service(origin);
    const std::optional<QString> &token = state().sessionToken();
    // Scheme, host and port must all match. Default ports are filled in first, so an https address
    // without a port equals one that names 443.
    if (token && !token->isEmpty() && target.scheme() == service.scheme() && target.host() == service.host() &&
        target.port(target.scheme() == u"https" ? 443 : 80) == service.port(service.scheme() == u"https" ? 443 : 80))
        setHeader(headers, "authorization", "Bearer " + token->toUtf8());
    const WaitGuard noted = guard();
    auto result = std::make_shared<std::optional<QString>>();
    QCoro::Task<> fetching = fetchInto(noted, m_desktop.cachedFile, *url, std::move(headers), result);
    QCoro::Task<WaitResult> waiting = waitAtMost(clock(), kPictureWait, std::move(fetching));
    const WaitResult waited = co_await noted.waitFor(std::move(waiting));
    // A timeout, a failed fetch and a missing file all end the same way, with a notification that
    // has no picture.
    if (!waited.completed() || !*result)
        co_return std::nullopt;
    // Only these endings are accepted, in any letter case: "A.JPG" passes and "a.webp" gives none.
    // The path returned keeps its own case.
    const QString lower = result->value().toLower();
    if (lower.endsWith(u".png") || lower.endsWith(u".jpg") || lower.endsWith(u".jpeg"))
        co_return *result;
    co_return std::nullopt;
}

} // namespace velmina
