#pragma once

// The sticker shelf: which sticker packs the picker shows, in which order.

#include "utils/json.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <optional>

namespace velmina {

struct StickerPackDefinition {
    QString id{};         // official: the server's id; own packs: "pack:" + id
    QString title{};
    QString filePrefix{}; // official packs only
    qint64 count = 0;
    QString ext{};
    QString emoji{};
    QStringList itemUrls{};   // own packs only
    QStringList itemLabels{}; // own packs only
    QStringList itemEmojis{}; // own packs only
    bool owned = false;

    // The most stickers an official pack holds here, whatever the
    // catalogue says: every view of a pack walks its numbers.
    static constexpr qint64 kMaxOfficialCount = 1000;

    // An official pack of the server's catalogue, its count within 0 …
    // kMaxOfficialCount; absent when "count" is neither a number nor
    // missing.
    static std::optional<StickerPackDefinition> fromServer(const Json &json);
    // A pack of the user's library, keeping only stickers whose URL is a
    // workshop media path; absent when "items" is present but not a list.
    static std::optional<StickerPackDefinition> fromJson(const Json &json);

    // "/api/sticker-workshop/media/", a 36-character media id, "/", a
    // 43-character name and ".webp": the only form a workshop sticker has.
    static bool workshopMediaPath(QStringView url);

    bool isOwnPack() const { return id.startsWith(QLatin1String("pack:")); }
    QString shelfKey() const { return isOwnPack() ? id : QLatin1String("official:") + id; }
    // The address of sticker `n` (1 for the first): an official pack's file
    // under "/public/stickers/", an own pack's n-th item; empty outside the
    // pack.
    QString urlAt(qint64 n) const;
    // The n whose urlAt is `url` (the last for an own pack that lists it
    // twice); absent when none is, found without walking the pack.
    std::optional<qint64> numberOf(QStringView url) const;
};

struct StickerShelfPreferences {
    bool configured = false;
    qint64 revision = 0;
    QStringList activeKeys{};
    QStringList archivedKeys{};

    // Null (or absent) gives the defaults; a "revision" that is not a number
    // or key lists that are not lists make the read fail.
    static std::optional<StickerShelfPreferences> fromJson(const Json &json);

    // The packs to show, in order, at most 10.
    QList<StickerPackDefinition> arrange(const QList<StickerPackDefinition> &packs) const;
};

struct StickerShelfData {
    QList<StickerPackDefinition> packs{}; // the user's library first, then the official packs
    StickerShelfPreferences preferences{};
    std::optional<QString> error{}; // the library could not be loaded
};

} // namespace velmina
