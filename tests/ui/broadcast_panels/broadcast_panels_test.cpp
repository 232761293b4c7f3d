// The questions panel, the poll card and the poll composer of a live
// broadcast over the test server: the queue before the answered questions
// in the server's order, a viewer's and a moderator's cards apart, the
// exact requests of a question, a support, an answer mark and a poll, a
// refused question keeping its text, the composer's limits, and a poll
// card that votes only while its poll is open.

#include "state/chats/chats_test_support.h"
#include "state/broadcasts/fake_broadcast_media.h"

#include "services/channel_broadcast_service.h"
#include "state/chats/chats_state.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/broadcasts/broadcast_poll_card.h"
#include "ui/broadcasts/broadcast_poll_composer.h"
#include "ui/broadcasts/broadcast_questions_panel.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// The server record, the payload given to the service and the expected requests share these ids.
// The requests spell the broadcast out as "bq1", so a change here has to be made in those literals
// too.
const QString kChannel = QStringLiteral("6650a1f0c0ffee00000000c9");
const QString kBroadcast = QStringLiteral("bq1");
const QString kEmmaId = QStringLiteral("6650a1f0c0ffee0000000004");

// One question in the shape the broadcast payload carries. votedByMe is seen from the signed-in
// user's side, so it changes the support button's words but not the vote count, which is passed
// apart from it.
Json question(const char *id, const char *text, int votes, bool answered, const QString &userId, const char *name,
              bool votedByMe = false)
{
    return Json{{"id", id},
                {"text", text},
                {"votes", votes},
                {"answered", answered},
                {"votedByMe", votedByMe},
                {"user", {{"id", userId.toStdString()}, {"username", name}}}};
}

// The five questions, the queue and the answered mixed as the server keeps them.
Json fiveQuestions()
{
    // The order is chosen so that a wrong sort shows. q1, q3 and q5 wait while q2 and q4 are
    // answered, so a list left as it came would put q2 second. q4 has 7 votes against 2 for q2, so
    // sorting by votes would put q4 before q2.
    return Json::array({question("q1", "Когда следующий эфир?", 4, false, kBoris, "Борис"),
                        question("q2", "Будет ли запись?", 2, true, kEmmaId, "Эмма"),
                        question("q3", "Что с ценами на подписку в новом году?", 1, false, kBoris, "Борис", true),
                        question("q4", "Где скачать презентацию?", 7, true, kBoris, "Борис"),
                        question("q5", "Можно вопрос из зала?", 0, false, QStringLiteral("6650a1f0c0ffee00000000f1"), "Гость")});
}

