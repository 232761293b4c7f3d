// The chat and message feature calls against the test server: their
// requests and bodies, the five reply shapes, the exception texts, the
// delete-chat history-file codes and the scheduled times.

#include "api_test_support.h"

#include <QtCore/QTimeZone>
#include <cstdlib>
#include <ctime>
#include <functional>

using namespace velmina;
using namespace velmina::testing;

namespace {

// Used for the delete-for-everyone step, because by then the private chat with Boris has already
// been deleted from Anna's list.
constexpr char kChatTeam[] = "6650a1f0c0ffee00000000c3";
// Expected in two different situations: an error status whose body has no text, and a scheduled
// time that cannot be converted, where no request goes out.
constexpr char kDefaultError[] = "Не удалось выполнить запрос. Попробуйте ещё раз.";

using Call = std::function<QCoro::Task<ResultMap>(VelminaApi &)>;

// The helpers act as whichever account is signed in at that moment, so the same call can give
// another result after signInAs.
class ApiFeatureCallsTest : public SignedInApiTest {
protected:

    // The route is the pattern with its placeholders, such as "POST /api/chats/:id/mute". Requests
    // for different chats therefore share one list, and a later call hides an earlier one. The
    // real address is in the entry's "path".
    Json lastRequest(const QString &route)
    {
        const Json requests = serverRequests(route);
        // back() on an empty array is undefined, so a route that was not called gives an empty
        // object instead.
        return requests.empty() ? Json::object() : requests.back();
    }

    // The text may be empty when the extras carry the content, as for a forward or a photo. A
    // failed send is recorded with EXPECT, since gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    QString postMessage(const QString &chatId, const QString &text, OutgoingMessage extras = {})
    {
        const ResultMap sent = run(api->postMessage(chatId, text, std::move(extras)));
        EXPECT_TRUE(sent.success()) << dumpJson(sent.json());
        return readText(sent["message"], {"id"});
    }

