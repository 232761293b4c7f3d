/*
 * Runs saves into Downloads through m_service and turns their outcome into rows of an in-memory
 * queue or into notices. startDownload picks the route: an inline row, the card host, or a save
 * that speaks only through notices; downloadBatch saves several items as rows, one after another.
 * Both the row and the notice routes go through runDownload, which ends in at most one of its
 * outcome callbacks. The queue is shared state, and every change to it or to a row must be
 * followed by publishInlineProgress, which condenses it into the single DownloadProgress that
 * listeners see.
 */
#include "state/downloads/global_download_manager.h"

#include "l10n/tr.h"
#include "state/downloads/download_names.h"
#include "utils/async.h"

#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>

#include <algorithm>
#include <set>

namespace velmina {

namespace {

double percentOf(qint64 received, qint64 total)
{
    // An unknown or zero total gives 0 and keeps the division below defined.
    if (total < 1)
        return 0;
    // Capped at 99 so that 100 appears only once onDone has set it: 50 of 200 bytes gives 25,
    // while 200 of 200 still gives 99.
    return std::clamp(static_cast<double>(received) / static_cast<double>(total) * 100.0, 0.0, 99.0);
}

} // namespace

GlobalDownloadManager::GlobalDownloadManager(AppState &state, FileDownloadService &service)
    : StateArea(state)
    , m_service(service)
{
}

QString GlobalDownloadManager::httpDownloadErrorText(const HttpError &error)
{
    return FileDownloadService::describeDownloadError(error);
}

QString GlobalDownloadManager::downloadErrorText(std::exception_ptr error)
{
    // Rethrowing is the way to sort a stored exception by type. A null pointer must not reach
    // rethrow_exception, so it skips it and gets the general text at the end, as do unknown types.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const HttpClientError &e) {
        return httpDownloadErrorText(e.error());
    } catch (const DownloadFileError &) {
        return l10n::tr(QStringLiteral("Не удалось сохранить файл. Проверьте свободное место на устройстве."));
    } catch (...) {
    }
    return l10n::tr(QStringLiteral("Не удалось скачать файл. Проверьте соединение и повторите."));
}

QString GlobalDownloadManager::savedFolderLabel(const QString &mimeType)
{
    // Folders on disk that earlier saves went to: they keep their names in
    // every language (not shown as a text).
    return mimeType.toLower().startsWith(u"image/") ? QStringLiteral("Изображения/Velmina")
                                                    : QStringLiteral("Загрузки/Velmina");
}

QString GlobalDownloadManager::savedNotice(const QString &name)
{
    // The type comes from the extension alone and the file is not opened, so "a.jpg" is announced
    // as a photo whatever it contains.
    const QString type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    const bool photo = type.startsWith(u"image/");
    return l10n::trFormat(QStringLiteral("{0} сохранено в {1}:\n{2}"),
                          {photo ? l10n::tr(QStringLiteral("Фото")) : l10n::tr(QStringLiteral("Файл")),
                           savedFolderLabel(type), name});
}

QCoro::Task<> GlobalDownloadManager::runDownload(CancelTokenPtr cancel, QString name, QString url,
                                                 std::function<void()> onCancel, std::function<void(QString)> onFailure,
                                                 std::function<void(QString)> onDone,
                                                 std::function<void(double, qint64, qint64)> onProgress,
                                                 std::optional<DownloadOrigin> origin, bool trustedLocalSource)
{
    // Filled by the service through the error callback and read after the wait. Shared ownership
    // keeps the string valid for as long as a copy of that callback exists. A text found here wins
    // over the general ones below.
    auto lastError = std::make_shared<QString>();
    auto error = [lastError](QString text) { *lastError = std::move(text); };
    auto progress = [onProgress](qint64 received, qint64 total) {
        if (onProgress)
            onProgress(percentOf(received, total), received, total < 1 ? 0 : total);
    };
    std::optional<QString> saved;
    const WaitGuard noted = guard();
    try {
        saved = co_await noted.waitFor(
            m_service.downloadWithHistory(url, name, cancel, error, progress, origin, trustedLocalSource));
    } catch (const StaleAnswer &) {
        // Rethrown ahead of the catch-all, which would otherwise report it through onFailure; the
        // caller gets the exception and no outcome callback runs.
        throw;
    } catch (const HttpClientError &e) {
        if (e.error().kind == HttpErrorKind::Cancel) {
            if (onCancel)
                onCancel();
        } else if (onFailure) {
            onFailure(lastError->isEmpty() ? downloadErrorText(std::current_exception()) : *lastError);
        }
        co_return;
    } catch (...) {
        if (onFailure)
            onFailure(lastError->isEmpty() ? downloadErrorText(std::current_exception()) : *lastError);
        co_return;
    }
    // Cancellation is tested before the result, so an empty result after a cancel is not shown as
    // an error, and a path that arrives after it still counts as cancelled.
    if (cancel && cancel->isCancelled()) {
        if (onCancel)
            onCancel();
    } else if (!saved) {
        if (onFailure)
            onFailure(lastError->isEmpty() ? l10n::tr(QStringLiteral("Не удалось скачать файл")) : *lastError);
    } else if (onDone) {
        onDone(*saved);
    }
}

