// The account's own pages in a signed-in window over the test server: the
// privacy page (what it reads, what it sends and when it drops an answer),
// the saved accounts and their management (switching, the limit, removal)
// and the account centre (its wordings and its load).

#include "ui/signed_in_window_test.h"

#include "l10n/app_lang.h"
#include "models/user.h"
#include "state/session/session_state.h"
#include "state/settings/account_settings.h"
#include "support/test_support.h"
#include "state/posts/posts_api.h"
#include "ui/layout/overlay_host.h"
#include "ui/posts/post_editor_screen.h"
#include "ui/posts/post_editor_session.h"
#include "ui/posts/posts_placeholders.h"
#include "ui/settings/account_center_screen.h"
#include "ui/settings/account_rows.h"
#include "ui/settings/accounts_screen.h"
#include "ui/settings/privacy_settings_screen.h"
#include "ui/auth/login_screen.h"
#include "ui/chat/chat_date_picker.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_switch.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtGui/QWheelEvent>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// Method and path in one string, the form that both requestsTo() and bodiesOf() and the "route" of
// a server fault use to name a request.
const QString kUpdate = QStringLiteral("POST /api/users/update");

// Shared base for the page tests. SetUp leaves Anna signed in, an open window and a snack host.
// The helpers look widgets up afresh on each call, because pages rebuild their rows and a kept
// pointer could be out of date.
class AccountPagesTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        // Moves the pointer to negative coordinates, away from the window, so that a widget under
        // it does not show its hover state in the screenshots.
        QCursor::setPos(-100, -100);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        // The reset comes before the sign-in. Tests below compare request counts with fixed
        // numbers such as 0 or 1, so nothing may be left from the test before.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    // Returns the first match that is visible relative to root, so a page hidden under the current
    // one is passed over. With no name the null string matches every object name, and the search
    // goes by type alone, as in part<LoginScreen>().
    template <typename T = QWidget>
    T *part(const QString &name = {})
    {
        for (T *found : root.findChildren<T *>(name))
            if (found->isVisibleTo(&root))
                return found;
        return nullptr;
    }
    void click(QWidget *widget)
    {
        // The assertion leaves only this helper. A null widget marks the test as failed, but the
        // caller runs on with its next line.
        ASSERT_NE(widget, nullptr);
        // The event goes straight to the given widget, whatever lies over it. A test about
        // covering widgets has to check childAt() as well.
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Finds a dialog's button by its exact label. Null means that no visible dialog offers it,
    // which tests use both to wait for a question and to prove that none was asked.
    QAbstractButton *dialogAction(const QString &label)
    {
        for (VelminaDialogAction *action : root.findChildren<VelminaDialogAction *>())
            if (action->isVisibleTo(&root) && action->text() == label)
                return action;
        return nullptr;
    }
    // Gives an empty string when no snack is up, so one comparison covers both "no snack" and "the
    // wrong text".
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    // Takes four pictures: light and dark, each at 400x820 and 1200x760. For the name
    // "accounts_two" one of them is account_pages_accounts_two_400_dark.
    void shoot(const QString &name)
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                settle();
                saveScreenshot(&root, QStringLiteral("account_pages_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        // Puts back the light theme and the narrow size, since the steps after a picture go on in
        // the same window.
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }
    // A root page under the page the test opens, as the window has one.
    void showOver(QWidget *shown)
    {
        // With this page at the bottom the opened page sits at depth 2. Tests read depth 2 as
        // "still open" and depth 1 as "back at the root".
        auto *home = new QWidget;
        home->setObjectName(QStringLiteral("home"));
        showPage(home, {400, 820});
        // The push is started and not awaited, so the test can work with the page while it is
        // open.
        spawnDetached(withoutResult(navigator->push(shown, QStringLiteral("page"))));
        settle();
    }
    // Picks the privacy part of the update request at a zero-based position and gives a null Json
    // when fewer were sent. Saves made by a seed count too, so after one seed the page's first
    // save is at 1.
    Json privacySent(std::size_t at = 0)
    {
        const std::vector<Json> bodies = bodiesOf(kUpdate);
        return bodies.size() > at ? bodies[at]["settings"]["privacy"] : Json();
    }

    OverlayHost *overlays = nullptr;
};

// ---- privacy

class PrivacyPageTest : public AccountPagesTest {
protected:
    // Opens the page and waits for its refresh to end as well. loaded() can be true earlier, from
    // settings the signed-in user already holds, and the values could then still change under the
    // test.
    PrivacySettingsScreen *open()
    {
        auto *screen = new PrivacySettingsScreen(*state);
        showOver(screen);
        // EXPECT and not ASSERT, because a fatal assertion cannot return from a function that
        // returns a value.
        EXPECT_TRUE(processEventsUntil([&] { return screen->loaded() && !screen->refreshing(); }));
        settle();
        return screen;
    }
    // Writes through the client's own settings call, so it adds one update request to the count.
    // Call it before open(), so that the page reads the seeded values.
    void seed(Json privacy) { ASSERT_EQ(runTask(state->accountSettings().savePrivacySettings(std::move(privacy))), std::nullopt); }
    // Opens the sheet of a visibility key and picks a value once the sheet shows it. The switches,
    // such as readReceipts, have no sheet and are clicked directly.
    void choose(const QString &key, const QString &value)
    {
        click(part(QStringLiteral("privacy-") + key));
        ASSERT_TRUE(processEventsUntil([&] { return part(QStringLiteral("privacy-choice-") + value) != nullptr; }));
        click(part(QStringLiteral("privacy-choice-") + value));
    }
};

// A user with nothing stored sees the defaults, and changing one key sends the whole set, defaults
// included, not only the changed key.
TEST_F(PrivacyPageTest, DefaultsShowAndTheFirstSaveSendsAllThirteenKeysInOrder)
{
    PrivacySettingsScreen *screen = open();
    for (const QString &key : {QStringLiteral("online"), QStringLiteral("stories"), QStringLiteral("bio"), QStringLiteral("avatar"),
                               QStringLiteral("messages"), QStringLiteral("calls"), QStringLiteral("forwards"),
                               QStringLiteral("groupInvites"), QStringLiteral("mentions")})
        EXPECT_EQ(screen->visibilityLabel(key), QStringLiteral("Все")) << key.toStdString();
    // Of the visibility keys checked here the birthday is the one that starts at "nobody"; the
    // nine above start at "everyone".
    EXPECT_EQ(screen->visibilityLabel(QStringLiteral("birthdayVisibility")), QStringLiteral("Никто"));
    EXPECT_EQ(screen->birthdayText(), QStringLiteral("Не указана"));
    EXPECT_EQ(part<VelminaSwitchListTile>(QStringLiteral("privacy-readReceipts"))->control()->value(), true);
    EXPECT_EQ(part<VelminaSwitchListTile>(QStringLiteral("privacy-thoughts"))->control()->value(), true);
    shoot(QStringLiteral("privacy_loaded"));

    // The sheet opens in each theme for its pictures.
    for (const bool dark : {true, false}) {
        theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        settle();
        click(part(QStringLiteral("privacy-calls")));
        ASSERT_TRUE(processEventsUntil([&] { return part(QStringLiteral("privacy-choice-nobody")) != nullptr; }));
        for (const int width : {400, 1200}) {
            resize({width, width == 400 ? 820 : 760});
            settle();
            saveScreenshot(&root, QStringLiteral("account_pages_privacy_sheet_%1_%2").arg(width).arg(dark ? u"dark" : u"light"));
        }
        resize({400, 820});
        // Only the dark sheet is closed. The light one comes last and stays open, because the
        // choice below is made in it.
        if (dark) {
            click(part(QStringLiteral("privacy-sheet-close")));
            ASSERT_TRUE(processEventsUntil([&] { return part(QStringLiteral("privacy-sheet")) == nullptr; }));
        }
    }
    // Looked up after the loop, so it belongs to the sheet that is still open. The value in force
    // has the tick and the highlight, the others have neither mark.
    auto *everyone = part<AccountActionRow>(QStringLiteral("privacy-choice-everyone"));
    EXPECT_TRUE(everyone->highlighted());
    EXPECT_EQ(everyone->end(), AccountActionRow::End::Tick);
    EXPECT_EQ(part<AccountActionRow>(QStringLiteral("privacy-choice-nobody"))->end(), AccountActionRow::End::None);
    click(part(QStringLiteral("privacy-choice-nobody")));
    // Both conditions are needed: savingKey() is also empty before a save begins, so on its own it
    // would not show that the request went out.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->savingKey() && requestsTo(kUpdate) == 1; }));
    settle();

    const Json sent = privacySent();
    QStringList order;
    for (const auto &[key, value] : sent.items())
        order << QString::fromStdString(key);
    // Comparing a list checks the order of the keys and not just which ones are there.
    EXPECT_EQ(order, PrivacySettingsScreen::keys());
    // Only "calls" differs from the defaults. An unset birthday goes out as an empty string and is
    // not left out.
    const Json expected = Json::parse(R"({"online":"everyone","calls":"nobody","messages":"everyone","stories":"everyone",
        "forwards":"everyone","groupInvites":"everyone","mentions":"everyone","bio":"everyone","avatar":"everyone",
        "birthdayDate":"","birthdayVisibility":"nobody","readReceipts":true,"thoughts":true})");
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(screen->visibilityLabel(QStringLiteral("calls")), QStringLiteral("Никто"));
}

