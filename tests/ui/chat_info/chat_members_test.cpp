// The members page, the administration card and the edit sheets: the role
// table and its menu, the first load's limit and the pages after it, the
// server search while the list is partial, the add dialog, join requests,
// slow mode, the admin log's entry, what the edit sheets send, and their
// pictures; a member's profile opens their posts profile with the app's
// posts tools.

#include "ui/signed_in_window_test.h"

#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "support/generated_audio_devices.h"
#include "support/test_support.h"
#include "ui/auth/auth_input.h"
#include "ui/chat_info/admin_log_sheet.h"
#include "ui/chat_info/chat_edit_sheets.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/chat_info/chat_info_tiles.h"
#include "ui/chat_info/chat_members_rules.h"
#include "ui/chat_info/chat_members_screen.h"
#include "ui/chat_info/chat_settings_screen.h"
#include "ui/chat_info/profile_screen.h"
#include "services/webrtc_service.h"
#include "state/settings/appearance_settings.h"
#include "ui/composer/media_pickers.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace velmina::testing {
namespace {

// Checks the group administration pages against a scripted test server. The rule functions come
// first, on plain JSON and without a window; after them whole pages are built and driven by
// clicks. A page test scripts the server with answer() or hold(), opens a page and waits for its
// load, acts, and then reads what was sent through requests() or bodiesOf(). Scripted answers have
// to be set before the page opens, because the first load already uses them. Delays such as the
// search's rest and the night theme's hours run on a clock the tests move by hand.
const QString kOwner = QStringLiteral("u-owner");
const QString kAdmin = QStringLiteral("u-admin");
const QString kPlain = QStringLiteral("u-plain");
// The group that most page tests open. Where no answer is scripted, the tests count on the
// server's own copy of it: four members, Anna as the owner and Boris as a plain member.
const QString kMembersTeam = QStringLiteral("6650a1f0c0ffee00000000c3");
const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");

// The two fields the rules and rows need: "_id" identifies the member when pages are merged, and
// "username" is the name that the search compares.
Json member(const QString &id, const QString &name)
{
    return Json{{"_id", id.toStdString()}, {"username", name.toStdString()}};
}

// ---- the rules --------------------------------------------------------------------------

TEST(ChatMembersRules, TheRoleTableGivesMenusOnlyWhereTheViewerMayAct)
{
    // The owner comes as an object here and as a bare id string in the second half of the test.
    // chatRolesOf() has to read both shapes.
    const Json chat{{"owner", Json{{"_id", kOwner.toStdString()}}}, {"admins", Json::array({kAdmin.toStdString()})}};
    const ChatRoles roles = chatRolesOf(chat);
    struct Case {
        QString me, member;
        QStringList values;
    };
    // The order counts as well as the content: the promotion test reads the first value of Boris's
    // menu to learn whether he has become an admin.
    const QStringList promote{QStringLiteral("promote"), QStringLiteral("remove")};
    const QStringList demote{QStringLiteral("demote"), QStringLiteral("remove")};
    // The own-row rule goes before the roles. The owner and the admin both manage the chat, yet
    // neither gets a menu on their own row, while both may promote or remove a plain member.
    const std::vector<Case> cases{
        {kOwner, kOwner, {}},   // the viewer's own row
        {kAdmin, kOwner, {}},   // the owner's row, for an admin viewer
        {kOwner, kAdmin, demote},
        {kAdmin, kAdmin, {}},
        {kOwner, kPlain, promote},
        {kAdmin, kPlain, promote},
        {kOwner, QString(), {}}, // no id
        {kPlain, kAdmin, {}},    // the viewer does not manage
        {QString(), kPlain, {}},
    };
    // The cases share one expectation, so the message names viewer and member; without it a
    // failure would not tell which pair broke.
    for (const Case &c : cases)
        EXPECT_EQ(memberMenuValues(roles, c.me, c.member), c.values) << c.me.toStdString() << " → " << c.member.toStdString();
    EXPECT_EQ(memberRoleChip(roles, kOwner), u"владелец");
    EXPECT_EQ(memberRoleChip(roles, kAdmin), u"админ");
    EXPECT_EQ(memberRoleChip(roles, kPlain), QString());

    // "admins" that is not a list: only the owner manages, and only the
    // owner's row carries a chip.
    const ChatRoles ownerOnly = chatRolesOf(Json{{"owner", kOwner.toStdString()}, {"admins", kAdmin.toStdString()}});
    // A bare string under "admins" is not read as a list of one, so the same id that managed the
    // chat above has no rights, no chip and no menus here.
    EXPECT_TRUE(ownerOnly.manages(kOwner));
    EXPECT_FALSE(ownerOnly.manages(kAdmin));
    EXPECT_EQ(memberRoleChip(ownerOnly, kAdmin), QString());
    EXPECT_EQ(memberMenuValues(ownerOnly, kAdmin, kPlain), QStringList());
}

Json chatWithMembers(int count, int from = 0)
{
    // Ids and names count up from "from": a count of 3 from 2 gives m2, m3 and m4. Two calls with
    // overlapping ranges therefore share members, which the merge tests use.
    Json list = Json::array();
    for (int i = from; i < from + count; ++i)
        list.push_back(member(QStringLiteral("m%1").arg(i), QStringLiteral("Member %1").arg(i)));
    return Json{{"participants", list}};
}

TEST(ChatMembersRules, PartialListsAndMergedPages)
{
    // A list is partial only when both signs agree: it fills the first load's limit of 1000 and
    // the chat counts more members than that. With 999 entries the limit was not reached, so the
    // list is taken as whole although the count says 1500.
    EXPECT_FALSE(membersListPartial(chatWithMembers(1000), 1000));
    EXPECT_TRUE(membersListPartial(chatWithMembers(1000), 1500));
    EXPECT_FALSE(membersListPartial(chatWithMembers(999), 1500));
    const Json chat = chatWithMembers(3);
    // Only the new ones, once each, in page order.
    const Json page = chatWithMembers(3, 2)["participants"];
    // The chat holds m0 to m2 and the page m2 to m4, with m4 then added once more. So m2 repeats a
    // known member and m4 repeats within the page; m3 and m4 are added once each, giving five ids.
    std::vector<Json> members(page.begin(), page.end());
    members.push_back(members.back());
    const std::optional<Json> merged = mergeChatMembers(chat, members);
    ASSERT_TRUE(merged);
    QStringList ids;
    for (const Json &m : (*merged)["participants"])
        ids << idToString(m["_id"]);
    EXPECT_EQ(ids, (QStringList{"m0", "m1", "m2", "m3", "m4"}));
    // m0 and m1 are both known already. The merge then returns no value instead of an equal chat,
    // so a caller can tell that nothing was added.
    const Json repeated = chatWithMembers(2)["participants"];
    EXPECT_FALSE(mergeChatMembers(chat, std::vector<Json>(repeated.begin(), repeated.end())));
}

TEST(ChatMembersRules, AddValuesSlowModeAndJoinRequestLines)
{
    // Blanks and one leading sign are taken off. A sign with nothing after it leaves an empty
    // value, " # 42 " leaves "42", and "@@boris" keeps its second sign because only one is
    // removed.
    EXPECT_EQ(addParticipantValue(QStringLiteral("  @ ")), QString());
    EXPECT_EQ(addParticipantValue(QStringLiteral(" # 42 ")), u"42");
    EXPECT_EQ(addParticipantValue(QStringLiteral("@@boris")), u"@boris");
    struct Delay {
        Json mode;
        int seconds;
    };
    // Only a number that equals 300 is kept, written as an integer or as 300.0. A delay of 60, the
    // string "300" and a missing object all fall back to 30, so the result is one of the two
    // choices the page offers.
    for (const Delay &d : std::vector<Delay>{{Json{{"delay", 60}}, 30}, {Json{{"delay", 300}}, 300}, {Json{{"delay", 300.0}}, 300},
                                             {Json{{"delay", "300"}}, 30}, {Json(), 30}})
        EXPECT_EQ(slowModeDelayOf(Json{{"slowMode", d.mode}}), d.seconds) << d.mode.dump();
    // The name is trimmed and given its "@", and the numeric id is shown in preference to "_id".
    // Without a name or a numeric id the line falls back to the plain user id.
    EXPECT_EQ(joinRequestRowOf(Json{{"user", Json{{"_id", "u1"}, {"username", " vera "}, {"numericId", 12}}}}).secondLine(),
              u"@vera · ID 12");
    EXPECT_EQ(joinRequestRowOf(Json{{"requester", "u2"}}).secondLine(), u"ID u2");
    // The user may stand under "user", "requester" or "userId". A request with none of them gives
    // an empty id and not an error.
    EXPECT_EQ(joinRequestRowOf(Json{{"userId", "u3"}}).userId, u"u3");
    EXPECT_EQ(joinRequestRowOf(Json{{"status", "pending"}}).userId, QString());
}

TEST(ChatMembersRules, EditChangesSendOnlyWhatChanged)
{
    // Title and description are compared after trimming, so "  Поход  " equals "Поход" and nothing
    // is left to send.
    EXPECT_FALSE(chatEditChanges("Поход", "Горы", "  Поход  ", " Горы ", std::nullopt).any());
    // Empty picture bytes count as no picture, the same as no value at all.
    EXPECT_FALSE(chatEditChanges("Поход", "", "Поход", "", QByteArray()).any());
    const ChatEditChanges picture = chatEditChanges("Поход", "", "Поход", "", QByteArray("png"));
    EXPECT_TRUE(picture.picture);
    // Each field is an optional whose presence means "send this". That keeps a field that did not
    // change apart from one that was emptied on purpose.
    EXPECT_FALSE(picture.name || picture.description);
    const ChatEditChanges description = chatEditChanges("Поход", "", "Поход", "Новое", std::nullopt);
    EXPECT_EQ(description.description, std::optional<QString>(QStringLiteral("Новое")));
    EXPECT_FALSE(description.name);
    // An emptied title is sent: the server decides.
    EXPECT_EQ(chatEditChanges("Поход", "", "  ", "", std::nullopt).name, std::optional<QString>(QString()));
    EXPECT_EQ(pickedPictureName(QStringLiteral("/home/anna/Pictures/hike.png")), u"hike.png");
    // A path that ends in a slash has no file name, so it takes the same fallback name as an empty
    // path.
    EXPECT_EQ(pickedPictureName(QStringLiteral("/home/anna/Pictures/")), u"avatar.jpg");
    EXPECT_EQ(pickedPictureName(QString()), u"avatar.jpg");
}

// ---- the pages --------------------------------------------------------------------------

class ScriptedPicturePicker final : public FilePicker {
public:
    // What the next pick gives back. While it has no value the picker answers as if the user had
    // closed it without a choice. It is read at the time of the pick, so a test may set it after
    // the page is open.
    std::optional<QString> path;
    // There is nothing to wait for inside, so the pick ends without a dialog or a turn of the
    // event loop.
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest) override
    {
        if (!path)
            co_return std::nullopt;
        co_return std::vector<PickedFile>{{*path, QFileInfo(*path).fileName(), 0}};
    }
};

