#pragma once

// "Загруженные файлы": the attachments the person uploaded to the posts
// service that are not published yet, each with its size and what holds
// it. Only a file nothing holds can be deleted here; the cover, a draft's
// files and those of a moderation case show a lock. The list pages with
// the service's cursor, sent back as the query item "before".

#include "services/posts/posts_values.h"
#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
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

// "storedBytes", else "bytes", else 0, in kilobytes rounded up.
qint64 postsLibraryKilobytes(const Json &item);
// What holds the file, as shown (the labels are not translated).
QString postsLibraryUsageLabel(const QString &usage);
// GET "/media/library", of the page after the cursor when one is given.
PostsPath postsLibraryPath(const std::optional<QString> &before);

class PostsMediaLibraryScreen : public NavigatorPage, public RefreshableList {
    Q_OBJECT
public:
    explicit PostsMediaLibraryScreen(const PostsApi &api, QWidget *parent = nullptr);

    // `reset`: the first page in place of the list, else the next one after
    // it; nothing while a load runs.
    void load(bool reset);
    // Asks first; deletes on "Удалить".
    void deleteItem(const Json &item);

    bool isRefreshing() const override { return m_loading; }
    void startRefresh() override { load(true); }

    const std::vector<Json> &items() const { return m_items; }
    const QSet<QString> &deleting() const { return m_deleting; }
    const std::optional<QString> &nextCursor() const { return m_nextCursor; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    // The tile of the file with the id while it is shown.
    PostsListTile *tile(const QString &id) const;

private:
    QCoro::Task<> runLoad(bool reset);
    QCoro::Task<> runDelete(Json item);
    void rebuild();
    QWidget *thumbnail(const Json &item) const;

    PostsApi m_api;
    std::vector<Json> m_items;
    QSet<QString> m_deleting;
    std::optional<QString> m_nextCursor;
    std::optional<QString> m_error;
    bool m_loading = false;
    QVBoxLayout *m_rows = nullptr;
    int m_fixedRows = 0;
};

} // namespace velmina
