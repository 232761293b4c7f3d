#include "ui/chat_state/chat_screen_test_support.h"

#include "state/app_state.h"
#include "ui/screens/chat_detail_screen.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace velmina::testing {
namespace {

// Signed in with the socket connected: sends go out at once.
class ChatPageTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signInConnected(kAnna);
        runTask(chats().refreshChats());
    }
};

MessagePtr newestOf(AppState &state, const QString &chatId)
{
    const auto messages = chatMessagesOf(state, chatId);
    return messages && !messages->empty() ? messages->back() : nullptr;
}

TEST_F(ChatPageTest, OpensAChatShowsItsHistoryAndSends)
{
    const QStringList posted = post(3);
    bool closed = false;
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true,
                          [&] { closed = true; });
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] {
        const MessagePtr newest = newestOf(*state, kServerChat);
        return !page.screenState().initialLoading() && newest && newest->id == posted.last() &&
               !page.list()->rows().empty() && page.list()->rows().front().key == newest->id;
    }));
    EXPECT_EQ(page.findChild<QWidget *>(QStringLiteral("chat-header"))->height(), ChatDetailScreen::kBarHeight);
    // The newest row ends at the bottom of the list, right above the composer.
    page.list()->layoutNow();
    const QWidget *composer = page.findChild<QWidget *>(QStringLiteral("chat-composer"));
    EXPECT_DOUBLE_EQ(page.list()->rowRect(0).bottom(), page.list()->viewport()->height());
    EXPECT_EQ(page.list()->geometry().bottom() + 1, composer->geometry().top());

    page.composerField()->insert(QStringLiteral("  Привет  "));
    QTest::mouseClick(page.sendButton(), Qt::LeftButton);
    EXPECT_TRUE(page.composerField()->text().isEmpty());
    // The server's copy arrives and the list shows it under the echo's key.
    const auto sent = [&]() -> MessagePtr {
        const auto shown = chatMessagesOf(*state, kServerChat);
        for (const MessagePtr &m : shown ? *shown : std::vector<MessagePtr>{})
            if (m->content == QStringLiteral("Привет") && !m->id.startsWith(u"temp_"))
                return m;
        return nullptr;
    };
    ASSERT_TRUE(processEventsUntil([&] {
        const MessagePtr message = sent();
        return message && page.list()->rowIndexOf(message->clientMessageId.value_or(message->id)).has_value();
    }));
    EXPECT_EQ(page.list()->rows().size(), 5u); // a day row and four messages
    // Rows are bubbles: the own message on the trailing side, the peer's
    // on the leading one.
    page.list()->layoutNow();
    const auto layoutOf = [&](const QString &key) {
        const int index = page.list()->rowIndexOf(key).value_or(-1);
        EXPECT_GE(index, 0) << key.toStdString();
        return index < 0 ? nullptr
                         : page.bubbles().layoutAt(index, page.list()->rows()[static_cast<std::size_t>(index)],
                                                   page.list()->viewport()->width());
    };
    const auto own = layoutOf(sent()->clientMessageId.value_or(sent()->id));
    ASSERT_TRUE(own && own->text);
    EXPECT_TRUE(own->isMine);
    EXPECT_GT(own->bubble.left(), page.list()->viewport()->width() / 3.0);
    const auto peer = layoutOf(posted.last());
    ASSERT_TRUE(peer);
    EXPECT_FALSE(peer->isMine);
    EXPECT_EQ(peer->bubble.left(), BubbleLayouter::kSidePadding);
    saveScreenshot(&page, QStringLiteral("chat_page_bubbles_400"));

    // An empty field sends nothing.
    const auto rowsBefore = page.list()->rows().size();
    QTest::mouseClick(page.sendButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.list()->rows().size(), rowsBefore);

    QTest::mouseClick(page.backButton(), Qt::LeftButton);
    EXPECT_TRUE(closed);
}

} // namespace
} // namespace velmina::testing
