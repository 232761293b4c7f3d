/*
 * Turns editor fields, packs and server capabilities into links, request bodies and short texts,
 * without keeping state of its own. The editor's save body and its check for unsaved changes
 * normalise the fields alike, so the two must be changed together. Data from the server is read
 * defensively: a missing key or a value of the wrong kind leads to a default, an empty list or a
 * refusal.
 */
#include "ui/stickers/workshop/workshop_rules.h"

#include "config/site_hosts.h"
#include "l10n/tr.h"
#include "state/stickers/sticker_workshop_api.h"

namespace velmina {

// Zero passes and so does exactly 8388608; 8388609 and negative sizes do not.
bool workshopPickedSizeAccepted(qint64 bytes) { return bytes >= 0 && bytes <= kWorkshopMaxPickedBytes; }

std::optional<QString> workshopShareLink(const QString &code)
{
    if (!StickerWorkshopApi::codePattern(code))
        return std::nullopt;
    return QStringLiteral("https://") + siteWebHost() + QStringLiteral("/?stickerPack=") + code;
}

// For example, "cat, ,dog,cat" gives cat, dog, cat.
QStringList workshopTags(const QString &text)
{
    QStringList tags;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

namespace {

Json textList(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &text : texts)
        list.push_back(toStd(text));
    return list;
}

// Reads the raw pack data, where "tags" may be absent or no array; both give an empty list, which
// equals an empty tags field.
QStringList packTags(const WorkshopPack &pack)
{
    QStringList tags;
    const auto found = pack.data().find("tags");
    if (found != pack.data().end() && found->is_array())
        for (const Json &tag : *found)
            tags.append(textForm(tag));
    return tags;
}

QStringList packItemIds(const WorkshopPack &pack)
{
    QStringList ids;
    for (const WorkshopSticker &sticker : pack.stickers())
        ids.append(sticker.id);
    return ids;
}

} // namespace

// Title and description are trimmed and tags split just as in workshopFieldsDiffer, so what is
// compared is what gets sent.
Json workshopSaveBody(const WorkshopPack &pack, const WorkshopEditorFields &fields)
{
    Json body = Json::object();
    body["title"] = toStd(fields.title.trimmed());
    body["description"] = toStd(fields.description.trimmed());
    body["tags"] = textList(workshopTags(fields.tags));
    body["itemIds"] = textList(fields.itemIds);
    // The key is left out altogether, not sent as false, for a pack without a share code.
    if (pack.shareCode())
        body["refreshShare"] = true;
    body["expectedRevision"] = pack.revision();
    return body;
}

bool workshopFieldsDiffer(const WorkshopPack &pack, const WorkshopEditorFields &fields)
{
    // The lists are compared in order, so moving a sticker or a tag counts as a change even when
    // the contents are the same.
    return fields.title.trimmed() != pack.title() || fields.description.trimmed() != pack.description()
           || workshopTags(fields.tags) != packTags(pack) || fields.itemIds != packItemIds(pack);
}

Json workshopInstallBody(const WorkshopPack &pack, const std::optional<QString> &code)
{
    Json body = Json::object();
    body["expectedRevision"] = pack.revision();
    // A missing code, an empty one and one such as "public.abc" all leave a body with the revision
    // alone.
    if (code && !code->isEmpty() && !code->startsWith(QLatin1String("public.")))
        body["shareToken"] = toStd(*code);
    return body;
}

QStringList workshopAnimationFormats(const Json &capabilities)
{
    const auto found = capabilities.is_object() ? capabilities.find("animationFormats") : capabilities.end();
    // The default covers capabilities that are no object and a list that is missing or no array.
    // An empty array is taken as it stands and gives an empty list.
    if (!capabilities.is_object() || found == capabilities.end() || !found->is_array())
        return {QStringLiteral("gif"), QStringLiteral("webp")};
    QStringList formats;
    for (const Json &format : *found)
        formats.append(textForm(format));
    return formats;
}

bool workshopAnimatedUploadAllowed(const std::optional<Json> &capabilities)
{
    if (!capabilities || !capabilities->is_object())
        return false;
    const auto found = capabilities->find("animatedUpload");
    // Only a JSON true allows the upload; 1 or "true" does not. The kind is tested before
    // get<bool>(), which throws on other kinds.
    return found != capabilities->end() && found->is_boolean() && found->get<bool>();
}

std::optional<QString> workshopAnimationNote(const std::optional<Json> &capabilities)
{
    if (!capabilities)
        return std::nullopt;
    if (!workshopAnimatedUploadAllowed(capabilities))
        return l10n::tr(QStringLiteral("Анимация доступна по персональному разрешению администратора."));
    // The note names what the server named, nothing by default.
    QStringList formats;
    // The check above lets only an object through, so find can be called here without testing
    // again.
    const auto found = capabilities->find("animationFormats");
    if (found != capabilities->end() && found->is_array())
        for (const Json &format : *found)
            formats.append(textForm(format));
    return l10n::trFormat(QStringLiteral("Анимация: {0}. До 8 МБ, 6 секунд и 120 кадров."),
                          {formats.join(QStringLiteral(", ")).toUpper()});
}

QStringList shelfArchivedKeys(const QStringList &loadedActive, const QStringList &loadedArchived,
                              const QStringList &packKeys, const QStringList &editedActive)
{
    QStringList archived;
    // The order of the three lists sets the order of the result. With active a, b, archived c,
    // packs b, d and edited b, the result is a, c, d.
    for (const QStringList *keys : {&loadedActive, &loadedArchived, &packKeys})
        for (const QString &key : *keys)
            if (!editedActive.contains(key) && !archived.contains(key))
                archived.append(key);
    return archived;
}

Json shelfSaveBody(const StickerShelfData &loaded, const QStringList &editedActive)
{
    QStringList packKeys;
    for (const StickerPackDefinition &pack : loaded.packs)
        packKeys.append(pack.shelfKey());
    const StickerShelfPreferences &stored = loaded.preferences;
    // Stored keys whose pack is not among the loaded ones still reach the body, so a save does not
    // drop them from the shelf.
    return Json{{"expectedRevision", stored.revision},
                {"activeKeys", textList(editedActive)},
                {"archivedKeys", textList(shelfArchivedKeys(stored.activeKeys, stored.archivedKeys, packKeys, editedActive))}};
}

} // namespace velmina
