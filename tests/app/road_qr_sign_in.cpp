/*
 * Signs in through the QR page by playing both sides: the person clicks in the window, while posts
 * to the test server stand for the phone. The token is taken from the picture of the window, so
 * the drawn code itself has to be readable. The scan is reported before the confirmation, as the
 * page must show the first before the second replaces it with the main shell.
 */
#include "app/road_qr_sign_in.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/qr_decode.h"
#include "support/test_support.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/qr_login_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/widgets/qr_login_panel.h"

#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

const QString kSampleUser = QStringLiteral("6650a1f0c0ffee0000000001");

// The code the window shows, as a camera held to the screen reads it.
std::optional<Json> codeOnTheWindow(QWidget &window)
{
    const QString read = decodeQr(window.grab().toImage());
    if (read.isEmpty())
        return std::nullopt;
    std::optional<Json> payload = parseJson(read.toUtf8());
    // Other readable text gives nullopt: a bare 5 may parse but is no object, and an object
    // without "t" lacks the token the posts need.
    return payload && payload->is_object() && payload->contains("t") ? payload : std::nullopt;
}

} // namespace

void qrSignInRoad(PersonAtWindow &person, QWidget &window)
{
    ASSERT_TRUE(processEventsUntil([&] { return visibleOne<LoginScreen>(window) != nullptr; }, 20000))
        << "the sign-in page never showed";
    QAbstractButton *qr = visibleOne<QAbstractButton>(window, QStringLiteral("QrLoginButton"));
    ASSERT_NE(qr, nullptr);
    ASSERT_TRUE(person.clickWhenSteady(qr, [&] { return std::optional(person.pointOf(qr)); }, "\"Войти по QR-коду\""));
    QrLoginDisplayScreen *display = nullptr;
    // The page can show before its code is there, so the payload is awaited too.
    ASSERT_TRUE(processEventsUntil([&] {
        display = visibleOne<QrLoginDisplayScreen>(window);
        return display && display->payload().has_value();
    }, 15000)) << "no code came up";

    // A phone held to the screen: what it reads is all it knows.
    std::optional<Json> code;
    ASSERT_TRUE(processEventsUntil([&] { return (code = codeOnTheWindow(window)).has_value(); }, 10000))
        << "the code on the window does not read";
    person.shoot(QStringLiteral("qr_01_code"));
    // dump() writes no spaces, so a payload with a space after a colon would fail here.
    EXPECT_EQ(QString::fromStdString(code->dump()), *display->payload()) << "the code holds the compact text";
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/qr/confirm"),
                                 Json{{"tokenId", (*code)["t"]}, {"userId", kSampleUser.toStdString()}, {"status", "scanned"}}));
    EXPECT_TRUE(processEventsUntil([&] {
        QrLoginDisplayScreen *shown = visibleOne<QrLoginDisplayScreen>(window);
        return shown && shown->status().startsWith(QStringLiteral("QR отсканирован"));
    }, 10000)) << "the scan was not shown";
    person.shoot(QStringLiteral("qr_02_scanned"));
    // The same token again, this time without the scanned status; the sign-in is expected from
    // this post.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/qr/confirm"),
                                 Json{{"tokenId", (*code)["t"]}, {"userId", kSampleUser.toStdString()}}));
    ASSERT_TRUE(processEventsUntil([&] { return visibleOne<MainShell>(window) != nullptr; }, 20000))
        << "the confirmed code never signed in";
    // Being signed in is not enough: it must be the user named in the confirmation.
    EXPECT_EQ(visibleOne<MainShell>(window)->state().currentUserId(), kSampleUser);
    EXPECT_EQ(visibleOne<QrLoginDisplayScreen>(window), nullptr) << "the QR page stayed above the shell";
    person.shoot(QStringLiteral("qr_03_signed_in"));
}

} // namespace velmina::testing
