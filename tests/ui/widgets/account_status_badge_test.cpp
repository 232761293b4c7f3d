// The account status badge: which marks it draws and where, the room it
// takes, what screen readers hear, taps on a mark, and the sheet that
// explains a kind (its two headers, its height, its screens).

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/account_status_badge.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

TEST(AccountStatusBadgeLayout, DrawsTheFirstKindsWithinTheOverlapAndReadsThemAll)
{
    struct Case {
        const char *name;
        std::optional<int> most;
        bool verified, tester, business;
        double size, overlap;
        std::vector<AccountBadgeKind> drawn;
        double width, effectiveOverlap;
    };
    // The width is n × size less (n - 1) × overlap. Three marks of 24 with an overlap of 20 are
    // cut to 24 × 0.45 = 10.8, so they take 72 - 21.6 = 50.4. Two marks of 24 overlapping by 4
    // take 44. The kinds come in the order verified, tester, business, and a limit keeps the first
    // ones. Without flags the width is 0, not a negative number, and the overlap stays as given.
    const std::vector<Case> cases{
        {"all three, at most one", 1, true, true, true, 15, 3, {AccountBadgeKind::verified}, 15, 3},
        {"overlap cut to 0.45 × size", std::nullopt, true, true, true, 24, 20,
         {AccountBadgeKind::verified, AccountBadgeKind::tester, AccountBadgeKind::business}, 50.4, 10.8},
        {"at most 0 draws all", 0, false, true, true, 24, 4, {AccountBadgeKind::tester, AccountBadgeKind::business}, 44, 4},
        {"more allowed than held", 5, false, false, true, 12, 2.5, {AccountBadgeKind::business}, 12, 2.5},
        {"a negative overlap is none", std::nullopt, true, false, true, 10, -3,
         {AccountBadgeKind::verified, AccountBadgeKind::business}, 20, 0},
        {"no flags", 1, false, false, false, 15, 3, {}, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AccountStatusBadgeLayout layout =
            AccountStatusBadgeLayout::of(c.most, c.verified, c.tester, c.business, c.size, c.overlap);
        EXPECT_EQ(layout.drawn, c.drawn);
        // The widths come from fractions such as 0.45 that have no exact binary form, so they are
        // compared with a tolerance.
        EXPECT_NEAR(layout.width(), c.width, 1e-9);
        EXPECT_NEAR(layout.overlap, c.effectiveOverlap, 1e-9);
    }
    // Screen readers hear every kind the account has, also those not drawn.
    const AccountStatusBadgeLayout one = AccountStatusBadgeLayout::of(1, true, true, true, 15, 3);
    EXPECT_EQ(one.accessibleText(),
              QStringLiteral("Подтверждено Velmina, Тестировщик Velmina, Бизнес-аккаунт"));
    EXPECT_EQ(accountBadgeKindName(AccountBadgeKind::tester), QStringLiteral("AccountBadgeKind.tester"));
}

TEST(AccountStatusBadgeLayout, ALaterBadgeLiesAboveTheOneBefore)
{
    // Marks of 24 that overlap by 4 start 20 apart, so they cover 0..24, 20..44 and 40..64. The
    // points below are chosen from these ranges.
    const AccountStatusBadgeLayout layout = AccountStatusBadgeLayout::of(std::nullopt, true, true, true, 24, 4);
    EXPECT_EQ(layout.squareOf(1).left(), 20);
    // 20..24 is both the first's and the second's: the second's.
    EXPECT_EQ(layout.kindAt({22, 12}), AccountBadgeKind::tester);
    EXPECT_EQ(layout.kindAt({2, 12}), AccountBadgeKind::verified);
    EXPECT_EQ(layout.kindAt({62, 12}), AccountBadgeKind::business);
    // 66 lies past the right end at 64. The next point has a fitting x but lies below the 24 px
    // height, so both directions are bounded.
    EXPECT_EQ(layout.kindAt({66, 12}), std::nullopt);
    EXPECT_EQ(layout.kindAt({22, 30}), std::nullopt);
}

TEST(AccountStatusBadgeLayout, EachKindHasItsOwnArtwork)
{
    // Drawn, not blank, and not one shared picture.
    std::vector<QImage> pictures;
    for (const AccountBadgeKind kind : {AccountBadgeKind::verified, AccountBadgeKind::tester, AccountBadgeKind::business}) {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. Without this fill the check for a clear corner
        // would read garbage.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintAccountBadgeIcon(painter, QRectF(0, 0, 48, 48), kind);
        // Painting has to be finished before the pixels are read and the image is copied into the
        // list.
        painter.end();
        EXPECT_GT(qAlpha(image.pixel(24, 24)), 200) << accountBadgeKindName(kind).toStdString();
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corner stays clear";
        pictures.push_back(image);
    }
    // QImage compares pixel contents here, so two kinds drawn with the same picture would be found
    // equal.
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
}

// A window with its settings, navigator, overlays and one page. build() comes first and once, as
// the pointers are null until then, and openSheet() needs the page and the overlays it creates. It
// serves both as a fixture's base and as a plain local where one test needs several windows.
struct BadgeWindow {
    void build(int width, int height, const QString &themeKey = QStringLiteral("light"), double textScale = 1.0)
    {
        media = new MediaSettings(&root);
        media->setReducedMotion(true);
        // Text scale, motion and theme are set before the page and the sheet exist, so these are
        // built with the final values.
        media->setTextScaler({.systemScale = textScale});
        theme = new ThemeController(&root);
        theme->setThemeKey(themeKey);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&root);
        layout->addWidget(navigator);
        overlays = new OverlayHost(&root, clock);
        page = new QWidget;
        pushed.emplace(navigator->push(page));
        root.resize(width, height);
        root.show();
        QCoreApplication::processEvents();
    }
    // Starts the sheet, waits until a layer is there, ends its animation at once and lets the
    // layout run, so callers can measure the sheet in its final place. The result is null if the
    // layer holds no such sheet, so callers check it first.
    AccountBadgeDetailsSheet *openSheet(AccountBadgeKind kind)
    {
        showing.emplace(showAccountBadgeDetails(page, kind));
        // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(processEventsUntil([&] { return overlays->topLayer() != nullptr; }));
        overlays->topLayer()->finishAnimation();
        QCoreApplication::processEvents();
        return overlays->topLayer()->findChild<AccountBadgeDetailsSheet *>();
    }

    // Declared before the root, so it is destroyed after it and still exists while the root
    // deletes its children.
    FakeClock clock;
    QWidget root;
    MediaSettings *media = nullptr;
    ThemeController *theme = nullptr;
    Navigator *navigator = nullptr;
    OverlayHost *overlays = nullptr;
    QWidget *page = nullptr;
    std::optional<QCoro::Task<std::optional<QVariant>>> pushed;
    // The running call that shows the sheet. It becomes ready once the sheet has closed, and the
    // tests wait for that.
    std::optional<QCoro::Task<>> showing;
};

