// The new-chat flow and the people search in a window over Anna's seeded
// server: what one press sends, what a failure leaves, what opens at the end,
// and which answers count.

#include "ui/chat_list/chat_list_fixture.h"

#include "state/chat_actions/chat_actions.h"
#include "support/test_support.h"
#include "ui/composer/media_pickers.h"
#include "ui/new_chat/create_chat_screen.h"
#include "ui/new_chat/new_chat_widgets.h"
#include "ui/new_chat/search_users_screen.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QToolButton>

namespace velmina::testing {
namespace {

// Used both to make her private chat on the test server and to name her in the canned search
// answer, so pressing that search row reaches an account the server knows.
const QString kEmma = QStringLiteral("6650a1f0c0ffee0000000004");

// Types the text key by key, letters of any script included.
void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        // The key code says nothing about the letter; the event's text carries it, so Cyrillic
        // needs no key of its own. Each event is delivered before sendEvent returns, so the field
        // holds the whole text when the loop ends. The text is added to what the field already
        // has.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// Hands the path it is given, or a cancel.
class ScriptedPicker final : public FilePicker {
public:
    // Empty means the person cancels. The picker reads it at each call, so a test may change it
    // between two presses of the picture button.
    std::optional<QString> path;
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest) override
    {
        if (!path)
            co_return std::nullopt;
        // The file is never opened here and its size is given as 0, so a path that does not exist
        // still counts as picked. The failure then comes from the code that reads the file.
        co_return std::vector<PickedFile>{{*path, QFileInfo(*path).fileName(), 0}};
    }
};

// Puts one plain page into a 400 by 760 window and opens the flow's pages from it. Instead of real
// chat pages and a real clipboard it hands out recorders, so a test compares what the screens
// asked for with what the server received.
class NewChatScreens : public SeededChatListFixture {
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns from that function only. The macro stops
        // this one too, before it builds pages on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(SeededChatListFixture::SetUp());
        // The offscreen pointer rests at the window's top left, over the
        // back button; no person put it there, so pictures show no hover.
        QCursor::setPos(-100, -100);
        base = new QWidget;
        base->setObjectName(QStringLiteral("base"));
        showPage(pageAround(base), {400, 760});
    }
    // The callbacks hold this fixture and the picker is passed by address, so a context must not
    // outlive the test. Changes to the picker or to clipboardWorks reach screens that are already
    // open.
    NewChatContext deps()
    {
        return {.state = state.get(),
                .chatPage =
                    [this](const ChatSelection &selection, std::function<void()>) -> QWidget * {
                    // Recorded when the page is asked for, so the size of the list tells how many
                    // chats were opened. The title stays optional here, while the placeholder page
                    // shows a missing one as an empty string.
                    opened.push_back(selection);
                    return new PlaceholderScreen({.name = QStringLiteral("ChatDetailScreen"),
                                                  .title = selection.title.value_or(QString()),
                                                  .withBack = true});
                },
                .picker = &picker,
                .copy = [this](const QString &text) {
                    // The text is recorded before the outcome is given, so a copy that fails is
                    // counted as well.
                    copies.append(text);
                    return clipboardWorks;
                }};
    }
    // Gives the first page of this type that is visible and not on its way out, or null. A page
    // that is closing can still be a child of the window, so finding it by type alone would not
    // prove that it is open.
    template <class T> T *shown()
    {
        for (T *page : root.findChildren<T *>())
            if (page->isVisible() && !page->isClosing())
                return page;
        return nullptr;
    }
    void startFlow()
    {
        flowDone = false;
        // The fixture, the page and the context are parameters, not captures. The lambda object
        // dies at the end of this statement, while a coroutine keeps its parameters until it
        // finishes. The flag is set only once the whole flow has ended.
        spawnDetached([](NewChatScreens *self, QPointer<QWidget> at, NewChatContext d) -> QCoro::Task<> {
            co_await openCreateChat(at, d);
            self->flowDone = true;
        }(this, base, deps()));
        settle();
    }
    // Starts a new flow and presses one row of the chooser: 0 is the group, 1 the channel, 2 the
    // bot. Row 3 asks for an invitation code and has no form. The result is null when no form came
    // up, so callers assert on it.
    ChatDetailsScreen *openForm(int row)
    {
        startFlow();
        CreateChatScreen *chooser = shown<CreateChatScreen>();
        // ASSERT_TRUE cannot be used in a function that returns a value. The failure is noted here
        // and the null result lets the caller's own assertion stop the test.
        EXPECT_TRUE(chooser);
        if (!chooser)
            return nullptr;
        QTest::mouseClick(chooser->row(row), Qt::LeftButton);
        settle();
        return shown<ChatDetailsScreen>();
    }
    // Adds to what the fields hold and clears nothing, so it expects empty fields. An empty
    // argument leaves its field untouched.
    void fill(ChatDetailsScreen *form, const QString &name, const QString &handle)
    {
        typeInto(form->nameField(), name);
        typeInto(form->handleField(), handle);
    }
    // Lets the clock run until the condition holds: the retry's pause and
    // the debounce wait on it.
    // The fake time goes at most 2.5 times as fast as the real one, so the
    // server's answers, which take real time, still come before the
    // client's own time limits on the fake clock.
    bool runUntil(const std::function<bool()> &done)
    {
        QElapsedTimer real;
        real.start();
        qint64 advancedAt = 0;
        return processEventsUntil([&] {
            // Each step needs at least 20 ms of real time and moves the clock by 50 ms, so 10 s of
            // fake time take at least 200 steps, or 4 s. The mark is set to the present moment,
            // not 20 ms further, so a slow pass of 100 ms still moves the clock by 50 ms and no
            // burst follows.
            if (real.elapsed() - advancedAt >= 20) {
                advancedAt = real.elapsed();
                clock.advance(std::chrono::milliseconds(50));
            }
            return done();
        });
    }
    void fault(const Json &wanted) { control.post(QStringLiteral("/__test/fault"), wanted); }
    void shot(const QString &name)
    {
        // Settling here lets a test press a button and take the picture at once.
        settle();
        // No pointer is over the window: no button may look hovered.
        for (const QToolButton *button : root.findChildren<QToolButton *>())
            EXPECT_FALSE(button->isVisible() && button->underMouse()) << name.toStdString();
        saveScreenshot(&root, QStringLiteral("new_chat_") + name);
    }