// A window with an overlay host over the test server, with Анна signed in once live() has run. The
// tests call live() for a broadcast, window() for the widgets and then openPanel(), in that order,
// since the panel needs both the state and the host.
class BroadcastPanelsTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so that the factory is in place for whatever that sets up.
        // The lambda holds its own share of the log, so the fakes it makes write to the one log
        // the fixture reads.
        broadcastMedia = [log = mediaLog] { return std::make_unique<FakeBroadcastMedia>(log); };
        // A fatal failure inside the base SetUp returns from that function alone; the macro makes
        // this one stop as well.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
    }
    void TearDown() override
    {
        // The widgets go before the state, because the panel was opened with a reference to *state
        // and must not outlive it.
        root.reset();
        state.reset();
    }
    ChannelBroadcastService &service() { return state->channelBroadcasts(); }

    // A live broadcast of `host` with these questions, on the server and in
    // Анна's service.
    void live(const QString &host, const Json &questions)
    {
        connectedOnSeededServer(kAnna);
        // One record serves both sides, so the server and the service start from the same
        // questions and vote counts, and a later change from the server lands on questions the
        // panel already shows. The host decides the role: Анна as host moderates, Эмма as host
        // leaves her a viewer.
        const Json record{{"id", kBroadcast.toStdString()}, {"chatId", kChannel.toStdString()},
                          {"hostId", host.toStdString()}, {"status", "live"}, {"title", "Утренний эфир"},
                          {"mediaMode", "audio"}, {"speakers", Json::array()}, {"questions", questions}};
        // The server needs the broadcast as well, because the tests wait for it to count a
        // support, move a mark and return an asked question.
        control.post(QStringLiteral("/__test/broadcasts"), Json{{"broadcasts", Json::array({record})}});
        // Applied by hand instead of waiting for an event, so the broadcast is current as soon as
        // this returns.
        service().applyBroadcastPayload(record);
        ASSERT_TRUE(service().currentBroadcast());
    }
    // Builds a new window, and may be called again within a test for another size or theme.
    // Pointers to widgets of the previous window are dead after the call, while the state and the
    // broadcast carry on.
    void window(QSize size = {400, 800}, const QString &theme = QStringLiteral("light"))
    {
        root.reset();
        root = std::make_unique<QWidget>();
        (new MediaSettings(root.get()))->setReducedMotion(true);
        (new ThemeController(root.get()))->setThemeKey(theme);
        // The root owns the host. Resetting the root deletes it and clears the QPointer, after
        // which topContent() answers null instead of reaching a deleted object.
        host = new OverlayHost(root.get(), clock);
        root->resize(size);
        root->show();
        // Lets the show and layout events run, so that sizes read afterwards are those of the laid
        // out window.
        QCoreApplication::processEvents();
    }
    BroadcastQuestionsPanel *openPanel()
    {
        // The call is started and left running; the test waits for the panel to appear, not for
        // the call to end.
        spawnDetached(showBroadcastQuestionsPanel(root.get(), *state));
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns a pointer. If the panel does not open, the caller gets null and
        // stops at its own ASSERT_TRUE.
        EXPECT_TRUE(processEventsUntil([&] { return topContent<BroadcastQuestionsPanel>() != nullptr; }));
        settle();
        return topContent<BroadcastQuestionsPanel>();
    }
    // The top layer's content as a T, or its first descendant of that type. Null means no host, no
    // layer, or something else on top, which is how the tests wait both for a sheet to open and
    // for the one above it to go.
    template <typename T> T *topContent()
    {
        OverlayLayer *layer = host ? host->topLayer() : nullptr;
        if (!layer)
            return nullptr;
        // The content itself is tried first, because findChild looks at descendants and would miss
        // a T that is the content.
        return qobject_cast<T *>(layer->content()) ? qobject_cast<T *>(layer->content())
                                                   : layer->content()->findChild<T *>();
    }
    // Ends the layers' animations at once, so positions are final before a click, a measurement or
    // a screenshot.
    void settle()
    {
        for (OverlayLayer *layer : host->layers())
            layer->finishAnimation();
        QCoreApplication::processEvents();
    }
    // The widgets of that object name a user would see, in the order findChildren gives them,
    // which the tests index into. Those carrying the "gone" property are left out even if not
    // hidden yet.
    template <typename T> QList<T *> shown(QWidget *in, const char *name)
    {
        QList<T *> out;
        // isVisibleTo(in) asks about the widgets between w and `in`, so the answer does not depend
        // on whether the window itself is on screen.
        for (T *w : in->findChildren<T *>(QString::fromLatin1(name)))
            if (!w->property("gone").toBool() && w->isVisibleTo(in))
                out << w;
        return out;
    }
    // The request's payload without the envelope's operation id and time,
    // which are checked to be there.
    std::vector<Json> sentBy(const char *event)
    {
        std::vector<Json> out;
        for (const Json &entry : control.receivedEvents(QString::fromLatin1(event))) {
            // The server's log may hold events of other users; the requests checked here are
            // Анна's.
            if (readText(entry, {"userId"}) != kAnna)
                continue;
            Json args = entry["args"].empty() ? Json() : entry["args"][0];
            // Both values differ from run to run, so their presence is checked and they are
            // erased. What is left can be compared by equality, which also catches a missing or an
            // extra field. Inside a processEventsUntil condition these checks run again on every
            // poll.
            EXPECT_FALSE(readText(args, {"operationId"}).isEmpty());
            EXPECT_TRUE(args.contains("timestamp") && args["timestamp"].is_number());
            args.erase("operationId");
            args.erase("timestamp");
            out.push_back(args);
        }
        return out;
    }
    // Replaces the field's text. The insertion goes in as one edit and not as key presses, so 300
    // characters arrive together; an empty string just leaves the field cleared. It sets the focus
    // itself, so it can't be used to test where the focus starts.
    void type(VelminaDialogTextField *field, const QString &text)
    {
        field->setFocus();
        field->clear();
        field->insertPlainText(text);
    }
    void shoot(const QString &name)
    {
        settle();
        saveScreenshot(root.get(), name);
    }

    // Made with the fixture, before SetUp copies it into the factory.
    std::shared_ptr<BroadcastMediaLog> mediaLog = std::make_shared<BroadcastMediaLog>();
    std::unique_ptr<QWidget> root;
    QPointer<OverlayHost> host;
};

