/*
 * Plants a poll with known votes and a message with known readers in the team chat, then opens the
 * list of voters and the list of viewers from their bubbles. In each list one person's row is
 * clicked, and the profile it opens is checked by user id and closed again. Everything is planted
 * before the chat is opened, and the ids returned by plant are what targetOf uses to find the
 * bubbles. Both lists end in profileOpensAndCloses, which has to bring the chat back for the next
 * click.
 */
#include "app/road_voters_viewers.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/group_message_viewers_sheet.h"
#include "ui/chat/poll_voters_dialog.h"
#include "ui/chat_info/profile_screen.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace voters_viewers_road {

// The chat id is a QString for the window's helpers; the user ids are std::string for the Json
// bodies and are converted where a widget's text is compared.
const QString kTeam = QStringLiteral("6650a1f0c0ffee00000000c3");
const std::string kBoris = "6650a1f0c0ffee0000000002";
const std::string kDmitry = "6650a1f0c0ffee0000000003";
const std::string kEmma = "6650a1f0c0ffee0000000004";

// A message straight into the team chat's history, also sent to the
// members' sockets; its id.
QString plant(const std::string &sender, const std::string &content, const Json &fields)
{
    // One message is asked for, so the first id in the answer is the one wanted. An answer that is
    // missing or holds no ids gives an empty string, which the callers check before going on.
    const std::optional<Json> stored = postToTestServer(
        QStringLiteral("/__test/messages"),
        Json{{"chatId", toStd(kTeam)}, {"senderId", sender}, {"count", 1}, {"content", content}, {"fields", fields},
             {"deliver", true}});
    if (!stored || !stored->contains("ids") || (*stored)["ids"].empty())
        return {};
    return QString::fromStdString((*stored)["ids"][0].get<std::string>());
}

// The window's point of the message's target, once it is laid out in view.
std::optional<QPoint> targetOf(PersonAtWindow &person, ChatDetailScreen &chat, const QString &messageId,
                               const QString &target)
{
    // The search works on a fresh layout, as one index serves for the list's rows and the
    // renderer's. It gives nothing while the message has no row or its target is out of view, so
    // it can be asked again until there is a point to click.
    MessageListView *list = chat.list();
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat.bubbles().rowAt(i);
        if (!row || !row->inputs.message || row->inputs.message->id != messageId)
            continue;
        // The row's rectangle in the list is passed in, so the targets come back in viewport
        // coordinates and can be tested against the viewport directly. A target counts only when
        // its centre, the point to be clicked, lies inside.
        for (const auto &hit : chat.bubbles().hitTargets(i, list->rows()[std::size_t(i)], list->rowRect(i)))
            if (hit.name == target && list->viewport()->rect().contains(hit.rect.center().toPoint()))
                return person.pointOf(list->viewport(), hit.rect.center().toPoint());
        // The message's row was found but the target isn't in view; no other row has this id, so
        // the search ends here.
        return std::nullopt;
    }
    return std::nullopt;
}

// The search goes through the window's whole tree and skips hidden pages, so a profile that was
// closed but not deleted isn't taken for an open one.
ProfileScreen *shownProfile(QWidget &window)
{
    for (ProfileScreen *page : window.findChildren<ProfileScreen *>())
        if (page->isVisible())
            return page;
    return nullptr;
}

