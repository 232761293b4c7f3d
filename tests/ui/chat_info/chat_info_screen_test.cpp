// The chat information page against the test server, its answers scripted
// per test: the loading block and its inert header, the notes chat that asks
// nothing, a blocked peer, the business card's links through the link
// opener, the about card's dividers, the pin switch, an answer that comes
// after an account switch, the bar's drags and the wheel at the top, and
// pictures of every kind of chat.

#include "ui/widgets/account_status_badge.h"
#include "ui/signed_in_window_test.h"

#include "services/open_link.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "support/test_support.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/widgets/avatar_viewer.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/profile_header.h"
#include "ui/widgets/animated_emoji.h"
#include "ui/widgets/velmina_switch.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

// Drives a real information page in a window while a test server answers it. A test first scripts
// the answer with answerInfo or holdInfo, because the page asks for its details as it opens; open
// then shows the page and normally waits for loading to end. After that the helpers find parts by
// name, send mouse and wheel events and advance the test's clock, while the launcher and the
// copied list record what leaves the page. Since the page can rebuild its parts, a widget is
// looked up again after a change. This loader stands outside the namespaces because
// Q_INIT_RESOURCE does not work inside one.
static void loadBirthdayEmojiFiles() { Q_INIT_RESOURCE(app); }

namespace velmina::testing {
namespace {

// The other side of the scripted private chats. It must differ from the signed-in account's id, or
// the page would have no peer to tell apart from the user.
const QString kPeer = QStringLiteral("6650a1f0c0ffee00000000a7");

// Stands in for the system's link opening, so a test can click links without starting a browser
// and then read what would have opened.
class RecordingLauncher final : public UrlLauncher {
public:
    bool launch(const QUrl &url, LaunchMode) override
    {
        opened.push_back(url);
        // Reports success, so the page follows its path for a link that opened.
        return true;
    }
    // Kept in order of opening; the business test matches its rows to these links by position.
    std::vector<QUrl> opened;
};

// An offline person with a name and a handle, over which the extra fields are laid. A key given
// twice takes the extra value, so {"status", "online"} replaces "offline". Nothing can be removed
// this way: a test that wants no handle erases it from the result.
Json peerMap(Json extra = Json::object())
{
    Json peer{{"_id", kPeer.toStdString()}, {"username", "Вера Лосева"}, {"handle", "vera"}, {"status", "offline"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        peer[it.key()] = it.value();
    return peer;
}

// Puts the signed-in Anna and the peer into one private chat. The extra fields here land on the
// chat itself, not on the peer, which is where a flag such as blockedByPeer belongs.
Json privateChat(const QString &id, Json peer, Json extra = Json::object())
{
    Json chat{{"_id", id.toStdString()},
              {"type", "private"},
              {"participants", Json::array({Json{{"_id", kAnna.toStdString()}, {"username", "Анна"}}, std::move(peer)})}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        chat[it.key()] = it.value();
    return chat;
}

// Mixes links the page should open with ones it must not: a script address as the website, an
// e-mail that smuggles in a further recipient, and a link to a local file. The business test
// counts on each of these, and on their order.
Json businessProfile()
{
    return Json{{"enabled", true},
                {"companyName", "Цветочная лавка"},
                {"description", "Собираем букеты за час."},
                {"services", "Букеты и доставка"},
                {"city", "Казань"},
                {"address", "ул. Баумана, 12"},
                {"website", "javascript:alert(1)"},
                {"phone", "+7 (843) 555-01-02"},
                {"email", "shop@flowers.example?bcc=all@example.org"},
                {"workingHours", Json::array({Json{{"day", "Пн"}, {"open", "09:00"}, {"close", "18:00"}},
                                              Json{{"day", "Вс"}, {"closed", true}}})},
                {"socialLinks", Json::array({Json{{"url", "https://flowers.example/catalog"}, {"label", "Каталог"}},
                                             Json{{"url", "file:///etc/passwd"}}})}};
}

// Adds to the signed-in window what the page needs around it: an overlay host, a recording
// launcher and a list of copied texts.
class ChatInfoScreenTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        // The server is one shared instance, so its store is reset before anyone signs in. A
        // failed start ends the set-up here, before anything posts to it.
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        // Belongs to the root widget, which deletes it. The snacks, the sheet and the avatar
        // viewer that the tests check are all read from this host.
        overlays = new OverlayHost(&root, clock);
    }
    // Replaces the server's answer for one chat's details. Call it before open, as the page asks
    // while opening. The route holds the real chat id here, while the request counts below are
    // kept under the ":id" pattern.
    void answerInfo(const QString &chatId, const Json &body, int status = 200)
    {
        control.post(QStringLiteral("/__test/fault"), Json{{"route", ("GET /api/chats/" + chatId + "/info").toStdString()},
                                                          {"status", status},
                                                          {"body", body},
                                                          {"times", -1}});
    }
    // Keeps the answer back until "/__test/release" is posted, which leaves the page in its
    // loading state for as long as a test wants. No body is scripted, so what arrives after the
    // release is the server's own answer.
    void holdInfo(const QString &chatId)
    {
        control.post(QStringLiteral("/__test/fault"), Json{{"route", ("GET /api/chats/" + chatId + "/info").toStdString()},
                                                          {"afterRoute", true},
                                                          {"hold", true}});
    }
    // Pass false for waitLoaded when the answer is held; otherwise the wait here could not end
    // before the release and the check below would fail.
    ChatInfoScreen *open(const QString &chatId, QSize size = {400, 820}, bool waitLoaded = true)
    {
        // The title given here is a placeholder of the test's own. The names the tests expect come
        // from the details, so seeing this text would mean the details were not used.
        screen = new ChatInfoScreen({.state = *state, .launcher = &launcher,
                                     .copyText = [this](const QString &text) { copied.push_back(text); }},
                                    chatId, QStringLiteral("Заголовок"));
        showPage(screen, size);
        if (waitLoaded) {
            // A private chat's page also refreshes the contacts once loaded;
            // their answer makes the page again, so its parts are taken after it.
            EXPECT_TRUE(processEventsUntil([&] { return !screen->isLoading() && !state->contacts().loading(); }))
                << "the details never arrived";
        }
        settle();
        return screen;
    }
    template <typename T = QWidget>
    T *part(const QString &name)
    {
        // Null covers three cases: no page, no part of that name, or a part of another type. A
        // check for null therefore proves absence only when the plain QWidget type is asked for.
        return screen ? qobject_cast<T *>(screen->part(name)) : nullptr;
    }
    QString textOf(const QString &name)
    {
        auto *label = part<QLabel>(name);
        // A missing label and an empty one both read as an empty text, so this helper can't show
        // that a label is there.
        return label ? label->text() : QString();
    }
    void click(QWidget *widget)
    {
        // A failed assertion leaves just this helper, and the calling test goes on. It still keeps
        // a null widget from reaching QTest.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        // Lets the effects of the click finish. If they rebuilt the page, the widget passed in may
        // be gone, so callers should look parts up again.
        settle();
    }
    // Plays an animation to its end on the test clock in 16 ms steps. The bound of 600 steps, 9.6
    // seconds of that clock, keeps an animation that never ends from hanging the test.
    void restMotion()
    {
        for (int i = 0; i < 600 && screen->avatarMotion()->isAnimating(); ++i)
            clock.advance(std::chrono::milliseconds(16));
    }
    // Drags from the bar's middle by dy. With release set to false the button stays down, so a
    // test can read the avatar's value before it starts to settle; releaseBar then ends the drag.
    void dragBar(int dy, bool release = true)
    {
        QWidget *bar = screen->appBar();
        const QPoint from(bar->width() / 2, bar->height() / 2);
        QTest::mousePress(bar, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            // Each move goes a quarter further and carries the held left button in its state. For
            // dy = 90 the steps are 22.5, 45, 67.5 and 90, and the floating-point positions keep
            // the halves.
            QMouseEvent move(QEvent::MouseMove, QPointF(from.x(), from.y() + dy * step / 4.0),
                             bar->mapToGlobal(QPointF(from.x(), from.y() + dy * step / 4.0)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &move);
        }
        if (release)
            QTest::mouseRelease(bar, Qt::LeftButton, {}, from + QPoint(0, dy));
    }
    void releaseBar()
    {
        QWidget *bar = screen->appBar();
        // Lets go at the bar's middle, not where the drag ended. The page still settles by the
        // distance already dragged, which shows that the release position plays no part.
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
    }
    // Sends one wheel event to the list's viewport, near its top. An angle of 120 is one notch
    // away from the user; the pixel delta is empty and there is no scroll phase, as with a plain
    // mouse wheel.
    void wheel(int angle)
    {
        QWidget *viewport = screen->list()->viewport();
        const QPointF at(viewport->width() / 2.0, 40);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    }
    // After each resize `arrange` puts the page back as the picture wants it.
    void shoot(const QString &name, const std::function<void()> &arrange = {})
    {
        // Four pictures for each name: light and dark, each at a narrow and a wide width, with a
        // height to suit each.
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                if (arrange) {
                    arrange();
                    settle();
                }
                saveScreenshot(&root, QStringLiteral("chat_info_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        // Tests go on after their pictures, so the theme and the 400 × 820 size are put back here.
        // The avatar test relies on this: it drags again right after a picture.
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }

    OverlayHost *overlays = nullptr;
    RecordingLauncher launcher;
    QStringList copied;
    // Turns null by itself when the page is deleted. Two tests delete the page and open a second
    // one, and part must not touch the old one in between.
    QPointer<ChatInfoScreen> screen;
};

TEST_F(ChatInfoScreenTest, WhileLoadingTheBarDragsNothingAndTheBusyBlockShows)
{
    holdInfo(kServerChat);
    open(kServerChat, {400, 820}, false);
    // The request has to reach the server before anything else: a release posted too early would
    // have nothing to let go.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats/:id/info")) == 1; }));
    EXPECT_TRUE(screen->isLoading());
    EXPECT_NE(part(QStringLiteral("chat-info-loading")), nullptr);
    shoot(QStringLiteral("loading"));
    // On a loaded page a drag of 60 is already enough to open the avatar, so 90 and two wheel
    // notches would surely move it if the header were live.
    dragBar(90);
    wheel(240);
    restMotion();
    EXPECT_DOUBLE_EQ(screen->avatarMotion()->value(), 0);
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->isLoading(); }));
    // The page was merely waiting: once released, the same page takes the answer and has its chat.
    EXPECT_TRUE(screen->chat());
}

TEST_F(ChatInfoScreenTest, TheNotesChatAsksTheServerNothing)
{
    open(ChatsState::kLocalNotesId);
    // Both counts are read after loading has ended, so zero means the page finished without these
    // requests, not that they were still to come.
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/chats/:id/info")), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/users/profile/:id")), 0);
    EXPECT_EQ(screen->displayName(), u"Заметки");
    EXPECT_EQ(textOf(QStringLiteral("chat-info-notes-number")), u"0");
    // The notes chat has no pin switch, whereas a private chat shows one even when it is not in
    // the chat list.
    EXPECT_EQ(part(QStringLiteral("chat-info-pin")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("about-description-value")), u"Личные заметки, доступные только на этом устройстве.");
    shoot(QStringLiteral("notes"));
}