QCoro::Task<> GlobalDownloadManager::startInline(QString name, QString url, std::optional<DownloadOrigin> chat,
                                                 CancelTokenPtr batchCancel, bool trustedLocalSource)
{
    const WaitGuard noted = guard();
    co_await noted.waitFor(saveInline(std::move(name), std::move(url), std::move(chat), std::move(batchCancel),
                                      trustedLocalSource));
}

QCoro::Task<bool> GlobalDownloadManager::saveInline(QString name, QString url, std::optional<DownloadOrigin> chat,
                                                    CancelTokenPtr batchCancel, bool trustedLocalSource)
{
    auto task = std::make_shared<InlineTask>();
    task->name = name;
    // Rows of a batch share its token, so cancelling the row on display also stops the items after
    // it. A lone save gets a token of its own.
    task->cancel = batchCancel ? batchCancel : std::make_shared<CancelToken>();
    m_inlineQueue.push_back(task);
    publishInlineProgress();
    QPointer<GlobalDownloadManager> self(this);
    // The callbacks do not keep the row alive; the queue and this coroutine do. A timer that fires
    // after the row is gone finds nothing to lock and does nothing.
    std::weak_ptr<InlineTask> weak = task;
    auto onProgress = [self, weak](double percent, qint64 received, qint64 total) {
        const InlineTaskPtr t = weak.lock();
        if (!self || !t)
            return;
        t->progress = percent;
        t->received = received;
        t->total = total;
        self->publishInlineProgress();
    };
    auto onDone = [self, weak](QString path) {
        const InlineTaskPtr t = weak.lock();
        if (!self || !t)
            return;
        t->done = true;
        t->progress = 100;
        t->savedPath = path;
        self->publishInlineProgress();
        // The downloads list is the device's, not an account's.
        t->removal = self->clock().singleShot(kDoneRowTime, [self, path] {
            if (self)
                self->removeInline(path);
        });
    };
    auto onFailure = [self, weak](QString text) {
        const InlineTaskPtr t = weak.lock();
        if (!self || !t)
            return;
        // A failed row stays in the queue for kErrorRowTime, but from here on an unfinished row is
        // shown in preference to it.
        t->error = text;
        self->publishInlineProgress();
        // The downloads list is the device's, not an account's.
        t->removal = self->clock().singleShot(kErrorRowTime, [self, weak] {
            if (const InlineTaskPtr gone = weak.lock(); self && gone)
                self->removeTask(gone);
        });
    };
    auto onCancel = [self, weak] {
        if (const InlineTaskPtr t = weak.lock(); self && t)
            self->removeTask(t);
    };
    const WaitGuard noted = guard();
    try {
        co_await noted.waitFor(
            runDownload(task->cancel, name, url, onCancel, onFailure, onDone, onProgress, chat, trustedLocalSource));
    } catch (const StaleAnswer &) {
        // A save that ended in another session leaves no row in it.
        if (self)
            self->removeTask(task);
        throw;
    }
    // Only onDone sets savedPath, so failure and cancellation both give false. The local pointer
    // keeps the row readable even if it has already left the queue.
    co_return task->savedPath.has_value();
}

void GlobalDownloadManager::removeTask(const InlineTaskPtr &task)
{
    // Compares pointers, so two saves of the same name stay apart, and removing a row twice is
    // harmless.
    const auto found = std::find(m_inlineQueue.begin(), m_inlineQueue.end(), task);
    if (found == m_inlineQueue.end())
        return;
    m_inlineQueue.erase(found);
    publishInlineProgress();
}

void GlobalDownloadManager::removeInline(const QString &savedPath)
{
    for (const InlineTaskPtr &task : m_inlineQueue)
        if (task->done && task->savedPath == savedPath) {
            removeTask(task);
            // The erase has invalidated the loop's iterator and the task reference, so the loop
            // must not go on.
            return;
        }
}

