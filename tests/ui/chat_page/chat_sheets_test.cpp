// The chat page's days, pins and auto-delete timer as a user reaches them:
// opened through the page's slots (the header's actions) or a day chip,
// then driven by clicks and keys in the window.

#include "ui/chat_state/chat_screen_test_support.h"

#include "state/app_state.h"
#include "state/chat_states/chat_states.h"
#include "state/chats/chats_state.h"
#include "state/message_actions/message_actions.h"
#include "theme/media_settings.h"
#include "theme/text_style.h"
#include "theme/theme_controller.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/widgets/auto_delete_timer_sheet.h"
#include "ui/chat/chat_date_picker.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_sheets.h"
#include "ui/chat/jump_progress_card.h"
#include "ui/chat/message_row_chrome.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "support/test_support.h"

#include <QtCore/QUrlQuery>
#include <QtGui/QCursor>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtCore/QTimeZone>
#include <algorithm>

namespace velmina::testing {
namespace {

// Noon UTC of the chat's "today"; the history runs over three days of it.
const QDateTime kToday = QDateTime(QDate(2026, 12, 10), QTime(12, 0), Qt::UTC);
// The day before kToday, so the page calls it "Вчера".
const QDate kYesterday(2026, 12, 9);
// Nine days before kToday. The seven days from 2 to 8 December are empty, which gives the calendar
// something to skip.
const QDate kOldDay(2026, 12, 1);

// Works on a history whose message ids are kept by day, so a jump can be checked by the exact
// message it lands on.
class ChatSheetsTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        signInConnectedWithList();
        QCursor::setPos(-100, -100);
        // An hour past kToday, so the newest message, at noon, already lies in the past.
        clock.setWallMicros(kToday.addSecs(3600).toMSecsSinceEpoch() * 1000);
        root = std::make_unique<QWidget>();
        auto *media = new MediaSettings(root.get());
        media->setReducedMotion(true);
        themes = new ThemeController(root.get());
        // Takes the fake clock, so the pause between two sheets passes when a test advances it.
        overlays = new OverlayHost(root.get(), clock);
    }
    void TearDown() override
    {
        // The page is a child of root and goes with it, before the base class takes down the state
        // it was built on.
        page = nullptr;
        root.reset();
        ChatScreenTest::TearDown();
    }
    // Three messages on the old day, three yesterday, five today.
    void postThreeDays()
    {
        // Posts count messages, the last of them at end, and returns their ids from oldest to
        // newest: the tests take front() for a day's first message. Noon in UTC keeps them on the
        // intended date in time zones several hours to either side.
        const auto at = [&](int count, const QDateTime &end) {
            return readTextList(control.post(QStringLiteral("/__test/messages"),
                                             Json{{"chatId", toStd(kServerChat)},
                                                  {"senderId", toStd(kBoris)},
                                                  {"count", count},
                                                  {"endAt", toStd(end.toString(Qt::ISODate))}}),
                                {"ids"});
        };
        // Posted from the oldest day to the newest, so the order of arrival agrees with the times.
        old = at(3, QDateTime(kOldDay, QTime(12, 0), Qt::UTC));
        yesterday = at(3, QDateTime(kYesterday, QTime(12, 0), Qt::UTC));
        today = at(5, kToday);
    }
    void openPage(int width = 400, const QString &theme = QStringLiteral("light"))
    {
        themes->setThemeKey(theme);
        // Qt keeps one layout per widget, so the old one goes first. An old page doesn't go with
        // it: a test that opens a second page deletes the first one itself.
        delete root->layout();
        auto *column = new QVBoxLayout(root.get());
        column->setContentsMargins(0, 0, 0, 0);
        page = new ChatDetailScreen(*state, ChatSelection{.chatId = kServerChat, .title = QStringLiteral("Борис")}, true,
                                    [] {}, nullptr, &chatOptions);
        column->addWidget(page);
        root->resize(width, 700);
        root->show();
        // Three rows at least, so that messages are in the list when the test begins. A timeout
        // ends openPage() but not the test that called it.
        ASSERT_TRUE(processEventsUntil([&] {
            return !page->screenState().history().initialLoading() && !state->messages().isHistoryFetching(kServerChat) &&
                   page->list()->rows().size() >= 3;
        }));
    }
    template <typename Sheet>
    Sheet *shown()
    {
        // Closing layers are passed over because a sheet of the same type may still be on its way
        // out when the next one opens. Sheet has to be a widget shown inside an overlay layer,
        // since that layer is asked whether it is closing.
        Sheet *found = nullptr;
        EXPECT_TRUE(processEventsUntil([&] {
            for (Sheet *sheet : root->findChildren<Sheet *>())
                if (sheet->isVisible() && !OverlayLayer::enclosing(sheet)->isClosing())
                    found = sheet;
            return found != nullptr;
        }));
        return found;
    }
    bool cardShown() const
    {
        // Looks at the present moment without waiting, so a caller first waits for something that
        // settles whether the card should be there.
        const QList<JumpProgressCard *> cards = root->findChildren<JumpProgressCard *>();
        return std::any_of(cards.cbegin(), cards.cend(), [](JumpProgressCard *card) { return card->isVisible(); });
    }
    bool noLayer()
    {
        // Waits rather than looks, since a layer may take some turns to close. False means that
        // one was still open when the time ran out.
        return processEventsUntil([&] { return overlays->topLayer() == nullptr; });
    }
    // A click at the point of the widget, on whatever child is there.
    void tap(QWidget *widget, QPoint at = {})
    {
        // A null point stands for the centre. QPoint(0, 0) is null too, so the very corner can't
        // be asked for.
        if (at.isNull())
            at = widget->rect().center();
        // QTest hands the event to the widget it is given and doesn't look for a child under the
        // point. The child is found here and the point moved into its coordinates, so the click
        // lands where a user's would.
        QWidget *target = widget->childAt(at) ? widget->childAt(at) : widget;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(widget, at));
        QCoreApplication::processEvents();
    }
    // Waits for both the highlight on the message and the end of the jump. The result holds a
    // value in either case; callers compare it with true and stop the test on anything else.
    std::optional<bool> awaitJump(const QString &id)
    {
        EXPECT_TRUE(processEventsUntil([&] {
            // The scroll runs on the fake clock, which stands still during a wait, so each turn
            // pushes it on by one whole scroll.
            clock.advance(ChatPageHistory::kJumpScroll);
            return page->screenState().history().highlightedMessageId() == id && !page->screenState().history().jumpInProgress();
        })) << id.toStdString();
        return page->screenState().history().highlightedMessageId() == id;
    }
    Json requestsOf(const QString &route)
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("route"), route);
        // A route holds spaces and slashes, as in "GET /api/chats/:id/jump", so the query is
        // encoded in full.
        return control.get(QStringLiteral("/__test/requests?") + query.toString(QUrl::FullyEncoded))["requests"];
    }
    QString snackText()
    {
        // Gives an empty text when no snack bar comes in time, which the caller's comparison then
        // reports.
        processEventsUntil([&] { return overlays->currentSnack() != nullptr; });
        return overlays->currentSnack() ? overlays->currentSnack()->text() : QString();
    }
    void shoot(const QString &name)
    {
        QCoreApplication::processEvents();
        (void)root->grab();
        // Moves past the rows' entrance after a first paint, so the saved picture shows them
        // settled.
        clock.advance(MessageRowChrome::kEntrance);
        QCoreApplication::processEvents();
        saveScreenshot(root.get(), name);
    }

    std::unique_ptr<QWidget> root;
    ThemeController *themes = nullptr;
    OverlayHost *overlays = nullptr;
    ChatDetailScreen *page = nullptr;
    // Message ids by day, oldest first, filled by postThreeDays().
    QStringList old, yesterday, today;
};

