/*
 * Hands out row and record numbers by comparing one build with the last. During a build, lookups
 * read m_known and write m_building; finishBuild() then swaps the new set in, which is what lets
 * the next build recognise unchanged rows.
 */
#include "ui/chat/row_revisions.h"

namespace velmina {

quint64 RowRevisions::revisionOf(const QString &key, RowLook look)
{
    const auto known = m_known.constFind(key);
    const quint64 revision = known != m_known.cend() && known->look == look ? known->revision : ++m_last;
    m_building.insert(key, Known{std::move(look), revision});
    return revision;
}

void RowRevisions::finishBuild()
{
    m_known = std::exchange(m_building, {});
}

quint64 RowRevisions::reviseKnown(const QString &key, RowLook look)
{
    Known &known = m_known[key];
    // Given revisions start at 1, so 0 means operator[] has just created the entry for an unknown
    // key.
    if (known.revision == 0 || !(known.look == look))
        known = Known{std::move(look), ++m_last};
    return known.revision;
}

quint64 RecordSerials::serialOf(const std::shared_ptr<const Message> &record)
{
    // An album's first picture is named twice in one build: as the row's
    // record and in the album.
    if (const auto named = m_building.constFind(record.get()); named != m_building.cend())
        return named->serial;
    const auto known = m_known.constFind(record.get());
    const quint64 serial = known != m_known.cend() && known->owner.lock() == record ? known->serial : ++m_last;
    m_building.insert(record.get(), Known{record, serial});
    return serial;
}

void RecordSerials::keepNamed()
{
    // Merged into m_known instead of replacing it, so records not named since the last build keep
    // their serials.
    for (auto it = m_building.cbegin(); it != m_building.cend(); ++it)
        m_known.insert(it.key(), it.value());
    m_building.clear();
}

void RecordSerials::finishBuild()
{
    m_known = std::exchange(m_building, {});
}

} // namespace velmina
