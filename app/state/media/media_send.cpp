// The road of one media item: the echo at once, the durable copy and the
// job before the first byte, the re-encode, the upload (one request up to
// 20 MiB, chunked and pausable above), the message over the socket (else
// REST, with the same client message id), and one outcome for every
// failure: removed, kept waiting for a retry, or marked failed with a text.

#include "state/media/media_state.h"
#include "state/session/session_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "models/message_markup.h"
#include "state/chats/chats_state.h"
#include "state/media/media_preparation.h"
#include "state/sending/send_errors.h"
#include "state/sending/sending_state.h"
#include "storage/indexed_message_store.h"
#include "storage/pending_upload_store.h"
#include "utils/async.h"
#include "utils/worker.h"
#include "utils/atomic_file.h"
#include "utils/message_read_cursor.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

namespace velmina {

namespace {

// The types taken as given. sendMediaMessage turns any other value into "file", so "sticker" would
// go out as a plain file, and the type comparisons further down only ever meet these seven names.
const QSet<QString> kTypes{QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("file"),
                           QStringLiteral("voice"), QStringLiteral("video_note"), QStringLiteral("p2p_audio"),
                           QStringLiteral("p2p_video")};

QString accountChanged() { return l10n::tr(QStringLiteral("Аккаунт изменился")); }

// Names the activity the peers are told of in the upload_start event. A type with no branch of its
// own reports a plain file upload, so a new type needs a line here only when it deserves its own
// wording.
QString uploadAction(const QString &type)
{
    if (type == u"image")
        return QStringLiteral("uploading_photo");
    if (type == u"video")
        return QStringLiteral("uploading_video");
    if (type == u"p2p_video")
        return QStringLiteral("uploading_video_note");
    if (type == u"voice" || type == u"p2p_audio")
        return QStringLiteral("uploading_voice");
    return QStringLiteral("uploading_file");
}

} // namespace

// Everything one send carries from step to step. Each coroutine and callback of the run holds it
// through a shared_ptr, and the steps change it as they go: path, fileName, fileSize, reencode and
// uploadedUrl mean "as of now", not "as given by the caller".
struct MediaSendState::Send {
    // The owner is read from the member, not from the parameter that was just moved away. This
    // relies on session being declared before ownerId, because members are initialised in the
    // order of declaration.
    explicit Send(WaitGuard noted) : session(std::move(noted)), ownerId(session.userId()) {}

    // The session the send began in; nothing of it lands in another.
    WaitGuard session;
    // May be empty. The steps that store something under the owner's id for a later resume are
    // then skipped, and a stale send is taken back instead of being left to its owner.
    QString ownerId;
    QString chatId;
    QString caption;
    QString fileName;
    // Starts as the caller's source, becomes the staged copy once moveToPendingUploads has made
    // one, and may change again after the re-encode. Read it when it is needed rather than keeping
    // an earlier value.
    QString path;
    QString type;
    Options options;
    // One id for the whole item: the echo message, the job record, the progress entry, the cancel
    // token, the pause, the send claim and the client id of the message are all found by it.
    QString tempId;
    // Compared by pointer with the entry in m_cancelTokens, which tells this run's entry from one
    // that a later run stored under the same tempId.
    CancelTokenPtr token;
    UserPtr sender;
    DateTimeUs createdAt;
    std::optional<Json> replyPayload;
    // Empty while the size is unknown. It is replaced by the measured size after a re-encode and
    // again right before the upload.
    std::optional<qint64> fileSize;
    // Once set, uploadAndSend skips the upload and sends only the message.
    std::optional<QString> uploadedUrl;
    // True while a regular video still has to be re-encoded. It goes into the job as
    // prepareRegularVideo and is cleared after the work, so a resume does not compress the same
    // file twice.
    bool reencode = false;
    // The text of a failed job lookup. It is held until runSendSteps throws it, by which time the
    // echo is published and the failure can be shown on it.
    std::optional<QString> heldLoadError;
    qint64 uploadSize = 0;
    // Owned here because the progress callback keeps a bare pointer to it while the upload runs.
    std::unique_ptr<UploadSpeed> speed;
    // Once the message went out, a cancel no longer takes it back: the
    // server may already hold it.
    bool onTheWire = false;
};

// Starts or resumes one send. A returned text is an error to show; an empty result means there is
// nothing to show, which covers sent, cancelled, waiting for a retry and already being sent. A
// lost session does not come back as a text but as a thrown StaleAnswer.
QCoro::Task<std::optional<QString>> MediaSendState::sendMediaMessage(QString chatId, QString captionGiven,
                                                                     QString fileNameGiven, QString pathGiven,
                                                                     QString typeGiven, Options options)
{
    // Local notes never leave the device, so they need neither a settled account nor a token.
    if (!isLocalNotesChatId(chatId)) {
        if (state().session().switchingAccount())
            co_return l10n::tr(QStringLiteral("Дождитесь завершения переключения аккаунта"));
        if (const std::optional<QString> problem = state().currentAccountToken())
            co_return problem;
    }
    auto send = std::make_shared<Send>(guard());
    send->path = pathGiven.trimmed();
    if (send->path.isEmpty())
        co_return l10n::tr(QStringLiteral("Нет файла"));
    send->chatId = chatId;
    send->type = kTypes.contains(typeGiven) ? typeGiven : QStringLiteral("file");
    send->fileName = fileNameGiven.trimmed().isEmpty() ? MediaSendState::lastPathSegment(send->path) : fileNameGiven.trimmed();
    send->caption = MessageMarkup::normalizeText(captionGiven);
    const QString resumeId = options.resumeTempId.value_or(QString()).trimmed();
    // A resume keeps the old id, so it finds the same echo and job and offers the server the same
    // client id. A new item gets the prefix and a fresh UUID.
    send->tempId = resumeId.isEmpty() ? kUploadPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces) : resumeId;
    // Nothing is awaited between this check and the insert below, so two calls for the same item
    // on this thread cannot both get through.
    if (m_cancelTokens.contains(send->tempId))
        co_return std::nullopt; // that item is being sent
    send->token = std::make_shared<CancelToken>();
    m_cancelTokens.insert(send->tempId, send->token);
    send->sender = state().currentUser();
    send->createdAt = options.createdAtOverride.value_or(DateTimeUs::fromMicros(clock().nowMicros(), false));
    // A size of zero or less counts as unknown: 0 leaves fileSize empty, 1 is taken over.
    if (options.fileSizeBytes && *options.fileSizeBytes >= 1)
        send->fileSize = options.fileSizeBytes;
    // Moved last, since resumeTempId, createdAtOverride and fileSizeBytes are read from the
    // parameter above. After this line only send->options may be used.
    send->options = std::move(options);

