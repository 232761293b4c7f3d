/*
 * Takes the calls tab through a call from the new-call sheet, its rating, a call back from the
 * history row and the deletion of the row that both calls share. Results are checked on three
 * sides: the window, Boris's device and the test server's records. The order carries the numbers,
 * as the history is expected to show one row after the first call and the same single row marked
 * "(2)" after the second. An ASSERT inside pullHistory or hangUpInWindow leaves only that helper,
 * so the road asks HasFatalFailure after each of them before it goes on.
 */
#include "app/road_call_history.h"

#include "app/person_at_window.h"
#include "app/road_boris_device.h"
#include "app/road_support.h"
#include "services/peer_connection.h"
#include "startup/velmina_app.h"
#include "state/calls/calls_state.h"
#include "ui/call_history/call_rows_view.h"
#include "ui/call_history/call_target_sheet.h"
#include "ui/call_history/calls_tab.h"
#include "ui/calls/active_call_view.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_feedback_overlay.h"
#include "ui/calls/call_overlay.h"
#include "ui/shell/main_shell.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"

#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// Taken from the device's own constant, so the row picked in the sheet belongs to the user who
// signs in on that device.
const QString kHistoryRoadBoris = QString::fromLatin1(RoadBorisDevice::kId);

// Null without an app or an overlay, and also while the overlay shows another view; the caller
// polls until the view is there.
ActiveCallView *historyRoadActiveView(QWidget &window)
{
    auto *app = window.findChild<VelminaApp *>();
    CallOverlay *overlay = app ? app->callOverlay() : nullptr;
    return overlay ? qobject_cast<ActiveCallView *>(overlay->view()) : nullptr;
}

// The entries of the menu or sheet open now.
QList<QAbstractButton *> historyRoadMenuRows(QWidget &window)
{
    // The entries may come in a pane or in a sheet, so both are tried, the pane first. With
    // neither open the list is empty, and a search in it simply finds nothing.
    if (auto *pane = visibleOne<GlassMenuPane>(window))
        return pane->rows();
    if (auto *sheet = visibleOne<VelminaActionSheet>(window))
        return sheet->rows();
    return {};
}

// The accessible name is compared too, so an entry without visible text can be found. The first
// match wins, and null means not there yet.
QAbstractButton *historyRoadMenuEntry(QWidget &window, const QString &label)
{
    for (QAbstractButton *row : historyRoadMenuRows(window))
        if (row->text() == label || row->accessibleName() == label)
            return row;
    return nullptr;
}

// Only visible actions count, as findChildren also returns those of hidden dialogs. The text must
// match in full: "Удалить" does not match "Удалить записи".
QAbstractButton *historyRoadDialogAction(QWidget &window, const QString &label)
{
    for (VelminaDialogAction *action : window.findChildren<VelminaDialogAction *>())
        if (action->isVisible() && action->text() == label)
            return action;
    return nullptr;
}

// What the menu open now offers, for a failure's message.
QStringList historyRoadMenuLabels(QWidget &window)
{
    QStringList labels;
    for (QAbstractButton *row : historyRoadMenuRows(window))
        labels.push_back(row->text());
    return labels;
}

// The history holds the two calls and the one row painted reads them both.
bool historyRoadShowsTwoCalls(CallsTab &tab, AppState &state)
{
    // These are positions in the view's items, not running numbers of calls, so the one value
    // found here is used below as an index into items.
    const std::vector<int> shown = tab.rowIndexes();
    // Both numbers matter: two calls in the history, yet a single row for them. Either one alone
    // also holds at moments when the list is not ready.
    if (shown.size() != 1 || state.calls().history().callsHistory().size() != 2)
        return false;
    const auto &items = tab.rowsView()->items();
    const std::size_t at = static_cast<std::size_t>(shown.front());
    // The bound is checked before the item is read, since the indexes and the items are fetched
    // separately. A title ending in " (2)" passes, a plain one does not; hasMenu is asked because
    // the next step opens the row's menu.
    return at < items.size() && items[at].title.endsWith(QStringLiteral(" (2)")) && items[at].hasMenu;
}

// Pulled down by its header until the tab asked for a load and it came.
void pullHistory(PersonAtWindow &person, CallsTab &tab)
{
    // Compared with the count before the drag, not with a fixed number, because the road pulls
    // more than once.
    const int before = tab.pullRefreshes();
    QWidget *header = tab.findChild<VelminaTabHeader *>();
    ASSERT_TRUE(header);
    const QPoint from = person.pointOf(header);
    person.dragAt(from, from + QPoint(0, 140), 10);
    // Waiting for the counter first matters: refreshing() is also false before a load has begun,
    // so the second wait alone could pass at once.
    ASSERT_TRUE(processEventsUntil([&] { return tab.pullRefreshes() == before + 1; })) << "the pull asked for no reload";
    ASSERT_TRUE(processEventsUntil([&] { return !tab.refreshing(); }, 10000)) << "the reload never ended";
}

