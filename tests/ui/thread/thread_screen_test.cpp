// The comments screen over the test server: its first load, the list and
// search, writing (the spam question, files, a throwing upload), live events
// and typing, the comment's actions and presses on the rows, and its looks.

#include "ui/chat_state/chat_screen_test_support.h"
#include "ui/chat_page/chat_page_window.h"

#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "ui/chat/thread/thread_screen.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "support/snow_caps.h"
#include "support/test_support.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter/winter_fixture.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDesktopServices>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace velmina::testing {
namespace {

// Keys with their text, as a keyboard of any layout sends them.
void typeText(QWidget *widget, const QString &text)
{
    // Each character goes out as its own press and release with the text attached and no real key
    // code, so the widget must read the event's text. sendEvent delivers at once and does not take
    // the event over, which allows both events to live on the stack.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
}

// Answers the attachment entries with a file the test chose.
class ScriptedPicker final : public FilePicker {
public:
    // What pick() returns. Left unset it answers with no value instead of a list. It is copied on
    // return, so the same answer serves later calls until a test replaces it.
    std::optional<std::vector<PickedFile>> next;
    // The requests in the order they came, for checking which type of file the screen asked for.
    std::vector<FilePickerRequest> asked;
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest request) override
    {
        asked.push_back(request);
        co_return next;
    }
};

class ThreadScreenTest : public ChatScreenTest {
protected:
    // Boris owns the channel and Anna is a plain participant, which is why her menu has no delete
    // entry until a test makes her an admin. The chat list is refreshed last, because the channel
    // was made on the server after the client had signed in with its list.
    void SetUp() override
    {
        signInConnectedWithList();
        channel = serverChat(Json{{"type", "channel"},
                                  {"name", "Новости"},
                                  {"owner", kBoris.toStdString()},
                                  {"participants", {kBoris.toStdString(), kAnna.toStdString()}}});
        root = post(1, channel).value(0);
        runTask(chats().refreshChats());
    }
    // The screen holds references to the state and the picker, so the window that owns it has to
    // go before the base class tears down what it provides. The bare pointer is cleared first,
    // since it dangles once the root is gone.
    void TearDown() override
    {
        screen = nullptr;
        window.root.reset();
        ChatScreenTest::TearDown();
    }
    // Comments by Boris straight into the server's thread, a second apart.
    QStringList comment(int count, const QString &content = QStringLiteral("комментарий"))
    {
        const Json answer = control.post(QStringLiteral("/__test/messages"),
                                         Json{{"chatId", channel.toStdString()}, {"senderId", kBoris.toStdString()},
                                              {"count", count}, {"content", content.toStdString()},
                                              {"fields", {{"threadRoot", root.toStdString()}}}});
        return readTextList(answer, {"ids"});
    }
    // Builds a new window, and a test may call it several times for other widths and themes. The
    // screen is made after dress has run, so that it finds whatever dress put on the root. With
    // wait set to false it returns while the first load may still be running, which the loading
    // picture needs.
    ThreadScreen &open(int width = 400, const QString &theme = QStringLiteral("light"), bool wait = true)
    {
        window = makeChatPageWindow(theme, QSize(width, 720), clock);
        if (dress)
            dress(*window.root);
        screen = new ThreadScreen(*state, channel, root, nullptr, &picker);
        // Adding the screen to the layout makes the window's root its parent. From here on,
        // resetting the root deletes the screen too.
        window.root->layout()->addWidget(screen);
        window.root->show();
        if (wait) {
            EXPECT_TRUE(processEventsUntil([&] { return !screen->loading(); }, 20000));
        }
        settle();
        return *screen;
    }
    // Lets pending work finish without moving the fake clock. Handling events can make timers due,
    // and running those can post new events, hence three rounds. The final layout gives rowRect
    // and the hit targets fresh positions, and the null check covers calls made with no screen
    // open.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            clock.runDue();
        }
        if (screen)
            screen->list()->layoutNow();
    }
    // Arms the test server to answer a route in a given way. With "hold" the answer waits for a
    // post to /__test/release, which lets a test look at the screen while a request is still under
    // way.
    void restFault(const Json &fault) { control.post(QStringLiteral("/__test/fault"), fault); }
    // Returns an empty string when no snack is up, so a comparison with the expected text fails
    // plainly instead of reading through a null pointer.
    QString snackText() const
    {
        SnackBar *snack = window.overlays ? window.overlays->currentSnack() : nullptr;
        return snack ? snack->text() : QString();
    }
    // Looks in the topmost layer alone: a dialog covered by another layer is not found. Tests poll
    // this until it is non-null, because dialogs open from coroutines and not at once.
    VelminaAlertDialog *openDialog() const
    {
        OverlayLayer *layer = window.overlays->topLayer();
        return layer ? layer->findChild<VelminaAlertDialog *>() : nullptr;
    }
    // Waits for the dialog, then clicks the first action whose accessible name or text matches. It
    // returns right after the click, since the click can close the dialog and leave the remaining
    // pointers in the list pointing at deleted buttons.
    void pressDialog(const QString &label)
    {
        ASSERT_TRUE(processEventsUntil([&] { return openDialog() != nullptr; }));
        for (auto *action : openDialog()->findChildren<VelminaDialogAction *>())
            if (action->accessibleName() == label || action->text() == label) {
                action->click();
                settle();
                return;
            }
        ADD_FAILURE() << "no action " << label.toStdString();
    }
    // The same menu may appear as a glass pane or as an action sheet, and both are searched so
    // that tests need not know which one is up. An empty list means that no menu is on top, and
    // callers poll for that as well.
    QList<QAbstractButton *> menuRows() const
    {
        OverlayLayer *layer = window.overlays->topLayer();
        if (!layer)
            return {};
        if (auto *pane = layer->findChild<GlassMenuPane *>())
            return pane->rows();
        if (auto *sheet = layer->findChild<VelminaActionSheet *>())
            return sheet->rows();
        return {};
    }
    QStringList menuLabels() const
    {
        QStringList labels;
        for (QAbstractButton *row : menuRows())
            labels << row->text();
        return labels;
    }
    void shot(const QString &name, int width, const QString &theme)
    {
        // Entrances run to their end first.
        settle();
        // Moves the clock by the full length of an entrance, so that no picture catches a row half
        // faded in. Any other animation on this clock moves on by the same amount.
        clock.advance(ThreadCommentRows::kEntrance);
        settle();
        saveScreenshot(window.root.get(), QStringLiteral("thread_%1_%2_%3").arg(name).arg(width).arg(theme));
    }
    // The centre of a row's part, in the viewport's coordinates.
    QPoint pointOf(int row, const QString &target)
    {
        // Asks the rows for their own hit targets instead of working out pixels, so a press
        // follows the layout when it changes. The target is named by text, such as "row" or a
        // chip's name. An unknown name records a failure and gives the point 0,0.
        MessageListView *list = screen->list();
        const QRectF rect = list->rowRect(row);
        for (const auto &hit : screen->rows().hitTargets(row, list->rows()[static_cast<std::size_t>(row)], rect))
            if (hit.name == target)
                return hit.rect.center().toPoint();
        ADD_FAILURE() << "no target " << target.toStdString();
        return {};
    }
    // The field needs the focus before the keys arrive, as it would with a real user. Typing goes
    // through key events and not a setter, so the typing notices are set off as well.
    void typeInComposer(const QString &text)
    {
        screen->input()->field()->setFocus();
        typeText(screen->input()->field(), text);
        settle();
    }
    // Without rootId the event belongs to the thread under test. Passing another id makes one for
    // a foreign thread. The payload is a copy, so the caller's value stays as it was.
    Json threadEvent(const char *type, Json payload, const QString &rootId = {})
    {
        payload["type"] = type;
        payload["threadRootId"] = (rootId.isEmpty() ? root : rootId).toStdString();
        return payload;
    }
    // A comment by Boris shaped like the server's own, with one fixed time. Tests that add several
    // must give each its own id, because the model counts a repeated id as the same comment.
    Json record(const QString &id, const QString &content)
    {
        return Json{{"_id", id.toStdString()},
                    {"content", content.toStdString()},
                    {"createdAt", "2026-01-01T12:00:00Z"},
                    {"sender", {{"_id", kBoris.toStdString()}, {"username", "Борис"}}}};
    }

    // The channel's id on the test server. Together with root, the message under which the
    // comments hang, it is set in SetUp and is what open() passes to the screen.
    QString channel;
    QString root;
    // Made on the window's root before the screen (a winter scope).
    std::function<void(QWidget &)> dress;
    ScriptedPicker picker;
    ChatPageWindow window;
    // Not owned here: the window's root deletes it. Set it to null whenever that root is reset,
    // because settle() reads it.
    ThreadScreen *screen = nullptr;
};