    QStringList historyTexts(const QString &chatId)
    {
        QStringList out;
        // The reply is held in a local for the whole loop. As a temporary inside the range
        // expression it could be destroyed before the loop body runs.
        const ResultMap history = run(api->getChatMessages(chatId));
        for (const Json &m : history["messages"])
            out << readText(m, {"content"});
        return out;
    }
};

// The steps share one private chat and depend on their order: it is pinned, muted, cleared and
// given a theme proposal before Anna deletes it. The last part runs as Boris.
TEST_F(ApiFeatureCallsTest, ChatCallsAgainstTheServer)
{
    const QString chat = QString::fromLatin1(kChatAnnaBoris);
    // The call takes no wanted state; it toggles. The first call gives true and the second gives
    // false, so the chat has to start unpinned.
    const ResultMap pinned = run(api->setChatPinned(chat));
    EXPECT_EQ(pinned.json(), (Json{{"success", true}, {"chatId", kChatAnnaBoris}, {"pinned", true}, {"isPinned", true}}));
    EXPECT_EQ(run(api->setChatPinned(chat))["pinned"], false);

    ASSERT_TRUE(run(api->muteChat(chat, 60)).success());
    EXPECT_EQ(lastRequest(QStringLiteral("POST /api/chats/:id/mute"))["body"], (Json{{"durationMinutes", 60}}));
    // Zero minutes leaves the field out: the body is an empty object, not durationMinutes with 0.
    ASSERT_TRUE(run(api->muteChat(chat, 0)).success());
    EXPECT_EQ(lastRequest(QStringLiteral("POST /api/chats/:id/mute"))["body"], Json::object());
    EXPECT_EQ(run(api->unmuteChat(chat)).json(), (Json{{"success", true}}));
    EXPECT_EQ(readText(lastRequest(QStringLiteral("DELETE /api/chats/:id/mute")), {"path"}),
              QStringLiteral("/api/chats/6650a1f0c0ffee00000000c1/mute"));

    // Posted so that there is certainly something to clear; otherwise the empty history below
    // would prove nothing.
    postMessage(chat, QStringLiteral("до очистки"));
    const ResultMap cleared = run(api->clearChatHistory(chat));
    ASSERT_TRUE(cleared.success());
    // The time is set during the run, so the test asks only that it reads as a date, not for a
    // fixed value.
    EXPECT_TRUE(readDateTime(cleared.json(), {"clearedAt"}).has_value()) << dumpJson(cleared.json());
    EXPECT_TRUE(historyTexts(chat).isEmpty());

    // The theme calls hand back the server's object as it is.
    const ResultMap proposed = run(api->proposeChatTheme(chat, Json{{"accent", "#ff8800"}}, QStringLiteral("sunset")));
    // The payload is the second argument and the theme id the third, so the body is compared by
    // member name to catch a swap.
    EXPECT_EQ(lastRequest(QStringLiteral("POST /api/chats/:id/theme/propose"))["body"],
              (Json{{"themeId", "sunset"}, {"payload", {{"accent", "#ff8800"}}}}));
    // A proposal is not yet a theme: reading back gives the same proposal while "theme" stays
    // null.
    const ResultMap theme = run(api->getChatTheme(chat));
    EXPECT_EQ(theme["proposal"], proposed["proposal"]);
    EXPECT_TRUE(theme["theme"].is_null());

    // Deleting for oneself sends no mode; for everyone the mode as a query.
    ASSERT_TRUE(run(api->deleteChat(chat)).success());
    // Read before the second deletion below, which uses the same route and would become the last
    // request.
    const Json deleted = lastRequest(QStringLiteral("DELETE /api/chats/:id"));
    EXPECT_EQ(readText(deleted, {"path"}), QStringLiteral("/api/chats/6650a1f0c0ffee00000000c1"));
    EXPECT_EQ(deleted["query"], Json::object());
    const ResultMap listed = run(api->getChats());
    for (const Json &c : listed["chats"])
        EXPECT_NE(readText(c, {"id"}), chat);
    ASSERT_TRUE(run(api->deleteChat(QString::fromLatin1(kChatTeam), QStringLiteral("everyone"))).success());
    EXPECT_EQ(lastRequest(QStringLiteral("DELETE /api/chats/:id"))["query"], (Json{{"mode", "everyone"}}));

    // Boris leaves a group Anna made.
    const ResultMap group = run(api->createChat({QString::fromLatin1(kBoris)}, QStringLiteral("group")));
    // From here on api acts for Boris. The group id comes from Anna's reply, read before any call
    // of his.
    signInAs(QString::fromLatin1(kBoris));
    EXPECT_TRUE(run(api->leaveChat(readText(group["chat"], {"id"}))).success());
    // Anna deleted this chat for herself alone, so the server still knows it and refuses Boris
    // because of the chat's kind.
    EXPECT_EQ(run(api->leaveChat(QString::fromLatin1(kChatAnnaBoris))).json(),
              (Json{{"success", false}, {"error", "Из личного чата нельзя выйти"}}));
}

// One message is followed through its life: edited, reacted to, reported, forwarded, hidden by
// Boris and at last deleted by Anna. The forwarded copy and the photo posted on the way are needed
// by the checks at the end.
TEST_F(ApiFeatureCallsTest, MessageCallsAgainstTheServer)
{
    const QString chat = QString::fromLatin1(kChatAnnaBoris);
    const QString id = postMessage(chat, QStringLiteral("первый"));

    const ResultMap edited = run(api->editMessage(id, QStringLiteral("исправлен")));
    ASSERT_TRUE(edited.success());
    EXPECT_EQ(readText(edited["message"], {"content"}), QStringLiteral("исправлен"));
    EXPECT_EQ(lastRequest(QStringLiteral("PUT /api/messages/:id"))["body"], (Json{{"content", "исправлен"}}));

    const ResultMap reacted = run(api->addReaction(id, QStringLiteral("👍")));
    // Stops the test if the list is empty, because the next lines index its first element.
    ASSERT_EQ(reacted["reactions"].size(), 1u);
    EXPECT_EQ(reacted["reactions"][0]["emoji"], "👍");
    EXPECT_EQ(reacted["reactions"][0]["count"], 1);
    EXPECT_EQ(reacted["reactions"][0]["users"][0]["_id"], kAnna);
    // The duration comes before the file address in the call, and both are plain values, so the
    // body below shows that each went under its own name.
    const ResultMap video = run(api->sendVideoReaction(id, 1500, QStringLiteral("/uploads/r.mp4")));
    ASSERT_TRUE(video.success()) << dumpJson(video.json());
    EXPECT_EQ(lastRequest(QStringLiteral("POST /api/messages/:id/video-reaction"))["body"],
              (Json{{"fileUrl", "/uploads/r.mp4"}, {"durationMs", 1500}}));
    const ResultMap reported = run(api->reportMessage(id, QStringLiteral("spam")));
    EXPECT_FALSE(readText(reported.json(), {"reportId"}).isEmpty());

    // A forward has no text of its own: the source's id and content travel in the extras, and the
    // message text is left empty.
    OutgoingMessage forwarded;
    forwarded.forwardedSourceMessageId = id;
    forwarded.forwardedContent = QStringLiteral("исправлен");
    const QString copy = postMessage(chat, QString(), forwarded);
    // Asked with the copy's id, the answer names the source message and its chat, which is how a
    // reader can jump back to it.
    EXPECT_EQ(run(api->getForwardSource(copy)).json(),
              (Json{{"success", true},
                    {"userId", toStd(kAnna)},
                    {"navigationAllowed", true},
                    {"chatType", "private"},
                    {"chatId", kChatAnnaBoris},
                    {"messageId", toStd(id)}}));

    // A photo with a view duration can be viewed once. Anna sends it and Boris goes through the
    // steps in order: open gives the file address, finish ends the viewing, and another open is
    // refused.
    OutgoingMessage once;
    once.fileUrl = QStringLiteral("/uploads/p.jpg");
    once.viewDuration = 5;
    const QString photo = postMessage(chat, QString(), once);
    signInAs(QString::fromLatin1(kBoris));
    EXPECT_EQ(readText(run(api->openViewOnce(photo)).json(), {"fileUrl"}), QStringLiteral("/uploads/p.jpg"));
    EXPECT_TRUE(run(api->finishViewOnce(photo)).success());
    EXPECT_EQ(run(api->openViewOnce(photo)).json(), (Json{{"success", false}, {"error", "Фото уже просмотрено"}}));
    // Deleting is refused for someone else's message, while hiding it, just below, is allowed
    // because it changes Boris's own history.
    EXPECT_EQ(run(api->deleteMessage(id)).json(), (Json{{"success", false}, {"error", "Нельзя удалить чужое сообщение"}}));
    EXPECT_TRUE(run(api->hideMessageForMe(id)).success());
    // The forwarded copy does not disturb this check: it was sent with an empty text, and the
    // helper reads "content".
    EXPECT_FALSE(historyTexts(chat).contains(QStringLiteral("исправлен")));

    signInAs(QString::fromLatin1(kAnna));
    EXPECT_TRUE(run(api->deleteMessage(id)).success());
    const ResultMap left = run(api->getChatMessages(chat));
    // Anna posted three messages: the first one, its forwarded copy and the photo. With the first
    // deleted, two are left; Boris's hiding and viewing took nothing from her history.
    EXPECT_EQ(left["messages"].size(), 2u) << dumpJson(left.json());
    // The copy outlives its source, but the way back is gone.
    EXPECT_EQ(run(api->getForwardSource(copy)).json(),
              (Json{{"success", false}, {"error", "Источник недоступен"}}));
    // An id is one path segment, whatever it holds.
    run(api->deleteMessage(QStringLiteral("a/b")));
    // An unescaped slash would add a segment, and the address would no longer fit the :id route.
    // Whether such a message exists does not matter, so the call's result is dropped.
    EXPECT_EQ(readText(lastRequest(QStringLiteral("DELETE /api/messages/:id")), {"path"}), QStringLiteral("/api/messages/a%2Fb"));
}

// Each row puts one made-up answer on one route and compares the whole reply, so an extra or
// missing member fails as well as a wrong text. Comparing rows with the same fault shows the
// shapes apart: a 200 list is a failure for a merged reply and a success for a plain one.
TEST_F(ApiFeatureCallsTest, ReplyShapesAndExceptionTexts)
{
    // The ids in these calls are made up; in the table the answers come from the faults, not from
    // stored messages or chats.
    const QString m = QStringLiteral("m1");
    const Call report = [m](VelminaApi &a) { return a.reportMessage(m, QStringLiteral("spam")); };
    const Call source = [m](VelminaApi &a) { return a.getForwardSource(m); };
    const Call mute = [](VelminaApi &a) { return a.muteChat(QStringLiteral("c1"), 5); };
    const Call leave = [](VelminaApi &a) { return a.leaveChat(QStringLiteral("c1")); };
    const Call pin = [](VelminaApi &a) { return a.setChatPinned(QStringLiteral("c1")); };
    const Call theme = [](VelminaApi &a) { return a.getChatTheme(QStringLiteral("c1")); };
    const Call removeMessage = [m](VelminaApi &a) { return a.deleteMessage(m); };
    const Call react = [m](VelminaApi &a) { return a.addReaction(m, QStringLiteral("🔥")); };
    const Call scheduled = [](VelminaApi &a) { return a.getScheduledMessages(); };
    const Call edit = [m](VelminaApi &a) { return a.editMessage(m, QStringLiteral("x")); };
    // The slash in the comment id is there for the path check after the table.
    const Call comment = [m](VelminaApi &a) { return a.editThreadComment(m, QStringLiteral("c/2"), QStringLiteral("x")); };
    const Call clear = [](VelminaApi &a) { return a.clearChatHistory(QStringLiteral("c1")); };

    const struct {
        const char *what;
        // Refers to one of the calls named above, so that several rows can share it; those locals
        // outlive the table.
        const Call &call;
        // Names both the route the fault is put on and the route whose requests are counted
        // afterwards.
        const char *route;
        Json fault;
        Json expected;
    } cases[] = {
        // merged reply
        {"merged: an object", report, "POST /api/reports/messages", Json{{"status", 200}, {"body", {{"reportId", "r1"}}}},
         Json{{"success", true}, {"reportId", "r1"}}},
        {"merged: a 201 with a text", report, "POST /api/reports/messages", Json{{"status", 201}, {"body", {{"error", "Уже"}}}},
         Json{{"success", false}, {"error", "Уже"}}},
        {"merged: a 200 list", report, "POST /api/reports/messages", Json{{"status", 200}, {"body", Json::array()}},
         Json{{"success", false}, {"error", "Failed to report message"}}},
        // fixed-text merged reply
        {"fixed merged: a 201 with a text", source, "GET /api/messages/:id/forward-source",
         Json{{"status", 201}, {"body", {{"error", "x"}}}},
         Json{{"success", false}, {"error", "Не удалось открыть источник сообщения"}}},
        // plain reply
        {"plain: a 200 list", mute, "POST /api/chats/:id/mute", Json{{"status", 200}, {"body", Json::array()}},
         Json{{"success", true}}},
        {"plain: a 202 with a text", mute, "POST /api/chats/:id/mute", Json{{"status", 202}, {"body", {{"error", "Позже"}}}},
         Json{{"success", false}, {"error", "Позже"}}},
        {"plain: a 202 without a body", mute, "POST /api/chats/:id/mute", Json{{"status", 202}, {"body", nullptr}},
         Json{{"success", false}, {"error", "Failed to mute chat"}}},
        // fixed-text plain reply
        {"fixed plain: a 202 with a text", leave, "POST /api/chats/:id/leave", Json{{"status", 202}, {"body", {{"error", "x"}}}},
         Json{{"success", false}, {"error", "Failed to leave group"}}},
        // strict object reply
        {"strict: an object", pin, "POST /api/chats/:id/pin", Json{{"status", 200}, {"body", {{"pinned", true}}}},
         Json{{"success", true}, {"pinned", true}}},
        {"strict: a text body is unexpected", pin, "POST /api/chats/:id/pin", Json{{"status", 200}, {"body", "ok"}},
         Json{{"success", false}, {"error", "Не удалось изменить закрепление чата"}}},
        {"strict: no body", pin, "POST /api/chats/:id/pin", Json{{"status", 200}, {"body", nullptr}},
         Json{{"success", false}, {"error", "Failed to pin chat"}}},
        {"strict: a 201", pin, "POST /api/chats/:id/pin", Json{{"status", 201}, {"body", {{"error", "x"}}}},
         Json{{"success", false}, {"error", "Failed to pin chat"}}},
        {"strict: an error without a text (H)", pin, "POST /api/chats/:id/pin", Json{{"status", 400}, {"body", nullptr}},
         Json{{"success", false}, {"error", "Не удалось изменить закрепление чата"}}},
        // raw reply
        {"raw: a 201 object unchanged", theme, "GET /api/chats/:id/theme", Json{{"status", 201}, {"body", {{"themeId", "t"}}}},
         Json{{"themeId", "t"}}},
        {"raw: a list", theme, "GET /api/chats/:id/theme", Json{{"status", 200}, {"body", Json::array()}},
         Json{{"success", false}}},
        {"raw: an error (H) with the server's message", theme, "GET /api/chats/:id/theme",
         Json{{"status", 404}, {"body", {{"message", "Нет темы"}}}}, Json{{"success", false}, {"error", "Нет темы"}}},
        // exception marks
        {"R", removeMessage, "DELETE /api/messages/:id", Json{{"status", 400}, {"body", nullptr}},
         Json{{"success", false}, {"error", kDefaultError}}},
        {"R(x)", react, "POST /api/messages/:id/reactions", Json{{"status", 400}, {"body", nullptr}},
         Json{{"success", false}, {"error", "Не удалось обновить реакцию"}}},
        {"H(x) without a text", scheduled, "GET /api/messages/scheduled", Json{{"status", 400}, {"body", nullptr}},
         Json{{"success", false}, {"error", "Failed to load scheduled messages"}}},
        {"H(x) with the server's text", scheduled, "GET /api/messages/scheduled",
         Json{{"status", 400}, {"body", {{"error", "SCHEDULE_LIMIT"}}}}, Json{{"success", false}, {"error", "SCHEDULE_LIMIT"}}},
        // calls with their own rows
        {"edit: a 200 without a message", edit, "PUT /api/messages/:id", Json{{"status", 200}, {"body", {{"ok", 1}}}},
         Json{{"success", true}}},
        {"edit: a 201", edit, "PUT /api/messages/:id", Json{{"status", 201}, {"body", nullptr}},
         Json{{"success", false}, {"error", "Failed to edit message"}}},
        {"edit: an error", edit, "PUT /api/messages/:id", Json{{"status", 400}, {"body", nullptr}},
         Json{{"success", false}, {"error", "Не удалось изменить сообщение. Попробуйте ещё раз."}}},
        {"comment: an object", comment, "PUT /api/messages/:id/thread/:commentId",
         Json{{"status", 200}, {"body", {{"id", "c/2"}}}}, Json{{"success", true}, {"comment", {{"id", "c/2"}}}}},
        {"comment: a list", comment, "PUT /api/messages/:id/thread/:commentId", Json{{"status", 200}, {"body", Json::array()}},
         Json{{"success", false}, {"error", "Не удалось изменить комментарий"}}},
        {"clear: without a time", clear, "POST /api/chats/:id/clear", Json{{"status", 200}, {"body", {{"ok", true}}}},
         Json{{"success", true}}},
        {"clear: a number time becomes text", clear, "POST /api/chats/:id/clear",
         Json{{"status", 200}, {"body", {{"clearedAt", 17}}}}, Json{{"success", true}, {"clearedAt", "17"}}},
    };
    for (const auto &c : cases) {
        // Without the reset, requests would add up between rows: the fifth pin row would count
        // five instead of one.
        resetServer();
        // The table is const, so the route is added to a copy of the row's fault.
        Json fault = c.fault;
        fault["route"] = c.route;
        addFault(fault);
        const ResultMap result = run(c.call(*api));
        EXPECT_EQ(result.json(), c.expected) << c.what;
        // One request exactly: the call reached the expected route, and none of the statuses in
        // the table made the client send it again.
        EXPECT_EQ(requestCount(QString::fromLatin1(c.route)), 1) << c.what;
    }
    // The comment id went in as one segment.
    run(comment(*api));
    // The table compares replies, not addresses, so the comment call runs once more and its path
    // is read here. The id "c/2" becomes "c%2F2".
    EXPECT_EQ(readText(lastRequest(QStringLiteral("PUT /api/messages/:id/thread/:commentId")), {"path"}),
              QStringLiteral("/api/messages/m1/thread/c%2F2"));
}

// The public ticket reads and replies go straight to the HTTP client: the
// signed-in account's token never goes with them, and a 401 there says
// nothing about the account's session.
TEST_F(ApiFeatureCallsTest, PublicTicketCallsStayOutsideTheSignedInChain)
{
    // Creating the ticket returns the two things the public calls need: the ticket's id and its
    // own access token.
    const ResultMap made = run(api->createSupportTicket(
        {.contactEmail = QStringLiteral("anna@velmina.test"), .message = QStringLiteral("Не приходит код")}));
    const QString ticketId = readText(made["ticket"], {"id"});
    const QString token = readText(made.json(), {"accessToken"});
    ASSERT_FALSE(ticketId.isEmpty()) << dumpJson(made.json());

    const Json read = run(api->getSupportTicket(ticketId, token));
    EXPECT_EQ(readText(read["ticket"], {"id"}), ticketId);
    EXPECT_TRUE(run(api->postSupportTicketMessage(ticketId, token, QStringLiteral(" ещё "))).contains("ticket"));
    // Both calls are judged by the headers the server received: no account authorization, and the
    // ticket's token in a header of its own.
    for (const char *route : {"GET /api/public-support/tickets/:id", "POST /api/public-support/tickets/:id/messages"}) {
        const Json sent = lastRequest(QString::fromLatin1(route));
        ASSERT_TRUE(sent.is_object()) << route;
        EXPECT_FALSE(sent["headers"].contains("authorization")) << route;
        EXPECT_EQ(sent["headers"]["x-support-token"], token.toStdString()) << route;
    }

    // The refusal is worded as an expired token, the case in which a refresh of the account's
    // session would be most tempting.
    addFault(Json{{"route", "GET /api/public-support/tickets/:id"}, {"status", 401},
                  {"body", {{"error", "Истёк"}, {"code", "TOKEN_EXPIRED"}}}});
    const Json refused = run(api->getSupportTicket(ticketId, token));
    // A failure here has one member, "error": there is no success flag as in the other replies,
    // and the server's code is not handed on.
    EXPECT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused.contains("error"));
    // The account, still signed in, is left alone: nothing was recorded in unauthorized and no
    // refresh was sent.
    EXPECT_TRUE(unauthorized.empty());
    EXPECT_TRUE(serverRequests(QStringLiteral("POST /api/auth/refresh")).empty());
}