class ChatMembersTest : public SignedInWindowTest {
protected:
    // The store is reset before the sign-in, so a promotion or removal made by one test does not
    // reach the next. The tests also count requests from zero, which holds only if each one starts
    // from a fresh server state.
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        overlays = new OverlayHost(&root, clock);
        // The pointer is parked outside the window. Resting over a row or button it could bring a
        // hover state into the pictures.
        QCursor::setPos(-100, -100);
    }
    // Scripts the answer of one route. The route carries the real chat id, so other chats are not
    // touched, whereas hold() and requests() are given the pattern with ":id". Tests that load the
    // same route twice with different bodies pass a "times" of 1, so the first body is used up
    // before the second is set.
    void answer(const QString &route, const Json &body, int status = 200, int times = -1)
    {
        control.post(QStringLiteral("/__test/fault"),
                     Json{{"route", route.toStdString()}, {"status", status}, {"body", body}, {"times", times}});
    }
    // With "afterRoute" the server does the route's work first and then keeps the answer back. A
    // held reload therefore carries the data as it was when asked, even if something changes
    // before release().
    void hold(const QString &route)
    {
        control.post(QStringLiteral("/__test/fault"), Json{{"route", route.toStdString()}, {"afterRoute", true}, {"hold", true}});
    }
    // Gives false when no request was held on that route. Tests assert it, since otherwise the
    // overlap they mean to create would not have happened.
    bool release(const QString &route) { return control.releaseWhenHeld(route); }
    // The log entries of one route in the order they came, with their query and body, so index 2
    // is the third request. The route contains a space and slashes and has to be percent-encoded
    // to travel as a query value.
    Json requests(const QString &route)
    {
        return control.get(QStringLiteral("/__test/requests?route=") + QString::fromUtf8(QUrl::toPercentEncoding(route)))["requests"];
    }
    // Makes a new page each time and returns once its first load has ended, whether it succeeded
    // or failed. A test that opens a second page deletes the first one before calling this again.
    ChatMembersScreen *openMembers(const QString &chatId, QSize size = {400, 820})
    {
        members = new ChatMembersScreen(*state, chatId);
        showPage(members, size);
        EXPECT_TRUE(processEventsUntil([&] { return !members->isLoading(); })) << "the members never arrived";
        settle();
        return members;
    }
    // The page gets a pointer to the fixture's picker, so setting picker.path later decides what
    // the edit sheet's avatar button picks.
    ChatInfoScreen *openInfo(const QString &chatId, QSize size = {400, 820})
    {
        info = new ChatInfoScreen({.state = *state, .files = &picker}, chatId, QStringLiteral("Команда Velmina"));
        showPage(info, size);
        EXPECT_TRUE(processEventsUntil([&] { return !info->isLoading(); })) << "the details never arrived";
        // The statistics' answer makes the cards again: parts are taken after it.
        EXPECT_TRUE(processEventsUntil([&] { return !info->statsLoading(); })) << "the statistics never arrived";
        settle();
        return info;
    }
    // An ASSERT in a helper leaves only the helper, not the test. After a click on a null widget
    // the test goes on, so callers check the outcome of the click themselves.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // The first visible widget of that type, and of that name if one is given, or null. A widget
    // with the property "gone" set is passed over even while still visible, so a test is not
    // handed it as the open one.
    template <typename T = QWidget>
    T *shown(const QString &name = {})
    {
        for (T *w : root.findChildren<T *>(name))
            if (w->isVisible() && !w->property("gone").toBool())
                return w;
        return nullptr;
    }
    // The menu of that member's row, opened, and the row of that label clicked.
    void choose(const QString &memberId, const QString &label)
    {
        // The page settles first: a reload under way makes the rows again.
        ASSERT_TRUE(processEventsUntil([&] { return !members->isLoading() && !members->isBusy(memberId); }));
        settle();
        // The row is looked up only now, after the waiting: a reload replaces the rows, and a
        // pointer taken earlier could be left dangling.
        QWidget *row = members->memberRow(memberId);
        ASSERT_NE(row, nullptr);
        auto *menu = row->findChild<VelminaPopupMenuButton *>(QStringLiteral("member-menu"));
        ASSERT_NE(menu, nullptr) << "no menu on " << memberId.toStdString();
        click(menu);
        GlassMenuPane *pane = nullptr;
        ASSERT_TRUE(processEventsUntil([&] { return (pane = shown<GlassMenuPane>()) != nullptr; })) << "no menu opened";
        // An entry matches by its text or by its accessible name, so one without a plain button
        // text is found too.
        for (QAbstractButton *entry : pane->rows())
            if (entry->text() == label || entry->accessibleName() == label) {
                // Returns right after the click, because choosing an entry can close the menu and
                // the remaining rows must not be touched then.
                click(entry);
                return;
            }
        FAIL() << "no entry " << label.toStdString();
    }
    // Takes four pictures, two themes at two widths each, with names such as
    // chat_members_listed_400_light. The "arrange" step runs after every resize, since a new size
    // changes the scroll range and a position set before would no longer fit.
    void shoot(const QString &name, const std::function<void()> &arrange = {})
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                if (arrange) {
                    arrange();
                    settle();
                }
                saveScreenshot(&root, QStringLiteral("chat_members_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        // Goes back to the light theme and to the size pages are opened at by default, so the
        // clicks that follow meet the layout the test began with.
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }

    OverlayHost *overlays = nullptr;
    ScriptedPicturePicker picker;
    // The pages are held weakly because tests delete them midway and other pages can create them.
    // A deleted page reads as null here.
    QPointer<ChatMembersScreen> members;
    QPointer<ChatInfoScreen> info;
};