    const WaitGuard owner = guard();
    // The state itself, not its session: this call's own entries are given
    // back after a switch too, never once the state has gone.
    const WaitGuard present(state().aliveToken());
    const CancelTokenPtr token = send->token;
    const QString tempId = send->tempId;
    std::optional<QString> result;
    // C++ does not allow co_await inside a catch handler, so the exception is kept here and the
    // clean-up that has to wait runs after the try block. The same pattern returns in the steps
    // below.
    std::exception_ptr error;
    bool stale = false;
    try {
        QCoro::Task<std::optional<QString>> run = runSend(send);
        // The run's own waits ask the session; this one only has to give
        // back what the call took, however the run ended.
        result = co_await owner.waitRegardless(WaitGoesOn::OwnCleanup, std::move(run));
    } catch (const StaleAnswer &) {
        stale = true;
        error = std::current_exception();
    } catch (...) {
        error = std::current_exception();
    }
    // With the state gone no member may be touched, so the call leaves at once: with the run's own
    // exception if there was one, otherwise as stale, even when the run itself had finished
    // normally.
    if (!present.holds())
        std::rethrow_exception(error ? error : std::make_exception_ptr(StaleAnswer()));
    if (stale) {
        // A run that came back to another session (or a closing app) leaves
        // its item to the owner's next resume pass; a cancelled one is
        // taken back.
        QCoro::Task<> aside = abandonSend(send);
        try {
            co_await owner.waitRegardless(WaitGoesOn::OwnCleanup, std::move(aside));
        } catch (...) {
            // Late or failed, the entry below is still this call's to clear.
        }
    }
    // Only this call's own entry goes; another call's replacement stays.
    if (present.holds() && m_cancelTokens.value(tempId) == token)
        m_cancelTokens.remove(tempId);
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

// Prepares the item and then judges how it ended. It looks up a finished upload, builds the reply,
// publishes the echo and stages the durable copy, then hands over to runSendSteps. Whatever that
// throws is sorted here into removed, waiting or failed; only StaleAnswer passes through to
// sendMediaMessage.
QCoro::Task<std::optional<QString>> MediaSendState::runSend(std::shared_ptr<Send> send)
{
    const WaitGuard &session = send->session;
    // True for a cancel as well as for a lost session. Where the two need different treatment, the
    // token is asked again separately.
    const auto changed = [send] {
        return send->token->isCancelled() || !send->session.holds();
    };
    ChatsState &chats = state().chats();

    // A resumed job whose upload had finished sends only the message.
    if (!send->options.resumeTempId.value_or(QString()).trimmed().isEmpty() && !send->ownerId.isEmpty()) {
        // Looks for this item's own job among the owner's. A job without uploadedUrl reads as an
        // empty text and leaves the upload to be done; a failed lookup is only noted here.
        try {
            QCoro::Task<std::vector<Json>> load = state().pendingUploads().load(send->ownerId);
            const std::vector<Json> jobs = co_await session.waitFor(std::move(load));
            for (const Json &job : jobs)
                if (readText(job, {"id"}) == send->tempId) {
                    const QString url = readText(job, {"uploadedUrl"});
                    if (!url.isEmpty())
                        send->uploadedUrl = url;
                }
        } catch (const StaleAnswer &) {
            throw;
        } catch (const std::exception &e) {
            send->heldLoadError = QString::fromUtf8(e.what());
        }
    }

    // The replied message is searched in the chat first, then in the whole store. If neither has
    // it, a stub with just the id is used, so the echo still records that it is a reply.
    if (const auto &reply = send->options.replyToId; reply && !reply->isEmpty()) {
        if (const MessagePtr replied = chats.messageInChat(send->chatId, *reply))
            send->replyPayload = replied->toJson();
        else if (const MessagePtr anywhere = state().messageStore().byId(*reply))
            send->replyPayload = anywhere->toJson();
        else
            send->replyPayload = Json{{"_id", reply->toStdString()}, {"id", reply->toStdString()}};
    }

    // Stores the echo together with its first progress entry. It does nothing once the send is
    // cancelled or its session is gone, so no bubble appears in another account's chats.
    const auto publish = [this, send, changed](const QString &path) {
        if (changed())
            return;
        // The id equals tempId, which is what lets later steps find the echo with byId and replace
        // it with the server's message. A plain file gets no fileUrl and is reached through
        // localFilePath alone; viewDuration is kept for images only.
        Message echo{.id = send->tempId,
                     .chatId = send->chatId,
                     .sender = send->sender,
                     .content = send->caption,
                     .type = send->type,
                     .fileUrl = send->type == u"file" ? std::nullopt : std::optional(fileUriOf(path)),
                     .fileName = send->fileName,
                     .size = send->fileSize,
                     .duration = send->options.duration,
                     .waveform = send->options.waveform,
                     .createdAt = send->createdAt,
                     .replyTo = send->replyPayload,
                     .viewDuration = send->type == u"image" ? send->options.viewDuration : std::nullopt,
                     .tempId = send->tempId,
                     .deliveryState = LocalDeliveryState::sent,
                     .localFilePath = path,
                     .madeLocally = true};
        // An empty group id means the item stands alone, and an index is recorded only inside a
        // group.
        if (send->options.mediaGroupId && !send->options.mediaGroupId->isEmpty()) {
            Json meta{{"mediaGroupId", send->options.mediaGroupId->toStdString()}};
            if (send->options.mediaGroupIndex)
                meta["mediaGroupIndex"] = *send->options.mediaGroupIndex;
            echo.systemMeta = meta;
        }
        state().chats().storeMessage(Message::make(std::move(echo)));
        Json entry{{"status", "preparing"}, {"progress", 0.0}, {"size", ""}};
        if (send->fileSize) {
            entry["sizeBytes"] = *send->fileSize;
            entry["size"] = fileSizeText(*send->fileSize).toStdString();
        }
        setUploadProgress(send->tempId, entry);
    };
    // Files and videos show before the copy is made; photos and voice after.
    const bool earlyEcho = send->type == u"file" || send->type == u"video" ||
                           (send->type == u"p2p_video" && send->options.prepareVideoNote);
    if (earlyEcho)
        publish(send->path);

    // A send that is already cancelled or stale does not start a copy; the check after this block
    // decides how it ends.
    if (!changed()) {
        try {
            // Kept apart because send->path is overwritten below, while the original is still
            // needed for the comparison and for deleting the temporary source.
            const QString source = send->path;
            // Where the echo already shows, its copy's progress does too.
            const auto copied = [this, send, changed, earlyEcho](double fraction) {
                if (earlyEcho && !changed())
                    setUploadProgress(send->tempId, Json{{"status", "preparing"}, {"progress", fraction}});
            };
            QCoro::Task<QString> copy = moveToPendingUploads(source, send->fileName, send->tempId,
                                                             send->options.takeSourceOwnership, copied);
            // The copy may be the file's only one now: its owner's job below
            // records it even when the account changed meanwhile.
            const QString staged = co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(copy));
            // Getting the source path back means that nothing was staged, so path and echo stay as
            // they are and the source is not deleted.
            if (staged != source) {
                send->path = staged;
                // Null in two cases: the echo of a photo or voice item is not published yet and
                // will be built with the new path anyway, or the session has changed and the store
                // now belongs to another one.
                const MessagePtr echo = session.holds() ? state().messageStore().byId(send->tempId) : nullptr;
                if (echo) {
                    // A stored message is not edited in place. It is copied, changed and set back
                    // at its index, then the chat's version is bumped and listeners are told, so
                    // that views see the new path.
                    Message moved = *echo;
                    moved.localFilePath = staged;
                    if (send->type != u"file")
                        moved.fileUrl = fileUriOf(staged);
                    IndexedMessageStore &store = state().messageStore();
                    if (const qsizetype at = store.indexOf(send->tempId); at >= 0)
                        store.set(at, Message::make(std::move(moved)));
                    chats.bumpMessagesVersion({send->chatId});
                    state().notifyListeners();
                }
                // Only sources whose names start with these prefixes are deleted here, and only
                // after the staged copy exists. A picked holiday.mp4 is left alone by this step,
                // while vl_video_7.mp4 goes.
                const QString sourceName = MediaSendState::lastPathSegment(source);
                if (sourceName.startsWith(u"vl_image_") || sourceName.startsWith(u"vl_video_"))
                    QFile::remove(source);
            }
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            // The copy is a safeguard; the send goes on from the source.
        }
    }
    // Decided on the path as it stands after staging. A name starting with vl_video_ is not
    // encoded again, and other types never set this flag.
    send->reencode = send->options.prepareRegularVideo && send->type == u"video" &&
                     !MediaSendState::lastPathSegment(send->path).startsWith(u"vl_video_");
    if (changed()) {
        // The cancel is asked first, so an item that was cancelled and also lost its session
        // counts as cancelled, and no job is recorded for it.
        if (send->token->isCancelled()) {
            m_cancelTokens.remove(send->tempId);
            deleteStagedUploadCopy(send->path);
            co_return std::nullopt;
        }
        // The account went away before the job was recorded: the copy may
        // be the file's only one now, so the job is recorded for its owner
        // and both wait for the owner's next resume (the call sets the item
        // aside as it ends stale).
        if (send->options.persistUploadJob && !send->ownerId.isEmpty() && !m_closing) {
            try {
                QCoro::Task<> persist = persistPendingUploadJob(pendingUploadJob(*send));
                // Written under the owner's id, for the owner's resume pass.
                co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(persist));
            } catch (const StaleAnswer &) {
                throw;
            } catch (...) {
                // Without the job the copy is an orphan; it stays for the owner.
            }
        }
        throw StaleAnswer();
    }
    // Photos, voice and the other late types appear only now, with the staged path already in the
    // echo, so their bubble does not have to be updated after the copy.
    if (!earlyEcho)
        publish(send->path);

    // Holds the exception for the sorting below, which goes from the narrowest case to the widest:
    // cancelled by the user, a request cut off, network trouble, and last everything else as a
    // failure with a text.
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> steps = runSendSteps(send);
        co_return co_await session.waitFor(std::move(steps));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }

    // An exception of preparation, upload or send.
    const auto removeTemp = [this, send] { return abandonSend(send); };
    // Asked before the exception is looked at, because a cancelled transfer can surface as almost
    // any error and would otherwise be shown as a failure. Once the message is on its way this
    // branch no longer applies.
    if (send->token->isCancelled() && !send->onTheWire) {
        QCoro::Task<> removal = removeTemp();
        co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
        co_return std::nullopt;
    }
    // An exception_ptr can be examined only by throwing it again. Anything but an HttpClientError
    // leaves this empty and goes on to the more general cases.
    std::optional<HttpError> httpError;
    try {
        std::rethrow_exception(failure);
    } catch (const HttpClientError &e) {
        httpError = e.error();
    } catch (...) {
    }
    // A request can end as cancelled without the user asking for it. Only when the token is
    // cancelled too is the item taken back; otherwise it waits for a retry.
    if (httpError && httpError->kind == HttpErrorKind::Cancel) {
        const QString reason = httpError->message.toLower();
        if (reason.contains(u"cancelled") && send->token->isCancelled()) {
            QCoro::Task<> removal = removeTemp();
            co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
        } else {
            keepForRetry(*send);
        }
        co_return std::nullopt;
    }
    // Network trouble gives no error text: the bubble shows the item as waiting and a resume is
    // scheduled.
    if (isNetworkUploadError(failure)) {
        keepForRetry(*send);
        co_return std::nullopt;
    }
    // Failures that are not HTTP errors have no details to describe, so a null pointer is passed
    // along with the general upload text.
    const QString text = describeRequestError(httpError ? &*httpError : nullptr,
                                              l10n::tr(QStringLiteral("Не удалось загрузить файл")));
    markFailed(*send, text);
    co_return text;
}

