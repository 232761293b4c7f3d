// Who voted in a poll and who has seen a group message: the voters' names
// as ids resolve here and at the service, the requests they cost, and the
// viewers sheet's previews, counts, empty answer and failure; both against
// the test server, with their screens.

#include "ui/chat_state/chat_screen_test_support.h"
#include "models/user.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/chat/group_message_viewers_sheet.h"
#include "ui/chat/poll_voters_dialog.h"
#include "ui/layout/overlay_host.h"
#include "support/test_support.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {
namespace voters_viewers {

const QString kVoterEmma = QStringLiteral("6650a1f0c0ffee0000000004");
// Neither stranger gets a name from the service in these tests, so once resolved each falls back
// to its first eight characters. The two ids differ only in their last digit and would both read
// "6650a1f0…", so only the number of requests can tell them apart.
const QString kVoterStranger = QStringLiteral("6650a1f0c0ffee00000000ff");
const QString kVoterStrangerTwo = QStringLiteral("6650a1f0c0ffee00000000fe");
// The pattern with ":id" serves as the key for requestsTo and as the route of a fault, so the
// spelling must be the same for both. A count under it covers the requests for every id, not for
// one voter.
const QString kVoterProfileRoute = QStringLiteral("GET /api/users/profile/:id");
const QString kViewersListRoute = QStringLiteral("GET /api/messages/:id/viewers");

// A null text leaves the "text" key out altogether, which is not the same poll as one with an
// empty text. The votes go in as given, so a case can pass ids, maps, numbers or lists.
Json option(const char *text, Json votes)
{
    Json o{{"votes", std::move(votes)}};
    if (text)
        o["text"] = text;
    return o;
}

// Each item is pushed as one element of the array, whatever its type. That lets a case slip a bare
// string in among the options and see what the view does with it.
Json pollOf(std::initializer_list<Json> options)
{
    Json list = Json::array();
    for (const Json &o : options)
        list.push_back(o);
    return Json{{"question", "Обед?"}, {"options", list}};
}

// Every case starts signed in and connected, with the chat list loaded. State, test server control
// and fake clock come from the base fixture; the helpers here add windows, a contact and a message
// that has been read.
class VotersAndViewersTest : public ChatScreenTest {
protected:
    void SetUp() override { signInConnectedWithList(); }

    // A request that came after a release would stay held, or take the
    // next case's hold.
    void releaseHeld() { ASSERT_TRUE(control.releaseWhenHeld()); }

    // A window of the theme with an overlay host.
    struct Window {
        // Members are destroyed in reverse order, so the host goes before the root widget it was
        // built on. The media settings and theme controller are handed the root as parent and are
        // not deleted here.
        QWidget root;
        MediaSettings *media = new MediaSettings(&root);
        ThemeController *themes = new ThemeController(&root);
        std::unique_ptr<OverlayHost> host;
        Window(FakeClock &clock, int width, const char *theme)
        {
            // Motion and theme are set before the host is built and the root is shown, so the
            // first paint already has them and a screenshot can't catch the default look.
            media->setReducedMotion(true);
            themes->setThemeKey(QString::fromLatin1(theme));
            host = std::make_unique<OverlayHost>(&root, clock);
            root.resize(width, 760);
            root.show();
        }
    };

    // The view alone in a plain window.
    template <typename View>
    View *inWindow(QWidget &root, View *view)
    {
        // Nothing keeps a pointer to these two: they are given the root as parent and live as long
        // as the window.
        new MediaSettings(&root);
        new ThemeController(&root);
        auto *box = new QVBoxLayout(&root);
        // The layout makes the view a child of the root, which then owns it. Tests never delete
        // the view themselves, and destroying the root is how one of them closes it. The caller
        // has constructed the view before this point, when it had no parent yet.
        box->addWidget(view);
        root.resize(400, 700);
        root.show();
        return view;
    }

    // Boris known here as a contact by another name. The sign-in's own load
    // of the contacts is waited for first: landing later, in any nested
    // loop of the test, it would put back the server's name.
    void borisAsContact(const char *name)
    {
        runTask(state->contacts().refreshContacts());
        // The contact names are Cyrillic literals, so they need fromUtf8. The fromLatin1 used for
        // the theme keys would turn each Cyrillic letter into two wrong characters.
        state->contacts().setContacts({User::make({.id = kBoris, .username = QString::fromUtf8(name)})});
    }