// The code decides first, and the error is examined when there is no code. With the code "OTHER",
// an error that would name the history file by itself is shown as plain text.
TEST_F(ApiFeatureCallsTest, DeleteChatNamesTheHistoryFileFailure)
{
    const char *historyText =
        "Не удалось удалить чат: один из файлов истории недоступен для сохранения. Данные не удалены. "
        "Сообщите об этой ошибке поддержке.";
    const struct {
        const char *what;
        Json body;
        const char *expected;
    } cases[] = {
        {"an archive code", Json{{"code", "ORI_ATTACHMENT_ARCHIVE_MISSING"}}, historyText},
        {"a source error without a code", Json{{"error", "ORI_ATTACHMENT_SOURCE_GONE"}}, historyText},
        {"another code wins over the error (the server's words)",
         Json{{"code", "OTHER"}, {"error", "ORI_ATTACHMENT_SOURCE_GONE"}}, "ORI_ATTACHMENT_SOURCE_GONE"},
        {"no body", nullptr, "Failed to delete chat"},
    };
    for (const auto &c : cases) {
        resetServer();
        // The status is the same 409 in each row, so the differing texts come from the body alone.
        addFault(Json{{"route", "DELETE /api/chats/:id"}, {"status", 409}, {"body", c.body}});
        EXPECT_EQ(run(api->deleteChat(QString::fromLatin1(kChatAnnaBoris))).json(),
                  (Json{{"success", false}, {"error", c.expected}}))
            << c.what;
    }
}