// Choosing the value already in force is not a save. Opening the page sends no update either, so
// the count stays at 0.
TEST_F(PrivacyPageTest, TheSameChoiceSendsNothing)
{
    PrivacySettingsScreen *screen = open();
    choose(QStringLiteral("messages"), QStringLiteral("everyone"));
    // Gives a wrongly sent request the time to go out before the count is read.
    settle();
    EXPECT_EQ(requestsTo(kUpdate), 0);
    EXPECT_FALSE(screen->savingKey());
}

TEST_F(PrivacyPageTest, ARefusalKeepsTheOldValueAndSaysSo)
{
    PrivacySettingsScreen *screen = open();
    // The fault is set after the page has loaded and names only the update route, so the save is
    // what fails.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", kUpdate.toStdString()}, {"status", 500}});
    click(part(QStringLiteral("privacy-readReceipts")));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->savingKey() && requestsTo(kUpdate) == 1; }));
    settle();
    EXPECT_EQ(snack(), QStringLiteral("Ошибка сохранения настроек"));
    // The page's value and the switch are checked separately: a switch that flipped on the click
    // and stayed there would show a setting the server refused.
    EXPECT_EQ(screen->value(QStringLiteral("readReceipts")), Json(true));
    EXPECT_EQ(part<VelminaSwitchListTile>(QStringLiteral("privacy-readReceipts"))->control()->value(), true);
}

// Stored values the page does not know are shown by their nearest meaning but kept raw, so saving
// another key does not rewrite them.
TEST_F(PrivacyPageTest, ServerValuesAreReadAsTheyCameAndSentBackUnchanged)
{
    // "strangers" is no known visibility, "false" is a string and not a boolean, and the date
    // lacks its zeros. Each is read in its own way below.
    seed(Json{{"online", "strangers"}, {"readReceipts", "false"}, {"thoughts", false}, {"birthdayDate", "1990-3-5"}});
    PrivacySettingsScreen *screen = open();
    EXPECT_EQ(screen->visibilityLabel(QStringLiteral("online")), QStringLiteral("Все"));
    EXPECT_EQ(screen->value(QStringLiteral("readReceipts")), Json(true)) << "only the boolean false is off";
    // The boolean false does switch a setting off, unlike the string "false" above.
    EXPECT_EQ(screen->value(QStringLiteral("thoughts")), Json(false));
    EXPECT_EQ(screen->birthdayText(), QStringLiteral("05.03.1990"));
    click(part(QStringLiteral("privacy-online")));
    ASSERT_TRUE(processEventsUntil([&] { return part(QStringLiteral("privacy-choice-everyone")) != nullptr; }));
    // The label reads "Все" for an unknown value, yet no row has the tick, since none of the three
    // equals what is stored.
    for (const char *value : {"everyone", "contacts", "nobody"})
        EXPECT_EQ(part<AccountActionRow>(QStringLiteral("privacy-choice-") + QString::fromLatin1(value))->end(),
                  AccountActionRow::End::None)
            << value;
    click(part(QStringLiteral("privacy-sheet-close")));
    // The seed has already sent one update, so this count is also the index of the next body, and
    // privacySent(before) below reads the page's own save.
    const int before = requestsTo(kUpdate);
    choose(QStringLiteral("bio"), QStringLiteral("contacts"));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kUpdate) == before + 1 && !screen->savingKey(); }));
    const Json sent = privacySent(before);
    // The day goes back as "1990-3-5", although the page shows it as 05.03.1990.
    EXPECT_EQ(sent["birthdayDate"], "1990-3-5");
    EXPECT_EQ(sent["online"], "strangers");
    EXPECT_EQ(sent["bio"], "contacts");
}