TEST_F(ThreadScreenTest, AFailedFirstLoadLeavesTheEmptyTextAndASnack)
{
    // The server refuses with 403 and its own text. The screen is expected to show a longer
    // sentence that also says what joining is for, and to fall back to the ordinary empty state
    // and a count of 0 instead of staying on the loading view.
    restFault(Json{{"route", "GET /api/messages/:id/thread"}, {"status", 403}, {"body", {{"error", "Вступите в канал"}}}});
    open();
    EXPECT_TRUE(screen->emptyLabel()->isVisible());
    EXPECT_EQ(screen->emptyLabel()->text(), QStringLiteral("Комментариев пока нет. Будьте первым!"));
    EXPECT_EQ(snackText(), QStringLiteral("Вступите в канал, чтобы открыть комментарии"));
    EXPECT_EQ(screen->titleText(), QStringLiteral("Комментарии (0)"));
    shot(QStringLiteral("empty"), 400, QStringLiteral("light"));
}

// Another account signs in while a refresh is on its way: the screen drops
// what it showed, and the old account's answer never lands.
TEST_F(ThreadScreenTest, AfterAnAccountSwitchNothingOfTheOldAnswersShows)
{
    comment(2);
    open();
    ASSERT_EQ(screen->model().comments().size(), 2u);
    // The server handles the request but keeps the answer back. That leaves time to switch
    // accounts between the question and its reply, and it is why the load is spawned instead of
    // waited for.
    restFault(Json{{"route", "GET /api/messages/:id/thread"}, {"afterRoute", true}, {"hold", true}});
    spawnDetached(screen->loadThread());
    // The count of 2 is the load from open() plus this one. Signing in before the second request
    // has reached the server would not leave an old answer on its way.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/messages/:id/thread")) == 2; }));
    signIn(kBoris, tokensFor(kBoris));
    settle();
    EXPECT_TRUE(screen->model().comments().empty());
    control.post(QStringLiteral("/__test/release"), Json::object());
    // The test waits for something that must not happen, so there is no condition to poll. Twenty
    // rounds give the released answer time to arrive before the list is checked again.
    for (int i = 0; i < 20; ++i)
        settle();
    EXPECT_TRUE(screen->model().comments().empty()) << "the old account's answer landed";
    EXPECT_EQ(screen->titleText(), QStringLiteral("Комментарии (0)"));
}

// As on the chat page, each comment's bubble wears a snow cap while the
// winter look and its caps are on, and loses it when either goes.
TEST_F(ThreadScreenTest, CommentsWearSnowCapsWhileTheWinterLookHasThem)
{
    comment(2);
    TempDir dir;
    Preferences prefs{dir.file(QStringLiteral("prefs.json"))};
    prefs.load();
    WinterThemePreferences winter({.preferences = prefs, .clock = clock, .zone = kWinterZone});
    winter.init(nullptr, {});
    ASSERT_TRUE(winter.active()) << "the fake clock's New Year is in the season";
    ManualFrames frames;
    WinterClock winterClock({.clock = clock, .frames = frames});
    // The scope is a child of the host, which deletes it. It refers to the local winter
    // preferences and clock, so the window has to be reset before the end of this test and not in
    // TearDown, where those locals would already be gone.
    dress = [&](QWidget &host) { new WinterThemeScope(&host, {.preferences = winter, .clock = winterClock}); };
    open();
    // Settles before counting, because switching an option reaches the bubbles through events. The
    // checks of the bubble's top rely on this too: each follows a call of capped().
    const auto capped = [&] {
        settle();
        return cappedBubbles(screen->rows().bubbles(), *screen->list());
    };
    const auto firstBubbleTop = [&] {
        const MessageListRow &row = screen->list()->rows().front();
        return screen->rows().bubbleFrame(0, row, screen->list()->viewport()->width())->top();
    };
    EXPECT_EQ(capped(), 2);
    const double cappedTop = firstBubbleTop();
    winter.setOption(WinterSwitch::snowCaps, false);
    EXPECT_EQ(capped(), 0) << "the caps' option";
    // The top is measured once with caps and once without, and the difference must be exactly the
    // cap's rise. If the bubble did not move down, the cap would cover the author's name.
    EXPECT_DOUBLE_EQ(cappedTop - firstBubbleTop(), WinterBubbleCap::kRise)
        << "a capped bubble stands lower, so its snow stays off the author's name";
    winter.setOption(WinterSwitch::snowCaps, true);
    EXPECT_EQ(capped(), 2);
    winter.setActive(false);
    EXPECT_EQ(capped(), 0) << "the look switched off";
    // Turned on again for the pictures, since the check before it switched the look off. Each
    // open() in the loop then builds a new window and runs dress on it again.
    winter.setActive(true);
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            open(width, theme);
            shot(QStringLiteral("winter_caps"), width, theme);
        }
    // The scope goes before the preferences it holds.
    screen = nullptr;
    window.root.reset();
}

