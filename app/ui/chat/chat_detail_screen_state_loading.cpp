// The first load of a chat: history, the empty-history retries, the bot
// information, the messages unread at opening and the first position.

#include "ui/chat/chat_detail_screen_state.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/messages/messages_state.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "state/session/session_state.h"
#include "ui/message_list/chat_viewport.h"
#include "utils/async.h"

#include <algorithm>

namespace velmina {
namespace {

// How long the page waits for the description of a chat it does not know.
constexpr Duration kChatInfoLimit = std::chrono::seconds(5);

QCoro::Task<> loadChatInfoOf(AppState &state, QString chatId)
{
    auto loading = state.chatActions().loadChatInfo(chatId);
    co_await std::move(loading);
}

// The chat's own theme comes when it comes; a failure leaves the app's.
QCoro::Task<> loadThemeOf(ChatWallpapers &wallpapers, QString chatId)
{
    try {
        auto loading = wallpapers.loadChatTheme(chatId);
        co_await std::move(loading);
    } catch (const std::exception &) {
    }
}

bool sentBy(const Message &message, const QString &userId)
{
    return message.sender && !userId.isEmpty() && message.sender->id == userId;
}

} // namespace

void ChatDetailScreenState::finishInitialLoad()
{
    if (!m_initialLoading)
        return;
    m_initialLoading = false;
    rebuild();
}

QCoro::Task<> ChatDetailScreenState::loadChatData(std::optional<SharedTask<bool>> showHistoryAfter)
{
    if (m_disposed)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    const Guard guard = noteGuard();
    const QString chatId = guard.chatId;
    const ChatPtr known = m_state.chats().chatById(chatId);
    // The list's claim of a last message, taken before the history: a page
    // refreshes the chat's preview, so an empty one would withdraw the
    // claim and end the retries after the first.
    const bool listedWithMessage = known && known->lastMessage;
    const qint64 unreadAtOpening =
        std::max(std::exchange(m_unreadAtAttach, std::nullopt).value_or(0), known ? known->unreadCount : 0);

    m_state.clearSendError();
    const bool wasOpen = m_state.openChatId() == chatId;
    m_state.messages().setActiveChat(chatId);
    const bool notes = chatId == ChatsState::kLocalNotesId;
    if (!notes) {
        // Making the chat open joins its room; a chat that was open already
        // is joined again, as a reload of the screen asks for.
        if (wasOpen && m_state.socket() && m_state.session().isSocketConnected())
            m_state.session().joinChatRoom(*m_state.socket(), chatId);
        spawnDetached(loadThemeOf(m_state.wallpapers(), chatId));
    }
    // A chat the list does not know (opened from a link or a search), or a
    // group or channel the user has not joined, is described by the server
    // first; a slow or failed answer leaves the page to the history.
    const bool groupOrChannel = known && (known->type == u"group" || known->type == u"channel");
    const bool describe = !notes && ((!known && !m_chatSnapshot) ||
                                     (groupOrChannel && !m_state.chats().isChatMember(known.get())));
    if (describe) {
        auto describing = waitAtMost(m_state.clock(), kChatInfoLimit, loadChatInfoOf(m_state, chatId));
        co_await std::move(describing);
        if (self.expired())
            co_return;
        if (!stillCurrent(guard)) {
            finishInitialLoad();
            co_return;
        }
    }

    bool failed = false;
    try {
        auto loading = m_state.messages().loadChatHistory(chatId, false, std::move(showHistoryAfter));
        co_await std::move(loading);
    } catch (const std::exception &) {
        failed = true;
    }
    if (self.expired() || !stillCurrent(guard))
        co_return;
    if (!failed && !m_state.messages().historyStatusOf(chatId))
        spawnDetached(retryEmptyHistory(chatId, guard.userId, listedWithMessage));
    finishInitialLoad();

    auto botInfo = loadBotInfo();
    co_await std::move(botInfo);
    if (self.expired() || !stillCurrent(guard) || !m_state.messages().hasLoadedHistory(chatId))
        co_return;
    markInitialUnread(unreadAtOpening);
    m_state.messages().markReadIfOpen(chatId);
    m_state.clearSendError();
    const QString initial = m_params.initialMessageId.value_or(QString()).trimmed();
    if (!initial.isEmpty()) {
        auto bringing = bringMessageIntoView(initial);
        co_await std::move(bringing);
    } else if (!m_holdScrollPosition && m_firstUnreadId && unreadAtOpening >= 3) {
        m_holdScrollPosition = true;
        m_jumpInProgress = true;
        m_jumpTargetId = m_firstUnreadId;
        rebuild();
        scheduleScrollToTarget();
    } else if (!m_holdScrollPosition) {
        scheduleScrollToBottom();
    }
}

QCoro::Task<> ChatDetailScreenState::retryEmptyHistory(QString chatId, QString userId, bool listedWithMessage)
{
    const std::weak_ptr<bool> self = m_alive;
    const std::weak_ptr<bool> stateAlive = m_state.aliveToken();
    const auto stillEmpty = [&] {
        return !self.expired() && !m_disposed && m_params.chatId == chatId && !stateAlive.expired() &&
               !m_state.isDisposed() && m_state.currentUserId() == userId && chatMessagesOf(m_state, chatId)->empty();
    };
    if (!listedWithMessage || chatId == ChatsState::kLocalNotesId)
        co_return;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!stillEmpty() || !m_state.messages().canShowChatMessages(chatId))
            co_return;
        auto waiting = m_state.clock().sleep(kEmptyHistoryStep * (attempt + 1));
        co_await std::move(waiting);
        if (!stillEmpty())
            co_return;
        auto loading = m_state.messages().loadChatHistory(chatId, true);
        co_await std::move(loading);
    }
}

