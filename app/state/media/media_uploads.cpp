// Uploads and their progress: the two upload calls, which failures are
// passing network trouble, the progress entries with their throttled tick
// (at most one per item per 180 ms while a value moves, status changes at
// once), the user's cancel, retry and pause, and the taskbar's activity.

#include "state/media/media_state.h"

#include "api/velmina_api.h"
#include "state/chats/chats_state.h"
#include "state/media/media_preparation.h"
#include "state/messages/messages_state.h"
#include "storage/indexed_message_store.h"
#include "utils/async.h"

namespace velmina {

// Keeps one JSON progress entry per temporary message id and tells listeners about changes through
// a numbered signal. An entry is never edited in place: each update stores a new shared object, so
// a reader holding the old one is undisturbed. Ticks, the last signalled progress, cancel tokens
// and pauses sit in maps under the same id, and cancelUpload clears them along with the entry.
// uploadMedia does the transfer itself and sorts its failures with isNetworkUploadError.
MediaSendState::MediaSendState(AppState &state)
    : StateArea(state)
    , m_preparation(std::make_unique<MediaPreparationService>(
          state.paths().tempDir(), &state.clock(), createVideoCompressor(state.paths().tempDir(), state.messenger())))
{
}

MediaSendState::~MediaSendState() = default;

void MediaSendState::dispose()
{
    m_closing = true;
    m_resumeTimer.reset();
}

// There are three outcomes: the URL, nothing when the reply holds no usable URL or the failure is
// final, and an exception for a cancel or network trouble, so the caller can tell these from a
// refusal. The strings are taken by value because a coroutine may outlive its caller's variables.
QCoro::Task<std::optional<QString>> MediaSendState::uploadMedia(QString path, QString fileName,
                                                                CancelTokenPtr cancelToken,
                                                                std::function<void(qint64, qint64)> onSendProgress)
{
    const WaitGuard noted = guard();
    try {
        QCoro::Task<HttpResponse> call = api().uploadFile(path, fileName, cancelToken, std::move(onSendProgress));
        // Only the URL goes back: a send notes it for its own account.
        const HttpResponse response = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(call));
        if (!response.body.is_object())
            co_return std::nullopt;
        const std::optional<QString> url = readOptionalText(response.body, {"url", "fileUrl", "path"});
        if (!url || url->isEmpty())
            co_return std::nullopt;
        co_return url;
    } catch (const HttpClientError &e) {
        if (e.error().kind == HttpErrorKind::Cancel || isNetworkUploadError(e.error()))
            throw;
        co_return std::nullopt;
    }
}

bool MediaSendState::isNetworkUploadError(const HttpError &error)
{
    // Tested first, since the text of a cancel could otherwise match one of the marks below.
    if (error.kind == HttpErrorKind::Cancel)
        return false;
    // Timeout, too many requests and server errors count as passing. Another status, such as 404,
    // does not settle the matter: the kind and the text are still examined.
    if (const std::optional<int> status = error.status(); status && (*status == 408 || *status == 429 || *status >= 500))
        return true;
    switch (error.kind) {
    case HttpErrorKind::ConnectionTimeout:
    case HttpErrorKind::SendTimeout:
    case HttpErrorKind::ReceiveTimeout:
    case HttpErrorKind::ConnectionError:
        return true;
    default:
        break;
    }
    const QString text = error.message.toLower();
    // The marks are searched in lowered text, so a new one must be written in lower case.
    static const char *const kMarks[] = {"socketexception", "failed host lookup", "connection reset",
                                         "connection refused", "connection closed", "network", "timeout",
                                         "send timeout", "receive timeout", "connect timeout",
                                         "software caused connection abort", "broken pipe", "internet"};
    for (const char *mark : kMarks)
        if (text.contains(QLatin1String(mark)))
            return true;
    return false;
}

