// The source a shared screen is captured from: the window or the screen the
// picker chose, on a desktop of one or two screens.

#include "services/screen_capture_source.h"

#include <gtest/gtest.h>

using namespace velmina;

namespace {

// Each row hands one base description, picker id and screen list to screenCaptureSource. A row
// whose expected text equals its base is an id that must change nothing: a screen index past the
// list, words after a valid-looking number, or an empty id.
TEST(ScreenShareSource, TheChosenWindowOrScreenReachesTheCapture)
{
    const QString desktop = QStringLiteral("ximagesrc use-damage=false");
    const QString grab = QStringLiteral("hostscreen");
    // The second screen starts at x 1920 and is 2560 wide, so its last column is 1920 + 2560 - 1 =
    // 4479 and its last row 1440 - 1 = 1439. The desktop rows expect these inclusive ends, while
    // the grab rows expect x, y, width and height.
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)};
    struct Case {
        const char *name;
        QString base;
        QString sourceId;
        QList<QRect> screens;
        QString expected;
    };
    const Case cases[] = {
        {"the second of two screens", desktop, QStringLiteral("screen:1"), two,
         desktop + QStringLiteral(" startx=1920 starty=0 endx=4479 endy=1439")},
        {"the first of two screens", desktop, QStringLiteral("screen:0"), two,
         desktop + QStringLiteral(" startx=0 starty=0 endx=1919 endy=1079")},
        {"the only screen is the whole desktop", desktop, QStringLiteral("screen:0"), {two[0]}, desktop},
        {"a screen that has gone", desktop, QStringLiteral("screen:2"), two, desktop},
        {"a window", desktop, QStringLiteral("4194311"), two, desktop + QStringLiteral(" xid=4194311")},
        {"a window as the picker names it", desktop, QStringLiteral("window:4194311"), two,
         desktop + QStringLiteral(" xid=4194311")},
        {"the Windows grab of the second screen", grab, QStringLiteral("screen:1"), two,
         grab + QStringLiteral(" area=1920,0,2560,1440")},
        {"the Windows grab of a window", grab, QStringLiteral("window:132456"), two,
         grab + QStringLiteral(" window=132456")},
        {"the Windows grab of the only screen", grab, QStringLiteral("screen:0"), {two[0]}, grab},
        {"words never reach the Windows grab", grab, QStringLiteral("window:1 area=0,0,1,1"), two, grab},
        {"nothing chosen", desktop, QString(), two, desktop},
        {"words never reach the description", desktop, QStringLiteral("screen:1 ! filesink location=x"), two, desktop},
        {"a test source stays as it is", QStringLiteral("videotestsrc pattern=ball"), QStringLiteral("screen:1"), two,
         QStringLiteral("videotestsrc pattern=ball")},
    };
    // Both sides become std::string so that a mismatch prints as readable text, and EXPECT rather
    // than ASSERT lets the rows after a failed one still run.
    for (const Case &c : cases)
        EXPECT_EQ(screenCaptureSource(c.base, c.sourceId, c.screens).toStdString(), c.expected.toStdString()) << c.name;
}

} // namespace
