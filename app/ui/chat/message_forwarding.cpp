/*
 * Gathers the messages to forward and hands them to the chat the person picks. Two free functions
 * turn a menu message or a set of selected ids into an ordered list from the loaded messages,
 * without touching the page. The class feeds that list to forward(), which suspends on the picker
 * and then checks that page, account and source chat are unchanged. Only after that does it end
 * the selection and fill this page's draft or ask the hook to open another chat.
 */
#include "ui/chat/message_forwarding.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/message_list_items.h"

#include <algorithm>

namespace velmina {

std::vector<MessagePtr> forwardedFromMenu(const MessagePtr &message, const std::vector<MessagePtr> &loaded)
{
    if (!message)
        return {};
    const QString group = messageMediaGroupId(*message);
    if (group.isEmpty())
        return {message};
    const QString sender = messageSenderId(*message);
    std::vector<MessagePtr> album;
    // The group id alone does not decide: the sender must match too, so equal ids from two senders
    // stay apart.
    for (const MessagePtr &other : loaded)
        if (other && messageMediaGroupId(*other) == group && messageSenderId(*other) == sender)
            album.push_back(other);
    // A picture without an index counts as 0 and equal ones keep their loaded order: indexes 2,
    // none, 1 come out as none, 1, 2.
    std::stable_sort(album.begin(), album.end(), [](const MessagePtr &a, const MessagePtr &b) {
        return mediaGroupIndex(*a).value_or(0) < mediaGroupIndex(*b).value_or(0);
    });
    if (album.size() > std::size_t(kForwardLimit))
        album.resize(std::size_t(kForwardLimit));
    // The album is empty when the message itself is not among the loaded ones; it then goes alone,
    // so the result always holds at least one message.
    return album.empty() ? std::vector<MessagePtr>{message} : album;
}

SelectionForward forwardedFromSelection(const QSet<QString> &ids, const std::vector<MessagePtr> &loaded)
{
    SelectionForward out;
    // Too many are refused as a whole, not cut, unlike the menu's album.
    if (ids.size() > kForwardLimit) {
        out.refusal = l10n::tr(QStringLiteral("Можно переслать не более 10 сообщений за раз"));
        return out;
    }
    for (const MessagePtr &message : loaded)
        if (message && ids.contains(message->id))
            out.messages.push_back(message);
    // Oldest first; every stored message has its creation time.
    std::stable_sort(out.messages.begin(), out.messages.end(),
                     [](const MessagePtr &a, const MessagePtr &b) { return a->createdAt < b->createdAt; });
    // Three ids with two messages found give a refusal and an empty list, so a caller never
    // forwards part of a selection.
    if (out.messages.size() < std::size_t(ids.size())) {
        out.refusal = l10n::tr(QStringLiteral("Не удалось подготовить все выбранные сообщения"));
        out.messages.clear();
    }
    return out;
}

MessageForwarding::MessageForwarding(AppState &state, ChatDetailScreenState &screen, QWidget *view, Hooks hooks)
    : QObject(view), m_state(state), m_screen(screen), m_view(view), m_hooks(std::move(hooks))
{
}

std::vector<MessagePtr> MessageForwarding::loaded() const
{
    const auto messages = chatMessagesOf(m_state, m_screen.chatId());
    return messages ? *messages : std::vector<MessagePtr>();
}

QCoro::Task<> MessageForwarding::forwardFromMenu(MessagePtr message)
{
    if (!message)
        co_return;
    co_await forward(forwardedFromMenu(message, loaded()));
}

QCoro::Task<> MessageForwarding::forwardSelected()
{
    const QSet<QString> ids = m_screen.messageSelection().ids();
    if (ids.isEmpty())
        co_return;
    const SelectionForward chosen = forwardedFromSelection(ids, loaded());
    if (chosen.refusal) {
        if (m_hooks.snack)
            m_hooks.snack(*chosen.refusal);
        co_return;
    }
    co_await forward(chosen.messages);
}

QCoro::Task<> MessageForwarding::forward(std::vector<MessagePtr> messages)
{
    if (messages.empty())
        co_return;
    // Noted before the picker opens, to be compared once it returns.
    const QPointer<MessageForwarding> self(this);
    const QString account = m_state.currentUserId();
    const QString source = m_screen.chatId();
    std::optional<ForwardSelection> selection;
    if (m_hooks.pick)
        selection = co_await m_hooks.pick(source, int(messages.size()));
    else
        selection = co_await showForwardChatPicker(m_view, ForwardPickerServices::of(m_state), source,
                                                   int(messages.size()));
    // A gone page, another account or another chat drop the choice.
    if (!self || !m_view || !m_screen.isMounted() || m_state.currentUserId() != account
        || m_screen.chatId() != source || !selection || selection->chatIds.isEmpty())
        co_return;
    // Only the first picked chat is used; the check above ensures there is one.
    const QString target = selection->chatIds.first();
    const ChatPtr chat = m_state.chats().chatById(target);
    // Notes are accepted without a chat record, so `chat` may be null from here on and the title
    // is then empty.
    const bool notes = target == QLatin1String("local_notes");
    if (!notes && (!chat || !m_state.chats().canSendToChat(chat.get()))) {
        if (m_hooks.snack)
            m_hooks.snack(l10n::tr(QStringLiteral("В этот чат нельзя отправить сообщение")));
        co_return;
    }
    // Ended only once the target is accepted: a dismissed picker or a refused chat leaves the
    // selection as it was.
    m_screen.messageSelection().end();
    if (target == source) {
        // The reply is dropped before the forward draft opens, and the comment lands in the
        // composer as text still to be sent.
        m_screen.setReplyTo(std::nullopt);
        m_screen.openForwardDraft(messages);
        m_screen.composer().setText(selection->comment);
        co_return;
    }
    if (m_hooks.openChat)
        m_hooks.openChat(target, chat ? m_state.chats().chatTitle(chat.get()) : QString(), std::move(messages),
                         selection->comment);
}

} // namespace velmina
