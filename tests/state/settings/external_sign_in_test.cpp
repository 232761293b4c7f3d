// The browser round trips against the test server, which plays the identity
// provider and Yandex: the pending record's owner, state, age and single use,
// and the cloud disk's connection state across an account switch.

#include "settings_test_support.h"

#include "state/settings/cloud_disk.h"
#include "state/settings/external_sign_in.h"
#include "storage/external_auth_pending_store.h"

namespace velmina {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Plays both ends of the browser sign-in: the client starts a flow and stores a pending record,
// and the tests build the callback address the provider would have sent. Finishing compares that
// address with the record, sends the code or the receipt to the server, and removes the record
// once the sign-in is complete. Refused callbacks, late ones and those of another account are
// checked by the message and by the requests that must not have been sent. The cloud disk tests
// follow the same pattern, with a record that belongs to the account that started the connection.
const QString kYandex = QStringLiteral("yandex");

// Stands in for the system's browser: it notes the address and the mode and reports success. An
// address that was refused beforehand leaves no entry.
class RecordingLauncher final : public UrlLauncher {
public:
    std::vector<std::pair<QUrl, LaunchMode>> launched;
    bool launch(const QUrl &url, LaunchMode mode) override
    {
        launched.emplace_back(url, mode);
        return true;
    }
};

class ExternalSignInTest : public SettingsTest {
protected:
    // Replaces the fixture's setup without calling it, so these tests begin signed out. The
    // server's store is reset too, which keeps flows of an earlier test from being found again.
    void SetUp() override
    {
        // Signing in from the gate: nobody is signed in yet.
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
    }

    ExternalSignIn &external() { return state->externalSignIn(); }

    QUrl start(const QString &provider = kYandex, std::optional<QString> variant = std::nullopt)
    {
        return runTask(external().startExternalSignIn(provider, false, [] { return true; }, std::nullopt,
                                                      QStringLiteral("flow-1"), std::nullopt, variant));
    }
    // The server's own view of the flow, with the code, the intent, the receipt and the client
    // proof. A real client would learn some of these only through the browser.
    Json flow() { return control.get(QStringLiteral("/__test/external/flow")); }
    QUrl callback(const QString &query)
    {
        QUrl url(QStringLiteral("velmina://auth/callback"));
        url.setQuery(query);
        return url;
    }
    // Takes the code from the server at the moment of the call and the state from the address
    // given. The address therefore has to come from the latest start, or the two would belong to
    // different flows.
    QUrl withCode(const QUrl &authorization)
    {
        return callback(QStringLiteral("code=%1&state=%2&device_id=d1")
                            .arg(QString::fromStdString(flow()["code"]),
                                 QUrlQuery(authorization).queryItemValue(QStringLiteral("state"))));
    }
    // Returns the message of the failure, or nothing when the sign-in went through. Without a link
    // it finishes as if no callback had arrived.
    std::optional<QString> finishFails(const std::optional<QUrl> &link, Json extra = Json::object())
    {
        return failureOf(external().finishExternalSignIn(kYandex, link, std::move(extra)));
    }
    // Asks the store directly. externalAuthPendingRecord also looks at the age and the owner, so
    // it can offer nothing while a record may still be stored.
    bool recordStored() { return runTask(state->externalAuthPending().read(kYandex)).has_value(); }
};

TEST_F(ExternalSignInTest, TheFlowGoesThroughTheBrowserAndItsSecretsStayInTheVault)
{
    const QUrl url = start();
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "oauth.yandex.ru");
    RecordingLauncher launcher;
    ASSERT_TRUE(ExternalSignIn::openInBrowser(launcher, url, QStringLiteral("oauth.yandex.ru")));
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(launcher.launched[0].second, LaunchMode::externalApplication);
    // The host is right but the scheme is plain http, which is enough to refuse it.
    EXPECT_FALSE(ExternalSignIn::openInBrowser(launcher, QUrl(QStringLiteral("http://oauth.yandex.ru/a")),
                                               QStringLiteral("oauth.yandex.ru")));

    // The proof is taken from the server's record, as the client never shows it. Searching the
    // whole text of the preferences finds it under whatever key it might have been written.
    const QByteArray proof = QByteArray::fromStdString(flow()["clientProof"].get<std::string>());
    EXPECT_FALSE(preferencesText().contains(proof)) << "the client proof never reaches the preferences";
    EXPECT_TRUE(runTask(external().externalAuthPendingRecord(kYandex)).has_value());