// birthdayDate() only asks whether the day exists. pickerStart() also wants it between 1900 and
// today, and otherwise starts eighteen years before today.
TEST(PrivacyBirthday, DaysAreCheckedAndThePickerStartsOnARealDay)
{
    // A fixed today makes the fallback a fixed day: 2026-12-20 less eighteen years is 2008-12-20.
    const QDate today(2026, 12, 20);
    struct Case {
        const char *stored;
        std::optional<QDate> day;
        QDate start;
    } cases[] = {
        {"1990-03-05", QDate(1990, 3, 5), QDate(1990, 3, 5)},
        {"1990-3-5", QDate(1990, 3, 5), QDate(1990, 3, 5)},
        {"1990-02-30", std::nullopt, QDate(2008, 12, 20)},
        {"2001-02-29", std::nullopt, QDate(2008, 12, 20)},
        {"2030-01-01", QDate(2030, 1, 1), QDate(2008, 12, 20)}, // in the future
        {"1899-12-31", QDate(1899, 12, 31), QDate(2008, 12, 20)},
        {"1990-03", std::nullopt, QDate(2008, 12, 20)},
        {"a-b-c", std::nullopt, QDate(2008, 12, 20)},
        {"", std::nullopt, QDate(2008, 12, 20)},
    };
    for (const Case &c : cases) {
        // 2030-01-01 and 1899-12-31 are read as real days here and are refused only as a start for
        // the picker. 1990-02-30 does not exist, and 2001 has no 29 February, so both give no day.
        EXPECT_EQ(PrivacySettingsScreen::birthdayDate(QString::fromLatin1(c.stored)), c.day) << c.stored;
        EXPECT_EQ(PrivacySettingsScreen::pickerStart(QString::fromLatin1(c.stored), today), c.start) << c.stored;
    }
}

TEST_F(PrivacyPageTest, TheBirthdayPickerOpensOnARealPastDayAndSavesTheDayItGives)
{
    // A day in the future (by the injected clock) is not one to start on.
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock.nowMicros() / 1000).date();
    // Stored before the page opens, one year ahead of the test clock's today, so the picker has to
    // fall back.
    seed(Json{{"birthdayDate", today.addYears(1).toString(Qt::ISODate).toStdString()}});
    PrivacySettingsScreen *screen = open();
    click(part(QStringLiteral("privacy-birthdayDate")));
    ChatDatePicker *picker = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (picker = part<ChatDatePicker>(QStringLiteral("privacy-birthday-picker"))) != nullptr; }));
    EXPECT_EQ(picker->selected(), today.addYears(-18));
    // The days on offer run from 1 January 1900 up to today. Each bound is tried on its outer
    // side.
    EXPECT_FALSE(picker->offers(today.addDays(1)));
    EXPECT_TRUE(picker->offers(QDate(1900, 1, 1)));
    EXPECT_FALSE(picker->offers(QDate(1899, 12, 31)));
    picker->select(QDate(1990, 3, 5));
    click(picker->confirmButton());
    // Waits for the new value too, because savingKey() is already empty before the save starts.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->savingKey() && screen->value(QStringLiteral("birthdayDate")) == Json("1990-03-05"); }));
    // Index 1, since the seed made update 0. The picked day is sent with its zeros: 1990-03-05.
    EXPECT_EQ(privacySent(1)["birthdayDate"], "1990-03-05");
    EXPECT_EQ(screen->birthdayText(), QStringLiteral("05.03.1990"));
}

TEST_F(PrivacyPageTest, ARefreshThatOutlivesItsLimitShowsTheFailedNotice)
{
    // The signed-in user as a sign-in leaves it: no settings read yet.
    User bare = *state->currentUser();
    // Without stored settings the page has nothing to show until the refresh answers, so loaded()
    // stays false and the rows stay disabled.
    bare.settings.reset();
    state->replaceCurrentUser(User::make(bare));
    // The count is taken relative to this point, so reads of the same route before the page opens
    // do not matter.
    const int before = requestsTo(QStringLiteral("GET /api/auth/me"));
    // The answer is held until the release at the end, which keeps the page in its refresh for as
    // long as the test needs.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "GET /api/auth/me"}, {"afterRoute", true}, {"hold", true}});
    // Built by hand, because open() would wait for a load that cannot end here.
    auto *screen = new PrivacySettingsScreen(*state);
    showOver(screen);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/auth/me")) == before + 1; }));
    EXPECT_TRUE(screen->refreshing());
    EXPECT_FALSE(screen->loaded()) << "the signed-in user held no settings yet";
    EXPECT_EQ(screen->visibilityLabel(QStringLiteral("online")), QStringLiteral("Ещё не загружено"));
    EXPECT_FALSE(part(QStringLiteral("privacy-online"))->isEnabled());
    shoot(QStringLiteral("privacy_not_loaded"));
    // One millisecond past the limit on the test's clock, so the timeout comes without waiting in
    // real time.
    clock.advance(PrivacySettingsScreen::kRefreshLimit + 1ms);
    ASSERT_TRUE(processEventsUntil([&] { return screen->refreshFailed() && !screen->refreshing(); }));
    settle();
    EXPECT_NE(part(QStringLiteral("privacy-refresh-failed")), nullptr);
    // Lets the held request go, so it is not left waiting on the server after the test.
    control.post(QStringLiteral("/__test/release"), Json::object());
}

