#pragma once

// The posts settings record as one page edits it: the load (with the page's
// other parts fetched side by side), the local edits, the save that sends the
// record back whole and closes the page, and the frame's waiting, failed and
// locked looks. The record travels whole: the save sends back every key it
// loaded, the ones the page does not show included, with the record's
// "revision" as "expectedRevision" (null without one). The privacy page and
// the settings page each edit the same record through one of these; what
// only one of them shows comes in through its hooks.

#include "state/posts/posts_api.h"
#include "ui/posts/posts_form_page.h"
#include "utils/json.h"

#include <QtCore/QObject>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

class NavigatorPage;
class VelminaSwitch;

class PostsSettingsRecord : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Fetched with each load, side by side with the record; a failure of
        // any fails the load.
        std::vector<PostsPath> alongside;
        // A load has landed and the record is in; `answers` are those of
        // `alongside`, in its order.
        std::function<void(const std::vector<Json> &answers)> loaded;
        // The page's own parts of a save's body.
        std::function<void(Json &body)> completeBody;
        // Shows the page's own parts, after the shared ones.
        std::function<void()> applyRest;
    };

    // A child of `page`, which it closes once a save has gone through.
    PostsSettingsRecord(NavigatorPage *page, const PostsApi &api, Hooks hooks);

    // Builds the page's frame around its form (whose `errorLabel` shows a
    // failure over the loaded record), shows it and starts the first load.
    void attach(const QString &title, const QString &name, QWidget *form, QLabel *errorLabel);
    const PostsFormPage &frame() const { return m_frame; }

    // Of loads side by side only the newest lands.
    void load();
    // Shows the record (or the wait, or the failure and its retry), locked
    // while a save runs; then the page's own parts.
    void apply();
    // Sets a key of the record and shows it; nothing while none is loaded or
    // a save runs.
    void edit(const QString &key, Json value);
    // A switch in `line` that shows and edits the record's key (on only for
    // true).
    VelminaSwitch *addSwitch(const QString &key, const QString &title, QWidget *line);

    const std::optional<Json> &settings() const { return m_settings; }
    const std::optional<QString> &error() const { return m_error; }
    bool saving() const { return m_saving; }
    // Whether a load is waiting for its answer (an outdated one included).
    bool loading() const { return m_loadsRunning > 0; }
    // The body a save sends now.
    Json saveBody() const;
    VelminaSwitch *switchFor(const QString &key) const;

private:
    QCoro::Task<> save();

    NavigatorPage *m_page;
    PostsApi m_api;
    Hooks m_hooks;
    PostsFormPage m_frame;
    QLabel *m_errorLabel = nullptr;
    std::map<QString, VelminaSwitch *> m_switches;
    std::optional<Json> m_settings;
    std::optional<QString> m_error;
    bool m_saving = false;
    int m_loadGeneration = 0;
    int m_loadsRunning = 0;
};

} // namespace velmina
