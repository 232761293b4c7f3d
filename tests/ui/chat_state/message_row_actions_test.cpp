// What taps, long presses and double taps on a message row do, and the
// choice of messages with its limit of fifty.

#include "ui/chat/message_row_actions.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

// The defaults stand for a message that a double tap can act on: an id without the temp_ prefix,
// and some text. A case passes its own id or an empty content to take one of these away.
Message plain(const QString &id = QStringLiteral("m1"), const QString &content = QStringLiteral("привет"))
{
    return Message{.id = id, .chatId = QStringLiteral("c"), .content = content};
}

TEST(MessageRowActions, TheDoubleTapActionTable)
{
    using A = ChatDoubleTapAction;
    // The context names no double tap action, and the first case below shows that this means a
    // reaction. A reaction also needs quickReactionSet, so it is on here and one case turns it
    // off.
    const MessageGestureContext base{.chatId = QStringLiteral("c"), .quickReactionSet = true};
    struct Case {
        const char *name;
        Message message;
        MessageGestureContext context;
        std::optional<A> offered;
    };
    Message deleted = plain();
    deleted.deletedForEveryone = true;
    Message destroyed = plain();
    destroyed.destroyed = true;
    // Each call changes a fresh copy of base, so one case's change can't reach the next.
    const auto with = [&](auto change) {
        MessageGestureContext c = base;
        change(c);
        return c;
    };
    // Each refused row differs from an accepted one by a single condition, so a failure points at
    // one rule. "copy without text", for example, is "copy" with an empty content and nothing else
    // changed.
    const Case cases[] = {
        {"a reaction", plain(), base, A::reaction},
        {"an unconfirmed message", plain(QStringLiteral("temp_1")), base, std::nullopt},
        {"no id", plain(QString()), base, std::nullopt},
        {"deleted for everyone", deleted, base, std::nullopt},
        {"destroyed", destroyed, base, std::nullopt},
        {"a system row", plain(), with([](auto &c) { c.systemRow = true; }), std::nullopt},
        {"not a member", plain(), with([](auto &c) { c.isMember = false; }), std::nullopt},
        {"choosing", plain(), with([](auto &c) { c.selectionMode = true; }), std::nullopt},
        {"text selectable", plain(), with([](auto &c) { c.textSelectable = true; }), std::nullopt},
        {"blocked", plain(), with([](auto &c) { c.blockedPrivateChat = true; }), std::nullopt},
        {"no quick reaction", plain(), with([](auto &c) { c.quickReactionSet = false; }), std::nullopt},
        {"a reaction in notes", plain(), with([](auto &c) { c.chatId = QStringLiteral("local_notes"); }), std::nullopt},
        {"copy", plain(), with([](auto &c) { c.doubleTapAction = A::copy; }), A::copy},
        {"copy without text", plain(QStringLiteral("m1"), QString()),
         with([](auto &c) { c.doubleTapAction = A::copy; }), std::nullopt},
        {"reply", plain(), with([](auto &c) { c.doubleTapAction = A::reply; }), A::reply},
        {"reply without writing", plain(), with([](auto &c) {
             // canWrite is left alone in the "reply" row above, which is accepted, so this flag by
             // itself accounts for the refusal.
             c.doubleTapAction = A::reply;
             c.canWrite = false;
         }),
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(doubleTapActionFor(c.message, c.context), c.offered);
    }
}

TEST(MessageRowActions, ALeftClickOpensNothingATouchTapTheActionsAndChoosingToggles)
{
    // The second argument tells a left click (true) from a touch tap (false). With no flag set, it
    // alone decides between nothing and showActions.
    const MessageGestureContext normal;
    EXPECT_EQ(rowTapOutcome(normal, true), RowTapOutcome::nothing);
    EXPECT_EQ(rowTapOutcome(normal, false), RowTapOutcome::showActions);
    EXPECT_EQ(rowTapOutcome({.selectionMode = true}, true), RowTapOutcome::toggleSelection);
    EXPECT_EQ(rowTapOutcome({.blockedPrivateChat = true}, false), RowTapOutcome::nothing);
    // Being a system row outranks the selection mode, so such a row can't be toggled by a tap.
    EXPECT_EQ(rowTapOutcome({.selectionMode = true, .systemRow = true}, false), RowTapOutcome::nothing);

    EXPECT_EQ(rowLongPressOutcome(normal), RowLongPressOutcome::showActions);
    // A blocked private chat still lets a long press begin a selection, although a tap there does
    // nothing.
    EXPECT_EQ(rowLongPressOutcome({.blockedPrivateChat = true}), RowLongPressOutcome::startSelection);
    // With both flags set the selection mode wins: the blocked chat alone would give
    // startSelection.
    EXPECT_EQ(rowLongPressOutcome({.selectionMode = true, .blockedPrivateChat = true}),
              RowLongPressOutcome::toggleSelection);
    EXPECT_EQ(rowLongPressOutcome({.textSelectable = true}), RowLongPressOutcome::nothing);
}

TEST(MessageRowActions, FortyNineChosenLeaveNoRoomForAnAlbumOfThree)
{
    // 49 is one below the limit, so a single message still fits, while an album of three would
    // make 52.
    QSet<QString> chosen;
    for (int i = 0; i < 49; ++i)
        chosen.insert(QStringLiteral("m%1").arg(i));
    const QStringList album{"a1", "a2", "a3"};
    // An item goes in whole or not at all: the size stays 49 and isn't filled up to 50 with the
    // album's first picture.
    EXPECT_FALSE(toggleSelectedItem(chosen, album));
    EXPECT_EQ(chosen.size(), 49);
    // The limit itself may be reached: 49 + 1 = 50 is accepted.
    EXPECT_TRUE(toggleSelectedItem(chosen, {"single"}));
    EXPECT_EQ(chosen.size(), 50);

    // An album missing one member is completed by a tap, and a whole one leaves.
    QSet<QString> partly{"a1", "a2"};
    // Members aren't flipped one by one, which would leave only a3 here. While one is missing the
    // tap adds it, and the next tap, finding all three, removes them together.
    EXPECT_TRUE(toggleSelectedItem(partly, album));
    EXPECT_EQ(partly, (QSet<QString>{"a1", "a2", "a3"}));
    EXPECT_TRUE(toggleSelectedItem(partly, album));
    EXPECT_TRUE(partly.isEmpty());
    // An item without ids changes nothing and reports false, although an empty list could pass for
    // one whose members are all chosen.
    EXPECT_FALSE(toggleSelectedItem(partly, {}));
}

TEST(MessageRowActions, OnlyAChannelsOwnPostsOfferComments)
{
    Message post = plain();
    EXPECT_TRUE(offersComments(post, QStringLiteral("channel")));
    EXPECT_FALSE(offersComments(post, QStringLiteral("group")));
    Message reply = post;
    // A thread root marks the message as part of a thread, and that is enough to withhold comments
    // even in a channel.
    reply.threadRoot = QStringLiteral("root");
    EXPECT_FALSE(offersComments(reply, QStringLiteral("channel")));
    // Copied from post and not from reply, so the type is the one difference.
    Message call = post;
    call.type = QStringLiteral("call_log");
    EXPECT_FALSE(offersComments(call, QStringLiteral("channel")));
}

} // namespace
} // namespace velmina
