/*
 * Fetches media over HTTP or from the app's own folders into files, for saves to Downloads and for
 * playback. downloadToFile does the transfer, with its own redirects and retries, and the other
 * paths wrap it: they write to a ".part" file, check that it is not empty and then rename it.
 * Guards tie the waits to the account a call began in, and a StaleAnswer is passed on to the
 * caller instead of being turned into an ordinary failure. downloadWithHistory adds a history
 * entry around saveToDownloads and completes it even when the save throws.
 */
#include "state/downloads/file_download_service.h"

#include "api/velmina_api.h"
#include "config/media_urls.h"
#include "l10n/tr.h"
#include "state/downloads/download_names.h"
#include "state/session/session_state.h"
#include "storage/token_storage.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <algorithm>
#include <atomic>

namespace velmina {

namespace {

// Also the step at which a cancel is noticed: at most one block is read after the flag is set, and
// it is not written.
constexpr qint64 kLocalCopyBlock = 1024 * 1024;

HttpError downloadCancelled(const QString &url)
{
    return HttpError{HttpErrorKind::Cancel, QStringLiteral("Download cancelled: ") + url, std::nullopt};
}

// A caller may pass no token at all; that counts as not cancelled.
bool cancelledToken(const CancelTokenPtr &token) { return token && token->isCancelled(); }

QString invalidLocalSource() { return l10n::tr(QStringLiteral("Некорректный адрес локального файла")); }

// The worker reports its result as data, and copyLocalFile turns it into the exception its callers
// expect: a cancel into HttpClientError, an error text into DownloadFileError.
struct LocalCopyOutcome {
    qint64 copied = 0;
    bool cancelled = false;
    std::optional<QString> error;
};

// Block by block, looking at the cancel flag before each block is written.
LocalCopyOutcome copyBlocks(const QString &source, const QString &target, const std::shared_ptr<std::atomic_bool> &cancel)
{
    LocalCopyOutcome outcome;
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        outcome.error = QStringLiteral("open");
        return outcome;
    }
    while (true) {
        const QByteArray block = in.read(kLocalCopyBlock);
        if (block.isEmpty())
            break;
        if (cancel->load()) {
            outcome.cancelled = true;
            break;
        }
        // A short write, as on a full disk, counts as an error just like a failed one.
        if (out.write(block) != block.size()) {
            outcome.error = out.errorString();
            break;
        }
        outcome.copied += block.size();
    }
    out.close();
    return outcome;
}

QString sha256HexOf(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Limits cache files to four extensions. Any other extension, or none, becomes ".mp4", so one URL
// maps to the same cache file on each call.
QString playbackExtension(const QString &url)
{
    const QString extension = fileExtensionForUrl(url);
    for (const char *kept : {".mp4", ".webm", ".mov", ".m4v"})
        if (extension == QLatin1String(kept))
            return extension;
    return QStringLiteral(".mp4");
}

void touchFile(const QString &path, std::int64_t nowMillis)
{
    // Opened because setFileTime needs an open file, and with ReadWrite because that mode leaves
    // the content alone. It would create a missing file, so callers touch a path only once the
    // file is there. The time set here is what pruning sorts by.
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(nowMillis), QFileDevice::FileModificationTime);
}

// Newest first by modification time: the first 64 files within 192 MiB
// stay, every other (and every one after the total passed the limit) goes.
void prunePlaybackFolder(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    QFileInfoList files;
    // A ".part" file may belong to a download still running, so it is neither counted nor removed.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!info.fileName().endsWith(QLatin1String(".part")))
            files.append(info);
    std::stable_sort(files.begin(), files.end(),
                     [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
    qint64 total = 0;
    bool over = false;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Removed files stay in the total. With 100, 80, 30 and 5 MiB, newest first, the sums are
        // 100, 180, 210 and 215: the third file passes 192 and goes, and the fourth goes too
        // although it would have fitted beside the first two.
        total += files[i].size();
        if (total > FileDownloadService::kPlaybackCacheBytes)
            over = true;
        if (over || i >= FileDownloadService::kPlaybackCacheFiles)
            QFile::remove(files[i].filePath());
    }
}

} // namespace

FileDownloadService::FileDownloadService(AppState &state, DownloadHistory &history)
    : StateArea(state)
    , m_history(history)
{
}

QString FileDownloadService::currentMediaAccount() const
{
    return state().session().mediaSessionScope().userId.value_or(QString());
}

// Redirects are accepted so that the transport hands them back as responses and downloadToFile can
// judge the next address itself. Other 3xx codes, such as 304, are refused because they bring no
// file and no hop to follow.
bool FileDownloadService::acceptDownloadStatus(std::optional<int> status)
{
    if (!status)
        return false;
    if (*status >= 200 && *status <= 299)
        return true;
    return *status == 301 || *status == 302 || *status == 303 || *status == 307 || *status == 308;
}

// Says which failures may pass by themselves: a lost connection, a connect or receive timeout, and
// the statuses 408, 429 and 500 upwards. A 404 would answer the same again, and a bad response
// without a status counts as 0, so neither is retried.
bool FileDownloadService::isRetryable(const HttpError &error)
{
    switch (error.kind) {
    case HttpErrorKind::ConnectionError:
    case HttpErrorKind::ConnectionTimeout:
    case HttpErrorKind::ReceiveTimeout:
        return true;
    case HttpErrorKind::BadResponse: {
        const int status = error.status().value_or(0);
        return status == 408 || status == 429 || status >= 500;
    }
    default:
        return false;
    }
}

void FileDownloadService::ensureNonEmpty(const QString &path)
{
    // The size is what counts, since saveToDownloads creates its ".part" file empty before the
    // transfer and the file therefore exists even when nothing arrived.
    const QFileInfo info(path);
    if (!info.exists() || info.size() <= 0)
        throw DownloadFileError(l10n::tr(QStringLiteral("Сервер вернул пустой файл")));
}

QString FileDownloadService::describeDownloadError(const HttpError &error)
{
    if (error.kind == HttpErrorKind::Cancel)
        return l10n::tr(QStringLiteral("Скачивание отменено."));
    // The status is looked at before the error kind, so a refusal gets its own text. An empty
    // optional equals none of these numbers, so errors without a status fall through to the
    // timeout and connection texts.
    const std::optional<int> status = error.status();
    if (status == 401 || status == 403)
        return l10n::tr(QStringLiteral("Нет доступа к этому файлу."));
    if (status == 404 || status == 410)
        return l10n::tr(QStringLiteral("Файл больше недоступен на сервере."));
    if (error.kind == HttpErrorKind::ConnectionTimeout || error.kind == HttpErrorKind::ReceiveTimeout ||
        error.kind == HttpErrorKind::SendTimeout)
        return l10n::tr(QStringLiteral("Сервер отвечает слишком долго. Повторите загрузку."));
    if (error.kind == HttpErrorKind::ConnectionError)
        return l10n::tr(QStringLiteral("Нет соединения с сервером. Проверьте интернет."));
    // A status of 500 adds " (HTTP 500)" to the text; without a status nothing is put in its
    // place.
    return l10n::trFormat(QStringLiteral("Ошибка скачивания{0}. Повторите попытку."),
                          {status ? QStringLiteral(" (HTTP ") + QString::number(*status) + QLatin1Char(')') : QString()});
}

QCoro::Task<std::optional<QString>> FileDownloadService::mediaToken()
{
    const MediaSessionScope &scope = state().session().mediaSessionScope();
    // A published scope answers at once, even when it holds no token; the storage is read only
    // before a scope is published.
    if (scope.published)
        co_return scope.accessToken;
    // A token read across a switch may be the next account's: it is not
    // handed to a download of the one before.
    const WaitGuard noted = guard();
    try {
        TokenStorage storage = state().tokenStorage();
        std::optional<QString> token = co_await noted.waitFor(storage.readToken());
        co_return token;
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // An unreadable storage counts as having no token, and the caller decides whether it can
        // go on without one.
        co_return std::nullopt;
    }
}

// Copies a file the app already has instead of asking the network. The caller must vouch for the
// address with trustedLocalSource, and the path must still lie in the media folders. The copying
// runs on a worker; the checks before it and the judging of its outcome stay in this coroutine.
QCoro::Task<> FileDownloadService::copyLocalFile(QString url, QString target, DownloadRequestOptions options)
{
    const QUrl uri(url, QUrl::StrictMode);
    // Only a local path of this device (no host: a UNC share is refused)
    // inside the app's own media folders.
    if (!options.trustedLocalSource || !uri.isValid() || uri.scheme() != u"file" || !uri.host().isEmpty())
        throw DownloadFileError(invalidLocalSource());
    const QString source = uri.toLocalFile();
    if (source.isEmpty() || !state().paths().isInsideMediaFolders(source))
        throw DownloadFileError(invalidLocalSource());
    const QFileInfo info(source);
    if (!info.exists() || !info.isFile())
        throw DownloadFileError(l10n::tr(QStringLiteral("Исходный файл не найден")));
    const qint64 total = info.size();
    // Starts from the token's present state, because a cancel made before the connection below
    // would not reach its slot. The flag is atomic and shared, as the slot and the worker both use
    // it.
    auto cancelFlag = std::make_shared<std::atomic_bool>(cancelledToken(options.cancel));
    QMetaObject::Connection link;
    if (options.cancel)
        link = QObject::connect(options.cancel.get(), &CancelToken::cancelled, [cancelFlag] { cancelFlag->store(true); });
    // Captures copies, so the worker refers to no local of this coroutine.
    auto copy = [source, target, cancelFlag] { return copyBlocks(source, target, cancelFlag); };
    const WaitGuard noted = guard();
    LocalCopyOutcome outcome;
    try {
        // The copy goes into the caller's own file for the account it was
        // started in; the caller judges the outcome.
        outcome = co_await noted.waitRegardless(WaitGoesOn::OwnAccount, runOnWorker<LocalCopyOutcome>(std::move(copy)));
    } catch (...) {
        // The connection has no receiver object to end it, so it is cut on both ways out;
        // otherwise it would stay for as long as the token lives.
        QObject::disconnect(link);
        throw;
    }
    QObject::disconnect(link);
    if (outcome.cancelled)
        throw HttpClientError(downloadCancelled(url));
    if (outcome.error)
        throw DownloadFileError(*outcome.error);
    // A local copy reports progress once, when it is complete.
    if (options.onProgress)
        options.onProgress(outcome.copied, total);
}

// Brings the URL's content into target or throws: HttpClientError for a refused, broken or
// cancelled transfer, DownloadFileError for an address it cannot use. The outer loop counts
// attempts and the inner one follows redirects within an attempt. After a failure target may hold
// a partial body, which the caller has to remove.
QCoro::Task<> FileDownloadService::downloadToFile(QString url, QString target, DownloadRequestOptions options)
{
    const MediaUrlContext context = state().mediaUrlContext();
    // A download belongs to the account it started in: its hops, retries and
    // body go on with the token read for it after a switch, into the
    // caller's own file, and end only when the state has gone.
    const WaitGuard noted = guard();
    url = resolveMediaUrl(context, url);
    if (url.startsWith(u"file:", Qt::CaseInsensitive)) {
        co_await noted.waitRegardless(WaitGoesOn::OwnAccount, copyLocalFile(url, target, std::move(options)));
        co_return;
    }
    const QUrl parsedUrl(url, QUrl::StrictMode);
    if (!parsedUrl.isValid() || !isHttpUri(parsedUrl) || parsedUrl.host().isEmpty())
        throw DownloadFileError(invalidLocalSource());

    std::optional<QString> token;
    // Only an address of the service's own origin gets a token looked up. tokenAlreadyRead tells a
    // token that was read and found missing from one not read yet, so the first case causes no
    // second read.
    if (isServiceOrigin(context, url)) {
        if (options.tokenAlreadyRead) {
            token = options.capturedToken;
        } else {
            token = co_await noted.waitFor(mediaToken());
        }
    }

    auto received = std::make_shared<qint64>(0);
    auto total = std::make_shared<qint64>(-1);
    // There is no resuming: each attempt starts again at the first URL, with fresh counters and
    // without the partial file of the attempt before.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        *received = 0;
        *total = -1;
        if (attempt > 0 && QFileInfo::exists(target))
            QFile::remove(target);
        std::optional<HttpError> failure;
        QString current = url;
        // Left by returning on success, by throwing, or by a break that has set failure first, so
        // failure holds a value after the loop.
        for (int hop = 0;; ++hop) {
            HttpRequest request;
            request.url = QUrl(current);
            // Headers are worked out anew for the address of this hop, so those made for the first
            // host are not simply carried along to the next one.
            for (const auto &[name, value] : mediaRequestHeaders(context, token, current))
                request.headers.append({name.toUtf8(), value.toUtf8()});
            request.timeouts = {kConnectTimeout, kSendTimeout, kReceiveTimeout};
            // The transport must not follow redirects itself, or the checks on the next address
            // further down would be skipped.
            request.maxRedirects = 0;
            request.cancelToken = options.cancel;
            request.bodyFile = target;
            // The bytes of a broken transfer stay on the disk, because the test for a whole file
            // after the loop measures them.
            request.keepPartialBody = true;
            request.maxBodyBytes = options.maxBytes;
            request.acceptStatus = [](int status) { return acceptDownloadStatus(status); };
            request.onReceiveProgress = [received, total, progress = options.onProgress](qint64 got, qint64 size) {
                *received = got;
                *total = size;
                if (progress)
                    progress(got, size);
            };
            HttpResult result = co_await noted.waitRegardless(WaitGoesOn::OwnAccount, api().transport().send(std::move(request)));
            if (!result.isResponse()) {
                failure = std::move(result.error());
                break;
            }
            const HttpResponse &response = result.response();
            // acceptDownloadStatus lets through 2xx and five redirect codes, so from here on the
            // response is a redirect.
            if (response.status < 300)
                co_return;
            int locations = 0;
            QByteArray location;
            for (const auto &[name, value] : response.headers)
                if (name.compare("location", Qt::CaseInsensitive) == 0) {
                    ++locations;
                    location = value;
                }
            // With two Location headers the target is ambiguous. Throwing here leaves both loops,
            // so it is not retried.
            if (locations > 1)
                throw HttpClientError(HttpError{HttpErrorKind::Other, QStringLiteral("Invalid media redirect"), response});
            const QUrl base(current);
            const QUrl next = base.resolved(QUrl(QString::fromUtf8(location), QUrl::StrictMode));
            // hop starts at 0, so kMaxRedirects redirects are followed and the next one is
            // refused. A target with user info is refused as well, and so is a step from https
            // down to http; a step up from http to https is allowed.
            const bool invalid = hop >= kMaxRedirects || location.isEmpty() || !next.isValid() ||
                                 !next.userInfo().isEmpty() || !isHttpUri(next) || next.host().isEmpty() ||
                                 (base.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
                                  next.scheme().compare(u"http", Qt::CaseInsensitive) == 0);
            if (invalid) {
                // As a bad response with a redirect status this is not retryable, so the error is
                // thrown after the loop without another attempt.
                failure = HttpError{HttpErrorKind::BadResponse, QStringLiteral("Invalid media redirect"), response};
                break;
            }
            current = next.toString(QUrl::FullyEncoded);
        }
        const HttpError error = std::move(*failure);
        // A transfer that broke off after its last byte is whole. An answer
        // refused for its status is not, however whole its body came: an
        // error page must never pass as the file.
        const bool transferBroke = error.kind != HttpErrorKind::Cancel && error.kind != HttpErrorKind::BadResponse &&
                                   error.response.has_value();
        // An unknown size stays at -1 or 0 and does not count as whole. The file on the disk is
        // measured too, because the counter tells what was received and not what was written.
        if (transferBroke && *total > 0 && *received >= *total && QFileInfo(target).size() >= *total) {
            if (options.onProgress)
                options.onProgress(*received, *total);
            co_return;
        }
        if (error.kind == HttpErrorKind::Cancel)
            throw HttpClientError(downloadCancelled(url));
        // The last attempt throws here, so the loop does not run out at its end and return as if
        // the file had come.
        if (!isRetryable(error) || attempt == kAttempts - 1)
            throw HttpClientError(error);
        // The pause grows with the attempts: one step after the first, two after the second. A
        // cancel during the pause is noticed when it ends.
        co_await noted.waitRegardless(WaitGoesOn::OwnAccount, clock().sleep(kRetryStep * (attempt + 1)));
        if (cancelledToken(options.cancel))
            throw HttpClientError(downloadCancelled(url));
    }
}