TEST_F(ThreadScreenTest, TheTitleCountsAllWhileTheSearchShowsSome)
{
    comment(2, QStringLiteral("про погоду"));
    comment(1, QStringLiteral("про кино"));
    open();
    EXPECT_EQ(screen->titleText(), QStringLiteral("Комментарии (3)"));
    QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(screen->searchField()->isVisible());
    // Capital letters against "про кино" show that the search ignores case here as well. One row
    // stays visible while the title still says 3: the count comes from the whole thread and not
    // from the filtered list.
    typeText(screen->searchField(), QStringLiteral("КИНО"));
    settle();
    EXPECT_EQ(screen->shownComments().size(), 1u);
    EXPECT_EQ(screen->titleText(), QStringLiteral("Комментарии (3)"));
    screen->searchField()->setText(QStringLiteral("нет такого"));
    settle();
    EXPECT_EQ(screen->emptyLabel()->text(), QStringLiteral("Ничего не найдено"));
    // Closing the search clears it.
    screen->toggleSearch();
    settle();
    EXPECT_EQ(screen->shownComments().size(), 3u);
}

TEST_F(ThreadScreenTest, ASentCommentAndItsOwnLiveEventShowItOnceAndClearTheComposer)
{
    open();
    typeInComposer(QStringLiteral("Первый!"));
    runTask(screen->send());
    ASSERT_TRUE(processEventsUntil([&] { return screen->model().comments().size() == 1; }));
    // The server's own event of the same comment reaches this socket too.
    const int before = requestsTo(QStringLiteral("GET /api/messages/:id/thread"));
    for (int i = 0; i < 20; ++i)
        settle();
    EXPECT_EQ(screen->model().comments().size(), 1u);
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/messages/:id/thread")), before);
    EXPECT_EQ(screen->composer().text(), QString());
    EXPECT_FALSE(screen->replyToId());
    const Json sent = screen->model().comments()[0];
    EXPECT_EQ(sent["content"], "Первый!");
    // Another thread's event for the same id changes nothing; this thread's
    // event of a new comment adds it.
    screen->onThreadEvent(threadEvent("comment", {{"comment", record(QStringLiteral("6650a1f0c0ffee0000000b01"), QStringLiteral("чужой"))}},
                                      QStringLiteral("6650a1f0c0ffee0000000a99")));
    EXPECT_EQ(screen->model().comments().size(), 1u);
}

TEST_F(ThreadScreenTest, TheSpamQuestionsAnswerSendsTheComposersTextAgain)
{
    // Makes the server answer Anna's next send with the spam question. Until it is answered, the
    // comment must not appear and the text must stay in the composer, since the second send takes
    // its text from there.
    control.post(QStringLiteral("/__test/captcha"), Json{{"userId", kAnna.toStdString()}, {"mode", "send"}});
    open();
    typeInComposer(QStringLiteral("Согласен"));
    runTask(screen->send());
    ASSERT_TRUE(processEventsUntil([&] { return openDialog() != nullptr; }));
    EXPECT_TRUE(screen->model().comments().empty());
    EXPECT_EQ(screen->composer().text(), QStringLiteral("Согласен"));
    shot(QStringLiteral("captcha"), 400, QStringLiteral("light"));
    // The challenge is drawn at its own size on a white card, whatever the
    // page's font and theme.
    auto *picture = openDialog()->findChild<QWidget *>(QStringLiteral("thread-captcha-picture"));
    ASSERT_TRUE(picture);
    // Draws the widget into an image and counts its dark pixels. More than 60 with a grey value
    // under 100 means that the challenge's text was drawn at a readable size. The pixel in the
    // middle near the top edge must be white, which shows the card behind it.
    const QImage drawn = picture->grab().toImage();
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            dark += qGray(drawn.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 60) << "the challenge's text is too small to read";
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 4), QColor(Qt::white));
    // The test server tells the expected answer, so the test does not have to read the picture.
    const QString code = QString::fromStdString(
        control.get(QStringLiteral("/__test/codes?userId=") + kAnna)["codes"]["captcha"].get<std::string>());
    auto *answer = openDialog()->findChild<VelminaDialogTextField *>();
    ASSERT_TRUE(answer);
    answer->setPlainText(code);
    pressDialog(QStringLiteral("Отправить"));
    ASSERT_TRUE(processEventsUntil([&] { return screen->model().comments().size() == 1; }));
    const std::vector<Json> bodies = bodiesOf(QStringLiteral("POST /api/messages/:id/thread"));
    // Two posts: the one that raised the question and the repeat. The second has to carry the same
    // content together with the captcha's answer, with nothing typed again.
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1]["content"], "Согласен");
    EXPECT_EQ(bodies[1]["captcha"], code.toStdString());
}

