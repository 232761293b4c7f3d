#pragma once

// Fetches one media URL into one local file: the access token only to the
// service's own origin, redirects followed here (at most five, never from
// https to http, never with user information) with each hop's headers made
// for its own URL, transient failures tried three times in all, and a body
// that broke off after its last byte accepted. On top: the playback copy of
// a video kept once per account in "video_note_cache", a temporary
// playback download, and the save of a chat's file into Downloads with its
// history entry.

#include "api/http_transport.h"
#include "state/downloads/download_history.h"
#include "state/state_area.h"
#include "utils/cancel_token.h"
#include "utils/shared_task.h"

#include <QtCore/QString>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace velmina {

// A failure of the file system (the source, the target, an empty answer);
// the message is the user's text.
class DownloadFileError : public std::runtime_error {
public:
    explicit DownloadFileError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

using DownloadProgressCallback = std::function<void(qint64 received, qint64 total)>;

struct DownloadRequestOptions {
    CancelTokenPtr cancel;
    // With tokenAlreadyRead: exactly this token (none included) goes with a
    // request of the service's origin, not a fresh read.
    std::optional<QString> capturedToken;
    bool tokenAlreadyRead = false;
    DownloadProgressCallback onProgress;
    // A file:// source this client made itself (its own echo, a picked
    // file, its own caches): only then, and only inside the app's media
    // folders, is a local file copied. A file URL from the wire never is.
    bool trustedLocalSource = false;
    // Above zero: an answer longer than this ends the download.
    qint64 maxBytes = 0;
};

class FileDownloadService : private StateArea {
public:
    static constexpr Duration kConnectTimeout = std::chrono::seconds(45);
    static constexpr Duration kSendTimeout = std::chrono::seconds(45);
    static constexpr Duration kReceiveTimeout = std::chrono::seconds(300);
    static constexpr int kMaxRedirects = 5;
    static constexpr int kAttempts = 3;
    static constexpr Duration kRetryStep = std::chrono::milliseconds(350);
    static constexpr int kPlaybackCacheFiles = 64;
    static constexpr qint64 kPlaybackCacheBytes = 192LL * 1024 * 1024;

    FileDownloadService(AppState &state, DownloadHistory &history);

    // Completes when the target holds the whole body; throws HttpClientError
    // (network, status, "Invalid media redirect", "Download cancelled") or
    // DownloadFileError. The target's folder must exist; a partial target
    // is left for the caller.
    QCoro::Task<> downloadToFile(QString url, QString target, DownloadRequestOptions options = {});

    // A temporary copy under "velmina_downloads" of the temp folder named
    // "playback_<µs>_<safe name>"; the caller deletes it when done.
    QCoro::Task<QString> downloadToPlaybackFile(QString url, QString name, CancelTokenPtr cancel = nullptr,
                                                DownloadProgressCallback onProgress = {}, qint64 maxBytes = 0);

    // The playback copy of a video in "video_note_cache", fetched once per
    // account and URL even for many callers at once; none on any failure,
    // and none for another account than the one it was fetched for.
    QCoro::Task<std::optional<QString>> videoNoteCacheFile(QString url, bool downloadIfMissing = true);

    // Saves into Downloads under a safe, unique name; the saved path, or
    // none with onError told why.
    QCoro::Task<std::optional<QString>> saveToDownloads(QString url, QString name, CancelTokenPtr cancel,
                                                        std::function<void(QString)> onError,
                                                        DownloadProgressCallback onProgress,
                                                        bool trustedLocalSource = false);
    // The same with the account's history entry around it.
    QCoro::Task<std::optional<QString>> downloadWithHistory(QString url, QString name, CancelTokenPtr cancel,
                                                            std::function<void(QString)> onError,
                                                            DownloadProgressCallback onProgress,
                                                            std::optional<DownloadOrigin> origin,
                                                            bool trustedLocalSource = false);

    // "<µs>_<name>.part" in "velmina_downloads" of the app's temp folder
    // (made when missing); not created.
    QString tempDownloadFile(const QString &name) const;
    QString playbackCacheDir() const;

    static void ensureNonEmpty(const QString &path);
    static bool isRetryable(const HttpError &error);
    static bool acceptDownloadStatus(std::optional<int> status);
    // The user's text for a failed save.
    static QString describeDownloadError(const HttpError &error);

    // The account whose files saves and the playback cache are bound to:
    // the media session's user (empty when none).
    QString currentMediaAccount() const;

private:
    QCoro::Task<std::optional<QString>> mediaToken();
    QCoro::Task<> copyLocalFile(QString url, QString target, DownloadRequestOptions options);
    QCoro::Task<std::optional<QString>> checkScope(std::optional<QString> file, std::optional<QString> scope);
    QCoro::Task<std::optional<QString>> downloadPlaybackFile(QString url, QString cacheFile, std::optional<QString> token);
    void prunePlaybackCache();

    DownloadHistory &m_history;
    std::map<QString, SharedTask<std::optional<QString>>> m_playbackCacheInflight;
};

} // namespace velmina
