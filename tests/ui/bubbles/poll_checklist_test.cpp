// Polls and checklists in their bubbles: the tally and the rules of the
// poll's rows, chips and taps; the checklist's header and its ticks on the
// way; and how both look in a list, narrow and wide, light and dark.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/bubbles/bubble_interactions.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/checklist_view.h"
#include "ui/bubbles/message_records.h"
#include "ui/bubbles/poll_view.h"
#include "ui/message_list/message_list_view.h"
#include "utils/completion.h"

#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::processEventsUntil;
using velmina::testing::record;
using velmina::testing::saveScreenshot;

namespace {

// The fixed present of these tests. Layout calls take it directly in milliseconds, the fake clock
// takes it times 1000 in microseconds, and expiry times are offsets from it, so results don't
// depend on the day of the run.
constexpr qint64 kPollNow = 1'780'000'000'000; // ms

// Builds a poll with one option per entry of votes, each entry being that option's voter list.
// Option texts count from 1, whereas the indexes in choices, votes and hit targets count from 0.
Json pollOf(std::vector<Json> votes, Json extra = Json::object())
{
    Json options = Json::array();
    for (std::size_t i = 0; i < votes.size(); ++i)
        options.push_back(Json{{"text", "Вариант " + std::to_string(i + 1)}, {"votes", votes[i]}});
    Json poll{{"question", "Куда идём?"}, {"options", options}};
    // Extra keys are applied last, so a key that is already there, such as "question", would be
    // replaced.
    for (auto &[key, value] : extra.items())
        poll[key] = value;
    return poll;
}

// Gives the ids u0, u1 and so on, which never match the user "me" under the default prefix. Two
// lists made this way overlap: voters(3) and voters(5) share u0 to u2.
Json voters(int n, const std::string &prefix = "u")
{
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(prefix + std::to_string(i));
    return list;
}

// Adds the offset in milliseconds and then converts to microseconds; a negative offset gives a
// moment in the past.
std::string isoAfter(qint64 ms)
{
    return toStd(formatIsoDateTime(DateTimeUs::fromMicros((kPollNow + ms) * 1000)));
}

} // namespace

TEST(PollTally, CountsVotesAndFindsTheUsersChoices)
{
    const PollTally tally = recountPollVotes(pollOf({voters(3), voters(0), voters(5)}), QStringLiteral("me"));
    // The total counts entries and not distinct people: 3 + 0 + 5 = 8, although the same ids
    // appear under two options.
    EXPECT_EQ(tally.totalVotes, 8);
    EXPECT_EQ(tally.topVotes, 5);
    EXPECT_FALSE(tally.hasVoted());

    // A bare id and a map with "id" both name the user; "_id" wins over "id".
    const Json poll = pollOf({Json::array({"me"}), Json::array({Json{{"id", "me"}}}),
                              Json::array({Json{{"_id", "other"}, {"id", "me"}}}), Json::array({nullptr, ""})});
    const PollTally mine = recountPollVotes(poll, QStringLiteral("me"));
    EXPECT_EQ(mine.myChoices, (QSet<int>{0, 1}));
    // Null and the empty string still count as votes, so the four options add up as 1 + 1 + 1 + 2
    // = 5, but they name nobody.
    EXPECT_EQ(mine.totalVotes, 5);
    // Without a user the totals still count.
    const PollTally anonymous = recountPollVotes(poll, QString());
    EXPECT_FALSE(anonymous.hasVoted());
    EXPECT_EQ(anonymous.totalVotes, 5);
    // Entries that are not options, a poll without options.
    EXPECT_EQ(recountPollVotes(Json{{"options", Json::array({"x", 3})}}, QStringLiteral("me")).totalVotes, 0);
    // A missing option list yields zero totals instead of an error.
    EXPECT_EQ(recountPollVotes(Json::object(), QStringLiteral("me")).topVotes, 0);
}

