// The shared status of two people: the parse of a duo and of the overview,
// the requests against the test server (propose, accept, change, end) and
// how a failure reads, including a server that offers no shared statuses.

#include "api_test_support.h"

#include "api/duo_status_api.h"

using namespace velmina;
using namespace velmina::testing;

namespace {

TEST(DuoStatusParse, Table)
{
    struct Case {
        const char *json;
        std::optional<DuoStatus> expected;
    };
    // The expected values are positional: id, text, emoji, the other person's id and name, then
    // the proposal's text, emoji and awaitingMe. A field put into the middle of DuoStatus would
    // shift them. A numeric id 0 is a valid id and becomes "0", whereas an empty or missing id, or
    // JSON that is no object, yields no status at all.
    const Case cases[] = {
        {R"({"_id": 0})", DuoStatus{QStringLiteral("0")}},
        {R"({"_id": ""})", std::nullopt},
        {R"({"text": "x"})", std::nullopt},
        {R"("duo1")", std::nullopt},
        {R"({"_id": "d", "text": "На море", "emoji": "🌊", "withUser": {"_id": "u2", "username": "Борис"}})",
         DuoStatus{QStringLiteral("d"), QStringLiteral("На море"), QStringLiteral("🌊"), QStringLiteral("u2"),
                   QStringLiteral("Борис")}},
        // A withUser or proposal that is no object counts as missing.
        {R"({"_id": "d", "withUser": "u2", "proposal": []})", DuoStatus{QStringLiteral("d")}},
        // Only "awaitingMe", and as text: a pending change with an empty label, not awaiting.
        {R"({"_id": "d", "proposal": {"awaitingMe": "true"}})",
         DuoStatus{QStringLiteral("d"), {}, {}, {}, {}, QString(), QString(), false}},
        {R"({"_id": "d", "proposal": {"text": "Вместе", "emoji": "☕", "awaitingMe": true}})",
         DuoStatus{QStringLiteral("d"), {}, {}, {}, {}, QStringLiteral("Вместе"), QStringLiteral("☕"), true}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DuoStatus::tryParse(*parseJson(std::string_view(c.json))), c.expected) << c.json;
    }
    // An empty proposal is not the same as none: hasPendingChange is true here though the label is
    // empty, and false for a status parsed without a proposal.
    const DuoStatus pending = *DuoStatus::tryParse(*parseJson(std::string_view(R"({"_id": "d", "proposal": {"awaitingMe": "true"}})")));
    EXPECT_TRUE(pending.hasPendingChange());
    EXPECT_EQ(pending.proposalLabel(), QString());
    DuoStatus labelled = pending;
    // The label puts the emoji first and adds the blank only when a text follows it, so an emoji
    // alone has no trailing blank.
    labelled.proposalEmoji = QStringLiteral("☕");
    EXPECT_EQ(labelled.proposalLabel(), QStringLiteral("☕"));
    labelled.proposalText = QStringLiteral("Утро");
    EXPECT_EQ(labelled.proposalLabel(), QStringLiteral("☕ Утро"));
    EXPECT_FALSE(DuoStatus{QStringLiteral("d")}.hasPendingChange());
}

TEST(DuoStatusParse, Overview)
{
    // Bad entries are dropped one by one: of three incoming items the string and the one with an
    // empty id go, and "i" stays. An outgoing that is an object and not a list gives an empty
    // list, not a list of one.
    const DuoStatusOverview overview = DuoStatusOverview::parse(*parseJson(std::string_view(
        R"({"active": {"_id": "a"}, "incoming": ["x", {"_id": "i"}, {"_id": ""}], "outgoing": {"_id": "o"}})")));
    ASSERT_TRUE(overview.active.has_value());
    EXPECT_EQ(overview.active->id, QStringLiteral("a"));
    ASSERT_EQ(overview.incoming.size(), 1);
    EXPECT_EQ(overview.incoming.front().id, QStringLiteral("i"));
    EXPECT_TRUE(overview.outgoing.isEmpty());
    // A root of the wrong kind gives an empty overview and no error.
    const DuoStatusOverview none = DuoStatusOverview::parse(Json::array());
    EXPECT_FALSE(none.active.has_value());
    EXPECT_TRUE(none.incoming.isEmpty() && none.outgoing.isEmpty());
}

// Two people act in these tests: the client under test is one side, and Boris is played by direct
// server calls with a token of his own, so his steps do not pass through the client's code.
class DuoStatusApiTest : public SignedInApiTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone. The macro makes this
        // one return too, before api is dereferenced.
        ASSERT_NO_FATAL_FAILURE(SignedInApiTest::SetUp());
        duo = std::make_unique<DuoStatusApi>(*api);
        boris = mintTokens(QString::fromLatin1(kBoris)).token;
    }
    // Boris's side, straight to the server.
    ServerAnswer asBoris(const QByteArray &method, const QString &path, const Json &body = Json::object())
    {
        HttpHeaders headers;
        setHeader(headers, "authorization", ("Bearer " + boris).toLatin1());
        return serverCall(method, QStringLiteral("/api") + path, body, headers);
    }
    DuoStatusError failureOf(QCoro::Task<DuoStatusOverview> task)
    {
        try {
            run(std::move(task));
        } catch (const DuoStatusError &error) {
            return error;
        }
        ADD_FAILURE() << "the load did not fail";
        return DuoStatusError(QString(), false);
    }

    std::unique_ptr<DuoStatusApi> duo;
    QString boris;
};

