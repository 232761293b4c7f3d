#pragma once

// What the comments, the post detail and the activity take from outside
// the section's pages: the consent check before a comment goes out and the
// file picker of attachments. Each may be left empty: the consent then
// allows, and without a picker nothing can be attached.

#include "services/posts/posts_uploads.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

struct PostsDiscussionDeps {
    // Whether the person may send into the category ("comments").
    std::function<QCoro::Task<bool>(QWidget *host, QString category)> consent{};
    // Several files of the extensions (without the dot), or none when
    // cancelled; a failure of the picker itself is thrown.
    std::function<QCoro::Task<std::optional<std::vector<PostUploadFile>>>(QWidget *context, QStringList extensions)>
        pickFiles{};
};

} // namespace velmina
