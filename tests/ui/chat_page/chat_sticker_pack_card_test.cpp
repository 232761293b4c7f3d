// A shared sticker pack's card in a chat: its "Открыть набор" opens the
// pack by the link's code over the chat, and a sticker tapped there goes
// into that chat and closes the pack.

#include "ui/chat_state/chat_screen_test_support.h"

#include "config/site_hosts.h"
#include "state/app_state.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/stickers/workshop/workshop_pack_preview.h"
#include "ui/stickers/workshop/workshop_sticker_grid.h"
#include "utils/async.h"

#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Runs a real chat screen inside a Navigator against the test server, with a posted message whose
// content is a pack link. The test waits for the card's button to become hittable, clicks it,
// waits for the shared pack screen and clicks its first cell. It then checks two outcomes: the
// navigator is back on the same page object, and one more send has reached the server. Each step
// polls through processEventsUntil, because replies, layout and transitions need the event loop to
// turn.
const QString kKotikiCode = QStringLiteral("public.0123456789abcdef01234567");

class ChatStickerPackCardTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        // Signing in comes first, since the test builds its page from the state this leaves
        // behind.
        signInConnectedWithList();
        root = std::make_unique<QWidget>();
        auto *media = new MediaSettings(root.get());
        media->setReducedMotion(true);
        new ThemeController(root.get());
        new OverlayHost(root.get(), clock);
        auto *column = new QVBoxLayout(root.get());
        column->setContentsMargins(0, 0, 0, 0);
        // Created without a parent: adding it to the column makes root its parent and owner, so
        // the raw pointer stays valid until root is reset.
        navigator = new Navigator;
        column->addWidget(navigator);
    }
    void TearDown() override
    {
        // The widget tree holds a page built on *state, so it goes before the base class tears
        // down.
        root.reset();
        ChatScreenTest::TearDown();
    }

    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
};

TEST_F(ChatStickerPackCardTest, OpeningTheCardShowsThePackWhoseTapSendsIntoTheChat)
{
    // The code goes into the query as it stands, giving a link that ends in
    // "/?stickerPack=public.0123456789abcdef01234567".
    const QString link = QStringLiteral("https://") + siteWebHost() + QStringLiteral("/?stickerPack=") + kKotikiCode;
    // The server answers with the ids of the messages it made. With count 1 the first is the
    // card's, and it later serves as the row key to search for.
    const QString cardId = readTextList(control.post(QStringLiteral("/__test/messages"),
                                                     Json{{"chatId", toStd(kServerChat)},
                                                          {"senderId", toStd(kBoris)},
                                                          {"count", 1},
                                                          {"fields", {{"content", toStd(link)}}}}),
                                        {"ids"})
                               .value(0);
    auto *page = new ChatDetailScreen(*state, ChatSelection{.chatId = kServerChat, .title = QStringLiteral("Борис")}, true,
                                      [] {}, nullptr, &chatOptions);
    spawnDetached(withoutResult(navigator->push(page, QStringLiteral("/"))));
    root->resize(420, 760);
    root->show();
    // Counted before the card is placed: asking the test server turns the
    // event loop, and the composer coming in meanwhile moves the card.
    const int sendsBefore = requestsTo(QStringLiteral("POST /api/messages"))
                            + int(control.receivedEvents(QStringLiteral("send_message")).size());
    // These outlive the lambda below: open is where the click goes, and underPoint keeps what the
    // last attempt found for the failure message.
    MessageListView *list = page->list();
    QRectF open;
    QString underPoint;
    ASSERT_TRUE(processEventsUntil([&] {
        const std::optional<int> index = list->rowIndexOf(cardId);
        if (!index)
            return false;
        // Row rectangles are read right after this, so the layout has to be current or the
        // button's place would be that of an earlier pass.
        list->layoutNow();
        for (const MessageRowHitTarget &target :
             page->bubbles().hitTargets(*index, list->rows()[std::size_t(*index)], list->rowRect(*index)))
            if (target.name == u"sticker-pack-open")
                open = target.rect;
        // An empty rectangle means the row has no open button yet. A centre outside the viewport
        // could not be clicked, as the mouse event is sent to the viewport at that point.
        if (open.isEmpty() || !list->viewport()->rect().contains(open.center().toPoint()))
            return false;
        // The press takes the first part under the point, which another
        // part over the button (or a row not yet measured) could be.
        const std::optional<MessageListView::Hit> hit = list->hitAt(open.center());
        underPoint = hit ? hit->key + u' ' + hit->target : QStringLiteral("nothing");
        return hit && hit->key == cardId && hit->target == u"sticker-pack-open";
    })) << "the card's pack did not load; under its button: " << underPoint.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, open.center().toPoint());

    WorkshopSharedPackScreen *shared = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // The cast gives null while the chat page is still on top, so shared is set only once a
        // pack screen is there. Waiting out the transition keeps the next click off a moving page.
        shared = qobject_cast<WorkshopSharedPackScreen *>(navigator->top());
        return shared && shared->preview() && !navigator->isTransitioning();
    })) << "no shared pack screen over the chat; on top: "
        << (navigator->top() ? navigator->top()->metaObject()->className() : "nothing")
        << (shared ? (shared->preview() ? ", its preview shown" : ", its preview not loaded") : "")
        << ", workshop requests: " << requestsTo(QStringLiteral("GET /api/sticker-workshop/shared/:code"));
    WorkshopStickerGrid *grid = shared->preview()->grid();
    ASSERT_TRUE(grid);
    // The grid can exist before its first cell has a size, and the centre of an empty rectangle
    // would not be a point on a sticker.
    ASSERT_TRUE(processEventsUntil([&] { return grid->isVisible() && !grid->cellRect(0).isEmpty(); }));
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(0).center());
    ASSERT_TRUE(processEventsUntil([&] { return navigator->top() == page; })) << "the pack did not close";
    // A send may go by HTTP or as a send_message event, so the two counts are added, as in
    // sendsBefore. If that was 0, either route brings the sum to 1.
    EXPECT_TRUE(processEventsUntil([&] {
        return requestsTo(QStringLiteral("POST /api/messages")) + int(control.receivedEvents(QStringLiteral("send_message")).size())
               == sendsBefore + 1;
    })) << "the tapped sticker was not sent into the chat";
}

} // namespace
} // namespace velmina::testing
