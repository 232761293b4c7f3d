// The call overlay over a themed window, on call media that do what each
// test sets: which view (and key) each phase gets, the screen controls sent
// once per change, the time that ticks without a rebuild, the incoming
// view's answer, replies and text, the active view's layout, preview and
// panel, the bubble's card, drags and compact form, the blocks of the call
// controls, and pictures of every screen.

#include "api/socket/socket_test_support.h"
#include "state/sending/sending_state.h"
#include "state/chats/chats_test_support.h"
#include "state/calls/fake_call_media.h"

#include "channel/binary_messenger.h"
#include "channel/method_codec.h"
#include "services/peer_connection.h"
#include "state/calls/calls_state.h"
#include "state/contacts/contacts_state.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/calls/active_call_view.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_overlay.h"
#include "ui/calls/call_video_surface.h"
#include "ui/calls/incoming_call_view.h"
#include "ui/calls/minimized_call_bubble.h"
#include "ui/layout/overlay_host.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// The host side of "velmina/calls" as a desktop has it: nobody answers;
// what was sent is recorded.
class RecordingMessenger final : public channel::BinaryMessenger {
public:
    // Turns a method call into a short text such as "setProximityMonitoring=on", which the tests
    // compare in order. A missing "enabled", one that is not a bool, and false all read as "=off".
    // Calls on another channel or that do not decode are not noted, but they still get their
    // reply.
    void send(std::string name, std::vector<std::uint8_t> message, channel::BinaryReply onReply) override
    {
        const std::optional<channel::MethodCall> call = channel::decodeMethodCall(message);
        if (name == CallOverlay::kChannel && call) {
            const auto *map = call->arguments.getIf<channel::EncodableMap>();
            // Without a map the iterator is a default one that must not be compared; the test of
            // map on the next line comes first and prevents it.
            const auto found = map ? map->find("enabled") : channel::EncodableMap::const_iterator{};
            const bool *enabled = map && found != map->end() ? found->second.getIf<bool>() : nullptr;
            sent.push_back(QString::fromStdString(call->method) + (enabled && *enabled ? QStringLiteral("=on")
                                                                                        : QStringLiteral("=off")));
        }
        // The reply callback may be empty, and calling an empty std::function throws. The empty
        // answer is what a channel gives when nobody handles the call.
        if (onReply)
            onReply({});
    }
    void setHandler(std::string, channel::BinaryMessageHandler) override {}
    QStringList sent;
};

// A stream without tracks. Its use is to be a source that is not null; the picture comes from the
// renderer's image.
class FakeStream final : public MediaStream {
public:
    QString label() const override { return QStringLiteral("fake"); }
    std::vector<MediaTrackPtr> audioTracks() const override { return {}; }
    std::vector<MediaTrackPtr> videoTracks() const override { return {}; }
    void addTrack(MediaTrackPtr) override {}
    void removeTrack(const MediaTrackPtr &) override {}
    void dispose() override {}
};

// The source and the frame are independent here: frame() returns whatever image a test put in,
// with or without a stream. A test that wants video therefore sets both.
class FakeRenderer final : public VideoRenderer {
public:
    QCoro::Task<> initialize() override { co_return; }
    void setSource(MediaStreamPtr stream) override { source_ = std::move(stream); }
    MediaStreamPtr source() const override { return source_; }
    void dispose() override {}
    QImage frame() const override { return image; }
    QImage image;

private:
    MediaStreamPtr source_;
};

// A frame whose left half is red and right half blue.
QImage halvesFrame()
{
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::red);
    QPainter painter(&frame);
    // With two different halves the frame shows whether a surface mirrors it: drawn straight, red
    // is on the left; mirrored, blue is.
    painter.fillRect(32, 0, 32, 48, Qt::blue);
    return frame;
}

