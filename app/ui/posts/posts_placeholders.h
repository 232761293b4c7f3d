#pragma once

// The posts pages that other parts of the section open before they are
// built: named placeholders of the profile, the search and the editor,
// each a page of its own in the client's account scope.

#include "ui/posts/posts_deps.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class AppState;
class PostsApi;

void openPostsProfilePage(QWidget *context, const PostsApi &api, const QString &profileId);
// `query`: the hashtag with "#".
void openPostsSearchPage(QWidget *context, const PostsApi &api, const QString &query);

// The post editor (the real one) for a new post (none) or the post given:
// the post it published, or none when it was left without publishing.
QCoro::Task<std::optional<Json>> openPostEditorPage(QWidget *context, PostsApi api, PostsDeps deps, std::optional<Json> post);

// The pages the posts settings lead to (the legal page is the real one);
// the privacy page's task ends when it has closed.
QCoro::Task<> openPostsPrivacyPage(QWidget *context, const PostsApi &api);
void openPostsDraftsPage(QWidget *context, const PostsApi &api);
void openPostsMediaLibraryPage(QWidget *context, const PostsApi &api);
void openPostsLegalPage(QWidget *context, AppState &state);

} // namespace velmina
