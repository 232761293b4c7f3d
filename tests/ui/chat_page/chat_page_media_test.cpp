/*
 * Follows a chat photo from the test server through the picture cache to the pixels painted in the
 * list, and covers retries, refused sources and view-once viewing. A test plants files, messages
 * and faults over the /__test routes, opens a page on the shared state, and polls until the
 * photo's box shows the expected colours or a retry timer appears. The server's count of upload
 * requests separates a real fetch from a picture taken from memory or disk. Retry delays and
 * entrance animations run on the fixture's clock, which moves when a test advances it.
 */
#include "ui/chat_state/chat_screen_test_support.h"

#include "services/media_image_cache.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "theme/app_color_palette.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/message_row_chrome.h"
#include "ui/message_list/message_list_view.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/file_viewer_screen.h"
#include "ui/widgets/network_picture_source.h"

#include <QtCore/QBuffer>
#include <QtCore/QUrlQuery>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <tuple>

namespace velmina::testing {
namespace {

// The two colours lie 200 apart in red and 170 in blue, far beyond the tolerance of near(), so one
// half cannot pass for the other.
const QColor kTop(220, 30, 40);
const QColor kBottom(20, 60, 210);

// A picture of two halves, so a sample tells it from any placeholder and
// shows it upright.
QByteArray twoHalvesPng()
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(kTop);
    // Rows 0 to 44 keep the top colour and rows 45 to 89 get the bottom one, which puts the seam
    // exactly at half height.
    for (int y = 45; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            image.setPixelColor(x, y, kBottom);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each channel may differ by up to 23, which leaves room for scaling and blending: a red of 220
// accepts 197 to 243.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

class ChatPageMediaTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        signInConnectedWithList();
        QCursor::setPos(-100, -100);
    }
    // A photo by Boris whose file the server keeps under `name`; its id.
    QString postPhoto(const QString &name, const QString &fileUrl = {})
    {
        // The file is uploaded even when fileUrl points the message elsewhere. Without fileUrl the
        // message links to /uploads/ and the name.
        control.post(QStringLiteral("/__test/uploads"),
                     Json{{"name", name.toStdString()}, {"base64", twoHalvesPng().toBase64().toStdString()}});
        const Json answer = control.post(
            QStringLiteral("/__test/messages"),
            Json{{"chatId", kServerChat.toStdString()}, {"senderId", kBoris.toStdString()}, {"count", 1},
                 {"content", ""},
                 {"fields", Json{{"type", "image"},
                                 {"fileUrl", (fileUrl.isEmpty() ? QStringLiteral("/uploads/") + name : fileUrl)
                                                 .toStdString()}}}});
        return readTextList(answer, {"ids"}).value(0);
    }
    // Counts what reached the server, so a picture served from memory or disk adds nothing.
    int mediaRequests() { return requestsTo(QStringLiteral("GET /uploads/:name")); }

