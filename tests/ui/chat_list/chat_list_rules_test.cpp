// The chat list's decisions without widgets: time labels, folders, hidden
// empty chats, the pull, the new-chat button, connectivity, the header's
// height and the rows' forms; then the tab's model over a signed-in state.

#include "state/chats/chats_test_support.h"

#include "state/activity/activity_state.h"
#include "state/chat_states/chat_states.h"
#include "state/drafts/drafts_state.h"
#include "state/folders/chat_folders_state.h"
#include "ui/chats/chat_folder_bar.h"
#include "ui/chats/chat_list_filter.h"
#include "ui/chats/chat_list_rules.h"
#include "ui/chats/chat_row_painter.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_pull.h"
#include "ui/chats/chats_tab_model.h"
#include "ui/widgets/animated_emoji.h"
#include "theme/app_color_palette.h"
#include "theme/velmina_theme.h"

#include "support/test_support.h"
#include <QtCore/QDateTime>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <cmath>

using namespace velmina;
using namespace velmina::testing;

namespace {

// Builds a test instant from wall-clock text as it would read in the given zone. The milliseconds
// since the epoch are multiplied by 1000 because the label rules are fed microseconds, both for
// now and for the message.
qint64 microsAt(const QString &local, const QTimeZone &zone)
{
    QDateTime t = QDateTime::fromString(local, Qt::ISODate);
    // The parsed text carries no offset, so it comes out in the machine's local time. Setting the
    // zone keeps the date and the clock reading and moves the instant; without it the cases would
    // depend on where the test runs.
    t.setTimeZone(zone);
    return t.toMSecsSinceEpoch() * 1000;
}

// ---- time labels ----------------------------------------------------------------

TEST(ChatListTimeLabel, CalendarDaysAcrossMidnightNewYearAndClockChanges)
{
    const QTimeZone berlin("Europe/Berlin");
    // The clock-change rows need the zone's rules. Where the system has no data for the zone the
    // test stops here instead of failing row by row.
    ASSERT_TRUE(berlin.isValid());
    // Both times are wall-clock readings in the zone under test. They are plain ASCII and read as
    // Latin-1, while the label holds Cyrillic and has to be read as UTF-8.
    struct Case {
        const char *now;
        const char *message;
        const char *label;
    };
    // The calendar day decides, not the age: two minutes across midnight is already yesterday, and
    // 23:59 against 00:00 of the day before, almost 48 hours, is still yesterday. Older messages
    // get day and month, and the year joins once the calendar year differs. Yesterday is settled
    // before the year: on 1 January the message of 31 December is yesterday, on 2 January it reads
    // 31.12.2025. In the October pair, 00:15 to 23:30 of the next day is 48 hours and 15 minutes,
    // yet still yesterday.
    const Case cases[] = {
        {"2026-06-10T09:00:00", "2026-06-10T00:05:00", "00:05"},
        {"2026-06-10T00:01:00", "2026-06-09T23:59:00", "Вчера"},
        {"2026-06-10T23:59:00", "2026-06-09T00:00:00", "Вчера"},
        {"2026-06-10T09:00:00", "2026-06-08T23:59:00", "08.06"},
        {"2026-06-10T09:00:00", "2026-01-01T12:00:00", "01.01"},
        {"2026-01-01T00:10:00", "2025-12-31T23:50:00", "Вчера"},
        {"2026-01-02T08:00:00", "2025-12-31T23:50:00", "31.12.2025"},
        // The day after clocks go forward (29 March): yesterday had 23 hours,
        // so "now minus 24 hours" lands on the 28th.
        {"2026-03-30T00:30:00", "2026-03-29T12:00:00", "Вчера"},
        {"2026-03-30T00:30:00", "2026-03-28T23:45:00", "28.03"},
        // The day after clocks go back (25 October): yesterday had 25 hours.
        {"2026-10-26T23:30:00", "2026-10-25T00:15:00", "Вчера"},
        {"2026-10-26T23:30:00", "2026-10-24T23:45:00", "24.10"},
    };
    for (const Case &c : cases) {
        // Now and the message go through the same zone that is handed to the label, so the three
        // agree on where midnight lies.
        const qint64 now = microsAt(QString::fromLatin1(c.now), berlin);
        const DateTimeUs when = DateTimeUs::fromMicros(microsAt(QString::fromLatin1(c.message), berlin));
        EXPECT_EQ(chatListTimeLabel(when, now, berlin), QString::fromUtf8(c.label)) << c.now << " / " << c.message;
    }
    // A chat without a message has no time to show and gets an empty label, whatever now is.
    EXPECT_EQ(chatListTimeLabel(std::nullopt, 0, berlin), QString());
}

// ---- folders and hidden chats ---------------------------------------------------

ChatPtr chatOf(const QString &id, const QString &type, std::vector<UserPtr> participants = {})
{
    return Chat::make({.id = id, .type = type, .participants = std::move(participants)});
}

// One word serves as both id and kind, so the tests can look a folder up, or read its unread
// count, by its kind. Whatever is not custom is built in. The id list matters to the custom kind,
// whose membership goes by it.
ChatFolder folderOf(const QString &kind, QStringList ids = {})
{
    ChatFolder folder;
    folder.folderId = kind;
    folder.kind = kind;
    folder.chatIds = std::move(ids);
    folder.builtIn = kind != u"custom";
    return folder;
}

// Runs each chat through the four built-in kinds. In these rows personal, channels and bots
// exclude one another, so a chat that lands in two of them or in none fails.
TEST(ChatFolders, MembershipByKind)
{
    const QString me = QStringLiteral("me");
    const UserPtr self = User::make({.id = me});
    const UserPtr person = User::make({.id = QStringLiteral("p")});
    const UserPtr bot = User::make({.id = QStringLiteral("b"), .isBot = true});
    // A bot known by its role alone, without the flag: either sign has to be enough.
    const UserPtr roleBot = User::make({.id = QStringLiteral("r"), .role = QStringLiteral("velmina_bot")});
    // I am marked as a bot myself: that never makes my chats bot chats.
    const UserPtr selfBot = User::make({.id = me, .isBot = true});
    struct Case {
        ChatPtr chat;
        bool personal, channels, bots;
    };
    // One bot among the participants moves even a group with a person in it out of personal and
    // into bots. The support and AI chats count as bots by their type, with no participants
    // listed. The checks after the loop pick rows 4 and 5 by index, so a row added above them
    // shifts what they test.
    const Case cases[] = {
        {chatOf("private-bot", "private", {self, bot}), false, false, true},
        {chatOf("group-bot", "group", {self, person, roleBot}), false, false, true},
        {chatOf("support", "support"), false, false, true},
        {chatOf("ai", "velmina_ai"), false, false, true},
        {chatOf("group", "group", {self, person}), true, false, false},
        {chatOf("private", "private", {selfBot, person}), true, false, false},
        {chatOf("channel", "channel", {self}), false, true, false},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(chatInFolder(*c.chat, folderOf("all"), me)) << c.chat->id.toStdString();
        EXPECT_EQ(chatInFolder(*c.chat, folderOf("personal"), me), c.personal) << c.chat->id.toStdString();
        EXPECT_EQ(chatInFolder(*c.chat, folderOf("channels"), me), c.channels) << c.chat->id.toStdString();
        EXPECT_EQ(chatInFolder(*c.chat, folderOf("bots"), me), c.bots) << c.chat->id.toStdString();
    }
    // A custom folder goes by its list of ids and nothing else: the group is named in it, the
    // private chat is not, though both are personal chats.
    const ChatFolder work = folderOf("custom", {"group"});
    EXPECT_TRUE(chatInFolder(*cases[4].chat, work, me));
    EXPECT_FALSE(chatInFolder(*cases[5].chat, work, me));
}

// The chosen folder's id can outlive the folder. An unknown id gives the first visible folder, and
// with no folders at all the result is still one of kind all, so a caller has a folder to work
// with.
TEST(ChatFolders, ShownFolderFallsBackToTheFirst)
{
    const QList<ChatFolder> visible{folderOf("all"), folderOf("bots")};
    EXPECT_EQ(shownFolder(visible, "bots").folderId, "bots");
    EXPECT_EQ(shownFolder(visible, "gone").folderId, "all");
    EXPECT_EQ(shownFolder({}, "gone").kind, "all");
}

// The second argument says whether the chat has a draft. A chat is hidden when it is private and
// has no message, no unread count, no pin and no draft; each line after the first breaks one of
// these conditions and expects the chat to stay.
TEST(ChatFolders, HiddenEmptyChats)
{
    const MessagePtr message = Message::make({.id = QStringLiteral("m")});
    EXPECT_TRUE(isHiddenEmptyChat(*chatOf("p", "private"), false));
    EXPECT_FALSE(isHiddenEmptyChat(*chatOf("p", "private"), true)) << "a draft keeps it";
    // The notes chat is private and empty too, and is spared for its id.
    EXPECT_FALSE(isHiddenEmptyChat(*chatOf("local_notes", "private"), false));
    EXPECT_FALSE(isHiddenEmptyChat(*chatOf("g", "group"), false));
    // From here the records name no type and get the default one. It is the same default that
    // leaves p2 out in the filter tests below, so the message, the count or the pin is what keeps
    // these chats in the list.
    EXPECT_FALSE(isHiddenEmptyChat(*Chat::make({.id = "p", .lastMessage = message}), false));
    EXPECT_FALSE(isHiddenEmptyChat(*Chat::make({.id = "p", .unreadCount = 1}), false));
    EXPECT_FALSE(isHiddenEmptyChat(*Chat::make({.id = "p", .isPinned = true}), false));
}

// A filter kept from list to list gives, after each kind of change, what a
// fresh one gives; and it works out again only the chats that changed.
TEST(ChatListFilter, AKeptFilterGivesWhatAFreshOneGivesThroughEachChange)
{
    QString me = QStringLiteral("me");
    const UserPtr self = User::make({.id = me});
    const UserPtr person = User::make({.id = QStringLiteral("p")});
    const UserPtr bot = User::make({.id = QStringLiteral("b"), .isBot = true});
    const MessagePtr message = Message::make({.id = QStringLiteral("m")});
    std::vector<ChatPtr> chats{
        Chat::make({.id = "p1", .participants = {self, person}, .lastMessage = message, .unreadCount = 2}),
        Chat::make({.id = "p2", .participants = {self, person}}), // empty: hidden without a draft
        Chat::make({.id = "b1", .participants = {self, bot}, .lastMessage = message, .unreadCount = 1}),
        Chat::make({.id = "g1", .type = "group", .participants = {self, person}, .lastMessage = message}),
        Chat::make({.id = "c1", .type = "channel", .lastMessage = message, .unreadCount = 5}),
        Chat::make({.id = "c2", .type = "channel", .lastMessage = message}),
    };
    QList<ChatFolder> folders{folderOf("all"), folderOf("personal"), folderOf("channels"), folderOf("bots"),
                              folderOf("custom", {"g1", "p2"})};
    QSet<QString> archived, marked, drafts;
    // Stands for the chat states' revision. A step that archives or marks a chat has to raise it,
    // as the kept filter may reuse its earlier answers while the number stays the same.
    qint64 revision = 1;
    // Wraps the three sets as the callbacks the filter asks. They read the sets by reference, so a
    // step's change shows at the next call. The revision vouches for archiving and marking; the
    // draft step leaves it alone, and the kept filter still has to notice the draft.
    const auto looks = [&](qint64 at) {
        return ChatListFilter::Looks{.statesRevision = at,
                                     .isArchived = [&](const QString &id) { return archived.contains(id); },
                                     .isMarkedUnread = [&](const QString &id) { return marked.contains(id); },
                                     .hasDraft = [&](const QString &id) { return drafts.contains(id); }};
    };
    const auto ids = [](const std::vector<ChatPtr> &list) {
        QStringList out;
        for (const ChatPtr &chat : list)
            out << chat->id;
        return out.join(u',');
    };
    // Replaces a chat the way a new message does: a changed copy takes the front of the list and
    // the old record is dropped. The record itself is not edited, so the filter sees a new object
    // under a known id.
    const auto replaced = [&](const QString &id, auto change) {
        for (auto it = chats.begin(); it != chats.end(); ++it)
            if ((*it)->id == id) {
                // The copy is taken before the erase, while the iterator is still good. Erasing
                // and inserting invalidate it, which is why the lambda returns at once instead of
                // going on with the loop.
                auto copy = std::make_shared<Chat>(**it);
                change(*copy);
                chats.erase(it);
                chats.insert(chats.begin(), std::move(copy));
                return;
            }
    };
    // The steps run in order on the same data, so each starts from what the ones before it left.
    struct Step {
        const char *what;
        std::function<void()> change;
        qint64 workedOut; // chats whose facts the kept filter works out again
    };
    // The last number tells what counts as a fact of the chat itself. A replaced record costs one;
    // archiving, marking, a draft, a folder's id list or a chat that left cost nothing, as they
    // are looked up beside the facts. Another account costs all five chats left after p2 went,
    // because who counts as the other side depends on whose list it is.
    const Step steps[] = {
        {"the first list", [] {}, 6},
        {"a new message in a channel", [&] { replaced("c2", [](Chat &c) { c.unreadCount = 1; }); }, 1},
        {"a chat archived", [&] { archived.insert("p1"); ++revision; }, 0},
        {"a chat marked unread", [&] { marked.insert("g1"); ++revision; }, 0},
        {"a draft in the empty chat", [&] { drafts.insert("p2"); }, 0},
        {"a chat put into the custom folder", [&] { folders[4].chatIds.append("c1"); }, 0},
        {"a chat read", [&] { replaced("b1", [](Chat &c) { c.unreadCount = 0; }); }, 1},
        {"a person's chat becomes a bot's",
         [&] { replaced("g1", [&](Chat &c) { c.participants = {self, bot}; }); }, 1},
        {"a bot's chat becomes a person's",
         [&] { replaced("b1", [&](Chat &c) { c.participants = {self, person}; c.unreadCount = 3; }); }, 1},
        {"a chat left the list",
         [&] { std::erase_if(chats, [](const ChatPtr &c) { return c->id == u"p2"; }); }, 0},
        {"another account", [&] { me = QStringLiteral("other"); }, 5},
    };
    ChatListFilter kept;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Taken after the change and before the filtering, so the difference is this step's work
        // alone. The fresh filters are separate temporaries and do not add to it.
        const qint64 before = kept.factsWorkedOut();
        // Five folders and the counts are asked for in each step, yet the first step works out 6
        // and not 30: the facts of a chat are shared by the folders.
        for (const ChatFolder &folder : folders) {
            // The reference result: a new filter has nothing kept to reuse, so it answers from the
            // present sets and records.
            const ChatListFilter::Filtered fresh = ChatListFilter().filter(chats, folder, me, looks(-1));
            const ChatListFilter::Filtered shown = kept.filter(chats, folder, me, looks(revision));
            EXPECT_EQ(ids(shown.shown), ids(fresh.shown)) << folder.folderId.toStdString();
            EXPECT_EQ(ids(shown.archived), ids(fresh.archived)) << folder.folderId.toStdString();
        }
        EXPECT_EQ(kept.unreadPerFolder(chats, folders, me, looks(revision)),
                  ChatListFilter().unreadPerFolder(chats, folders, me, looks(-1)));
        EXPECT_EQ(kept.factsWorkedOut() - before, step.workedOut);
    }
    // The counts themselves at the end: c1 (5), c2 (1) and b1 (3, a person's
    // now) unread, g1 (a bot's now) marked, p1 archived, p2 gone; g1 and c1
    // in the custom folder.
    const QHash<QString, int> unread = kept.unreadPerFolder(chats, folders, me, looks(revision));
    // Chats are counted, not messages: c1 with 5 unread adds one. The custom folder now names g1,
    // p2 and c1; the id of p2 has no chat behind it any more and adds nothing, which leaves 2.
    EXPECT_EQ(unread.value("all"), 4);
    EXPECT_EQ(unread.value("channels"), 2);
    EXPECT_EQ(unread.value("personal"), 1);
    EXPECT_EQ(unread.value("bots"), 1);
    EXPECT_EQ(unread.value("custom"), 2);
}