TEST_F(ChatMembersTest, TheOwnerPromotesAndRemovesAndSeesNoMenuOnTheirOwnRow)
{
    openMembers(kMembersTeam);
    ASSERT_TRUE(members->chat());
    // The four members are the server's own, as no answer was scripted for this group.
    EXPECT_EQ(members->visibleMembers().size(), 4u);
    QWidget *own = members->memberRow(kAnna);
    ASSERT_NE(own, nullptr);
    // Anna is the owner and manages the group, so only the own-row rule can account for the
    // missing menu.
    EXPECT_EQ(own->findChild<VelminaPopupMenuButton *>(), nullptr);
    auto *chip = own->findChild<QLabel *>(QStringLiteral("member-chip"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), u"владелец");
    ASSERT_TRUE(members->addButton()->isVisible());
    shoot(QStringLiteral("listed"));

    choose(kBorisId, QStringLiteral("Сделать админом"));
    // Row and menu are looked up again on every turn, because the change reloads the page and
    // makes the rows anew. The first menu value going from "promote" to "demote" shows that the
    // new role has arrived.
    ASSERT_TRUE(processEventsUntil([&] {
        QWidget *row = members->memberRow(kBorisId);
        auto *menu = row ? row->findChild<VelminaPopupMenuButton *>(QStringLiteral("member-menu")) : nullptr;
        return menu && menu->property("values").toStringList().first() == u"demote";
    })) << "Boris never became an admin";
    EXPECT_EQ(members->memberRow(kBorisId)->findChild<QLabel *>(QStringLiteral("member-chip"))->text(), u"админ");

    choose(kBorisId, QStringLiteral("Удалить"));
    VelminaDialogAction *confirm = shownDialogAction(root, QStringLiteral("Удалить"));
    ASSERT_TRUE(confirm) << "the removal was not asked first";
    // A second choice while the first is under way does nothing.
    EXPECT_TRUE(members->isBusy(kBorisId));
    click(confirm);
    // Waiting for the load to end as well matters: during a reload the row could be missing for a
    // moment without Boris having been removed.
    EXPECT_TRUE(processEventsUntil([&] { return !members->isLoading() && !members->memberRow(kBorisId); }))
        << "Boris is still listed";
    // Promotion and removal go through the same route, so the two choices leave two requests.
    EXPECT_EQ(requests(QStringLiteral("POST /api/chats/:id/participants")).size(), 2u);
}

// A removal answered while a reload asked before it is under way: the
// reload's list, with the member still in it, is not what stays shown.
TEST_F(ChatMembersTest, AChangeDuringAReloadReadsTheMembersAgain)
{
    openMembers(kMembersTeam);
    ASSERT_NE(members->memberRow(kBorisId), nullptr);
    choose(kBorisId, QStringLiteral("Удалить"));
    VelminaDialogAction *confirm = shownDialogAction(root, QStringLiteral("Удалить"));
    ASSERT_TRUE(confirm) << "the removal was not asked first";

    const QString info = QStringLiteral("GET /api/chats/:id/info");
    // Opening the page has already asked for the details, so later counts are taken relative to
    // this number.
    const std::size_t loads = requests(info).size();
    // Has to be set before the refresh is clicked, or the reload could be answered before the
    // removal is confirmed.
    hold(info);
    click(members->findChild<QAbstractButton *>(QStringLiteral("members-refresh")));
    // The reload must have reached the server before the removal is confirmed. Only then does its
    // held answer still list Boris.
    ASSERT_TRUE(processEventsUntil([&] { return requests(info).size() == loads + 1; })) << "the reload was not asked";
    click(confirm);
    // The removal ends completely while the reload is still held, which puts the older list last
    // in order of arrival.
    ASSERT_TRUE(processEventsUntil([&] {
        return requests(QStringLiteral("POST /api/chats/:id/participants")).size() == 1u && !members->isBusy(kBorisId);
    })) << "the removal did not end";
    ASSERT_TRUE(release(info)) << "the reload was never held";
    // Two loads beyond the start: the held reload, and the one the page makes because a change
    // happened in the meantime. With only the first, Boris would be back on the list.
    ASSERT_TRUE(processEventsUntil([&] { return !members->isLoading() && requests(info).size() == loads + 2; }))
        << "the members were not read again";
    settle();
    EXPECT_EQ(members->memberRow(kBorisId), nullptr) << "Boris is listed again";
}

