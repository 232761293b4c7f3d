// Edits of own messages (text, or the media file of a media message) and
// forwards of one message into a chat or into the local notes. A forward
// names the first author and the first text, so a forward of a forward
// still points at where the message began.

#include "state/messages/messages_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "models/message_markup.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "storage/indexed_message_store.h"
#include "utils/message_read_cursor.h"

#include <QtCore/QRegularExpression>

namespace velmina {

namespace {

QString actionFailed() { return l10n::tr(QStringLiteral("Не удалось выполнить действие. Повторите попытку.")); }

// A user entry's id: a map's "_id", else its "id", else the value itself.
QString userEntryId(const Json *entry)
{
    if (!entry)
        return {};
    if (entry->is_object())
        return idToString(field(*entry, {"_id", "id"}));
    return idToString(entry);
}

// A bare id carries no name, so only a map can give one; anything else yields an empty string.
QString usernameOf(const Json *entry)
{
    return entry && entry->is_object() ? readText(*entry, {"username"}) : QString();
}

// Accepts objects only: an absent field, null, text or an array all give none. The result is a
// copy, so changing it leaves the message as it was.
std::optional<Json> mapCopy(const Json &message, const char *key)
{
    const Json *value = field(message, key);
    return value && value->is_object() ? std::optional<Json>(*value) : std::nullopt;
}

// A number cut to an integer; any other value read as text and parsed.
std::optional<qint64> integerOf(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    // The cast cuts toward zero: 12.9 becomes 12 and -3.7 becomes -3.
    if (value->is_number())
        return static_cast<qint64>(value->get<double>());
    bool ok = false;
    // Text must be a whole integer after trimming: " 30 " gives 30, while "30.5" or "30s" gives
    // none.
    const qint64 parsed = textForm(*value).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

// Keeps absent and empty apart: a missing or null field gives none, an empty string stays an empty
// text.
std::optional<QString> textOf(const Json &message, const char *key)
{
    const Json *value = field(message, key);
    if (!value || value->is_null())
        return std::nullopt;
    return textForm(*value);
}

} // namespace

// Picks the message type from the file's ending, in lower case. A given file name decides alone,
// even when the URL ends differently; the URL is used only without a name.
QString MessagesState::editedMediaType(const std::optional<QString> &fileName, const QString &fileUrl)
{
    const QString name = (fileName ? *fileName : fileUrl).toLower();
    for (const char *ending : {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp"})
        if (name.endsWith(QLatin1String(ending)))
            return QStringLiteral("image");
    // Only the video endings may be followed by ? or #, so "clip.mp4?t=5" is a video. The
    // expression is static and therefore built once.
    static const QRegularExpression video(
        QStringLiteral(R"(\.(mp4|webm|mov|m4v|mkv|avi|wmv|3gp|3gpp|3g2|ts|m2ts|mpg|mpeg|ogv)($|[?#]))"));
    if (video.match(name).hasMatch())
        return QStringLiteral("video");
    for (const char *ending : {".mp3", ".wav", ".ogg", ".aac", ".m4a"})
        if (name.endsWith(QLatin1String(ending)))
            return QStringLiteral("audio");
    // Any ending not listed above, or no ending at all, makes it a plain file.
    return QStringLiteral("file");
}

// A text-only edit. The chat id comes from the stored copy, because it decides between the local
// notes and the server; for a message not in the store it is empty.
QCoro::Task<std::optional<QString>> MessagesState::editMessage(QString messageId, QString content)
{
    const MessagePtr stored = state().messageStore().byId(messageId);
    QCoro::Task<std::optional<QString>> editing =
        editMessageMedia(stored ? stored->chatId : QString(), messageId, content);
    co_return co_await std::move(editing);
}

// Edits a message in the local notes or on the server. Returns a text to show on failure, and none
// on success or when the answer no longer matters, for instance after an account change.
QCoro::Task<std::optional<QString>> MessagesState::editMessageMedia(QString chatId, QString messageId,
                                                                    std::optional<QString> content,
                                                                    std::optional<QString> fileName,
                                                                    std::optional<QString> fileUrl)
{
    // Normalised once before the paths part, so the server request and the local copies carry the
    // same text.
    if (content)
        content = MessageMarkup::normalizeText(*content);
    // The type follows a new file URL only; a new file name alone leaves the message's type as it
    // is.
    const std::optional<QString> type =
        fileUrl ? std::optional<QString>(editedMediaType(fileName, *fileUrl)) : std::nullopt;
    // Messages are shared and immutable, so an edit makes a new object with only the given fields
    // replaced. The new address is also what makes ChatMessageView convert this message again.
    const auto edited = [&](const MessagePtr &message) {
        Message copy = *message;
        if (content)
            copy.content = content;
        if (fileUrl)
            copy.fileUrl = fileUrl;
        if (fileName)
            copy.fileName = fileName;
        if (type)
            copy.type = *type;
        copy.isEdited = true;
        // The copy starts with empty presentations instead of taking over those of the message
        // before the edit.
        copy.presentations = {};
        return Message::make(std::move(copy));
    };

    if (isLocalNotesChatId(chatId)) {
        const QString userId = state().currentUserId();
        if (userId.isEmpty())
            co_return l10n::tr(QStringLiteral("Нет активного аккаунта"));
        // Taken before the first wait, so that every later check compares with the session in
        // which the edit began.
        const SessionStamp stamp = this->stamp();
        try {
            QCoro::Task<std::vector<MessagePtr>> reading = state().sending().localNotesStorage(userId);
            std::vector<MessagePtr> notes = co_await std::move(reading);
            // The account changed while the notes were read, so they are neither edited nor
            // written back.
            if (!stillCurrent(stamp))
                co_return std::nullopt;
            auto found = std::find_if(notes.begin(), notes.end(),
                                      [&](const MessagePtr &note) { return note && note->id == messageId; });
            if (found == notes.end())
                co_return std::nullopt; // deleted meanwhile
            *found = edited(*found);
            // The whole list is written back, not just the edited note, and under the user id read
            // at the start.
            QCoro::Task<> writing = state().sending().writeLocalNotes(notes, userId);
            co_await std::move(writing);
            if (!stillCurrent(stamp))
                co_return std::nullopt;
            // Brings the written notes back into memory. It must follow the write, or the reload
            // would read the text from before the edit.
            QCoro::Task<std::optional<int>> reloading = state().sending().reloadLocalNotes();
            co_await std::move(reloading);
        } catch (...) {
            co_return actionFailed();
        }
        // The version is bumped before the listeners are told, so a rebuild they trigger does not
        // meet the old key in the message view.
        if (stillCurrent(stamp)) {
            state().chats().bumpMessagesVersion({chatId});
            state().notifyListeners();
        }
        co_return std::nullopt;
    }

    const SessionStamp stamp = this->stamp();
    ResultMap answer;
    try {
        QCoro::Task<ResultMap> request = api().editMessage(messageId, content, fileName, fileUrl);
        answer = co_await std::move(request);
    } catch (...) {
        co_return actionFailed();
    }
    // The server's own error text is preferred; the general one is used only when that is empty.
    if (!answer.success()) {
        const QString error = answer.error();
        co_return error.isEmpty() ? l10n::tr(QStringLiteral("Ошибка редактирования")) : error;
    }
    // The server has taken the edit, but the store may by now belong to another session, so it is
    // left alone and no error is shown.
    if (!stillCurrent(stamp))
        co_return std::nullopt;
    // Every stored copy of the message takes the edit; the server's echo is not used.
    IndexedMessageStore &store = state().messageStore();
    QSet<QString> chats;
    for (qsizetype i = 0; i < store.length(); ++i) {
        const MessagePtr &message = store[i];
        if (message && message->id == messageId) {
            chats.insert(message->chatId);
            // The chat id is noted before this call, since the message may be a reference into the
            // very slot being replaced.
            store.set(i, edited(message));
        }
    }
    // With no stored copy there is no version to bump, yet the listeners are still notified.
    if (!chats.isEmpty())
        state().chats().bumpMessagesVersion(chats);
    state().notifyListeners();
    co_return std::nullopt;
}

// Sends one message on to a chat through the server, or saves it as a local note. The comment
// becomes the new message's own text, while the original text travels in forwardedContent. Returns
// none on success, otherwise the text to show.
QCoro::Task<std::optional<QString>> MessagesState::forwardMessage(QString comment, Json message, QString targetChatId)
{
    // Trimmed and lowered for the comparison only, so " System " is refused as well.
    const QString kind = readText(message, {"type"}).trimmed().toLower();
    if (kind == u"system" || kind == u"call_log")
        co_return l10n::tr(QStringLiteral("Системные сообщения нельзя пересылать"));

    // The forwarded fields.
    const Json *forwardedFrom = field(message, "forwardedFrom");
    const Json *sender = field(message, "sender");
    // An origin counts only when it yields an id. If A wrote the message and B forwarded it, the
    // author stays A; without an origin it is the sender.
    const bool hasOrigin = forwardedFrom && !forwardedFrom->is_null() && !userEntryId(forwardedFrom).isEmpty();
    const QString author = hasOrigin ? userEntryId(forwardedFrom) : userEntryId(sender);
    const QString authorName = forwardedFrom && forwardedFrom->is_object() ? usernameOf(forwardedFrom) : usernameOf(sender);
    const QString earlierText = readText(message, {"forwardedContent"});
    // An earlier forwarded text of nothing but spaces counts as absent, and the message's own
    // content is used instead.
    const QString forwardedText =
        !earlierText.trimmed().isEmpty() ? earlierText : readText(message, {"content"});
    const QString sourceId = idToString(field(message, {"_id", "id"}));
    std::optional<std::vector<double>> waveform;
    // Entries that are not numbers are skipped. An empty array still gives a present but empty
    // waveform, while a missing field gives none.
    if (const Json *levels = field(message, "waveform"); levels && levels->is_array()) {
        waveform.emplace();
        for (const Json &level : *levels)
            if (level.is_number())
                waveform->push_back(level.get<double>());
    }
    const std::optional<Json> poll = mapCopy(message, "poll");
    const std::optional<Json> checklist = mapCopy(message, "checklist");
    const std::optional<Json> location = mapCopy(message, "location");
    std::optional<Json> systemMeta = mapCopy(message, "systemMeta");
    // The copy loses its gift entry before either path uses it, so neither a sent forward nor a
    // note carries one.
    if (systemMeta)
        systemMeta->erase("gift");
    const std::optional<qint64> viewDuration = integerOf(field(message, "viewDuration"));
    const std::optional<qint64> selfDestruct = integerOf(field(message, "selfDestructDuration"));

    if (!isLocalNotesChatId(targetChatId)) {
        OutgoingMessage extras;
        extras.type = textOf(message, "type");
        extras.fileUrl = textOf(message, "fileUrl");
        extras.fileName = textOf(message, "fileName");
        // The duration goes out as a JSON string even when it came as a number: 12 is sent as
        // "12".
        if (const std::optional<QString> duration = textOf(message, "duration"))
            extras.duration = Json(duration->toStdString());
        extras.forwardedFrom = Json(author.toStdString());
        extras.forwardedContent = forwardedText;
        // Left unset without a source id, so the request does not carry an empty one.
        if (!sourceId.isEmpty())
            extras.forwardedSourceMessageId = sourceId;
        if (waveform)
            extras.waveform = Json(*waveform);
        extras.poll = poll;
        extras.checklist = checklist;
        extras.location = location;
        extras.systemMeta = systemMeta;
        if (viewDuration)
            extras.viewDuration = Json(*viewDuration);
        if (selfDestruct)
            extras.selfDestructDuration = Json(*selfDestruct);
        try {
            QCoro::Task<ResultMap> request = api().sendMessage(targetChatId, comment.trimmed(), std::move(extras));
            const ResultMap answer = co_await std::move(request);
            // Nothing is added to the store here; a successful forward only reports that there is
            // no error.
            if (answer.success())
                co_return std::nullopt;
            const QString error = answer.error();
            co_return error.isEmpty() ? l10n::tr(QStringLiteral("Ошибка пересылки")) : error;
        } catch (...) {
            co_return actionFailed();
        }
    }

    // Into the local notes.
    const UserPtr me = state().currentUser();
    // Messages meant to vanish may not be kept as notes. An absent duration counts as 0 and
    // passes, as does a stored 0; a viewDuration of 10 is refused, and so is any expiresAt that is
    // not null.
    if (!me || me->id.isEmpty() || viewDuration.value_or(0) > 0 || selfDestruct.value_or(0) > 0 ||
        readFlag(message, {"destroyed"}) || readFlag(message, {"deletedForEveryone"}) ||
        (field(message, "expiresAt") && !field(message, "expiresAt")->is_null()))
        co_return l10n::tr(QStringLiteral("Это сообщение нельзя сохранить в заметки"));
    // The local copy of an attachment needs the file download service,
    // which the notes do not have here yet: such a note is not made.
    if (!readText(message, {"fileUrl"}).isEmpty())
        co_return l10n::tr(QStringLiteral("Не удалось сохранить вложение"));
    // A source already recorded by an earlier forward is kept as it is, so the note points at the
    // first place and not at the chat it was last seen in.
    std::optional<Json> source = mapCopy(message, "forwardedSource");
    if (!source && !author.isEmpty()) {
        // Only a group or channel known to the chats state is named as the source. A private chat,
        // or one that is not found, falls to the branch that names the author instead; without an
        // author no source is made.
        const ChatPtr from = state().chats().chatById(readText(message, {"chatId"}));
        if (from && (from->type == u"group" || from->type == u"channel"))
            source = Json{{"messageId", sourceId.toStdString()},
                          {"chatId", from->id.toStdString()},
                          {"chatType", from->type.toStdString()},
                          {"chatName", from->displayTitle(me->id).toStdString()},
                          {"chatHandle", from->handle.value_or(QString()).toStdString()},
                          {"navigationAllowed", true},
                          {"requiresJoinApproval", from->requireJoinApproval.value_or(false)}};
        else
            source = Json{{"messageId", sourceId.toStdString()},
                          {"userId", author.toStdString()},
                          {"chatType", "private"},
                          {"navigationAllowed", true},
                          {"requiresJoinApproval", false}};
    }
    // The id is the prefix plus the clock in microseconds, such as note_1700000000000000. The
    // clock is read again for createdAt, so the two values need not be equal. The designated
    // initialisers must follow the declaration order of the fields in Message.
    Message note{.id = QStringLiteral("note_") + QString::number(state().clock().nowMicros()),
                 .chatId = QStringLiteral("local_notes"),
                 .sender = me,
                 .content = comment.trimmed(),
                 .type = kind.isEmpty() ? QStringLiteral("text") : readText(message, {"type"}),
                 .fileUrl = textOf(message, "fileUrl"),
                 .fileName = textOf(message, "fileName"),
                 .duration = textOf(message, "duration"),
                 .waveform = waveform,
                 .createdAt = DateTimeUs::fromMicros(state().clock().nowMicros()),
                 .isRead = true,
                 .forwardedFrom = author,
                 .forwardedFromName = authorName,
                 .forwardedContent = forwardedText,
                 .forwardedSource = source,
                 .poll = poll,
                 .checklist = checklist,
                 .systemMeta = systemMeta,
                 .location = location,
                 .viewDuration = viewDuration,
                 .selfDestructDuration = selfDestruct};
    try {
        // The note is moved into the shared message, so it must not be used after this line.
        QCoro::Task<> appending = state().sending().appendLocalNote(Message::make(std::move(note)));
        co_await std::move(appending);
    } catch (...) {
        co_return actionFailed();
    }
    co_return std::nullopt;
}

} // namespace velmina
