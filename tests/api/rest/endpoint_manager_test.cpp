// The signed endpoint list and the health probe, against the test server.

#include "api_test_support.h"

#include "config/endpoint_list.h"
#include "config/preferences.h"

#include <QtNetwork/QTcpServer>
#include <QtTest/QSignalSpy>

using namespace velmina;
using namespace velmina::testing;

namespace {

// An https origin on a loopback port nobody listens on: connections to it
// are refused at once.
QString deadOrigin()
{
    // Port 0 lets the system choose a free port, and closing the listener leaves it unused. The
    // number has to be read before the close, since a closed server reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("https://127.0.0.1:%1").arg(port);
}

class EndpointManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        resetServer();
        // Time comes from the fixture's fake clock, so windows and limits of many seconds are
        // tested without waiting for them.
        transport = std::make_unique<HttpTransport>(clock, TestServer::instance().sslConfiguration());
        remake();
    }

    // A manager as a new run of the app makes it, over the same preferences.
    void remake(std::optional<QString> defaultOrigin = std::nullopt)
    {
        // The old manager goes first because it holds a pointer to the preferences, which are
        // replaced next. The new ones are loaded from the same file before the manager's own load
        // reads from them, so only what was stored carries over from one run to the next.
        manager.reset();
        prefs = std::make_unique<Preferences>(dir.file(QStringLiteral("prefs.json")));
        prefs->load();
        manager = std::make_unique<EndpointManager>(defaultOrigin.value_or(origin()), *transport, prefs.get());
        manager->load();
    }

    QString origin() const { return TestServer::instance().origin(); }
    // The host name form of the test server's origin: another origin of the same server.
    QString localhostOrigin() const { return QStringLiteral("https://localhost:%1").arg(TestServer::instance().port()); }

    void serveList(const Json &list) { EXPECT_EQ(serverCall("POST", QStringLiteral("/__test/endpoints"), list).status, 200); }
    Json fetchDocument() { return serverCall("GET", QStringLiteral("/api/client/endpoints")).body; }

    // Members are destroyed in reverse order: the manager before the preferences and transport it
    // uses, those before the clock, and the folder last. Keep that order when adding one.
    TempDir dir;
    FakeClock fake;
    SelfAdvancingClock clock{fake};
    std::unique_ptr<HttpTransport> transport;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<EndpointManager> manager;
};

TEST_F(EndpointManagerTest, FirstListFromTheDefaultOriginIsAcceptedPinnedAndKept)
{
    serveList(Json{{"v", 3}, {"api", {toStd(localhostOrigin())}}});
    // The spy is there to show that taking over a new list is not a switch of origin, even though
    // the listed origin is not the active one.
    QSignalSpy changed(manager.get(), &EndpointManager::activeOriginChanged);
    runTask(manager->refreshList());

    EXPECT_EQ(manager->pinnedKey(), TestServer::instance().endpointsPublicKey());
    EXPECT_EQ(manager->version(), 3);
    // The default origin is appended when the list lacks it; the active one stays.
    EXPECT_EQ(manager->origins(), (QStringList{localhostOrigin(), origin()}));
    EXPECT_EQ(manager->currentApiOrigin(), origin());
    EXPECT_EQ(changed.count(), 0);

    // Key, version and origins must all come back from the preferences, without another fetch.
    remake();
    EXPECT_EQ(manager->origins(), (QStringList{localhostOrigin(), origin()}));
    EXPECT_EQ(manager->pinnedKey(), TestServer::instance().endpointsPublicKey());
    EXPECT_EQ(manager->version(), 3);
}

TEST_F(EndpointManagerTest, RefusedListsLeaveEverythingAsItWas)
{
    // The starting point must be pinned at version 1, or the rows below could be refused for want
    // of a key and not for the reason they name.
    runTask(manager->refreshList()); // pins the server's key, version 1
    ASSERT_EQ(manager->version(), 1);
    const QStringList before = manager->origins();

    // Apart from the first, the rows that state a version use one above 1, so the version cannot
    // be what gets them refused. The "payload" rows supply the payload text itself, which allows
    // shapes that the "v" and "api" form cannot express, such as a version written as "6" in
    // quotes.
    const struct {
        const char *what;
        Json list;
    } refused[] = {
        {"a lower version", Json{{"v", 0}, {"api", {toStd(localhostOrigin())}}}},
        {"another key, even validly signed", Json{{"v", 5}, {"api", {toStd(localhostOrigin())}}, {"signWith", "foreign"}}},
        {"http origins only", Json{{"v", 5}, {"api", {"http://127.0.0.1:1", "https://"}}}},
        {"api not a list", Json{{"payload", "{\"v\":5,\"api\":\"https://a.test\"}"}}},
        {"version not a number", Json{{"payload", "{\"v\":\"6\",\"api\":[\"https://a.test\"]}"}}},
        {"payload not an object", Json{{"payload", "[1,2]"}}},
    };
    for (const auto &c : refused) {
        serveList(c.list);
        EXPECT_FALSE(manager->verifyList(fetchDocument(), origin())) << c.what;
        EXPECT_EQ(manager->version(), 1) << c.what;
        EXPECT_EQ(manager->origins(), before) << c.what;
    }
    // The stored version is checked too: a refused list that left its mark there would take effect
    // at the next start.
    EXPECT_EQ(prefs->getInt(QStringLiteral("vl_endpoints_version_v1")), 1);
}