    // A group of Anna, Boris and Emma with Anna's message read by Boris and
    // Emma on the server; the message's id.
    QString readGroupMessage()
    {
        // Three participants and two readers are what the server's answer is later checked
        // against: "Посмотрело 2 из 3". The sender, Anna, is counted among the members but not
        // among those who viewed. A change to either list here changes that text in the tests
        // below.
        const QString chat = serverChat(Json{{"type", "group"}, {"name", "Трое"},
                                             {"participants", Json::array({toStd(kAnna), toStd(kBoris), toStd(kVoterEmma)})}});
        const Json stored = control.post(QStringLiteral("/__test/messages"),
                                         Json{{"chatId", toStd(chat)}, {"senderId", toStd(kAnna)}, {"count", 1}});
        // With a count of 1 the first id is the only one. If the server sent no ids, value(0)
        // would give an empty string instead of reading past the end of the list.
        const QString id = readTextList(stored, {"ids"}).value(0);
        control.post(QStringLiteral("/__test/message-readers"),
                     Json{{"messageId", toStd(id)}, {"userIds", Json::array({toStd(kBoris), toStd(kVoterEmma)})}});
        return id;
    }

    // None of these three is a reader of the stored message, and there are three of them against
    // the server's two. A test can therefore tell from the names and from the number of rows
    // whether the previews were kept or replaced.
    static Json previews()
    {
        return Json::array({Json{{"_id", "p1"}, {"username", "Вера"}}, Json{{"_id", "p2"}, {"username", "Глеб"}},
                            Json{{"_id", "p3"}, {"username", "Дина"}}});
    }
};

// ---- the voters

// Short ids: the service's name, else the id itself; a long unknown id:
// "…" while resolving, then its first 8 characters and "…".
TEST_F(VotersAndViewersTest, BareIdsAreNamedOrKeepANameMadeOfThem)
{
    QWidget root;
    auto *view = inWindow(root, new PollVotersView(*state, pollOf({option("Да", Json::array({"777", "short-id", toStd(kVoterStranger)}))}), {}));
    // No events have been processed since the view was built, so no answer can have been handled
    // yet. This is the moment when the placeholder for the long id can be seen for certain.
    ASSERT_TRUE(view->loading());
    EXPECT_EQ(view->shownNames().value(0).value(2), QStringLiteral("…"));
    ASSERT_TRUE(processEventsUntil([&] { return !view->loading(); }, 10000));
    EXPECT_EQ(view->shownNames().value(0),
              QStringList({QStringLiteral("Поддержка Velmina"), QStringLiteral("short-id"), QStringLiteral("6650a1f0…")}));
}

// Maps: a username with the contact's name shown instead and no request; a
// name without a username reads "Пользователь" unless the id is a contact;
// a number or a list is "?"; an option without text is "Вариант"; an
// option without votes says so.
TEST_F(VotersAndViewersTest, VoteMapsAndOddValuesAreShownWithoutAsking)
{
    borisAsContact("Боря из контактов");
    // The baseline is taken after the contacts are set and just before the view exists, so
    // requests from the sign-in and the set-up don't count.
    const int before = requestsTo(kVoterProfileRoute);
    QWidget root;
    // Boris stands twice in the same option and keeps both rows, so voters are not merged within
    // an option. The last vote is a map with neither an id nor a name, and it ends as "?" like the
    // number and the list.
    auto *view = inWindow(
        root, new PollVotersView(*state,
                                 pollOf({option("Да", Json::array({Json{{"_id", toStd(kBoris)}, {"username", "Борис"}},
                                                                    Json{{"_id", "x1"}, {"name", "Вера"}},
                                                                    Json{{"_id", toStd(kBoris)}, {"name", "Б."}}, 5,
                                                                    Json::array({1}), Json{{"avatar", "a.png"}}})),
                                         option(nullptr, Json::array()), "not an option"}),
                                 {}));
    EXPECT_FALSE(view->loading()) << "nothing to resolve";
    // Three items went in and two titles come out: the bare string is dropped, while the option
    // without text stays under its substitute title.
    EXPECT_EQ(view->optionTitles(), QStringList({QStringLiteral("Да"), QStringLiteral("Вариант")}));
    EXPECT_EQ(view->shownNames().value(0),
              QStringList({QStringLiteral("Боря из контактов"), QStringLiteral("Пользователь"),
                           QStringLiteral("Боря из контактов"), QStringLiteral("?"), QStringLiteral("?"),
                           QStringLiteral("?")}));
    EXPECT_TRUE(view->shownNames().value(1).isEmpty());
    EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("poll-voters-none")));
    // A request queued for the event loop would not have left yet. Without this pass the count
    // below could match only because nothing had had a chance to run.
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo(kVoterProfileRoute), before);
}

