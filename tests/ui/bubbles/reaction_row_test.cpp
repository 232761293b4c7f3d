// The reactions strip of a bubble: what it shows and in which order, how it
// remembers that order between builds, where the bubble puts it and what a
// press on it reaches.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/message_records.h"
#include "ui/bubbles/reaction_row.h"
#include "ui/message_list/message_list_view.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::record;
using velmina::testing::saveScreenshot;

namespace {

// The users are made up as u0, u1 and so on, so the length of the list is the count. Starting from
// an array keeps zero users an empty list, not a null.
Json reaction(const char *emoji, int users)
{
    Json list = Json::array();
    for (int i = 0; i < users; ++i)
        list.push_back("u" + std::to_string(i));
    return Json{{"emoji", emoji}, {"users", list}};
}

// Turns the visible entries into short words such as "👍3", so one comparison covers which
// reactions are shown, their order and their counts.
QStringList shown(const ReactionRowContent &content)
{
    QStringList out;
    for (const ReactionEntry &entry : content.visible)
        out << entry.emoji + QString::number(entry.count);
    return out;
}

// The sender "me" is the current user that laidOut sets; the same flag must be given to both for
// the message to count as one's own throughout.
Json reactionMessage(const char *id, bool mine, Json reactions)
{
    return Json{{"_id", id},
                {"type", "text"},
                {"content", "Отличная идея, давай так и сделаем"},
                {"sender", Json{{"_id", mine ? "me" : "u2"}}},
                {"createdAt", "2026-03-01T10:00:00.000Z"},
                {"reactions", std::move(reactions)}};
}

// Lays one message out at 400 px with a fixed font, so that two results differ only by the
// placement, the side or the chat type.
std::shared_ptr<BubbleRowLayout> laidOut(const Json &json, bool mine, ReactionPlacement placement,
                                         const QString &chatType = QStringLiteral("private"))
{
    BubbleEnvironment env;
    env.reactionPlacement = placement;
    env.currentUserId = QStringLiteral("me");
    return BubbleLayouter::layout({.message = record(json), .isMine = mine, .chatType = chatType}, env,
                                  {.width = 400, .font = QFont(QStringLiteral("DejaVu Sans"))});
}

} // namespace

// The first readable source wins: the list of users, then the count, then the total. A result of
// zero, or none, leaves the reaction out.
TEST(ReactionRow, CountsAreReadFromUsersElseCountElseTotal)
{
    struct Case {
        Json item;
        std::optional<qint64> count; // none: not shown
        const char *why;
    };
    // The first case is the least expected: an empty list of users means zero even though the
    // count says 5, so nothing is shown. In the last the list has two entries of different forms,
    // and 2 beats the 9.
    for (const Case &c : {
             Case{{{"emoji", "👍"}, {"users", Json::array()}, {"count", 5}}, std::nullopt, "an empty list is the count"},
             Case{{{"emoji", "👍"}, {"count", "5"}}, 5, "a count as text"},
             Case{{{"emoji", "👍"}, {"count", 2.9}}, 2, "a fraction cut toward zero"},
             Case{{{"emoji", "👍"}, {"count", "x"}, {"total", 3}}, 3, "an unreadable count falls to the total"},
             Case{{{"emoji", "👍"}}, std::nullopt, "neither count nor total"},
             Case{{{"emoji", ""}, {"count", 4}}, std::nullopt, "no emoji"},
             Case{{{"emoji", "👍"}, {"users", Json::array({"a", Json{{"_id", "b"}}})}, {"count", 9}}, 2,
                  "the list wins over the count"},
         }) {
        // A plain string is added behind each item. It must be skipped, so a shown reaction still
        // gives exactly one entry.
        const Json list = Json::array({c.item, "not a map"});
        const std::vector<ReactionEntry> entries = reactionEntries(&list);
        if (!c.count) {
            EXPECT_TRUE(entries.empty()) << c.why;
            continue;
        }
        ASSERT_EQ(entries.size(), 1u) << c.why;
        EXPECT_EQ(entries[0].count, *c.count) << c.why;
    }
    // An object where the list should be gives no reactions.
    const Json notAList = Json{{"emoji", "👍"}};
    EXPECT_TRUE(reactionEntries(&notAList).empty());
}