// While the chat states archive and mark nothing, the folders of all chats
// and of channels read each record's own fields alone: no chat's states are
// asked for and no entry is kept but the unread chats' counts. What they give
// is what a filter asking of every chat gives; once a chat is archived every
// chat is asked again.
TEST(ChatListFilter, WhileNothingIsArchivedOrMarkedOnlyTheUnreadChatsAreKept)
{
    const QString me = QStringLiteral("me");
    const UserPtr self = User::make({.id = me});
    const UserPtr person = User::make({.id = QStringLiteral("p")});
    const MessagePtr message = Message::make({.id = QStringLiteral("m")});
    const std::vector<ChatPtr> chats{
        Chat::make({.id = "p1", .participants = {self, person}, .lastMessage = message, .unreadCount = 2}),
        Chat::make({.id = "p2", .participants = {self, person}}), // empty: hidden without a draft
        Chat::make({.id = "g1", .type = "group", .participants = {self, person}, .lastMessage = message}),
        Chat::make({.id = "c1", .type = "channel", .lastMessage = message, .unreadCount = 5}),
        Chat::make({.id = "c2", .type = "channel", .lastMessage = message}),
    };
    const QList<ChatFolder> counted{folderOf("all"), folderOf("channels")};
    QSet<QString> archived;
    // Counts the questions put to the archive and unread callbacks. Both raise it before they
    // answer, so a value of 0 proves that neither was called.
    int asked = 0;
    const auto looks = [&](qint64 revision, bool anyArchived) {
        // The two any flags are the filter's leave to skip the callbacks. No draft callback is set
        // here, and p2 is still left out as an empty chat.
        return ChatListFilter::Looks{.statesRevision = revision,
                                     .anyArchived = anyArchived,
                                     .anyMarked = false,
                                     .isArchived = [&](const QString &id) { return ++asked, archived.contains(id); },
                                     .isMarkedUnread = [&](const QString &) { return ++asked, false; }};
    };
    const auto ids = [](const std::vector<ChatPtr> &list) {
        QStringList out;
        for (const ChatPtr &chat : list)
            out << chat->id;
        return out.join(u',');
    };
    // Compares a result with that of a new filter told that something may be archived, which makes
    // it ask. The counter is put back afterwards, so the comparison's own questions do not mix
    // with those of the kept filter, whose call ran earlier, as the argument.
    const auto asEveryChatAsked = [&](const ChatListFilter::Filtered &shown, const ChatFolder &folder) {
        const int before = asked;
        const ChatListFilter::Filtered fresh = ChatListFilter().filter(chats, folder, me, looks(-1, true));
        asked = before;
        EXPECT_EQ(ids(shown.shown), ids(fresh.shown)) << folder.folderId.toStdString();
        EXPECT_EQ(ids(shown.archived), ids(fresh.archived)) << folder.folderId.toStdString();
    };
    ChatListFilter kept;
    for (const ChatFolder &folder : counted)
        asEveryChatAsked(kept.filter(chats, folder, me, looks(1, false)), folder);
    // p1 and c1 have unread messages, so all holds 2 and channels 1. These two are also the only
    // chats worked out by then.
    EXPECT_EQ(kept.unreadPerFolder(chats, counted, me, looks(1, false)),
              (QHash<QString, int>{{"all", 2}, {"channels", 1}}));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(kept.factsWorkedOut(), 2) << "the two unread chats";
    // A caller that shows its own list when every chat is shown is told so,
    // and given the chats only when some are left out.
    bool whole = true;
    // The flag starts as true, so the false checked next must have been written by the filter.
    asEveryChatAsked(kept.filter(chats, counted[0], me, looks(1, false), &whole), counted[0]);
    EXPECT_FALSE(whole) << "the empty private chat is left out";
    std::vector<ChatPtr> shownAll = chats;
    std::erase_if(shownAll, [](const ChatPtr &chat) { return chat->id == u"p2"; });
    // An empty list has two readings here: nothing to show, or everything shown and the caller's
    // own list good as it is. The flag has to be read before the list.
    EXPECT_TRUE(kept.filter(shownAll, counted[0], me, looks(1, false), &whole).shown.empty());
    EXPECT_TRUE(whole);

    archived.insert("c1");
    // With something archived, the flag goes up along with the revision. The five chats are asked
    // about archiving once each, which makes 5; marking is still ruled out by its own flag and
    // adds nothing.
    const ChatListFilter::Filtered all = kept.filter(chats, counted[0], me, looks(2, true));
    asEveryChatAsked(all, counted[0]);
    EXPECT_EQ(ids(all.archived), "c1");
    EXPECT_EQ(asked, 5);
    // c1 is archived and leaves both counts, so p1 alone remains in all and channels drops to 0.
    // The revision is the one just used, so the answers are taken from the call above and the
    // counter stays at 5.
    EXPECT_EQ(kept.unreadPerFolder(chats, counted, me, looks(2, true)),
              (QHash<QString, int>{{"all", 1}, {"channels", 0}}));
    EXPECT_EQ(asked, 5) << "asked once a revision";
}

