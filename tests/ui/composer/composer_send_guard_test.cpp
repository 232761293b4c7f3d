// Whether a send prepared before an asynchronous step is still the one the
// composer shows.

#include "ui/composer/composer_send_guard.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

const QString kAccount = QStringLiteral("u1");

TEST(ComposerSendGuard, ALeaseHoldsOnlyWhileNothingChanged)
{
    ComposerSendGuard guard;
    const QString a = QStringLiteral("chat-a"), b = QStringLiteral("chat-b");
    guard.noteComposerText(QStringLiteral("hello"));
    const ComposerSendLease lease = guard.lease(kAccount, a);
    EXPECT_TRUE(guard.holds(lease, kAccount, a));
    EXPECT_FALSE(guard.holds(lease, kAccount, b));
    EXPECT_FALSE(guard.holds(lease, QStringLiteral("u2"), a));

    guard.noteComposerText(QStringLiteral("hello")); // the same text again is no change
    EXPECT_TRUE(guard.holds(lease, kAccount, a));

    guard.noteComposerText(QString());
    guard.noteComposerText(QStringLiteral("hello")); // back to the same text later
    EXPECT_FALSE(guard.holds(lease, kAccount, a));
    EXPECT_TRUE(guard.holds(guard.lease(kAccount, a), kAccount, a));
}

} // namespace
} // namespace velmina
