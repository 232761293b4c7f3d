// The posts section's glyphs, counter buttons, menu entries and panels: every
// symbol has its artwork, a counter button is one element for assistive
// technologies that tells its state, a press leaves the state to the owner,
// and a panel's title and children start where its parts say. The gallery
// is shot narrow and wide, light and dark.

#include "ui/navigator_test_window.h"

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "ui/posts/post_glyphs.h"

#include <QtTest/QTest>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Checks the glyph table on its own, then counter buttons and panels inside a navigator window,
// and last takes pictures of them together. The widget tests fill a plain holder, push it on the
// navigator and call settleWindow before they read sizes, positions or colours, because those
// exist only after the layout has run. This list feeds both the artwork test and the gallery's
// grid, so a symbol left out of it is neither checked nor drawn.
constexpr PostSymbol kSymbols[] = {
    PostSymbol::bookmark, PostSymbol::pencil,  PostSymbol::refreshCw, PostSymbol::file,      PostSymbol::thumbsUp,
    PostSymbol::thumbsDown, PostSymbol::messageCircle, PostSymbol::download, PostSymbol::arrowLeft, PostSymbol::imagePlus,
    PostSymbol::arrowUp,  PostSymbol::x,       PostSymbol::send,      PostSymbol::eye,       PostSymbol::share,
    PostSymbol::settings, PostSymbol::bell,    PostSymbol::user,      PostSymbol::shield,    PostSymbol::lock,
    PostSymbol::check,    PostSymbol::more,    PostSymbol::spark,     PostSymbol::search,
};

// Handling one round of events can post new ones, such as a layout request after a show, hence
// several rounds. The fixed number keeps it from looping for ever on a widget that keeps posting.
// The fake clock does not move here.
void settleWindow()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

TEST(PostGlyphs, EverySymbolHasItsOwnArtworkAndOnlyTheDislikeHasASecondOne)
{
    // This test has no window or fixture, so it loads the resources itself before asking for
    // artwork.
    ensureAppResources();
    // Collects the plain icons only; the dislike's second artwork is compared with its first one,
    // not with the other symbols.
    QSet<VelminaIcon> seen;
    for (PostSymbol symbol : kSymbols) {
        const VelminaIcon icon = postSymbolIcon(symbol);
        EXPECT_TRUE(VelminaIcons::hasArtwork(icon)) << postSymbolName(symbol).toStdString();
        EXPECT_FALSE(seen.contains(icon)) << postSymbolName(symbol).toStdString() << " shares its glyph";
        seen.insert(icon);
        if (symbol == PostSymbol::thumbsDown) {
            EXPECT_NE(postSymbolIcon(symbol, true), icon);
            EXPECT_TRUE(VelminaIcons::hasArtwork(postSymbolIcon(symbol, true)));
        } else {
            // For the other symbols the active flag must change nothing, so their state shows
            // through colour alone.
            EXPECT_EQ(postSymbolIcon(symbol, true), icon) << postSymbolName(symbol).toStdString();
        }
    }
    EXPECT_EQ(postSymbolName(PostSymbol::thumbsUp), QStringLiteral("PostSymbol.thumbsUp"));
}

class PostViews : public ::testing::Test {
protected:
    // Lives in the fixture so that it outlasts the windows, which are locals of the tests and are
    // given this clock.
    FakeClock clock;
};

