#pragma once

// The book: one account's notebook as the file "book.json" holds it, and the
// rules a book must pass before any of it is believed (the file on this
// device and an archive brought back from outside alike).

#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmina {

// The entries of a book by id, in the order they came in: a replaced entry
// keeps its place, a new id goes to the end. Entries are shared and never
// changed in place, so a copy of the whole map (each write makes one) costs
// a pointer per entry, and a worker may read a copy while the UI loop goes
// on with its own.
class NotebookEntries {
public:
    using Entry = std::shared_ptr<const Json>;

    const Json *find(const QString &id) const { return find(id.toStdString()); }
    const Json *find(const std::string &id) const;
    bool contains(const QString &id) const { return find(id) != nullptr; }
    // Puts the object under its "id".
    void put(Json entry);
    void remove(const QString &id);
    const std::vector<Entry> &values() const { return m_values; }
    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }

private:
    std::vector<Entry> m_values;
    std::unordered_map<std::string, std::size_t> m_index;
};

// A new random version-4 UUID: 36 lowercase characters.
QString newNotebookId();

// A new entry: "id", "parent" (null at the top level), "folder", "title",
// "text", empty "marks" and "assets", and "updated" (`nowMillis`), in this
// order.
struct NotebookEntryFields {
    bool folder = false;
    std::optional<QString> parent;
    QString text;
    QString title;
};
Json notebookEntryMap(const QString &id, qint64 nowMillis, const NotebookEntryFields &fields = {});

// The SHA-256 of the account id's UTF-8 bytes in lowercase hex: the name of
// the account's notebook folder and the book's "owner".
QString notebookOwner(const QString &accountId);

// An asset key names a file in the notebook's folder, so it is a UUID with
// an optional short lowercase extension and nothing else (no separators, no
// "..").
bool isNotebookAssetKey(std::string_view key);
// The extension a copied file keeps: the lower-cased one of `name` when it is
// 1 to 10 letters or digits, with its dot; else empty.
QString notebookAssetExtension(const QString &name);

// A drawing's strokes: at most 400, 12,000 points in all, each stroke with an
// ARGB colour, a width of 1 to 16 and points inside the paper.
bool isValidNotebookDrawing(const Json &drawing);

// Parses and checks a book; throws FormatError with the text of the first
// rule broken, in the order the rules are checked.
NotebookEntries decodeNotebookBook(const QByteArray &text, const QString &owner);
// The book's JSON text: "version" 1, "owner" and the entries in map order.
QByteArray encodeNotebookBook(const NotebookEntries &entries, const QString &owner);

// Every asset key of the entries, in entry order and then asset order, each
// once.
QStringList notebookAssetKeys(const std::vector<NotebookEntries::Entry> &entries);

} // namespace velmina