TEST_F(ChatSheetsTest, TheCalendarOffersOnlyTheDaysWithMessagesAndTheKeysSkipTheOthers)
{
    postThreeDays();
    openPage();
    page->openDatesSheet();
    ChatDatePicker *picker = shown<ChatDatePicker>();
    ASSERT_TRUE(picker);
    // The card belongs to the calendar's loading, so it must be gone once the picker is there.
    EXPECT_FALSE(cardShown());
    // Only the calendar's days, within five years back to today.
    EXPECT_TRUE(picker->offers(kOldDay));
    EXPECT_TRUE(picker->offers(kYesterday));
    EXPECT_TRUE(picker->offers(kToday.date()));
    // Lies between days that have messages but has none itself; the next line tries tomorrow.
    EXPECT_FALSE(picker->offers(QDate(2026, 12, 5)));
    EXPECT_FALSE(picker->offers(QDate(2026, 12, 11)));
    EXPECT_EQ(picker->selected(), kToday.date());
    // A click on a day without messages chooses nothing.
    tap(picker, picker->dayRect(QDate(2026, 12, 5)).center());
    EXPECT_EQ(picker->selected(), kToday.date());
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Left);
    EXPECT_EQ(picker->selected(), kYesterday);
    QTest::keyClick(picker, Qt::Key_Left); // over the seven empty days
    EXPECT_EQ(picker->selected(), kOldDay);
    QTest::keyClick(picker, Qt::Key_Left); // nothing older
    EXPECT_EQ(picker->selected(), kOldDay);
    // Return confirms the chosen day, which closes the picker and starts the jump.
    QTest::keyClick(picker, Qt::Key_Return);

    // Just a day was chosen, and the jump lands on the first of its three messages.
    ASSERT_EQ(awaitJump(old.front()), true);
    const Json asked = requestsOf(QStringLiteral("GET /api/chats/:id/jump"));
    // One request in all: moving over the days with the keys must not ask the server. The rows of
    // the dates sheet differ, as their test expects no request for a day the chat holds.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["query"]["date"], "2026-12-01");
    EXPECT_TRUE(noLayer());
}