// The end of a run that leaves the item: its token goes (when still this
// run's) and its entry turns to `status` at the progress it had reached.
void MediaSendState::endRun(const Send &send, Json entry)
{
    // Compared by token, so a newer run of the same item keeps its entry. Removing it matters for
    // the retry: sendMediaMessage turns an item away while a token is stored for it.
    if (m_cancelTokens.value(send.tempId) == send.token)
        m_cancelTokens.remove(send.tempId);
    const std::optional<Json> previous = uploadProgressOf(send.tempId);
    // The bar stays where the run stopped. An upload that broke off at 0.4 shows 0.4 in its failed
    // or waiting state, and an item with no earlier entry shows 0.
    entry["progress"] = previous ? readNumber(*previous, {"progress"}).value_or(0.0) : 0.0;
    entry["speed"] = "";
    entry["size"] = send.fileSize ? fileSizeText(*send.fileSize).toStdString() : std::string();
    if (send.fileSize)
        entry["sizeBytes"] = *send.fileSize;
    setUploadProgress(send.tempId, entry, true);
}

// Echo and job stay for the user's retry from the bubble.
void MediaSendState::markFailed(const Send &send, const QString &text)
{
    endRun(send, Json{{"status", "failed"}, {"error", text.toStdString()}, {"eta", ""}});
}

// Passing trouble: a resume pass sends the item again 8 s from now.
std::optional<QString> MediaSendState::keepForRetry(const Send &send)
{
    // The run is ended before the resume is scheduled, so its token no longer stands in the way
    // when the resume calls sendMediaMessage with the same id.
    endRun(send, Json{{"status", "waiting"}, {"eta", "resume"}});
    scheduleUploadResume(kRetryDelay);
    return std::nullopt;
}

