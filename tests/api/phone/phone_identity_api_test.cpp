// The phone requests against the test server: headers and session of every
// request, the phone of a user, the search by phone, and the legal documents
// fetched on a connection of their own.

#include "api/rest/api_test_support.h"
#include "offline/drafts/drafts_fakes.h"
#include "storage/phone_device_secret.h"
#include "api/phone_identity_api.h"
#include "storage/registration_identity_service.h"
#include "utils/storage_errors.h"
#include "storage/vault/vault_fakes.h"

#include <QtCore/QCryptographicHash>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

// Checks PhoneIdentityApi from both ends: the value or exception the caller gets, and the request
// log the test server kept. A call that must send nothing is proven by a count of zero on its
// route. Faults are queued before the call they should hit, and failures are caught as exception
// pointers, then judged by status or text. Tests that act in the middle of a request first wait
// until the server has logged it. Document tests share the fixture but compare digests and sizes
// of raw bytes.
constexpr char kEmma[] = "6650a1f0c0ffee0000000004";

QString s(const char *text) { return QString::fromUtf8(text); }

Json lastRequest(const QString &route)
{
    // The log runs oldest first, so back() is the newest match. With no match the caller gets an
    // empty object instead of a failure.
    const Json requests = serverRequests(route);
    return requests.empty() ? Json::object() : requests.back();
}

std::optional<QString> loggedHeader(const Json &request, const char *name)
{
    const Json *headers = readObject(request, {"headers"});
    return headers ? readOptionalText(*headers, {name}) : std::nullopt;
}