TEST_F(BroadcastPanelsTest, AViewerSeesTheQueueThenTheAnsweredInTheServersOrder)
{
    // Эмма hosts, so Анна opens the panel as a viewer.
    live(kEmmaId, fiveQuestions());
    window();
    BroadcastQuestionsPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    // q1, q3 and q5 are the unanswered ones; the two answered questions are not counted.
    EXPECT_EQ(panel->queueText(), QStringLiteral("3 в очереди"));
    QStringList order;
    for (QWidget *card : panel->cards())
        order << card->property("questionId").toString();
    // The queue first, then the answered, with the server's order kept inside both groups.
    EXPECT_EQ(order, (QStringList{QStringLiteral("q1"), QStringLiteral("q3"), QStringLiteral("q5"),
                                  QStringLiteral("q2"), QStringLiteral("q4")}));
    ASSERT_TRUE(panel->answeredHeading());
    QWidget *list = panel->findChild<QWidget *>(QStringLiteral("broadcast-questions-list"));
    auto *column = static_cast<QVBoxLayout *>(list->layout());
    // cards()[2] is q5, the last of the queue, and cards()[3] is q2, the first answered one. The
    // heading has to sit directly between them in the layout, with no other item on either side.
    EXPECT_EQ(column->indexOf(panel->answeredHeading()), column->indexOf(panel->cards()[3]) - 1);
    EXPECT_EQ(column->indexOf(panel->answeredHeading()), column->indexOf(panel->cards()[2]) + 1);

    // A viewer: no poll button and no marks, a check on the answered; the
    // answered ones cannot be supported; the own support reads "Убрать голос".
    EXPECT_FALSE(panel->createPollButton());
    EXPECT_TRUE(shown<QPushButton>(panel, "broadcast-question-mark").isEmpty());
    EXPECT_EQ(shown<QLabel>(panel, "broadcast-question-answered-mark").size(), 2);
    // The buttons follow the cards: 0 is q1, 1 is q3, which Анна already supports, and 3 and 4 are
    // the answered q2 and q4.
    const QList<QToolButton *> supports = shown<QToolButton>(panel, "broadcast-question-support");
    ASSERT_EQ(supports.size(), 5);
    EXPECT_TRUE(supports[0]->isEnabled());
    EXPECT_EQ(supports[0]->toolTip(), QStringLiteral("Поддержать вопрос"));
    EXPECT_EQ(supports[1]->toolTip(), QStringLiteral("Убрать голос"));
    EXPECT_FALSE(supports[3]->isEnabled());
    EXPECT_FALSE(supports[4]->isEnabled());
    // The author by the name the app knows them by, else the question's own.
    const QList<QLabel *> bylines = shown<QLabel>(panel, "broadcast-question-byline");
    const QString boris = state->chats().userDisplayName(kBoris, QStringLiteral("Борис"));
    // Guards the next check: if the app knew Борис by the very name the question carries, the
    // byline could not tell which of the two was used.
    EXPECT_NE(boris, QStringLiteral("Борис"));
    EXPECT_EQ(bylines[0]->text(), boris + QStringLiteral(" · 👍 4"));
    // The third card is q5, whose author keeps the name sent with the question. Zero votes are
    // written out, not left off.
    EXPECT_EQ(bylines[2]->text(), QStringLiteral("Гость · 👍 0"));

    // Only answered ones: the queue is empty and the list starts with the heading.
    Json answered = fiveQuestions();
    // Erased from the highest index down, so the earlier removals don't shift the later ones: 4, 2
    // and 0 take out q5, q3 and q1 and leave q2 and q4. Starting with 0 would move q3 to index 1.
    answered.erase(4);
    answered.erase(2);
    answered.erase(0);
    Json record{{"id", kBroadcast.toStdString()}, {"chatId", kChannel.toStdString()},
                {"hostId", kEmmaId.toStdString()}, {"status", "live"}, {"questions", answered}};
    // The same broadcast id with fewer questions, applied while the panel is open: the panel has
    // to follow the service without being opened again.
    service().applyBroadcastPayload(record);
    EXPECT_EQ(panel->queueText(), QStringLiteral("Очередь вопросов пуста"));
    EXPECT_EQ(panel->cards().size(), 2);
    QCoreApplication::processEvents();
    QWidget *first = nullptr;
    // Finds the first widget still in use. Layout items without a widget give null and are passed
    // over, and so is a widget marked "gone" that still has its place in the column.
    for (int i = 0; i < column->count() && !first; ++i)
        if (QWidget *w = column->itemAt(i)->widget(); w && !w->property("gone").toBool())
            first = w;
    EXPECT_EQ(first, panel->answeredHeading());

    // It opens at 72 % of the window and is dragged between 45 % and 92 %.
    EXPECT_NEAR(panel->height(), 0.72 * root->height(), 2);
    // Presses near the panel's top left corner and moves by dy; a negative dy pulls upwards and
    // makes the panel taller. The events go straight to the panel, so no other widget can take
    // them.
    const auto drag = [&](int dy) {
        const QPoint from(6, 6);
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            // Qt reports the buttons still held after the event, hence LeftButton for the press
            // and the move and NoButton for the release. The global point is worked out for each
            // event when it is sent, from where the panel is then.
            QMouseEvent event(type, at, panel->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(panel, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, from + QPoint(0, dy), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + QPoint(0, dy), Qt::NoButton);
        QCoreApplication::processEvents();
    };
    // 2000 pixels is more than the window's height, so the drag runs past the limit and the share
    // has to stop there: 0.92 of 800 is 736 pixels, and on the way back 0.45 of 800 is 360. Two
    // pixels are allowed for rounding.
    drag(-2000);
    EXPECT_DOUBLE_EQ(panel->heightShare(), BroadcastQuestionsPanel::kMaxShare);
    EXPECT_NEAR(panel->height(), 0.92 * root->height(), 2);
    drag(2000);
    EXPECT_DOUBLE_EQ(panel->heightShare(), BroadcastQuestionsPanel::kMinShare);
    EXPECT_NEAR(panel->height(), 0.45 * root->height(), 2);
}

TEST_F(BroadcastPanelsTest, AModeratorsQuestionSupportAndMarksSendTheirExactRequests)
{
    // Анна is the host here, which gives her the poll button and the marks the viewer's test found
    // missing.
    live(kAnna, fiveQuestions());
    window();
    BroadcastQuestionsPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->createPollButton());

    // Blanks send nothing and stay in the field.
    type(panel->questionField(), QStringLiteral("   "));
    QTest::mouseClick(static_cast<QToolButton *>(panel->sendButton()), Qt::LeftButton);
    // A request that must not be sent leaves nothing to wait for, so the barrier comes before the
    // check that the list is empty.
    barrier();
    EXPECT_TRUE(sentBy("channel_broadcast:question_submit").empty());
    EXPECT_EQ(panel->questionField()->text(), QStringLiteral("   "));

    type(panel->questionField(), QStringLiteral("  Будут ли субтитры?  "));
    QTest::mouseClick(static_cast<QToolButton *>(panel->sendButton()), Qt::LeftButton);
    // The field empties once the question is accepted, so an empty field is the sign to read the
    // request. The blanks around the text are gone from what was sent.
    ASSERT_TRUE(processEventsUntil([&] { return panel->questionField()->text().isEmpty(); }));
    EXPECT_EQ(sentBy("channel_broadcast:question_submit"),
              (std::vector<Json>{Json{{"broadcastId", "bq1"}, {"text", "Будут ли субтитры?"}}}));

    // The field takes at most 280 characters.
    type(panel->questionField(), QString(300, QLatin1Char('x')));
    // The 300 characters come in as one insertion, which is cut to 280 and not refused as a whole.
    EXPECT_EQ(panel->questionField()->text().size(), 280);
    panel->questionField()->clear();

    // The first button belongs to q1, which has 4 votes and no support from Анна yet.
    QList<QToolButton *> supports = shown<QToolButton>(panel, "broadcast-question-support");
    QTest::mouseClick(supports[0], Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return sentBy("channel_broadcast:question_vote").size() == 1; }));
    EXPECT_EQ(sentBy("channel_broadcast:question_vote")[0], (Json{{"broadcastId", "bq1"}, {"questionId", "q1"}}));

    // The server keeps the asked question: it joins the queue, and the
    // support counts on the one it was given.
    ASSERT_TRUE(processEventsUntil([&] { return shown<QPushButton>(panel, "broadcast-question-mark").size() == 6; }))
        << "the asked question did not come back from the server";
    // The three waiting questions and the one just asked. The wait above counted six marks because
    // a moderator has a mark on answered cards as well.
    EXPECT_EQ(panel->queueText(), QStringLiteral("4 в очереди"));
    // Looks the card up anew on each call, because an update from the server moves cards and a
    // button kept from before may no longer be the right one. Null means the card or a visible
    // mark isn't there, so the waits test it before reading the text. The return type is written
    // out because nullptr and a button pointer would not deduce to one type.
    const auto markOf = [&](const char *questionId) -> QPushButton * {
        for (QWidget *card : shown<QWidget>(panel, "broadcast-question-card"))
            if (card->property("questionId").toString() == QLatin1String(questionId))
                for (QPushButton *mark : card->findChildren<QPushButton *>(QStringLiteral("broadcast-question-mark")))
                    if (mark->isVisible())
                        return mark;
        return nullptr;
    };
    // front() is q1 in the server's order, so its 4 votes have to become 5, now marked as Анна's
    // own.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto &current = service().currentBroadcast();
        return current && !current->questions.empty() && current->questions.front().votes == 5
               && current->questions.front().votedByMe;
    })) << "the support was not counted";

    // "Ответ дан" on a question of the queue, "Вернуть" on an answered one;
    // each card moves once the server has carried it out.
    ASSERT_TRUE(markOf("q1") && markOf("q2"));
    EXPECT_EQ(markOf("q1")->text(), QStringLiteral("Ответ дан"));
    EXPECT_EQ(markOf("q2")->text(), QStringLiteral("Вернуть"));
    EXPECT_TRUE(shown<QLabel>(panel, "broadcast-question-answered-mark").isEmpty());
    QTest::mouseClick(markOf("q1"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return sentBy("channel_broadcast:question_answered").size() == 1; }));
    // The request reaching the server and the card changing are two separate waits. q2 is clicked
    // after q1 has turned, which fixes the order of the two requests compared below.
    ASSERT_TRUE(processEventsUntil([&] { return markOf("q1") && markOf("q1")->text() == QStringLiteral("Вернуть"); }));
    QTest::mouseClick(markOf("q2"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return sentBy("channel_broadcast:question_answered").size() == 2; }));
    ASSERT_TRUE(processEventsUntil([&] { return markOf("q2") && markOf("q2")->text() == QStringLiteral("Ответ дан"); }));
    EXPECT_EQ(sentBy("channel_broadcast:question_answered"),
              (std::vector<Json>{Json{{"broadcastId", "bq1"}, {"questionId", "q1"}, {"answered", true}},
                                 Json{{"broadcastId", "bq1"}, {"questionId", "q2"}, {"answered", false}}}));

    // window() deletes the panel used so far, so `panel` must not be touched from here on. The
    // state keeps the changes, and both sections are filled: q2, q3, q5 and the asked question
    // wait, q1 and q4 are answered.
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{1200, "light"}, std::pair{400, "dark"},
                                       std::pair{1200, "dark"}}) {
        window({width, 820}, QString::fromLatin1(theme));
        ASSERT_TRUE(openPanel());
        shoot(QStringLiteral("broadcast_questions_both_sections_%1_%2").arg(width).arg(QString::fromLatin1(theme)));
    }
}

