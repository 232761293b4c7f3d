// The message road over REST against the test server: the send body and its
// key order, one message per client message id, the send's answer table,
// history pages with their watchdogs, and the removal of unused uploads.

#include "api_test_support.h"

#include <QtCore/QUuid>
#include <algorithm>

using namespace velmina;
using namespace velmina::testing;

namespace {

using std::chrono::milliseconds;


// Holds no state of its own: each helper asks the test server what it recorded or drives the fake
// clock, so a test may mix them in any order once its request has been made.
class ApiMessagesTest : public SignedInApiTest {
protected:

    // Reads the newest recorded request for the route and returns its body by value, since
    // `requests` is local. A null result covers both "no such request" and "request without an
    // object body", so a test that expects null needs other proof that the request was made.
    Json lastBody(const QString &route)
    {
        const Json requests = serverRequests(route);
        const Json *body = requests.empty() ? nullptr : readObject(requests.back(), {"body"});
        return body ? *body : Json();
    }

    // Sends plain text to the Anna and Boris chat and hands back the id the server gave the
    // message. The check is EXPECT because ASSERT cannot be used in a function that returns a
    // value; after a failure the test therefore goes on with whatever id could be read.
    QString post(const QString &text)
    {
        const ResultMap sent = run(api->postMessage(QString::fromLatin1(kChatAnnaBoris), text));
        EXPECT_TRUE(sent.success()) << dumpJson(sent.json());
        return readText(sent["message"], {"id"});
    }

    // Waits until the client asks the clock for `delay`, then lets it pass.
    void passDelay(Duration delay, std::size_t occurrence = 1)
    {
        // The wait has to come first: time advanced before the client has asked for the delay
        // would not count towards it. For a second wait of the same length, pass `occurrence` 2,
        // so that the earlier entry does not satisfy the check. A failed ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(processEventsUntil([&] {
            const auto delays = clock.shortDelays();
            return static_cast<std::size_t>(std::count(delays.begin(), delays.end(), delay)) >= occurrence;
        }));
        fake.advance(delay);
    }

    // Keeps the order of the page, so a test can check the first text as well as which texts are
    // there.
    static QStringList contents(const Json &messages)
    {
        QStringList out;
        for (const Json &m : messages)
            out << readText(m, {"content"});
        return out;
    }
};

// Fills every optional part, checks the body the server received, then sends the very same parts
// again. The client message id is what links the two sends.
TEST_F(ApiMessagesTest, PostMessageSendsEveryGivenPartInOrderAndTheServerKeepsOneCopyPerClientId)
{
    OutgoingMessage extras;
    extras.clientMessageId = QStringLiteral("temp_1767225600000001");
    extras.selfDestructDuration = 30;
    extras.viewDuration = 10;
    extras.systemMeta = Json{{"kind", "pin"}};
    extras.forwardedSourceMessageId = QStringLiteral("m-src");
    extras.forwardedContent = QStringLiteral("исходный текст");
    extras.forwardedFrom = Json{{"id", kBoris}};
    extras.location = Json{{"lat", 55.75}, {"lng", 37.61}};
    // Json::array() is spelt out because empty braces in an initializer would give null, not an
    // empty list.
    extras.checklist = Json{{"items", Json::array()}};
    extras.poll = Json{{"question", "Когда?"}};
    extras.waveform = Json::array({1, 5, 9});
    // This duration is display text and stays a string in the body, while the view and
    // self-destruct durations above are sent as numbers.
    extras.duration = "0:07";
    extras.type = QStringLiteral("voice");
    extras.fileName = QStringLiteral("voice.ogg");
    extras.fileUrl = QStringLiteral("/uploads/voice.ogg");
    extras.replyToId = QStringLiteral("m-reply");

    const ResultMap first = run(api->postMessage(QString::fromLatin1(kChatAnnaBoris), QStringLiteral("Привет"), extras));
    ASSERT_TRUE(first.success()) << dumpJson(first.json());
    const Json sent = lastBody(QStringLiteral("POST /api/messages"));
    // Both sides are compared as dumped text, so a changed key order fails as surely as a changed
    // value. The one client message id is expected twice, as tempId and as clientMessageId.
    EXPECT_EQ(dumpJson(sent),
              dumpJson(Json{{"chatId", kChatAnnaBoris},
                            {"content", "Привет"},
                            {"replyToId", "m-reply"},
                            {"fileUrl", "/uploads/voice.ogg"},
                            {"fileName", "voice.ogg"},
                            {"type", "voice"},
                            {"duration", "0:07"},
                            {"waveform", {1, 5, 9}},
                            {"poll", {{"question", "Когда?"}}},
                            {"checklist", {{"items", Json::array()}}},
                            {"location", {{"lat", 55.75}, {"lng", 37.61}}},
                            {"forwardedFrom", {{"id", kBoris}}},
                            {"forwardedContent", "исходный текст"},
                            {"forwardedSourceMessageId", "m-src"},
                            {"systemMeta", {{"kind", "pin"}}},
                            {"viewDuration", 10},
                            {"selfDestructDuration", 30},
                            {"tempId", "temp_1767225600000001"},
                            {"clientMessageId", "temp_1767225600000001"}}));
    const QString id = readText(first["message"], {"id"});
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(readText(first["message"], {"content"}), QStringLiteral("Привет"));

    // The same client message id again (a retry after a lost answer): the
    // server answers with the message it already has.
    const ResultMap again = run(api->postMessage(QString::fromLatin1(kChatAnnaBoris), QStringLiteral("Привет"), extras));
    // The same id shows that the answer names the earlier message; the page size below shows that
    // no second copy was stored beside it.
    EXPECT_EQ(readText(again["message"], {"id"}), id);
    const ResultMap page = run(api->getChatMessages(QString::fromLatin1(kChatAnnaBoris)));
    EXPECT_EQ(page["messages"].size(), 1u);
}

