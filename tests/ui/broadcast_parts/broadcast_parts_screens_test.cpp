// Pictures of the broadcast parts, narrow and wide, light and dark: the
// grid of one, two and five feeds on both sides of 600 px from test
// renderers, the host card, and the stage with its overlays and the
// comment composer showing an error.

#include "state/chats/chats_test_support.h"

#include "broadcast_parts_support.h"
#include "services/channel_broadcast_service.h"
#include "ui/broadcasts/broadcast_comment_composer.h"
#include "ui/broadcasts/broadcast_live_overlays.h"
#include "ui/broadcasts/broadcast_stage.h"
#include "utils/completion.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// Covers the middle of the two-coloured frame with one hue per feed and leaves a border of 60 px
// at the sides and 40 px above and below, so the feeds can be told apart and a mirror still shows.
// The index wraps, so 5 gives the hue of 0; n must not be negative, because % keeps the sign.
QImage feedFrame(int n)
{
    static const QColor hues[] = {QColor(60, 120, 200), QColor(200, 110, 60), QColor(70, 160, 110),
                                  QColor(150, 80, 170), QColor(190, 170, 60)};
    QImage frame = asymmetricFrame({640, 360});
    QPainter painter(&frame);
    painter.fillRect(frame.rect().adjusted(60, 40, -60, -40), hues[n % 5]);
    return frame;
}

// Each call of open() builds a new window and stage around one snapshot member, which a test may
// then change and have read again with refresh().
class BroadcastPartsScreens : public ChatsTest {
protected:
    void TearDown() override
    {
        // The stage in the window refers to the state of ChatsTest and to the renderers below, so
        // it has to go before either of them.
        window.reset();
        ChatsTest::TearDown();
    }
    ChannelBroadcastService &service() { return state->channelBroadcasts(); }
    // Replacing the window deletes the stage of the previous call, so a pointer from an earlier
    // open() must not be used again. At most five feeds fit, since there are five ids and five
    // renderers.
    BroadcastStage *open(const QString &mode, int feeds, int width, const QString &theme)
    {
        service().applyBroadcastPayload(liveBroadcast(mode));
        window = std::make_unique<PartsWindow>(clock, QSize(width, 760), theme);
        // Drops the speaker that an earlier host-speaking picture left behind.
        snapshot = {};
        // The first two ids are the host and the speaker of liveBroadcastJson; the other three do
        // not occur in that payload.
        const QStringList ids{"host", "s", "v1", "v2", "v3"};
        for (int i = 0; i < feeds; ++i)
            snapshot.feeds.push_back({ids[i], renderers[std::size_t(i)].get(), nullptr, false});
        auto *stage = new BroadcastStage(*state, service(), clock, &performance, nullptr);
        // The lambda reads the member at the time of the call, so later changes to it reach the
        // stage.
        stage->setSnapshotSource([this] { return snapshot; });
        // The layout hands the parentless stage to the window's root, which deletes it.
        window->column->addWidget(stage, 1);
        window->show();
        return stage;
    }
    // The fake clock stands still by itself, so it is moved on, and pending events are handled,
    // before the picture is taken.
    void shoot(const QString &name)
    {
        clock.advance(100ms);
        QCoreApplication::processEvents();
        saveScreenshot(&window->root, name);
    }

    std::unique_ptr<PartsWindow> window;
    BroadcastStageSnapshot snapshot;
    // The feeds hold raw pointers to these, so the vector keeps all five for the whole test.
    std::vector<std::unique_ptr<TestRenderer>> renderers = [] {
        std::vector<std::unique_ptr<TestRenderer>> made;
        for (int i = 0; i < 5; ++i)
            made.push_back(std::make_unique<TestRenderer>(feedFrame(i)));
        return made;
    }();
};