// A refresh replaces every record of the list: the kept filter holds none of
// the records it was given before, so they go with the list they were in,
// and a record that replaces one (at any address) is worked out afresh.
TEST(ChatListFilter, AKeptFilterHoldsNoRecordOfAnEarlierList)
{
    const QString me = QStringLiteral("me");
    const ChatFolder all = folderOf("all");
    // Two lists with the same ids and different unread counts, as a refresh would bring. They are
    // channels because an empty channel stays in the list, where an empty private chat would be
    // hidden.
    const auto listOf = [](int unread) {
        std::vector<ChatPtr> list;
        for (int i = 0; i < 200; ++i)
            list.push_back(Chat::make({.id = QStringLiteral("c%1").arg(i), .type = "channel", .unreadCount = unread}));
        return list;
    };
    ChatListFilter kept;
    std::vector<ChatPtr> first = listOf(0);
    // Weak pointers watch the first records without owning them. Once the list lets go, a record
    // can live on only if the filter holds it.
    std::vector<std::weak_ptr<const Chat>> earlier(first.begin(), first.end());
    EXPECT_EQ(kept.unreadPerFolder(first, {all}, me, {}).value("all"), 0);

    // Cleared before the second list is made, so the new records may be given the very addresses
    // of the old ones. A filter that knew records by address alone would then take them for the
    // same chats.
    first.clear(); // the state lets go of the list it replaced
    const std::vector<ChatPtr> second = listOf(1);
    EXPECT_EQ(kept.filter(second, all, me, {}).shown.size(), 200u);
    // Facts kept by id or by address from the first list would give 0 here, as its chats had
    // nothing unread.
    EXPECT_EQ(kept.unreadPerFolder(second, {all}, me, {}).value("all"), 200);
    EXPECT_TRUE(std::all_of(earlier.begin(), earlier.end(), [](const auto &chat) { return chat.expired(); }));
}

// ---- gestures -------------------------------------------------------------------

TEST(ChatsPull, DeadZoneHalfWayAndTheOpeningDistance)
{
    // The argument is the height of the stories strip in pixels, the value checked for the default
    // text scale further down. Progress is measured in the same pixels.
    ChatsPullController pull(116);
    pull.beginDrag(true);
    // Drags are given as steps and add up: 20, then 28 to 48, then 27 to 75. The first 20 belong
    // to the dead zone, and its far edge still counts as inside.
    pull.dragBy(20);
    EXPECT_EQ(pull.pullProgress(), 0) << "nothing moves within 20 px";
    pull.dragBy(28);
    // Past the dead zone the remaining 56 px are stretched over the strip's 116: at 48 the finger
    // has used 28 of the 56, so the strip stands at 58.
    EXPECT_DOUBLE_EQ(pull.pullProgress(), 58) << "half open at 48";
    pull.dragBy(27);
    EXPECT_FALSE(pull.storiesExpanded()) << "75 is not enough";
    // The return value of the end says whether to refresh. One pixel short of 76 the strip has
    // nearly its full height, but the release closes it and asks for nothing.
    EXPECT_FALSE(pull.end()) << "no refresh";
    EXPECT_FALSE(pull.storiesExpanded()) << "closed again at the end";
    EXPECT_EQ(pull.pullProgress(), 0);

    // A second drag on the same controller starts from zero again, so nothing of the 75 px before
    // it is carried over. At 76 the strip opens during the drag, before the release.
    pull.beginDrag(true);
    pull.dragBy(76);
    EXPECT_TRUE(pull.storiesExpanded());
    EXPECT_TRUE(pull.end()) << "a pull that far refreshes";
    EXPECT_TRUE(pull.storiesExpanded());

    // A drag that starts away from the top pulls nothing.
    ChatsPullController away(116);
    // The argument says whether the list stood at its top when the drag began. It is settled at
    // the start, so 100 px, well past the opening distance, have no effect.
    away.beginDrag(false);
    away.dragBy(100);
    EXPECT_FALSE(away.storiesExpanded());
    EXPECT_FALSE(away.end());
}

