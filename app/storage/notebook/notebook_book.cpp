/*
 * Holds notebook entries as shared constant JSON values, found by id and kept in order, and
 * converts a whole book to and from one JSON text bound to an owner. Decoding takes each entry
 * through the record, asset, option and mark checks in that order, because the later ones read
 * fields the first has proven. Folder links are checked last, over the complete list. A book that
 * fails a check is refused whole with a FormatError, while the key and drawing validators just
 * return false.
 */
#include "storage/notebook/notebook_book.h"

#include "l10n/tr.h"
#include "utils/storage_errors.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QSet>
#include <QtCore/QUuid>
#include <cmath>
#include <unordered_set>

namespace velmina {

// The pointer leads into the shared entry, so it must not be kept across a put or remove of the
// same id unless the caller also holds the entry.
const Json *NotebookEntries::find(const std::string &id) const
{
    const auto found = m_index.find(id);
    return found == m_index.end() ? nullptr : m_values[found->second].get();
}

void NotebookEntries::put(Json entry)
{
    // Read before the entry is moved from. An entry without an "id" is filed under the empty
    // string.
    std::string id = entry.value("id", std::string());
    auto shared = std::make_shared<const Json>(std::move(entry));
    const auto found = m_index.find(id);
    if (found != m_index.end()) {
        // The entry keeps its place in the order. The old value is swapped for a new object and
        // not edited, so whoever still shares it sees no change.
        m_values[found->second] = std::move(shared);
        return;
    }
    m_index.emplace(std::move(id), m_values.size());
    m_values.push_back(std::move(shared));
}

void NotebookEntries::remove(const QString &id)
{
    const auto found = m_index.find(id.toStdString());
    if (found == m_index.end())
        return;
    const std::size_t at = found->second;
    m_index.erase(found);
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(at));
    // Everything behind the gap has moved down by one. After removing position 1 of 4, the entries
    // once at 2 and 3 are at 1 and 2, and their index numbers are rewritten to match.
    for (std::size_t i = at; i < m_values.size(); ++i)
        m_index[(*m_values[i])["id"].get<std::string>()] = i;
}

QString newNotebookId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

// Sets every field checkRecord demands, including the empty arrays and the explicit null parent of
// a top-level entry, so the result can be decoded again.
Json notebookEntryMap(const QString &id, qint64 nowMillis, const NotebookEntryFields &fields)
{
    Json entry = Json::object();
    entry["id"] = toStd(id);
    entry["parent"] = fields.parent ? Json(toStd(*fields.parent)) : Json(nullptr);
    entry["folder"] = fields.folder;
    entry["title"] = toStd(fields.title);
    entry["text"] = toStd(fields.text);
    entry["marks"] = Json::array();
    entry["assets"] = Json::array();
    entry["updated"] = nowMillis;
    return entry;
}

// The book and the platform calls carry this 64-digit hash in place of the account id.
// decodeNotebookBook compares it exactly, so changing the form would shut out existing books.
QString notebookOwner(const QString &accountId)
{
    return QString::fromLatin1(QCryptographicHash::hash(accountId.toUtf8(), QCryptographicHash::Sha256).toHex());
}