QString sha256Hex(const QByteArray &bytes)
{
    // toHex() gives 64 lowercase digits, the form loadDocument accepts; the malformed cases below
    // upper-case or shorten it.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The failure a task ends with (null when it succeeded).
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    // The exception is kept as a pointer so that a test can check its type, its status and its
    // text one after another without running the task again.
    try {
        runTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

std::optional<int> failedStatus(const std::exception_ptr &error)
{
    // Rethrowing is the way to get at the type behind the pointer. The pointer must not be null,
    // as rethrow_exception requires a real exception. An exception other than HttpClientError has
    // no status and gives nullopt.
    try {
        std::rethrow_exception(error);
    } catch (const HttpClientError &failure) {
        return failure.error().status();
    } catch (...) {
    }
    return std::nullopt;
}

void serveDocument(const Json &document)
{
    // A refused control call is recorded as a test failure here, but the test goes on.
    EXPECT_EQ(serverCall("POST", QStringLiteral("/__test/phone/document"), document).status, 200);
}

class PhoneApiTest : public ApiTest {
protected:
    // A new object for each call over the same client and device secret. A header that repeats
    // between two calls, such as the device secret, therefore can't come from state in this
    // object.
    PhoneIdentityApi phone() { return PhoneIdentityApi(*api, deviceSecret); }

    // The attempt's id is passed where mailedCode takes a user id; the server files the code of an
    // attempt under it.
    QString flowCode(const QString &flowId) { return mailedCode(flowId, QStringLiteral("phone")); }
    // The attempt's credentials once its code was confirmed.
    Json verified(const Json &started, bool forAccount)
    {
        Json credentials{{"attemptId", started.value("attemptId", Json())},
                         {"attemptToken", started.value("attemptToken", Json())}};
        PhoneIdentityApi::RequestOptions options;
        // The code goes into a copy, so the returned credentials hold just the id and token, ready
        // to be the body of finish().
        Json body = credentials;
        body["code"] = toStd(flowCode(readText(started, {"attemptId"})));
        options.body = body;
        const Json answer = run(phone().request(forAccount ? QStringLiteral("/account/phone/verify")
                                                           : QStringLiteral("/auth/phone/verify"),
                                                options));
        EXPECT_EQ(readText(answer, {"state"}), s("verified"));
        return credentials;
    }
    static Json consents() { return Json{{"phoneConsent", true}, {"smsConsent", true}, {"terms", "v1"}}; }

    MemoryVault vault;
    // Built on the vault, so it is declared after it and destroyed before it.
    PhoneDeviceSecret deviceSecret{vault};
};

// ---- requests ----

TEST_F(PhoneApiTest, PhoneSignInCarriesThePhoneHeadersAndTheBody)
{
    api->setDeviceHeaders(QStringLiteral("VELMINA WINDOWS"), QStringLiteral("Office-7"));
    const Json started = run(phone().start({.forAccount = false,
                                            .legal = consents(),
                                            .managementToken = std::nullopt,
                                            .number = QStringLiteral("+79001112233"),
                                            .purpose = QStringLiteral("login")}));
    ASSERT_FALSE(readText(started, {"attemptId"}).isEmpty()) << dumpJson(started);

    const Json sent = lastRequest(QStringLiteral("POST /api/auth/phone/start"));
    // The test stores no secret itself: what the vault holds now was put there in the course of
    // the request, and the header must carry that same value.
    const QString secret = vault.values.value(PhoneDeviceSecret::kKey);
    EXPECT_EQ(secret.size(), 43);
    EXPECT_EQ(loggedHeader(sent, "x-phone-device"), secret);
    EXPECT_EQ(loggedHeader(sent, "x-velmina-phone"), s("1"));
    EXPECT_EQ(loggedHeader(sent, "x-velmina-client"), s("mobile"));
    EXPECT_EQ(loggedHeader(sent, "x-device-name"), s("Office-7")); // the client's defaults stay
    EXPECT_EQ(loggedHeader(sent, "accept"), s("application/json"));
    // The whole body is compared, so an extra key would fail too. The country is added by the
    // call, and an absent management token leaves no key behind, not even a null one.
    EXPECT_EQ(*field(sent, {"body"}), (Json{{"number", "+79001112233"},
                                            {"country", "RU"},
                                            {"purpose", "login"},
                                            {"legal", consents()}}));

    // The argument is evaluated first: verified() sends the code and waits for the answer, so the
    // attempt is confirmed before finish() sends its own request.
    const Json finished = run(phone().finish({.body = verified(started, false),
                                              .forAccount = false,
                                              .managementToken = std::nullopt,
                                              .username = std::nullopt}));
    EXPECT_EQ(readText(*readObject(finished, {"user"}), {"id"}), s(kAnna));
    EXPECT_FALSE(readText(finished, {"token"}).isEmpty());
    // A different PhoneIdentityApi object sent this request, yet the device secret is the one from
    // the start request.
    EXPECT_EQ(loggedHeader(lastRequest(QStringLiteral("POST /api/auth/phone/finish")), "x-phone-device"), secret);
}

TEST_F(PhoneApiTest, AddingAPhoneToTheAccountGoesUnderAccountWithItsManagementToken)
{
    signInAs(QString::fromLatin1(kBoris));
    const Json started = run(phone().start({.forAccount = true,
                                            .legal = consents(),
                                            .managementToken = QStringLiteral("mt-1"),
                                            .number = QStringLiteral("+79005550011"),
                                            .purpose = QStringLiteral("add")}));
    const QString attemptId = readText(started, {"attemptId"});
    // forAccount moves the request from /auth/phone to /account/phone; the lookup by route finds a
    // body only if that path was used.
    EXPECT_EQ(readText(*field(lastRequest(QStringLiteral("POST /api/account/phone/start")), {"body"}), {"managementToken"}),
              s("mt-1"));

    const Json finished = run(phone().finish({.body = verified(started, true),
                                              .forAccount = true,
                                              .managementToken = QStringLiteral("mt-1"),
                                              .username = QStringLiteral("Борис")}));
    EXPECT_EQ(readText(*readObject(finished, {"user"}), {"phone"}), s("+79005550011"));
    // The management token and user name travel in the body beside the attempt's credentials, not
    // in headers.
    const Json body = *field(lastRequest(QStringLiteral("POST /api/account/phone/finish")), {"body"});
    EXPECT_EQ(readText(body, {"managementToken"}), s("mt-1"));
    EXPECT_EQ(readText(body, {"username"}), s("Борис"));
    EXPECT_EQ(readText(body, {"attemptId"}), attemptId);
}

TEST_F(PhoneApiTest, ARequestOfAnOlderSessionIsCancelled)
{
    signInAs(QString::fromLatin1(kAnna));
    // Taken before the second sign-in, which moves the client on to another session and leaves
    // this number out of date.
    const quint64 older = api->authSession();
    signInAs(QString::fromLatin1(kBoris));
    PhoneIdentityApi::RequestOptions options;
    options.method = "GET";
    options.expectedSession = older;
    const auto error = failureOf(phone().request(QStringLiteral("/users/") + s(kAnna) + s("/phone"), options));
    EXPECT_EQ(PhoneIdentityApi::errorText(error), s("Запрос отменён."));
    // The request is refused before it is sent. The log is asked by route pattern, with :id in
    // place of the actual id.
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/:id/phone")), 0);
}

TEST_F(PhoneApiTest, RedirectsAreNotFollowedAndABodyThatIsNoMapFails)
{
    // The redirect points at a route that this test never calls itself, so a followed redirect
    // would show up in that route's count.
    addFault({{"route", "POST /api/auth/phone/start"},
              {"status", 302},
              {"body", nullptr},
              {"headers", {{"location", "/api/auth/phone/capabilities"}}}});
    PhoneIdentityApi::RequestOptions options;
    options.body = Json{{"number", "+79001112233"}};
    // The redirect surfaces as an HTTP failure with its own status.
    EXPECT_EQ(failedStatus(failureOf(phone().request(QStringLiteral("/auth/phone/start"), options))), 302);
    EXPECT_EQ(requestCount(QStringLiteral("/api/auth/phone/capabilities")), 0);

    // An array is valid JSON, so parsing succeeds and it is the check for an object that has to
    // fail, even with status 200.
    addFault({{"route", "POST /api/auth/phone/start"}, {"status", 200}, {"body", Json::array({1, 2})}});
    EXPECT_THROW(runTask(phone().request(QStringLiteral("/auth/phone/start"), options)), FormatError);
}

TEST_F(PhoneApiTest, ErrorTextShowsTheServersTextOrTheRequestText)
{
    // The attempt does not exist, so the server refuses it and its own wording is shown to the
    // user.
    const auto refused = failureOf(phone().finish({.body = Json{{"attemptId", "none"}, {"attemptToken", "1"}}}));
    EXPECT_EQ(PhoneIdentityApi::errorText(refused), s("Подтверждение не найдено"));
    EXPECT_EQ(PhoneIdentityApi::errorText(std::make_exception_ptr(PhoneIdentityMessage(s("Текст")))), s("Текст"));
    // The text of an unrelated exception stays hidden: "boom" becomes the general request text,
    // while a PhoneIdentityMessage above is shown as it is.
    EXPECT_EQ(PhoneIdentityApi::errorText(std::make_exception_ptr(std::runtime_error("boom"))),
              s("Не удалось выполнить запрос. Попробуйте ещё раз."));
}

// ---- phone of a user ----

TEST_F(PhoneApiTest, PhoneOfUserTable)
{
    signInAs(QString::fromLatin1(kBoris));
    struct Case {
        QString id;
        std::optional<QString> number;
        // How many requests the call may send: 0 where the id is refused locally.
        int requests;
    };
    // A valid id has 24 hex digits. The last three rows are one character short, of the right
    // length with a letter that is not hex, and of the right length with a slash that would change
    // the request path.
    const Case cases[] = {
        {s(kAnna), s("+79001112233"), 1},
        {s(kEmma), std::nullopt, 1},                             // a foreign number
        {s(kAnna).left(23), std::nullopt, 0},                    // not an id: nothing is sent
        {s(kAnna).left(23) + s("g"), std::nullopt, 0},
        {s(kAnna).left(22) + s("/x"), std::nullopt, 0},
    };
    for (const Case &c : cases) {
        // The reset empties the request log, so each count covers one row alone. It also restores
        // the accounts' data, so the sign-in is repeated after it.
        resetServer();
        signInAs(QString::fromLatin1(kBoris));
        EXPECT_EQ(run(phone().phoneOfUser(c.id)), c.number) << c.id.toStdString();
        EXPECT_EQ(requestCount(QStringLiteral("/api/users/:id/phone")), c.requests) << c.id.toStdString();
    }

    // Ten digits instead of eleven: a malformed number from the server counts as no number, not as
    // an error.
    addFault({{"route", "/api/users/:id/phone"}, {"status", 200}, {"body", {{"number", "+7900111223"}}}});
    EXPECT_EQ(run(phone().phoneOfUser(s(kAnna))), std::nullopt);
    // The right digits, but as a JSON number instead of text, are not taken either.
    addFault({{"route", "/api/users/:id/phone"}, {"status", 200}, {"body", {{"number", 79001112233LL}}}});
    EXPECT_EQ(run(phone().phoneOfUser(s(kAnna))), std::nullopt);
}

TEST_F(PhoneApiTest, PhoneOfUserEndsWhenItsCancelTokenIsCancelled)
{
    signInAs(QString::fromLatin1(kBoris));
    addFault({{"route", "/api/users/:id/phone"}, {"stallMs", -1}});
    const auto cancel = std::make_shared<CancelToken>();
    auto asking = track(phone().phoneOfUser(s(kAnna), cancel));
    // Waiting for the log entry makes sure the cancel hits a request already under way and not one
    // still to be sent.
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("/api/users/:id/phone")) == 1; }));
    cancel->cancel();
    ASSERT_TRUE(processEventsUntil([&] { return asking->done; }));
    EXPECT_EQ(PhoneIdentityApi::errorText(asking->error), s("Запрос отменён."));
}

