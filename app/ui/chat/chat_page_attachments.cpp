// The attach menu and its choices that are not files: a poll (groups and
// channels), a checklist (private chats) and the current location, and the
// security check after a spam verdict (the sheet is opened by the page, its
// continue action checks the code through the shared state). Each flow
// notes the send target before it opens its sheet or page and sends only
// when the page still shows that account and chat: a sheet can stay open
// across an account switch, and its answer belongs to the chat it was
// opened in.

#include "ui/chat/chat_page_attachments.h"

#include "ui/chat/chat_snack.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "state/wait_guard.h"
#include "storage/local_chat_options.h"
#include "ui/chat/security_check_sheet_state.h"

namespace velmina {

ChatPageAttachments::ChatPageAttachments(AppState &state, Deps deps, Seams seams)
    : m_state(state), m_deps(std::move(deps)), m_seams(std::move(seams))
{
}

ChatPageAttachments::~ChatPageAttachments() { dispose(); }

// Called by the page and again by the destructor, so a second call has to do nothing.
void ChatPageAttachments::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // The waiting flows hold only weak pointers to this, so dropping the single owner makes their
    // expired() checks true when they resume.
    m_alive.reset();
}

void ChatPageAttachments::showSnack(ChatSnack snack)
{
    if (!m_disposed)
        m_seams.snack(snack);
}

// The end of the list is checked twice: now, because the new message's layout may move it, and
// again in the step, because the user may have scrolled up or changed chats before the layout ran.
void ChatPageAttachments::followSent(const ComposerSendSnapshot &snapshot)
{
    if (m_seams.atBottom())
        m_seams.afterLayout([this, snapshot] {
            if (!m_disposed && m_seams.sendTargetCurrent(snapshot) && m_seams.atBottom())
                m_seams.scrollToBottom();
        });
}

// Looked up afresh on each call, so the answer follows the page's chat; for an unlisted chat it is
// none, which makes both checks below false.
std::optional<QString> ChatPageAttachments::currentChatType() const
{
    const ChatPtr chat = m_state.chats().chatById(m_seams.chatId());
    return chat ? std::optional<QString>(chat->type) : std::nullopt;
}

bool ChatPageAttachments::canCreatePolls() const
{
    const std::optional<QString> type = currentChatType();
    return type && (*type == u"group" || *type == u"channel");
}

bool ChatPageAttachments::isPrivateChat() const
{
    const std::optional<QString> type = currentChatType();
    return type && *type == u"private";
}

// A group gets six entries ending in "poll", a private chat six ending in "checklist", and a chat
// that isn't listed just the five common ones.
QStringList ChatPageAttachments::attachMenuChoices() const
{
    QStringList choices{QStringLiteral("file"), QStringLiteral("photo"), QStringLiteral("video"),
                        QStringLiteral("camera"), QStringLiteral("location")};
    if (canCreatePolls())
        choices << QStringLiteral("poll");
    if (isPrivateChat())
        choices << QStringLiteral("checklist");
    return choices;
}

// Completes when the chosen flow does; a choice outside these names ends at once without a notice.
QCoro::Task<> ChatPageAttachments::runAttachChoice(QString choice)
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

QCoro::Task<> ChatPageAttachments::openPollCreator()
{
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    if (!canCreatePolls()) {
        showSnack({l10n::tr(QStringLiteral("Опросы доступны только в группах и каналах"))});
        co_return;
    }
    if (!m_deps.openPollSheet)
        co_return;
    // The weak pointer lives in the coroutine's frame, so it can be tested after the wait even
    // when this object is gone.
    const std::weak_ptr<bool> self = m_alive;
    auto sheet = m_deps.openPollSheet(m_seams.option(ChatOption::pollFromList));
    const std::optional<Json> poll = co_await std::move(sheet);
    // expired() has to stand first: the later test reads m_seams, a member that may no longer
    // exist.
    if (self.expired() || !poll || !m_seams.sendTargetCurrent(snapshot))
        co_return;
    auto send = sendPoll(snapshot, *poll);
    const std::optional<QString> error = co_await std::move(send);
    if (self.expired())
        co_return;
    // A refusal is told only in the chat it concerns; this also drops sendPoll's own text about a
    // changed chat, since the same condition fails here.
    if (error && m_seams.sendTargetCurrent(snapshot))
        showSnack({*error});
}

