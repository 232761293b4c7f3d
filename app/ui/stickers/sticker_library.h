#pragma once

// What the sticker picker keeps and finds, without a view: the addresses of stickers, the user's recent and favourite lists
// and how they are stored, the search over the shelf and the lookup of
// stored addresses among the loaded packs.

#include "models/sticker_shelf.h"
#include "ui/bubbles/empty_chat_greeting.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace velmina {

class Preferences;

// The built-in packs (Moonheart, NinjaGamer, RainbowParrot) stand in for the
// shelf when it cannot load: the greeting's `defaultGreetingPacks`. A video
// pack is told by `isVideoStickerUrl`.

// A sticker as the grids show it: its number in its pack (from 1).
struct StickerEntry {
    qint64 number = 0;
    StickerPackDefinition pack;

    QString url() const { return pack.urlAt(number); }
};

// The sticker's address on the API origin; empty unless the relative
// address is a path of its own ("/x", never "//x" nor "x"), so that no
// stored or served address can name another host.
QString stickerImageUrl(const QString &apiOrigin, const QString &relativeUrl);

// The preference key of one of an account's lists ("favorites", "recent",
// "last_pack").
QString stickerLibraryKey(const QString &accountId, const QString &kind);

inline constexpr qsizetype kRecentStickerLimit = 36;
inline constexpr qsizetype kFavoriteStickerLimit = 200;

// The list after a pick: the address first, once, at most 36.
QStringList withRecentSticker(const QStringList &recent, const QString &url);
// The list after the favourite action: a new favourite goes first (the
// oldest beyond 200 leaves), a present one leaves, the rest keep their order.
QStringList withFavoriteToggled(const QStringList &favorites, const QString &url);

// The stickers of the strip's packs the query finds; an empty (or blank)
// query finds nothing. "cat", "cats", "кот" and "кошка" search for every
// word of a cat.
QList<StickerEntry> searchStickers(const QList<StickerPackDefinition> &strip, const QString &query);

// The stored addresses found among the packs, in the stored order; a
// workshop media path whose pack is gone becomes a one-sticker pack
// "Стикер"; any other unknown address is left out.
QList<StickerEntry> resolveLibraryList(const QList<StickerPackDefinition> &packs, const QStringList &urls);

// The account's recent, favourite and last pack, read and written at once
// in the preferences (written without waiting for the disk).
class StickerLibraryStore {
public:
    StickerLibraryStore(Preferences &preferences, QString accountId)
        : m_preferences(preferences), m_accountId(std::move(accountId))
    {
    }
    QStringList favorites() const;
    QStringList recent() const;
    std::optional<QString> lastPack() const;
    void setFavorites(const QStringList &urls);
    void setRecent(const QStringList &urls);
    void setLastPack(const QString &packId);

private:
    Preferences &m_preferences;
    QString m_accountId;
};

} // namespace velmina