QCoro::Task<> ChatDetailScreenState::loadBotInfo()
{
    if (m_disposed || m_params.chatId == ChatsState::kLocalNotesId)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    const Guard guard = noteGuard();
    const ChatPtr chat = m_state.chats().chatById(guard.chatId);
    const UserPtr bot = Chat::botPeerOf(chat.get(), guard.userId);
    if (!bot) {
        m_botInfoLoaded = true;
        m_isBotChat = false;
        m_botOwnedByMe = false;
        m_botStarted = true;
        m_botDescription.clear();
        rebuild();
        co_return;
    }
    bool owned = !guard.userId.isEmpty() && bot->botOwnerId == guard.userId;
    bool started = owned;
    // Held here: a range over `*chatMessagesOf(...)` would outlive the list.
    const auto messages = chatMessagesOf(m_state, guard.chatId);
    for (const MessagePtr &message : *messages)
        started = started || sentBy(*message, guard.userId);
    QString description = !bot->botDescription.value_or(QString()).isEmpty() ? *bot->botDescription
                                                                              : bot->bio.value_or(QString());
    // The server's own word on the bot wins over what the list carries.
    auto asking = m_state.chatActions().loadChatDetails(guard.chatId);
    const std::optional<Json> details = co_await std::move(asking);
    if (self.expired() || !stillCurrent(guard))
        co_return;
    if (const Json *interaction = details ? readObject(*details, {"botInteraction"}) : nullptr) {
        owned = readFlag(*interaction, {"isOwner"});
        started = readFlag(*interaction, {"started"}) || owned;
        if (const QString text = readText(*interaction, {"description"}); !text.isEmpty())
            description = text;
    }
    m_botInfoLoaded = true;
    m_isBotChat = true;
    m_botOwnedByMe = owned;
    m_botStarted = started;
    m_botDescription = description;
    rebuild();
}


void ChatDetailScreenState::markInitialUnread(qint64 unreadAtOpening)
{
    const QString userId = m_state.currentUserId();
    if (unreadAtOpening <= 0 || userId.isEmpty())
        return;
    const auto messages = chatMessagesOf(m_state, m_params.chatId);
    for (auto it = messages->rbegin(); it != messages->rend() && unreadAtOpening > 0; ++it) {
        const Message &message = **it;
        if (sentBy(message, userId) || message.id.isEmpty())
            continue;
        m_initialUnreadIds.insert(message.id);
        m_firstUnreadId = message.id;
        --unreadAtOpening;
    }
}

} // namespace velmina
