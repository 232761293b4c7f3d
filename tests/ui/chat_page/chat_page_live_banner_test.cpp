// The chat page and the live sessions' mini banner: the page tells the
// window's placement how tall its header is while shown (a second header
// row puts the banner 40 px lower) and gives the offset back when it goes.

#include "ui/chat_state/chat_screen_test_support.h"
#include "ui/chat_page/chat_page_window.h"
#include "ui/chat_page/fake_voice_strip.h"

#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/layout/live_session_mini_banner_placement.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

class ChatPageLiveBanner : public ChatScreenTest {
protected:
    void SetUp() override { signInConnectedWithList(); }
    void TearDown() override
    {
        root.reset();
        ChatScreenTest::TearDown();
    }
    std::unique_ptr<QWidget> root;
};

TEST_F(ChatPageLiveBanner, TheHeadersSecondRowPutsTheBanner40pxLowerAndClosingGivesItBack)
{
    ChatPageWindow window = makeChatPageWindow(QStringLiteral("light"), {400, 760}, clock);
    root = std::move(window.root);
    auto *placement = new LiveSessionMiniBannerPlacement(root.get());
    std::vector<double> told;
    QObject::connect(placement, &LiveSessionMiniBannerPlacement::headerOffsetChanged, [&](double o) { told.push_back(o); });
    auto *page = new ChatDetailScreen(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    root->layout()->addWidget(page);
    root->show();
    ASSERT_TRUE(processEventsUntil([&] { return !page->screenState().history().initialLoading(); }));
    EXPECT_EQ(placement->headerOffset(), 64);

    FakeVoiceStrip player;
    page->setVoicePlayback(&player);
    ASSERT_TRUE(processEventsUntil([&] { return page->header()->hasSlotRow(); }));
    EXPECT_TRUE(processEventsUntil([&] { return placement->headerOffset() == 104; }));

    page->hide();
    EXPECT_EQ(placement->headerOffset(), 64);
    page->show();
    EXPECT_TRUE(processEventsUntil([&] { return placement->headerOffset() == 104; }));
    page->setVoicePlayback(nullptr);
    delete page;
    EXPECT_EQ(placement->headerOffset(), 64);
    EXPECT_EQ(told, (std::vector<double>{104, 64, 104, 64}));
}

} // namespace
} // namespace velmina::testing