TEST_F(ChatMembersTest, AMembersProfileOpensTheirPostsProfileWithTheAppsPostsTools)
{
    // The app's posts tools, handed from the information page down to the
    // posts profile a member's profile opens: here, its account editor.
    int editors = 0;
    PostsDeps posts;
    posts.accountEditPage = [&editors]() -> QWidget * {
        ++editors;
        return new PlaceholderScreen({.name = QStringLiteral("AccountEditStandIn"), .title = QStringLiteral("Account"), .withBack = true});
    };
    info = new ChatInfoScreen({.state = *state, .files = &picker, .posts = posts}, kMembersTeam, QStringLiteral("Команда Velmina"));
    showPage(info, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] { return !info->isLoading() && !info->statsLoading(); }));
    settle();
    click(info->part(QStringLiteral("chat-info-members")));
    // This members page is created by the information page and not by openMembers(), so it has to
    // be found among the visible widgets and stored in the fixture.
    ASSERT_TRUE(processEventsUntil([&] {
        members = shown<ChatMembersScreen>();
        return members && !members->isLoading() && members->memberRow(kAnna);
    })) << "the members tile opened no members";
    settle();
    click(members->memberRow(kAnna));
    ProfileScreen *profile = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        profile = shown<ProfileScreen>();
        return profile && !profile->isLoading() && profile->profile();
    })) << "her row opened no profile";
    // Anna is the one signed in, and her own row was clicked. The edit button looked for next is
    // expected on her own posts profile.
    EXPECT_TRUE(profile->isOwn());
    click(profile->findChild<QWidget *>(QStringLiteral("profile-posts")));
    QAbstractButton *edit = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (edit = shown<QAbstractButton>(QStringLiteral("PostsProfileEditAccount"))); }))
        << "the profile opened no own posts profile";
    settle();
    click(edit);
    EXPECT_TRUE(processEventsUntil([&] { return editors == 1 && shown<PlaceholderScreen>(QStringLiteral("AccountEditStandIn")); }))
        << "the posts profile came without the app's account editor";
}

TEST_F(ChatMembersTest, ARemovalConfirmedAfterAnAccountSwitchSendsNothing)
{
    // The question stays open while the account changes: the next account
    // may have a chat of the same id, and its member must not be removed.
    openMembers(kMembersTeam);
    choose(kBorisId, QStringLiteral("Удалить"));
    VelminaDialogAction *confirm = shownDialogAction(root, QStringLiteral("Удалить"));
    ASSERT_TRUE(confirm) << "the removal was not asked first";
    // Signs in as Boris with the dialog still open, so the confirmation comes from a question that
    // was asked for Anna.
    signIn(kBoris, tokensFor(kBoris));
    click(confirm);
    // The proof is that nothing is sent, and there is no event to wait for. Twenty rounds of
    // settling give an unwanted request time to show up in the log.
    for (int i = 0; i < 20; ++i)
        settle();
    EXPECT_EQ(requests(QStringLiteral("POST /api/chats/:id/participants")).size(), 0u);
    // Refusing the removal still has to clear the busy mark set when the entry was chosen; a row
    // left busy would take no further choice.
    EXPECT_FALSE(members->isBusy(kBorisId)) << "the row stays busy";
}

TEST_F(ChatMembersTest, AThousandOfAThousandIsWholeAndAThousandOfFifteenHundredPages)
{
    const QString group = QStringLiteral("6650a1f0c0ffee00000000e9");
    Json whole = chatWithMembers(1000);
    whole["_id"] = group.toStdString();
    whole["type"] = "group";
    whole["owner"] = kAnna.toStdString();
    // The count equals the list's length, so although the load reached its limit nothing is
    // missing. The page offers no next offset and no row for more.
    whole["participantsCount"] = 1000;
    answer(QStringLiteral("GET /api/chats/") + group + QStringLiteral("/info"), whole, 200, 1);
    openMembers(group);
    EXPECT_FALSE(members->isPartial());
    EXPECT_FALSE(members->nextOffset());
    EXPECT_EQ(members->part(QStringLiteral("members-more")), nullptr);
    QTest::keyClicks(members->searchField(), QStringLiteral("member 99"));
    // Longer than the 350 ms a search waits, so a request to the server would be in the log by now
    // if the page made one.
    clock.advance(std::chrono::milliseconds(400));
    settle();
    EXPECT_EQ(requests(QStringLiteral("GET /api/chats/:id/members")).size(), 0u) << "a whole list asked the server";
    // The search ignores case and matches any part of the name: "Member 99" and the ten names from
    // "Member 990" to "Member 999" make 11.
    EXPECT_EQ(members->visibleMembers().size(), 11u); // 99 and 990 to 999
    delete members.data();

    Json partial = whole;
    // The same thousand members with a higher count: only the number differs, and it alone turns
    // the list into a partial one.
    partial["participantsCount"] = 1500;
    answer(QStringLiteral("GET /api/chats/") + group + QStringLiteral("/info"), partial, 200, 1);
    openMembers(group);
    EXPECT_TRUE(members->isPartial());
    // Paging goes on from the number of members already loaded, so the first page is asked for at
    // offset 1000.
    ASSERT_EQ(members->nextOffset(), std::optional<qint64>(1000));
    // A page that repeats members adds nothing and keeps paging.
    answer(QStringLiteral("GET /api/chats/") + group + QStringLiteral("/members"),
           Json{{"members", chatWithMembers(5)["participants"]}, {"nextOffset", 1000}}, 200, 1);
    // The list's last row asks for the next page (what "Показать ещё" runs).
    runTask(members->loadMore());
    ASSERT_EQ(requests(QStringLiteral("GET /api/chats/:id/members")).size(), 1u);
    settle();
    // The page brought m0 to m4, all of them known, so the list stays at 1000. The offset in the
    // answer, not the number of new members, keeps the paging alive.
    EXPECT_EQ(members->visibleMembers().size(), 1000u);
    const Json sent = requests(QStringLiteral("GET /api/chats/:id/members"))[0]["query"];
    EXPECT_EQ(sent.value("offset", ""), "1000");
    EXPECT_EQ(sent.value("limit", ""), "100");
    // Paging without a search leaves the "q" parameter out entirely; it is not sent empty.
    EXPECT_FALSE(sent.contains("q"));
    // A page without "nextOffset" ends the paging.
    answer(QStringLiteral("GET /api/chats/") + group + QStringLiteral("/members"),
           Json{{"members", chatWithMembers(100, 1000)["participants"]}}, 200, 1);
    runTask(members->loadMore());
    EXPECT_FALSE(members->nextOffset());
    settle();
    // The second page holds m1000 to m1099, all new: 1000 and 100 make 1100.
    EXPECT_EQ(members->visibleMembers().size(), 1100u);
    // Only the first rows are made; the rest come as the list scrolls.
    EXPECT_EQ(members->rowsMade(), ChatMembersScreen::kRowsAtOnce);

    // Typing searches the server once the typing rests for 350 ms.
    answer(QStringLiteral("GET /api/chats/") + group + QStringLiteral("/members"),
           Json{{"members", Json::array({member(QStringLiteral("far"), QStringLiteral("Faraway Member"))})}}, 200, 1);
    // At 300 ms the log still holds just the two paging requests. Another 60 ms makes 360, which
    // is past the rest of 350, and the third request goes out.
    QTest::keyClicks(members->searchField(), QStringLiteral("faraway"));
    clock.advance(std::chrono::milliseconds(300));
    settle();
    EXPECT_EQ(requests(QStringLiteral("GET /api/chats/:id/members")).size(), 2u);
    clock.advance(std::chrono::milliseconds(60));
    // No loaded name contains "faraway", so the single visible member can only come from the
    // server's answer, merged into the list and then passed by the same filter.
    ASSERT_TRUE(processEventsUntil([&] { return members->visibleMembers().size() == 1; })) << "the server's match was not merged";
    EXPECT_EQ(requests(QStringLiteral("GET /api/chats/:id/members"))[2]["query"].value("q", ""), "faraway");
}

