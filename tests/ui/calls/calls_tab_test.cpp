// The calls tab over Anna's seeded server: loading when shown and on a
// pull, the search, a row's menu, the call-back guard, deletion one entry
// after the other, the two target sheets, the rating form; its screens.

#include "ui/chat_list/chat_list_fixture.h"

#include "state/calls/calls_state.h"
#include "state/contacts/contacts_state.h"
#include "support/test_support.h"
#include "ui/call_history/call_target_sheet.h"
#include "ui/call_history/calls_tab.h"
#include "ui/calls/call_feedback_overlay.h"
#include "ui/calls/incoming_call_settings_tile.h"
#include "platform/app_lifecycle.h"
#include "services/notification_service.h"
#include "services/notifications/fake_notification_center.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace velmina::testing {
namespace {

const QString kTabDmitry = QStringLiteral("6650a1f0c0ffee0000000003");
const QString kTabBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// Typed one key at a time, as the keyboard sends Cyrillic letters.
void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &release);
    }
}


Json entry(const char *id, const QString &partner, const char *name, std::string createdAt, const char *type = "voice",
           bool outgoing = true, const QString &chatId = QString())
{
    Json e{{"_id", id},
           {"partner", {{"_id", partner.toStdString()}, {"username", name}}},
           {"callType", type},
           {"isOutgoing", outgoing},
           {"createdAt", createdAt}};
    if (!chatId.isEmpty())
        e["chatId"] = chatId.toStdString();
    return e;
}

class CallsTabTest : public ChatListFixture {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        runTask(state->chats().refreshChats());
        runTask(state->contacts().refreshContacts(true));
        settle();
    }
    void seed(const Json &entries)
    {
        control.post(QStringLiteral("/__test/call-history"), Json{{"userId", kAnna.toStdString()}, {"entries", entries}});
    }
    // An hour of the clock's own day, as the server writes it.
    std::string todayAt(int hour)
    {
        return QDateTime(clock.nowLocal().date(), QTime(hour, 0)).toUTC().toString(Qt::ISODateWithMs).toStdString();
    }
    void seedSample()
    {
        seed(Json::array({entry("b1", kBoris, "Boris Petrov", todayAt(8), "voice", true, kTabBorisChat),
                          entry("b2", kBoris, "Boris Petrov", todayAt(9), "voice", true, kTabBorisChat),
                          entry("b3", kBoris, "Boris Petrov", todayAt(10), "voice", true, kTabBorisChat),
                          entry("d1", kTabDmitry, "Дмитрий Орлов", todayAt(7), "missed", false),
                          Json{{"_id", "x1"}, {"callType", "video"}, {"createdAt", "2024-02-01T10:00:00Z"}},
                          Json{{"_id", "z1"},
                               {"partner", {{"_id", "biz"},
                                            {"username", "Кофейня"},
                                            {"accountType", "business"},
                                            {"businessProfile", {{"enabled", true}}}}},
                               {"duration", "03:12"},
                               {"createdAt", "2024-01-01T10:00:00Z"}}}));
    }
    CallsTab *buildTab(QSize size)
    {
        calls = new CallsTab({.state = *state, .onOpenChat = [this](const ChatSelection &s) { selections.push_back(s); }});
        const int ended = state->calls().history().loadsEnded();
        showPage(pageAround(calls), size);
        EXPECT_TRUE(processEventsUntil([&] { return calls->loads() >= 1 && state->calls().history().loadsEnded() > ended; }));
        settle();
        return calls;
    }
    void loaded()
    {
        ASSERT_TRUE(processEventsUntil([&] { return calls->bodyKind() == QStringLiteral("list"); }, 5000))
            << calls->bodyKind().toStdString();
        settle();
    }
    QStringList titles()
    {
        QStringList out;
        for (QWidget *row : calls->rows())
            if (auto *title = row->findChild<QLabel *>(QStringLiteral("call-row-title")))
                out << title->text();
        return out;
    }
    void rightClick(QWidget *row)
    {
        const QPoint at = row->rect().center();
        QTest::mousePress(row, Qt::RightButton, {}, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
        QCoreApplication::sendEvent(row, &menu);
        QTest::mouseRelease(row, Qt::RightButton, {}, at);
        settle();
    }
    QAbstractButton *dialogAction(const QString &label)
    {
        for (VelminaDialogAction *action : root.findChildren<VelminaDialogAction *>())
            if (action->isVisible() && action->text() == label)
                return action;
        return nullptr;
    }
    void shot(const QString &name)
    {
        settle();
        saveScreenshot(&root, QStringLiteral("calls_tab_") + name);
    }

    CallsTab *calls = nullptr;
};