// Each part is given but empty, and the rule differs by field. An empty waveform, systemMeta,
// forwarded source id or client id disappears from the body, while an empty reply id, file name or
// content is sent as "". Treating all empty values alike would break one half of this.
TEST_F(ApiMessagesTest, EmptyOptionalPartsAreLeftOutButAGivenReplyOrFileNameIsSent)
{
    OutgoingMessage extras;
    extras.waveform = Json::array();
    extras.systemMeta = Json::object();
    extras.forwardedSourceMessageId = QString();
    extras.clientMessageId = QString();
    extras.replyToId = QString();
    extras.fileName = QString();
    extras.fileUrl = QStringLiteral("/uploads/a.png");
    ASSERT_TRUE(run(api->postMessage(QString::fromLatin1(kChatAnnaBoris), QString(), extras)).success());
    EXPECT_EQ(dumpJson(lastBody(QStringLiteral("POST /api/messages"))),
              dumpJson(Json{{"chatId", kChatAnnaBoris},
                            {"content", ""},
                            {"replyToId", ""},
                            {"fileUrl", "/uploads/a.png"},
                            {"fileName", ""}}));
}

// The extras carry a reply id and a client id on purpose: sendMessage must drop the first and
// replace the second with its own id on every call, even when the same extras are passed twice.
TEST_F(ApiMessagesTest, SendMessageUsesAFreshUuidAndNeverAReply)
{
    OutgoingMessage extras;
    extras.replyToId = QStringLiteral("m-reply");
    extras.clientMessageId = QStringLiteral("ignored");
    ASSERT_TRUE(run(api->sendMessage(QString::fromLatin1(kChatAnnaBoris), QStringLiteral("раз"), extras)).success());
    const Json first = lastBody(QStringLiteral("POST /api/messages"));
    ASSERT_TRUE(run(api->sendMessage(QString::fromLatin1(kChatAnnaBoris), QStringLiteral("раз"), extras)).success());
    const Json second = lastBody(QStringLiteral("POST /api/messages"));

    EXPECT_FALSE(first.contains("replyToId"));
    const QString id = readText(first, {"clientMessageId"});
    EXPECT_EQ(readText(first, {"tempId"}), id);
    // QUuid yields a null value for text it cannot parse, so the null check proves the form and
    // the version check proves that the id is a random one.
    const QUuid uuid(id);
    EXPECT_FALSE(uuid.isNull()) << id.toStdString();
    EXPECT_EQ(uuid.version(), QUuid::Random);
    EXPECT_NE(readText(second, {"clientMessageId"}), id);
    // Two forwards of the same text are two messages.
    EXPECT_EQ(run(api->getChatMessages(QString::fromLatin1(kChatAnnaBoris)))["messages"].size(), 2u);
}

