#pragma once

// The window a screen test pushes its page into: reduced motion, the theme
// asked for, an overlay host on the test's clock, and a navigator filling
// the window whose first page is blank, so that the page under test can be
// closed back to it.

#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QVBoxLayout>
#include <memory>
#include <optional>

namespace velmina::testing {

struct NavigatorTestWindow {
    std::unique_ptr<QWidget> root;
    MediaSettings *media = nullptr;
    ThemeController *themes = nullptr;
    OverlayHost *overlays = nullptr;
    Navigator *navigator = nullptr;
};

inline NavigatorTestWindow showNavigatorTestWindow(Clock &clock, QSize size, const QString &theme,
                                                   std::optional<double> textScale = std::nullopt)
{
    NavigatorTestWindow window;
    window.root = std::make_unique<QWidget>();
    window.media = new MediaSettings(window.root.get());
    window.media->setReducedMotion(true);
    if (textScale)
        window.media->setTextScaler({.systemScale = *textScale});
    window.themes = new ThemeController(window.root.get());
    window.themes->setThemeKey(theme);
    auto *box = new QVBoxLayout(window.root.get());
    box->setContentsMargins(0, 0, 0, 0);
    window.overlays = new OverlayHost(window.root.get(), clock);
    window.navigator = new Navigator;
    box->addWidget(window.navigator);
    spawnDetached([](Navigator *n) -> QCoro::Task<> { (void)co_await n->push(new QWidget, QStringLiteral("/")); }(
        window.navigator));
    window.root->resize(size);
    window.root->show();
    QCoreApplication::processEvents();
    return window;
}

} // namespace velmina::testing