// GoogleTest makes a new object for each test, so no window is shared. Each test calls build()
// itself with the size and scale it needs.
class AccountBadgeWidgets : public ::testing::Test, public BadgeWindow {};

TEST_F(AccountBadgeWidgets, ABadgeTakesNoRoomWithoutKindsAndTapsGiveTheKindUnderThePointer)
{
    build(600, 400);
    auto *column = new QVBoxLayout(page);
    auto *none = new AccountStatusBadge(1, false, false, false, 15, 3);
    std::vector<AccountBadgeKind> tapped;
    auto *three = new AccountStatusBadge(std::nullopt, true, true, true, 24, 20,
                                         [&tapped](AccountBadgeKind kind) { tapped.push_back(kind); });
    auto *quiet = new AccountStatusBadge(std::nullopt, true, false, false, 24, 4);
    column->addWidget(none);
    column->addWidget(three);
    column->addWidget(quiet);
    // Takes up the spare height, so the badges are not stretched and their sizes can be compared
    // exactly.
    column->addStretch(1);
    QCoreApplication::processEvents();
    // A hidden widget gets no place in a Qt layout, so an account without marks leaves no gap
    // beside its name.
    EXPECT_FALSE(none->isVisible());
    EXPECT_EQ(none->sizeHint(), QSize(0, 0));
    EXPECT_EQ(three->size(), QSize(51, 24)) << "50.4 wide, rounded up";
    EXPECT_EQ(three->accessibleName(), QStringLiteral("Подтверждено Velmina, Тестировщик Velmina, Бизнес-аккаунт"));
    // With the overlap cut to 10.8 the marks start 13.2 apart and cover 0..24, 13.2..37.2 and
    // 26.4..50.4. So x = 6 belongs to the first alone and x = 46 to the third alone.
    QTest::mouseClick(three, Qt::LeftButton, {}, QPoint(6, 12));
    QTest::mouseClick(three, Qt::LeftButton, {}, QPoint(46, 12));
    EXPECT_EQ(tapped, (std::vector<AccountBadgeKind>{AccountBadgeKind::verified, AccountBadgeKind::business}));
    // Pressed on one mark and let go on another: no tap.
    QTest::mousePress(three, Qt::LeftButton, {}, QPoint(6, 12));
    QTest::mouseRelease(three, Qt::LeftButton, {}, QPoint(46, 12));
    EXPECT_EQ(tapped.size(), 2u);
    // Without a tap action a badge takes no press.
    EXPECT_EQ(quiet->focusPolicy(), Qt::NoFocus);
}