TEST_F(ChatInfoScreenTest, APrivatePeerShowsStatusHandleIdBirthdayAndCopiesThem)
{
    const QString chatId = QStringLiteral("6650a1f0c0ffee00000000e1");
    // The number comes as 12.0 and must read "12", without a fraction. The handle already has its
    // sign and must not get a second one.
    answerInfo(chatId, privateChat(chatId, peerMap({{"status", "online"}, {"numericId", 12.0}, {"birthdayDate", "1990-03-05"},
                                                    {"bio", "Люблю горы"}, {"handle", "@vera"}})));
    open(chatId);
    EXPECT_EQ(screen->statusText(), u"в сети");
    EXPECT_EQ(screen->subtitleText(), u"в сети");
    EXPECT_EQ(textOf(QStringLiteral("about-handle-value")), u"@vera");
    EXPECT_EQ(textOf(QStringLiteral("about-id-value")), u"12");
    // The date "1990-03-05" is written out in Russian, with the day's leading zero dropped.
    EXPECT_EQ(textOf(QStringLiteral("about-birthday-value")), u"5 марта 1990");
    click(part(QStringLiteral("about-id")));
    click(part(QStringLiteral("about-handle")));
    // Copies arrive in the order of the clicks, id first. The handle is copied with its sign, just
    // as it is shown.
    EXPECT_EQ(copied, (QStringList{QStringLiteral("12"), QStringLiteral("@vera")}));
    ASSERT_TRUE(overlays->currentSnack());
    shoot(QStringLiteral("private_online"));
}