// Sorting is by count, highest first, and two are shown. Ties go to the one the memory saw first,
// so the same memory has to be passed to each build of a row.
TEST(ReactionRow, EqualCountsKeepTheOrderTheyWereFirstSeenIn)
{
    // Shared by all four builds below; a new one for each would take the order from the list every
    // time.
    ReactionRowMemory memory;
    const Json all = Json::array({reaction("❤️", 5), reaction("👍", 5), reaction("😂", 9)});
    // The laugh leads with 9. Heart and thumb tie at 5 and the heart came first in the list, so
    // the thumb gets no place.
    EXPECT_EQ(shown(buildReactionRow(&all, nullptr, memory)), (QStringList{"😂9", "❤️5"}));
    // The list's order changing does not reorder equal counts.
    const Json shuffled = Json::array({reaction("👍", 5), reaction("😂", 9), reaction("❤️", 5)});
    EXPECT_EQ(shown(buildReactionRow(&shuffled, nullptr, memory)), (QStringList{"😂9", "❤️5"}));
    // Gone and back, the heart is newer than the thumb.
    const Json without = Json::array({reaction("👍", 5), reaction("😂", 9)});
    // A reaction missing from one build loses its place in the remembered order.
    EXPECT_EQ(shown(buildReactionRow(&without, nullptr, memory)), (QStringList{"😂9", "👍5"}));
    // The same input as the first build with another result: the thumb stayed and is now the older
    // of the two, although the heart stands first in the list.
    EXPECT_EQ(shown(buildReactionRow(&all, nullptr, memory)), (QStringList{"😂9", "👍5"}));
}

// The marks compare a build with the one before it, so each build replaces the marks of the last.
TEST(ReactionRow, AChangedCountIsMarkedForOneBuildAndNeverOnTheFirst)
{
    ReactionRowMemory memory;
    const Json three = Json::array({reaction("🔥", 3)});
    const Json four = Json::array({reaction("🔥", 4)});
    // The first build only records the counts. Marking them would make every reaction look changed
    // when its row first appears.
    buildReactionRow(&three, nullptr, memory);
    EXPECT_TRUE(memory.changed.isEmpty());
    buildReactionRow(&four, nullptr, memory);
    EXPECT_EQ(memory.changed, QSet<QString>{QStringLiteral("🔥")});
    // The same count again clears the mark; otherwise a later rebuild would show the change a
    // second time.
    buildReactionRow(&four, nullptr, memory);
    EXPECT_TRUE(memory.changed.isEmpty());
}

TEST(ReactionRow, AVideoReactionTakesASlotAndTheNewestIsShown)
{
    ReactionRowMemory memory;
    const Json emojis = Json::array({reaction("👍", 3), reaction("❤️", 2), reaction("😂", 1)});
    // The first address has spaces around it, the second a later date, and the third is only
    // spaces and so is no video at all.
    const Json videos = Json::array({Json{{"fileUrl", " /v/old.mp4 "}, {"createdAt", "2026-03-01T10:00:00Z"}},
                                     Json{{"fileUrl", "/v/new.mp4"}, {"createdAt", "2026-03-02T10:00:00Z"}},
                                     Json{{"fileUrl", "  "}}});
    const ReactionRowContent content = buildReactionRow(&emojis, &videos, memory);
    EXPECT_EQ(content.videoUrl, QStringLiteral("/v/new.mp4"));
    // The video fills one of the two places, so only the most frequent emoji is left beside it.
    EXPECT_EQ(shown(content), QStringList{"👍3"});
    // The key names what is visible and nothing else: the video, then each shown emoji with its
    // count. The hidden heart and laugh are not in it.
    EXPECT_EQ(content.key(), QStringLiteral("video:/v/new.mp4|👍:3"));
    // With no dates to compare, the first in the list is taken.
    const Json undated = Json::array({Json{{"fileUrl", "/v/a.mp4"}}, Json{{"fileUrl", "/v/b.mp4"}}});
    EXPECT_EQ(newestVideoReaction(&undated), QStringLiteral("/v/a.mp4"));
}

