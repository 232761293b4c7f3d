// The forward picker's state: which chats it lists and lets the user choose,
// the one recipient, the people search behind the search field (its delay
// on the clock, its stale answers, whom it leaves out) and the result.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/composer/forward_chat_picker.h"
#include "ui/layout/overlay_host.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter/winter_fixture.h"
#include "ui/winter/winter_theme_scope.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::saveScreenshot;

namespace {

const QString kMe = QStringLiteral("me");

UserPtr user(const QString &id) { return User::make({.id = id, .username = id}); }

// An unset isMember means the chat says nothing about membership, which differs from an explicit
// false. The signed-in user is a participant in either case, so the participant list alone does
// not show who has left.
ChatPtr chat(const QString &id, const QString &type, std::optional<bool> isMember = std::nullopt,
             std::vector<UserPtr> admins = {})
{
    std::vector<UserPtr> participants{user(kMe)};
    // Gives a private chat its second participant, so chat "a" is the one with "peer-a". The
    // people search test relies on that id to check that existing peers are left out.
    if (type == QLatin1String("private"))
        participants.push_back(user(QStringLiteral("peer-") + id));
    return Chat::make({.id = id,
                       .type = type,
                       .name = QStringLiteral("Чат ") + id,
                       .participants = std::move(participants),
                       .isMember = isMember,
                       .admins = std::move(admins)});
}

// The state's services over a list of chats, a search whose answers the
// test gives one by one, and a chat opening it answers likewise.
struct Fixture {
    // The services point at this clock and their lambdas capture the fixture by address. Declare
    // the fixture before any state built from it, and do not copy or move it afterwards.
    FakeClock clock;
    // Read on each call, so assigning another id in mid-test acts as a change of account.
    QString signedIn = kMe;
    // The entries each stand for a case: a private chat, the source group, local notes, a system
    // chat, a group with membership denied, a channel without the user among its admins, and one
    // with. Their order is the order the state receives, so expected lists depend on it.
    std::vector<ChatPtr> chats{chat(QStringLiteral("a"), QStringLiteral("private")),
                               chat(QStringLiteral("src"), QStringLiteral("group")),
                               chat(QStringLiteral("local_notes"), QStringLiteral("local_notes")),
                               chat(QStringLiteral("sys"), QStringLiteral("velmina_system")),
                               chat(QStringLiteral("left"), QStringLiteral("group"), false),
                               chat(QStringLiteral("news"), QStringLiteral("channel")),
                               chat(QStringLiteral("mine"), QStringLiteral("channel"), std::nullopt, {user(kMe)})};
    // Ids that isChatMember vouches for. It can overrule a chat whose own isMember is false.
    QSet<QString> memberOf;
    QStringList searched;
    // One entry per search, in the order they were made, so a test can answer the second before
    // the first. The openings below work the same way.
    std::vector<std::shared_ptr<Completion<Json>>> answers;
    std::vector<std::shared_ptr<Completion<OpenChatResult>>> openings;

    ForwardPickerServices services()
    {
        ForwardPickerServices s;
        s.currentUserId = [this] { return signedIn; };
        s.sortedChats = [this] { return chats; };
        s.isChatMember = [this](const Chat &c) { return memberOf.contains(c.id); };
        s.chatTitle = [](const Chat &c) { return c.name.value_or(c.id); };
        // Only the test holds the answers: one it never gives is dropped
        // with the test, and the wait on it ends, as a transport's would.
        // Held by the waiting frame too, it would wait on it for good.
        s.searchGlobal = [this](QString query) -> QCoro::Task<Json> {
            // A QCoro task runs at once up to its first suspension, so the query and its
            // completion are recorded as soon as the state makes the call, with no events needed.
            searched << query;
            answers.push_back(std::make_shared<Completion<Json>>());
            auto wait = answers.back()->wait();
            co_return co_await std::move(wait);
        };
        s.openPrivateChat = [this](QString) -> QCoro::Task<OpenChatResult> {
            openings.push_back(std::make_shared<Completion<OpenChatResult>>());
            auto wait = openings.back()->wait();
            co_return co_await std::move(wait);
        };
        s.clock = &clock;
        return s;
    }
};

// Keeps the order of the chats, because the tests check sorting as well as membership.
QStringList ids(const std::vector<ChatPtr> &chats)
{
    QStringList out;
    for (const ChatPtr &c : chats)
        out << c->id;
    return out;
}

// Reads "_id" only. People given under "id" have to be read from the JSON directly, as the test of
// the limit of 20 does.
QStringList peopleIds(const ForwardPickerState &state)
{
    QStringList out;
    for (const Json &p : state.people())
        out << idToString(field(p, "_id"));
    return out;
}

// Builds the search's answer: users({"bob"}) gives {"users":[{"_id":"bob","username":"bob"}]}.
Json users(std::initializer_list<const char *> list)
{
    Json out = Json::array();
    for (const char *id : list)
        out.push_back(Json{{"_id", id}, {"username", id}});
    return Json{{"users", out}};
}

} // namespace

