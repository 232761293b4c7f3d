/*
 * Builds the restriction records the test server is given and walks the window through the two
 * ways out of the restriction notice: waiting until it ends, or signing out. Both roads expect an
 * app just started with a restricted account, and find the visible screen by its type, polling
 * because screens come and go on their own.
 */
#include "app/road_restricted_restart.h"
#include "app/road_support.h"

#include "app/person_at_window.h"
#include "support/test_support.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/security_restriction_screen.h"
#include "ui/chats/chats_tab.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

namespace velmina::testing {

Json sampleAccountRestriction()
{
    // Taken from the clock at the call and kept in UTC, so the written time carries its zone and
    // means the same moment to the server.
    const QDateTime until = QDateTime::currentDateTimeUtc().addDays(1);
    return Json{{"userId", "6650a1f0c0ffee0000000001"},
                {"expiresAt", until.toString(Qt::ISODateWithMs).toStdString()},
                {"reason", "Рассылка спама"}};
}

Json shortAccountRestriction(int seconds)
{
    // The seconds run from this call, not from the notice's appearance, so they must also cover
    // the app's start.
    const QDateTime until = QDateTime::currentDateTimeUtc().addSecs(seconds);
    return Json{{"userId", "6650a1f0c0ffee0000000001"},
                {"expiresAt", until.toString(Qt::ISODateWithMs).toStdString()},
                {"reason", "Рассылка спама"}};
}

void restrictionEndsRoad(PersonAtWindow &person, QWidget &window)
{
    SecurityRestrictionScreen *notice = nullptr;
    // The predicate stores what it finds, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(processEventsUntil([&] { return (notice = visibleOne<SecurityRestrictionScreen>(window)) != nullptr; },
                                   20000))
        << "the restricted account did not start on its restriction notice";
    EXPECT_EQ(visibleOne<ChatsTab>(window), nullptr) << "the chat list shows beside the notice";
    // The restriction can end during these waits and take the notice with it; the guarded pointer
    // turns null then.
    const QPointer<SecurityRestrictionScreen> shown(notice);
    QString first;
    ASSERT_TRUE(processEventsUntil([&] { return shown && !(first = shown->texts().remaining).isEmpty(); }))
        << "the notice shows no time left";
    // A notice that is already gone counts as having moved on.
    ASSERT_TRUE(processEventsUntil([&] { return !shown || shown->texts().remaining != first; }, 5000))
        << "the time left does not count down";
    person.shoot(QStringLiteral("restricted_00_counting_down"));
    // The restriction must have less than these forty seconds left here.
    ASSERT_TRUE(processEventsUntil([&] { return visibleOne<ChatsTab>(window) != nullptr; }, 40000))
        << "the chat list did not come back once the restriction ended";
    EXPECT_EQ(visibleOne<SecurityRestrictionScreen>(window), nullptr) << "the notice stayed over the chat list";
    person.shoot(QStringLiteral("restricted_00_ended"));
}

void restrictedRestartRoad(PersonAtWindow &person, QWidget &window)
{
    SecurityRestrictionScreen *notice = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (notice = visibleOne<SecurityRestrictionScreen>(window)) != nullptr; },
                                   20000))
        << "the restricted account did not start on its restriction notice";
    EXPECT_EQ(visibleOne<ChatsTab>(window), nullptr) << "the chat list shows beside the notice";
    // The word is a fragment of the reason in the sample record, so changing that text means
    // changing this too.
    ASSERT_TRUE(processEventsUntil([&] { return notice->texts().reason.contains(QStringLiteral("спам")); }))
        << "the notice does not say why";
    person.shoot(QStringLiteral("restricted_01_notice"));

    ASSERT_TRUE(clickWidget(person, notice->logoutButton(), "\"Выйти из аккаунта\""));
    ASSERT_TRUE(processEventsUntil([&] { return visibleOne<LoginScreen>(window) != nullptr; }, 15000))
        << "signing out from the notice did not reach the sign-in form";
    person.shoot(QStringLiteral("restricted_02_signed_out"));
}

} // namespace velmina::testing