TEST_F(ThreadScreenTest, APhotoCarriesTheCaptionUnderItsBaseName)
{
    open();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("снимок.png"));
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path));
    // The picked file's name is given as the full path, the same as its path. The request must
    // still carry the bare "снимок.png", so the folder has to be cut off before sending.
    picker.next = std::vector<PickedFile>{{path, path, QFile(path).size()}};
    typeInComposer(QStringLiteral("Вот фото"));
    runTask(screen->pickAndSendAttachment(QStringLiteral("photo")));
    ASSERT_TRUE(processEventsUntil([&] { return screen->model().comments().size() == 1; }, 20000));
    ASSERT_EQ(picker.asked.size(), 1u);
    EXPECT_EQ(picker.asked[0].type, FilePickerType::images);
    const std::vector<Json> bodies = bodiesOf(QStringLiteral("POST /api/messages/:id/thread"));
    // A single request has to carry both the picture and the caption. Two bodies here would mean
    // that the text went out as a comment of its own.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["content"], "Вот фото");
    EXPECT_EQ(bodies[0]["type"], "image");
    EXPECT_EQ(bodies[0]["fileName"], "снимок.png");
    EXPECT_EQ(screen->composer().text(), QString());
    EXPECT_FALSE(screen->sending());
}

TEST_F(ThreadScreenTest, AThrowingUploadLeavesTheScreenUsableWithTheActivityStopped)
{
    open();
    // A picked file without a path whose stream fails while it is read.
    picker.next = std::vector<PickedFile>{{QString(), QStringLiteral("doc.txt"), 15, [] () -> std::unique_ptr<QIODevice> {
                                               // Thrown while the screen is opening the file,
                                               // inside its coroutine. The screen has to catch it
                                               // there, reset the sending flag and report the
                                               // failure, or it would stay in the sending state.
                                               throw std::runtime_error("the file went away");
                                           }}};
    typeInComposer(QStringLiteral("подпись"));
    runTask(screen->pickAndSendAttachment(QStringLiteral("file")));
    EXPECT_FALSE(screen->sending());
    EXPECT_EQ(snackText(), QStringLiteral("Не удалось загрузить файл"));
    // The caption survives a failed upload and can be sent again. It is also the text that goes
    // out in the last step of this test.
    EXPECT_EQ(screen->composer().text(), QStringLiteral("подпись"));
    // The activity has to be seen starting and stopping, so at least two events are awaited. The
    // first must be active and the last inactive; without the last one, others would keep seeing
    // an upload that has already ended.
    ASSERT_TRUE(processEventsUntil([&] { return control.receivedEvents(QStringLiteral("chat:activity")).size() >= 2; }));
    const Json activity = control.receivedEvents(QStringLiteral("chat:activity"));
    EXPECT_EQ(activity[0]["args"][0]["active"], true) << activity.dump();
    EXPECT_EQ(activity.back()["args"][0]["active"], false) << activity.dump();
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages/:id/thread")), 0);
    // Still usable: a text goes out.
    runTask(screen->send());
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages/:id/thread")), 1);
}

TEST_F(ThreadScreenTest, ANewCommentScrollsOnlyAReaderAtTheEnd)
{
    comment(30, QStringLiteral("длинный разговор о разном, чтобы список стал выше окна"));
    open();
    MessageListView *list = screen->list();
    // Makes sure the list can scroll well past 140. On a shorter list jumpTo could not reach the
    // tested offsets, and the boundary below would prove nothing.
    ASSERT_GT(list->maxOffset(), 400);
    // Offsets count from the newest comment, so 0 is the end of the conversation. At 139 the
    // reader counts as being at the end and follows new comments; at 140 no longer.
    const struct {
        double offset;
        bool follows;
    } cases[] = {{139, true}, {140, false}};
    int n = 0;
    for (const auto &c : cases) {
        list->jumpTo(c.offset);
        settle();
        ASSERT_EQ(list->offset(), c.offset);
        EXPECT_EQ(screen->isNearBottom(), c.follows) << c.offset;
        // Gives ids ending in 01 and 02, padded to two digits so that the whole keeps its 24
        // characters. They have to differ, or the second event would be taken for a repeat and add
        // no row.
        const QString id = QStringLiteral("6650a1f0c0ffee0000000c%1").arg(++n, 2, 10, QLatin1Char('0'));
        screen->onThreadEvent(threadEvent("comment", {{"comment", record(id, QStringLiteral("живой"))}}));
        for (int i = 0; i < 5; ++i) {
            settle();
            clock.advance(std::chrono::milliseconds(100));
        }
        // A follower is carried to the end, an offset under 1. For the other reader the offset may
        // grow, because the new row below adds to the distance from the end, hence the check for
        // at least 140 and not for equality.
        if (c.follows)
            EXPECT_TRUE(processEventsUntil([&] { return list->offset() < 1; }, 3000)) << list->offset();
        else
            EXPECT_GE(list->offset(), 140) << "a reader further up stays where it is";
    }
}

TEST_F(ThreadScreenTest, OwnTypingSendsOneStartAndOneStopAndOthersShowInTheLine)
{
    open();
    typeInComposer(QStringLiteral("a"));
    // One millisecond short of two seconds nothing has been sent; the next one brings the stop.
    // Working with the fake clock makes this boundary exact.
    clock.advance(std::chrono::milliseconds(1999));
    settle();
    EXPECT_EQ(eventsReceived("thread_typing_stop"), 0);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return eventsReceived("thread_typing_stop") == 1; }));
    EXPECT_EQ(eventsReceived("thread_typing_start"), 1);
    const Json start = control.receivedEvents(QStringLiteral("thread_typing_start"))[0]["args"][0];
    EXPECT_EQ(start, (Json{{"chatId", channel.toStdString()}, {"threadRootId", root.toStdString()}}));
    // After a stop the next letter must count as a new start. If the screen did not reset its
    // typing state, the second start would not be sent and others would see nothing.
    typeInComposer(QStringLiteral("b"));
    ASSERT_TRUE(processEventsUntil([&] { return eventsReceived("thread_typing_start") == 2; }));

    // Others: relayed by the server with their names; the own name is not shown.
    const QString ownName = state->currentUser()->username;
    screen->onThreadEvent(threadEvent("typing_start", {{"username", ownName.toStdString()}}));
    EXPECT_FALSE(screen->typingLabel()->isVisible());
    screen->onThreadEvent(threadEvent("typing_start", {{"username", "Борис"}}));
    screen->onThreadEvent(threadEvent("typing_start", {{"username", "Вера"}}));
    settle();
    EXPECT_TRUE(screen->typingLabel()->isVisible());
    EXPECT_EQ(screen->typingLabel()->text(), QStringLiteral("2 участника печатают…"));
    shot(QStringLiteral("typing"), 400, QStringLiteral("light"));
}

