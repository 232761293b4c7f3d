#pragma once

// The pages the settings search opens, from the menu and from the shell's
// settings command alike: the built ones, otherwise a page named for the
// screen that will stand there.

#include "ui/settings/settings_search.h"

namespace velmina {

class AppState;
class LocalChatOptions;
class SecurityService;

struct SettingsPageDeps {
    AppState &state;
    SecurityService *security = nullptr;
    LocalChatOptions *options = nullptr;
};

QWidget *buildSettingsActionPage(const SettingsPageDeps &deps, const SettingsAction &action);
SettingsActionSearchScreen *makeSettingsSearchScreen(const SettingsPageDeps &deps);

} // namespace velmina