TEST_F(EndpointManagerTest, SignatureCoversThePayloadExactly)
{
    serveList(Json{{"v", 2}, {"api", {toStd(localhostOrigin())}}});
    Json document = fetchDocument();
    Json tampered = document;
    // The text is changed after signing while the signature is kept, so the payload is still well
    // formed and only the signature check can catch it.
    tampered["payload"] = toStd(readText(document, {"payload"}).replace(QStringLiteral("localhost"), QStringLiteral("evil.test")));
    EXPECT_FALSE(manager->verifyList(tampered, origin()));
    Json badBase64 = document;
    badBase64["signature"] = "*not base64*";
    EXPECT_FALSE(manager->verifyList(badBase64, origin()));
    Json offCurve = document;
    // One bit of the key's point is flipped and the result encoded again as valid base64. The
    // refusal therefore comes from the key's bytes and not from its encoding, as it does for the
    // signature above.
    QByteArray point = QByteArray::fromBase64(QByteArray::fromStdString(document["publicKey"].get<std::string>()));
    point[64] = static_cast<char>(point[64] ^ 1);
    offCurve["publicKey"] = point.toBase64().toStdString();
    EXPECT_FALSE(manager->verifyList(offCurve, origin()));
    // None of the three refusals may leave a key behind. Pinning before the checks are complete
    // would bind the app to a key from a bad document.
    EXPECT_FALSE(manager->pinnedKey().has_value());

    // The untouched document passes, which shows that the refusals above were due to the changes
    // made to it.
    EXPECT_TRUE(manager->verifyList(document, origin()));
    // The same version again is accepted; fractions are cut.
    serveList(Json{{"v", 2.9}, {"api", {toStd(origin())}}});
    // 2.9 is cut to 2 and equals the current version; rounding would give 3. The new list replaces
    // the old one, so the localhost origin is gone.
    EXPECT_TRUE(manager->verifyList(fetchDocument(), origin()));
    EXPECT_EQ(manager->version(), 2);
    EXPECT_EQ(manager->origins(), QStringList{origin()});
}

TEST_F(EndpointManagerTest, BeforePinningOnlyTheDefaultOriginIsTrusted)
{
    // The document itself is good and signed by the server's key. Only the origin it is said to
    // come from makes the difference, as the next calls show.
    EXPECT_FALSE(manager->verifyList(fetchDocument(), localhostOrigin()));
    EXPECT_FALSE(manager->pinnedKey().has_value());
    EXPECT_TRUE(manager->verifyList(fetchDocument(), origin()));
    // Once pinned, a list from any known origin is checked by the key alone.
    EXPECT_TRUE(manager->verifyList(fetchDocument(), localhostOrigin()));
}

TEST_F(EndpointManagerTest, LoadIgnoresAStoredActiveOriginOutsideTheList)
{
    // The http origin is dropped on load and the default one appended, so the stored list is
    // filtered like a fetched one. The stored active origin is in neither place, so the default is
    // used.
    prefs->setStringList(QStringLiteral("vl_endpoints_api_v1"), {QStringLiteral("https://b.test"), QStringLiteral("http://c.test")});
    prefs->setString(QStringLiteral("vl_endpoints_active_v1"), QStringLiteral("https://elsewhere.test"));
    remake();
    EXPECT_EQ(manager->origins(), (QStringList{QStringLiteral("https://b.test"), origin()}));
    EXPECT_EQ(manager->currentApiOrigin(), origin());

    prefs->setString(QStringLiteral("vl_endpoints_active_v1"), QStringLiteral("https://b.test"));
    prefs->setValue(QStringLiteral("vl_endpoints_version_v1"), Json("seven"));
    remake();
    // The wrong-kind version ends the read before the active origin.
    EXPECT_EQ(manager->version(), 0);
    EXPECT_EQ(manager->currentApiOrigin(), origin());
}

