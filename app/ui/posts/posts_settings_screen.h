#pragma once

// The posts section's settings page: the closed profile, the three
// notification switches and the interests of the recommendations, edited
// locally and sent with one "Сохранить", and the rows to the pages around
// them. The record travels whole: the save sends back every key it loaded,
// the ones this page does not know included, with the record's "revision"
// as "expectedRevision" (null without one).

#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"
#include "utils/json.h"

#include <QtCore/QStringList>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace velmina {

class UrlLauncher;
class VelminaFilledButton;
class VelminaSwitch;

class PostsSettingsScreen : public NavigatorPage {
    Q_OBJECT
public:
    // `categories`: the records offered as interests ("_id", "title"), in
    // their order. No launcher: the desktop's own. `deps`: what the drafts'
    // editor attaches files with.
    PostsSettingsScreen(const PostsApi &api, std::vector<Json> categories, UrlLauncher *launcher = nullptr,
                        PostsDeps deps = {}, QWidget *parent = nullptr);

    const std::optional<Json> &settings() const { return m_settings; }
    const std::optional<QString> &error() const { return m_error; }
    bool saving() const { return m_saving; }
    // Whether a load is waiting for its answer (an outdated one included).
    bool loading() const { return m_loadsRunning > 0; }
    const QStringList &interests() const { return m_interests; }
    // The body a save sends now.
    Json saveBody() const;

    VelminaSwitch *switchFor(const QString &key) const;
    QList<QPushButton *> chips() const { return m_chips; }
    QPushButton *retryButton() const { return m_retry; }
    VelminaFilledButton *saveButton() const { return m_save; }
    QPushButton *rowButton(const QString &objectName) const;

private:
    QWidget *buildForm();
    void apply();
    void load();
    QCoro::Task<> reloadAfterPrivacy();
    QCoro::Task<> save();

    PostsApi m_api;
    std::vector<Json> m_categories;
    UrlLauncher *m_launcher;
    PostsDeps m_deps;
    std::optional<Json> m_settings;
    std::optional<QString> m_error;
    bool m_saving = false;
    QStringList m_interests;
    int m_loadGeneration = 0;
    int m_loadsRunning = 0;

    QStackedWidget *m_stack = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_spinner = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_errorLabel = nullptr;
    std::map<QString, VelminaSwitch *> m_switches;
    QList<QPushButton *> m_chips;
    QList<QPushButton *> m_rows;
    QWidget *m_saveBar = nullptr;
    VelminaFilledButton *m_save = nullptr;
};

} // namespace velmina
