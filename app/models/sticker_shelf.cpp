/*
 * Builds sticker packs from two JSON sources, maps sticker numbers to addresses and back, and
 * picks the packs to show. Official packs keep only a file prefix, a count and an extension, so
 * their addresses are computed; own packs carry a list of addresses. The "pack:" prefix of the id
 * tells the two apart and steers urlAt, numberOf and the shelf keys. Stored preferences refer to
 * packs by those keys, and arrange combines them with the loaded packs.
 */
#include "models/sticker_shelf.h"
#include "l10n/tr.h"

#include "models/record_json.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <algorithm>

namespace velmina {

namespace {

bool isWorkshopChar(QChar c, bool nameChar)
{
    if ((c >= u'0' && c <= u'9') || c == u'-')
        return true;
    // An id takes only digits, "-" and lower-case a to f; a name also takes the other letters,
    // capitals and "_".
    if (!nameChar)
        return c >= u'a' && c <= u'f';
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

} // namespace

// "^/api/sticker-workshop/media/[a-f0-9-]{36}/[A-Za-z0-9_-]{43}\.webp$"
bool StickerPackDefinition::workshopMediaPath(QStringView url)
{
    static constexpr QStringView prefix = u"/api/sticker-workshop/media/";
    // The exact length is checked first, so the slices and the index below stay within the text:
    // 28 for the prefix, then 36 + 1 + 43 + 5, makes 113.
    if (url.size() != prefix.size() + 36 + 1 + 43 + 5 || !url.startsWith(prefix) || !url.endsWith(u".webp"))
        return false;
    const QStringView id = url.sliced(prefix.size(), 36);
    const QStringView name = url.sliced(prefix.size() + 37, 43);
    if (url[prefix.size() + 36] != u'/')
        return false;
    for (QChar c : id)
        if (!isWorkshopChar(c, false))
            return false;
    for (QChar c : name)
        if (!isWorkshopChar(c, true))
            return false;
    return true;
}

namespace {

// The text elements of a list; absent when present but not a list.
std::optional<QStringList> textElements(const Json &json, std::string_view key)
{
    const Json *value = field(json, key);
    // A missing key counts as an empty list; only a present value of another kind is a failure.
    // Elements that are not text are skipped.
    if (!value)
        return QStringList();
    if (!value->is_array())
        return std::nullopt;
    QStringList texts;
    for (const Json &element : *value)
        if (element.is_string())
            texts.append(textForm(element));
    return texts;
}

} // namespace

std::optional<StickerPackDefinition> StickerPackDefinition::fromServer(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const Json *count = field(json, "count");
    if (count && !count->is_number())
        return std::nullopt;
    StickerPackDefinition pack;
    pack.id = readText(json, {"id"});
    pack.title = readText(json, {"displayName"});
    pack.filePrefix = readText(json, {"filePrefix"});
    // The count is forced into range: -5 becomes 0 and 5000 becomes 1000. Since urlAt and numberOf
    // both test against it, stickers beyond the limit have no address here.
    pack.count = std::clamp<qint64>(truncatedNumber(count).value_or(0), 0, kMaxOfficialCount);
    pack.ext = readOptionalText(json, {"ext"}).value_or(QStringLiteral("png"));
    pack.emoji = readOptionalText(json, {"emoji"}).value_or(QStringLiteral("✨"));
    return pack;
}

std::optional<StickerPackDefinition> StickerPackDefinition::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const Json *items = field(json, "items");
    if (items && !items->is_array())
        return std::nullopt;
    StickerPackDefinition pack;
    // isOwnPack looks for this prefix; without it the pack would be treated as official and its
    // item list ignored.
    pack.id = QLatin1String("pack:") + readText(json, {"id"});
    pack.title = readOptionalText(json, {"title"}).value_or(l10n::tr(QStringLiteral("Мой набор")));
    pack.ext = QStringLiteral("webp");
    pack.emoji = QStringLiteral("✨");
    if (items) {
        for (const Json &item : *items) {
            if (!item.is_object())
                continue;
            const QString url = readText(item, {"url"});
            // Unfit items are skipped before anything is appended, so the three lists stay the
            // same length and one index means the same sticker in each.
            if (!workshopMediaPath(url))
                continue;
            pack.itemUrls.append(url);
            pack.itemLabels.append(readText(item, {"label"}));
            pack.itemEmojis.append(readText(item, {"emoji"}));
        }
    }
    // Counts the stickers kept, not those listed, so it matches itemUrls, which numberOf searches.
    pack.count = pack.itemUrls.size();
    pack.owned = readFlag(json, {"owned"});
    return pack;
}

QString StickerPackDefinition::urlAt(qint64 n) const
{
    // Numbers start at 1 and the list at 0, so sticker 1 is itemUrls.at(0).
    if (isOwnPack())
        return n >= 1 && n <= itemUrls.size() ? itemUrls.at(n - 1) : QString();
    if (n < 1 || n > count)
        return {};
    return QLatin1String("/public/stickers/") + filePrefix + QString::number(n) + u'.' + ext;
}

std::optional<qint64> StickerPackDefinition::numberOf(QStringView url) const
{
    if (isOwnPack()) {
        const qsizetype at = itemUrls.lastIndexOf(url);
        return at >= 0 && at < count ? std::optional<qint64>(at + 1) : std::nullopt;
    }
    static constexpr QStringView folder = u"/public/stickers/";
    // With prefix "cat_" and extension "png", head is 17 + 4 = 21 and tail is 4.
    // "/public/stickers/cat_12.png" has 27 characters, which leaves two for the number, "12".
    const qsizetype head = folder.size() + filePrefix.size();
    const qsizetype tail = 1 + ext.size();
    // Requiring more than head + tail leaves at least one character between them, so
    // digits.front() below is valid.
    if (url.size() <= head + tail || !url.startsWith(folder) || !url.sliced(folder.size()).startsWith(filePrefix)
        || !url.endsWith(ext) || url[url.size() - tail] != u'.')
        return std::nullopt;
    // The decimal form urlAt writes: digits only, no leading zero.
    const QStringView digits = url.sliced(head, url.size() - head - tail);
    // Eighteen digits fit in a qint64, so the sum below cannot overflow. Refusing a leading zero
    // also rules out 0 itself, so only the upper bound is left to test at the end.
    if (digits.size() > 18 || digits.front() == u'0')
        return std::nullopt;
    qint64 n = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n <= count ? std::optional(n) : std::nullopt;
}

std::optional<StickerShelfPreferences> StickerShelfPreferences::fromJson(const Json &json)
{
    if (json.is_null())
        return StickerShelfPreferences{};
    if (!json.is_object())
        return std::nullopt;
    const Json *revision = field(json, "revision");
    if (revision && !revision->is_number())
        return std::nullopt;
    auto active = textElements(json, "activeKeys");
    auto archived = textElements(json, "archivedKeys");
    if (!active || !archived)
        return std::nullopt;
    // The values are matched to the fields by position, so their order must follow the struct's
    // declaration.
    return StickerShelfPreferences{readFlag(json, {"configured"}), truncatedNumber(revision).value_or(0),
                                   std::move(*active), std::move(*archived)};
}

QList<StickerPackDefinition> StickerShelfPreferences::arrange(const QList<StickerPackDefinition> &packs) const
{
    constexpr qsizetype limit = 10;
    QStringList order;
    // The pointers refer to elements of `packs`, which must stay unchanged while this runs; the
    // result holds copies.
    QHash<QString, const StickerPackDefinition *> byKey;
    for (const StickerPackDefinition &pack : packs) {
        if (pack.count == 0)
            continue;
        const QString key = pack.shelfKey();
        if (!byKey.contains(key))
            order.append(key);
        // For a repeated key the first pack sets the position, but the last one replaces it as the
        // pack shown.
        byKey.insert(key, &pack);
    }

    QStringList candidates;
    if (!configured) {
        candidates = order;
    } else {
        // Packs named in neither list are new to the user. New own packs go first, then the active
        // keys in their stored order, then new official packs: own A, active B and C, official D
        // give A, B, C, D.
        const QSet<QString> known = QSet<QString>(activeKeys.begin(), activeKeys.end())
                                    | QSet<QString>(archivedKeys.begin(), archivedKeys.end());
        for (const QString &key : order)
            if (byKey[key]->isOwnPack() && !known.contains(key))
                candidates.append(key);
        candidates += activeKeys;
        for (const QString &key : order)
            if (!byKey[key]->isOwnPack() && !known.contains(key))
                candidates.append(key);
    }

    const QSet<QString> archived(archivedKeys.begin(), archivedKeys.end());
    QSet<QString> taken;
    QList<StickerPackDefinition> shelf;
    for (const QString &key : candidates) {
        if (shelf.size() >= limit)
            break;
        const auto it = byKey.constFind(key);
        // Passes over keys whose pack is not loaded, archived keys (even if also active) and
        // repeats. Passed-over keys take no place among the ten. The archive also applies when the
        // shelf is not configured.
        if (it == byKey.constEnd() || archived.contains(key) || taken.contains(key))
            continue;
        taken.insert(key);
        shelf.append(**it);
    }
    return shelf;
}

} // namespace velmina