TEST_F(ChatMembersTest, TheAddDialogNeedsAValueAndShowsTheRefusalUnderTheField)
{
    openMembers(kMembersTeam);
    click(members->addButton());
    AddParticipantDialog *dialog = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (dialog = shown<AddParticipantDialog>()) != nullptr; }));
    QTest::keyClicks(dialog->field()->edit(), QStringLiteral("  @ "));
    // A sign and blanks come down to an empty value, so there is nothing to submit and the button
    // stays off.
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    EXPECT_FALSE(members->addButton()->isEnabled()) << "a second dialog could open";
    dialog->field()->edit()->clear();
    QTest::keyClicks(dialog->field()->edit(), QStringLiteral("@nobody"));
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    shoot(QStringLiteral("add_dialog"));
    click(dialog->submitButton());
    // The refusal leaves the dialog open with the error at its field, so the value can be
    // corrected there.
    ASSERT_TRUE(processEventsUntil([&] { return dialog->field()->error().has_value(); }));
    EXPECT_EQ(*dialog->field()->error(), u"Пользователь не найден");
    // The "@" that was typed is gone from the request; the server is sent the bare name.
    EXPECT_EQ(requests(QStringLiteral("POST /api/chats/:id/participants"))[0]["body"].value("userId", ""), "nobody");
    closeEnclosingLayer(dialog);
    // The add button stays off for as long as the dialog is open. Closing the layer without a
    // success has to turn it on again.
    EXPECT_TRUE(processEventsUntil([&] { return members->addButton()->isEnabled(); }));
}

TEST_F(ChatMembersTest, EmptyAndFailedStates)
{
    const QString group = QStringLiteral("6650a1f0c0ffee00000000ea");
    answer(QStringLiteral("GET /api/chats/") + group + QStringLiteral("/info"),
           Json{{"_id", group.toStdString()}, {"type", "group"}, {"participantsCount", 0}, {"participants", Json::array()}}, 200, 1);
    openMembers(group);
    // An empty list from a successful load has a part of its own, separate from the error state
    // checked below.
    ASSERT_NE(members->part(QStringLiteral("members-empty")), nullptr);
    EXPECT_NE(members->part(QStringLiteral("members-empty"))->findChild<QLabel *>(), nullptr);
    shoot(QStringLiteral("empty"));
    delete members.data();
    answer(QStringLiteral("GET /api/chats/") + group + QStringLiteral("/info"), Json{{"error", "нет"}}, 404, 1);
    openMembers(group);
    ASSERT_TRUE(members->errorText());
    // The page shows its own sentence and not the "нет" from the server's answer.
    EXPECT_EQ(*members->errorText(), u"Не удалось загрузить участников");
    shoot(QStringLiteral("failed"));
}

// ---- the administration card ------------------------------------------------------------

Json requestOf(const QString &id, const char *name)
{
    // The id given here is the user's, and the accept and reject buttons act on the request by
    // that id.
    return Json{{"user", Json{{"_id", id.toStdString()}, {"username", name}}}, {"status", "pending"}};
}

// Anna is owner and admin, so the signed-in viewer may manage the group. The keys of "extra" are
// laid over the base one by one and replace a key of the same name as a whole; nested objects are
// not merged.
Json adminChat(Json extra)
{
    Json chat{{"_id", kMembersTeam.toStdString()}, {"type", "group"}, {"name", "Команда Velmina"},
              {"owner", kAnna.toStdString()}, {"admins", Json::array({kAnna.toStdString()})},
              {"participantsCount", 4}, {"participants", Json::array({member(kAnna, "Анна")})}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        chat[it.key()] = it.value();
    return chat;
}

// A change of the administration builds the page again: the reader stays
// where they were, and the title stays collapsed with them.
TEST_F(ChatMembersTest, ASettingChangedKeepsThePlaceAndTheCollapsedTitle)
{
    answer(QStringLiteral("GET /api/chats/") + kMembersTeam + QStringLiteral("/info"),
           adminChat(Json{{"description", QStringLiteral("Очень длинное описание. ").repeated(60).toStdString()},
                          {"slowMode", Json{{"enabled", false}, {"delay", 300}}}}));
    openInfo(kMembersTeam, {400, 640});
    QScrollBar *bar = info->list()->verticalScrollBar();
    // The long description and the low window are there to give this range. Without enough room to
    // scroll, the title would not collapse and a lost position would not be noticed.
    ASSERT_GT(bar->maximum(), 600);
    bar->setValue(bar->maximum());
    settle();
    ASSERT_DOUBLE_EQ(info->titleView()->progress(), 1);
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"slow mode", [&] { runTask(info->setSlowMode(true, 300)); }},
        {"join approval", [&] { runTask(info->setJoinApproval(true)); }},
    };
    for (const auto &[name, change] : changes) {
        // The number of rebuilds is noted first, because a change that did not build the page
        // again would let the position check pass without testing anything.
        const int before = info->rebuilds();
        const int at = bar->value();
        // The change reloads the statistics, their card short until they
        // come: they come late here, and the place is judged (and the next
        // one taken) once they are back.
        hold(QStringLiteral("GET /api/chats/:id/stats"));
        change();
        ASSERT_GT(info->rebuilds(), before) << name;
        settle();
        // Confirms that the statistics are really being held, so the page goes through its shorter
        // state before the position is compared.
        ASSERT_TRUE(info->statsLoading()) << name;
        ASSERT_TRUE(release(QStringLiteral("GET /api/chats/:id/stats"))) << name;
        ASSERT_TRUE(processEventsUntil([&] { return !info->statsLoading(); })) << name;
        settle();
        // The page may have become shorter after the change. The old position is then out of
        // reach, and the new end of the page counts as the same place.
        EXPECT_EQ(bar->value(), std::min(at, bar->maximum())) << name << ": the page moved";
        EXPECT_DOUBLE_EQ(info->titleView()->progress(), 1) << name;
    }
}