TEST_F(PrivacyPageTest, AnAccountChangeDuringASaveDropsTheAnswer)
{
    PrivacySettingsScreen *screen = open();
    // Set after open(), so the page loads as usual and only the answer to the save is held.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", kUpdate.toStdString()}, {"afterRoute", true}, {"hold", true}});
    choose(QStringLiteral("avatar"), QStringLiteral("nobody"));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kUpdate) == 1; }));
    settle();
    // savingKey() names the key being saved, not just that a save runs.
    ASSERT_EQ(screen->savingKey(), QStringLiteral("avatar"));
    EXPECT_TRUE(part(QStringLiteral("privacy-saving")));
    // Nothing else is taken while the save runs.
    EXPECT_FALSE(part(QStringLiteral("privacy-bio"))->isEnabled());
    // Called directly because the row is disabled and takes no click. The page itself must refuse
    // a second save, and the count below stays at 1.
    screen->saveSetting(QStringLiteral("bio"), "nobody");
    shoot(QStringLiteral("privacy_saving"));
    settle();
    EXPECT_EQ(requestsTo(kUpdate), 1);

    // The account changes while Anna's answer is still held. The release has to come after this,
    // or the answer would arrive while she is still signed in.
    signIn(kBoris, tokensFor(kBoris));
    settle();
    EXPECT_TRUE(part(QStringLiteral("privacy-account-changed")));
    control.post(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(processEventsUntil([&] { return !screen->savingKey(); }));
    settle();
    // The old value stays, and no snack appears: the dropped answer counts neither as a success
    // nor as a failure for the new account.
    EXPECT_EQ(screen->value(QStringLiteral("avatar")), Json("everyone"));
    EXPECT_EQ(snack(), QString());
    const UserPtr boris = state->currentUser();
    // Boris may have no settings at all, and then an empty object stands in. The contains() check
    // must come first below, because a constant Json cannot be indexed by a key it lacks.
    const Json settings = boris && boris->settings ? *boris->settings : Json::object();
    EXPECT_FALSE(settings.contains("privacy") && settings["privacy"].contains("avatar"))
        << "Anna's answer reached Boris";
}

// ---- saved accounts

class AccountsPageTest : public AccountPagesTest {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp returns only from there. This wrapper stops here as
        // well, before anything uses a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(AccountPagesTest::SetUp());
        // Boris and Anna on this device, Anna current.
        signIn(kBoris, tokensFor(kBoris));
        // The last sign-in decides who is current. Anna was signed in by the base already, and her
        // second sign-in adds no third entry, as the next check shows.
        signIn(kAnna, tokensFor(kAnna));
        ASSERT_EQ(state->session().savedAccounts().size(), 2u);
    }
    // Waits for Boris's tile besides the end of the load, since the tests click the tiles at once.
    AccountsScreen *open()
    {
        auto *screen = new AccountsScreen(*state);
        showOver(screen);
        EXPECT_TRUE(processEventsUntil([&] { return !screen->loading() && tile(kBoris) != nullptr; }));
        settle();
        return screen;
    }
    // Null when the account has no visible tile.
    AccountActionRow *tile(const QString &id) { return part<AccountActionRow>(QStringLiteral("saved-account-") + id); }
    AccountActionRow *addRow() { return part<AccountActionRow>(QStringLiteral("accounts-add")); }
};

// The switch starts inside the click, covers the page and refuses the way back, and ends with the
// accounts page gone and the root on top.
TEST_F(AccountsPageTest, SwitchingFromAnnaToBorisLandsOnTheRoot)
{
    AccountsScreen *screen = open();
    EXPECT_EQ(tile(kAnna)->end(), AccountActionRow::End::Tick);
    EXPECT_EQ(tile(kBoris)->end(), AccountActionRow::End::Arrow);
    EXPECT_EQ(addRow()->subtitle(), QStringLiteral("2 из 5 аккаунтов"));
    shoot(QStringLiteral("accounts_two"));

    // The current account's tile does nothing.
    click(tile(kAnna));
    EXPECT_FALSE(screen->switching());
    EXPECT_EQ(navigator->depth(), 2);

    AccountActionRow *boris = tile(kBoris);
    AccountActionRow *anna = tile(kAnna);
    // Taken before the switch starts, in root's coordinates, so that the same point can be tested
    // once the overlay covers the tile.
    const QPoint annaAt = anna->mapTo(&root, anna->rect().center());
    // A bare mouseClick, because click() also settles and the switch could be over before the
    // overlay is looked at.
    QTest::mouseClick(boris, Qt::LeftButton, {}, boris->rect().center());
    ASSERT_TRUE(screen->switching());
    ASSERT_TRUE(screen->switchOverlay());
    // The overlay takes the press meant for Anna's tile beneath it.
    EXPECT_EQ(root.childAt(annaAt), screen->switchOverlay());
    // The point is mapped into the overlay's own coordinates. The press must start nothing: the
    // switch still has to end at Boris.
    QTest::mouseClick(screen->switchOverlay(), Qt::LeftButton, {}, screen->switchOverlay()->mapFrom(&root, annaAt));
    // Starts as true, so false below proves that maybePop() has both finished and refused.
    bool popped = true;
    // The navigator and the flag are parameters, not captures: the lambda is a temporary, and
    // captures would be gone if the coroutine resumed later, while parameters live in its frame.
    spawnDetached([](Navigator *n, bool &out) -> QCoro::Task<> { out = co_await n->maybePop(); }(navigator, popped));
    EXPECT_FALSE(popped) << "the way back is refused while switching";
    saveScreenshot(&root, QStringLiteral("account_pages_switch_overlay_400_light"));

    // Waits for the account and the depth together, as the two need not change at the same moment.
    ASSERT_TRUE(processEventsUntil([&] { return state->currentUserId() == kBoris && navigator->depth() == 1; }));
    EXPECT_EQ(navigator->top()->objectName(), QStringLiteral("home"));
}

