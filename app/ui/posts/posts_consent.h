#pragma once

// The check that runs before the user's own post or comment goes out to
// other people: when the service requires consent, the current terms are
// accepted on the way, and a category that the legal state does not allow
// yet is offered in the quick consent sheet, which may lead on to the full
// legal screen. Every answer is checked against the host after each wait:
// a host gone meanwhile answers false.

#include "state/posts/posts_api.h"
#include "ui/posts/posts_deps.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

// Whether the user may publish in the category ("posts" or "comments").
// A failed request throws its `PostsError`, which the caller shows.
QCoro::Task<bool> ensurePostsConsent(PostsDeps deps, QWidget *host, PostsApi api, QString category);

} // namespace velmina
