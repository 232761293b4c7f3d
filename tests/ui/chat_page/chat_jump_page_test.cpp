// A jump on the real page: the target's bubble ends centred in the list and
// flashes.

#include "ui/chat_state/chat_screen_test_support.h"

#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/message_row_chrome.h"
#include "ui/message_list/message_list_view.h"
#include "support/test_support.h"

#include <QtGui/QCursor>

namespace velmina::testing {
namespace {

// Checks one jump at a narrow and a wide page. The fixture signs in with the chat list loaded, and
// the test posts its messages once, then builds a fresh page per width and steps the test clock
// until the jump reports its result.
class ChatJumpPageTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        signInConnectedWithList();
        // Parks the pointer off the window so no hover state gets into the screenshot.
        QCursor::setPos(-100, -100);
    }
};

TEST_F(ChatJumpPageTest, AJumpedRowEndsCentredWithinAPixelAndFlashes)
{
    const QStringList posted = post(40);
    for (const int width : {400, 1200}) {
        SCOPED_TRACE(width);
        ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
        page.resize(width, 700);
        page.show();
        ASSERT_TRUE(processEventsUntil([&] {
            return !page.screenState().history().initialLoading() && page.list()->rowIndexOf(posted[20]).has_value();
        }));
        std::optional<bool> jumped;
        // The jump runs detached and fills `jumped` only on finishing, so the loop below must keep
        // moving the clock and the event loop.
        spawnDetached(captureJump(page.screenState().history().bringMessageIntoView(posted[20]), jumped));
        ASSERT_TRUE(processEventsUntil([&] {
            clock.advance(ChatPageHistory::kJumpScroll);
            return jumped.has_value();
        }));
        EXPECT_TRUE(*jumped);
        MessageListView *list = page.list();
        list->layoutNow();
        // The bottom inset is not part of the visible band: a 600 px viewport with an 80 px inset
        // gives 520, so the row's centre must lie at 260, give or take 1.
        const double band = list->viewport()->height() - list->bottomInset();
        EXPECT_NEAR(list->rowRect(*list->rowIndexOf(posted[20])).center().y(), band / 2, 1.0);
        EXPECT_EQ(page.screenState().history().highlightedMessageId(), posted[20]);
        clock.advance(MessageRowChrome::kEntrance);
        QCoreApplication::processEvents();
        saveScreenshot(&page, QStringLiteral("chat_jump_highlight_%1").arg(width));
    }
}

} // namespace
} // namespace velmina::testing