TEST_F(DuoStatusApiTest, ProposeAcceptChangeAndEnd)
{
    const QString borisId = QString::fromLatin1(kBoris);
    const std::optional<DuoStatus> proposed = run(duo->propose(borisId, QStringLiteral("🌊"), QStringLiteral("На море")));
    ASSERT_TRUE(proposed.has_value());
    // The whole body is compared, so an extra or renamed field fails here as well.
    EXPECT_EQ(serverRequests(QStringLiteral("POST /api/duo-status/requests")).back()["body"],
              (Json{{"userId", kBoris}, {"text", "На море"}, {"emoji", "🌊"}}));
    DuoStatusOverview mine = run(duo->loadOverview());
    ASSERT_EQ(mine.outgoing.size(), 1);
    EXPECT_EQ(mine.outgoing.front().withUsername, proposed->withUsername);
    EXPECT_FALSE(run(duo->loadForUser(borisId)).has_value()) << "not shown before Boris confirms";

    // The proposal's id stays the id of the status that both then share; no second id is handed
    // out to the proposer.
    ASSERT_EQ(asBoris("POST", QStringLiteral("/duo-status/") + proposed->id + QStringLiteral("/accept")).status, 200);
    const std::optional<DuoStatus> shared = run(duo->loadForUser(borisId));
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(shared->text, QStringLiteral("На море"));
    EXPECT_EQ(shared->withUserId, borisId);

    // Anna proposes a new wording: it waits for Boris, who declines it.
    run(duo->propose(borisId, QStringLiteral("☕"), QString()));
    mine = run(duo->loadOverview());
    ASSERT_TRUE(mine.active.has_value());
    // The proposal had an emoji and an empty text, hence the bare emoji as label. The active
    // status remains in place while its change waits, and awaitingMe is false because this side
    // made the proposal.
    EXPECT_EQ(mine.active->proposalLabel(), QStringLiteral("☕"));
    EXPECT_FALSE(mine.active->awaitingMe);
    EXPECT_THROW(run(duo->accept(mine.active->id)), DuoStatusError) << "only Boris may confirm";
    ASSERT_EQ(asBoris("POST", QStringLiteral("/duo-status/") + mine.active->id + QStringLiteral("/decline")).status, 200);
    // Declining removes the change only. The active status must still be there, as it is
    // dereferenced without a check.
    EXPECT_FALSE(run(duo->loadOverview()).active->hasPendingChange());

    run(duo->end(shared->id));
    EXPECT_FALSE(run(duo->loadOverview()).active.has_value());
    // The request log is looked up by route pattern, with ":id" in it; the recorded path shows the
    // real id that was sent.
    EXPECT_EQ(readText(serverRequests(QStringLiteral("DELETE /api/duo-status/:id")).back(), {"path"}),
              QStringLiteral("/api/duo-status/") + shared->id);
}

TEST_F(DuoStatusApiTest, AnIdFromTheWireStaysOneSegment)
{
    try {
        // Unescaped, this id would make the path "/api/duo-status/x/../../chats/accept", which
        // resolves to "/api/chats/accept", another route altogether. With its slashes escaped it
        // remains a single odd id.
        run(duo->accept(QStringLiteral("x/../../chats")));
        ADD_FAILURE() << "accepted";
    } catch (const DuoStatusError &error) {
        // The failure must read as a refusal of this id, not as a server without shared statuses.
        EXPECT_FALSE(error.unsupported()) << qPrintable(error.message());
    }
    EXPECT_EQ(readText(serverRequests(QStringLiteral("/api/duo-status/:id/accept")).back(), {"path"}),
              QStringLiteral("/api/duo-status/x%2F..%2F..%2Fchats/accept"));
}

TEST_F(DuoStatusApiTest, HowAFailureReads)
{
    const QString route = QStringLiteral("GET /api/duo-status/me");
    // A 404 alone does not decide: with a code in its body it is an ordinary error with the
    // server's text, while the empty 404 further down means that the server does not offer the
    // feature.
    addFault(Json{{"route", toStd(route)}, {"status", 404}, {"body", {{"code", "DUO_NOT_FOUND"}, {"error", "Статус не найден"}}}});
    DuoStatusError named = failureOf(duo->loadOverview());
    EXPECT_FALSE(named.unsupported());
    EXPECT_EQ(named.message(), QStringLiteral("Статус не найден"));

    addFault(Json{{"route", toStd(route)}, {"status", 404}, {"body", ""}});
    EXPECT_TRUE(failureOf(duo->loadOverview()).unsupported());

    // The fault stays in force with times at -1. A 500 is one of the retryable errors, so a fault
    // for a single request could be hidden by a second attempt.
    addFault(Json{{"route", toStd(route)}, {"status", 500}, {"times", -1}, {"body", {{"message", "Сбой"}}}});
    DuoStatusError server = failureOf(duo->loadOverview());
    EXPECT_FALSE(server.unsupported());
    EXPECT_EQ(server.message(), QStringLiteral("Сбой"));
}

} // namespace