// The same voter in two options is asked for once.
TEST_F(VotersAndViewersTest, OneRequestForAVoterInTwoOptions)
{
    const int before = requestsTo(kVoterProfileRoute);
    QWidget root;
    auto *view = inWindow(root, new PollVotersView(*state,
                                                   pollOf({option("Да", Json::array({toStd(kVoterStranger)})),
                                                           option("Нет", Json::array({toStd(kVoterStranger)}))}),
                                                   {}));
    ASSERT_TRUE(processEventsUntil([&] { return !view->loading(); }, 10000));
    // One answer has to fill the rows of both options. A view that skipped the repeated id without
    // sharing the result would leave the second row at "…".
    EXPECT_EQ(view->shownNames(), (QList<QStringList>{{QStringLiteral("6650a1f0…")}, {QStringLiteral("6650a1f0…")}}));
    EXPECT_EQ(requestsTo(kVoterProfileRoute) - before, 1);
}

// Closed while the first profile is on its way: the second is never asked.
TEST_F(VotersAndViewersTest, AClosedDialogAsksNoMore)
{
    // The hold keeps the answer back, but the request is still counted, so the test can see that
    // it went out. It has to be set before the view is built, or the first profile could be
    // answered at once.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", toStd(kVoterProfileRoute)}, {"afterRoute", true}, {"hold", true}});
    const int before = requestsTo(kVoterProfileRoute);
    // The root is on the heap so that it can be destroyed in the middle of the test, taking the
    // view with it while its request is still open.
    auto root = std::make_unique<QWidget>();
    inWindow(*root, new PollVotersView(*state, pollOf({option("Да", Json::array({toStd(kVoterStranger), toStd(kVoterStrangerTwo)}))}), {}));
    // With two strangers to resolve, the wait is for exactly one request: voters are asked one
    // after another, and the second waits for the first answer.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kVoterProfileRoute) - before == 1; }, 10000));
    // The view must be gone before the release. In the other order the first answer could reach a
    // living view, which would then rightly ask for the second voter.
    root.reset();
    control.post(QStringLiteral("/__test/release"), Json::object());
    // The held answer comes back and is dropped; nothing more goes out
    // (the window a second request would have come in).
    EXPECT_FALSE(processEventsUntil([&] { return requestsTo(kVoterProfileRoute) - before > 1; }, 600));
}

// A click on a voter closes the dialog and opens the profile; a voter
// without an id does nothing.
TEST_F(VotersAndViewersTest, AClickOnAVoterOpensTheProfile)
{
    Window window(clock, 400, "light");
    QStringList opened;
    // The dialog runs as a detached task and gives no pointer to its view, so the view is looked
    // up among the root's children once events have been processed.
    spawnDetached(showPollVotersDialog(&window.root, *state,
                                       pollOf({option("Да", Json::array({toStd(kBoris), 5}))}),
                                       [&](const QString &id) { opened << id; }));
    PollVotersView *view = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (view = window.root.findChild<PollVotersView *>()) != nullptr; }));
    ASSERT_TRUE(processEventsUntil([&] { return !view->loading(); }, 10000));
    // The vote 5 has no id and no name but still gets a row of its own, which is the one clicked
    // first below.
    ASSERT_EQ(view->voterRows().size(), 2);
    // The voter without an id is clicked first because a click on Boris closes the dialog, and
    // then there would be no open dialog left to check.
    QAbstractButton *nobody = view->voterRows()[1];
    ASSERT_TRUE(processEventsUntil([&] { return nobody->isVisible(); }));
    QTest::mouseClick(nobody, Qt::LeftButton, {}, nobody->rect().center());
    // This gives a profile opened or a layer closed through the event loop the chance to happen,
    // so the two checks after it mean something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty()) << "a voter without an id";
    EXPECT_FALSE(window.host->layers().isEmpty());
    QAbstractButton *boris = view->voterRows()[0];
    QTest::mouseClick(boris, Qt::LeftButton, {}, boris->rect().center());
    EXPECT_EQ(opened, QStringList{kBoris});
    // The host was given the fake clock, so time for its closing passes only when the test
    // advances it. Waiting in real time alone might never empty the layers.
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(processEventsUntil([&] { return window.host->layers().isEmpty(); })) << "the dialog closes";
}