TEST_F(ChatSheetsTest, AFailedCalendarOffersEveryDayAndADayWithoutMessagesSaysSo)
{
    postThreeDays();
    openPage();
    // Set after the page has opened and before the calendar is asked for, so the failure meets
    // that request.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats/:id/calendar"}, {"status", 404}});
    page->openDatesSheet();
    ChatDatePicker *picker = shown<ChatDatePicker>();
    ASSERT_TRUE(picker);
    // Without the calendar the picker can't tell which days are empty, so this one is on offer
    // too.
    EXPECT_TRUE(picker->offers(QDate(2026, 12, 5)));
    // The range goes back five years to the start of the year: 2026 − 5 = 2021, so 1 January 2021
    // is still in it and 31 December 2020 is not. Tomorrow stays out, as it does with a calendar.
    EXPECT_TRUE(picker->offers(QDate(2021, 1, 1)));
    EXPECT_FALSE(picker->offers(QDate(2020, 12, 31)));
    EXPECT_FALSE(picker->offers(QDate(2026, 12, 11)));
    tap(picker, picker->dayRect(QDate(2026, 12, 5)).center());
    EXPECT_EQ(picker->selected(), QDate(2026, 12, 5));
    // The previous month's button, then back with Page Down.
    tap(picker->previousMonthButton());
    EXPECT_EQ(picker->shownMonth(), QDate(2026, 11, 1));
    QTest::keyClick(picker, Qt::Key_PageDown);
    EXPECT_EQ(picker->shownMonth(), QDate(2026, 12, 1));
    // December 2026 holds today, so there is no later month to go to.
    EXPECT_FALSE(picker->nextMonthButton()->isEnabled());
    tap(picker->confirmButton());
    // That the day is empty comes out after the choice, so the user gets a message in place of a
    // jump.
    EXPECT_EQ(snackText(), QStringLiteral("В этот день нет сообщений в чате"));
    EXPECT_FALSE(page->screenState().history().jumpInProgress());
}