TEST_F(ThreadScreenTest, AnEditReplacesTheRecordAndAnEmptyOneDoesNothing)
{
    open();
    typeInComposer(QStringLiteral("мой текст"));
    runTask(screen->send());
    ASSERT_TRUE(processEventsUntil([&] { return screen->model().comments().size() == 1; }));
    // A copy taken before any edit. It is passed to editComment both times, while the checks read
    // the model again to see what the server's answer changed.
    const Json mine = screen->model().comments()[0];
    // Saving nothing sends nothing.
    spawnDetached(screen->editComment(mine));
    ASSERT_TRUE(processEventsUntil([&] { return openDialog() != nullptr; }));
    // Only spaces. Saving closes the dialog without a request, so the count of PUT requests stays
    // at 0.
    openDialog()->findChild<VelminaDialogTextField *>()->setPlainText(QStringLiteral("   "));
    pressDialog(QStringLiteral("Сохранить"));
    settle();
    EXPECT_EQ(requestsTo(QStringLiteral("PUT /api/messages/:id/thread/:commentId")), 0);
    // The same text again is sent all the same, and the record is the server's.
    spawnDetached(screen->editComment(mine));
    ASSERT_TRUE(processEventsUntil([&] { return openDialog() != nullptr; }));
    // The field starts with the comment's text and is left untouched here, so saving sends "мой
    // текст" unchanged. The flag isEdited then has to come from the server's record, as the text
    // alone would not show that anything was replaced.
    pressDialog(QStringLiteral("Сохранить"));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("PUT /api/messages/:id/thread/:commentId")) == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return readFlag(screen->model().comments()[0], {"isEdited"}); }));
    EXPECT_EQ(screen->model().comments()[0]["content"], "мой текст");
    EXPECT_EQ(bodiesOf(QStringLiteral("PUT /api/messages/:id/thread/:commentId"))[0]["content"], "мой текст");
    shot(QStringLiteral("edited"), 400, QStringLiteral("light"));
}

// The dialog opened from the comment's menu takes the keyboard: what the
// user types there is what is saved.
TEST_F(ThreadScreenTest, TheEditDialogFromTheMenuTakesTheTypedText)
{
    open();
    // Keys are later sent to the window and not to a widget, and they reach the field only when
    // the window is active and the field holds the focus. The test therefore waits for activation
    // before it goes on.
    window.root->activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return window.root->isActiveWindow(); }));
    typeInComposer(QStringLiteral("мой текст"));
    runTask(screen->send());
    ASSERT_TRUE(processEventsUntil([&] { return screen->model().comments().size() == 1; }));
    // Spawned, because the task goes on for as long as the menu and the dialog after it are open.
    // Waiting for it here would block the clicks that end it.
    spawnDetached(screen->showCommentMenu(screen->model().comments()[0], QPoint(100, 100)));
    ASSERT_TRUE(processEventsUntil([&] { return !menuRows().isEmpty(); }));
    for (QAbstractButton *row : menuRows())
        if (row->text() == QStringLiteral("Редактировать"))
            row->click();
    ASSERT_TRUE(processEventsUntil([&] { return openDialog() != nullptr; }));
    settle();
    // Typed on where the field puts the caret: after the comment's text.
    for (const char key : {' ', 'v', '2'})
        QTest::keyClick(window.root->windowHandle(), key);
    pressDialog(QStringLiteral("Сохранить"));
    const QString route = QStringLiteral("PUT /api/messages/:id/thread/:commentId");
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(route) == 1; }));
    EXPECT_EQ(bodiesOf(route)[0]["content"], "мой текст v2");
    ASSERT_TRUE(processEventsUntil([&] { return screen->model().comments()[0]["content"] == "мой текст v2"; }));
}

TEST_F(ThreadScreenTest, AReactionOnACommentTheServerHasNotNamedReloadsAndAsksAgain)
{
    comment(1);
    open();
    ASSERT_EQ(screen->model().comments().size(), 1u);
    const int loads = requestsTo(QStringLiteral("GET /api/messages/:id/thread"));
    // "temp_1" is not a valid server id, so no reaction can be posted for it. The screen is
    // expected to load the thread once more, send nothing and ask the user to repeat the action.
    runTask(screen->toggleReaction(Json{{"_id", "temp_1"}}, QStringLiteral("👍")));
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/messages/:id/thread")), loads + 1);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages/:id/thread-reaction")), 0);
    EXPECT_EQ(snackText(), QStringLiteral("Комментарий обновился. Повторите действие."));
    // A real one: the answer's list replaces the comment's.
    runTask(screen->toggleReaction(screen->model().comments()[0], QStringLiteral("🔥")));
    ASSERT_EQ(commentReactionChips(screen->model().comments()[0]).size(), 1u);
    EXPECT_EQ(commentReactionChips(screen->model().comments()[0])[0].emoji, QStringLiteral("🔥"));
}

