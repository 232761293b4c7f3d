/*
 * Gives gift page tests a real window over the test server, with Anna signed in. SetUp builds the
 * window's parts under one root widget; tests then push pages or open sheets, find widgets by type
 * and object name, and click them. The helpers process events until the expected widget is there,
 * and finish transitions at once so that positions are final. Links end up in a recording launcher
 * instead of a browser, and the fixture can take screenshots in both themes and two widths.
 */
#pragma once

// A window for the gift pages over the test server: the theme, the media
// settings, a navigator and the overlays, and the gift pages' deps with a
// launcher that records the links it is given.

#include "state/session/app_state_test_support.h"

#include "platform/app_lifecycle.h"
#include "services/open_link.h"
#include "support/shown_widget.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/gifts/gift_pages.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"

#include <QtCore/QUrl>
#include <QtTest/QTest>

namespace velmina::testing {

inline const GiftPerson kBorisGiftPerson{kBoris, QStringLiteral("Boris Petrov"), std::nullopt};

class RecordingGiftLauncher final : public UrlLauncher {
public:
    // Reports success, so the code under test goes on as if the link had opened.
    bool launch(const QUrl &url, LaunchMode) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

class GiftPageTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        // The server's store is reset before the sign-in, so Anna does not start with gifts or
        // orders left by an earlier test.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        theme = new ThemeController(&root);
        theme->setThemeKey(QStringLiteral("light"));
        media = new MediaSettings(&root);
        media->setReducedMotion(true);
        navigator = new Navigator(&root);
        overlays = new OverlayHost(&root, clock);
        // Needs the state that makeOnServer prepared, so it cannot move above that call. Like the
        // other raw pointers here it is a child of `root` and must not be deleted by a test.
        pages = new GiftPages(*state, &lifecycle, &launcher, &root);
        root.resize(400, 860);
        root.show();
        // No layout sizes the navigator, so its geometry is set by hand here and again in
        // resize().
        navigator->setGeometry(root.rect());
    }
    void resize(int width, int height = 860)
    {
        root.resize(width, height);
        navigator->setGeometry(root.rect());
        QCoreApplication::processEvents();
    }
    // Pushes the page and waits until it is shown.
    template <typename Page>
    Page &push(Page *page)
    {
        // Not awaited, because the test continues while the page is open.
        spawnDetached(withoutResult(navigator->push(page)));
        navigator->finishTransition();
        EXPECT_TRUE(processEventsUntil([&] { return page->isVisible(); }));
        return *page;
    }
    template <typename T>
    T *shown(const QString &name = {})
    {
        // Without a name the type alone decides.
        return shownChild<T>(&root, name);
    }
    // The sheet of the top layer when it has finished opening.
    template <typename T>
    T *openedSheet()
    {
        T *sheet = nullptr;
        // The condition keeps the widget it finds. If none turns up in time the result is null,
        // and the caller has to check it.
        if (!processEventsUntil([&] { return (sheet = shown<T>()) != nullptr; }))
            return nullptr;
        // Jumps to the end of the opening animation, so that clicks and screenshots meet the sheet
        // in its final place.
        if (OverlayLayer *layer = OverlayLayer::enclosing(sheet))
            layer->finishAnimation();
        QCoreApplication::processEvents();
        return sheet;
    }
    void click(QWidget *widget, QPoint at = {})
    {
        // A failed assertion leaves click() but not the test that called it.
        ASSERT_TRUE(widget);
        // A null point means the widget's centre. QPoint(0, 0) is null too, so the exact top left
        // corner cannot be asked for.
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }
    QString snack() const { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    // Gifts `from` gave `to`, of the server's catalogue.
    void give(const QString &from, const QString &to, const QList<bool> &hidden, const char *giftId = "g-rose")
    {
        Json list = Json::array();
        for (const bool h : hidden)
            list.push_back({{"from", toStd(from)}, {"to", toStd(to)}, {"giftId", giftId}, {"hidden", h}, {"seen", true}});
        control.post(QStringLiteral("/__test/gifts"), Json{{"gifts", list}});
    }
    // Saves four pictures, such as name_400_light and name_1200_dark, then goes back to the light
    // theme at 400 so that the test continues in the look it started with.
    void shoot(const QString &name)
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize(width);
                saveScreenshot(&root, QStringLiteral("%1_%2_%3").arg(name, QString::number(width),
                                                                     dark ? QStringLiteral("dark") : QStringLiteral("light")));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
        resize(400);
    }

    QWidget root;
    ThemeController *theme = nullptr;
    MediaSettings *media = nullptr;
    Navigator *navigator = nullptr;
    OverlayHost *overlays = nullptr;
    GiftPages *pages = nullptr;
    ManualAppLifecycle lifecycle;
    RecordingGiftLauncher launcher;
};

} // namespace velmina::testing
