/*
 * Makes a clip whose frames carry their own number as brightness, cuts it in the send preview and
 * reads the result back from the server. The strip's ends are set by dragging, and the page's trim
 * values confirm each drag before the next step. After sending, the road waits for the message to
 * carry a server address, fetches those bytes with the session's token and writes them to a
 * temporary file. The file's length proves the range, and the grey of its first frame proves where
 * the cut begins.
 */
#include "app/road_video_trim.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "models/message.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "support/test_video.h"
#include "ui/bubbles/bubble_row.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/composer/media_preview_screen.h"
#include "ui/composer/message_text_field.h"
#include "ui/layout/navigator.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <cmath>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace video_trim_road {

const QString kBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");
constexpr int kFps = 25;
// 250 frames give greys 0 to 249, which fit a colour channel's 0 to 255. Ten seconds at 30 frames
// a second would need 300 and run past it.
constexpr int kFrames = 10 * kFps;

// Each frame is a grey as light as its number, so a frame tells its time.
QColor greyOfFrame(int frame)
{
    return QColor(frame, frame, frame);
}

// One's own newest video the chat shows with the server's id.
MessagePtr ownVideoShown(AppState &state, ChatDetailScreen *chat)
{
    MessageListView *list = chat->list();
    list->layoutNow();
    MessagePtr found;
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i)
        if (const BubbleRow *row = chat->bubbles().rowAt(i); row && row->inputs.message) {
            const MessagePtr &m = row->inputs.message;
            // The ids and the address are checked because a message still on its way can already
            // be a row. The address must be under /uploads/, as its path is what the road later
            // asks the server for.
            if (m->type == u"video" && m->sender && m->sender->id == state.currentUserId() &&
                !m->id.startsWith(u"temp_") && !m->id.startsWith(u"upload_") && m->fileUrl &&
                m->fileUrl->startsWith(u"/uploads/"))
                found = m;
        }
    return found;
}

// What ffprobe reads as the file's length, in seconds; none when it could not.
std::optional<double> probedSeconds(const QString &path)
{
    QProcess probe;
    // These options make ffprobe print the bare number, such as "8.500000", with no section or key
    // around it.
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("default=noprint_wrappers=1:nokey=1"), path});
    // waitForFinished is also false when ffprobe could not be started, so a machine without it
    // gives none here.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const double seconds = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble(&ok);
    // ffprobe can end well and still print "N/A" for an unknown length; the conversion then fails
    // and the answer is none.
    return ok ? std::optional(seconds) : std::nullopt;
}

} // namespace video_trim_road

void videoTrimRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace video_trim_road;
    ChatDetailScreen *chat = openChatFromList(person, window, kBorisChat);
    ASSERT_TRUE(chat);
    // Ten seconds with a key frame every two: 1.0 s falls between two.
    const QString clip = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("road_ten_seconds.mp4"));
    TestVideoSpec spec;
    spec.container = QStringLiteral("mp4");
    spec.audio = false;
    spec.fps = kFps;
    spec.minFrames = kFrames;
    // Key frames fall on frames 0, 50, 100 and so on. A cut that could start at key frames alone
    // would open with grey 0 or 50, well outside the 25 ± 4 checked at the end.
    spec.keyFrameEvery = 2 * kFps;
    spec.colour = greyOfFrame;
    ASSERT_TRUE(makeTestVideo(clip, spec)) << "no test video";

    // Ctrl+O, the clip typed into the picker: the preview opens on it.
    ASSERT_TRUE(person.click(chat->composerField()));
    person.press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(pickInFileDialog(window, clip));
    Navigator *navigator = Navigator::of(chat);
    ASSERT_TRUE(navigator);
    // The page may be deleted once the clip is sent, while the road is still waiting; the guarded
    // pointer then reads null.
    QPointer<MediaPreviewPage> page;
    // The slide is ended at every look, because the strip is dragged next and must already be at
    // its final place.
    ASSERT_TRUE(processEventsUntil([&] {
        page = qobject_cast<MediaPreviewPage *>(navigator->top());
        if (page)
            navigator->finishTransition();
        return page && page->isVisible() && !navigator->isTransitioning() && page->isVideoLoaded() &&
               page->videoArea() && page->videoArea()->trimStrip()->isVisible();
    }, 20000)) << "the clip opened no preview with its trimming strip"
               << (page && page->hasVideoError() ? " (the video did not load)" : "");
    ASSERT_TRUE(page->videoDuration());
    const double duration = double(*page->videoDuration());
    EXPECT_NEAR(duration, 10000, 100);

    // The strip's ends dragged to 1.0 s and 9.5 s.
    QWidget *strip = page->videoArea()->trimStrip();
    const auto pointAt = [&](double ms) {
        // Time runs along the strip between margins of 8 pixels. At a width of 516 and a duration
        // of 10000 ms, 1000 ms is at 8 + 50 = 58 and 9500 ms at 8 + 475 = 483.
        return person.pointOf(strip, QPoint(int(std::lround(8 + (strip->width() - 16) * ms / duration)), strip->height() / 2));
    };
    person.dragAt(pointAt(0), pointAt(1000));
    // The drag lands on whole pixels, and at a width of 516 one pixel is 20 ms, so 1000 ms cannot
    // be expected exactly.
    ASSERT_TRUE(processEventsUntil([&] { return page && std::abs(page->trimStartMs() - 1000) < 60; }))
        << "the start is at " << page->trimStartMs() << " ms";
    person.dragAt(pointAt(duration), pointAt(9500));
    ASSERT_TRUE(processEventsUntil([&] { return page && std::abs(page->trimEndMs() - 9500) < 60; }))
        << "the end is at " << page->trimEndMs() << " ms";
    // Read before sending, while the page surely exists; the value goes into the failure messages
    // below.
    const double cut = page->trimEndMs() - page->trimStartMs();
    person.shoot(QStringLiteral("video_trim_a_range"));

    ASSERT_TRUE(person.click(page->sendButton()));
    // Closed means either that the page was deleted or that another page is on top of the
    // navigator.
    ASSERT_TRUE(processEventsUntil([&] {
        navigator->finishTransition();
        return !page || navigator->top() != page.data();
    }, 60000)) << "the preview stayed open after send";
    MessagePtr sent;
    ASSERT_TRUE(processEventsUntil([&] { return (sent = ownVideoShown(state, chat)) != nullptr; }, 60000))
        << "the cut video never showed as sent";
    person.shoot(QStringLiteral("video_trim_b_sent"));

    // The server's copy: the chosen range, from the frame at 1.0 s.
    const std::optional<QByteArray> bytes =
        storedBytesAt(QUrl(*sent->fileUrl).path(), state.sessionToken().value_or(QString()));
    ASSERT_TRUE(bytes && !bytes->isEmpty()) << "the server holds no copy of the cut";
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString arrived = temp.filePath(QStringLiteral("arrived.mp4"));
    // ffprobe and the first-frame reader both take a path, so the bytes go to a file that the
    // temporary directory removes when the road ends.
    writeFile(arrived, *bytes);
    const std::optional<double> seconds = probedSeconds(arrived);
    ASSERT_TRUE(seconds) << "ffprobe could not read the server's copy";
    // 9.5 s less 1.0 s is 8.5 s; the 0.1 s allowed either way is two and a half frames.
    EXPECT_GE(*seconds, 8.4) << "the range was " << cut << " ms";
    EXPECT_LE(*seconds, 8.6) << "the range was " << cut << " ms";
    const std::optional<QColor> firstFrame = firstFrameColour(arrived);
    ASSERT_TRUE(firstFrame) << "the server's copy has no picture";
    // Frame 25 is the one at 1.0 s; the strip's pixels and the encoder's
    // rounding leave a frame or two either way.
    EXPECT_NEAR(firstFrame->red(), 25, 4) << "the copy starts with the frame at "
                                          << double(firstFrame->red()) / kFps << " s";
}

} // namespace velmina::testing
