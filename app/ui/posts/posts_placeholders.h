#pragma once

// The posts pages that other parts of the section open before they are
// built: named placeholders of the profile, the comments and the search,
// each a page of its own in the client's account scope.

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class AppState;
class PostsApi;

void openPostsProfilePage(QWidget *context, const PostsApi &api, const QString &profileId);
void openPostCommentsPage(QWidget *context, const PostsApi &api, const QString &postId);
// `query`: the hashtag with "#".
void openPostsSearchPage(QWidget *context, const PostsApi &api, const QString &query);

// The pages the posts settings lead to; the privacy page's task ends when
// it has closed.
QCoro::Task<> openPostsPrivacyPage(QWidget *context, const PostsApi &api);
void openPostsDraftsPage(QWidget *context, const PostsApi &api);
void openPostsMediaLibraryPage(QWidget *context, const PostsApi &api);
void openPostsLegalPage(QWidget *context, AppState &state);

} // namespace velmina