// ---- search by phone ----

TEST_F(PhoneApiTest, SearchFindsTheUserOfANormalisedNumber)
{
    signInAs(QString::fromLatin1(kAnna));
    // The query has the digits 89004445566; the leading 8 becomes 7, so +79004445566 is what the
    // server must receive below.
    const std::optional<Json> found = run(phone().searchByPhone(s("8 (900) 444-55-66")));
    ASSERT_TRUE(found);
    EXPECT_EQ((*found)["phoneSearch"], Json(true));
    EXPECT_EQ((*found)["chats"], Json::array());
    ASSERT_EQ((*found)["users"].size(), 1u);
    EXPECT_EQ(readText((*found)["users"][0], {"handle"}), s("boris"));
    EXPECT_EQ(*field(lastRequest(QStringLiteral("/api/contacts/phone-search")), {"body"}),
              (Json{{"number", "+79004445566"}, {"country", "RU"}}));
    // The capabilities request carries the client's headers only.
    const Json capabilities = lastRequest(QStringLiteral("/api/auth/phone/capabilities"));
    EXPECT_EQ(loggedHeader(capabilities, "x-velmina-phone"), std::nullopt);
    EXPECT_EQ(loggedHeader(capabilities, "x-phone-device"), std::nullopt);
    EXPECT_EQ(loggedHeader(capabilities, "x-client"), s("velmina_mobile/1.0"));

    // A valid number that belongs to nobody still gives a result, with an empty user list. Nullopt
    // is kept for a query that is no mobile number.
    const std::optional<Json> nobody = run(phone().searchByPhone(s("+7 900 000 00 00")));
    ASSERT_TRUE(nobody);
    EXPECT_EQ((*nobody)["users"], Json::array());
}

