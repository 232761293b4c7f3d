#pragma once

// The media area of the shared state: a photo, video, file or voice note
// shows in its chat at once and survives network loss, crashes and
// restarts until the server holds exactly one message for it. Every item
// gets a durable copy of its file in "pending_uploads" and a job record in
// PendingUploadStore before its first byte goes out; the server keeps one
// message per client message id, so an item sent again after a restart
// never makes a second copy.
//
// Split by concern: media_send.cpp (the send road of one item),
// media_uploads.cpp (uploads, progress entries and their throttled tick,
// cancel, pause, taskbar activity), media_pending.cpp (durable copies,
// jobs and the resume passes), media_cache.cpp (the sent media cache and
// the notes' media files), media_edit.cpp (editing and forwarding),
// media_lookups.cpp (view-once, forward sources, viewers, dates, chat
// media), video_reactions.cpp, media_preparation.cpp (video re-encoding).

#include "api/upload_support.h"
#include "models/message.h"
#include "platform/windows_shell.h"
#include "state/media/media_names.h"
#include "state/state_area.h"
#include "utils/cancel_token.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmina {

class MediaPreparationService;

class MediaSendState final : public QObject, public StateArea {
    Q_OBJECT
public:
    static constexpr qint64 kSingleUploadLimit = 20'971'520;
    static constexpr qint64 kInMemoryLimit = 26'214'400;
    static constexpr Duration kRetryDelay = std::chrono::seconds(8);
    static constexpr Duration kStagedDeleteDelay = std::chrono::milliseconds(900);
    static constexpr Duration kTickInterval = std::chrono::milliseconds(180);
    static constexpr std::int64_t kSentCacheMaxAgeMicros = 1'209'600'000'000; // 14 days
    static constexpr qint64 kSentCacheMaxBytes = 536'870'912;
    // The largest attachment a note saves from the server (512 MiB).
    static constexpr qint64 kNoteAttachmentMaxBytes = 536'870'912;
    static inline const QString kUploadPrefix = QStringLiteral("temp_file_");
    // The file name of a local path written with either separator.
    static QString lastPathSegment(const QString &path) { return fileNameFromPath(path); }

    explicit MediaSendState(AppState &state);
    ~MediaSendState() override;
    // The app is closing: sends end from here on without removing their
    // items, which the next start resumes.
    void dispose();
    bool closing() const { return m_closing; }

    // ---- one item (media_send.cpp)
    struct Options {
        std::optional<DateTimeUs> createdAtOverride{};
        std::optional<QString> duration{};
        std::optional<qint64> fileSizeBytes{};
        std::optional<QString> mediaGroupId{};
        std::optional<qint64> mediaGroupIndex{};
        std::function<void()> onQueued{};
        bool persistUploadJob = true;
        bool prepareRegularVideo = true;
        bool prepareVideoNote = false;
        std::optional<QString> replyToId{};
        std::optional<QString> resumeTempId{};
        bool takeSourceOwnership = false;
        std::optional<qint64> viewDuration{};
        std::optional<std::vector<double>> waveform{};
    };
    // None on success and on the silent outcomes (already running,
    // cancelled, account changed, kept for a retry); else the text to show.
    QCoro::Task<std::optional<QString>> sendMediaMessage(QString chatId, QString caption, QString fileName, QString path,
                                                         QString type, Options options);
    // The recorders' voice notes (isVideoNote false) and round videos.
    QCoro::Task<std::optional<QString>> sendMediaFromScreen(QString chatId, QString duration, QString path,
                                                            QString fileName, std::optional<QString> replyToId,
                                                            bool isVideoNote,
                                                            std::optional<std::vector<double>> waveform = std::nullopt);
    QCoro::Task<std::optional<QString>> sendFileGuarded(QString chatId, QString path, QString duration, QString fileName,
                                                        std::optional<QString> replyToId, bool isVideoNote,
                                                        std::optional<std::vector<double>> waveform);