    QPointer<QWidget> base;
    ScriptedPicker picker;
    std::vector<ChatSelection> opened;
    QStringList copies;
    bool clipboardWorks = true;
    bool flowDone = false;
};

TEST_F(NewChatScreens, ADoubleClickOnARowOpensOneForm)
{
    startFlow();
    CreateChatScreen *chooser = shown<CreateChatScreen>();
    ASSERT_TRUE(chooser);
    // A click without a position goes to the middle of the widget, which means nothing for a row
    // that has no size yet.
    ASSERT_FALSE(chooser->row(1)->rect().isEmpty()) << "the row is laid out";
    QTest::mouseClick(chooser->row(1), Qt::LeftButton);
    // Nothing settles between the two clicks, so the second one arrives while the first is still
    // opening its form.
    QTest::mouseClick(chooser->row(1), Qt::LeftButton);
    settle();
    // Counts hidden forms too. A second form lying under the first would escape a check of the
    // visible page alone.
    EXPECT_EQ(root.findChildren<ChatDetailsScreen *>().size(), 1);
    ASSERT_TRUE(shown<ChatDetailsScreen>());
    EXPECT_EQ(shown<ChatDetailsScreen>()->kind(), QStringLiteral("channel"));
}

TEST_F(NewChatScreens, TheFormShowsBothErrorsAndSendsNothing)
{
    ChatDetailsScreen *form = openForm(0);
    ASSERT_TRUE(form);
    QTest::mouseClick(form->actionButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(form->nameField()->error(), QStringLiteral("Введите название"));
    EXPECT_EQ(form->handleField()->error(), QStringLiteral("Укажите обязательный @айди"));
    // The errors must come from the form itself, before anything goes to the server.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats")), 0);
    // Typing clears the field's own error; only the allowed characters go in.
    typeInto(form->handleField(), QStringLiteral("@Ab-c д"));
    EXPECT_FALSE(form->handleField()->error());
    EXPECT_TRUE(form->nameField()->error());
    // From "@Ab-c д" the hyphen, the space and the Cyrillic letter are dropped and "@Abc" remains.
    // Capitals stay as typed in the field and in the hint.
    EXPECT_EQ(form->handleField()->text(), QStringLiteral("@Abc"));
    EXPECT_EQ(form->hint()->text(), QStringLiteral("По айди вас смогут найти: @Abc"));
}

TEST_F(NewChatScreens, AChannelIsSentOnceKeepsItsKeyAfterA503AndOpens)
{
    ChatDetailsScreen *form = openForm(1);
    ASSERT_TRUE(form);
    fill(form, QStringLiteral("Новости дня"), QStringLiteral("@@DayNews"));
    // Two refusals use up the first press: its request and the client's resend. The next press
    // then gets a real answer.
    fault(Json{{"route", "POST /api/chats"}, {"status", 503}, {"times", 2}});
    QTest::mouseClick(form->actionButton(), Qt::LeftButton);
    // The second press comes while the first is still creating, so it must add no request to the
    // two counted below.
    QTest::mouseClick(form->actionButton(), Qt::LeftButton);
    // The resend waits on the fake clock, so plain event processing would not get there.
    ASSERT_TRUE(runUntil([&] { return !form->creating(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats")), 2) << "one press, and the client's own resend";
    EXPECT_FALSE(snackText().isEmpty());
    QTest::mouseClick(form->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !opened.empty(); }));
    const std::vector<Json> sent = bodiesOf(QStringLiteral("POST /api/chats"));
    ASSERT_EQ(sent.size(), 3u);
    // The first and third requests come from different presses but from one form, and the key
    // belongs to the form. A new key at each press would make the retry look like another channel.
    EXPECT_EQ(sent[0]["creationKey"], sent[2]["creationKey"]);
    // The field was given "@@DayNews"; the leading signs are removed and the letters lowered
    // before sending.
    EXPECT_EQ(sent[2]["handle"], "daynews");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, QStringLiteral("Новости дня"));
    EXPECT_FALSE(opened[0].chatId.isEmpty());

    ChatDetailsScreen *again = openForm(1);
    ASSERT_TRUE(again);
    // The key is there before any press, so it can be read from the untouched form.
    EXPECT_NE(again->creationKey(), QString::fromStdString(sent[0]["creationKey"].get<std::string>()))
        << "a new visit makes a new key";
}

TEST_F(NewChatScreens, ABotShowsItsTokenOnceThenItsChat)
{
    ChatDetailsScreen *form = openForm(2);
    ASSERT_TRUE(form);
    fill(form, QStringLiteral("Помощник"), QStringLiteral("a_bot"));
    QTest::mouseClick(form->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return root.findChild<QWidget *>(QStringLiteral("bot-token")) != nullptr; }));
    auto *tokenText = root.findChild<QPlainTextEdit *>(QStringLiteral("bot-token-text"));
    ASSERT_TRUE(tokenText);
    // Kept now, because the dialog and its text field are gone by the time the copies and the
    // preferences are checked.
    const QString token = tokenText->toPlainText();
    EXPECT_TRUE(tokenText->isReadOnly());
    // Maps the field's right edge into window coordinates. A token is one long word, and it must
    // not push the field past the 400 wide window.
    EXPECT_LE(tokenText->mapTo(&root, QPoint(tokenText->width(), 0)).x(), root.width()) << "the token stays inside";
    EXPECT_TRUE(token.contains(u':'));
    EXPECT_TRUE(opened.empty()) << "the chat waits for the dialog";
    shot(QStringLiteral("400_light_bot_token"));

    // A clipboard that fails keeps the dialog with its token.
    clipboardWorks = false;
    auto *copy = root.findChild<QAbstractButton *>(QStringLiteral("bot-token-copy"));
    QTest::mouseClick(copy, Qt::LeftButton);
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("Не удалось скопировать токен. Попробуйте ещё раз."));
    // Looked up again by name, since the earlier pointer would say nothing about a dialog that had
    // closed. The second press on the copy button relies on this check.
    ASSERT_TRUE(root.findChild<QPlainTextEdit *>(QStringLiteral("bot-token-text")));
    clipboardWorks = true;
    QTest::mouseClick(copy, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !opened.empty(); }));
    // The token appears twice: once from the copy that failed and once from the one that worked.
    EXPECT_EQ(copies, QStringList({token, token}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, QStringLiteral("Помощник"));
    // Each stored value is turned into text as a whole, so a token deep inside a nested value is
    // found as well.
    for (const QString &key : preferences.keys())
        EXPECT_FALSE(preferences.value(key).value_or(Json()).dump().find(token.toStdString()) != std::string::npos)
            << "the token is kept in the preference " << key.toStdString();
}