// Builds an app state on fake media and, on request, a window with the overlay. The overlay keeps
// pointers to the messenger and the renderers and a reference to the state, so these must outlive
// the window. A usual test calls window(), then ring() or connectCall(), and changes the fakes
// followed by notify().
class CallOverlayTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // The fake media are put in place before the base SetUp, so whatever is built there can
        // already find them.
        callMedia = &media;
        // A fatal assertion leaves just the function it stands in. The macro makes a failure in
        // the base SetUp end this one as well, before load() works on a half-made state.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        load(Json::array({privateChat(kChatB)}));
        // Moves the real pointer away from the windows, where hovering could change the colours
        // that some tests read back.
        QCursor::setPos(-100, -100);
    }
    void TearDown() override
    {
        // The window goes first because the overlay in it refers to the state and still acts when
        // destroyed: it sends its last screen controls from there.
        root.reset();
        state.reset();
    }
    CallsState &calls() { return state->calls(); }

    // A themed window with a page button under the overlay.
    void window(int width, int height = 760, const QString &theme = QStringLiteral("light"))
    {
        // The old window is destroyed before the new one is made, so two overlays never listen to
        // the state together. Views and buttons fetched before a second call of window() are
        // dangling afterwards.
        root.reset();
        root = std::make_unique<QWidget>();
        media_ = new MediaSettings(root.get());
        // Motion is off by default, so views reach their end state without the clock. A test about
        // an animation turns it on again after this call.
        media_->setReducedMotion(true);
        auto *themes = new ThemeController(root.get());
        themes->setThemeKey(theme);
        auto *box = new QVBoxLayout(root.get());
        box->setContentsMargins(0, 0, 0, 0);
        new OverlayHost(root.get(), clock);
        page = new QPushButton(QStringLiteral("page"));
        page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The connection ends with the button, which root owns, so the captured fixture outlives
        // it.
        QObject::connect(page, &QPushButton::clicked, [this] { ++pageClicks; });
        box->addWidget(page);
        // The overlay is a child of root but is not added to the box. It therefore lies over the
        // page button instead of sharing the layout with it, and has to let clicks through by
        // itself.
        overlay = new CallOverlay({.state = *state,
                                   .clock = clock,
                                   .performance = nullptr,
                                   .messenger = &messenger,
                                   .renderers = [this] { return CallVideoRenderers{&local, &remote}; }},
                                  root.get());
        root->resize(width, height);
        root->show();
        settle();
    }
    void settle()
    {
        // One round can post work for the next, hence several; the fixed count ends the loop even
        // if events keep coming. The fake clock does not move here, so timers on it stay where
        // they are.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            // A plain processEvents outside a running event loop leaves deleteLater objects alive.
            // Sending these events by hand removes replaced views, so a pointer to an old view
            // must not be used after settle().
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Feeds an offer in as if the server had sent it and waits for the ringing phase. The session
    // id ends up in the view's key ("s1" gives "inc-s1"), so a second call in one test needs
    // another id to count as a new one.
    void ring(const char *session = "s1", bool video = false)
    {
        Json offer{{"from", kBoris.toStdString()}, {"chatId", callChat.toStdString()},
                   {"offer", {{"sdp", "v=0 offer"}, {"type", "offer"}}}, {"fromName", "Борис Петров"},
                   {"isVideo", video}, {"callSessionId", session}};
        calls().handleIncomingCallOffer(offer);
        processEventsUntil([&] { return calls().callPhase() == CallPhase::incomingRinging; }, 2000);
        settle();
    }
    // The call rings, is answered and its media connect.
    void connectCall(bool video = false)
    {
        ring("s1", video);
        // Both flags are set before the phase changes, so the active view finds connected media
        // when it is first built. The answer itself is skipped: nothing is asked of the media's
        // answerCall, and tests that count it go through the button instead.
        media.connection = media.connected = true;
        CallsStateTestAccess::enterActive(calls(), QStringLiteral("Разговор"));
        settle();
    }
    // The fakes' fields are plain members and change silently. This makes the listeners read them
    // again, then lets the resulting work run.
    void notify()
    {
        state->notifyListeners();
        settle();
    }
    template <typename T>
    T *shown() const
    {
        // Gives null both when there is no view and when the view is of another kind, which is why
        // callers assert the result before using it.
        return qobject_cast<T *>(overlay->view());
    }
    void shoot(const QString &name)
    {
        settle();
        saveScreenshot(root.get(), name);
    }
    QPoint at(QWidget *widget, QPoint local = {}) const
    {
        // A null point stands for the widget's centre. QPoint(0, 0) is also null, so the exact top
        // left corner cannot be asked for.
        return widget->mapTo(root.get(), local.isNull() ? widget->rect().center() : local);
    }
    // What a press at the window's point reaches, as the window finds it.
    QWidget *target(QPoint point) const
    {
        // childAt passes over hidden widgets and those transparent for mouse events, as a real
        // press does. A click meant for the page thus lands on whatever covers it, and root is the
        // fallback where there is no child.
        QWidget *hit = root->childAt(point);
        return hit ? hit : root.get();
    }
    void clickAt(QPoint point)
    {
        // Finds the receiver by position first. QTest::mouseClick on a chosen widget skips that
        // search and would hit a button even when another view lies on top.
        QWidget *hit = target(point);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(root.get(), point));
        settle();
    }
    // A press, moves in steps and a release, all to what the press reached.
    void dragAt(QPoint from, QPoint by, int steps = 10)
    {
        // The widget under the press keeps getting the moves and the release, wherever the pointer
        // goes, as with Qt's mouse grab.
        QWidget *hit = target(from);
        QTest::mousePress(hit, Qt::LeftButton, {}, hit->mapFrom(root.get(), from));
        for (int step = 1; step <= steps; ++step) {
            // Positions are mapped again at each step because the receiver itself moves with the
            // drag. For a drag by (-300, 400) in 10 steps, step 3 is at (-90, 120) from the start,
            // and the last move already covers the full way before the release.
            QMouseEvent move(QEvent::MouseMove, QPointF(hit->mapFrom(root.get(), from + by * step / steps)),
                             QPointF(root->mapToGlobal(from + by * step / steps)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(hit, &move);
        }
        QTest::mouseRelease(hit, Qt::LeftButton, {}, hit->mapFrom(root.get(), from + by));
        settle();
    }

    // The chat the calls come from; the seeded server's with Boris once a
    // test goes online.
    QString callChat = kChatB;
    void online()
    {
        // To be called before ring(), since the offer is built with the chat id held at that
        // moment.
        connectedOnSeededServer();
        callChat = kServerChat;
    }

    FakeCallMedia media;
    FakeRenderer local;
    FakeRenderer remote;
    RecordingMessenger messenger;
    std::unique_ptr<QWidget> root;
    MediaSettings *media_ = nullptr;
    QPushButton *page = nullptr;
    int pageClicks = 0;
    CallOverlay *overlay = nullptr;
};

// ---- the view and its key

TEST(CallOverlayChoice, EachPhaseHasItsViewAndKey)
{
    using K = CallViewKind;
    // The order of the rules shows in the rows. Idle wins over the minimised flag and has a key
    // without a session; the flag wins over the other phases tried. The phase minimized without
    // the flag still gets the active view, and a missing session is written as "none".
    struct Case {
        CallPhase phase;
        bool minimized;
        std::optional<QString> session;
        K kind;
        const char *key;
    } cases[] = {
        {CallPhase::idle, false, QStringLiteral("s"), K::none, "idle"},
        {CallPhase::idle, true, QStringLiteral("s"), K::none, "idle"},
        {CallPhase::incomingRinging, false, QStringLiteral("s"), K::incoming, "inc-s"},
        {CallPhase::incomingRinging, true, QStringLiteral("s"), K::minimized, "min-s"},
        {CallPhase::incomingRinging, false, std::nullopt, K::incoming, "inc-none"},
        {CallPhase::outgoingRinging, false, std::nullopt, K::active, "act-none"},
        {CallPhase::connected, true, std::nullopt, K::minimized, "min-none"},
        {CallPhase::connecting, false, QStringLiteral("s"), K::active, "act-s"},
        {CallPhase::reconnecting, false, QStringLiteral("s"), K::active, "act-s"},
        {CallPhase::minimized, false, QStringLiteral("s"), K::active, "act-s"},
        {CallPhase::ending, false, QStringLiteral("s"), K::active, "act-s"},
    };
    for (const Case &c : cases) {
        const CallViewChoice choice = chooseCallView({.minimized = c.minimized, .phase = c.phase, .sessionId = c.session});
        EXPECT_EQ(choice.kind, c.kind) << c.key;
        EXPECT_EQ(choice.key, QString::fromLatin1(c.key));
    }
}

TEST(CallOverlayChoice, TheScreenControlsFollowTheCall)
{
    // The proximity sensor is wanted in an audio call that is going out or under way, as long as
    // neither the speaker nor an external device carries the sound. Video keeps the screen on
    // instead. Incoming, ending and idle want neither, even with video.
    struct Case {
        CallPhase phase;
        bool video, speaker, external;
        bool proximity, keepOn;
    } cases[] = {
        {CallPhase::connected, false, false, false, true, false},
        {CallPhase::outgoingRinging, false, false, false, true, false},
        {CallPhase::minimized, false, false, false, true, false},
        {CallPhase::reconnecting, true, false, false, false, true},
        {CallPhase::connected, false, true, false, false, false},
        {CallPhase::connected, false, false, true, false, false},
        {CallPhase::incomingRinging, false, false, false, false, false},
        {CallPhase::incomingRinging, true, false, false, false, false},
        {CallPhase::ending, true, false, false, false, false},
        {CallPhase::idle, true, false, false, false, false},
    };
    for (const Case &c : cases) {
        const CallScreenControls wanted = wantedScreenControls(
            {.hasExternalAudioDevice = c.external, .phase = c.phase, .speakerphoneOn = c.speaker, .wantsVideo = c.video});
        EXPECT_EQ(wanted.proximityMonitoring, c.proximity) << static_cast<int>(c.phase);
        EXPECT_EQ(wanted.keepScreenOn, c.keepOn) << static_cast<int>(c.phase);
    }
}

TEST_F(CallOverlayTest, MinimisedWhileRingingShowsTheCardEndingKeepsTheLockedViewAndIdleLetsClicksThrough)
{
    window(400);
    EXPECT_EQ(overlay->kind(), CallViewKind::none);
    clickAt(at(page));
    EXPECT_EQ(pageClicks, 1) << "the idle overlay took a click";

    ring("s1");
    EXPECT_EQ(overlay->key(), QStringLiteral("inc-s1"));
    ASSERT_TRUE(shown<IncomingCallView>());
    // The same point as the first click; the count stays at 1 because the incoming view now lies
    // over the button.
    clickAt(at(page));
    EXPECT_EQ(pageClicks, 1) << "the page took a click through the incoming view";

    calls().minimizeCall();
    settle();
    EXPECT_EQ(overlay->key(), QStringLiteral("min-s1"));
    auto *bubble = shown<MinimizedCallBubble>();
    ASSERT_TRUE(bubble);
    EXPECT_FALSE(overlay->passesThrough(bubble->cardRect().center()));
    // The card starts at the upper right, so a point near the lower left is outside it while still
    // within the overlay.
    EXPECT_TRUE(overlay->passesThrough(QPoint(20, 700))) << "the bubble takes more than its card";
    clickAt(QPoint(20, 700));
    EXPECT_EQ(pageClicks, 2) << "beside the card the page takes clicks";

    // The first call is ended so that the next ring arrives in an idle state and gets its own key.
    runTask(calls().declineRingingCall());
    settle();
    ring("s2");
    media.connection = media.connected = true;
    CallsStateTestAccess::enterActive(calls(), QStringLiteral("Разговор"));
    settle();
    auto *active = shown<ActiveCallView>();
    ASSERT_TRUE(active);
    EXPECT_EQ(overlay->key(), QStringLiteral("act-s2"));

    // The hang-up's first notification is of the phase `ending`: the same
    // view, its controls locked.
    struct Seen {
        QString key;
        QWidget *view = nullptr;
        bool mic = true, camera = true, speaker = true, hangUp = true;
    };
    std::optional<Seen> ending;
    // The ending phase lasts too short a time to be seen after settle(), so it is caught inside
    // the notification. Qt calls slots in the order of connection, so this one runs after those
    // connected earlier, and the test for an empty ending keeps the first sight.
    const QMetaObject::Connection watching = QObject::connect(state.get(), &AppState::changed, [&] {
        if (calls().callPhase() == CallPhase::ending && !ending && overlay->view())
            ending = Seen{overlay->key(), overlay->view(), active->microphoneButton()->isEnabled(),
                          active->cameraButton()->isEnabled(), active->speakerButton()->isEnabled(),
                          active->hangUpButton()->isEnabled()};
    });
    // The fake stops in closeMedia until release(), which keeps the hang-up half done. The task is
    // spawned detached because waiting for it here would never return.
    media.holding = QStringLiteral("closeMedia");
    spawnDetached(calls().endCallFromScreen());
    // The lambda refers to local variables and to a view that is about to go, so it is cut off
    // before settle() brings further notifications.
    QObject::disconnect(watching);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->key, QStringLiteral("act-s2"));
    // The pointers are compared before settle(), while the view is still alive.
    EXPECT_EQ(ending->view, active) << "ending made another view";
    EXPECT_FALSE(ending->mic || ending->camera || ending->speaker || ending->hangUp) << "a control stayed usable";
    settle();
    // The overlay lets go of the call at once and does not wait for the media, which are still
    // held at this point.
    EXPECT_EQ(overlay->kind(), CallViewKind::none) << "idle while the media close";
    EXPECT_TRUE(overlay->passesThrough(QPoint(200, 300))) << "the fading view takes input";
    media.release();
    ASSERT_TRUE(processEventsUntil([&] { return calls().callPhase() == CallPhase::idle; }));
    settle();
    EXPECT_EQ(overlay->kind(), CallViewKind::none);
    EXPECT_TRUE(overlay->passesThrough(QPoint(200, 300)));
    clickAt(at(page));
    EXPECT_EQ(pageClicks, 3) << "the idle overlay kept a click";
}