TEST_F(ChatMembersTest, ThreeRequestsShowAllAndAFourthAddsTheWholeList)
{
    Json three = Json::array({requestOf("r1", "vera"), requestOf("r2", "ivan"), requestOf("r3", "olga")});
    answer(QStringLiteral("GET /api/chats/") + kMembersTeam + QStringLiteral("/info"),
           adminChat(Json{{"requireJoinApproval", true}, {"joinRequests", three}}), 200, 1);
    openInfo(kMembersTeam);
    ASSERT_NE(info->part(QStringLiteral("chat-info-parameters")), nullptr);
    EXPECT_EQ(info->findChildren<QWidget *>(QStringLiteral("join-request")).size(), 3);
    // Three requests all fit on the card, so there is no button for the whole list; the fourth one
    // brings it.
    EXPECT_EQ(info->part(QStringLiteral("join-requests-all")), nullptr);
    info->list()->verticalScrollBar()->setValue(info->list()->verticalScrollBar()->maximum());
    // Scrolls to the end again for each picture, because every width has a maximum of its own.
    shoot(QStringLiteral("admin_three"), [&] { info->list()->verticalScrollBar()->setValue(info->list()->verticalScrollBar()->maximum()); });
    delete info.data();
    settle();
    Json four = three;
    four.push_back(requestOf("r4", "petr"));
    answer(QStringLiteral("GET /api/chats/") + kMembersTeam + QStringLiteral("/info"),
           adminChat(Json{{"requireJoinApproval", true}, {"joinRequests", four}}), 200, -1);
    openInfo(kMembersTeam);
    auto *all = qobject_cast<QAbstractButton *>(info->part(QStringLiteral("join-requests-all")));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->text(), u"Все заявки (4)");
    EXPECT_EQ(qobject_cast<QLabel *>(info->part(QStringLiteral("join-requests-count")))->text(), u"Заявки (4)");
    shoot(QStringLiteral("admin_four"), [&] { info->list()->verticalScrollBar()->setValue(info->list()->verticalScrollBar()->maximum()); });

    // The whole list, in a sheet that follows the page.
    info->list()->ensureWidgetVisible(info->part(QStringLiteral("join-requests-all")));
    settle();
    click(info->part(QStringLiteral("join-requests-all")));
    QWidget *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (sheet = shown(QStringLiteral("all-join-requests"))) != nullptr; }));
    EXPECT_EQ(qobject_cast<QLabel *>(sheet->findChild<QLabel *>(QStringLiteral("all-join-requests-title")))->text(), u"Заявки (4)");
    // Counted inside the sheet only, as the card behind it has rows of the same name.
    EXPECT_EQ(sheet->findChildren<QWidget *>(QStringLiteral("join-request")).size(), 4);
    shoot(QStringLiteral("all_requests"));
    closeEnclosingLayer(sheet);
    settle();

    // A second "Принять" for the same user while the first runs is ignored.
    hold(QStringLiteral("POST /api/chats/:id/join-requests/:userId/action"));
    auto buttons = info->findChildren<QAbstractButton *>(QStringLiteral("join-request-approve"));
    ASSERT_FALSE(buttons.isEmpty());
    QAbstractButton *accept = buttons.first();
    // The user id is a property of the request's row, which is two levels above the button.
    const QString who = accept->parentWidget()->parentWidget()->property("userId").toString();
    click(accept);
    EXPECT_TRUE(info->joinRequestInFlight(who));
    // Calls the action directly and not through the button. So it is the page's own guard that has
    // to ignore the second call, whatever state the button is in.
    spawnDetached(info->actOnJoinRequest(who, QStringLiteral("approve")));
    settle();
    ASSERT_TRUE(release(QStringLiteral("POST /api/chats/:id/join-requests/:userId/action"))) << "the request was never held";
    ASSERT_TRUE(processEventsUntil([&] { return !info->joinRequestInFlight(who); }));
    // Checked after the first action has ended, when a second request would have been logged as
    // well.
    EXPECT_EQ(requests(QStringLiteral("POST /api/chats/:id/join-requests/:userId/action")).size(), 1u);
}

TEST_F(ChatMembersTest, RequestButtonsSitSideBySideFrom280AndStackBelow)
{
    answer(QStringLiteral("GET /api/chats/") + kMembersTeam + QStringLiteral("/info"),
           adminChat(Json{{"requireJoinApproval", true}, {"joinRequests", Json::array({requestOf("r1", "vera")})}}), 200, -1);
    openInfo(kMembersTeam);
    QWidget *buttons = info->part(QStringLiteral("join-request-buttons"));
    ASSERT_NE(buttons, nullptr);
    QWidget *reject = buttons->findChild<QWidget *>(QStringLiteral("join-request-reject"));
    QWidget *approve = buttons->findChild<QWidget *>(QStringLiteral("join-request-approve"));
    // The widths on both sides of the limit. At 280 the buttons share a line and get (280 - 8) / 2
    // = 136 each, with 8 between them; at 279 they are stacked and each takes the full width.
    for (const int width : {280, 279}) {
        // The height depends on the arrangement, so it is asked for the new width; the events
        // processed next let the layout place the buttons.
        buttons->resize(width, buttons->heightForWidth(width));
        QCoreApplication::processEvents();
        if (width >= 280) {
            EXPECT_EQ(reject->y(), approve->y());
            EXPECT_EQ(reject->width(), (280 - 8) / 2);
        } else {
            EXPECT_GT(approve->y(), reject->y());
            EXPECT_EQ(reject->width(), width);
        }
    }
}

TEST_F(ChatMembersTest, SlowModeOfSixtyShowsThirtySecondsAndSwitchingOnSendsThePresentDelay)
{
    answer(QStringLiteral("GET /api/chats/") + kMembersTeam + QStringLiteral("/info"),
           adminChat(Json{{"slowMode", Json{{"enabled", true}, {"delay", 60}}}}), 200, 1);
    openInfo(kMembersTeam);
    auto *tile = qobject_cast<ModerationSwitchTile *>(info->part(QStringLiteral("chat-info-slow-mode")));
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->value());
    // The sentence may be in any of the tile's labels, so all of them are looked through.
    bool saysThirty = false;
    for (QLabel *label : tile->findChildren<QLabel *>())
        saysThirty = saysThirty || label->text() == u"Интервал между сообщениями: 30 секунд";
    EXPECT_TRUE(saysThirty);
    // The stored 60 is not among the choices. The text and the marked choice both have to follow
    // the fallback of 30, or the tile would contradict itself.
    EXPECT_TRUE(info->part(QStringLiteral("slow-mode-30"))->property("selected").toBool());
    EXPECT_FALSE(info->part(QStringLiteral("slow-mode-300"))->property("selected").toBool());
    delete info.data();
    settle();
    answer(QStringLiteral("GET /api/chats/") + kMembersTeam + QStringLiteral("/info"),
           adminChat(Json{{"slowMode", Json{{"enabled", false}, {"delay", 300}}}}), 200, 1);
    openInfo(kMembersTeam);
    tile = qobject_cast<ModerationSwitchTile *>(info->part(QStringLiteral("chat-info-slow-mode")));
    ASSERT_NE(tile, nullptr);
    // The choices of an interval are there only while slow mode is on.
    EXPECT_EQ(info->part(QStringLiteral("slow-mode-30")), nullptr);
    // Switching on sends the delay the chat already has: 300 stays 300 and is not set back to the
    // fallback of 30.
    spawnDetached(info->setSlowMode(true, slowModeDelayOf(*info->chat())));
    ASSERT_TRUE(processEventsUntil([&] { return bodiesOf(QStringLiteral("PUT /api/chats/:id/slow-mode")).size() == 1; }));
    const Json sent = bodiesOf(QStringLiteral("PUT /api/chats/:id/slow-mode"))[0];
    EXPECT_EQ(sent, (Json{{"enabled", true}, {"delay", 300}}));
}

TEST_F(ChatMembersTest, TheAdminLogOpensFromTheParametersCard)
{
    openInfo(kMembersTeam);
    ASSERT_NE(info->part(QStringLiteral("chat-info-admin-log")), nullptr);
    // The card can lie below the visible part of the page, so it is scrolled into view and laid
    // out before the click.
    info->list()->ensureWidgetVisible(info->part(QStringLiteral("chat-info-admin-log")));
    settle();
    click(info->part(QStringLiteral("chat-info-admin-log")));
    EXPECT_TRUE(processEventsUntil([&] { return shown<AdminLogSheet>() != nullptr; })) << "no admin log";
    QWidget *tile = info->part(QStringLiteral("chat-info-members"));
    ASSERT_NE(tile, nullptr);
}

// ---- the edit sheets --------------------------------------------------------------------