// Checks everything again instead of relying on openPollCreator, because the sheet was open in
// between and this method can also be called directly.
QCoro::Task<std::optional<QString>> ChatPageAttachments::sendPoll(ComposerSendSnapshot snapshot, Json poll)
{
    if (!m_seams.sendTargetCurrent(snapshot))
        co_return l10n::tr(QStringLiteral("Чат или аккаунт изменился"));
    const ChatPtr chat = m_state.chats().chatById(snapshot.lease.chatId);
    // canCreatePolls looks at the shown chat, which the check above has just matched to the
    // snapshot's. It is false for an unlisted chat, so the null record stops here, before
    // canSendToChat.
    if (!canCreatePolls() || !m_state.chats().canSendToChat(chat.get()))
        co_return l10n::tr(QStringLiteral("В этом чате нельзя отправить опрос"));
    // A poll that isn't an object becomes an empty one and is refused below for its missing
    // question.
    const Json map = poll.is_object() ? poll : Json::object();
    const Json *question = field(map, "question");
    const QString text = question ? textForm(*question).trimmed() : QString();
    // Blank options are dropped before they are counted: "Yes", " ", "No " leaves "Yes" and "No"
    // and passes, while "Yes", " " leaves one and is refused.
    Json choices = Json::array();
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
    // An end time that is missing, blank, not a string or not parseable leaves the key out, and
    // the poll still goes; a valid one is written again in the app's own ISO form.
    if (const Json *expires = field(map, "expiresAt"); expires && expires->is_string()) {
        const QString raw = toQString(expires->get<std::string>()).trimmed();
        if (const auto at = raw.isEmpty() ? std::nullopt : parseIsoDateTime(raw))
            sent["expiresAt"] = toStd(formatIsoDateTime(*at));
    }
    SendingState::SendOptions options;
    options.type = QStringLiteral("poll");
    options.poll = std::move(sent);
    const std::weak_ptr<bool> self = m_alive;
    auto send = m_state.sending().sendMessage(snapshot.lease.chatId, QString(), std::move(options));
    const std::optional<QString> error = co_await std::move(send);
    // expired() comes first again, as followSent and m_seams belong to this object; the error
    // itself is in the frame and can be returned either way.
    if (!self.expired() && !error && m_seams.sendTargetCurrent(snapshot))
        followSent(snapshot);
    co_return error;
}

QCoro::Task<> ChatPageAttachments::openChecklistCreator()
{
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    if (!isPrivateChat()) {
        showSnack({l10n::tr(QStringLiteral("Списки доступны только в личных чатах"))});
        co_return;
    }
    if (!m_deps.openChecklistSheet)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    auto sheet = m_deps.openChecklistSheet();
    const std::optional<Json> checklist = co_await std::move(sheet);
    if (self.expired() || !checklist || !m_seams.sendTargetCurrent(snapshot))
        co_return;
    // Items are trimmed but, unlike poll options, blank ones stay in the list handed to
    // sendChecklist; a missing title goes as an empty string.
    QStringList items;
    if (const Json *list = field(*checklist, "items"); list && list->is_array())
        for (const Json &item : *list)
            items << textForm(item).trimmed();
    const Json *title = field(*checklist, "title");
    auto send = m_state.sending().sendChecklist(snapshot.lease.chatId, items, title ? textForm(*title) : QString());
    const std::optional<QString> error = co_await std::move(send);
    // Once the page shows another chat or account, neither the error is told nor the list
    // scrolled.
    if (self.expired() || !m_seams.sendTargetCurrent(snapshot))
        co_return;
    if (error) {
        showSnack({*error});
        co_return;
    }
    followSent(snapshot);
}

