#pragma once

// The road of voice notes, videos, files and locations in Boris's chat: the
// video's poster shows and its viewer plays, the voice note's player takes a
// click, the file lands in Downloads and the map link reaches the system's
// link handler (recorded here instead of opening a browser).

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QList>

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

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