    const Json result = runTask(external().finishExternalSignIn(kYandex, withCode(url), Json::object()));
    EXPECT_FALSE(readText(result, {"token"}).isEmpty());
    const Json sent = bodiesOf(QStringLiteral("POST /api/auth/yandex/finish-code")).back();
    // The device_id of the callback's query has to travel on with the code under its own name in
    // the request.
    EXPECT_EQ(sent["deviceId"], "d1");
    EXPECT_EQ(sent["authFlowVersion"], 2);
    EXPECT_FALSE(recordStored());

    // The same callback again: the record was used.
    EXPECT_EQ(finishFails(withCode(url)), l10n::tr("Начните вход на этом устройстве заново"));
}

TEST_F(ExternalSignInTest, ACallbackThatArrivesTwiceAtOnceSpendsTheProofOnce)
{
    const QUrl url = start();
    const QUrl link = withCode(url);
    // The delay keeps the first finish waiting for its answer, so the second callback meets a flow
    // that is being used but has not ended.
    fault("POST /api/auth/yandex/finish-code", {{"stallMs", 200}});
    // Starts with a placeholder text. An empty value at the end can then only mean that the first
    // finish succeeded, not that it never ran.
    std::optional<QString> first = QStringLiteral("running");
    bool firstDone = false;
    spawnDetached([](QCoro::Task<Json> task, std::optional<QString> &into, bool &done) -> QCoro::Task<> {
        try {
            co_await std::move(task);
            into.reset();
        } catch (const std::exception &error) {
            into = QString::fromUtf8(error.what());
        }
        done = true;
    }(external().finishExternalSignIn(kYandex, link, Json::object()), first, firstDone));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("/api/auth/yandex/finish-code")) == 1; }));
    // The second callback is turned away at once and must not harm the first: that one still
    // succeeds, and the server sees a single request.
    EXPECT_EQ(finishFails(link), l10n::tr("Вход отменён"));
    ASSERT_TRUE(processEventsUntil([&] { return firstDone; }));
    EXPECT_EQ(first, std::nullopt);
    EXPECT_EQ(requestsTo(QStringLiteral("/api/auth/yandex/finish-code")), 1);
}