QCoro::Task<> ChatPageAttachments::openLocationPicker()
{
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    if (!m_deps.openLocationPicker)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    auto page = m_deps.openLocationPicker();
    const std::optional<Json> picked = co_await std::move(page);
    if (self.expired() || !picked || !picked->is_object() || !m_seams.sendTargetCurrent(snapshot))
        co_return;
    const Json *lat = field(*picked, "lat");
    const Json *lng = field(*picked, "lng");
    const Json *address = field(*picked, "address");
    // All three values must be there with the right type, or nothing is sent and no notice
    // appears. Whole numbers count too: a lat of 55 goes as 55.0.
    if (!lat || !lat->is_number() || !lng || !lng->is_number() || !address || !address->is_string())
        co_return;
    // The reply the location answers is the one shown now, as for a text.
    const QString replyId = replyTargetId(m_seams.replyTo());
    auto send = m_state.sending().sendLocation(snapshot.lease.chatId, lat->get<double>(), lng->get<double>(),
                                               toQString(address->get<std::string>()),
                                               replyId.isEmpty() ? std::nullopt : std::optional<QString>(replyId));
    co_await std::move(send);
    // A failed send is silent; the reply it answered is done with either way.
    if (self.expired() || m_disposed || !m_seams.replyTo())
        co_return;
    m_seams.clearReply();
}

QCoro::Task<> ChatPageAttachments::showSecurityCheckSheet()
{
    if (m_disposed || !m_deps.openSecurityCheck)
        co_return;
    QCoro::Task<> sheet = m_deps.openSecurityCheck();
    co_await std::move(sheet);
}

// The sheet is held by a shared pointer through the wait, so it can be closed or updated even when
// this part is gone by then.
QCoro::Task<> ChatPageAttachments::submitSecurityCode(std::shared_ptr<SecurityCheckSheetState> sheet)
{
    // submitting() keeps a second press from sending another code while the first is being
    // checked.
    if (!sheet || sheet->isClosed() || sheet->submitting())
        co_return;
    const QString code = sheet->code().trimmed();
    if (code.isEmpty()) {
        sheet->setError(l10n::tr(QStringLiteral("Введите код с изображения.")));
        co_return;
    }
    sheet->setError(std::nullopt);
    // Set before the wait so that the guard above holds during it. Only a refusal takes it back;
    // the other ways out leave the sheet closed.
    sheet->setSubmitting(true);
    const std::weak_ptr<bool> self = m_alive;
    AppState &state = m_state;
    QCoro::Task<std::optional<QString>> solving = state.sending().solveCaptcha(code);
    std::optional<QString> refusal;
    // Just StaleAnswer is handled here; another exception leaves the coroutine with the sheet
    // still marked as submitting.
    try {
        refusal = co_await std::move(solving);
    } catch (const StaleAnswer &) {
        // The account moved on meanwhile: its check is over, unsaid.
        if (!sheet->isClosed())
            sheet->close();
        co_return;
    }
    // The user closed the sheet during the wait, so the result goes unsaid, a passed check
    // included.
    if (sheet->isClosed())
        co_return;
    if (!refusal) {
        sheet->close();
        // Closing the sheet needs nothing from this object, but the notice goes through m_seams,
        // so it is skipped once the part is gone or disposed.
        if (!self.expired() && !m_disposed)
            showSnack({.text = l10n::tr(QStringLiteral("Проверка пройдена. Сообщение можно отправить снова.")),
                       .replaceCurrent = true});
        co_return;
    }
    // After a refusal the sheet stays open for another try, with the reason shown and the field
    // emptied of the refused code.
    sheet->setSubmitting(false);
    sheet->setError(*refusal);
    sheet->setCode(QString());
}

} // namespace velmina
