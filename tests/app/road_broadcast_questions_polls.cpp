/*
 * Lets a broadcast's host ask a question, mark it answered, launch a poll, vote in it and close
 * it. Results are checked in up to three places: the label on screen, the copy held by the
 * broadcast service and the test server's record, so a change that stops halfway is noticed. The
 * stages build on each other: the poll is created from the questions panel, and that panel is
 * closed before the poll is looked for over the stage. typeInto and labelText carry the repeated
 * work of filling fields and reading labels.
 */
#include "app/road_broadcast_questions_polls.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/broadcasts/broadcast_controls_bar.h"
#include "ui/broadcasts/broadcast_poll_card.h"
#include "ui/broadcasts/broadcast_poll_composer.h"
#include "ui/broadcasts/broadcast_questions_panel.h"
#include "ui/broadcasts/broadcast_screen.h"
#include "ui/broadcasts/broadcast_start_sheet.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace broadcast_questions_road {

// The channel's other participant; votes and questions in this road come from the owner alone.
const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");

// A click into the field, then the text typed as a person types it.
bool typeInto(PersonAtWindow &person, QWidget *field, const QString &text, const char *what)
{
    // A failed click ends the attempt here, before the field is dereferenced below.
    if (!clickWidget(person, field, what))
        return false;
    // Typed keys go to the widget that holds the focus, so typing waits for it. Without the wait
    // the first letters could land elsewhere.
    if (!processEventsUntil([&] { return field->hasFocus(); })) {
        // ADD_FAILURE records the reason but does not stop the test; the false returned here makes
        // the caller's ASSERT_TRUE stop the road.
        ADD_FAILURE() << what << " took no focus";
        return false;
    }
    person.type(text);
    return true;
}

// Gives an empty string when no such label is visible. Callers can poll it without a null check,
// and a label that has not appeared yet never equals the non-empty text they wait for.
QString labelText(QWidget &window, const QString &name)
{
    auto *label = visibleOne<QLabel>(window, name);
    return label ? label->text() : QString();
}

} // namespace broadcast_questions_road

void broadcastQuestionsAndPollRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace broadcast_questions_road;
    const QString me = state.currentUserId();
    const std::optional<Json> made = postToTestServer(
        QStringLiteral("/__test/chat"), Json{{"type", "channel"}, {"name", "Вопросы Velmina"}, {"owner", me.toStdString()},
                                             {"participants", {me.toStdString(), kBorisId.toStdString()}}});
    ASSERT_TRUE(made && made->contains("chatId"));
    const QString channelId = readText(*made, {"chatId"});
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/messages"),
                                 Json{{"chatId", channelId.toStdString()}, {"senderId", me.toStdString()},
                                      {"count", 1}, {"content", "Вопросы в эфире"}, {"deliver", true}}));
    ChatDetailScreen *channel = openChatFromList(person, window, channelId);
    ASSERT_TRUE(channel);
    // Tells at the end of the road whether the channel screen still exists, since the raw pointer
    // cannot.
    const QPointer<ChatDetailScreen> channelShown(channel);

    // The owner goes live with sound from the header.
    QToolButton *start = nullptr;
    // The header may have no button yet, or a hidden one, so it is fetched again until it can be
    // clicked.
    ASSERT_TRUE(processEventsUntil([&] {
        start = channel->header()->broadcastButton();
        return start && start->isVisible();
    })) << "the channel's header shows its owner no broadcast button";
    ASSERT_TRUE(clickWidget(person, start, "the header's broadcast button"));
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-mode-audio"), "\"Аудио\""));
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-start-action"), "\"Начать трансляцию\""));
    ChannelBroadcastScreen *screen = nullptr;
    // The controls are used next, so the wait asks for a settled page in its live view and not
    // just for a visible one.
    ASSERT_TRUE(processEventsUntil([&] {
        screen = visibleOne<ChannelBroadcastScreen>(window);
        return screen && pageSettled(screen) && screen->view() == ChannelBroadcastScreen::View::live;
    })) << "the started broadcast opened no broadcast screen";
    const QPointer<ChannelBroadcastScreen> shown(screen);
    ChannelBroadcastService &service = state.channelBroadcasts();

    // "Ещё", "Вопросы": the panel, empty.
    ASSERT_TRUE(clickWidget(person, shown->controls()->control(QStringLiteral("Ещё")), "Ещё"));
    ASSERT_TRUE(clickShown(person, window, broadcastMoreActionName(BroadcastMoreAction::questions), "Вопросы"));
    // Filled by the wait below and kept until after the poll is launched, when it tells whether
    // Escape closed this very panel.
    QPointer<BroadcastQuestionsPanel> panel;
    ASSERT_TRUE(processEventsUntil([&] { return (panel = visibleOne<BroadcastQuestionsPanel>(window)) != nullptr; }))
        << "\"Вопросы\" opened no questions panel";
    EXPECT_TRUE(processEventsUntil([&] { return visibleOne<QWidget>(window, QStringLiteral("broadcast-questions-empty")); }))
        << "a broadcast without questions shows no empty state";

    // A question, asked and come back from the server.
    const QString asked = QStringLiteral("Когда следующий эфир?");
    ASSERT_TRUE(typeInto(person, visibleOne<QWidget>(window, QStringLiteral("broadcast-question-field")), asked,
                         "the question field"));
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-question-send"), "Отправить вопрос"));
    // The panel's label has to show the same text that was typed, which also shows that no letter
    // was lost on the way.
    ASSERT_TRUE(processEventsUntil([&] {
        return labelText(window, QStringLiteral("broadcast-question-text")) == asked;
    })) << "the asked question did not come back into the panel";
    // The default empty array makes a missing "questions" key count as size 0, so the wait goes on
    // instead of throwing. The size is checked before element 0 is read.
    EXPECT_TRUE(processEventsUntil([&] {
        const std::optional<Json> live = liveBroadcastOnServer(channelId);
        return live && live->value("questions", Json::array()).size() == 1
               && readText((*live)["questions"][0], {"text"}) == asked;
    })) << "the server holds no question";
    // One open question reads "1 в очереди"; after it is answered the same label must change to
    // the empty queue's text.
    EXPECT_EQ(labelText(window, QStringLiteral("broadcast-questions-queue")), QStringLiteral("1 в очереди"));
    person.shoot(QStringLiteral("broadcast_question_asked"));

    // "Ответ дан": the card moves under its heading, the queue is empty.
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-question-mark"), "Ответ дан"));
    // Both signs must hold in the same pass: the answered heading is there and the queue reads
    // empty. A card shown in both places would not pass.
    ASSERT_TRUE(processEventsUntil([&] {
        return visibleOne<QWidget>(window, QStringLiteral("broadcast-questions-answered"))
               && labelText(window, QStringLiteral("broadcast-questions-queue")) == QStringLiteral("Очередь вопросов пуста");
    })) << "the question marked answered stayed in the queue";
    // Answering sets a flag and keeps the question, so the service's list still has size 1 and
    // does not become empty.
    EXPECT_TRUE(service.currentBroadcast() && service.currentBroadcast()->questions.size() == 1
                && service.currentBroadcast()->questions.front().answered);
    // The server's record is asked separately from the service's copy, so a mark made only on the
    // client would fail here. A missing "answered" key reads as false.
    EXPECT_TRUE(liveBroadcastOnServer(channelId) && (*liveBroadcastOnServer(channelId))["questions"][0].value("answered", false))
        << "the server did not mark the question answered";
    person.shoot(QStringLiteral("broadcast_question_answered"));

    // "Создать опрос": a question and two options, then "Запустить опрос".
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-questions-create-poll"), "Создать опрос"));
    // Kept as a guarded pointer because the launch below may hide the composer or delete it.
    QPointer<BroadcastPollComposer> composer;
    ASSERT_TRUE(processEventsUntil([&] { return (composer = visibleOne<BroadcastPollComposer>(window)) != nullptr; }))
        << "\"Создать опрос\" opened no poll composer";
    ASSERT_TRUE(typeInto(person, visibleOne<QWidget>(window, QStringLiteral("broadcast-poll-question")),
                         QStringLiteral("Какой формат лучше?"), "the poll's question"));
    // The option fields share one object name, so they are gathered in child order and told apart
    // by position. Fields that are hidden or have the "gone" property set are left out, as typing
    // into them would be lost.
    std::vector<QWidget *> options;
    for (QWidget *field : composer->findChildren<QWidget *>(QStringLiteral("broadcast-poll-option")))
        if (field->isVisible() && !field->property("gone").toBool())
            options.push_back(field);
    // Fatal, because options[0] and options[1] are read right after; a shorter vector would be
    // read past its end.
    ASSERT_EQ(options.size(), 2u) << "the poll composer starts with two options";
    ASSERT_TRUE(typeInto(person, options[0], QStringLiteral("Аудио"), "the first option"));
    ASSERT_TRUE(typeInto(person, options[1], QStringLiteral("Видео"), "the second option"));
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-poll-submit"), "Запустить опрос"));
    // The composer has to be gone before Escape is pressed, so that the key is left to the
    // questions panel beneath it.
    ASSERT_TRUE(processEventsUntil([&] { return !composer || !composer->isVisible(); })) << "the launched poll kept its composer";
    // The panel goes; the poll stands over the stage.
    person.press(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !panel || !panel->isVisible(); })) << "Escape left the questions panel open";
    QPointer<BroadcastPollCard> card;
    ASSERT_TRUE(processEventsUntil([&] { return (card = visibleOne<BroadcastPollCard>(window)) != nullptr; }))
        << "the poll does not show over the stage";
    // The count before the vote. Starting from 0 shows that the 1 awaited below comes from the
    // click.
    EXPECT_EQ(labelText(window, QStringLiteral("broadcast-poll-card-footer")), QStringLiteral("Голосов: 0"));

    // A vote on the first option, counted by the server.
    QWidget *first = nullptr;
    // The card's option rows also share an object name; the accessible name, equal to the option's
    // text, picks out "Аудио".
    for (QWidget *row : card->findChildren<QWidget *>(QStringLiteral("broadcast-poll-card-option")))
        if (row->isVisible() && row->accessibleName() == QStringLiteral("Аудио"))
            first = row;
    ASSERT_TRUE(clickWidget(person, first, "the option \"Аудио\""));
    // "Аудио" was typed first, so it is the front option. The wait wants one vote, marked as the
    // user's own, and the footer already repainted from 0 to 1. The check for an empty list comes
    // before front().
    ASSERT_TRUE(processEventsUntil([&] {
        const std::optional<ChannelBroadcastPoll> poll = service.visiblePoll();
        return poll && !poll->options.empty() && poll->options.front().votes == 1 && poll->options.front().votedByMe
               && labelText(window, QStringLiteral("broadcast-poll-card-footer")) == QStringLiteral("Голосов: 1");
    })) << "the vote was not counted: " << labelText(window, QStringLiteral("broadcast-poll-card-footer")).toStdString();
    // Compares the whole voter list with a list of just this user, so a vote stored twice or under
    // another id would fail, even though a bare count might look right.
    EXPECT_TRUE(liveBroadcastOnServer(channelId)
                && (*liveBroadcastOnServer(channelId))["activePoll"]["options"][0].value("voters", Json::array())
                       == Json::array({me.toStdString()}))
        << "the server did not keep the vote";
    person.shoot(QStringLiteral("broadcast_poll_voted"));

    // "Завершить опрос": closed for everyone, the count kept.
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-poll-card-close"), "Завершить опрос"));
    // Closing changes the footer from "Голосов: 1" to "Опрос завершён · 1": the trailing 1 is the
    // vote kept from before.
    ASSERT_TRUE(processEventsUntil([&] {
        return labelText(window, QStringLiteral("broadcast-poll-card-footer")) == QStringLiteral("Опрос завершён · 1");
    })) << "the closed poll reads " << labelText(window, QStringLiteral("broadcast-poll-card-footer")).toStdString();
    // The closed poll stays in the server's "activePoll" with its flag set; a missing flag reads
    // as false and fails.
    EXPECT_TRUE(liveBroadcastOnServer(channelId) && (*liveBroadcastOnServer(channelId))["activePoll"].value("closed", false));
    person.shoot(QStringLiteral("broadcast_poll_closed"));

    // The broadcast ends; the screen goes, the channel is left open.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/broadcasts/end"), Json{{"chatId", channelId.toStdString()}}));
    EXPECT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the ended broadcast left its screen open";
    EXPECT_TRUE(processEventsUntil([&] { return !service.isOnAir(); }));
    // The guard is tested first because channel is a raw pointer and is dereferenced right after
    // it.
    if (channelShown && channel->backButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, channel->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !channelShown || !channelShown->isVisible(); }))
            << "back did not close the channel";
    }
}

} // namespace velmina::testing