TEST_F(PostViews, ACounterButtonIsOneElementThatTellsItsStateAndLeavesItToItsOwner)
{
    NavigatorTestWindow window = showNavigatorTestWindow(clock, QSize(400, 300), QStringLiteral("light"));
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    int presses = 0;
    // The callback only counts and never calls setValue, so any change of state after a press
    // would be the button's own doing.
    auto *like = new PostAction(PostSymbol::thumbsUp, QStringLiteral("Нравится"), QStringLiteral("12"), false, [&] { ++presses; });
    auto *views = new PostAction(PostSymbol::eye, QStringLiteral("Просмотры"), QStringLiteral("40"), false, {});
    row->addWidget(like);
    row->addWidget(views);
    row->addStretch();
    // The navigator's push has a result for when the page closes; the test has no use for it, so
    // it is dropped and the task runs by itself.
    spawnDetached(withoutResult(window.navigator->push(holder)));
    settleWindow();

    EXPECT_EQ(like->accessibleName(), QStringLiteral("Нравится: 12"));
    EXPECT_FALSE(like->isChecked());
    // A short value such as 12 must not shrink the button below 44 pixels either way.
    EXPECT_GE(like->width(), 44);
    EXPECT_GE(like->height(), 44);
    // Without an action: disabled, and still named.
    EXPECT_FALSE(views->isEnabled());
    EXPECT_EQ(views->accessibleName(), QStringLiteral("Просмотры: 40"));

    // The same point, three pixels in from the left and half way down, is read before and after
    // the change, so the two colours can be compared. The idle one has to be taken before
    // setValue.
    const QPoint corner(3, like->height() / 2);
    const QColor idle = like->grab().toImage().pixelColor(corner);
    QTest::mouseClick(like, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(like->isChecked()) << "a press alone changed the state";
    // A disabled widget ignores the mouse, so this click must not reach the empty action.
    QTest::mouseClick(views, Qt::LeftButton);

    // The owner's answer to a press: value and state change together in one call, and the
    // accessible name follows.
    like->setValue(QStringLiteral("13"), true);
    settleWindow();
    EXPECT_TRUE(like->isChecked());
    EXPECT_EQ(like->accessibleName(), QStringLiteral("Нравится: 13"));
    const QColor active = like->grab().toImage().pixelColor(corner);
    EXPECT_NE(active, idle) << "the active state did not change the colours";
}

TEST_F(PostViews, APanelsTitleStartsAtItsInnerEdgeWithoutASymbolAndTheChildrenFollowIt)
{
    NavigatorTestWindow window = showNavigatorTestWindow(clock, QSize(400, 600), QStringLiteral("light"));
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    auto *plain = new PostsPanel(QStringLiteral("Лента"));
    auto *child = new QLabel(QStringLiteral("содержимое"));
    plain->addChild(child);
    auto *full = new PostsPanel(QStringLiteral("Приватность"), QStringLiteral("Кто видит ваши публикации"), PostSymbol::lock);
    full->addChild(new QLabel(QStringLiteral("все")));
    column->addWidget(plain);
    column->addWidget(full);
    column->addStretch();
    spawnDetached(withoutResult(window.navigator->push(holder)));
    settleWindow();

    EXPECT_EQ(plain->titleLabel()->x(), 16);
    EXPECT_FALSE(plain->subtitleLabel());
    // QRect::bottom() is the last row inside the label, so 1 is added to reach the first row below
    // it, then the gap of 10. A title at y 16 and 20 high has its bottom at 35 and puts the child
    // at 46. The sum holds only while both have the same parent.
    EXPECT_EQ(child->y(), plain->titleLabel()->geometry().bottom() + 1 + 10);
    // With a symbol the title moves right by the glyph's 21 and a gap of 10, to 47.
    EXPECT_EQ(full->titleLabel()->x(), 16 + 21 + 10);
    ASSERT_TRUE(full->subtitleLabel());
    // The subtitle goes back to the inner edge at 16, under the glyph, and does not line up with
    // the title at 47.
    EXPECT_EQ(full->subtitleLabel()->x(), 16);
    EXPECT_EQ(full->subtitleLabel()->y(), full->titleLabel()->geometry().bottom() + 1 + 7);
}

TEST_F(PostViews, APanelsSubtitleLinesStandOnePointFourTimesItsSizeApart)
{
    NavigatorTestWindow window = showNavigatorTestWindow(clock, QSize(400, 600), QStringLiteral("light"));
    // Ten short lines: the font's own distance would be off by a pixel or
    // more over them. Text that looks like markup stays text.
    const QString lines = QStringLiteral("<b>1</b>\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    auto *panel = new PostsPanel(QStringLiteral("Приватность"), lines);
    column->addWidget(panel);
    column->addStretch();
    spawnDetached(withoutResult(window.navigator->push(holder)));
    settleWindow();
    QLabel *subtitle = panel->subtitleLabel();
    ASSERT_TRUE(subtitle);
    // Checked first, as the height below is worked out from this size.
    EXPECT_EQ(subtitle->font().pixelSize(), 13);
    // Ten lines of 13 times 1.4 make 182 pixels. A tolerance of 1 over the whole block leaves a
    // tenth of a pixel for a line.
    EXPECT_NEAR(subtitle->height(), 10 * 13 * 1.4, 1.0);
    EXPECT_EQ(subtitle->accessibleName(), lines);
    // The raw tag must not survive in the label's text, where it could be read as markup, while
    // the accessible name keeps the string as it was given.
    EXPECT_FALSE(subtitle->text().contains(QStringLiteral("<b>")));
}

// Every view of this file in one page, as people look at them.
QWidget *gallery()
{
    // Has no parent yet; the scroll area takes it over at the end, and the widgets below get
    // theirs through layouts and panels.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *actions = new PostsPanel(QStringLiteral("Действия под постом"), QStringLiteral("Нравится, не нравится, комментарии, просмотры"),
                                   PostSymbol::spark);
    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    // Without this the layout's default margins would push the buttons in from the panel's inner
    // edge.
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new PostAction(PostSymbol::thumbsUp, QStringLiteral("Нравится"), QStringLiteral("128"), true, [] {}));
    row->addWidget(new PostAction(PostSymbol::thumbsDown, QStringLiteral("Не нравится"), QStringLiteral("3"), false, [] {}));
    // The dislike stands here twice because it alone has a second artwork for its active state.
    row->addWidget(new PostAction(PostSymbol::thumbsDown, QStringLiteral("Не нравится"), QStringLiteral("4"), true, [] {}));
    row->addWidget(new PostAction(PostSymbol::messageCircle, QStringLiteral("Комментарии"), QStringLiteral("17"), false, [] {}));
    row->addWidget(new PostAction(PostSymbol::eye, QStringLiteral("Просмотры"), QStringLiteral("2,4 тыс."), false, {}));
    row->addStretch();
    actions->addChild(buttons);
    column->addWidget(actions);
    auto *menu = new PostsPanel(QStringLiteral("Меню поста"));
    menu->addChild(new PostMenuLabel(QStringLiteral("Сохранить в избранное"), PostSymbol::bookmark));
    // A long entry, to show how the label copes with the narrow window.
    menu->addChild(new PostMenuLabel(QStringLiteral("Пожаловаться на публикацию, если она нарушает правила сообщества"), PostSymbol::shield));
    column->addWidget(menu);
    auto *glyphs = new PostsPanel(QStringLiteral("Символы"), std::nullopt, PostSymbol::settings);
    auto *grid = new QWidget;
    auto *cells = new QGridLayout(grid);
    int i = 0;
    for (PostSymbol symbol : kSymbols) {
        // Fills rows of eight: the 24 symbols take three rows, and the last, index 23, lands in
        // row 2, column 7.
        cells->addWidget(new PostGlyph(symbol, 21), i / 8, i % 8);
        ++i;
    }
    glyphs->addChild(grid);
    column->addWidget(glyphs);
    column->addStretch();
    auto *scroller = new QScrollArea;
    // Makes the page follow the window's width; otherwise it would keep its own size, and the
    // narrow and wide shots would not show two layouts.
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidget(page);
    return scroller;
}

TEST_F(PostViews, TheGalleryIsShotNarrowAndWideInBothLooks)
{
    for (const char *theme : {"light", "dark"}) {
        for (const int width : {400, 1200}) {
            NavigatorTestWindow window = showNavigatorTestWindow(clock, QSize(width, 640), QString::fromLatin1(theme));
            spawnDetached(withoutResult(window.navigator->push(gallery())));
            settleWindow();
            // Theme and width are part of the name, as in posts_views_dark_1200, so the four shots
            // do not overwrite one another. An empty path means nothing was saved.
            EXPECT_FALSE(saveScreenshot(window.root.get(), QStringLiteral("posts_views_%1_%2").arg(QString::fromLatin1(theme)).arg(width)).isEmpty());
        }
    }
}

} // namespace
} // namespace velmina::testing
