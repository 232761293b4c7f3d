#pragma once

// The viewer of one author's stories, in the sheet the strip opens: one
// story at a time with its progress segments, the author's header, the
// caption, the like button (or an own story's counters) and the menu. It
// follows the live feed: the shown story stays in place where it can, and
// `StoryUnavailable` takes over when the author has none left.

#include "ui/stories/story_faces.h"
#include "ui/stories/story_rules.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <memory>

#include <qcoro/qcorotask.h>

class QPainter;

namespace velmina {

class AppState;
class PictureSource;
class StoryUnavailable;
class StoryVideoPlayer;
class OfficialStoryActions;

// The heart of a story of another author: flips at once, and only the
// newest press's answer decides what it shows afterwards; a failure shows
// what the server last said it holds, not the state before that press (an
// earlier press's own guess).
class StoryLikeButton : public QAbstractButton {
    Q_OBJECT
public:
    StoryLikeButton(AppState &state, QString storyId, bool liked, QWidget *parent = nullptr);
    bool liked() const { return m_liked; }
    QSize sizeHint() const override { return {52, 52}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> press();

    AppState &m_state;
    QString m_storyId;
    bool m_liked;
    // What the server last answered it holds (at first: what the story said).
    bool m_confirmed;
    quint64 m_presses = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class StoryRingViewer : public QWidget {
    Q_OBJECT
public:
    StoryRingViewer(AppState &state, Json group, QString username, int initialIndex = 0, QWidget *parent = nullptr);
    ~StoryRingViewer() override;

    const StoryPaging &paging() const { return m_paging; }
    Json items() const;
    bool unavailable() const;
    bool paused() const { return m_paused; }
    // The shown story's picture was drawn at the last paint.
    bool showsPicture() const { return !m_shownPicture.isEmpty(); }
    double zoom() const { return m_zoom; }
    QAbstractButton *closeButton() const { return m_close; }
    QAbstractButton *menuButton() const { return m_menu; }
    // An official story's avatar and name, which open the support chat.
    QAbstractButton *headerButton() const { return m_header; }
    StoryLikeButton *likeButton() const { return m_like; }
    StoryVideoPlayer *videoPlayer() const { return m_video; }
    OfficialStoryActions *officialActions() const { return m_official; }

    void next();
    void previous();
    void close();
    // Where the pictures come from (the account's media cache unless told
    // otherwise).
    void setPictureSource(PictureSource *pictures);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void syncWithFeed();
    void showStory(int index);
    void layoutOverlays();
    void rebuildBottom();
    void reportViewed();
    QCoro::Task<> runMenu();
    QCoro::Task<> openSupport();
    QString shownUrl() const;
    // The item's media address, or empty when it is not to be fetched.
    QString mediaUrlOf(const Json &item) const;
    QRectF headerRect() const;
    // What stands over the story's picture or video: the shades, the
    // progress row, the header, the counters and the caption.
    void paintOverlays(QPainter &p);
    // The own story's two counters, centred, their bottom at `bottom`;
    // answers their top.
    double paintStatChips(QPainter &p, qint64 views, qint64 likes, double bottom);
    bool isOwn() const;
    bool isOfficial() const;

    AppState &m_state;
    Json m_group;
    QString m_username;
    QString m_authorId;
    StoryPaging m_paging;
    PictureSource *m_pictures = nullptr;
    QAbstractButton *m_close = nullptr;
    QAbstractButton *m_menu = nullptr;
    QAbstractButton *m_header = nullptr;
    StoryLikeButton *m_like = nullptr;
    StoryVideoPlayer *m_video = nullptr;
    OfficialStoryActions *m_official = nullptr;
    StoryUnavailable *m_unavailable = nullptr;
    QWidget *m_overlays = nullptr;
    bool m_paused = false;
    bool m_openingSupport = false;
    bool m_holdEnded = false;
    bool m_dragging = false;
    QSize m_shownPicture;
    double m_zoom = 1;
    QPointF m_pan;
    QPointF m_panFrom;
    bool m_panned = false;
    QRectF m_captionBox;
    KeptStoryCaption m_caption;
    double m_captionScroll = 0;
    QPointF m_pressAt;
    Duration m_pressTime{};
    // The press's own time from the system: a busy turn between the press
    // and the release must not make a tap a hold.
    quint64 m_pressStamp = 0;
    Timer m_hold;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

namespace StoriesStrip {
// The viewer on the group in a black sheet at 92 % of the window (55–98 %);
// nothing when the group has no stories. Nothing waits for it.
void openViewer(QWidget *context, AppState &state, const Json &group);
} // namespace StoriesStrip

} // namespace velmina