TEST_F(PhoneApiTest, SearchSendsNothingForAQueryThatIsNoNumber)
{
    signInAs(QString::fromLatin1(kAnna));
    EXPECT_EQ(run(phone().searchByPhone(s("boris 900"))), std::nullopt);
    EXPECT_EQ(run(phone().searchByPhone(s("+7 800 123 45 67"))), std::nullopt);
    // The number is checked before anything is sent, so even the capabilities request must be
    // missing.
    EXPECT_EQ(requestCount(QStringLiteral("/api/auth/phone/capabilities")), 0);
    EXPECT_EQ(requestCount(QStringLiteral("/api/contacts/phone-search")), 0);
}

TEST_F(PhoneApiTest, SearchIsEmptyWhileThePhoneFeatureIsOff)
{
    signInAs(QString::fromLatin1(kAnna));
    // The same shape as a search without a match, so the caller needs no special case for a
    // feature that is off.
    const Json empty{{"users", Json::array()}, {"chats", Json::array()}, {"phoneSearch", true}};
    addFault({{"route", "/api/auth/phone/capabilities"}, {"status", 404}});
    EXPECT_EQ(run(phone().searchByPhone(s("+79004445566"))), empty);
    // "true" is text here, not a boolean, and so does not switch the feature on.
    addFault({{"route", "/api/auth/phone/capabilities"}, {"status", 200}, {"body", {{"enabled", "true"}}}});
    EXPECT_EQ(run(phone().searchByPhone(s("+79004445566"))), empty);
    EXPECT_EQ(requestCount(QStringLiteral("/api/contacts/phone-search")), 0);

    // Three faults cover the first try and two retries, so no try gets a good answer. Unlike the
    // 404, a 503 does not mean that the feature is off and is passed on as a failure.
    addFault({{"route", "/api/auth/phone/capabilities"}, {"status", 503}, {"times", 3}});
    const auto failed = failureOf(phone().searchByPhone(s("+79004445566")));
    EXPECT_EQ(failedStatus(failed), 503);
    EXPECT_EQ(PhoneIdentityApi::errorText(failed), s("Сервис временно недоступен. Попробуйте ещё раз чуть позже."));
}