TEST_F(NewChatScreens, APickedPictureSendsItsNameAloneAndAFailedReadChangesNothing)
{
    ChatDetailsScreen *form = openForm(1);
    ASSERT_TRUE(form);
    // The folder does not exist, yet the picker reports the file as chosen, so it is the reading
    // that fails.
    picker.path = dataDir.path() + QStringLiteral("/missing/none.png");
    QTest::mouseClick(form->pictureButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(form->avatarFileName()) << "a failed read leaves the picture as it was";
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dataDir.path() + QStringLiteral("/pick/logo.png");
    // QImage::save makes no folders, so without this the picture could not be written.
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(image.save(path));
    picker.path = path;
    QTest::mouseClick(form->pictureButton(), Qt::LeftButton);
    // The same button is pressed again after the failure, which also shows that a failed read does
    // not block the next one.
    ASSERT_TRUE(processEventsUntil([&] { return form->avatarFileName().has_value(); }));
    // The folders of the local path must not be part of the name.
    EXPECT_EQ(*form->avatarFileName(), QStringLiteral("logo.png"));
}

TEST_F(NewChatScreens, JoiningSendsNoBlanksAndOpensAnUnlistedChatAsChat)
{
    // Boris is the only participant, so Anna's chat list does not hold this group before she
    // joins.
    control.post(QStringLiteral("/__test/chat"), Json{{"type", "group"}, {"name", "Клуб"}, {"inviteCode", "club-1"},
                                                      {"owner", kBoris.toStdString()},
                                                      {"participants", Json::array({kBoris.toStdString()})}});
    startFlow();
    CreateChatScreen *chooser = shown<CreateChatScreen>();
    ASSERT_TRUE(chooser);
    QTest::mouseClick(chooser->row(3), Qt::LeftButton);
    settle();
    auto *code = root.findChild<VelminaDialogTextField *>(QStringLiteral("join-code"));
    auto *submit = root.findChild<QAbstractButton *>(QStringLiteral("join-submit"));
    ASSERT_TRUE(code && submit);
    typeInto(code, QStringLiteral("   "));
    EXPECT_FALSE(submit->isEnabled());
    // The Return key is a second way to submit besides the button, so a disabled button alone does
    // not prove that blanks are refused.
    QTest::keyClick(code, Qt::Key_Return);
    settle();
    EXPECT_TRUE(root.findChild<VelminaDialogTextField *>(QStringLiteral("join-code"))) << "blanks close nothing";
    // The list does not hold the chat yet when the answer comes.
    fault(Json{{"route", "GET /api/chats/:id/info"}, {"status", 500}, {"times", -1}});
    // With the chat's info and the chat list both refused, the client has nowhere to learn the
    // name "Клуб" from.
    fault(Json{{"route", "GET /api/chats"}, {"status", 500}, {"times", -1}});
    // The answer is held until the test releases it, which keeps the joining state in place long
    // enough to look at it.
    fault(Json{{"route", "POST /api/chats/join/:code"}, {"afterRoute", true}, {"hold", true}});
    // The field still has the three blanks typed before, so the code now stands after four of
    // them, and they must not go out with it.
    typeInto(code, QStringLiteral(" club-1"));
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return chooser->joining(); }));
    EXPECT_EQ(chooser->row(3)->subtitle(), QStringLiteral("Проверяем приглашение…"));
    EXPECT_FALSE(chooser->row(0)->isEnabled());
    // The release must wait until the request has reached the server; before that there is no
    // answer to let go.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/chats/join/:code")) == 1; }));
    control.post(QStringLiteral("/__test/release"), Json::object());
    // Runs the clock as well, because the client may pause between attempts at the refused
    // requests.
    ASSERT_TRUE(runUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats/join/:code")), 1);
    ASSERT_EQ(opened.size(), 1u);
    // The general word for a chat stands in for the name that could not be fetched.
    EXPECT_EQ(opened[0].title, QStringLiteral("Чат"));
}

