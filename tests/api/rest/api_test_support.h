#pragma once

// What the api tests share: control calls to the test server, a fake clock
// that moves itself through the client's retry waits, and a fixture that
// builds the client against the test server over real TLS.

#include "config/endpoint_manager.h"
#include "api/http_transport.h"
#include "api/velmina_api.h"
#include "support/fake_clock.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QObject>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

namespace velmina::testing {

inline constexpr char kAnna[] = "6650a1f0c0ffee0000000001";
// The seeded private chat of Anna and Boris.
inline constexpr char kChatAnnaBoris[] = "6650a1f0c0ffee00000000c1";
inline constexpr char kBoris[] = "6650a1f0c0ffee0000000002";
inline constexpr char kPassword[] = "velmina-test";

// ---- the test server's switches (synchronous) -----------------------------------

struct ServerAnswer {
    int status = 0;
    Json body;
};
ServerAnswer serverCall(const QByteArray &method, const QString &path, const Json &body = nullptr,
                        const HttpHeaders &headers = {});
// Clears faults and the request log; restores the endpoint list and the
// accounts' data.
void resetServer();
void addFault(const Json &fault);
// The logged requests matching "<METHOD> <path>" or "<path>", oldest first.
Json serverRequests(const QString &route);
int requestCount(const QString &route);
struct TokenPair {
    QString token;
    QString refreshToken;
};
// Tokens for a user without a sign-in; a negative lifetime gives an expired one.
TokenPair mintTokens(const QString &userId, std::optional<int> expiresInSeconds = std::nullopt);
// The code the server "mailed" to the user for a purpose.
QString mailedCode(const QString &userId, const QString &purpose);

// ---- time ----------------------------------------------------------------------

// Forwards to a FakeClock, records every delay asked for, and moves the fake
// clock by itself through the delays it is told to (the client's retry
// waits), so tests never wait for them and never need to guess when they start.
class SelfAdvancingClock final : public Clock {
public:
    explicit SelfAdvancingClock(FakeClock &fake, std::set<Duration> autoDelays = {})
        : m_fake(fake)
        , m_auto(std::move(autoDelays))
    {
    }
    ~SelfAdvancingClock() override { cancelWaits(true); }
    std::int64_t nowMicros() const override { return m_fake.nowMicros(); }
    Duration monotonic() const override { return m_fake.monotonic(); }
    Timer singleShot(Duration delay, std::function<void()> callback) override;
    Timer repeating(Duration interval, std::function<void()> callback) override
    {
        return m_fake.repeating(interval, std::move(callback));
    }
    // Every single-shot delay asked for that is below one second (the
    // transport's time-outs are longer).
    std::vector<Duration> shortDelays() const;

private:
    FakeClock &m_fake;
    std::set<Duration> m_auto;
    std::vector<Duration> m_delays;
    QObject m_context; // drops posted moves once this clock is gone
};

// ---- the fixture ----------------------------------------------------------------------

class ApiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A client over `endpoints` (at first: the test server's origin alone)
    // whose callbacks record what they are told.
    void makeApi(TrustedDeviceStore *trustedDevices = nullptr);
    // Signs the client in as the user with freshly minted tokens.
    TokenPair signInAs(const QString &userId, std::optional<int> accessExpiresIn = std::nullopt);

    template <typename T>
    T run(QCoro::Task<T> task)
    {
        return runTask(std::move(task));
    }
    void run(QCoro::Task<> task) { runTask(std::move(task)); }

    TestServer &server() { return TestServer::instance(); }
    QString origin() { return server().origin(); }

    FakeClock fake;
    SelfAdvancingClock clock{fake, {VelminaApi::kFirstRetryDelay, VelminaApi::kSecondRetryDelay}};
    std::unique_ptr<HttpTransport> transport;
    std::unique_ptr<EndpointManager> endpoints;
    std::unique_ptr<VelminaApi> api;

    // What the client's callbacks were told.
    std::vector<UnauthorizedRequest> unauthorized;
    std::vector<Json> restricted;
    std::vector<Json> banned;
    std::vector<std::pair<QString, QString>> refreshed;
};

// A client signed in as Anna, the sample account the feature calls act as.
class SignedInApiTest : public ApiTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ApiTest::SetUp());
        signInAs(QString::fromLatin1(kAnna));
    }
};

} // namespace velmina::testing
