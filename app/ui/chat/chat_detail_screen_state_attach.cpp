// The attach menu's choices that are not files: a poll (groups and
// channels), a checklist (private chats) and the current location. Each
// flow notes the send target before it opens its sheet or page and sends
// only when the screen still shows that account and chat: a sheet can stay
// open across an account switch, and its answer belongs to the chat it was
// opened in.

#include "ui/chat/chat_detail_screen_state.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "storage/local_chat_options.h"

namespace velmina {

// Looks the chat up afresh on each call, so the answer follows the state. It is empty while the
// state holds no such chat, and then canCreatePolls() and isPrivateChat() are both false.
std::optional<QString> ChatDetailScreenState::currentChatType() const
{
    const ChatPtr chat = m_state.chats().chatById(m_params.chatId);
    return chat ? std::optional<QString>(chat->type) : std::nullopt;
}

bool ChatDetailScreenState::canCreatePolls() const
{
    const std::optional<QString> type = currentChatType();
    return type && (*type == u"group" || *type == u"channel");
}

bool ChatDetailScreenState::isPrivateChat() const
{
    const std::optional<QString> type = currentChatType();
    return type && *type == u"private";
}

// The strings must match the branches of runAttachChoice(). One type cannot pass both checks, so a
// group or channel gets six choices ending in "poll", a private chat six ending in "checklist",
// and a chat the state does not hold just the first five.
QStringList ChatDetailScreenState::attachMenuChoices() const
{
    QStringList choices{QStringLiteral("file"), QStringLiteral("photo"), QStringLiteral("video"),
                        QStringLiteral("camera"), QStringLiteral("location")};
    if (canCreatePolls())
        choices << QStringLiteral("poll");
    if (isPrivateChat())
        choices << QStringLiteral("checklist");
    return choices;
}

// Runs the flow for one menu string and finishes when that flow does. A string that matches no
// branch ends the task with nothing done.
QCoro::Task<> ChatDetailScreenState::runAttachChoice(QString choice)
{
    if (m_disposed)
        co_return;
    if (choice == u"photo") {
        auto flow = pickAndSendImage();
        co_await std::move(flow);
    } else if (choice == u"video") {
        auto flow = pickAndSendVideo();
        co_await std::move(flow);
    } else if (choice == u"file") {
        auto flow = pickAndSendFile();
        co_await std::move(flow);
    } else if (choice == u"poll") {
        auto flow = openPollCreator();
        co_await std::move(flow);
    } else if (choice == u"checklist") {
        auto flow = openChecklistCreator();
        co_await std::move(flow);
    } else if (choice == u"location") {
        auto flow = openLocationPicker();
        co_await std::move(flow);
    } else if (choice == u"camera") {
        auto flow = openCamera();
        co_await std::move(flow);
    }
}

QCoro::Task<> ChatDetailScreenState::openPollCreator()
{
    // Taken before the first await: a snapshot made after the sheet closes would name whatever
    // chat and account are current by then, and the later target check would prove nothing.
    const ComposerSendSnapshot snapshot = takeSendSnapshot();
    if (!canCreatePolls()) {
        showSnack({l10n::tr(QStringLiteral("Опросы доступны только в группах и каналах"))});
        co_return;
    }
    if (!m_deps.openPollSheet)
        co_return;
    // The screen can be destroyed while the sheet is open. This weak pointer lives in the
    // coroutine frame, so it can be tested without touching a member.
    const std::weak_ptr<bool> self = m_alive;
    auto sheet = m_deps.openPollSheet(readOption(ChatOption::pollFromList));
    const std::optional<Json> poll = co_await std::move(sheet);
    // The expired() test must stay first, because isSendTargetCurrent() reads members. An empty
    // poll means the sheet gave no answer, and the flow ends without a notice.
    if (self.expired() || !poll || !isSendTargetCurrent(snapshot))
        co_return;
    auto send = sendPoll(snapshot, *poll);
    const std::optional<QString> error = co_await std::move(send);
    if (self.expired())
        co_return;
    if (error && isSendTargetCurrent(snapshot))
        showSnack({*error});
}

// Validates and rebuilds the sheet's answer, then sends it. The result is empty on success and
// otherwise the text to show. Both arguments are taken by value so that the coroutine frame owns
// them across the await.
QCoro::Task<std::optional<QString>> ChatDetailScreenState::sendPoll(ComposerSendSnapshot snapshot, Json poll)
{
    if (!isSendTargetCurrent(snapshot))
        co_return l10n::tr(QStringLiteral("Чат или аккаунт изменился"));
    const ChatPtr chat = m_state.chats().chatById(snapshot.lease.chatId);
    // The right to send is checked now, since it may have changed while the sheet was open. A
    // missing chat already fails canCreatePolls(), so canSendToChat() is not reached with a null
    // pointer here.
    if (!canCreatePolls() || !m_state.chats().canSendToChat(chat.get()))
        co_return l10n::tr(QStringLiteral("В этом чате нельзя отправить опрос"));
    // An answer that is not an object is read as an empty one, so it ends at the
    // question-and-options error below instead of failing on a field lookup.
    const Json map = poll.is_object() ? poll : Json::object();
    const Json *question = field(map, "question");
    const QString text = question ? textForm(*question).trimmed() : QString();
    Json choices = Json::array();
    // Options are trimmed and blank ones dropped before they are counted. "Yes", " " and "No "
    // leave two and pass the check below; "Yes" and " " leave one and are refused. Duplicates are
    // kept and count separately.
    if (const Json *list = field(map, "options"); list && list->is_array())
        for (const Json &option : *list) {
            const QString value = textForm(option).trimmed();
            if (!value.isEmpty())
                choices.push_back(Json{{"text", toStd(value)}});
        }
    if (text.isEmpty() || choices.size() < 2)
        co_return l10n::tr(QStringLiteral("Введите вопрос и минимум 2 варианта"));
    Json sent{{"question", toStd(text)},
              {"options", std::move(choices)},
              {"anonymous", readFlag(map, {"anonymous"})},
              {"multipleChoice", readFlag(map, {"multipleChoice"})}};
    // The expiry is optional. A value that is not a string, is blank or cannot be parsed is left
    // out, and the poll still goes without it. A valid one is written again by
    // formatIsoDateTime(), so the sent form does not depend on the sheet's.
    if (const Json *expires = field(map, "expiresAt"); expires && expires->is_string()) {
        const QString raw = toQString(expires->get<std::string>()).trimmed();
        if (const auto at = raw.isEmpty() ? std::nullopt : parseIsoDateTime(raw))
            sent["expiresAt"] = toStd(formatIsoDateTime(*at));
    }
    SendingState::SendOptions options;
    options.type = QStringLiteral("poll");
    options.poll = std::move(sent);
    const std::weak_ptr<bool> self = m_alive;
    // The message text is empty because the question and options travel in options.poll.
    auto send = m_state.sending().sendMessage(snapshot.lease.chatId, QString(), std::move(options));
    const std::optional<QString> error = co_await std::move(send);
    // The position is tested now and once more after layout, so a reader who scrolls up in between
    // is not pulled back down.
    if (!self.expired() && !error && isSendTargetCurrent(snapshot) && m_history.isAtBottom())
        afterLayout([this, snapshot] {
            if (!m_disposed && isSendTargetCurrent(snapshot) && m_history.isAtBottom())
                m_history.scrollToBottom(true);
        });
    co_return error;
}

QCoro::Task<> ChatDetailScreenState::openChecklistCreator()
{
    // Same order as in openPollCreator(): snapshot first, then the type check, then the sheet.
    const ComposerSendSnapshot snapshot = takeSendSnapshot();
    if (!isPrivateChat()) {
        showSnack({l10n::tr(QStringLiteral("Списки доступны только в личных чатах"))});
        co_return;
    }
    if (!m_deps.openChecklistSheet)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    auto sheet = m_deps.openChecklistSheet();
    const std::optional<Json> checklist = co_await std::move(sheet);
    if (self.expired() || !checklist || !isSendTargetCurrent(snapshot))
        co_return;
    // Entries are trimmed but not filtered, so a blank one goes on as an empty string. A missing
    // or malformed list gives an empty one, and sendChecklist() gets that too.
    QStringList items;
    if (const Json *list = field(*checklist, "items"); list && list->is_array())
        for (const Json &item : *list)
            items << textForm(item).trimmed();
    const Json *title = field(*checklist, "title");
    auto send = m_state.sending().sendChecklist(snapshot.lease.chatId, items, title ? textForm(*title) : QString());
    const std::optional<QString> error = co_await std::move(send);
    // The outcome is shown only in the chat it belongs to; after a switch even an error is
    // dropped.
    if (self.expired() || !isSendTargetCurrent(snapshot))
        co_return;
    if (error) {
        showSnack({*error});
        co_return;
    }
    if (m_history.isAtBottom())
        afterLayout([this, snapshot] {
            if (!m_disposed && isSendTargetCurrent(snapshot) && m_history.isAtBottom())
                m_history.scrollToBottom(true);
        });
}

// Unlike the poll and the checklist, a location has no chat type check, so the menu offers it
// everywhere.
QCoro::Task<> ChatDetailScreenState::openLocationPicker()
{
    const ComposerSendSnapshot snapshot = takeSendSnapshot();
    if (!m_deps.openLocationPicker)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    auto page = m_deps.openLocationPicker();
    const std::optional<Json> picked = co_await std::move(page);
    if (self.expired() || !picked || !picked->is_object() || !isSendTargetCurrent(snapshot))
        co_return;
    const Json *lat = field(*picked, "lat");
    const Json *lng = field(*picked, "lng");
    const Json *address = field(*picked, "address");
    // Both coordinates must be numbers and the address a string, or nothing is sent. The type
    // tests come before the get() calls, which throw on a wrong type. An empty address string
    // passes.
    if (!lat || !lat->is_number() || !lng || !lng->is_number() || !address || !address->is_string())
        co_return;
    // The reply the location answers is the one shown now, as for a text.
    const QString replyId = replyIdOf(m_replyTo);
    auto send = m_state.sending().sendLocation(snapshot.lease.chatId, lat->get<double>(), lng->get<double>(),
                                               toQString(address->get<std::string>()),
                                               replyId.isEmpty() ? std::nullopt : std::optional<QString>(replyId));
    co_await std::move(send);
    // A failed send is silent; the reply it answered is done with either way.
    if (self.expired() || m_disposed || !m_replyTo)
        co_return;
    clearReply();
}

} // namespace velmina