// Takes back a send that will not complete: its progress, job, copies and
// echo. Two ends keep the item instead. The app closing: its job and copy
// stay for the resume after the next start. Its account no longer being
// the session's (a switch, a sign-out, a re-activation): the durable copy
// is often the file's only one, so job and copy wait for the owner's next
// resume pass, and nothing of the session now current is touched.
QCoro::Task<> MediaSendState::abandonSend(std::shared_ptr<Send> send)
{
    // Leaves the job, the copy and the echo exactly as they are.
    if (m_closing)
        co_return;
    // All three conditions count. A cancelled send is taken back even after a switch, since the
    // user asked for it, and without an owner id there is no resume pass to leave the item to.
    if (!send->token->isCancelled() && !send->session.holds() && !send->ownerId.isEmpty()) {
        if (m_cancelTokens.value(send->tempId) == send->token)
            m_cancelTokens.remove(send->tempId);
        // Asked after this run's token was removed: a token still stored belongs to a newer run of
        // the item, and the pause is then that run's.
        if (const auto pause = m_pauses.find(send->tempId); pause != m_pauses.end() && !m_cancelTokens.contains(send->tempId))
            m_pauses.erase(pause);
        // No entry: the resume pass takes the job, and a history page that
        // shows the message already sent adopts it.
        clearUploadProgress(send->tempId, false);
        // The owner is current again already (a re-activation, or a switch
        // back while this send was still ending): its pass may have passed
        // this job over while the send ran.
        if (state().currentUserId() == send->ownerId)
            scheduleUploadResume(kRetryDelay);
        co_return;
    }
    // From here the send is taken back for good. The entries in memory go first because they need
    // no wait, then the job, the staged file and the echo.
    m_cancelTokens.remove(send->tempId);
    clearUploadProgress(send->tempId);
    const WaitGuard &session = send->session;
    // The job is deleted before the file it points to. If that fails with an ordinary error, the
    // error is dropped and the file and the echo are still removed; a stale answer ends the
    // clean-up at this point.
    QCoro::Task<> job = deletePendingUploadCopy(send->tempId, false, send->ownerId);
    try {
        // The item's own job, under its owner's id: it goes whatever changed.
        co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(job));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
    }
    deleteStagedUploadCopy(send->path);
    removeStoredMessage(send->tempId);
}

// The job record of a send (the fields the resume reads back).
Json MediaSendState::pendingUploadJob(const Send &send)
{
    // Absent values are written as explicit nulls, so the record has the same keys whether or not
    // an option was given.
    const auto orNull = [](const auto &value) { return value ? Json(*value) : Json(nullptr); };
    const auto textOrNull = [](const std::optional<QString> &value) {
        return value ? Json(value->toStdString()) : Json(nullptr);
    };
    // Reflects the send at the moment of the call. Written before the re-encode it holds
    // prepareRegularVideo as true; written again afterwards it holds false, with the new name,
    // path and size.
    Json job{{"id", send.tempId.toStdString()},
             {"accountId", send.ownerId.toStdString()},
             {"chatId", send.chatId.toStdString()},
             {"filePath", send.path.toStdString()},
             {"fileName", send.fileName.toStdString()},
             {"fileSizeBytes", orNull(send.fileSize)},
             {"messageType", send.type.toStdString()},
             {"replyToId", textOrNull(send.options.replyToId)},
             {"caption", send.caption.toStdString()},
             {"viewDuration", orNull(send.options.viewDuration)},
             {"mediaGroupId", textOrNull(send.options.mediaGroupId)},
             {"mediaGroupIndex", orNull(send.options.mediaGroupIndex)},
             {"duration", textOrNull(send.options.duration)},
             {"waveform", orNull(send.options.waveform)},
             {"createdAt", formatIsoDateTime(send.createdAt).toStdString()},
             {"prepareRegularVideo", send.reencode}};
    // Only present when known. A resumed send that writes its job again therefore keeps the
    // address of the finished upload, and a missing key means the file still has to go up.
    if (send.uploadedUrl)
        job["uploadedUrl"] = send.uploadedUrl->toStdString();
    return job;
}

