#pragma once

// What the comments, the post detail and the activity take from outside
// the section's pages: the consent check before a comment goes out, the
// editor of an own post and the file picker of attachments. Each may be
// left empty: the consent then allows, the editor is the named stand-in
// page, and without a picker nothing can be attached.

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

class PostsApi;

struct PostsDiscussionDeps {
    // Whether the person may send into the category ("comments").
    std::function<QCoro::Task<bool>(QWidget *host, QString category)> consent{};
    // The edited post, or none when the editor was left without saving.
    std::function<QCoro::Task<std::optional<Json>>(QWidget *context, PostsApi api, std::vector<Json> categories,
                                                   Json post)>
        editPost{};
    // Several files of the extensions (without the dot), or none when
    // cancelled; a failure of the picker itself is thrown.
    std::function<QCoro::Task<std::optional<std::vector<PostUploadFile>>>(QWidget *context, QStringList extensions)>
        pickFiles{};
};

} // namespace velmina