class GroupCreation : public NewChatScreens {
protected:
    // Fills a valid group form and presses its button, which for a group leads to the friends page
    // instead of opening the chat. Null when that page did not come up.
    GroupInviteScreen *openPicker()
    {
        ChatDetailsScreen *form = openForm(0);
        EXPECT_TRUE(form);
        if (!form)
            return nullptr;
        fill(form, QStringLiteral("Выходные"), QStringLiteral("weekend"));
        QTest::mouseClick(form->actionButton(), Qt::LeftButton);
        settle();
        return shown<GroupInviteScreen>();
    }
};

TEST_F(GroupCreation, TwoOfThreeFailedInvitationsStillOpenTheGroupWithItsNotice)
{
    // A third friend: Emma's private chat with a message.
    const Json made = control.post(QStringLiteral("/__test/chat"),
                                   Json{{"type", "private"}, {"participants", Json::array({kAnna.toStdString(), kEmma.toStdString()})}});
    control.post(QStringLiteral("/__test/messages"), Json{{"chatId", made["chatId"]}, {"senderId", kEmma.toStdString()},
                                                          {"count", 1}, {"content", "Hi"}});
    // The friends offered come from the client's own chat list, which does not yet have the chat
    // just made on the server.
    runTask(state->chats().refreshChats());
    GroupInviteScreen *invite = openPicker();
    ASSERT_TRUE(invite);
    GroupFriendList *friends = invite->friends();
    ASSERT_EQ(friends->rows().size(), 3u) << "Boris, Dmitry and Emma, once each";
    // Walks a copy, because a press may change the list's own rows during the loop. The place of
    // each friend is looked up again by id, so a changed order would not send a press to the wrong
    // row.
    for (const InviteCandidate &row : std::vector<InviteCandidate>(friends->rows()))
        QTest::mouseClick(friends, Qt::LeftButton, {}, friends->rowRect(friends->indexOf(row.user->id)).center());
    EXPECT_EQ(invite->actionButton()->shownLabel(), QStringLiteral("Создать и пригласить (3)"));
    const QImage picked = friends->grab().toImage();
    // Takes one point near the top of the first row, 60 in and 6 down, and compares it with the
    // page's plain background.
    const QColor tint = picked.pixelColor(friends->rowRect(0).left() + 60, friends->rowRect(0).top() + 6);
    const QColor page = VelminaColors::of(friends).bgBody;
    EXPECT_NE(tint, page) << "a picked row is tinted";
    shot(QStringLiteral("400_light_friends_three_picked"));
    // The first invitation passes and the next two fail, so of three friends one is invited and
    // the notice must say 2.
    fault(Json{{"route", "POST /api/chats/:id/participants"}, {"status", 500}, {"times", 2}, {"skip", 1}});
    QTest::mouseClick(invite->actionButton(), Qt::LeftButton);
    // Checked before any events run: the press itself must mark the page as busy, or a second
    // press could slip in.
    EXPECT_TRUE(invite->creating());
    ASSERT_TRUE(runUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Группа создана. Не удалось пригласить: 2"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, QStringLiteral("Выходные"));
}

// On a wide window the pages are panels that close on a press outside them;
// a press on a friend's row or on the page's empty space is not one.
TEST_F(GroupCreation, PressesInsideTheWidePanelKeepIt)
{
    resize({1200, 760});
    GroupInviteScreen *invite = openPicker();
    ASSERT_TRUE(invite);
    // If a press closed the page by mistake, the plain pointer could be left dangling, while this
    // one turns null and the assertion fails cleanly.
    const QPointer<GroupInviteScreen> page(invite);
    QTest::mouseClick(invite->friends(), Qt::LeftButton, {}, invite->friends()->rowRect(0).center());
    // The point (4, 4) lies in an empty corner of the page that holds the note, so no control
    // takes the press.
    QTest::mouseClick(invite->emptyNote()->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    ASSERT_TRUE(page && page->isVisible() && !page->isClosing());
    // The friend picked by the first press is still picked after the press on the empty space.
    EXPECT_EQ(invite->selectedIds().size(), 1);
}

TEST_F(GroupCreation, TheFilterFindsByNameHandleAndAnAccountSwitchOpensNothing)
{
    GroupInviteScreen *invite = openPicker();
    ASSERT_TRUE(invite);
    // Capitals must find Boris, so the filter does not depend on letter case.
    typeInto(invite->filterField(), QStringLiteral("BOR"));
    ASSERT_EQ(invite->friends()->rows().size(), 1u);
    EXPECT_EQ(invite->friends()->rows()[0].user->id, kBoris);
    // Typing adds to the field; without clearing it the next filter would be "BORzzz".
    invite->filterField()->clear();
    typeInto(invite->filterField(), QStringLiteral("zzz"));
    EXPECT_TRUE(invite->friends()->rows().empty());
    EXPECT_EQ(invite->emptyNote()->text(), QStringLiteral("Никого не найдено"));
    invite->filterField()->clear();

    QTest::mouseClick(invite->friends(), Qt::LeftButton, {}, invite->friends()->rowRect(0).center());
    // The delay leaves time to change the account while the invitation is still unanswered.
    fault(Json{{"route", "POST /api/chats/:id/participants"}, {"stallMs", 400}});
    QTest::mouseClick(invite->actionButton(), Qt::LeftButton);
    // Once an invitation has arrived the group itself exists, so the switch falls between creating
    // the group and opening it.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/chats/:id/participants")) == 1; }));
    signIn(kBoris, tokensFor(kBoris));
    ASSERT_TRUE(processEventsUntil([&] { return !invite->creating(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Аккаунт изменился. Откройте создание группы заново."));
    EXPECT_TRUE(opened.empty());
}

class PeopleSearch : public NewChatScreens {
protected:
    // Keeps the newest screen in the search member, which the other helpers use. After the page is
    // popped that pointer must not be used until this is called again.
    SearchUsersScreen *openSearch(QSize size = {400, 760})
    {
        resize(size);
        search = new SearchUsersScreen(deps());
        spawnDetached(withoutResult(navigator->push(search)));
        settle();
        return search;
    }
    // Settling handles events without moving the fake clock, so the pause before a search has not
    // passed when this returns.
    void typeQuery(const QString &text)
    {
        search->field()->setFocus();
        typeInto(search->field(), text);
        settle();
    }
    int searches() { return requestsTo(QStringLiteral("GET /api/search")); }
    SearchUsersScreen *search = nullptr;
};

TEST_F(PeopleSearch, OneCharacterAsksNobodyAndAPauseAsksOnce)
{
    openSearch();
    EXPECT_EQ(search->bodyKind(), QStringLiteral("hint")) << "the focused empty field";
    typeQuery(QStringLiteral("z"));
    // Two seconds are far longer than the pause, so a request for a single character would have
    // gone out by now. The count below proves that none did.
    clock.advance(std::chrono::seconds(2));
    settle();
    EXPECT_FALSE(search->findButton()->isEnabled());
    EXPECT_EQ(search->bodyText(),
              QStringLiteral("В ваших чатах не найдено. Для поиска по всей Velmina введите ещё символ."));
    typeInto(search->field(), QStringLiteral("zz"));
    // The pause is 420 ms, so this stops one millisecond short of it.
    clock.advance(std::chrono::milliseconds(419));
    settle();
    EXPECT_EQ(searches(), 0);
    typeInto(search->field(), QStringLiteral("x"));
    // By now 838 ms have passed since "zz" was typed but only 419 since "x". A pause that did not
    // start again would already have sent a request.
    clock.advance(std::chrono::milliseconds(419));
    settle();
    EXPECT_EQ(searches(), 0) << "typing starts the pause again";
    // The 420th millisecond after the last letter; exactly one request may follow, for the whole
    // text "zzzx".
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return !search->serverLoading(); }));
    EXPECT_EQ(searches(), 1);
    EXPECT_EQ(search->bodyKind(), QStringLiteral("empty"));
    EXPECT_EQ(search->bodyText(), QStringLiteral("Проверьте написание или попробуйте другое имя, @ник или ID."));
}

TEST_F(PeopleSearch, AStaleAnswerIsIgnoredAndLocalChatsAreNotRepeated)
{
    openSearch();
    fault(Json{{"route", "GET /api/search"}, {"afterRoute", true}, {"hold", true}});
    typeQuery(QStringLiteral("em"));
    clock.advance(SearchUsersScreen::kDebounce);
    ASSERT_TRUE(processEventsUntil([&] { return searches() == 1; }));
    // The query changes while the first answer is on its way; Emma's answer
    // for "em" comes first, the one for "emmx" after it.
    typeInto(search->field(), QStringLiteral("mx"));
    // The change of text drops the running search at once, without waiting for its answer.
    EXPECT_FALSE(search->serverLoading());
    control.post(QStringLiteral("/__test/release"), Json::object());
    clock.advance(SearchUsersScreen::kDebounce);
    // The count has to be part of the condition. Loading is already false before the second
    // request starts, so waiting for that alone would end too early.
    ASSERT_TRUE(processEventsUntil([&] { return searches() == 2 && !search->serverLoading(); }));
    settle();
    EXPECT_EQ(search->bodyKind(), QStringLiteral("empty")) << "Emma from the stale answer is not shown";
    search->field()->clear();
    typeQuery(QStringLiteral("bor"));
    clock.advance(SearchUsersScreen::kDebounce);
    ASSERT_TRUE(processEventsUntil([&] { return searches() == 3 && !search->serverLoading(); }));
    settle();
    EXPECT_EQ(search->sectionTitles(), QStringList({QStringLiteral("Ваши чаты")}))
        << "Boris's private chat is listed, so the server's Boris is not";
}

TEST_F(PeopleSearch, ServerSectionsAndFailures)
{
    openSearch();
    // The answer is fixed and does not depend on the query. "qq" matches no local chat, so the
    // sections shown come from this body alone. It puts the bot among the users and the users
    // before the chats, so both the split and the order are the screen's work.
    fault(Json{{"route", "GET /api/search"},
               {"status", 200},
               {"body",
                {{"users",
                  {{{"_id", "bot-1"}, {"username", "Helper"}, {"handle", "helper_bot"}, {"isBot", true}, {"isTester", true}},
                   {{"_id", kEmma.toStdString()}, {"username", "Emma Clarke"}, {"handle", "emma"}},
                   {{"_id", kAnna.toStdString()}, {"username", "Анна Смирнова"}, {"handle", "anna"}},
                   {{"_id", "6650a1f0c0ffee00000000e1"}, {"username", "Ника Орлова"}, {"isOfficialVerified", true}}}},
                 {"chats", {{{"_id", "news-1"}, {"name", "Velmina News"}, {"type", "channel"}, {"handle", "news"},
                             {"isOfficialVerified", true}}}}}}});
    typeQuery(QStringLiteral("qq"));
    clock.advance(SearchUsersScreen::kDebounce);
    ASSERT_TRUE(processEventsUntil([&] { return searches() == 1 && !search->serverLoading(); }));
    settle();
    EXPECT_EQ(search->sectionTitles(),
              QStringList({QStringLiteral("Чаты и каналы"), QStringLiteral("Боты"), QStringLiteral("Пользователи")}));
    SearchResultRow *bot = search->rowTitled(QStringLiteral("Helper"));
    ASSERT_TRUE(bot);
    EXPECT_EQ(bot->subtitle(), QStringLiteral("@helper_bot · Бот"));
    EXPECT_FALSE(bot->findChild<QToolButton *>(QStringLiteral("search-profile"))) << "a bot has no profile";
    EXPECT_EQ(bot->findChild<QToolButton *>(QStringLiteral("search-open-chat"))->toolTip(), QStringLiteral("Открыть бота"));
    // The status marks: one badge after the title, 15 across.
    using Badge = ChatRowPainter::StatusBadge;
    EXPECT_EQ(bot->statusBadge(), Badge::tester);
    // Anna's entry has no status flags, so her row must have no mark and, further down, an empty
    // mark rectangle.
    EXPECT_EQ(search->rowTitled(QStringLiteral("Анна Смирнова"))->statusBadge(), Badge::none);
    ASSERT_TRUE(search->rowTitled(QStringLiteral("Ника Орлова")));
    EXPECT_EQ(search->rowTitled(QStringLiteral("Ника Орлова"))->statusBadge(), Badge::official);
    SearchResultRow *news = search->rowTitled(QStringLiteral("Velmina News"));
    ASSERT_TRUE(news);
    EXPECT_EQ(news->statusBadge(), Badge::official);
    EXPECT_EQ(news->statusBadgeRect().size(), QSizeF(15, 15));
    EXPECT_TRUE(news->rect().contains(news->statusBadgeRect().toRect()));
    EXPECT_TRUE(search->rowTitled(QStringLiteral("Анна Смирнова"))->statusBadgeRect().isNull());
    shot(QStringLiteral("400_light_sections"));
    // The own account found on the server.
    SearchResultRow *self = search->rowTitled(QStringLiteral("Анна Смирнова"));
    ASSERT_TRUE(self);
    QTest::mouseClick(self, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Используйте «Заметки» для сообщений самому себе"));
    // Emma opens her private chat under the name the row shows.
    // The state notifies while the press is held: the row stays to take it.
    SearchResultRow *emma = search->rowTitled(QStringLiteral("Emma Clarke"));
    QTest::mousePress(emma, Qt::LeftButton);
    Q_EMIT state->changed();
    settle();
    // Compares the widgets themselves, not only the titles. A row rebuilt under the same name
    // would lose the press, and the release below would go to a deleted widget.
    ASSERT_EQ(search->rowTitled(QStringLiteral("Emma Clarke")), emma);
    QTest::mouseRelease(emma, Qt::LeftButton);
    // On failure the message shows the last notice and both request counts, which tells whether
    // the chat was never asked for or never opened.
    ASSERT_TRUE(runUntil([&] { return !opened.empty(); }))
        << snackText().toStdString() << " " << requestsTo(QStringLiteral("POST /api/chats")) << " "
        << requestsTo(QStringLiteral("GET /api/chats"));
    EXPECT_EQ(opened[0].title, QStringLiteral("Emma Clarke"));

    // A refused search is a failure, not "nothing found".
    navigator->pop();
    settle();
    openSearch();
    // The refusal also covers the client's own retries, so the search can only end in failure.
    fault(Json{{"route", "GET /api/search"}, {"status", 503}, {"times", -1}});
    typeQuery(QStringLiteral("qq"));
    clock.advance(SearchUsersScreen::kDebounce);
    // The client's own retries wait on the clock too.
    ASSERT_TRUE(runUntil([&] { return !search->serverLoading(); }));
    settle();
    EXPECT_EQ(search->bodyKind(), QStringLiteral("failure"));
    shot(QStringLiteral("400_light_failure"));
    // With local results the failure is a note above them.
    control.post(QStringLiteral("/__test/reset"), Json::object());
    // The server waits 15 s of real time, while the client's 10 s limit on the fake clock can pass
    // in about 4 s. The limit therefore comes before the answer.
    fault(Json{{"route", "GET /api/search"}, {"stallMs", 15000}});
    search->field()->clear();
    typeQuery(QStringLiteral("Ко"));
    // The button starts the search at once, so no pause has to be run through first.
    QTest::mouseClick(search->findButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return search->serverLoading(); }));
    runUntil([&] { return !search->serverLoading(); });
    EXPECT_TRUE(search->serverFailed()) << "the 10 s limit";
    EXPECT_EQ(search->bodyKind(), QStringLiteral("results"));
    EXPECT_TRUE(search->findChild<QLabel *>(QStringLiteral("search-failure-note")));
    shot(QStringLiteral("400_light_failure_note"));
}

TEST_F(PeopleSearch, AnAccountSwitchEmptiesTheScreen)
{
    openSearch();
    typeQuery(QStringLiteral("Ко"));
    // Makes sure there is something on the screen to lose; otherwise the check after the switch
    // would prove little.
    EXPECT_EQ(search->bodyKind(), QStringLiteral("results"));
    signIn(kBoris, tokensFor(kBoris));
    settle();
    EXPECT_TRUE(search->field()->text().isEmpty());
}

// Goes through the same pages in two themes and two widths, eight pictures each time, 32 in all.
// Each pass must end on the base page, because the next one starts its flow from there.
TEST_F(NewChatScreens, Screens)
{
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const int width : {400, 1200}) {
            resize({width, 760});
            const QString at = QStringLiteral("%1_%2_").arg(width).arg(key);
            startFlow();
            CreateChatScreen *chooser = shown<CreateChatScreen>();
            ASSERT_TRUE(chooser);
            shot(at + QStringLiteral("chooser"));
            QTest::mouseClick(chooser->row(0), Qt::LeftButton);
            settle();
            ChatDetailsScreen *form = shown<ChatDetailsScreen>();
            ASSERT_TRUE(form);
            shot(at + QStringLiteral("group_form_empty"));
            QTest::mouseClick(form->actionButton(), Qt::LeftButton);
            shot(at + QStringLiteral("group_form_errors"));
            fill(form, QStringLiteral("Выходные"), QStringLiteral("weekend"));
            QTest::mouseClick(form->actionButton(), Qt::LeftButton);
            settle();
            GroupInviteScreen *invite = shown<GroupInviteScreen>();
            ASSERT_TRUE(invite);
            shot(at + QStringLiteral("friends"));
            typeInto(invite->filterField(), QStringLiteral("dm"));
            shot(at + QStringLiteral("friends_filtered"));
            // Closes the friends page, the form and the chooser, in that order.
            for (int i = 0; i < 3; ++i)
                navigator->pop();
            settle();
            ChatDetailsScreen *bot = openForm(2);
            ASSERT_TRUE(bot);
            // The name stays empty, so the press shows errors and the form stays open for the
            // picture.
            fill(bot, QString(), QStringLiteral("abc"));
            QTest::mouseClick(bot->actionButton(), Qt::LeftButton);
            shot(at + QStringLiteral("bot_form_errors"));
            navigator->pop();
            navigator->pop();
            settle();
            auto *search = new SearchUsersScreen(deps());
            spawnDetached(withoutResult(navigator->push(search)));
            settle();
            search->setFocus();
            // An empty field with focus shows the hint, so the focus is taken away to picture the
            // screen's first state.
            search->field()->clearFocus();
            settle();
            shot(at + QStringLiteral("search_intro"));
            search->field()->setFocus();
            typeInto(search->field(), QStringLiteral("К"));
            shot(at + QStringLiteral("search_one_character"));
            navigator->pop();
            settle();
        }
    }
}

} // namespace
} // namespace velmina::testing