    std::unique_ptr<ChatDetailScreen> open(int width = 400, const QString &theme = {})
    {
        // The caller owns the page and may open several in turn on the same state. An empty theme
        // adds no scope; a named one gets a ThemeScope parented to the page, which goes with it.
        auto page = std::make_unique<ChatDetailScreen>(
            *state, ChatSelection{.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
        if (!theme.isEmpty())
            new ThemeScope(page.get(), VelminaTheme::build(theme, AppColorPalette::classic()));
        page->resize(width, 700);
        page->show();
        return page;
    }
    // Arrivals enter with their animation; samples are taken once it ended.
    void settle(ChatDetailScreen &page)
    {
        (void)page.list()->viewport()->grab();
        // The clock moves only after the grab above has painted the rows, so an entrance that
        // begins with that paint is over too when the samples are taken.
        clock.advance(MessageRowChrome::kEntrance);
        QCoreApplication::processEvents();
    }
    // The row's photo box in the list's viewport (empty until laid out).
    static QRectF photoBox(ChatDetailScreen &page, const QString &messageId)
    {
        // The box is empty while the message has no row, the row has no layout or the layout has
        // no media, so callers poll on isEmpty(). Otherwise it is moved from row to viewport
        // coordinates.
        MessageListView *list = page.list();
        const auto index = list->rowIndexOf(messageId);
        if (!index)
            return {};
        const auto layout = page.bubbles().layoutAt(*index, list->rows()[static_cast<std::size_t>(*index)],
                                                   list->viewport()->width());
        return layout ? layout->media.translated(list->rowRect(*index).topLeft()) : QRectF();
    }
    // The colours at a quarter and three quarters down the photo's box.
    static std::pair<QColor, QColor> samples(ChatDetailScreen &page, const QRectF &box)
    {
        // The grabbed image is in device pixels and the box in logical ones, hence the factor: at
        // a ratio of 2, a height of 100 is read at pixel 200. A quarter and three quarters down
        // are the middles of the two halves, away from the seam and the corners.
        const QImage shot = page.list()->viewport()->grab().toImage();
        const double ratio = shot.devicePixelRatio();
        const auto at = [&](double fy) {
            return shot.pixelColor(QPointF(box.center().x() * ratio, (box.top() + box.height() * fy) * ratio).toPoint());
        };
        return {at(0.25), at(0.75)};
    }
    // Every call with a box also paints the viewport through samples(), so polling this drives the
    // page as well as looking at it.
    bool shows(ChatDetailScreen &page, const QString &messageId)
    {
        const QRectF box = photoBox(page, messageId);
        if (box.isEmpty())
            return false;
        const auto [top, bottom] = samples(page, box);
        return near(top, kTop) && near(bottom, kBottom);
    }
};

TEST_F(ChatPageMediaTest, APhotoLoadsFromTheServerAndPaints)
{
    const QString id = postPhoto(QStringLiteral("halves.png"));
    auto page = open();
    ASSERT_TRUE(processEventsUntil([&] { return !photoBox(*page, id).isEmpty(); }));
    settle(*page);
    ASSERT_TRUE(processEventsUntil([&] { return shows(*page, id); }));
    EXPECT_EQ(mediaRequests(), 1);
    // Protected media carry the session's bearer.
    QUrlQuery route;
    // The route holds a space and slashes, so it travels as one fully encoded query value.
    route.addQueryItem(QStringLiteral("route"), QStringLiteral("GET /uploads/:name"));
    const Json answer = control.get(QStringLiteral("/__test/requests?") + route.toString(QUrl::FullyEncoded));
    const Json *requests = readArray(answer, {"requests"});
    ASSERT_TRUE(requests && requests->size() == 1);
    const Json &headers = (*requests)[0]["headers"];
    ASSERT_TRUE(headers.contains("authorization"));
    // Seven characters are the scheme name and its space; the token after them is not compared.
    EXPECT_EQ(QString::fromStdString(headers["authorization"].get<std::string>()).left(7), QStringLiteral("Bearer "));
    // The server's copy at about the width shown (244 px: the 320 step).
    EXPECT_EQ(readText((*requests)[0]["query"], {"w"}), QStringLiteral("320"));

    // Another page of the same state: from memory, nothing asked again.
    page.reset();
    // The first page is gone and this one is wider, so an unchanged count shows that the picture
    // outlived its page in the state's cache.
    auto again = open(1200);
    ASSERT_TRUE(processEventsUntil([&] { return !photoBox(*again, id).isEmpty(); }));
    settle(*again);
    ASSERT_TRUE(processEventsUntil([&] { return shows(*again, id); }));
    EXPECT_EQ(mediaRequests(), 1);
    again.reset();

    // No count is taken inside these loops. The check after the disk read still expects 1, so
    // these four openings may not fetch either.
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            auto shown = open(width, theme);
            ASSERT_TRUE(processEventsUntil([&] { return !photoBox(*shown, id).isEmpty(); }));
            settle(*shown);
            ASSERT_TRUE(processEventsUntil([&] { return shows(*shown, id); }));
            saveScreenshot(shown.get(), QStringLiteral("chat_page_photo_%1_%2").arg(width).arg(theme));
        }
    }