// The page may go while the calendar loads or while its picker is open:
// neither its card nor the picker outlives it.
TEST_F(ChatSheetsTest, ThePageGoingTakesTheCalendarsCardAndPickerWithIt)
{
    postThreeDays();
    openPage();
    // The server takes the request but keeps its answer back until the release, so the calendar
    // goes on loading for as long as the test needs.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "GET /api/chats/:id/calendar"}, {"afterRoute", true}, {"hold", true}});
    page->openDatesSheet();
    // The request must have reached the server before the page goes; otherwise there might be no
    // answer left to come late.
    ASSERT_TRUE(processEventsUntil([&] { return requestsOf(QStringLiteral("GET /api/chats/:id/calendar")).size() == 1; }));
    ASSERT_TRUE(cardShown());
    delete page;
    page = nullptr;
    // The answer now arrives for a page that is gone. The turns below give it time to show an
    // effect, such as a picker with no page behind it.
    control.post(QStringLiteral("/__test/release"), Json::object());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(root->findChild<ChatDatePicker *>(), nullptr);
    EXPECT_EQ(overlays->topLayer(), nullptr);

    // In the second half the calendar does answer, and the page goes with the picker already open.
    openPage();
    page->openDatesSheet();
    ASSERT_TRUE(shown<ChatDatePicker>());
    delete page;
    page = nullptr;
    EXPECT_TRUE(noLayer());
}

TEST_F(ChatSheetsTest, ADayChipOpensTheDatesSheetWhoseRowsJumpToTheirDaysFirstMessage)
{
    postThreeDays();
    openPage();
    MessageListView *list = page->list();
    // Chip rows have ids of their own, "date:" and the ISO day, here "date:2026-12-09".
    const QString chip = QStringLiteral("date:") + kYesterday.toString(Qt::ISODate);
    ASSERT_TRUE(list->rowIndexOf(chip));
    const int index = *list->rowIndexOf(chip);
    // The middle of the list brings yesterday's chip into view, between the older and the newer
    // days. The layout runs at once because the row's rectangle is read next.
    list->jumpTo(std::max(0.0, list->maxOffset() / 2));
    list->layoutNow();
    QRectF pill;
    // The chip is a part of a row and not a widget, so its place comes from the row's hit targets.
    // If the rectangle is still empty afterwards, the row offered no such target.
    for (const MessageRowHitTarget &target :
         page->bubbles().hitTargets(index, list->rows()[std::size_t(index)], list->rowRect(index)))
        if (target.name == QLatin1String(BubbleRowRenderer::kDateChipTarget))
            pill = target.rect;
    ASSERT_FALSE(pill.isEmpty());
    // A click outside the viewport would prove nothing, so the place is checked first.
    ASSERT_TRUE(list->viewport()->rect().contains(pill.center().toPoint()));
    EXPECT_EQ(list->rowAccessibleText(index), QStringLiteral("Вчера. Открыть календарь сообщений"));
    tap(list->viewport(), pill.center().toPoint());

    ChatDatesSheet *sheet = shown<ChatDatesSheet>();
    ASSERT_TRUE(sheet);
    QStringList rows;
    for (QAbstractButton *row : sheet->rows())
        rows << row->accessibleName();
    // Newest day first, with the counts from postThreeDays(): 5, 3 and 3. The word for "message"
    // changes its form with the number, as Russian needs.
    EXPECT_EQ(rows, (QStringList{"Сегодня, 5 сообщений", "Вчера, 3 сообщения", "1 декабря, 3 сообщения"}));
    // The second row is yesterday, and its jump goes to the first of that day's three messages.
    tap(sheet->rows()[1]);
    ASSERT_EQ(awaitJump(yesterday.front()), true);
    EXPECT_TRUE(requestsOf(QStringLiteral("GET /api/chats/:id/jump")).empty()) << "the chat held the day";
}