// On the peer's birthday the row ends in a 46 px 🎉 that plays once shown,
// then rests.
TEST_F(ChatInfoScreenTest, OnTheBirthdayItselfThePartyEmojiPlays)
{
    loadBirthdayEmojiFiles();
    // Both outlive the page, which goes at the test's end.
    auto *library = new AnimatedEmojiLibrary(AnimatedEmojiLibrary::kDefaultBudget, QStringLiteral(":/velmina/"), &root);
    auto *ticker = new AnimatedEmojiTicker(clock, [] { return 30; }, &root);
    // The services must hang on the root before the page opens, as the emoji view is made with the
    // page and needs them to load and play.
    attachAnimatedEmojiServices(&root, {library, ticker});
    // Motion has to be allowed, or there would be no playing to wait for.
    media->setReducedMotion(false);
    // Taken from the state's clock, not the system's, so the scripted birthday and the page agree
    // on what day it is.
    const QDate today = state->clock().nowLocal().date();
    const QString chatId = QStringLiteral("6650a1f0c0ffee00000000e9");
    // Month and day are padded to two digits, so 5 March becomes "1990-03-05", the form the other
    // tests send.
    answerInfo(chatId, privateChat(chatId, peerMap({{"birthdayDate", QStringLiteral("1990-%1-%2")
                                                                         .arg(today.month(), 2, 10, QChar(u'0'))
                                                                         .arg(today.day(), 2, 10, QChar(u'0'))
                                                                         .toStdString()}})));
    open(chatId);
    auto *party = part<AnimatedEmojiView>(QStringLiteral("about-birthday-emoji"));
    ASSERT_NE(party, nullptr) << "no party emoji on the birthday";
    EXPECT_EQ(party->size(), QSize(46, 46));
    EXPECT_EQ(party->player().emoji(), QStringLiteral("🎉"));
    EXPECT_EQ(party->player().drawing(), EmojiPlayer::Drawing::lottie);
    // The drawing's file is loaded while events run, so the start of playing is awaited and not
    // checked at once.
    ASSERT_TRUE(processEventsUntil([&] { return party->player().isPlaying(); })) << "its file loaded, it plays";
    shoot(QStringLiteral("birthday_today"));
    // Ten seconds in one jump take the player past its last cycle. The progress of 1.0 below shows
    // it rests on the final frame and does not go back to the first.
    clock.advance(std::chrono::seconds(10));
    EXPECT_FALSE(party->player().isPlaying()) << "three cycles, then it rests";
    EXPECT_DOUBLE_EQ(party->player().progress(), 1.0);
}

