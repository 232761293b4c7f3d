// Home-screen chat surfaces: each status flag holds only for a true answer
// (none on this platform: unsupported), the wish is on unless turned off,
// and the card asks when shown and at each return of the app, keeps the
// answers and takes no room.

#include "config/preferences.h"
#include "services/home_surfaces.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/home_surfaces_card.h"
#include "ui/widgets/page_background.h"

#include <QtGui/QPainter>

#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

// The coroutine body reads the answer from the lambda's closure, not from its own frame, so the
// stored source must stay in place until the task is done. The loop below keeps to this: it runs
// each task to its end before it sets the next source.
HomeSurfaces::StatusSource answering(std::optional<QVariantMap> answer)
{
    return [answer]() -> QCoro::Task<std::optional<QVariantMap>> { co_return answer; };
}

TEST(HomeSurfaces, EachFlagHoldsOnlyForATrueAnswer)
{
    struct Case {
        const char *name;
        std::optional<QVariantMap> answer;
        HomeSurfaces::Status expected;
    };
    // A missing key counts as false, and so does a value of another type. The text "true" and the
    // number 1 would both turn true under QVariant::toBool, so "not booleans" fails if the type is
    // not looked at first.
    const std::vector<Case> cases = {
        {"no platform service", std::nullopt, {}},
        {"both true", QVariantMap{{"supported", true}, {"allowed", true}}, {.allowed = true, .supported = true}},
        {"only supported", QVariantMap{{"supported", true}}, {.allowed = false, .supported = true}},
        {"not booleans", QVariantMap{{"supported", QStringLiteral("true")}, {"allowed", 1}}, {}},
        {"refused", QVariantMap{{"supported", true}, {"allowed", false}}, {.allowed = false, .supported = true}},
    };
    // The status needs no preferences, so null will do here. The first question goes out before a
    // source is set and so reaches the platform's own.
    HomeSurfaces surfaces(nullptr);
    EXPECT_EQ(runTask(surfaces.status()), HomeSurfaces::Status{}) << "this platform answers nothing";
    for (const Case &c : cases) {
        surfaces.setStatusSource(answering(c.answer));
        EXPECT_EQ(runTask(surfaces.status()), c.expected) << c.name;
    }
}

TEST(HomeSurfaces, WantedUnlessTurnedOff)
{
    // Declared first and so destroyed last: the directory outlives the preferences kept in it.
    TempDir dir;
    Preferences preferences(dir.file(QStringLiteral("preferences.json")));
    HomeSurfaces surfaces(&preferences);
    EXPECT_TRUE(runTask(surfaces.wanted())) << "absent counts as wanted";
    // The same HomeSurfaces object is asked again, so an answer remembered from the first call
    // would fail.
    preferences.setBool(QString::fromLatin1(HomeSurfaces::kWantedKey), false);
    EXPECT_FALSE(runTask(surfaces.wanted()));
}

// A settings row as the list around the card has them: a rounded block on
// the surface colour.
class SurfaceRowStandIn : public QWidget {
protected:
    // The colour is looked up at every paint, so a change of theme needs no word to the row.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(VelminaColors::of(this).surface);
        p.drawRoundedRect(QRectF(rect()), 20, 20);
    }
};

class HomeSurfacesCardTest : public ::testing::Test {
protected:
    // The card is handed no HomeSurfaces. The two have only root in common, as the parent of one
    // and an ancestor of the other.
    HomeSurfacesCardTest()
    {
        // Themes change at once: the shots are of the theme asked for.
        (new MediaSettings(&root))->setReducedMotion(true);
        new ThemeController(&root);
        surfaces = new HomeSurfaces(&preferences, &root);
        auto *outer = new QVBoxLayout(&root);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *page = new PageBackground;
        outer->addWidget(page);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        // Any spacing here would part the rows even around a card of height 0, and the check that
        // they meet would fail.
        column->setSpacing(0);
        above = new SurfaceRowStandIn;
        above->setFixedHeight(56);
        below = new SurfaceRowStandIn;
        below->setFixedHeight(56);
        card = new HomeSurfacesCard;
        column->addWidget(above);
        column->addWidget(card);
        column->addWidget(below);
        // The stretch takes the height left over, so none of it goes to the card and the rows stay
        // at the top.
        column->addStretch(1);
    }
    // One pass may post events that only the next one delivers, such as a layout after a load,
    // hence several passes.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    TempDir dir;
    Preferences preferences{dir.file(QStringLiteral("preferences.json"))};
    // Declared after dir and preferences, so it goes first and takes along the HomeSurfaces that
    // was given a pointer to the preferences.
    QWidget root;
    HomeSurfaces *surfaces = nullptr;
    QWidget *above = nullptr;
    QWidget *below = nullptr;
    HomeSurfacesCard *card = nullptr;
};

TEST_F(HomeSurfacesCardTest, AsksWhenShownAndOnEachReturnAndTakesNoRoom)
{
    EXPECT_EQ(card->loads(), 0) << "nothing is asked before it is shown";
    root.resize(400, 300);
    root.show();
    settle();
    // The checks below read what this one load brought, so without it they would mean nothing.
    ASSERT_EQ(card->loads(), 1);
    EXPECT_EQ(card->status(), HomeSurfaces::Status{});
    EXPECT_EQ(card->wanted(), true);
    EXPECT_EQ(card->height(), 0);
    // QRect::bottom() is the last row inside: the upper block starts at 16 and is 56 high, so its
    // bottom is 71 and the next block must start at 72.
    EXPECT_EQ(below->y(), above->geometry().bottom() + 1) << "the rows around it meet";
    EXPECT_EQ(card->sizeHint(), QSize(0, 0));

    // The write and the return of the app together may add just one load, and that load must see
    // the new wish.
    preferences.setBool(QString::fromLatin1(HomeSurfaces::kWantedKey), false);
    surfaces->appResumed();
    settle();
    EXPECT_EQ(card->loads(), 2) << "asked again when the app comes back";
    EXPECT_EQ(card->wanted(), false);

    // Hidden before the app returns, since being out of sight is what must keep the count at 2.
    card->hide();
    surfaces->appResumed();
    settle();
    EXPECT_EQ(card->loads(), 2) << "a card gone asks nothing";
}

// The settings list around it, narrow and wide, light and dark: no gap
// where the card stands.
TEST_F(HomeSurfacesCardTest, Shots)
{
    auto *theme = root.findChild<ThemeController *>();
    root.show();
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const int width : {400, 1200}) {
            root.resize(width, 300);
            // The new theme and width have to reach the layout before the height is read and the
            // picture taken.
            settle();
            EXPECT_EQ(card->height(), 0);
            saveScreenshot(&root, QStringLiteral("home_surfaces_card_%1_%2").arg(width).arg(key));
        }
    }
}

} // namespace
