// The verified phone row against the test server: shown and copied for the
// viewer it was fetched for, never asked for a blocked user, gone at once in
// the background or after a switch of account (an answer still on its way
// included), no number but a Russian mobile one, and the refresh every 30 s
// only in front and on top.

#include "ui/signed_in_window_test.h"

#include "platform/app_lifecycle.h"
#include "state/contacts/contacts_state.h"
#include "state/session/session_state.h"
#include "support/test_support.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/chat_info/profile_screen.h"
#include "ui/auth/sign_in_window.h"
#include "ui/chat_info/verified_phone_tile.h"
#include "ui/layout/overlay_host.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// What the test server answers for Boris. It has the one shape the tile shows: "+79" and nine more
// digits.
const QString kBorisNumber = QStringLiteral("+79004445566");
const QString kDmitry = QStringLiteral("6650a1f0c0ffee0000000003");

// The clock and the lifecycle move only when a test moves them, while lookups really travel to the
// test server. So a refresh interval passes at once, but an answer has to be waited for with
// answered().
class VerifiedPhoneTileTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and gtest then skips the test's body.
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        // The server is shared between tests, so its store is reset before the sign-in; a block
        // made by one test would otherwise reach the next.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    // The same text names the route for a fault and for counting requests, so the two cannot drift
    // apart.
    QString route(const QString &userId) const { return QStringLiteral("GET /api/users/") + userId + QStringLiteral("/phone"); }
    // The tile for the user on a page of its own.
    VerifiedPhoneTile *open(const QString &userId)
    {
        // The copy goes into a list instead of the system clipboard, which other programs could
        // change.
        tile = new VerifiedPhoneTile(
            {.state = *state, .lifecycle = &lifecycle, .copyText = [this](const QString &text) { copied.push_back(text); }},
            userId);
        showPage(pageAround(tile), {400, 300});
        return tile;
    }
    // Counts from the tile's creation, not from the last call: after one refresh the number to
    // wait for is 2.
    bool answered(int lookups) const
    {
        return processEventsUntil([&] { return tile->answeredLookups() >= lookups; }, 20000);
    }
    // Keeps back the answer to a lookup until it is released, so a test can change the lifecycle
    // or the account while the answer is under way. Call it before the step that sets off the
    // lookup.
    void hold(const QString &userId)
    {
        control.post(QStringLiteral("/__test/fault"),
                     Json{{"route", toStd(route(userId))}, {"afterRoute", true}, {"hold", true}});
    }
    bool release() { return control.releaseWhenHeld(); }

    ManualAppLifecycle lifecycle;
    OverlayHost *overlays = nullptr;
    // Turns null when the widget is deleted, so a tile that went with its page is not touched
    // again.
    QPointer<VerifiedPhoneTile> tile;
    std::vector<QString> copied;
};

TEST_F(VerifiedPhoneTileTest, TheNumberShowsForItsViewerAndATapCopiesIt)
{
    open(kBoris);
    EXPECT_FALSE(tile->isVisible()) << "shown before the answer";
    ASSERT_TRUE(answered(1));
    settle();
    EXPECT_EQ(tile->number(), kBorisNumber);
    EXPECT_TRUE(tile->isVisible());
    EXPECT_EQ(tile->findChild<QLabel *>(QStringLiteral("verified-phone-number"))->text(), kBorisNumber);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    settle();
    // Comparing the whole list also proves that one tap copies once.
    EXPECT_EQ(copied, std::vector<QString>{kBorisNumber});
    ASSERT_NE(overlays->currentSnack(), nullptr);
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Номер скопирован"));
}

TEST_F(VerifiedPhoneTileTest, ABlockedUsersTileAsksNothing)
{
    // The block has to be in the client's state before the tile opens, since the tile asks as soon
    // as it is opened for a user who is not blocked.
    ASSERT_EQ(runTask(state->contacts().blockUser(kBoris)), std::nullopt);
    ASSERT_TRUE(state->contacts().isBlocked(kBoris));
    open(kBoris);
    // A full interval passes so that the timer's lookup is ruled out as well as the opening one.
    clock.advance(VerifiedPhoneTile::kRefreshEvery);
    settle();
    EXPECT_EQ(tile->lookups(), 0);
    EXPECT_EQ(requestsTo(route(kBoris)), 0);
    EXPECT_FALSE(tile->isVisible());
}

