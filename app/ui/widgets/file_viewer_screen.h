#pragma once

// The file viewer: a photo (alone or as a gallery paged by its arrows and
// the arrow keys, zoomed by the wheel), or a card for a file that cannot be
// shown, on a page of its own with a header of "Показать в чате",
// "Переслать" and "Скачать файл". A view-once photo counts down in whole
// seconds from the moment its picture is there, under capture protection,
// offers neither caption, forward nor download, and closes once at nought;
// its picture stays in this page's memory only and goes with it. Videos
// open in their own viewer page. Saving, forwarding and the protection are
// the owner's hooks: this page only decides when they run.

#include "ui/layout/navigator.h"
#include "ui/widgets/file_viewer_rules.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace velmina {

class PictureSource;
class VelminaFilledButton;

class FileViewerScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Options {
        QString title; // the file's name
        QString kind = QStringLiteral("image");
        std::optional<qint64> size{};
        // Seconds the picture may be looked at; none: no limit.
        std::optional<qint64> countdownSeconds{};
        // Runs once, when the countdown has run out.
        std::function<void()> finalAction{};
        QString url{};
        QStringList galleryUrls{};
        QStringList galleryNames{};
        std::vector<Json> galleryMessages{};
        std::optional<Json> message{};
        bool album = false;
        int index = 0;
        std::function<void()> showInChat{};
    };
    struct Hooks {
        // Saves one file (name, URL) through the download manager.
        std::function<void(QString name, QString url)> download{};
        // Saves the album's photos one after another; ends when all went,
        // with how many were saved.
        std::function<QCoro::Task<int>(std::vector<ViewerDownloadItem> items)> downloadAll{};
        // The folder the saves go to, as the notice names it.
        std::function<QString()> savedFolder{};
        // Forwards the message shown through the forward picker.
        std::function<QCoro::Task<>(Json message)> forward{};
        // The user's own capture-protection setting, and turning the
        // window's protection on or off.
        std::function<QCoro::Task<bool>()> secureScreenSetting{};
        std::function<void(bool on)> setScreenProtection{};
        std::function<QDateTime()> now{};
    };

    FileViewerScreen(Options options, Clock &clock, QWidget *parent = nullptr);
    ~FileViewerScreen() override;

    void setHooks(Hooks hooks);
    // The picture, held by this page alone; a view-once countdown starts
    // with it. A null picture is a failed load.
    void setImage(QImage image);
    // The pictures from the shared cache (not for a view-once photo).
    void setPicture(PictureSource *pictures, QString url = {});
    bool hasImage() const { return !m_image.isNull(); }
    std::optional<qint64> remainingSeconds() const { return m_remaining; }
    bool countdownRunning() const { return m_timer != nullptr; }
    // The name of the item shown; the header's text (a gallery's "2 из 3").
    QString title() const;
    QString headerTitle() const;
    int currentIndex() const { return m_index; }
    bool isGallery() const { return viewerIsGallery(m_items); }
    const FileViewerItems &items() const { return m_items; }
    std::optional<QString> error() const { return m_error; }
    ViewerCaption caption() const;
    bool protectedHere() const { return m_protectedHere; }
    // The header's buttons and the arrows, for a person's clicks.
    QToolButton *backButton() const { return m_back; }
    QToolButton *showInChatButton() const { return m_showInChat; }
    QToolButton *forwardButton() const { return m_forward; }
    QToolButton *downloadButton() const { return m_download; }
    QToolButton *previousArrow() const { return m_previous; }
    QToolButton *nextArrow() const { return m_next; }
    double arrowOpacity(bool next) const;
    QRectF imageArea() const;
    double zoom() const { return m_zoom; }

    void goToIndex(int index);
    // The download dialog (nothing for view-once media).
    void showDownloadDialog();
    // Closes the page (its navigator's pop, or its layer's close).
    void close();

Q_SIGNALS:
    void closing();
    void indexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    void finish();
    void startCountdown();
    void sync();
    void place();
    void restoreProtection();
    QCoro::Task<> protect();
    QCoro::Task<> downloadAll(std::vector<ViewerDownloadItem> items);
    QImage shownImage(std::optional<double> *fraction, bool *failed) const;
    QRectF statusBox() const;
    bool viewOnce() const { return m_options.countdownSeconds.has_value(); }
    bool isImage() const { return viewerShowsImage(m_items); }

    Options m_options;
    FileViewerItems m_items;
    Hooks m_hooks;
    Clock &m_clock;
    QImage m_image;
    bool m_imageFailed = false;
    QPointer<PictureSource> m_pictures;
    std::optional<qint64> m_remaining;
    std::optional<QString> m_error;
    Timer m_timer;
    bool m_finished = false;
    bool m_countdownStarted = false;
    bool m_protectedHere = false;
    bool m_protectionAsked = false;
    int m_index = 0;
    double m_zoom = 1;
    QPointF m_pan;
    QPointF m_pressAt;
    QToolButton *m_back;
    QToolButton *m_showInChat;
    QToolButton *m_forward;
    QToolButton *m_download;
    QToolButton *m_previous;
    QToolButton *m_next;
    QLabel *m_title;
    VelminaFilledButton *m_action;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Shows the viewer full screen over `context`: on its navigator when it has
// one, else over its whole window; completes when the viewer has closed.
QCoro::Task<> showFileViewer(QWidget *context, FileViewerScreen *viewer);

} // namespace velmina
