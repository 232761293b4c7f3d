// The post editor's exchange with the service against the test server:
// the account draft (the first save with revision 0 and later ones with
// the returned revision, typing during a save leading to exactly one more,
// no delete of a draft never saved), the consent check skipped for "self"
// and cut short by the service's switch, one clientId over retries, an
// untouched poll sent back as it was, and a refusal for lack of internet
// permission asking what to do only while the switch is on.

#include "ui/posts/posts_view_test.h"

#include "ui/posts/post_editor_session.h"
#include "ui/posts/posts_consent.h"

#include <chrono>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// Drives a post editor session against the test server while the tests move a fake clock by hand.
// makeSession builds the session and waits for its restore; type then edits the form, and either
// the clock fires the autosave or publish sends the post. The proof is mostly in what the server
// recorded: request counts and bodies, with their revisions and client ids. Snacks and internet
// questions are collected in the fixture's own members. makeSession has to run before type and
// publish, since both use the session pointer it sets.
const QString kDraftPut = QStringLiteral("PUT /api/posts/drafts/mobile-main-draft");
const QString kPublish = QStringLiteral("POST /api/posts");

class PostEditorSessionTest : public PostsViewTest {
public:
    // A failed base setup returns here at once, so no window is opened over a half-built fixture.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PostsViewTest::SetUp());
        openWindow();
        host = new QWidget;
        push(host);
    }
    // With legalRequired false the consent check ends after reading the configuration, so a
    // publishing test need not go through the consent steps.
    void setLegal(const Json &fields) { control.post(QStringLiteral("/__test/posts/legal"), fields); }

    // A session whose consent is the real check over the window.
    PostEditorSession *makeSession(std::optional<Json> post = std::nullopt)
    {
        PostEditorSession::Deps made;
        made.ensureConsent = [this](QString category) { return ensurePostsConsent(deps(), host, client(), category); };
        // The coroutine reaches this through the closure object, so it reads its members before
        // any suspension. A co_await added here would need the closure to outlive it.
        made.askInternet = [this]() -> QCoro::Task<std::optional<PostEditorSession::InternetChoice>> {
            ++internetAsked;
            co_return internetChoice;
        };
        // An empty post starts a new draft; a given one is edited, and that path sends a PATCH and
        // leaves drafts alone.
        session = new PostEditorSession(client(), clock, made, std::move(post), QStringLiteral("post"), std::nullopt, host);
        // Connected before start(), so a snack raised while restoring would be recorded too.
        QObject::connect(session, &PostEditorSession::snack, host, [this](const QString &text) { snacks.append(text); });
        spawnDetached(session->start());
        // Typing before the restore ends would race with it. This is an EXPECT because ASSERT
        // needs a function returning void.
        EXPECT_TRUE(processEventsUntil([&] { return !session->restoring(); }));
        return session;
    }
    // Writing to the form alone tells the session nothing; markChanged is what starts the three
    // seconds to the autosave. Other fields set just before type() are covered by the same call.
    void type(const QString &text)
    {
        session->form().text = text;
        session->markChanged();
    }
    std::optional<Json> publish()
    {
        // The outer optional says whether publish() has finished, the inner one whether it gave a
        // post. A refused publish is therefore a value holding nullopt, and the wait below still
        // ends.
        std::optional<std::optional<Json>> result;
        // The session and the result go in as parameters because those are copied into the
        // coroutine's frame, while captures would die with this temporary lambda at the first
        // suspension.
        spawnDetached([](PostEditorSession *from, std::optional<std::optional<Json>> *out) -> QCoro::Task<> {
            *out = co_await from->publish();
        }(session, &result));
        EXPECT_TRUE(processEventsUntil([&] { return result.has_value(); }));
        return result ? *result : std::nullopt;
    }

    QPointer<QWidget> host;
    QPointer<PostEditorSession> session;
    int internetAsked = 0;
    // Stays empty unless a test sets it, which answers the question with no choice.
    std::optional<PostEditorSession::InternetChoice> internetChoice;
    QStringList snacks;
};

TEST_F(PostEditorSessionTest, TheFirstAutosaveSendsRevisionZeroAndLaterOnesTheReturnedOne)
{
    makeSession();
    type(QStringLiteral("Черновик"));
    clock.advance(2s);
    EXPECT_EQ(requestsTo(kDraftPut), 0) << "3 s after the last change, not before";
    // Two seconds and one more make the three at which the save is due.
    clock.advance(1s);
    ASSERT_TRUE(processEventsUntil([&] { return session->draftRevision() == 1 && !session->changed(); }));
    type(QStringLiteral("Черновик 2"));
    clock.advance(3s);
    ASSERT_TRUE(processEventsUntil([&] { return session->draftRevision() == 2; }));
    const std::vector<Json> saves = bodiesOf(kDraftPut);
    ASSERT_EQ(saves.size(), 2u);
    // The revisions chain: 0 is sent and 1 comes back, then 1 is sent and 2 comes back.
    EXPECT_EQ(saves[0]["expectedRevision"], Json(0));
    EXPECT_EQ(saves[1]["expectedRevision"], Json(1));
    EXPECT_EQ(saves[1]["text"], Json("Черновик 2"));
    EXPECT_TRUE(snacks.isEmpty()) << "the autosave is silent";
}

