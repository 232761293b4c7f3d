// The broadcast screen's sheets over the test server: Анна is in a live
// broadcast of Эмма's channel "Новости Velmina", as a viewer, a moderator or
// its host. What each sheet offers to whom, and exactly what it sends: the
// media source, the audio output, the comment actions, the invitation to
// the stage (with kick and block) and the stage participant's sheet.

#include "state/chats/chats_test_support.h"

#include "services/channel_broadcast_service.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/broadcasts/fake_broadcast_media.h"
#include "state/calls/fake_call_media.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/broadcasts/broadcast_invite_sheet.h"
#include "ui/broadcasts/broadcast_participant_sheet.h"
#include "ui/broadcasts/broadcast_screen_sheets.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_switch.h"
#include "utils/async.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// Ids shared by the payloads, the server and the expectations. Эмма owns the channel, so
// live(kEmma) puts Анна into someone else's broadcast, and live(kAnna) makes her the host.
const QString kEmma = QStringLiteral("6650a1f0c0ffee0000000004");
const QString kDmitry = QStringLiteral("6650a1f0c0ffee0000000003");
// record() and withBroadcast() both take this id, so a test never writes it out for its own
// sheets.
const QString kBroadcast = QStringLiteral("brsheets1");

// A payload compared without regard to the order of its keys.
using Fields = nlohmann::json;
// Goes through text: the value is dumped and parsed again as nlohmann::json, whose objects keep
// their keys sorted. Both sides of a comparison have to be brought to this form.
Fields fieldsOf(const Json &value) { return Fields::parse(value.dump()); }

// One entry of a broadcast's speakers list. The defaults give an unmuted speaker with the
// microphone only; a test overrides the role, the mute or the permissions it is about. The id
// stands twice in the entry, as userId and as user._id, and both come from the one argument.
Json speakerJson(const QString &userId, const char *status, const char *name, const char *role = "speaker",
                 bool muted = false, Json permissions = Json{{"microphone", true}, {"camera", false}, {"screen", false}})
{
    return Json{{"userId", userId.toStdString()},
                {"status", status},
                {"muted", muted},
                {"role", role},
                {"mediaMode", "audio"},
                {"permissions", std::move(permissions)},
                {"user", Json{{"_id", userId.toStdString()}, {"username", name}}}};
}

// The user shape shared by the host of a record, a viewer who joins and a raised hand.
Json userJson(const QString &id, const QString &name)
{
    return Json{{"_id", id.toStdString()}, {"username", name.toStdString()}};
}

