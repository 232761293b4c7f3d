#pragma once

// The road of voice notes, videos, files and locations in Boris's chat: the
// video's poster shows and its viewer plays, the voice note's player takes a
// click, the file lands in Downloads and the map link reaches the system's
// link handler (recorded here instead of opening a browser).

#include "platform/video_player.h"
#include "support/stand_in_video_player.h"
#include "utils/json.h"

#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QUrl>
#include <QtCore/QList>
#include <memory>
#include <optional>

class QWidget;

namespace velmina {
class AppState;
class ChatDetailScreen;
struct BubbleRowLayout;
namespace testing {
class PersonAtWindow;

namespace media_road {
// Boris's chat with the sample user.
extern const QString kBorisChat;
// A file stored on the test server under /uploads/.
bool upload(const QString &name, const QByteArray &bytes);
// A message from Boris stored in his chat and pushed to the open chat as the
// service pushes a new one.
bool fromBoris(const Json &fields, const QString &content);
// The window's point of a named part of the row of a message of this type,
// once it is laid out and in view.
std::optional<QPoint> partOf(PersonAtWindow &person, ChatDetailScreen *page, const QString &type, const QString &target,
                             std::shared_ptr<const BubbleRowLayout> *layoutOut = nullptr);

// The viewer's player in this binary: the offscreen media pipeline here
// never prerolls a file, so the road plays through a stand-in that opens
// what exists on disk and plays on demand.
class RoadVideoPlayer final : public StandInVideoPlayer {
public:
    RoadVideoPlayer() : StandInVideoPlayer(3000) {}
    void setSource(const QString &path) override
    {
        if (QFile::exists(path))
            ready();
        else
            fail(QStringLiteral("no file"));
    }
};
} // namespace media_road

// Takes the web links the app hands the desktop while it is installed.
class RecordingLinkHandler : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl &url) { opened.append(url); }
};

void mediaBubblesRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
