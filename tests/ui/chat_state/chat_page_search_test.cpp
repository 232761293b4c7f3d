// The chat page's search part at its own seams: one search at a time, the
// hit chosen brought into view only while the page shows the chat it was
// opened for, and the search closed when the page goes.

#include "chat_page_part_test.h"

#include "ui/chat/chat_page_search.h"
#include "ui/chat/in_chat_search_panel.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtCore/QPointer>

namespace velmina::testing {
namespace {

class ChatPageSearchTest : public ChatPagePartTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ChatPagePartTest::SetUp());
        part = new ChatPageSearch(*state, page,
                                  {.chatId = [this] { return chatId; },
                                   .mounted = [this] { return mounted; },
                                   .bringIntoView = [this](QString messageId) -> QCoro::Task<bool> {
                                       broughtIntoView << messageId;
                                       co_return true;
                                   }});
    }
    void start()
    {
        done = false;
        spawnDetached([](ChatPageSearch &search, bool &finished) -> QCoro::Task<> {
            co_await search.open();
            finished = true;
        }(*part, done));
    }

    ChatPageSearch *part = nullptr;
    QStringList broughtIntoView;
};

TEST_F(ChatPageSearchTest, TheHitChosenIsBroughtIntoViewOnlyWhileThePageShowsItsChat)
{
    struct Case {
        const char *name;
        QString chatId; // what the page shows when the hit is chosen
        bool mounted;
        bool brought;
    };
    for (const Case &c : {Case{"the same chat", kServerChat, true, true},
                          Case{"another chat", kTeamChat, true, false},
                          Case{"blank", kServerChat, false, false}}) {
        SCOPED_TRACE(c.name);
        chatId = kServerChat;
        mounted = true;
        broughtIntoView.clear();
        start();
        ASSERT_TRUE(processEventsUntil([&] { return part->panel() && overlays->topLayer(); }));
        QPointer<InChatSearchPanel> opened = part->panel();
        // A second opening while one is open opens nothing.
        bool second = false;
        spawnDetached([](ChatPageSearch &search, bool &finished) -> QCoro::Task<> {
            co_await search.open();
            finished = true;
        }(*part, second));
        EXPECT_TRUE(second);
        EXPECT_EQ(part->panel(), opened);
        chatId = c.chatId;
        mounted = c.mounted;
        closeEnclosingLayer(opened, QVariant(QStringLiteral("m1")));
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        EXPECT_EQ(broughtIntoView, c.brought ? QStringList{QStringLiteral("m1")} : QStringList{});
        ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr && !part->panel(); }));
    }
}

TEST_F(ChatPageSearchTest, ThePagesGoingClosesTheSearch)
{
    start();
    ASSERT_TRUE(processEventsUntil([&] { return part->panel() && overlays->topLayer(); }));
    const QPointer<InChatSearchPanel> opened = part->panel();
    delete page;
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(processEventsUntil([&] { return !opened; })) << "the search stays over the window";
    EXPECT_TRUE(broughtIntoView.isEmpty());
}

} // namespace
} // namespace velmina::testing