TEST(PollTally, PercentagesAndTheVoteWord)
{
    EXPECT_EQ(pollPercent(1, 3), 33);
    EXPECT_EQ(pollPercent(2, 3), 67);
    EXPECT_EQ(pollPercent(1, 8), 13) << "halves away from zero";
    // With no votes the share is defined as 0, which avoids a division by zero.
    EXPECT_EQ(pollPercent(0, 0), 0);
    // The Russian form follows the last digit: 1 takes the first form, 2 to 4 the second, the rest
    // the third. Numbers ending in 11 or 12 are exceptions and take the third form, hence 21 and
    // 101 differ from 11 and 111.
    const std::vector<std::pair<qint64, const char *>> words{
        {0, "голосов"}, {1, "голос"},   {3, "голоса"},   {5, "голосов"},  {11, "голосов"}, {12, "голосов"},
        {21, "голос"},  {22, "голоса"}, {101, "голос"}, {111, "голосов"}, {112, "голосов"}};
    for (const auto &[n, word] : words)
        EXPECT_EQ(pollVotesWord(n), QString::fromUtf8(word)) << n;
}

TEST(PollView, ChipsTellTheKindAndTheTimeLeft)
{
    struct Case {
        qint64 leftMs;
        const char *chip;
    };
    // Time left is shown in its largest whole unit and rounded down: 90 minutes read as 1 hour,
    // 59.5 minutes as 59 minutes and 30 hours as 1 day.
    const std::vector<Case> cases{{90 * 60'000, "1ч"}, {59 * 60'000 + 30'000, "59м"}, {30 * 3'600'000, "1д"}};
    for (const Case &c : cases) {
        const PollBlockLayout layout =
            layoutPollBlock(pollOf({voters(1), voters(0)}, Json{{"expiresAt", isoAfter(c.leftMs)}, {"anonymous", true}}),
                            QStringLiteral("me"), true, 320, QFont(), 1.0, kPollNow);
        // The size has to be asserted before the chips are indexed. The kind comes first and the
        // time left second.
        ASSERT_EQ(layout.chips.size(), 2u) << c.chip;
        EXPECT_EQ(layout.chips[0].text, QStringLiteral("Анонимный"));
        EXPECT_EQ(layout.chips[1].text, QString::fromUtf8(c.chip));
        EXPECT_TRUE(layout.canClose);
        EXPECT_TRUE(layout.acceptsVote);
    }
    // Expired: "Завершён" alone, no close action, no votes taken, results shown.
    const PollBlockLayout expired = layoutPollBlock(pollOf({voters(1), voters(2)}, Json{{"expiresAt", isoAfter(-1)}}),
                                                    QStringLiteral("me"), true, 320, QFont(), 1.0, kPollNow);
    // The expiry lies 1 ms before now, which is enough to finish the poll even though it has no
    // "closed" flag and this user never voted.
    ASSERT_EQ(expired.chips.size(), 1u);
    EXPECT_EQ(expired.chips[0].text, QStringLiteral("Завершён"));
    EXPECT_TRUE(expired.chips[0].danger);
    EXPECT_FALSE(expired.canClose);
    EXPECT_FALSE(expired.acceptsVote);
    EXPECT_TRUE(expired.resultsVisible);
    // An expiry that does not parse is none.
    const Json garbled = pollOf({voters(0), voters(0)}, Json{{"expiresAt", "скоро"}});
    // The garbled poll therefore stays open with no time chip, rather than being treated as
    // expired.
    EXPECT_FALSE(pollFinished(garbled, kPollNow));
    EXPECT_TRUE(layoutPollBlock(garbled, {}, false, 320, QFont(), 1.0, kPollNow).chips.empty());
}

// A vote of one's own ends a single-choice poll for that user, a multiple-choice poll goes on
// taking votes, and a closed poll takes none of either kind.
TEST(PollView, AnsweredSingleChoicePollsTakeNoMoreVotes)
{
    const Json voted = pollOf({Json::array({"me"}), voters(0)});
    EXPECT_FALSE(pollAcceptsVote(voted, recountPollVotes(voted, QStringLiteral("me")), kPollNow));
    Json multiple = voted;
    multiple["multipleChoice"] = true;
    EXPECT_TRUE(pollAcceptsVote(multiple, recountPollVotes(multiple, QStringLiteral("me")), kPollNow));
    // Nobody has voted here and several choices are allowed, so the closed flag is the one reason
    // left to refuse.
    Json closed = pollOf({voters(0), voters(0)}, Json{{"closed", true}, {"multipleChoice", true}});
    EXPECT_FALSE(pollAcceptsVote(closed, recountPollVotes(closed, QStringLiteral("me")), kPollNow));
}

TEST(PollView, BarsShowOnlyWithResultsAndSpanTheirShareOfTheRow)
{
    const PollBlockLayout open = layoutPollBlock(pollOf({voters(1), voters(1), voters(1)}), QStringLiteral("me"), false,
                                                 320, QFont(), 1.0, kPollNow);
    for (const PollOptionRow &row : open.options) {
        EXPECT_TRUE(row.bar.isNull()) << "an open poll hides its results until the user votes";
        EXPECT_TRUE(row.percentRect.isNull());
    }
    const PollBlockLayout voted = layoutPollBlock(pollOf({Json::array({"me"}), voters(1), voters(1)}),
                                                  QStringLiteral("me"), false, 320, QFont(), 1.0, kPollNow);
    for (const PollOptionRow &row : voted.options) {
        EXPECT_EQ(row.percent, 33);
        // Three options with one vote each tie for the top count, and a tie marks all of them as
        // leaders.
        EXPECT_TRUE(row.leader);
        // The bar is drawn from the rounded percentage and not the exact share: a row 300 wide
        // gets a bar of 99, not 100.
        EXPECT_DOUBLE_EQ(row.bar.width(), row.rect.width() * 0.33);
    }
    EXPECT_TRUE(voted.options[0].selected);
    // No leader while nobody voted.
    const PollBlockLayout finished = layoutPollBlock(pollOf({voters(0), voters(0)}, Json{{"closed", true}}), {}, false,
                                                     320, QFont(), 1.0, kPollNow);
    // Every option matches the top count of 0 here, so being level with the top is not enough to
    // lead; there must be votes too.
    EXPECT_FALSE(finished.options[0].leader);
    EXPECT_EQ(finished.votesText, QStringLiteral("0 голосов"));
}

TEST(ChecklistView, ReadsTitleItemsAndTheCount)
{
    // A blank title falls back to the default one, and an "items" value that is not an array is
    // read as an empty list.
    const ChecklistBlockLayout empty = layoutChecklistBlock(Json{{"title", "  "}, {"items", "нет"}}, 330, QFont(), 1.0);
    EXPECT_EQ(empty.title, QStringLiteral("Список"));
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.checkedCount, 0);
    const ChecklistBlockLayout list = layoutChecklistBlock(
        Json{{"title", "Покупки"},
             {"items", Json::array({Json{{"text", "Хлеб"}, {"checked", true}}, "не пункт",
                                    Json{{"text", "Сыр"}, {"checked", "true"}}, Json{{"checked", true}}})}},
        330, QFont(), 1.0);
    // Four entries go in and three come out: the bare string is dropped, while the object without
    // a text stays as an item with an empty label.
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.checkedCount, 2) << "only the value true counts";
    EXPECT_FALSE(list.items[1].checked);
    EXPECT_EQ(list.items[2].text, QString());
    // The small allowance absorbs floating-point rounding in the row positions.
    EXPECT_GE(list.items[1].rect.top(), list.items[0].rect.bottom() + ChecklistBlockLayout::kItemGap - 0.01);
}