// The fixture for every sheet. A test puts a broadcast on with live(), builds a window(), opens a
// sheet from it, and then reads the outcome in three places: the sheet itself, the server's log
// through sentFields(), and the error texts in shown.
class BroadcastSheetsTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // Both fakes are set before the base SetUp() runs, so whatever it builds finds them
        // already in place.
        callMedia = &media;
        // The lambda holds its own copy of the shared pointer: each fake it makes is given the
        // same log, and the log lives at least as long as the lambda.
        broadcastMedia = [log = mediaLog] { return std::make_unique<FakeBroadcastMedia>(log); };
        // A fatal assertion leaves only the function it stands in. This wrapper makes a failed
        // base set-up end SetUp() here too, rather than go on with half a state.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        makeOnServer();
        // The reset has to come first: the channel made next must outlive it.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        // Анна, Борис and Дмитрий are only participants here. What Анна may do is therefore set by
        // each test through the broadcast record, where she is the host, a moderator, a speaker or
        // absent from the stage.
        const Json made = control.post(QStringLiteral("/__test/chat"),
            Json{{"type", "channel"}, {"name", "Новости Velmina"}, {"owner", kEmma.toStdString()},
                 {"participants", Json::array({kEmma.toStdString(), kAnna.toStdString(), kBoris.toStdString(),
                                               kDmitry.toStdString()})}});
        channelId = readText(made, {"chatId"});
        // Without an id record() would name no channel, and the later failures would point far
        // from their cause.
        ASSERT_FALSE(channelId.isEmpty());
        // The channel is already on the server when Анна signs in and her chat list is asked for.
        signInConnected(kAnna);
        runTask(chats().refreshChats());
    }
    // The widgets go before the state: sheets, chips and avatars are built with a reference to
    // *state and must not outlive it.
    void TearDown() override
    {
        root.reset();
        state.reset();
    }
    ChannelBroadcastService &service() { return state->channelBroadcasts(); }

    // The broadcast as the server holds it.
    Json record(const QString &hostId, Json speakers, const char *mode, Json extra) const
    {
        // The defaults describe a live broadcast with comments open and nobody banned. The host's
        // name follows from the id: Анна for kAnna, Эмма for any other.
        Json out{{"id", kBroadcast.toStdString()},
                 {"chatId", channelId.toStdString()},
                 {"hostId", hostId.toStdString()},
                 {"title", "Утренний эфир"},
                 {"mediaMode", mode},
                 {"status", "live"},
                 {"startedAt", "2026-12-20T10:00:00.000Z"},
                 {"viewerCount", 3},
                 {"host", userJson(hostId, hostId == kAnna ? QStringLiteral("Анна") : QStringLiteral("Эмма"))},
                 {"speakers", std::move(speakers)},
                 {"commentsEnabled", true},
                 {"joinRequestMode", "popup"},
                 {"commentBans", Json::array()},
                 {"guestPermissions", Json{{"microphone", true}, {"camera", false}, {"screen", false}}}};
        // Copied last, so a key in extra replaces the default of the same name.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            out[it.key()] = it.value();
        return out;
    }
    // The broadcast on the server, then Анна in it.
    void live(const QString &hostId, Json speakers = Json::array(), const char *mode = "audio",
              Json extra = Json::object())
    {
        // The record must be on the server before the join, which names the broadcast by its id
        // alone.
        control.post(QStringLiteral("/__test/broadcasts"),
                     Json{{"broadcasts", Json::array({record(hostId, std::move(speakers), mode, std::move(extra))})}});
        // An empty optional means the join went through.
        ASSERT_EQ(runTask(state->broadcasts().joinChannelBroadcast(kBroadcast)), std::nullopt);
        ASSERT_TRUE(service().joined());
    }
    // The stage set again, on the server and in Анна's service.
    void restage(const QString &hostId, Json speakers)
    {
        // One record goes to both sides, so the service need not wait for word from the server. It
        // always says audio and has no extra fields, whatever live() was given before.
        const Json again = record(hostId, std::move(speakers), "audio", Json::object());
        control.post(QStringLiteral("/__test/broadcasts"), Json{{"broadcasts", Json::array({again})}});
        service().applyBroadcastPayload(again);
    }

    // Builds the window anew. The old one is destroyed first, together with its theme controller,
    // overlay host and screen widget, so a pointer to any widget from before the call is dead
    // after it. The members themes, overlays and host are set to the new objects.
    void window(QSize size = {400, 760}, const QString &theme = QStringLiteral("light"))
    {
        root.reset();
        root = std::make_unique<QWidget>();
        (new MediaSettings(root.get()))->setReducedMotion(true);
        themes = new ThemeController(root.get());
        themes->setThemeKey(theme);
        auto *box = new QVBoxLayout(root.get());
        box->setContentsMargins(0, 0, 0, 0);
        overlays = new OverlayHost(root.get(), clock);
        // Plays the broadcast screen: the sheets are opened from this widget, and one test deletes
        // it to see what happens when the screen goes away.
        host = new QWidget;
        host->setObjectName(QStringLiteral("broadcast-screen-stand-in"));
        host->setAutoFillBackground(true);
        box->addWidget(host);
        root->resize(size);
        root->show();
        // Lets the layout settle, since press() aims by a widget's real size.
        QCoreApplication::processEvents();
    }
    // Gathers in shown the texts that a sheet's action reports as errors. The sink holds a pointer
    // to the fixture, so it may be called only while the test runs.
    BroadcastErrorSink errors()
    {
        return [this](const QString &text) { shown << text; };
    }
    // The sheet open now, or null.
    QWidget *sheet() const
    {
        // Only the top layer is searched. A sheet lying under another layer is not found, and
        // having no window at all reads the same as having no sheet.
        OverlayLayer *layer = overlays ? overlays->topLayer() : nullptr;
        if (!layer)
            return nullptr;
        // The anchors match whole object names, so a row such as broadcast-media-audio is passed
        // over. For an empty list value(0) gives null instead of failing.
        static const QRegularExpression named(QStringLiteral("^broadcast-.*-sheet$"));
        return layer->findChildren<QWidget *>(named).value(0);
    }
    template <typename T> T *inSheet(const QString &name) const
    {
        // Null has two meanings here: no sheet is open, or the open one has no child of that type
        // and name.
        QWidget *open = sheet();
        return open ? open->findChild<T *>(name) : nullptr;
    }
    // A click in the middle of the widget, then one round of events so that what the click posted
    // is handled. The assertion on null returns from press() only; the calling test goes on with
    // its next line.
    void press(QWidget *widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
        QCoreApplication::processEvents();
    }
    // What Анна sent of the event, the action envelope checked and left out.
    std::vector<Fields> sentFields(const char *event)
    {
        std::vector<Fields> out;
        for (const Json &entry : control.receivedEvents(QString::fromLatin1(event))) {
            // The log tells who sent each event; those of other users must not count towards
            // Анна's.
            if (readText(entry, {"userId"}) != kAnna)
                continue;
            // An event sent without arguments becomes a null value, which then fails the envelope
            // checks below instead of reading past the end of the list.
            Json payload = entry["args"].empty() ? Json() : entry["args"][0];
            // A test cannot know these two values beforehand, so only their form is checked. Both
            // are then erased, which lets an expected payload be written out in full and compared
            // as a whole: an extra field fails it just as a missing one does.
            EXPECT_EQ(readText(payload, {"operationId"}).size(), 36);
            EXPECT_TRUE(payload["timestamp"].is_number_integer());
            payload.erase("operationId");
            payload.erase("timestamp");
            out.push_back(fieldsOf(payload));
        }
        return out;
    }
    // The expected side of a comparison: the fields a test names, plus broadcastId, in the form
    // sentFields() returns. The argument comes by value, so the caller's Json is left as it was.
    Fields withBroadcast(Json fields) const
    {
        fields["broadcastId"] = kBroadcast.toStdString();
        return fieldsOf(fields);
    }
    // The expected name is asked of the chat state and not written out in the test, because a name
    // known there goes before the one in the broadcast. The fallback serves for a user the chat
    // state does not know.
    QString nameOf(const QString &userId, const char *fallback) const
    {
        return state->chats().userDisplayName(userId, QString::fromUtf8(fallback));
    }
    void shoot(const QString &name)
    {
        // Pending layout and repaints are let through first, so the picture shows the present
        // state.
        QCoreApplication::processEvents();
        saveScreenshot(root.get(), name);
    }
    // Every size and theme the sheets are looked at in.
    template <typename Open> void shootEverywhere(const QString &name, Open open)
    {
        // Two widths by two themes make four pictures for each name.
        for (const int width : {400, 1200})
            for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
                // Every round gets a new host, so the open callback has to read the member when it
                // is called. The callers' lambdas do, as they reach it through the fixture and
                // keep no copy of the pointer.
                window({width, 760}, theme);
                open();
                ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
                // Brings the sheet to rest, so that it is not caught on its way in.
                overlays->topLayer()->finishAnimation();
                // For example, media_viewer at 400 in light gives
                // broadcast_sheets_media_viewer_400_light.
                shoot(QStringLiteral("broadcast_sheets_%1_%2_%3").arg(name).arg(width).arg(theme));
                // Closed while its screen still exists, since the next round's window() destroys
                // both; the detached opening then gets its answer first.
                overlays->topLayer()->close();
                QCoreApplication::processEvents();
            }
    }

    // SetUp() hands out the address of this member, so it has to outlive the state. It does,
    // because TearDown() drops the state while the members are still there.
    FakeCallMedia media;
    std::shared_ptr<BroadcastMediaLog> mediaLog = std::make_shared<BroadcastMediaLog>();
    QString channelId;
    // Owns the whole window. The three plain pointers below lead into its tree and are good only
    // until the next reset.
    std::unique_ptr<QWidget> root;
    ThemeController *themes = nullptr;
    OverlayHost *overlays = nullptr;
    QWidget *host = nullptr;
    // The error texts in the order they came. Nothing empties the list, so a later check in the
    // same test sees the earlier texts as well.
    QStringList shown;
};

// ---- the media source

