#pragma once

// The posts service's notices to the user as the activity and notifications
// read them: the date a notice is grouped under, the preview as shown, and
// the page of notices asked for.

#include "services/posts/posts_values.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <optional>

namespace velmina {

// The calendar date of an ISO-8601 moment in the zone, as 5.3.2026; empty
// for anything that does not parse.
QString postsDateLabel(const Json &value, const QTimeZone &zone = QTimeZone::systemTimeZone());
// The preview without its inline markers, runs of blanks made one, trimmed.
QString notificationPreviewText(const Json *value);
// 24 notices, of the kind when one is chosen, older than the cursor when
// one is given: each value a query item of its own, so that a cursor the
// service made ("a+b&c") goes back as it came.
PostsPath postsActivityPath(const QString &filter, const std::optional<QString> &before);
// Whether the notice is still unread ("readAt" absent or null).
bool postsNoticeUnread(const Json &item);

} // namespace velmina
