// The opening of a chat: the room, the theme, the chat's description when
// the list does not know it, then the history part's first load, the bot
// information and the first position; the bot's start.

#include "ui/chat/chat_detail_screen_state.h"

#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/messages/messages_state.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "state/sending/sending_state.h"
#include "state/session/session_state.h"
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
        std::max(m_history.takeUnreadAtAttach().value_or(0), known ? known->unreadCount : 0);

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
            m_history.finishInitialLoad();
            co_return;
        }
    }

    auto loading = m_history.loadHistory(std::move(showHistoryAfter), listedWithMessage);
    co_await std::move(loading);
    if (self.expired() || !stillCurrent(guard))
        co_return;

    auto botInfo = loadBotInfo();
    co_await std::move(botInfo);
    if (self.expired() || !stillCurrent(guard) || !m_state.messages().hasLoadedHistory(chatId))
        co_return;
    m_history.markInitialUnread(unreadAtOpening);
    m_state.messages().markReadIfOpen(chatId);
    m_state.clearSendError();
    auto positioning = m_history.openAtFirstPosition(unreadAtOpening, m_params.initialMessageId.value_or(QString()));
    co_await std::move(positioning);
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


QCoro::Task<> ChatDetailScreenState::startBot()
{
    if (m_disposed || m_startingBot)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    m_startingBot = true;
    rebuild();
    Q_EMIT composerFocusRequested(false);
    closeComposerPanels();
    std::optional<QString> error;
    QCoro::Task<std::optional<QString>> sending =
        m_state.sending().sendTextMessage(m_params.chatId, QStringLiteral("/start"));
    error = co_await std::move(sending);
    if (self.expired() || m_disposed)
        co_return;
    m_startingBot = false;
    if (!error) {
        m_botStarted = true;
        rebuild();
        afterLayout([this] { m_history.scrollToBottom(true); });
        co_return;
    }
    rebuild();
    showSnack({.text = *error});
}

} // namespace velmina
