// Round video messages in the list: the circle in place of their text, the
// pending card while the clip is on its way, the players that follow the
// share of their row the list shows, and the screens of each state.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/message_records.h"
#include "ui/bubbles/round_video_bubble.h"
#include "ui/message_list/message_list_view.h"
#include "theme/media_settings.h"
#include "utils/async.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using namespace std::chrono_literals;
using velmina::testing::FakeClock;
using velmina::testing::processEventsUntil;
using velmina::testing::record;

namespace {

// Paints one 240 by 240 test picture: a diagonal gradient with a translucent disc on it. The same
// picture comes out on each call, so the tests compare only whether a frame is null, not what it
// shows.
QImage drawnFrame()
{
    // QImage leaves its pixels uninitialised here; the fill over the whole rect below is what
    // gives each of them a value.
    QImage frame(240, 240, QImage::Format_RGB32);
    QPainter painter(&frame);
    QLinearGradient gradient(0, 0, 240, 240);
    gradient.setColorAt(0, QColor(0x3a, 0x7b, 0xd5));
    gradient.setColorAt(1, QColor(0xf0, 0x8a, 0x5d));
    painter.fillRect(frame.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 180));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(120, 100), 42, 42);
    // Painting ends before the image is handed over, so no active painter still points at it.
    painter.end();
    return frame;
}

// A decoder that opens at once and gives drawn frames; counted while alive.
class RoundFakeDecoder final : public VideoPlayer {
public:
    // The count lives outside the decoder and is held by reference, so it has to outlive each
    // decoder. The fixture passes its own decoders member.
    explicit RoundFakeDecoder(int &alive) : m_alive(alive) { ++m_alive; }
    ~RoundFakeDecoder() override { --m_alive; }
    void setSource(const QString &) override
    {
        // The zero timer makes the duration and the first frame arrive on a later turn of the
        // event loop, after setSource has returned. With this as the context, the call is dropped
        // if the decoder is destroyed first. The source string is not read and no error is
        // emitted, so a clip that fails has to fail before it gets here.
        QTimer::singleShot(0, this, [this] {
            Q_EMIT durationChanged(3000);
            Q_EMIT frameReady(drawnFrame());
        });
    }
    // A sink shows the current frame when paused and new ones while playing.
    void play() override
    {
        // The playing state changes at once, while the frame follows on the next turn of the loop.
        setPlaying(true);
        QTimer::singleShot(0, this, [this] { Q_EMIT frameReady(drawnFrame()); });
    }
    void pause() override
    {
        setPlaying(false);
        QTimer::singleShot(0, this, [this] { Q_EMIT frameReady(drawnFrame()); });
    }
    void seek(qint64) override {}
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 3000; }
    bool isPlaying() const override { return m_playing; }

private:
    void setPlaying(bool playing)
    {
        // exchange stores the new state and returns the old one, so the signal goes out only on a
        // real change: a second play() in a row emits nothing more. m_playing is already updated
        // when the slots run, so isPlaying() agrees with the signal's argument.
        if (std::exchange(m_playing, playing) != playing)
            Q_EMIT playingChanged(playing);
    }
    int &m_alive;
    bool m_playing = false;
};

// The payload is just the ten bytes of "round clip", not a video. That is enough because the fake
// decoder never looks at its source.
const QString kRoundClip = QStringLiteral("data:video/mp4;base64,") + QByteArray("round clip").toBase64();
// No comma: nothing to decode, the open fails.
const QString kRoundBroken = QStringLiteral("data:video/mp4;base64");

// The record keeps a non-empty content next to the file url, so a test can see that the text is
// left out of the bubble. An empty url gives the message of a clip that is still uploading.
Json roundMessage(const QString &id, const QString &url, const QString &sender = QStringLiteral("u2"))
{
    return Json{{"_id", id.toStdString()},
                {"type", "p2p_video"},
                {"content", "🎥 Видеосообщение"},
                {"sender", {{"_id", sender.toStdString()}}},
                {"fileUrl", url.toStdString()},
                {"createdAt", "2026-03-01T10:15:00.000Z"}};
}

