// The chat view model's identity: which of its values decide equality and
// enter its hash, so the body is rebuilt only for what it draws.

#include "ui/chat/chat_detail_screen_state.h"

#include "models/chat.h"

#include <gtest/gtest.h>
#include <functional>
#include <limits>

namespace velmina {
namespace {

ChatDetailViewModel viewModelOf(const ChatPtr &identity)
{
    ChatDetailViewModel model;
    model.revision = 7;
    model.chatId = QStringLiteral("c1");
    model.chat = identity;
    model.chatIdentity = identity;
    model.userId = QStringLiteral("u1");
    model.wallpaperId = QStringLiteral("w3");
    model.themeProposal = Json{{"themeId", "sea"}, {"proposedBy", "u2"}, {"proposedAt", "2026-01-01T10:00:00Z"}};
    model.effectiveThemeMode = QStringLiteral("dark");
    model.bubbleStyle = QStringLiteral("rounded");
    return model;
}

TEST(ChatViewModelIdentity, MessagesAndTheChatRecordNeverTakePart)
{
    const ChatPtr base = Chat::make({.id = QStringLiteral("c1"), .type = QStringLiteral("private")});
    ChatDetailViewModel a = viewModelOf(base);
    ChatDetailViewModel b = viewModelOf(base);
    a.messages = std::make_shared<std::vector<MessagePtr>>();
    b.messages = std::make_shared<std::vector<MessagePtr>>(3);
    // A presence-only copy: another record over the same base.
    b.chat = Chat::make({.id = QStringLiteral("c1"), .type = QStringLiteral("private")});
    EXPECT_TRUE(a == b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The same proposal written in another order is the same proposal.
    b.themeProposal = Json{{"proposedAt", "2026-01-01T10:00:00Z"}, {"proposedBy", "u2"}, {"themeId", "sea"}};
    EXPECT_TRUE(a == b);
    EXPECT_EQ(qHash(a), qHash(b));
}

TEST(ChatViewModelIdentity, EachComparedValueMakesThemUnequal)
{
    const ChatPtr base = Chat::make({.id = QStringLiteral("c1")});
    struct Case {
        const char *name;
        std::function<void(ChatDetailViewModel &)> change;
    };
    const Case cases[] = {
        {"revision", [](auto &m) { m.revision = 8; }},
        {"history loading", [](auto &m) { m.historyLoading = true; }},
        {"history failed", [](auto &m) { m.historyFailed = true; }},
        {"another chat identity", [](auto &m) { m.chatIdentity = Chat::make({.id = QStringLiteral("c1")}); }},
        {"send error", [](auto &m) { m.sendError = QStringLiteral("Не отправлено"); }},
        {"wallpaper", [](auto &m) { m.wallpaperId.reset(); }},
        {"no proposal", [](auto &m) { m.themeProposal.reset(); }},
        {"another proposal entry",
         [](auto &m) { (*m.themeProposal)["note"] = "a key the hash leaves out"; }},
        {"theme mode", [](auto &m) { m.effectiveThemeMode = QStringLiteral("light"); }},
        {"font", [](auto &m) { m.chatFontPx = 17; }},
        {"animations", [](auto &m) { m.messageAnimations = false; }},
        {"bubble style", [](auto &m) { m.bubbleStyle = QStringLiteral("flat"); }},
        {"user", [](auto &m) { m.userId.reset(); }},
    };
    const ChatDetailViewModel held = viewModelOf(base);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChatDetailViewModel changed = viewModelOf(base);
        c.change(changed);
        EXPECT_FALSE(held == changed);
    }
    // An entry the hash leaves out: unequal values may hash alike, never
    // the other way round.
    ChatDetailViewModel other = viewModelOf(base);
    (*other.themeProposal)["note"] = "x";
    EXPECT_FALSE(held == other);
    EXPECT_EQ(qHash(held), qHash(other));
    // A font that is not a number equals nothing, itself included.
    ChatDetailViewModel nan = viewModelOf(base);
    nan.chatFontPx = std::numeric_limits<double>::quiet_NaN();
    const ChatDetailViewModel same = nan;
    EXPECT_FALSE(nan == same);
}

} // namespace
} // namespace velmina