TEST_F(ChatMembersTest, TheGroupSheetSendsOnlyWhatChanged)
{
    openInfo(kMembersTeam);
    ASSERT_NE(info->part(QStringLiteral("chat-info-edit")), nullptr);
    info->list()->ensureWidgetVisible(info->part(QStringLiteral("chat-info-edit")));
    settle();
    click(info->part(QStringLiteral("chat-info-edit")));
    GroupChannelEditSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (sheet = shown<GroupChannelEditSheet>()) != nullptr; }));
    EXPECT_EQ(sheet->heading(), u"Параметры группы");
    shoot(QStringLiteral("group_sheet"));
    // Blanks alone change nothing.
    QTest::keyClicks(sheet->nameField()->edit(), QStringLiteral("   "));
    // The title with blanks added is still the same title once trimmed. No request is sent, and
    // the sheet stays open for the steps that follow.
    click(sheet->saveButton());
    EXPECT_TRUE(bodiesOf(QStringLiteral("PUT /api/chats/:id")).empty());
    // The 51st character does not go in.
    sheet->nameField()->edit()->clear();
    QTest::keyClicks(sheet->nameField()->edit(), QString(51, QChar(u'y')));
    EXPECT_EQ(sheet->nameField()->text().size(), 50);
    // Puts the original title back, so that the picture is the only change. The fifty letters
    // typed before would otherwise be sent as a new name.
    sheet->nameField()->setText(QStringLiteral("Команда Velmina"));
    // A picture alone goes as multipart with only its part.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("team.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));
    picker.path = path;
    click(sheet->avatarButton());
    // The picture is read after the pick has returned, so the sheet is saved only once its bytes
    // are there.
    ASSERT_TRUE(processEventsUntil([&] { return sheet->pictureBytes().has_value(); }));
    EXPECT_EQ(sheet->pictureName(), u"team.png");
    // The sheet may be destroyed when it closes. The weak pointer lets the wait accept a deleted
    // sheet as well as a hidden one without touching freed memory.
    const QPointer<GroupChannelEditSheet> alive(sheet);
    click(sheet->saveButton());
    ASSERT_TRUE(processEventsUntil([&] { return !alive || !alive->isVisible(); })) << "the sheet stayed";
    const Json sent = requests(QStringLiteral("PUT /api/chats/:id"));
    ASSERT_EQ(sent.size(), 1u);
    // A multipart body is logged as a string and a JSON one as an object. For anything but a
    // string this is left empty, so the search for the avatar part fails plainly and get() does
    // not throw.
    const std::string body = sent[0]["body"].is_string() ? sent[0]["body"].get<std::string>() : std::string();
    EXPECT_NE(body.find("name=\"avatar\"; filename=\"team.png\""), std::string::npos);
    // The parts for name and description have to be absent, not empty, because an empty name
    // counts as a change.
    EXPECT_EQ(body.find("name=\"name\""), std::string::npos);
    EXPECT_EQ(body.find("name=\"description\""), std::string::npos);
}

TEST_F(ChatMembersTest, TheBotSheetLimitsItsFieldsAndRefusesABlankName)
{
    const QString bot = QStringLiteral("6650a1f0c0ffee00000000b7");
    // The bot has to exist on the server with Anna as its owner, since the last step of the test
    // really updates it.
    control.post(QStringLiteral("/__test/bot"), Json{{"id", bot.toStdString()}, {"username", "Помощник"}, {"owner", kAnna.toStdString()}});
    auto *sheet = new OwnedBotEditSheet(*state, Json{{"_id", bot.toStdString()}, {"username", "Помощник"}, {"bio", "Дела"}}, {},
                                        &picker);
    showPage(pageAround(sheet), {400, 820});
    // The eight letters already there and forty more would make 48; the field stops at 30.
    QTest::keyClicks(sheet->nameField()->edit(), QString(40, QChar(u'b')));
    EXPECT_EQ(sheet->nameField()->text().size(), 30);
    sheet->descriptionField()->clear();
    QTest::keyClicks(sheet->descriptionField(), QString(301, QChar(u'd')));
    EXPECT_EQ(sheet->descriptionField()->text().size(), 300);
    shoot(QStringLiteral("bot_sheet"));
    sheet->nameField()->setText(QStringLiteral("   "));
    // Save is run directly and awaited, so the error is set and a request would have been logged
    // by the time of the checks.
    runTask(sheet->save());
    EXPECT_EQ(sheet->nameField()->error(), std::optional<QString>(QStringLiteral("Введите имя бота")));
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /api/users/update_bot")).empty());
    QTest::keyClicks(sheet->nameField()->edit(), QStringLiteral("x"));
    // The error goes with the next character typed and does not wait for another save.
    EXPECT_FALSE(sheet->nameField()->error());
    // The state refuses a blank name without a request as well.
    EXPECT_EQ(runTask(state->chatActions().updateOwnedBot(bot, {}, QString(), QStringLiteral("  "))),
              std::optional<QString>(QStringLiteral("Введите имя бота")));
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /api/users/update_bot")).empty());
    // The owner's edit, sent as JSON with the description as typed.
    EXPECT_EQ(runTask(state->chatActions().updateOwnedBot(bot, {}, QStringLiteral(" дела "), QStringLiteral(" Помощник "))),
              std::nullopt);
    // The two texts are treated differently: the name is trimmed, while the description keeps the
    // blanks around it.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/users/update_bot"))[0],
              (Json{{"botId", bot.toStdString()}, {"name", "Помощник"}, {"description", " дела "}}));
}

// The description keeps its label over a text already there, where a hint
// would have gone with the first character.
TEST_F(ChatMembersTest, TheBotSheetsDescriptionIsLabelledOverItsText)
{
    auto *sheet = new OwnedBotEditSheet(*state, Json{{"_id", "6650a1f0c0ffee00000000b7"}, {"username", "Помощник"}, {"bio", "Дела"}},
                                        {}, &picker);
    showPage(pageAround(sheet), {400, 820});
    QLabel *label = nullptr;
    for (QLabel *candidate : sheet->findChildren<QLabel *>())
        if (candidate->isVisible() && candidate->text() == u"Описание")
            label = candidate;
    ASSERT_TRUE(label) << "no label names the description";
    QWidget *field = sheet->descriptionField();
    // Both positions are mapped into the sheet, because label and field may have different
    // parents. The label's lower edge may reach at most two pixels past the field's top.
    EXPECT_LE(label->mapTo(sheet, QPoint(0, label->height())).y(), field->mapTo(sheet, QPoint()).y() + 2)
        << "the label is not above the field";
}

// ---- the chat settings page ------------------------------------------------------------

TEST(ChatSettingsRules, OneBuiltInFirstAndBlankLabelsNamedByTheirKind)
{
    // One entry for each rule: an entry without an id is dropped, "default" becomes the built-in
    // device under the page's own label, a blank label is replaced by the kind's name, and a named
    // device stays as it is. Four entries give three choices.
    const std::vector<AudioDeviceEntry> devices{{QString(), QStringLiteral("Призрак")},
                                                {QStringLiteral("default"), QStringLiteral("Системный")},
                                                {QStringLiteral("usb-1"), QStringLiteral("  ")},
                                                {QStringLiteral("usb-2"), QStringLiteral("USB Audio")}};
    const std::vector<AudioChoice> choices = audioChoices(devices, QStringLiteral("Микрофон"));
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].id, u"default");
    EXPECT_EQ(choices[0].label, u"Встроенный");
    EXPECT_EQ(choices[1].label, u"Микрофон");
    EXPECT_EQ(choices[2].label, u"USB Audio");
    // Even with no devices at all the built-in one is offered, so the sheet is not empty.
    EXPECT_EQ(audioChoices({}, QStringLiteral("Динамик")).size(), 1u);
    EXPECT_EQ(themeLabelFor(QStringLiteral("love")), u"Love");
    // A theme key without a label of its own is shown as it stands.
    EXPECT_EQ(themeLabelFor(QStringLiteral("aurora")), u"aurora");
}

