#pragma once

// The posts pages other parts of the section open, each a page of its own
// in the client's account scope: the profile, the search, the editor, and
// named placeholders of the pages not built yet.

#include "ui/posts/posts_deps.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class AppState;
class PostsApi;

// `deps`: what the profile's "Написать", cover and albums need (none: a
// chat cannot be opened from it and no file can be picked).
void openPostsProfilePage(QWidget *context, const PostsApi &api, const QString &profileId, PostsDeps deps = {});
// `query`: the hashtag with "#".
void openPostsSearchPage(QWidget *context, const PostsApi &api, const QString &query, PostsDeps deps = {});

// The post editor (the real one) for a new post (none) or the post given,
// offering the caller's categories: the post it published, or none when it
// was left without publishing.
QCoro::Task<std::optional<Json>> openPostEditorPage(QWidget *context, PostsApi api, PostsDeps deps,
                                                    std::vector<Json> categories, std::optional<Json> post);

// The pages the posts settings lead to (the privacy and legal pages are
// the real ones); the privacy page's task ends when it has closed.
QCoro::Task<> openPostsPrivacyPage(QWidget *context, const PostsApi &api);
// `deps`: what the drafts' editor attaches files with.
void openPostsDraftsPage(QWidget *context, const PostsApi &api, PostsDeps deps = {});
void openPostsMediaLibraryPage(QWidget *context, const PostsApi &api);
void openPostsLegalPage(QWidget *context, AppState &state);

} // namespace velmina