// The posts pages a switch takes away are asked first, as closing the window
// asks them: a new post keeps its draft as Anna's and the switch goes on; an
// unsaved edit of a published post asks, "Продолжить" keeps Anna and the
// edit, "Закрыть" lets the switch go on.
TEST_F(AccountsPageTest, ASwitchAsksThePostsPagesItTakesAway)
{
    const Json seeded = control.post(QStringLiteral("/__test/posts"),
                                     Json{{"userId", kAnna.toStdString()}, {"posts", {{{"text", "Мой пост"}}}}})["posts"][0];
    const QString id = toQString(seeded["id"].get<std::string>());
    // The post is read back as Anna sees it, and the editor is opened with that full form and not
    // with the seeding answer.
    const Json published = control.get(QStringLiteral("/__test/posts/view?id=") + id + QStringLiteral("&userId=") + kAnna)["post"];
    const struct {
        const char *name;
        std::optional<Json> post;
        bool asks;
    } rows[] = {{"a new post", std::nullopt, false}, {"an edit of a published post", published, true}};
    // Built here and not by showOver(), because two pages go over it, the editor and then the
    // accounts page, and both rows of the table share it.
    auto *home = new QWidget;
    home->setObjectName(QStringLiteral("home"));
    showPage(home, {400, 820});
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs Anna as the current user, whatever the row before left behind.
        if (state->currentUserId() != kAnna) {
            ASSERT_EQ(runTask(state->session().switchAccount(kAnna)), std::nullopt);
        }
        // Finds the text field of the editor on top, or null. It waits until the session has
        // stopped restoring, since typing earlier could mix with a draft being put back.
        const auto editorText = [&]() -> QPlainTextEdit * {
            PostEditorScreen *editor = nullptr;
            processEventsUntil([&] {
                // Ends the page transition on each poll, so the wait does not depend on the
                // animation.
                navigator->finishTransition();
                editor = navigator->top() ? navigator->top()->findChild<PostEditorScreen *>() : nullptr;
                return editor && editor->isVisible() && !editor->session().restoring();
            }, 10000);
            return editor ? editor->findChild<QPlainTextEdit *>(QStringLiteral("post-editor-text")) : nullptr;
        };
        spawnDetached(withoutResult(openPostEditorPage(home, PostsApi(*state), {}, {}, row.post)));
        QPlainTextEdit *text = editorText();
        ASSERT_TRUE(text);
        // The expected text is fixed before typing, from whatever the editor holds, so the same
        // steps serve the empty new post and the published one.
        const QString typed = text->toPlainText() + QStringLiteral(" more");
        text->setFocus();
        // Without this the keys would go in where the cursor happens to be, and the text would not
        // match.
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral(" more"));
        ASSERT_EQ(text->toPlainText(), typed);
        auto *screen = new AccountsScreen(*state);
        spawnDetached(withoutResult(navigator->push(screen, QStringLiteral("page"))));
        ASSERT_TRUE(processEventsUntil([&] { return !screen->loading() && tile(kBoris) != nullptr; }));
        settle();
        if (row.asks) {
            click(tile(kBoris));
            ASSERT_TRUE(processEventsUntil([&] { return dialogAction(QStringLiteral("Продолжить")) != nullptr; }))
                << "the edit was not asked";
            // The first answer refuses the switch: Anna stays, and the typed text is still in the
            // editor below. The second click has to ask again, as refusing once settles nothing.
            click(dialogAction(QStringLiteral("Продолжить")));
            EXPECT_FALSE(screen->switching());
            EXPECT_EQ(state->currentUserId(), kAnna);
            EXPECT_EQ(text->toPlainText(), typed);
            click(tile(kBoris));
            ASSERT_TRUE(processEventsUntil([&] { return dialogAction(QStringLiteral("Закрыть")) != nullptr; }));
            click(dialogAction(QStringLiteral("Закрыть")));
        } else {
            click(tile(kBoris));
            // The click has settled, so a question would be up by now.
            EXPECT_EQ(dialogAction(QStringLiteral("Продолжить")), nullptr) << "a draft that can be kept asked";
        }
        // Depth 1 means that the editor and the accounts page are both gone. The longer limit
        // leaves time for keeping the draft.
        ASSERT_TRUE(processEventsUntil([&] { return state->currentUserId() == kBoris && navigator->depth() == 1; }, 10000));
        if (!row.asks) {
            // Back with Anna, her new post holds what she typed.
            ASSERT_EQ(runTask(state->session().switchAccount(kAnna)), std::nullopt);
            // Opened without a post, as the first time, so the text can only come from the kept
            // draft.
            spawnDetached(withoutResult(openPostEditorPage(home, PostsApi(*state), {}, {}, std::nullopt)));
            QPlainTextEdit *again = editorText();
            ASSERT_TRUE(again);
            EXPECT_EQ(again->toPlainText(), typed) << "the draft was not kept as Anna's";
        }
        // Takes the reopened editor away, so the next row starts from the root again.
        navigator->popToFirst();
        settle();
    }
}

TEST_F(AccountsPageTest, ARefusedSwitchShowsItsText)
{
    AccountsScreen *screen = open();
    // A saved entry whose token names another account (after the page's
    // reload from the device, which would drop it).
    AppStateTestAccess::saveAccount(*state, QStringLiteral("6650a1f0c0ffee0000000003"), tokenFor(kBoris));
    // Makes the page rebuild its list from memory, so the new entry gets a tile that can be
    // clicked.
    state->notifyListeners();
    settle();
    click(tile(QStringLiteral("6650a1f0c0ffee0000000003")));
    // Only the presence of a text is checked, not its wording. Anna and the open page must remain.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->switching() && !snack().isEmpty(); }));
    EXPECT_EQ(state->currentUserId(), kAnna);
    EXPECT_EQ(navigator->depth(), 2);
}