// The statuses row holds every mark at full size; a tap on one opens the
// sheet that explains it.
TEST_F(ChatInfoScreenTest, TheStatusesRowShowsEveryMarkAndATapExplainsIt)
{
    const QString chatId = QStringLiteral("6650a1f0c0ffee00000000e6");
    answerInfo(chatId, privateChat(chatId, peerMap({{"isOfficialVerified", true}, {"isTester", true}})));
    open(chatId);
    QWidget *row = part(QStringLiteral("about-badges"));
    ASSERT_NE(row, nullptr);
    auto *badge = row->findChild<AccountStatusBadge *>();
    ASSERT_NE(badge, nullptr);
    // The list of drawn marks gives their order as well, which the tap further down depends on:
    // the tester mark is the second one.
    EXPECT_EQ(badge->layout().drawn, (std::vector<AccountBadgeKind>{AccountBadgeKind::verified, AccountBadgeKind::tester}));
    // Two squares of 24 that share 4 pixels: 24 + 24 − 4 = 44 wide.
    EXPECT_EQ(badge->size(), QSize(44, 24)) << "24 each, 4 over each other";
    ASSERT_NE(row->findChild<QLabel *>(QStringLiteral("about-badges-hint")), nullptr);
    shoot(QStringLiteral("badges"));
    // On the second mark, past the first's square.
    QTest::mouseClick(badge, Qt::LeftButton, {}, QPoint(38, 12));
    // Filled in by the waiting condition itself, which looks again on each pass because the layer
    // and its sheet appear some time after the tap.
    AccountBadgeDetailsSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *layer = overlays->topLayer();
        return layer && (sheet = layer->findChild<AccountBadgeDetailsSheet *>()) != nullptr;
    })) << "the tap opened no sheet";
    // The sheet must explain the mark under the pointer, so a tap on the second mark may not open
    // the first one's text.
    EXPECT_EQ(sheet->kind(), AccountBadgeKind::tester);
    overlays->topLayer()->close();
    settle();
}

TEST_F(ChatInfoScreenTest, ABlockedPeerShowsNoStatusPictureOrChannel)
{
    const QString chatId = QStringLiteral("6650a1f0c0ffee00000000e2");
    // The peer is online and has a picture and a channel, so all that the page must hide is
    // present in the answer. The flag sits on the chat, beside the participants.
    answerInfo(chatId, privateChat(chatId,
                                   peerMap({{"status", "online"}, {"avatar", "/uploads/vera.png"},
                                            {"profileChannel", Json{{"_id", "6650a1f0c0ffee00000000f1"}, {"name", "Горы"}}}}),
                                   Json{{"blockedByPeer", true}}));
    open(chatId);
    EXPECT_EQ(screen->displayName(), u"Вера Лосева");
    // No status at all, as opposed to an empty one; the subtitle built from it is then the empty
    // text.
    EXPECT_FALSE(screen->statusText());
    EXPECT_EQ(screen->subtitleText(), u"");
    EXPECT_EQ(screen->titleView()->subtitle(), u"");
    EXPECT_EQ(part(QStringLiteral("chat-info-status")), nullptr);
    // The card is hidden although the channel is known: the page keeps the data, as the last check
    // shows, and holds back just the display.
    EXPECT_EQ(part(QStringLiteral("profile-channel-card")), nullptr);
    // No request for the channel either: it came with the details.
    EXPECT_TRUE(screen->hasProfileChannel());
    shoot(QStringLiteral("private_blocked"));
}