// When the refresh fails, the client itself makes up the answer, and each call shapes it in its
// own way. Muting keeps the error text, the chat list puts its own text in place, and the theme
// call hands back the whole object with its code and transient flag.
TEST_F(ApiFeatureCallsTest, TheChainsMadeUp503ReachesEachShapeAsThePartSays)
{
    // Each call on a fresh client with an expired token: it refreshes first,
    // and the refresh finds no network.
    const auto withoutNetwork = [&](const Call &call) {
        // The server is reset first, so that the count of refresh requests awaited below starts at
        // zero for each call.
        resetServer();
        makeApi();
        // The negative lifetime makes the token already expired, which forces a refresh before the
        // call's own request.
        signInAs(QString::fromLatin1(kAnna), -30);
        addFault(Json{{"route", "POST /api/auth/refresh"}, {"stallMs", -1}});
        // A QCoro task starts running at once. It is held unfinished here so that the clock can be
        // moved while it waits for the refresh.
        auto running = call(*api);
        // The refresh must have reached the server before the clock moves. Moved earlier, the
        // clock could pass before the timeout had begun, and the call would be left waiting.
        EXPECT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("POST /api/auth/refresh")) == 1; }));
        // Jumping the fake clock by the receive timeout ends the stalled refresh without real
        // waiting.
        fake.advance(VelminaApi::kReceiveTimeout);
        return run(std::move(running));
    };
    EXPECT_EQ(withoutNetwork([](VelminaApi &a) { return a.muteChat(QString::fromLatin1(kChatAnnaBoris), 5); }).json(),
              (Json{{"success", false}, {"error", "Нет соединения с сервером"}}));
    EXPECT_EQ(withoutNetwork([](VelminaApi &a) { return a.getChats(); }).json(),
              (Json{{"success", false}, {"error", "Failed to fetch chats"}}));
    EXPECT_EQ(withoutNetwork([](VelminaApi &a) { return a.getChatTheme(QString::fromLatin1(kChatAnnaBoris)); }).json(),
              (Json{{"success", false},
                    {"transient", true},
                    {"code", "AUTH_REFRESH_NETWORK_UNAVAILABLE"},
                    {"error", "Нет соединения с сервером"}}));
}