// Builds a path without creating the file. The microseconds in front keep downloads of the same
// name apart, and name must already be cleaned because it goes into the path as it is.
QString FileDownloadService::tempDownloadFile(const QString &name) const
{
    const QString folder = state().paths().tempDir() + QStringLiteral("/velmina_downloads");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + QString::number(clock().nowMicros()) + QLatin1Char('_') + name +
           QStringLiteral(".part");
}

// Fetches a file for one playback, outside the cache. The result belongs to the caller; on a
// failure the partial file is removed here and the exception passed on.
QCoro::Task<QString> FileDownloadService::downloadToPlaybackFile(QString url, QString name, CancelTokenPtr cancel,
                                                                 DownloadProgressCallback onProgress, qint64 maxBytes)
{
    const QString safe = safeDownloadFileName(name, url, clock().nowMillis());
    const QString part = tempDownloadFile(safe);
    const WaitGuard noted = guard();
    try {
        DownloadRequestOptions options;
        options.cancel = cancel;
        options.onProgress = std::move(onProgress);
        options.maxBytes = maxBytes;
        // The file goes back to the caller, which deletes it however it ends.
        co_await noted.waitRegardless(WaitGoesOn::CallerChecks, downloadToFile(url, part, std::move(options)));
        ensureNonEmpty(part);
        // The new name stays in the same folder, so the rename moves no data, and it loses the
        // ".part" ending only after the content was checked.
        const QString renamed = QFileInfo(part).absolutePath() + QStringLiteral("/playback_") +
                                QString::number(clock().nowMicros()) + QLatin1Char('_') + safe;
        if (!QFile::rename(part, renamed))
            throw DownloadFileError(l10n::tr(QStringLiteral("Не удалось сохранить файл.")));
        co_return renamed;
    } catch (...) {
        if (QFileInfo::exists(part))
            QFile::remove(part);
        throw;
    }
}