TEST_F(CallOverlayTest, TheScreenControlsGoOncePerChangeAndOffWhenTheOverlayGoes)
{
    window(400);
    ring("s1");
    EXPECT_TRUE(messenger.sent.isEmpty()) << "a ringing call asks the screen for nothing";
    media.connection = media.connected = true;
    CallsStateTestAccess::enterActive(calls(), QStringLiteral("Разговор"));
    settle();
    // The list holds exactly one entry, so keeping the screen on, which stays off for an audio
    // call, was not sent as an "=off" either.
    EXPECT_EQ(messenger.sent, QStringList{QStringLiteral("setProximityMonitoring=on")});
    notify();
    notify();
    EXPECT_EQ(messenger.sent.size(), 1) << "the same call sent again";
    // Sound from the speaker means the phone is not at the ear, so the sensor goes off; it comes
    // back when the speaker is off, which makes three messages in all.
    media.speaker = true;
    notify();
    EXPECT_EQ(messenger.sent.last(), QStringLiteral("setProximityMonitoring=off"));
    media.speaker = false;
    notify();
    EXPECT_EQ(messenger.sent.size(), 3);
    // Deleting a child takes it out of its parent, so root does not delete it again; the member is
    // cleared because it would dangle. The destructor is what sends the last "=off", as no
    // notification happens here.
    delete overlay;
    overlay = nullptr;
    EXPECT_EQ(messenger.sent.last(), QStringLiteral("setProximityMonitoring=off"));
}