TEST(ForwardPicker, ListsWritableChatsWithTheSourceFirstAndGreysTheOthers)
{
    Fixture f;
    ForwardPickerState state(f.services(), QStringLiteral("src"), 3);
    // "src" moves from second place to first and the rest keep their order. "news" stays in the
    // list although it cannot be posted to: it is greyed, not removed.
    EXPECT_EQ(ids(state.keptChats()), (QStringList{"src", "a", "local_notes", "news", "mine"}))
        << "no system chat, no left group, the source first";
    // The state gets no notice of this change, so keptChats has to ask about membership again when
    // it is called.
    f.memberOf.insert(QStringLiteral("left"));
    EXPECT_TRUE(ids(state.keptChats()).contains("left")) << "a left group the state still counts the user in";
    // Returns a null pointer for an unknown id, and the calls below dereference the result, so
    // only ids from the fixture's list may be asked for.
    const auto find = [&](const char *id) {
        for (const ChatPtr &c : f.chats)
            if (c->id == QLatin1String(id))
                return c;
        return ChatPtr();
    };
    // Both are channels with the user as a participant. Only "mine" names the user among its
    // admins, and that is what allows posting.
    EXPECT_FALSE(state.canPostTo(*find("news"))) << "a channel the user does not run";
    EXPECT_TRUE(state.canPostTo(*find("mine")));
    EXPECT_EQ(forwardKindLabel(*find("news")), QStringLiteral("Канал"));
    EXPECT_EQ(forwardKindLabel(*find("local_notes")), QStringLiteral("Личное"));
    state.toggle(QStringLiteral("news"));
    EXPECT_TRUE(state.selected().isEmpty()) << "a greyed chat cannot be chosen";
    // Russian has three forms, for 1, for 3 and for 5. 11 is the trap: it ends in 1 but takes the
    // form used for 5.
    for (const auto &[count, word] : {std::pair{1, "сообщение"}, std::pair{3, "сообщения"}, std::pair{5, "сообщений"},
                                      std::pair{11, "сообщений"}})
        EXPECT_EQ(forwardCountWord(count), QString::fromUtf8(word)) << count;
    // The sheet's line is one phrase in each language, not a word dropped in.
    EXPECT_EQ(forwardPickerSubtitle(1), QStringLiteral("1 сообщение · один получатель"));
    EXPECT_EQ(forwardPickerSubtitle(3), QStringLiteral("3 сообщения · один получатель"));
    {
        // The object lives only inside this block, so the English phrases are asked for while it
        // exists and the Russian ones above are not affected.
        velmina::testing::EnglishInterface english;
        EXPECT_EQ(forwardPickerSubtitle(1), QStringLiteral("1 message · one recipient"));
        EXPECT_EQ(forwardPickerSubtitle(3), QStringLiteral("3 messages · one recipient"));
        EXPECT_EQ(forwardPickerSubtitle(12), QStringLiteral("12 messages · one recipient"));
    }
    // The query filters the chats by title.
    state.onSearchChanged(QStringLiteral("  ЧАТ A "));
    // Trimmed and without regard to case, the query equals the title "Чат a". Other titles share
    // the first word, so the match has to cover the whole query and not just one word of it.
    EXPECT_EQ(ids(state.shownChats()), QStringList{"a"});
}

