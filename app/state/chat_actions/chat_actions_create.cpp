// New groups, channels and bots, and the private chat with a person.
//
// A creation form makes one key when it opens and sends it with every
// attempt: a server that made the chat but whose answer was lost finds it
// again by the key, so the one automatic resend cannot make a second chat.
// A bot's key is only trusted when the server says it can recover a bot
// creation; otherwise a lost answer is reported, never resent.

#include "state/chat_actions/chat_actions.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "models/administrative_ban_notice.h"
#include "state/chats/chats_state.h"
#include "utils/async.h"

namespace velmina {

namespace {

// Creates a chat from a filled form, and finds or makes the private chat with one person.
// createChat decides whether a bot's key may be kept, sends the form through sendCreateRequest
// once or twice, and merges the body of a good answer into the chat list. openPrivateChat looks
// through that list first, calls createPrivateChat when nothing matches, and then reads the list
// again, because that is where the new chat turns up. Waits go through a WaitGuard, and
// StaleAnswer is rethrown ahead of the catch-all handlers so that it never becomes an error text
// for the person.
QString notesForSelf() { return l10n::tr(QStringLiteral("Используйте «Заметки» для сообщений самому себе")); }
QString createFailed() { return QStringLiteral("Failed to create chat"); }

// Covers 400 to 499 inclusive. createChat passes 0 for an error without a status, so a lost
// connection falls outside the range just as a 502 does, and neither is taken for a refusal.
bool isClientError(int status) { return status >= 400 && status <= 499; }

Json createFields(const ChatActions::CreateChatRequest &request, bool withKey)
{
    Json fields = Json::object();
    fields["type"] = request.type.toStdString();
    fields["name"] = request.name.toStdString();
    // The field is left out altogether when there is no key, which is the state createChat leaves
    // a bot request in when recovery is not supported.
    if (withKey && request.creationKey)
        fields["creationKey"] = request.creationKey->toStdString();
    fields["description"] = request.description.toStdString();
    fields["handle"] = request.handle.toStdString();
    return fields;
}

// The fields as plain parts, then the picture.
std::shared_ptr<const MultipartForm> formOf(const Json &fields, const ChatAvatarUpload &avatar)
{
    // The file name and bytes of the picture are dereferenced without a check, so the caller has
    // to test avatar.usable() first, as sendCreateRequest does.
    auto form = std::make_shared<MultipartForm>();
    for (const auto &[key, value] : fields.items())
        form->parts.append({QByteArray::fromStdString(key), {}, {}, textForm(value).toUtf8()});
    form->parts.append({"avatar", avatar.fileName->toUtf8(), "application/octet-stream", *avatar.bytes});
    return form;
}

} // namespace

ChatActions::ChatActions(AppState &state) : StateArea(state) {}

ChatActions::~ChatActions() = default;

ChatPtr ChatActions::parse(const Json &map) const
{
    // The result can be null, and callers test for that before using it.
    return Chat::fromJson(map, state().currentUserId(), clock());
}

void ChatActions::setOpenChat(ChatPtr chat)
{
    m_openChat = std::move(chat);
    state().notifyListeners();
}

void ChatActions::forgetOpenChat(const QString &chatId)
{
    // Another chat that happens to be open stays open. Listeners are not told here; leaveChat
    // notifies them itself once the list has changed too.
    if (m_openChat && m_openChat->id == chatId)
        m_openChat.reset();
}

void ChatActions::clearAccount()
{
    m_openChat.reset();
    // One account's joins waiting for approval are not the next one's.
    m_pendingJoinRequests.clear();
}

QCoro::Task<bool> ChatActions::botRecoverySupported()
{
    const WaitGuard noted = guard();
    // Shared with the probe instead of being a plain local, since a probe that outlives the limit
    // still writes to it. It starts as false, so a failed or refused probe reads as "not
    // supported".
    auto supported = std::make_shared<bool>(false);
    // The probe waits through its own copy of the guard: past the limit it
    // runs on unawaited, after this frame has gone.
    const auto probe = [noted, supported, this]() -> QCoro::Task<> {
        const QString path = QStringLiteral("/mobile/chat-creation-capabilities");
        const HttpResult answer = co_await noted.waitFor(api().get(path));
        if (!answer.isResponse() || answer.response().status != 200)
            co_return;
        const Json &body = answer.response().body;
        // Only a number equal to 1 counts: true, "1" and 2 all leave the flag false, and so does a
        // body that is not an object.
        const Json *recovery = body.is_object() ? field(body, "botCreationRecovery") : nullptr;
        *supported = recovery && recovery->is_number() && recovery->get<double>() == 1.0;
    };
    const WaitResult waited = co_await noted.waitFor(waitAtMost(clock(), kBotProbeLimit, runOwned(probe)));
    co_return waited.completed() && *supported;
}

QCoro::Task<HttpResult> ChatActions::sendCreateRequest(CreateChatRequest request)
{
    const WaitGuard noted = guard();
    // Built afresh from the request on each call, so the first attempt and the resend carry the
    // same key and the same fields.
    const Json fields = createFields(request, true);
    const QString path = QStringLiteral("/chats");
    if (request.avatar.usable()) {
        std::shared_ptr<const MultipartForm> form = formOf(fields, request.avatar);
        co_return co_await noted.waitFor(api().postWithLongTimeout(path, form));
    }
    co_return co_await noted.waitFor(api().postJson(path, fields));
}

QCoro::Task<CreateChatResult> ChatActions::createChat(CreateChatRequest request)
{
    const WaitGuard noted = guard();
    const bool bot = request.type == u"bot";
    // Chats that are not bots skip the probe and keep their key. For a bot the key is dropped
    // before the first send, so the check for a missing key further down rules out a resend as
    // well.
    const bool recovery = bot && co_await noted.waitFor(botRecoverySupported());
    if (bot && !recovery)
        request.creationKey.reset();

    // Once the try block ends normally exactly one of these two is set, which is why the answer
    // can be dereferenced after the failure check without a test of its own.
    std::optional<HttpError> failure;
    std::optional<HttpResponse> answer;
    try {
        HttpResult sent = co_await noted.waitFor(sendCreateRequest(request));
        if (!sent.isResponse()) {
            const HttpError error = sent.error();
            const int status = error.status().value_or(0);
            // The outcome is unknown here, so the text asks the person to look for the bot first.
            // A timeout without a status (0) or a 502 ends here; a 409 is a plain refusal and goes
            // on to the ordinary failure below.
            if (bot && !recovery && !isClientError(status))
                co_return CreateChatResult{
                    .error = l10n::tr(QStringLiteral(
                        "Сервер не подтвердил создание бота. Проверьте его наличие через поиск и управление ботом. "
                        "Не повторяйте создание с другим айди, пока не проверен результат."))};
            // With a key, a 503 or a lost connection leads to one resend after the delay. A 422, a
            // cancelled request or a request without a key fails at once: repeating it would be
            // pointless, unwanted or able to create a duplicate.
            if (!request.creationKey || error.kind == HttpErrorKind::Cancel || isClientError(status)) {
                failure = error;
            } else {
                co_await noted.waitFor(clock().sleep(kCreateResendDelay));
                sent = co_await noted.waitFor(sendCreateRequest(request));
            }
        }
        if (!failure) {
            // Judges whichever attempt came last. A second error is final, as there is no loop
            // back to another resend.
            if (sent.isResponse())
                answer = sent.response();
            else
                failure = sent.error();
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return CreateChatResult{.error = describeRequestError(
                                       nullptr, l10n::tr(QStringLiteral(
                                                    "Не удалось создать чат. Проверьте данные и попробуйте ещё раз.")))};
    }
    if (failure)
        co_return CreateChatResult{
            .error = describeRequestError(
                *failure, l10n::tr(QStringLiteral("Не удалось создать чат. Проверьте данные и попробуйте ещё раз.")))};

    // A 200 with a null body is handled like a refusal, because there is no chat in it to merge.
    if (answer->status != 200 || answer->body.is_null()) {
        const std::optional<QString> error =
            answer->body.is_object() ? readOptionalText(answer->body, {"error"}) : std::nullopt;
        co_return CreateChatResult{.error = error.value_or(l10n::tr(QStringLiteral("Ошибка")))};
    }
    const Json body = answer->body.is_object() ? answer->body : Json::object();
    CreateChatResult result;
    // Read from the body before the copy below loses it. From here on the token travels in
    // result.botToken alone.
    result.botToken = readOptionalText(body, {"botToken"});
    const Json *recoveryState = field(body, "botCreationRecovery");
    const bool tokenUnavailable = bot && recoveryState && recoveryState->is_object() &&
                                  readText(*recoveryState, {"status"}) == u"token_unavailable";
    // The copy goes into the chat list, whose cache is saved just below, so the token and the
    // recovery state are removed first and do not end up stored with the chat.
    Json copy = body;
    copy.erase("botToken");
    copy.erase("botCreationRecovery");
    ChatsState &chats = state().chats();
    const ChatPtr listed = chats.mergeChatMap(copy);
    chats.scheduleChatsCacheSave();
    // Runs on its own: the form gets its result without waiting for the full list to reload.
    spawnDetached(chats.refreshChats());
    // When the merge yields no listed chat, the form still receives the server's map, without the
    // two erased fields.
    result.chat = listed ? listed->toJson() : copy;
    if (tokenUnavailable)
        result.notice = l10n::tr(QStringLiteral("Бот уже создан. Токен повторно получить не удалось. Откройте управление "
                                                "ботом и перевыпустите токен, если он вам нужен."));
    co_return result;
}

ChatPtr ChatActions::listedPrivateChatWith(const QString &userId) const
{
    // The first match wins, and participant entries may be null. The user's own id would match any
    // private chat that lists them as a participant, so openPrivateChat turns that id away before
    // asking.
    for (const ChatPtr &chat : state().chats().chats()) {
        if (chat->type != u"private")
            continue;
        for (const UserPtr &user : chat->participants)
            if (user && user->id == userId)
                return chat;
    }
    return nullptr;
}

QCoro::Task<OpenChatResult> ChatActions::openPrivateChat(QString userId)
{
    // A blank id and the user's own id get the hint about notes before any request is sent.
    if (userId.trimmed().isEmpty() || userId == state().currentUserId())
        co_return OpenChatResult{.error = notesForSelf()};
    const WaitGuard noted = guard();
    try {
        if (const ChatPtr listed = listedPrivateChatWith(userId); listed && !listed->id.isEmpty()) {
            // A banned chat is refused before setOpenChat, so the chat that was open until now
            // stays as it is.
            if (state().chats().isChatBanned(listed.get()))
                co_return OpenChatResult{.error = administrativeBanNoticeForChat(*listed, state().currentUserId()).message()};
            setOpenChat(listed);
            co_return OpenChatResult{.chatId = listed->id};
        }
        QStringList ids;
        ids << userId;
        co_await noted.waitFor(createPrivateChat(ids));
        // createPrivateChat returns an error text or nothing, not the chat, so its success is read
        // from the list it has just updated.
        if (const ChatPtr made = listedPrivateChatWith(userId); made && !made->id.isEmpty())
            co_return OpenChatResult{.chatId = made->id};
        co_return OpenChatResult{.error = createFailed()};
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return OpenChatResult{.error = describeRequestError(nullptr)};
    }
}

QCoro::Task<std::optional<QString>> ChatActions::createPrivateChat(QStringList userIds)
{
    const QString self = state().currentUserId();
    // An empty result of this method means success, and a text is the reason for failure. Ids are
    // trimmed for this comparison, so " 42 " is still recognised as user 42.
    for (const QString &id : userIds)
        if (!id.trimmed().isEmpty() && id.trimmed() == self)
            co_return notesForSelf();
    const QString type = QStringLiteral("private");
    const WaitGuard noted = guard();
    const ResultMap result = co_await noted.waitFor(api().createChat(userIds, type));
    if (!result.success()) {
        const std::optional<QString> error = readOptionalText(result.json(), {"error"});
        co_return error.value_or(createFailed());
    }
    const Json *map = field(result.json(), "chat");
    // The server reported success but sent no chat object, so the whole list is reloaded to pick
    // the new chat up, and the call still counts as successful.
    if (!map || !map->is_object()) {
        co_await noted.waitFor(state().chats().refreshChats());
        co_return std::nullopt;
    }
    const ChatPtr chat = parse(*map);
    if (!chat)
        co_return std::nullopt;
    ChatsState &chats = state().chats();
    // deleteChat marks an id as removed. A mark left from an earlier deletion is lifted before the
    // same chat is put back into the list.
    chats.unmarkRemoved(chat->id);
    if (chat->type == u"private")
        chats.addLocallyCreated(chat);
    chats.putChatFirst(chat);
    state().notifyListeners();
    co_return std::nullopt;
}

} // namespace velmina
