/*
 * Drives a real chat page under an overlay host through its media parts: view-once cards, album
 * tiles and the overlay of a running upload. Files, messages and faults are mostly planted on the
 * test server through its /__test routes, then the page opens and clicks go to named targets
 * looked up in the laid-out rows. The server's request counts and the rows' own state show what
 * the page did. Countdowns and retries move when a test advances the fixture's clock, while
 * replies need the event loop to turn, so the tests advance first and then poll.
 */
#include "ui/chat_state/chat_screen_test_support.h"

#include "services/media_image_cache.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/media/media_state.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/file_viewer_screen.h"

#include <QtCore/QBuffer>
#include <QtCore/QDirIterator>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

QByteArray pngOf(const QColor &colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The page in a window with its overlays, as the shell holds it.
class ChatPageMediaPartsTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        signInConnectedWithList();
        // The pointer is parked away from the window so that it does not rest over a row and
        // change how it looks.
        QCursor::setPos(-100, -100);
        root = std::make_unique<QWidget>();
        // These objects are handed root as their parent and have no other owner here, so they go
        // when root is reset.
        auto *media = new MediaSettings(root.get());
        media->setReducedMotion(true);
        (new ThemeController(root.get()))->setThemeKey(QStringLiteral("light"));
        overlays = new OverlayHost(root.get(), clock);
    }
    void TearDown() override
    {
        // The layout gave the page to root, so the bare pointer is cleared and not deleted. Root
        // goes before the base fixture is torn down, because the page was built on its state and
        // the overlay host on its clock.
        page = nullptr;
        root.reset();
        ChatScreenTest::TearDown();
    }
    void openPage()
    {
        // To be called once per test, since it gives root its layout. A timeout in the assertion
        // below leaves only this helper; the test itself runs on.
        auto *column = new QVBoxLayout(root.get());
        column->setContentsMargins(0, 0, 0, 0);
        page = new ChatDetailScreen(*state, ChatSelection{.chatId = kServerChat, .title = QStringLiteral("Борис")}, true,
                                    [] {});
        column->addWidget(page);
        root->resize(400, 800);
        root->show();
        ASSERT_TRUE(processEventsUntil([&] { return !page->screenState().history().initialLoading(); }));
    }
    // Messages by `sender` with these wire fields; their ids.
    QStringList postWith(const Json &fields, int count = 1, const QString &sender = kBoris)
    {
        // The empty content is written last, so it wins over any content among the given fields.
        // With the default count the caller takes the one id by value(0), which is an empty string
        // if the server returned none.
        Json all = fields;
        all["content"] = "";
        const Json answer = control.post(QStringLiteral("/__test/messages"),
                                         Json{{"chatId", kServerChat.toStdString()}, {"senderId", sender.toStdString()},
                                              {"count", count}, {"fields", all}});
        return readTextList(answer, {"ids"});
    }
    void upload(const QString &name, const QColor &colour)
    {
        control.post(QStringLiteral("/__test/uploads"),
                     Json{{"name", name.toStdString()}, {"base64", pngOf(colour).toBase64().toStdString()}});
    }
    // The named target of the row that shows `messageId`, in the viewport.
    std::optional<QRectF> targetOf(const QString &messageId, const QString &name)
    {
        // The renderer hands back a row pointer, while layout and position are asked by index, so
        // the rows are walked until the same pointer turns up. The result is empty when the
        // message has no row or its row has no target of that name.
        MessageListView *list = page->list();
        const BubbleRow *row = page->bubbles().rowOfMessage(messageId);
        if (!row)
            return std::nullopt;
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
            if (page->bubbles().rowAt(i) != row)
                continue;
            // Target rectangles count from the row's own corner. Adding the row's top left moves
            // them into the viewport: a target at (10, 20) in a row at (0, 300) is found at (10,
            // 320).
            const auto layout = page->bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
            for (const auto &[target, rect] : layout->targets)
                if (target == name)
                    return rect.translated(list->rowRect(i).topLeft());
        }
        return std::nullopt;
    }
    void click(const QString &messageId, const QString &name)
    {
        // Each pass lays the list out first, so the rectangle belongs to the current layout. If
        // the target never appears the assertion returns before the empty optional is read.
        std::optional<QRectF> at;
        ASSERT_TRUE(processEventsUntil([&] {
            page->list()->layoutNow();
            return (at = targetOf(messageId, name)).has_value();
        })) << name.toStdString();
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, at->center().toPoint());
    }
    FileViewerScreen *viewer() const
    {
        // Null stands both for no layer at all and for a top layer that holds something other than
        // a file viewer.
        OverlayLayer *top = overlays->topLayer();
        return top ? qobject_cast<FileViewerScreen *>(top->content()) : nullptr;
    }
    int requests(const char *route) { return requestsTo(QString::fromLatin1(route)); }

    std::unique_ptr<QWidget> root;
    OverlayHost *overlays = nullptr;
    ChatDetailScreen *page = nullptr;
};

