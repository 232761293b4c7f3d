// The legal records' rules: which categories a state allows, how a choice
// carries the author's profile along, what a receipt holds, and the terms
// accepted on the way only when they are not yet, never with a version the
// service did not give.

#include "services/posts/posts_legal.h"

#include "support/test_support.h"

#include <QtCore/QUuid>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Checks the rules of consent and terms, partly on plain JSON states and partly against a scripted
// service. The state and category checks need no requests. The terms check runs a coroutine that
// asks the service, which answers from its two preset documents and logs one of these records per
// request. Tests set the answers first, run the task to its end, and then read the log to see what
// was sent and in what order.
struct Sent {
    QString method;
    QString path;
    std::optional<Json> body;
};

// Answers GET "/legal/current" and GET "/legal/state" from fixed maps and
// records every request.
struct ScriptedService {
    Json current;
    Json state;
    std::vector<Sent> sent;

    // The returned function keeps a pointer to this object, so the service has to outlive it and
    // any task it starts.
    PostsJsonRequest request()
    {
        return [this](QByteArray method, PostsPath path, std::optional<Json> body) -> QCoro::Task<Json> {
            // Logged before the answer is chosen, so requests to other paths are recorded too.
            sent.push_back({QString::fromLatin1(method), path.text(), body});
            // Copies: a task's return takes its value by moving.
            if (path.text() == QLatin1String("/legal/current"))
                co_return Json(current);
            if (path.text() == QLatin1String("/legal/state"))
                co_return Json(state);
            // Any other path, such as the one for receipts, is answered with an empty object.
            co_return Json::object();
        };
    }
};

TEST(PostsLegal, AStateAllowsACategoryOnlyWithTheTermsAnActiveConsentAndTheProfile)
{
    struct Case {
        const char *name;
        Json state;
        const char *category;
        bool allowed;
    };
    // The first row meets every condition, and the refusals below it each break at least one. A
    // flag counts only as a JSON true: the text "true" and the number 1 don't. A category has to
    // be listed itself, with "profile" beside it.
    const Case cases[] = {
        {"all there", Json{{"accepted", true}, {"active", true}, {"categories", {"profile", "posts"}}}, "posts", true},
        {"another category", Json{{"accepted", true}, {"active", true}, {"categories", {"profile", "posts"}}}, "comments", false},
        {"no profile", Json{{"accepted", true}, {"active", true}, {"categories", {"posts"}}}, "posts", false},
        {"terms not accepted", Json{{"accepted", false}, {"active", true}, {"categories", {"profile", "posts"}}}, "posts", false},
        {"flags only as true", Json{{"accepted", "true"}, {"active", 1}, {"categories", {"profile", "posts"}}}, "posts", false},
        {"not active", Json{{"accepted", true}, {"categories", {"profile", "posts"}}}, "posts", false},
        {"categories null", Json{{"accepted", true}, {"active", true}, {"categories", nullptr}}, "posts", false},
        {"non-text elements ignored", Json{{"accepted", true}, {"active", true}, {"categories", {1, "profile", "comments"}}},
         "comments", true},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        EXPECT_EQ(postsLegalAllows(one.state, QString::fromLatin1(one.category)), one.allowed);
    }
}

TEST(PostsLegal, TheProfileGoesExactlyWhilePostsOrCommentsAreChosenAndTheAvatarAlone)
{
    QStringList chosen;
    choosePostsCategory(chosen, QStringLiteral("posts"), true);
    // Choosing posts brings the profile along, added behind it.
    EXPECT_EQ(chosen, (QStringList{"posts", "profile"}));
    choosePostsCategory(chosen, QStringLiteral("comments"), true);
    choosePostsCategory(chosen, QStringLiteral("posts"), false);
    // The profile stays after posts are dropped because comments still need it, and it was not
    // added a second time when comments were chosen.
    EXPECT_EQ(chosen, (QStringList{"profile", "comments"}));
    chosen.append(QStringLiteral("avatar"));
    // With the last category that needs it gone, the profile goes as well; the avatar, added by
    // hand above, is left alone.
    choosePostsCategory(chosen, QStringLiteral("comments"), false);
    EXPECT_EQ(chosen, QStringList{"avatar"});
}