    // ---- uploads and progress (media_uploads.cpp)
    // The uploaded file's URL; none when the server refused it. A cancel and
    // passing network trouble are thrown (HttpClientError).
    QCoro::Task<std::optional<QString>> uploadMedia(QString path, QString fileName, CancelTokenPtr cancelToken = nullptr,
                                                    std::function<void(qint64, qint64)> onSendProgress = {});
    static bool isNetworkUploadError(const std::exception_ptr &error);
    static bool isNetworkUploadError(const HttpError &error);
    void setUploadProgress(const QString &tempId, const Json &update, bool force = false);
    void clearUploadProgress(const QString &tempId, bool notify = true);
    std::optional<Json> uploadProgressOf(const QString &tempId) const;
    // The entry itself: every change makes a new map, so a view tells a
    // changed entry from the one it drew by comparing the pointers.
    std::shared_ptr<const Json> uploadEntryOf(const QString &tempId) const;
    // The messages that have an upload entry now.
    QStringList uploadIds() const;
    bool isPendingUploadMessage(const Message &message) const;
    void cancelUpload(const QString &tempId);
    // The bubble's retry of a "failed" or "waiting" item.
    void retryUpload(const QString &tempId);
    // The bubble's pause control of a running chunked upload; null without one.
    std::shared_ptr<UploadPause> uploadPauseOf(const QString &tempId) const;
    void pauseUpload(const QString &tempId);
    void resumeUpload(const QString &tempId);
    void uploadStarted();
    void uploadFinished();
    int activeUploadCount() const { return m_activeUploads; }
    qint64 uploadTickCount() const { return m_uploadTicks; }
    // Where the taskbar's activity goes (the host shell); none: nowhere.
    void setTaskbarProgressHook(std::function<void(TaskbarProgress)> hook) { m_taskbar = std::move(hook); }
    bool isSending(const QString &tempId) const { return m_cancelTokens.contains(tempId); }

    // ---- durable copies, jobs and resume (media_pending.cpp)
    QString pendingUploadsDir() const;
    QString shareInboxDir() const;
    bool isPendingUploadPath(const QString &path) const;
    bool isShareInboxPath(const QString &path) const;
    static QString safeUploadFileName(const QString &name, const QString &fallback);
    // `copied` (0..1) is told on this thread while a copy is made.
    QCoro::Task<QString> moveToPendingUploads(QString path, QString fileName, QString tempId,
                                              bool moveSharedSource = false,
                                              std::function<void(double copied)> copied = {});
    QCoro::Task<> persistPendingUploadJob(Json job);
    QCoro::Task<> deletePendingUploadCopy(QString tempId, bool deleteDurableCopy = false,
                                          std::optional<QString> ownerId = std::nullopt);
    void deleteStagedUploadCopy(const QString &path);
    QCoro::Task<std::vector<Json>> pendingUploadJobs();
    QCoro::Task<std::optional<QString>> restorePendingUploadFiles(QString tempId);
    void resumePendingUploadsNow();
    void scheduleUploadResume(Duration delay);
    bool resumingUploads() const { return m_resumingUploads; }

    // ---- the sent media cache and the notes' media (media_cache.cpp)
    QString sentMediaCacheDir() const;
    bool isSentMediaCachePath(const QString &path) const;
    QCoro::Task<QString> copyToSentMediaCache(QString path, QString fileName, QString messageId);
    // Deletes files older than 14 days, then the oldest while the rest
    // exceeds 512 MiB. Never fails.
    static void sentMediaCacheWorker(const QString &folder, std::int64_t nowMicros);
    QCoro::Task<std::optional<QString>> localMediaFileName(QString path, QString fileName);
    static QString localNotesFileStem(const QString &name);
    static QString fileUriOf(const QString &path);
    // Waits for the trims started so far (tests, shut-down).
    void waitForCacheTrims();