// One decimal is kept below ten units and dropped from there on: 1500 is 1.5K, but 12400 is 12K. A
// zero decimal is left out, so 2000000 is 2M.
TEST(ReactionRow, CountsReadShortAboveAThousand)
{
    // The unit is chosen before rounding: 999999 is still below a million and becomes 1000K, not
    // 1M. Likewise 9960 is 9.96 and rounds to 10K.
    const std::pair<qint64, const char *> cases[] = {{999, "999"},       {1000, "1K"},     {1500, "1.5K"},
                                                     {9960, "10K"},      {12400, "12K"},   {999999, "1000K"},
                                                     {2500000, "2.5M"}, {2000000, "2M"}};
    for (const auto &[count, text] : cases)
        EXPECT_EQ(reactionCountText(count), QString::fromUtf8(text)) << count;
}

// Under the bubble: 27 below it (34 in a channel), on the start side for
// others and channels, the end for one's own; inside: under the time;
// beside the time: the compact line to the time's left.
TEST(ReactionRow, TheBubblePutsTheRowWhereThePlacementSays)
{
    const Json reactions = Json::array({reaction("👍", 2)});
    // The same message without reactions, as the base height that the row's 27 px are added to.
    const auto bare = laidOut(reactionMessage("m1", true, Json::array()), true, ReactionPlacement::outside);
    for (const bool mine : {true, false}) {
        const auto under = laidOut(reactionMessage("m1", mine, reactions), mine, ReactionPlacement::outside);
        ASSERT_TRUE(under->reactions);
        const ReactionRowLayout &row = *under->reactions;
        EXPECT_EQ(row.form, ReactionRowForm::capsule);
        // The capsule is 30 high and ends 27 below the bubble, so its top 3 px lie over the
        // bubble's lower edge and only 27 are added to the height.
        EXPECT_EQ(under->height, bare->height + 27) << mine;
        EXPECT_EQ(row.rect.bottom(), under->bubble.bottom() + 27);
        EXPECT_EQ(row.rect.height(), 30);
        if (mine)
            EXPECT_EQ(row.rect.right(), under->bubble.right());
        else
            EXPECT_EQ(row.rect.left(), under->bubble.left());
    }
    // One's own message on purpose: in a channel the row still starts at the bubble's left edge,
    // unlike in the private chat above.
    const auto channel = laidOut(reactionMessage("m1", true, reactions), true, ReactionPlacement::outside,
                                 QStringLiteral("channel"));
    ASSERT_TRUE(channel->reactions);
    EXPECT_EQ(channel->reactions->rect.bottom(), channel->bubble.bottom() + 34);
    EXPECT_EQ(channel->reactions->rect.left(), channel->bubble.left());

    const auto inside = laidOut(reactionMessage("m1", true, reactions), true, ReactionPlacement::inside);
    ASSERT_TRUE(inside->reactions);
    EXPECT_TRUE(inside->bubble.contains(inside->reactions->rect));
    EXPECT_GE(inside->reactions->rect.top(), inside->metaRect.bottom());
    // Inside, the bubble itself grows, so the whole row is no taller than its bubble.
    EXPECT_EQ(inside->height, inside->bubble.height());

    const auto time = laidOut(reactionMessage("m1", true, reactions), true, ReactionPlacement::time);
    ASSERT_TRUE(time->reactions);
    EXPECT_EQ(time->reactions->form, ReactionRowForm::compact);
    EXPECT_TRUE(time->bubble.contains(time->reactions->rect));
    // Three pixels lie between the compact line and the time.
    EXPECT_EQ(time->reactions->rect.right() + 3, time->metaRect.left());
    // The compact form has no add button; its rect stays null.
    EXPECT_TRUE(time->reactions->add.isNull());
}