// Another's view-once photo opens once: the server is asked, the picture is
// read into the viewer alone (no copy in the picture cache), the countdown
// runs, and at nought the server hears the view is over and the message
// goes.
TEST_F(ChatPageMediaPartsTest, AViewOncePhotoOpensOnceAndGoes)
{
    upload(QStringLiteral("once.png"), QColor(200, 40, 40));
    const QString id = postWith(Json{{"type", "image"}, {"fileUrl", "/uploads/once.png"}, {"viewDuration", 3}}).value(0);
    openPage();
    click(id, QStringLiteral("view-once"));
    ASSERT_TRUE(processEventsUntil([&] { return viewer() && viewer()->hasImage(); }));
    EXPECT_EQ(requests("POST /api/messages/:id/view-once/open"), 1);
    EXPECT_EQ(viewer()->remainingSeconds(), 3);
    EXPECT_EQ(state->mediaImages().loadsStarted(), 0);
    // The search goes through subfolders too, so a single file at any depth below the cache folder
    // fails the test.
    QDirIterator kept(state->paths().cacheDir(), QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(kept.hasNext());
    saveScreenshot(root.get(), QStringLiteral("chat_page_view_once_viewer_400_light"));
    // The whole 3 s of viewDuration pass in one step. The request and the row's removal are then
    // awaited one after the other, as both come through the event loop.
    clock.advance(std::chrono::seconds(3));
    ASSERT_TRUE(processEventsUntil([&] { return requests("POST /api/messages/:id/view-once/finish") == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return !page->bubbles().rowOfMessage(id); }));
}

TEST_F(ChatPageMediaPartsTest, TheSendersOwnViewOnceTapAsksNothing)
{
    const QString id =
        postWith(Json{{"type", "image"}, {"fileUrl", "/uploads/mine.png"}, {"viewDuration", 10}}, 1, kAnna).value(0);
    openPage();
    click(id, QStringLiteral("view-once"));
    // The snack proves that the tap was handled. Without this wait the zero below would also hold
    // for a click that hit nothing.
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; }));
    EXPECT_EQ(requests("POST /api/messages/:id/view-once/open"), 0);
    EXPECT_FALSE(viewer());
}

// A tile of an album opens the viewer on its picture.
TEST_F(ChatPageMediaPartsTest, AnAlbumTileOpensTheViewer)
{
    for (int i = 0; i < 3; ++i)
        upload(QStringLiteral("tile%1.png").arg(i), QColor(40, 60 * i, 200));
    // A shared mediaGroupId with indexes 0 to 2 joins three messages in one album. The click below
    // goes through the first message's row but names tile:1, so the viewer must carry the second
    // file's name.
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids << postWith(Json{{"type", "image"}, {"fileUrl", "/uploads/tile" + std::to_string(i) + ".png"},
                             {"fileName", "tile" + std::to_string(i) + ".png"},
                             {"systemMeta", Json{{"mediaGroupId", "g1"}, {"mediaGroupIndex", i}}}})
                   .value(0);
    openPage();
    click(ids[0], QStringLiteral("tile:1"));
    ASSERT_TRUE(processEventsUntil([&] { return viewer() != nullptr; }));
    EXPECT_EQ(viewer()->title(), QStringLiteral("tile1.png"));
    QTest::keyClick(viewer(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !viewer(); }));
}

