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
#include "ui/posts/posts_settings_record.h"
#include "utils/json.h"

#include <QtCore/QStringList>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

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

    const std::optional<Json> &settings() const { return m_record->settings(); }
    const std::optional<QString> &error() const { return m_record->error(); }
    bool saving() const { return m_record->saving(); }
    // Whether a load is waiting for its answer (an outdated one included).
    bool loading() const { return m_record->loading(); }
    const QStringList &interests() const { return m_interests; }
    // The body a save sends now.
    Json saveBody() const { return m_record->saveBody(); }

    VelminaSwitch *switchFor(const QString &key) const { return m_record->switchFor(key); }
    QList<QPushButton *> chips() const { return m_chips; }
    QPushButton *retryButton() const { return m_record->frame().retry; }
    VelminaFilledButton *saveButton() const { return m_record->frame().save; }
    QPushButton *rowButton(const QString &objectName) const;

private:
    QWidget *buildForm();
    void applyRest();
    QCoro::Task<> reloadAfterPrivacy();

    PostsApi m_api;
    std::vector<Json> m_categories;
    UrlLauncher *m_launcher;
    PostsDeps m_deps;
    PostsSettingsRecord *m_record = nullptr;
    QStringList m_interests;

    QLabel *m_errorLabel = nullptr;
    QList<QPushButton *> m_chips;
    QList<QPushButton *> m_rows;
};

} // namespace velmina
