#include "offline/undo_send_queue.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "utils/account_key.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <algorithm>

namespace velmina {

namespace {

QCoro::Task<> finishOf(SharedTask<bool> send)
{
    auto waiting = send.result();
    co_await std::move(waiting);
}

} // namespace

// ---- UndoSendItem ----------------------------------------------------------

std::optional<QString> UndoSendItem::replyId() const
{
    if (!reply || !reply->is_object())
        return std::nullopt;
    const Json *id = field(*reply, {"_id", "id"});
    if (!id)
        return std::nullopt;
    QString text = textForm(*id);
    return text.isEmpty() ? std::nullopt : std::optional(std::move(text));
}

Json UndoSendItem::toJson() const
{
    Json storedParts = Json::array();
    for (const QString &part : parts)
        storedParts.push_back(toStd(part));
    const std::optional<QString> reply = replyId();
    return {
        {"id", toStd(id)},
        {"chatId", toStd(chatId)},
        {"text", toStd(text)},
        {"parts", std::move(storedParts)},
        {"replyId", reply ? Json(toStd(*reply)) : Json()},
        {"selfDestruct", selfDestruct ? Json(*selfDestruct) : Json()},
    };
}

std::optional<UndoSendItem> UndoSendItem::fromStored(const Json &element, const QString &accountId)
{
    if (!element.is_object())
        return std::nullopt;
    const Json *storedParts = readArray(element, {"parts"});
    if (!storedParts)
        return std::nullopt;
    UndoSendItem item;
    for (const Json &part : *storedParts) {
        if (part.is_string())
            item.parts.append(toQString(part.get_ref<const std::string &>()));
    }
    item.chatId = readText(element, {"chatId"});
    if (item.parts.isEmpty() || item.chatId.isEmpty())
        return std::nullopt;
    item.id = readText(element, {"id"});
    item.accountId = accountId;
    item.text = field(element, "text") ? readText(element, {"text"}) : item.parts.join(QLatin1Char('\n'));
    if (const Json *replyId = field(element, "replyId"); replyId && replyId->is_string())
        item.reply = Json{{"_id", *replyId}};
    if (const Json *selfDestruct = field(element, "selfDestruct"); selfDestruct && selfDestruct->is_number_integer())
        item.selfDestruct = selfDestruct->get<qint64>();
    return item;
}

// ---- UndoSendQueue ----------------------------------------------------------

const QString UndoSendQueue::kKeyPrefix = QStringLiteral("undo_send_v1_");
const QString UndoSendQueue::kOtherAccount = QStringLiteral("undo:other-account");

UndoSendQueue::UndoSendQueue(Clock &clock, Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_preferences(preferences)
{
}

UndoSendQueue::~UndoSendQueue() = default;

QString UndoSendQueue::keyFor(const QString &accountId)
{
    return accountScopedKey(kKeyPrefix, accountId);
}

void UndoSendQueue::add(UndoSendItem item, UndoSendAction action)
{
    const QString id = item.id;
    const QString accountId = item.accountId;
    m_queued.append({std::move(item), std::move(action)});
    writePreference(accountId);
    Q_EMIT changed();
    m_timers[id] = m_clock.singleShot(kWindow, [this, id] { dispatch(id); });
}

std::optional<UndoSendItem> UndoSendQueue::remove(const QString &id)
{
    const auto at = std::find_if(m_queued.begin(), m_queued.end(), [&](const Queued &q) { return q.item.id == id; });
    if (at == m_queued.end())
        return std::nullopt;
    UndoSendItem item = std::move(at->item);
    m_queued.erase(at);
    m_timers.erase(id);
    writePreference(item.accountId);
    Q_EMIT changed();
    return item;
}

bool UndoSendQueue::contains(const UndoSendItem &item) const
{
    const std::optional<QString> replyId = item.replyId();
    return std::any_of(m_queued.cbegin(), m_queued.cend(), [&](const Queued &q) {
        return q.item.accountId == item.accountId && q.item.chatId == item.chatId && q.item.text == item.text
               && q.item.replyId() == replyId;
    });
}

QList<UndoSendItem> UndoSendQueue::itemsFor(const QString &accountId, const QString &chatId) const
{
    QList<UndoSendItem> items;
    for (const Queued &q : m_queued) {
        if (q.item.accountId == accountId && q.item.chatId == chatId)
            items.append(q.item);
    }
    return items;
}

void UndoSendQueue::load(const QString &accountId, UndoSendAction action)
{
    const QString key = keyFor(accountId);
    const std::optional<Json> stored = m_preferences.value(key);
    if (!stored)
        return;
    const std::optional<Json> list =
        stored->is_string() ? parseJson(stored->get_ref<const std::string &>()) : std::nullopt;
    if (!list || !list->is_array()) {
        m_preferences.remove(key);
        return;
    }
    // Every item joins the queue before the first is sent, so the stored list
    // keeps the ones not yet handed on until each is.
    QStringList restored;
    for (const Json &element : *list) {
        std::optional<UndoSendItem> item = UndoSendItem::fromStored(element, accountId);
        if (!item || m_dispatched.contains(item->id)
            || std::any_of(m_queued.cbegin(), m_queued.cend(), [&](const Queued &q) { return q.item.id == item->id; }))
            continue;
        m_parked.removeIf([&](const UndoSendItem &parked) { return parked.id == item->id; });
        restored.append(item->id);
        m_queued.append({std::move(*item), action});
    }
    for (const QString &id : restored)
        dispatch(id);
}

void UndoSendQueue::dispatch(const QString &id)
{
    m_timers.erase(id);
    const auto at = std::find_if(m_queued.begin(), m_queued.end(), [&](const Queued &q) { return q.item.id == id; });
    if (at == m_queued.end())
        return;
    Queued entry = std::move(*at);
    m_queued.erase(at);
    m_dispatched.insert(id);
    writePreference(entry.item.accountId);
    // The text leaves the stored queue on the disk before it goes out: a
    // crash after the send must not find it there at the next start and send
    // it twice. The one wait for the disk in the loop, once per text sent,
    // of the small preferences file.
    m_preferences.flushNow();
    Q_EMIT changed();
    spawnDetached(runDispatched(std::move(entry.item), std::move(entry.action)));
}

QCoro::Task<> UndoSendQueue::runDispatched(UndoSendItem item, UndoSendAction action)
{
    const QPointer<UndoSendQueue> self(this);
    const QString chainKey = item.accountId + QLatin1Char('/') + item.chatId;
    std::optional<SharedTask<bool>> previous;
    if (const auto it = m_chains.find(chainKey); it != m_chains.end())
        previous = it->second.send;
    const quint64 serial = ++m_chainSerial;
    // Stored at once, so the next item of this chat waits for this one.
    const SharedTask<bool> send(sendInChain(std::move(previous), std::move(item), std::move(action)));
    m_chains.insert_or_assign(chainKey, Chain{serial, send});
    auto waiting = send.result();
    co_await std::move(waiting);
    if (!self)
        co_return;
    if (const auto it = self->m_chains.find(chainKey); it != self->m_chains.end() && it->second.serial == serial)
        self->m_chains.erase(it);
}

QCoro::Task<bool> UndoSendQueue::sendInChain(std::optional<SharedTask<bool>> previous, UndoSendItem item,
                                             UndoSendAction action)
{
    const QPointer<UndoSendQueue> self(this);
    if (previous) {
        // A stuck predecessor holds this send back for at most kChainWait.
        auto finished = finishOf(*previous);
        auto limited = waitAtMost(m_clock, kChainWait, std::move(finished));
        co_await std::move(limited);
    }
    std::optional<QString> error;
    try {
        auto sending = action(item);
        error = co_await std::move(sending);
    } catch (...) {
        error = l10n::tr(QStringLiteral("Не удалось отправить сообщение"));
    }
    if (!error || !self)
        co_return true;
    if (*error == kOtherAccount) {
        // Kept for the next load of its own account.
        self->m_dispatched.remove(item.id);
        const QString accountId = item.accountId;
        self->m_parked.append(std::move(item));
        self->writePreference(accountId);
    } else {
        self->setFailure({*error, std::move(item)});
    }
    co_return true;
}

void UndoSendQueue::writePreference(const QString &accountId)
{
    if (!m_preferences.isLoaded())
        return;
    Json list = Json::array();
    for (const UndoSendItem &item : std::as_const(m_parked)) {
        if (item.accountId == accountId)
            list.push_back(item.toJson());
    }
    for (const Queued &q : std::as_const(m_queued)) {
        if (q.item.accountId == accountId)
            list.push_back(q.item.toJson());
    }
    const QString key = keyFor(accountId);
    if (list.empty())
        m_preferences.remove(key);
    else
        m_preferences.setString(key, toQString(dumpJson(list)));
}

void UndoSendQueue::setFailure(UndoSendFailure failure)
{
    m_lastFailure = std::move(failure);
    Q_EMIT failureChanged();
}

void UndoSendQueue::clearFailure()
{
    if (!m_lastFailure)
        return;
    m_lastFailure.reset();
    Q_EMIT failureChanged();
}

} // namespace velmina