TEST(ForwardPicker, OneRecipientACommentTrimmedAndNothingAfterAnAccountChange)
{
    Fixture f;
    ForwardPickerState state(f.services(), {}, 1);
    EXPECT_EQ(state.submit(), std::nullopt) << "nothing chosen";
    state.toggle(QStringLiteral("a"));
    // "src" is a valid recipient too, so choosing it replaces "a" rather than being refused or
    // added.
    state.toggle(QStringLiteral("src"));
    EXPECT_EQ(state.selected(), QSet<QString>{"src"}) << "a second chat replaces the first";
    state.toggle(QStringLiteral("src"));
    EXPECT_TRUE(state.selected().isEmpty()) << "the chosen one again clears it";
    state.toggle(QStringLiteral("a"));
    state.setComment(QStringLiteral("   "));
    // Submitting hands over the one chosen id and the trimmed comment. A comment of spaces only
    // becomes empty, so no blank message goes along with the forward.
    const std::optional<ForwardSelection> chosen = state.submit();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->chatIds, QStringList{"a"});
    EXPECT_EQ(chosen->comment, QString());
    // The state is spent after its first result, so a repeated press cannot forward twice. That is
    // also why the account check below builds a new state.
    EXPECT_EQ(state.submit(), std::nullopt) << "once";

    ForwardPickerState switched(f.services(), {}, 1);
    switched.toggle(QStringLiteral("a"));
    // The account changes after the choice was made. The state has to compare the current user
    // with the one it started with, since the chosen id alone still looks valid.
    f.signedIn = QStringLiteral("other");
    EXPECT_TRUE(switched.accountChanged());
    EXPECT_TRUE(switched.keptChats().empty());
    // Checked before prune() runs: submit has to refuse by itself and must not depend on the
    // selection having been emptied first.
    EXPECT_EQ(switched.submit(), std::nullopt);
    switched.prune();
    EXPECT_TRUE(switched.selected().isEmpty());
}

TEST(ForwardPicker, PeopleAreSearchedFromTwoCharactersAfter350msOnTheClock)
{
    Fixture f;
    ForwardPickerState state(f.services(), {}, 1);
    state.onSearchChanged(QStringLiteral("B"));
    // A full second is well past the delay, so an empty list of searches means none was scheduled,
    // not that one is still waiting.
    f.clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(f.searched.isEmpty()) << "one character filters the chats only";
    state.onSearchChanged(QStringLiteral("Bo"));
    f.clock.advance(std::chrono::milliseconds(200));
    // Typed 200 ms into the wait for "Bo". The wait begins anew, so after 349 ms more, 549 since
    // "Bo", still nothing has been sent. The next millisecond completes 350, and the query goes
    // out with its trailing space trimmed.
    state.onSearchChanged(QStringLiteral("Bor "));
    f.clock.advance(std::chrono::milliseconds(349));
    EXPECT_TRUE(f.searched.isEmpty()) << "each keystroke starts the wait again";
    f.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(f.searched, QStringList{"Bor"});
    // The search has been sent and the test has not answered it, so the state stays in its loading
    // phase.
    EXPECT_TRUE(state.peopleLoading());
}

