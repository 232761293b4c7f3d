// The posts client against the test server: the account it belongs to
// before and after every wait, paths built from segments and refused when
// they name another origin, the media cache emptied by the answers that may
// change access, the captcha step, the upload's limit and the protected
// media shared per key and never carried into another account. The limits
// of the files themselves are the uploads' own (tests/services/posts).

#include "state/session/app_state_test_support.h"

#include "services/media_memory_caches.h"
#include "services/media_services.h"
#include "services/posts/posts_uploads.h"
#include "state/posts/posts_api.h"
#include "state/sending/sending_state.h"


namespace velmina::testing {
namespace {

const QString kPost = QStringLiteral("0123456789abcdef01234567");

// What a client's call ended with: its value, or the text a screen shows.
template <typename T>
struct Outcome {
    // Set last, after value or error, so whoever sees it true may read the other two. A failed
    // call leaves value empty.
    bool done = false;
    std::optional<T> value;
    QString error;
};

// Starts the task without waiting for it, so a test can switch accounts or release a held answer
// while the call is in flight. The coroutine and the caller share the outcome, so it lives as long
// as either needs it.
template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    // The task and the outcome are passed as parameters and not captured. The lambda object is a
    // temporary that is gone after this statement, while the parameters live in the coroutine's
    // own frame until it ends.
    spawnDetached([](QCoro::Task<T> running, std::shared_ptr<Outcome<T>> into) -> QCoro::Task<> {
        try {
            into->value.emplace(co_await std::move(running));
        } catch (...) {
            into->error = postsErrorText(std::current_exception());
        }
        into->done = true;
    }(std::move(task), outcome));
    return outcome;
}

class PostsApiTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
    }
    // Runs the event loop until the call ends. It returns a value, so it can only use EXPECT here;
    // if the wait fails, the caller gets an outcome with neither value nor error.
    template <typename T>
    Outcome<T> finish(QCoro::Task<T> task)
    {
        const auto outcome = start(std::move(task));
        EXPECT_TRUE(processEventsUntil([&] { return outcome->done; }));
        return *outcome;
    }
    // Empty when the call succeeded, so comparing it with a text also proves that the call failed.
    QString failureOf(QCoro::Task<Json> task) { return finish(std::move(task)).error; }
    void fault(const Json &fault) { control.post(QStringLiteral("/__test/fault"), fault); }
    // The route goes as a query value, so it is percent-encoded whole. A "%2F" already in it
    // becomes "%252F" and is matched by the server as the escaped form, not as a slash.
    Json requests(const QString &route)
    {
        return control.get(QStringLiteral("/__test/requests?route=") + QString::fromUtf8(QUrl::toPercentEncoding(route)))["requests"];
    }
    AccountMediaCache &cache() { return state->mediaServices().accountMedia(); }
    // One entry in the cache, as a protected picture leaves it.
    void primeCache()
    {
        cache().clear();
        runTask(cache().load(QStringLiteral("media:") + kPost, []() -> QCoro::Task<QByteArray> { co_return QByteArray("x"); }));
        ASSERT_EQ(cache().length(), 1);
    }
    Json upload(const PostsApi &api, const QByteArray &bytes, const QString &name)
    {
        return runTask(api.uploadMedia(bytes, name));
    }
};

TEST_F(PostsApiTest, AClientOfNoAccountOrOfALeftOneSendsAndAppliesNothing)
{
    // Made while nobody is signed in: refused before anything goes out.
    const PostsApi nobody(*state);
    EXPECT_EQ(failureOf(nobody.request("GET", {{QStringLiteral("categories")}, {}})), QStringLiteral("Аккаунт изменился"));
    // The error alone would not show where the refusal happened; the empty log shows that nothing
    // was sent.
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/categories")).size(), 0u);

    // Anna's client whose answer comes after she switched to Boris.
    signIn(kAnna, tokensFor(kAnna));
    const PostsApi anna(*state);
    EXPECT_EQ(finish(anna.categories()).value->size(), 3u);
    const Json seeded = control.post(QStringLiteral("/__test/posts"), Json{{"userId", kAnna.toStdString()}, {"posts", Json::array({Json{{"text", "a"}}})}});
    const QString id = QString::fromStdString(seeded["posts"][0]["id"].get<std::string>());
    // The answer is held until the release below, which leaves room to change accounts between the
    // request's arrival and its answer.
    fault(Json{{"route", ("PATCH /api/posts/" + id).toStdString()}, {"afterRoute", true}, {"hold", true}});
    const auto edit = start(anna.request("PATCH", {{id}, {}}, Json{{"expectedRevision", 1}, {"text", "x"}}));
    // The switch must wait until the server has logged the request. If it came earlier, the client
    // could be refused before sending, and the check after the wait would not be exercised.
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("PATCH /api/posts/") + id).size() == 1; }));
    signIn(kBoris, tokensFor(kBoris));
    // Filled after the switch, so the entry belongs to Boris's session. A successful PATCH that
    // was still applied would be able to empty it.
    primeCache();
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return edit->done; }));
    EXPECT_EQ(edit->error, QStringLiteral("Аккаунт изменился"));
    EXPECT_EQ(cache().length(), 1) << "the left account's answer emptied the new one's cache";
    // Somebody is signed in again, yet the client stays tied to Anna and is still refused.
    EXPECT_EQ(failureOf(anna.request("GET", {{QStringLiteral("categories")}, {}})), QStringLiteral("Аккаунт изменился"));
}

