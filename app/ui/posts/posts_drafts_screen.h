#pragma once

// The account's drafts that the service keeps: each opens in the post
// editor, which restores and saves it under its key, and goes after a
// confirmation; "Новый пост" and "Новая статья" start a draft under a key
// of their own. The list is loaded whole, when the page opens, after a
// pull, whenever an editor opened here closes and after a failed deletion.
// A draft is busy only while its own deletion runs; others stay usable.

#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"
#include "ui/widgets/refreshable_list.h"
#include "utils/json.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace velmina {

class PostsListTile;

// "article" for an article, "post" for anything else.
QString postsDraftKind(const Json &draft);
// The title when it is not empty, else the text, else "Без названия".
QString postsDraftTitle(const Json &draft);
// The objects in "media".
int postsDraftAttachments(const Json &draft);
// The draft's "key" as text; none without a draft or a key: "draft-" and
// a fresh random UUID.
QString postsDraftKeyOf(const std::optional<Json> &draft);

class PostsDraftsScreen : public NavigatorPage, public RefreshableList {
    Q_OBJECT
public:
    // `deps`: what the editor opened from here attaches files with.
    explicit PostsDraftsScreen(const PostsApi &api, PostsDeps deps = {}, QWidget *parent = nullptr);

    // Reloads the whole list; nothing while a load runs.
    void load();
    // A new draft of the kind ("post" or "article"), or the draft given.
    void openEditor(const QString &kind, std::optional<Json> draft);
    // Asks first; deletes on "Удалить".
    void deleteDraft(const Json &draft);

    bool isRefreshing() const override { return m_loading; }
    void startRefresh() override { load(); }

    const std::vector<Json> &drafts() const { return m_drafts; }
    bool loading() const { return m_loading; }
    const QSet<QString> &busyKeys() const { return m_busyKeys; }
    const std::optional<QString> &error() const { return m_error; }
    // The tile of the draft with the key while it is shown.
    PostsListTile *tile(const QString &key) const;

private:
    QCoro::Task<> runLoad();
    QCoro::Task<> runOpenEditor(QString kind, std::optional<Json> draft);
    QCoro::Task<> runDelete(Json draft);
    void rebuild();

    PostsApi m_api;
    PostsDeps m_deps;
    std::vector<Json> m_drafts;
    bool m_loading = false;
    QSet<QString> m_busyKeys;
    std::optional<QString> m_error;
    QVBoxLayout *m_rows = nullptr;
    int m_fixedRows = 0;
};

} // namespace velmina
