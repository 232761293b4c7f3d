// Operations of AppState that belong to other areas (session restore,
// stored sessions, accounts, restrictions, repair, chats, contacts, calls).
// Each does the least the session code needs from it; the comment on each
// names the area that replaces it.

#include "state/app_state.h"

#include "state/folders/chat_folders_state.h"
#include "state/notifications/message_notifications.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "state/settings/account_settings.h"
#include "state/settings/appearance_settings.h"
#include "storage/startup_snapshot_storage.h"
#include <QtCore/QDebug>

#include "state/chat_states/chat_states.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "state/messages/messages_state.h"
#include "state/sending/sending_state.h"
#include "storage/indexed_message_store.h"

#include "l10n/tr.h"
#include "storage/token_storage.h"
#include "api/velmina_api.h"
#include "utils/async.h"

#include <QtCore/QByteArray>
#include <stdexcept>

namespace velmina {

// The chats area owns the list; the session code calls it through here.
QCoro::Task<> AppState::refreshChats()
{
    // The coroutine's frame owns the task until the refresh ends, and an exception from it passes
    // on to whoever awaits this call.
    QCoro::Task<> run = m_chatsArea->refreshChats();
    co_await std::move(run);
}

bool AppState::isBlocked(const QString &userId) const
{
    return m_contactsArea->isBlocked(userId);
}

bool AppState::isChatOpen(const QString &chatId) const
{
    // The window must be visible as well: a chat left open behind another window does not count,
    // so callers that ask here before marking messages read leave it unread. An empty id is never
    // open.
    return m_appVisible && !chatId.isEmpty() && m_openChatId == chatId;
}

// The messages and sending areas own these; the session code calls them
// through here.
void AppState::flushPendingReadCursors()
{
    m_messagesArea->flushPendingReadCursors();
}

void AppState::markReadIfOpen(const QString &chatId)
{
    m_messagesArea->markReadIfOpen(chatId);
}

QCoro::Task<> AppState::refreshOpenChat()
{
    QCoro::Task<> run = m_messagesArea->refreshOpenChat();
    co_await std::move(run);
}

void AppState::syncChatMessages(const QString &chatId)
{
    // Returns at once while the sync runs on its own, so the caller learns neither when it ends
    // nor whether it worked.
    spawnDetached(m_messagesArea->syncChatMessages(chatId));
}

QCoro::Task<> AppState::flushOutbox()
{
    QCoro::Task<> run = m_sendingArea->flushOutbox();
    co_await std::move(run);
}

QCoro::Task<> AppState::restoreOutbox(qint64 generation)
{
    QCoro::Task<> run = m_sendingArea->restoreOutbox(generation);
    co_await std::move(run);
}

QCoro::Task<std::vector<Json>> AppState::loadLocalNotes()
{
    QCoro::Task<std::vector<MessagePtr>> read = m_sendingArea->localNotesStorage();
    // The notes keep the order the storage gave them, which matters because restoreAttempt takes
    // the last map of the result as the newest note.
    const std::vector<MessagePtr> notes = co_await std::move(read);
    std::vector<Json> maps;
    for (const MessagePtr &note : notes)
        maps.push_back(note->toJson());
    co_return maps;
}

void AppState::abortCaptchaCheck()
{
    m_sendingArea->abortCaptchaCheck();
}

void AppState::joinChatRoom(VelminaSocket &socket, const QString &chatId)
{
    // No acknowledgement is asked for, so a caller cannot tell whether the room was joined. The
    // socket comes by reference and must exist; onAppResumed calls this only after
    // isSocketConnected().
    socket.emitWithoutAck(QStringLiteral("join_chat"), Json{{"chatId", chatId.toStdString()}});
}

// The ids come by value because a coroutine may outlive its caller's variables: the copies live in
// its frame, where references could dangle after a suspension. They are then moved on, as nothing
// here reads them again.
QCoro::Task<> AppState::syncSingleMessage(QString chatId, QString messageId, qint64 generation)
{
    QCoro::Task<> run = m_messagesArea->syncSingleMessage(std::move(chatId), std::move(messageId), generation);
    co_await std::move(run);
}

void AppState::requestPendingOffer()
{
    // With no connection the request itself is not sent; this only starts connecting, detached, so
    // that the caller is not held up.
    if (isSocketConnected())
        m_socket->emitWithoutAck(QStringLiteral("get_pending_offer"));
    else
        spawnDetached(ensureSocketConnected());
}

// Filled in by the calls area.
QCoro::Task<> AppState::finishCall(QString, std::optional<QString>)
{
    co_return;
}

// Filled in by the notifications area.
void AppState::notifyMessageRead(const QString &, const QString &, const std::optional<QString> &) {}

// Filled in by the channel broadcasts area.
QCoro::Task<> AppState::broadcastForChat(QString)
{
    co_return;
}

// Not a coroutine itself: the area's task goes straight to the caller, who has to await or detach
// it. The other one-line forwards that return a task work the same way.
QCoro::Task<> AppState::refreshContacts(bool force)
{
    return m_contactsArea->refreshContacts(force);
}

QCoro::Task<> AppState::reloadContacts()
{
    return m_contactsArea->refreshContacts(false);
}

QCoro::Task<> AppState::loadBirthdays()
{
    return m_contactsArea->loadBirthdays();
}

QCoro::Task<> AppState::loadBlockedUsers()
{
    return m_contactsArea->loadBlockedUsers();
}

void AppState::scheduleChatSyncRetry()
{
    m_chatsArea->scheduleChatSyncRetry();
}

// The notes chat first in the list, with the newest note the restore read.
// Filled in by the local notes area: reading the notes themselves.
void AppState::insertLocalNotesChat()
{
    // A null message is passed when no note has been read yet. The message is set before the chat
    // is ensured, so the chat has its last message at hand when it enters the list.
    m_chatsArea->setLocalNotesLastMessage(m_localNotesLastMessage ? Message::fromJson(*m_localNotesLastMessage, m_deps.clock)
                                                                  : nullptr);
    m_chatsArea->ensureLocalNotesChat();
}

// The per-account records of the chats area, hidden messages and cleared
// histories first so that the cached chats are already filtered by them.
QCoro::Task<> AppState::restoreChatCaches()
{
    m_chatsArea->restoreHiddenMessages();
    m_chatsArea->restoreClearedHistory();
    m_chatsArea->restoreCachedChats();
    m_messagesArea->restorePendingReadChats();
    // Quiet hours are looked up by the current user's id, so m_currentUser must be settled before
    // this runs; restoreSession therefore calls it near its end.
    m_notificationsArea->quietHours().loadForAccount(currentUserId());
    QCoro::Task<> wallpapers = m_wallpapersArea->restoreChatWallpapers();
    co_await std::move(wallpapers);
}

// Filled in by the calls area: answering at once when the call rings.
void AppState::acceptCallFromNotification(const QString &caller, const QString &chatId,
                                          const std::optional<QString> &callSessionId)
{
    // The acceptance is noted before the offer is requested, so it is already in place when the
    // offer arrives. It carries the id of the user signed in now, which ties it to that account.
    m_pendingCallAccept = PendingCallAccept{currentUserId(), caller, chatId, callSessionId};
    requestPendingOffer();
}

QCoro::Task<std::optional<QString>> AppState::readPendingCallAccept()
{
    // Reading also deletes the stored value, so one acceptance is handed out once and a later
    // start does not answer the same call again.
    return takePendingSecret(QStringLiteral("pending_call_accept"));
}

QCoro::Task<std::optional<QString>> AppState::takePendingSecret(QString key)
{
    TokenStorage storage = tokenStorage();
    const std::optional<QString> payload = co_await storage.readValue(key);
    // An empty value counts as none and is left in the store; only a value that will be returned
    // is deleted.
    if (!payload || payload->isEmpty())
        co_return std::nullopt;
    // The deletion is awaited before the payload is handed over, so a caller never acts on a value
    // whose deletion is still running.
    co_await storage.deleteValue(key);
    co_return payload;
}

// The appearance area's, as the session code calls them.
void AppState::setAppearanceSettings(const Json &settings) { m_appearanceArea->setAppearanceSettings(settings); }

void AppState::applyServerSettings(const Json &settings, ServerSettingsFlags flags)
{
    // The flags are copied by name into the area's own type, which keeps the four booleans from
    // being mixed up. A flag added to ServerSettingsFlags has no effect there until it is listed
    // here too.
    m_appearanceArea->applyServerSettings(settings, {.applyTheme = flags.applyTheme,
                                                     .applyChatFont = flags.applyChatFont,
                                                     .applyAppFontScale = flags.applyAppFontScale,
                                                     .applyAppFontFamily = flags.applyAppFontFamily});
}

Json AppState::appearanceSettingsMap(const Json &settings) { return AppearanceSettings::appearanceSettingsMap(settings); }
QCoro::Task<> AppState::saveAppearanceLocally() { return m_appearanceArea->saveAppearanceLocally(); }
QCoro::Task<> AppState::loadThemeMode() { return m_appearanceArea->loadThemeMode(); }
QCoro::Task<> AppState::loadAutoDownloadSettings() { return m_accountSettingsArea->loadAutoDownloadSettings(); }
double AppState::chatFontPx() const { return m_appearanceArea->chatFontPx(); }
double AppState::appFontScale() const { return m_appearanceArea->appFontScale(); }
const QString &AppState::appFontFamily() const { return m_appearanceArea->appFontFamily(); }
const QString &AppState::messageBubbleStyle() const { return m_appearanceArea->messageBubbleStyle(); }
const Json &AppState::appearanceSettings() const { return m_appearanceArea->settings(); }

// Lays a possibly partial user over the signed-in one and returns the result without storing it. A
// current map of {id, a: 1, b: 2} and a value of {id, b: 3} merge into {id, a: 1, b: 3}, so fields
// the value leaves out survive.
UserPtr AppState::mergeCurrentUser(const Json &value) const
{
    UserPtr user = User::fromAny(value);
    // Merging makes sense only for the same account. In the other cases the parsed value goes back
    // as it is, which may be null.
    if (!user || !m_currentUser || user->id != m_currentUser->id || !value.is_object())
        return user;
    Json merged = m_currentUser->toJson();
    for (const auto &[key, entry] : value.items())
        merged[key] = entry;
    // The loop above has already replaced the whole settings entry. It is built again here from
    // the current settings, otherwise a value with a single changed setting would drop the rest.
    if (const Json *settings = readObject(value, {"settings"}))
        merged["settings"] = mergeSettingsMaps(m_currentUser->settings.value_or(Json::object()), *settings);
    return User::fromJson(merged);
}

void AppState::replaceCurrentUser(UserPtr user)
{
    // Only swaps the data of the account already signed in. A late answer for another account, or
    // one that arrives after sign-out, is dropped, so this can never sign anyone in.
    if (!user || !m_currentUser || user->id != m_currentUser->id)
        return;
    m_currentUser = std::move(user);
}

QCoro::Task<> AppState::writeLegacyValue(QString key, QString value)
{
    StartupSnapshotStorage store = StartupSnapshotStorage::legacy(m_deps.vault);
    // This copy is a backup, so a slow or failing vault costs the caller at most three seconds and
    // a debug line, never an exception.
    QCoro::Task<WaitResult> limited = waitAtMost(m_deps.clock, std::chrono::seconds(3), store.write(key, value));
    const WaitResult written = co_await std::move(limited);
    if (written.completed())
        co_return;
    // A wait that neither completed nor carries an error ran out of time, so that is the default
    // reason; a stored error replaces it below.
    QString why = QStringLiteral("timed out");
    if (written.error) {
        try {
            // An exception_ptr cannot be read directly; throwing it again here is the way to get
            // at its text.
            std::rethrow_exception(written.error);
        } catch (const std::exception &error) {
            why = QString::fromUtf8(error.what());
        } catch (...) {
            why = QStringLiteral("unknown error");
        }
    }
    // Only the key and the reason are logged, not the value. Both go into one arg() call, so a
    // percent sign inside the reason is not taken for a placeholder.
    qDebug().noquote() << QStringLiteral("SecureStorage appearance backup unavailable for \"%1\": %2").arg(key, why);
}

void AppState::adoptSelectedAppIcon(const QString &id)
{
    saveSelectedAppIcon(id);
    m_selectedAppIcon = id;
}

// The signed-in user into its two stored copies and its saved account.
QCoro::Task<> AppState::cacheCurrentUser()
{
    if (!m_currentUser)
        co_return;
    const UserPtr user = m_currentUser;
    const QString text = QString::fromStdString(dumpJson(user->toJson()));
    // Without an access token there is no account entry to fill, so only the two stored copies are
    // written.
    if (m_accessToken)
        putSavedAccount(user->id, {user, *m_accessToken, m_refreshToken});
    TokenStorage storage = tokenStorage();
    // Both copies get the same text. restoreSession falls back to cached_user_json only when the
    // legacy copy is missing, so a difference between them could bring an old user back.
    std::vector<QCoro::Task<>> writes;
    writes.push_back(storage.writeValue(QStringLiteral("cached_user_json"), text));
    writes.push_back(writeLegacyUser(text));
    QCoro::Task<> both = whenAll(std::move(writes));
    co_await std::move(both);
}

QCoro::Task<> AppState::loadChatFolders()
{
    return m_foldersArea->loadChatFolders();
}

void AppState::onNotificationCallAction(const QString &actionId)
{
    // Any other action id is ignored. Both calls are detached, because a notification handler has
    // nothing to await them with.
    if (actionId == QLatin1String("end_call"))
        spawnDetached(endCallFromScreen());
    else if (actionId == QLatin1String("decline_call"))
        spawnDetached(declineRingingCall());
}

} // namespace velmina