// Steps from the job record on; an exception goes to runSend's handling.
QCoro::Task<std::optional<QString>> MediaSendState::runSendSteps(std::shared_ptr<Send> send)
{
    const WaitGuard &session = send->session;
    const auto cancelled = [send] { return send->token->isCancelled(); };
    const auto removeTemp = [this, send] { return abandonSend(send); };
    // Adds the size in bytes and as text to a progress entry. With an unknown size the text is
    // empty and sizeBytes is left out.
    const auto sizeEntry = [send](Json entry) {
        if (send->fileSize) {
            entry["sizeBytes"] = *send->fileSize;
            entry["size"] = fileSizeText(*send->fileSize).toStdString();
        } else {
            entry["size"] = "";
        }
        return entry;
    };

    // The job, before any preparation or upload.
    if (send->heldLoadError)
        throw std::runtime_error(send->heldLoadError->toStdString());
    // A job that cannot be written ends the send here, before anything is uploaded. The wait is
    // bound to the session, so a switch meanwhile ends the run as stale.
    if (send->options.persistUploadJob) {
        QCoro::Task<> persist = persistPendingUploadJob(pendingUploadJob(*send));
        co_await session.waitFor(std::move(persist));
    }
    // Called after the job was written, when one was asked for. A failed write throws past this
    // line, so the caller is not told that the item is queued.
    if (send->options.onQueued)
        send->options.onQueued();
    // The cancel may have come while the job was being written. The job exists now, so the full
    // clean-up of abandonSend is needed.
    if (cancelled()) {
        QCoro::Task<> removal = removeTemp();
        co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
        co_return std::nullopt;
    }

    // Video notes are prepared on request and regular videos while reencode is set. One item is
    // never both, as the two depend on different types.
    if ((send->type == u"p2p_video" && send->options.prepareVideoNote) || send->reencode) {
        QCoro::Task<PreparedMedia> preparing =
            m_preparation->prepare(send->path, send->fileName, send->type == u"p2p_video");
        // The re-encode's output is this send's own temporary file: it is
        // deleted below whatever changed meanwhile.
        const PreparedMedia prepared = co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(preparing));
        // Errors and a cancel are only noted inside the block below, so that each way out first
        // passes the line that deletes the re-encoder's temporary file.
        std::exception_ptr error;
        bool gone = false;
        try {
            // The wait above returns even after a switch, so the session has to be asked here
            // before the echo or the staged copy is touched.
            if (!session.holds())
                throw StaleAnswer();
            // Only marked here; the removal waits until the temporary file is gone.
            if (cancelled()) {
                gone = true;
            } else if (prepared.path != send->path && prepared.reencoded) {
                // Two cases. If the source is already the durable copy, its content is replaced
                // and the path stays. Otherwise the send was still running from the original file,
                // and the encoded output is staged as a new copy.
                if (isPendingUploadPath(send->path)) {
                    // The durable copy is replaced in one step, never removed
                    // first: a failed rename and copy leave it as it was.
                    if (replaceFile(prepared.path, send->path) && copyFileOver(prepared.path, send->path))
                        throw std::runtime_error("Unable to stage the compressed video");
                } else {
                    QCoro::Task<QString> copy = moveToPendingUploads(prepared.path, prepared.fileName, send->tempId);
                    const QString staged = co_await session.waitFor(std::move(copy));
                    if (staged == prepared.path)
                        throw std::runtime_error("Unable to stage the compressed video");
                    send->path = staged;
                }
                // The preparation may have given the file another name, so the echo is updated
                // along with it. Without that, the bubble would keep pointing at the file from
                // before the encoding.
                send->fileName = prepared.fileName;
                if (const MessagePtr echo = state().messageStore().byId(send->tempId)) {
                    Message moved = *echo;
                    moved.fileName = send->fileName;
                    moved.fileUrl = fileUriOf(send->path);
                    moved.localFilePath = send->path;
                    IndexedMessageStore &store = state().messageStore();
                    if (const qsizetype at = store.indexOf(send->tempId); at >= 0)
                        store.set(at, Message::make(std::move(moved)));
                    state().chats().bumpMessagesVersion({send->chatId});
                    state().notifyListeners();
                }
            }
            if (!gone) {
                // The size given by the caller described the file before the encoding, so it is
                // measured again for the progress text and the job.
                send->fileSize = QFileInfo(send->path).size();
                setUploadProgress(send->tempId, sizeEntry(Json{{"status", "preparing"}, {"progress", 1.0}}));
                // The flag is cleared before the job is built, since pendingUploadJob reads it. A
                // resume from this second record goes straight on to the upload.
                if (send->reencode) {
                    send->reencode = false;
                    if (send->options.persistUploadJob) {
                        QCoro::Task<> persist = persistPendingUploadJob(pendingUploadJob(*send));
                        co_await session.waitFor(std::move(persist));
                    }
                }
            }
        } catch (...) {
            error = std::current_exception();
        }
        // Runs for success, cancel and failure alike, and before the kept exception is thrown on.
        m_preparation->deletePendingTempFile(prepared);
        if (error)
            std::rethrow_exception(error);
        if (gone) {
            QCoro::Task<> removal = removeTemp();
            co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
            co_return std::nullopt;
        }
    }

    if (isLocalNotesChatId(send->chatId)) {
        // Checked before the copy, so that a vanished file gives its own text instead of the
        // general one about saving.
        if (!QFileInfo::exists(send->path)) {
            QCoro::Task<> removal = removeTemp();
            co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
            co_return l10n::tr(QStringLiteral("Файл не найден"));
        }
        if (!send->fileSize)
            send->fileSize = QFileInfo(send->path).size();
        setUploadProgress(send->tempId, sizeEntry(Json{{"status", "uploading"}, {"progress", 1.0}, {"speed", ""}, {"eta", ""}}));
        QCoro::Task<std::optional<QString>> copy = localMediaFileName(send->path, send->fileName);
        const std::optional<QString> uri = co_await session.waitFor(std::move(copy));
        if (!uri) {
            QCoro::Task<> removal = removeTemp();
            co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
            co_return l10n::tr(QStringLiteral("Не удалось сохранить файл"));
        }
        if (cancelled()) {
            QCoro::Task<> removal = removeTemp();
            co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
            co_return std::nullopt;
        }
        // Progress entry, job and echo go before the note is written. A job left behind could be
        // resumed later and would add the same note a second time.
        clearUploadProgress(send->tempId);
        QCoro::Task<> job = deletePendingUploadCopy(send->tempId, false, send->ownerId);
        co_await session.waitFor(std::move(job));
        // The note gets an id of its own and does not replace the echo, so the echo has to be
        // removed separately.
        state().messageStore().removeWhere([&](const MessagePtr &m) { return m->id == send->tempId; });
        // The id is built from the clock: at 1500 microseconds it would be note_1500. The note
        // carries the time it was saved, not the time the send began, and counts as read from the
        // start.
        Message note{.id = QStringLiteral("note_") + QString::number(clock().nowMicros()),
                     .chatId = ChatsState::kLocalNotesId,
                     .sender = send->sender,
                     .content = send->caption,
                     .type = send->type,
                     .fileUrl = uri,
                     .fileName = send->fileName,
                     .size = send->fileSize,
                     .createdAt = DateTimeUs::fromMicros(clock().nowMicros(), false),
                     .isRead = true,
                     .replyTo = send->replyPayload,
                     .deliveryState = LocalDeliveryState::sent,
                     .madeLocally = true};
        QCoro::Task<> append = state().sending().appendLocalNote(Message::make(std::move(note)));
        // Once the note is written its staged copy is only a temporary file.
        co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(append));
        deleteStagedUploadCopy(send->path);
        co_return std::nullopt;
    }

    // Asked again, because the waits for copying and encoding lie between the first check and this
    // point.
    if (!state().sessionToken() || !state().currentUser()) {
        QCoro::Task<> removal = removeTemp();
        co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
        co_return l10n::tr(QStringLiteral("Не авторизовано"));
    }
    {
        ChatsState &chats = state().chats();
        // The chat is looked up only now, after the preparation, so a block or a lost permission
        // that arrived meanwhile is respected before any byte leaves.
        const ChatPtr chat = chats.chatById(send->chatId);
        // A resumed job can start before this session's chat list came
        // from the server (a switch back, a start-up): it waits for it.
        if (!chat && !chats.lastLoadAt() && !send->options.resumeTempId.value_or(QString()).isEmpty())
            co_return keepForRetry(*send);
        // Once the chat list was loaded, a chat missing from it is refused just like a blocked
        // one. The text is also set as the send error, so it shows even where the return value is
        // not displayed.
        if (!chat || chats.isChatBlocked(send->chatId) || !chats.canSendToChat(chat.get())) {
            QCoro::Task<> removal = removeTemp();
            co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
            const QString text = l10n::tr(QStringLiteral("Собеседник запретил вам отправку сообщений"));
            state().setSendError(text);
            state().notifyListeners();
            co_return text;
        }
    }
    // The file may have disappeared during the earlier waits. The second test also turns away a
    // directory, which exists but cannot be sent.
    const QFileInfo info(send->path);
    if (!info.exists() || !info.isFile()) {
        QCoro::Task<> removal = removeTemp();
        co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
        co_return l10n::tr(QStringLiteral("Файл не найден"));
    }
    // An empty file is refused before the upload begins, which also keeps the total used for the
    // progress above zero.
    if (info.size() <= 0) {
        QCoro::Task<> removal = removeTemp();
        co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
        co_return l10n::tr(QStringLiteral("Файл пустой"));
    }
    // Measured after any re-encode, and this value picks the way up: a 30 MiB video compressed to
    // 12 MiB goes in a single request, while at its original size it would go in chunks.
    send->uploadSize = info.size();
    send->fileSize = info.size();
    QCoro::Task<std::optional<QString>> rest = uploadAndSend(send);
    co_return co_await session.waitFor(std::move(rest));
}