// A tile whose picture failed is tried again by itself on the clock, as a
// single photo is; the other tile is left alone.
TEST_F(ChatPageMediaPartsTest, AnAlbumTileThatFailedIsTriedAgainOnTheClock)
{
    for (int i = 0; i < 2; ++i)
        upload(QStringLiteral("again%1.png").arg(i), QColor(200, 60 * i, 40));
    // Only one request fails, and either tile may be the one that meets it, so the checks below
    // add up both tiles and name neither.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /uploads/:name"}, {"status", 500}, {"times", 1}});
    QStringList ids;
    for (int i = 0; i < 2; ++i)
        ids << postWith(Json{{"type", "image"}, {"fileUrl", "/uploads/again" + std::to_string(i) + ".png"},
                             {"systemMeta", Json{{"mediaGroupId", "g2"}, {"mediaGroupIndex", i}}}})
                   .value(0);
    openPage();
    // The album keeps its tile retries under its first message's id. Only a timer that exists and
    // is still running counts.
    const auto waiting = [&] {
        int timers = 0;
        for (const MediaRetry &retry : page->bubbles().stateOf(ids[0]).tileRetries)
            timers += retry.timer && retry.timer->isActive() ? 1 : 0;
        return timers;
    };
    // grab() forces a paint on every pass, so the wait does not depend on the platform sending
    // paint events. Two requests and one running timer mean one tile loaded and one failed.
    ASSERT_TRUE(processEventsUntil([&] {
        (void)page->list()->viewport()->grab();
        return requests("GET /uploads/:name") == 2 && waiting() == 1;
    }));
    // The retry is due at 2 s: after 1900 ms the count must still be 2, and the next 100 ms
    // complete the delay and bring the third request.
    clock.advance(std::chrono::milliseconds(1900));
    QCoreApplication::processEvents();
    EXPECT_EQ(requests("GET /uploads/:name"), 2);
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(processEventsUntil([&] {
        (void)page->list()->viewport()->grab();
        return requests("GET /uploads/:name") == 3;
    }));
    // A sum of 1 means one tile was retried once and the other not at all.
    int attempts = 0;
    for (const MediaRetry &retry : page->bubbles().stateOf(ids[0]).tileRetries)
        attempts += retry.attempt;
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(waiting(), 0);
}

// An own photo on its way shows its overlay; the cancel button takes the
// message away. A tick of another row's entry lays out that row alone.
TEST_F(ChatPageMediaPartsTest, TheOverlaysCancelAndATickLaysOutOnlyItsRow)
{
    openPage();
    // Stores the message straight in the state, without the server, and gives it an upload entry
    // under the same id. Being sent by kAnna makes it an own message.
    const auto own = [&](const QString &id) {
        Json map = messageMap(id, kServerChat, kAnna, 0);
        map["type"] = "image";
        map["fileUrl"] = "/uploads/" + id.toStdString() + ".png";
        map["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(clock.nowMicros())).toStdString();
        chats().storeMessage(message(map));
        state->media().setUploadProgress(id, Json{{"status", "uploading"}, {"progress", 0.2}}, true);
    };
    own(QStringLiteral("temp_a"));
    own(QStringLiteral("temp_b"));
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] {
        page->list()->layoutNow();
        return targetOf(QStringLiteral("temp_b"), QStringLiteral("upload-cancel")).has_value();
    }));
    // Taken once both rows are laid out, so whatever is added later comes from the tick on temp_a.
    const int before = page->bubbles().layoutsMade();
    state->media().setUploadProgress(QStringLiteral("temp_a"), Json{{"progress", 0.6}}, true);
    ASSERT_TRUE(processEventsUntil([&] {
        page->list()->layoutNow();
        return page->bubbles().layoutsMade() > before;
    }));
    // The wait ends at the first new layout. One more turn of the loop lets a late second one show
    // itself before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(page->bubbles().layoutsMade(), before + 1);
    click(QStringLiteral("temp_b"), QStringLiteral("upload-cancel"));
    ASSERT_TRUE(processEventsUntil([&] { return !page->bubbles().rowOfMessage(QStringLiteral("temp_b")); }));
    // Cancelling must drop the upload entry along with the row, and leave the other upload's row
    // in place.
    EXPECT_FALSE(state->media().uploadEntryOf(QStringLiteral("temp_b")));
    EXPECT_TRUE(page->bubbles().rowOfMessage(QStringLiteral("temp_a")));
}

} // namespace
} // namespace velmina::testing