TEST(ChatsPull, TheWheelAtTheTopAndTheListScrollingAway)
{
    ChatsPullController pull(116);
    // Wheel steps add up as drags do, and a step back is taken off: 40 less 12 is 28, 8 past the
    // dead zone, so the progress is 116 times 8 over 56, about 16.6. Another 48 makes 76 and opens
    // the strip.
    pull.overscroll(40);
    pull.overscroll(-12);
    EXPECT_DOUBLE_EQ(pull.pullProgress(), 116.0 * 8 / 56);
    pull.overscroll(48);
    EXPECT_TRUE(pull.storiesExpanded());
    EXPECT_TRUE(pull.end());
    // The limit itself keeps the strip open and one pixel more closes it. The toggle after that
    // opens it without any pull.
    pull.listScrolled(48);
    EXPECT_TRUE(pull.storiesExpanded());
    pull.listScrolled(49);
    EXPECT_FALSE(pull.storiesExpanded()) << "closes past 48 px";
    pull.toggle();
    EXPECT_TRUE(pull.storiesExpanded());
}

TEST(NewChatButton, SevenPixelsHideAndShowFiveDoNothing)
{
    // Follows one mark through the scroll offsets. Hidden at 100, the button ignores 95 and shows
    // at 93, 7 up. The small move to 95 must not shift the mark, or 93 would be just 2 away. The
    // mark then sits at 93: 98 is 5 down and ignored, 100 is 7 down and hides it again.
    NewChatButtonTracker fab;
    fab.onScroll(100);
    EXPECT_FALSE(fab.visible());
    fab.onScroll(95);
    EXPECT_FALSE(fab.visible()) << "5 up";
    fab.onScroll(93);
    EXPECT_TRUE(fab.visible()) << "7 up from the mark";
    fab.onScroll(98);
    EXPECT_TRUE(fab.visible()) << "5 down";
    fab.onScroll(100);
    EXPECT_FALSE(fab.visible()) << "7 down from the mark";
    // Going from 100 to 20 is a long way up and shows the button again. The header's scrolled
    // state is a matter of its own: it is on at 24 and off at 8.
    fab.onScroll(20);
    EXPECT_TRUE(fab.visible());
    fab.onScroll(24);
    EXPECT_TRUE(fab.visible()) << "always near the top";
    EXPECT_TRUE(fab.scrolled());
    fab.onScroll(8);
    EXPECT_FALSE(fab.scrolled());
}

TEST(Connectivity, AnyConnectionOtherThanNoneIsOnline)
{
    // An update returns whether the online state changed, not whether the list of connections did:
    // going from none with wifi to wifi alone is no change. One real connection in the list
    // outweighs a none beside it.
    ConnectivityStatus status;
    EXPECT_FALSE(status.offline()) << "unknown until a report";
    EXPECT_TRUE(status.update({"none", "wifi"}));
    EXPECT_TRUE(status.online());
    EXPECT_FALSE(status.update({"wifi"})) << "the same state";
    EXPECT_TRUE(status.update({"none"}));
    EXPECT_TRUE(status.offline());
    // An empty report counts as no connection. The status was offline already, so nothing changed;
    // had it left the state unknown, the next line would fail.
    EXPECT_FALSE(status.update({}));
    EXPECT_TRUE(status.offline());
}

// ---- header and rows ------------------------------------------------------------

TEST(ChatsHeader, FiftySixOrSeventyTwo)
{
    EXPECT_EQ(chatsHeaderHeight(TextScaler{}), 56);
    // The header grows once the scaled title passes 30 px. 22 times 30/22 is exactly 30 and still
    // fits the low header; 22 times 1.37 is 30.14 and takes the tall one.
    EXPECT_EQ(chatsHeaderHeight(TextScaler{.appFontScale = 30.0 / 22}), 56) << "exactly 30 px";
    EXPECT_EQ(chatsHeaderHeight(TextScaler{.appFontScale = 1.37}), 72);
    EXPECT_EQ(storiesStripHeight(TextScaler{}), 116);
}

// The tab hands the bar its folders with every list it lands; the bar
// repaints only when a chip, a count, the chosen folder or its place moved.
TEST(ChatFolderBar, RepaintsOnlyWhenWhatItShowsChanged)
{
    // Counts paint events on their way to the bar. Returning false lets them through, so the bar
    // still paints and goes on comparing with what it last showed.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    ChatFolderBar bar;
    bar.resize(360, ChatFolderBar::kHeight);
    ChatFolder all = folderOf(QStringLiteral("all"));
    all.title = QStringLiteral("Все");
    ChatFolder bots = folderOf(QStringLiteral("bots"));
    bots.title = QStringLiteral("Боты");
    const QList<ChatFolder> folders{all, bots};
    bar.setFolders(folders, QStringLiteral("all"), {{QStringLiteral("all"), 3}});
    bar.show();
    // The paints caused by showing the bar are let through first and the filter is installed after
    // them; otherwise the first step could be charged with a paint that belongs to the showing.
    ASSERT_TRUE(processEventsUntil([&] { return bar.isVisible(); }));
    QCoreApplication::processEvents();
    bar.installEventFilter(&counter);

    struct Step {
        const char *what;
        QList<ChatFolder> folders;
        QString selected;
        QHash<QString, int> unread;
        bool repaints;
    };
    // The id stays and the title alone differs, so comparing folders by id would miss the change.
    ChatFolder renamed = bots;
    renamed.title = QStringLiteral("Боты и помощники");
    // Each row is compared with the one before it, not with the first. When the bots folder goes,
    // the choice returns to all in the same call, as the bar no longer has the folder that was
    // chosen.
    const Step steps[] = {
        {"the same folders again", folders, QStringLiteral("all"), {{QStringLiteral("all"), 3}}, false},
        {"a count changed", folders, QStringLiteral("all"), {{QStringLiteral("all"), 4}}, true},
        {"the same again", folders, QStringLiteral("all"), {{QStringLiteral("all"), 4}}, false},
        {"another folder chosen", folders, QStringLiteral("bots"), {{QStringLiteral("all"), 4}}, true},
        {"a folder renamed", {all, renamed}, QStringLiteral("bots"), {{QStringLiteral("all"), 4}}, true},
        {"a folder gone", {all}, QStringLiteral("all"), {{QStringLiteral("all"), 4}}, true},
        {"the same again", {all}, QStringLiteral("all"), {{QStringLiteral("all"), 4}}, false},
    };
    for (const Step &step : steps) {
        counter.paints = 0;
        bar.setFolders(step.folders, step.selected, step.unread);
        // A requested repaint is posted, not done on the spot, so the events have to run before
        // the count is read. The second call delivers what was posted meanwhile.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        // Whether the bar painted is what counts, not how often, since the platform may split or
        // repeat a paint.
        EXPECT_EQ(counter.paints > 0, step.repaints) << step.what;
    }
}