namespace {

// Stands in for the app behind the bubbles: poll, checklist and snack calls are written to lists
// the tests compare, and the other actions do nothing or return an empty answer.
class PollListActions final : public BubbleActions {
public:
    QStringList votes, closes, voterLists, snacks;
    std::vector<std::pair<QString, qint64>> toggles;
    // A tick's answer waits until released.
    std::shared_ptr<Completion<std::optional<QString>>> tickAnswer =
        std::make_shared<Completion<std::optional<QString>>>();

    QString currentUserId() const override { return QStringLiteral("me"); }
    QCoro::Task<Json> searchGlobal(QString) override { co_return Json::object(); }
    QCoro::Task<Json> openMention(QString) override { co_return Json::object(); }
    void openProfile(const QString &) override {}
    void openChat(const QString &, const QString &) override {}
    void sendText(const QString &, const QString &) override {}
    void openStory(const QString &) override {}
    QCoro::Task<std::optional<QString>> revokeSession(QString) override { co_return std::nullopt; }
    void sendBotCallback(const std::optional<QString> &, const QString &, const QString &, const QString &,
                         const QString &) override
    {
    }
    void copyToClipboard(const QString &) override {}
    void showSnack(const QString &text) override { snacks << text; }
    UrlLauncher &launcher() override { return m_launcher; }
    void votePoll(const QString &id, qint64 index, bool multiple) override
    {
        // The bool is formatted as a number, so a vote for option 1 of the multiple-choice poll p1
        // is logged as "p1:1:1".
        votes << QStringLiteral("%1:%2:%3").arg(id).arg(index).arg(multiple);
    }
    void closePoll(const QString &id) override { closes << id; }
    void showPollVoters(const QString &id, const Json &) override { voterLists << id; }
    // Takes the id by value because the coroutine outlives the call that started it.
    QCoro::Task<std::optional<QString>> toggleChecklistItem(QString id, qint64 index) override
    {
        // Logged before the first suspension, so a test can see the tick while its answer is still
        // held back.
        toggles.emplace_back(id, index);
        // The local copy keeps the completion alive while this coroutine waits. Ticks that wait at
        // the same time share it, so one complete() releases them all.
        const auto answer = tickAnswer;
        auto waiting = answer->wait();
        co_return co_await std::move(waiting);
    }

private:
    DesktopUrlLauncher m_launcher;
};

// Field order matters: media and list are children of root, and interactions refers to list,
// renderer and actions, so it has to be built after them and is destroyed before them.
struct PollListFixture : ::testing::Test {
    FakeClock clock;
    QWidget root;
    // Reduced motion is switched on inside the initializer, so it already applies when the list is
    // constructed on the next line.
    MediaSettings *media = [this] {
        auto *settings = new MediaSettings(&root);
        settings->setReducedMotion(true);
        return settings;
    }();
    MessageListView *list = new MessageListView(&root);
    BubbleRowRenderer renderer;
    PollListActions actions;
    BubbleInteractions interactions{*list, renderer, actions};