// The profile a row opened, for the user; then back to the chat.
void profileOpensAndCloses(PersonAtWindow &person, QWidget &window, ChatDetailScreen &chat, const QString &userId,
                           const char *what)
{
    // A failed ASSERT returns from this helper only; the road has to ask gtest afterwards whether
    // to go on.
    ASSERT_TRUE(processEventsUntil([&] { return shownProfile(window) != nullptr; }, 10000)) << what << " opened no profile";
    EXPECT_EQ(shownProfile(window)->shownUserId(), userId);
    QWidget *back = shownProfile(window)->findChild<QWidget *>(QStringLiteral("profile-back"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(person.click(back, "the profile's back"));
    // Both have to hold: the profile gone and the chat in view again, as the next step clicks in
    // the chat.
    EXPECT_TRUE(processEventsUntil([&] { return shownProfile(window) == nullptr && chat.isVisible(); }))
        << "back did not close the profile";
}

} // namespace voters_viewers_road

void votersAndViewersRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace voters_viewers_road;
    // A unit that also holds the socket fixtures knows their Boris (a text).
    using voters_viewers_road::kBoris;
    Q_UNUSED(state);
    // Three votes in a fixed order: Dmitry and Emma for the first option, Boris alone for the
    // second. The checks on the voters' list count on this order.
    const Json poll{{"question", "Куда на обед?"},
                    {"anonymous", false},
                    {"options", Json::array({Json{{"text", "Пицца"}, {"votes", Json::array({kDmitry, kEmma})}},
                                             Json{{"text", "Суп"}, {"votes", Json::array({kBoris})}}})}};
    const QString pollId = plant(kBoris, "", Json{{"type", "poll"}, {"poll", poll}});
    ASSERT_FALSE(pollId.isEmpty()) << "the poll was not planted";
    // These previews are stored with the message itself, while the readers are posted separately
    // below under the id the message was given.
    const Json previews = Json::array({Json{{"_id", kBoris}, {"username", "Boris Petrov"}},
                                       Json{{"_id", kDmitry}, {"username", "Дмитрий Орлов"}}});
    const QString seenId = plant(toStd(QStringLiteral("6650a1f0c0ffee0000000001")), "Кто уже видел план?",
                                 Json{{"readPreviewUsers", previews}});
    ASSERT_FALSE(seenId.isEmpty()) << "the message was not planted";
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/message-readers"),
                                 Json{{"messageId", toStd(seenId)}, {"userIds", Json::array({kBoris, kDmitry})}}));

    ChatDetailScreen *chat = openChatFromList(person, window, kTeam);
    ASSERT_TRUE(chat);
    MessageListView *list = chat->list();

    // The poll's votes: the voters by option, Boris's row opens his profile.
    ASSERT_TRUE(person.clickWhenSteady(list->viewport(), [&] { return targetOf(person, *chat, pollId, QStringLiteral("poll-voters")); },
                                       "the poll's votes"));
    // The view is first waited for and then its loading, because it is shown before the votes are
    // in it.
    PollVotersView *voters = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (voters = visibleOne<PollVotersView>(window)) != nullptr; }, 10000))
        << "the votes opened no voters";
    ASSERT_TRUE(processEventsUntil([&] { return !voters->loading(); }, 10000));
    EXPECT_EQ(voters->optionTitles(), QStringList({QStringLiteral("Пицца"), QStringLiteral("Суп")}));
    ASSERT_EQ(voters->voterRows().size(), 3);
    // Index 1 is the second option, where only Boris voted. value gives an empty list if that
    // option is missing, so the check fails without reading out of range.
    EXPECT_EQ(voters->shownNames().value(1), QStringList{QStringLiteral("Boris Petrov")});
    person.shoot(QStringLiteral("poll_voters"));
    // The rows run on across the options: 0 and 1 are the first option's two voters, so 2 is
    // Boris. The ASSERT on three rows above keeps this index in range.
    ASSERT_TRUE(person.click(voters->voterRows()[2], "Boris's vote"));
    profileOpensAndCloses(person, window, *chat, QString::fromStdString(kBoris), "a voter");
    // Stops the road if the helper failed, since a profile could still lie over the chat.
    if (::testing::Test::HasFatalFailure())
        return;

    // The message's viewers: the previews, then the service's list and
    // counts; Dmitry's row opens his profile.
    ASSERT_TRUE(person.clickWhenSteady(list->viewport(), [&] { return targetOf(person, *chat, seenId, QStringLiteral("viewers")); },
                                       "the message's viewers"));
    GroupMessageViewersSheet *viewers = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (viewers = visibleOne<GroupMessageViewersSheet>(window)) != nullptr; }, 10000))
        << "the viewer avatars opened no viewers";
    // Until the service has answered, the sheet may show no more than the previews, so the count
    // and rows are read only after that.
    ASSERT_TRUE(processEventsUntil([&] { return viewers->phase() == GroupMessageViewersSheet::Phase::answered; }, 10000));
    // The 2 is the number of readers posted for this message, Boris and Dmitry.
    EXPECT_EQ(viewers->countText(), QStringLiteral("Посмотрело 2 из 4"));
    ASSERT_EQ(viewers->rows().size(), 2);
    person.shoot(QStringLiteral("message_viewers"));
    QAbstractButton *dmitry = nullptr;
    // The row is found by its object name, which holds the user's id, so the order of the viewers
    // doesn't matter.
    for (QAbstractButton *row : viewers->rows())
        if (row->objectName() == QStringLiteral("viewer-") + QString::fromStdString(kDmitry))
            dmitry = row;
    ASSERT_TRUE(dmitry) << "Dmitry is not among the viewers";
    ASSERT_TRUE(person.click(dmitry, "Dmitry's row"));
    profileOpensAndCloses(person, window, *chat, QString::fromStdString(kDmitry), "a viewer");
    if (::testing::Test::HasFatalFailure())
        return;

    // Back to the list; beside the list (a wide window) the chat has no back.
    if (chat->backButton()->isVisible()) {
        // The page may be deleted as it closes; the QPointer then reads as null and the wait ends.
        const QPointer<ChatDetailScreen> page(chat);
        ASSERT_TRUE(person.click(chat->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); })) << "back did not close the chat";
    }
}

} // namespace velmina::testing