// The tab sets the rows again with every list it lands; the view repaints
// only the rows in view whose painted values changed, and a list that
// changed nothing in view repaints nothing.
TEST(ChatRowsView, RepaintsOnlyTheRowsWhosePaintedValuesChanged)
{
    // Gathers the painted areas as well as the count, so the test can tell which rows were drawn
    // and not just that something was.
    struct PaintCounter : QObject {
        QRegion painted;
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                ++paints;
                painted += static_cast<QPaintEvent *>(event)->region();
            }
            return false;
        }
    } counter;
    // The view asks for a row's values by chat id and gets them from this map. A step therefore
    // edits the map and sets the same chats again, as a tab whose chats stay while their looks
    // change.
    std::map<QString, ChatRowValues> values;
    std::vector<ChatPtr> chats;
    for (int i = 0; i < 4; ++i) {
        auto chat = std::make_shared<Chat>();
        chat->id = QStringLiteral("c-%1").arg(i);
        chats.push_back(chat);
        ChatRowValues &row = values[chat->id];
        row.chatId = chat->id;
        row.title = QStringLiteral("Собеседник %1").arg(i);
        row.preview = QStringLiteral("Привет");
        row.timeText = QStringLiteral("12:00");
        row.avatar.avatar.name = row.title;
    }
    ChatRowsView view([&](const ChatPtr &chat) { return values.at(chat->id); });
    view.setRows(chats);
    // The height follows from the rows, so it is asked for after they are set. With the four rows
    // in view, none is skipped for being scrolled out.
    view.resize(400, view.sizeHint().height());
    view.show();
    // Waiting for four painted rows gives the view something complete to compare with. Starting
    // earlier would let the first step, which changes nothing, see a row that had yet to be drawn.
    ASSERT_TRUE(processEventsUntil([&] { return view.isVisible() && view.paintedRows() == 4; }));
    QCoreApplication::processEvents();
    view.installEventFilter(&counter);

    using Change = std::function<void(ChatRowValues &)>;
    struct Step {
        const char *what;
        Change change; // of the second row's values; none: the same again
    };
    // The changes pile up on the second row and are not undone, so each one has to stand out
    // against the row as the step before left it. The last step repeats the rows to show that the
    // final change was taken in as well.
    const Step steps[] = {
        {"the same rows again", {}},
        {"a draft", [](ChatRowValues &r) { r.preview = QStringLiteral("черновик"); r.isDraft = true; }},
        {"typing", [](ChatRowValues &r) { r.activityText = QStringLiteral("Печатает..."); }},
        {"the peer came online", [](ChatRowValues &r) { r.avatar.presence = PeerPresence::online; }},
        {"an avatar picture", [](ChatRowValues &r) { r.avatar.avatar.imageUrl = QStringLiteral("https://a/p.jpg"); }},
        {"a kind badge", [](ChatRowValues &r) { r.avatar.badge = ChatTypeBadge{{0xe900, IconFamily::iconly}, {}}; }},
        {"selected", [](ChatRowValues &r) { r.selectionMode = true; r.selected = true; }},
        {"an unread count", [](ChatRowValues &r) { r.unreadCount = 3; }},
        {"marked unread", [](ChatRowValues &r) { r.markedUnread = true; }},
        {"pinned", [](ChatRowValues &r) { r.isPinned = true; }},
        {"muted", [](ChatRowValues &r) { r.isMuted = true; }},
        {"read", [](ChatRowValues &r) { r.showDeliveryMark = true; r.isRead = true; }},
        {"a newer time", [](ChatRowValues &r) { r.timeText = QStringLiteral("12:01"); }},
        {"verified", [](ChatRowValues &r) { r.isOfficial = true; }},
        {"renamed", [](ChatRowValues &r) { r.title = QStringLiteral("Другое имя"); }},
        {"the animations off", [](ChatRowValues &r) { r.previewEmojiPlays = false; }},
        {"the same rows again", {}},
    };
    const QRect second = view.itemRect(1);
    for (const Step &step : steps) {
        // An empty function marks a step without a change. The same test decides below whether a
        // paint is expected at all.
        if (step.change)
            step.change(values.at(QStringLiteral("c-1")));
        counter.paints = 0;
        counter.painted = {};
        view.setRows(chats);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(counter.paints > 0, static_cast<bool>(step.change)) << step.what;
        if (step.change) {
            // The second row has to be in the painted area and the fourth must stay out of it. The
            // third is not checked, so a paint that touches the neighbouring row passes.
            EXPECT_TRUE(counter.painted.boundingRect().intersects(second)) << step.what;
            EXPECT_FALSE(counter.painted.intersects(view.itemRect(3))) << step.what << ": another row drawn again";
        }
    }

    // Rows that moved and a list of another length paint too.
    counter.paints = 0;
    // The chats' values are unchanged, yet they stand in other places, so comparing per chat would
    // miss it. The second row keeps its place, which the last part of the test relies on.
    std::swap(chats[0], chats[2]);
    view.setRows(chats);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0) << "two rows swapped";
    counter.paints = 0;
    counter.painted = {};
    // Row 3 leaves, and row 2 becomes the last one. Its values are the same as before; its look
    // changes with its place in the list.
    chats.pop_back();
    view.setRows(chats);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0) << "a row gone";
    EXPECT_TRUE(counter.painted.intersects(view.itemRect(2))) << "the last row loses its divider";

    // A row drawn only in part since (an emoji's frame) is drawn whole by
    // the next rows, even with the same values.
    values.at(QStringLiteral("c-1")).timeText = QStringLiteral("13:00");
    // Draws the left 100 px of the 400 px row at once, with the new time already in the map. Its
    // right part still shows the old picture although the values now match, so the view must
    // remember that the row was drawn in part. The check looks at the top right corner, inside the
    // stale part.
    view.repaint(view.itemRect(1).adjusted(0, 0, -300, 0));
    counter.paints = 0;
    counter.painted = {};
    view.setRows(chats);
    QCoreApplication::processEvents();
    EXPECT_TRUE(counter.painted.contains(view.itemRect(1).topRight())) << "the part not drawn since";
}

TEST(ChatRows, BadgesCountsAndPreviewForms)
{
    // 99 is the last count written out, and the folder bar cuts at the same point as the rows. A
    // folder with nothing unread gets its bare title as the label.
    EXPECT_EQ(unreadBadgeText(99), "99");
    EXPECT_EQ(unreadBadgeText(100), "99+");
    EXPECT_EQ(ChatFolderBar::badgeText(150), "99+");
    EXPECT_EQ(ChatFolderBar::chipLabel("Боты", 0), "Боты");

    // Several flags may be set while the row has room for one badge. Official wins over business,
    // and as the business flag stays set below, tester is shown to win over it too.
    ChatRowValues row;
    row.isOfficial = true;
    row.isBusiness = true;
    EXPECT_EQ(ChatRowPainter::statusBadgeOf(row), ChatRowPainter::StatusBadge::official) << "one badge";
    row.isOfficial = false;
    row.isTester = true;
    EXPECT_EQ(ChatRowPainter::statusBadgeOf(row), ChatRowPainter::StatusBadge::tester);

    // Nothing but the activity text is set, so a live row is known by that text being the live
    // label. It keeps the plain form, while typing in the same field takes the activity form.
    ChatRowValues live;
    live.activityText = ChatRowValues::liveLabel();
    live.preview = QStringLiteral("последнее сообщение");
    EXPECT_TRUE(live.isLive());
    EXPECT_EQ(ChatRowPainter::previewFormOf(live), ChatRowPainter::PreviewForm::plain) << "upright, secondary";
    ChatRowValues typing;
    typing.activityText = QStringLiteral("Печатает...");
    EXPECT_FALSE(typing.isLive());
    EXPECT_EQ(ChatRowPainter::previewFormOf(typing), ChatRowPainter::PreviewForm::activity);
}

class RowPainterTest : public ::testing::Test {
protected:
    // Built anew for each test; a test that needs the dark scheme builds its own.
    VelminaTheme theme = VelminaTheme::build(QStringLiteral("light"), AppColorPalette::classic());
};

TEST_F(RowPainterTest, HeightsByDensityAndTheLinesAPreviewTakes)
{
    struct Case {
        ChatListDensity density;
        double padding, diameter;
    };
    // The settings are the density, the number of preview lines and whether avatars are shown.
    // With no preview line the avatar sets the height: 2 times 6 plus 44 is 56, 2 times 10 plus 56
    // is 76, 2 times 14 plus 66 is 94.
    for (const Case &c : {Case{ChatListDensity::compact, 6, 44}, Case{ChatListDensity::standard, 10, 56},
                          Case{ChatListDensity::large, 14, 66}}) {
        const ChatRowPainter painter(theme, 1.0, {c.density, 0, true});
        EXPECT_DOUBLE_EQ(painter.rowHeight(), 2 * c.padding + c.diameter) << "no preview line: the avatar's height";
    }
    // Avatars off and no preview line: at least 28 px of text column.
    const ChatRowPainter bare(theme, 1.0, {ChatListDensity::standard, 0, false});
    EXPECT_GE(bare.textColumnHeight(false), 28);
    // Without an avatar the text column takes over as the measure, and the 20 is the standard
    // padding of 10 above and below it.
    EXPECT_DOUBLE_EQ(bare.rowHeight(), 20 + bare.textColumnHeight(false));

    // Three is the most lines a preview may take here. What the row holds decides how many it
    // gets: a message takes the full three, a draft one, a blank text none unless a mark has to
    // stand there.
    const ChatRowPainter three(theme, 1.0, {ChatListDensity::standard, 3, true});
    ChatRowValues draft;
    draft.preview = QStringLiteral("длинный черновик");
    draft.isDraft = true;
    EXPECT_EQ(three.previewLinesFor(draft), 1) << "a draft is one line";
    ChatRowValues plain;
    plain.preview = QStringLiteral("сообщение");
    EXPECT_EQ(three.previewLinesFor(plain), 3);
    ChatRowValues empty;
    empty.preview = QStringLiteral("   ");
    EXPECT_EQ(three.previewLinesFor(empty), 0) << "a blank preview has no line";
    empty.isMuted = true;
    EXPECT_EQ(three.previewLinesFor(empty), 3) << "the muted mark keeps the line";
}

