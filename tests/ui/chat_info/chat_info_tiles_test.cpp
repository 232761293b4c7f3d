// The adaptive tiles: the form they take by width and text scale, and a tap
// anywhere on the stacked switch tile flipping the setting once.

#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/chat_info/chat_info_tiles.h"
#include "ui/widgets/velmina_switch.h"

#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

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
        members = new MemberNavigationTile(QStringLiteral("Участники"), hugeIcon(0xF7A9), QStringLiteral("21 ›"),
                                           [this] { ++opened; });
        box->addWidget(toggle);
        box->addWidget(members);
        box->addStretch(1);
    }
    void show(int width, double scale)
    {
        media->setTextScaler({.systemScale = scale});
        root.resize(width, 420);
        root.show();
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        // The form follows the width at the next layout.
        QResizeEvent again(toggle->size(), toggle->size());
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
    for (const auto &c : cases) {
        show(c.width, c.scale);
        EXPECT_EQ(toggle->stacked(), c.stacked) << c.width << " " << c.scale;
        EXPECT_EQ(members->stacked(), c.stacked) << c.width << " " << c.scale;
    }
}

TEST_F(AdaptiveTilesTest, AStackedSwitchTileFlipsOnceWhereverItIsTapped)
{
    show(280, 1.5);
    saveScreenshot(&root, QStringLiteral("chat_info_tiles_stacked_280"));
    ASSERT_TRUE(toggle->stacked());
    VelminaSwitch *control = toggle->findChild<VelminaSwitch *>(QStringLiteral("moderation-stacked-switch"));
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, control->mapTo(toggle, control->rect().center()));
    EXPECT_EQ(changes, (std::vector<bool>{true, true})); // the owner has not set the value: both ask to switch on
    QTest::mouseClick(members, Qt::LeftButton, {}, QPoint(members->width() - 6, members->height() - 6));
    EXPECT_EQ(opened, 1);
    show(1000, 1.0);
    saveScreenshot(&root, QStringLiteral("chat_info_tiles_list_1000"));
}

} // namespace
} // namespace velmina::testing