// Each row plants one answer on the send route and compares the whole result, so an extra key
// fails too. Only status 200 counts as success, whatever the body holds. A code in a refused send
// is dropped: the row with "X" expects no code, unlike the history table further down.
TEST_F(ApiMessagesTest, PostMessageAnswerTable)
{
    const QString fallback = QStringLiteral("Не удалось отправить сообщение. Попробуйте ещё раз.");
    const struct {
        const char *what;
        Json fault; // on POST /api/messages
        Json expected;
    } cases[] = {
        {"a 201 is not a success", Json{{"status", 201}, {"body", {{"error", "Создано не так"}}}},
         Json{{"success", false}, {"error", "Создано не так"}, {"transient", false}}},
        {"a 201 without a text", Json{{"status", 201}, {"body", {{"transient", true}}}},
         Json{{"success", false}, {"error", "Failed to send message"}, {"transient", true}}},
        {"a 200 list body succeeds without a message", Json{{"status", 200}, {"body", Json::array({1})}},
         Json{{"success", true}}},
        {"a 200 without a body is the server's acceptance", Json{{"status", 200}, {"body", nullptr}},
         Json{{"success", true}}},
        {"a refusal with the server's text", Json{{"status", 403}, {"body", {{"error", "Вы заблокированы"}}}},
         Json{{"success", false}, {"error", "Вы заблокированы"}, {"transient", false}}},
        {"a refusal without a text", Json{{"status", 400}, {"body", {{"code", "X"}}}},
         Json{{"success", false}, {"error", toStd(fallback)}, {"transient", false}}},
        {"a 503 is worth another try", Json{{"status", 503}, {"body", nullptr}},
         Json{{"success", false},
              {"error", "Сервис временно недоступен. Попробуйте ещё раз чуть позже."},
              {"transient", true}}},
    };
    for (const auto &c : cases) {
        // Resetting before each row keeps earlier requests out of the count, which must be exactly
        // 1 per row.
        resetServer();
        // The table is const, so the route is added to a copy of the row's fault.
        Json fault = c.fault;
        fault["route"] = "POST /api/messages";
        addFault(fault);
        const ResultMap result = run(api->postMessage(QString::fromLatin1(kChatAnnaBoris), QStringLiteral("x")));
        EXPECT_EQ(result.json(), c.expected) << c.what;
        EXPECT_EQ(requestCount(QStringLiteral("POST /api/messages")), 1) << c.what; // a send is never repeated here
    }

    // The real server refuses a chat the user is not in.
    resetServer();
    // No fault is planted here, so this refusal is the test server's own answer to an unknown chat
    // id.
    const ResultMap foreign = run(api->postMessage(QStringLiteral("6650a1f0c0ffee00000000ff"), QStringLiteral("x")));
    EXPECT_EQ(foreign.json(), (Json{{"success", false}, {"error", "Чат не найден"}, {"transient", false}}));
}

