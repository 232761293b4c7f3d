#pragma once

// What one page of the notebook lists, worked out from the book alone, so
// the page and its tests share one rule.

#include "storage/notebook/notebook_book.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <optional>
#include <vector>

namespace velmina {

struct NotebookListing {
    // Newest first (oldest first when asked), folders and notes apart.
    std::vector<const Json *> folders;
    std::vector<const Json *> notes;
    // Visible children per parent id.
    QHash<QString, int> childCounts;
};

// The entries of `parent` (none: the top level); with a query, the entries
// whose title and text hold it at every level. Hidden entries never show.
// `query` is already trimmed and lower-cased.
NotebookListing listNotebook(const NotebookEntries &entries, const std::optional<QString> &parent,
                             const QString &query, bool oldestFirst);

QString notebookEntryId(const Json &entry);
std::optional<QString> notebookParentId(const Json &entry);
// The title when it is not blank, else "Без названия".
QString notebookEntryName(const Json &entry);
// The body as one line: trimmed, every run of white space one space, at
// most its first 400 characters.
QString notebookSnippet(const Json &entry);
// The time of day (hours and minutes) for today, "Вчера" for the day before, else the short date.
QString notebookRowDate(qint64 updatedMillis, const QDateTime &now);
// The entries the moving one may go into, in book order: not hidden, and
// neither the entry itself nor anything inside it.
std::vector<const Json *> notebookMoveTargets(const NotebookEntries &entries, const QString &movingId);
// Whether an archive whose first bytes are `header` (nine asked for) has a
// password; a header that is not the archive's throws FormatError, whatever
// the file is called.
bool notebookArchiveProtected(const QByteArray &header);
// Folder cards stand two to a row from this width on.
inline int notebookFolderColumns(int width) { return width >= 270 ? 2 : 1; }

} // namespace velmina