TEST(ReactionRow, EachReactionAndTheAddButtonAreTargetsOnlyWithAnId)
{
    const Json reactions = Json::array({reaction("👍", 2), reaction("🔥", 1)});
    const auto layout = laidOut(reactionMessage("m1", false, reactions), false, ReactionPlacement::outside);
    // Takes the first target with the name. An absent one gives no value, which is unequal to any
    // rect, so a missing target fails the comparison.
    const auto targetOf = [&](const QString &name) -> std::optional<QRectF> {
        for (const auto &[target, rect] : layout->targets)
            if (target == name)
                return rect;
        return std::nullopt;
    };
    ASSERT_TRUE(layout->reactions);
    // The number in the name is the button's index, and the target's rect is the button's whole
    // rect.
    EXPECT_EQ(targetOf(QStringLiteral("reaction:0")), layout->reactions->buttons[0].rect);
    EXPECT_EQ(targetOf(QStringLiteral("reaction:1")), layout->reactions->buttons[1].rect);
    EXPECT_TRUE(targetOf(QStringLiteral("reaction-add")));
    // The name goes through the parser as a press would use it: "reaction:1" must give back the
    // kind and the index 1.
    const BubbleTarget hit = BubbleTarget::parse(QStringLiteral("reaction:1"));
    EXPECT_EQ(hit.kind, BubbleTarget::Kind::reaction);
    EXPECT_EQ(hit.index, 1);

    Json noId = reactionMessage("m1", false, reactions);
    // Without an id the reactions can still be drawn but not pressed.
    noId.erase("_id");
    const auto shownOnly = laidOut(noId, false, ReactionPlacement::outside);
    // The row must exist first; otherwise the lack of targets below would prove nothing.
    ASSERT_TRUE(shownOnly->reactions);
    for (const auto &[target, rect] : shownOnly->targets)
        EXPECT_FALSE(target.startsWith(QStringLiteral("reaction"))) << target.toStdString();
}

// A group chat's reaction shows its first two reactors beside the count,
// each once, in a stack that is its own target, before the reaction's.
TEST(ReactionRow, AGroupsReactionShowsTwoReactorsOnceEachInAStackOfItsOwn)
{
    // The first two entries are the same user, once as a plain id and once as an object. The id is
    // taken once, B fills the second place and C is left out.
    const Json users = Json::array({"A", Json{{"_id", "A"}, {"username", "Анна"}}, "B", "C"});
    EXPECT_EQ(reactorAvatarIds(std::vector<Json>(users.begin(), users.end())), QStringList({"A", "B"}));
    // An empty id and a missing one are both skipped, so no face is reserved for a user that
    // cannot be named.
    const Json blanks = Json::array({"", Json{{"_id", ""}}, Json{{"username", "x"}}});
    EXPECT_TRUE(reactorAvatarIds(std::vector<Json>(blanks.begin(), blanks.end())).isEmpty());
    EXPECT_EQ(reactorStackWidth(0), 0);
    // One face is 22 wide and the second starts 14 further on, over the first by 8: 14 + 22 = 36.
    EXPECT_EQ(reactorStackWidth(1), 22);
    EXPECT_EQ(reactorStackWidth(2), 36);

    const Json reactions = Json::array({Json{{"emoji", "👍"}, {"users", users}}, reaction("🔥", 1)});
    BubbleEnvironment env;
    env.reactionPlacement = ReactionPlacement::outside;
    env.currentUserId = QStringLiteral("me");
    const QFont font(QStringLiteral("DejaVu Sans"));
    BubbleInputs inputs{.message = record(reactionMessage("m1", false, reactions)), .chatType = QStringLiteral("group")};
    // Laid out before any reactors are given, as the measure for how much wider the button becomes
    // with the stack.
    const auto plain = BubbleLayouter::layout(inputs, env, {.width = 400, .font = font});
    // The reactors are filed under the emoji itself; the flame gets none and so must keep a plain
    // button.
    inputs.reactors.insert(QStringLiteral("👍"), {{QStringLiteral("Анна"), std::nullopt}, {QStringLiteral("Борис"), std::nullopt}});
    const auto faced = BubbleLayouter::layout(inputs, env, {.width = 400, .font = font});
    ASSERT_TRUE(plain->reactions && faced->reactions);
    const ReactionButtonLayout &thumbs = faced->reactions->buttons[0];
    EXPECT_EQ(thumbs.avatars.width(), 36);
    ASSERT_EQ(thumbs.faces.size(), 2u);
    EXPECT_EQ(thumbs.faces[0].second.name, QStringLiteral("Анна"));
    EXPECT_DOUBLE_EQ(thumbs.faces[1].first.left() - thumbs.faces[0].first.left(), 14);
    // Both sides are measured from the left of the count, so the difference in where the buttons
    // stand drops out. The stack begins 5 px past where the plain button ended.
    EXPECT_DOUBLE_EQ(thumbs.avatars.left() - thumbs.count.left(),
                     plain->reactions->buttons[0].rect.right() - plain->reactions->buttons[0].count.left() + 5)
        << "5 after the count";
    // The button grows by the 5 px gap and the 36 px stack, 41 in all.
    EXPECT_DOUBLE_EQ(thumbs.rect.width(), plain->reactions->buttons[0].rect.width() + 5 + 36);
    EXPECT_TRUE(faced->reactions->buttons[1].avatars.isNull()) << "no reactors named: no stack";
    // The stack is hit before the button around it.
    std::vector<QString> names;
    // Keeps the order of the targets and drops the others, because the order decides here: the
    // stack lies within its button, and with the button first a press on the faces would reach the
    // reaction.
    for (const auto &[target, rect] : faced->targets)
        if (target.startsWith(QStringLiteral("reaction")))
            names.push_back(target);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], QStringLiteral("reaction-users:0"));
    EXPECT_EQ(names[1], QStringLiteral("reaction:0"));
    const BubbleTarget hit = BubbleTarget::parse(QStringLiteral("reaction-users:0"));
    EXPECT_EQ(hit.kind, BubbleTarget::Kind::reactionUsers);
    EXPECT_EQ(hit.index, 0);
    // The compact line beside the time shows no reactors.
    env.reactionPlacement = ReactionPlacement::time;
    // The inputs still hold the reactors, so it is the placement alone that takes the faces away.
    const auto compact = BubbleLayouter::layout(inputs, env, {.width = 400, .font = font});
    ASSERT_TRUE(compact->reactions);
    EXPECT_TRUE(compact->reactions->buttons[0].faces.empty());
}