// Four windows with three polls each make twelve screenshots. Each case opens its own dialog and
// closes it again before the next begins.
TEST_F(VotersAndViewersTest, VotersScreens)
{
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{400, "dark"}, std::pair{1200, "light"},
                                       std::pair{1200, "dark"}}) {
        // For example, width 400 and theme "light" give "400_light", and the first case is saved
        // under "poll_voters_resolving_400_light".
        const QString suffix = QStringLiteral("%1_%2").arg(width).arg(QString::fromLatin1(theme));
        const struct {
            const char *name;
            Json poll;
            bool hold;
        } cases[] = {
            {"resolving", pollOf({option("Пицца", Json::array({toStd(kVoterStranger), toStd(kBoris)})),
                                  option("Суп", Json::array({toStd(kVoterEmma)}))}),
             true},
            {"resolved", pollOf({option("Пицца", Json::array({toStd(kVoterStranger), toStd(kBoris)})),
                                 option("Суп", Json::array({toStd(kVoterEmma), Json{{"_id", "v1"}, {"username", "Вера"}}}))}),
             false},
            {"no_votes", pollOf({option("Пицца", Json::array()), option(nullptr, Json::array())}), false},
        };
        for (const auto &c : cases) {
            // Only the resolving case needs its answer kept back, and the hold has to be in place
            // before the dialog opens and asks for the stranger's profile.
            if (c.hold) {
                control.post(QStringLiteral("/__test/fault"),
                             Json{{"route", toStd(kVoterProfileRoute)}, {"afterRoute", true}, {"hold", true}});
            }
            Window window(clock, width, theme);
            spawnDetached(showPollVotersDialog(&window.root, *state, c.poll, {}));
            PollVotersView *view = nullptr;
            ASSERT_TRUE(processEventsUntil([&] { return (view = window.root.findChild<PollVotersView *>()) != nullptr; }));
            if (c.hold) {
                ASSERT_TRUE(view->loading());
            } else {
                ASSERT_TRUE(processEventsUntil([&] { return !view->loading(); }, 10000));
            }
            // One second on the fake clock lets the opening finish, and the event pass after it
            // handles what that set off, so the picture shows the dialog at rest.
            clock.advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
            saveScreenshot(&window.root, QStringLiteral("poll_voters_%1_").arg(QString::fromLatin1(c.name)) + suffix);
            if (OverlayLayer *layer = window.host->topLayer())
                layer->close();
            // The layers are waited for while the window still exists, as it is destroyed at the
            // end of this pass of the loop.
            processEventsUntil([&] { return window.host->layers().isEmpty(); });
            if (c.hold) {
                // The release comes after the dialog has closed, so the late answer changes
                // nothing on screen. The reset then clears the server's fault before the next
                // case, which expects its profiles to be answered.
                releaseHeld();
                control.post(QStringLiteral("/__test/reset"), Json::object());
            }
        }
    }
}

// ---- the viewers

