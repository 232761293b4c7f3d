// Editing own messages (their text, or their media after a new upload)
// and forwarding a message into a chat or saving it into the notes.

#include "state/media/media_state.h"
#include "state/downloads/downloads_state.h"

#include "api/velmina_api.h"
#include "config/endpoint_manager.h"
#include "l10n/tr.h"
#include "models/chat.h"
#include "models/message_markup.h"
#include "models/record_json.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "storage/indexed_message_store.h"
#include "utils/message_read_cursor.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QUrl>

namespace velmina {

namespace {

QString actionFailed() { return l10n::tr(QStringLiteral("Не удалось выполнить действие. Повторите попытку.")); }

// A user entry's id: a map's "_id", else "id", else the value as text.
QString entryId(const Json *value)
{
    // Missing and null both give an empty id; forwardMessage relies on that to fall back from
    // "forwardedFrom" to "sender".
    if (!value || value->is_null())
        return {};
    if (value->is_object())
        return idToString(*value);
    return textForm(*value);
}

// Keeps "not given" apart from a given value: a missing key or a JSON null gives none, anything
// else goes through textForm.
std::optional<QString> optionalTextOf(const Json &source, const char *key)
{
    const Json *value = field(source, key);
    if (!value || value->is_null())
        return std::nullopt;
    return textForm(*value);
}

} // namespace

// Sorts by extension alone, in lower case, and looks at the URL only when the file name is empty.
// Images are tried first, then video, then audio, and whatever matches none is "file". The video
// pattern also accepts an extension followed by "?" or "#", so "CLIP.MP4?x=1" is a video.
QString MediaSendState::replacedFileType(const QString &fileName, const QString &fileUrl)
{
    const QString name = (fileName.isEmpty() ? fileUrl : fileName).toLower();
    for (const char *ext : {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp"})
        if (name.endsWith(QLatin1String(ext)))
            return QStringLiteral("image");
    static const QRegularExpression video(
        QStringLiteral("\\.(mp4|webm|mov|m4v|mkv|avi|wmv|3gp|3gpp|3g2|ts|m2ts|mpg|mpeg|ogv)($|[?#])"));
    if (video.match(name).hasMatch())
        return QStringLiteral("video");
    for (const char *ext : {".mp3", ".wav", ".ogg", ".aac", ".m4a"})
        if (name.endsWith(QLatin1String(ext)))
            return QStringLiteral("audio");
    return QStringLiteral("file");
}

QCoro::Task<std::optional<QString>> MediaSendState::editMessage(QString messageId, QString content)
{
    // The stored message only supplies the chat id, by which editMessageMedia tells a local note
    // from a server message. An id the store does not know goes on with an empty chat id.
    const MessagePtr stored = state().messageStore().byId(messageId);
    const WaitGuard noted = guard();
    QCoro::Task<std::optional<QString>> edit =
        editMessageMedia(stored ? stored->chatId : QString(), messageId, content);
    co_return co_await noted.waitFor(std::move(edit));
}

// An empty answer means success; a text is the error to show. That is the reverse of
// uploadWithActivity, where an empty answer means failure. Arguments that are not given leave
// their fields as they are.
QCoro::Task<std::optional<QString>> MediaSendState::editMessageMedia(QString chatId, QString messageId,
                                                                     std::optional<QString> contentGiven,
                                                                     std::optional<QString> fileName,
                                                                     std::optional<QString> fileUrl)
{
    // Normalized once, ahead of both routes, so the text sent to the server and the text put into
    // the local copy are the same.
    std::optional<QString> content;
    if (contentGiven)
        content = MessageMarkup::normalizeText(*contentGiven);
    // Only a new file URL brings a new type; a changed file name alone keeps the old one.
    const std::optional<QString> type =
        fileUrl ? std::optional(replacedFileType(fileName.value_or(QString()), *fileUrl)) : std::nullopt;
    // Works on a copy and makes a new message, so holders of the old pointer keep seeing the
    // message unchanged. It captures by value because changeLocalNote is given the function and
    // runs as a task of its own.
    const auto changed = [content, fileName, fileUrl, type](const MessagePtr &message) {
        Message edited = *message;
        if (content)
            edited.content = content;
        if (fileUrl)
            edited.fileUrl = fileUrl;
        if (fileName)
            edited.fileName = fileName;
        if (type)
            edited.type = *type;
        edited.isEdited = true;
        return Message::make(std::move(edited));
    };

    // Notes live on this device: the edit goes through the sending state and no request is made.
    if (isLocalNotesChatId(chatId)) {
        if (!state().currentUser())
            co_return l10n::tr(QStringLiteral("Нет активного аккаунта"));
        const WaitGuard at = guard();
        try {
            QCoro::Task<> step = state().sending().changeLocalNote(messageId, changed);
            co_await at.waitFor(std::move(step));
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            co_return actionFailed();
        }
        // The version goes up before the listeners are told, so a listener that compares versions
        // already finds the new one. Only the notes chat is named here, as no other chat changed.
        state().chats().bumpMessagesVersion({ChatsState::kLocalNotesId});
        state().notifyListeners();
        co_return std::nullopt;
    }

    const WaitGuard noted = guard();
    try {
        QCoro::Task<ResultMap> call = api().editMessage(messageId, content, fileName, fileUrl);
        const ResultMap result = co_await noted.waitFor(std::move(call));
        if (!result.success()) {
            const QString error = result.error();
            co_return error.isEmpty() ? l10n::tr(QStringLiteral("Ошибка редактирования")) : error;
        }
        // Copied from the store after the wait, not before it: replaceMessages puts this list in
        // place of the old one, and a copy from before the request would lose messages that
        // arrived meanwhile.
        std::vector<MessagePtr> all(state().messageStore().begin(), state().messageStore().end());
        bool any = false;
        for (MessagePtr &message : all) {
            if (message->id == messageId) {
                message = changed(message);
                any = true;
            }
        }
        // An edited message that is not in the store leaves the list alone, yet the edit counts as
        // done, since the server accepted it.
        if (any)
            state().chats().replaceMessages(std::move(all));
        state().chats().bumpMessagesVersion();
        state().notifyListeners();
        co_return std::nullopt;
    } catch (const StaleAnswer &) {
        // Has to stand before the catch-all, which would otherwise turn a stale wait into an error
        // text for an owner that no longer waits for it.
        throw;
    } catch (const HttpClientError &e) {
        co_return describeRequestError(e.error(), actionFailed());
    } catch (...) {
        co_return describeRequestError(nullptr, actionFailed());
    }
}

// Answers with the address of the stored file, or none when it could not be stored. For the notes
// chat that is a file URI in the user's notes folder and nothing is sent; for other chats the
// bytes are uploaded between two socket events.
QCoro::Task<std::optional<QString>> MediaSendState::uploadWithActivity(QByteArray bytes, QString fileName, QString chatId)
{
    if (isLocalNotesChatId(chatId)) {
        if (!state().currentUser() || bytes.isEmpty())
            co_return std::nullopt;
        const WaitGuard at = guard();
        try {
            QString safe = fileName.trimmed();
            if (safe.isEmpty())
                safe = QStringLiteral("file");
            // Keeps Latin letters, digits, the Cyrillic block, dot, underscore, space and hyphen,
            // and replaces each other UTF-16 unit by "_". So "отчёт №1.pdf" becomes "отчёт
            // _1.pdf", "a/b.png" becomes "a_b.png" and can name no subfolder, and a character made
            // of a surrogate pair becomes two underscores.
            for (QChar &c : safe) {
                const char16_t u = c.unicode();
                const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                                  (u >= 0x0400 && u <= 0x04FF) || u == '.' || u == '_' || u == ' ' || u == '-';
                if (!keep)
                    c = QLatin1Char('_');
            }
            // The filter lets dots through, so these two names need a check of their own.
            if (safe == u"." || safe == u"..")
                safe = QStringLiteral("file");
            const QString folder = state().sending().localNotesMediaDir(at.userId());
            if (!QDir().mkpath(folder))
                co_return std::nullopt;
            // QSaveFile writes to a temporary file and puts it under the final name only in
            // commit(), so a short write leaves no half file behind. The time in front keeps two
            // files of the same name apart.
            QSaveFile file(folder + QLatin1Char('/') + QString::number(clock().nowMicros()) + QLatin1Char('_') + safe);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                co_return std::nullopt;
            co_return fileUriOf(file.fileName());
        } catch (...) {
            co_return std::nullopt;
        }
    }
    // Without a chat id or a socket the event is dropped and the upload goes on. The socket is
    // looked up for each event, as it may have changed during the upload. The reference to chatId
    // stays good across the wait because the parameter lives in the coroutine's frame.
    const auto emitActivity = [this, &chatId](const char *event, const Json &payload) {
        if (!chatId.isEmpty())
            if (VelminaSocket *socket = state().socket())
                socket->emitWithoutAck(QString::fromLatin1(event), payload);
    };
    emitActivity("upload_start", Json{{"chatId", chatId.toStdString()},
                                      {"action", "uploading_photo"},
                                      {"fileName", fileName.toStdString()},
                                      {"fileSize", bytes.size()}});
    std::optional<QString> url;
    const WaitGuard noted = guard();
    try {
        QCoro::Task<std::optional<QString>> upload = state().sending().uploadFile(bytes, fileName);
        url = co_await noted.waitFor(std::move(upload));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        url.reset();
    }
    // Reached after a failed upload as well, since the catch-all above turned the failure into an
    // empty URL; the other side would otherwise not hear that the activity ended.
    emitActivity("upload_done", Json{{"chatId", chatId.toStdString()}});
    co_return url;
}

// Gathers the parts of the source message first, then takes one of two routes: a send through the
// sending state, or, for the notes chat, a local note with its own copy of the attachment. An
// empty answer means success, a text is the error to show.
QCoro::Task<std::optional<QString>> MediaSendState::forwardMessage(QString commentGiven, Json source, QString targetChatId)
{
    const QString kind = readText(source, {"type"}).trimmed().toLower();
    if (kind == u"system" || kind == u"call_log")
        co_return l10n::tr(QStringLiteral("Системные сообщения нельзя пересылать"));

    // The first author and the first text survive a forward of a forward.
    const Json *forwardedFrom = field(source, "forwardedFrom");
    const Json *sender = field(source, "sender");
    QString author = entryId(forwardedFrom);
    if (author.isEmpty())
        author = entryId(sender);
    QString authorName;
    if (forwardedFrom && forwardedFrom->is_object())
        authorName = readText(*forwardedFrom, {"username"});
    else if (sender && sender->is_object())
        authorName = readText(*sender, {"username"});
    QString forwardedText = readText(source, {"forwardedContent"});
    if (forwardedText.trimmed().isEmpty())
        forwardedText = readText(source, {"content"});
    const QString sourceId = idToString(source);
    std::optional<std::vector<double>> waveform;
    // Entries that are not numbers are skipped: [0.2, "x", 1] gives 0.2 and 1.0. A value that is
    // no array leaves the waveform unset, while an empty array gives an empty one.
    if (const Json *levels = field(source, "waveform"); levels && levels->is_array()) {
        waveform.emplace();
        for (const Json &level : *levels)
            if (level.is_number())
                waveform->push_back(level.get<double>());
    }
    // Takes objects only and copies them, so a null, a text or a list under the key counts as
    // absent.
    const auto mapOf = [&](const char *key) -> std::optional<Json> {
        const Json *value = field(source, key);
        return value && value->is_object() ? std::optional(*value) : std::nullopt;
    };
    const std::optional<Json> poll = mapOf("poll");
    const std::optional<Json> checklist = mapOf("checklist");
    const std::optional<Json> location = mapOf("location");
    std::optional<Json> systemMeta = mapOf("systemMeta");
    // The gift does not travel with a forward. Erasing by key needs an object, which mapOf has
    // made sure of, and does nothing when there is no "gift".
    if (systemMeta)
        systemMeta->erase("gift");
    const std::optional<qint64> viewDuration = numberOrIntegerText(field(source, "viewDuration"));
    const std::optional<qint64> selfDestruct = numberOrIntegerText(field(source, "selfDestructDuration"));
    std::optional<Json> forwardedSource = mapOf("forwardedSource");
    // A source already recorded is kept, so a forward of a forward still points at the first
    // place. Otherwise a known group or channel is described by its chat, and anything else by its
    // author; without an author no source is set. Only the note stores this map: the send route
    // passes just the message id.
    if (!forwardedSource) {
        const QString sourceChatId = readText(source, {"chatId"});
        const ChatPtr chat = sourceChatId.isEmpty() ? nullptr : state().chats().chatById(sourceChatId);
        if (chat && (chat->type == u"group" || chat->type == u"channel")) {
            forwardedSource = Json{{"messageId", sourceId.toStdString()},
                                   {"chatId", sourceChatId.toStdString()},
                                   {"chatType", chat->type.toStdString()},
                                   {"chatName", chat->displayTitle(state().currentUserId()).toStdString()},
                                   {"chatHandle", chat->handle.value_or(QString()).toStdString()},
                                   {"navigationAllowed", true},
                                   {"requiresJoinApproval", chat->requireJoinApproval.value_or(false)}};
        } else if (!author.isEmpty()) {
            forwardedSource = Json{{"messageId", sourceId.toStdString()},
                                   {"userId", author.toStdString()},
                                   {"chatType", "private"},
                                   {"navigationAllowed", true},
                                   {"requiresJoinApproval", false}};
        }
    }
    const QString comment = commentGiven.trimmed();

    if (targetChatId != ChatsState::kLocalNotesId) {
        const WaitGuard noted = guard();
        try {
            // The user's comment becomes the content, and the original text goes separately as
            // forwardedContent, so a forward without a comment has an empty content.
            MessageToSend forward{.chatId = targetChatId,
                                  .content = comment,
                                  .fileUrl = optionalTextOf(source, "fileUrl"),
                                  .fileName = optionalTextOf(source, "fileName"),
                                  .type = optionalTextOf(source, "type"),
                                  .duration = optionalTextOf(source, "duration"),
                                  .waveform = waveform,
                                  .poll = poll,
                                  .checklist = checklist,
                                  .location = location,
                                  .forwardedFrom = author.isEmpty() ? std::nullopt : std::optional(author),
                                  .forwardedContent = forwardedText,
                                  .forwardedSourceMessageId = sourceId.isEmpty() ? std::nullopt : std::optional(sourceId),
                                  .systemMeta = systemMeta,
                                  .viewDuration = viewDuration,
                                  .selfDestructDuration = selfDestruct};
            QCoro::Task<SendOutcome> sending = state().sending().send(std::move(forward));
            const SendOutcome outcome = co_await noted.waitFor(std::move(sending));
            if (outcome.sent())
                co_return std::nullopt;
            co_return outcome.text.isEmpty() ? l10n::tr(QStringLiteral("Ошибка пересылки")) : outcome.text;
        } catch (const StaleAnswer &) {
            throw;
        } catch (const HttpClientError &e) {
            co_return describeRequestError(e.error(), actionFailed());
        } catch (...) {
            co_return describeRequestError(nullptr, actionFailed());
        }
    }

    // Into the notes: the attachment is copied onto this device.
    const UserPtr user = state().currentUser();
    // Messages meant to vanish, or already gone, are refused, because a note would outlast them. A
    // view or self-destruct duration of 10 refuses, while 0 or none passes. Any "expiresAt" that
    // is not null refuses, without comparing it with the clock.
    if (!user || viewDuration.value_or(0) > 0 || selfDestruct.value_or(0) > 0 || readFlag(source, {"destroyed"}) ||
        readFlag(source, {"deletedForEveryone"}) || (field(source, "expiresAt") && !field(source, "expiresAt")->is_null()))
        co_return l10n::tr(QStringLiteral("Это сообщение нельзя сохранить в заметки"));
    // Taken before the download, so a change during any of the later waits is noticed before the
    // note is written.
    const WaitGuard at = guard();
    std::optional<QString> fileUrl = optionalTextOf(source, "fileUrl");
    if (fileUrl && !fileUrl->isEmpty()) {
        const QString origin = state().api().endpoints().currentApiOrigin();
        const std::optional<QString> absolute = absoluteMediaUrl(origin, *fileUrl);
        const QUrl url(absolute.value_or(QString()));
        const QUrl own(origin);
        // Scheme, host and port must all match the service's own origin; downloadToPlaybackFile
        // counts on this check. A URL that names no port compares as 443, so it equals one that
        // spells 443 out.
        if (!absolute || !url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") ||
            url.scheme() != own.scheme() || url.host() != own.host() || url.port(443) != own.port(443))
            co_return l10n::tr(QStringLiteral("Недоступный источник вложения"));
        QString name = readText(source, {"fileName"});
        // Falls back to the last part of the URL's path, which leaves out any query:
        // "/files/a.png?x=1" gives "a.png".
        if (name.isEmpty())
            name = url.path().section(QLatin1Char('/'), -1);
        // The outcome is kept in these variables instead of leaving from inside the try, so that
        // each way out passes the removal of the temporary file below.
        FetchedFile fetched;
        std::optional<QString> result;
        bool stale = false;
        try {
            QCoro::Task<FetchedFile> download = m_fetcher ? m_fetcher(url.toString(), name)
                                                          : downloadToPlaybackFile(url.toString(), name);
            // The download is a temporary file of this call's own: it is
            // removed below whatever changed meanwhile.
            fetched = co_await at.waitRegardless(WaitGoesOn::OwnCleanup, std::move(download));
            // waitRegardless comes back even when the guard no longer holds, so this has to be
            // asked before the file is copied into the notes folder.
            if (!at.holds()) {
                stale = true;
            } else {
                // Copies the download into the notes folder and gives a file URI, which replaces
                // the server's URL in the note. The temporary file can then go.
                QCoro::Task<std::optional<QString>> copy = localMediaFileName(fetched.path, name);
                const std::optional<QString> uri = co_await at.waitFor(std::move(copy));
                if (!uri)
                    result = l10n::tr(QStringLiteral("Не удалось сохранить вложение"));
                else
                    fileUrl = uri;
            }
        } catch (const StaleAnswer &) {
            stale = true;
        } catch (...) {
            result = l10n::tr(QStringLiteral("Не удалось сохранить вложение на устройстве"));
        }
        // A fetcher may hand over a file that is not temporary; that one stays. After a download
        // that threw, the path is still empty and there is nothing to remove.
        if (fetched.temporary && !fetched.path.isEmpty())
            QFile::remove(fetched.path);
        // Thrown only now, after the clean-up, and ahead of any error text: a stale call must not
        // report a result.
        if (stale)
            throw StaleAnswer();
        if (result)
            co_return result;
    }
    QString type = readText(source, {"type"});
    if (type.isEmpty())
        type = QStringLiteral("text");
    // The note belongs to the current user, while the first author stays in the forwarded fields.
    // It counts as read and sent from the start, since no server will confirm it. The designated
    // initializers have to follow the order in which Message declares its members.
    Message note{.id = QStringLiteral("note_") + QString::number(clock().nowMicros()),
                 .chatId = ChatsState::kLocalNotesId,
                 .sender = user,
                 .content = comment,
                 .type = type,
                 .fileUrl = fileUrl,
                 .fileName = optionalTextOf(source, "fileName"),
                 .duration = optionalTextOf(source, "duration"),
                 .waveform = waveform,
                 .createdAt = DateTimeUs::fromMicros(clock().nowMicros(), false),
                 .isRead = true,
                 .forwardedFrom = author.isEmpty() ? std::nullopt : std::optional(author),
                 .forwardedFromName = authorName.isEmpty() ? std::nullopt : std::optional(authorName),
                 .forwardedContent = forwardedText,
                 .forwardedSource = forwardedSource,
                 .poll = poll,
                 .checklist = checklist,
                 .systemMeta = systemMeta,
                 .location = location,
                 .viewDuration = viewDuration,
                 .selfDestructDuration = selfDestruct,
                 .deliveryState = LocalDeliveryState::sent,
                 .madeLocally = true};
    try {
        QCoro::Task<> append = state().sending().appendLocalNote(Message::make(std::move(note)));
        co_await at.waitFor(std::move(append));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return actionFailed();
    }
    co_return std::nullopt;
}

QCoro::Task<MediaSendState::FetchedFile> MediaSendState::downloadToPlaybackFile(QString url, QString name)
{
    // The bytes land on disk as the server sent them: a note keeps the very
    // file, whatever its kind. Only the service's own origin reaches here,
    // and the download service sends the bearer to nothing else.
    const WaitGuard noted = guard();
    QCoro::Task<QString> download =
        state().downloads().service().downloadToPlaybackFile(url, name, nullptr, {}, kNoteAttachmentMaxBytes);
    // The file goes back to the caller, which deletes it however it ends.
    const QString target = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(download));
    // The true flag is what makes forwardMessage delete the file once it has been copied.
    co_return FetchedFile{target, true};
}

} // namespace velmina