// The row for adding counts the saved accounts and is enabled below five. Anna stays signed in
// throughout, even when the device keeps no account.
TEST_F(AccountsPageTest, TheLimitOfFive)
{
    open();
    struct Case {
        int extra; // -1: the device keeps none
        const char *subtitle;
        bool enabled;
    } cases[] = {{-1, "0 из 5 аккаунтов", true}, {5, "5 из 5 аккаунтов", false}};
    for (const Case &c : cases) {
        // Each case starts from an empty list, so five extra accounts make exactly five and not
        // seven.
        AppStateTestAccess::forgetSavedAccounts(*state);
        // With -1 the loop does not run at all. The ids differ, from ...01 to ...05, and share one
        // token, because here only the number of entries matters.
        for (int i = 1; i <= c.extra; ++i)
            AppStateTestAccess::saveAccount(*state, QStringLiteral("ffffffffffffffffffffff0%1").arg(i), tokenFor(kBoris));
        state->notifyListeners();
        settle();
        EXPECT_EQ(addRow()->subtitle(), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(addRow()->isEnabled(), c.enabled) << c.subtitle;
        // With no saved account the list is not shown as an empty frame; it is absent.
        EXPECT_EQ(part(QStringLiteral("accounts-list")) != nullptr, c.extra > 0);
        shoot(QStringLiteral("accounts_%1").arg(c.extra < 0 ? 0 : 5));
    }
}

// The limit is checked again on the click. Two accounts plus three new ones make five, but without
// a notification the row still looks enabled.
TEST_F(AccountsPageTest, TheLimitReachedMeanwhileShowsTheSnackInsteadOfTheSignIn)
{
    open();
    ASSERT_TRUE(addRow()->isEnabled());
    // Three more accounts arrive without the page hearing of them.
    for (int i = 1; i <= 3; ++i)
        AppStateTestAccess::saveAccount(*state, QStringLiteral("ffffffffffffffffffffff0%1").arg(i), tokenFor(kBoris));
    click(addRow());
    EXPECT_EQ(snack(), QStringLiteral("Можно добавить не более 5 аккаунтов"));
    EXPECT_EQ(part<LoginScreen>(), nullptr);
}

// The same sign-in page serves a first sign-in and an added account; addingAccount() tells which
// form it has.
TEST_F(AccountsPageTest, AddingPushesTheSignInPageInItsAddingForm)
{
    open();
    click(addRow());
    ASSERT_TRUE(processEventsUntil([&] { return part<LoginScreen>() != nullptr; }));
    EXPECT_TRUE(part<LoginScreen>()->addingAccount());
}

// Starts with the two saved accounts of its base, Anna current, so one can be removed and one
// still remains.
class ManagementPageTest : public AccountsPageTest {
protected:
    AccountManagementScreen *openManagement()
    {
        auto *screen = new AccountManagementScreen(*state);
        showOver(screen);
        return screen;
    }
    AccountActionRow *removeRow(const QString &id) { return part<AccountActionRow>(QStringLiteral("remove-account-") + id); }
    // Waits for the question before answering it. The label has to match the dialog's button
    // exactly.
    void answer(const QString &label)
    {
        ASSERT_TRUE(processEventsUntil([&] { return dialogAction(label) != nullptr; }));
        click(dialogAction(label));
    }
};

TEST_F(ManagementPageTest, RemovingAnotherAccountKeepsThePageWithTheListUpdated)
{
    AccountManagementScreen *screen = openManagement();
    shoot(QStringLiteral("management"));
    click(removeRow(kBoris));
    // The page is busy from the click on, while the question is still open, not only during the
    // removal itself.
    EXPECT_TRUE(screen->busy());
    answer(QStringLiteral("Отмена"));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    settle();
    // Cancelling removes nothing and gives the rows back, so the same account can be chosen again
    // below.
    EXPECT_EQ(state->session().savedAccounts().size(), 2u);
    EXPECT_TRUE(removeRow(kBoris)->isEnabled());

    click(removeRow(kBoris));
    answer(QStringLiteral("Удалить"));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy() && state->session().savedAccounts().size() == 1; }));
    settle();
    EXPECT_EQ(navigator->depth(), 2);
    // Looked up anew, as the rows are rebuilt after a removal.
    EXPECT_EQ(removeRow(kBoris), nullptr);
    EXPECT_NE(removeRow(kAnna), nullptr);
    EXPECT_EQ(state->currentUserId(), kAnna);
}

// Removing the current account moves to the remaining one, Boris, and closes the page, whereas
// removing another leaves it open.
TEST_F(ManagementPageTest, RemovingTheCurrentAccountReturnsToTheRoot)
{
    openManagement();
    click(removeRow(kAnna));
    answer(QStringLiteral("Удалить"));
    ASSERT_TRUE(processEventsUntil([&] { return state->currentUserId() == kBoris && navigator->depth() == 1; }));
    EXPECT_EQ(state->session().savedAccounts().size(), 1u);
}

TEST_F(ManagementPageTest, AnAccountChangeWhileTheQuestionIsOpenRemovesNothing)
{
    AccountManagementScreen *screen = openManagement();
    click(removeRow(kBoris));
    ASSERT_TRUE(processEventsUntil([&] { return dialogAction(QStringLiteral("Удалить")) != nullptr; }));
    // Switches behind the open question, which was asked while Anna was current. The answer below
    // comes for a state that no longer holds.
    ASSERT_EQ(runTask(state->session().switchAccount(kBoris)), std::nullopt);
    click(dialogAction(QStringLiteral("Удалить")));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    // Both entries are still there: a yes given to the old question removes nothing.
    EXPECT_EQ(state->session().savedAccounts().size(), 2u);
    EXPECT_EQ(state->currentUserId(), kBoris);
}

TEST_F(ManagementPageTest, SigningOutOfAllLeavesNoTokenAndNoAccount)
{
    AccountManagementScreen *screen = openManagement();
    click(part(QStringLiteral("accounts-forget-all")));
    answer(QStringLiteral("Выйти"));
    // Waits for the token to go and for the return to the root together, with a longer limit than
    // the default.
    ASSERT_TRUE(processEventsUntil([&] { return !state->sessionToken() && navigator->depth() == 1; }, 15000));
    EXPECT_TRUE(state->session().savedAccounts().empty());
    EXPECT_TRUE(state->currentUserId().isEmpty());
    (void)screen;
    // With no account the button is disabled.
    auto *again = new AccountManagementScreen(*state);
    spawnDetached(withoutResult(navigator->push(again, QStringLiteral("again"))));
    settle();
    EXPECT_FALSE(part(QStringLiteral("accounts-forget-all"))->isEnabled());
}

// ---- account centre

