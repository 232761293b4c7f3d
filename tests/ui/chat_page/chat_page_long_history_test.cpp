// A long history on the real page: a build derives only the rows near the
// view, and every other row is derived, as a whole build would make it,
// once the list scrolls to it, a jump reaches it or its actions ask for it.

#include "ui/chat_state/chat_screen_test_support.h"

#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_page_rows.h"
#include "ui/message_list/message_list_view.h"

#include <QtGui/QCursor>

namespace velmina::testing {
namespace {

class ChatPageLongHistoryTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        signInConnectedWithList();
        QCursor::setPos(-100, -100);
    }
};

TEST_F(ChatPageLongHistoryTest, OnlyRowsNearTheViewAreDerivedAndTheOthersWhenReached)
{
    const QStringList posted = post(3);
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] {
        return !page.screenState().history().initialLoading() && page.list()->rowIndexOf(posted.last()).has_value();
    }));
    // 600 older messages, a minute apart, from both sides.
    QStringList stored;
    for (int i = 0; i < 600; ++i)
        stored << storeAt(QStringLiteral("long%1").arg(i, 4, 10, QLatin1Char('0')), i % 3 ? kBoris : kAnna,
                          -36'000 + i * 60)
                      ->id;
    MessageListView &list = *page.list();
    ASSERT_TRUE(processEventsUntil([&] { return list.rows().size() >= 603; }));
    list.layoutNow();
    const int all = static_cast<int>(list.rows().size());
    EXPECT_LE(page.derivedRows(), 2 * int(ChatPageRows::kAroundView) + 2 * ChatPageRows::kSupplied + 40);
    EXPECT_GT(all - page.derivedRows(), 300);

    // The oldest end: its rows are derived as the list reaches them.
    for (int step = 0; step < 8 && list.offset() < list.maxOffset() - 1; ++step) {
        list.jumpTo(list.maxOffset());
        list.layoutNow();
    }
    ASSERT_GE(list.offset(), list.maxOffset() - 1);
    (void)list.viewport()->grab();
    const BubbleRow *day = page.bubbles().rowAt(all - 1);
    ASSERT_TRUE(day);
    EXPECT_TRUE(day->isDate);
    const std::optional<int> oldest = list.rowIndexOf(stored.first());
    ASSERT_TRUE(oldest);
    const BubbleRow *first = page.bubbles().rowAt(*oldest);
    ASSERT_TRUE(first && first->inputs.message);
    EXPECT_EQ(first->inputs.message->id, stored.first());
    EXPECT_FALSE(list.rows()[std::size_t(*oldest)].pending);

    // A message in the middle, far from the view, is found for its actions.
    const std::optional<int> middle = list.rowIndexOf(stored[300]);
    ASSERT_TRUE(middle);
    ASSERT_TRUE(list.rows()[std::size_t(*middle)].pending) << "not derived before it is needed";
    const BubbleRow *found = page.bubbles().rowOfMessage(stored[300]);
    ASSERT_TRUE(found && found->inputs.message);
    EXPECT_EQ(found->inputs.message->id, stored[300]);
    EXPECT_FALSE(list.rows()[std::size_t(*middle)].pending);

    // A jump to another one brings it into view and flashes its row.
    list.jumpTo(0);
    list.layoutNow();
    std::optional<bool> jumped;
    spawnDetached(captureJump(page.screenState().history().bringMessageIntoView(stored[150]), jumped));
    ASSERT_TRUE(processEventsUntil([&] {
        clock.advance(ChatPageHistory::kJumpScroll);
        return jumped.has_value();
    }));
    EXPECT_TRUE(*jumped);
    ASSERT_TRUE(processEventsUntil([&] {
        const std::optional<int> at = list.rowIndexOf(stored[150]);
        const BubbleRow *row = at ? page.bubbles().rowAt(*at) : nullptr;
        return row && row->highlighted;
    }));
    list.layoutNow();
    const QRectF shown = list.rowRect(*list.rowIndexOf(stored[150]));
    EXPECT_TRUE(shown.intersects(QRectF(list.viewport()->rect())));
    saveScreenshot(&page, QStringLiteral("chat_long_history_jump_400"));
}

} // namespace
} // namespace velmina::testing