TEST_F(CallOverlayTest, AVideoCallKeepsTheScreenOnUntilItEnds)
{
    window(400);
    connectCall(true);
    // A video call sends the keep-on message alone; the proximity sensor was never on and is not
    // mentioned.
    EXPECT_EQ(messenger.sent, QStringList{QStringLiteral("setKeepScreenOn=on")});
    media.holding = QStringLiteral("closeMedia");
    spawnDetached(calls().endCallFromScreen());
    settle();
    // The screen is released while the media are still held in closeMedia, so a slow close does
    // not keep it lit.
    EXPECT_EQ(messenger.sent, QStringList({QStringLiteral("setKeepScreenOn=on"), QStringLiteral("setKeepScreenOn=off")}));
    media.release();
    processEventsUntil([&] { return calls().callPhase() == CallPhase::idle; });
    delete overlay;
    overlay = nullptr;
    // The destructor turns off just what is still on. After the call both controls are off, so the
    // count stays at 2.
    EXPECT_EQ(messenger.sent.size(), 2) << "nothing was on to turn off";
}

TEST_F(CallOverlayTest, ATickingTimeRebuildsNoView)
{
    window(400);
    connectCall();
    auto *active = shown<ActiveCallView>();
    ASSERT_TRUE(active);
    // Both counters are taken after the call has settled, so the rebuilds of its start are not
    // counted against the ticks.
    const int rebuilds = active->rebuilds();
    const int overlayRebuilds = overlay->rebuilds();
    const QString before = active->timeText()->text();
    clock.advance(2s);
    settle();
    EXPECT_NE(active->timeText()->text(), before);
    // The last digit is left open, so the test does not depend on where within a second the call
    // began.
    EXPECT_TRUE(active->timeText()->text().startsWith(QStringLiteral("Без эха · 00:0")));
    EXPECT_EQ(active->rebuilds(), rebuilds);
    EXPECT_EQ(overlay->rebuilds(), overlayRebuilds);
    // The level redraws the voice avatar alone.
    media.level = 0.02;
    notify();
    EXPECT_EQ(active->voiceAvatar()->level(), 0.02);
    EXPECT_EQ(active->rebuilds(), rebuilds);
}

// ---- the incoming view

TEST_F(CallOverlayTest, AnAnswerClickedTwiceAnswersOnce)
{
    online();
    window(400);
    ring("s1");
    auto *incoming = shown<IncomingCallView>();
    ASSERT_TRUE(incoming);
    EXPECT_EQ(incoming->kindLabel()->text(), QStringLiteral("Аудиозвонок в Velmina"));
    // Holding answerCall keeps the answer under way while the second click comes; otherwise it
    // could be over before that click and prove nothing.
    media.holding = QStringLiteral("answerCall");
    clickAt(at(incoming->answerButton()));
    ASSERT_TRUE(processEventsUntil([&] { return media.isHeld(); }));
    settle();
    // The call moved on to the active view; a click where the answer stood
    // reaches nothing that answers.
    clickAt(QPoint(200, 500));
    // The count is read after the release, so an answer queued behind the held one would show up
    // as a second call.
    media.release();
    settle();
    EXPECT_EQ(media.count(QStringLiteral("answerCall")), 1);
    EXPECT_EQ(overlay->kind(), CallViewKind::active);
}

TEST_F(CallOverlayTest, TheAnswerDimsAtOnceWhileItIsUnderWay)
{
    online();
    window(400);
    ring("s1");
    auto *incoming = shown<IncomingCallView>();
    ASSERT_TRUE(incoming);
    media.holding = QStringLiteral("answerCall");
    // Two presses in one turn of the loop, before any notification.
    QTest::mouseClick(incoming->answerButton(), Qt::LeftButton);
    // Checked without settle(): the button must be disabled within the click's own handling. If
    // that waited for a notification, the second press in the same turn would answer again.
    EXPECT_FALSE(incoming->answerButton()->isEnabled());
    QTest::mouseClick(incoming->answerButton(), Qt::LeftButton);
    media.release();
    settle();
    EXPECT_EQ(media.count(QStringLiteral("answerCall")), 1);
}

TEST_F(CallOverlayTest, AReadyReplyDeclinesWithItAndTheOwnReplyStopsAt500)
{
    online();
    window(400);
    ring("s1");
    auto *incoming = shown<IncomingCallView>();
    ASSERT_TRUE(incoming);
    // The replies are reached through this button, so the test goes no further if it is hidden.
    ASSERT_TRUE(incoming->replyOptionsButton()->isVisible());
    QTest::mouseClick(incoming->replyOptionsButton(), Qt::LeftButton);
    EXPECT_TRUE(incoming->replyOptionsOpen());
    EXPECT_EQ(incoming->replyOptionsButton()->text(), QStringLiteral("Скрыть варианты"));
    ASSERT_EQ(incoming->readyReplies().size(), 3u);
    EXPECT_FALSE(incoming->replySendButton()->isEnabled());
    incoming->replyField()->setFocus();
    QTest::keyClicks(incoming->replyField(), QStringLiteral("   "));
    EXPECT_FALSE(incoming->replySendButton()->isEnabled()) << "spaces alone may be sent";
    // Return is a second way to send besides the button, so it needs the same refusal of a blank
    // text; without it the key would decline the call with nothing to say.
    QTest::keyClick(incoming->replyField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(calls().callPhase(), CallPhase::incomingRinging) << "a blank reply declined";
    incoming->replyField()->clear();
    // One character more than the limit is typed, and the field must keep 500 and drop the last.
    QTest::keyClicks(incoming->replyField(), QString(501, QLatin1Char('a')));
    EXPECT_EQ(incoming->replyField()->text().size(), 500);
    EXPECT_TRUE(incoming->replySendButton()->isEnabled());
    incoming->replyField()->setText(QStringLiteral("Я в метро, наберу позже"));
    shoot(QStringLiteral("call_incoming_reply_400_light"));

    // A ready reply goes whatever the field holds.
    QTest::mouseClick(incoming->readyReplies()[1], Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return calls().callPhase() == CallPhase::idle; }));
    settle();
    EXPECT_EQ(overlay->kind(), CallViewKind::none);
    // Exactly one rejection must reach the server, which shows that the decline is not just local.
    EXPECT_TRUE(processEventsUntil([&] { return control.receivedEvents(QStringLiteral("call_reject")).size() == 1u; }));
    // The reply goes as a message after the decline: it reaches the server
    // and its send ends.
    EXPECT_TRUE(processEventsUntil([&] {
        // The message may travel over the socket or by HTTP, so both are added up; a sum of 1
        // means it went one way and not both. Waiting for the send to end keeps it from running on
        // into the teardown.
        return control.receivedEvents(QStringLiteral("send_message")).size() +
                       control.receivedBodies(QStringLiteral("POST /api/messages")).size() ==
                   1u &&
               !state->sending().anySending();
    })) << "the ready reply was not sent";
    settle();
}