    // A new cache over the same folder reads the file kept on disk.
    MediaImageCache disk(transport, state->paths().cacheDir() + QStringLiteral("/media_images"));
    // This cache starts with nothing in memory, so with the count still at 1 the picture must come
    // from the folder. Asking for 200 px has to land on the copy already stored for the 320 step.
    NetworkPictureSource source(disk, state->paths(), [this] { return state->mediaUrlContext(); });
    ASSERT_TRUE(processEventsUntil([&] { return !source.picture(QStringLiteral("/uploads/halves.png"), 200).isNull(); }));
    EXPECT_EQ(mediaRequests(), 1);
}

// The server resizes a photo to the width asked: a bubble's small copy
// fetched first is not what the viewer shows at its width, nor the other
// way round.
TEST_F(ChatPageMediaTest, EachServerResizedCopyIsKeptForItsOwnWidth)
{
    const auto png = [](QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes.toBase64().toStdString();
    };
    // The server answers w=320 with red and w=1280 with blue, while the full file is grey, so the
    // colour alone tells which copy was served.
    control.post(QStringLiteral("/__test/uploads"),
                 Json{{"name", "sized.png"},
                      {"base64", png({2000, 1000}, Qt::darkGray)},
                      {"widths", Json{{"320", png({320, 160}, Qt::red)}, {"1280", png({1280, 640}, Qt::blue)}}}});
    NetworkPictureSource source(state->mediaImages(), state->paths(), [this] { return state->mediaUrlContext(); });
    const QString url = QStringLiteral("/uploads/sized.png");
    // The order matters. 300 fetches the red copy and scales it from 320 to 300, 1280 must then
    // fetch the blue one and not enlarge the red, and 250 must return to the red copy without a
    // request. That makes three pictures from two requests.
    for (const auto &[pixels, colour, width] : {std::tuple{300, QColor(Qt::red), 300}, std::tuple{1280, QColor(Qt::blue), 1280},
                                                std::tuple{250, QColor(Qt::red), 250}}) {
        QImage image;
        // The image is assigned inside the poll, because the source returns a null one until the
        // copy has arrived.
        ASSERT_TRUE(processEventsUntil([&] { return !(image = source.picture(url, pixels)).isNull(); })) << pixels;
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), colour) << pixels;
        EXPECT_EQ(image.width(), width) << pixels;
    }
    EXPECT_EQ(mediaRequests(), 2) << "each width's copy once";
}

TEST_F(ChatPageMediaTest, AFailedPhotoIsTriedAgainOnTheClockAndOnATap)
{
    // Two failures cover the first load and the automatic retry, so the third request, made by the
    // tap, is the first to succeed.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "GET /uploads/:name"}, {"status", 500}, {"times", 2}});
    const QString id = postPhoto(QStringLiteral("flaky.png"));
    auto page = open();
    ASSERT_TRUE(processEventsUntil([&] { return !photoBox(*page, id).isEmpty(); }));
    // A timer in the row's media state means that the failure has arrived and a retry is
    // scheduled. The request count alone could be reached before the reply.
    ASSERT_TRUE(processEventsUntil([&] {
        (void)page->list()->viewport()->grab();
        return mediaRequests() == 1 && page->bubbles().stateOf(id).media.timer;
    }));
    // Not before its 2 s.
    clock.advance(std::chrono::milliseconds(1900));
    // Turning the loop gives a retry that came too early the chance to be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(mediaRequests(), 1);
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(processEventsUntil([&] {
        (void)page->list()->viewport()->grab();
        return mediaRequests() == 2 && page->bubbles().stateOf(id).media.timer;
    }));
    // The attempt counts retries and not loads: two requests so far make one retry, and the tap
    // below makes it 2.
    EXPECT_EQ(page->bubbles().stateOf(id).media.attempt, 1);
    // A tap does not wait the 5 s of the second retry.
    const QRectF box = photoBox(*page, id);
    // The clock stands still from here on, so the third request can only come from the tap and not
    // from the waiting retry.
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, box.center().toPoint());
    ASSERT_TRUE(processEventsUntil([&] { return shows(*page, id); }));
    EXPECT_EQ(mediaRequests(), 3);
    EXPECT_EQ(page->bubbles().stateOf(id).media.attempt, 2);
    // The success must also clear the pending retry, or the photo would be asked for again later.
    EXPECT_FALSE(page->bubbles().stateOf(id).media.timer);
}

