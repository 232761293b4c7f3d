#include "storage/message_warm_cache.h"

#include "storage/secure_file_store.h"
#include "utils/aes_gcm.h"
#include "utils/async.h"

#include "utils/worker.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include <qcoro/qcorofuture.h>
#include <openssl/crypto.h>

namespace velmina {

namespace {

const QString kNamePrefix = QStringLiteral("message-cache-v2:");

QString writeKey(const QString &userId, const QString &chatId)
{
    const auto encode = [](const QString &id) {
        return QString::fromLatin1(
            id.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return encode(userId) + QLatin1Char('/') + encode(chatId);
}

std::optional<DateTimeUs> createdAtOf(const Json &message)
{
    if (!message.is_object())
        return std::nullopt;
    const Json *value = field(message, "createdAt");
    return value ? parseIsoDateTime(textForm(*value)) : std::nullopt;
}

// Worker side of a write: the prepared list as UTF-8 JSON in a fresh buffer.
QByteArray encodePayload(MessageWarmCache::Messages messages)
{
    Json list = Json::array();
    for (Json &message : MessageWarmCache::prepare(std::move(messages)))
        list.push_back(std::move(message));
    std::string text = dumpJson(list);
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    OPENSSL_cleanse(text.data(), text.size());
    return bytes;
}

// Worker side of a read: the objects of a JSON array, prepared; empty for
// anything else.
MessageWarmCache::Messages decodePayload(QByteArray bytes)
{
    WipeOnExit wipeBytes{&bytes};
    const auto json = parseJson(bytes);
    if (!json || !json->is_array())
        return {};
    MessageWarmCache::Messages messages;
    for (const Json &element : *json) {
        if (element.is_object())
            messages.push_back(element);
    }
    return MessageWarmCache::prepare(std::move(messages));
}

} // namespace

MessageWarmCache::MessageWarmCache(SecureStorageInterface &keys, QString cacheDir, Clock &clock)
    : m_clock(clock)
    , m_store(std::make_shared<SecureFileStore>(keys, std::move(cacheDir)))
{
}

MessageWarmCache::~MessageWarmCache()
{
    dispose();
    // A write on its worker thread outlives this cache, and the key store
    // it was given may be destroyed right after.
    m_store->close();
}

MessageWarmCache::Messages MessageWarmCache::prepare(Messages messages)
{
    std::vector<std::pair<std::optional<DateTimeUs>, Json>> dated;
    dated.reserve(messages.size());
    for (Json &message : messages) {
        auto at = createdAtOf(message);
        dated.emplace_back(at, std::move(message));
    }
    // Undated messages compare equal to each other and before every dated one.
    std::stable_sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) {
        if (!a.first || !b.first)
            return !a.first && b.first;
        return *a.first < *b.first;
    });
    const std::size_t skip = dated.size() > kMaxMessages ? dated.size() - kMaxMessages : 0;
    Messages result;
    result.reserve(dated.size() - skip);
    for (std::size_t i = skip; i < dated.size(); ++i)
        result.push_back(std::move(dated[i].second));
    return result;
}

void MessageWarmCache::scheduleWrite(const QString &userId, const QString &chatId, Messages messages)
{
    if (m_closed || userId.isEmpty() || chatId.isEmpty())
        return;
    auto prepared = std::make_shared<Messages>(prepare(std::move(messages)));
    const QString key = writeKey(userId, chatId);
    // Replacing the entry cancels the earlier timer of the chat.
    m_pending[key] = m_clock.singleShot(kWriteDelay, [this, key, userId, chatId, prepared] {
        m_pending.erase(key);
        if (m_closed)
            return;
        spawnDetached(writeEntry(m_store, userId, chatId, std::move(*prepared)));
    });
}

QCoro::Task<> MessageWarmCache::writeEntry(std::shared_ptr<SecureFileStore> store, QString userId, QString chatId,
                                           Messages messages)
{
    if (userId.isEmpty() || chatId.isEmpty())
        co_return;
    auto encode = [messages = std::move(messages)]() mutable { return encodePayload(std::move(messages)); };
    QByteArray buffer = co_await runOnWorker<QByteArray>(std::move(encode));
    WipeOnExit wipeBuffer{&buffer};
    co_await store->write(userId, kNamePrefix + chatId, buffer);
}

QCoro::Task<MessageWarmCache::Messages> MessageWarmCache::read(QString userId, QString chatId)
{
    // The store lives on in this read even if the cache is dropped meanwhile.
    std::shared_ptr<SecureFileStore> store = m_store;
    try {
        std::optional<QByteArray> bytes = co_await store->read(userId, kNamePrefix + chatId);
        if (!bytes)
            co_return Messages();
        auto decode = [copy = deepCopy(*bytes)]() mutable { return decodePayload(std::move(copy)); };
        wipe(*bytes);
        co_return co_await runOnWorker<Messages>(std::move(decode));
    } catch (...) {
        // Whatever went wrong, the chat simply loads from the server.
        co_return Messages();
    }
}

void MessageWarmCache::dispose()
{
    m_closed = true;
    m_pending.clear();
}

} // namespace velmina