TEST_F(CallOverlayTest, ANewCallStartsItsViewAfresh)
{
    window(400);
    ring("s1");
    auto *incoming = shown<IncomingCallView>();
    ASSERT_TRUE(incoming);
    // Leaves the first call with its options open and a text in the field, the two things that
    // must not show up in the next call.
    QTest::mouseClick(incoming->replyOptionsButton(), Qt::LeftButton);
    incoming->replyField()->setText(QStringLiteral("позже"));
    runTask(calls().declineRingingCall());
    settle();
    ring("s2");
    // The new session has a new key, so a new view is made. The old pointer is dead after
    // settle(), so the view is fetched again.
    auto *next = shown<IncomingCallView>();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->nameLabel()->text(), QStringLiteral("Борис Петров"));
    EXPECT_EQ(overlay->key(), QStringLiteral("inc-s2"));
    EXPECT_FALSE(next->replyOptionsOpen());
    EXPECT_TRUE(next->replyField()->text().isEmpty());
}

// ---- the active view

TEST_F(CallOverlayTest, TheActiveViewFitsItsHeightWidthAndText)
{
    window(400, 500);
    connectCall();
    auto *active = shown<ActiveCallView>();
    ASSERT_TRUE(active);
    EXPECT_FALSE(active->voiceAvatar()->isVisible()) << "under 520 high";
    EXPECT_EQ(active->nameLines(), 1);
    root->resize(400, 600);
    settle();
    EXPECT_TRUE(active->voiceAvatar()->isVisible());
    EXPECT_EQ(active->nameLines(), 2);
    // With text at 1.5 the height needed for the avatar rises from 520 to 700, so 650 hides it
    // although 600 was enough at normal size.
    media_->setTextScaler({.systemScale = 1.5});
    root->resize(400, 650);
    settle();
    EXPECT_FALSE(active->voiceAvatar()->isVisible()) << "large text between 520 and 700";
    root->resize(400, 800);
    settle();
    ASSERT_TRUE(active->voiceAvatar()->isVisible());
    // The space below 104 is 800 - 104 = 696, so the middle lies at 104 + 348 = 452; two pixels
    // either way allow for rounding.
    EXPECT_NEAR(active->voiceAvatar()->geometry().center().y(), 104 + (800 - 104) / 2, 2) << "not centred below 104";
}

TEST_F(CallOverlayTest, ThePreviewStaysInItsRectangleAndTheCameraMakesTheBarCompact)
{
    window(400);
    connectCall();
    auto *active = shown<ActiveCallView>();
    ASSERT_TRUE(active);
    EXPECT_FALSE(active->switchCameraButton()->isVisible()) << "no camera, no switch";
    EXPECT_EQ(active->microphoneButton()->size(), QSize(56, 56));
    EXPECT_FALSE(active->preview()->isVisible());

    // The preview needs a stream, a frame and the media's video flag; the notification then shows
    // it.
    local.setSource(std::make_shared<FakeStream>());
    local.image = halvesFrame();
    media.video = true;
    notify();
    ASSERT_TRUE(active->preview()->isVisible());
    EXPECT_TRUE(active->switchCameraButton()->isVisible());
    EXPECT_EQ(active->microphoneButton()->size(), QSize(48, 48));
    EXPECT_EQ(active->hangUpButton()->size(), QSize(48, 48));
    // The preview is 110 by 160 and starts 16 from the right and 144 from the bottom, so its
    // corner is at (274, 456) in a window of 400 by 760.
    EXPECT_EQ(active->previewPlace(), QPointF(400 - 110 - 16, 760 - 160 - 144));

    // Dragged to the bottom: 116 above the window's bottom while the bars
    // show, 96 lower once they are hidden.
    dragAt(at(active->preview()), QPoint(-300, 400));
    EXPECT_TRUE(active->controlsVisible()) << "a drag of the preview toggled the bars";
    EXPECT_EQ(active->previewPlace(), QPointF(16, 760 - 160 - 116));
    // A click on an empty part of the view toggles the bars; the point is clear of the preview and
    // of the controls.
    clickAt(QPoint(200, 330));
    ASSERT_FALSE(active->controlsVisible());
    EXPECT_FALSE(active->controlBar()->isVisible());
    EXPECT_EQ(active->previewPlace().y(), 760 - 160 - 116.0) << "hiding the bars moved the preview";
    // Dragged further down it now goes 96 lower.
    dragAt(at(active->preview()), QPoint(0, 200));
    EXPECT_EQ(active->previewPlace().y(), 760 - 160 - 20.0);
    clickAt(QPoint(200, 330));
    ASSERT_TRUE(active->controlsVisible());
    EXPECT_EQ(active->previewPlace().y(), 760 - 160 - 116.0) << "the bars lift the preview";

    // At a width of 130 the right limit would be 130 - 110 - 16 = 4, which is less than the left
    // limit of 16. The left one wins, so the preview does not leave its margin.
    root->resize(130, 760);
    settle();
    EXPECT_EQ(active->previewPlace().x(), 16);
}

