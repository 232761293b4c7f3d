/*
 * Converts chat folders between JSON and ChatFolder values and builds the fixed set of built-in
 * ones. Reading is lenient: what is missing or unreadable falls back to a default, so a partial
 * record still gives a folder. Writing uses one fixed set of keys that the reader also accepts,
 * and edits go through copies.
 */
#include "models/chat_folder.h"

#include "l10n/tr.h"
#include "models/record_json.h"

namespace velmina {

ChatFolder ChatFolder::fromJson(const Json &json)
{
    ChatFolder folder;
    // Either key is accepted here, but toJson writes only "folderId".
    folder.folderId = readText(json, {"folderId", "id"});
    folder.title = readText(json, {"title"});
    for (const QString &id : readTextList(json, {"chatIds"}))
        if (!id.isEmpty())
            folder.chatIds.append(id);
    // Without a kind in the JSON the field keeps its default, "custom".
    if (auto kind = readOptionalText(json, {"kind"}))
        folder.kind = *kind;
    folder.builtIn = readFlag(json, {"builtIn"});
    folder.visible = readFlagDefaultOn(json, {"visible"});
    folder.order = integerOrText(field(json, "order")).value_or(0);
    return folder;
}

Json ChatFolder::toJson() const
{
    Json json = Json::object();
    json["folderId"] = jsonText(folderId);
    json["title"] = jsonText(title);
    json["chatIds"] = jsonTextList(chatIds);
    json["kind"] = jsonText(kind);
    json["builtIn"] = builtIn;
    json["visible"] = visible;
    json["order"] = order;
    return json;
}

ChatFolder ChatFolder::copyWith(const Changes &changes) const
{
    ChatFolder copy = *this;
    if (changes.order)
        copy.order = *changes.order;
    if (changes.title)
        copy.title = *changes.title;
    if (changes.visible)
        copy.visible = *changes.visible;
    return copy;
}

QList<ChatFolder> ChatFolder::builtInFolders()
{
    auto folder = [](const char *id, const char *russianTitle, qint64 order) {
        const QString key = QLatin1String(id);
        // This is aggregate initialisation, so the values must stay in the order in which
        // ChatFolder declares its fields. The key serves as both folder id and kind, and the title
        // is translated during the call, so a list kept across a language change still holds the
        // old titles.
        return ChatFolder{key, l10n::tr(QString::fromUtf8(russianTitle)), {}, key, true, true, order};
    };
    return {folder("all", "Все", 0), folder("personal", "Личное", 1), folder("channels", "Каналы", 2),
            folder("bots", "Боты", 3)};
}

} // namespace velmina