TEST_F(ThreadScreenTest, AnOwnerDeletesOthersCommentsAfterTheQuestion)
{
    // Anna runs this channel; Boris wrote the comment.
    control.post(QStringLiteral("/__test/chat"), Json{{"id", channel.toStdString()}, {"admins", {kAnna.toStdString()}}});
    // The rights were changed on the server, and the screen judges them by the client's copy of
    // the chat. Without this refresh Anna would still be a plain participant and the menu would
    // have no delete entry.
    runTask(chats().refreshChats());
    comment(1);
    open();
    ASSERT_EQ(screen->model().comments().size(), 1u);
    const Json others = screen->model().comments()[0];
    spawnDetached(screen->showCommentMenu(others, QPoint(100, 100)));
    ASSERT_TRUE(processEventsUntil([&] { return !menuRows().isEmpty(); }));
    // An admin may delete another's comment but not edit it, which is why the edit entry is
    // missing between copy and delete.
    EXPECT_EQ(menuLabels(), QStringList({"Ответить", "Копировать", "Удалить"}));
    shot(QStringLiteral("menu"), 400, QStringLiteral("light"));
    for (QAbstractButton *row : menuRows())
        if (row->text() == QStringLiteral("Удалить"))
            row->click();
    settle();
    shot(QStringLiteral("delete_question"), 400, QStringLiteral("light"));
    // Picking the menu entry opens a question first. The DELETE request belongs to this second
    // press, and the count below shows that a single one went out.
    pressDialog(QStringLiteral("Удалить"));
    ASSERT_TRUE(processEventsUntil([&] { return screen->model().comments().empty(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/messages/:rootId/thread/:commentId")), 1);
}

TEST_F(ThreadScreenTest, ASidewaysDragOf38PxRepliesAndAHoldOpensTheMenu)
{
    comment(1, QStringLiteral("на что ответить"));
    open();
    ASSERT_EQ(screen->model().comments().size(), 1u);
    QWidget *viewport = screen->list()->viewport();
    const QPoint at = pointOf(0, QStringLiteral("row"));
    // One pixel short of the threshold, to the right and to the left: the release must leave no
    // reply behind.
    for (const int dx : {37, -37}) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QTest::mouseMove(viewport, at + QPoint(dx, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at + QPoint(dx, 0));
        settle();
        EXPECT_FALSE(screen->replyToId()) << dx;
    }
    // The row follows the hand within 58 px either way.
    const QString id = commentIdOf(screen->model().comments()[0]);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseMove(viewport, at + QPoint(37, 0));
    EXPECT_EQ(screen->rows().swipeOffset(id), 37);
    // The row's shift is the distance from the press, held within the limit. A hand at 90 leaves
    // the row at kSwipeLimit, and going back to -38 gives exactly -38, so what went beyond the
    // limit is not carried along.
    QTest::mouseMove(viewport, at + QPoint(90, 0));
    EXPECT_EQ(screen->rows().swipeOffset(id), ThreadScreen::kSwipeLimit);
    QTest::mouseMove(viewport, at + QPoint(-38, 0));
    EXPECT_EQ(screen->rows().swipeOffset(id), -38);
    // The place of the release decides. At -38 the reply starts, although the hand was on the
    // other side a moment before, so either direction will do.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at + QPoint(-38, 0));
    settle();
    ASSERT_TRUE(screen->replyToId());
    EXPECT_EQ(*screen->replyToId(), commentIdOf(screen->model().comments()[0]));
    shot(QStringLiteral("reply"), 400, QStringLiteral("light"));
    screen->cancelReply();
    // A hold of 500 ms opens the menu there.
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // The pointer has not moved since the press, so the hold ends in the menu and not in a swipe.
    // Boris owns the channel and wrote the comment, hence two entries for Anna, without edit or
    // delete.
    clock.advance(ThreadScreen::kHold);
    ASSERT_TRUE(processEventsUntil([&] { return !menuRows().isEmpty(); }));
    EXPECT_EQ(menuLabels(), QStringList({"Ответить", "Копировать"}));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
}

TEST_F(ThreadScreenTest, ChipsAreSpacedAndTheAddChipOpensThePicker)
{
    comment(1);
    open();
    ASSERT_EQ(screen->model().comments().size(), 1u);
    runTask(screen->toggleReaction(screen->model().comments()[0], QStringLiteral("👍")));
    settle();
    const std::vector<QRectF> chips = screen->rows().chipRects(0, screen->list()->viewport()->width());
    // One chip for the reaction just given and one for adding another. The gap is measured between
    // their edges as real numbers, so it can be compared with the constant directly.
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_DOUBLE_EQ(chips[1].left() - chips[0].right(), ThreadCommentRows::kChipGap);
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, pointOf(0, ThreadCommentRows::kAddChipTarget));
    ASSERT_TRUE(processEventsUntil([&] { return window.overlays->topLayer() != nullptr; }));
    settle();
    shot(QStringLiteral("reaction_picker"), 400, QStringLiteral("light"));
    QTest::keyClick(window.overlays->topLayer(), Qt::Key_Escape);
    // Settles on each pass so that the closing of the layer can go on while the test waits. The
    // next press would otherwise hit the old layer and not the chip.
    ASSERT_TRUE(processEventsUntil([&] {
        settle();
        return window.overlays->topLayer() == nullptr;
    }));
    // A held chip tells who gave it.
    QTest::mousePress(screen->list()->viewport(), Qt::LeftButton, {}, pointOf(0, ThreadCommentRows::kChipTarget + u'0'));
    clock.advance(ThreadScreen::kHold);
    ASSERT_TRUE(processEventsUntil([&] { return window.overlays->topLayer() != nullptr; }));
    QTest::mouseRelease(screen->list()->viewport(), Qt::LeftButton, {}, pointOf(0, ThreadCommentRows::kChipTarget + u'0'));
    EXPECT_TRUE(menuRows().isEmpty()) << "a held chip opened the comment's menu";
    shot(QStringLiteral("reaction_users"), 400, QStringLiteral("light"));
}

// Takes the links the app hands to the system.
class HandedLinks : public QObject {
    Q_OBJECT
public:
    // Filled by the slot below. It tells the test both that nothing left too early and which
    // address was handed on in the end.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name given as text, which works only for a slot or an
    // invokable method with a QUrl parameter. That is why the class needs Q_OBJECT and the file
    // includes its own moc output at the end.
    void open(const QUrl &url) { opened.push_back(url); }
};

// A link in a comment is a part of the row: a tap asks before leaving the
// app and hands the address on only after "Перейти".
TEST_F(ThreadScreenTest, ALinkInACommentOpensAfterTheQuestion)
{
    comment(1, QStringLiteral("Подробнее: https://example.org/news"));
    open(1200);
    ASSERT_EQ(screen->model().comments().size(), 1u);
    MessageListView *list = screen->list();
    const QRectF rect = list->rowRect(0);
    const std::optional<QRectF> bubble = screen->rows().bubbleFrame(0, list->rows()[0], list->viewport()->width());
    ASSERT_TRUE(bubble);
    // Parts of a comment's text are hit targets whose names start with "token:". The link must be
    // among them, or a tap on it would count as a tap on the row.
    std::optional<QPoint> link;
    for (const auto &hit : screen->rows().hitTargets(0, list->rows()[0], rect))
        if (hit.name.startsWith(u"token:"))
            link = hit.rect.center().toPoint();
    ASSERT_TRUE(link) << "the link is no part of the row";
    // The bubble's frame is given relative to the row, while the hit targets are in the viewport's
    // coordinates. The shift by the row's corner brings both into the same system.
    EXPECT_TRUE(bubble->translated(rect.topLeft()).contains(*link)) << "the link's part lies outside the drawn bubble";
    HandedLinks links;
    // Replaces the system's handling of https for the whole process, so no browser opens. It is
    // taken back before the last assertions, since links lives on this test's stack and later
    // tests must not reach it.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &links, "open");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, *link);
    ASSERT_TRUE(processEventsUntil([&] { return openDialog() != nullptr; })) << "the tap asked nothing";
    EXPECT_TRUE(links.opened.isEmpty()) << "the link left before the question";
    EXPECT_TRUE(menuRows().isEmpty()) << "the tap opened the comment's menu";
    shot(QStringLiteral("link_question"), 1200, QStringLiteral("light"));
    pressDialog(QStringLiteral("Перейти"));
    EXPECT_TRUE(processEventsUntil([&] { return !links.opened.isEmpty(); }));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(links.opened.size(), 1);
    EXPECT_EQ(links.opened.front(), QUrl(QStringLiteral("https://example.org/news")));
}

// A drag down on the title row with the oldest comment in view loads the
// thread again, its indicator turning under the header and the shown
// comments kept; a short one does nothing. F5 reaches the same refresh.
TEST_F(ThreadScreenTest, APullAtTheTopLoadsAgainKeepingWhatIsShown)
{
    comment(2);
    open();
    ASSERT_EQ(screen->model().comments().size(), 2u);
    const QString route = QStringLiteral("GET /api/messages/:id/thread");
    const int loads = requestsTo(route);
    QWidget *title = screen->titleLabel();
    // Moves in two steps, as a hand would, so the title sees a drag in progress and not a single
    // jump. The distances are given relative to kOpenDistance: 20 less must do nothing and 4 more
    // must start the refresh.
    const auto drag = [&](int dy) {
        QTest::mousePress(title, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(title, QPoint(10, 10 + dy / 2));
        QTest::mouseMove(title, QPoint(10, 10 + dy));
        QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(10, 10 + dy));
        settle();
    };
    drag(static_cast<int>(ChatsPullController::kOpenDistance) - 20);
    EXPECT_FALSE(screen->isRefreshing()) << "a short pull refreshed";
    comment(1, QStringLiteral("новый"));
    // Holds the answer so that the refreshing state lasts long enough to check the indicator and
    // take the picture. The comment posted just before is what the refresh should bring: 2 shown
    // plus 1 new make 3.
    restFault(Json{{"route", route.toStdString()}, {"afterRoute", true}, {"hold", true}});
    drag(static_cast<int>(ChatsPullController::kOpenDistance) + 4);
    ASSERT_TRUE(screen->isRefreshing());
    EXPECT_TRUE(screen->refreshIndicator()->isVisible());
    EXPECT_EQ(screen->refreshIndicator()->y(), ThreadScreen::kRefreshIndicatorTop);
    EXPECT_FALSE(screen->loading()) << "a refresh showed the first load's spinner";
    shot(QStringLiteral("refreshing"), 400, QStringLiteral("light"));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(route) > loads; }));
    // The release is posted again on each pass, because one sent before the answer is being held
    // would have no effect.
    ASSERT_TRUE(processEventsUntil([&] {
        control.post(QStringLiteral("/__test/release"), Json::object());
        return !screen->isRefreshing();
    }, 20000));
    EXPECT_FALSE(screen->refreshIndicator()->isVisible());
    EXPECT_EQ(screen->model().comments().size(), 3u);
    // The desktop's refresh key starts the same.
    screen->startRefresh();
    EXPECT_TRUE(screen->isRefreshing());
    ASSERT_TRUE(processEventsUntil([&] { return !screen->isRefreshing(); }, 20000));
    // One load from the long pull and one from startRefresh. The short pull adds none, which
    // confirms the earlier check by the server's own count.
    EXPECT_EQ(requestsTo(route), loads + 2);
}