Json reactedMessage(const QString &id, const QString &clip)
{
    // A text message, so its clip can only show up as a reaction chip. It carries an emoji
    // reaction as well as the video one, both from "me".
    return Json{{"_id", id.toStdString()},
                {"type", "text"},
                {"content", "Смотри, что получилось"},
                {"sender", {{"_id", "u2"}}},
                {"createdAt", "2026-03-01T10:16:00.000Z"},
                {"reactions", Json::array({Json{{"emoji", "👍"}, {"users", Json::array({"me"})}, {"count", 1}}})},
                {"videoReactions", Json::array({Json{{"userId", "me"}, {"fileUrl", clip.toStdString()},
                                                     {"createdAt", "2026-03-01T10:17:00.000Z"}}})}};
}

class RoundVideoBubbles : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The players go first, while the queue, pool, budget and clock they were built with still
        // exist. The event turns then let deferred deletions and posted calls run, the clock jump
        // fires what still waits on fake time (60 s is past the 30 s release delay), and the
        // second round handles what that jump set off. Only then do the decoder count and the
        // folder show the final state.
        players.reset();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        clock.advance(60s);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(decoders, 0);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "no temp file outlives its player";
    }
    void makePlayers()
    {
        P2pVideoSources sources{.clock = clock,
                                .tempDir = dir.path(),
                                .makePlayer = [this] { return std::unique_ptr<VideoPlayer>(new RoundFakeDecoder(decoders)); }};
        // A second call builds the new set before the old one is destroyed, so whatever points at
        // the old players must be gone by then.
        players = std::make_unique<RoundVideoPlayers>(LiveVideoServices{queue, pool, budget, std::move(sources)});
    }
    // Runs the loop, moving the fake clock on a little whenever the
    // condition is not met yet (the open's retries wait on it).
    bool until(const std::function<bool()> &condition)
    {
        // At most 400 turns of 50 ms, so one wait moves the fake clock by no more than 20 s. That
        // stays under the 30 s after which a player out of view is released, so a single wait
        // cannot bring that release about by itself.
        for (int turn = 0; turn < 400; ++turn) {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            if (condition())
                return true;
            clock.advance(50ms);
        }
        // The last turn moves the clock after its check, so the condition gets one more look.
        return condition();
    }
    static BubbleEnvironment environmentOf(const ThemedBubbleLook &look)
    {
        BubbleEnvironment env;
        env.colors = look.colors;
        env.isDark = look.isDark;
        env.currentUserId = QStringLiteral("me");
        return env;
    }
    static BubbleRow rowOf(const Json &json, std::shared_ptr<const Json> upload = {})
    {
        const MessagePtr message = record(json);
        // Whether a row is the user's own follows from the sender, with "me" the same id that
        // environmentOf sets as the current user. The json is const, so the lookup cannot add
        // missing keys: each message given here needs a sender with an _id.
        return {false, {}, BubbleInputs{.message = message, .isMine = json["sender"]["_id"] == "me",
                                        .chatType = QStringLiteral("private"), .uploadEntry = std::move(upload)}};
    }

    velmina::testing::TempDir dir;
    FakeClock clock;
    int decoders = 0;
    PassiveMediaWorkQueue queue{[] { return 2; }};
    int limit = 2;
    // The limit is read through the lambda whenever the pool asks, so a test can change it after
    // the fixture is built.
    PassiveVideoLeasePool pool{[this] { return limit; }};
    PassiveDecoderBudget budget{pool};
    // Declared last and so destroyed first, before the services and the decoder count above it.
    std::unique_ptr<RoundVideoPlayers> players;
};

struct RoundThemedRoot {
    QWidget root;
    explicit RoundThemedRoot(const QString &key)
    {
        // Both controllers are children of root and are deleted with it. The theme key is set
        // before the background colour is looked up, so the window is filled with the colour of
        // the chosen theme.
        auto *media = new MediaSettings(&root);
        media->setReducedMotion(true);
        auto *theme = new ThemeController(&root);
        theme->setThemeKey(key);
        root.setAutoFillBackground(true);
        QPalette palette = root.palette();
        palette.setColor(QPalette::Window, VelminaColors::of(&root).bgBody);
        root.setPalette(palette);
    }
};

} // namespace