// The order lives with the row: a rebuilt layout (a new revision) keeps it,
// and a changed capsule cross-fades by painting only its own row again.
TEST(ReactionRow, TheRendererKeepsTheOrderAndFadesOnlyTheChangedRow)
{
    FakeClock clock;
    BubbleRowRenderer renderer;
    renderer.setClock(&clock);
    BubbleEnvironment env;
    env.currentUserId = QStringLiteral("me");
    renderer.setEnvironment(env, QFont(QStringLiteral("DejaVu Sans")));
    QStringList repainted;
    // Notes which row each request is for, so the order and the number of requests can both be
    // checked.
    renderer.setRowRepaint([&](const QString &key) { repainted << key; });
    // Builds both rows afresh from their messages; the second is passed in unchanged each time and
    // serves as the row that must not be repainted.
    const auto rows = [](const Json &first, const Json &second) {
        std::vector<BubbleRow> out(2);
        out[0].inputs = {.message = record(first), .chatType = QStringLiteral("private")};
        out[1].inputs = {.message = record(second), .chatType = QStringLiteral("private")};
        return out;
    };
    const Json other = reactionMessage("m2", false, Json::array({reaction("👍", 1)}));
    const auto emojisOf = [](const BubbleRowLayout &layout) {
        QStringList out;
        for (const ReactionButtonLayout &button : layout.reactions->buttons)
            out << button.emoji;
        return out;
    };
    renderer.setRows(rows(reactionMessage("m1", false, Json::array({reaction("❤️", 5), reaction("👍", 5)})), other));
    // The first layout at revision 1 sets the order, heart before thumb.
    auto first = renderer.layoutAt(0, {QStringLiteral("m1"), 1}, 400);
    renderer.layoutAt(1, {QStringLiteral("m2"), 1}, 400);
    EXPECT_EQ(emojisOf(*first), (QStringList{"❤️", "👍"}));

    renderer.setRows(rows(reactionMessage("m1", false, Json::array({reaction("👍", 5), reaction("❤️", 5)})), other));
    // Revision 2 brings the same counts in swapped order. The row keeps heart before thumb, so its
    // visible content is equal and nothing fades.
    const auto again = renderer.layoutAt(0, {QStringLiteral("m1"), 2}, 400);
    EXPECT_EQ(emojisOf(*again), (QStringList{"❤️", "👍"}));
    EXPECT_FALSE(renderer.stateOf(QStringLiteral("m1")).fadingReactions) << "the same content does not fade";

    // The thumb rises to 6 and passes the heart, so both a count and the order change.
    renderer.setRows(rows(reactionMessage("m1", false, Json::array({reaction("👍", 6), reaction("❤️", 5)})), other));
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // Revision 3 is first met here, in the paint, and this is where the fade begins.
    renderer.paint(painter, 0, {QStringLiteral("m1"), 3}, QRectF(0, 0, 400, 100));
    renderer.paint(painter, 1, {QStringLiteral("m2"), 1}, QRectF(0, 100, 400, 100));
    EXPECT_TRUE(renderer.stateOf(QStringLiteral("m1")).fadingReactions);
    // At 100 ms of 260 the fade is running. One paint gave one request, and it is for the changed
    // row only.
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(repainted, QStringList{"m1"});
    // This paint asks for the next frame; without it the advance below would bring no second
    // request.
    renderer.paint(painter, 0, {QStringLiteral("m1"), 3}, QRectF(0, 0, 400, 100));
    // Now 300 ms have passed, more than the 260 of the fade. The waiting request still comes and
    // is the second one noted.
    clock.advance(std::chrono::milliseconds(200));
    // The end is noticed on this paint, which clears the fading state and asks for no further
    // frame.
    renderer.paint(painter, 0, {QStringLiteral("m1"), 3}, QRectF(0, 0, 400, 100));
    EXPECT_FALSE(renderer.stateOf(QStringLiteral("m1")).fadingReactions) << "done after 260 ms";
    clock.advance(std::chrono::milliseconds(100));
    // Exactly two requests over the whole fade, both for the first row.
    EXPECT_EQ(repainted, (QStringList{"m1", "m1"})) << "no frames once the fade ended";
}