namespace {

bool isLowerHexOrDash(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'; }
bool isLowerAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

[[noreturn]] void refuse(const char *russian) { throw FormatError(l10n::tr(QString::fromUtf8(russian))); }

bool isFiniteNumber(const Json &value) { return value.is_number() && std::isfinite(value.get<double>()); }

// A present flag that is not null must be a boolean.
bool optionalFlagOk(const Json &entry, const char *key)
{
    const auto found = entry.find(key);
    return found == entry.end() || found->is_null() || found->is_boolean();
}
// A flag that is missing, null or not a boolean counts as false.
bool flagIsTrue(const Json &entry, const char *key)
{
    const auto found = entry.find(key);
    return found != entry.end() && found->is_boolean() && found->get<bool>();
}

bool hasString(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string();
}

void checkRecord(const Json &entry, const std::unordered_set<std::string> &seen)
{
    const auto is = [&](const char *key, auto test) {
        const auto found = entry.find(key);
        return found != entry.end() && test(*found);
    };
    // The order matters: the tests stop at the first failure, so "id" is read at the end only
    // after it is known to be a string. A repeated id is refused because put would silently
    // replace the earlier entry.
    const bool ok = entry.is_object() && hasString(entry, "id") && hasString(entry, "title")
        && hasString(entry, "text") && is("folder", [](const Json &v) { return v.is_boolean(); })
        && is("updated", [](const Json &v) { return v.is_number_integer(); })
        && is("assets", [](const Json &v) { return v.is_array(); })
        && is("marks", [](const Json &v) { return v.is_array(); })
        && is("parent", [](const Json &v) { return v.is_null() || v.is_string(); })
        && !seen.contains(entry["id"].get<std::string>());
    if (!ok)
        refuse("Повреждена запись");
}

void checkAssets(const Json &entry)
{
    for (const Json &asset : entry["assets"]) {
        if (!asset.is_object() || !hasString(asset, "key") || !isNotebookAssetKey(asset["key"].get<std::string>())
            || !hasString(asset, "name") || !asset.contains("image") || !asset["image"].is_boolean())
            refuse("Повреждено вложение");
        // Only an image may carry a drawing, and a "drawing" that is present but null is refused
        // too.
        if (asset.contains("drawing") && (!asset["image"].get<bool>() || !isValidNotebookDrawing(asset["drawing"])))
            refuse("Повреждён рисунок");
    }
}

void checkOptions(const Json &entry)
{
    if (!optionalFlagOk(entry, "markdown") || !optionalFlagOk(entry, "template"))
        refuse("Повреждены параметры заметки");
    // A template must be hidden, lie at the top level, and be neither a folder nor an owner of
    // attachments. Leaving out "hidden" therefore makes it invalid.
    if (flagIsTrue(entry, "template")
        && (!flagIsTrue(entry, "hidden") || flagIsTrue(entry, "folder") || !entry["parent"].is_null()
            || !entry["assets"].empty()))
        refuse("Повреждены параметры заметки");
}

void checkMarks(const Json &entry)
{
    const Json &marks = entry["marks"];
    if (marks.empty())
        return;
    // Offsets count UTF-16 code units, as the editor's do.
    const qint64 length = QString::fromStdString(entry["text"].get<std::string>()).size();
    for (const Json &mark : marks) {
        const auto integer = [&](const char *key) { return mark.contains(key) && mark[key].is_number_integer(); };
        if (!mark.is_object() || !integer("s") || !integer("e") || !integer("v") || !hasString(mark, "k"))
            refuse("Повреждено выделение");
        const qint64 s = mark["s"].get<qint64>();
        const qint64 e = mark["e"].get<qint64>();
        // The range is half open and may not be empty. In a text of length 3, 0 to 3 is accepted,
        // while 2 to 2 and 1 to 4 are refused.
        if (s < 0 || s >= e || e > length)
            refuse("Повреждено выделение");
    }
}

// Climbs from each entry to the top, refusing a parent that does not exist or a chain that meets
// itself. With A inside B and B inside A, the climb from A comes back to A and its second insert
// fails.
void checkFolders(const NotebookEntries &entries)
{
    std::unordered_set<std::string> proven;
    for (const NotebookEntries::Entry &entry : entries.values()) {
        std::unordered_set<std::string> chain;
        const Json *at = entry.get();
        while (true) {
            const std::string id = (*at)["id"].get<std::string>();
            // Ancestors cleared by an earlier climb are not climbed again, which keeps deep trees
            // from costing a full climb per entry.
            if (proven.contains(id))
                break;
            if (!chain.insert(id).second)
                refuse("Поврежденная структура папок");
            const Json &parent = (*at)["parent"];
            if (parent.is_null())
                break;
            at = entries.find(parent.get<std::string>());
            if (!at)
                refuse("Поврежденная структура папок");
        }
        proven.insert(chain.begin(), chain.end());
    }
}

} // namespace

// Accepts 36 characters of lowercase hex digits or dashes, the length of newNotebookId, optionally
// followed by a dot and 1 to 10 lowercase letters or digits. Slashes cannot occur, so a key names
// a file directly in its folder.
bool isNotebookAssetKey(std::string_view key)
{
    if (key.size() < 36)
        return false;
    for (std::size_t i = 0; i < 36; ++i) {
        if (!isLowerHexOrDash(key[i]))
            return false;
    }
    // Has to return before the next line, since substr(37) throws on a key of 36 characters.
    if (key.size() == 36)
        return true;
    const std::string_view extension = key.substr(37);
    if (key[36] != '.' || extension.empty() || extension.size() > 10)
        return false;
    for (const char c : extension) {
        if (!isLowerAlnum(c))
            return false;
    }
    return true;
}

// Gives the last extension in lower case with its dot: "Photo.JPG" gives ".jpg" and "a.tar.gz"
// gives ".gz". An unsuitable one gives an empty string.
QString notebookAssetExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = name.mid(dot).toLower();
    // The dot is counted here, so 2 to 11 matches the 1 to 10 that isNotebookAssetKey allows after
    // it.
    if (extension.size() < 2 || extension.size() > 11)
        return {};
    for (qsizetype i = 1; i < extension.size(); ++i) {
        const QChar c = extension[i];
        // The range test must come before the cast, which could turn another letter into an ASCII
        // one: U+0161 cut to one byte is 0x61, "a".
        if (c.unicode() > 127 || !isLowerAlnum(static_cast<char>(c.unicode())))
            return {};
    }
    return extension;
}