TEST_F(VerifiedPhoneTileTest, TheBackgroundClearsTheNumberAtOnceAndDropsTheAnswerOnItsWay)
{
    open(kBoris);
    ASSERT_TRUE(answered(1));
    ASSERT_TRUE(tile->showsNumber());
    // There is no settle() before the next two checks: the number must be gone by the time set()
    // returns. Being inactive is enough, the app need not be hidden.
    lifecycle.set(LifecycleState::inactive);
    EXPECT_FALSE(tile->showsNumber());
    EXPECT_FALSE(tile->isVisible());
    // In the background the timer asks nothing.
    clock.advance(VerifiedPhoneTile::kRefreshEvery);
    settle();
    EXPECT_EQ(tile->lookups(), 1);
    // Back in front it asks again; gone again before the answer, it stays
    // hidden when the answer comes.
    hold(kBoris);
    lifecycle.set(LifecycleState::resumed);
    // Coming back asks within the call itself, without waiting for the timer.
    EXPECT_EQ(tile->lookups(), 2);
    // The request must have reached the server before the app is hidden, or the release below
    // might find no held answer. Two are expected: the opening lookup and this one.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(route(kBoris)) == 2; })) << "the lookup never reached the server";
    lifecycle.set(LifecycleState::hidden);
    control.post(QStringLiteral("/__test/release"));
    // A dropped answer still counts as answered, which is how the test knows that it arrived and
    // had its chance to show.
    ASSERT_TRUE(answered(2));
    settle();
    EXPECT_FALSE(tile->showsNumber()) << "a background answer brought the number back";
    lifecycle.set(LifecycleState::resumed);
    // The number returns through a third lookup, not from the answer that was dropped.
    ASSERT_TRUE(answered(3));
    settle();
    EXPECT_TRUE(tile->isVisible());
}

TEST_F(VerifiedPhoneTileTest, AnotherViewerHidesTheNumberUntilItsOwnLookupAnswers)
{
    open(kBoris);
    ASSERT_TRUE(answered(1));
    ASSERT_TRUE(tile->isVisible());
    hold(kBoris);
    // The tile stays open and asks for the new viewer by itself. That answer is already on hold,
    // so the checks below see the time between the two viewers.
    signIn(kDmitry, tokensFor(kDmitry));
    settle();
    EXPECT_FALSE(tile->isVisible()) << "Anna's view of the number stayed for Dmitry";
    EXPECT_EQ(tile->number(), std::nullopt);
    ASSERT_TRUE(release());
    ASSERT_TRUE(answered(2));
    settle();
    EXPECT_TRUE(tile->isVisible());
    // One request for each viewer: the switch asks once, not repeatedly.
    EXPECT_EQ(requestsTo(route(kBoris)), 2);
}

TEST_F(VerifiedPhoneTileTest, OnlyARussianMobileNumberIsShown)
{
    // In turn: a Russian number without the mobile 9 after "+7", a mobile one without its plus, a
    // foreign one, and one with nine digits after "+7" where ten are needed.
    for (const char *number : {"+78435550102", "79004445566", "+447700900123", "+7900444556"}) {
        control.post(QStringLiteral("/__test/fault"),
                     Json{{"route", toStd(route(kBoris))}, {"status", 200}, {"body", {{"number", number}}}});
        open(kBoris);
        // The tile is hidden before its answer as well, so without this wait the checks below
        // would pass without testing the number.
        ASSERT_TRUE(answered(1)) << number;
        settle();
        EXPECT_EQ(tile->number(), std::nullopt) << number;
        EXPECT_FALSE(tile->isVisible()) << number;
        // Removes this round's tile so that it makes no lookups during the next.
        delete tile.data();
    }
}

TEST_F(VerifiedPhoneTileTest, TheTimerAsksAgainOnlyWhileThePageIsOnTop)
{
    open(kBoris);
    ASSERT_TRUE(answered(1));
    clock.advance(VerifiedPhoneTile::kRefreshEvery);
    ASSERT_TRUE(answered(2));
    auto *cover = new QWidget;
    // Runs detached so that the test can go on while the cover is up; it is popped by hand below.
    spawnDetached(withoutResult(navigator->push(cover, QStringLiteral("cover"))));
    navigator->finishTransition();
    settle();
    clock.advance(VerifiedPhoneTile::kRefreshEvery);
    settle();
    // The app is still in front here, so the cover alone must have stopped the timer's lookup.
    EXPECT_EQ(tile->lookups(), 2) << "a covered page's tile asked";
    navigator->pop();
    navigator->finishTransition();
    settle();
    clock.advance(VerifiedPhoneTile::kRefreshEvery);
    // Three, not four: neither the uncovering nor the interval that passed under the cover adds a
    // lookup of its own.
    EXPECT_EQ(tile->lookups(), 3);
    ASSERT_TRUE(answered(3));
    EXPECT_TRUE(tile->showsNumber());
}

