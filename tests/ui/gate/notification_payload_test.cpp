/*
 * Checks how a notification's raw data becomes a chat, a message or a call. Links are read by
 * their query and their path, and payload text must decode to a map before any field is looked up
 * in it. The field lookups then take several candidate names in order of preference. The cases
 * share no state and need neither a window nor a server.
 */
#include "ui/gate/gate_notification_payloads.h"
#include "ui/gate/notification_payload.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

TEST(NotificationLink, ChatAndMessageFromItsQueryOrPath)
{
    const QString origin = QStringLiteral("https://api.velmina.test");
    struct Case {
        const char *link;
        const char *chat;
        const char *message;
    } cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"https://velmina.test/app?chat=c1&message=m1", "c1", "m1"},
        {"https://velmina.test/app?conversationId=c2&message_id=m2", "c2", "m2"},
        {"https://velmina.test/app?chat=a%20b", "a b", ""},
        {"/chat/c3/m3", "c3", "m3"},                        // relative: resolved on the origin
        {"velmina://open/chats/c4", "c4", ""},
        {"https://velmina.test/chats/c5?message=m5", "c5", "m5"},
        {"https://velmina.test/chat", "", ""},              // a chat segment without its id
        {"https://velmina.test/other?message=m6", "", "m6"},
    };
    // The trace names the link in a failure, because all ten cases fail on the same two lines.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        const auto [chat, message] = GateNotificationPayloads::chatAndMessageFromLink(QString::fromUtf8(c.link), origin);
        EXPECT_EQ(chat, QString::fromUtf8(c.chat));
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
}

TEST(NotificationPayload, OnlyAMapIsAPayload)
{
    // A list and a bare string are valid JSON and are still refused, since the later lookups go by
    // field name.
    EXPECT_FALSE(decodePayload(QStringLiteral("[1, 2]")));
    EXPECT_FALSE(decodePayload(QStringLiteral("not json")));
    EXPECT_FALSE(decodePayload(QStringLiteral("\"text\"")));
    ASSERT_TRUE(decodePayload(QStringLiteral("{\"kind\":\"call\"}")));
}

TEST(NotificationPayload, TheFirstUsableTextAndTheCallItPointsAt)
{
    const Json payload = Json::parse(R"({"chatId":" null ","chat_id":"  c1 ","from":"","to":"u2",
        "callSessionId":"s1","offer":{"sdp":"x"},"isVideo":"TRUE","fromName":"Анна"})");
    // "missing" is absent, "from" is empty and " null " counts as no text, so the fourth name
    // wins, with its spaces trimmed: "  c1 " gives "c1".
    EXPECT_EQ(firstPayloadText(payload, {"missing", "from", "chatId", "chat_id"}), QStringLiteral("c1"));

    const NotificationCall call = callOf(payload, {"from", "to"}, true);
    EXPECT_EQ(call.peer, QStringLiteral("u2")); // an empty "from" gives way
    // Unlike firstPayloadText, callOf keeps the chat id as it was written, spaces and the word
    // null included.
    EXPECT_EQ(call.chatId, QStringLiteral(" null "));
    EXPECT_EQ(call.callSessionId, QStringLiteral("s1"));
    ASSERT_TRUE(call.offer);
    EXPECT_TRUE(call.video);
    EXPECT_EQ(call.callerName, QStringLiteral("Анна"));
    // The text "TRUE" counts only where the payload's sender may write it so.
    EXPECT_FALSE(callOf(payload, {"from", "to"}, false).video);
}

} // namespace
} // namespace velmina
