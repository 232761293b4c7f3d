// A participant's room metadata comes from other people: only an object's
// "avatar" text is read, and nothing nested past the outside-input limit is
// parsed at all.

#include "services/group_call_room.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

TEST(GroupCallParticipantMetadata, OnlyAnObjectsAvatarTextIsRead)
{
    const QString deep = QString(5000, QLatin1Char('[')) + QString(5000, QLatin1Char(']'));
    const QString deepInside = QStringLiteral(R"({"avatar":"/a.png","x":)") + deep + QStringLiteral("}");
    struct Case {
        QString metadata;
        QString avatar;
    };
    const QList<Case> cases = {
        {QStringLiteral(R"({"avatar":"/uploads/a.png"})"), QStringLiteral("/uploads/a.png")},
        {QStringLiteral(R"({"avatar":"<b>x</b>"})"), QStringLiteral("<b>x</b>")},
        {QString(), QString()},
        {QStringLiteral("not json"), QString()},
        {QStringLiteral(R"(["avatar"])"), QString()},
        {QStringLiteral(R"({"avatar":7})"), QString()},
        {QStringLiteral(R"({"name":"x"})"), QString()},
        {deep, QString()},
        {deepInside, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(groupCallParticipantAvatar(c.metadata), c.avatar) << c.metadata.left(40).toStdString();
}

} // namespace
} // namespace velmina
