#pragma once

// The posts pages that other parts of the section open before they are
// built: named placeholders of the profile, the comments and the search,
// each a page of its own in the client's account scope.

#include <QtCore/QString>

class QWidget;

namespace velmina {

class PostsApi;

void openPostsProfilePage(QWidget *context, const PostsApi &api, const QString &profileId);
void openPostCommentsPage(QWidget *context, const PostsApi &api, const QString &postId);
// `query`: the hashtag with "#".
void openPostsSearchPage(QWidget *context, const PostsApi &api, const QString &query);

} // namespace velmina
