#pragma once

// What the post editor exchanges with the posts service, apart from its
// widgets: the account draft of a new post (restored when the editor opens,
// saved 3 seconds after the last change and on request, strictly one save
// at a time, deleted once published), and the publication of a new post
// (one "clientId" for every attempt) or the save of an edited one, after
// the consent check; a refusal for lack of internet permission asks the
// opener what to do. The screen edits `form()` and reports each change.

#include "services/posts/post_editor_rules.h"
#include "state/posts/posts_api.h"
#include "utils/debounced_timer.h"
#include "utils/json.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class Clock;

class PostEditorSession : public QObject {
    Q_OBJECT
public:
    // What a refusal for lack of internet permission turns into: publish
    // without the internet, or after the consent screen; none: stop.
    enum class InternetChoice { local, consent };
    struct Deps {
        // Whether the category may be published (the consent check).
        std::function<QCoro::Task<bool>(QString category)> ensureConsent;
        std::function<QCoro::Task<std::optional<InternetChoice>>()> askInternet;
    };

    // `post`: the published post to edit; none: a new post of `kind`.
    PostEditorSession(PostsApi api, Clock &clock, Deps deps, std::optional<Json> post, QString kind,
                      std::optional<QString> draftKey, QObject *parent = nullptr);

    PostEditorForm &form() { return m_form; }
    const PostEditorForm &form() const { return m_form; }
    bool editing() const { return m_post.has_value(); }
    bool restoring() const { return m_restoring; }
    bool busy() const { return m_busy; }
    bool changed() const { return m_changed; }
    const std::optional<QString> &message() const { return m_message; }
    const QString &draftKey() const { return m_draftKey; }
    const QString &clientId() const { return m_clientId; }
    std::int64_t draftRevision() const { return m_draftRevision; }
    const std::vector<Json> &categories() const { return m_categories; }

    // Given by the caller; none: loaded with the draft.
    void setCategories(std::vector<Json> categories) { m_categories = std::move(categories); }
    // Loads the account draft of a new post; an edited post is ready at once.
    QCoro::Task<> start();
    // The form changed (a cursor move of the text counts): a new post saves
    // its draft 3 seconds after the last one. Nothing while restoring.
    void markChanged();
    void markPollChanged();
    void setBusy(bool busy);
    void setMessage(std::optional<QString> message);
    QCoro::Task<> saveDraft(bool silent = false);
    // The post it published or saved; none when it did not.
    QCoro::Task<std::optional<Json>> publish();
    // The body a publication would send now.
    Json body() const;

Q_SIGNALS:
    void stateChanged();
    // A short message for the snack bar: a saved draft, a failed publication.
    void snack(const QString &text);
    void draftSaveEnded();

private:
    void spawnDetachedSave();
    QCoro::Task<> waitForDraftSave();

    PostsApi m_api;
    Clock &m_clock;
    Deps m_deps;
    std::optional<Json> m_post;
    QString m_draftKey;
    QString m_clientId;
    PostEditorForm m_form;
    std::vector<Json> m_categories;
    bool m_restoring;
    bool m_busy = false;
    bool m_changed = false;
    std::optional<QString> m_message;
    std::int64_t m_draftRevision = 0;
    int m_editGeneration = 0;
    int m_savedGeneration = -1;
    bool m_draftSaving = false;
    DebouncedTimer m_autosave;
};

} // namespace velmina