TEST_F(PhoneApiTest, SearchReportsAnAccountChangeDuringTheCapabilitiesRequest)
{
    signInAs(QString::fromLatin1(kAnna));
    // The stall leaves time to switch accounts while the capabilities request is still out.
    addFault({{"route", "/api/auth/phone/capabilities"}, {"stallMs", 300}});
    auto searching = track(phone().searchByPhone(s("+79004445566")));
    // The search must have begun as Anna; switching before the request was logged would test
    // another path.
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("/api/auth/phone/capabilities")) == 1; }));
    signInAs(QString::fromLatin1(kBoris));
    ASSERT_TRUE(processEventsUntil([&] { return searching->done; }));
    ASSERT_TRUE(searching->error);
    EXPECT_THROW(std::rethrow_exception(searching->error), PhoneIdentityMessage);
    EXPECT_EQ(PhoneIdentityApi::errorText(searching->error), s("Аккаунт изменился."));
    // The search request itself must not go out after the switch, or Boris would be asking for
    // what Anna typed.
    EXPECT_EQ(requestCount(QStringLiteral("/api/contacts/phone-search")), 0);
}

// ---- the refresh recovery key ----

TEST_F(PhoneApiTest, TheRefreshSendsTheDevicesRecoveryKey)
{
    TokenStorageContext context(vault, nullptr, clock);
    RegistrationIdentityService identity(context);
    api->setRecoveryKeyProvider(identity.provider());
    signInAs(QString::fromLatin1(kAnna));

    EXPECT_TRUE(run(api->refreshSession()));
    // Read after the refresh: the header has to match the key that the vault holds.
    const QString key = vault.values.value(RegistrationIdentityService::kKey);
    EXPECT_EQ(key.size(), 64);
    EXPECT_EQ(loggedHeader(lastRequest(QStringLiteral("POST /api/auth/refresh")), "x-refresh-recovery-key"), key);

    // A vault that fails leaves the session in place: no refresh request.
    RegistrationIdentityService broken(context);
    // A newly built service has no key from an earlier read, so it has to turn to the vault.
    // Keeping the first provider could let a key already read hide the failure.
    api->setRecoveryKeyProvider(broken.provider());
    // With both directions failing, a stored key can't be read and a new one can't be saved.
    vault.failReads = true;
    vault.failWrites = true;
    EXPECT_FALSE(run(api->refreshSession()));
    EXPECT_TRUE(api->refreshUnavailable());
    // The one request is from the successful refresh above; the second attempt added none.
    EXPECT_EQ(requestCount(QStringLiteral("POST /api/auth/refresh")), 1);
}