TEST_F(BroadcastPartsScreens, GridsOnBothSidesOf600AndTheHostCard)
{
    for (const auto &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 599, 600, 1200}) {
            for (const int feeds : {1, 2, 5}) {
                BroadcastStage *stage = open("video", feeds, width, theme);
                ASSERT_TRUE(stage->showsGrid());
                // The column has no margins, so the stage is as wide as the window. Two feeds at
                // 599 px give (599 - 16 - 8) / 2 = 287.5 px a tile, and the entry may then measure
                // from 271.5 to 288.5 px.
                const BroadcastStageGrid grid = broadcastStageGrid(feeds, width);
                // A scroll bar, where the tiles need one, narrows them a little.
                EXPECT_LE(stage->entries()[0]->width(), grid.tile.width() + 1);
                EXPECT_GE(stage->entries()[0]->width(), grid.tile.width() - 16);
                shoot(QStringLiteral("broadcast_stage_grid_%1_%2_%3").arg(feeds).arg(width).arg(theme));
            }
        }
        for (const int width : {400, 1200}) {
            BroadcastStage *stage = open("audio", 0, width, theme);
            EXPECT_FALSE(stage->showsGrid());
            shoot(QStringLiteral("broadcast_stage_host_card_%1_%2").arg(width).arg(theme));
            snapshot.speaking = {"host"};
            stage->refresh();
            shoot(QStringLiteral("broadcast_stage_host_speaking_%1_%2").arg(width).arg(theme));
        }
    }
}

TEST_F(BroadcastPartsScreens, TheOverlaysAndTheComposerWithAnError)
{
    for (const auto &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            BroadcastStage *stage = open("video", 2, width, theme);
            // The overlays are children of the root but not in its layout: they are placed by hand
            // and lie above the stage, which was added earlier.
            auto *pinned = new ChannelBroadcastPinnedOverlayCard(stage->parentWidget());
            ChannelBroadcastPinnedOverlay overlay;
            overlay.text = QStringLiteral("Вопросы задавайте в комментариях, отвечу в конце эфира");
            overlay.user = {"u1", "Ольга Смирнова", std::nullopt};
            pinned->setOverlay(overlay, true, [](const ChannelBroadcastUser &u) { return u.name; });
            const int cardWidth = std::min(width - 24, 560);
            // The height is asked for after setOverlay(), because it depends on the text. The card
            // is 376 px wide in the narrow window and 560 px in the wide one.
            pinned->setGeometry(12, 10, cardWidth, pinned->sizeHint().height());
            pinned->show();
            auto *comments = new ChannelBroadcastCommentOverlay(&performance, nullptr, stage->parentWidget());
            std::vector<ChannelBroadcastComment> list;
            // The overlay shows the last four comments, c2 to c5 here, so the long name on the
            // second and the long text on the last both stay in the picture.
            for (int i = 1; i <= 5; ++i)
                list.push_back(commentOf(i, i == 2 ? QStringLiteral("Очень длинное имя зрителя эфира") : "Зритель"));
            list.back().text = QStringLiteral("Длинный комментарий, который не помещается в одну строку и "
                                              "переносится, а после третьей строки обрывается многоточием, "
                                              "чтобы капсула не закрывала сцену целиком");
            comments->setComments(list, [](const ChannelBroadcastUser &u) { return u.name; },
                                  [](const QString &) { return std::nullopt; }, true);
            auto *reactions = new ChannelBroadcastReactionOverlay(clock, &performance, stage->parentWidget());
            reactions->setReactions(reactionsOf(1, 5));
            Completion<std::optional<QString>> answer;
            auto *composer = new ChannelBroadcastCommentComposer(
                [&answer](QString) -> QCoro::Task<std::optional<QString>> {
                    auto waiting = answer.wait();
                    co_return co_await std::move(waiting);
                },
                {.commentsEnabled = true, .canModerate = true});
            window->column->addWidget(composer);
            // Lets the layout shrink the stage to make room for the composer; the geometry below
            // is worked out from the new height.
            QCoreApplication::processEvents();
            comments->setGeometry(12, stage->height() - 12 - 360, std::min(width - 80, 340), 360);
            reactions->setGeometry(width - 150, 100, 140, stage->height() - 110);
            comments->show();
            reactions->show();
            composer->field()->setText(QStringLiteral("Спасибо за эфир!"));
            composer->send();
            // A string is the reason of a failure, while std::nullopt would mean the comment was
            // sent.
            answer.complete(QStringLiteral("Нет соединения"));
            ASSERT_TRUE(processEventsUntil([&] { return composer->errorLabel()->isVisible(); }));
            shoot(QStringLiteral("broadcast_parts_composer_error_%1_%2").arg(width).arg(theme));
        }
    }
}

} // namespace
} // namespace velmina::testing