TEST_F(RoundVideoBubbles, ARoundVideoIsItsCircleNotItsTextAndItsPendingOneIsTheCard)
{
    QWidget host;
    const ThemedBubbleLook look = themedBubbleLook(&host);
    const BubbleEnvironment env = environmentOf(look);
    BubbleLayoutOptions options;
    options.font = look.font;

    const BubbleRow sent = rowOf(roundMessage(QStringLiteral("r1"), kRoundClip));
    const auto shown = BubbleLayouter::layout(sent.inputs, env, options);
    EXPECT_EQ(shown->content, BubbleContentKind::liveVideo);
    EXPECT_FALSE(shown->text) << "the circle stands in place of the message's text";
    ASSERT_TRUE(shown->mediaParts.roundVideo);
    EXPECT_FALSE(shown->mediaParts.roundVideo->pending);
    // The box already has the 164 the circle takes while it plays, and the circle at rest is 146,
    // so it can grow by 18 inside the space the row has set aside.
    EXPECT_EQ(shown->mediaParts.roundVideo->box.size(), QSizeF(164, 164));
    EXPECT_EQ(shown->mediaParts.roundVideo->circle.size(), QSizeF(146, 146));
    EXPECT_FALSE(shown->filled) << "a round video stands without a bubble";
    const auto circle = std::find_if(shown->targets.begin(), shown->targets.end(),
                                     [](const auto &t) { return t.first == QLatin1String("round-video"); });
    // The iterator is dereferenced below, so a missing target has to end the test here.
    ASSERT_NE(circle, shown->targets.end());
    EXPECT_EQ(BubbleTarget::parse(circle->first).kind, BubbleTarget::Kind::roundVideo);
    // The clickable area is the circle's own rect, not the larger box around it.
    EXPECT_EQ(circle->second, shown->mediaParts.roundVideo->circle);

    // Own and still unconfirmed: the card with its cancel; somebody else's
    // upload of the same state has none.
    const auto upload = std::make_shared<const Json>(
        Json{{"status", "uploading"}, {"progress", 0.456}, {"sizeBytes", 102399}});
    // Both rows have "me" as sender, the same upload and an empty url. Only the id differs, so it
    // is the temp_ id that brings the upload-cancel target.
    for (const auto &[id, cancel] : {std::pair{QStringLiteral("temp_1"), true}, std::pair{QStringLiteral("r2"), false}}) {
        SCOPED_TRACE(id.toStdString());
        const auto pending =
            BubbleLayouter::layout(rowOf(roundMessage(id, QString(), QStringLiteral("me")), upload).inputs, env, options);
        ASSERT_TRUE(pending->mediaParts.roundVideo);
        const RoundVideoPart &part = *pending->mediaParts.roundVideo;
        EXPECT_TRUE(part.pending);
        EXPECT_FALSE(pending->mediaParts.card) << "not the compact media card";
        // 0.456 is 45.6 %, rounded up to 46.
        EXPECT_EQ(part.pendingLook.percent, QStringLiteral("46%"));
        // 102399 bytes are one short of 100 * 1024. Divided by 1024 that is 99.999, which one
        // decimal place rounds to 100.0.
        EXPECT_EQ(part.pendingLook.sizeLine, QStringLiteral("100.0 КБ"));
        const bool hasCancel = std::any_of(pending->targets.begin(), pending->targets.end(),
                                           [](const auto &t) { return t.first == QLatin1String("upload-cancel"); });
        EXPECT_EQ(hasCancel, cancel);
        EXPECT_FALSE(std::any_of(pending->targets.begin(), pending->targets.end(),
                                 [](const auto &t) { return t.first == QLatin1String("round-video"); }))
            << "nothing to play yet";
    }
}