TEST_F(PostEditorSessionTest, TypingDuringASaveLeadsToExactlyOneMore)
{
    makeSession();
    // Holds the first save open, so the second text is typed while that save is still under way.
    fault(Json{{"route", kDraftPut.toStdString()}, {"afterRoute", true}, {"hold", true}, {"times", 1}});
    type(QStringLiteral("первый"));
    clock.advance(3s);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kDraftPut) == 1; }));
    type(QStringLiteral("первый и второй"));
    // The second autosave falls due while the first is unanswered and has to wait for it.
    clock.advance(3s);
    control.post(QStringLiteral("/__test/release"), Json{{"route", kDraftPut.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kDraftPut) == 2; }));
    ASSERT_TRUE(processEventsUntil([&] { return !session->changed(); }));
    // Three more full autosave periods pass, enough for a surplus save to show up in the count.
    for (int i = 0; i < 3; ++i) {
        clock.advance(3s);
        settleEvents();
    }
    const std::vector<Json> saves = bodiesOf(kDraftPut);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1]["text"], Json("первый и второй"));
    // Revision 1 proves the second save waited for the first one's answer; sent earlier, it could
    // only have carried 0.
    EXPECT_EQ(saves[1]["expectedRevision"], Json(1));
}

TEST_F(PostEditorSessionTest, ANeverSavedDraftIsNotDeletedAndRetriesKeepTheClientId)
{
    setLegal(Json{{"legalRequired", false}});
    makeSession();
    type(QStringLiteral("Сразу в ленту"));
    // Only the first publish is refused; times 1 lets the second through to the service.
    fault(Json{{"route", kPublish.toStdString()}, {"status", 400}, {"body", {{"error", "Сервис занят"}}}, {"times", 1}});
    EXPECT_FALSE(publish().has_value());
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Сервис занят")});
    EXPECT_EQ(session->message(), std::optional<QString>(QStringLiteral("Сервис занят")));
    const std::optional<Json> post = publish();
    ASSERT_TRUE(post.has_value());
    EXPECT_EQ(readText(*post, {"text"}), QStringLiteral("Сразу в ленту"));
    const std::vector<Json> sent = bodiesOf(kPublish);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["clientId"], sent[1]["clientId"]);
    // The clock never moved, so no autosave ran and there is no stored draft to delete.
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/posts/drafts/mobile-main-draft")), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/posts/legal/state")), 0) << "the switch off: only the configuration";
    // Two publishes read the configuration twice: the switch is asked for again on a retry.
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/posts/config")), 2);
}

TEST_F(PostEditorSessionTest, APostForOneselfAsksNoConsentAndASavedDraftGoesOnceItIsOut)
{
    makeSession();
    session->form().visibility = QStringLiteral("self");
    type(QStringLiteral("Для себя"));
    clock.advance(3s);
    ASSERT_TRUE(processEventsUntil([&] { return session->draftRevision() == 1; }));
    ASSERT_TRUE(publish().has_value());
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/posts/config")), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/posts/legal/state")), 0);
    const std::vector<Json> removed = bodiesOf(QStringLiteral("DELETE /api/posts/drafts/mobile-main-draft"));
    ASSERT_EQ(removed.size(), 1u);
    // The delete names the revision the autosave got back, 1, rather than the 0 it sent.
    EXPECT_EQ(removed[0], Json({{"expectedRevision", 1}}));
}

TEST_F(PostEditorSessionTest, AnUntouchedPollOfAnEditedPostGoesBackAsItWas)
{
    setLegal(Json{{"legalRequired", false}});
    const Json seeded = control.post(QStringLiteral("/__test/posts"),
                                     Json{{"userId", kAnna.toStdString()},
                                          {"posts", {{{"text", "Опрос"}, {"poll", {{"question", "Куда?"}, {"options", {"Горы", "Море"}}}}}}}})["posts"][0];
    const Json post = seededPost(toQString(seeded["id"].get<std::string>()));
    makeSession(post);
    EXPECT_FALSE(session->restoring());
    ASSERT_TRUE(publish().has_value());
    const std::vector<Json> sent = bodiesOf(QStringLiteral("PATCH /api/posts/") + toQString(seeded["id"].get<std::string>()));
    ASSERT_EQ(sent.size(), 1u);
    // The whole JSON value is compared, so a poll rebuilt from the form with a field lost or added
    // would fail here.
    EXPECT_EQ(sent[0]["poll"], post["poll"]);
    EXPECT_EQ(sent[0]["expectedRevision"], post["revision"]);
    EXPECT_EQ(requestsTo(kDraftPut), 0) << "an edited post never touches drafts";
}

TEST_F(PostEditorSessionTest, AnInternetRefusalWithTheSwitchOnAsksAndLocalPublishesAgain)
{
    setLegal(Json{{"legalRequired", false}});
    makeSession();
    type(QStringLiteral("В интернет"));
    session->form().internet = true;
    internetChoice = PostEditorSession::InternetChoice::local;
    // No fault is set: the service itself refuses the internet post, and this one publish() call
    // covers the refusal, the question and the second request.
    ASSERT_TRUE(publish().has_value());
    EXPECT_EQ(internetAsked, 1);
    const std::vector<Json> sent = bodiesOf(kPublish);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["internet"], Json(true));
    EXPECT_EQ(sent[1]["internet"], Json(false));
    // The choice is written back to the form as well, not only to the second request.
    EXPECT_FALSE(session->form().internet);
}

TEST_F(PostEditorSessionTest, AnInternetRefusalWithTheSwitchOffIsOnlyASnack)
{
    setLegal(Json{{"legalRequired", false}});
    makeSession();
    type(QStringLiteral("Без интернета"));
    // The refusal is made up here, since a post without the internet switch would not meet it by
    // itself.
    fault(Json{{"route", kPublish.toStdString()}, {"status", 403}, {"body", {{"error", "Нужен доступ в Интернете"}}}, {"times", 1}});
    EXPECT_FALSE(publish().has_value());
    EXPECT_EQ(internetAsked, 0);
    EXPECT_EQ(snacks.last(), QStringLiteral("Нужен доступ в Интернете"));
}

} // namespace
} // namespace velmina::testing