// The panel opens with its question field: what a viewer types next goes
// into it, with no click into the field, through the window as typing goes.
TEST_F(BroadcastPanelsTest, TheQuestionFieldTakesTheTypingAsThePanelOpens)
{
    live(kEmmaId, fiveQuestions());
    window();
    root->activateWindow();
    // Activation comes from the window system some time after the request, and key presses sent to
    // the window reach a focused widget in an active window, so the test waits before opening the
    // panel.
    ASSERT_TRUE(processEventsUntil([&] { return root->isActiveWindow(); }));
    BroadcastQuestionsPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    // Sent to the window and not to the field. type() would set the focus itself and pass even if
    // the panel had not.
    for (const char key : {'x', 'y', 'z'})
        QTest::keyClick(root->windowHandle(), key);
    settle();
    EXPECT_EQ(panel->questionField()->text(), QStringLiteral("xyz"));
}

TEST_F(BroadcastPanelsTest, ARefusedQuestionKeepsItsTextAndShowsTheServersWords)
{
    live(kEmmaId, Json::array());
    window();
    BroadcastQuestionsPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->cards().isEmpty());
    EXPECT_FALSE(shown<QWidget>(panel, "broadcast-questions-empty").isEmpty());
    EXPECT_EQ(panel->queueText(), QStringLiteral("Очередь вопросов пуста"));
    // From here the server turns this one request down. It is set after the panel has opened and
    // before the question is sent.
    control.post(QStringLiteral("/__test/broadcasts"), Json{{"refuse", "channel_broadcast:question_submit"}});
    type(panel->questionField(), QStringLiteral("Можно громче?"));
    QTest::mouseClick(static_cast<QToolButton *>(panel->sendButton()), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return host->currentSnack() != nullptr; }));
    EXPECT_EQ(host->currentSnack()->text(), QStringLiteral("Сервер отклонил запрос"));
    // An accepted question empties the field; a refused one has to leave it for another try.
    EXPECT_EQ(panel->questionField()->text(), QStringLiteral("Можно громче?"));
}

