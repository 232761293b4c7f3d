#include "services/call_ice.h"

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/completion.h"

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

QStringList urlsOf(const Json &servers)
{
    QStringList out;
    for (const Json &entry : servers)
        out << toQString(entry.value("urls", std::string())) + (entry.contains("credential")
                                                                    ? QStringLiteral("|") + readText(entry, {"credential"})
                                                                    : QString());
    return out;
}

} // namespace

TEST(NormalizeIceServersTest, CleansOrdersAndFallsBack)
{
    const Json defaults = Json::array({Json{{"urls", "stun:d1:3478"}}, Json{{"urls", "stun:d2:3478"}},
                                       Json{{"urls", "stun:d3:3478"}}, Json{{"urls", "stun:d4:19302"}}});
    struct Case {
        const char *name;
        Json input;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"five STUN and two TURN: TURN first by rank, then three STUN",
         Json::parse(R"([{"urls":"stun:s1:3478"},{"urls":"stun:s2:3478"},
                         {"urls":"turn:t1:443?transport=tcp","username":"u","credential":"c"},
                         {"urls":"stun:s3:3478"},{"urls":"stun:s4:19302"},
                         {"urls":"turn:t2:3478","username":"u","credential":"c"},{"urls":"stun:s5:19302"}])"),
         {"turn:t2:3478|c", "turn:t1:443?transport=tcp|c", "stun:s1:3478", "stun:s2:3478", "stun:s3:3478"}},
        {"a urls list gives one entry per URL with the element's credential",
         Json::parse(R"([{"urls":[" turns:t:5349 ","turn:t:3478?transport=tcp","stun:s:3478"],
                          "username":"u","credential":"k"}])"),
         {"turn:t:3478?transport=tcp|k", "turns:t:5349|k", "stun:s:3478|k"}},
        {"duplicate triples once; another credential is another server",
         Json::parse(R"([{"urls":"turn:t:3478","username":"u","credential":"a"},
                         {"urls":"turn:t:3478","username":"u","credential":"a"},
                         {"urls":"turn:t:3478","username":"u","credential":"b"}])"),
         {"turn:t:3478|a", "turn:t:3478|b"}},
        {"only invalid entries give the defaults cleaned",
         Json::parse(R"([42,"stun:x",{"urls":"http://x"},{"urls":7},{"nourls":true}])"),
         {"stun:d1:3478", "stun:d2:3478", "stun:d3:3478"}},
        {"an empty list gives the defaults", Json::array(), {"stun:d1:3478", "stun:d2:3478", "stun:d3:3478"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(urlsOf(normalizeIceServers(c.input, defaults)), c.expected) << c.name;
    EXPECT_EQ(urlsOf(normalizeIceServers(Json::array(), Json::array())), QStringList()) << "no defaults: none";
}

TEST(TurnUrlTest, CredentialsArePercentEncodedIntoTheUrl)
{
    EXPECT_EQ(turnUrlWithCredentials(QStringLiteral("turn:relay.test:3478?transport=tcp"), QStringLiteral("a:b@c"),
                                     QStringLiteral("p/ss word")),
              QStringLiteral("turn://a%3Ab%40c:p%2Fss%20word@relay.test:3478?transport=tcp"));
    EXPECT_EQ(turnUrlWithCredentials(QStringLiteral("turns:relay.test:5349"), QStringLiteral("u"), QString()),
              QStringLiteral("turns://u:@relay.test:5349"));
}

class IceCacheTest : public ::testing::Test {
protected:
    FakeClock clock;
    CallIceConfigurationCache cache{clock};
    int fetches = 0;
    std::optional<Json> answer;
    bool fail = false;
    bool cancel = false; // the fetch ends as a wait cut off by closing
    QString user = QStringLiteral("u1");
    std::shared_ptr<Completion<>> gate;
    const Json fallback{{"iceServers", Json::array()}, {"fallback", true}};

    Json load(const QString &key = QStringLiteral("u1"))
    {
        return runTask(loadTask(key));
    }
    QCoro::Task<Json> loadTask(const QString &key)
    {
        return cache.load(key, fallback, [this, key] { return user == key; },
                          [this]() -> QCoro::Task<std::optional<Json>> {
                              ++fetches;
                              if (gate) {
                                  auto keep = gate;
                                  auto waiting = keep->wait();
                                  co_await std::move(waiting);
                              }
                              if (cancel)
                                  throw WaitCancelled();
                              if (fail)
                                  throw std::runtime_error("down");
                              co_return answer;
                          });
    }
    Json configExpiringIn(std::chrono::seconds in, const char *tag)
    {
        const qint64 at = clock.nowMicros() + std::chrono::duration_cast<Duration>(in).count();
        return Json{{"iceServers", Json::array({Json{{"urls", "turn:t:3478"}}})},
                    {"expiresAt", toStd(formatIsoDateTime(DateTimeUs::fromMicros(at)))},
                    {"tag", tag}};
    }
};

TEST_F(IceCacheTest, ReusedUntilThirtySecondsBeforeExpiryAndSixtySecondsWithout)
{
    answer = configExpiringIn(std::chrono::seconds(100), "a");
    EXPECT_EQ(load()["tag"], "a");
    clock.advance(std::chrono::seconds(69));
    EXPECT_EQ(load()["tag"], "a");
    EXPECT_EQ(load()["tag"], "a") << "handing the cached one out keeps it";
    EXPECT_EQ(fetches, 1) << "31 s before expiry it is reused";
    clock.advance(std::chrono::seconds(2));
    answer = Json{{"iceServers", Json::array({Json{{"urls", "turn:t:3478"}}})}, {"tag", "b"}};
    EXPECT_EQ(load()["tag"], "b");
    EXPECT_EQ(fetches, 2) << "29 s before expiry it is fetched again";
    clock.advance(std::chrono::seconds(29));
    EXPECT_EQ(load()["tag"], "b");
    EXPECT_EQ(fetches, 2) << "without expiresAt: 60 s, reused for the first 30";
    clock.advance(std::chrono::seconds(2));
    load();
    EXPECT_EQ(fetches, 3);
}

TEST_F(IceCacheTest, AFailingRefreshGivesTheStaleOneThenTheFallback)
{
    answer = configExpiringIn(std::chrono::seconds(40), "a");
    load();
    clock.advance(std::chrono::seconds(20));
    fail = true;
    EXPECT_EQ(load()["tag"], "a") << "not yet expired";
    answer = Json{{"iceServers", Json::array()}};
    fail = false;
    EXPECT_EQ(load()["tag"], "a") << "an answer without servers keeps the stale one too";
    clock.advance(std::chrono::seconds(21));
    fail = true;
    EXPECT_EQ(load(), fallback) << "expired";
}

TEST_F(IceCacheTest, ConcurrentLoadsShareOneRequestAndAUserSwitchCachesNothing)
{
    answer = configExpiringIn(std::chrono::seconds(600), "a");
    gate = std::make_shared<Completion<>>();
    auto first = loadTask(QStringLiteral("u1"));
    auto second = loadTask(QStringLiteral("u1"));
    EXPECT_EQ(fetches, 1);
    gate->complete();
    EXPECT_EQ(runTask(std::move(first))["tag"], "a");
    EXPECT_EQ(runTask(std::move(second))["tag"], "a");
    EXPECT_EQ(fetches, 1);

    // u2's request ends after u2 has signed out: nothing is kept for u2.
    gate = std::make_shared<Completion<>>();
    user = QStringLiteral("u2");
    auto other = loadTask(QStringLiteral("u2"));
    user = QStringLiteral("u3");
    gate->complete();
    EXPECT_EQ(runTask(std::move(other)), fallback);
    gate.reset();
    user = QStringLiteral("u2");
    answer = std::nullopt;
    EXPECT_EQ(load(QStringLiteral("u2")), fallback);
    EXPECT_EQ(fetches, 3);
}

TEST_F(IceCacheTest, ACancelledLoadEndsTheLoadsWaitingOnItAndTheNextOneFetchesAfresh)
{
    answer = configExpiringIn(std::chrono::seconds(600), "a");
    gate = std::make_shared<Completion<>>();
    auto first = loadTask(QStringLiteral("u1"));
    auto second = loadTask(QStringLiteral("u1"));
    cancel = true;
    gate->complete();
    EXPECT_THROW(runTask(std::move(first), 2000), WaitCancelled);
    EXPECT_THROW(runTask(std::move(second), 2000), WaitCancelled) << "not left waiting on a load that ended";
    cancel = false;
    gate.reset();
    EXPECT_EQ(load()["tag"], "a");
    EXPECT_EQ(fetches, 2);
}
