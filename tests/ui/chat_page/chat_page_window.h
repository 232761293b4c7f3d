#pragma once

// The window the chat page suites show their pages in: the theme by its
// key, reduced motion (pictures show end states), a column for the page
// and the overlays for its sheets, menus and snack bars.

#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/overlay_host.h"

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <memory>

namespace velmina::testing {

struct ChatPageWindow {
    std::unique_ptr<QWidget> root;
    OverlayHost *overlays = nullptr;
};

inline ChatPageWindow makeChatPageWindow(const QString &theme, QSize size, Clock &clock)
{
    ChatPageWindow window{std::make_unique<QWidget>()};
    auto *media = new MediaSettings(window.root.get());
    media->setReducedMotion(true);
    auto *themes = new ThemeController(window.root.get());
    themes->setThemeKey(theme);
    auto *box = new QVBoxLayout(window.root.get());
    box->setContentsMargins(0, 0, 0, 0);
    window.overlays = new OverlayHost(window.root.get(), clock);
    window.root->resize(size);
    return window;
}

} // namespace velmina::testing
