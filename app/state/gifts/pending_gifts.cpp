/*
 * Stores a user's pending order ids as one JSON text in the preferences; each change reads the
 * list, edits it and writes it back whole. Without preferences or a user id, reads give an empty
 * list and writes do nothing.
 */
#include "state/gifts/pending_gifts.h"

#include "config/preferences.h"
#include "models/record_json.h"
#include "utils/json.h"

namespace velmina {

namespace {
constexpr int kPendingKeptBeforeNew = 9;
}

QString PendingGifts::keyFor(const QString &userId) { return QStringLiteral("gift_pending_orders_") + userId; }

QStringList PendingGifts::load(const QString &userId) const
{
    QStringList ids;
    if (!m_preferences || userId.isEmpty())
        return ids;
    const QString text = m_preferences->getString(keyFor(userId)).value_or(QStringLiteral("[]"));
    const std::optional<Json> list = parseJson(text.toUtf8());
    if (!list || !list->is_array())
        return ids;
    for (const Json &entry : *list)
        ids.append(textForm(entry));
    return ids;
}

void PendingGifts::add(const QString &userId, const QString &orderId)
{
    QStringList ids = load(userId);
    // Removing the id first keeps it from being stored twice.
    ids.removeAll(orderId);
    ids = ids.mid(0, kPendingKeptBeforeNew);
    ids.append(orderId);
    store(userId, ids);
}

void PendingGifts::remove(const QString &userId, const QString &orderId)
{
    // The list is written back even when the id was not in it, which also replaces an unreadable
    // value with "[]".
    QStringList ids = load(userId);
    ids.removeAll(orderId);
    store(userId, ids);
}

void PendingGifts::store(const QString &userId, const QStringList &ids)
{
    if (!m_preferences || userId.isEmpty())
        return;
    m_preferences->setString(keyFor(userId), toQString(dumpJson(jsonTextList(ids))));
}

} // namespace velmina