bool isValidNotebookDrawing(const Json &drawing)
{
    constexpr std::size_t kMostStrokes = 400;
    constexpr std::size_t kMostPoints = 12000;
    if (!drawing.is_array() || drawing.size() > kMostStrokes)
        return false;
    std::size_t points = 0;
    for (const Json &stroke : drawing) {
        if (!stroke.is_object() || !stroke.contains("color") || !stroke.contains("width") || !stroke.contains("points"))
            return false;
        const Json &color = stroke["color"];
        if (!color.is_number_integer())
            return false;
        // Parsed integers are stored as unsigned unless they are negative, so the upper limit is
        // tested on the unsigned form and the sign on the other.
        if (color.is_number_unsigned() ? color.get<std::uint64_t>() > 0xFFFFFFFFull : color.get<std::int64_t>() < 0)
            return false;
        const Json &width = stroke["width"];
        if (!isFiniteNumber(width) || width.get<double>() < 1 || width.get<double>() > 16)
            return false;
        const Json &line = stroke["points"];
        if (!line.is_array() || line.empty())
            return false;
        // The limit is on all strokes together, and is tested before the points of this stroke are
        // visited. A drawing without strokes is valid, a stroke without points is not.
        points += line.size();
        if (points > kMostPoints)
            return false;
        for (const Json &point : line) {
            if (!point.is_array() || point.size() != 2)
                return false;
            for (const Json &coordinate : point) {
                if (!isFiniteNumber(coordinate) || coordinate.get<double>() < 0 || coordinate.get<double>() > 1)
                    return false;
            }
        }
    }
    return true;
}

NotebookEntries decodeNotebookBook(const QByteArray &text, const QString &owner)
{
    const std::optional<Json> parsed = parseJson(text);
    const bool bookOk = parsed && parsed->is_object() && parsed->contains("version")
        && (*parsed)["version"].is_number_integer() && (*parsed)["version"].get<qint64>() == 1
        && hasString(*parsed, "owner") && (*parsed)["owner"].get<std::string>() == toStd(owner)
        && parsed->contains("entries") && (*parsed)["entries"].is_array();
    // Unreadable text, another version and another owner all end in this one refusal.
    if (!bookOk)
        refuse("Архив другого аккаунта или формата");
    NotebookEntries entries;
    std::unordered_set<std::string> seen;
    for (const Json &entry : (*parsed)["entries"]) {
        checkRecord(entry, seen);
        checkAssets(entry);
        checkOptions(entry);
        checkMarks(entry);
        seen.insert(entry["id"].get<std::string>());
        entries.put(entry);
    }
    // Runs after the loop because a parent may stand later in the list than its children.
    checkFolders(entries);
    return entries;
}

// Checks nothing itself; importArchive decodes the result again for that. The field names written
// here must stay those decodeNotebookBook looks for.
QByteArray encodeNotebookBook(const NotebookEntries &entries, const QString &owner)
{
    // Written piece by piece rather than as one value: the entries are shared
    // and copying them all into a single document would double the book in
    // memory for nothing.
    std::string text = R"({"version":1,"owner":)";
    text += dumpJson(Json(toStd(owner)));
    text += R"(,"entries":[)";
    bool first = true;
    for (const NotebookEntries::Entry &entry : entries.values()) {
        if (!first)
            text += ',';
        first = false;
        text += dumpJson(*entry);
    }
    text += "]}";
    return QByteArray::fromStdString(text);
}

// Lists each key once, in the order first met, so a file shared by two entries is copied once.
// Malformed assets are skipped, not refused.
QStringList notebookAssetKeys(const std::vector<NotebookEntries::Entry> &entries)
{
    QStringList keys;
    QSet<QString> seen;
    for (const NotebookEntries::Entry &entry : entries) {
        const auto assets = entry->find("assets");
        if (assets == entry->end() || !assets->is_array())
            continue;
        for (const Json &asset : *assets) {
            if (!asset.is_object() || !hasString(asset, "key"))
                continue;
            const QString key = toQString(asset["key"].get<std::string>());
            if (!seen.contains(key)) {
                seen.insert(key);
                keys.append(key);
            }
        }
    }
    return keys;
}

} // namespace velmina