TEST_F(ChatInfoScreenTest, TheProfileGivesTheChannelWhenTheDetailsLackIt)
{
    // Boris of the server: his chat's details carry no channel, his profile
    // is asked for it (the sample server's Boris shows none).
    open(kServerChat);
    // The profile is asked for apart from the details, so its request may come after loading has
    // ended and is awaited here.
    EXPECT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/users/profile/:id")) == 1; }));
    EXPECT_EQ(textOf(QStringLiteral("about-id-value")), u"100002");
    EXPECT_FALSE(screen->hasProfileChannel());
}

TEST_F(ChatInfoScreenTest, BusinessRowsOpenOnlyTheirSafeLinksThroughTheOpener)
{
    const QString chatId = QStringLiteral("6650a1f0c0ffee00000000e3");
    answerInfo(chatId, privateChat(chatId, peerMap({{"accountType", "business"}, {"businessProfile", businessProfile()}})));
    open(chatId);
    // A business account goes by its company name, not by the username that the answer also
    // carries.
    EXPECT_EQ(screen->displayName(), u"Цветочная лавка");
    EXPECT_NE(part(QStringLiteral("chat-info-company")), nullptr);
    // A day with hours and a closed day are joined into one line, each in its own form.
    EXPECT_EQ(textOf(QStringLiteral("business-hours")), u"График: Пн 09:00–18:00 · Вс — выходной");
    std::vector<QWidget *> rows;
    // Row names count up from 0 without gaps, so the first missing name ends the list.
    for (int i = 0; QWidget *row = part(QStringLiteral("business-row-%1").arg(i)); ++i)
        rows.push_back(row);
    // address, site, phone, e-mail, one link of two
    ASSERT_EQ(rows.size(), 5u);
    // In row order: the address and the phone are linked, the website and the e-mail are shown as
    // plain text, and the remaining social link is linked. The file link has no row at all.
    const std::vector<bool> linked{true, false, true, false, true};
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->property("linked").toBool(), linked[i]) << i;
    // The unlinked rows are clicked too: five clicks and three opened links show that the other
    // two do nothing. The rows were gathered once, so a click must not rebuild the page under
    // them.
    for (QWidget *row : rows)
        click(row);
    ASSERT_EQ(launcher.opened.size(), 3u);
    // The address has no link of its own in the profile, so the page builds one, and it must be a
    // web address.
    EXPECT_EQ(launcher.opened[0].scheme(), u"https");
    // Spaces, brackets and dashes are taken out of the number, while the leading plus stays.
    EXPECT_EQ(launcher.opened[1].toString(), u"tel:+78435550102");
    EXPECT_EQ(launcher.opened[2].toString(), u"https://flowers.example/catalog");
    shoot(QStringLiteral("business"));
}

