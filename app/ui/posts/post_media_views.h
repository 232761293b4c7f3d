#pragma once

// The protected attachments of posts and comments: their bytes come only
// through the account's posts client, never from a public address.
// `PostPrivateImage` draws one picture by its media id (decoded on a
// worker, no larger than it is shown unless asked for the whole); the
// gallery pages through a post's photos with zoom and pan; the file page
// saves an attachment under a safe name the person may change.

#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace velmina {

class GlassAppBar;
class SaveFileDialog;
class VelminaFilledButton;
class VelminaSpinner;

enum class PostImageFit { cover, contain };

// The box a picture is decoded into: the laid-out size (the screen's where
// the layout leaves it unbounded, or has none yet) times the pixel ratio,
// rounded up, within 1..1440 by 1..2048.
QSize postImageDecodeBox(QSizeF laidOut, QSizeF screen, double pixelRatio);

class PostPrivateImage : public QWidget {
    Q_OBJECT
public:
    enum class Phase { loading, failed, shown };

    PostPrivateImage(const PostsApi &api, QString mediaId, PostImageFit fit, bool fullResolution,
                     QWidget *parent = nullptr, bool wanted = true);

    // A new load only when the id or the client's account differs.
    void setSource(const PostsApi &api, QString mediaId);
    // The account's id, "-" and the media id: what the shown picture is for.
    const QString &key() const { return m_key; }
    Phase phase() const { return m_phase; }
    const QImage &image() const { return m_image; }
    QPushButton *retryButton() const { return m_retry; }
    // The gallery's pages zoom with the wheel and pan with a drag.
    void setZoomable(bool zoomable) { m_zoomable = zoomable; }
    // Whether the picture is wanted now (a gallery's page out of reach is
    // not): one not wanted keeps neither its bytes nor its picture and
    // fetches nothing; wanted again, it loads anew.
    void setWanted(bool wanted);
    bool wanted() const { return m_wanted; }
    // The picture clipped to corners of that radius; the bottom ones stay
    // square when `bottomToo` is false (a card's cover over its label).
    void setCornerRadius(double radius, bool bottomToo = true);
    double zoom() const { return m_zoom; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void load();
    void decodeIfNeeded();
    void setPhase(Phase phase);
    QSize wantedBox() const;

    std::optional<PostsApi> m_api;
    QString m_mediaId;
    PostImageFit m_fit;
    bool m_fullResolution;
    bool m_wanted;
    QString m_key;
    Phase m_phase = Phase::loading;
    std::optional<QByteArray> m_bytes;
    QImage m_image;
    // The box of the decode done or running; a larger need decodes again.
    QSize m_decodedBox;
    int m_decodes = 0;
    VelminaSpinner *m_spinner;
    QPushButton *m_retry;
    bool m_zoomable = false;
    double m_cornerRadius = 0;
    bool m_roundBottom = true;
    double m_zoom = 1;
    QPointF m_pan;
    std::optional<QPointF> m_press;
    bool m_dragged = false;
};

// The pager over the photos of one post or comment, "Фото 3 из 5".
class PostPhotoGallery : public NavigatorPage {
    Q_OBJECT
public:
    // `fixedTitle`: the bar's title whatever the page (an album's gallery).
    PostPhotoGallery(const PostsApi &api, std::vector<Json> photos, int initialIndex, QWidget *parent = nullptr,
                     std::optional<QString> fixedTitle = std::nullopt, bool fullResolution = true);
    int page() const { return m_page; }
    QString title() const;
    void showPage(int index);
    PostPrivateImage *pageImage(int index) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The shown page and its neighbours hold their pictures; the others
    // give theirs back.
    void holdAround(int page);

    std::vector<Json> m_photos;
    int m_page;
    std::optional<QString> m_fixedTitle;
    QLabel *m_title;
    std::vector<PostPrivateImage *> m_pages;
    QPushButton *m_previous;
    QPushButton *m_next;
};

// One file attachment: its name and "Сохранить файл".
class PostFileScreen : public NavigatorPage {
    Q_OBJECT
public:
    // `dialog`: null asks the system's dialog over the page's window.
    PostFileScreen(const PostsApi &api, Json item, SaveFileDialog *dialog = nullptr, QWidget *parent = nullptr);
    ~PostFileScreen() override;

    QCoro::Task<> save();
    bool busy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    VelminaFilledButton *saveButton() const { return m_save; }

private:
    void apply();

    PostsApi m_api;
    Json m_item;
    SaveFileDialog *m_dialog;
    std::unique_ptr<SaveFileDialog> m_ownDialog;
    bool m_busy = false;
    std::optional<QString> m_error;
    VelminaFilledButton *m_save;
    QLabel *m_errorLabel;
};

} // namespace velmina
