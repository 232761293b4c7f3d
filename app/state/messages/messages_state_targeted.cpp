// One particular message brought into the store: the chat screen's jump to
// a message that is not loaded (older pages first, at most ten, then the
// page around it), and the sync of a message a push announced that the
// socket has not delivered. Every wait runs on the state's clock.

#include "state/messages/messages_state.h"
#include "state/session/session_state.h"

#include "state/chats/chats_state.h"
#include "storage/indexed_message_store.h"

#include <QtCore/QDebug>

namespace velmina {

namespace {

constexpr int kMaxOlderAttempts = 10;
constexpr int kMaxBusyPolls = 100;
constexpr Duration kBusyPoll = std::chrono::milliseconds(50);

bool present(const IndexedMessageStore &store, const QString &chatId, const QString &messageId)
{
    const MessagePtr stored = store.byId(messageId);
    return stored && stored->chatId == chatId;
}

int storedCount(const IndexedMessageStore &store, const QString &chatId)
{
    return static_cast<int>(store.messagesOf(chatId).size());
}

} // namespace

QCoro::Task<bool> MessagesState::ensureMessageLoaded(QString chatId, QString messageId)
{
    qDebug().noquote() << "AppState: ensureMessageLoaded called for chatId:" << chatId << ", messageId:" << messageId;
    IndexedMessageStore &store = state().messageStore();
    const bool already = present(store, chatId, messageId);
    qDebug().noquote() << "AppState: Message already exists:" << (already ? "true" : "false");
    if (already)
        co_return true;
    const WaitGuard noted = guard();
    try {
        for (int attempt = 0; attempt < kMaxOlderAttempts; ++attempt) {
            if (!hasMoreHistory(chatId))
                break;
            // A load of older pages already under way is waited for, not doubled.
            for (int poll = 0; poll < kMaxBusyPolls && isLoadingOlderMessages(chatId); ++poll) {
                QCoro::Task<> pause = clock().sleep(kBusyPoll);
                co_await noted.waitFor(std::move(pause));
            }
            const std::optional<QString> cursor = historyCursor(chatId);
            const int before = storedCount(store, chatId);
            QCoro::Task<> older = loadOlderMessages(chatId);
            co_await noted.waitFor(std::move(older));
            if (present(store, chatId, messageId))
                co_return true;
            if (historyCursor(chatId) == cursor && storedCount(store, chatId) == before)
                break; // nothing came: the history ends here for us
        }
        QCoro::Task<> around = syncChatMessages(chatId, messageId);
        co_await noted.waitFor(std::move(around));
        state().chats().bumpMessagesVersion();
        state().notifyListeners();
        co_return present(store, chatId, messageId);
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> MessagesState::syncSingleMessage(QString chatId, QString messageId, qint64 generation)
{
    if (state().isDisposed() || generation != state().sessionGeneration() || !state().sessionToken())
        co_return;
    const WaitGuard noted = guard();
    if (!state().session().hasMessage(chatId, messageId)) {
        if (!messageId.isEmpty()) {
            try {
                QCoro::Task<std::optional<Page>> request = loadMessagesPage(chatId, messageId, std::nullopt);
                const std::optional<Page> page = co_await noted.waitFor(std::move(request));
                if (page)
                    for (const MessagePtr &message : page->messages)
                        if (message->id == messageId || identityStringsOf(*message).contains(messageId)) {
                            state().chats().storeMessage(message);
                            break;
                        }
            } catch (const StaleAnswer &) {
                throw;
            } catch (...) {
                state().session().ensureSocketSoon();
            }
        } else {
            QCoro::Task<> newest = syncChatMessages(chatId);
            co_await noted.waitFor(std::move(newest));
        }
    }
    if (!state().chats().chatById(chatId)) {
        QCoro::Task<> reload = state().chats().refreshChats();
        co_await noted.waitFor(std::move(reload));
    }
}

} // namespace velmina