QCoro::Task<std::optional<QString>> MediaSendState::uploadAndSend(std::shared_ptr<Send> send)
{
    const WaitGuard &session = send->session;
    // Unlike the check in runSendSteps, this one answers false once onTheWire is set, so a late
    // cancel does not remove a message the server may already have.
    const auto cancelled = [send] { return send->token->isCancelled() && !send->onTheWire; };
    // The state itself: what the upload took (its pause, the activity count,
    // the send's claim) is given back however the wait ended, while it is
    // still there.
    const WaitGuard present(state().aliveToken());
    const auto removeTemp = [this, send] { return abandonSend(send); };
    const qint64 size = send->uploadSize;
    // Takes the size by value from the final measurement, so all entries made here show the size
    // of the file that is really sent.
    const auto entry = [size](Json values) {
        values["sizeBytes"] = size;
        values["size"] = fileSizeText(size).toStdString();
        return values;
    };

    setUploadProgress(send->tempId, entry(Json{{"status", "uploading"}, {"progress", 0.0}, {"speed", ""}, {"eta", ""}}));
    if (VelminaSocket *socket = state().socket())
        socket->emitWithoutAck(QStringLiteral("upload_start"),
                               Json{{"chatId", send->chatId.toStdString()},
                                    {"action", uploadAction(send->type).toStdString()},
                                    {"fileName", send->fileName.toStdString()},
                                    {"fileSize", size}});
    send->speed = std::make_unique<UploadSpeed>(clock());
    // Progress reports can still arrive after an account switch. The callbacks ask this guard
    // first and drop the report instead of writing into another session's entries.
    const WaitGuard owner = guard();
    const QString tempId = send->tempId;
    UploadSpeed *speed = send->speed.get();
    const auto onProgress = [this, owner, tempId, speed, size](qint64 sent, qint64 totalGiven) {
        if (!owner.holds())
            return;
        // Falls back to the measured size when the transport gives no total. With 5 MiB sent of 20
        // MiB the progress is 0.25; the clamp keeps it at 1 if more bytes are reported than the
        // total.
        const qint64 total = totalGiven >= 1 ? totalGiven : size;
        const double progress =
            total < 1 ? 0.0 : std::clamp(static_cast<double>(sent) / static_cast<double>(total), 0.0, 1.0);
        // The sample is added before the speed is read, so the remaining time already includes
        // this report.
        speed->add(sent);
        const double perSecond = speed->bytesPerSecond();
        // Remaining bytes divided by speed: 15 MiB left at 1 MiB per second gives 15 seconds.
        // Without a measured speed the result is 0, which avoids dividing by zero.
        const double left = perSecond > 0 ? static_cast<double>(std::clamp(total - sent, qint64(0), total)) / perSecond : 0;
        setUploadProgress(tempId, Json{{"status", "uploading"},
                                       {"progress", progress},
                                       {"sizeBytes", total},
                                       {"size", fileSizeText(total).toStdString()},
                                       {"speed", uploadSpeedText(perSecond).toStdString()},
                                       {"eta", uploadEtaText(left).toStdString()}});
    };

    // Set only from the result of a chunked upload. It decides further down whether a missing
    // address means waiting for a retry or a failure.
    bool transient = false;
    std::optional<QString> notedError;
    std::optional<QString> accountSwitched;
    if (!send->uploadedUrl) {
        // Counts this upload as active. The matching uploadFinished stands after the try block,
        // which catches everything, so that an exception does not leave the count raised.
        uploadStarted();
        // Declared outside the try block because the clean-up after it compares this pointer with
        // the one stored in m_pauses. It stays empty for single-request uploads.
        std::shared_ptr<UploadPause> pause;
        std::exception_ptr error;
        try {
            if (cancelled()) {
                QCoro::Task<> removal = removeTemp();
                co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
                accountSwitched = accountChanged();
            } else {
                std::optional<QString> url;
                // The limit itself still counts as small: a file of exactly 20 MiB goes in one
                // request, one byte more goes in chunks and can be paused.
                if (size <= kSingleUploadLimit) {
                    QCoro::Task<std::optional<QString>> upload = uploadMedia(send->path, send->fileName, send->token, onProgress);
                    // The file on the server is noted below for its owner,
                    // whose resume then sends the message alone.
                    url = co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(upload));
                } else {
                    pause = std::make_shared<UploadPause>();
                    // Stored before the upload starts, so the item can be paused from its first
                    // chunk.
                    m_pauses[tempId] = pause;
                    // The callback is handed to the upload and holds the pause only weakly, so it
                    // does not keep the pause alive. Once the pause is gone, reports count as not
                    // paused.
                    const std::weak_ptr<UploadPause> weakPause = pause;
                    VelminaApi::ChunkedProgress chunked = [this, owner, tempId, weakPause, size](
                                                              const QString &stage, double fraction,
                                                              const QString &speedText, const QString &eta) {
                        // A chunk already on its way may still report after the user paused. That
                        // report is dropped, or it would overwrite the paused state in the bubble.
                        const auto held = weakPause.lock();
                        if (!owner.holds() || (held && held->isPaused()))
                            return;
                        setUploadProgress(tempId, Json{{"status", stage.toStdString()},
                                                       {"progress", fraction},
                                                       {"sizeBytes", size},
                                                       {"size", fileSizeText(size).toStdString()},
                                                       {"speed", speedText.toStdString()},
                                                       {"eta", eta.toStdString()}});
                    };
                    QCoro::Task<ResultMap> upload =
                        api().uploadLargeFile(send->path, send->token, send->fileName, std::move(chunked), pause);
                    // As above: a finished upload is noted for its owner.
                    const ResultMap result = co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(upload));
                    if (result.success()) {
                        // A success without an address leaves url empty and is then treated like
                        // an upload that brought nothing.
                        const QString found = readText(result.json(), {"url"});
                        if (!found.isEmpty())
                            url = found;
                    } else {
                        // Only noted here. The second attempt below may still succeed, and then
                        // neither value matters.
                        transient = result.transient();
                        notedError = sendErrorText(result.error());
                    }
                }
                // A second attempt with the whole content in memory, for images of any size and
                // for other files up to the limit. It is skipped after a cancel or a switch, since
                // nobody is waiting for the result then.
                if (!url && (send->type == u"image" || size <= kInMemoryLimit) && session.holds() &&
                    !send->token->isCancelled()) {
                    setUploadProgress(tempId, entry(Json{{"status", "uploading"}, {"progress", 0.0}, {"speed", ""}, {"eta", ""}}));
                    // The new attempt counts its bytes from zero again, so samples of the first
                    // one would distort the speed.
                    speed->reset();
                    // Up to the in-memory limit: read on a worker, not in the loop.
                    auto read = [path = send->path]() -> std::optional<QByteArray> {
                        // Runs on the worker thread and uses only the captured copy of the path,
                        // not the send, which belongs to the calling thread.
                        QFile file(path);
                        if (!file.open(QIODevice::ReadOnly))
                            return std::nullopt;
                        return file.readAll();
                    };
                    QCoro::Task<std::optional<QByteArray>> reading = runOnWorker<std::optional<QByteArray>>(std::move(read));
                    const std::optional<QByteArray> bytes = co_await session.waitFor(std::move(reading));
                    // A file that could not be opened gives no bytes, and the item goes on without
                    // an address. The token is asked again because the cancel may have come during
                    // the reading.
                    if (bytes && !send->token->isCancelled()) {
                        QCoro::Task<std::optional<QString>> upload =
                            state().sending().uploadFile(*bytes, send->fileName, send->token, onProgress);
                        // As above: a finished upload is noted for its owner.
                        url = co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(upload));
                    }
                }
                // Empty when no attempt brought an address. Retry or failure is decided further
                // down, after the clean-up.
                send->uploadedUrl = url;
            }
        } catch (...) {
            error = std::current_exception();
        }
        // Asks whether the state still exists, not whether the session holds: the activity count
        // and the pause have to be given back after an account switch too.
        if (present.holds()) {
            // Only the pause of this upload is removed. If another run has stored its own under
            // the same id, that one stays.
            if (pause && m_pauses.count(tempId) && m_pauses[tempId] == pause)
                m_pauses.erase(tempId);
            // The peers of another account's chat hear nothing of it.
            if (VelminaSocket *socket = state().socket(); socket && session.holds())
                socket->emitWithoutAck(QStringLiteral("upload_done"), Json{{"chatId", send->chatId.toStdString()}});
            uploadFinished();
        }
        // Thrown on only after pause, event and count were dealt with; runSend then sorts the
        // error.
        if (error)
            std::rethrow_exception(error);
        if (accountSwitched)
            co_return accountSwitched;
    } else {
        // A resumed job whose file is on the server: only the message goes,
        // but the peers still see the upload start and end.
        if (VelminaSocket *socket = state().socket())
            socket->emitWithoutAck(QStringLiteral("upload_done"), Json{{"chatId", send->chatId.toStdString()}});
    }

    // The file on the server is noted first: a send that ends here for an
    // account switch resumes with the message alone.
    if (send->uploadedUrl && !send->ownerId.isEmpty() && !send->token->isCancelled()) {
        QCoro::Task<> note = state().pendingUploads().setUploadedUrl(send->ownerId, tempId, *send->uploadedUrl);
        // The owner's own job record, keyed by its id.
        co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(note));
    }
    if (!session.holds())
        throw StaleAnswer();
    if (cancelled()) {
        QCoro::Task<> removal = removeTemp();
        co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
        co_return std::nullopt;
    }
    // No address after all attempts. Passing trouble keeps the item waiting, and anything else
    // marks it failed and returns the text.
    if (!send->uploadedUrl) {
        if (transient) {
            keepForRetry(*send);
            co_return std::nullopt;
        }
        // An empty noted text counts as none, so the bubble does not show a failure without words.
        const QString text = notedError.value_or(QString()).isEmpty() ? l10n::tr(QStringLiteral("Не удалось загрузить файл"))
                                                                       : *notedError;
        markFailed(*send, text);
        co_return text;
    }
    const QString url = *send->uploadedUrl;
    setUploadProgress(tempId, entry(Json{{"status", "sending"}, {"progress", 1.0}, {"speed", ""}, {"eta", ""}}));
    // The returned value is a problem, not a token: an empty result means the account is in order.
    // It is asked again because the upload may have taken long.
    if (state().currentAccountToken()) {
        QCoro::Task<> removal = removeTemp();
        co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
        co_return l10n::tr(QStringLiteral("Аккаунт был переключён. Отправьте файл ещё раз."));
    }

    // The message. From here a cancel takes nothing back.
    send->onTheWire = true;
    const auto &o = send->options;
    // Items with an empty group id go out without group data, and an index without a group is
    // dropped as well.
    const bool grouped = o.mediaGroupId && !o.mediaGroupId->isEmpty();
    Json groupMeta;
    if (grouped) {
        groupMeta = Json{{"mediaGroupId", o.mediaGroupId->toStdString()}};
        if (o.mediaGroupIndex)
            groupMeta["mediaGroupIndex"] = *o.mediaGroupIndex;
    }
    // The client id stays the same over retries and resumes, because it is the item's tempId. An
    // empty reply id is sent as none.
    const MessageToSend outgoing{.chatId = send->chatId,
                                 .content = send->caption,
                                 .clientId = tempId,
                                 .replyToId = o.replyToId && !o.replyToId->isEmpty() ? o.replyToId : std::nullopt,
                                 .fileUrl = url,
                                 .fileName = send->fileName,
                                 .type = send->type,
                                 .duration = o.duration,
                                 .waveform = o.waveform,
                                 .viewDuration = send->type == u"image" ? o.viewDuration : std::nullopt,
                                 .mediaGroupId = grouped ? o.mediaGroupId : std::nullopt,
                                 .mediaGroupIndex = grouped ? o.mediaGroupIndex : std::nullopt};
    // Another road sending this very message (its outbox record, a second
    // resume) is left to finish it.
    SendingState &sending = state().sending();
    // The claim is held during delivery and released right after it. When it is refused, the echo,
    // the job and the progress are left alone for the holder of the claim.
    if (!sending.claimSend(tempId))
        co_return std::nullopt;
    std::optional<Json> serverMessage;
    SendingState::Delivery delivery;
    std::exception_ptr deliveryError;
    try {
        // The predicate lets the delivery ask whether it should go on. As onTheWire is already
        // set, cancelled() answers false here and only the end of the session can turn it down.
        QCoro::Task<SendingState::Delivery> delivering =
            sending.deliver(outgoing, send->ownerId, state().sessionToken().value_or(QString()),
                            [send, cancelled] { return !cancelled() && send->session.holds(); }, false);
        delivery = co_await session.waitFor(std::move(delivering));
    } catch (...) {
        deliveryError = std::current_exception();
    }
    // Released before a kept exception is thrown on, or the retry would find its own item claimed
    // and give up.
    if (present.holds())
        sending.releaseSend(tempId);
    if (deliveryError)
        std::rethrow_exception(deliveryError);
    // No answer was received. abandonSend decides what that means: with the session gone, the job
    // and the copy wait for the owner; otherwise the item is taken back.
    if (delivery.end != SendingState::Delivery::End::Answered) {
        QCoro::Task<> removal = removeTemp();
        co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
        co_return std::nullopt;
    }
    const Json &result = delivery.result;
    if (!readFlag(result, {"success"})) {
        // An answer can be a refusal that will pass. Such an item waits and is sent again with the
        // uploaded file; other refusals mark it failed.
        if (isTransientSendError(result)) {
            keepForRetry(*send);
            co_return std::nullopt;
        }
        const QString text =
            sendErrorText(readText(result, {"error"})).value_or(l10n::tr(QStringLiteral("Не удалось отправить сообщение")));
        markFailed(*send, text);
        co_return text;
    }
    // A success without the message map completes the item like the
    // socket's: marked failed, a retry would send it a second time.
    if (const Json *message = field(result, "message"); message && message->is_object())
        serverMessage = *message;
    if (!serverMessage) {
        // Stands in for the missing message, built from what was sent. The server's id is not
        // known, so tempId serves as the id and the item keeps the identity its echo had.
        Json built{{"_id", tempId.toStdString()},
                   {"id", tempId.toStdString()},
                   {"chatId", send->chatId.toStdString()},
                   {"sender", state().currentUser() ? state().currentUser()->toJson() : Json(nullptr)},
                   {"content", send->caption.toStdString()},
                   {"type", send->type.toStdString()},
                   {"fileUrl", url.toStdString()},
                   {"fileName", send->fileName.toStdString()},
                   {"createdAt", formatIsoDateTime(DateTimeUs::fromMicros(clock().nowMicros(), false)).toStdString()},
                   {"isRead", false}};
        if (o.duration)
            built["duration"] = o.duration->toStdString();
        if (o.waveform && !o.waveform->empty())
            built["waveform"] = *o.waveform;
        if (send->type == u"image" && o.viewDuration)
            built["viewDuration"] = *o.viewDuration;
        if (grouped)
            built["systemMeta"] = groupMeta;
        serverMessage = std::move(built);
    }

    if (cancelled()) {
        QCoro::Task<> removal = removeTemp();
        co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
        co_return std::nullopt;
    }
    Json &message = *serverMessage;
    // Completes the server's message without overruling it. A file name the server changed stays,
    // while a missing or null size is filled with the measured one.
    const auto fill = [&](const char *key, const Json &value) {
        if (!message.contains(key) || message[key].is_null())
            message[key] = value;
    };
    fill("chatId", send->chatId.toStdString());
    fill("fileUrl", url.toStdString());
    fill("fileName", send->fileName.toStdString());
    fill("type", send->type.toStdString());
    fill("size", size);
    if (o.duration)
        fill("duration", o.duration->toStdString());
    if (o.waveform)
        fill("waveform", *o.waveform);
    // The id is taken from "_id", then from "id", and last from tempId, so the cache copy below
    // always has a name to go by.
    QString id = readText(message, {"_id"});
    if (id.isEmpty())
        id = readText(message, {"id"});
    if (id.isEmpty())
        id = tempId;
    // The file is copied under the message's final id before the job is deleted, so the sent
    // message can be opened from the device after the staging is cleared.
    QCoro::Task<QString> keep = copyToSentMediaCache(send->path, send->fileName, id);
    const QString kept = co_await session.waitFor(std::move(keep));
    if (cancelled()) {
        QCoro::Task<> removal = removeTemp();
        co_await session.waitRegardless(WaitGoesOn::OwnCleanup, std::move(removal));
        co_return std::nullopt;
    }
    message["localFilePath"] = kept.toStdString();
    clearUploadProgress(tempId, false);
    // With the message accepted the job has to go, or a later resume pass would take up the item
    // again.
    QCoro::Task<> job = deletePendingUploadCopy(tempId, false, send->ownerId);
    co_await session.waitFor(std::move(job));
    if (const MessagePtr parsed = Message::fromJson(message, clock())) {
        Message local = *parsed;
        local.localFilePath = kept;
        local.madeLocally = true;
        // Puts the server's message in the place of the echo. Stored without replaceTempId, the
        // chat would not learn that the two belong together.
        state().chats().storeMessage(Message::make(std::move(local)), {.replaceTempId = tempId});
    }
    co_return std::nullopt;
}