TEST_F(BroadcastPanelsTest, ThePanelsComposerSendsTheTwoFilledOptionsAndClosesWithTrue)
{
    live(kAnna, Json::array());
    window();
    BroadcastQuestionsPanel *panel = openPanel();
    ASSERT_TRUE(panel && panel->createPollButton());
    QTest::mouseClick(panel->createPollButton(), Qt::LeftButton);
    // The composer opens as a layer above the panel, so it becomes the top content while the panel
    // stays underneath.
    ASSERT_TRUE(processEventsUntil([&] { return topContent<BroadcastPollComposer>() != nullptr; }));
    settle();
    BroadcastPollComposer *composer = topContent<BroadcastPollComposer>();
    type(composer->questionField(), QStringLiteral("  Какой город следующий?  "));
    QTest::mouseClick(static_cast<QPushButton *>(composer->addButton()), Qt::LeftButton);
    // The composer starts with two options, and the click adds the third.
    ASSERT_EQ(composer->optionFields().size(), 3);
    type(composer->optionFields()[0], QStringLiteral("Да"));
    // The empty option is the middle one, so the request shows that blanks are dropped wherever
    // they stand and the rest close up in order.
    type(composer->optionFields()[1], QString());
    type(composer->optionFields()[2], QStringLiteral(" Нет "));
    const QPointer<BroadcastPollComposer> alive(composer);
    QTest::mouseClick(composer->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !sentBy("channel_broadcast:poll_create").empty(); }));
    EXPECT_EQ(sentBy("channel_broadcast:poll_create"),
              (std::vector<Json>{Json{{"broadcastId", "bq1"}, {"question", "Какой город следующий?"},
                                      {"options", Json::array({"Да", "Нет"})}}}));
    // Created: the sheet goes, the panel stays, and the poll is the broadcast's.
    ASSERT_TRUE(processEventsUntil([&] { return topContent<BroadcastQuestionsPanel>() == panel; }));
    ASSERT_TRUE(service().currentBroadcast()->activePoll);
    EXPECT_EQ(service().currentBroadcast()->activePoll->options.size(), 2u);
}