// ---- legal documents ----

class PhoneDocumentTest : public PhoneApiTest {
protected:
    // Cyrillic letters take two bytes each in UTF-8, so the byte count differs from the length of
    // the decoded text. Digests and the size limit work on the bytes.
    const QByteArray page = QByteArrayLiteral("<!doctype html><p>Условия: редакция 1</p>");
};

TEST_F(PhoneDocumentTest, ADocumentWithTheExpectedDigestIsAcceptedAndOneChangedByteIsNot)
{
    // The client holds a token from here on, which gives the check for a missing authorization
    // header its meaning.
    signInAs(QString::fromLatin1(kAnna));
    serveDocument({{"id", "terms"}, {"text", page.toStdString()}, {"contentType", "text/html; charset=utf-8"}});
    EXPECT_EQ(run(phone().loadDocument(s("terms"), sha256Hex(page))), QString::fromUtf8(page));

    // A connection of its own: none of the client's headers or its token.
    const Json sent = lastRequest(QStringLiteral("/api/auth/phone/documents/:id"));
    EXPECT_EQ(loggedHeader(sent, "accept"), s("text/html"));
    EXPECT_EQ(loggedHeader(sent, "authorization"), std::nullopt);
    EXPECT_EQ(loggedHeader(sent, "x-client"), std::nullopt);

    QByteArray changed = page;
    // The page ends in "1</p>", so the fifth byte from the end is the digit 1. Replacing one ASCII
    // byte by another keeps the length and the UTF-8 valid, leaving the digest as the sole
    // difference.
    changed[changed.size() - 5] = 'x';
    serveDocument({{"id", "terms"}, {"text", changed.toStdString()}});
    EXPECT_EQ(errorText(failureOf(phone().loadDocument(s("terms"), sha256Hex(page)))), s("Document edition changed"));
}

TEST_F(PhoneDocumentTest, OnlyAnHtmlAnswerOf200IsTaken)
{
    struct Case {
        const char *contentType;
        bool accepted;
    };
    // The media type is compared without regard to case, up to the semicolon and without the space
    // before it. "text/html-x" shows that a matching beginning is not enough.
    for (const Case &c : {Case{"text/html", true}, Case{"TEXT/HTML ;charset=utf-8", true},
                          Case{"text/html-x", false}, Case{"text/plain; charset=utf-8", false},
                          Case{"application/json", false}}) {
        serveDocument({{"id", "terms"}, {"text", page.toStdString()}, {"contentType", c.contentType}});
        const auto error = failureOf(phone().loadDocument(s("terms"), sha256Hex(page)));
        // An accepted document leaves a null exception pointer, for which the text is empty.
        EXPECT_EQ(errorText(error), c.accepted ? QString() : s("Invalid document response")) << c.contentType;
    }

    // A missing document, and a redirect, which is not followed.
    EXPECT_EQ(errorText(failureOf(phone().loadDocument(s("missing"), sha256Hex(page)))), s("Invalid document response"));
    // The content type is right, so the status alone must cause the refusal. The id differs from
    // the redirect's target, so following it would add to the count for terms.
    addFault({{"route", "/api/auth/phone/documents/:id"},
              {"status", 302},
              {"headers", {{"location", "/api/auth/phone/documents/terms"}, {"content-type", "text/html"}}}});
    EXPECT_EQ(errorText(failureOf(phone().loadDocument(s("privacy"), sha256Hex(page)))), s("Invalid document response"));
    // One request for each of the five content types above; the missing and privacy requests have
    // paths of their own.
    EXPECT_EQ(requestCount(QStringLiteral("/api/auth/phone/documents/terms")), 5);
}

