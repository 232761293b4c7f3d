#pragma once

// The send preview: picked photos, a video or a file full screen before
// anything is uploaded, with a caption, a view timer per photo, the photo
// data choice and the photo editor. It sends nothing itself: the page pops
// with a MediaPreviewResult (none when cancelled) and the chat sends that.

#include "ui/composer/media_pickers.h"
#include "ui/layout/navigator.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QPlainTextEdit;
class QStackedLayout;

namespace velmina {

class LocalChatOptions;
class MediaPreviewHeader;
class MediaFilePreviewCard;
class PreviewIconButton;

// The title: "2 / 3" for an album; for a single file its name, except
// names a picker or a camera made up, which read "Фото" or "Видео".
QString mediaPreviewTitle(const QString &name, MediaPreviewType type, int pageCount, int pageIndex, bool album);
// The view timer sheet's answer applied to the page's timer: "off" clears
// it, "all" gives every page its seconds (10 when it has none), a number
// sets it; anything else changes nothing.
void applyViewTimerAnswer(std::vector<std::optional<qint64>> &durations, int index, const QString &answer);
// The label under the timer icon, "{0}с".
QString viewTimerLabel(qint64 seconds);

// What the page needs beyond its request. Every sheet is a seam tests
// answer; absent ones fall back to the app's own.
struct MediaPreviewDeps {
    LocalChatOptions *options = nullptr;
    std::optional<QString> scope;  // the signed-in account
    QString tempDir;               // the app's own (AppPaths::tempDir)
    Clock *clock = nullptr;        // the system's when absent
    // The view timer sheet, told how many pages there are; its answer.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, int pages)> viewTimerSheet;
    std::function<QCoro::Task<std::optional<bool>>(QWidget *context, bool enabled, QStringList paths)> privacySheet;
    // The photo editor over a file: the edited JPEG, or none when left.
    std::function<QCoro::Task<std::optional<QByteArray>>(QWidget *context, QString path)> photoEditor;
};

// One photo fitted inside its page, zoomable from 1x to 4x with the wheel.
class PreviewPhotoView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPhotoView(QString path, QWidget *parent = nullptr);
    ~PreviewPhotoView() override;
    void setPath(QString path);
    QString path() const { return m_path; }
    double zoom() const { return m_zoom; }
    bool isLoaded() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QCoro::Task<> load();
    QString m_path;
    QImage m_image;
    double m_zoom = 1.0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class MediaPreviewPage : public NavigatorPage {
    Q_OBJECT
public:
    MediaPreviewPage(MediaPreviewRequest request, MediaPreviewDeps deps, QWidget *parent = nullptr);
    ~MediaPreviewPage() override;

    // ---- state, read by tests
    QString title() const;
    int pageIndex() const { return m_pageIndex; }
    int pageCount() const { return int(m_currentFilePaths.size()); }
    QString currentFilePath() const { return m_currentFilePath; }
    QStringList currentFilePaths() const { return m_currentFilePaths; }
    const std::vector<std::optional<qint64>> &viewDurations() const { return m_viewDurations; }
    std::optional<bool> stripPhotoMetadata() const { return m_stripPhotoMetadata; }
    bool isBusy() const { return m_busy; }
    bool isEditing() const { return m_editing; }
    bool canSend() const;
    MediaPreviewHeader *header() const { return m_header; }
    QPlainTextEdit *captionField() const { return m_caption; }
    QWidget *sendButton() const;
    QWidget *content() const { return m_content; }
    MediaFilePreviewCard *fileCard() const { return m_fileCard; }
    // The result as it would be given now.
    MediaPreviewResult resultFor(const QString &path) const;

    // ---- actions
    void cancel();
    QCoro::Task<> send();
    QCoro::Task<> showViewTimerMenu();
    QCoro::Task<> choosePhotoData();
    QCoro::Task<> editImage();
    void showPage(int index);

    QCoro::Task<bool> willPop() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isRouteCurrent() const;
    void finish(const QString &path);
    void rebuild();
    void layoutChildren();
    void showSnack(const QString &text);
    QString writeEditedPhoto(const QByteArray &bytes) const;

    MediaPreviewRequest m_request;
    MediaPreviewDeps m_deps;
    std::unique_ptr<Clock> m_ownClock;
    Clock *m_clock;
    QStringList m_currentFilePaths;
    QString m_currentFilePath;
    std::vector<std::optional<qint64>> m_viewDurations;
    int m_pageIndex = 0;
    std::optional<bool> m_stripPhotoMetadata;
    bool m_busy = false;
    bool m_editing = false;
    bool m_sendOriginal = false;

    MediaPreviewHeader *m_header = nullptr;
    QWidget *m_content = nullptr;
    QList<PreviewPhotoView *> m_photos;
    MediaFilePreviewCard *m_fileCard = nullptr;
    QWidget *m_captionBar = nullptr;
    QPlainTextEdit *m_caption = nullptr;
    PreviewIconButton *m_send = nullptr;
    QWidget *m_busyLayer = nullptr;
    QPoint m_pressAt;
    bool m_pressed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The preview as the chat opens it: a page pushed on the anchor's
// navigator, awaited for its result.
class NavigatorMediaPreview final : public MediaPreviewScreen {
public:
    NavigatorMediaPreview(QWidget *anchor, std::function<MediaPreviewDeps()> deps);
    QCoro::Task<std::optional<MediaPreviewResult>> open(MediaPreviewRequest request) override;

private:
    QPointer<QWidget> m_anchor;
    std::function<MediaPreviewDeps()> m_deps;
};

} // namespace velmina

Q_DECLARE_METATYPE(velmina::MediaPreviewResult)