TEST_F(EndpointManagerTest, TwoFailuresWithinThirtySecondsProbeAndPickTheFirstHealthyOrigin)
{
    // Origins in preference order: a dead one, the test server by name (its
    // health answers 503 once), then the test server by address.
    const QString dead = deadOrigin();
    serveList(Json{{"v", 2}, {"api", {toStd(dead), toStd(localhostOrigin()), toStd(origin())}}});
    runTask(manager->refreshList());
    ASSERT_EQ(manager->origins().size(), 3);
    // The dead origin never reaches the server, so the single 503 goes to the first request that
    // does: the one by name, second in the list.
    addFault(Json{{"route", "GET /api/cluster/health"}, {"status", 503}});
    QSignalSpy changed(manager.get(), &EndpointManager::activeOriginChanged);

    // Failures fall at 0 and 31 seconds; the second opens a new window and so counts as the first
    // again. The success wipes it, the next failure at 31 starts over, and the one at 60 is 29
    // seconds later, the second within its window, which starts the probe.
    manager->noteFailure();
    fake.advance(std::chrono::seconds(31));
    manager->noteFailure(); // a new window: still one failure
    EXPECT_FALSE(manager->isProbing());
    manager->noteSuccess();
    manager->noteFailure();
    EXPECT_FALSE(manager->isProbing());
    fake.advance(std::chrono::seconds(29));
    manager->noteFailure();
    ASSERT_TRUE(manager->isProbing());
    // While a probe runs, ensureProbe joins it and does not start another; sameRun proves that
    // both handles belong to one run.
    auto probe = manager->ensureProbe();
    manager->noteFailure(); // no second probe while one runs
    EXPECT_TRUE(probe.sameRun(manager->ensureProbe()));

    EXPECT_EQ(runTask(probe.result()), origin());
    EXPECT_EQ(manager->currentApiOrigin(), origin()); // the active one was healthy and last
    EXPECT_EQ(changed.count(), 0);
    // Two requests reached the server: the 503 by name and the good answer by address. The dead
    // origin adds none, and the 503 is not tried again within the probe.
    EXPECT_EQ(requestCount(QStringLiteral("GET /api/cluster/health")), 2);

    // Now the name form is healthy and comes earlier: it wins over the active one.
    EXPECT_EQ(runTask(manager->probe()), localhostOrigin());
    EXPECT_EQ(manager->currentApiOrigin(), localhostOrigin());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(manager->failureCount(), 0);
    // The switch is stored, which is why the manager made next starts on this origin and not on
    // the default.
    EXPECT_EQ(prefs->getString(QStringLiteral("vl_endpoints_active_v1")), localhostOrigin());
    remake();
    EXPECT_EQ(manager->currentApiOrigin(), localhostOrigin());
}

TEST_F(EndpointManagerTest, ProbeWithoutAHealthyOriginChangesNothing)
{
    // Each health request fails, so the probe ends with no origin. The active one is kept, since
    // there is nothing better to change to.
    addFault(Json{{"route", "/api/cluster/health"}, {"status", 503}, {"times", -1}});
    EXPECT_EQ(runTask(manager->probe()), std::nullopt);
    EXPECT_EQ(manager->currentApiOrigin(), origin());
    // One known origin: failures never probe.
    manager->noteFailure();
    manager->noteFailure();
    EXPECT_FALSE(manager->isProbing());
}

TEST_F(EndpointManagerTest, AProbeThatHangsEndsAtItsFourSecondLimit)
{
    serveList(Json{{"v", 2}, {"api", {toStd(localhostOrigin()), toStd(origin())}}});
    runTask(manager->refreshList());
    // The fault covers one request, the one to the first origin. The second origin answers
    // normally, so the probe can still end with a result.
    addFault(Json{{"route", "/api/cluster/health"}, {"stallMs", -1}});
    auto probe = manager->ensureProbe();
    // The clock may move only when the request has arrived, so that the four seconds run out on a
    // probe already under way.
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("/api/cluster/health")) == 1; }));
    fake.advance(std::chrono::seconds(4));
    EXPECT_EQ(runTask(probe.result()), origin());
}

TEST(EndpointOrigins, ConfiguredDefaultOriginAndHttpsCheck)
{
    // Blanks around the variable's value are trimmed. Without the variable the origin built into
    // the program is used.
    qputenv("VELMINA_API_ORIGIN", " https://127.0.0.1:9 ");
    EXPECT_EQ(EndpointManager::configuredDefaultOrigin(), QStringLiteral("https://127.0.0.1:9"));
    qunsetenv("VELMINA_API_ORIGIN");
    EXPECT_EQ(EndpointManager::configuredDefaultOrigin(), QStringLiteral(VELMINA_DEFAULT_ORIGIN));
    EXPECT_TRUE(isHttpsOrigin(QStringLiteral("https://a.test")));
    EXPECT_FALSE(isHttpsOrigin(QStringLiteral("http://a.test")));
    // The scheme alone is no origin: a host has to follow it.
    EXPECT_FALSE(isHttpsOrigin(QStringLiteral("https://")));
    EXPECT_FALSE(isHttpsOrigin(QStringLiteral("a.test")));
}

} // namespace
