#pragma once

// One video story: fetched to the playback cache (the platform's player
// plays local files only and sends no bearer), played looping while the
// viewer asks, with a loading circle, a resume button, or an error with
// "Повторить". Each load carries its number: a quick change of address or
// a retry never leaves two players, and each player is released once.

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;

namespace velmina {

class VideoPlayer;

// The shown ratio of a frame of that size: 0.3 .. 5.0.
double storyVideoAspect(QSize frame);

class StoryVideoPlayer : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        std::function<std::unique_ptr<VideoPlayer>()> makePlayer;
        // The local copy of an absolute address; none when it cannot be had.
        std::function<QCoro::Task<std::optional<QString>>(QString url)> fetch;
    };
    StoryVideoPlayer(Deps deps, QString url, bool playing, QWidget *parent = nullptr);
    ~StoryVideoPlayer() override;

    void setUrl(const QString &url);
    void setPlaying(bool playing);
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    VideoPlayer *player() const { return m_player.get(); }
    QAbstractButton *retryButton() const { return m_retry; }
    QWidget *resumeButton() const { return m_resume; }
    double aspect() const { return storyVideoAspect(m_frame.size()); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void init();
    QCoro::Task<> load(int generation, QString url);
    void release();
    void fail(const QString &text);
    void applyPlaying();
    void layoutButtons();

    Deps m_deps;
    QString m_url;
    bool m_playing;
    int m_generation = 0;
    bool m_loading = true;
    bool m_ready = false;
    std::optional<QString> m_error;
    std::unique_ptr<VideoPlayer> m_player;
    QImage m_frame;
    QAbstractButton *m_retry = nullptr;
    QWidget *m_resume = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
