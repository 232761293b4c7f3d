/*
 * Stores a one-colour PNG on the run's own server, pushes a message that points to it into the
 * open chat, and samples the view's pixels until the message's tile has that colour. The tile is
 * located afresh on every look, from the row's layout and the scroll position. The wheel then
 * moves the chat away and back while an event filter counts paints. The cache's count of started
 * loads, read before the scrolling and after it, must not differ.
 */
#include "app/road_tall_picture.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "services/media_image_cache.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "models/message.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QBuffer>
#include <QtCore/QEvent>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <cmath>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace tall_picture_road {

const QString kBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");
const QString kBoris = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kAnna = QStringLiteral("6650a1f0c0ffee0000000001");
const QColor kColour(200, 60, 150);

// Counts the paints a widget receives; it only watches.
class PaintCounter final : public QObject {
public:
    // The watched widget is also the parent, so the counter is freed with it when a failed ASSERT
    // leaves the road before the delete at its end.
    explicit PaintCounter(QWidget *watched) : QObject(watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on to the widget; true would swallow the paint and the view would
        // not be drawn.
        return false;
    }
};

// The middle of the message's picture in the list's view, once it is laid
// out there; none while it is not.
std::optional<QPoint> pictureMiddle(ChatDetailScreen *chat, const QString &messageId)
{
    MessageListView *list = chat->list();
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat->bubbles().rowAt(i);
        if (!row || !row->inputs.message || row->inputs.message->id != messageId)
            continue;
        // The layout depends on the width, so it is asked for at the viewport's present width.
        const auto layout = chat->bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
        if (!layout || layout->media.isEmpty())
            return std::nullopt;
        // The media rectangle is relative to its row. One at (10, 5) of 200 x 300 in a row at (0,
        // 400) has its middle at (110, 555) in the view.
        const QPoint middle = layout->media.translated(list->rowRect(i).topLeft()).center().toPoint();
        // A middle outside the viewport counts as no picture, because the grabbed image that is
        // sampled covers the viewport alone.
        if (!list->viewport()->rect().contains(middle))
            return std::nullopt;
        return middle;
    }
    return std::nullopt;
}

// Allows 12 steps per channel: for (200, 60, 150) a red of 188 to 212 passes, and 213 does not.
// Alpha is not compared.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
           std::abs(a.blue() - b.blue()) <= 12;
}

} // namespace tall_picture_road

void tallPictureRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace tall_picture_road;
    ChatDetailScreen *chat = openChatFromList(person, window, kBorisChat);
    ASSERT_TRUE(chat);
    QByteArray png;
    {
        // 1440 x 18000 at four bytes a pixel is more than the whole picture
        // memory (96 MiB); as a PNG of one colour it is small to send.
        QImage tall(1440, 18000, QImage::Format_RGB32);
        // The size passes the limit narrowly: 103,680,000 bytes against 100,663,296 for 96 MiB. At
        // a height of 17,000 it would be 97,920,000 and fit whole.
        tall.fill(kColour);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(tall.save(&buffer, "PNG"));
    }
    // The file is stored before the message is sent, so its address already answers when the chat
    // asks for it.
    ASSERT_TRUE(uploadToTestServer(QStringLiteral("road_tall.png"), png));
    const std::optional<QString> id = receiveMessage(kBorisChat, tall_picture_road::kBoris, tall_picture_road::kAnna,
                                                     Json{{"type", "image"},
                                                          {"fileUrl", "/uploads/road_tall.png"},
                                                          {"fileName", "road_tall.png"},
                                                          {"mediaWidth", 1440},
                                                          {"mediaHeight", 18000},
                                                          {"size", png.size()}},
                                                     QString());
    ASSERT_TRUE(id) << "the server did not take the picture";

    MessageListView *list = chat->list();
    const auto tileColour = [&]() -> std::optional<QColor> {
        const std::optional<QPoint> at = pictureMiddle(chat, *id);
        if (!at)
            return std::nullopt;
        const QImage shown = list->viewport()->grab().toImage();
        // The grab is in device pixels and the point in logical ones: at a ratio of 2, (110, 555)
        // is read at (220, 1110).
        return shown.pixelColor(*at * shown.devicePixelRatio());
    };
    std::optional<QColor> seen;
    // The last colour read stays in `seen`, so a timeout can tell a wrong colour from a tile that
    // was not in view.
    ASSERT_TRUE(processEventsUntil([&] { return (seen = tileColour()) && near(*seen, kColour); }, 30000))
        << "the tall picture is not shown: its tile is "
        << (seen ? seen->name().toStdString() : std::string("not in view"));
    person.shoot(QStringLiteral("tall_picture_a_shown"));

    // The chat painted again and again (scrolled up a little and back):
    // the picture is still there and was not decoded again.
    const int loads = state.mediaImages().loadsStarted();
    auto *counter = new PaintCounter(list->viewport());
    const QPoint over = person.pointOf(list->viewport());
    // The notches add up to zero, which takes the view back towards where it began.
    for (const int notches : {-1, 1, -1, 1}) {
        const double before = list->offset();
        const int paints = counter->paints;
        person.scrollAt(over, notches);
        // Both are needed: a new offset shows that the wheel worked, and a new paint shows that
        // the picture was drawn again after it.
        ASSERT_TRUE(processEventsUntil([&] { return list->offset() != before && counter->paints > paints; }, 5000))
            << "the chat did not scroll";
    }
    ASSERT_TRUE(processEventsUntil([&] { return (seen = tileColour()) && near(*seen, kColour); }, 10000))
        << "the tall picture went from its tile";
    EXPECT_EQ(state.mediaImages().loadsStarted(), loads) << "the picture was decoded again as the chat was painted";
    delete counter;
    person.shoot(QStringLiteral("tall_picture_b_still_shown"));
}

} // namespace velmina::testing