    // Fills the renderer and the list with the same messages in the same order, because a row
    // index has to mean the same message in both. Index 0 is the first, newest message.
    void show(const std::vector<Json> &messagesNewestFirst, bool mine = false)
    {
        std::vector<BubbleRow> rows;
        std::vector<MessageListRow> listRows;
        for (const Json &message : messagesNewestFirst) {
            BubbleInputs inputs{.message = record(message), .isMine = mine, .chatType = QStringLiteral("group")};
            listRows.push_back({inputs.message->id, 1});
            rows.push_back({false, {}, inputs});
        }
        BubbleEnvironment env;
        env.currentUserId = QStringLiteral("me");
        renderer.setClock(&clock);
        renderer.setEnvironment(env, QFont(QStringLiteral("DejaVu Sans")));
        // The renderer gets its rows before the list does, so it can already answer for them when
        // the list lays itself out.
        renderer.setRows(std::move(rows));
        list->setRenderer(&renderer);
        list->setRows(std::move(listRows));
        root.resize(500, 700);
        list->resize(500, 700);
        root.show();
        // Lays out at once, so that rowRect() and the hit targets are valid as soon as show()
        // returns.
        list->layoutNow();
    }
    // Asks the renderer for the targets of the row as it is laid out now and returns the middle of
    // the named one. A missing name fails the test but does not stop it: the null point is
    // returned and the test goes on.
    QPoint pointOf(int index, const QString &name)
    {
        const QRectF rect = list->rowRect(index);
        for (const auto &target : renderer.hitTargets(index, list->rows()[static_cast<std::size_t>(index)], rect))
            if (target.name == name)
                return target.rect.center().toPoint();
        ADD_FAILURE() << "no target " << name.toStdString();
        return {};
    }
    // Makes the same search as pointOf, but reports absence as a plain answer, for tests that
    // expect a target to be missing.
    bool hasTarget(int index, const QString &name)
    {
        const QRectF rect = list->rowRect(index);
        for (const auto &target : renderer.hitTargets(index, list->rows()[static_cast<std::size_t>(index)], rect))
            if (target.name == name)
                return true;
        return false;
    }
};

Json pollMessage(const QString &id, Json poll)
{
    return Json{{"_id", toStd(id)}, {"type", "poll"}, {"content", ""}, {"poll", std::move(poll)}};
}

// Item 0 starts unticked and item 1 ticked, so the tests can tap one of each.
Json checklistMessage(const QString &id)
{
    return Json{{"_id", toStd(id)},
                {"type", "checklist"},
                {"content", "Покупки"},
                {"checklist", Json{{"title", "Покупки"},
                                   {"items", Json::array({Json{{"text", "Хлеб"}, {"checked", false}},
                                                          Json{{"text", "Молоко"}, {"checked", true}}})}}}};
}

} // namespace