// Runs without a broadcast or a connection: the composer takes its submit function from outside,
// and the test plays the server's part through it.
TEST_F(BroadcastPanelsTest, TheComposerKeepsTwoToEightOptionsAndShowsWhatIsMissing)
{
    window();
    std::vector<ChannelBroadcastPollDraft> drafts;
    // What submit gives back: a text is a refusal to be shown, no value is an acceptance. submit
    // reads it by reference, so the test changes the outcome between two submissions by assigning
    // here.
    std::optional<QString> answer = QStringLiteral("Опрос уже идёт");
    auto submit = [&](ChannelBroadcastPollDraft draft) -> QCoro::Task<std::optional<QString>> {
        drafts.push_back(draft);
        co_return answer;
    };
    // The outer optional tells whether the composer has closed, the inner one is what it returned.
    // It is shared because the detached coroutine may still hold it after the test's own copy is
    // gone.
    auto result = std::make_shared<std::optional<std::optional<bool>>>();
    const auto open = [&] {
        // The arrow makes this reset the optional and keep the shared object; result.reset() would
        // drop the pointer the coroutine is meant to write through.
        result->reset();
        // The lambda captures nothing and takes all it needs as parameters. A coroutine's
        // parameters are copied into its frame, while captures would stay in the lambda object,
        // which is gone at the end of this statement although the coroutine is still waiting.
        spawnDetached([](const QWidget *context, ChannelBroadcastPollComposerState::Submit s,
                         std::shared_ptr<std::optional<std::optional<bool>>> out) -> QCoro::Task<> {
            out->emplace(co_await showBroadcastPollComposer(context, std::move(s)));
        }(root.get(), submit, result));
        EXPECT_TRUE(processEventsUntil([&] { return topContent<BroadcastPollComposer>() != nullptr; }));
        settle();
        return topContent<BroadcastPollComposer>();
    };
    BroadcastPollComposer *composer = open();
    ASSERT_TRUE(composer);
    EXPECT_EQ(root->focusWidget(), composer->questionField());
    // Two options are the least a poll may have, so there is nothing to remove yet.
    EXPECT_TRUE(composer->removeButtons().isEmpty());
    EXPECT_EQ(composer->optionFields()[1]->placeholderText(), QStringLiteral("Вариант 2"));

    // Blanks only in the question: its text, even with the options filled.
    type(composer->questionField(), QStringLiteral("   "));
    type(composer->optionFields()[0], QStringLiteral("Москва"));
    type(composer->optionFields()[1], QStringLiteral("Казань"));
    composer->submit();
    EXPECT_EQ(composer->errorText(), QStringLiteral("Напишите вопрос для зрителей"));
    // One filled option of three.
    type(composer->questionField(), QStringLiteral("Куда едем?"));
    // Now three fields, of which the second is emptied and the third is new and blank. That leaves
    // "Москва" as the single filled option, one short of two.
    composer->addOption();
    type(composer->optionFields()[1], QString());
    composer->submit();
    EXPECT_EQ(composer->errorText(), QStringLiteral("Добавьте минимум два варианта ответа"));
    // Both tries were stopped by the composer's own checks, before submit was called.
    EXPECT_TRUE(drafts.empty());

    // Removing the second of three keeps the first and third, renumbered.
    type(composer->optionFields()[2], QStringLiteral("Сочи"));
    ASSERT_EQ(composer->removeButtons().size(), 3);
    QTest::mouseClick(static_cast<QToolButton *>(composer->removeButtons()[1]), Qt::LeftButton);
    ASSERT_EQ(composer->optionFields().size(), 2);
    // The state and the fields have to agree after the removal: "Сочи" moves from index 2 to 1 and
    // its placeholder changes from "Вариант 3" to "Вариант 2".
    EXPECT_EQ(composer->state().options(), (QStringList{QStringLiteral("Москва"), QStringLiteral("Сочи")}));
    EXPECT_EQ(composer->optionFields()[1]->text(), QStringLiteral("Сочи"));
    EXPECT_EQ(composer->optionFields()[1]->placeholderText(), QStringLiteral("Вариант 2"));
    EXPECT_TRUE(composer->removeButtons().isEmpty());

    // A refusal keeps every field and shows its text.
    composer->submit();
    // submitting() goes back to false once the answer has been handled, so the error text is read
    // after this. The single draft is from this try.
    ASSERT_TRUE(processEventsUntil([&] { return !composer->state().submitting(); }));
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0], (ChannelBroadcastPollDraft{QStringLiteral("Куда едем?"),
                                                    {QStringLiteral("Москва"), QStringLiteral("Сочи")}}));
    EXPECT_EQ(composer->errorText(), QStringLiteral("Опрос уже идёт"));
    EXPECT_EQ(composer->questionField()->text(), QStringLiteral("Куда едем?"));

    // Eight options: no more to add.
    while (composer->state().canAddOption())
        QTest::mouseClick(static_cast<QPushButton *>(composer->addButton()), Qt::LeftButton);
    // Six clicks take the two options left to eight, where the add button is hidden and every
    // option can be removed again.
    EXPECT_EQ(composer->optionFields().size(), 8);
    EXPECT_FALSE(composer->addButton()->isVisibleTo(composer));
    EXPECT_EQ(composer->removeButtons().size(), 8);

    // The close button closes with false and sends nothing.
    QTest::mouseClick(static_cast<QToolButton *>(composer->closeButton()), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return result->has_value(); }));
    // The first star reaches the outer optional, the second the value it holds. A closed sheet
    // gives a present false, which is not the same as an inner optional without a value.
    EXPECT_EQ(**result, std::optional<bool>(false));
    EXPECT_EQ(drafts.size(), 1u);

    // Accepted: closes with true.
    answer.reset();
    composer = open();
    type(composer->questionField(), QStringLiteral("Кофе или чай?"));
    type(composer->optionFields()[0], QStringLiteral("Кофе"));
    type(composer->optionFields()[1], QStringLiteral("Чай"));
    composer->submit();
    ASSERT_TRUE(processEventsUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, std::optional<bool>(true));

    answer = QStringLiteral("Опрос уже идёт");
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{1200, "light"}, std::pair{400, "dark"},
                                       std::pair{1200, "dark"}}) {
        window({width, 860}, QString::fromLatin1(theme));
        composer = open();
        ASSERT_TRUE(composer);
        while (composer->state().canAddOption())
            composer->addOption();
        const QStringList cities{QStringLiteral("Москва"), QStringLiteral("Казань"), QStringLiteral("Сочи"),
                                 QStringLiteral("Калининград")};
        // Four of the eight fields are filled, so the picture shows both texts and placeholders.
        // The blank question then makes submit() stop at its error with the sheet still open.
        for (int i = 0; i < cities.size(); ++i)
            type(composer->optionFields()[i], cities[i]);
        type(composer->questionField(), QStringLiteral("   "));
        composer->submit();
        shoot(QStringLiteral("broadcast_poll_composer_eight_options_error_%1_%2").arg(width).arg(QString::fromLatin1(theme)));
    }
}