TEST_F(ExternalSignInTest, CallbacksThatDoNotBelongChangeNothing)
{
    const QUrl url = start();
    const Json started = flow();
    const QString intent = QString::fromStdString(started["intentId"]);
    const QString receipt = QString::fromStdString(started["receipt"]);
    // Each query has one thing wrong and is otherwise taken from the running flow, so a refusal
    // can be traced to the state, the intent, the provider or the missing receipt.
    const struct {
        const char *name;
        QString query;
    } cases[] = {
        {"another state", QStringLiteral("code=%1&state=forged").arg(QString::fromStdString(started["code"]))},
        {"another intent", QStringLiteral("external_intent=x&external_receipt=%1&external_provider=yandex").arg(receipt)},
        {"another provider", QStringLiteral("external_intent=%1&external_receipt=%2&external_provider=vk").arg(intent, receipt)},
        {"no receipt", QStringLiteral("external_intent=%1&external_provider=yandex").arg(intent)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(finishFails(callback(c.query)), l10n::tr("Ответ не относится к начатому входу"));
        // A refused callback must leave the record in place. Otherwise a foreign link opened on
        // the device could end a sign-in that is still going on in the browser.
        EXPECT_TRUE(recordStored());
    }
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /api/auth/yandex/finish")).empty());
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /api/auth/yandex/finish-code")).empty());
    EXPECT_EQ(finishFails(std::nullopt), l10n::tr("Завершите вход в браузере"));

    // The state does not match, but the receipt does: finished with it.
    const QUrl byReceipt = callback(
        QStringLiteral("state=forged&code=x&external_intent=%1&external_receipt=%2&external_provider=yandex").arg(intent, receipt));
    EXPECT_EQ(finishFails(byReceipt), std::nullopt);
    // The receipt goes to the "finish" route, not to "finish-code", and the code "x" from the same
    // link plays no part in the result.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/auth/yandex/finish")).back()["receipt"], receipt.toStdString());
    Q_UNUSED(url);
}

TEST_F(ExternalSignInTest, ALateOrForeignFlowIsRefused)
{
    const QUrl url = start();
    // Exactly ten minutes is already too old. The record is no longer offered, and a callback that
    // is correct in every other way gets the message about the late sign-in.
    clock.advance(10min);
    EXPECT_FALSE(runTask(external().externalAuthPendingRecord(kYandex)).has_value());
    EXPECT_EQ(finishFails(withCode(url)), l10n::tr("Вход устарел. Начните заново"));

    // Started while nobody was signed in, finished under Anna.
    const QUrl again = start();
    signIn(kAnna, tokensFor(kAnna));
    EXPECT_FALSE(runTask(external().externalAuthPendingRecord(kYandex)).has_value());
    EXPECT_EQ(finishFails(withCode(again)), l10n::tr("Вход устарел. Начните заново"));
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /api/auth/yandex/finish-code")).empty());
}

TEST_F(ExternalSignInTest, ARecordFromTheNearFutureIsStillOffered)
{
    start();
    Json record = *runTask(state->externalAuthPending().read(kYandex));
    // A record can seem to come from the future when the device's clock was set back. One 20 s
    // ahead is still accepted and one 40 s ahead is not, so the tolerance ends somewhere between
    // them.
    for (const auto &[ahead, offered] : {std::pair{20'000, true}, std::pair{40'000, false}}) {
        record["at"] = clock.nowMillis() + ahead;
        ASSERT_TRUE(runTask(state->externalAuthPending().storeReceipt(kYandex, record, [] { return true; })));
        EXPECT_EQ(runTask(external().externalAuthPendingRecord(kYandex)).has_value(), offered) << ahead;
    }
}

TEST_F(ExternalSignInTest, AForeignAuthorizationHostIsNeverOpened)
{
    // The host begins with the genuine name and goes on with another domain. A comparison by
    // prefix would let it through, so the full host has to match.
    control.post(QStringLiteral("/__test/external/config"), Json{{"origin", "https://oauth.yandex.ru.evil.test"}});
    EXPECT_EQ(failureOf(external().startExternalSignIn(kYandex, false, nullptr, std::nullopt, QStringLiteral("f"),
                                                       std::nullopt)),
              l10n::tr("Не удалось открыть сервис входа"));
    EXPECT_FALSE(recordStored());
    // Takes the override away again, because the starts below need an address that is accepted.
    control.post(QStringLiteral("/__test/external/config"), Json{{"origin", nullptr}});

    // The variant is passed on as "provider" for vk. For yandex the same variant is ignored and
    // the address carries no such item.
    const QUrl vk = start(QStringLiteral("vk"), QStringLiteral("ok_ru"));
    EXPECT_EQ(QUrlQuery(vk).queryItemValue(QStringLiteral("provider")), "ok_ru");
    EXPECT_FALSE(QUrlQuery(start(kYandex, QStringLiteral("ok_ru"))).hasQueryItem(QStringLiteral("provider")));
}

TEST_F(ExternalSignInTest, ARegistrationGoesOnWithTheReceiptNotTheSpentCode)
{
    const QUrl url = start();
    control.post(QStringLiteral("/__test/external/config"), Json{{"registration", true}});
    const Json first = runTask(external().finishExternalSignIn(kYandex, withCode(url), Json::object()));
    ASSERT_EQ(first["registrationRequired"], true);
    // The record has to outlive this answer, unlike that of a finished sign-in, because the second
    // step finds its receipt there.
    ASSERT_TRUE(recordStored());

    // There is no callback this time, just the details of the registration. The code was spent in
    // the first step, so the request must carry the receipt and no code.
    const Json done = runTask(external().finishExternalSignIn(
        kYandex, std::nullopt, Json{{"acceptTerms", true}, {"termsVersion", "1"}, {"name", "Новый"}}));
    EXPECT_FALSE(readText(done, {"token"}).isEmpty());
    const Json sent = bodiesOf(QStringLiteral("POST /api/auth/yandex/finish")).back();
    EXPECT_EQ(sent["receipt"], first["receipt"]);
    EXPECT_FALSE(sent.contains("code"));
    EXPECT_FALSE(recordStored());
}

class CloudDiskTest : public SettingsTest {
protected:
    CloudDisk &disk() { return state->cloudDisk(); }
    // The disk's counterpart of the sign-in callback: the code is read from the server's current
    // flow, so it has to be called before another flow is started.
    QUrl codeCallback(const QUrl &authorization)
    {
        const Json flow = control.get(QStringLiteral("/__test/external/flow"));
        QUrl url(QStringLiteral("velmina://cloud/yandex"));
        url.setQuery(QStringLiteral("code=%1&state=%2")
                         .arg(QString::fromStdString(flow["code"]), QUrlQuery(authorization).queryItemValue(QStringLiteral("state"))));
        return url;
    }
};

TEST_F(CloudDiskTest, ConnectedOnceAndForgottenAtASwitch)
{
    const QUrl url = runTask(disk().startYandexDiskConnect(QStringLiteral("v1")));
    EXPECT_EQ(url.host(), "oauth.yandex.ru");
    EXPECT_FALSE(preferencesText().contains("yandex_disk_pending_")) << "the record lives in the vault";
    // Starting the connection says nothing about its result, so the status stays unknown until the
    // callback has been handled.
    EXPECT_FALSE(disk().status().has_value());

    const QUrl link = codeCallback(url);
    EXPECT_EQ(failureOf(disk().onYandexDiskConnected(link)), std::nullopt);
    ASSERT_TRUE(disk().status().has_value());
    EXPECT_EQ((*disk().status())["yandexDisk"]["connected"], true);
    EXPECT_EQ(failureOf(disk().onYandexDiskConnected(link)), l10n::tr("Начните подключение в текущем аккаунте"))
        << "a callback is used once";

    // A cursor goes as a query item, never into the path.
    const Json files = runTask(disk().yandexDiskAction(QStringLiteral("files?before=b.txt%2F..")));
    // The two files come back with b.txt first, and the missing "next" marks the end of the list.
    ASSERT_EQ(files["files"].size(), 2u);
    EXPECT_EQ(files["files"][0]["id"], "b.txt");
    EXPECT_EQ(files["files"][1]["id"], "a.txt");
    EXPECT_FALSE(files.contains("next"));

    // The status belongs to the account. It becomes unknown at the switch, so Boris is not shown
    // Anna's connection.
    signIn(kBoris, tokensFor(kBoris));
    EXPECT_FALSE(disk().status().has_value());
}

TEST_F(CloudDiskTest, AFlowOfAnotherAccountOrAnotherIntentFinishesNothing)
{
    const QUrl url = runTask(disk().startYandexDiskConnect(QStringLiteral("v1")));
    const QUrl link = codeCallback(url);
    signIn(kBoris, tokensFor(kBoris));
    // Anna's callback is opened under Boris, who has started nothing. He gets the same message as
    // for a callback that was already used.
    EXPECT_EQ(failureOf(disk().onYandexDiskConnected(link)), l10n::tr("Начните подключение в текущем аккаунте"));

    signIn(kAnna, tokensFor(kAnna));
    QUrl foreign(QStringLiteral("velmina://cloud/yandex?cloud_intent=other&cloud_receipt=r"));
    // Back under Anna the message is a different one: her record is still there, and it is the
    // foreign intent that does not fit it.
    EXPECT_EQ(failureOf(disk().onYandexDiskConnected(foreign)), l10n::tr("Подключение не относится к текущему аккаунту"));
    clock.advance(10min);
    // That this says "expired" and not "start again in this account" shows that neither Boris's
    // attempt nor the foreign intent had used up the record.
    EXPECT_EQ(failureOf(disk().onYandexDiskConnected(link)), l10n::tr("Подключение устарело. Начните заново"));
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /api/cloud/yandex/finish-code")).empty());

    // An answer without "connected" leaves the state alone; a refusal says why.
    runTask(disk().yandexDiskAction(QStringLiteral("files")));
    EXPECT_FALSE(disk().status().has_value());
    // The status is 200, but an "error" in the body makes it a refusal. The readable "message" is
    // what the user gets, not the short word "quota".
    fault("GET /api/cloud/yandex/status", {{"status", 200}, {"body", {{"error", "quota"}, {"message", "Диск переполнен"}}}});
    EXPECT_EQ(failureOf(disk().yandexDiskAction(QStringLiteral("status"))), QStringLiteral("Диск переполнен"));
}

} // namespace
} // namespace velmina