TEST_F(CallsTabTest, LoadsWhenShownAgainWhenItsPaneReturnsAndOnAPull)
{
    seedSample();
    buildTab({400, 760});
    loaded();
    EXPECT_EQ(calls->loads(), 1);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Boris Petrov (3)"), QStringLiteral("Дмитрий Орлов"),
                                     QStringLiteral("Контакт"), QStringLiteral("Кофейня")}));
    // Rebuilds while shown load nothing.
    calls->searchField()->setText(QStringLiteral("b"));
    calls->searchField()->clear();
    settle();
    EXPECT_EQ(calls->loads(), 1);
    calls->hide();
    settle();
    calls->show();
    ASSERT_TRUE(processEventsUntil([&] { return calls->loads() == 2; }));
    // Pulled down by the header.
    QWidget *header = calls->findChild<VelminaTabHeader *>();
    const QPoint from = header->rect().center();
    QTest::mousePress(header, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(header, from + QPoint(0, 150 * step / 5));
    QTest::mouseRelease(header, Qt::LeftButton, {}, from + QPoint(0, 150));
    EXPECT_EQ(calls->pullRefreshes(), 1);
    ASSERT_TRUE(processEventsUntil([&] { return !calls->refreshing(); }));
    EXPECT_EQ(state->calls().history().loads(), 3);
}

TEST_F(CallsTabTest, SearchTypingAndTheEmptyViews)
{
    seedSample();
    buildTab({400, 760});
    loaded();
    typeInto(calls->searchField(), QStringLiteral("дми"));
    settle();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Дмитрий Орлов")});
    calls->searchField()->setText(QStringLiteral("входящий"));
    settle();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Дмитрий Орлов"), QStringLiteral("Контакт"), QStringLiteral("Кофейня")}));
    calls->searchField()->setText(QStringLiteral("zzz"));
    settle();
    EXPECT_EQ(calls->bodyKind(), QStringLiteral("nothing"));
    calls->searchField()->clear();
    settle();
    EXPECT_EQ(calls->bodyKind(), QStringLiteral("list"));
    EXPECT_FALSE(calls->moreButton()->isHidden());

    // An empty history with a query: the empty view, and no "Ещё".
    EXPECT_EQ(runTask(state->calls().history().clearCallsHistory()), std::nullopt);
    calls->searchField()->setText(QStringLiteral("zzz"));
    settle();
    ASSERT_TRUE(processEventsUntil([&] { return calls->bodyKind() == QStringLiteral("empty"); }));
    EXPECT_TRUE(calls->moreButton()->isHidden());
    EXPECT_TRUE(calls->callFriendButton());
}

TEST_F(CallsTabTest, ARightClickOpensTheRowsMenu)
{
    seedSample();
    buildTab({1200, 760});
    loaded();
    rightClick(calls->rows().front());
    EXPECT_EQ(menuLabels(), (QStringList{QStringLiteral("Позвонить"), QStringLiteral("Видеозвонок"),
                                         QStringLiteral("Открыть чат"), QStringLiteral("Удалить записи")}));
    if (OverlayLayer *layer = overlays->topLayer())
        layer->close();
    settle();
    // A missed call's menu still offers both kinds; the row opens its chat.
    rightClick(calls->rows()[1]);
    EXPECT_TRUE(menuLabels().contains(QStringLiteral("Видеозвонок")));
    EXPECT_TRUE(menuLabels().contains(QStringLiteral("Удалить из истории")));
    if (OverlayLayer *layer = overlays->topLayer())
        layer->close();
    settle();
    QTest::mouseClick(calls->rows().front(), Qt::LeftButton, {}, calls->rows().front()->rect().center());
    settle();
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].chatId, kTabBorisChat);
    // A row with no partner and no chat cannot call back.
    EXPECT_FALSE(calls->callBackButtonOf(calls->rows()[2])->isEnabled());
}

TEST_F(CallsTabTest, CallBackPressedTwiceStartsOnce)
{
    seedSample();
    buildTab({400, 760});
    loaded();
    // The call's start waits on the socket, which never comes here: the
    // first press is under way while the second comes.
    QAbstractButton *back = calls->callBackButtonOf(calls->rows().front());
    ASSERT_TRUE(back && back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    settle();
    QAbstractButton *again = calls->callBackButtonOf(calls->rows().front());
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->isEnabled()) << "the second press would start another call";
    QTest::mouseClick(again, Qt::LeftButton);
    settle();
    // Once the first start has answered, the row can call again.
    ASSERT_TRUE(processEventsUntil([&] {
        clock.advance(std::chrono::seconds(1));
        QAbstractButton *b = calls->callBackButtonOf(calls->rows().front());
        return b && b->isEnabled();
    }, 10000));
    EXPECT_FALSE(snackText().isEmpty()) << "the refusal reached nobody";
}

