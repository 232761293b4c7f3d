// The new bot's token dialog on its own: what closes it and what does not,
// and how it looks narrow and wide, light and dark.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/menu_layout.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/new_chat/bot_token_dialog.h"
#include "utils/async.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

const QString kToken = QStringLiteral("6650a1f0c0ffee00000000d1:9f3c2a7be41d08c5a6f9e2b3d4c5a6f7");

// Takes the task by value, so the coroutine's frame owns it while the dialog is up. The flag is
// held by reference and must outlive the wait, which is why it is a fixture member.
QCoro::Task<> markClosed(QCoro::Task<> showing, bool &closed)
{
    co_await std::move(showing);
    closed = true;
}

class BotTokenDialog : public ::testing::Test {
protected:
    // Puts a fresh window in root. The plain pointers overlays and page belong to that window, so
    // they hold only until root is reset or build runs again.
    void build(QSize size, const QString &themeKey = QStringLiteral("light"))
    {
        QCursor::setPos(-100, -100);
        root = std::make_unique<QWidget>();
        auto *media = new MediaSettings(root.get());
        media->setReducedMotion(true);
        auto *theme = new ThemeController(root.get());
        theme->setThemeKey(themeKey);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        overlays = new OverlayHost(root.get(), clock);
        new MousePressRecorder(root.get(), clock);
        page = new QWidget;
        spawnDetached(withoutResult(navigator->push(page)));
        root->resize(size);
        root->show();
        QCoreApplication::processEvents();
    }
    // The flag is cleared before the dialog starts, so a second open in one test cannot pass on
    // the first one's closing.
    void open(CopyText copy)
    {
        closed = false;
        spawnDetached(markClosed(showBotTokenDialog(page, kToken, std::move(copy)), closed));
        settle();
    }
    // Handling one event can queue others, hence several passes.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // Looked up anew on each call, and a hidden widget is found too, so a non-null result alone
    // does not mean the dialog is on screen.
    QWidget *dialog() const { return root->findChild<QWidget *>(QStringLiteral("bot-token")); }
    QAbstractButton *button(const char *name) const
    {
        return root->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
    // Sends the click to whichever child lies topmost at that point, in the child's own
    // coordinates. A failed assertion here leaves only this helper, and the calling test goes on.
    void clickAt(QPoint pos)
    {
        QWidget *target = root->childAt(pos);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(root.get(), pos));
        settle();
    }
    // Until the dialog's closing has run its course.
    bool closesFully()
    {
        return processEventsUntil([&] { return closed && (!dialog() || !dialog()->isVisible()); });
    }

    // Declared before root so that it is destroyed after it: the overlay host and the press
    // recorder are both given this clock.
    FakeClock clock;
    std::unique_ptr<QWidget> root;
    OverlayHost *overlays = nullptr;
    QWidget *page = nullptr;
    bool closed = false;
};

TEST_F(BotTokenDialog, ATapOutsideLeavesItOpenTokenSavedClosesIt)
{
    build({400, 760});
    QStringList copies;
    open([&](const QString &text) {
        copies.append(text);
        return true;
    });
    ASSERT_TRUE(dialog());
    // Two opposite corners and the middle of the top edge, each a few pixels inside the 400 by 760
    // window.
    for (const QPoint outside : {QPoint(4, 4), QPoint(396, 756), QPoint(200, 8)})
        clickAt(outside);
    EXPECT_TRUE(dialog()) << "a tap outside closed the dialog";
    EXPECT_FALSE(closed);
    auto *text = root->findChild<QPlainTextEdit *>(QStringLiteral("bot-token-text"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), kToken);

    QTest::mouseClick(button("bot-token-saved"), Qt::LeftButton);
    EXPECT_TRUE(closesFully()) << "Токен сохранён did not close the dialog";
    EXPECT_TRUE(copies.isEmpty()) << "closing copied the token";
}

TEST_F(BotTokenDialog, CopyClosesOnlyOnceTheTokenIsOnTheClipboard)
{
    build({400, 760});
    bool shownWhileCopying = false;
    bool works = false;
    open([&](const QString &) {
        // Sampled inside the copy call itself, which shows that the dialog is still up while
        // copying runs. The result comes from a captured variable, so the same open dialog can
        // meet a failure first and a success later.
        shownWhileCopying = dialog() && dialog()->isVisible();
        return works;
    });
    QTest::mouseClick(button("bot-token-copy"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shownWhileCopying);
    EXPECT_TRUE(dialog()) << "a failed copy closed the dialog";
    ASSERT_TRUE(overlays->currentSnack());
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Не удалось скопировать токен. Попробуйте ещё раз."));
    works = true;
    QTest::mouseClick(button("bot-token-copy"), Qt::LeftButton);
    EXPECT_TRUE(closesFully());
}

TEST_F(BotTokenDialog, Screenshots)
{
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            build({width, 760}, key);
            open([](const QString &) { return true; });
            QWidget *shown = dialog();
            ASSERT_TRUE(shown);
            // The cap of 560 matters at width 1200; at 400 the two edge checks below are the
            // tighter ones.
            EXPECT_LE(shown->width(), 560) << width;
            EXPECT_GE(shown->x(), 0) << width;
            EXPECT_LE(shown->geometry().right(), width) << width;
            saveScreenshot(root.get(), QStringLiteral("bot_token_dialog_%1_%2").arg(width).arg(key));
            QTest::mouseClick(button("bot-token-saved"), Qt::LeftButton);
            ASSERT_TRUE(closesFully());
            // The closing is awaited first, so the coroutine has finished before its page goes.
            // The old window is then gone before the next build creates one.
            root.reset();
        }
    }
}

} // namespace
} // namespace velmina::testing
