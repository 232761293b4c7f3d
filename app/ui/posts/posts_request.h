#pragma once

// A request of a posts page that shows either its answer or the text of its
// failure. It only hands the outcome over: the awaiting page still checks
// that it is there and that the answer is still the one it wants (its own
// pointer and generation) before writing anything.

#include "state/posts/posts_api.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

struct PostsOutcome {
    std::optional<Json> answer;
    // `postsErrorText` of the failure; none once answered.
    std::optional<QString> failure;
};

// Never throws: a failure comes back as its text.
QCoro::Task<PostsOutcome> requestOrFailure(PostsApi api, QByteArray method, PostsPath path, PostsBody body = {});

} // namespace velmina