// The three placements on own and others' messages, narrow and wide,
// light and dark.
TEST(ReactionRow, Screens)
{
    for (const int width : {400, 1200}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            QWidget root;
            auto *media = new MediaSettings(&root);
            // Motion is reduced so that the picture does not depend on the moment it is taken.
            media->setReducedMotion(true);
            auto *theme = new ThemeController(&root);
            theme->setThemeKey(key);
            root.setAutoFillBackground(true);
            QPalette palette = root.palette();
            palette.setColor(QPalette::Window, VelminaColors::of(&root).bgBody);
            root.setPalette(palette);
            auto *box = new QVBoxLayout(&root);
            box->setContentsMargins(0, 0, 0, 0);
            // The renderers are held by pointer: each list is given its renderer's address, which
            // stays the same when this vector grows.
            std::vector<std::unique_ptr<BubbleRowRenderer>> renderers;
            for (const ReactionPlacement placement :
                 {ReactionPlacement::outside, ReactionPlacement::inside, ReactionPlacement::time}) {
                renderers.push_back(std::make_unique<BubbleRowRenderer>());
                BubbleRowRenderer &renderer = *renderers.back();
                // Read from the root after its theme is set, so the bubbles get the colours and
                // font of that theme.
                const ThemedBubbleLook look = themedBubbleLook(&root);
                BubbleEnvironment env;
                env.colors = look.colors;
                env.isDark = look.isDark;
                env.reactionPlacement = placement;
                env.currentUserId = QStringLiteral("me");
                renderer.setEnvironment(env, look.font);
                // By count only the laugh and the thumb are shown, the laugh as 1.2K; the heart
                // with 1 has no place.
                const Json many = Json::array({reaction("❤️", 1), reaction("😂", 1200), reaction("👍", 3)});
                std::vector<BubbleRow> rows(2);
                rows[0].inputs = {.message = record(reactionMessage("a", true, many)), .isMine = true,
                                  .chatType = QStringLiteral("private")};
                rows[0].bottomGap = 7;
                // Someone else's message in a group, so the reactors given below appear as faces
                // beside the count where the placement has room for them.
                rows[1].inputs = {.message = record(reactionMessage("b", false, Json::array({reaction("🔥", 2)}))),
                                  .chatType = QStringLiteral("group")};
                rows[1].inputs.reactors.insert(QStringLiteral("🔥"), {{QStringLiteral("Анна"), std::nullopt},
                                                                     {QStringLiteral("Борис"), std::nullopt}});
                rows[1].bottomGap = 7;
                renderer.setRows(std::move(rows));
                auto *list = new MessageListView(&root);
                list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                list->setRenderer(&renderer);
                // Same order and number as the renderer's rows, since the renderer finds a row by
                // its index.
                list->setRows({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 1}});
                // A fixed height with the scroll bar off gives the three lists equal room and the
                // bubbles the full width.
                list->setFixedHeight(170);
                box->addWidget(list);
            }
            root.resize(width, 3 * 170);
            root.show();
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("reaction_row_placements_%1_%2").arg(width).arg(key));
        }
    }
}
