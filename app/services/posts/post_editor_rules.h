#pragma once

// The post editor's rules that need no screen: the form as data, filled
// from a draft or a published post and written back as the service's post
// body (its keys in the service's order), the account draft's key and path,
// the kinds of picked files, the attachment limit, the name an edited
// preview is uploaded under, and the markup buttons' insertion.

#include "services/posts/posts_values.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmina {

inline constexpr int kPostAttachmentLimit = 10;

struct PostEditorPoll {
    QString question;
    QStringList options;
    bool multiple = false;
    bool changeAllowed = true;
    bool showBeforeVote = false;
};

struct PostEditorForm {
    QString text;
    QString title;
    QString kind = QStringLiteral("post");
    bool internet = false;
    QString category = QStringLiteral("general");
    QString visibility = QStringLiteral("everyone");
    QString commentsPolicy = QStringLiteral("everyone");
    // As the upload answered: "id", "kind", "name".
    std::vector<Json> media;
    QString sticker;
    bool pollEnabled = false;
    PostEditorPoll poll{.options = {QString(), QString()}};
    // The edited post's own poll, sent back unchanged while untouched.
    std::optional<Json> originalPoll;
    bool pollEdited = false;
};

// The form of a draft or a post ("poll" on only as a map with a key).
PostEditorForm postEditorFormOf(const Json &record);

// The post body: "text", "kind", "title", "internet" (only with the
// audience "everyone"), "category", "visibility", "commentsPolicy", "media"
// (the ids), "sticker", "poll" (null while off; a new poll ends 24 hours
// after `nowMicros`, UTC).
Json postEditorBody(const PostEditorForm &form, std::int64_t nowMicros);

// The given key, else the account's article or main draft.
QString postDraftKey(const std::optional<QString> &draftKey, const QString &kind);
// "/drafts/" and the key as one segment, whatever it holds.
PostsPath postDraftPath(const QString &key);

enum class PostPickKind { photo, video, other };
// By the lower-cased name's extension.
PostPickKind postPickKind(const QString &name);
// The extensions the picker offers.
QStringList postPickExtensions();
// Whether the picked files still fit beside the attachments already there.
bool postAttachmentsFit(int present, int picked);

// The picked name with the extension of the file at the path (an edited
// photo, a trimmed video); the name as picked when either has none.
QString withExtensionOf(const QString &name, const QString &path);

// A markup marker put at the selection: "**" and "_" around it, a line
// marker ("> ", "- ", "## ") before it; the cursor after the selected text.
struct PostMarkerEdit {
    QString text;
    int cursor = 0;
};
// No selection (the field never had the cursor): the end of the text.
PostMarkerEdit insertPostMarker(const QString &text, std::optional<std::pair<int, int>> selection, const QString &marker);

} // namespace velmina
