#pragma once

// "Хранилище": the account's cloud storage summary. It asks for the
// account's own storage figures and the Disk's status when it opens and
// follows the state afterwards, so a Disk action on the page above shows
// here without leaving it.

#include "ui/layout/navigator.h"
#include "utils/json.h"

#include <optional>

namespace velmina {

class AppState;
class CloudStorageSummary;
class UrlLauncher;

class MenuCloudStorageScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit MenuCloudStorageScreen(AppState &state, UrlLauncher *launcher = nullptr, QWidget *parent = nullptr);

    CloudStorageSummary *summary() const { return m_summary; }

private:
    void openDisk();

    AppState &m_state;
    UrlLauncher *m_launcher;
    CloudStorageSummary *m_summary = nullptr;
    std::optional<Json> m_shown;
};

} // namespace velmina