// Entry for voice and video notes recorded on a screen. It checks the file and turns exceptions
// into a text to show, except StaleAnswer, which is passed on because its session has no screen
// left to show a text in.
QCoro::Task<std::optional<QString>> MediaSendState::sendMediaFromScreen(QString chatId, QString duration, QString path,
                                                                        QString fileName, std::optional<QString> replyToId,
                                                                        bool isVideoNote,
                                                                        std::optional<std::vector<double>> waveform)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        co_return l10n::tr(QStringLiteral("Нет файла"));
    // Checked here so that a lost recording is reported before an echo or a job is made for it.
    if (!QFileInfo::exists(trimmed))
        co_return l10n::tr(QStringLiteral("Файл не найден"));
    const WaitGuard at = guard();
    try {
        QCoro::Task<std::optional<QString>> guarded =
            sendFileGuarded(chatId, trimmed, duration, fileName, replyToId, isVideoNote, waveform);
        co_return co_await at.waitFor(std::move(guarded));
    } catch (const StaleAnswer &) {
        throw;
    } catch (const HttpClientError &e) {
        // HTTP errors are described with their details, and everything else gets the same general
        // text without them.
        co_return describeRequestError(e.error(), l10n::tr(QStringLiteral("Не удалось отправить медиа. Попробуйте ещё раз.")));
    } catch (...) {
        co_return describeRequestError(nullptr, l10n::tr(QStringLiteral("Не удалось отправить медиа. Попробуйте ещё раз.")));
    }
}