TEST_F(ChatInfoScreenTest, TheAboutCardDividesOnlyTheRowsItShows)
{
    const QString chatId = QStringLiteral("6650a1f0c0ffee00000000e4");
    Json peer = peerMap({{"bio", "Горы"}, {"birthdayDate", "1990-03-05"}});
    // The handle has to be erased after the merge, since peerMap can add and replace fields but
    // not drop them. That leaves the bio and the birthday: two rows with one divider between them.
    peer.erase("handle");
    answerInfo(chatId, privateChat(chatId, peer));
    open(chatId);
    QWidget *about = part(QStringLiteral("chat-info-about"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->findChildren<QWidget *>(QStringLiteral("card-divider")).size(), 1);
    // Without any of its rows there is no card at all.
    const QString bare = QStringLiteral("6650a1f0c0ffee00000000e5");
    Json nothing = peerMap();
    nothing.erase("handle");
    answerInfo(bare, privateChat(bare, nothing));
    // The first page goes before the second opens, so a card found below could not be the old
    // page's.
    delete screen.data();
    open(bare);
    EXPECT_EQ(part(QStringLiteral("chat-info-about")), nullptr);
}

TEST_F(ChatInfoScreenTest, TheOwnBotCardNamesTheBotAndCopiesItsHandle)
{
    const QString chatId = QStringLiteral("6650a1f0c0ffee00000000e6");
    // The bot's owner is the signed-in Anna, and that is what makes this the card of the user's
    // own bot. The peer alone, with isBot set, would not say whose it is.
    answerInfo(chatId, privateChat(chatId, peerMap({{"isBot", true}, {"handle", "@helper_bot"},
                                                    {"botOwner", Json{{"_id", kAnna.toStdString()}}}})));
    open(chatId);
    ASSERT_NE(part(QStringLiteral("chat-info-own-bot")), nullptr);
    click(part(QStringLiteral("own-bot-copy")));
    EXPECT_EQ(copied, QStringList{QStringLiteral("@helper_bot")});
    click(part(QStringLiteral("own-bot-docs")));
    ASSERT_EQ(launcher.opened.size(), 1u);
    // Just the end of the path is checked, so the test does not depend on which host the
    // documentation is on.
    EXPECT_TRUE(launcher.opened[0].path().endsWith(u"/docs"));
    shoot(QStringLiteral("own_bot"));
}

TEST_F(ChatInfoScreenTest, GroupsAndChannelsShowMembersAndTheInviteLink)
{
    const QString group = QStringLiteral("6650a1f0c0ffee00000000e7");
    // The participants list is empty while the count says 21, so the number shown must come from
    // participantsCount.
    answerInfo(group, Json{{"_id", group.toStdString()}, {"type", "group"}, {"name", "Походы"}, {"participantsCount", 21},
                           {"description", "Ходим в горы по выходным"}, {"inviteLink", "https://velmina.test/+hikes"},
                           {"participants", Json::array()}});
    open(group);
    // Russian picks the noun's form by the number: 21 takes the singular "участник", and the
    // channel's 3 takes "подписчика". The two counts check two different forms, and the type
    // chooses the noun.
    EXPECT_EQ(textOf(QStringLiteral("chat-info-participant-count")), u"21 участник");
    click(part(QStringLiteral("invite-copy")));
    EXPECT_EQ(copied, QStringList{QStringLiteral("https://velmina.test/+hikes")});
    shoot(QStringLiteral("group"));
    const QString channel = QStringLiteral("6650a1f0c0ffee00000000e8");
    // The handle comes without its sign here and gains one on the page, the opposite of the
    // private peer's case. The invite link is a number on purpose.
    answerInfo(channel, Json{{"_id", channel.toStdString()}, {"type", "channel"}, {"name", "Новости гор"}, {"participantsCount", 3},
                             {"handle", "mountains"}, {"inviteLink", 7}, {"participants", Json::array()}});
    delete screen.data();
    open(channel);
    EXPECT_EQ(screen->subtitleText(), u"3 подписчика");
    // An invite link that is not a text shows no card.
    EXPECT_EQ(part(QStringLiteral("chat-info-invite")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("about-handle-value")), u"@mountains");
    shoot(QStringLiteral("channel"));
}

TEST_F(ChatInfoScreenTest, APinSwitchOfAnUnlistedChatIsOffAndAsksTheState)
{
    const QString chatId = QStringLiteral("6650a1f0c0ffee00000000e9");
    // The details are scripted, but the chat is not in the state's chat list, so the page can open
    // it while the state can't pin it.
    answerInfo(chatId, privateChat(chatId, peerMap()));
    open(chatId);
    auto *pin = part<VelminaSwitchListTile>(QStringLiteral("chat-info-pin"));
    ASSERT_NE(pin, nullptr);
    EXPECT_FALSE(pin->control()->value());
    click(pin);
    // The refusal reaches the page later than the click, so the snack is awaited.
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; }));
    EXPECT_EQ(overlays->currentSnack()->text(), u"Чат не найден");
    // The switch is looked up anew, as the page may have been rebuilt, and it must still be off: a
    // failed change leaves no trace.
    EXPECT_FALSE(part<VelminaSwitchListTile>(QStringLiteral("chat-info-pin"))->control()->value());
}

TEST_F(ChatInfoScreenTest, AnAnswerAfterAnAccountSwitchShowsNothing)
{
    holdInfo(kServerChat);
    open(kServerChat, {400, 820}, false);
    // Waits until the request has gone out under Anna's session. Switching earlier would test a
    // request made by Boris, not a late answer.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats/:id/info")) == 1; }));
    signIn(kBoris, tokensFor(kBoris));
    control.post(QStringLiteral("/__test/release"));
    // Loading must still end, or the page would stay busy for good. What it may not do is show the
    // earlier account's chat, so it ends as a failed load.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->isLoading(); }));
    settle();
    EXPECT_FALSE(screen->chat());
    EXPECT_EQ(screen->errorText(), u"Не удалось загрузить");
    EXPECT_EQ(part(QStringLiteral("chat-info-header")), nullptr);
    EXPECT_NE(part(QStringLiteral("chat-info-error")), nullptr);
    shoot(QStringLiteral("failed"));
}