// Rethrows the stored exception to learn its type. One that is not an HttpClientError has neither
// kind nor status to go by, so only its text decides; a null pointer or a foreign type counts as
// no network trouble.
bool MediaSendState::isNetworkUploadError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const HttpClientError &e) {
        return isNetworkUploadError(e.error());
    } catch (const std::exception &e) {
        return isNetworkUploadError(HttpError{HttpErrorKind::Other, QString::fromUtf8(e.what()), std::nullopt});
    } catch (...) {
        return false;
    }
}

// Merges the update into the entry: keys it does not name keep their values, and none can be
// removed this way.
void MediaSendState::setUploadProgress(const QString &tempId, const Json &update, bool force)
{
    const auto found = m_progress.find(tempId);
    const std::optional<Json> previous = found != m_progress.end() ? std::optional(*found->second) : std::nullopt;
    Json entry = previous ? *previous : Json::object();
    for (const auto &[key, value] : update.items())
        entry[key] = value;
    // Stored even when no signal follows, so whoever reads the entry gets the latest value.
    m_progress[tempId] = std::make_shared<const Json>(entry);

    const QString status = readText(entry, {"status"});
    const std::optional<double> progress = readNumber(entry, {"progress"});
    // If this is false, the progress is known to have a value, which the dereference further down
    // depends on.
    bool signal = force || !previous || readText(*previous, {"status"}) != status || status != u"uploading" ||
                  !progress || *progress >= 0.999;
    if (!signal) {
        const std::int64_t now = clock().nowMicros();
        const auto at = m_tickAt.find(tempId);
        const bool timeDue = at == m_tickAt.end() || now - at->second >= 180'000;
        // Compared with the last signalled value rather than the last stored one, so small steps
        // add up: from 0.400, the values 0.404 and 0.408 stay quiet and 0.412 passes once 180 ms
        // have gone by.
        std::optional<double> last;
        if (const auto p = m_tickProgress.find(tempId); p != m_tickProgress.end())
            last = p->second;
        else if (previous)
            last = readNumber(*previous, {"progress"});
        const bool moved = !last || std::abs(*progress - *last) >= 0.01;
        signal = timeDue && moved;
    }
    if (signal)
        tick(tempId, entry);
}

// Notes time and progress for the throttle before the disposal check; after disposal nothing is
// emitted.
void MediaSendState::tick(const QString &tempId, const Json &entry)
{
    m_tickAt[tempId] = clock().nowMicros();
    if (const std::optional<double> progress = readNumber(entry, {"progress"}))
        m_tickProgress[tempId] = *progress;
    if (state().isDisposed())
        return;
    ++m_uploadTicks;
    Q_EMIT uploadTicks(m_uploadTicks);
}

void MediaSendState::clearUploadProgress(const QString &tempId, bool notify)
{
    // The throttle's notes go with the entry, or a later upload under this id would be measured
    // against old values.
    m_progress.erase(tempId);
    m_tickAt.erase(tempId);
    m_tickProgress.erase(tempId);
    if (!notify || state().isDisposed())
        return;
    ++m_uploadTicks;
    Q_EMIT uploadTicks(m_uploadTicks);
    state().chats().bumpMessagesVersion();
    state().notifyListeners();
}

std::optional<Json> MediaSendState::uploadProgressOf(const QString &tempId) const
{
    const std::shared_ptr<const Json> entry = uploadEntryOf(tempId);
    return entry ? std::optional(*entry) : std::nullopt;
}

// Shares the entry without copying it; it stays valid for the holder after being replaced or
// erased.
std::shared_ptr<const Json> MediaSendState::uploadEntryOf(const QString &tempId) const
{
    const auto found = m_progress.find(tempId);
    return found != m_progress.end() ? found->second : nullptr;
}

QStringList MediaSendState::uploadIds() const
{
    QStringList ids;
    for (const auto &entry : m_progress)
        ids << entry.first;
    return ids;
}

bool MediaSendState::isPendingUploadMessage(const Message &message) const
{
    // Either sign is enough: an id without the prefix counts as pending for as long as it has a
    // progress entry.
    return message.id.startsWith(kUploadPrefix) || m_progress.count(message.id) > 0;
}