// The list tells each row's player how much of it is on screen: in view it
// prepares its poster, scrolled away it is given back 30 s later.
TEST_F(RoundVideoBubbles, TheListsVisibleFractionPreparesAndReleasesThePlayer)
{
    makePlayers();
    RoundThemedRoot themed(QStringLiteral("light"));
    BubbleRowRenderer renderer;
    auto *box = new QVBoxLayout(&themed.root);
    box->setContentsMargins(0, 0, 0, 0);
    auto *list = new MessageListView(&themed.root);
    box->addWidget(list);
    const ThemedBubbleLook look = themedBubbleLook(&themed.root);
    renderer.setEnvironment(environmentOf(look), look.font);
    renderer.setRoundVideos(players.get());
    // Frames arrive without the list knowing, so each change asks for a repaint. The list is the
    // connection's context: the players outlive it, and the connection ends with it.
    QObject::connect(players.get(), &RoundVideoPlayers::changed, list, [list] { list->viewport()->update(); });
    // Newest first: the round video is the oldest, above many texts.
    std::vector<BubbleRow> rows;
    std::vector<MessageListRow> listRows;
    for (int i = 0; i < 30; ++i) {
        const QString id = QStringLiteral("t%1").arg(i);
        rows.push_back(rowOf(Json{{"_id", id.toStdString()}, {"type", "text"}, {"content", "Строка"},
                                  {"sender", {{"_id", "u2"}}}}));
        // The two vectors run in parallel: the same ids in the same order, one for the renderer
        // and one for the list.
        listRows.push_back({id, 1});
    }
    rows.push_back(rowOf(roundMessage(QStringLiteral("r1"), kRoundClip)));
    listRows.push_back({QStringLiteral("r1"), 1});
    renderer.setRows(std::move(rows));
    list->setRenderer(&renderer);
    list->setRows(std::move(listRows));
    themed.root.resize(400, 500);
    themed.root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&themed.root));
    list->layoutNow();
    QCoreApplication::processEvents();
    EXPECT_EQ(players->count(), 0) << "off screen at the bottom: not painted, no player";
    EXPECT_EQ(players->visibleFraction(QStringLiteral("r1")), 0.0);

    // Offset 0 is the bottom with the newest row, so the largest offset brings the oldest row, the
    // round video, into view.
    list->jumpTo(list->maxOffset());
    ASSERT_TRUE(until([&] {
        const auto *player = players->find(QStringLiteral("r1"));
        return player && player->hasPlayer() && !player->frame().isNull();
    })) << "scrolled into view: painted, its poster prepared";
    EXPECT_GT(players->visibleFraction(QStringLiteral("r1")), 0.9);
    EXPECT_TRUE(players->find(QStringLiteral("r1"))->visible());

    list->jumpTo(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(players->visibleFraction(QStringLiteral("r1")), 0.0);
    EXPECT_FALSE(players->find(QStringLiteral("r1"))->visible());
    // The delay runs on the fake clock from the moment the row left the view: 29 s is just short
    // of 30, and the 2 s below make it 31.
    clock.advance(29s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(players->find(QStringLiteral("r1"))->hasPlayer()) << "kept while the 30 s run";
    clock.advance(2s);
    // This wait does not move the clock, so the release has to come from the 31 s already passed.
    // The entry itself can still be found; only its decoder is gone.
    ASSERT_TRUE(processEventsUntil([&] { return !players->find(QStringLiteral("r1"))->hasPlayer(); }));
    EXPECT_EQ(decoders, 0);
}

// A message's video reaction plays in its chip while the row is on screen
// and lets its decoder go once the row has left.
TEST_F(RoundVideoBubbles, AVideoReactionChipPlaysWhileItsRowIsShown)
{
    makePlayers();
    RoundThemedRoot themed(QStringLiteral("light"));
    BubbleRowRenderer renderer;
    auto *box = new QVBoxLayout(&themed.root);
    box->setContentsMargins(0, 0, 0, 0);
    auto *list = new MessageListView(&themed.root);
    box->addWidget(list);
    const ThemedBubbleLook look = themedBubbleLook(&themed.root);
    renderer.setEnvironment(environmentOf(look), look.font);
    renderer.setRoundVideos(players.get());
    QObject::connect(players.get(), &RoundVideoPlayers::changed, list, [list] { list->viewport()->update(); });
    std::vector<BubbleRow> rows{rowOf(reactedMessage(QStringLiteral("m1"), kRoundClip))};
    // A layout of its own, made before the rows are moved into the renderer, shows that the chip
    // has a place in the row. Without it, a chip that never plays could just as well be one that
    // was never laid out.
    const auto layout = BubbleLayouter::layout(rows.front().inputs, environmentOf(look), {.font = look.font});
    ASSERT_TRUE(layout->reactions);
    ASSERT_FALSE(layout->reactions->video.isNull()) << "the row has the chip's mark";
    renderer.setRows(std::move(rows));
    list->setRenderer(&renderer);
    list->setRows({{QStringLiteral("m1"), 1}});
    themed.root.resize(400, 400);
    themed.root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&themed.root));
    list->layoutNow();
    // Nothing here toggles the chip: being shown is enough to start it, while the round videos in
    // Screens are started by toggleInline.
    ASSERT_TRUE(until([&] {
        const auto *chip = players->findChip(QStringLiteral("m1"));
        return chip && chip->isPlaying() && !chip->frame().isNull();
    })) << "the chip does not play while its row is shown";
    EXPECT_FALSE(players->chipLookOf(QStringLiteral("m1")).frame.isNull());
    themed.root.hide();
    // Hiding the window does not scroll anything, so the layout pass is run by hand to have the
    // list work out again what it shows.
    list->layoutNow();
    ASSERT_TRUE(until([&] { return !players->findChip(QStringLiteral("m1"))->hasPlayer(); }))
        << "a hidden list shows nothing: the chip gives its decoder back";
    EXPECT_FALSE(players->findChip(QStringLiteral("m1"))->holdsLease());
}