TEST_F(PollListFixture, OptionsVoteAndTheFooterActs)
{
    clock.setWallMicros(kPollNow * 1000);
    show({pollMessage(QStringLiteral("p1"), pollOf({voters(1), voters(0)}, Json{{"multipleChoice", true}}))}, true);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("poll-option:1")));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("poll-voters")));
    // The close target belongs to one's own poll, which is why this test shows the message as
    // mine. The earlier clicks don't change the poll, since the stub merely logs them.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("poll-close")));
    EXPECT_EQ(actions.votes, QStringList{QStringLiteral("p1:1:1")});
    EXPECT_EQ(actions.voterLists, QStringList{QStringLiteral("p1")});
    EXPECT_EQ(actions.closes, QStringList{QStringLiteral("p1")});
}

TEST_F(PollListFixture, FinishedAndAnsweredPollsIgnoreTaps)
{
    clock.setWallMicros(kPollNow * 1000);
    show({pollMessage(QStringLiteral("voted"), pollOf({Json::array({"me"}), voters(0)}, Json{{"anonymous", true}})),
          pollMessage(QStringLiteral("expired"), pollOf({voters(0), voters(0)}, Json{{"expiresAt", isoAfter(-60'000)}}))});
    // Option targets still exist on polls that take no votes; pointOf would fail the test
    // otherwise. It is the tap on them that has to come to nothing.
    for (int row : {0, 1})
        for (const QString &option : {QStringLiteral("poll-option:0"), QStringLiteral("poll-option:1")})
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(row, option));
    EXPECT_TRUE(actions.votes.isEmpty());
    EXPECT_FALSE(hasTarget(0, QStringLiteral("poll-voters"))) << "an anonymous poll's count is not a button";
    EXPECT_FALSE(hasTarget(1, QStringLiteral("poll-close")));
}

TEST_F(PollListFixture, TwoFastTapsOnAnItemSendOneTickAndItsErrorShows)
{
    show({checklistMessage(QStringLiteral("c1"))});
    const QPoint item = pointOf(0, QStringLiteral("checklist-item:0"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
    // The 40 is a delay in milliseconds before the click, so the second tap arrives while the
    // first tick is still unanswered and is swallowed.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item, 40);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("checklist-item:1")));
    ASSERT_EQ(actions.toggles.size(), 2u) << "one tick per item while it is on its way";
    EXPECT_EQ(actions.toggles[0], std::make_pair(QStringLiteral("c1"), qint64(0)));
    // Pending ticks are tracked per item, so waiting for item 0 does not hold up item 1.
    EXPECT_EQ(renderer.stateOf(QStringLiteral("c1")).pendingChecklistItems, (QSet<int>{0, 1}));
    // A text as the answer means failure. Both ticks wait on this one completion, so the same
    // message is shown twice.
    actions.tickAnswer->complete(QStringLiteral("Не удалось обновить пункт"));
    ASSERT_TRUE(processEventsUntil([&] { return renderer.stateOf(QStringLiteral("c1")).pendingChecklistItems.isEmpty(); }));
    EXPECT_EQ(actions.snacks, (QStringList{QStringLiteral("Не удалось обновить пункт"), QStringLiteral("Не удалось обновить пункт")}));
}

// Open, voted and finished polls and a checklist with a tick on its way.
TEST(PollChecklistScreens, InTheList)
{
    for (const int width : {400, 1200})
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            FakeClock clock;
            clock.setWallMicros(kPollNow * 1000);
            QWidget root;
            auto *media = new MediaSettings(&root);
            media->setReducedMotion(true);
            auto *theme = new ThemeController(&root);
            theme->setThemeKey(key);
            auto *box = new QVBoxLayout(&root);
            box->setContentsMargins(0, 0, 0, 0);
            auto *list = new MessageListView(&root);
            box->addWidget(list);
            BubbleRowRenderer renderer;
            renderer.setClock(&clock);
            // Read after the theme key is set, because the colors, the dark flag and the font
            // passed to the renderer come from this look.
            const ThemedBubbleLook look = themedBubbleLook(&root);
            BubbleEnvironment env;
            env.colors = look.colors;
            env.isDark = look.isDark;
            env.currentUserId = QStringLiteral("me");
            renderer.setEnvironment(env, look.font);
            // The flag next to each message says whether it is the user's own. The closed poll has
            // 2, 5 and 1 of 8 votes, which round to 25%, 63% and 13% and so add up to 101. The
            // last poll has no vote from "me", so it shows no bars.
            const std::vector<std::pair<Json, bool>> messages{
                {checklistMessage(QStringLiteral("c1")), true},
                {pollMessage(QStringLiteral("p3"), pollOf({voters(2), voters(5), voters(1)}, Json{{"closed", true}})), false},
                {pollMessage(QStringLiteral("p2"), pollOf({Json::array({"me"}), voters(2), voters(0)},
                                                          Json{{"anonymous", true}, {"expiresAt", isoAfter(90 * 60'000)}})),
                 true},
                {pollMessage(QStringLiteral("p1"), pollOf({voters(1), voters(0), voters(3)}, Json{{"multipleChoice", true}})),
                 false}};
            std::vector<BubbleRow> rows;
            std::vector<MessageListRow> listRows;
            for (const auto &[message, mine] : messages) {
                // A sender name is given for other people's messages and left empty for one's own.
                BubbleInputs inputs{.message = record(message), .isMine = mine, .senderName = mine ? QString() : QStringLiteral("Борис"),
                                    .chatType = QStringLiteral("group")};
                listRows.push_back({inputs.message->id, 1});
                rows.push_back({false, {}, inputs, 7});
            }
            renderer.setRows(std::move(rows));
            // Nothing is tapped in this test, so the tick on its way is put into the row state by
            // hand.
            renderer.stateOf(QStringLiteral("c1")).pendingChecklistItems = {0};
            list->setRenderer(&renderer);
            list->setRows(std::move(listRows));
            root.resize(width, 1250);
            root.show();
            list->layoutNow();
            QCoreApplication::processEvents();
            // Width and theme are part of the name, as in polls_checklists_400_light, so the four
            // pictures don't overwrite each other.
            saveScreenshot(&root, QStringLiteral("polls_checklists_%1_%2").arg(width).arg(key));
        }
}