// Chooses the road for a recording. In local notes the file is copied and a note is written
// directly, with no echo or upload. For any other chat the item goes through sendMediaMessage with
// an empty caption and gets the full course of echo, job and retry.
QCoro::Task<std::optional<QString>> MediaSendState::sendFileGuarded(QString chatId, QString path, QString duration,
                                                                    QString fileName, std::optional<QString> replyToId,
                                                                    bool isVideoNote,
                                                                    std::optional<std::vector<double>> waveform)
{
    // Just two types come from here, and both are in the accepted set, so sendMediaMessage leaves
    // them unchanged.
    const QString type = isVideoNote ? QStringLiteral("p2p_video") : QStringLiteral("p2p_audio");
    const WaitGuard noted = guard();
    if (isLocalNotesChatId(chatId)) {
        QCoro::Task<std::optional<QString>> copy = localMediaFileName(path, fileName);
        const std::optional<QString> uri = co_await noted.waitFor(std::move(copy));
        // Without a stored file the note would have nothing to play, so it is not written at all.
        if (!uri || uri->isEmpty())
            co_return l10n::tr(QStringLiteral("Не удалось сохранить файл заметки"));
        SendingState::SendOptions options{
            .replyToId = replyToId, .fileUrl = uri, .fileName = fileName, .type = type, .duration = duration, .waveform = waveform};
        QCoro::Task<> note = state().sending().sendToLocalNotes(QString(), std::move(options));
        co_await noted.waitFor(std::move(note));
        co_return std::nullopt;
    }
    if (state().session().switchingAccount())
        co_return l10n::tr(QStringLiteral("Дождитесь завершения переключения аккаунта"));
    if (const std::optional<QString> problem = state().currentAccountToken())
        co_return problem;
    // prepareVideoNote has two effects later on: the echo shows before the copy is made, and the
    // recording is prepared before its upload. For voice it stays false and neither happens.
    Options options;
    options.replyToId = replyToId;
    options.duration = duration;
    options.waveform = waveform;
    options.prepareVideoNote = isVideoNote;
    QCoro::Task<std::optional<QString>> send =
        sendMediaMessage(chatId, QString(), fileName, path, type, std::move(options));
    co_return co_await noted.waitFor(std::move(send));
}

} // namespace velmina