// A device list with two awkward answers: a microphone without a label, and a speaker query that
// fails.
class FakeDevices final : public AudioDeviceLister {
public:
    std::vector<AudioDeviceEntry> inputs() override
    {
        // Both queries add to one counter, which lets the test show that a second chooser never
        // got as far as asking.
        ++asked;
        return {{QStringLiteral("default"), QStringLiteral("Системный")}, {QStringLiteral("mic-usb"), QString()}};
    }
    std::vector<AudioDeviceEntry> outputs() override
    {
        ++asked;
        // Stands for a system that cannot list its speakers. The page has to catch it and offer
        // the built-in device alone.
        throw std::runtime_error("no devices");
    }
    int asked = 0;
};

TEST_F(ChatMembersTest, TheSettingsPageSwitchesTheNightThemeAndChoosesAMicrophone)
{
    FakeDevices devices;
    auto *settings = new ChatSettingsScreen(*state, &devices);
    showPage(settings, {400, 820});
    shoot(QStringLiteral("chat_settings"));
    // The night theme: dark at 22:00 and 06:59, the chosen theme at 07:00.
    runTask(settings->setNightTheme(true));
    ASSERT_TRUE(state->appearance().nightThemeEnabled());
    // Taken by day's rules as the mode the user chose; at 07:00 the effective mode has to be this
    // one again.
    const QString chosen = state->appearance().themeMode();
    // Moves the clock forward to the next time that hour comes round. A time already reached today
    // is taken tomorrow: from 22:00 to 06:59 is 8 hours and 59 minutes into the next day.
    const auto advanceTo = [&](QTime time) {
        QDateTime now = clock.nowLocal();
        QDateTime target(now.date(), time);
        if (target <= now)
            target = target.addDays(1);
        clock.advance(std::chrono::milliseconds(now.msecsTo(target)));
    };
    advanceTo(QTime(22, 0));
    EXPECT_EQ(state->appearance().effectiveThemeMode(), u"dark");
    advanceTo(QTime(6, 59));
    EXPECT_EQ(state->appearance().effectiveThemeMode(), u"dark");
    advanceTo(QTime(7, 0));
    EXPECT_EQ(state->appearance().effectiveThemeMode(), chosen);

    // The microphone: the sheet lists the built-in device once and the
    // unnamed one as "Микрофон"; a second tap while it is open does nothing.
    spawnDetached(settings->chooseMicrophone());
    // The chooser runs until its sheet is answered. It was therefore started detached, as awaiting
    // it here would keep the test from ever clicking the sheet.
    AudioDeviceSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (sheet = shown<AudioDeviceSheet>()) != nullptr; }));
    spawnDetached(settings->chooseSpeaker());
    settle();
    // Only the microphone query has run. The speaker chooser gave up because the page was busy
    // with the open sheet.
    EXPECT_EQ(devices.asked, 1);
    shoot(QStringLiteral("device_sheet"));
    const auto rows = sheet->findChildren<QWidget *>(QStringLiteral("audio-device"));
    ASSERT_EQ(rows.size(), 2);
    // Nothing has been chosen yet, so the built-in device in the first row is the marked one.
    EXPECT_TRUE(rows[0]->property("selected").toBool());
    click(rows[1]);
    ASSERT_TRUE(processEventsUntil([&] { return !settings->isLoadingDevices() && !settings->isSaving(); }));
    EXPECT_EQ(state->appearance().microphoneDeviceId(), u"mic-usb");
    // The replacement label is what gets stored, not the empty one the device reported.
    EXPECT_EQ(state->appearance().microphoneLabel(), u"Микрофон");
    // A speaker list that cannot be read offers the built-in device alone.
    spawnDetached(settings->chooseSpeaker());
    ASSERT_TRUE(processEventsUntil([&] { return (sheet = shown<AudioDeviceSheet>()) != nullptr; }));
    // The query threw, and the sheet still opens with its one built-in row.
    EXPECT_EQ(sheet->findChildren<QWidget *>(QStringLiteral("audio-device")).size(), 1);
    closeEnclosingLayer(sheet);
    // Closing the sheet without a choice has to end the chooser too, or later taps on the page
    // would be ignored.
    EXPECT_TRUE(processEventsUntil([&] { return !settings->isLoadingDevices(); })) << "a dismissed sheet left the page busy";
}

// The page offers the devices calls can play on and capture from, and the
// one chosen is the one the next call asks for: a speaker and a microphone
// the system's device providers list (here the test's own) are rows of
// their sheets, and a click on each hands it to the call service.
TEST_F(ChatMembersTest, TheSettingsPageOffersTheCallsDevicesAndHandsTheChosenOnesToCalls)
{
    if (!offerGeneratedAudioDevices())
        GTEST_SKIP() << "no call media library to offer devices to";
    // No device list is passed in this time, so the page uses its regular one, which is meant to
    // show the devices the test has just offered.
    auto *settings = new ChatSettingsScreen(*state);
    showPage(settings, {400, 820});
    // Each row pairs a tile on the page with the device to pick and, as a pointer to member, the
    // field of the call service that has to receive it.
    const struct {
        const char *row;
        QString device;
        QString WebRTCService::*chosen;
    } rows[] = {
        {"chat-settings-speaker", kGeneratedSpeaker, &WebRTCService::preferredOutputDevice},
        {"chat-settings-microphone", kGeneratedMicrophone, &WebRTCService::preferredInputDevice},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        // Reads the service's field through the row's pointer: r.chosen is resolved first and then
        // applied to the service. Before any choice both fields say "default".
        EXPECT_EQ(state->webRtc().*r.chosen, u"default");
        click(settings->part(QString::fromLatin1(r.row)));
        AudioDeviceSheet *sheet = nullptr;
        ASSERT_TRUE(processEventsUntil([&] { return (sheet = shown<AudioDeviceSheet>()) != nullptr; }));
        QWidget *offered = nullptr;
        QStringList listed;
        for (QWidget *row : sheet->findChildren<QWidget *>(QStringLiteral("audio-device"))) {
            // All ids are collected, both to show that the device appears once and to name what
            // was offered when it is missing.
            listed << row->property("deviceId").toString();
            if (row->property("deviceId").toString() == r.device)
                offered = row;
        }
        ASSERT_TRUE(offered) << listed.join(u'|').toStdString();
        EXPECT_EQ(listed.count(r.device), 1) << "a device is offered once";
        click(offered);
        // The page handles one choice at a time, so the loop waits for the saving to end; the
        // click for the next device would be ignored otherwise.
        ASSERT_TRUE(processEventsUntil([&] { return !settings->isLoadingDevices() && !settings->isSaving(); }));
        EXPECT_EQ(state->webRtc().*r.chosen, r.device);
    }
    // Checked after both rounds, which also shows that choosing the microphone left the speaker's
    // stored label alone.
    EXPECT_EQ(state->appearance().speakerLabel(), kGeneratedSpeaker);
    EXPECT_EQ(state->appearance().microphoneLabel(), kGeneratedMicrophone);
}

} // namespace
} // namespace velmina::testing