TEST_F(ChatPageMediaTest, AFailedPhotoShowsItsReloadMark)
{
    // The picture does exist on the server, so only the fault keeps it away. Eight failures are
    // twice the four pages opened below, which leaves some over for a repeated request.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /uploads/:name"}, {"status", 404}, {"times", 8}});
    const QString id = postPhoto(QStringLiteral("missing.png"));
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            auto shown = open(width, theme);
            ASSERT_TRUE(processEventsUntil([&] { return !photoBox(*shown, id).isEmpty(); }));
            settle(*shown);
            // Samples wait for the retry timer, the sign that the failure was recorded. Taken
            // earlier they might show the loading state.
            ASSERT_TRUE(processEventsUntil([&] {
                (void)shown->list()->viewport()->grab();
                return shown->bubbles().stateOf(id).media.timer != nullptr;
            }));
            const auto [top, bottom] = samples(*shown, photoBox(*shown, id));
            // Neither half may match, so even a partly painted photo fails the test.
            EXPECT_FALSE(near(top, kTop) || near(bottom, kBottom));
            saveScreenshot(shown.get(), QStringLiteral("chat_page_photo_failed_%1_%2").arg(width).arg(theme));
        }
    }
}

// Sources a peer could write: a file of this machine, a share, plain http,
// another host. None is read or asked for; the failure view stays without
// retries.
TEST_F(ChatPageMediaTest, SourcesOutsideTheServiceAreNeverFetched)
{
    // A real picture is written here, so a refusal cannot be put down to a missing or unreadable
    // file.
    const QString secret = dataDir.path() + QStringLiteral("/cache/media_images/secret.png");
    QDir().mkpath(QFileInfo(secret).path());
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(twoHalvesPng());
    file.close();
    // The fourth source is the test server's own origin with just the scheme changed, which shows
    // that a matching host is not enough. The last has the right scheme and path but another host.
    const QStringList sources{QUrl::fromLocalFile(secret).toString(), QStringLiteral("file://host/share/a.png"),
                              QStringLiteral("\\\\host\\share\\a.png"),
                              TestServer::instance().origin().replace(QStringLiteral("https:"), QStringLiteral("http:")) +
                                  QStringLiteral("/uploads/a.png"),
                              QStringLiteral("https://elsewhere.test/uploads/a.png")};
    MediaImageCache &cache = state->mediaImages();
    NetworkPictureSource source(cache, state->paths(), [this] { return state->mediaUrlContext(); });
    for (const QString &url : sources) {
        // The phase is read without turning the event loop, so the refusal must be immediate and
        // not the outcome of a failed load.
        EXPECT_EQ(source.pictureState(url, 200).phase, PictureSource::State::Phase::refused) << url.toStdString();
    }
    EXPECT_EQ(cache.loadsStarted(), 0);

    // Through a chat: a peer's message with a local path shows no picture.
    const QString id = postPhoto(QStringLiteral("unused.png"), QUrl::fromLocalFile(secret).toString());
    // The message links to the local file, while the upload named unused.png lies on the server
    // and must stay unasked.
    auto page = open();
    ASSERT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(id).has_value(); }));
    (void)page->list()->viewport()->grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(cache.loadsStarted(), 0);
    EXPECT_EQ(mediaRequests(), 0);
    // A failed load would have left a timer here, as in the retry tests; a refused source must
    // not.
    EXPECT_FALSE(page->bubbles().stateOf(id).media.timer);
}

