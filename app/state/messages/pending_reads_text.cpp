/*
 * Joins the record's JSON text from cached pieces and dumps a piece again only when its source
 * differs from the one held since the last call. The caches and their sources change together
 * under one mutex, so a text and what it was made from stay in step.
 */
#include "state/messages/pending_reads_text.h"

#include "utils/json.h"

namespace velmina {
namespace {

// "chat":"cursor" pairs of one shard, comma-separated, as the whole
// record's dump writes them.
std::string shardText(const QHash<QString, QString> &shard)
{
    std::string text;
    for (auto it = shard.cbegin(); it != shard.cend(); ++it) {
        if (!text.empty())
            text += ',';
        text += dumpJson(Json(it.key().toStdString()));
        text += ':';
        text += dumpJson(Json(it.value().toStdString()));
    }
    return text;
}

} // namespace

QByteArray PendingReadsText::make(const std::shared_ptr<const Json> &others, const std::string &account,
                                  const PendingReadCursors &cursors)
{
    const std::lock_guard lock(m_mutex);
    // Compares addresses, not contents, so the object must not change in place; the held pointer
    // also keeps its address from being reused.
    if (m_othersSeen != others) {
        // The other accounts' entries without the object's braces.
        const std::string whole = others && others->is_object() ? dumpJson(*others) : std::string("{}");
        // An empty object gives substr(1, 0), an empty text, so no comma is written before the
        // account.
        m_othersText = whole.substr(1, whole.size() - 2);
        m_othersSeen = others;
    }
    std::size_t mineSize = 0;
    for (std::size_t i = 0; i < PendingReadCursors::kShards; ++i) {
        const QHash<QString, QString> &shard = cursors.shard(i);
        if (!m_seen[i].isSharedWith(shard)) {
            m_texts[i] = shardText(shard);
            // The copy shares the shard's data until the shard is next written, which detaches it
            // and makes isSharedWith false.
            m_seen[i] = shard;
        }
        mineSize += m_texts[i].size() + 1;
    }
    QByteArray text;
    text.reserve(qsizetype(m_othersText.size() + account.size() + mineSize + 16));
    text += '{';
    text.append(m_othersText.data(), qsizetype(m_othersText.size()));
    if (!cursors.isEmpty()) {
        if (!m_othersText.empty())
            text += ',';
        text += QByteArray::fromStdString(dumpJson(Json(account)));
        text += ":{";
        bool first = true;
        for (const std::string &part : m_texts) {
            // An empty shard would otherwise leave two commas in a row.
            if (part.empty())
                continue;
            if (!first)
                text += ',';
            text.append(part.data(), qsizetype(part.size()));
            first = false;
        }
        text += '}';
    }
    text += '}';
    return text;
}

} // namespace velmina