TEST(ViewersCount, IntegersNumbersAndNumericTexts)
{
    // A number is cut down to its whole part, so 2.9 gives 2, while a text must be a whole number
    // apart from surrounding spaces: " 12 " gives 12 but "2.5" gives nothing. A boolean is not
    // taken as 0 or 1.
    const struct {
        Json value;
        std::optional<qint64> count;
    } cases[] = {{4, 4}, {2.9, 2}, {"7", 7}, {" 12 ", 12}, {"seven", std::nullopt}, {"2.5", std::nullopt},
                 {Json(), std::nullopt}, {Json::array({1}), std::nullopt}, {true, std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(GroupMessageViewersSheet::countOf(Json{{"viewedCount", c.value}}, "viewedCount"), c.count)
            << c.value.dump();
    // A missing key reads the same as a null or unusable value, so a caller has a single "no
    // count" case to handle.
    EXPECT_EQ(GroupMessageViewersSheet::countOf(Json::object(), "viewedCount"), std::nullopt);
}

// The previews show at once, without the spinner, and give way to the
// server's list and counts.
TEST_F(VotersAndViewersTest, PreviewViewersShowAtOnceAndAreReplaced)
{
    const QString messageId = readGroupMessage();
    QWidget root;
    auto *sheet = inWindow(root, new GroupMessageViewersSheet(
                                     *state, {.messageId = messageId, .initialViewers = previews(), .viewedCount = 3, .memberCount = 5}, {}));
    // These checks run before any events are processed, so what they see comes from the arguments
    // alone: three previews and the counts 3 and 5.
    EXPECT_EQ(sheet->phase(), GroupMessageViewersSheet::Phase::running);
    EXPECT_FALSE(sheet->spinnerShown());
    EXPECT_EQ(sheet->names(), QStringList({QStringLiteral("Вера"), QStringLiteral("Глеб"), QStringLiteral("Дина")}));
    EXPECT_EQ(sheet->countText(), QStringLiteral("Посмотрело 3 из 5"));
    ASSERT_TRUE(processEventsUntil([&] { return sheet->phase() != GroupMessageViewersSheet::Phase::running; }, 10000));
    EXPECT_EQ(sheet->phase(), GroupMessageViewersSheet::Phase::answered);
    // The order of the server's list is not relied on, only its size and one of its names. Two
    // rows instead of three show that the previews were replaced and not added to.
    EXPECT_EQ(sheet->names().size(), 2);
    EXPECT_TRUE(sheet->names().contains(QStringLiteral("Emma Clarke")));
    EXPECT_EQ(sheet->countText(), QStringLiteral("Посмотрело 2 из 3"));
    EXPECT_TRUE(sheet->noteText().isEmpty());
    // This is an absolute count without a baseline, so it holds only as long as nothing earlier in
    // the case asks for viewers.
    EXPECT_EQ(requestsTo(kViewersListRoute), 1) << "asked once";
}

// Without previews the spinner holds the place until the server's answer.
TEST_F(VotersAndViewersTest, WithoutPreviewsTheSpinnerWaitsForTheServersCounts)
{
    const QString messageId = readGroupMessage();
    QWidget root;
    auto *sheet = inWindow(root, new GroupMessageViewersSheet(*state, {.messageId = messageId}, {}));
    EXPECT_TRUE(sheet->spinnerShown());
    // With no counts passed in, both numbers start at zero, and the text is there even while the
    // spinner shows.
    EXPECT_EQ(sheet->countText(), QStringLiteral("Посмотрело 0 из 0"));
    ASSERT_TRUE(processEventsUntil([&] { return sheet->phase() == GroupMessageViewersSheet::Phase::answered; }, 10000));
    EXPECT_FALSE(sheet->spinnerShown());
    EXPECT_EQ(sheet->countText(), QStringLiteral("Посмотрело 2 из 3"));
}

// Answers the server might give: counts as numeric text, counts that are
// not numbers, an empty list, a failure.
TEST_F(VotersAndViewersTest, AnswersAndFailures)
{
    // Each sheet starts with three previews and the counts 3 and 5, so a row with "3 из 5" means
    // that the server's counts were missing or unusable. An empty list still replaces the
    // previews, whereas a 403 or a body that is not a map keeps them and adds the note. A viewer
    // with an empty id and name still gets a row, as "Участник".
    const struct {
        const char *name;
        int status;
        Json body;
        QStringList names;
        const char *count;
        const char *empty;
        const char *note;
    } cases[] = {
        {"numeric text", 200,
         Json{{"success", true}, {"viewers", Json::array({Json{{"_id", toStd(kVoterEmma)}, {"username", "Emma Clarke"}}})},
              {"viewedCount", "8"}, {"memberCount", "12"}},
         {QStringLiteral("Emma Clarke")}, "Посмотрело 8 из 12", "", ""},
        {"not numbers", 200,
         Json{{"success", true}, {"viewers", Json::array({Json{{"_id", ""}, {"username", ""}}})}, {"viewedCount", "много"},
              {"memberCount", Json::object()}},
         {QStringLiteral("Участник")}, "Посмотрело 3 из 5", "", ""},
        {"empty", 200, Json{{"success", true}, {"viewers", Json::array()}}, {}, "Посмотрело 3 из 5",
         "Пока никто не посмотрел сообщение", ""},
        {"failed", 403, Json{{"success", false}}, {QStringLiteral("Вера"), QStringLiteral("Глеб"), QStringLiteral("Дина")},
         "Посмотрело 3 из 5", "", "Показаны доступные данные"},
        {"not a map", 200, Json::array({1}), {QStringLiteral("Вера"), QStringLiteral("Глеб"), QStringLiteral("Дина")},
         "Посмотрело 3 из 5", "", "Показаны доступные данные"},
    };
    // One message is enough for the whole table, since each answer is dictated by a fault and not
    // taken from the stored readers.
    const QString messageId = readGroupMessage();
    for (const auto &c : cases) {
        control.post(QStringLiteral("/__test/fault"),
                     Json{{"route", toStd(kViewersListRoute)}, {"status", c.status}, {"body", c.body}});
        // The root belongs to this pass of the loop, so the sheet of one case is gone before the
        // fault for the next one is posted.
        QWidget root;
        auto *sheet = inWindow(root, new GroupMessageViewersSheet(*state,
                                                                  {.messageId = messageId, .initialViewers = previews(),
                                                                   .viewedCount = 3, .memberCount = 5},
                                                                  {}));
        ASSERT_TRUE(processEventsUntil([&] { return sheet->phase() != GroupMessageViewersSheet::Phase::running; }, 10000))
            << c.name;
        EXPECT_EQ(sheet->names(), c.names) << c.name;
        EXPECT_EQ(sheet->countText(), QString::fromUtf8(c.count)) << c.name;
        EXPECT_EQ(sheet->emptyText(), QString::fromUtf8(c.empty)) << c.name;
        EXPECT_EQ(sheet->noteText(), QString::fromUtf8(c.note)) << c.name;
    }
    // A failure without previews: the empty text, no note.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", toStd(kViewersListRoute)}, {"status", 403}});
    QWidget root;
    // The passed counts survive the failure even with no viewers to show, so "1 из 4" stands
    // beside the text saying that nobody has viewed the message.
    auto *sheet = inWindow(root, new GroupMessageViewersSheet(*state, {.messageId = messageId, .viewedCount = 1, .memberCount = 4}, {}));
    ASSERT_TRUE(processEventsUntil([&] { return sheet->phase() == GroupMessageViewersSheet::Phase::failed; }, 10000));
    EXPECT_EQ(sheet->emptyText(), QStringLiteral("Пока никто не посмотрел сообщение"));
    EXPECT_TRUE(sheet->noteText().isEmpty());
    EXPECT_EQ(sheet->countText(), QStringLiteral("Посмотрело 1 из 4"));
}

// A viewer known as a contact is shown by the contact's name; a click on a
// viewer closes the sheet and opens the profile; one without an id does
// nothing.
TEST_F(VotersAndViewersTest, AClickOnAViewerOpensTheProfile)
{
    borisAsContact("Боря из контактов");
    const QString messageId = readGroupMessage();
    // Without the hold the server's list could replace the previews between the lookup and the
    // clicks, and the rows used below would no longer be these two.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", toStd(kViewersListRoute)}, {"afterRoute", true}, {"hold", true}});
    Window window(clock, 400, "light");
    QStringList opened;
    // Boris's map has "id" where the other previews have "_id", and the sheet must accept either
    // one, both for finding the contact's name and for opening the profile. The first map has
    // neither key.
    showGroupMessageViewersSheet(&window.root, *state,
                                 {.messageId = messageId,
                                  .initialViewers = Json::array({Json{{"username", "Без id"}},
                                                                 Json{{"id", toStd(kBoris)}, {"username", "Борис"}}}),
                                  .viewedCount = 2,
                                  .memberCount = 3},
                                 [&](const QString &id) { opened << id; });
    GroupMessageViewersSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (sheet = window.root.findChild<GroupMessageViewersSheet *>()) != nullptr; }));
    EXPECT_EQ(sheet->names(), QStringList({QStringLiteral("Без id"), QStringLiteral("Боря из контактов")}));
    clock.advance(std::chrono::seconds(1));
    // Rows follow the order of the names checked above: index 0 is the viewer without an id and
    // index 1 is Boris.
    QAbstractButton *nobody = sheet->rows()[0];
    ASSERT_TRUE(processEventsUntil([&] { return nobody->isVisible(); }));
    QTest::mouseClick(nobody, Qt::LeftButton, {}, nobody->rect().center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
    QAbstractButton *boris = sheet->rows()[1];
    QTest::mouseClick(boris, Qt::LeftButton, {}, boris->rect().center());
    EXPECT_EQ(opened, QStringList{kBoris});
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(processEventsUntil([&] { return window.host->layers().isEmpty(); })) << "the sheet closes";
    // The held request is let go only after the sheet has closed, and it must be let go, so that
    // no hold is left behind for a later case.
    releaseHeld();
}