// The title line's one mark is the account status badge's artwork, 15 px,
// with the title 6 after it; the row paints it in either scheme.
TEST_F(RowPainterTest, TheTitleWearsOneAccountMark)
{
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        const VelminaTheme scheme = VelminaTheme::build(key, AppColorPalette::classic());
        const ChatRowPainter painter(scheme, 1.0, {ChatListDensity::standard, 1, true});
        for (const int width : {400, 1200}) {
            // The row height may be fractional while an image has whole pixels; rounding up keeps
            // the bottom edge from being cut off. A new image holds undefined pixels, so it is
            // filled before painting.
            QImage image(width, static_cast<int>(std::ceil(painter.rowHeight())), QImage::Format_ARGB32_Premultiplied);
            image.fill(scheme.colors.bgBody);
            QPainter p(&image);
            ChatRowValues row;
            row.title = QStringLiteral("Новости Velmina");
            row.preview = QStringLiteral("Скоро: папки чатов");
            row.timeText = QStringLiteral("12:00");
            // Both flags are set on purpose: the official mark has to win, and the search below
            // looks for its colour.
            row.isOfficial = true;
            row.isTester = true;
            painter.paint(p, QRectF(image.rect()), row, true, false);
            // The painter is ended before the image is saved and read, so the picture is complete
            // and no longer in use.
            p.end();
            saveScreenshot(image, QStringLiteral("chat_row_badge_%1_%2").arg(width).arg(key));
            // The verified artwork is blue: somewhere in the title line's start.
            bool blue = false;
            for (int y = 0; y < image.height() && !blue; ++y)
                for (int x = 60; x < 120 && !blue; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Asks for strong blue with little red and a middling green. Text in shades of
                    // grey cannot pass, since its three channels are about equal. The loops stop
                    // at the first hit.
                    blue = c.blue() > 180 && c.red() < 120 && c.green() > 90 && c.green() < 190;
                }
            EXPECT_TRUE(blue) << key.toStdString() << " " << width;
        }
    }
}

// A preview's animated emoji are left to the host in 18 px squares centred
// on the line, after the text before them, each keyed by its start; four
// at most, and none past the room the line has.
TEST_F(RowPainterTest, APreviewLeavesItsFirstFourAnimatedEmojiToTheHost)
{
    const ChatRowPainter painter(theme, 1.0, {ChatListDensity::standard, 1, true});
    struct Case {
        const char *preview;
        int width;
        QStringList keys;
    };
    // The number in a key is where the emoji starts in the text, in UTF-16 units. In the first row
    // the word takes 0 to 5 and the space 6, so the heart is at 7; with its variation selector it
    // takes two units, and after a space the flames come at 10 and 12. Six thumbs give four keys,
    // the other two staying with the text. The joined sequence gives none. The long line has its
    // flame at 67, which has room at 1200 but not at 400.
    const Case cases[] = {
        {"привет ❤️ 🔥🔥", 400, {"k-7", "k-10", "k-12"}},
        {"👍👍👍👍👍👍", 400, {"k-0", "k-2", "k-4", "k-6"}},
        {"просто текст", 400, {}},
        {"\U0001F525\u200D\u2764\uFE0F вместе", 400, {}},
        {"очень длинное сообщение, которое не помещается в строку, а в конце 🔥", 400, {}},
        {"очень длинное сообщение, которое не помещается в строку, а в конце 🔥", 1200, {"k-67"}},
    };
    for (const Case &c : cases) {
        QImage image(c.width, static_cast<int>(std::ceil(painter.rowHeight())), QImage::Format_ARGB32_Premultiplied);
        image.fill(theme.colors.bgBody);
        QPainter p(&image);
        ChatRowValues row;
        row.title = QStringLiteral("Борис");
        row.preview = QString::fromUtf8(c.preview);
        row.previewEmojiKey = QStringLiteral("k");
        row.timeText = QStringLiteral("12:00");
        QStringList keys;
        std::vector<QRectF> squares;
        // Plays the host's part: it notes the key and the square and draws nothing. The painter
        // takes it by pointer, and the calls elsewhere that leave it out paint without a host.
        const ChatRowPainter::PreviewEmojiPainter emoji = [&](QPainter &, const QString &key, const QString &,
                                                              const QRectF &square) {
            keys << key;
            squares.push_back(square);
        };
        painter.paint(p, QRectF(image.rect()), row, true, false, &emoji);
        p.end();
        EXPECT_EQ(keys, c.keys) << c.preview << " at " << c.width;
        // Pictures are made for the first row alone. Comparing addresses works because the loop
        // takes its cases by reference. The row built above is reused in both schemes and widths,
        // and nothing is asserted on these images.
        if (&c == &cases[0])
            for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")})
                for (const int width : {400, 1200}) {
                    // The line as the list shows it, its players at rest.
                    const VelminaTheme scheme = VelminaTheme::build(key, AppColorPalette::classic());
                    const ChatRowPainter look(scheme, 1.0, {ChatListDensity::standard, 1, true});
                    QImage shot(width, static_cast<int>(std::ceil(look.rowHeight())), QImage::Format_ARGB32_Premultiplied);
                    shot.fill(scheme.colors.bgBody);
                    QPainter q(&shot);
                    // Here the callback has to draw, because the painter leaves a gap where the
                    // host's emoji go. It paints the resting picture into the square it is given.
                    const ChatRowPainter::PreviewEmojiPainter still = [](QPainter &on, const QString &,
                                                                         const QString &shown, const QRectF &square) {
                        paintStillEmoji(on, square, shown);
                    };
                    look.paint(q, QRectF(shot.rect()), row, true, false, &still);
                    q.end();
                    saveScreenshot(shot, QStringLiteral("chat_row_preview_emoji_%1_%2").arg(width).arg(key));
                }
        const QRectF title = painter.titleRect(QRectF(image.rect()), row);
        // The loop runs over the squares actually received, so a case without emoji checks nothing
        // here. The few pixels of slack allow for the title box reaching below its letters and for
        // fractional text widths.
        for (std::size_t i = 0; i < squares.size(); ++i) {
            EXPECT_EQ(squares[i].size(), QSizeF(18, 18));
            EXPECT_GT(squares[i].top(), title.bottom() - 4) << "on the preview line, under the title";
            EXPECT_LE(squares[i].bottom(), image.height());
            EXPECT_LE(squares[i].right(), c.width);
            if (i > 0) {
                EXPECT_GE(squares[i].left(), squares[i - 1].right() - 0.5) << "side by side, in order";
                EXPECT_DOUBLE_EQ(squares[i].top(), squares[0].top()) << "on one line";
            }
        }
        // A failed key check does not end the test, so the list may be empty here, and the first
        // square is touched only after asking. The 30 px stand for the width of the word in front
        // of the heart.
        if (QString::fromUtf8(c.preview).startsWith(u"привет") && !squares.empty()) {
            EXPECT_GT(squares[0].left(), title.left() + 30) << "after the word before it";
        }
    }
}

// ---- the model over a signed-in state --------------------------------------------