QString FileDownloadService::playbackCacheDir() const
{
    return state().paths().tempDir() + QStringLiteral("/video_note_cache");
}

// Gives the cached file of a video note, fetching it when asked to. None means an unusable
// address, no usable account, a missing file that was not to be fetched, a failed download or an
// account that no longer fits. Concurrent calls for one key share a single download.
QCoro::Task<std::optional<QString>> FileDownloadService::videoNoteCacheFile(QString url, bool downloadIfMissing)
{
    const MediaUrlContext context = state().mediaUrlContext();
    const QString resolved = resolveMediaUrl(context, url);
    const QUrl uri(resolved, QUrl::StrictMode);
    if (!uri.isValid() || !isHttpUri(uri) || uri.host().isEmpty())
        co_return std::nullopt;
    const WaitGuard noted = guard();
    std::optional<QString> scope;
    std::optional<QString> token;
    if (needsAuthorizedMediaRequest(context, resolved)) {
        const MediaSessionScope session = context.session;
        token = co_await noted.waitFor(mediaToken());
        // Without a token, or with a published session that names no user, the file could not be
        // tied to an account, so nothing is looked up or fetched.
        if (!token || token->isEmpty() || (session.published && (!session.userId || session.userId->isEmpty())))
            co_return std::nullopt;
        scope = session.published ? QStringLiteral("account:") + *session.userId : accountScopeForToken(*token);
    }
    // The scope is part of the hashed text, so the same URL gives different files for two
    // accounts, while media that needs no authorization shares one file under "public".
    const QString key = sha256HexOf(scope.value_or(QStringLiteral("public")) + QLatin1Char('|') +
                                    canonicalMediaUrl(context, resolved));
    const QString folder = playbackCacheDir();
    const QString file = folder + QLatin1Char('/') + key + playbackExtension(resolved);
    const QFileInfo info(file);
    if (info.exists() && info.size() > 0) {
        // A hit is marked as just used, which moves it to the front when the cache is pruned.
        touchFile(file, clock().nowMillis());
        std::optional<QString> given = co_await noted.waitFor(checkScope(file, scope));
        co_return given;
    }
    if (!downloadIfMissing)
        co_return std::nullopt;
    auto running = m_playbackCacheInflight.find(key);
    // The entry goes into the map before this coroutine waits, so a second call for the same key
    // finds the run instead of starting another on the same ".part" file.
    if (running == m_playbackCacheInflight.end())
        running = m_playbackCacheInflight.emplace(key, SharedTask<std::optional<QString>>(downloadPlaybackFile(resolved, file, token))).first;
    // A copy of the handle is kept, because another waiting caller may erase the map entry before
    // this one goes on.
    const SharedTask<std::optional<QString>> run = running->second;
    std::optional<QString> result;
    try {
        // The shared run's entry is given back below whatever changed; the
        // account's check comes after it.
        result = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, run.result());
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        result.reset();
    }
    // The map may have changed during the wait, so the entry is looked up again. sameRun keeps a
    // newer download under the same key from being dropped by a caller of the old one.
    const auto again = m_playbackCacheInflight.find(key);
    if (again != m_playbackCacheInflight.end() && again->second.sameRun(run) && run.isDone())
        m_playbackCacheInflight.erase(again);
    std::optional<QString> given = co_await noted.waitFor(checkScope(result, scope));
    co_return given;
}