// Fills the chat with more messages than one page holds, then reads it with no cursor, with both
// cursors and with `before` alone, checking the texts returned and the query sent.
TEST_F(ApiMessagesTest, HistoryPagesAroundAndBeforeAMessage)
{
    QStringList ids;
    // ids[i] belongs to the text "m" followed by i, which lets the checks below turn an index
    // straight into an expected text.
    for (int i = 0; i < 60; ++i)
        ids << post(QStringLiteral("m%1").arg(i));

    const ResultMap newest = run(api->getChatMessages(QString::fromLatin1(kChatAnnaBoris)));
    ASSERT_TRUE(newest.success()) << dumpJson(newest.json());
    // Of the 60 messages m0 to m59, the newest 50 are m10 to m59, and the page runs from oldest to
    // newest.
    EXPECT_EQ(contents(newest["messages"]).first(), QStringLiteral("m10")); // the server's page of 50
    EXPECT_EQ(lastBody(QStringLiteral("GET /api/chats/:id/messages")), Json());

    // "around" wins over "before"; both go through the query as given.
    const ResultMap around = run(api->getChatMessages(QString::fromLatin1(kChatAnnaBoris), ids[30], ids[5]));
    const QStringList aroundTexts = contents(around["messages"]);
    EXPECT_TRUE(aroundTexts.contains(QStringLiteral("m30")));
    EXPECT_EQ(aroundTexts.first(), QStringLiteral("m5"));
    Json request = serverRequests(QStringLiteral("GET /api/chats/:id/messages")).back();
    EXPECT_EQ(request["query"], (Json{{"around", toStd(ids[30])}}));

    // The cursor message itself is not part of the page: before m3 come m0, m1 and m2.
    const ResultMap before = run(api->getChatMessages(QString::fromLatin1(kChatAnnaBoris), std::nullopt, ids[3]));
    EXPECT_EQ(contents(before["messages"]), (QStringList{QStringLiteral("m0"), QStringLiteral("m1"), QStringLiteral("m2")}));
    request = serverRequests(QStringLiteral("GET /api/chats/:id/messages")).back();
    EXPECT_EQ(request["query"], (Json{{"before", toStd(ids[3])}}));

    // An outside id is one path segment and a cursor one query value, however
    // they are spelt.
    const ResultMap odd = run(api->getChatMessages(QStringLiteral("../c1/x?y"), std::nullopt, QStringLiteral("a&b=c")));
    EXPECT_FALSE(odd.success());
    request = serverRequests(QStringLiteral("GET /api/chats/:id/messages")).back();
    // The slashes and the question mark must arrive as %2F and %3F. Left raw, they would split the
    // id into more path segments and start the query too early.
    EXPECT_EQ(readText(request, {"path"}), QStringLiteral("/api/chats/..%2Fc1%2Fx%3Fy/messages"));
    // The whole cursor comes back as one value; unencoded, "a&b=c" would be read as before=a plus
    // a second parameter b=c.
    EXPECT_EQ(request["query"], (Json{{"before", "a&b=c"}}));
}

// Like the send table, but for reading history. Keys of a 200 object body override the defaults,
// so the first row ends with success false although the status is 200. A refusal here carries the
// server's code along.
TEST_F(ApiMessagesTest, HistoryAnswerTable)
{
    const QString fallback = QStringLiteral("Не удалось загрузить сообщения. Попробуйте ещё раз.");
    const struct {
        const char *what;
        Json fault; // on the history route
        Json expected;
    } cases[] = {
        {"an object body is merged and the cleared time read from the header",
         Json{{"status", 200},
              {"body", {{"messages", Json::array()}, {"success", false}, {"hasMore", true}}},
              {"headers", {{"x-velmina-history-cleared-at", "2026-01-01T00:00:00.000Z"}}}},
         Json{{"success", false},
              {"messages", Json::array()},
              {"hasMore", true},
              {"historyClearedForEveryoneAt", "2026-01-01T00:00:00.000Z"}}},
        {"a body of another kind is an empty page", Json{{"status", 200}, {"body", 7}},
         Json{{"success", true}, {"messages", Json::array()}}},
        {"a 202", Json{{"status", 202}, {"body", {{"error", "Подождите"}, {"code", "BUSY"}}}},
         Json{{"success", false}, {"error", "Подождите"}, {"transient", false}, {"code", "BUSY"}}},
        {"a refusal keeps its code and is not retried",
         Json{{"status", 403}, {"body", {{"code", "CHAT_FORBIDDEN"}}}},
         Json{{"success", false}, {"error", toStd(fallback)}, {"transient", false}, {"code", "CHAT_FORBIDDEN"}}},
    };
    for (const auto &c : cases) {
        resetServer();
        Json fault = c.fault;
        fault["route"] = "GET /api/chats/:id/messages";
        addFault(fault);
        const ResultMap result = run(api->getChatMessages(QString::fromLatin1(kChatAnnaBoris)));
        EXPECT_EQ(result.json(), c.expected) << c.what;
        // None of these rows may lead to a second request; the retry is checked separately below.
        EXPECT_EQ(requestCount(QStringLiteral("GET /api/chats/:id/messages")), 1) << c.what;
    }

    // A 500 is tried once more after 400 ms (and not by the client's own retries).
    resetServer();
    addFault(Json{{"route", "GET /api/chats/:id/messages"}, {"status", 500}});
    // The call is started but not yet run to its end, because its retry waits on the fake clock
    // and would not come until the test advances it.
    auto retried = api->getChatMessages(QString::fromLatin1(kChatAnnaBoris));
    passDelay(VelminaApi::kHistoryRetryDelay);
    const ResultMap second = run(std::move(retried));
    // The planted 500 hits the first request alone; the second reaches the freshly reset chat and
    // brings an empty page.
    EXPECT_EQ(second.json(), (Json{{"success", true}, {"messages", Json::array()}}));
    EXPECT_EQ(requestCount(QStringLiteral("GET /api/chats/:id/messages")), 2);
}

