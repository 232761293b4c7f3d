// The chat page's scheduled messages part at its own seams, over the test
// server: an entry's action goes out and is told while the page still shows
// its chat; once the page has moved on, a list that arrives shows nothing
// and an action chosen does nothing; when the page goes, what it opened
// closes and a picker gives no time.

#include "chat_page_part_test.h"

#include "state/sending/sending_state.h"
#include "ui/chat/chat_page_scheduled.h"
#include "ui/widgets/velmina_action_menu.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>

namespace velmina::testing {
namespace {

class ChatPageScheduledTest : public ChatPagePartTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ChatPagePartTest::SetUp());
        part = new ChatPageScheduled(*state, page,
                                     {.chatId = [this] { return chatId; },
                                      .mounted = [this] { return mounted; },
                                      .snack = [this](const QString &text) { told << text; }});
    }
    QStringList scheduledTexts()
    {
        QStringList texts;
        for (const Json &entry : runTask(state->sending().loadScheduledMessages()))
            texts << readText(entry, {"messageText"});
        texts.sort();
        return texts;
    }
    // Runs `task` to its end in the background; `done` tells when it ended.
    void start(QCoro::Task<> task)
    {
        spawnDetached([](QCoro::Task<> running, bool &finished) -> QCoro::Task<> {
            co_await std::move(running);
            finished = true;
        }(std::move(task), done));
    }
    QWidget *shownSheet()
    {
        QWidget *sheet = root->findChild<QWidget *>(QStringLiteral("scheduled-messages-sheet"));
        return sheet && sheet->isVisible() ? sheet : nullptr;
    }
    // The list's first entry's menu, pressed once the list shows.
    void pressFirstEntryMenu()
    {
        QAbstractButton *menu = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            QWidget *sheet = shownSheet();
            menu = sheet ? sheet->findChild<QAbstractButton *>(QStringLiteral("scheduled-entry-menu")) : nullptr;
            return menu != nullptr;
        }));
        QTest::mouseClick(menu, Qt::LeftButton);
    }
    QAbstractButton *menuRow(const QString &label)
    {
        QAbstractButton *row = nullptr;
        EXPECT_TRUE(processEventsUntil([&] {
            OverlayLayer *layer = overlays->topLayer();
            if (!layer || layer->isClosing())
                return false;
            QList<QAbstractButton *> rows;
            if (auto *pane = layer->findChild<GlassMenuPane *>())
                rows = pane->rows();
            else if (auto *sheet = layer->findChild<VelminaActionSheet *>())
                rows = sheet->rows();
            for (QAbstractButton *r : rows)
                if (r->text() == label)
                    row = r;
            return row != nullptr;
        })) << label.toStdString();
        return row;
    }

    ChatPageScheduled *part = nullptr;
    QStringList told;
};

TEST_F(ChatPageScheduledTest, AnEntrysActionGoesOutAndIsToldWhileThePageShowsItsChat)
{
    const QDateTime later = QDateTime::currentDateTime().addDays(2);
    runTask(state->sending().scheduleMessage(kServerChat, QStringLiteral("Первое"), later));
    runTask(state->sending().scheduleMessage(kServerChat, QStringLiteral("Второе"), later.addSecs(60)));
    start(part->openList());
    pressFirstEntryMenu();
    ASSERT_TRUE(processEventsUntil([&] { return shownSheet() == nullptr; })) << "the list closes before the action";
    QTest::mouseClick(menuRow(QStringLiteral("Отправить сейчас")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(told, QStringList{QStringLiteral("Сообщение отправлено.")});
    EXPECT_EQ(scheduledTexts(), QStringList{QStringLiteral("Второе")}) << "the earlier entry is the first";
}

// Where the page stands when the wait ends, and what then reaches the
// server and the page: nothing once it shows another chat or went blank.
TEST_F(ChatPageScheduledTest, AfterThePageMovedOnNeitherTheListNorAnActionReachesIt)
{
    runTask(state->sending().scheduleMessage(kServerChat, QStringLiteral("Первое"), QDateTime::currentDateTime().addDays(2)));
    struct Case {
        const char *name;
        bool whileLoading; // else while the entry's menu is open
        QString chatId;
        bool mounted;
    };
    for (const Case &c : {Case{"another chat, loading", true, kTeamChat, true},
                          Case{"blank, loading", true, kServerChat, false},
                          Case{"another chat, menu open", false, kTeamChat, true},
                          Case{"blank, menu open", false, kServerChat, false}}) {
        SCOPED_TRACE(c.name);
        chatId = kServerChat;
        mounted = true;
        done = false;
        start(part->openList());
        QAbstractButton *cancel = nullptr;
        if (!c.whileLoading) {
            pressFirstEntryMenu();
            cancel = menuRow(QStringLiteral("Отменить отправку"));
            ASSERT_NE(cancel, nullptr);
        }
        chatId = c.chatId;
        mounted = c.mounted;
        if (cancel)
            QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        EXPECT_EQ(shownSheet(), nullptr);
        EXPECT_TRUE(told.isEmpty());
        EXPECT_EQ(scheduledTexts(), QStringList{QStringLiteral("Первое")});
        ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    }
}

TEST_F(ChatPageScheduledTest, ThePagesGoingClosesItsPickerWhichGivesNoTime)
{
    std::optional<std::optional<QDateTime>> picked;
    const QDateTime now = QDateTime::currentDateTime();
    spawnDetached([](ChatPageScheduled &scheduled, QDateTime at,
                     std::optional<std::optional<QDateTime>> &out) -> QCoro::Task<> {
        out = co_await scheduled.pickDateTime(at, at);
    }(*part, now, picked));
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() != nullptr; }));
    const QPointer<OverlayLayer> layer = overlays->topLayer();
    delete page;
    ASSERT_TRUE(processEventsUntil([&] { return picked.has_value(); }));
    EXPECT_FALSE(*picked);
    EXPECT_TRUE(processEventsUntil([&] { return !layer || layer->isClosing() || !layer->isVisible(); }));
}

} // namespace
} // namespace velmina::testing
