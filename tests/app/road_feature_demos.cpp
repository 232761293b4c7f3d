/*
 * Opens three demonstrations from the appearance page and checks that the right one comes up. The
 * two started by play buttons must also move and stop at a click, while the one behind the info
 * row is checked by its title alone. Each sheet is closed with Escape and waited away before the
 * next step, because sheetPlayer takes whatever lies on the top layer.
 */
#include "app/road_feature_demos.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "support/test_support.h"
#include "ui/feature_demo/feature_demo_player.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/widgets/feature_demo.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace feature_demos_road {

// The player of the sheet on top, once the sheet stands.
QPointer<FeatureDemoPlayer> sheetPlayer(QWidget &window)
{
    // Looked up afresh on each poll and only in the top layer. A layer still sliding in does not
    // count, and the height above 100 keeps out a player that has not been laid out yet.
    QPointer<FeatureDemoPlayer> player;
    const bool shown = processEventsUntil([&] {
        OverlayHost *host = window.findChild<OverlayHost *>();
        OverlayLayer *layer = host ? host->topLayer() : nullptr;
        player = layer && !layer->isAnimating() ? layer->findChild<FeatureDemoPlayer *>() : nullptr;
        return player && player->isVisible() && player->height() > 100;
    });
    if (!shown)
        ADD_FAILURE() << "no demonstration sheet came up";
    // Callers get null after a failure and must test it before use; the failure itself is already
    // recorded here.
    return shown ? player : QPointer<FeatureDemoPlayer>();
}

// The sheet's stage moves between two looks, and a click pauses it there.
void playsAndPauses(PersonAtWindow &person, QWidget &window, const QString &title, const QString &shot)
{
    QPointer<FeatureDemoPlayer> player = sheetPlayer(window);
    ASSERT_TRUE(player) << title.toStdString();
    EXPECT_EQ(player->scene().title, title);
    // A new install rests decorative motion: a click plays it then.
    if (!player->isRunning()) {
        ASSERT_TRUE(person.click(player, "the resting player"));
    }
    // The first picture is taken once the player has been started, and a difference in a single
    // pixel is enough to count as movement. A player that stands still uses up the wait and fails.
    const QImage first = player->grab().toImage();
    EXPECT_TRUE(processEventsUntil([&] { return player && player->grab().toImage() != first; }))
        << title.toStdString() << " stands still";
    person.shoot(shot);
    // The same click that starts a resting player pauses a running one, so the stage must be
    // playing by now.
    ASSERT_TRUE(person.click(player, "the playing stage"));
    EXPECT_TRUE(processEventsUntil([&] { return player && !player->isRunning(); })) << "a click did not pause " << title.toStdString();
    person.press(Qt::Key_Escape);
    // Without this wait the next demonstration could find this sheet still on top.
    EXPECT_TRUE(processEventsUntil([&] { return !window.findChild<OverlayHost *>()->topLayer(); }));
}

// The scroller that holds `widget`.
QScrollArea *scrollerOf(QWidget *widget)
{
    // The walk starts at the widget itself and goes up through its parents. A null widget gives
    // null, which callers use to notice a missing button or row.
    for (QWidget *up = widget; up; up = up->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(up))
            return scroll;
    return nullptr;
}

// The play button of `demo` on the page, brought into reach and clicked.
bool clickPlayButton(PersonAtWindow &person, QWidget *page, FeatureDemo demo, const char *what)
{
    // A function and not a pointer, so that scrolling and clicking each look the button up anew.
    const auto button = [page, demo]() -> QWidget * {
        for (FeatureDemoButton *candidate : page->findChildren<FeatureDemoButton *>())
            if (candidate->demo() == demo && candidate->isVisible())
                return candidate;
        return nullptr;
    };
    QScrollArea *scroll = scrollerOf(button());
    // With no button there is no scroller, and the result is false without a click.
    return scroll && scrollIntoReach(person, scroll, button) && person.clickFound(button, what);
}

} // namespace feature_demos_road

using namespace feature_demos_road;

void featureDemosRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    AppearanceSettingsScreen *page = openAppearanceSettings(person, window);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(clickPlayButton(person, page, FeatureDemo::messageAnimation, "the play button of «Анимации сообщений»"));
    playsAndPauses(person, window, featureDemoTitle(FeatureDemo::messageAnimation), QStringLiteral("feature_demo_message_animation"));
    ASSERT_TRUE(clickPlayButton(person, page, FeatureDemo::undoSend, "the play button of «Отмена отправки · 4 секунды»"));
    playsAndPauses(person, window, featureDemoTitle(FeatureDemo::undoSend), QStringLiteral("feature_demo_undo_send"));

    // Further down the same page, a click on the info row itself.
    const auto row = [page]() -> QWidget * {
        // The row's object name ends in the number of the enum value, so reordering FeatureDemo
        // changes the name on whichever side builds it.
        return page->findChild<QWidget *>(QStringLiteral("info-demo-") + QString::number(int(FeatureDemo::favoriteStickers)));
    };
    QScrollArea *scroll = scrollerOf(row());
    ASSERT_TRUE(scroll && scrollIntoReach(person, scroll, row));
    ASSERT_TRUE(person.clickFound(row, "the info row «Избранные стикеры»"));
    QPointer<FeatureDemoPlayer> player = sheetPlayer(window);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->scene().title, featureDemoTitle(FeatureDemo::favoriteStickers));
    person.shoot(QStringLiteral("feature_demo_favourite_stickers"));
    person.press(Qt::Key_Escape);
    EXPECT_TRUE(processEventsUntil([&] { return !window.findChild<OverlayHost *>()->topLayer(); }));
    // Leaves the settings, so the next road does not start inside them.
    ASSERT_TRUE(leaveAppearanceSettings(person, window));
}

} // namespace velmina::testing