TEST_F(VerifiedPhoneTileTest, APrivateChatsInfoPageShowsThePeersRowAndAGroupsNone)
{
    const QString chatId = QStringLiteral("6650a1f0c0ffee00000000d1");
    const QString groupId = QStringLiteral("6650a1f0c0ffee00000000d2");
    const Json anna{{"_id", toStd(kAnna)}, {"username", "Анна"}};
    const Json boris{{"_id", toStd(kBoris)}, {"username", "Борис"}};
    // Both chats list the same two participants, so only "type" can decide whether there is a row.
    for (const auto &[id, type] : {std::pair{chatId, "private"}, std::pair{groupId, "group"}})
        control.post(QStringLiteral("/__test/fault"),
                     Json{{"route", toStd(QStringLiteral("GET /api/chats/") + id + QStringLiteral("/info"))},
                          {"status", 200},
                          {"body", {{"_id", toStd(id)}, {"type", type}, {"name", "Чат"}, {"participants", Json::array({anna, boris})}}},
                          {"times", -1}});
    auto *info = new ChatInfoScreen({.state = *state}, chatId, QStringLiteral("Борис"));
    showPage(info, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] {
        // Looked up afresh on each pass, because the row does not exist until the chat's info has
        // arrived.
        auto *row = info->findChild<VerifiedPhoneTile *>();
        return row && row->isVisible();
    }, 20000)) << "no phone row on the private chat's page";
    // The peer is the participant who is not the viewer: Anna is signed in, so the row is for
    // Boris.
    EXPECT_EQ(info->findChild<VerifiedPhoneTile *>()->userId(), kBoris);
    auto *group = new ChatInfoScreen({.state = *state}, groupId, QStringLiteral("Чат"));
    showPage(group, {400, 820});
    // A missing row proves nothing while the page is loading, so the load has to end first.
    ASSERT_TRUE(processEventsUntil([&] { return !group->isLoading(); }, 20000));
    settle();
    EXPECT_EQ(group->findChild<VerifiedPhoneTile *>(), nullptr);
}

TEST_F(VerifiedPhoneTileTest, WithoutALifecycleGivenTheWindowsIsFollowed)
{
    lifecycle.set(LifecycleState::hidden);
    new SignInWindow({.lifecycle = &lifecycle}, &root);
    // Built here and not through open(), which would hand the tile a lifecycle. Without one it has
    // to find the lifecycle of the sign-in window.
    tile = new VerifiedPhoneTile({.state = *state}, kBoris);
    showPage(pageAround(tile), {400, 300});
    tile->syncShown();
    clock.advance(VerifiedPhoneTile::kRefreshEvery);
    settle();
    EXPECT_EQ(tile->lookups(), 1) << "a tile in a hidden window asked again";
    EXPECT_FALSE(tile->showsNumber());
    lifecycle.set(LifecycleState::resumed);
    // Waits for two answers in all: the one to the lookup made before and the one to the lookup
    // that coming to the front sets off.
    ASSERT_TRUE(answered(2));
    settle();
    EXPECT_TRUE(tile->isVisible());
}

TEST_F(VerifiedPhoneTileTest, TheProfileOfAnotherUserShowsTheRow)
{
    auto *profile = new ProfileScreen({.state = *state, .copyText = [this](const QString &text) { copied.push_back(text); }},
                                      kBoris);
    showPage(profile, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] {
        auto *row = profile->findChild<VerifiedPhoneTile *>();
        return row && row->isVisible();
    }, 20000));
    for (const bool dark : {false, true}) {
        theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        for (const int width : {400, 1200}) {
            resize({width, width == 400 ? 820 : 760});
            saveScreenshot(&root, QStringLiteral("verified_phone_tile_%1_%2").arg(width).arg(dark ? u"dark" : u"light"));
        }
    }
    theme->setThemeKey(QStringLiteral("light"));
    resize({400, 820});
    // The page's rebuilds (a contact added) keep the row and its number.
    QPointer<VerifiedPhoneTile> row = profile->findChild<VerifiedPhoneTile *>();
    // Both counts are taken before the click, so that only what the added contact causes is
    // measured.
    const int lookups = row->lookups();
    const int rebuilds = profile->rebuilds();
    auto *contact = profile->findChild<QWidget *>(QStringLiteral("profile-contact"));
    ASSERT_NE(contact, nullptr);
    QTest::mouseClick(contact, Qt::LeftButton, {}, contact->rect().center());
    // The snack is the sign that adding the contact has finished.
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; }, 20000));
    settle();
    EXPECT_GE(profile->rebuilds(), rebuilds + 2);
    // The pointer would be null had a rebuild replaced the row with a new one, so this checks that
    // the same widget lived through them.
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isVisible());
    // The clock has not moved since the count was taken, so another lookup could only come from
    // the rebuilds.
    EXPECT_EQ(row->lookups(), lookups);
}

} // namespace
} // namespace velmina::testing