TEST_F(CallsTabTest, ThreeDeletesFailingOnTheSecondKeepTheThird)
{
    seedSample();
    buildTab({400, 760});
    loaded();
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "DELETE /api/calls/history/:id"}, {"status", 400}, {"skip", 1}});
    rightClick(calls->rows().front());
    choose(QStringLiteral("Удалить записи"));
    QAbstractButton *yes = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (yes = dialogAction(QStringLiteral("Удалить"))) != nullptr; }));
    EXPECT_TRUE(root.findChild<QLabel *>() != nullptr);
    shot(QStringLiteral("confirm_delete"));
    yes->click();
    ASSERT_TRUE(processEventsUntil([&] { return !snackText().isEmpty(); }, 5000));
    const Json &history = state->calls().history().callsHistory();
    QStringList ids;
    for (const Json &e : history)
        ids << idToString(e["_id"]);
    EXPECT_FALSE(ids.contains(QStringLiteral("b3"))) << "the first deletion stays";
    EXPECT_TRUE(ids.contains(QStringLiteral("b2")));
    EXPECT_TRUE(ids.contains(QStringLiteral("b1"))) << "the third was tried after a failure";
}

TEST_F(CallsTabTest, TheTargetSheets)
{
    // Chats: Boris and Dmitry once each; no bot, not oneself.
    std::vector<CallTarget> chats = privateChatTargets(*state);
    QStringList ids;
    for (const CallTarget &t : chats)
        ids << t.userId;
    EXPECT_EQ(ids.count(kBoris), 1);
    EXPECT_FALSE(ids.contains(kAnna));
    for (const CallTarget &t : chats) {
        EXPECT_FALSE(t.chatId.isEmpty());
        EXPECT_TRUE(t.subtitle.startsWith(u'@') || !t.subtitle.isEmpty());
    }
    const auto boris = std::find_if(chats.begin(), chats.end(), [](const CallTarget &t) { return t.userId == kBoris; });
    ASSERT_NE(boris, chats.end());
    EXPECT_EQ(boris->chatId, kTabBorisChat);
    EXPECT_EQ(boris->subtitle, QStringLiteral("@boris"));
    // Contacts: the two, with their handles.
    std::vector<CallTarget> contacts = contactTargets(*state);
    ASSERT_EQ(contacts.size(), 2u);
    for (const CallTarget &t : contacts)
        EXPECT_TRUE(t.subtitle.startsWith(u'@'));

    // The contacts sheet: a tap on the row picks nothing; the video button does.
    buildTab({400, 760});
    auto *sheet = new CallTargetSheet(*state, QStringLiteral("Позвонить другу"), QStringLiteral("x"), contacts,
                                      std::nullopt, nullptr);
    std::optional<std::optional<CallSelection>> chosen;
    spawnDetached([](const QWidget *at, CallTargetSheet *s, std::optional<std::optional<CallSelection>> &out) -> QCoro::Task<> {
        out = co_await CallTargetSheet::choose(at, s);
    }(calls, sheet, chosen));
    settle();
    QWidget *row = sheet->rowOf(kBoris);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, row->height() / 2));
    settle();
    EXPECT_FALSE(chosen);
    QTest::mouseClick(sheet->videoButtonOf(kBoris), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return chosen.has_value(); }));
    ASSERT_TRUE(*chosen);
    EXPECT_EQ((*chosen)->target.userId, kBoris);
    EXPECT_EQ((*chosen)->type, QStringLiteral("video"));
}