TEST_F(PhoneDocumentTest, SizeLimits)
{
    const qint64 limit = PhoneIdentityApi::kMaxDocumentBytes;
    // Builds the body the server sends for padTo, the page followed by spaces, so that the digest
    // matches. The size must not be below that of the page.
    const auto padded = [&](qint64 size) { return page + QByteArray(size - page.size(), ' '); };

    // Exactly the limit is fine, declared or not.
    for (bool chunked : {false, true}) {
        serveDocument({{"id", "terms"}, {"text", page.toStdString()}, {"padTo", limit}, {"chunked", chunked}});
        EXPECT_EQ(run(phone().loadDocument(s("terms"), sha256Hex(padded(limit)))).size(), QString::fromUtf8(padded(limit)).size());
    }
    // The digest fits this longer body, so only its size can be at fault. A declared length over
    // the limit is refused as an invalid response.
    serveDocument({{"id", "terms"}, {"text", page.toStdString()}, {"padTo", limit + 1}});
    EXPECT_EQ(errorText(failureOf(phone().loadDocument(s("terms"), sha256Hex(padded(limit + 1))))),
              s("Invalid document response"));
    // A chunked answer declares no length, so the excess shows only as the bytes come in, and the
    // error differs.
    serveDocument({{"id", "terms"}, {"text", page.toStdString()}, {"padTo", limit + 1}, {"chunked", true}});
    EXPECT_EQ(errorText(failureOf(phone().loadDocument(s("terms"), sha256Hex(padded(limit + 1))))),
              s("Document too large"));
}

TEST_F(PhoneDocumentTest, MalformedIdsAndDigestsSendNothing)
{
    const QString digest = sha256Hex(page);
    // One member of each pair is wrong: an id with a capital, with dots and slashes, empty or 65
    // characters long, then a digest in capitals or one digit short.
    const std::pair<QString, QString> cases[] = {
        {s("Terms"), digest}, {s("terms/../x"), digest}, {s(""), digest}, {QString(65, QLatin1Char('a')), digest},
        {s("terms"), digest.toUpper()}, {s("terms"), digest.left(63)}};
    for (const auto &[id, wanted] : cases)
        EXPECT_EQ(errorText(failureOf(phone().loadDocument(id, wanted))), s("Invalid document")) << id.toStdString();
    EXPECT_EQ(requestCount(QStringLiteral("/api/auth/phone/documents/:id")), 0);
}

TEST_F(PhoneDocumentTest, AnOriginWithUserInformationIsRefused)
{
    // The client refers to the endpoints, so it must be gone before they are replaced.
    api.reset();
    QString withUser = origin();
    withUser.insert(int(qstrlen("https://")), s("user:secret@"));
    endpoints = std::make_unique<EndpointManager>(withUser, *transport, nullptr);
    makeApi();
    EXPECT_EQ(errorText(failureOf(phone().loadDocument(s("terms"), sha256Hex(page)))), s("Invalid document origin"));
    EXPECT_EQ(requestCount(QStringLiteral("/api/auth/phone/documents/:id")), 0);
}

TEST_F(PhoneDocumentTest, ADocumentThatDoesNotArriveFailsAfterTenSeconds)
{
    addFault({{"route", "/api/auth/phone/documents/:id"}, {"stallMs", -1}});
    auto loading = track(phone().loadDocument(s("terms"), sha256Hex(page)));
    // The request has to be out before the clock moves, so that the time-out is already running.
    // Real time spent here does not count, since the fake clock stands still.
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("/api/auth/phone/documents/:id")) == 1; }));
    // At 9999 ms the load must still be waiting; the single millisecond below brings it to exactly
    // 10 s.
    fake.advance(10s - 1ms);
    EXPECT_FALSE(loading->done);
    fake.advance(1ms);
    // The time-out has fired by now, but the task may still need turns of the event loop to end.
    ASSERT_TRUE(processEventsUntil([&] { return loading->done; }));
    EXPECT_THROW(std::rethrow_exception(loading->error), TimeoutError);
}

} // namespace