TEST_F(PostsApiTest, PathsAreSegmentsAndNeverNameAnotherOrigin)
{
    signIn(kAnna, tokensFor(kAnna));
    const PostsApi api(*state);
    // The section's header on every request, under "/posts".
    const Json sent = requests(QStringLiteral("GET /api/posts/categories"));
    // An empty log before the call makes entry 0 below certain to be this client's request.
    EXPECT_EQ(sent.size(), 0u);
    runTask(api.categories());
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/categories"))[0]["headers"]["x-velmina-posts"], "1");

    // The foreign origin sits in a query value, while the segments are ordinary. The call is still
    // refused, and the log shows that nothing went out.
    const PostsPath elsewhere{{QStringLiteral("resolve")}, {{QStringLiteral("next"), QStringLiteral("https://evil.example/x")}}};
    EXPECT_EQ(failureOf(api.request("GET", elsewhere)), QStringLiteral("Некорректный путь"));
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/resolve")).size(), 0u);

    // A value that looks like a path stays one segment.
    (void)finish(api.request("GET", {{QStringLiteral("resolve"), QStringLiteral("a/../b?c")}, {}}));
    // The slashes and the question mark arrive as %2F and %3F, so ".." cannot climb out of the
    // section and the "?" starts no query, which the empty query below confirms.
    const Json log = requests(QStringLiteral("GET /api/posts/resolve/a%2F..%2Fb%3Fc"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["query"], Json::object());

    // The query goes as items.
    (void)finish(api.request("GET", {{}, {{QStringLiteral("feed"), QStringLiteral("a&b=c")}}}));
    // With no segments the request goes to the section's root. The value "a&b=c" comes back whole
    // under "feed", where plain joining would have given feed=a and b=c.
    const Json feed = requests(QStringLiteral("GET /api/posts"));
    ASSERT_EQ(feed.size(), 1u);
    EXPECT_EQ(feed[0]["query"], (Json{{"feed", "a&b=c"}}));
}

TEST_F(PostsApiTest, AnAnswerThatIsNoMapIsAnEmptyOneAndAFailureReadsTheServicesText)
{
    signIn(kAnna, tokensFor(kAnna));
    const PostsApi api(*state);
    // The status is a success but the body is the list [1, 2]. The caller gets an empty object, so
    // code that looks up keys in an answer never meets another shape.
    fault(Json{{"route", "GET /api/posts/categories"}, {"status", 200}, {"body", Json::array({1, 2})}});
    EXPECT_EQ(finish(api.request("GET", {{QStringLiteral("categories")}, {}})).value, Json::object());
    // A failure without a text of the service's own.
    fault(Json{{"route", "GET /api/posts/categories"}, {"status", 400}, {"body", Json::object()}});
    // The body carries no error text, so the client's general message is shown in its place.
    EXPECT_EQ(failureOf(api.request("GET", {{QStringLiteral("categories")}, {}})),
              QStringLiteral("Не удалось связаться с сервером. Повторите попытку."));
    const Json seeded = control.post(QStringLiteral("/__test/posts"), Json{{"userId", kAnna.toStdString()}, {"posts", Json::array({Json{{"text", "a"}}})}});
    const QString id = QString::fromStdString(seeded["posts"][0]["id"].get<std::string>());
    // The expected revision of 5 does not match the post that was just seeded, and here the
    // service's own text reaches the screen.
    EXPECT_EQ(failureOf(api.request("PATCH", {{id}, {}}, Json{{"expectedRevision", 5}})),
              QStringLiteral("Публикация изменилась. Обновите её."));
}

TEST_F(PostsApiTest, AnswersThatMayChangeAccessEmptyTheMediaCache)
{
    signIn(kAnna, tokensFor(kAnna));
    const PostsApi api(*state);
    // The method, the segments and the status together decide whether the cache is emptied;
    // empties is the expected decision.
    struct Case {
        const char *method;
        QStringList segments;
        QueryItems query;
        int status;
        bool empties;
    };
    const QString upper = kPost.toUpper();
    // The first row shows that a query does not hide a PUT to a post. The same PUT with the id in
    // capitals, or a POST to the same path, leaves the cache alone. A plain read empties it when
    // it is answered 403 or 404, while a PUT that ends in 500 does not.
    const Case cases[] = {
        {"PUT", {kPost}, {{QStringLiteral("x"), QString()}}, 200, true},
        {"PUT", {upper}, {}, 200, false},
        {"POST", {kPost}, {}, 200, false},
        {"PATCH", {QStringLiteral("profiles"), kAnna}, {}, 200, true},
        {"PUT", {QStringLiteral("privacy")}, {}, 200, true},
        {"PUT", {QStringLiteral("subscriptions")}, {}, 200, false},
        {"DELETE", {QStringLiteral("drafts"), QStringLiteral("d1")}, {}, 200, true},
        {"GET", {kPost}, {}, 404, true},
        {"GET", {kPost}, {}, 403, true},
        {"PUT", {kPost}, {}, 500, false},
    };
    for (const Case &c : cases) {
        // Filled again for each row, because an earlier row may have emptied it.
        primeCache();
        // Segments are joined without escaping and the query is left out, so the route names only
        // the path that the fault is matched against.
        const QString route = QString::fromLatin1(c.method) + QStringLiteral(" /api/posts/") + c.segments.join(QLatin1Char('/'));
        fault(Json{{"route", route.toStdString()}, {"status", c.status}, {"body", Json{{"ok", true}}}});
        (void)finish(api.request(c.method, {c.segments, c.query}, Json::object()));
        // Compares two truths, so rows with empties false also require the entry to have survived.
        EXPECT_EQ(cache().length() == 0, c.empties) << route.toStdString() << " " << c.status;
    }
}

TEST_F(PostsApiTest, ASpamRefusalWaitsForTheCaptchaDialogAndTellsWhatCameOfIt)
{
    signInConnected(kAnna);
    const Json seeded = control.post(QStringLiteral("/__test/posts"), Json{{"userId", kAnna.toStdString()}, {"posts", Json::array({Json{{"text", "a"}}})}});
    const QString id = QString::fromStdString(seeded["posts"][0]["id"].get<std::string>());
    control.post(QStringLiteral("/__test/captcha"), Json{{"userId", kAnna.toStdString()}, {"mode", "send"}});
    // Both clients below send the same removal, so only what their dialog does can make their
    // results differ.
    const auto removal = [&](const PostsApi &api) { return api.request("DELETE", {{id}, {}}, Json{{"expectedRevision", 1}}); };

    // "Позже": the dialog closes unsolved and the service's text stays.
    int dialogs = 0;
    // The second argument is the dialog, which the client awaits before it reports the refusal.
    // This one only counts its openings and returns with nothing solved.
    const PostsApi later(*state, [&]() -> QCoro::Task<> {
        ++dialogs;
        co_return;
    });
    EXPECT_EQ(failureOf(removal(later)), QStringLiteral("Подтвердите, что вы не робот"));
    EXPECT_EQ(dialogs, 1);
    // Closing the dialog does not drop the challenge; it stays in the sending state with its
    // picture.
    ASSERT_TRUE(state->sending().captchaChallenge());
    EXPECT_TRUE(readText(*state->sending().captchaChallenge(), {"svg"}).startsWith(QStringLiteral("<svg")));

    // Solved in the dialog: the person is told to repeat the action.
    const QString code = QString::fromStdString(
        control.get(QStringLiteral("/__test/codes?userId=") + kAnna)["codes"]["captcha"].get<std::string>());
    AppState &appState = *state;
    // The captures of a coroutine lambda live in the lambda object and not in the coroutine's
    // frame, so that object must outlast the wait on solveCaptcha.
    const PostsApi solving(*state, [&appState, code]() -> QCoro::Task<> {
        auto solved = appState.sending().solveCaptcha(code);
        (void)co_await std::move(solved);
    });
    // The call still ends as a failure after a solved check. The client does not repeat the
    // removal by itself, and only the text changes.
    EXPECT_EQ(failureOf(removal(solving)), QStringLiteral("Проверка пройдена. Повторите действие."));
    EXPECT_FALSE(state->sending().captchaChallenge());

    // A body that only asks for a check records it and opens no dialog.
    fault(Json{{"route", "GET /api/posts/categories"}, {"status", 400},
               {"body", Json{{"captchaRequired", true}, {"error", "Нужна проверка"}}}});
    EXPECT_EQ(failureOf(later.request("GET", {{QStringLiteral("categories")}, {}})), QStringLiteral("Нужна проверка"));
    // Still 1 from the first removal, though this is the same client with the same dialog; the
    // challenge below is nevertheless recorded anew.
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(state->sending().captchaChallenge());
}

TEST_F(PostsApiTest, AnUploadAtTheLimitGoesAndOneByteMoreDoesNot)
{
    signIn(kAnna, tokensFor(kAnna));
    const PostsApi api(*state);
    // The limit is inclusive: exactly kPostsFileLimit bytes are accepted and reported back, and
    // one byte more gives the size error.
    const Json media = upload(api, QByteArray(kPostsFileLimit, 'd'), QStringLiteral("doc.pdf"));
    EXPECT_EQ(media["bytes"], kPostsFileLimit);
    EXPECT_EQ(media["kind"], "file");
    EXPECT_EQ(finish(api.uploadMedia(QByteArray(kPostsFileLimit + 1, 'd'), QStringLiteral("doc.pdf"))).error,
              QStringLiteral("Файл до 12 МБ"));
}

TEST_F(PostsApiTest, ProtectedMediaAreFetchedOncePerKeyAndNeverCarriedIntoAnotherAccount)
{
    signIn(kAnna, tokensFor(kAnna));
    const PostsApi api(*state);
    const QString id = QString::fromStdString(upload(api, QByteArray("picture"), QStringLiteral("p.png"))["id"].get<std::string>());
    const QString route = QStringLiteral("GET /api/posts/media/") + id;

    // Both calls start before the event loop is run, so the second comes while the first is still
    // loading. One logged request for two full answers shows that they shared the load.
    const auto first = start(api.mediaBytes(id));
    const auto second = start(api.mediaBytes(id));
    ASSERT_TRUE(processEventsUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(first->value, QByteArray("picture"));
    EXPECT_EQ(second->value, QByteArray("picture"));
    EXPECT_EQ(requests(route).size(), 1u);
    // Media requests go without the section header that the other calls to the section carry.
    EXPECT_FALSE(requests(route)[0]["headers"].contains("x-velmina-posts"));
    // Ids are checked for their form: "../x" is no attachment, and an account id in capitals is no
    // profile.
    EXPECT_EQ(finish(api.mediaBytes(QStringLiteral("../x"))).error, QStringLiteral("Некорректное вложение"));
    EXPECT_EQ(finish(api.profileCoverBytes(kAnna.toUpper())).error, QStringLiteral("Профиль"));

    // An answer that comes after the switch is refused and kept nowhere.
    cache().clear();
    // The cache was cleared just before, since stored bytes would answer at once and there would
    // be no request to hold.
    fault(Json{{"route", route.toStdString()}, {"afterRoute", true}, {"hold", true}});
    const auto late = start(api.mediaBytes(id));
    // The count is 2 because the log still holds the shared request from above.
    ASSERT_TRUE(processEventsUntil([&] { return requests(route).size() == 2; }));
    // Confirms that the answer is still being held, so the switch really falls inside the wait.
    EXPECT_FALSE(late->done);
    signIn(kBoris, tokensFor(kBoris));
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return late->done; }));
    // Refusing the value is not enough: the bytes must not land in the cache either, where Boris's
    // session could find them.
    EXPECT_FALSE(late->value);
    EXPECT_EQ(cache().length(), 0);
    // Boris's own client cannot read Anna's picture.
    const PostsApi boris(*state);
    EXPECT_FALSE(finish(boris.mediaBytes(id)).error.isEmpty());

    // A failed load leaves no entry behind.
    EXPECT_EQ(cache().length(), 0);
}

} // namespace
} // namespace velmina::testing