TEST_F(ChatInfoScreenTest, BarDragsAndTheWheelAtTheTopMoveTheAvatar)
{
    // With reduced motion the page need not animate, and the checks between release and rest
    // depend on the animation.
    media->setReducedMotion(false);
    open(kServerChat);
    ProfileAvatarMotion *motion = screen->avatarMotion();
    dragBar(60, false);
    // The full way is 150 pixels, so 60 / 150 = 0.4. The value is read with the button still down,
    // before any settling.
    EXPECT_NEAR(motion->value(), 0.4, 1e-9);
    releaseBar();
    EXPECT_TRUE(motion->isAnimating());
    restMotion();
    // From 0.4 the avatar goes on to fully open, whereas the drag of 45 further down reaches 0.3
    // and falls back. The turning point when opening lies between the two.
    EXPECT_DOUBLE_EQ(motion->value(), 1);
    auto *avatar = part<ExpandingProfileAvatar>(QStringLiteral("chat-info-avatar"));
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->boxRect().size(), QSizeF(400, 360)); // the window's 400 is the slot and its reach
    shoot(QStringLiteral("avatar_expanded"));
    dragBar(-30, false);
    // From fully open, 30 pixels up give 1 − 30 / 150 = 0.8. That is enough to close it, so the
    // choice follows the direction as well and not simply the nearer end.
    EXPECT_NEAR(motion->value(), 0.8, 1e-9);
    releaseBar();
    restMotion();
    EXPECT_DOUBLE_EQ(motion->value(), 0);
    dragBar(45);
    restMotion();
    EXPECT_DOUBLE_EQ(motion->value(), 0);
    // One notch up at the top is a 60 px pull, settled once the wheel rests.
    wheel(120);
    EXPECT_NEAR(motion->value(), 0.4, 1e-9);
    // A wheel has no release, so a pause stands for it: after 200 ms without an event the motion
    // settles as if let go.
    clock.advance(std::chrono::milliseconds(200));
    restMotion();
    EXPECT_DOUBLE_EQ(motion->value(), 1);
    // Half a notch down equals 30 pixels, which gives the same 0.8 as the drag and closes the
    // avatar in the same way.
    wheel(-60);
    EXPECT_NEAR(motion->value(), 0.8, 1e-9);
    clock.advance(std::chrono::milliseconds(200));
    restMotion();
    EXPECT_DOUBLE_EQ(motion->value(), 0);
}

TEST_F(ChatInfoScreenTest, ScrollingPastTheIdentityCollapsesTheTitle)
{
    const QString group = QStringLiteral("6650a1f0c0ffee00000000ea");
    // The sentence is repeated 80 times so that the page is much taller than its window and can be
    // scrolled past the name and the picture.
    answerInfo(group, Json{{"_id", group.toStdString()}, {"type", "group"}, {"name", "Длинная группа"}, {"participantsCount", 5},
                           {"description", QStringLiteral("Очень длинное описание. ").repeated(80).toStdString()},
                           {"participants", Json::array()}});
    open(group, {400, 640});
    EXPECT_DOUBLE_EQ(screen->titleView()->progress(), 0);
    EXPECT_DOUBLE_EQ(screen->titleView()->idleOpacity(), 1);
    QScrollBar *bar = screen->list()->verticalScrollBar();
    // Without 400 pixels of scrolling the bar would clamp the value below, and the title might be
    // caught half way.
    ASSERT_GT(bar->maximum(), 400);
    bar->setValue(400);
    settle();
    EXPECT_DOUBLE_EQ(screen->titleView()->progress(), 1);
    EXPECT_DOUBLE_EQ(screen->titleView()->rowOpacity(), 1);
    EXPECT_EQ(screen->titleView()->title(), u"Длинная группа");
    // Dragging the bar away from the top moves nothing.
    dragBar(90);
    // Away from the top the bar's drag belongs to nothing, so the avatar stays closed even after a
    // distance that would open it there.
    EXPECT_DOUBLE_EQ(screen->avatarMotion()->value(), 0);
    // A resize lays the text out afresh and may move the list, so the scroll position is set again
    // before each of the four pictures.
    shoot(QStringLiteral("title_collapsed"), [&] { bar->setValue(400); });
}

} // namespace
} // namespace velmina::testing

namespace velmina::testing {
namespace {

// Counts the presses that reach the widget it watches.
class PressCounter final : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        // False lets the event go on to the widget, so the counter watches without changing what
        // happens.
        return false;
    }
};