void GlobalDownloadManager::publishInlineProgress()
{
    if (m_inlineQueue.empty()) {
        m_inlineProgress.reset();
        Q_EMIT inlineProgressChanged();
        return;
    }
    InlineTaskPtr shown = m_inlineQueue.front();
    // The first row neither done nor failed is shown, or the front row if there is none. With A
    // done and B and C running, B is shown and queued is 2, as finished rows count too.
    for (const InlineTaskPtr &task : m_inlineQueue)
        if (!task->done && !task->error) {
            shown = task;
            break;
        }
    // Held weakly, so a published progress does not prolong the token's life; cancelling after the
    // save has ended may find no token and do nothing.
    std::weak_ptr<CancelToken> token = shown->cancel;
    m_inlineProgress = DownloadProgress{.fileName = shown->name,
                                        .progress = shown->progress,
                                        .received = shown->received,
                                        .total = shown->total,
                                        .done = shown->done,
                                        .savedPath = shown->savedPath,
                                        .error = shown->error,
                                        .queued = static_cast<int>(m_inlineQueue.size()) - 1,
                                        .cancel = [token] {
                                            if (const CancelTokenPtr t = token.lock())
                                                t->cancel();
                                        }};
    Q_EMIT inlineProgressChanged();
}

QCoro::Task<int> GlobalDownloadManager::downloadBatch(std::vector<DownloadItem> items, std::optional<DownloadOrigin> origin)
{
    std::set<QString> seen;
    std::vector<DownloadItem> kept;
    for (DownloadItem &item : items) {
        const QString url = item.url.trimmed();
        // The first of several equal trimmed URLs wins and keeps its name: " u1", "u1", "" and
        // "u2" leave two items.
        if (url.isEmpty() || !seen.insert(url).second)
            continue;
        kept.push_back({item.name, url, item.trustedLocalSource});
    }
    const auto cancel = std::make_shared<CancelToken>();
    const WaitGuard at = guard();
    const QString account = m_service.currentMediaAccount();
    QPointer<GlobalDownloadManager> self(this);
    int saved = 0;
    for (const DownloadItem &item : kept) {
        // self is tested first because m_service is reached through this object. The account is
        // read again before each item, so a switch ends the batch and the count so far is
        // returned.
        if (!self || cancel->isCancelled() || account != m_service.currentMediaAccount())
            break;
        // An item gets its row only when its turn comes, so those still waiting are not in the
        // published queued count. A failed item is just not counted and the next one starts: three
        // items with one failure return 2.
        if (co_await at.waitFor(saveInline(safeDownloadFileName(item.name, item.url, clock().nowMillis()), item.url,
                                           origin, cancel, item.trustedLocalSource)))
            ++saved;
    }
    co_return saved;
}

void GlobalDownloadManager::startDownload(QString name, QString url, bool inlineRow, std::optional<DownloadOrigin> origin,
                                          std::function<bool()> stillShown, bool trustedLocalSource)
{
    const QString safe = safeDownloadFileName(name, url, clock().nowMillis());
    // Asked before anything starts; without a callback the download goes ahead.
    if (stillShown && !stillShown())
        return;
    // The card host gets a copy of origin, not a move, because when it declines by returning false
    // the last branch still needs it.
    if (inlineRow)
        spawnDetached(startInline(safe, url, std::move(origin), nullptr, trustedLocalSource));
    else if (m_cardHost && m_cardHost(safe, url, origin, trustedLocalSource))
        return;
    else
        spawnDetached(runOnItsOwn(safe, url, std::move(origin), trustedLocalSource));
}

QCoro::Task<> GlobalDownloadManager::runOnItsOwn(QString name, QString url, std::optional<DownloadOrigin> origin,
                                                 bool trustedLocalSource)
{
    QPointer<GlobalDownloadManager> self(this);
    const WaitGuard at = guard();
    // Speaks only while the manager exists and the guard taken at the start still holds, so a late
    // outcome is dropped silently.
    auto notice = [self, at](const QString &text) {
        if (self && at.holds())
            self->state().pushNotice(text);
    };
    auto onDone = [notice, name](QString) { notice(savedNotice(name)); };
    auto onFailure = [notice](QString text) { notice(text); };
    auto onCancel = [notice] { notice(l10n::tr(QStringLiteral("Скачивание отменено"))); };
    // The empty progress callback is allowed: runDownload tests it before each call.
    co_await at.waitFor(runDownload(std::make_shared<CancelToken>(), name, url, onCancel, onFailure, onDone, {}, origin,
                                    trustedLocalSource));
}

} // namespace velmina