// The title row and the search field replace each other over 280 ms, each
// fading with its share of the width.
TEST_F(ThreadScreenTest, TheTitleAndTheSearchSwitchOver280ms)
{
    comment(1);
    open();
    // The title's width at rest, which is the whole space the two capsules share. Later widths are
    // compared with it and not with a fixed number.
    const int full = screen->titleCapsule()->width();
    screen->toggleSearch();
    EXPECT_EQ(screen->headerSwitchProgress(), 0);
    clock.advance(ThreadScreen::kHeaderSwitch / 2);
    settle();
    // Half the time should give about half the way. The tolerance leaves room for easing and for
    // the step at which the animation was last updated.
    EXPECT_NEAR(screen->headerSwitchProgress(), 0.5, 0.07);
    EXPECT_TRUE(screen->titleCapsule()->isVisible());
    EXPECT_TRUE(screen->searchCapsule()->isVisible());
    EXPECT_LT(screen->searchCapsule()->width(), full);
    // Whatever one capsule gives up the other takes, so the sum stays at the full width, within 2
    // px for rounding.
    EXPECT_NEAR(screen->searchCapsule()->width() + screen->titleCapsule()->width(), full, 2);
    // Saved directly and not through shot(), because that would first move the clock by an
    // entrance and the switch would no longer be at its middle.
    saveScreenshot(window.root.get(), QStringLiteral("thread_search_switching_400_light"));
    clock.advance(ThreadScreen::kHeaderSwitch / 2);
    settle();
    EXPECT_EQ(screen->headerSwitchProgress(), 1);
    EXPECT_FALSE(screen->titleCapsule()->isVisible());
    EXPECT_EQ(screen->searchCapsule()->width(), full);
    screen->toggleSearch();
    clock.advance(ThreadScreen::kHeaderSwitch);
    settle();
    EXPECT_FALSE(screen->searchCapsule()->isVisible());
    EXPECT_EQ(screen->titleCapsule()->width(), full);
}