TEST(ForwardPicker, OnlyTheNewestAnswerForTheCurrentQueryLands)
{
    Fixture f;
    ForwardPickerState state(f.services(), {}, 1);
    state.onSearchChanged(QStringLiteral("Bo"));
    // Lets the search for "Bo" go out and leaves it unanswered, so that two searches are under way
    // once the delay for "Bor" has passed as well.
    f.clock.advance(ForwardPickerState::kSearchDelay);
    state.onSearchChanged(QStringLiteral("Bor"));
    f.clock.advance(ForwardPickerState::kSearchDelay);
    ASSERT_EQ(f.answers.size(), 2u);
    // The newer search is answered first. Its answer lands and ends the loading although the older
    // one is still open.
    f.answers[1]->complete(users({"boris"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(peopleIds(state), QStringList{"boris"});
    EXPECT_FALSE(state.peopleLoading());
    // The older search now finishes last. If the state simply took whatever arrived latest, "bob"
    // would replace "boris" under a query he was not found for.
    f.answers[0]->complete(users({"bob"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(peopleIds(state), QStringList{"boris"}) << "an older search never replaces a newer one";

    // An answer for a query the field no longer holds is dropped.
    state.onSearchChanged(QStringLiteral("Anna"));
    f.clock.advance(ForwardPickerState::kSearchDelay);
    // One character is below the minimum for a search, so the list empties at once and no newer
    // search exists to outrank the one for "Anna". Its answer must be turned away because the
    // query has changed.
    state.onSearchChanged(QStringLiteral("A"));
    EXPECT_TRUE(state.people().empty());
    ASSERT_EQ(f.answers.size(), 3u);
    f.answers[2]->complete(users({"anna"}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.people().empty());
}

TEST(ForwardPicker, PeopleLeaveOutTheUserAndExistingPeersAndStopAt20)
{
    Fixture f;
    ForwardPickerState state(f.services(), {}, 1);
    state.onSearchChanged(QStringLiteral("us"));
    f.clock.advance(ForwardPickerState::kSearchDelay);
    // Three entries to skip: the user, the peer of private chat "a", and a person with an empty
    // id.
    Json answer = users({"me", "peer-a", ""});
    // These carry "id" instead of "_id", and both keys are accepted. There are 25, five more than
    // the list holds.
    for (int i = 0; i < 25; ++i)
        answer["users"].push_back(Json{{"id", "u" + std::to_string(i)}});
    // An entry that is not an object must be passed over without spoiling the rest of the answer.
    answer["users"].push_back("not a map");
    f.answers[0]->complete(answer);
    QCoreApplication::processEvents();
    // Skipped entries do not use up places. With three dropped at the front, the 20 kept are u0 to
    // u19, and u20 to u24 fall off the end; counting before filtering would end at u16.
    ASSERT_EQ(state.people().size(), 20u);
    EXPECT_EQ(idToString(field(state.people().front(), "id")), QStringLiteral("u0"));
    EXPECT_EQ(idToString(field(state.people().back(), "id")), QStringLiteral("u19"));

    // A search that does not answer within 10 s empties the list.
    state.onSearchChanged(QStringLiteral("use"));
    f.clock.advance(ForwardPickerState::kSearchDelay);
    // The first advance sends the search, and this one lets its time run out unanswered. The 20
    // people found for "us" must not stay under the new query, and loading must end too.
    f.clock.advance(ForwardPickerState::kSearchLimit);
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.people().empty());
    EXPECT_FALSE(state.peopleLoading());
}

TEST(ForwardPicker, OpeningAPersonChoosesTheirChatOneAtATime)
{
    Fixture f;
    ForwardPickerState state(f.services(), {}, 1);
    int cleared = 0;
    // Counts the signal, so a repeated emission would show up as well as a missing one.
    QObject::connect(&state, &ForwardPickerState::searchCleared, [&] { ++cleared; });
    state.onSearchChanged(QStringLiteral("vera"));
    f.clock.advance(ForwardPickerState::kSearchDelay);
    f.answers[0]->complete(users({"vera", "vlad"}));
    QCoreApplication::processEvents();
    // Each call runs at once up to its first suspension. The first has already asked for its chat
    // when the second starts, and the second has to see that and make no request.
    spawnDetached(state.openPerson(state.people()[0]));
    spawnDetached(state.openPerson(state.people()[1]));
    ASSERT_EQ(f.openings.size(), 1u) << "a second person waits for the first";
    EXPECT_EQ(state.openingUserId(), QStringLiteral("vera"));
    // The new chat joins the list before the answer names it, so it is already among the state's
    // chats when its id comes to be chosen.
    f.chats.push_back(chat(QStringLiteral("new"), QStringLiteral("private")));
    f.openings[0]->complete({.chatId = QStringLiteral("new")});
    QCoreApplication::processEvents();
    EXPECT_EQ(state.selected(), QSet<QString>{"new"});
    // Choosing the person ends the search: text and results are cleared, and searchCleared is
    // emitted once for a listener that holds its own copy of the text.
    EXPECT_TRUE(state.searchText().isEmpty());
    EXPECT_TRUE(state.people().empty());
    EXPECT_EQ(cleared, 1);
}

// The sheet: empty, with a chosen recipient, and with people found, narrow
// and wide, light and dark.
// The rows are a list of chats: their avatars wear the winter garland while
// the look and its avatar garlands are on.
TEST(ForwardPicker, RowsAvatarsWearTheWinterGarland)
{
    Fixture f;
    velmina::testing::TempDir dir;
    Preferences prefs{dir.file(QStringLiteral("prefs.json"))};
    prefs.load();
    // The fake clock's New Year lies in the season.
    WinterThemePreferences winter({.preferences = prefs, .clock = f.clock, .zone = velmina::testing::kWinterZone});
    winter.init(nullptr, {});
    // Frames come only when the test gives them. The lights stand still between two grabs, so a
    // difference in the pictures can come only from the option, and the last grab can be compared
    // for equality.
    velmina::testing::ManualFrames frames;
    WinterClock winterClock({.clock = f.clock, .frames = frames});
    QWidget root;
    new ThemeController(&root);
    auto *scope = new WinterThemeScope(&root, {.preferences = winter, .clock = winterClock});
    auto *picker = new ForwardChatPicker(f.services(), QStringLiteral("src"), 1, &root);
    root.resize(400, 700);
    picker->resize(root.size());
    root.show();
    // The rows appear only after events have run, so the test waits for the row to exist and then
    // for it to be visible before grabbing it.
    ASSERT_TRUE(velmina::testing::processEventsUntil([&] { return picker->chatRow(QStringLiteral("a")) != nullptr; }));
    QWidget *row = picker->chatRow(QStringLiteral("a"));
    ASSERT_TRUE(velmina::testing::processEventsUntil([&] { return row->isVisible(); }));
    const QImage on = row->grab().toImage();
    // The option is changed on a live row, which has to pick it up for the next grab without being
    // rebuilt. Turning it on again must give the first picture exactly.
    winter.setOption(WinterSwitch::avatarGarlands, false);
    EXPECT_NE(row->grab().toImage(), on);
    winter.setOption(WinterSwitch::avatarGarlands, true);
    EXPECT_EQ(row->grab().toImage(), on);
    delete scope; // before the preferences it hands out
}

TEST(ForwardPicker, Screens)
{
    // Two passes, narrow in light and wide in dark, not all four combinations. Everything is built
    // anew in each pass, so no choice or search text carries over.
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{1200, "dark"}}) {
        Fixture f;
        QWidget root;
        auto *media = new MediaSettings(&root);
        // Set before the picker opens, so that the screenshots do not catch a motion halfway.
        media->setReducedMotion(true);
        auto *themes = new ThemeController(&root);
        themes->setThemeKey(QString::fromLatin1(theme));
        // Declared after root and the fixture, so it is destroyed before the widget and the clock
        // it was given.
        OverlayHost host(&root, f.clock);
        root.resize(width, 760);
        root.show();
        ForwardChatPicker *picker = nullptr;
        // The coroutine stays suspended while the sheet is open, but the lambda object is gone at
        // the end of this statement. Context and services are therefore parameters, which are kept
        // in the coroutine's frame; captures would dangle.
        spawnDetached([](QWidget *context, ForwardPickerServices services) -> QCoro::Task<> {
            co_await showForwardChatPicker(context, std::move(services), QStringLiteral("src"), 3);
        }(&root, f.services()));
        ASSERT_TRUE(velmina::testing::processEventsUntil([&] {
            picker = root.findChild<ForwardChatPicker *>();
            return picker && picker->isVisible();
        }));
        // Whatever is timed on the fake clock moves only when the test steps it, so a second is
        // passed before the first picture.
        f.clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        const QString suffix = QStringLiteral("%1_%2").arg(width).arg(QString::fromLatin1(theme));
        saveScreenshot(&root, QStringLiteral("forward_picker_list_") + suffix);
        QTest::mouseClick(picker->chatRow(QStringLiteral("a")), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(picker->continueButton()->isVisible());
        QTest::keyClicks(picker->commentField(), QStringLiteral("Look at this"));
        saveScreenshot(&root, QStringLiteral("forward_picker_chosen_") + suffix);
        // Two letters are the least that starts a people search, and the advance below sends it.
        QTest::keyClicks(picker->searchField(), QStringLiteral("ve"));
        f.clock.advance(ForwardPickerState::kSearchDelay);
        // Calling back() on an empty vector is undefined, so the test stops here if no search was
        // made.
        ASSERT_FALSE(f.answers.empty());
        f.answers.back()->complete(users({"vera", "veniamin"}));
        QCoreApplication::processEvents();
        EXPECT_NE(picker->personRow(QStringLiteral("vera")), nullptr);
        saveScreenshot(&root, QStringLiteral("forward_picker_people_") + suffix);
        picker->searchField()->clear();
        // "zz" is in no chat title, and the clock is not advanced, so no people search goes out
        // for it. The empty label has to appear without waiting for one.
        QTest::keyClicks(picker->searchField(), QStringLiteral("zz"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(picker->emptyLabel()->isVisible());
        saveScreenshot(&root, QStringLiteral("forward_picker_nothing_") + suffix);
        if (OverlayLayer *layer = host.topLayer())
            layer->close();
        // Waits until the closed sheet is really gone, because the fixture and root that it uses
        // are destroyed at the end of this pass.
        velmina::testing::processEventsUntil([&] { return host.layers().isEmpty(); });
    }
}