// Two requests are held without an answer, so only the watchdogs can end them. On the fake clock
// the load takes 7000 ms, then the 400 ms pause, then 9000 ms, and each watchdog is approached to
// within 1 ms before it may fire.
TEST_F(ApiMessagesTest, HistoryWatchdogsGiveUpAfterSevenThenNineSeconds)
{
    addFault(Json{{"route", "GET /api/chats/:id/messages"}, {"stallMs", -1}, {"times", 2}});
    auto loading = api->getChatMessages(QString::fromLatin1(kChatAnnaBoris));
    const auto requests = [] { return requestCount(QStringLiteral("GET /api/chats/:id/messages")); };
    // The server must have seen the request before time moves, or the advance could pass before
    // the watchdog is running.
    ASSERT_TRUE(processEventsUntil([&] { return requests() == 1; }));
    fake.advance(VelminaApi::kHistoryFirstWatchdog - milliseconds(1));
    // The condition is never true, so this just runs the event loop for a short while, giving a
    // timer that fires too early the chance to show itself in the count below.
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(requests(), 1);
    fake.advance(milliseconds(1)); // the first watchdog fires
    passDelay(VelminaApi::kHistoryRetryDelay);
    ASSERT_TRUE(processEventsUntil([&] { return requests() == 2; }));
    fake.advance(VelminaApi::kHistorySecondWatchdog - milliseconds(1));
    processEventsUntil([] { return false; }, 50);
    fake.advance(milliseconds(1));
    const ResultMap result = run(std::move(loading));
    EXPECT_EQ(result.json(),
              (Json{{"success", false},
                    {"error", "Сервер отвечает слишком долго. Проверьте интернет и повторите попытку."},
                    {"transient", true}}));
    // The second timeout is final: the error is marked transient, but no third request follows.
    EXPECT_EQ(requests(), 2);
}

// The name sent is the last path segment, percent-decoded and without query or fragment:
// "%D1%84%D0%BE%D1%82%D0%BE%201.jpg?sig=abc#x" becomes "фото 1.jpg". An empty segment, one that
// decodes to a blank, and a URL that does not parse send nothing.
TEST_F(ApiMessagesTest, DeleteUploadedFileSendsTheStoredNameOnly)
{
    const struct {
        const char *url;
        Json expected; // the body sent, null: no request
    } cases[] = {
        {"https://cdn.velmina.test/uploads/%D1%84%D0%BE%D1%82%D0%BE%201.jpg?sig=abc#x", Json{{"filename", "фото 1.jpg"}}},
        {"/uploads/a.png", Json{{"filename", "a.png"}}},
        {"https://cdn.velmina.test/", nullptr},
        {"https://cdn.velmina.test/uploads/%20", nullptr},
        {"http://[::1", nullptr},
    };
    for (const auto &c : cases) {
        resetServer();
        run(api->deleteUploadedFile(QString::fromUtf8(c.url)));
        const Json requests = serverRequests(QStringLiteral("DELETE /api/upload"));
        if (c.expected.is_null()) {
            EXPECT_TRUE(requests.empty()) << c.url;
            continue;
        }
        // ASSERT, because the next line reads element 0, which must exist.
        ASSERT_EQ(requests.size(), 1u) << c.url;
        EXPECT_EQ(requests[0]["body"], c.expected) << c.url;
    }
    // A failure reaches nobody.
    resetServer();
    addFault(Json{{"route", "DELETE /api/upload"}, {"status", 500}});
    run(api->deleteUploadedFile(QStringLiteral("/uploads/a.png")));
    // A failed removal is not tried again, and the result of run() is left unread.
    EXPECT_EQ(requestCount(QStringLiteral("DELETE /api/upload")), 1);
}

} // namespace
