#pragma once

// A video of a post, a comment or an album. Its bytes are protected, so the
// player cannot stream them: the page fetches the whole video, writes it
// to a file of its own in the app's temporary folder (created anew, never
// over another), plays that file and deletes it when it closes. A newer
// load, or the page's closing, makes an older load clean up after itself
// and drop its result. The video pauses when the app leaves the front and
// stays paused when it comes back.

#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <memory>

class QLabel;
class QPushButton;
class QSlider;
class QStackedLayout;

namespace velmina {

class VideoPlayer;
class PlaybackGlyphButton;
class VelminaSpinner;

// Deletes what a page that ended without closing (a crash) left behind.
void removeLeftoverPostVideos(const QString &folder);

class PostVideoScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr const char *kFilePrefix = "velmina-social-";

    PostVideoScreen(const PostsApi &api, Json media, const PostsDeps &deps, QWidget *parent = nullptr);
    ~PostVideoScreen() override;

    // Fetches, stores and opens the video; also the retry.
    void load();
    QString title() const;
    VideoPlayer *player() const { return m_player.get(); }
    const QString &file() const { return m_file; }
    std::optional<QString> error() const { return m_error; }
    QPushButton *retryButton() const { return m_retry; }
    PlaybackGlyphButton *playButton() const { return m_play; }
    QLabel *timeLabel() const { return m_time; }

private:
    struct Load;
    void onLifecycle();
    void showState();
    void showTime();

    PostsApi m_api;
    Json m_media;
    PostsDeps m_deps;
    int m_generation = 0;
    std::shared_ptr<Load> m_pending;
    std::unique_ptr<VideoPlayer> m_player;
    QString m_file;
    std::optional<QString> m_error;
    QStackedLayout *m_body;
    VelminaSpinner *m_spinner;
    QPushButton *m_retry;
    QLabel *m_frame;
    QSlider *m_seek;
    PlaybackGlyphButton *m_play;
    QLabel *m_time;
};

} // namespace velmina