// Decides whether a file may still be given out after a wait. A file without a scope is public and
// passes. Otherwise the scope is worked out again from the present session, or from the stored
// token when none is published, and must equal the one the file was fetched under.
QCoro::Task<std::optional<QString>> FileDownloadService::checkScope(std::optional<QString> file, std::optional<QString> scope)
{
    if (!file || !scope)
        co_return file;
    const MediaSessionScope &session = state().session().mediaSessionScope();
    if (session.published) {
        if (session.userId && !session.userId->isEmpty() && session.accessToken && !session.accessToken->isEmpty() &&
            QStringLiteral("account:") + *session.userId == *scope)
            co_return file;
        co_return std::nullopt;
    }
    const WaitGuard noted = guard();
    const std::optional<QString> token = co_await noted.waitFor(mediaToken());
    if (token && !token->isEmpty() && accountScopeForToken(*token) == *scope)
        co_return file;
    co_return std::nullopt;
}

// Fills one cache file; run through the inflight map, so a key has one writer at a time. Failures
// end as none, which the waiting callers take as no file.
QCoro::Task<std::optional<QString>> FileDownloadService::downloadPlaybackFile(QString url, QString cacheFile,
                                                                              std::optional<QString> token)
{
    const QString part = cacheFile + QStringLiteral(".part");
    const WaitGuard noted = guard();
    try {
        QDir().mkpath(QFileInfo(cacheFile).absolutePath());
        // A ".part" left by an earlier run is cleared here, since pruning passes such files by.
        if (QFileInfo::exists(part))
            QFile::remove(part);
        DownloadRequestOptions options;
        options.capturedToken = token;
        options.tokenAlreadyRead = true;
        // The cache file is named by the account it is fetched for, and
        // handed out only to that account.
        co_await noted.waitRegardless(WaitGoesOn::OwnAccount, downloadToFile(url, part, std::move(options)));
        // Checked before the old cache file is removed, so an empty answer does not cost a copy
        // that was there.
        ensureNonEmpty(part);
        // QFile::rename does not overwrite, so the old file has to go first.
        if (QFileInfo::exists(cacheFile))
            QFile::remove(cacheFile);
        if (!QFile::rename(part, cacheFile))
            throw DownloadFileError(QStringLiteral("rename"));
        // Dated by the app's clock before pruning, like the hits, so the new file is compared on
        // the same scale.
        touchFile(cacheFile, clock().nowMillis());
        prunePlaybackCache();
        co_return cacheFile;
    } catch (const StaleAnswer &) {
        if (QFileInfo::exists(part))
            QFile::remove(part);
        throw;
    } catch (...) {
        if (QFileInfo::exists(part))
            QFile::remove(part);
        co_return std::nullopt;
    }
}

