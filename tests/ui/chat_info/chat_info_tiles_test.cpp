// The adaptive tiles: the form they take by width and text scale, and a tap
// anywhere on the stacked switch tile flipping the setting once.

#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/chat_info/chat_info_tiles.h"
#include "ui/widgets/velmina_switch.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// These tests lay out a switch tile and a navigation tile in one column, set the width and text
// scale, and check the form and the reaction to taps. Each test calls show() first, because the
// tiles settle their form only when a layout runs. The tile callbacks do nothing but record into
// the fixture: the switch tile appends each requested value, the members tile counts its taps. The
// tiles, media and theme hang under root and are deleted with it, so the raw pointers need no
// cleanup.
class AdaptiveTilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media = new MediaSettings(&root);
        media->setReducedMotion(true);
        theme = new ThemeController(&root);
        auto *box = new QVBoxLayout(&root);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(12);
        toggle = new ModerationSwitchTile(false, [this](bool v) { changes.push_back(v); }, QStringLiteral("Медленный режим"),
                                          QStringLiteral("Участники пишут не чаще раза в минуту"));
        members = new MemberNavigationTile(QStringLiteral("Участники"), hugeIcon(0xF7A9), QStringLiteral("21"),
                                           [this] { ++opened; });
        box->addWidget(toggle);
        box->addWidget(members);
        // The stretch takes the spare height of the 420 pixel window, so the tiles stay at the top
        // at their own heights.
        box->addStretch(1);
    }
    void show(int width, double scale)
    {
        media->setTextScaler({.systemScale = scale});
        root.resize(width, 420);
        root.show();
        // Showing and resizing post layout requests that can post more in turn, so one pass over
        // the queue may not be enough.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        // The form follows the width at the next layout.
        QResizeEvent again(toggle->size(), toggle->size());
        // A resize to the size a widget already has sends no event by itself, so one is delivered
        // by hand.
        QCoreApplication::sendEvent(toggle, &again);
        QCoreApplication::sendEvent(members, &again);
        QCoreApplication::processEvents();
    }
    QWidget root;
    MediaSettings *media = nullptr;
    ThemeController *theme = nullptr;
    ModerationSwitchTile *toggle = nullptr;
    MemberNavigationTile *members = nullptr;
    std::vector<bool> changes;
    int opened = 0;
};

TEST_F(AdaptiveTilesTest, StackForLargeTextOrANarrowPane)
{
    const struct {
        int width;
        double scale;
        bool stacked;
    } cases[] = {{1000, 1.5, true}, {1000, 1.4, false}, {280, 1.15, true}, {280, 1.1, false}, {400, 1.15, false}};
    // The same two tiles go through all the cases, so they must also leave the stacked form when
    // the next case calls for the list.
    for (const auto &c : cases) {
        show(c.width, c.scale);
        EXPECT_EQ(toggle->stacked(), c.stacked) << c.width << " " << c.scale;
        EXPECT_EQ(members->stacked(), c.stacked) << c.width << " " << c.scale;
    }
}

// The members row ends in its count, on a pill, and a chevron, in either form.
TEST_F(AdaptiveTilesTest, TheMembersRowEndsInItsCountPillAndAChevron)
{
    for (const double scale : {1.0, 1.5}) {
        show(400, scale);
        auto *count = members->findChild<QLabel *>(QStringLiteral("member-count"));
        ASSERT_TRUE(count && count->isVisible()) << scale;
        EXPECT_EQ(count->text(), QStringLiteral("21")) << scale;
        // The pill's accent tint stands around the number.
        const QImage picture = count->grab().toImage();
        // The middle column at row 1 lies above the digits and away from the rounded ends, so only
        // a background can give it alpha.
        const QColor corner = picture.pixelColor(picture.width() / 2, 1);
        EXPECT_GT(corner.alpha(), 0) << scale << ": no pill behind the count";
        auto *chevron = members->findChild<QLabel *>(QStringLiteral("member-chevron"));
        ASSERT_TRUE(chevron && chevron->isVisible()) << scale;
        // Both left edges are mapped into the tile, so they compare correctly even if the labels
        // have different parents.
        EXPECT_GT(chevron->mapTo(members, QPoint()).x(), count->mapTo(members, QPoint()).x()) << scale;
    }
}

TEST_F(AdaptiveTilesTest, AStackedSwitchTileFlipsOnceWhereverItIsTapped)
{
    show(280, 1.5);
    saveScreenshot(&root, QStringLiteral("chat_info_tiles_stacked_280"));
    ASSERT_TRUE(toggle->stacked());
    VelminaSwitch *control = toggle->findChild<VelminaSwitch *>(QStringLiteral("moderation-stacked-switch"));
    ASSERT_NE(control, nullptr);
    // QTest delivers a click straight to the widget it is given, so the clicks below would not
    // show the switch taking one for itself.
    EXPECT_TRUE(control->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, control->mapTo(toggle, control->rect().center()));
    EXPECT_EQ(changes, (std::vector<bool>{true, true})); // the owner has not set the value: both ask to switch on
    // Six pixels in from the bottom right corner is clear of the texts, so the tile itself has to
    // react.
    QTest::mouseClick(members, Qt::LeftButton, {}, QPoint(members->width() - 6, members->height() - 6));
    EXPECT_EQ(opened, 1);
    show(1000, 1.0);
    saveScreenshot(&root, QStringLiteral("chat_info_tiles_list_1000"));
}

} // namespace
} // namespace velmina::testing