// Takes the message out of the store and updates its chat, but leaves progress, token and pause
// alone, unlike cancelUpload. An unknown id changes nothing.
void MediaSendState::removeStoredMessage(const QString &tempId)
{
    IndexedMessageStore &store = state().messageStore();
    const MessagePtr stored = store.byId(tempId);
    if (!stored)
        return;
    const QString chatId = stored->chatId;
    store.removeWhere([&](const MessagePtr &m) { return m->id == tempId; });
    ChatsState &chats = state().chats();
    chats.refreshChatPreview(chatId);
    chats.bumpMessagesVersion({chatId});
    state().notifyListeners();
}

void MediaSendState::cancelUpload(const QString &tempId)
{
    // A message already on its way may be on the server: it completes.
    if (const std::optional<Json> entry = uploadProgressOf(tempId);
        entry && readText(*entry, {"status"}) == u"sending" && m_cancelTokens.contains(tempId))
        return;
    m_pauses.erase(tempId);
    // Taken out of the map, so a second cancel finds no token.
    const CancelTokenPtr token = m_cancelTokens.take(tempId);
    if (token)
        token->cancel();
    spawnDetached(deletePendingUploadCopy(tempId, !token));
    clearUploadProgress(tempId);
    IndexedMessageStore &store = state().messageStore();
    if (const MessagePtr stored = store.byId(tempId)) {
        const QString chatId = stored->chatId;
        store.removeWhere([&](const MessagePtr &m) { return m->id == tempId; });
        ChatsState &chats = state().chats();
        chats.refreshChatPreview(chatId);
        chats.bumpMessagesVersion();
        state().messages().scheduleWarmCacheSave(chatId);
        state().notifyListeners();
    }
}

void MediaSendState::retryUpload(const QString &tempId)
{
    const std::optional<Json> entry = uploadProgressOf(tempId);
    const QString status = entry ? readText(*entry, {"status"}) : QString();
    // An upload that is running, sending or paused is left alone; an id without an entry may be
    // retried.
    if (entry && status != u"failed" && status != u"waiting")
        return;
    Json waiting = entry.value_or(Json::object());
    // The old error has to be erased here, as setUploadProgress can only add or overwrite keys.
    // That is why the entry is replaced directly and tick is called by hand.
    waiting.erase("error");
    waiting["status"] = "waiting";
    m_progress[tempId] = std::make_shared<const Json>(waiting);
    tick(tempId, waiting);
    scheduleUploadResume(Duration::zero());
}

std::shared_ptr<UploadPause> MediaSendState::uploadPauseOf(const QString &tempId) const
{
    const auto found = m_pauses.find(tempId);
    return found != m_pauses.end() ? found->second : nullptr;
}

void MediaSendState::pauseUpload(const QString &tempId)
{
    const std::shared_ptr<UploadPause> pause = uploadPauseOf(tempId);
    if (!pause)
        return;
    pause->pause();
    // Speed and remaining time no longer hold while paused, so they are blanked. The other keys,
    // progress among them, stay.
    setUploadProgress(tempId, Json{{"status", "paused"}, {"speed", ""}, {"eta", ""}}, true);
}

// Does nothing for an id without a pause object, just like pauseUpload.
void MediaSendState::resumeUpload(const QString &tempId)
{
    const std::shared_ptr<UploadPause> pause = uploadPauseOf(tempId);
    if (!pause)
        return;
    pause->resume();
    setUploadProgress(tempId, Json{{"status", "uploading"}}, true);
}

void MediaSendState::uploadStarted()
{
    // Only the step from 0 to 1 turns the indicator on. With two uploads the count goes 1, 2, 1, 0
    // and the taskbar is called at the first and the last step.
    if (m_activeUploads++ == 0 && m_taskbar)
        m_taskbar(TaskbarProgress::indeterminate);
}

void MediaSendState::uploadFinished()
{
    // Keeps an unmatched finish from taking the count below zero, which would make the next start
    // miss its step from 0 to 1.
    if (m_activeUploads >= 1)
        --m_activeUploads;
    if (m_activeUploads == 0 && m_taskbar)
        m_taskbar(TaskbarProgress::none);
}

} // namespace velmina