// At rest with its poster, playing (the larger circle), failed, the
// pending card at 46 % and a playing reaction chip, at 400 and 1200, light
// and dark.
TEST_F(RoundVideoBubbles, Screens)
{
    // Four rows of each screen have a clip: failed, playing, rest and the chip. The fixture's
    // limit of 2 would be fewer than that.
    limit = 4;
    for (const int width : {400, 1200}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            makePlayers();
            RoundThemedRoot themed(key);
            BubbleRowRenderer renderer;
            auto *box = new QVBoxLayout(&themed.root);
            box->setContentsMargins(0, 0, 0, 0);
            auto *list = new MessageListView(&themed.root);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            box->addWidget(list);
            const ThemedBubbleLook look = themedBubbleLook(&themed.root);
            renderer.setEnvironment(environmentOf(look), look.font);
            renderer.setRoundVideos(players.get());
            QObject::connect(players.get(), &RoundVideoPlayers::changed, list, [list] { list->viewport()->update(); });
            // The suffix, such as _400_light, keeps the message ids of the four screens apart and
            // also ends the name of the screenshot.
            const QString suffix = QStringLiteral("_%1_%2").arg(width).arg(key);
            const QString rest = QStringLiteral("rest") + suffix;
            const QString playing = QStringLiteral("playing") + suffix;
            const QString failed = QStringLiteral("failed") + suffix;
            const auto upload = std::make_shared<const Json>(
                Json{{"status", "uploading"}, {"progress", 0.456}, {"sizeBytes", 102399}});
            std::vector<BubbleRow> rows{rowOf(roundMessage(QStringLiteral("temp_p") + suffix, QString(),
                                                           QStringLiteral("me")),
                                              upload),
                                        rowOf(roundMessage(failed, kRoundBroken)),
                                        rowOf(roundMessage(playing, kRoundClip, QStringLiteral("me"))),
                                        rowOf(roundMessage(rest, kRoundClip)),
                                        rowOf(reactedMessage(QStringLiteral("chip") + suffix, kRoundClip))};
            std::vector<MessageListRow> listRows;
            // The ids are read out before the rows are moved into the renderer below.
            for (const BubbleRow &row : rows)
                listRows.push_back({row.inputs.message->id, 1});
            renderer.setRows(std::move(rows));
            list->setRenderer(&renderer);
            list->setRows(std::move(listRows));
            themed.root.resize(width, 1000);
            themed.root.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&themed.root));
            list->layoutNow();
            // The failed row is left out of this wait, since its clip never gives a frame.
            ASSERT_TRUE(until([&] {
                const auto *a = players->find(rest);
                const auto *b = players->find(playing);
                const auto *chip = players->findChip(QStringLiteral("chip") + suffix);
                return a && b && chip && !a->frame().isNull() && !b->frame().isNull() && !chip->frame().isNull();
            }));
            // Both toggles run detached, so their outcome is only seen by waiting for the states
            // below. The broken clip is toggled too, and has to end as failed rather than playing.
            velmina::spawnDetached(players->find(playing)->toggleInline());
            velmina::spawnDetached(players->find(failed)->toggleInline());
            ASSERT_TRUE(until([&] {
                return players->find(playing)->playing() && players->find(failed)->failed();
            }));
            EXPECT_EQ(players->lookOf(playing).side, 164);
            EXPECT_EQ(players->lookOf(rest).side, 146);
            // A repaint is asked for and handled before the picture is taken, so that it shows the
            // states just reached.
            list->viewport()->update();
            QCoreApplication::processEvents();
            EXPECT_FALSE(velmina::testing::saveScreenshot(&themed.root, QStringLiteral("round_video_bubbles") + suffix)
                             .isEmpty());
        }
    }
}
