/*
 * Keeps the data rules of the sticker picker as plain functions over lists of addresses, with a
 * thin store that reads and writes those lists per account. A pick or a favourite action builds a
 * new list from the old one, and the caller hands it to the store. Stored addresses turn into grid
 * entries through a lookup among the loaded packs, and a search builds the same kind of entry from
 * the strip.
 */
#include "ui/stickers/sticker_library.h"

#include "config/preferences.h"

#include <QtCore/QHash>
#include <QtCore/QUrl>

namespace velmina {

namespace {

// Expects a trimmed, lower-case query and compares it whole: "cats" widens to the five cat terms,
// while "cat nap" stays one term. The stem "кош" matches both "кошка" and "кошки".
QStringList searchTerms(const QString &query)
{
    // Search words, matched, not shown.
    static const QStringList catWords{QStringLiteral("cat"), QStringLiteral("cats"), QStringLiteral("кот"),
                                      QStringLiteral("кошка")};
    if (catWords.contains(query))
        return {QStringLiteral("cat"), QStringLiteral("кот"), QStringLiteral("кош"), QStringLiteral("🐱"),
                QStringLiteral("🐈")};
    return {query};
}

bool anyIn(const QStringList &terms, const QString &text)
{
    if (text.isEmpty())
        return false;
    // Just the text is lowered here, so a term with a capital letter in it would never match.
    const QString lower = text.toLower();
    for (const QString &term : terms)
        if (lower.contains(term))
            return true;
    return false;
}

StickerPackDefinition orphanWorkshopSticker(const QString &url)
{
    StickerPackDefinition pack;
    pack.id = QLatin1String("pack:") + url;
    pack.title = QStringLiteral("Стикер");
    pack.count = 1;
    pack.ext = QStringLiteral("webp");
    pack.emoji = QStringLiteral("✨");
    pack.itemUrls = {url};
    return pack;
}

} // namespace

QString stickerImageUrl(const QString &apiOrigin, const QString &relativeUrl)
{
    // Many URL parsers read a backslash as a slash, so "/\x" would count as "//x".
    if (!relativeUrl.startsWith(u'/') || relativeUrl.startsWith(QLatin1String("//"))
        || relativeUrl.contains(u'\\'))
        return {};
    return apiOrigin + relativeUrl;
}

QString stickerLibraryKey(const QString &accountId, const QString &kind)
{
    // Percent-encoding turns an account "a/b" into "a%2Fb". Changing any part of this format
    // leaves the lists already stored under keys nobody reads.
    return QStringLiteral("sticker_library_v1_") + QString::fromLatin1(QUrl::toPercentEncoding(accountId)) + u'_'
           + kind;
}

QStringList withRecentSticker(const QStringList &recent, const QString &url)
{
    QStringList next{url};
    // Picking c from [a, b, c] gives [c, a, b]. The new address counts towards the limit, so a
    // full list loses its last item to a new one.
    for (const QString &item : recent)
        if (item != url && next.size() < kRecentStickerLimit)
            next.append(item);
    return next;
}

QStringList withFavoriteToggled(const QStringList &favorites, const QString &url)
{
    const bool present = favorites.contains(url);
    QStringList next;
    if (!present)
        next.append(url);
    // For a present address this loop is the removal: nothing was put in front, and each copy of
    // it is skipped.
    for (const QString &item : favorites)
        if (item != url && next.size() < kFavoriteStickerLimit)
            next.append(item);
    return next;
}

QList<StickerEntry> searchStickers(const QList<StickerPackDefinition> &strip, const QString &query)
{
    const QString trimmed = query.trimmed().toLower();
    QList<StickerEntry> results;
    if (trimmed.isEmpty())
        return results;
    const QStringList terms = searchTerms(trimmed);
    for (const StickerPackDefinition &pack : strip) {
        const bool packMatches = anyIn(terms, pack.title) || anyIn(terms, pack.id) || anyIn(terms, pack.filePrefix)
                                 || anyIn(terms, pack.emoji);
        for (qint64 n = 1; n <= pack.count; ++n) {
            // Numbers start at 1 and the label and emoji lists at 0. Either list may be shorter
            // than the pack's count, hence the bounds checks below.
            const qsizetype i = n - 1;
            if (packMatches || (i < pack.itemLabels.size() && anyIn(terms, pack.itemLabels.at(i)))
                || (i < pack.itemEmojis.size() && anyIn(terms, pack.itemEmojis.at(i))))
                results.append(StickerEntry{n, pack});
        }
    }
    return results;
}

QList<StickerEntry> resolveLibraryList(const QList<StickerPackDefinition> &packs, const QStringList &urls)
{
    QList<StickerEntry> entries;
    if (urls.isEmpty())
        return entries;
    // Where each listed address was found: its pack's index and number.
    QHash<QString, std::pair<qsizetype, qint64>> found;
    // Counts distinct addresses, so that [a, a, b] lets the pack loop stop after two finds instead
    // of waiting for a third.
    QHash<QString, bool> wanted;
    for (const QString &url : urls)
        wanted.insert(url, true);
    for (qsizetype p = 0; p < packs.size() && found.size() < wanted.size(); ++p) {
        const StickerPackDefinition &pack = packs.at(p);
        for (const QString &url : urls)
            if (const std::optional<qint64> n = pack.numberOf(url))
                found.insert(url, {p, *n});
    }
    // A second pass over the stored list restores its order, whatever pack each address was found
    // in.
    for (const QString &url : urls) {
        const auto at = found.constFind(url);
        if (at != found.constEnd())
            entries.append(StickerEntry{at->second, packs.at(at->first)});
        else if (StickerPackDefinition::workshopMediaPath(url))
            entries.append(StickerEntry{1, orphanWorkshopSticker(url)});
    }
    return entries;
}

QStringList StickerLibraryStore::favorites() const
{
    return m_preferences.getStringList(stickerLibraryKey(m_accountId, QStringLiteral("favorites"))).value_or(QStringList());
}

QStringList StickerLibraryStore::recent() const
{
    return m_preferences.getStringList(stickerLibraryKey(m_accountId, QStringLiteral("recent"))).value_or(QStringList());
}

std::optional<QString> StickerLibraryStore::lastPack() const
{
    return m_preferences.getString(stickerLibraryKey(m_accountId, QStringLiteral("last_pack")));
}

void StickerLibraryStore::setFavorites(const QStringList &urls)
{
    m_preferences.setStringList(stickerLibraryKey(m_accountId, QStringLiteral("favorites")), urls);
}

void StickerLibraryStore::setRecent(const QStringList &urls)
{
    m_preferences.setStringList(stickerLibraryKey(m_accountId, QStringLiteral("recent")), urls);
}

void StickerLibraryStore::setLastPack(const QString &packId)
{
    m_preferences.setString(stickerLibraryKey(m_accountId, QStringLiteral("last_pack")), packId);
}

} // namespace velmina
