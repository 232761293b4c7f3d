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

} // namespace velmina