TEST(AccountCenterWords, NumbersImpactsAndPoints)
{
    using namespace account_center;
    // Strings are trimmed and read as numbers, and halves round away from zero: 2.5 gives 3 and
    // -2.5 gives -3. Text, null and a value too large for a double, such as 1e999, give 0.
    struct Number {
        Json value;
        qint64 read;
    } numbers[] = {{Json(5), 5},      {Json("5"), 5},    {Json(" 7 "), 7},      {Json(2.5), 3},  {Json(-2.5), -3},
                   {Json("x"), 0},    {Json(nullptr), 0}, {Json("1e999"), 0},    {Json("-12.4"), -12}};
    for (const Number &n : numbers)
        EXPECT_EQ(lenientNumber(n.value), n.read) << n.value.dump();
    // A group without impact gets no text at all, while a single event gets a sentence saying that
    // nothing was taken.
    EXPECT_EQ(groupImpactText(0), QString());
    EXPECT_EQ(groupImpactText(21), QStringLiteral("+21 балл"));
    // The group text uses the true minus sign, U+2212, while the event line below uses a plain
    // hyphen.
    EXPECT_EQ(groupImpactText(-12), QStringLiteral("\u221212 баллов"));
    EXPECT_EQ(groupImpactText(-3), QStringLiteral("\u22123 балла"));
    EXPECT_EQ(eventImpactLine(-1), QStringLiteral("-1 балл рейтинга"));
    EXPECT_EQ(eventImpactLine(0), QStringLiteral("Баллы рейтинга не снимались"));
    // A positive change reads like zero here, because the line speaks only of points taken away.
    EXPECT_EQ(eventImpactLine(4), QStringLiteral("Баллы рейтинга не снимались"));
    // The last digit picks the word, except after 11 to 14: 21 and 101 take the form of 1, and 24
    // that of 2, but 11, 14 and 112 take the form of 5.
    for (const auto &[n, word] : std::vector<std::pair<int, const char *>>{
             {1, "балл"}, {21, "балл"}, {101, "балл"}, {2, "балла"}, {24, "балла"}, {0, "баллов"}, {5, "баллов"},
             {11, "баллов"}, {14, "баллов"}, {112, "баллов"}, {25, "баллов"}})
        EXPECT_EQ(pointsWord(n), QString::fromUtf8(word)) << n;
}

TEST(AccountCenterWords, OnlyAFiniteRatingFromZeroToHundredWithAListIsValid)
{
    using namespace account_center;
    // Both ends of the range count as valid. The rating must be a real number, so "80" is refused
    // here although lenientNumber() would read it, and the violations must be an array.
    struct Case {
        const char *answer;
        bool valid;
    } cases[] = {{R"({"rating":0,"violations":[]})", true},     {R"({"rating":100,"violations":[]})", true},
                 {R"({"rating":99.5,"violations":[]})", true},  {R"({"rating":100.1,"violations":[]})", false},
                 {R"({"rating":-1,"violations":[]})", false},   {R"({"rating":"80","violations":[]})", false},
                 {R"({"violations":[]})", false},               {R"({"rating":80,"violations":{}})", false},
                 {R"({"rating":80})", false},                   {R"([])", false}};
    for (const Case &c : cases)
        EXPECT_EQ(isValidAnswer(Json::parse(c.answer)), c.valid) << c.answer;
}

TEST(AccountCenterWords, MeasuresHeadlinesCountsAndDates)
{
    using namespace account_center;
    // The text has no zone, so it is read as local time. It is written and shown as local time
    // too, and the result does not depend on the machine's zone.
    const QDateTime when = QDateTime::fromString(QStringLiteral("2026-03-05T14:07:00"), Qt::ISODate);
    // Without a level or an end date those parts are left out and only the name of the measure
    // remains.
    EXPECT_EQ(measureOf(Json{{"action", "security_ban"}}, QStringLiteral("ru")), QStringLiteral("Временное ограничение"));
    const Json ban{{"action", "security_ban"}, {"restrictionLevel", "2"}, {"restrictionExpiresAt", when.toString(Qt::ISODate).toStdString()}};
    EXPECT_EQ(measureOf(ban, QStringLiteral("ru")), QStringLiteral("Временное ограничение, уровень 2, до 5 марта, 14:07"));
    EXPECT_EQ(measureOf(ban, QStringLiteral("en")), QStringLiteral("Временное ограничение, уровень 2, до 5 March, 14:07"))
        << "the months follow the language; the texts are the translator's";
    EXPECT_EQ(formatDate(when, true, QStringLiteral("en")), QStringLiteral("5 March 2026, 14:07"));
    EXPECT_EQ(formatDate(when, true, QStringLiteral("ru")), QStringLiteral("5 марта 2026, 14:07"));
    EXPECT_EQ(headlineOf(Json{{"action", "rate_limited"}, {"eventType", "sticker"}}),
              QStringLiteral("Причина: слишком частое действие — отправка стикеров."));
    // An unknown event type falls back to the general sentence for the same action; an unknown
    // action has its own fallback below.
    EXPECT_EQ(headlineOf(Json{{"action", "rate_limited"}, {"eventType", "unknown"}}),
              QStringLiteral("Причина: действия выполнялись слишком быстро."));
    EXPECT_EQ(headlineOf(Json{{"action", "confirmed_message_report"}, {"reason", "fraud"}}), QStringLiteral("Причина: мошенничество"));
    // A reason that is no known code is shown as it came, markup included. The widget has to show
    // it as plain text, which the page test checks.
    EXPECT_EQ(headlineOf(Json{{"action", "confirmed_posts_violation"}, {"reason", "<b>Спам</b>"}}), QStringLiteral("<b>Спам</b>"));
    EXPECT_EQ(headlineOf(Json{{"action", "new_kind"}}), QStringLiteral("Причина: система обнаружила подозрительную активность."));
    // A group without a count stands for one case.
    EXPECT_EQ(groupCount(Json{{"type", "rate_limit"}}), 1);
    EXPECT_EQ(groupCount(Json{{"count", "4"}}), 4);
    EXPECT_EQ(groupImpact(Json{{"ratingImpact", "5"}}), 5);
    // With no ratingImpact of its own the group adds up its events, and numbers in strings count
    // too: -2 and "-3" give -5.
    EXPECT_EQ(groupImpact(Json{{"details", Json::array({Json{{"ratingDelta", -2}}, Json{{"ratingDelta", "-3"}}})}}), -5);
    EXPECT_EQ(groupTitle(QStringLiteral("other")), QStringLiteral("Подозрительная активность"));
    EXPECT_FALSE(parseDate(Json("yesterday")));
}

