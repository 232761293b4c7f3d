// Reading the user out of an access token, which the session and the token
// records check a refreshed token against.

#include "models/access_token.h"
#include "utils/json.h"

#include <QtCore/QByteArray>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

// Joins a fixed header, the given payload and a fixed signature with dots. The signature does not
// depend on the payload, so these tests cover reading a token, not verifying it.
QString jwt(const Json &payload)
{
    // Tokens use the URL alphabet of Base64 without padding.
    const QByteArray body = QByteArray::fromStdString(dumpJson(payload)).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(body) + QStringLiteral(".c2ln");
}

TEST(AccessToken, UserIdAndOwner)
{
    // The id is taken before sub, and sub before userId; spaces around the value are dropped.
    EXPECT_EQ(accessTokenUserId(jwt(Json{{"id", " u1 "}, {"sub", "u2"}})), QStringLiteral("u1"));
    EXPECT_EQ(accessTokenUserId(jwt(Json{{"sub", "u2"}, {"userId", "u3"}})), QStringLiteral("u2"));
    EXPECT_EQ(accessTokenUserId(jwt(Json{{"userId", 42}})), QStringLiteral("42"));
    EXPECT_EQ(accessTokenUserId(jwt(Json::array({"u1"}))), std::nullopt);
    EXPECT_EQ(accessTokenUserId(jwt(Json{{"id", "  "}})), std::nullopt);
    EXPECT_EQ(accessTokenUserId(QStringLiteral("a.b")), std::nullopt);
    EXPECT_EQ(accessTokenUserId(QStringLiteral("a.!!!.c")), std::nullopt);
    EXPECT_EQ(accessTokenUserId(std::nullopt), std::nullopt);
    // Standard alphabet with padding is read too.
    const QString standard = QStringLiteral("h.") + QString::fromLatin1(QByteArray(R"({"id":"ü?>"})").toBase64()) + QStringLiteral(".s");
    // The payload is 13 bytes in UTF-8, so its Base64 form ends in two padding signs.
    EXPECT_EQ(accessTokenUserId(standard), QString::fromUtf8("ü?>"));

    EXPECT_TRUE(isTokenForUser(jwt(Json{{"id", "u1"}}), QStringLiteral("u1")));
    EXPECT_FALSE(isTokenForUser(jwt(Json{{"id", "u1"}}), QStringLiteral("u2")));
    EXPECT_FALSE(isTokenForUser(QStringLiteral("a.b.c"), QStringLiteral("u1")));
    // A text without the dotted form names no user and is accepted for anyone, whereas a dotted
    // token that cannot be read, as above, is refused.
    EXPECT_TRUE(isTokenForUser(QStringLiteral("opaque-token"), QStringLiteral("anyone")));
    EXPECT_FALSE(isTokenForUser(QString(), QStringLiteral("u1")));
}

} // namespace
