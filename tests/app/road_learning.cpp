/*
 * Plays the help's demonstrations through the window and then changes a real setting from a
 * demonstration's sheet. A topic is opened by its header, its player is awaited at full height and
 * must start without a click, and two differing pictures of it prove that the scene moves. Players
 * are held by guarded pointers, which is also how the road sees that closing a topic disposed its
 * player. The first topic stays open while others open and close, so that the road can check near
 * its end that topics do not close one another.
 */
#include "app/road_learning.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "config/performance_settings.h"
#include "state/app_state.h"
#include "state/settings/appearance_settings.h"
#include "support/test_support.h"
#include "ui/contacts/invite_friends_sheet.h"
#include "ui/feature_demo/feature_demo_player.h"
#include "ui/layout/overlay_host.h"
#include "ui/learning/learning_screen.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace learning_road {

QScrollArea *scroller(LearningScreen *screen) { return screen->findChild<QScrollArea *>(QStringLiteral("learning-scroll")); }

// The topic's header brought into reach and clicked.
bool openTopic(PersonAtWindow &person, LearningScreen *screen, const QString &title)
{
    // The header is found anew whenever it is asked for, so scrolling and clicking work on the row
    // as it is at that moment. The same click closes a topic that is already open, and the road
    // uses this function for both.
    const auto header = [screen, title]() -> QWidget * {
        LearningTopicRow *row = screen->row(title);
        return row ? row->header() : nullptr;
    };
    return scrollIntoReach(person, scroller(screen), header) && person.clickFound(header, title.toUtf8().constData());
}

// Two looks at the stage a moment apart differ: the scene moves.
bool stageMoves(FeatureDemoPlayer *player)
{
    // Only one differing picture is needed. A scene that stands still never ends the wait before
    // its timeout, and the function then returns false.
    const QImage first = player->grab().toImage();
    return processEventsUntil([&] { return player->grab().toImage() != first; });
}

// The topic opened and its player brought into reach, playing by itself:
// the app runs on a new install's performance settings (their lowest
// motion), which must not still a demonstration the person opened.
QPointer<FeatureDemoPlayer> openPlaying(PersonAtWindow &person, LearningScreen *screen, const QString &title)
{
    if (!openTopic(person, screen, title))
        return {};
    QPointer<FeatureDemoPlayer> player;
    // Brought into reach once the opened topic has its height: the player
    // takes its height from its width, and a topic low in the list is
    // otherwise reached while it still grows, its middle then pushed off
    // the window.
    const bool opened = processEventsUntil([&] {
        // The two lower bounds keep a topic that has only begun to open from passing, and the last
        // comparison asks that the player has reached the height belonging to its present width.
        LearningTopicRow *row = screen->row(title);
        return row && (player = row->player()) && player->isVisible() && player->height() > 100 && row->height() > 300
            && player->height() == player->heightForWidth(player->width());
    });
    if (!opened) {
        ADD_FAILURE() << title.toStdString() << " opened without its player";
        return {};
    }
    // The pointer is read at each lookup and not once beforehand, so a player deleted while the
    // page scrolls gives null.
    if (!scrollIntoReach(person, scroller(screen), [&]() -> QWidget * { return player.data(); }))
        return {};
    // Nothing has clicked the player up to here, so running means that it started by itself.
    if (!processEventsUntil([&] { return player && player->isRunning(); })) {
        ADD_FAILURE() << title.toStdString() << " does not play by itself";
        return {};
    }
    return player;
}

// A click pauses the player where it stands, a second plays it on.
void pausesAndResumes(PersonAtWindow &person, QPointer<FeatureDemoPlayer> player, const QString &title)
{
    ASSERT_TRUE(person.click(player, "the player"));
    // A player that was deleted does not count as paused.
    EXPECT_TRUE(processEventsUntil([&] { return player && !player->isRunning(); }))
        << "a click did not pause " << title.toStdString();
    // Read only after the pause is seen. The resumed player must both report running and move off
    // this value; a changed flag over a frozen scene would not pass.
    const double paused = player->value();
    ASSERT_TRUE(person.click(player, "the player"));
    EXPECT_TRUE(processEventsUntil([&] { return player && player->isRunning() && player->value() != paused; }))
        << "a second click did not resume " << title.toStdString();
}

