// The pure parts of the REST client: error texts, path rules, the HTML
// entity decoding of names.

#include "l10n/app_lang.h"
#include "api/velmina_api.h"
#include "utils/html_entities.h"
#include "utils/presentable_error_text.h"

#include <QtCore/QTimeZone>
#include <gtest/gtest.h>
#include <time.h>

using namespace velmina;

namespace {

// Makes the error of a request that did get an answer. Without a body argument the JSON is null,
// so such an error gives the text rules nothing but a status to go by.
HttpError badResponse(int status, Json body = nullptr)
{
    return {HttpErrorKind::BadResponse, QString(), HttpResponse{status, std::move(body), {}}};
}

HttpError failed(HttpErrorKind kind)
{
    // Carries a message but no response. The tables expect a text chosen by kind, or the fallback,
    // so a result holding "socket said no" would mean that the raw message had leaked into what
    // the user reads.
    return {kind, QStringLiteral("socket said no"), std::nullopt};
}

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The table pins the order of the rules as well as their texts. Rows that could satisfy two rules
// show which one goes first, so moving a rule in describeRequestError shows up here.
TEST(RequestErrorText, FirstMatchingRowWins)
{
    const QString fallback = text("Не удалось проверить безопасность аккаунта");
    const QString unavailable = text("Сервис временно недоступен. Попробуйте ещё раз чуть позже.");
    const QString protection = text("Запрос временно ограничен защитой аккаунта. Подождите немного и повторите.");
    const QString invites = text("Пользователь не принимает приглашения в группы");
    const QString slow = text("Сервер отвечает слишком долго. Проверьте интернет и повторите попытку.");
    const QString offline = text("Нет соединения с сервером. Проверьте интернет и повторите попытку.");
    struct Case {
        const char *what;
        HttpError error;
        QString expected;
    };
    // Status 500 with a perfectly usable text still reads as unavailable, so 5xx is decided before
    // the body is looked at. The invites row carries the short error "x", which would pass as
    // server text, yet the code decides. A code is compared after trimming and without regard to
    // case: "  AUTH_RISK_LIMITED " matches. What fits no rule, such as a 404 with no body, ends at
    // the caller's fallback.
    const Case cases[] = {
        {"502 beats the fallback", badResponse(502, Json{{"error", "Bad gateway"}}), unavailable},
        {"500 beats a usable text", badResponse(500, Json{{"error", "Короткий текст"}}), unavailable},
        {"systemCode in capitals with blanks", badResponse(403, Json{{"systemCode", "  AUTH_RISK_LIMITED "}}), protection},
        {"code for invites", badResponse(403, Json{{"code", "group_invite_privacy_denied"}, {"error", "x"}}), invites},
        {"short server text, trimmed", badResponse(400, Json{{"error", " Имя занято "}}), text("Имя занято")},
        {"message when no error", badResponse(400, Json{{"message", "Слишком часто"}}), text("Слишком часто")},
        {"241 characters", badResponse(400, Json{{"error", std::string(241, 'a')}}), fallback},
        {"a line feed", badResponse(400, Json{{"error", "one\ntwo"}}), fallback},
        {"the word exception", badResponse(400, Json{{"error", "Unhandled exception in handler"}}), fallback},
        {"a web link", badResponse(400, Json{{"error", "see https://x.test"}}), fallback},
        {"status code", badResponse(400, Json{{"error", "Status  Code 400"}}), fallback},
        {"a stack trace", badResponse(400, Json{{"error", "stacktrace: at x"}}), fallback},
        {"an html page", badResponse(404, Json("<!DOCTYPE html><html>")), fallback},
        {"4xx without text", badResponse(404), fallback},
        {"receive time-out", failed(HttpErrorKind::ReceiveTimeout), slow},
        {"connect time-out", failed(HttpErrorKind::ConnectionTimeout), slow},
        {"bad certificate", failed(HttpErrorKind::BadCertificate), text("Не удалось установить безопасное соединение с сервером.")},
        {"connection error", failed(HttpErrorKind::ConnectionError), offline},
        {"cancelled", failed(HttpErrorKind::Cancel), text("Запрос отменён.")},
        {"other", failed(HttpErrorKind::Other), fallback},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describeRequestError(c.error, fallback), c.expected) << c.what;

    EXPECT_EQ(describeRequestError(nullptr, fallback), fallback) << "not an HTTP client error";
    // With no fallback passed, the function brings its own general sentence; a bare 404 offers
    // nothing more specific.
    EXPECT_EQ(describeRequestError(badResponse(404)), text("Не удалось выполнить запрос. Попробуйте ещё раз."));
}

TEST(RequestErrorText, HttpClientErrorPrefersTheServersOwnText)
{
    // 300 characters lie above the 240 that count as presentable, which is where the two functions
    // part: describeHttpClientError returns the server's message whole, while describeRequestError
    // drops it for the fallback.
    const QString longMessage(300, QLatin1Char('m'));
    EXPECT_EQ(describeHttpClientError(badResponse(400, Json{{"message", toStd(longMessage)}}), QStringLiteral("fb")), longMessage);
    EXPECT_EQ(describeRequestError(badResponse(400, Json{{"message", toStd(longMessage)}}), QStringLiteral("fb")), QStringLiteral("fb"));
    // Blanks around a text are kept here, unlike in describeRequestError, which trims. Trimming
    // matters only for the question whether there is any text: two blanks count as none and give
    // the fallback.
    EXPECT_EQ(describeHttpClientError(badResponse(400, Json{{"error", " x "}})), QStringLiteral(" x "));
    EXPECT_EQ(describeHttpClientError(badResponse(400, Json{{"error", "  "}}), QStringLiteral("fb")), QStringLiteral("fb"));
}

TEST(RequestErrorText, EnglishWhenEnglishIsActive)
{
    // The choice is static state and outlives this test, and the other tests expect the Russian
    // texts, so it has to be reset at the end. The checks between are EXPECT and not ASSERT, so a
    // failing one still lets the reset run.
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    EXPECT_EQ(describeRequestError(failed(HttpErrorKind::Cancel)), QStringLiteral("The request was cancelled."));
    EXPECT_EQ(describeRequestError(nullptr), QStringLiteral("The request failed. Please try again."));
    AppLang::resetForTest();
}

TEST(RegistrationErrorText, CodesAndTheLocalDeadline)
{
    // A zone without daylight saving keeps the expected text fixed.
    const QByteArray oldTz = qgetenv("TZ");
    // Changing TZ is not enough by itself: tzset makes the C library read it again. With UTC+5 the
    // deadline 20:07:59Z becomes 01:07:59 on the next day, so the expected text proves the date
    // change too, and that seconds are cut and not rounded up to 01:08.
    qputenv("TZ", "Asia/Yekaterinburg"); // UTC+5
    tzset();
    EXPECT_EQ(VelminaApi::registrationErrorMessage(Json{{"code", "REGISTRATION_DEVICE_RESTRICTED"}, {"expiresAt", "2026-03-01T20:07:59Z"}}),
              text("Регистрация с этого устройства временно запрещена до 2026-03-02 01:07."));
    // The same instant as the deadline above, 2026-03-01T20:07:59Z, in seconds since the epoch.
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(1'772'395'679, QTimeZone::utc());
    // The offset follows the time zone the QDateTime is expressed in, not the machine's: one
    // instant gives zero in UTC and five hours once converted to local time.
    EXPECT_EQ(localUtcOffset(instant), Duration::zero());
    EXPECT_EQ(localUtcOffset(instant.toLocalTime()), std::chrono::hours(5));
    // An unset variable reads as a null array, and putting that back with qputenv would leave TZ
    // set but empty. The second tzset is needed as well, or later tests in this process would go
    // on in UTC+5.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();

    // An expiresAt that is no date is treated like a missing one: the sentence simply loses its
    // deadline. A known code wins over the server's own text, so "blocked" does not appear; an
    // unknown code such as EMAIL_TAKEN lets the server's text through, and an empty object ends at
    // the general sentence.
    const struct {
        Json body;
        QString expected;
    } cases[] = {
        {Json{{"code", "REGISTRATION_DEVICE_RESTRICTED"}}, text("Регистрация с этого устройства временно запрещена.")},
        {Json{{"code", "REGISTRATION_DEVICE_RESTRICTED"}, {"expiresAt", "soon"}}, text("Регистрация с этого устройства временно запрещена.")},
        {Json{{"code", "REGISTRATION_DEVICE_REQUIRED"}}, text("Обновите Velmina: защищённый идентификатор устройства недоступен.")},
        {Json{{"code", "EMAIL_PERMANENTLY_BLOCKED"}, {"error", "blocked"}},
         text("Этот адрес электронной почты нельзя использовать для повторной регистрации.")},
        {Json{{"code", "EMAIL_TAKEN"}, {"error", "Адрес занят"}}, text("Адрес занят")},
        {Json::object(), text("Ошибка регистрации")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VelminaApi::registrationErrorMessage(c.body), c.expected) << dumpJson(c.body);
}

TEST(PresentableErrorText, Table)
{
    // Case is ignored and the blank inside "stack trace" or "status code" is optional.
    // "SocketException: refused" is turned down while "Exceptional service" passes, so a plain
    // search for "exception" would be too wide: what follows the word counts. Blanks alone are as
    // bad as no text.
    const struct {
        const char *text;
        bool presentable;
    } cases[] = {
        {"Неверный пароль", true},
        {"  x  ", true},
        {"", false},
        {"   ", false},
        {"line\nbreak", false},
        {"SocketException: refused", false},
        {"Stack Trace follows", false},
        {"MongoServerError: E11000", false},
        {"mongoerror", false},
        {"An exception occurred", false},
        {"Exceptional service", true},
        {"statuscode 500", false},
        {"<html><body>", false},
        {"go to http://x", false},
        {"HttpError: bad", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isPresentableErrorText(QString::fromUtf8(c.text)), c.presentable) << c.text;
    // The length limit is inclusive: 240 characters still pass, 241 do not.
    EXPECT_TRUE(isPresentableErrorText(QString(240, QLatin1Char('a'))));
    EXPECT_FALSE(isPresentableErrorText(QString(241, QLatin1Char('a'))));
}

TEST(HtmlEntities, DecodeTable)
{
    // Decoding repeats, so doubly escaped names come out clean: "&amp;lt;" becomes "&lt;" and then
    // "<". Each pass takes one "amp;" from the last row, whose seven shrink to one after six
    // passes. Whatever cannot be decoded stays as written: an unknown or capitalised name, a
    // missing semicolon, code point 0, and 1114112, which is 0x110000 and so one past the last
    // Unicode code point.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"plain", "plain"},
        {"A &amp; B", "A & B"},
        {"&amp;lt;b&amp;gt;", "<b>"},
        {"&#128512;", "😀"},
        {"&#x1F600; &#X41;", "😀 A"},
        {"&quot;q&quot; &apos;a&apos; &nbsp;", "\"q\" 'a' \u00A0"},
        {"&#0; &AMP; &amp &copy;", "&#0; &AMP; &amp &copy;"},
        {"&#1114112;", "&#1114112;"},
        {"&amp;amp;amp;amp;amp;amp;amp;", "&amp;"}, // six passes at most
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeHtmlEntities(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(ApiPaths, AuthAndSecurityPaths)
{
    // Origin, the "/api" prefix and the query are dropped, so the path rules below need to know
    // one form only; a path already in that form comes back unchanged.
    EXPECT_EQ(apiRequestPath(QStringLiteral("https://h.test/api/auth/me?x=1")), QStringLiteral("/auth/me"));
    EXPECT_EQ(apiRequestPath(QStringLiteral("/api/users")), QStringLiteral("/users"));
    EXPECT_EQ(apiRequestPath(QStringLiteral("/auth/me")), QStringLiteral("/auth/me"));

    // Prefixes match whole segments: "/account-security/password" belongs to its group,
    // "/account-securityx" does not, and "/auth/loginx" is not the login path. Being under "/auth"
    // is not enough either, since "/auth/me" and "/auth/logout" are in neither group and
    // "/auth/qr/confirm" counts as account security.
    const struct {
        const char *path;
        bool auth;
        bool security;
    } cases[] = {
        {"/auth/login", true, false},
        {"/api/auth/refresh", true, false},
        {"/auth/login-2fa", true, false},
        {"/auth/phone/start", true, false},
        {"/auth/security/challenge/x", true, false},
        {"/phone/confirmation/status", true, false},
        {"/auth/me", false, false},
        {"/auth/logout", false, false},
        {"/auth/loginx", false, false},
        {"/account-security", false, true},
        {"/account-security/password", false, true},
        {"/account-securityx", false, false},
        {"/account/phone/change", false, true},
        {"/auth/qr/confirm", false, true},
        {"/users/request-email-change", false, true},
        {"/users/sessions", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isAuthPath(QString::fromLatin1(c.path)), c.auth) << c.path;
        EXPECT_EQ(isAccountSecurityPath(QString::fromLatin1(c.path)), c.security) << c.path;
    }
    // Each character that could end or split a segment is escaped, the percent sign included, and
    // é goes out as its two UTF-8 bytes C3 A9.
    EXPECT_EQ(pathSegment(QStringLiteral("a/b c?d#%é")), QStringLiteral("a%2Fb%20c%3Fd%23%25%C3%A9"));
}

TEST(ApiRetry, RetryableErrorsAndReplayableRequests)
{
    // Among the 4xx answers here 408 and 429 may be tried again, while 400, 403 and 404 would only
    // repeat themselves. A bad certificate and a cancel are final too, unlike time-outs and a lost
    // connection.
    const struct {
        HttpError error;
        bool retryable;
    } cases[] = {
        {failed(HttpErrorKind::ConnectionTimeout), true}, {failed(HttpErrorKind::SendTimeout), true},
        {failed(HttpErrorKind::ReceiveTimeout), true},    {failed(HttpErrorKind::ConnectionError), true},
        {failed(HttpErrorKind::BadCertificate), false},   {failed(HttpErrorKind::Cancel), false},
        {failed(HttpErrorKind::Other), false},            {badResponse(408), true},
        {badResponse(429), true},                         {badResponse(500), true},
        {badResponse(503), true},                         {badResponse(400), false},
        {badResponse(404), false},                        {badResponse(403), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isRetryableRequestError(c.error), c.retryable) << int(c.error.kind) << " " << c.error.status().value_or(0);

    ApiRequest plain;
    EXPECT_TRUE(canReplayRequest(plain));
    // A progress callback alone rules out a replay, until the request is marked as having a
    // replayable body.
    ApiRequest withProgress;
    withProgress.onSendProgress = [](qint64, qint64) {};
    EXPECT_FALSE(canReplayRequest(withProgress));
    withProgress.markers.replayableBody = true;
    EXPECT_TRUE(canReplayRequest(withProgress));
    // The marker does not help a multipart form: the form outranks it, so checking the marker
    // first would break this case.
    ApiRequest multipart;
    multipart.multipart = std::make_shared<MultipartForm>();
    multipart.markers.replayableBody = true;
    EXPECT_FALSE(canReplayRequest(multipart));
}

} // namespace