// Four windows with four cases each make sixteen screenshots, all for one stored message.
TEST_F(VotersAndViewersTest, ViewersScreens)
{
    const QString messageId = readGroupMessage();
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{400, "dark"}, std::pair{1200, "light"},
                                       std::pair{1200, "dark"}}) {
        const QString suffix = QStringLiteral("%1_%2").arg(width).arg(QString::fromLatin1(theme));
        const struct {
            const char *name;
            bool previews;
            std::optional<Json> fault; // none: held
        } cases[] = {
            {"preview", true, std::nullopt},
            {"loading", false, std::nullopt},
            {"failed", true, Json{{"route", toStd(kViewersListRoute)}, {"status", 403}}},
            {"empty", false, Json{{"route", toStd(kViewersListRoute)}, {"status", 200}, {"body", Json{{"viewers", Json::array()}}}}},
        };
        for (const auto &c : cases) {
            // A fault is posted in every case, either a set answer or a hold, so the real list of
            // readers never reaches a picture.
            control.post(QStringLiteral("/__test/fault"),
                         c.fault ? *c.fault : Json{{"route", toStd(kViewersListRoute)}, {"afterRoute", true}, {"hold", true}});
            Window window(clock, width, theme);
            showGroupMessageViewersSheet(&window.root, *state,
                                         {.messageId = messageId,
                                          .initialViewers = c.previews ? previews() : Json::array(),
                                          .viewedCount = 3,
                                          .memberCount = 5},
                                         {});
            GroupMessageViewersSheet *sheet = nullptr;
            ASSERT_TRUE(processEventsUntil(
                [&] { return (sheet = window.root.findChild<GroupMessageViewersSheet *>()) != nullptr; }));
            // Cases with a set answer are pictured once it has been handled, whether the sheet
            // ended as answered or failed. Held ones are pictured while still running, which is
            // the very state they are meant to show.
            if (c.fault) {
                ASSERT_TRUE(processEventsUntil(
                    [&] { return sheet->phase() != GroupMessageViewersSheet::Phase::running; }, 10000));
            }
            clock.advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
            saveScreenshot(&window.root, QStringLiteral("viewers_sheet_%1_").arg(QString::fromLatin1(c.name)) + suffix);
            if (OverlayLayer *layer = window.host->topLayer())
                layer->close();
            processEventsUntil([&] { return window.host->layers().isEmpty(); });
            // Only the held cases have a request waiting to be released. The reset that follows
            // runs for all of them, as each has posted a fault.
            if (!c.fault)
                releaseHeld();
            control.post(QStringLiteral("/__test/reset"), Json::object());
        }
    }
}

} // namespace voters_viewers
} // namespace
} // namespace velmina::testing