TEST_F(BroadcastSheetsTest, AViewerMayPickOnlyAudioAndTheCameraAsksForApproval)
{
    // Эмма hosts and the stage is empty, which leaves Анна a plain viewer.
    live(kEmma);
    window();
    // The opening function waits for a choice, and the press that makes it comes further down. Run
    // detached, it lets the test go on; waiting for it here would never end.
    spawnDetached(pickBroadcastMediaSource(host, *state, errors()));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    auto *audio = inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-media-audio"));
    auto *camera = inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-media-camera"));
    auto *screen = inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-media-screen"));
    ASSERT_TRUE(audio && camera && screen);
    EXPECT_TRUE(audio->isEnabled());
    // The label is missing altogether, not merely empty: a row gets one only when it has something
    // to say.
    EXPECT_EQ(audio->subtitleLabel(), nullptr);
    EXPECT_FALSE(camera->isEnabled());
    ASSERT_TRUE(camera->subtitleLabel());
    EXPECT_EQ(camera->subtitleLabel()->text(), QStringLiteral("Нужно одобрение администратора"));
    EXPECT_FALSE(screen->isEnabled());
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Экран, фото или приложение"));

    // The disabled rows take no press; the sheet stays.
    press(camera);
    press(screen);
    EXPECT_EQ(sheet(), audio->parentWidget());
    // Off the stage the service itself refuses a source, and says so.
    press(audio);
    ASSERT_TRUE(processEventsUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Вы не являетесь спикером")});
    EXPECT_EQ(sheet(), nullptr);
    // Nothing reached the server, so the refusal is the client's own.
    EXPECT_TRUE(sentFields("channel_broadcast:speaker_media").empty());
}

TEST_F(BroadcastSheetsTest, ASpeakerAllowedTheCameraSwitchesTheirOwnStreamToIt)
{
    // Camera allowed and screen not, in the same set: one row opens and the other stays disabled,
    // so each follows its own permission.
    live(kEmma, Json::array({speakerJson(kAnna, "active", "Анна", "speaker", false,
                                         Json{{"microphone", true}, {"camera", true}, {"screen", false}})}));
    window();
    spawnDetached(pickBroadcastMediaSource(host, *state, errors()));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    auto *camera = inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-media-camera"));
    ASSERT_TRUE(camera);
    EXPECT_TRUE(camera->isEnabled());
    EXPECT_EQ(camera->subtitleLabel(), nullptr);
    EXPECT_FALSE(inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-media-screen"))->isEnabled());
    press(camera);
    ASSERT_TRUE(processEventsUntil([&] { return !sentFields("channel_broadcast:speaker_media").empty(); }));
    // The camera row goes out as the mode "video". A speaker changes only their own stream, hence
    // speaker_media; the host's choice in the next test goes out as channel_broadcast:media.
    EXPECT_EQ(sentFields("channel_broadcast:speaker_media"),
              std::vector<Fields>{withBroadcast(Json{{"mediaMode", "video"}})});
    // An error still on its way would leave the list empty for the moment, and the check after
    // this would pass too early.
    barrier();
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(BroadcastSheetsTest, TheHostSharingTheScreenStopsItWithTheScreenRow)
{
    // The host is not in the speakers list and the record's guest permissions deny camera and
    // screen, yet both rows must be open: a host is not bound by them.
    live(kAnna, Json::array(), "screen");
    window();
    spawnDetached(pickBroadcastMediaSource(host, *state, errors()));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    auto *screen = inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-media-screen"));
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isEnabled());
    EXPECT_TRUE(inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-media-camera"))->isEnabled());
    // With the mode already "screen" the same row becomes the way back. Title and subtitle change,
    // and the press sends "audio", not "screen" once more.
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Остановить демонстрацию экрана"));
    EXPECT_EQ(screen->subtitleLabel()->text(), QStringLiteral("Вернуться в режим только аудио"));
    press(screen);
    ASSERT_TRUE(processEventsUntil([&] { return !sentFields("channel_broadcast:media").empty(); }));
    EXPECT_EQ(sentFields("channel_broadcast:media"), std::vector<Fields>{withBroadcast(Json{{"mediaMode", "audio"}})});
    // Sending and taking effect are two moments: the event has been seen on the server, and the
    // service's own mode is waited for separately.
    ASSERT_TRUE(processEventsUntil([&] { return service().currentMediaMode() == u"audio"; }));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(BroadcastSheetsTest, ARefusedModeChangeIsShownAndAChoiceForAnEndedBroadcastGoesNowhere)
{
    live(kAnna);
    window();
    control.post(QStringLiteral("/__test/broadcasts"), Json{{"refuse", "channel_broadcast:media"}});
    // The refusal asked for above holds for one event. The invitation test further down shows it:
    // the same request is refused once and then goes through.
    spawnDetached(pickBroadcastMediaSource(host, *state, errors()));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    press(inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-media-camera")));
    ASSERT_TRUE(processEventsUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Сервер отклонил запрос")});

    // The screen goes while the sheet is open: the choice is dropped.
    const std::size_t before = control.receivedEvents(QStringLiteral("channel_broadcast:media")).size();
    // A refused event is logged like any other, so from here on the checks compare with the count
    // taken above and not with zero.
    spawnDetached(pickBroadcastMediaSource(host, *state, errors()));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    // Fetched before the screen goes. The sheet lives in an overlay layer, not in the screen, so
    // its row can still be pressed afterwards.
    QWidget *audio = inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-media-audio"));
    // A plain delete, because deleteLater() would leave the screen alive until some later round of
    // events, and the press has to come after its end.
    delete host;
    host = nullptr;
    press(audio);
    // Gives a wrongly sent event time to arrive; without it the count could be read too soon.
    barrier();
    EXPECT_EQ(control.receivedEvents(QStringLiteral("channel_broadcast:media")).size(), before);

    // So is one made after the broadcast has ended.
    host = new QWidget(root.get());
    spawnDetached(pickBroadcastMediaSource(host, *state, errors()));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    audio = inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-media-audio"));
    // Only the status differs from the record Анна joined. The sheet opened while the broadcast
    // was live, and the choice falls after its end.
    Json ended = record(kAnna, Json::array(), "audio", Json::object());
    ended["status"] = "ended";
    service().applyBroadcastPayload(ended);
    press(audio);
    barrier();
    EXPECT_EQ(control.receivedEvents(QStringLiteral("channel_broadcast:media")).size(), before);
    // Still the one text of the refusal at the start: both dropped choices are silent.
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(BroadcastSheetsTest, MediaSourceScreens)
{
    // A viewer's sheet, so the pictures show the camera and screen rows disabled.
    live(kEmma);
    shootEverywhere(QStringLiteral("media_viewer"),
                    [&] { spawnDetached(pickBroadcastMediaSource(host, *state, errors())); });
}

TEST_F(BroadcastSheetsTest, HostSharingMediaSourceScreens)
{
    // The host is already sharing, so the screen row is pictured in its stopping form.
    live(kAnna, Json::array(), "screen");
    shootEverywhere(QStringLiteral("media_host_sharing"),
                    [&] { spawnDetached(pickBroadcastMediaSource(host, *state, errors())); });
}

// ---- the audio output

TEST_F(BroadcastSheetsTest, TheAudioOutputStartsAutomaticAndTakesOnlyTheFourValues)
{
    // Анна is a plain viewer here too, yet her choice is taken: the audio output, unlike the media
    // source, needs no place on the stage.
    live(kEmma);
    window();
    spawnDetached(pickBroadcastAudioOutput(host, *state, errors()));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    EXPECT_TRUE(inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-audio-auto"))->isChecked());
    EXPECT_FALSE(inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-audio-speaker"))->isChecked());
    press(inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-audio-speaker")));
    ASSERT_TRUE(processEventsUntil([&] { return service().audioOutput() == u"speaker"; }));
    EXPECT_TRUE(shown.isEmpty());

    // An unknown value is answered with a text and changes nothing, so "speaker" from the sheet is
    // still set. A known one gives an empty optional and takes effect at once, without the sheet.
    EXPECT_EQ(service().setAudioOutput(QStringLiteral("earpiece")), QStringLiteral("Неизвестный аудиовыход"));
    EXPECT_EQ(service().audioOutput(), QStringLiteral("speaker"));
    EXPECT_EQ(service().setAudioOutput(QStringLiteral("bluetooth")), std::nullopt);
    EXPECT_EQ(service().audioOutput(), QStringLiteral("bluetooth"));
}

// ---- the comment actions

TEST_F(BroadcastSheetsTest, AModeratorsOwnCommentOpensNothing)
{
    // The window comes before live() in this test, so the first half runs with no broadcast
    // joined.
    window();
    // Without a broadcast no comment opens anything.
    const ChannelBroadcastComment other{.id = QStringLiteral("cm0"), .broadcastId = kBroadcast,
                                        .text = QStringLiteral("Привет"), .user = {.id = kBoris, .name = QStringLiteral("Борис")}};
    spawnDetached(moderateBroadcastComment(host, *state, other, errors()));
    // A sheet that must not open cannot be waited for. One round of events gives it its chance,
    // and then the layers are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(overlays->layers().size(), 0);

    live(kEmma, Json::array({speakerJson(kAnna, "active", "Анна", "moderator")}));
    // Makes the empty result mean something: Анна may moderate, so nothing but the comment being
    // her own can have kept the sheet shut.
    ASSERT_TRUE(service().canModerate());
    ChannelBroadcastComment own{.id = QStringLiteral("cm1"), .broadcastId = kBroadcast,
                                .text = QStringLiteral("Моё"), .user = {.id = kAnna, .name = QStringLiteral("Анна")}};
    spawnDetached(moderateBroadcastComment(host, *state, own, errors()));
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet(), nullptr);
    // Counting layers also catches something opened under another object name, which sheet() would
    // pass over.
    EXPECT_EQ(overlays->layers().size(), 0);
}

TEST_F(BroadcastSheetsTest, ACommentIsPinnedAndItsAuthorForbiddenOrAllowed)
{
    // As a moderator on Эмма's stage Анна may act on comments without being the host.
    live(kEmma, Json::array({speakerJson(kAnna, "active", "Анна", "moderator")}));
    window();
    const ChannelBroadcastComment boris{.id = QStringLiteral("cm7"), .broadcastId = kBroadcast,
                                        .text = QStringLiteral("Очень длинный комментарий Бориса, который не влезет в одну строку никак"),
                                        .user = {.id = kBoris, .name = QStringLiteral("Борис")}};
    spawnDetached(moderateBroadcastComment(host, *state, boris, errors()));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    auto *moderate = inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-comment-moderate"));
    ASSERT_TRUE(moderate);
    EXPECT_EQ(moderate->titleLabel()->text(), QStringLiteral("Запретить комментировать"));
    EXPECT_EQ(moderate->subtitleLabel()->text(), nameOf(kBoris, "Борис"));
    // Forbidding is marked as destructive. The same row must lose this colour when it comes to
    // mean the opposite.
    EXPECT_EQ(moderate->iconColor(), VelminaColors::of(moderate).danger());
    // The label holds the comment whole. If it is cut to fit one line, that may happen only in the
    // drawing, not in the text.
    EXPECT_EQ(inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-comment-pin"))->subtitleLabel()->text(), boris.text);
    press(moderate);
    ASSERT_TRUE(processEventsUntil([&] { return !sentFields("channel_broadcast:comment_moderate").empty(); }));
    EXPECT_EQ(sentFields("channel_broadcast:comment_moderate"),
              std::vector<Fields>{withBroadcast(Json{{"userId", kBoris.toStdString()}, {"banned", true}})});

    // Борис on the ban list: the row allows his comments again.
    service().applyBroadcastPayload(Json{{"id", kBroadcast.toStdString()}, {"chatId", channelId.toStdString()},
                                         {"hostId", kEmma.toStdString()}, {"status", "live"},
                                         {"speakers", Json::array({speakerJson(kAnna, "active", "Анна", "moderator")})},
                                         {"commentBans", Json::array({Json{{"userId", kBoris.toStdString()}}})}});
    // The ban list came in as a payload straight to the service. The newly opened sheet reads it,
    // and the same row now sends banned false instead of true.
    spawnDetached(moderateBroadcastComment(host, *state, boris, errors()));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    moderate = inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-comment-moderate"));
    EXPECT_EQ(moderate->titleLabel()->text(), QStringLiteral("Разрешить комментарии"));
    EXPECT_NE(moderate->iconColor(), VelminaColors::of(moderate).danger());
    press(moderate);
    ASSERT_TRUE(processEventsUntil([&] { return sentFields("channel_broadcast:comment_moderate").size() == 2; }));
    // The log holds two by now: index 0 is the ban checked above, index 1 the lifting of it.
    EXPECT_EQ(sentFields("channel_broadcast:comment_moderate")[1],
              withBroadcast(Json{{"userId", kBoris.toStdString()}, {"banned", false}}));

    // The server knows the comment (it heard it said) and pins it.
    control.post(QStringLiteral("/__test/broadcasts"),
                 Json{{"comments", Json::array({Json{{"id", "cm7"}, {"broadcastId", kBroadcast.toStdString()},
                                                     {"text", boris.text.toStdString()},
                                                     {"user", {{"_id", kBoris.toStdString()}, {"username", "Борис"}}}}})}});
    spawnDetached(moderateBroadcastComment(host, *state, boris, errors()));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    press(inSheet<BroadcastSheetRow>(QStringLiteral("broadcast-comment-pin")));
    ASSERT_TRUE(processEventsUntil([&] { return !sentFields("channel_broadcast:pin").empty(); }));
    // Pinning names the comment by its id alone. The text of the pinned card comes back from the
    // server, which is why it had to be given the comment first.
    EXPECT_EQ(sentFields("channel_broadcast:pin"), std::vector<Fields>{withBroadcast(Json{{"commentId", "cm7"}})});
    // The card arrives some time after the event was sent, so the first rounds may find none. Each
    // optional is tested before the text behind it is read.
    EXPECT_TRUE(processEventsUntil([&] {
        const auto &current = service().currentBroadcast();
        return current && current->pinnedOverlay && current->pinnedOverlay->text == boris.text;
    })) << "the pinned comment did not come back as the broadcast's pinned card";
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
}

// ---- the avatar

TEST_F(BroadcastSheetsTest, AnAvatarWithoutAPictureShowsTheFirstLetterOfTheName)
{
    // No broadcast is joined: an avatar needs only a user, the state and a parent widget.
    window();
    // Boris's own name is known from the chat list, which loads after the
    // sign-in: on a loaded machine the table ran before it came.
    ASSERT_TRUE(processEventsUntil([&] { return !nameOf(kBoris, "").isEmpty(); }, 20000));
    // "  эльза" is trimmed and raised to "Э"; three spaces leave nothing and give "?"; the emoji
    // stays whole, although it takes two UTF-16 units in a QString and cutting after the first
    // would leave half of it.
    const struct {
        QString id;
        QString name;
        QString letter;
    } cases[] = {
        {QStringLiteral("u-stranger"), QStringLiteral("  эльза"), QStringLiteral("Э")},
        {QStringLiteral("u-blank"), QStringLiteral("   "), QStringLiteral("?")},
        {QStringLiteral("u-emoji"), QStringLiteral("😀 Смайл"), QStringLiteral("😀")},
        // A contact's own name comes before the broadcast's.
        {kBoris, QStringLiteral("кто-то"), nameOf(kBoris, "").left(1).toUpper()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Lives on the stack for one round. Its destructor takes it out of the parent's children,
        // so nothing piles up in host and nothing is deleted twice.
        BroadcastAvatar avatar({.id = c.id, .name = c.name}, *state, nullptr, 40, host);
        EXPECT_EQ(avatar.letter(), c.letter);
        EXPECT_TRUE(avatar.imageUrl().isEmpty());
    }
}

TEST_F(BroadcastSheetsTest, TheManagementSheetsGlassHasRoundTopCornersAndNoBorder)
{
    window({400, 760}, QStringLiteral("dark"));
    // Only the frame is built, without opening a sheet: everything checked below is in the
    // surface's options.
    auto *frame = new BroadcastGlassSheet(new QLabel(QStringLiteral("…")), host);
    const GlassSurfaceOptions &look = frame->surface()->options();
    // The bottom pair stays square.
    EXPECT_EQ(look.borderRadius, (CornerRadii{30, 30, 0, 0}));
    ASSERT_TRUE(look.color);
    // rgb() leaves the transparency out, so the colour is compared here and the alpha apart from
    // it.
    EXPECT_EQ(look.color->rgb(), VelminaColors::of(frame).surface.rgb());
    // QColor keeps alpha as a rounded value, so 0.88 need not come back exactly.
    EXPECT_NEAR(look.color->alphaF(), 0.88, 0.01);
    EXPECT_EQ(look.borderWidth, 0.0);
}

// ---- the invitation

class BroadcastInviteTest : public BroadcastSheetsTest {
protected:
    // Анна hosts; Борис is invited and Дмитрий backstage.
    void hosting()
    {
        // Both are in the speakers list, which must keep them off the candidates whether they
        // watch or not.
        live(kAnna, Json::array({speakerJson(kBoris, "invited", "Борис"), speakerJson(kDmitry, "backstage", "Дмитрий")}));
    }
    // Takes a total, not an increase. Each call counts from 0 again with the same ids, so
    // viewers(6) after viewers(5) adds one person, and a smaller number takes nobody away.
    void viewers(int count)
    {
        for (int i = 0; i < count; ++i) {
            // For i = 0 this gives 6650a1f0c0ffee0000000100, shown as "Зритель 1". The padding to
            // two digits keeps the length of the id the same up to i = 99.
            const QString id = QStringLiteral("6650a1f0c0ffee00000001%1").arg(i, 2, 10, QLatin1Char('0'));
            service().onViewerJoined(Json{{"broadcastId", kBroadcast.toStdString()},
                                          {"socketId", QStringLiteral("s%1").arg(i).toStdString()},
                                          {"user", userJson(id, QStringLiteral("Зритель %1").arg(i + 1))}});
        }
    }
    // Returns a value, so it cannot use a fatal assertion. If no invitation sheet comes, the cast
    // gives null and the caller's own assertion stops the test.
    BroadcastInviteSheet *openInvite()
    {
        spawnDetached(openBroadcastInviteSheet(host, *state));
        EXPECT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
        // Heights and positions are read from the sheet right after this, so it must have stopped
        // moving.
        if (OverlayLayer *layer = overlays->topLayer())
            layer->finishAnimation();
        return qobject_cast<BroadcastInviteSheet *>(sheet());
    }
    // Opens the row's menu and picks the entry of that label.
    void choose(BroadcastInviteSheet *invite, const QString &userId, const QString &label)
    {
        VelminaPopupMenuButton *menu = invite->menuOf(userId);
        ASSERT_TRUE(menu);
        press(menu);
        // The menu opens above the sheet, so its entries are looked for in the top layer and not
        // among the sheet's children.
        ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() && overlays->topLayer()->findChild<GlassMenuPane *>(); }));
        for (QAbstractButton *row : overlays->topLayer()->findChild<GlassMenuPane *>()->rows())
            if (row->text() == label) {
                EXPECT_GE(row->height(), 48);
                // The press may close the menu, so the loop ends here and touches no further
                // entry.
                press(row);
                return;
            }
        // Reached when the menu has no such entry. It fails the test without stopping it, and the
        // caller's next wait then fails as well.
        ADD_FAILURE() << "no entry " << label.toStdString();
    }
};

TEST_F(BroadcastInviteTest, TheSheetIsAsHighAsItsCandidatesUpToFiveAndThenScrolls)
{
    // The bare function first: from six candidates on the height no longer grows, so 6 and 40 give
    // the same 520.
    EXPECT_EQ(broadcastInviteSheetHeight(0), 130);
    EXPECT_EQ(broadcastInviteSheetHeight(5), 460);
    EXPECT_EQ(broadcastInviteSheetHeight(6), 520);
    EXPECT_EQ(broadcastInviteSheetHeight(40), 520);

    hosting();
    window();
    // The totals only rise, as viewers() can add people but not remove them.
    const struct {
        int total;
        int height;
    } cases[] = {{0, 130}, {5, 460}, {6, 520}, {9, 520}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.total);
        viewers(c.total);
        BroadcastInviteSheet *invite = openInvite();
        ASSERT_TRUE(invite);
        EXPECT_EQ(static_cast<int>(invite->candidates().size()), c.total);
        // The sheet on the window must have the height the function promised.
        EXPECT_EQ(invite->height(), c.height);
        // All of it on the window, none cut off below.
        EXPECT_EQ(invite->mapTo(root.get(), QPoint(0, invite->height())).y(), root->height());
        auto *empty = invite->findChild<QLabel *>(QStringLiteral("broadcast-invite-empty"));
        // Covers both sides in one line: the note is there for 0 and absent for 5, 6 and 9.
        EXPECT_EQ(empty != nullptr, c.total == 0);
        if (empty) {
            EXPECT_EQ(empty->text(), QStringLiteral("Сейчас нет доступных зрителей"));
        }
        // Nine rows do not fit: the list scrolls.
        if (c.total == 9) {
            auto *list = invite->findChild<QScrollArea *>(QStringLiteral("broadcast-invite-list"));
            ASSERT_TRUE(list);
            // A scroll bar has a maximum above 0 only when the content is higher than its view.
            EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
        }
        // The next round's openInvite() waits until some sheet is open. Were this one still there,
        // it would be taken for the new one.
        overlays->topLayer()->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(BroadcastInviteTest, ARaisedHandIsListedAndNobodyOnTheStageIs)
{
    hosting();
    viewers(2);
    // Борис, invited, and Дмитрий, backstage, watch too; Эмма raises a hand.
    for (const auto &[id, name] : {std::pair{kBoris, "Борис"}, std::pair{kDmitry, "Дмитрий"}})
        service().onViewerJoined(Json{{"broadcastId", kBroadcast.toStdString()}, {"socketId", "sx"},
                                      {"user", userJson(id, QString::fromUtf8(name))}});
    // Эмма has not joined as a viewer in this test: the raised hand alone puts her on the list.
    service().onHandRaised(Json{{"broadcastId", kBroadcast.toStdString()}, {"user", userJson(kEmma, QStringLiteral("Эмма"))}});
    window();
    BroadcastInviteSheet *invite = openInvite();
    ASSERT_TRUE(invite);
    QStringList ids;
    for (const ChannelBroadcastUser &user : invite->candidates())
        ids << user.id;
    EXPECT_FALSE(ids.contains(kBoris));
    EXPECT_FALSE(ids.contains(kDmitry));
    EXPECT_FALSE(ids.contains(kAnna));
    ASSERT_TRUE(ids.contains(kEmma));
    // Two viewers and Эмма make 3. Борис and Дмитрий were reported as viewers too, and their
    // places on the stage keep them out.
    EXPECT_EQ(ids.size(), 3);
    QWidget *emma = invite->findChild<QWidget *>(QStringLiteral("broadcast-invite-row-") + kEmma);
    ASSERT_TRUE(emma);
    EXPECT_EQ(emma->findChild<QLabel *>(QStringLiteral("broadcast-invite-status"))->text(),
              QStringLiteral("✋ Хочет выступить"));
    // Takes the last candidate for one who merely watches, so this relies on the raised hand not
    // being listed last.
    QWidget *other = invite->findChild<QWidget *>(QStringLiteral("broadcast-invite-row-") + ids.last());
    EXPECT_EQ(other->findChild<QLabel *>(QStringLiteral("broadcast-invite-status"))->text(),
              QStringLiteral("Смотрит трансляцию"));
}

TEST_F(BroadcastInviteTest, BlockingSendsFifteenMinutesKickingNoneAndAnInvitationClosesTheSheet)
{
    hosting();
    viewers(3);
    window();
    BroadcastInviteSheet *invite = openInvite();
    ASSERT_TRUE(invite);
    // The three ids are read once, before any action, so each means the same person throughout.
    const QString first = invite->candidates()[0].id;
    const QString second = invite->candidates()[1].id;
    const QString third = invite->candidates()[2].id;

    choose(invite, first, QStringLiteral("Заблокировать на 15 минут"));
    // Waiting after each choice fixes the order of the two events in the log, which the comparison
    // below depends on.
    ASSERT_TRUE(processEventsUntil([&] { return sentFields("channel_broadcast:moderate").size() == 1; }));
    choose(invite, second, QStringLiteral("Кикнуть из трансляции"));
    ASSERT_TRUE(processEventsUntil([&] { return sentFields("channel_broadcast:moderate").size() == 2; }));
    // Both go out under one event name. The block carries 900 seconds, that is 15 × 60, the
    // fifteen minutes of its label; the kick has no duration field at all.
    EXPECT_EQ(sentFields("channel_broadcast:moderate"),
              (std::vector<Fields>{
                  withBroadcast(Json{{"userId", first.toStdString()}, {"action", "block"}, {"durationSeconds", 900}}),
                  withBroadcast(Json{{"userId", second.toStdString()}, {"action", "kick"}})}));
    // The answers must be in before the sheet is looked at, or a change they cause would be
    // missed.
    barrier();
    // The list stays as it was when the sheet opened.
    EXPECT_EQ(sheet(), invite);
    EXPECT_EQ(invite->candidates().size(), 3u);

    // A refused invitation is told and keeps the sheet.
    control.post(QStringLiteral("/__test/broadcasts"), Json{{"refuse", "channel_broadcast:invite"}});
    choose(invite, third, QStringLiteral("Пригласить на сцену"));
    // openBroadcastInviteSheet() takes no error sink, so a refusal can only be told in a snack
    // over the sheet.
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; }));
    EXPECT_EQ(sheet(), invite);

    // The refusal is used up by now, so the same choice goes through and closes the sheet.
    choose(invite, third, QStringLiteral("Пригласить на сцену"));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() == nullptr; }));
    // Two equal payloads: the refused invitation reached the server as well.
    EXPECT_EQ(sentFields("channel_broadcast:invite"),
              (std::vector<Fields>{withBroadcast(Json{{"userId", third.toStdString()}}),
                                 withBroadcast(Json{{"userId", third.toStdString()}})}));
}

TEST_F(BroadcastInviteTest, InviteScreens)
{
    hosting();
    // Nobody watches yet, so this is the empty list with its note. The number in each name is the
    // count of candidates.
    shootEverywhere(QStringLiteral("invite_0"), [&] { spawnDetached(openBroadcastInviteSheet(host, *state)); });
    // Four watch and Эмма has raised a hand; then one more watches.
    viewers(4);
    service().onHandRaised(Json{{"broadcastId", kBroadcast.toStdString()}, {"user", userJson(kEmma, QStringLiteral("Эмма"))}});
    shootEverywhere(QStringLiteral("invite_5"), [&] { spawnDetached(openBroadcastInviteSheet(host, *state)); });
    // The first four are already there, so this adds one watcher; five of them and Эмма make the 6
    // in the name.
    viewers(5);
    shootEverywhere(QStringLiteral("invite_6"), [&] { spawnDetached(openBroadcastInviteSheet(host, *state)); });
}

// ---- the stage participant

class BroadcastParticipantTest : public BroadcastSheetsTest {
protected:
    // Two participants in opposite states. Борис is active, unmuted, a plain speaker without the
    // camera; Дмитрий is backstage, muted, a moderator with the camera. Each call builds a new
    // Json, which the caller may move away.
    static Json stage()
    {
        return Json::array({speakerJson(kBoris, "active", "Борис"),
                            speakerJson(kDmitry, "backstage", "Дмитрий", "moderator", true,
                                        Json{{"microphone", true}, {"camera", true}, {"screen", false}})});
    }
    void hosting() { live(kAnna, stage()); }
    // Brings the row into the sheet's view.
    void reach(BroadcastParticipantSheet *sheet, QWidget *row)
    {
        // A sheet can be higher than its view, and a row further down has to be scrolled in before
        // it is clicked. A sheet without a scroll area is left as it is.
        if (auto *scroll = sheet->findChild<QScrollArea *>())
            scroll->ensureWidgetVisible(row);
        QCoreApplication::processEvents();
    }
    // Copies the speaker out of the service's current broadcast, so call it only after live() or
    // hosting(). For an unknown id it records a failure and returns an empty speaker, as it has to
    // return something.
    ChannelBroadcastSpeaker speaker(const QString &userId)
    {
        for (const ChannelBroadcastSpeaker &s : service().currentBroadcast()->speakers)
            if (s.userId == userId)
                return s;
        ADD_FAILURE() << "no speaker";
        return {};
    }
    // The counterpart of openInvite() for one participant, null if no such sheet came. The speaker
    // is read at the moment of the call, so a stage set again before it is what the sheet shows.
    BroadcastParticipantSheet *openFor(const QString &userId)
    {
        spawnDetached(openStageParticipantSheet(host, *state, speaker(userId), errors()));
        EXPECT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
        if (OverlayLayer *layer = overlays->topLayer())
            layer->finishAnimation();
        return qobject_cast<BroadcastParticipantSheet *>(sheet());
    }
};

TEST_F(BroadcastParticipantTest, AnActiveAndABackstageParticipantAreOfferedOppositeMoves)
{
    hosting();
    window();
    BroadcastParticipantSheet *boris = openFor(kBoris);
    ASSERT_TRUE(boris);
    // rowOf() gives null for a word the sheet does not offer. Of each pair only the move away from
    // the present state is there: Борис is active and unmuted, so he can be sent backstage and
    // muted.
    EXPECT_TRUE(boris->rowOf(QStringLiteral("send_backstage")));
    EXPECT_FALSE(boris->rowOf(QStringLiteral("bring_live")));
    EXPECT_TRUE(boris->rowOf(QStringLiteral("mute")));
    EXPECT_FALSE(boris->rowOf(QStringLiteral("unmute")));
    // Roles work otherwise: the row of the role he holds stays in the list and is marked, not
    // hidden.
    EXPECT_EQ(boris->rowOf(QStringLiteral("role:speaker"))->params().mark, BroadcastSheetRow::Mark::checked);
    EXPECT_EQ(boris->rowOf(QStringLiteral("role:moderator"))->params().mark, BroadcastSheetRow::Mark::unchecked);
    // The destructive rows in the danger colour, and only they.
    const QColor danger = VelminaColors::of(boris).danger();
    // The rows share one object name and differ in the "word" property, which says what a row
    // does.
    for (BroadcastSheetRow *row : boris->findChildren<BroadcastSheetRow *>(QStringLiteral("broadcast-participant-row"))) {
        const QString word = row->property("word").toString();
        SCOPED_TRACE(word.toStdString());
        // Compares two booleans, so a destructive row in a plain colour fails as surely as a
        // harmless row in the danger colour.
        EXPECT_EQ(row->iconColor() == danger, word == u"kick" || word == u"block");
    }
    // Left open, this sheet would be the one the next openFor() finds.
    overlays->topLayer()->close();
    QCoreApplication::processEvents();

    BroadcastParticipantSheet *dmitry = openFor(kDmitry);
    ASSERT_TRUE(dmitry);
    EXPECT_TRUE(dmitry->rowOf(QStringLiteral("bring_live")));
    EXPECT_FALSE(dmitry->rowOf(QStringLiteral("send_backstage")));
    EXPECT_TRUE(dmitry->rowOf(QStringLiteral("unmute")));
    EXPECT_EQ(dmitry->rowOf(QStringLiteral("role:moderator"))->params().mark, BroadcastSheetRow::Mark::checked);
    // The switch starts from the speaker's own permissions: Дмитрий's allow the camera, Борис's do
    // not.
    EXPECT_TRUE(dmitry->switchOf(QStringLiteral("camera"))->control()->value());
    overlays->topLayer()->close();
    QCoreApplication::processEvents();

    // An invited participant gets neither move.
    ChannelBroadcastSpeaker invited = speaker(kBoris);
    // Only the local copy is changed. In the service Борис is still active, so the sheet must go
    // by the speaker it is handed.
    invited.status = QStringLiteral("invited");
    spawnDetached(openStageParticipantSheet(host, *state, invited, errors()));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    auto *sheetOfInvited = qobject_cast<BroadcastParticipantSheet *>(sheet());
    EXPECT_FALSE(sheetOfInvited->rowOf(QStringLiteral("bring_live")));
    EXPECT_FALSE(sheetOfInvited->rowOf(QStringLiteral("send_backstage")));
}

TEST_F(BroadcastParticipantTest, EachClosingRowSendsItsWordAfterTheSheetHasClosed)
{
    hosting();
    window();
    // Who, which row, and what must go out. A word such as "mute" becomes the action of a moderate
    // event, "role:" words go out as set_role without the prefix, and the two stage moves as
    // stage_action. Unmuting and bringing live use Дмитрий, as only he is muted and backstage.
    // Choosing the role Борис already holds is sent too.
    const struct {
        QString userId;
        QString word;
        const char *event;
        Json fields;
    } cases[] = {
        {kBoris, QStringLiteral("block"), "channel_broadcast:moderate",
         Json{{"userId", kBoris.toStdString()}, {"action", "block"}, {"durationSeconds", 900}}},
        {kBoris, QStringLiteral("kick"), "channel_broadcast:moderate",
         Json{{"userId", kBoris.toStdString()}, {"action", "kick"}}},
        {kBoris, QStringLiteral("mute"), "channel_broadcast:moderate",
         Json{{"userId", kBoris.toStdString()}, {"action", "mute"}}},
        {kBoris, QStringLiteral("remove"), "channel_broadcast:moderate",
         Json{{"userId", kBoris.toStdString()}, {"action", "remove"}}},
        {kDmitry, QStringLiteral("unmute"), "channel_broadcast:moderate",
         Json{{"userId", kDmitry.toStdString()}, {"action", "unmute"}}},
        {kBoris, QStringLiteral("role:moderator"), "channel_broadcast:set_role",
         Json{{"userId", kBoris.toStdString()}, {"role", "moderator"}}},
        {kBoris, QStringLiteral("role:speaker"), "channel_broadcast:set_role",
         Json{{"userId", kBoris.toStdString()}, {"role", "speaker"}}},
        {kBoris, QStringLiteral("send_backstage"), "channel_broadcast:stage_action",
         Json{{"userId", kBoris.toStdString()}, {"action", "send_backstage"}}},
        {kDmitry, QStringLiteral("bring_live"), "channel_broadcast:stage_action",
         Json{{"userId", kDmitry.toStdString()}, {"action", "bring_live"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        // The server's kick and block take the speaker off its record:
        // each case starts from the same stage.
        restage(kAnna, stage());
        // Several cases share an event, so the log is seldom empty: the count is taken anew each
        // round, and exactly one more is waited for.
        const std::size_t before = sentFields(c.event).size();
        BroadcastParticipantSheet *open = openFor(c.userId);
        ASSERT_TRUE(open);
        BroadcastSheetRow *row = open->rowOf(c.word);
        ASSERT_TRUE(row);
        reach(open, row);
        press(row);
        ASSERT_TRUE(processEventsUntil([&] { return sentFields(c.event).size() == before + 1; }));
        EXPECT_EQ(sheet(), nullptr);
        // The newest entry is the one this round added.
        EXPECT_EQ(sentFields(c.event).back(), withBroadcast(c.fields));
        // Its answer, and the update after it, have landed.
        barrier();
    }
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(BroadcastParticipantTest, ASwitchSendsAllThreePermissionsAndMovesOnlyWhenTaken)
{
    hosting();
    window();
    BroadcastParticipantSheet *boris = openFor(kBoris);
    ASSERT_TRUE(boris);
    // The pointer is kept through both presses, which holds only because a switch, unlike the
    // rows, leaves the sheet open.
    VelminaSwitch *camera = boris->switchOf(QStringLiteral("camera"))->control();
    EXPECT_FALSE(camera->value());

    control.post(QStringLiteral("/__test/broadcasts"), Json{{"refuse", "channel_broadcast:speaker_permissions"}});
    press(camera);
    // The sheet is still there, so the refusal is told in a snack over it. The error sink stays
    // unused, as the last check of the test confirms.
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; }));
    // After the refusal both the drawn switch and the sheet's own permissions read as they did
    // before the press.
    EXPECT_FALSE(camera->value());
    EXPECT_FALSE(boris->permissions().camera);
    EXPECT_EQ(sheet(), boris);

    press(camera);
    ASSERT_TRUE(processEventsUntil([&] { return camera->value(); }));
    // Only the camera is touched, yet the whole set goes out: microphone true, camera false,
    // screen false becomes true, true, false. Both sends are equal because the refused one left
    // the camera off.
    const Json three{{"microphone", true}, {"camera", true}, {"screen", false}};
    EXPECT_EQ(sentFields("channel_broadcast:speaker_permissions"),
              (std::vector<Fields>{withBroadcast(Json{{"userId", kBoris.toStdString()}, {"permissions", three}}),
                                 withBroadcast(Json{{"userId", kBoris.toStdString()}, {"permissions", three}})}));
    EXPECT_TRUE(boris->permissions().camera);
    EXPECT_EQ(sheet(), boris);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(BroadcastParticipantTest, ASecondSwitchWhileTheFirstIsOpenKeepsTheFirstChange)
{
    hosting();
    window();
    BroadcastParticipantSheet *boris = openFor(kBoris);
    ASSERT_TRUE(boris);
    VelminaSwitch *camera = boris->switchOf(QStringLiteral("camera"))->control();
    VelminaSwitch *screen = boris->switchOf(QStringLiteral("screen"))->control();
    // The camera's answer is held while the screen's comes back.
    control.post(QStringLiteral("/__test/broadcasts"),
                 Json{{"ack", "held"}, {"event", "channel_broadcast:speaker_permissions"}});
    press(camera);
    // The camera's event has to be on the server before the screen is pressed, so that the answer
    // held back is the camera's.
    ASSERT_TRUE(processEventsUntil([&] { return sentFields("channel_broadcast:speaker_permissions").size() == 1; }));
    press(screen);
    ASSERT_TRUE(processEventsUntil([&] { return screen->value(); }));
    // On already, though its own answer is still held: the set sent second had the camera in it,
    // so accepting that set settles both.
    EXPECT_TRUE(camera->value());
    // Now the first answer comes in after the second. Its set still has the screen off; applied as
    // it stands, it would turn the screen back.
    control.post(QStringLiteral("/__test/broadcasts"), Json{{"release", true}});
    barrier();
    QCoreApplication::processEvents();
    // The older answer, come last, undoes nothing.
    EXPECT_TRUE(camera->value());
    EXPECT_TRUE(screen->value());
    const auto sets = sentFields("channel_broadcast:speaker_permissions");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0]["permissions"], fieldsOf(Json{{"microphone", true}, {"camera", true}, {"screen", false}}));
    // The second press built on the first change while that was still unanswered. Starting from
    // the last confirmed permissions, it would have sent camera false and taken back the first
    // choice.
    EXPECT_EQ(sets[1]["permissions"], fieldsOf(Json{{"microphone", true}, {"camera", true}, {"screen", true}}));
}

TEST_F(BroadcastParticipantTest, ASheetClosedWithoutAChoiceSendsNothing)
{
    hosting();
    window();
    ASSERT_TRUE(openFor(kBoris));
    overlays->topLayer()->close();
    QCoreApplication::processEvents();
    barrier();
    // The events that the rows and switches of this sheet send in the tests above; none may
    // appear.
    for (const char *event : {"channel_broadcast:moderate", "channel_broadcast:set_role",
                              "channel_broadcast:stage_action", "channel_broadcast:speaker_permissions"}) {
        EXPECT_TRUE(sentFields(event).empty()) << event;
    }
}

TEST_F(BroadcastParticipantTest, ARefusedClosingActionIsShownOnTheScreen)
{
    hosting();
    window();
    control.post(QStringLiteral("/__test/broadcasts"), Json{{"refuse", "channel_broadcast:set_role"}});
    BroadcastParticipantSheet *boris = openFor(kBoris);
    ASSERT_TRUE(boris);
    press(boris->rowOf(QStringLiteral("role:cohost")));
    // A role row closes the sheet, so by the time the refusal comes there is none to keep open.
    // The text goes to the screen's error sink, unlike that of a refused switch.
    ASSERT_TRUE(processEventsUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Сервер отклонил запрос")});
}

TEST_F(BroadcastParticipantTest, TheChipsOpenTheSheetAndBringABackstageSpeakerLive)
{
    hosting();
    window();
    int opened = 0;
    // One chip with two targets: the open button calls the callback, the other sends bring_live by
    // itself.
    auto *chip = new BroadcastBackstageChip(speaker(kDmitry), *state, [&] { ++opened; }, errors(), host);
    chip->move(20, 20);
    chip->show();
    EXPECT_EQ(chip->openButton()->text(), nameOf(kDmitry, "Дмитрий") + QStringLiteral(" · За кулисами"));
    EXPECT_EQ(chip->bringLiveButton()->toolTip(), QStringLiteral("В эфир"));
    press(chip->openButton());
    EXPECT_EQ(opened, 1);
    press(chip->bringLiveButton());
    ASSERT_TRUE(processEventsUntil([&] { return !sentFields("channel_broadcast:stage_action").empty(); }));
    EXPECT_EQ(sentFields("channel_broadcast:stage_action"),
              std::vector<Fields>{withBroadcast(Json{{"userId", kDmitry.toStdString()}, {"action", "bring_live"}})});

    auto *onAir = new BroadcastSpeakerChip(speaker(kBoris), *state, [&] { ++opened; }, host);
    // Placed below the first chip and given its size by hand, since host has no layout to do
    // either.
    onAir->move(20, 80);
    onAir->resize(onAir->sizeHint());
    onAir->show();
    EXPECT_EQ(onAir->text(), nameOf(kBoris, "Борис"));
    press(onAir);
    // One for each chip. Bringing Дмитрий live in between did not count, so that button does not
    // open the sheet as well.
    EXPECT_EQ(opened, 2);
    // A long name is shown whole: the chip is as wide as it needs.
    ChannelBroadcastSpeaker longNamed = speaker(kBoris);
    // A new id along with the long name: under Борис's id the chip would show the name known from
    // his contact and not this one.
    longNamed.userId = longNamed.user.id = QStringLiteral("6650a1f0c0ffee00000000fe");
    longNamed.user.name = QStringLiteral("Константин Константинопольский-Ржевский");
    auto *wide = new BroadcastSpeakerChip(longNamed, *state, [] {}, host);
    // The name is measured in the same theme style and at the chip's own text scale. The check
    // below takes 14 + 20 + 8 + 14 = 56 off the width, the room needed besides the text.
    const QFont font = themeOf(wide).textTheme.labelLarge.font(textScaleOf(wide));
    // What the name takes to the fraction of a pixel: a chip short of it
    // by less than one cuts the name all the same.
    EXPECT_GE(wide->sizeHint().width() - (14 + 20 + 8 + 14), QFontMetricsF(font).horizontalAdvance(wide->text()))
        << wide->text().toStdString();
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(BroadcastParticipantTest, ParticipantScreens)
{
    hosting();
    // The active speaker's sheet, with the move backstage and the mute row.
    shootEverywhere(QStringLiteral("participant_active"), [&] {
        spawnDetached(openStageParticipantSheet(host, *state, speaker(kBoris), errors()));
    });
    // The opposite case: the move onto the air, the unmute row and the camera switched on.
    shootEverywhere(QStringLiteral("participant_backstage"), [&] {
        spawnDetached(openStageParticipantSheet(host, *state, speaker(kDmitry), errors()));
    });
}

} // namespace
} // namespace velmina::testing
