#include "ui/notebook/notebook_listing.h"

#include "l10n/tr.h"
#include "utils/storage_errors.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <algorithm>
#include <utility>

namespace velmina {

QString notebookEntryId(const Json &entry) { return readText(entry, {"id"}); }

std::optional<QString> notebookParentId(const Json &entry)
{
    const Json *parent = field(entry, "parent");
    return parent && parent->is_string() ? std::optional(toQString(parent->get<std::string>())) : std::nullopt;
}

QString notebookEntryName(const Json &entry)
{
    const QString title = readText(entry, {"title"});
    return title.trimmed().isEmpty() ? l10n::tr(QStringLiteral("Без названия")) : title;
}

QString notebookSnippet(const Json &entry)
{
    // A row shows two lines of it: the first few hundred characters are all
    // it can hold, and a note of a million would otherwise be gone through
    // whole each time the list is laid out.
    constexpr qsizetype kMostShown = 400;
    const QString text = readText(entry, {"text"});
    QString snippet;
    bool gap = false;
    for (qsizetype i = 0; i < text.size() && snippet.size() < kMostShown; ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            gap = !snippet.isEmpty();
            continue;
        }
        if (std::exchange(gap, false))
            snippet += u' ';
        snippet += c;
    }
    // Not half of a pair.
    if (!snippet.isEmpty() && snippet.back().isHighSurrogate())
        snippet.chop(1);
    return snippet;
}

NotebookListing listNotebook(const NotebookEntries &entries, const std::optional<QString> &parent,
                             const QString &query, bool oldestFirst)
{
    NotebookListing listing;
    // With its date read once: a book of thousands sorted by reading each
    // entry's date at every comparison took most of the list's turn.
    std::vector<std::pair<qint64, const Json *>> listed;
    for (const NotebookEntries::Entry &shared : entries.values()) {
        const Json &entry = *shared;
        if (readFlag(entry, {"hidden"}))
            continue;
        const std::optional<QString> above = notebookParentId(entry);
        if (above)
            ++listing.childCounts[*above];
        const bool shown = query.isEmpty()
            ? above == parent
            : (readText(entry, {"title"}) + QLatin1Char(' ') + readText(entry, {"text"})).toLower().contains(query);
        if (shown)
            listed.emplace_back(readInt(entry, {"updated"}).value_or(0), &entry);
    }
    std::stable_sort(listed.begin(), listed.end(), [oldestFirst](const auto &a, const auto &b) {
        return oldestFirst ? a.first < b.first : a.first > b.first;
    });
    for (const auto &one : listed)
        (readFlag(*one.second, {"folder"}) ? listing.folders : listing.notes).push_back(one.second);
    return listing;
}

QString notebookRowDate(qint64 updatedMillis, const QDateTime &now)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(updatedMillis, now.timeZone());
    const QLocale locale;
    if (at.date() == now.date())
        return locale.toString(at.time(), QStringLiteral("HH:mm"));
    if (at.date() == now.date().addDays(-1))
        return l10n::tr(QStringLiteral("Вчера"));
    return locale.toString(at.date(), QLocale::ShortFormat);
}

std::vector<const Json *> notebookMoveTargets(const NotebookEntries &entries, const QString &movingId)
{
    std::vector<const Json *> targets;
    for (const NotebookEntries::Entry &shared : entries.values()) {
        const Json &entry = *shared;
        if (readFlag(entry, {"hidden"}))
            continue;
        // Up the chain of parents; a book on disk has no cycles (it was
        // checked when read), and the step count bounds a changed one.
        bool inside = false;
        const Json *at = &entry;
        for (std::size_t steps = 0; at && steps <= entries.size(); ++steps) {
            if (notebookEntryId(*at) == movingId) {
                inside = true;
                break;
            }
            const std::optional<QString> above = notebookParentId(*at);
            at = above ? entries.find(*above) : nullptr;
        }
        if (!inside)
            targets.push_back(&entry);
    }
    return targets;
}

bool notebookArchiveProtected(const QByteArray &header)
{
    if (header.size() != 9 || !header.startsWith("VLBOOK01"))
        throw FormatError(l10n::tr(QStringLiteral("Выберите архив Velmina с расширением .vlbook")));
    return header[8] == 1;
}

} // namespace velmina