class ChatsModelTest : public AppStateTest {
protected:
    // If the server does not start, the fatal check here keeps the test body from running. The
    // state is made before the sign-in, which works on it.
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        make(QStringLiteral("https://127.0.0.1:9"));
        signIn(kAnna, {tokenFor(kAnna), QStringLiteral("r")});
    }
    // Puts the list straight into the state as if it had just been loaded, so the tests control
    // the records without a request.
    void load(const Json &list) { ChatsStateTestAccess::applyLoaded(state->chats(), list); }
    // The unread count doubles as the seconds of the update time, so chats with different counts
    // also differ in when they were updated.
    static Json chat(const char *id, const char *type, qint64 unread = 0, Json participants = Json::array())
    {
        Json map{{"_id", id}, {"type", type}, {"unreadCount", unread}, {"participants", participants},
                 {"updatedAt", at(unread)}};
        return map;
    }
    // Adds a last message written by u-x, who is not the signed-in user; a test that needs an own
    // message replaces the sender. The map is taken by value, so the caller's chat stays without a
    // message. The seconds place the chat in the list, where later comes first.
    static Json withMessage(Json map, qint64 seconds)
    {
        map["lastMessage"] = messageMap(QStringLiteral("m-") + QString::fromStdString(map["_id"].get<std::string>()),
                                        QString::fromStdString(map["_id"].get<std::string>()), QStringLiteral("u-x"),
                                        seconds);
        return map;
    }
    // Goes through the same entry as a personal state update from the server, so the model meets
    // the change the way it would in use. A model has to be updated or have a folder chosen
    // afterwards to show it.
    void archive(const char *id, bool archived = true)
    {
        state->chatStates().onPersonal(Json{{"chatId", id}, {"isArchived", archived}});
    }
    // The answer replaces the custom folders as a whole, so an empty array removes them. The check
    // makes sure the state accepted it; a refused answer would leave the old folders in place.
    void folders(Json custom)
    {
        ASSERT_TRUE(state->folders().applyChatFolders(Json{{"folders", custom}}, kAnna));
    }
    static QStringList ids(const std::vector<ChatPtr> &chats)
    {
        QStringList out;
        for (const ChatPtr &c : chats)
            out.append(c->id);
        return out;
    }
    Json botUser() { return Json{{"_id", "u-bot"}, {"username", "bot"}, {"isBot", true}}; }
    // The shared starting list: message times of 50, 40, 30 and 20 fix the order, and three of the
    // chats have something unread. The group has a bot in it and so counts among the bots, and the
    // last chat has no message, which keeps it hidden until it gets a draft.
    void standardList()
    {
        load(Json::array({withMessage(chat("c-person", "private", 2, Json::array({userMap(kAnna), userMap("u-b")})), 50),
                          withMessage(chat("c-group", "group", 0, Json::array({userMap(kAnna), botUser()})), 40),
                          withMessage(chat("c-channel", "channel", 3), 30),
                          withMessage(chat("c-support", "support", 1), 20),
                          chat("c-empty", "private", 0, Json::array({userMap(kAnna), userMap("u-e")}))}));
    }
};

TEST_F(ChatsModelTest, FoldersFilterAndCountUnreadChats)
{
    standardList();
    ChatsTabModel model(*state);
    // A model lists nothing of its own accord after it is made; the first update reads the state.
    model.update();
    // The notes chat is a service chat: it counts among the bots.
    EXPECT_EQ(ids(model.shownChats()), QStringList({"c-person", "c-group", "c-channel", "c-support", "local_notes"}))
        << "the empty private chat stays out";
    // The person, the channel and the support chat have unread messages, one in each of the three
    // narrower folders. The group is in bots too but has nothing unread.
    EXPECT_EQ(model.folderUnread().value("all"), 3);
    EXPECT_EQ(model.folderUnread().value("personal"), 1);
    EXPECT_EQ(model.folderUnread().value("channels"), 1);
    EXPECT_EQ(model.folderUnread().value("bots"), 1);

    QString reported;
    model.setOnFolderChanged([&](const QString &id) { reported = id; });
    // Choosing a folder reports it and refilters within the call, so the list is read right after
    // with no update in between.
    model.selectFolder("bots");
    EXPECT_EQ(reported, "bots");
    EXPECT_EQ(ids(model.shownChats()), QStringList({"c-group", "c-support", "local_notes"}));

    // Marked unread counts too; archived chats do not.
    state->chatStates().onPersonal(Json{{"chatId", "c-group"}, {"markedUnread", true}});
    archive("c-support");
    model.update();
    // The marked group comes in and the archived support chat goes out. Bots is left with the
    // group, and all with the person, the channel and the group.
    EXPECT_EQ(model.folderUnread().value("bots"), 1);
    EXPECT_EQ(model.folderUnread().value("all"), 3);
}

// The folder of all chats showing every chat shows the state's own sorted
// list, not a copy of it; a folder that leaves chats out shows its own.
TEST_F(ChatsModelTest, EveryChatShownIsTheStatesOwnOrderedList)
{
    load(Json::array({withMessage(chat("c-person", "private", 1, Json::array({userMap(kAnna, "Анна"), userMap("u-x")})), 5),
                      withMessage(chat("c-channel", "channel"), 9)}));
    ChatsTabModel model(*state);
    model.update();
    ASSERT_EQ(ids(model.shownChats()), QStringList({"c-channel", "c-person", "local_notes"}));
    // What is compared is the list object itself, not its contents: with nothing left out the
    // model passes the state's list on, and a long list is not copied for each update.
    EXPECT_EQ(model.shownList(), state->chats().sortedChats());
    model.selectFolder("channels");
    EXPECT_EQ(ids(model.shownChats()), QStringList({"c-channel"}));
    EXPECT_NE(model.shownList(), state->chats().sortedChats());
}

TEST_F(ChatsModelTest, TheArchiveRowOnlyInAllAndNothingFoundElsewhere)
{
    standardList();
    ChatsTabModel model(*state);
    archive("c-channel");
    model.update();
    EXPECT_EQ(ids(model.archivedChats()), QStringList({"c-channel"}));
    EXPECT_FALSE(ids(model.shownChats()).contains("c-channel"));
    // The archived chat is the one channel there is, so the folder has nothing to show. Its
    // archive row is withheld as well, which leaves the content as nothing found.
    model.selectFolder("channels");
    EXPECT_TRUE(model.archivedChats().empty()) << "no archive row outside all";
    EXPECT_EQ(model.content(), ChatsListContent::NothingFound);

    // Everything archived: in all the archive row speaks, with the gap.
    for (const char *id : {"c-person", "c-group", "c-support", "local_notes"})
        archive(id);
    // The chats were archived after the last update, and choosing the folder is enough for the
    // model to see it. The five are the channel and the four just archived; the empty private chat
    // is in neither list and does not count as something to show.
    model.selectFolder("all");
    EXPECT_EQ(model.content(), ChatsListContent::ArchivedOnly);
    EXPECT_EQ(model.archivedChats().size(), 5u);
}

// The model keeps what it worked out from list to list: through each change
// it lists and counts in every folder what a model made afresh does, and a
// list made again of the same chats in the same order works nothing out again.
TEST_F(ChatsModelTest, AKeptModelListsAndCountsAsAFreshOneThroughEachChange)
{
    const auto person = chat("c-person", "private", 2, Json::array({userMap(kAnna), userMap("u-b")}));
    // Most steps must rebuild the list, so that is the default; the exceptions say false.
    struct Step {
        const char *what;
        std::function<void()> change;
        bool listsAgain = true;
    };
    const std::vector<Step> steps{
        {"the list", [&] { standardList(); }},
        {"the same answer again", [&] { standardList(); }, false},
        {"the same chats sorted again",
         [&] {
             // A copy, since setting the chats replaces the list being read. The state gets them
             // reversed and sorts them back into the same order, so the model finds the same chats
             // in the same places and has nothing to rebuild.
             const std::vector<ChatPtr> listed = state->chats().chats();
             ChatsStateTestAccess::setChats(state->chats(), std::vector<ChatPtr>(listed.rbegin(), listed.rend()));
         },
         false},
        {"a chat changed",
         [&] { load(Json::array({withMessage(chat("c-channel", "channel", 7), 60), withMessage(person, 50),
                                 chat("c-empty", "private", 0, Json::array({userMap(kAnna), userMap("u-e")}))})); }},
        {"a draft added", [&] { state->drafts().setChatDraft("c-empty", QStringLiteral("черновик")); }},
        {"a chat became a bot's",
         [&] { load(Json::array({withMessage(chat("c-channel", "channel", 7), 60),
                                 withMessage(chat("c-person", "private", 2, Json::array({userMap(kAnna), botUser()})), 50),
                                 chat("c-empty", "private", 0, Json::array({userMap(kAnna), userMap("u-e")}))})); }},
        {"a chat removed",
         [&] { load(Json::array({withMessage(chat("c-channel", "channel", 7), 60),
                                 withMessage(chat("c-person", "private", 2, Json::array({userMap(kAnna), botUser()})), 50)})); }},
        {"a chat archived", [&] { archive("c-person"); }},
    };
    ChatsTabModel kept(*state);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Read after the change and before the update, so just this update's builds are counted.
        // The folder switches further down may build more without disturbing the check.
        const int builds = kept.listBuilds();
        kept.update();
        EXPECT_EQ(kept.listBuilds() > builds, step.listsAgain);
        // A model without any past gives the expected lists and counts from the same state, so no
        // expected values have to be written out for each step.
        ChatsTabModel fresh(*state);
        fresh.update();
        EXPECT_EQ(kept.folderUnread(), fresh.folderUnread());
        for (const ChatFolder &folder : fresh.folders()) {
            kept.showFolder(folder.folderId);
            fresh.showFolder(folder.folderId);
            EXPECT_EQ(ids(kept.shownChats()), ids(fresh.shownChats())) << folder.folderId.toStdString();
            EXPECT_EQ(ids(kept.archivedChats()), ids(fresh.archivedChats())) << folder.folderId.toStdString();
        }
        // Both models walked through the folders; the kept one goes back to all, the folder each
        // step starts from. The update that follows has to come before the next step reads its
        // counter, or a rebuild caused by the freshly loaded drafts would be charged to that step.
        kept.showFolder(QStringLiteral("all"));
        kept.update(); // what the fresh model's first update loaded (the drafts)
    }
    EXPECT_EQ(ids(kept.shownChats()), QStringList({"c-channel", "local_notes"}));
    EXPECT_EQ(ids(kept.archivedChats()), QStringList({"c-person"}));
}