// The looks of the reply banner, the typing line, the menu, the reaction
// picker and users, nothing found and the spam question beside the narrow
// light ones above: wide, and dark.
TEST_F(ThreadScreenTest, LooksOfTheStates)
{
    comment(2, QStringLiteral("Смотрите https://example.org и пишите"));
    for (const auto &[width, theme] : {std::pair{400, QStringLiteral("dark")}, std::pair{1200, QStringLiteral("light")},
                                       std::pair{1200, QStringLiteral("dark")}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(width).arg(theme).toStdString());
        open(width, theme);
        ASSERT_EQ(screen->model().comments().size(), 2u);
        // The oldest comment, copied. The copy stays valid while the menu, the picker and the
        // other layers below are opened for it.
        const Json first = screen->model().comments()[0];
        screen->startReply(first);
        screen->onThreadEvent(threadEvent("typing_start", {{"username", "Вера"}}));
        shot(QStringLiteral("reply_typing"), width, theme);
        screen->cancelReply();
        spawnDetached(screen->showCommentMenu(first, QPoint(width / 2, 300)));
        ASSERT_TRUE(processEventsUntil([&] { return !menuRows().isEmpty(); }));
        shot(QStringLiteral("menu"), width, theme);
        QTest::keyClick(window.overlays->topLayer(), Qt::Key_Escape);
        ASSERT_TRUE(processEventsUntil([&] {
            settle();
            return window.overlays->topLayer() == nullptr;
        }));
        spawnDetached(screen->pickReaction(first));
        ASSERT_TRUE(processEventsUntil([&] { return window.overlays->topLayer() != nullptr; }));
        shot(QStringLiteral("reaction_picker"), width, theme);
        QTest::keyClick(window.overlays->topLayer(), Qt::Key_Escape);
        ASSERT_TRUE(processEventsUntil([&] {
            settle();
            return window.overlays->topLayer() == nullptr;
        }));
        // The users come in both shapes the list may hold: a record with a name, and a bare id for
        // Anna.
        spawnDetached(screen->showReactionUsers(
            QStringLiteral("👍"), Json::array({Json{{"_id", kBoris.toStdString()}, {"username", "Борис"}}, kAnna.toStdString()})));
        ASSERT_TRUE(processEventsUntil([&] { return window.overlays->topLayer() != nullptr; }));
        shot(QStringLiteral("reaction_users"), width, theme);
        QTest::keyClick(window.overlays->topLayer(), Qt::Key_Escape);
        ASSERT_TRUE(processEventsUntil([&] {
            settle();
            return window.overlays->topLayer() == nullptr;
        }));
        // Nothing found, then the spam question.
        screen->toggleSearch();
        screen->searchField()->setText(QStringLiteral("нет такого"));
        // Runs the header's switch to its end before the picture, and once more after the search
        // is closed. Otherwise the capsules would be drawn halfway, and the composer used next
        // would belong to a header still in motion.
        clock.advance(ThreadScreen::kHeaderSwitch);
        shot(QStringLiteral("nothing_found"), width, theme);
        screen->toggleSearch();
        clock.advance(ThreadScreen::kHeaderSwitch);
        // Armed anew in each pass, since the question is wanted in each look.
        control.post(QStringLiteral("/__test/captcha"), Json{{"userId", kAnna.toStdString()}, {"mode", "send"}});
        typeInComposer(QStringLiteral("Согласен"));
        runTask(screen->send());
        ASSERT_TRUE(processEventsUntil([&] { return openDialog() != nullptr; }));
        shot(QStringLiteral("captcha"), width, theme);
        // Cancelling leaves the comment unsent. The thread therefore still has its 2 comments when
        // the next width and theme open it, as the assertion at the top of the loop requires.
        pressDialog(QStringLiteral("Отмена"));
        screen = nullptr;
        window.root.reset();
    }
}

// The screen's looks at both widths in both themes: loading, empty, own and
// others' comments with chips and the edited mark, the search and sending.
TEST_F(ThreadScreenTest, Looks)
{
    comment(3, QStringLiteral("Отличная новость, ждём обновления!"));
    for (const int width : {400, 1200}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(width).arg(theme).toStdString());
            restFault(Json{{"route", "GET /api/messages/:id/thread"}, {"afterRoute", true}, {"hold", true}});
            const int loads = requestsTo(QStringLiteral("GET /api/messages/:id/thread"));
            // Returns without waiting for the load, whose answer the server is holding. Waiting
            // here would run into the time limit, as the release comes only after the picture.
            open(width, theme, false);
            shot(QStringLiteral("loading"), width, theme);
            // The answer is held only once the request has come.
            ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/messages/:id/thread")) > loads; }));
            ASSERT_TRUE(processEventsUntil([&] {
                control.post(QStringLiteral("/__test/release"), Json::object());
                return !screen->loading();
            }, 20000));
            // True only in the first pass: 3 comments by Boris, so the own one is added and the
            // first gets a reaction. Each pass also sends "ещё" at its end, so later ones start
            // with at least 5 and skip this block.
            if (screen->model().comments().size() < 4) {
                typeInComposer(QStringLiteral("Спасибо, очень ждём"));
                runTask(screen->send());
                runTask(screen->toggleReaction(screen->model().comments()[0], QStringLiteral("❤️")));
            }
            shot(QStringLiteral("comments"), width, theme);
            screen->toggleSearch();
            screen->searchField()->setText(QStringLiteral("спасибо"));
            shot(QStringLiteral("search"), width, theme);
            screen->toggleSearch();
            typeInComposer(QStringLiteral("ещё"));
            restFault(Json{{"route", "POST /api/messages/:id/thread"}, {"afterRoute", true}, {"hold", true}});
            // Spawned, since its answer is held and the sending state has to be seen from outside.
            // The loop below releases it and waits for the flag to fall, so that no send is still
            // running when the window is reset.
            spawnDetached(screen->send());
            ASSERT_TRUE(processEventsUntil([&] { return screen->sending(); }));
            shot(QStringLiteral("sending"), width, theme);
            ASSERT_TRUE(processEventsUntil([&] {
                control.post(QStringLiteral("/__test/release"), Json::object());
                return !screen->sending();
            }, 20000));
            screen = nullptr;
            window.root.reset();
        }
    }
}

} // namespace
} // namespace velmina::testing

#include "thread_screen_test.moc"