// The scrubber's place over the list, the days it offers, and its pick,
// which never goes to an unconfirmed echo while the sheet does.
TEST_F(ChatSheetsTest, TheScrubbersPlaceDaysAndPickSkippingEchoes)
{
    postThreeDays();
    // Switched on before the page is built; the end of the test switches it off with the page
    // open.
    chatOptions.setChatOption(kAnna, ChatOption::dateScrubber, true);
    openPage(400);
    const double header = page->bodyContext().headerHeight;
    // At 400 wide the strip starts at 400 − 2 − 36 = 362 and ends at 398, two short of the edge.
    // It begins 32 below the header and is 150 high.
    EXPECT_EQ(page->dateScrubberPlacement(), QRectF(400 - 2 - 36, header + 32, 36, 150));
    // Oldest first, the reverse of the dates sheet's rows.
    EXPECT_EQ(page->dateScrubberDays(), (std::vector<QDate>{kOldDay, kYesterday, kToday.date()}));

    // An echo alone on its day.
    const QDate echoDay(2026, 12, 5);
    // An own message that the server hasn't confirmed. It is moved to 5 December, which has no
    // other message, so picking that day could lead to nothing but the echo.
    Json echo = messageMap(QStringLiteral("temp_echo"), kServerChat, kAnna, 0);
    echo["createdAt"] = toStd(QDateTime(echoDay, QTime(12, 0), Qt::UTC).toString(Qt::ISODate));
    // Put straight into the state, past the server. The notification then lets the page take up
    // the change.
    chats().storeMessage(message(echo));
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] { return page->dateScrubberDays().size() == 4; }));
    page->pickScrubberDay(echoDay);
    // A jump that must not start can't be awaited, so the loop is turned a few times before
    // looking.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(page->screenState().history().jumpInProgress());
    EXPECT_FALSE(page->screenState().history().highlightedMessageId());
    // The same call works for a day with confirmed messages, so the silence above is due to the
    // echo.
    page->pickScrubberDay(kYesterday);
    ASSERT_EQ(awaitJump(yesterday.front()), true);
    // The way the sheet takes to a day, which does accept the echo.
    spawnDetached(page->screenState().history().jumpToDay(echoDay));
    ASSERT_EQ(awaitJump(QStringLiteral("temp_echo")), true);
    EXPECT_TRUE(requestsOf(QStringLiteral("GET /api/chats/:id/jump")).empty());

    // Selecting messages takes the strip away. The selection is ended again before the option is
    // switched off, so that each reason is tested by itself.
    page->screenState().messageSelection().set(true, {});
    EXPECT_FALSE(page->dateScrubberPlacement());
    page->screenState().messageSelection().set(false, {});
    chatOptions.setChatOption(kAnna, ChatOption::dateScrubber, false);
    EXPECT_FALSE(page->dateScrubberPlacement());
}

