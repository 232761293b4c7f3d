/*
 * Turns a stored draft or post into an editable form and the form back into the JSON body, and
 * answers small questions about picked files and markup. postEditorFormOf keeps a poll both as
 * fields and as the raw record. postEditorBody picks between the two by pollEdited, so whoever
 * changes the fields of a loaded poll has to set that flag, or the changes are left out of the
 * body. The functions hold no state and depend on their arguments alone.
 */
#include "services/posts/post_editor_rules.h"

#include <algorithm>

namespace velmina {

namespace {

// One day: 86,400 seconds times 1,000,000 microseconds. The LL suffix matters because the product,
// 86,400,000,000, does not fit in 32 bits.
constexpr std::int64_t kPollLifeMicros = 86'400LL * 1'000'000LL;

QString editorTextOr(const Json &record, const char *key, const QString &fallback)
{
    // The fallback stands in for a missing key, not for a key whose text is empty.
    return field(record, key) ? readText(record, {key}) : fallback;
}

Json editorTextList(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &text : texts)
        list.push_back(toStd(text));
    return list;
}

// The part after the last dot when that dot is not the first character.
std::optional<QString> editorExtensionOf(const QString &name)
{
    // "photo.tar.gz" gives ".gz", dot included; ".profile" and "notes" give nothing.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return std::nullopt;
    return name.mid(dot);
}

} // namespace

PostEditorForm postEditorFormOf(const Json &record)
{
    PostEditorForm form;
    form.text = readText(record, {"text"});
    form.title = readText(record, {"title"});
    // The form's own default is passed as the fallback, so a record without the key leaves the
    // value set in PostEditorForm.
    form.kind = editorTextOr(record, "kind", form.kind);
    form.internet = readFlag(record, {"internet"});
    form.category = editorTextOr(record, "category", form.category);
    form.visibility = editorTextOr(record, "visibility", form.visibility);
    form.commentsPolicy = editorTextOr(record, "commentsPolicy", form.commentsPolicy);
    if (const Json *media = field(record, "media"))
        form.media = postsMapList(*media);
    form.sticker = readText(record, {"sticker"});
    const Json *poll = readObject(record, {"poll"});
    form.pollEnabled = poll && !poll->empty();
    if (form.pollEnabled) {
        form.originalPoll = *poll;
        form.poll.question = readText(*poll, {"question"});
        form.poll.multiple = readFlag(*poll, {"multiple"});
        form.poll.showBeforeVote = readFlag(*poll, {"showBeforeVote"});
        form.poll.changeAllowed = readFlagDefaultOn(*poll, {"changeAllowed"});
        if (const Json *options = readArray(*poll, {"options"})) {
            // A new form starts with two blank options; without the clear the poll's answers would
            // be added after them.
            form.poll.options.clear();
            for (const Json &option : *options)
                form.poll.options.append(textForm(option));
        }
    }
    return form;
}

Json postEditorBody(const PostEditorForm &form, std::int64_t nowMicros)
{
    Json body = Json::object();
    body["text"] = toStd(form.text);
    body["kind"] = toStd(form.kind);
    body["title"] = toStd(form.title);
    // The form keeps its own internet value when another audience is chosen; just the body says
    // false.
    body["internet"] = form.visibility == QLatin1String("everyone") && form.internet;
    body["category"] = toStd(form.category);
    body["visibility"] = toStd(form.visibility);
    body["commentsPolicy"] = toStd(form.commentsPolicy);
    Json media = Json::array();
    for (const Json &item : form.media)
        media.push_back(toStd(readText(item, {"id"})));
    body["media"] = std::move(media);
    body["sticker"] = toStd(form.sticker);
    if (!form.pollEnabled) {
        body["poll"] = nullptr;
    } else if (form.originalPoll && !form.pollEdited) {
        // The record goes back whole, so its end time and keys the form has no field for survive.
        // The branch below rebuilds the poll from the fields and sets its end to a day after
        // nowMicros.
        body["poll"] = *form.originalPoll;
    } else {
        Json poll = Json::object();
        poll["question"] = toStd(form.poll.question);
        poll["options"] = editorTextList(form.poll.options);
        poll["multiple"] = form.poll.multiple;
        poll["changeAllowed"] = form.poll.changeAllowed;
        poll["showBeforeVote"] = form.poll.showBeforeVote;
        poll["endsAt"] = toStd(formatIsoDateTime(DateTimeUs::fromMicros(nowMicros + kPollLifeMicros, true)));
        body["poll"] = std::move(poll);
    }
    return body;
}

QString postDraftKey(const std::optional<QString> &draftKey, const QString &kind)
{
    if (draftKey)
        return *draftKey;
    return kind == QLatin1String("article") ? QStringLiteral("mobile-article-draft") : QStringLiteral("mobile-main-draft");
}

PostsPath postDraftPath(const QString &key) { return PostsPath{{QStringLiteral("drafts"), key}, {}}; }

PostPickKind postPickKind(const QString &name)
{
    const QString lower = name.toLower();
    for (const char *photo : {".jpg", ".jpeg", ".png", ".webp"})
        if (lower.endsWith(QLatin1String(photo)))
            return PostPickKind::photo;
    for (const char *video : {".mp4", ".webm", ".mov"})
        if (lower.endsWith(QLatin1String(video)))
            return PostPickKind::video;
    return PostPickKind::other;
}

QStringList postPickExtensions()
{
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
            QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("mov"), QStringLiteral("pdf"),
            QStringLiteral("txt"), QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("pptx"),
            QStringLiteral("zip")};
}

bool postAttachmentsFit(int present, int picked) { return present + picked <= kPostAttachmentLimit; }

QString withExtensionOf(const QString &name, const QString &path)
{
    const QString fileName = path.section(QLatin1Char('/'), -1);
    const std::optional<QString> extension = editorExtensionOf(fileName);
    if (!extension)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Same dot rule as editorExtensionOf: "beach.heic" with a file ending in ".jpg" becomes
    // "beach.jpg", while ".beach" is kept whole and becomes ".beach.jpg".
    const QString stem = dot > 0 ? name.left(dot) : name;
    return stem + *extension;
}

PostMarkerEdit insertPostMarker(const QString &text, std::optional<std::pair<int, int>> selection, const QString &marker)
{
    const int length = static_cast<int>(text.size());
    auto [start, end] = selection.value_or(std::pair<int, int>{length, length});
    // Clamped and put in order before the cuts, since a selection may lie outside this text or run
    // backwards: (11, 6) in "hello world" becomes 6 to 11.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (start > end)
        std::swap(start, end);
    const QString selected = text.mid(start, end - start);
    const bool wraps = marker == QLatin1String("**") || marker == QLatin1String("_");
    const QString inserted = marker + selected + (wraps ? marker : QString());
    // With "**" around "world" in that text the result is "hello **world**" and the cursor is 6 +
    // 2 + 5 = 13, before the closing marker. With nothing selected it lands between the two
    // markers.
    return {text.left(start) + inserted + text.mid(end), start + static_cast<int>(marker.size() + selected.size())};
}

} // namespace velmina