// Hung up in the window; both devices idle and the overlay empty after.
void hangUpInWindow(PersonAtWindow &person, QWidget &window, AppState &state, AppState &boris)
{
    ActiveCallView *active = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        active = historyRoadActiveView(window);
        // The button has to be enabled as well as visible, or the click would do nothing.
        return active && active->hangUpButton()->isEnabled() && active->hangUpButton()->isVisible();
    }, 10000)) << "no hang-up button";
    ASSERT_TRUE(clickWidget(person, active->hangUpButton(), "the hang-up button"));
    // An idle phase is not yet the end while callFinishing() holds. The road goes on to the rating
    // or the next pull from here, so both devices must be through with the call.
    ASSERT_TRUE(processEventsUntil([&] {
        return state.calls().callPhase() == CallPhase::idle && boris.calls().callPhase() == CallPhase::idle &&
               !state.calls().callFinishing();
    }, 10000)) << "the hang-up left a call";
}

} // namespace

void callHistoryRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    QAbstractButton *entry = tabEntry(*shell, QStringLiteral("Звонки"));
    ASSERT_TRUE(entry) << "no way to the calls tab";
    ASSERT_TRUE(clickWidget(person, entry, "the calls entry"));
    CallsTab *tab = nullptr;
    // Besides being visible, the tab must have loaded once and settled on a kind of body, so that
    // what is clicked and photographed is not a blank page.
    ASSERT_TRUE(processEventsUntil([&] {
        tab = visibleOne<CallsTab>(window);
        return tab && tab->loads() >= 1 && !tab->bodyKind().isEmpty();
    }, 10000)) << "the calls tab did not open";
    ASSERT_TRUE(processEventsUntil([&] { return state.calls().history().loads() >= 1; }));
    person.shoot(QStringLiteral("60_calls_tab"));

    // Shared by the walk with media and the one without. It returns a value, which ASSERT macros
    // do not allow, so failures are recorded with EXPECT and the callers assert on the pointer.
    const auto openSheet = [&]() -> CallTargetSheet * {
        if (!clickWidget(person, tab->newCallCard(), "the card Новый звонок"))
            return nullptr;
        CallTargetSheet *sheet = nullptr;
        EXPECT_TRUE(processEventsUntil([&] {
            sheet = visibleOne<CallTargetSheet>(window);
            // The sheet can be up before its people are listed, so the wait is for Boris's row and
            // not just for the sheet.
            return sheet && sheet->rowOf(kHistoryRoadBoris) && sheet->rowOf(kHistoryRoadBoris)->isVisible();
        })) << "the sheet does not offer Boris";
        return sheet;
    };

    if (!systemCallMediaAvailable()) {
        // No media here: the sheet is shown and closed, nothing is called.
        CallTargetSheet *sheet = openSheet();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(clickWidget(person, sheet->closeButton(), "the sheet's close button"));
        ASSERT_TRUE(processEventsUntil([&] { return !visibleOne<CallTargetSheet>(window); }));
        // This short walk also ends on the chats tab, like the full one.
        ASSERT_TRUE(clickWidget(person, tabEntry(*shell, QStringLiteral("Чаты")), "the chats entry"));
        return;
    }

    RoadBorisDevice boris;
    ASSERT_TRUE(boris.signIn());
    // Set before the call is made, so the server's answer is in place by the time the call ends
    // and the rating is due.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/call-feedback"), Json{{"shouldShow", true}}));

    // Boris from the card's sheet; he answers on his device; hung up here.
    CallTargetSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    person.shoot(QStringLiteral("61_call_target_sheet"));
    ASSERT_TRUE(clickWidget(person, sheet->rowOf(kHistoryRoadBoris), "Boris in the sheet"));
    ASSERT_TRUE(processEventsUntil([&] { return boris.state().calls().callPhase() == CallPhase::incomingRinging; }, 15000))
        << "the call did not ring at Boris's: " << state.calls().callStatusText().toStdString();
    ASSERT_EQ(runTask(boris.state().calls().acceptIncomingCall()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] {
        return state.calls().callPhase() == CallPhase::connected &&
               boris.state().calls().callPhase() == CallPhase::connected;
    }, 20000)) << "the call did not connect";
    hangUpInWindow(person, window, state, boris.state());
    if (::testing::Test::HasFatalFailure())
        return;

    // The rating asked after it: three stars, sent, thanked, gone.
    CallFeedbackOverlay *feedback = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (feedback = visibleOne<CallFeedbackOverlay>(window)) != nullptr; }, 10000))
        << "no rating was asked";
    // Stars are numbered from one: button 3 gives a rating of 3, and the same 3 is expected in the
    // body the server received.
    ASSERT_TRUE(clickWidget(person, feedback->ratingSelector()->starButton(3), "the third star"));
    EXPECT_TRUE(processEventsUntil([&] { return feedback->ratingSelector()->rating() == 3; }));
    person.shoot(QStringLiteral("62_call_feedback"));
    ASSERT_TRUE(clickWidget(person, feedback->sendButton(), "Отправить"));
    // Thanks are awaited before the overlay's disappearance, so an overlay that closes without
    // thanking fails here.
    ASSERT_TRUE(processEventsUntil([&] { return feedback->showingThanks(); }, 10000)) << "no thanks";
    ASSERT_TRUE(processEventsUntil([&] { return !feedback->isVisible(); }, 10000)) << "the thanks stayed";
    const std::optional<Json> rated = getFromTestServer(QStringLiteral("/__test/call-feedback"));
    ASSERT_TRUE(rated);
    // Exactly one rating: a second record would mean that it was sent twice.
    ASSERT_EQ((*rated)["ratings"].size(), 1u);
    EXPECT_EQ((*rated)["ratings"][0]["body"]["rating"], 3);

    // The call in the history after a pull; called back from its row.
    pullHistory(person, *tab);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(processEventsUntil([&] { return tab->rowIndexes().size() == 1; }, 10000))
        << "the history shows " << tab->rowIndexes().size() << " rows";
    person.shoot(QStringLiteral("63_calls_history"));
    // The rows are painted: the button is a place on the row, pressed there.
    CallRowsView *rows = tab->rowsView();
    // One index serves for the item's data and for its rectangle, so the check and the click
    // concern the same row.
    const int first = tab->rowIndexes().front();
    ASSERT_TRUE(rows->items().at(static_cast<std::size_t>(first)).canCall) << "the row cannot call back";
    // The rectangle is in the view's own coordinates; pointOf turns its centre into the place
    // where the person clicks.
    const QPoint backAt = person.pointOf(rows, rows->callBackRectOf(first).center());
    // Checked on its own so that a covered button is reported as such, and not later as a call
    // that did not ring.
    ASSERT_TRUE(person.reaches(rows, backAt)) << "the call-back button is out of reach";
    person.clickAt(backAt);
    // Boris does not accept this time. The call is hung up while it rings, and the history still
    // has to put it in one row with the answered one.
    ASSERT_TRUE(processEventsUntil([&] { return boris.state().calls().callPhase() == CallPhase::incomingRinging; }, 15000))
        << "the call-back did not ring at Boris's";
    hangUpInWindow(person, window, state, boris.state());
    if (::testing::Test::HasFatalFailure())
        return;

    // Two outgoing calls of today: one row; deleted from its menu.
    pullHistory(person, *tab);
    if (::testing::Test::HasFatalFailure())
        return;
    // The tab rebuilds on a queued notice after the list came: the old row
    // still stands there while the history already holds both calls. The
    // person right-clicks once the row reads "(2)" and stands still.
    ASSERT_TRUE(processEventsUntil([&] { return historyRoadShowsTwoCalls(*tab, state); }, 10000))
        << "the two calls are not one row: " << tab->rowTitles().join(QStringLiteral(", ")).toStdString();
    // The point is worked out again at each look, since a rebuilt list may have moved the row. No
    // point is given while the two calls are not yet one row, which holds back the click.
    ASSERT_TRUE(person.clickWhenSteady(
        rows,
        [&]() -> std::optional<QPoint> {
            if (!historyRoadShowsTwoCalls(*tab, state))
                return std::nullopt;
            return person.pointOf(rows, rows->rowRect(tab->rowIndexes().front()).center());
        },
        "the row of the two calls", Qt::RightButton));
    QAbstractButton *remove = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (remove = historyRoadMenuEntry(window, QStringLiteral("Удалить записи"))) != nullptr; }))
        << "the row's menu did not open; it offers: " << historyRoadMenuLabels(window).join(QStringLiteral(", ")).toStdString()
        << "; the rows read: " << tab->rowTitles().join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(clickWidget(person, remove, "Удалить записи"));
    QAbstractButton *confirm = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (confirm = historyRoadDialogAction(window, QStringLiteral("Удалить"))) != nullptr; }))
        << "no confirmation";
    ASSERT_TRUE(clickWidget(person, confirm, "Удалить"));
    // That row was the only one, so its removal must leave the tab with its empty body.
    ASSERT_TRUE(processEventsUntil([&] { return tab->bodyKind() == QStringLiteral("empty"); }, 10000))
        << "the row stayed";
    const std::optional<Json> log = getFromTestServer(QStringLiteral("/__test/call-history"));
    ASSERT_TRUE(log);
    // One row was deleted on screen, but it stood for two calls, so the server must have been told
    // of both.
    EXPECT_EQ((*log)["deleted"].size(), 2u);

    // Back to the chat list, as the next road expects.
    ASSERT_TRUE(clickWidget(person, tabEntry(*shell, QStringLiteral("Чаты")), "the chats entry"));
}

} // namespace velmina::testing
