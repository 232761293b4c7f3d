// Which messages this device shows: per chat, the ids hidden for good (a
// deletion here or reported by the server) and the time up to which the
// history was cleared. Both are kept per account in the record files, and the
// first account to read the older unscoped records on this device adopts
// them.

#include "state/chats/chats_state.h"

#include "config/preferences.h"
#include "storage/record_files.h"
#include "storage/indexed_message_store.h"

namespace velmina {

namespace {

const QString kHiddenBase = QStringLiteral("hidden_messages_by_chat");
const QString kClearedBase = QStringLiteral("cleared_history_at");

QString scopedKey(const QString &base, const QString &userId)
{
    return base + QStringLiteral("_user_") + userId;
}

} // namespace

bool ChatsState::isHiddenId(const QString &chatId, const QString &id) const
{
    return ChatMergeView::isHiddenId(m_hidden, chatId, id);
}

bool ChatsState::isHidden(const QString &chatId, const Message &message) const
{
    return ChatMergeView::isHidden(m_hidden, chatId, message);
}

bool ChatsState::isCleared(const QString &chatId, const DateTimeUs &createdAt) const
{
    return ChatMergeView::isCleared(m_clearedAt, chatId, createdAt);
}

std::optional<DateTimeUs> ChatsState::clearedHistoryAt(const QString &chatId) const
{
    const auto it = m_clearedAt.constFind(chatId);
    return it == m_clearedAt.constEnd() ? std::nullopt : std::optional(*it);
}

void ChatsState::hideMessageIds(const QString &chatId, const QStringList &ids)
{
    HiddenMessageSet &set = m_hidden[chatId];
    for (const QString &id : ids)
        if (!id.isEmpty() && !set.ids.contains(id)) {
            set.ids.insert(id);
            set.order.push_back(id);
            ++m_mergeInputs;
        }
}

QStringList ChatsState::hiddenIds(const QString &chatId) const
{
    return m_hidden.value(chatId).order;
}

void ChatsState::saveHiddenMessages()
{
    const QString userId = state().currentUserId();
    RecordFiles *records = state().records();
    if (userId.isEmpty() || !records)
        return;
    // The sets are shared, not copied, and read on the writer's thread: a
    // change here detaches them first.
    records->setLater(scopedKey(kHiddenBase, userId), [hidden = m_hidden](TextSink &text) {
        // The record {"chatId": ["id", …], …} is handed out chat by chat, as
        // its one tree would dump it: made whole, ten thousand chats' tree was
        // one stretch of milliseconds on the writer's thread, which shares
        // its core with the loop; in pieces, the writer rests between them.
        text.add("{");
        bool first = true;
        for (auto it = hidden.constBegin(); it != hidden.constEnd(); ++it) {
            Json ids = Json::array();
            for (const QString &id : it->order)
                ids.push_back(id.toStdString());
            std::string field = first ? std::string() : std::string(",");
            first = false;
            field += dumpJson(Json(it.key().toStdString()));
            field += ':';
            field += dumpJson(ids);
            text.add(field);
        }
        text.add("}");
    });
}

void ChatsState::saveClearedHistory()
{
    const QString userId = state().currentUserId();
    RecordFiles *records = state().records();
    if (userId.isEmpty() || !records)
        return;
    records->setLater(scopedKey(kClearedBase, userId), [cleared = m_clearedAt] {
        Json record = Json::object();
        for (auto it = cleared.constBegin(); it != cleared.constEnd(); ++it)
            appendNewField(record, it.key().toStdString(), formatIsoDateTime(*it).toStdString());
        return QByteArray::fromStdString(dumpJson(record));
    });
}

std::optional<QString> ChatsState::readAccountScopedValue(const QString &base) const
{
    const QString userId = state().currentUserId();
    Preferences *preferences = state().preferences();
    RecordFiles *records = state().records();
    if (userId.isEmpty() || !preferences || !records)
        return std::nullopt;
    const QString scoped = scopedKey(base, userId);
    if (std::optional<QString> own = records->getString(scoped))
        return own;
    const QString ownerKey = base + QStringLiteral("_migration_owner_v1");
    if (const std::optional<QString> owner = preferences->getString(ownerKey); owner && *owner != userId)
        return std::nullopt;
    const std::optional<QString> unscoped = preferences->getString(base);
    if (!unscoped)
        return std::nullopt;
    preferences->setString(ownerKey, userId);
    records->setString(scoped, *unscoped);
    return unscoped;
}

void ChatsState::restoreHiddenMessages()
{
    const std::optional<QString> text = readAccountScopedValue(kHiddenBase);
    if (!text)
        return;
    const std::optional<Json> decoded = parseJson(text->toUtf8());
    if (!decoded || !decoded->is_object())
        return;
    m_hidden.clear();
    ++m_mergeInputs;
    for (const auto &[chatId, ids] : decoded->items()) {
        if (!ids.is_array())
            continue;
        QStringList list;
        for (const Json &id : ids)
            list.push_back(id.is_null() ? QString() : textForm(id));
        hideMessageIds(QString::fromStdString(chatId), list);
    }
}

void ChatsState::restoreClearedHistory()
{
    const std::optional<QString> text = readAccountScopedValue(kClearedBase);
    if (!text)
        return;
    const std::optional<Json> decoded = parseJson(text->toUtf8());
    if (!decoded || !decoded->is_object())
        return;
    m_clearedAt.clear();
    ++m_mergeInputs;
    for (const auto &[chatId, value] : decoded->items())
        if (const std::optional<DateTimeUs> at = parseIsoDateTime(textForm(value)))
            m_clearedAt.insert(QString::fromStdString(chatId), *at);
}

void ChatsState::forgetHiddenAndCleared(const QString &chatId)
{
    const bool hidden = m_hidden.remove(chatId) > 0;
    const bool cleared = m_clearedAt.remove(chatId) > 0;
    if (hidden)
        saveHiddenMessages();
    if (cleared)
        saveClearedHistory();
}

} // namespace velmina