class AccountCenterPageTest : public AccountPagesTest {
protected:
    // Sets the answer the server will give for Anna. It must run before open(), which starts the
    // load at once.
    void seed(Json body)
    {
        body["userId"] = kAnna.toStdString();
        control.post(QStringLiteral("/__test/account-center"), body);
    }
    // Does not wait for the load, so tests can also look at the page while an answer is held.
    AccountCenterScreen *open()
    {
        auto *screen = new AccountCenterScreen(*state);
        showOver(screen);
        return screen;
    }
};

TEST_F(AccountCenterPageTest, GroupsExpandIntoTheirEvents)
{
    // The first group has no ratingImpact and the second no count, so the page has to derive both.
    seed(Json::parse(R"({"rating": 71.5, "ratingRecoversAt": "2026-12-27T10:00:00Z", "violations": [
        {"type": "message_reports", "count": 2, "details": [
            {"action": "confirmed_message_report", "reason": "spam", "ratingDelta": -12,
             "occurredAt": "2026-12-10T09:30:00Z", "messagePreview": "  <i>купите</i>  "},
            {"action": "security_ban", "eventType": "message", "ratingDelta": 0}]},
        {"type": "rate_limit", "ratingImpact": "5"}]})"));
    AccountCenterScreen *screen = open();
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
    settle();
    ASSERT_FALSE(screen->errorText());
    // The rating is rounded for display: 71.5 becomes 72.
    EXPECT_EQ(part<QLabel>(QStringLiteral("account-center-rating-value"))->text(), QStringLiteral("Рейтинг аккаунта: 72%"));
    EXPECT_TRUE(part(QStringLiteral("account-center-recovers")));
    // The name joins the type and the position in the list, so two groups of one type would still
    // differ.
    QWidget *reports = part(QStringLiteral("violation-message_reports-0"));
    ASSERT_TRUE(reports);
    // The sum of the two events, -12 and 0.
    EXPECT_EQ(reports->findChild<QLabel *>(QStringLiteral("violation-impact"))->text(), QStringLiteral("\u221212 баллов"));
    EXPECT_EQ(part(QStringLiteral("violation-rate_limit-1"))->findChild<QLabel *>(QStringLiteral("violation-count"))->text(),
              QStringLiteral("Случаев: 1"));
    // The events are not built until the group is opened, so none may be found here, not even a
    // hidden one.
    EXPECT_TRUE(root.findChildren<QWidget *>(QStringLiteral("violation-event")).isEmpty());
    click(reports->findChild<QWidget *>(QStringLiteral("violation-head")));
    ASSERT_TRUE(processEventsUntil([&] { return root.findChildren<QWidget *>(QStringLiteral("violation-event")).size() == 2; }));
    settle();
    bool preview = false;
    for (QLabel *label : root.findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Сообщение: «<i>купите</i>»")) {
            preview = true;
            // As rich text the label would swallow the tags and show italics. Plain text shows
            // them as the sender typed them, without the outer spaces.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    EXPECT_TRUE(preview) << "the trimmed preview, as plain text";
    shoot(QStringLiteral("centre_expanded"));
}

TEST_F(AccountCenterPageTest, EmptyAndFailedAnswers)
{
    // Nothing is seeded, so the server's own answer is used: a valid one with no violations.
    AccountCenterScreen *screen = open();
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
    settle();
    EXPECT_TRUE(part(QStringLiteral("violation-empty")));
    shoot(QStringLiteral("centre_empty"));
    // Removes the first page before open() shows a second one; screen is not used again until
    // open() gives it a new value.
    delete page;
    settle();

    // 101 is over the limit of 100, and the list of violations is absent. Either is enough to make
    // the answer invalid, and the page shows its error.
    seed(Json{{"rating", 101}});
    screen = open();
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
    settle();
    EXPECT_EQ(screen->errorText(), QStringLiteral("Не удалось загрузить состояние аккаунта"));
    EXPECT_TRUE(part(QStringLiteral("account-center-failed")));
    shoot(QStringLiteral("centre_failed"));
}

TEST_F(AccountCenterPageTest, APullAtTheTopReloadsOnceAtATime)
{
    AccountCenterScreen *screen = open();
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
    settle();
    const QString route = QStringLiteral("GET /api/account-center");
    // The load on opening is request 1, so the pull below has to make request 2.
    ASSERT_EQ(requestsTo(route), 1);
    // Set only after the first load, so the reload is what stays in progress.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", route.toStdString()}, {"afterRoute", true}, {"hold", true}});
    QWidget *viewport = screen->findChild<QScrollArea *>()->viewport();
    const auto pull = [&] {
        // 240 is two wheel notches upwards. The list is already at its top and cannot scroll, so
        // the page takes it as a pull.
        QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        settle();
    };
    pull();
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(route) == 2; }));
    EXPECT_TRUE(screen->isRefreshing());
    pull();
    // Also called directly, so the limit of one load at a time is shown for the method as well as
    // for the wheel.
    screen->startRefresh();
    settle();
    EXPECT_EQ(requestsTo(route), 2) << "a pull while a load runs is ignored";
    control.post(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(processEventsUntil([&] { return !screen->isRefreshing(); }));
}

TEST_F(AccountCenterPageTest, ASwitchDuringTheLoadFails)
{
    // Both accounts have to be saved for the switch to Boris below; Anna signs in last and is
    // current again.
    signIn(kBoris, tokensFor(kBoris));
    signIn(kAnna, tokensFor(kAnna));
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "GET /api/account-center"}, {"afterRoute", true}, {"hold", true}});
    AccountCenterScreen *screen = open();
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/account-center")) == 1; }));
    // The answer to Anna's load is still held here, so it arrives when Boris is already current.
    ASSERT_EQ(runTask(state->session().switchAccount(kBoris)), std::nullopt);
    control.post(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
    // The answer itself would be a valid one, as in the empty case above. The error comes from the
    // account change alone, and the page does not show one account's state to the other.
    EXPECT_EQ(screen->errorText(), QStringLiteral("Не удалось загрузить состояние аккаунта"));
}

} // namespace
} // namespace velmina::testing