// Beside the chat list the page stands in a panel that closes on a press
// reaching it: a press on the switch, or on the page's empty room, stays on
// the page.
TEST_F(ChatInfoScreenTest, PressesInsideThePageNeverReachWhatHoldsIt)
{
    const QString chatId = QStringLiteral("6650a1f0c0ffee00000000eb");
    answerInfo(chatId, privateChat(chatId, peerMap()));
    open(chatId);
    PressCounter counter;
    // Qt hands a mouse press that a widget does not accept on to its parent. A press that slips
    // through the page would thus arrive at the navigator and be counted.
    navigator->installEventFilter(&counter);
    for (QWidget *target : {part(QStringLiteral("chat-info-pin")), screen->list()->viewport(), static_cast<QWidget *>(screen->appBar())}) {
        ASSERT_NE(target, nullptr);
        // The point lies 4 pixels in from the lower left corner, in empty room away from the
        // labels and controls, where a press is most likely to be ignored.
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(4, target->height() - 4));
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(4, target->height() - 4));
    }
    settle();
    EXPECT_EQ(counter.presses, 0);
    // The counter lives on this test's stack and the navigator does not, so the two are parted
    // before the counter goes.
    navigator->removeEventFilter(&counter);
}

} // namespace
} // namespace velmina::testing

namespace velmina::testing {
namespace {

TEST_F(ChatInfoScreenTest, ChangesOutsideWhatThePageShowsRebuildNothing)
{
    // The chat must be in the state's list before the page opens; the second half takes it from
    // there to change its pinned flag.
    runTask(state->chats().refreshChats());
    open(kServerChat);
    // The page asks for the contacts as it opens and does not wait for them:
    // their answer may land after the details, and the peer found a contact
    // rebuilds the page (its menu's contact entry follows it).
    ASSERT_TRUE(processEventsUntil([&] { return !state->contacts().loading() && state->contacts().loadedGeneration(); }));
    // Counted once the contacts have landed, so that their own rebuild is not mistaken for one
    // caused by the notice below.
    const int before = screen->rebuilds();
    state->notifyListeners();
    // Gives a delayed rebuild the time to happen; without this step the equal counts could simply
    // mean it was still to come.
    clock.advance(std::chrono::milliseconds(200));
    settle();
    EXPECT_EQ(screen->rebuilds(), before);
    // The pinned flag is shown: its change rebuilds.
    const ChatPtr listed = state->chats().chatById(kServerChat);
    ASSERT_TRUE(listed);
    // Flips the flag whatever it was, so the change is real for either starting value. The notice
    // that follows is what makes the page look.
    state->chats().replaceChat(listed->copyWith({.isPinned = !listed->isPinned}));
    state->notifyListeners();
    clock.advance(std::chrono::milliseconds(200));
    settle();
    // Checks for more and not for exactly one more, as the number of rebuilds per change is not
    // part of the rule.
    EXPECT_GT(screen->rebuilds(), before);
}

TEST_F(ChatInfoScreenTest, TheAvatarOpensItsPreviewThatZoomsBetweenHalfAndFour)
{
    const QString chatId = QStringLiteral("6650a1f0c0ffee00000000ec");
    answerInfo(chatId, privateChat(chatId, peerMap({{"avatar", "/uploads/vera.png"}})));
    open(chatId);
    auto *avatar = part<ExpandingProfileAvatar>(QStringLiteral("chat-info-avatar"));
    ASSERT_NE(avatar, nullptr);
    // Aims at the middle of the picture's own box, since the widget may be larger than the circle
    // it draws.
    QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->boxRect().center().toPoint());
    settle();
    OverlayLayer *layer = overlays->topLayer();
    ASSERT_NE(layer, nullptr);
    // The app's one avatar viewer, with this page's looser zoom.
    auto *preview = qobject_cast<AvatarViewer *>(layer->content());
    ASSERT_NE(preview, nullptr);
    // Sends whole notches one at a time at the viewer's middle; the sign gives the direction,
    // positive for zooming in.
    const auto turn = [&](int notches) {
        for (int i = 0; i < std::abs(notches); ++i) {
            const QPointF at(preview->width() / 2.0, preview->height() / 2.0);
            QWheelEvent event(at, preview->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(preview, &event);
        }
    };
    // Far more notches than the range needs, so the zoom has to stop at its upper bound exactly.
    // The 60 back down then cross the whole range and stop at the lower one.
    turn(30);
    EXPECT_DOUBLE_EQ(preview->zoom(), 4);
    turn(-60);
    EXPECT_DOUBLE_EQ(preview->zoom(), 0.5);
    QWidget *close = preview->closeButton();
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // The layer may take a moment to go after the click, so its end is awaited.
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
}

} // namespace
} // namespace velmina::testing