// A view-once photo opened from its card turns the window's capture
// protection on once its picture is there and off again when it closes,
// unless the user keeps the window protected all the time.
TEST_F(ChatPageMediaTest, AViewOncePhotoIsShownUnderCaptureProtection)
{
    // Two photos, one for each way, there before the chat first loads.
    control.post(QStringLiteral("/__test/uploads"),
                 Json{{"name", "once.png"}, {"base64", twoHalvesPng().toBase64().toStdString()}});
    const Json answer = control.post(
        QStringLiteral("/__test/messages"),
        Json{{"chatId", kServerChat.toStdString()}, {"senderId", kBoris.toStdString()}, {"count", 2},
             {"content", ""}, {"fields", Json{{"type", "image"}, {"fileUrl", "/uploads/once.png"}, {"viewDuration", 5}}}});
    const QStringList ids = readTextList(answer, {"ids"});
    // Stops the test before ids[1] is read from a list that came back short.
    ASSERT_EQ(ids.size(), 2);
    // Each pass uses its own message, since a view-once photo cannot be opened a second time. The
    // first pass leaves protection to the viewer, the second has the user's setting on.
    for (const bool alwaysOn : {false, true}) {
        const QString id = ids[alwaysOn ? 1 : 0];
        // The window the viewer covers: the page under an overlay host.
        QWidget root;
        new OverlayHost(&root, clock);
        root.resize(400, 700);
        // Records each switch in order, so the test compares the whole sequence and would notice a
        // repeated or needless one.
        std::vector<bool> switched;
        const ChatPageFactory pages(
            {.state = *state,
             .protection = {.userSetting = [alwaysOn]() -> QCoro::Task<bool> { co_return alwaysOn; },
                            .apply = [&switched](bool on) { switched.push_back(on); }}});
        // The page is also made a child of root below. Being declared after root it is destroyed
        // first and leaves its parent's list; in the opposite order root would delete it and the
        // unique_ptr would do so again.
        const std::unique_ptr<ChatDetailScreen> page(
            pages.build(ChatSelection{.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {}));
        page->resize(400, 700);
        page->setParent(&root);
        page->show();
        root.show();
        MessageListView *list = page->list();
        std::optional<QPoint> card;
        ASSERT_TRUE(processEventsUntil([&] {
            const auto index = list->rowIndexOf(id);
            if (!index)
                return false;
            const auto layout = page->bubbles().layoutAt(*index, list->rows()[std::size_t(*index)], list->viewport()->width());
            // Without a layout the loop walks an empty list, so card stays unset and the poll goes
            // on.
            for (const auto &[name, rect] : layout ? layout->targets : decltype(layout->targets){})
                if (name == QLatin1String("view-once"))
                    card = rect.translated(list->rowRect(*index).topLeft()).center().toPoint();
            return card.has_value();
        }));
        settle(*page);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, *card);
        FileViewerScreen *viewer = nullptr;
        // The viewer is looked up afresh on each pass. Waiting for the picture and the running
        // countdown matters, because protection is expected only once the picture is there.
        ASSERT_TRUE(processEventsUntil([&] {
            viewer = root.findChild<FileViewerScreen *>();
            return viewer && viewer->hasImage() && viewer->countdownRunning();
        }, 10000)) << "the card opened no view-once viewer with its picture";
        // With the setting off the record is {true} now and {true, false} after closing. With it
        // on the record stays empty throughout, as the viewer must not undo a protection it did
        // not start.
        EXPECT_EQ(switched, alwaysOn ? std::vector<bool>{} : std::vector<bool>{true});
        EXPECT_EQ(viewer->protectedHere(), !alwaysOn);
        viewer->close();
        // Waits until the viewer is destroyed and not merely hidden, so that switching off has had
        // its turn before the record is compared.
        ASSERT_TRUE(processEventsUntil([&] { return root.findChild<FileViewerScreen *>() == nullptr; }));
        EXPECT_EQ(switched, alwaysOn ? std::vector<bool>{} : (std::vector<bool>{true, false})) << alwaysOn;
    }
}

} // namespace
} // namespace velmina::testing