void FileDownloadService::prunePlaybackCache()
{
    auto prune = [folder = playbackCacheDir()] {
        prunePlaybackFolder(folder);
        return true;
    };
    // The guard and the work are passed as parameters because those are kept in the coroutine
    // frame; captures would live in the temporary lambda, which is gone after this statement while
    // the coroutine still runs.
    spawnDetached([](WaitGuard noted, auto work) -> QCoro::Task<> {
        try {
            co_await noted.waitFor(runOnWorker<bool>(std::move(work)));
        } catch (...) {
            // A late or failed prune changes nothing; nobody awaits it.
        }
    }(guard(), std::move(prune)));
}

// Saves into Downloads in four steps: claim a ".part" file, download into it, check it, rename it.
// Returns the final path, or none after telling onError; a call already cancelled or stale at the
// start returns none without a message. StaleAnswer goes to the caller.
QCoro::Task<std::optional<QString>> FileDownloadService::saveToDownloads(QString url, QString name, CancelTokenPtr cancel,
                                                                         std::function<void(QString)> onError,
                                                                         DownloadProgressCallback onProgress,
                                                                         bool trustedLocalSource)
{
    const QString safe = safeDownloadFileName(name, url, clock().nowMillis());
    const WaitGuard at = guard();
    const QString account = currentMediaAccount();
    if (!at.holds() || account != currentMediaAccount() || cancelledToken(cancel))
        co_return std::nullopt;
    const QString folder = state().paths().downloadsDir();
    std::optional<QString> part;
    const auto fail = [&](const QString &text) {
        if (onError)
            onError(text);
    };
    try {
        if (!QDir().mkpath(folder))
            throw DownloadFileError(QStringLiteral("mkpath"));
        // Each save makes its own ".part" exclusively, so two saves of one
        // name never share a partial file or a target.
        const QString wanted = QDir(folder).filePath(safe);
        QString target;
        // A number is passed over when its file exists or its ".part" cannot be created, which
        // NewOnly refuses for one that is there. With "a.jpg" saved and "a_1.jpg.part" claimed by
        // another save, this one gets "a_2.jpg.part". The claim closes empty and the download
        // fills it.
        for (int n = 0; n < 10000 && !part; ++n) {
            const QString candidate = numberedFilePath(wanted, n);
            if (QFileInfo::exists(candidate))
                continue;
            QFile claim(candidate + QStringLiteral(".part"));
            if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                part = claim.fileName();
                target = candidate;
            }
        }
        if (!part)
            throw DownloadFileError(QStringLiteral("no free name"));
        DownloadRequestOptions options;
        options.cancel = cancel;
        options.onProgress = onProgress;
        options.trustedLocalSource = trustedLocalSource;
        // The save completes into the file it claimed, for the account it
        // started in (its history entry is that account's).
        co_await at.waitRegardless(WaitGoesOn::OwnAccount, downloadToFile(url, *part, std::move(options)));
        ensureNonEmpty(*part);
        // The rename never replaces a file: a name taken meanwhile moves the
        // save on to the next free number.
        QString saved;
        for (int n = 0; n < 10000 && saved.isEmpty(); ++n) {
            const QString candidate = n == 0 ? target : numberedFilePath(wanted, n);
            // Names claimed by other running saves are left to them, as they will want to rename
            // into them. The first try skips this test because target's ".part" is this save's
            // own.
            if (n > 0 && (QFileInfo::exists(candidate) || QFileInfo::exists(candidate + QStringLiteral(".part"))))
                continue;
            if (QFile::rename(*part, candidate))
                saved = candidate;
        }
        if (saved.isEmpty())
            throw DownloadFileError(QStringLiteral("rename"));
        part.reset();
        co_return saved;
    } catch (const StaleAnswer &) {
        // Cleaned up here because the rethrow does not reach the removal at the end, which serves
        // the other failures.
        if (part && QFileInfo::exists(*part))
            QFile::remove(*part);
        throw;
    } catch (const HttpClientError &e) {
        fail(describeDownloadError(e.error()));
    } catch (const DownloadFileError &e) {
        fail(e.message().isEmpty() ? l10n::tr(QStringLiteral("Не удалось сохранить файл."))
                                   : l10n::trFormat(QStringLiteral("Ошибка сохранения: {0}"), {e.message()}));
    } catch (...) {
        fail(l10n::tr(QStringLiteral("Не удалось скачать файл. Проверьте соединение и повторите.")));
    }
    if (part && QFileInfo::exists(*part))
        QFile::remove(*part);
    co_return std::nullopt;
}

