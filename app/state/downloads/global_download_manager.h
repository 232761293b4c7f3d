#pragma once

// The saves the user starts from chats: each goes into Downloads with its
// history entry, shown inline in the open chat's status row (one shared
// queue, one published progress) or, without the row, ending in a notice.

#include "state/downloads/file_download_service.h"
#include "state/state_area.h"
#include "utils/cancel_token.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

// A snapshot of the shown inline save, made anew at each publication.
struct DownloadProgress {
    QString fileName;
    double progress = 0; // 0..100
    qint64 received = 0;
    qint64 total = 0;
    bool done = false;
    std::optional<QString> savedPath;
    std::optional<QString> error;
    int queued = 0; // the other saves in the queue
    std::function<void()> cancel;
};

struct DownloadItem {
    QString name;
    QString url;
    // A file of the app's own media folders that this client made (its own
    // photo): copied rather than fetched.
    bool trustedLocalSource = false;
};

class GlobalDownloadManager : public QObject, private StateArea {
    Q_OBJECT
public:
    static constexpr Duration kErrorRowTime = std::chrono::seconds(3);
    static constexpr Duration kDoneRowTime = std::chrono::seconds(10);

    GlobalDownloadManager(AppState &state, FileDownloadService &service);

    // Shows a save that is not inline as a card over every page; false when
    // it cannot (no window), and the save runs on its own then.
    using CardHost = std::function<bool(QString name, QString url, std::optional<DownloadOrigin> origin,
                                        bool trustedLocalSource)>;
    void setCardHost(CardHost host) { m_cardHost = std::move(host); }

    // Starts a save: inline into the queue, or else as a card (or on its
    // own, ending in a notice). Nothing when the caller is no longer shown (`stillShown`) or
    // the account changed.
    void startDownload(QString name, QString url, bool inlineRow, std::optional<DownloadOrigin> origin,
                       std::function<bool()> stillShown = {}, bool trustedLocalSource = false);

    // Queues an inline save and runs it; ends when the save has ended.
    QCoro::Task<> startInline(QString name, QString url, std::optional<DownloadOrigin> chat,
                              CancelTokenPtr batchCancel = nullptr, bool trustedLocalSource = false);

    // One save with its callbacks: percent 0..99 while it runs (100 only
    // with done), then exactly one of cancelled, failed (text) or done.
    QCoro::Task<> runDownload(CancelTokenPtr cancel, QString name, QString url, std::function<void()> onCancel,
                              std::function<void(QString)> onFailure, std::function<void(QString)> onDone,
                              std::function<void(double, qint64, qint64)> onProgress,
                              std::optional<DownloadOrigin> origin, bool trustedLocalSource = false);

    // The items one after another (each URL once), inline, under one cancel
    // token; stops at a cancel or an account change. How many were saved.
    QCoro::Task<int> downloadBatch(std::vector<DownloadItem> items, std::optional<DownloadOrigin> origin);

    const std::optional<DownloadProgress> &inlineProgress() const { return m_inlineProgress; }
    void publishInlineProgress();
    void removeInline(const QString &savedPath);

    static QString httpDownloadErrorText(const HttpError &error);
    static QString downloadErrorText(std::exception_ptr error);
    static QString savedFolderLabel(const QString &mimeType);
    // "{0} сохранено в {1}:\n{2}" for a saved file's name.
    static QString savedNotice(const QString &name);

Q_SIGNALS:
    void inlineProgressChanged();

private:
    struct InlineTask {
        QString name;
        CancelTokenPtr cancel;
        double progress = 0;
        qint64 received = 0;
        qint64 total = 0;
        bool done = false;
        std::optional<QString> savedPath;
        std::optional<QString> error;
        Timer removal;
    };
    using InlineTaskPtr = std::shared_ptr<InlineTask>;
    void removeTask(const InlineTaskPtr &task);
    // Whether the file was saved.
    QCoro::Task<bool> saveInline(QString name, QString url, std::optional<DownloadOrigin> chat,
                                 CancelTokenPtr batchCancel, bool trustedLocalSource);
    QCoro::Task<> runOnItsOwn(QString name, QString url, std::optional<DownloadOrigin> origin, bool trustedLocalSource);

    FileDownloadService &m_service;
    CardHost m_cardHost;
    std::list<InlineTaskPtr> m_inlineQueue;
    std::optional<DownloadProgress> m_inlineProgress;
};

} // namespace velmina