TEST(PostsLegal, AReceiptCarriesTheVersionAsReceivedAndAScopeOnlyWhenGiven)
{
    const Json document{{"id", "posts-distribution"}, {"version", 3}};
    const Json withdrawal = postsReceipt(document, QStringLiteral("withdraw"));
    EXPECT_FALSE(withdrawal.contains("scope"));
    // The version stays the number 3 and is not turned into text.
    EXPECT_EQ(withdrawal["version"], Json(3));
    EXPECT_EQ(withdrawal["affirmative"], Json(true));
    EXPECT_EQ(QUuid::fromString(toQString(withdrawal["requestId"].get<std::string>())).version(), QUuid::Random);
    const Json grant = postsReceipt(document, QStringLiteral("grant"),
                                    PostsConsentScope{.subjectName = QStringLiteral("Анна"),
                                                      .contact = QStringLiteral("anna@example.org"),
                                                      .categories = {"profile", "posts", "avatar"},
                                                      .conditions = {}});
    // The request id is random, so it is copied from the receipt under test and the rest is
    // compared as text. Empty conditions are sent as an empty text, not left out.
    EXPECT_EQ(grant.dump(), Json({{"requestId", grant["requestId"]}, {"documentId", "posts-distribution"}, {"version", 3},
                                  {"action", "grant"}, {"affirmative", true},
                                  {"scope", {{"subjectName", "Анна"}, {"contact", "anna@example.org"},
                                             {"categories", {"profile", "posts", "avatar"}}, {"conditions", ""}}}})
                                .dump());
    // A receipt gets its own request id, even for the same document.
    EXPECT_NE(grant["requestId"], withdrawal["requestId"]);
}

TEST(PostsLegal, TermsAreAcceptedOnlyWhenNeededAndNeverWithoutACurrentVersion)
{
    ScriptedService accepted;
    const Json already{{"accepted", true}, {"active", false}};
    // Accepted terms are enough here: the state comes back unchanged although its consent is not
    // active, and no request is made.
    EXPECT_EQ(runTask(ensurePostsPublicationTerms(accepted.request(), already)), already);
    EXPECT_TRUE(accepted.sent.empty());

    ScriptedService fresh;
    // The terms come second in the list, so they have to be found by their id; taking the first
    // entry would send version 3.
    fresh.current = Json{{"documents", {{{"id", "posts-distribution"}, {"version", 3}}, {{"id", "terms"}, {"version", "2026-01"}}}}};
    fresh.state = Json{{"accepted", true}, {"reloaded", true}};
    // "reloaded" is only in the service's state, so the result is seen to be the state read again
    // after accepting, not the one passed in.
    EXPECT_EQ(runTask(ensurePostsPublicationTerms(fresh.request(), Json{{"accepted", false}})), fresh.state);
    // The order matters: the current version is read, then accepted, then the state is loaded. The
    // size is asserted because the lines below index into the log.
    ASSERT_EQ(fresh.sent.size(), 3u);
    EXPECT_EQ(fresh.sent[0].path, QStringLiteral("/legal/current"));
    EXPECT_EQ(fresh.sent[1].method, QStringLiteral("POST"));
    EXPECT_EQ(fresh.sent[1].path, QStringLiteral("/legal/receipts"));
    EXPECT_EQ((*fresh.sent[1].body)["documentId"], Json("terms"));
    EXPECT_EQ((*fresh.sent[1].body)["version"], Json("2026-01"));
    EXPECT_EQ((*fresh.sent[1].body)["action"], Json("accept"));
    EXPECT_EQ(fresh.sent[2].path, QStringLiteral("/legal/state"));

    // An empty version, no version and no documents at all have to fail alike.
    for (const Json &documents : {Json{{{"id", "terms"}, {"version", ""}}}, Json{{{"id", "terms"}}}, Json::array()}) {
        ScriptedService broken;
        broken.current = Json{{"documents", documents}};
        // Stays empty if nothing is thrown, so a call that succeeds fails the comparison below.
        QString error;
        try {
            (void)runTask(ensurePostsPublicationTerms(broken.request(), Json::object()));
        } catch (const PostsError &failure) {
            error = failure.message();
        }
        EXPECT_EQ(error, QStringLiteral("Не удалось загрузить актуальное соглашение. Повторите попытку."));
        // One request in the log, a GET, means the failure came before any receipt was posted.
        ASSERT_EQ(broken.sent.size(), 1u);
        EXPECT_EQ(broken.sent[0].method, QStringLiteral("GET"));
    }
}

} // namespace
} // namespace velmina::testing