// Wraps saveToDownloads in a history entry: add it as active, save, then complete it with the path
// or an error. Without a media account the file is still saved, just with no entry.
QCoro::Task<std::optional<QString>> FileDownloadService::downloadWithHistory(QString url, QString name, CancelTokenPtr cancel,
                                                                             std::function<void(QString)> onError,
                                                                             DownloadProgressCallback onProgress,
                                                                             std::optional<DownloadOrigin> origin,
                                                                             bool trustedLocalSource)
{
    const WaitGuard at = guard();
    const QString account = currentMediaAccount();
    auto lastError = std::make_shared<QString>();
    const auto historyError = [&]() -> std::optional<QString> {
        // A cancel comes before any recorded message, so the entry says the save was cancelled and
        // not what broke because of it. With neither, the history falls back to its own text.
        if (cancelledToken(cancel))
            return l10n::tr(QStringLiteral("Загрузка отменена"));
        return lastError->isEmpty() ? std::nullopt : std::optional(*lastError);
    };
    DownloadEntryPtr entry;
    if (!account.isEmpty()) {
        // The entry is a record of the account it was added for: one that
        // changed meanwhile has it completed below, for that account.
        entry = co_await at.waitRegardless(
            WaitGoesOn::OwnAccount, m_history.add(account, safeDownloadFileName(name, url, clock().nowMillis()), origin,
                                                  m_history.downloadSavedId(url)));
        if (!at.holds() || account != currentMediaAccount()) {
            // Completed before leaving, or the entry would stay active with no save behind it.
            co_await at.waitRegardless(WaitGoesOn::OwnAccount,
                                       m_history.complete(account, entry, historyError(), std::nullopt));
            if (!at.holds())
                throw StaleAnswer();
            co_return std::nullopt;
        }
    }
    auto relayError = [lastError, onError](QString text) {
        *lastError = text;
        if (onError)
            onError(std::move(text));
    };
    auto relayProgress = [entry, history = &m_history, onProgress](qint64 received, qint64 total) {
        // Listeners are told only when a number changed, so repeated reports of the same progress
        // cause no redraw. The caller's own callback still gets them all.
        if (entry && (entry->received != received || entry->total != total)) {
            entry->received = received;
            entry->total = total;
            history->notifyProgress();
        }
        if (onProgress)
            onProgress(received, total);
    };
    std::optional<QString> saved;
    std::exception_ptr escaped;
    try {
        // The save and its entry finish for the account they began in.
        saved = co_await at.waitRegardless(
            WaitGoesOn::OwnAccount, saveToDownloads(url, name, cancel, relayError, relayProgress, trustedLocalSource));
    } catch (...) {
        // Held back until the entry is completed, since C++ does not allow co_await inside a catch
        // handler.
        escaped = std::current_exception();
    }
    // A path makes the entry complete; without one it fails with the error collected above. This
    // runs before the rethrow, so an exception does not leave it active either.
    if (entry)
        co_await at.waitRegardless(WaitGoesOn::OwnAccount, m_history.complete(account, entry, historyError(), saved));
    if (escaped)
        std::rethrow_exception(escaped);
    // What was saved is told only to the session it was asked in.
    if (!at.holds())
        throw StaleAnswer();
    co_return saved;
}

} // namespace velmina