TEST_F(CallsTabTest, Screens)
{
    seedSample();
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const int width : {400, 1200}) {
            const QString at = QStringLiteral("%1_%2").arg(width).arg(key);
            buildTab({width, 760});
            loaded();
            EXPECT_EQ(calls->cardsSideBySide(), true) << at.toStdString();
            shot(QStringLiteral("filled_") + at);
            calls->searchField()->setText(QStringLiteral("zzz"));
            shot(QStringLiteral("nothing_") + at);
            calls->searchField()->clear();
            rightClick(calls->rows().front());
            shot(QStringLiteral("menu_") + at);
            if (OverlayLayer *layer = overlays->topLayer())
                layer->close();
            settle();
            QTest::mouseClick(calls->newCallCard(), Qt::LeftButton);
            settle();
            shot(QStringLiteral("sheet_") + at);
            if (OverlayLayer *layer = overlays->topLayer())
                layer->close();
            settle();
            delete calls;
            calls = nullptr;
        }
    }
    // The missed colour, light and dark.
    theme->setThemeKey(QStringLiteral("light"));
    buildTab({400, 760});
    loaded();
    auto *status = calls->rows()[1]->findChild<QLabel *>(QStringLiteral("call-row-status"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0x9A, 0x39, 0x5A));
    theme->setThemeKey(QStringLiteral("dark"));
    settle();
    status = calls->rows()[1]->findChild<QLabel *>(QStringLiteral("call-row-status"));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0xF6, 0xA8, 0xBE));
    // Empty.
    EXPECT_EQ(runTask(state->calls().history().clearCallsHistory()), std::nullopt);
    settle();
    shot(QStringLiteral("empty_400_dark"));
    QTest::mouseClick(calls->callFriendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return root.findChild<CallTargetSheet *>() != nullptr; }));
    shot(QStringLiteral("friend_sheet_400_dark"));
    if (OverlayLayer *layer = overlays->topLayer())
        layer->close();
    settle();
}

TEST_F(CallsTabTest, TheRatingForm)
{
    control.post(QStringLiteral("/__test/call-feedback"), Json{{"shouldShow", true}});
    auto *overlay = new CallFeedbackOverlay(*state, &root);
    root.resize(400, 760);
    root.show();
    settle();
    EXPECT_FALSE(overlay->isVisible());
    runTask(state->calls().feedback().claimCallFeedback(QStringLiteral("s-1")));
    ASSERT_TRUE(processEventsUntil([&] { return overlay->isVisible(); }));
    EXPECT_EQ(overlay->ratingSelector()->rating(), 0);
    // No stars: a word, nothing sent.
    QTest::mouseClick(overlay->sendButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("Выберите оценку от 1 до 5"));
    QTest::mouseClick(overlay->ratingSelector()->starButton(5), Qt::LeftButton);
    QTest::mouseClick(overlay->ratingSelector()->starButton(2), Qt::LeftButton);
    EXPECT_TRUE(overlay->ratingSelector()->isLit(2));
    EXPECT_FALSE(overlay->ratingSelector()->isLit(3));
    QTest::mouseClick(overlay->ratingSelector()->starButton(3), Qt::LeftButton);
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const int width : {400, 1200}) {
            root.resize(width, 760);
            shot(QStringLiteral("feedback_") + QString::number(width) + u'_' + key);
        }
    }
    theme->setThemeKey(QStringLiteral("light"));
    root.resize(400, 760);
    QTest::mouseClick(overlay->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return overlay->showingThanks(); }));
    shot(QStringLiteral("feedback_thanks_400_light"));
    EXPECT_TRUE(overlay->isVisible());
    clock.advance(CallFeedbackOverlay::kThanksTime - std::chrono::milliseconds(10));
    settle();
    EXPECT_TRUE(overlay->isVisible()) << "the thanks went early";
    clock.advance(std::chrono::milliseconds(20));
    ASSERT_TRUE(processEventsUntil([&] { return !overlay->isVisible(); }));
    const Json sent = control.get(QStringLiteral("/__test/call-feedback"))["ratings"][0]["body"];
    EXPECT_EQ(sent["rating"], 3);
    // The next invitation starts afresh.
    delete overlay;
}

} // namespace
} // namespace velmina::testing

namespace velmina::testing {
namespace {

TEST(IncomingCallSettingsTileTest, AsksWhenMadeAndOnEachResumeAndTakesNoRoom)
{
    FakeNotificationCenter center;
    NotificationService service(NotificationService::Deps{.center = center});
    ManualAppLifecycle lifecycle(LifecycleState::resumed);
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *tile = new IncomingCallSettingsTile(&service, &lifecycle);
    column->addWidget(tile);
    page.resize(400, 300);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return tile->asks() == 1; }));
    EXPECT_FALSE(tile->settings()) << "this desktop has no such settings";
    EXPECT_EQ(tile->size(), QSize(0, 0));
    lifecycle.set(LifecycleState::inactive);
    lifecycle.set(LifecycleState::hidden);
    EXPECT_EQ(tile->asks(), 1) << "only a resume asks again";
    lifecycle.set(LifecycleState::resumed);
    EXPECT_EQ(tile->asks(), 2);
}

} // namespace
} // namespace velmina::testing