// A poll with as many options as there are votes, at most three since there are three texts. The
// ids count from zero, and o1 is the one marked as voted by the user: poll({3, 1, 0}, false) is an
// open poll with 3 votes on o0 and 1 on o1.
ChannelBroadcastPoll poll(std::vector<qint64> votes, bool closed)
{
    ChannelBroadcastPoll p{.id = QStringLiteral("p1"), .question = QStringLiteral("Какой формат следующего эфира?")};
    const QStringList texts{QStringLiteral("Интервью"), QStringLiteral("Разбор вопросов"), QStringLiteral("Демо")};
    for (std::size_t i = 0; i < votes.size(); ++i)
        p.options.push_back({.id = QStringLiteral("o%1").arg(i), .text = texts[int(i)], .votes = votes[i],
                             .votedByMe = i == 1});
    p.closed = closed;
    return p;
}

TEST_F(BroadcastPanelsTest, APollCardVotesOnlyWhileOpenAndShowsEmptyBarsWithoutVotes)
{
    window();
    QStringList votes;
    int closes = 0;
    // The second argument makes the viewer a moderator, which brings the close button. The card
    // stands directly in the window with a set width, as no layout sizes it.
    auto *card = new BroadcastPollCard(poll({0, 0, 0}, false), true,
                                       {.vote = [&](QString id) { votes << id; }, .close = [&] { ++closes; }},
                                       root.get());
    card->setFixedWidth(320);
    card->move(12, 10);
    card->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(card->optionRows().size(), 3);
    for (QWidget *row : card->optionRows()) {
        // With no votes the total is zero, and the share has to be a plain 0 and not the result of
        // a division by it.
        EXPECT_EQ(row->property("share").toDouble(), 0.0);
    }
    EXPECT_EQ(card->footerText(), QStringLiteral("Голосов: 0"));
    EXPECT_TRUE(card->closeButton()->isVisibleTo(card));
    QTest::mouseClick(card->optionRows()[2], Qt::LeftButton);
    // The callback gets the option's id, and the third row is "o2".
    EXPECT_EQ(votes, QStringList{QStringLiteral("o2")});
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    saveScreenshot(root.get(), QStringLiteral("broadcast_poll_card_open_400_light"));

    card->setPoll(poll({3, 1, 0}, false), false);
    QCoreApplication::processEvents();
    // The poll is still open, but the second argument is now false, so the close button goes with
    // the role.
    EXPECT_FALSE(card->closeButton()->isVisibleTo(card));
    // The shares are of the total: 3 of 4 is 0.75 and 1 of 4 is 0.25.
    EXPECT_DOUBLE_EQ(card->optionRows()[0]->property("share").toDouble(), 0.75);
    EXPECT_DOUBLE_EQ(card->optionRows()[1]->property("share").toDouble(), 0.25);

    // Closed: no close button for the moderator, rows ignore presses.
    card->setPoll(poll({3, 1, 1}, true), true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(card->closeButton()->isVisibleTo(card));
    // 3 + 1 + 1 votes; a closed poll words its footer differently from an open one.
    EXPECT_EQ(card->footerText(), QStringLiteral("Опрос завершён · 5"));
    for (QWidget *row : card->optionRows())
        QTest::mouseClick(row, Qt::LeftButton);
    // Still the one vote from the open card, so the three clicks on the closed one added nothing.
    EXPECT_EQ(votes.size(), 1);
    saveScreenshot(root.get(), QStringLiteral("broadcast_poll_card_closed_400_light"));
    // The arguments are the votes and the total. A zero total gives 0 even with votes to divide,
    // and no votes of 4 is 0 as well.
    EXPECT_EQ(broadcastPollShare(5, 0), 0.0);
    EXPECT_EQ(broadcastPollShare(0, 4), 0.0);
}

} // namespace
} // namespace velmina::testing