TEST_F(CallOverlayTest, HiddenBarsSlideAwayAndTakeNoInputOnTheWay)
{
    window(400);
    // window() turns motion off, so it has to be turned on after that call for the slide to take
    // any time.
    media_->setReducedMotion(false);
    connectCall();
    auto *active = shown<ActiveCallView>();
    ASSERT_TRUE(active);
    // The resting place is kept to compare with: the bar must lie below it on the way out and
    // exactly on it after coming back.
    const QRect bar = active->controlBar()->geometry();
    clickAt(QPoint(200, 330));
    ASSERT_FALSE(active->controlsVisible());
    // 120 ms is in the middle of the slide and the further 130 ms make 250, by which time both
    // bars must be hidden. The bar refuses input from the start of the slide, not from its end, so
    // a click cannot reach a control that is leaving.
    clock.advance(120ms);
    settle();
    EXPECT_TRUE(active->controlBar()->isVisible()) << "the bar went at once";
    EXPECT_GT(active->controlBar()->y(), bar.y());
    EXPECT_TRUE(active->controlBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advance(130ms);
    settle();
    EXPECT_FALSE(active->controlBar()->isVisible());
    EXPECT_FALSE(active->topBar()->isVisible());
    clickAt(QPoint(200, 330));
    clock.advance(250ms);
    settle();
    // Coming back must restore both the place and the input; a leftover transparent attribute
    // would give a bar that is visible but dead.
    EXPECT_EQ(active->controlBar()->geometry(), bar);
    EXPECT_FALSE(active->controlBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(CallOverlayTest, TheProtectionPanelTakesTheClickThatWouldHideTheBars)
{
    window(400);
    connectCall();
    auto *active = shown<ActiveCallView>();
    ASSERT_TRUE(active);
    clickAt(at(active->statusChip()));
    ASSERT_TRUE(active->protectionPanelOpen());
    ASSERT_TRUE(active->protectionLayer()->isVisible());
    shoot(QStringLiteral("call_active_protection_400_light"));
    // The click lands on the panel itself, which has to keep it; passed on to the layer behind, it
    // would close the panel.
    clickAt(at(active->protectionPanel()));
    EXPECT_TRUE(active->protectionPanelOpen()) << "a click on the panel closed it";
    // A point on the dark layer beside the panel. The click closes the panel and is used up by
    // that; the bars behind must not react as well.
    clickAt(QPoint(200, 40));
    EXPECT_FALSE(active->protectionPanelOpen());
    EXPECT_TRUE(active->controlsVisible()) << "the dark layer's click hid the bars";
    // Opens the panel again to try the other way out, its own close button.
    clickAt(at(active->statusChip()));
    clickAt(at(active->protectionPanel()->closeButton()));
    EXPECT_FALSE(active->protectionPanelOpen());
}

TEST_F(CallOverlayTest, TheRemoteVideoCoversTheViewAndThePreviewIsMirrored)
{
    window(400);
    connectCall(true);
    remote.setSource(std::make_shared<FakeStream>());
    QImage green(32, 24, QImage::Format_RGB32);
    green.fill(QColor(20, 200, 60));
    remote.image = green;
    local.setSource(std::make_shared<FakeStream>());
    local.image = halvesFrame();
    media.remoteVideo = true;
    media.video = true;
    notify();
    auto *active = shown<ActiveCallView>();
    ASSERT_TRUE(active);
    ASSERT_TRUE(active->showRemoteVideo());
    ASSERT_TRUE(active->remoteVideo()->isVisible());
    // The frames are pulled by hand, so the picture does not depend on when the surfaces would
    // next fetch one.
    active->remoteVideo()->pullFrame();
    static_cast<CallVideoSurface *>(active->preview())->pullFrame();
    settle();
    const QImage picture = root->grab().toImage();
    // A point one pixel in from the lower left corner; if the video were fitted inside the view
    // instead of covering it, the background would show there.
    EXPECT_EQ(picture.pixelColor(1, picture.height() - 2), QColor(20, 200, 60)) << "the corner is not the remote frame";
    // The point is near the preview's left edge at half its height. The frame is red on the left,
    // so blue here means it was mirrored. The grabbed picture is in device pixels, hence the
    // multiplication by the ratio.
    const QPoint preview = active->preview()->mapTo(root.get(), QPoint(6, 80));
    EXPECT_EQ(picture.pixelColor(preview * picture.devicePixelRatio()), QColor(Qt::blue))
        << "the preview's left edge is not the frame's right half";
    // 14 below the centre is still within the button of 48 and is meant to meet its fill, not the
    // glyph in the middle.
    const QPoint hangUp = active->hangUpButton()->mapTo(root.get(), active->hangUpButton()->rect().center() + QPoint(0, 14));
    EXPECT_EQ(picture.pixelColor(hangUp * picture.devicePixelRatio()), VelminaColors::of(active).danger());
    // Over video the texts are light.
    EXPECT_EQ(active->nameLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    shoot(QStringLiteral("call_active_video_400_light"));
}

TEST_F(CallOverlayTest, MuteByClickChangesTheMedia)
{
    window(400);
    connectCall();
    auto *active = shown<ActiveCallView>();
    ASSERT_TRUE(active);
    // The name says what a click will do, not the present state, so it changes to the opposite
    // once the microphone is off.
    EXPECT_EQ(active->microphoneButton()->accessibleName(), QStringLiteral("Выключить микрофон"));
    clickAt(at(active->microphoneButton()));
    settle();
    EXPECT_TRUE(media.muted);
    EXPECT_EQ(active->microphoneButton()->accessibleName(), QStringLiteral("Включить микрофон"));
    EXPECT_FALSE(active->microphoneButton()->active());
}

TEST_F(CallOverlayTest, AControlsColourEasesOverItsTime)
{
    window(400);
    media_->setReducedMotion(false);
    connectCall();
    clock.advance(300ms); // the view has faded in
    settle();
    auto *active = shown<ActiveCallView>();
    ASSERT_TRUE(active);
    CallControlButton *mic = active->microphoneButton();
    // Samples 20 below the middle, inside the button of 56 and away from the glyph, so the colour
    // read is the fill. The point is scaled because the grabbed picture is in device pixels.
    const auto painted = [&] {
        const QImage picture = mic->grab().toImage();
        return picture.pixelColor(QPoint(mic->width() / 2, mic->height() / 2 + 20) * picture.devicePixelRatio());
    };
    const QColor accent = VelminaColors::of(mic).accent;
    EXPECT_EQ(painted(), accent);
    clickAt(at(mic));
    ASSERT_TRUE(media.muted);
    const QColor surface = VelminaColors::of(mic).surface;
    // After 80 ms the colour must be neither the start nor the end, which proves that it eases;
    // after 180 ms in all it must be exactly the end colour.
    clock.advance(80ms);
    settle();
    const QColor midway = painted();
    EXPECT_NE(midway, accent);
    EXPECT_NE(midway, surface);
    clock.advance(100ms);
    settle();
    EXPECT_EQ(painted(), surface);
}

// ---- the bubble

TEST_F(CallOverlayTest, TheCardDragsWithinItsLimitsAndStartsAgainWhenMinimisedAgain)
{
    window(400, 600);
    connectCall();
    calls().minimizeCall();
    settle();
    auto *bubble = shown<MinimizedCallBubble>();
    ASSERT_TRUE(bubble);
    EXPECT_FALSE(bubble->compactForm());
    // The card is 130 wide and starts 16 from the right and 60 from the top, so its corner is at
    // (254, 60).
    EXPECT_EQ(bubble->cardRect().topLeft(), QPoint(400 - 16 - 130, 60));
    EXPECT_TRUE(bubble->qualityBars()->isVisible());
    // The handle's position is looked up anew for each drag, since the previous one moved the
    // card.
    const auto drag = [&](QPoint by) { dragAt(at(bubble->handle()), by); };
    drag(QPoint(0, -500));
    // The top aims at 60 - 500 and stops at 40; the next drag aims far below and stops 200 above
    // the window's bottom, at 400.
    EXPECT_EQ(bubble->place().top, 40);
    drag(QPoint(0, 1000));
    EXPECT_EQ(bubble->place().top, 600 - 200);
    // The place counts from the right edge, so a drag to the right makes the number smaller, down
    // to 0.
    drag(QPoint(500, 0));
    EXPECT_EQ(bubble->place().right, 0);
    drag(QPoint(-1000, 0));
    // The furthest left is 400 - 150 = 250 from the right. With a card 130 wide that leaves 400 -
    // 250 - 130 = 20 on the left, which the next check confirms.
    EXPECT_EQ(bubble->place().right, 400 - 150);
    EXPECT_EQ(bubble->cardRect().left(), 20);
    EXPECT_EQ(calls().isCallMinimized(), true) << "a drag opened the call";

    // A press and release without movement is a tap and opens the call, while the four drags
    // before it did not.
    clickAt(at(bubble->handle()));
    settle();
    ASSERT_EQ(overlay->kind(), CallViewKind::active) << "the handle's tap did not open the call";
    calls().minimizeCall();
    settle();
    auto *again = shown<MinimizedCallBubble>();
    ASSERT_TRUE(again);
    // The place belongs to the bubble and goes with it: minimising again gives the starting 60 and
    // 16, not the last dragged place.
    EXPECT_EQ(again->place().top, 60);
    EXPECT_EQ(again->place().right, 16);
}

TEST(CallBubblePlaceRule, ALowWindowKeepsTheCardWhereItIs)
{
    const CallBubblePlace start;
    // At a height of 230 the lowest top would be 230 - 200 = 30, less than the highest allowed,
    // 40. With no valid range the top stays at 60. Sideways the drag still works: 16 + 10 = 26.
    const CallBubblePlace low = start.dragged(QPointF(-10, 30), 400, 230);
    EXPECT_EQ(low.top, 60);
    EXPECT_EQ(low.right, 26);
    // At 240 the range shrinks to the single value 40, which is valid, so the card goes there.
    EXPECT_EQ(start.dragged(QPointF(0, 30), 400, 240).top, 40);
}

TEST_F(CallOverlayTest, AWindowOf249ShowsTheCompactForm)
{
    window(250, 500);
    connectCall();
    calls().minimizeCall();
    settle();
    auto *bubble = shown<MinimizedCallBubble>();
    ASSERT_TRUE(bubble);
    EXPECT_FALSE(bubble->compactForm());
    // The form changes within the same bubble, so the pointer from before the resize is still
    // good; 250 is the narrowest width with the full card.
    root->resize(249, 500);
    settle();
    EXPECT_TRUE(bubble->compactForm());
    EXPECT_TRUE(bubble->compactView()->isVisible());
    EXPECT_FALSE(bubble->card()->isVisible());
    // The compact form takes the whole window, unlike the card, so even a corner no longer passes
    // input through.
    EXPECT_FALSE(overlay->passesThrough(QPoint(10, 10)));
    // A click in the middle neither reaches the page nor opens the call.
    clickAt(QPoint(120, 250));
    EXPECT_EQ(pageClicks, 0);
    EXPECT_TRUE(calls().isCallMinimized());
}

TEST_F(CallOverlayTest, DuringAHangUpTheBubbleKeepsOnlyItsMicrophone)
{
    window(400);
    connectCall();
    media.holding = QStringLiteral("closeMedia");
    spawnDetached(calls().endCallFromScreen());
    settle();
    ASSERT_TRUE(calls().callEnding());
    // The overlay shows no view during a hang-up, so the bubble is built by hand from the same
    // kind of context. As a local it is destroyed at the end of the test, before TearDown deletes
    // the root it is a child of.
    CallViewContext context{.state = *state, .clock = clock, .performance = nullptr,
                            .renderers = [this] { return CallVideoRenderers{&local, &remote}; }, .pictures = nullptr};
    MinimizedCallBubble bubble(context, root.get());
    bubble.resize(400, 760);
    EXPECT_TRUE(bubble.microphoneButton()->isEnabled());
    EXPECT_FALSE(bubble.speakerButton()->isEnabled());
    EXPECT_FALSE(bubble.hangUpButton()->isEnabled());
    // Lets the hang-up finish before the fixture is torn down; otherwise the task would still be
    // waiting in the media.
    media.release();
    processEventsUntil([&] { return calls().callPhase() == CallPhase::idle; });
}

// ---- the blocks

TEST(CallControlsLayoutRule, RowsAreBalanced)
{
    // 5 that would fit 4: 3 and 2, each as wide as a row of 3 allows.
    const double fourWide = 4 * 112 + 3 * 8;
    // The room is 472, where four items of 112 with gaps of 8 fit exactly. Five items need two
    // rows, and sharing them out gives 3 per row at most, not 4 and 1. Each is then (472 - 16) / 3
    // = 152 wide.
    const CallControlsRows five = callControlsRows(5, fourWide, 112);
    EXPECT_EQ(five.columns, 4);
    EXPECT_EQ(five.rows, 2);
    EXPECT_EQ(five.perRow, 3);
    EXPECT_DOUBLE_EQ(five.itemWidth, (fourWide - 16) / 3);
    const double room = 5 * 112 + 4 * 8;
    // There is room for five in 592, but with two items the width is shared by two: (592 - 8) / 2
    // = 292. A single item, as checked below, takes the full width.
    const CallControlsRows two = callControlsRows(2, room, 112);
    EXPECT_EQ(two.perRow, 2);
    EXPECT_DOUBLE_EQ(two.itemWidth, (room - 8) / 2);
    EXPECT_DOUBLE_EQ(callControlsRows(1, 300, 112).itemWidth, 300);
    EXPECT_EQ(callControlsRows(0, 300, 112).rows, 0);
    EXPECT_EQ(callControlsRows(3, 50, 112).perRow, 1) << "never fewer than one column";
    // The default width grows with the text scale: 112 * 1.5 = 168.
    EXPECT_DOUBLE_EQ(callControlDefaultItemWidth(1.5), 168);
}

TEST(CallControlsLayoutRule, ALabelScaledTo19AndAHalfGoesBesideItsIcon)
{
    QWidget root;
    auto *media = new MediaSettings(&root);
    auto *control = new VelminaCallControl(call_glyphs::microphone(), QStringLiteral("Микрофон"), false, false, &root);
    // A scale of 1.5 gives the 19.5 of the limit, so 1.49 is just short of it. The limit itself
    // already counts as large, and the form follows the scaler without the control being made
    // anew.
    media->setTextScaler({.systemScale = 1.49});
    EXPECT_FALSE(control->rowForm());
    media->setTextScaler({.systemScale = 1.5});
    EXPECT_TRUE(control->rowForm());
    EXPECT_TRUE(control->isChecked() == false && control->isCheckable());
}

TEST(CallQualityRule, WordsBarsAndTheRoundTrip)
{
    // Values above the scale count as good with three bars lit. A negative one means not yet known
    // and lights none, which differs from weak at 1.
    EXPECT_EQ(callQualityWord(7), QStringLiteral("хорошее"));
    EXPECT_EQ(callQualityBarsLit(7), 3);
    EXPECT_EQ(callQualityWord(2), QStringLiteral("среднее"));
    EXPECT_EQ(callQualityWord(1), QStringLiteral("слабое"));
    EXPECT_EQ(callQualityWord(-1), QStringLiteral("определяется"));
    EXPECT_EQ(callQualityBarsLit(-1), 0);
    // Zero is a measured round trip and is written out; a missing one adds nothing, not even the
    // separator.
    EXPECT_EQ(callQualitySuffix(0), QStringLiteral(" · 0 мс"));
    EXPECT_EQ(callQualitySuffix(std::nullopt), QString());
    CallQualityBars bars(false);
    bars.setQuality(3, 42);
    EXPECT_EQ(bars.toolTip(), QStringLiteral("Качество связи: хорошее · 42 мс"));
    // The round trip stands in the tooltip but not in the accessible name, so a reader is told the
    // quality alone.
    EXPECT_EQ(bars.accessibleName(), QStringLiteral("Качество связи: хорошее"));
    EXPECT_EQ(bars.size(), QSize(19, 13));
    EXPECT_EQ(CallQualityBars(true).size(), QSize(16, 11));
}

TEST(CallWavesRule, TheWavesNeedAVoice)
{
    // The two values lie on either side of the limit for a voice; below it the waves are left out
    // altogether.
    EXPECT_FALSE(callWavesDrawn(0.0006));
    EXPECT_TRUE(callWavesDrawn(0.001));
    EXPECT_DOUBLE_EQ(callWavesIntensity(0.001), 0.015);
    // In the proportion of the line above, 0.5 would give 7.5; the intensity is held at 1.0.
    EXPECT_DOUBLE_EQ(callWavesIntensity(0.5), 1.0);
    // Nothing drawn without a voice; rings with one.
    QImage silent(400, 400, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be filled before its alpha can mean
    // anything. The copy on the next line starts from the same clear state and separates when it
    // is painted on.
    silent.fill(Qt::transparent);
    QImage voiced = silent;
    {
        // The painters live in a block of their own, so both have ended before the pixels are
        // read.
        QPainter painter(&silent);
        paintCallWaves(painter, {200, 200}, 0.25, 0.0006, Qt::blue);
        QPainter other(&voiced);
        paintCallWaves(other, {200, 200}, 0.25, 0.05, Qt::blue);
    }
    EXPECT_EQ(silent.pixelColor(200, 200 - 80).alpha(), 0);
    EXPECT_GT(voiced.pixelColor(200, 200 - 74).alpha(), 0);
}

// ---- lookups the call views share

TEST_F(CallOverlayTest, TheOwnIdIsNeverBlockedAndChannelAdminsAreChannelsOnly)
{
    EXPECT_FALSE(state->contacts().isBlocked(kAnna));
    EXPECT_FALSE(state->contacts().isBlocked(QString()));
    // The channel and the group have the same owner, so the type alone decides between the two
    // answers.
    const ChatPtr channel = Chat::make({.id = QStringLiteral("ch"), .type = QStringLiteral("channel"), .owner = User::make({.id = kAnna})});
    const ChatPtr group = Chat::make({.id = QStringLiteral("g"), .type = QStringLiteral("group"), .owner = User::make({.id = kAnna})});
    EXPECT_TRUE(chats().isChannelAdmin(channel.get()));
    EXPECT_FALSE(chats().isChannelAdmin(group.get()));
    EXPECT_FALSE(chats().isChannelAdmin(nullptr));
    EXPECT_EQ(chats().contactBookUsers(), state->contacts().list()) << "no phone-book names, the contacts themselves";
}

// ---- pictures

TEST_F(CallOverlayTest, PicturesOfTheCallScreens)
{
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            const QString tag = QStringLiteral("_%1_%2").arg(width).arg(theme);
            window(width, 760, theme);
            // The theme and width go into the session ids, as in "alight400", so no id repeats
            // over the four rounds. A repeated one could be taken for a call that is already over.
            const std::string round = (theme + QString::number(width)).toStdString();
            ring(("a" + round).c_str());
            shoot(QStringLiteral("call_incoming_audio") + tag);
            runTask(calls().declineRingingCall());
            settle();
            ring(("v" + round).c_str(), true);
            auto *incoming = shown<IncomingCallView>();
            ASSERT_TRUE(incoming);
            QTest::mouseClick(incoming->replyOptionsButton(), Qt::LeftButton);
            incoming->replyField()->setText(QStringLiteral("Перезвоню вечером"));
            shoot(QStringLiteral("call_incoming_video_reply") + tag);
            runTask(calls().declineRingingCall());
            settle();

            // The level, quality and round trip are set before the call becomes active, so its
            // first picture already shows them.
            media.level = 0.03;
            media.quality = 3;
            media.roundTrip = 48;
            ring(("c" + round).c_str());
            media.connection = media.connected = true;
            CallsStateTestAccess::enterActive(calls(), QStringLiteral("Разговор"));
            // Moves the call's time away from zero before the picture.
            clock.advance(3s);
            shoot(QStringLiteral("call_active_voice") + tag);
            remote.setSource(std::make_shared<FakeStream>());
            QImage frame(640, 360, QImage::Format_RGB32);
            frame.fill(QColor(40, 90, 140));
            remote.image = frame;
            local.setSource(std::make_shared<FakeStream>());
            local.image = halvesFrame();
            media.remoteVideo = media.video = true;
            notify();
            auto *active = shown<ActiveCallView>();
            ASSERT_TRUE(active);
            active->remoteVideo()->pullFrame();
            static_cast<CallVideoSurface *>(active->preview())->pullFrame();
            shoot(QStringLiteral("call_active_video") + tag);
            clickAt(QPoint(width / 2, 330));
            shoot(QStringLiteral("call_active_hidden") + tag);
            // Brings the bars back, as the status chip clicked next cannot be reached while they
            // are hidden.
            clickAt(QPoint(width / 2, 330));
            clickAt(at(active->statusChip()));
            shoot(QStringLiteral("call_active_protection") + tag);
            // The video is switched off again before minimising, so the bubble's picture shows an
            // audio call and the next round does not start with old streams.
            media.remoteVideo = media.video = false;
            local.setSource(nullptr);
            remote.setSource(nullptr);
            calls().minimizeCall();
            settle();
            shoot(QStringLiteral("call_bubble") + tag);
            if (width == 400) {
                // Narrows the same window below 250 to get the compact form; one width per theme
                // is enough for it.
                root->resize(249, 500);
                shoot(QStringLiteral("call_bubble_compact_249_") + theme);
            }
            media.holding = QString();
            runTask(calls().endCallFromScreen());
            settle();
            // The fake media live as long as the fixture and not just one window, so these values
            // are put back for the next round's incoming pictures.
            media.level = 0;
            media.quality = 0;
            media.roundTrip.reset();
        }
    }
}

} // namespace
} // namespace velmina::testing
