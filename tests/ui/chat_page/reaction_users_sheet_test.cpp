// Who reacted: the sheet's names for bare ids, resolved on this device first
// and then by the service one profile at a time, and its title's words.

#include "ui/chat_state/chat_screen_test_support.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/bubbles/user_id_resolver.h"
#include "ui/chat/reaction_users_sheet.h"
#include "support/test_support.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

const QString kEmmaId = QStringLiteral("6650a1f0c0ffee0000000004");
const QString kNobody = QStringLiteral("6650a1f0c0ffee00000000ff");

class ReactionUsersSheetTest : public ChatScreenTest {
protected:
    void SetUp() override { signInConnectedWithList(); }
};

TEST(ReactionUsersTitle, CountsTakeTheirWord)
{
    const std::pair<int, const char *> cases[] = {{1, "1 реакция"},   {2, "2 реакции"},   {5, "5 реакций"},
                                                  {11, "11 реакций"}, {12, "12 реакций"}, {21, "21 реакция"},
                                                  {22, "22 реакции"}, {111, "111 реакций"}, {0, "0 реакций"}};
    for (const auto &[n, text] : cases)
        EXPECT_EQ(ReactionUsersSheet::countText(n), QString::fromUtf8(text)) << n;
}

TEST(ReactionUsersTitle, IdsToResolveAndTheirFallbackNames)
{
    const Json items = Json::array({"abc", {{"_id", "m1"}, {"username", "Вера"}}, {{"_id", "m2"}}, "abc", 5,
                                    {{"id", "m3"}, {"name", ""}}});
    EXPECT_EQ(UserIdResolver::idsToResolve(items), QStringList({"abc", "m2", "m3"}));
    EXPECT_EQ(UserIdResolver::fallbackName(QStringLiteral("0123456789")), QStringLiteral("0123456789"));
    EXPECT_EQ(UserIdResolver::fallbackName(kNobody), QStringLiteral("6650a1f0…"));
}

// A known member is named from the chats, a stranger by the service; an id
// nobody knows keeps a name made of it; two equal ids ask once; a map with a
// name is shown at once.
TEST_F(ReactionUsersSheetTest, BareIdsAreNamedLocallyThenByTheServiceOnceEach)
{
    QWidget root;
    new MediaSettings(&root);
    new ThemeController(&root);
    auto *box = new QVBoxLayout(&root);
    QStringList opened;
    const Json users = Json::array({toStd(kBoris), toStd(kNobody), {{"_id", "m1"}, {"username", "Вера"}},
                                    toStd(kNobody), toStd(kEmmaId), "short-id"});
    auto *sheet = new ReactionUsersSheet(*state, QStringLiteral("👍"), users,
                                         [&](const QString &id) { opened << id; });
    box->addWidget(sheet);
    root.resize(400, 600);
    root.show();
    EXPECT_TRUE(sheet->loading());
    QStringList names = sheet->names();
    ASSERT_EQ(names.size(), 6);
    EXPECT_EQ(names[2], QStringLiteral("Вера")) << "a named map is shown at once";
    EXPECT_EQ(names[1], QStringLiteral("…")) << "an unknown id waits";
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->loading(); }, 10000));
    names = sheet->names();
    EXPECT_NE(names[0], QStringLiteral("…"));
    EXPECT_NE(names[0], UserIdResolver::fallbackName(kBoris)) << "a chat's member is known here";
    EXPECT_EQ(names[1], QStringLiteral("6650a1f0…"));
    EXPECT_EQ(names[3], QStringLiteral("6650a1f0…"));
    EXPECT_EQ(names[4], QStringLiteral("Emma Clarke"));
    EXPECT_EQ(names[5], QStringLiteral("short-id"));
    QCoreApplication::processEvents();
    saveScreenshot(&root, QStringLiteral("reaction_users_sheet_400_light"));
    const int asked = requestsTo(QStringLiteral("GET /api/users/profile/:id"));
    EXPECT_LE(asked, 3) << "each unknown id once";
    EXPECT_GE(asked, 2);
    // A tap opens the profile of the account that opened the sheet.
    sheet->rows()[2]->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("m1")});
}

// The reactors beside a group's reaction: the account's own user and a
// chat member named as the state knows them, a map by its own name, each
// id once, two at most.
TEST_F(ReactionUsersSheetTest, AGroupsReactorsAreNamedAsTheStateKnowsThem)
{
    const QString me = state->currentUserId();
    const Json reactions = Json::array(
        {Json{{"emoji", "👍"}, {"users", Json::array({toStd(me), toStd(me), toStd(kBoris), toStd(kNobody)})}},
         Json{{"emoji", "🔥"}, {"users", Json::array({Json{{"_id", "m9"}, {"username", "Вера"}}})}},
         Json{{"emoji", "😂"}, {"users", Json::array({""})}}});
    // The member is named once the state has heard of them: on a busy
    // machine the chats' answer that names them can come after this point.
    ASSERT_TRUE(processEventsUntil([&] { return !state->chats().userDisplayName(kBoris, QString()).isEmpty(); }));
    const QHash<QString, std::vector<ViewerFace>> faces = reactorFaces(*state, reactions);
    ASSERT_EQ(faces.value(QStringLiteral("👍")).size(), 2u);
    const QString own = state->chats().userDisplayName(me, state->currentUser()->username);
    EXPECT_EQ(faces[QStringLiteral("👍")][0].name, own.isEmpty() ? QStringLiteral("Пользователь") : own);
    EXPECT_EQ(faces[QStringLiteral("👍")][1].name, state->chats().userDisplayName(kBoris, QString()));
    ASSERT_EQ(faces.value(QStringLiteral("🔥")).size(), 1u);
    EXPECT_EQ(faces[QStringLiteral("🔥")][0].name, QStringLiteral("Вера"));
    EXPECT_FALSE(faces.contains(QStringLiteral("😂"))) << "only empty ids: nothing shown";
}

} // namespace
} // namespace velmina::testing