// Runs with the process's local zone set to Moscow (UTC+03:00 all year).
class MoscowTime {
public:
    // Both values are read before the variable is changed. The flag is kept because an unset
    // variable and an empty one both read as empty bytes, yet have to be restored differently.
    MoscowTime() : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        // The variable belongs to the whole process, and tzset makes the C library read it again.
        qputenv("TZ", "Europe/Moscow");
        tzset();
    }
    ~MoscowTime()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        // Needed after restoring too; otherwise the C library could go on using Moscow time in
        // later tests.
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

TEST_F(ApiFeatureCallsTest, ScheduledMessagesGoOutInUtcWithTheLocalOffset)
{
    // Has to exist before the first local time is made. As a named local it lasts to the end of
    // the test and restores the zone even when an ASSERT returns early.
    MoscowTime moscow;
    const QDateTime local(QDate(2030, 6, 1), QTime(18, 30), Qt::LocalTime);
    // 18:30 in Moscow is 15:30 in UTC, and the offset of three hours goes out as 180 minutes. The
    // spaces around the text are sent as they are.
    const ResultMap scheduled = run(api->scheduleMessage(QString::fromLatin1(kChatAnnaBoris), QStringLiteral(" позже "), local, 60));
    ASSERT_TRUE(scheduled.success()) << dumpJson(scheduled.json());
    // Comparing the written text is stricter than comparing values: 180 and 180.0 are equal as
    // Json numbers but are written differently.
    EXPECT_EQ(dumpJson(lastRequest(QStringLiteral("POST /api/messages/scheduled"))["body"]),
              dumpJson(Json{{"chatId", kChatAnnaBoris},
                            {"messageText", " позже "},
                            {"scheduledAt", "2030-06-01T15:30:00.000Z"},
                            {"clientUtcOffsetMinutes", 180},
                            {"selfDestructDuration", 60}}));
    const QString id = readText(scheduled["scheduled"], {"id"});

    // Only a new text: nothing else is sent, through a PATCH.
    ASSERT_TRUE(run(api->updateScheduledMessage(id, QStringLiteral("иначе"))).success());
    EXPECT_EQ(lastRequest(QStringLiteral("PATCH /api/messages/scheduled/:id"))["body"], (Json{{"messageText", "иначе"}}));
    // A time already in UTC has no offset.
    const QDateTime utc(QDate(2030, 6, 2), QTime(9, 0), QTimeZone::utc());
    // A text of nullopt means "leave it as it is", so the body has no messageText.
    ASSERT_TRUE(run(api->updateScheduledMessage(id, std::nullopt, utc)).success());
    // An offset of zero is still sent, not left out.
    EXPECT_EQ(lastRequest(QStringLiteral("PATCH /api/messages/scheduled/:id"))["body"],
              (Json{{"scheduledAt", "2030-06-02T09:00:00.000Z"}, {"clientUtcOffsetMinutes", 0}}));
    // A time that cannot be converted sends nothing.
    EXPECT_EQ(run(api->updateScheduledMessage(id, std::nullopt, QDateTime())).json(),
              (Json{{"success", false}, {"error", kDefaultError}}));

    // Still one entry: the updates changed it in place, and the failed one added nothing.
    EXPECT_EQ(run(api->getScheduledMessages())["scheduled"].size(), 1u);
    const ResultMap sent = run(api->sendScheduledNow(id));
    // The message carries the text from the first update, which the later change of time left
    // untouched.
    EXPECT_EQ(readText(sent["message"], {"content"}), QStringLiteral("иначе"));
    // Sending took the entry out of the schedule, so there is nothing left to delete.
    EXPECT_EQ(run(api->deleteScheduledMessage(id)).json(),
              (Json{{"success", false}, {"error", "Сообщение не найдено"}}));
    // A date in 2001 is in the past whenever the test runs.
    EXPECT_EQ(run(api->scheduleMessage(QString::fromLatin1(kChatAnnaBoris), QStringLiteral("x"),
                                       QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())))
                  .json(),
              (Json{{"success", false}, {"error", "Время отправки уже прошло"}}));
}

} // namespace