TEST_F(ChatSheetsTest, PinnedRowsJumpAndTheirUnpinAsksHowThenSendsAtOnce)
{
    postThreeDays();
    // One pin from each day, at a different place within the day, so a row that jumps to the wrong
    // message doesn't pass by luck.
    for (const QString &id : {old[0], yesterday[1], today[4]})
        ASSERT_EQ(runTask(state->messageActions().pinMessage(id, kServerChat)), std::nullopt);
    // Reads the chats anew after the pins were made; the wait below looks for the three of them in
    // the chat.
    runTask(chats().refreshChats());
    openPage();
    ASSERT_TRUE(processEventsUntil([&] {
        const ChatPtr chat = chats().chatById(kServerChat);
        return chat && chat->pinnedMessages && chat->pinnedMessages->size() == 3;
    }));
    page->openPinnedSheet();
    PinnedMessagesSheet *sheet = shown<PinnedMessagesSheet>();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 3);
    // Rows run from the oldest pin: the first is old[0], whose text is "сообщение 1", and the
    // second is yesterday[1].
    EXPECT_EQ(sheet->rows()[0]->accessibleName(), QStringLiteral("сообщение 1"));
    tap(sheet->rows()[1]);
    ASSERT_EQ(awaitJump(yesterday[1]), true);

    struct Case {
        const char *name;
        bool everyone;
        QString mode;
    } cases[] = {{"for me", false, "me"}, {"for everyone", true, "everyone"}};
    // How many unpins have been sent so far. The server's log keeps those of both rounds, so this
    // is also the index of the round's own request.
    int sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        page->openPinnedSheet();
        sheet = shown<PinnedMessagesSheet>();
        ASSERT_TRUE(sheet);
        // The answer is held back until the release below, so a choice sheet that waited for the
        // server would still be open at the check.
        control.post(QStringLiteral("/__test/fault"),
                     Json{{"route", "DELETE /api/messages/:id/pin"}, {"afterRoute", true}, {"hold", true}});
        tap(sheet->unpinButtons()[0]);
        EXPECT_TRUE(noLayer());
        // The pinned list closes first and the choice comes after a pause. The fake clock counts
        // that pause, so it has to be stepped over by hand.
        clock.advance(std::chrono::milliseconds(150));
        UnpinChoiceSheet *choice = shown<UnpinChoiceSheet>();
        ASSERT_TRUE(choice);
        tap(c.everyone ? choice->forEveryoneButton() : choice->forMeButton());
        // The choice closes before the server answers.
        EXPECT_TRUE(noLayer());
        ASSERT_TRUE(processEventsUntil([&] { return int(bodiesOf(QStringLiteral("DELETE /api/messages/:id/pin")).size()) == sent + 1; }));
        EXPECT_EQ(bodiesOf(QStringLiteral("DELETE /api/messages/:id/pin"))[std::size_t(sent)]["mode"], toStd(c.mode));
        // Lets the request finish before the next round sets its own hold.
        control.post(QStringLiteral("/__test/release"), Json::object());
        ++sent;
    }
}

TEST_F(ChatSheetsTest, TheTimerMarksTheCurrentChoiceAndSendsOnlyAChange)
{
    // Tested without a page: the current timer goes in, then the colour for the current choice and
    // the colour for the rest.
    const QList<VelminaActionSheetItem> items = autoDeleteTimerItems(604800, Qt::blue, Qt::gray);
    QStringList values;
    for (const VelminaActionSheetItem &item : items)
        values << item.value;
    // Seconds as text: off, an hour, a day, 7 × 86400 = 604800 for a week and 30 × 86400 = 2592000
    // for thirty days. The cases below pick the sheet's rows by their number in this order.
    EXPECT_EQ(values, (QStringList{"0", "3600", "86400", "604800", "2592000"}));
    for (const VelminaActionSheetItem &item : items)
        EXPECT_EQ(item.color, item.value == u"604800" ? QColor(Qt::blue) : QColor(Qt::gray)) << item.value.toStdString();

    post(3);
    openPage();
    const QString route = QStringLiteral("PUT /api/chats/:id/auto-delete");
    // A failed assertion in here leaves just the lambda; the case still goes on to its own checks.
    const auto choose = [&](int row) {
        page->openAutoDeleteSheet();
        VelminaActionSheet *sheet = shown<VelminaActionSheet>();
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet->rows().size(), 5);
        tap(sheet->rows()[row]);
    };
    // The cases run on one page and build on each other: the first needs a chat with no timer, and
    // the last turns off the hour set by the one before it.
    struct Case {
        const char *name;
        int row;
        std::optional<int> sent; // none: nothing is sent
        QString snack;
        int heldAfter;
    } cases[] = {
        {"the same choice", 0, std::nullopt, {}, 0},
        {"a week", 3, 604800, "Новые сообщения исчезнут у всех: 1 неделя", 604800},
        {"an hour", 1, 3600, "Новые сообщения исчезнут у всех: 1 час", 3600},
        {"off", 0, 0, "Автоудаление выключено", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows from case to case, so new requests are counted from here.
        const std::size_t before = bodiesOf(route).size();
        choose(c.row);
        if (c.sent) {
            ASSERT_TRUE(processEventsUntil([&] { return bodiesOf(route).size() == before + 1; }));
            EXPECT_EQ(bodiesOf(route).back()["seconds"], *c.sent);
            EXPECT_EQ(snackText(), c.snack);
            // Cleared so that the next case can't read this one's text.
            overlays->clearSnacks();
        } else {
            EXPECT_TRUE(noLayer());
            // A request that must not be sent can't be awaited, so it gets a few turns to appear
            // before the count is compared.
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(bodiesOf(route).size(), before);
            EXPECT_EQ(overlays->currentSnack(), nullptr);
        }
        EXPECT_EQ(state->chatStates().autoDeleteSeconds(kServerChat), c.heldAfter);
    }

    // A refusal puts the old timer back and says why.
    runTask(state->chatStates().setAutoDelete(kServerChat, 3600));
    // The server refuses in its own words, and the snack bar has to show these.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", toStd(route)}, {"status", 403}, {"body", Json{{"success", false}, {"error", "Нет прав"}}}});
    // Row 2 is a day, 86400. After the refusal the state must be back at the hour set above, not
    // at the day that was tried.
    choose(2);
    EXPECT_EQ(snackText(), QStringLiteral("Нет прав"));
    EXPECT_EQ(state->chatStates().autoDeleteSeconds(kServerChat), 3600);
}