TEST_F(ChatsModelTest, AnEmptyPrivateChatShowsWhileItHasADraft)
{
    standardList();
    ChatsTabModel model(*state);
    model.update();
    EXPECT_FALSE(ids(model.shownChats()).contains("c-empty"));
    // The markup in the draft is there to show that it reaches the preview as typed, neither
    // removed nor interpreted.
    state->drafts().setChatDraft("c-empty", QStringLiteral("Привет, <b>не разметка</b>"));
    model.update();
    ASSERT_TRUE(ids(model.shownChats()).contains("c-empty"));
    const ChatRowValues row = model.rowValues(state->chats().chatById("c-empty"));
    EXPECT_TRUE(row.isDraft);
    EXPECT_EQ(row.preview, QStringLiteral("Привет, <b>не разметка</b>")) << "drafts stay plain text";
    EXPECT_EQ(row.timeText, QString()) << "no message, no time";
    // A draft of blanks counts as no draft, so the empty chat is hidden again.
    state->drafts().setChatDraft("c-empty", QStringLiteral("  "));
    model.update();
    EXPECT_FALSE(ids(model.shownChats()).contains("c-empty"));
}

TEST_F(ChatsModelTest, ADeletedFolderFallsBackAndAnAccountSwitchSelectsAll)
{
    standardList();
    folders(Json::array({Json{{"folderId", "work"}, {"title", "Работа"}, {"chatIds", {"c-group"}}, {"kind", "custom"}}}));
    ChatsTabModel model(*state);
    model.update();
    model.selectFolder("work");
    EXPECT_EQ(model.shownFolder().folderId, "work");
    EXPECT_EQ(ids(model.shownChats()), QStringList({"c-group"}));

    // The chosen folder disappears while it is selected. The model must move on to a folder that
    // exists and list its chats: the four with messages and the notes.
    folders(Json::array());
    model.update();
    EXPECT_EQ(model.shownFolder().folderId, model.folders().first().folderId) << "the first remaining folder";
    EXPECT_EQ(model.shownChats().size(), 5u);

    folders(Json::array({Json{{"folderId", "work"}, {"title", "Работа"}, {"chatIds", {"c-group"}}, {"kind", "custom"}}}));
    // The folder is chosen again so that the account switch has a selection to reset.
    model.selectFolder("work");
    signIn(QStringLiteral("6650a1f0c0ffee0000000002"), {tokenFor("6650a1f0c0ffee0000000002"), "r"});
    model.update();
    // The selection itself is checked, not the folder shown: that one falls back to the first
    // folder anyway and would hide a stale selection left from the other account.
    EXPECT_EQ(model.selectedFolderId(), "all");
}

TEST_F(ChatsModelTest, AHiddenPaneKeepsItsInputsUntilShown)
{
    standardList();
    ChatsTabModel model(*state);
    model.update();
    // The counters are noted after the first update. Inputs count the times the model read the
    // state, unread builds the times it counted the folders.
    const int inputs = model.inputBuilds();
    const int unread = model.unreadBuilds();
    // The second update reads the state again but finds nothing new, so the counts are kept. This
    // reading is the one extra input allowed below.
    model.update();
    EXPECT_EQ(model.unreadBuilds(), unread) << "nothing changed, nothing counted";

    model.setPaneVisible(false);
    // Changed while the pane is hidden: the update that follows must neither read nor count, and
    // the old 3 stays.
    state->chats().setUnreadCount("c-group", 5);
    model.update();
    EXPECT_EQ(model.inputBuilds(), inputs + 1) << "only the visible update read the state";
    EXPECT_EQ(model.unreadBuilds(), unread);
    EXPECT_EQ(model.folderUnread().value("all"), 3);

    // Showing the pane catches up by itself, with no update called. The group's 5 messages make it
    // the fourth unread chat, and one count is enough for the change.
    model.setPaneVisible(true);
    EXPECT_EQ(model.unreadBuilds(), unread + 1);
    EXPECT_EQ(model.folderUnread().value("all"), 4);
}

TEST_F(ChatsModelTest, ADraftWinsThePreviewOverTypingAndAHiddenPaneKeepsItsLine)
{
    standardList();
    ChatsTabModel model(*state);
    model.update();
    const ChatPtr person = state->chats().chatById("c-person");
    // Activity is read when a row's values are asked for, so the typing shows without an update of
    // the model. The same goes for the draft set below.
    state->activity().applyPeerTyping("c-person", "u-b", Json{{"action", "typing"}});
    ChatRowValues row = model.rowValues(person);
    ASSERT_TRUE(row.activityText);
    EXPECT_EQ(row.preview, row.activityText) << "typing shows in the preview line";
    EXPECT_FALSE(row.isDraft);

    // Draft and typing are both present from here. The draft takes the preview line, while the
    // activity stays in its own field and can return to the line once the draft is gone.
    state->drafts().setChatDraft("c-person", QStringLiteral("не забыть"));
    row = model.rowValues(person);
    EXPECT_TRUE(row.isDraft);
    EXPECT_EQ(row.preview, QStringLiteral("не забыть"));
    EXPECT_TRUE(row.activityText) << "the typing text stays the activity";

    // Hidden, the row keeps the line it had even after the typing stopped.
    const std::optional<QString> typing = row.activityText;
    model.setPaneVisible(false);
    // A plain false ends the typing in the state. The hidden pane must not follow until it is
    // shown, and then it does so without an update.
    state->activity().applyPeerTyping("c-person", "u-b", Json(false));
    EXPECT_EQ(model.rowValues(person).activityText, typing);
    model.setPaneVisible(true);
    EXPECT_FALSE(model.rowValues(person).activityText);
}

TEST_F(ChatsModelTest, RowValuesOfTheListAndTheArchive)
{
    Json own = withMessage(chat("c-own", "private", 0, Json::array({userMap(kAnna), userMap("u-b")})), 10);
    // The helper's message comes from someone else, so the sender is replaced to make it Anna's
    // own. Her own id among the readers would not make it read; u-b does.
    own["lastMessage"]["sender"] = userMap(kAnna);
    own["lastMessage"]["readBy"] = Json::array({kAnna.toStdString(), "u-b"});
    // The unread 100 comes through as a number; cutting it to 99+ is left to the badge text. Its
    // last message is from someone else, hence no delivery mark.
    Json pinned = withMessage(chat("c-pin", "group", 100), 20);
    pinned["isPinned"] = true;
    pinned["isMuted"] = true;
    load(Json::array({own, pinned}));
    ChatsTabModel model(*state);
    model.update();
    const ChatRowValues mine = model.rowValues(state->chats().chatById("c-own"));
    EXPECT_TRUE(mine.showDeliveryMark);
    EXPECT_TRUE(mine.isRead) << "a reader other than me";
    const ChatRowValues pin = model.rowValues(state->chats().chatById("c-pin"));
    EXPECT_EQ(pin.unreadCount, 100);
    EXPECT_TRUE(pin.isMuted);
    EXPECT_TRUE(pin.isPinned);
    EXPECT_FALSE(pin.showDeliveryMark);
    EXPECT_FALSE(model.archivedRowValues(state->chats().chatById("c-pin")).isPinned) << "the archive shows no pin";
}

} // namespace