// Does more than leave: it opens the appearance settings, opens the message animation's
// demonstration, turns the setting over and back by the sheet's switch, then closes the sheet and
// the settings. False means that a step the rest depends on failed. A failed EXPECT is recorded
// for the test but does not change the result.
bool leaveAppearance(PersonAtWindow &person, QWidget &window, AppState &state)
{
    AppearanceSettingsScreen *page = openAppearanceSettings(person, window);
    if (!page)
        return false;
    const auto button = [page]() -> QWidget * { return page->findChild<QAbstractButton *>(QStringLiteral("demo-messageAnimation")); };
    auto *scroll = page->findChild<QScrollArea *>();
    if (!scroll || !scrollIntoReach(person, scroll, button)) {
        ADD_FAILURE() << "the play button of «Анимации сообщений» stayed out of reach";
        return false;
    }
    if (!person.clickFound(button, "the play button of «Анимации сообщений»"))
        return false;
    VelminaSwitch *control = nullptr;
    // Sets control afresh in each round, to null while there is no layer or the layer still
    // animates, so the switch is not taken from a sheet that is still moving.
    const auto findSwitch = [&] {
        OverlayHost *host = window.findChild<OverlayHost *>();
        OverlayLayer *layer = host ? host->topLayer() : nullptr;
        control = layer && !layer->isAnimating() ? layer->findChild<VelminaSwitch *>(QStringLiteral("feature-demo-switch")) : nullptr;
        return control && control->isVisible();
    };
    if (!processEventsUntil(findSwitch)) {
        ADD_FAILURE() << "the play button opened no sheet with a switch";
        return false;
    }
    EXPECT_NE(control->window()->findChild<FeatureDemoPlayer *>(), nullptr);
    // The starting value is remembered rather than assumed: the first click must move both the
    // state and the switch away from it, the second must bring both back.
    const bool before = state.appearance().messageAnimationEnabled();
    EXPECT_EQ(control->value(), before);
    // The switch lies under the player: the sheet scrolls to it.
    auto *sheetScroll = control->window()->findChild<QScrollArea *>(QStringLiteral("feature-demo-scroll"));
    OverlayLayer *layer = window.findChild<OverlayHost *>()->topLayer();
    // The scroll area inside the top layer takes the place of the one found across the window,
    // which is kept only when there is no layer.
    sheetScroll = layer ? layer->findChild<QScrollArea *>(QStringLiteral("feature-demo-scroll")) : sheetScroll;
    // The row takes the press on its switch.
    auto *tile = qobject_cast<VelminaSwitchListTile *>(control->parentWidget());
    // Climbs to the nearest enclosing tile, however many plain widgets lie between it and the
    // switch; without one the tile stays null and the step fails below.
    for (QWidget *up = control->parentWidget(); up && !tile; up = up->parentWidget())
        tile = qobject_cast<VelminaSwitchListTile *>(up);
    if (!tile || !sheetScroll || !scrollIntoReach(person, sheetScroll, tile)) {
        ADD_FAILURE() << "the sheet's switch is out of reach";
        return false;
    }
    person.shoot(QStringLiteral("learning_demo_sheet"));
    // The point clicked is on the switch, while the widget handed over with it is the tile,
    // because that is the one which receives the press.
    const auto onSwitch = [&]() -> std::optional<QPoint> { return person.pointOf(control); };
    if (!person.clickWhenSteady(tile, onSwitch, "the sheet's switch"))
        return false;
    // State and switch are both asked: the click has to reach the setting, and the setting's new
    // value has to show on the sheet.
    EXPECT_TRUE(processEventsUntil([&] {
        return state.appearance().messageAnimationEnabled() != before && control->value() != before;
    })) << "the sheet's switch changed nothing";
    // Back as it was, through the same switch.
    if (!person.clickWhenSteady(tile, onSwitch, "the sheet's switch"))
        return false;
    EXPECT_TRUE(processEventsUntil([&] { return state.appearance().messageAnimationEnabled() == before && control->value() == before; }));
    person.press(Qt::Key_Escape);
    // The settings page is left only when no layer lies over it any more.
    EXPECT_TRUE(processEventsUntil([&] { return !window.findChild<OverlayHost *>()->topLayer(); }));
    return leaveAppearanceSettings(person, window);
}

} // namespace learning_road

using namespace learning_road;

void learningRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // A new install: the performance settings rest decorative motion.
    ASSERT_TRUE(state.performanceSettings());
    // This is what gives the later checks their weight: the demonstrations have to move although
    // decorative motion is not allowed.
    EXPECT_FALSE(state.performanceSettings()->motionAllowed());
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Обучение")));
    LearningScreen *screen = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (screen = visibleOne<LearningScreen>(window)) && pageSettled(screen); }))
        << "«Обучение» opened no learning screen";
    const QString gifts = QStringLiteral("Подарки");
    // This topic is left open through the loop below. Its player is needed again near the end,
    // where closing the topic must clear the pointer.
    QPointer<FeatureDemoPlayer> player = openPlaying(person, screen, gifts);
    ASSERT_TRUE(player);
    EXPECT_TRUE(stageMoves(player)) << "«Подарки» stands still";
    person.shoot(QStringLiteral("learning_gifts"));
    pausesAndResumes(person, player, gifts);

    // Topics of the chat: sending a text, the attachment panel and the voice
    // message, the last two paused mid-loop and resumed.
    struct Topic {
        QString title;
        QString shot;
        bool pause;
    };
    const Topic topics[] = {{QStringLiteral("Отправка текста"), QStringLiteral("learning_sending_text"), false},
                            {QStringLiteral("Панель вложений"), QStringLiteral("learning_attachment_panel"), true},
                            {QStringLiteral("Голосовое сообщение"), QStringLiteral("learning_voice_message"), true}};
    for (const Topic &entry : topics) {
        const QString &title = entry.title;
        QPointer<FeatureDemoPlayer> topic = openPlaying(person, screen, title);
        ASSERT_TRUE(topic) << title.toStdString();
        EXPECT_TRUE(stageMoves(topic)) << title.toStdString() << " stands still";
        // Takes a new first picture, so a scene that changed once and then stopped passes the
        // check above and fails here.
        EXPECT_TRUE(stageMoves(topic)) << title.toStdString() << " stopped after a moment";
        person.shoot(entry.shot);
        if (entry.pause)
            pausesAndResumes(person, topic, title);
        // Closed again, its player disposed.
        ASSERT_TRUE(openTopic(person, screen, title));
        // Both are needed: the row reports itself closed, and the guarded pointer has become null,
        // which shows that the player was deleted and not just hidden.
        EXPECT_TRUE(processEventsUntil([&] { return !screen->row(title)->isExpanded() && !topic; }));
    }

    // The assistant's topic, the last but one, plays as well.
    const QString assistant = QStringLiteral("ОРВЕН AI");
    QPointer<FeatureDemoPlayer> helper = openPlaying(person, screen, assistant);
    ASSERT_TRUE(helper);
    EXPECT_TRUE(stageMoves(helper)) << "«ОРВЕН AI» stands still";
    person.shoot(QStringLiteral("learning_assistant"));
    ASSERT_TRUE(openTopic(person, screen, assistant));
    EXPECT_TRUE(processEventsUntil([&] { return !screen->row(assistant)->isExpanded() && !helper; }));

    const QString privacy = QStringLiteral("Приватность");
    ASSERT_TRUE(openTopic(person, screen, privacy));
    // Only the opening counts for this topic. It is there to be the second open one, while the
    // first is checked to be still expanded.
    EXPECT_TRUE(processEventsUntil([&] { return screen->row(privacy)->isExpanded(); }));
    EXPECT_TRUE(screen->row(gifts)->isExpanded()) << "a second topic closed the first";
    ASSERT_TRUE(openTopic(person, screen, gifts));
    EXPECT_TRUE(processEventsUntil([&] { return !screen->row(gifts)->isExpanded() && !player; }));

    const auto invite = [screen]() -> QWidget * { return screen->inviteCard(); };
    ASSERT_TRUE(scrollIntoReach(person, scroller(screen), invite));
    ASSERT_TRUE(person.clickFound(invite, "the invite card"));
    InviteFriendsGuideScreen *guide = nullptr;
    // Waits for the guide to settle as well as to show, so that its back button is not clicked
    // while the page is still moving in.
    ASSERT_TRUE(processEventsUntil([&] { return (guide = visibleOne<InviteFriendsGuideScreen>(window)) && pageSettled(guide); }))
        << "the invite card opened no guide";
    ASSERT_TRUE(clickWidget(person, guide->findChild<QAbstractButton *>(QStringLiteral("invite-guide-back")), "the guide's back"));
    ASSERT_TRUE(processEventsUntil([&] { return !visibleOne<InviteFriendsGuideScreen>(window) && screen->isVisible(); }));
    // The back button is clicked only where the layout shows one; otherwise the learning screen
    // stays and the road goes on from there.
    if (auto *back = screen->findChild<QAbstractButton *>(QStringLiteral("learning-back")); back && back->isVisible()) {
        ASSERT_TRUE(clickWidget(person, back, "the learning screen's back"));
        ASSERT_TRUE(processEventsUntil([&] { return !visibleOne<LearningScreen>(window); }));
    }
    ASSERT_TRUE(leaveAppearance(person, window, state)) << "the appearance settings stayed open for the next road";
}

} // namespace velmina::testing