// The menus' entry: who may set a timer, and what it says.
TEST_F(ChatSheetsTest, TheAutoDeleteEntryIsOfferedWhereATimerMayBeSet)
{
    // Two groups with the same two members: the owner alone differs, so that is what decides
    // between them.
    const QString mine = serverChat(Json{{"type", "group"},
                                         {"name", "Своя группа"},
                                         {"owner", toStd(kAnna)},
                                         {"participants", Json::array({toStd(kAnna), toStd(kBoris)})}});
    const QString theirs = serverChat(Json{{"type", "group"},
                                           {"name", "Чужая группа"},
                                           {"owner", toStd(kBoris)},
                                           {"participants", Json::array({toStd(kAnna), toStd(kBoris)})}});
    // Without this both groups would be unknown to the state, like the last case in the table.
    runTask(chats().refreshChats());
    struct Case {
        const char *name;
        QString chatId;
        bool offered;
    } cases[] = {
        {"a private chat with a person", kServerChat, true},
        {"an own group", mine, true},
        {"another's group", theirs, false},
        {"the notes", QStringLiteral("local_notes"), false},
        {"an unknown chat", QStringLiteral("6650a1f0c0ffee0000000999"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(autoDeleteToolItem(*state, c.chatId).has_value(), c.offered);
    }
    const auto item = autoDeleteToolItem(*state, kServerChat);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->value, QStringLiteral("auto_delete"));
    // The general line, as no timer is set yet. A set timer is named in its place: 604800 reads "1
    // неделя".
    EXPECT_EQ(item->subtitle, QStringLiteral("Новые сообщения исчезают сами"));
    runTask(state->chatStates().setAutoDelete(kServerChat, 604800));
    EXPECT_EQ(autoDeleteToolItem(*state, kServerChat)->subtitle, QStringLiteral("Включено: 1 неделя"));

    // A private chat with a bot has no timer.
    const QString bot = QStringLiteral("6650a1f0c0ffee00000000b7");
    // Put into the state directly, with isBot on the other participant; no such chat is made on
    // the server.
    ChatsStateTestAccess::applyLoaded(
        chats(), Json::array({Json{{"_id", toStd(bot)},
                                   {"type", "private"},
                                   {"participants", Json::array({userMap(kAnna, "Анна"),
                                                                 Json{{"_id", "6650a1f0c0ffee00000000b8"},
                                                                      {"username", "helper_bot"},
                                                                      {"isBot", true}}})}}}));
    // An unknown chat gets no entry either, as the table above shows. Without this check the last
    // expectation could pass just because the chat was missing.
    ASSERT_TRUE(chats().chatById(bot));
    EXPECT_FALSE(autoDeleteToolItem(*state, bot));
}

// The sheets, the picker and the scrubber's place as a user sees them,
// narrow and wide, light and dark.
TEST_F(ChatSheetsTest, Screenshots)
{
    installFontFallbacks();
    postThreeDays();
    // Fills the pinned sheet. The pins last through the four rounds, since the unpin choice is
    // closed there without an answer.
    for (const QString &id : {old[0], yesterday[1], today[4]})
        ASSERT_EQ(runTask(state->messageActions().pinMessage(id, kServerChat)), std::nullopt);
    runTask(chats().refreshChats());
    chatOptions.setChatOption(kAnna, ChatOption::dateScrubber, true);
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(theme);
            // Each round has its own page, deleted at its end, because openPage() replaces the
            // layout but not an earlier page.
            openPage(width, theme);
            // The names are close: openDatesSheet() opens the month picker, ChatDatePicker, while
            // openDaysSheet() further down opens the list of days, ChatDatesSheet.
            page->openDatesSheet();
            ASSERT_TRUE(shown<ChatDatePicker>());
            shoot(QStringLiteral("chat_date_picker_") + suffix);
            closeEnclosingLayer(shown<ChatDatePicker>());
            // One sheet has to be gone before the next one opens, or both could end up in a
            // picture.
            ASSERT_TRUE(noLayer());

            page->openDaysSheet();
            ASSERT_TRUE(shown<ChatDatesSheet>());
            shoot(QStringLiteral("chat_dates_sheet_") + suffix);
            closeEnclosingLayer(shown<ChatDatesSheet>());
            ASSERT_TRUE(noLayer());

            page->openPinnedSheet();
            PinnedMessagesSheet *pinned = shown<PinnedMessagesSheet>();
            ASSERT_TRUE(pinned);
            shoot(QStringLiteral("chat_pinned_sheet_") + suffix);
            // Goes as far as the choice; the pause before it is stepped over as in the unpin test.
            tap(pinned->unpinButtons()[0]);
            clock.advance(std::chrono::milliseconds(150));
            ASSERT_TRUE(shown<UnpinChoiceSheet>());
            shoot(QStringLiteral("chat_unpin_choice_") + suffix);
            // Closed without choosing, so no unpin is sent and the pin is there for the next
            // round.
            closeEnclosingLayer(shown<UnpinChoiceSheet>());
            ASSERT_TRUE(noLayer());

            page->openAutoDeleteSheet();
            ASSERT_TRUE(shown<VelminaActionSheet>());
            shoot(QStringLiteral("chat_auto_delete_sheet_") + suffix);
            closeEnclosingLayer(shown<VelminaActionSheet>());
            ASSERT_TRUE(noLayer());

            // Where the scrubber will stand, outlined over the page.
            const std::optional<QRectF> place = page->dateScrubberPlacement();
            // Would be empty with the option off or while messages are being selected; neither is
            // so here.
            ASSERT_TRUE(place);
            // The outline is drawn on a grabbed picture of the window, so the page itself isn't
            // touched.
            QImage shot = root->grab().toImage();
            QPainter painter(&shot);
            painter.scale(shot.devicePixelRatio(), shot.devicePixelRatio());
            painter.setPen(QPen(QColor(0xE5, 0x39, 0x35), 1.5, Qt::DashLine));
            painter.drawRoundedRect(*place, 18, 18);
            // The drawing has to end before the image is turned into a pixmap.
            painter.end();
            // saveScreenshot() is given a widget, so the marked picture goes into a label of the
            // window's size.
            QLabel preview;
            preview.setPixmap(QPixmap::fromImage(shot));
            preview.resize(root->size());
            saveScreenshot(&preview, QStringLiteral("chat_date_scrubber_place_") + suffix);
            delete page;
            page = nullptr;
        }
    }
}

} // namespace
} // namespace velmina::testing
