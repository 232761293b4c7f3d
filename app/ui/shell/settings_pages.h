#pragma once

// What each settings page kind builds, from the menu, the settings search,
// the shell's settings command, links and the own profile alike: the built
// pages, otherwise a page named for the screen that will stand there.

#include "ui/layout/settings_pages_by_kind.h"

class QWidget;

namespace velmina {

class AppState;
class LocalChatOptions;
class SecurityService;
class SettingsActionSearchScreen;

struct SettingsPageDeps {
    AppState &state;
    SecurityService *security = nullptr;
    LocalChatOptions *options = nullptr;
};

QWidget *buildSettingsPage(const SettingsPageDeps &deps, SettingsPage page);
SettingsActionSearchScreen *makeSettingsSearchScreen(const SettingsPageDeps &deps);

} // namespace velmina