TEST_F(AccountBadgeWidgets, TheSheetsHeaderIsCompactOnlyForLargeTextOnANarrowWindow)
{
    struct Case {
        int width;
        double scale;
        bool compact;
    };
    // Both conditions are needed. At 360 px a title of 22 × 1.5 = 33 is compact and one of 30.8 is
    // not; 44 on a 1200 px window is not either, and 399 px with normal text shows that a narrow
    // window alone is not enough.
    for (const Case c : {Case{360, 1.5, true}, Case{360, 1.4, false}, Case{1200, 2.0, false}, Case{399, 1.0, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + " at " + std::to_string(c.scale));
        EXPECT_EQ(AccountBadgeDetailsSheet::wantsCompactHeader(22 * c.scale, c.width), c.compact);
    }
    // The same width and scale as the first case, so the sheet on screen must agree with the
    // static rule.
    build(360, 700, QStringLiteral("light"), 1.5);
    AccountBadgeDetailsSheet *sheet = openSheet(AccountBadgeKind::verified);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->compactHeader());
    auto *title = sheet->findChild<QLabel *>(QStringLiteral("account-badge-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Проверка Velmina"));
    saveScreenshot(&root, QStringLiteral("account_badge_sheet_compact_360_light"));
    // Its close button closes it.
    auto *close = sheet->findChild<QAbstractButton *>(QStringLiteral("account-badge-close"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return showing->isReady(); }));
}

TEST(AccountBadgeSheet, StaysWithinItsShareOfTheWindowScrollsAndItsScreens)
{
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            SCOPED_TRACE((key + QString::number(width)).toStdString());
            BadgeWindow window;
            window.build(width, 760, key);
            AccountBadgeDetailsSheet *sheet = window.openSheet(AccountBadgeKind::business);
            ASSERT_NE(sheet, nullptr);
            EXPECT_FALSE(sheet->compactHeader());
            // 760 × 0.88 = 668.8, rounded to 669.
            EXPECT_LE(sheet->height(), qRound(760 * 0.88));
            saveScreenshot(&window.root, QStringLiteral("account_badge_sheet_%1_%2").arg(width).arg(key));
            // The sheet is closed and its task awaited before the window goes out of scope, so the
            // call that shows it does not outlive the pass.
            window.overlays->topLayer()->close();
            ASSERT_TRUE(processEventsUntil([&] { return window.showing->isReady(); }));
        }
    // On a low window the explanation scrolls inside a sheet of at most 88 %.
    BadgeWindow low;
    // The low height and larger text make the explanation too long to fit: the sheet may take 150
    // × 0.88 = 132 px. A scroll bar maximum above 0 means that some text lies outside the view.
    low.build(400, 150, QStringLiteral("light"), 1.3);
    AccountBadgeDetailsSheet *sheet = low.openSheet(AccountBadgeKind::tester);
    ASSERT_NE(sheet, nullptr);
    EXPECT_LE(sheet->height(), qRound(150 * 0.88));
    EXPECT_GT(sheet->explanationArea()->verticalScrollBar()->maximum(), 0);
}

} // namespace
} // namespace velmina::testing