    // ---- editing and forwarding (media_edit.cpp)
    QCoro::Task<std::optional<QString>> editMessage(QString messageId, QString content);
    QCoro::Task<std::optional<QString>> editMessageMedia(QString chatId, QString messageId,
                                                         std::optional<QString> content,
                                                         std::optional<QString> fileName = std::nullopt,
                                                         std::optional<QString> fileUrl = std::nullopt);
    QCoro::Task<std::optional<QString>> uploadWithActivity(QByteArray bytes, QString fileName, QString chatId);
    static QString replacedFileType(const QString &fileName, const QString &fileUrl);
    QCoro::Task<std::optional<QString>> forwardMessage(QString comment, Json message, QString targetChatId);
    // The notes branch's download (tests replace it): the local file of a
    // URL and whether it is a temporary download to delete afterwards.
    struct FetchedFile {
        QString path;
        bool temporary = false;
    };
    using MediaFetcher = std::function<QCoro::Task<FetchedFile>(QString url, QString name)>;
    void setMediaFetcher(MediaFetcher fetcher) { m_fetcher = std::move(fetcher); }
    // How a file is copied into the pending uploads, on a worker (tests
    // hold the pieces to watch each one land); empty is copyFileInPieces.
    using FileCopier = std::function<bool(const QString &source, const QString &target,
                                          const std::function<void(qint64 copied, qint64 total)> &progress)>;
    void setFileCopier(FileCopier copier) { m_copyFile = std::move(copier); }

    // ---- lookups (media_lookups.cpp)
    QCoro::Task<ResultMap> openViewOnce(QString messageId);
    QCoro::Task<> finishViewOnce(QString messageId);
    QCoro::Task<ResultMap> openForwardSource(QString messageId);
    // Throws std::runtime_error with the user text on an unexpected answer.
    QCoro::Task<Json> loadMessageViewers(QString messageId);
    QCoro::Task<std::optional<QString>> jumpToDate(QString chatId, QDate date);
    QCoro::Task<QSet<QString>> loadCalendarDates(QString chatId);
    QCoro::Task<std::vector<Json>> loadChatMedia(QString chatId);

    // ---- video reactions (video_reactions.cpp)
    QCoro::Task<std::optional<QString>> sendVideoReaction(QString chatId, qint64 durationMs, QString path,
                                                          QString messageId);

    MediaPreparationService &preparation() { return *m_preparation; }

Q_SIGNALS:
    // A progress entry changed in a way worth redrawing (the bubbles and
    // the composer listen; the rest of the screen does not).
    void uploadTicks(qint64 ticks);

private:
    struct Send;
    QCoro::Task<std::optional<QString>> runSend(std::shared_ptr<Send> send);
    QCoro::Task<> abandonSend(std::shared_ptr<Send> send);
    static Json pendingUploadJob(const Send &send);
    void endRun(const Send &send, Json entry);
    void markFailed(const Send &send, const QString &text);
    std::optional<QString> keepForRetry(const Send &send);
    QCoro::Task<std::optional<QString>> runSendSteps(std::shared_ptr<Send> send);
    QCoro::Task<std::optional<QString>> uploadAndSend(std::shared_ptr<Send> send);
    QCoro::Task<> resumePass(WaitGuard owner);
    QCoro::Task<> deleteLater(QString path);
    void tick(const QString &tempId, const Json &entry);
    void removeStoredMessage(const QString &tempId);
    QCoro::Task<FetchedFile> downloadToPlaybackFile(QString url, QString name);

    std::map<QString, std::shared_ptr<const Json>> m_progress;
    std::map<QString, std::int64_t> m_tickAt;
    std::map<QString, double> m_tickProgress;
    QHash<QString, CancelTokenPtr> m_cancelTokens;
    std::map<QString, std::shared_ptr<UploadPause>> m_pauses;
    qint64 m_uploadTicks = 0;
    int m_activeUploads = 0;
    std::function<void(TaskbarProgress)> m_taskbar;
    Timer m_resumeTimer;
    bool m_resumingUploads = false;
    bool m_closing = false;
    std::unique_ptr<MediaPreparationService> m_preparation;
    MediaFetcher m_fetcher;
    FileCopier m_copyFile;
};

} // namespace velmina
