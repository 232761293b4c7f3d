/*
 * Keeps the list and the bubble renderer supplied with message rows, deriving only those near the
 * view and the rest on demand. `build` either replaces a few rows in place or lays down a full new
 * set, where rows outside the derived window stay pending. `supply` later fills pending rows in
 * runs, called by the list through its row supplier or by `rowOfMessage` for the renderer. All
 * paths share the two index maps and the derived flags, which only a full build or `clear`
 * resizes, so a deriver position must go through the maps before it is used as a list index.
 */
#include "ui/chat/chat_page_rows.h"

#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/message_row_facts.h"
#include "ui/message_list/message_list_view.h"

#include <algorithm>

namespace velmina {

namespace {
// How far a laid-out row is looked for from where it stood.
constexpr int kNearby = 16;
} // namespace

ChatPageRows::ChatPageRows(MessageListView &list, BubbleRowRenderer &renderer) : m_list(list), m_renderer(renderer)
{
    m_list.setRowSupplier([this](int index) -> MessageListView::RowSupply {
        Supplied supplied = supply(index);
        return {supplied.first, std::move(supplied.revisions)};
    });
    m_renderer.setRowFinder([this](const QString &messageId) { return rowOfMessage(messageId); });
}

ChatPageRows::~ChatPageRows()
{
    // Both callbacks capture `this`, so they are taken back here. The list and renderer are held
    // by reference and must still exist at this point.
    m_list.setRowSupplier({});
    m_renderer.setRowFinder({});
}

bool ChatPageRows::build(std::shared_ptr<const std::vector<MessageListItem>> items, const MessageRowsInputs &in,
                         const QSet<QString> &hidden)
{
    // A partial update leaves the index maps alone, but a changed hidden set needs them made anew,
    // so the deriver is reset to force a full build.
    if (hidden != m_hidden) {
        m_hidden = hidden;
        m_deriver.reset();
    }
    // The rows the list laid out last stand at about the same places now:
    // rows are counted from the newest end.
    const auto [first, last] = m_list.laidOutRows();
    // The comparison comes before the subtraction because the type is unsigned. A first row of 250
    // starts the window at 150, while a first row of 30 starts it at 0 and does not wrap round.
    const std::size_t from = std::size_t(std::max(0, first)) > kAroundView ? std::size_t(first) - kAroundView : 0;
    const std::size_t to = std::size_t(std::max(0, last)) + kAroundView;
    MessageRowDeriver::Update update = m_deriver.derive(std::move(items), in, m_serials, {from, to});
    // The row count and order stand as in the last full build, so its maps still hold and only the
    // changed rows are swapped.
    if (!update.full) {
        if (!update.rows.empty())
            ++m_derivations;
        for (std::size_t i = 0; i < update.rows.size(); ++i) {
            const int at = m_listIndexOfRow[update.positions[i]];
            // The message is hidden and has no list row to replace.
            if (at < 0)
                continue;
            MessageRow &row = update.rows[i];
            const quint64 revision = m_revisions.reviseKnown(row.key, std::move(row.look));
            // The new bubble goes in before the list learns the new revision, so whatever the list
            // does on that change finds the new content.
            m_renderer.replaceRow(at, std::move(row.bubble));
            m_list.setRowRevision(at, revision);
            m_derived[std::size_t(at)] = true;
        }
        m_serials.keepKnown();
        return false;
    }
    ++m_derivations;
    const std::size_t count = update.keys.size();
    std::vector<MessageListRow> rows;
    rows.reserve(count);
    // With four positions and the second hidden, `m_listIndexOfRow` becomes 0, -1, 1, 2 and
    // `m_rowOfListIndex` becomes 0, 2, 3.
    m_listIndexOfRow.assign(count, -1);
    m_rowOfListIndex.clear();
    m_rowOfListIndex.reserve(count);
    for (std::size_t position = 0; position < count; ++position) {
        if (!m_hidden.isEmpty())
            if (const Message *message = m_deriver.messageAt(position); message && m_hidden.contains(message->id))
                continue;
        m_listIndexOfRow[position] = static_cast<int>(rows.size());
        m_rowOfListIndex.push_back(position);
        // Each row starts as a key with revision 0 and pending; the loop below settles those that
        // were derived.
        rows.push_back({std::move(update.keys[position]), 0, true});
    }
    m_derived.assign(rows.size(), false);
    m_renderer.resetRows(rows.size());
    m_revisions.reserve(static_cast<qsizetype>(update.rows.size()));
    for (std::size_t i = 0; i < update.rows.size(); ++i) {
        const int at = m_listIndexOfRow[update.positions[i]];
        if (at < 0)
            continue;
        MessageRow &row = update.rows[i];
        MessageListRow &listed = rows[std::size_t(at)];
        listed.revision = m_revisions.revisionOf(row.key, std::move(row.look));
        listed.pending = false;
        m_renderer.replaceRow(at, std::move(row.bubble));
        m_derived[std::size_t(at)] = true;
    }
    m_serials.finishBuild();
    m_revisions.finishBuild();
    // The renderer is filled first, so the list never holds settled rows whose bubbles are still
    // missing. `rows` is moved away here, which is why the check below reads the list's own copy.
    m_list.setRows(std::move(rows));
    // A layout is kept for a row still near where it stood (arrivals move
    // rows by a few): looking it up among every key would index them all.
    const std::vector<MessageListRow> &listed = m_list.rows();
    m_renderer.retain([&listed](const QString &key, int index) {
        const int size = static_cast<int>(listed.size());
        // A layout made at index 40 is looked for at 24 to 56, cut to the ends of the list.
        for (int at = std::max(0, index - kNearby); at < std::min(size, index + kNearby + 1); ++at)
            if (listed[std::size_t(at)].key == key)
                return true;
        return false;
    });
    return true;
}

void ChatPageRows::clear()
{
    // With the maps and flags empty, `supply` and `rowOfMessage` find nothing until the next
    // build.
    m_deriver.reset();
    m_serials.finishBuild();
    m_revisions.finishBuild();
    m_listIndexOfRow.clear();
    m_rowOfListIndex.clear();
    m_derived.clear();
    m_renderer.resetRows(0);
    m_renderer.retain([](const QString &, int) { return false; });
    m_list.setRows({});
}

ChatPageRows::Supplied ChatPageRows::supply(int index)
{
    Supplied supplied;
    const int count = static_cast<int>(m_derived.size());
    // An empty result means there was nothing to derive: the index is out of range or the row is
    // derived already.
    if (index < 0 || index >= count || m_derived[std::size_t(index)])
        return supplied;
    // The run of rows not derived yet around the one asked for.
    int first = index;
    // The run stops at the first derived row on either side. With all rows pending, index 100
    // gives 68 to 131, 64 rows in all.
    while (first > 0 && first > index - kSupplied && !m_derived[std::size_t(first - 1)])
        --first;
    int last = index + 1;
    while (last < count && last < index + kSupplied && !m_derived[std::size_t(last)])
        ++last;
    std::vector<std::size_t> positions;
    positions.reserve(std::size_t(last - first));
    for (int at = first; at < last; ++at)
        positions.push_back(m_rowOfListIndex[std::size_t(at)]);
    std::vector<MessageRow> derived = m_deriver.deriveAt(positions, m_serials);
    supplied.first = first;
    supplied.revisions.reserve(derived.size());
    // Results are matched to list rows by order alone, so they must come back in the order of
    // `positions`.
    for (std::size_t i = 0; i < derived.size(); ++i) {
        const int at = first + static_cast<int>(i);
        MessageRow &row = derived[i];
        supplied.revisions.push_back(m_revisions.reviseKnown(row.key, std::move(row.look)));
        m_renderer.replaceRow(at, std::move(row.bubble));
        m_derived[std::size_t(at)] = true;
    }
    m_serials.keepNamed();
    return supplied;
}

std::optional<int> ChatPageRows::rowOfMessage(const QString &messageId)
{
    const std::optional<std::size_t> position = m_deriver.rowOf(messageId);
    if (!position || *position >= m_listIndexOfRow.size())
        return std::nullopt;
    const int at = m_listIndexOfRow[*position];
    if (at < 0)
        return std::nullopt;
    if (!m_derived[std::size_t(at)]) {
        const Supplied supplied = supply(at);
        // When the list asks through its supplier it gets the revisions as the answer. Here the
        // renderer asked, so they must be handed to the list separately.
        for (std::size_t i = 0; i < supplied.revisions.size(); ++i)
            m_list.setRowRevision(supplied.first + static_cast<int>(i), supplied.revisions[i]);
    }
    return at;
}

std::vector<QString> ChatPageRows::keysThatMayEnter(qint64 openedAtMicros) const
{
    std::vector<QString> keys;
    const std::vector<MessageListRow> &rows = m_list.rows();
    // Messages are read straight from the deriver, so pending rows are judged too without being
    // derived.
    for (std::size_t at = 0; at < m_rowOfListIndex.size() && at < rows.size(); ++at)
        if (const Message *message = m_deriver.messageAt(m_rowOfListIndex[at]);
            message && entranceMayQualify(*message, openedAtMicros))
            keys.push_back(rows[at].key);
    return keys;
}

int ChatPageRows::derivedRows() const
{
    return static_cast<int>(std::count(m_derived.begin(), m_derived.end(), true));
}

} // namespace velmina
