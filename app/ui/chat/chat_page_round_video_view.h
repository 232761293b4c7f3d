#pragma once

// The chat page's round video while it records, the widgets' part beside
// the recording's state (`ChatPageRecording`): the veil over the page above
// the composer, the circle with its time and the camera's frame (a little
// smaller, with "Подключаем камеру…", while the camera connects) and the
// dock of the light and lens the composer shows beside its record button.
// The page composes it and calls `sync` with every composer sync; it lends
// the view the recording and the composer's top through its seams.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>

class QWidget;

namespace velmina {

class ChatPageRecording;
class ClockTween;
class Clock;
class VideoCircleBackdrop;
class VideoCircleRecordingPreview;

class ChatPageRoundVideoView : public QObject {
    Q_OBJECT
public:
    struct Seams {
        // The page's recording; none once the page's state went.
        std::function<ChatPageRecording *()> recording;
        // Where the composer area's top stands on the page (the page's
        // bottom while it is hidden).
        std::function<int()> composerTop;
    };
    ChatPageRoundVideoView(Clock &clock, QWidget &page, Seams seams);

    // The veil, the circle and the dock follow the recording; the dock the
    // composer shows (null while no round video records).
    QWidget *sync();
    // The circle (null until a round video first records) and the dock.
    VideoCircleRecordingPreview *circle() const { return m_circle; }
    QWidget *dock() const { return m_dock; }

private:
    Clock &m_clock;
    QWidget &m_page;
    Seams m_seams;
    VideoCircleBackdrop *m_layer = nullptr;
    VideoCircleRecordingPreview *m_circle = nullptr;
    QWidget *m_connecting = nullptr;
    ClockTween *m_zoom = nullptr;
    QPointer<QWidget> m_dock;
    // What the dock shows (made again only when that changes).
    QString m_dockKey;
};

} // namespace velmina
