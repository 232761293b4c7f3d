#pragma once

// The short way to a distribution consent: a sheet with the name and contact
// filled in from the legal state or the account, which accepts the current
// terms when needed and grants the category at once, keeping what was
// granted before; or leads on to the full legal screen.

#include "state/posts/posts_api.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

enum class PostsQuickConsentResult { cancelled, details, granted };

// `details` also when the current documents lack the distribution consent;
// `cancelled` when the sheet is dismissed or the context goes.
QCoro::Task<PostsQuickConsentResult> showPostsQuickConsent(QWidget *context, PostsApi api, QString category);

} // namespace velmina
