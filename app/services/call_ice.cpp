/*
 * Prepares ICE server lists for a connection and keeps the last fetched ICE configuration.
 * Normalizing is a pure step from one list to another, while the cache holds a single
 * configuration with its key and expiry and lets concurrent loads of one key share a fetch. The
 * two are independent: load returns a configuration as it was fetched, not normalized.
 */
#include "services/call_ice.h"

#include "utils/async.h"
#include "utils/completion.h"

#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <algorithm>

namespace velmina {

Json publicStunServers()
{
    Json servers = Json::array();
    for (const char *url : {"stun:stun.cloudflare.com:3478", "stun:stun.nextcloud.com:3478",
             "stun:stun.sipgate.net:3478", "stun:stun.l.google.com:19302", "stun:stun1.l.google.com:19302"})
        servers.push_back(Json{{"urls", url}});
    return servers;
}

namespace {

// Lower ranks are put first. "turn:host:3478" gives 0, "turn:host:3478?transport=tcp" gives 1, and
// "turn:host:443?transport=tcp" or a "turns:" URL gives 2.
int turnRank(const QString &url)
{
    if (url.startsWith(QLatin1String("turn:")) && !url.contains(QLatin1String("transport=tcp")))
        return 0;
    if (url.startsWith(QLatin1String("turn:")) && url.contains(QLatin1String(":3478")))
        return 1;
    return 2;
}

QString iceUrlScheme(const QString &url)
{
    // "stun:host:3478" has no "//": QUrl reads its scheme all the same.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() ? parsed.scheme().toLower() : QString();
}

QString entryText(const Json &entry, std::string_view key)
{
    const auto found = entry.find(std::string(key));
    if (found == entry.end() || found->is_null())
        return {};
    return textForm(*found);
}

} // namespace

// Splits every entry into one entry per URL, TURN before STUN, with at most three STUN servers. An
// entry with the URLs "turns:a", "stun:b" and "turn:a" becomes three, in the order "turn:a",
// "turns:a", "stun:b". Entries that are not objects and URLs of other schemes are dropped.
Json normalizeIceServers(const Json &input, const Json &defaults)
{
    const bool usesInput = input.is_array() && !input.empty();
    const Json &source = usesInput ? input : defaults;
    std::vector<std::pair<int, Json>> turn;
    Json stun = Json::array();
    QSet<QString> seen;
    if (source.is_array()) {
        for (const Json &element : source) {
            if (!element.is_object())
                continue;
            const auto urlsAt = element.find("urls");
            Json urls = Json::array();
            if (urlsAt != element.end()) {
                if (urlsAt->is_array())
                    urls = *urlsAt;
                else
                    urls.push_back(*urlsAt);
            }
            const QString user = entryText(element, "username");
            const QString credential = entryText(element, "credential");
            for (const Json &url : urls) {
                if (!url.is_string())
                    continue;
                const QString trimmed = toQString(url.get<std::string>()).trimmed();
                const QString scheme = iceUrlScheme(trimmed);
                const bool isTurn = scheme == QLatin1String("turn") || scheme == QLatin1String("turns");
                const bool isStun = scheme == QLatin1String("stun") || scheme == QLatin1String("stuns");
                if (!isTurn && !isStun)
                    continue;
                // A separator that cannot occur in the parts keeps triples apart.
                const QString triple = trimmed + QChar(0) + user + QChar(0) + credential;
                // The same URL with a different username or credential is not a duplicate and
                // stays.
                if (seen.contains(triple))
                    continue;
                seen.insert(triple);
                // The copy carries the credentials and any other fields along; only "urls" is
                // narrowed to a single string.
                Json entry = element;
                entry["urls"] = toStd(trimmed);
                if (isTurn)
                    turn.emplace_back(turnRank(trimmed), std::move(entry));
                else if (stun.size() < 3)
                    stun.push_back(std::move(entry));
            }
        }
    }
    // Stable, so servers of equal rank keep the order in which the source listed them.
    std::stable_sort(turn.begin(), turn.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Json result = Json::array();
    for (auto &[rank, entry] : turn)
        result.push_back(std::move(entry));
    for (Json &entry : stun)
        result.push_back(std::move(entry));
    // Input without a single usable URL gives way to the defaults. The inner call has an empty
    // array as its own defaults, so the recursion ends even when these are unusable too.
    if (result.empty() && usesInput)
        return normalizeIceServers(defaults, Json::array());
    return result;
}

QString turnUrlWithCredentials(const QString &url, const QString &user, const QString &credential)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {};
    return url.left(colon) + QStringLiteral("://") + QString::fromLatin1(QUrl::toPercentEncoding(user))
        + QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(credential)) + QLatin1Char('@')
        + url.mid(colon + 1);
}

CallIceConfigurationCache::CallIceConfigurationCache(Clock &clock)
    : m_clock(clock)
{
}

CallIceConfigurationCache::~CallIceConfigurationCache() = default;

// Answers from the cache, joins a running load of the same key, or starts one. A caller that joins
// gets the first caller's result; its own fallback, isCurrent and fetch go unused.
QCoro::Task<Json> CallIceConfigurationCache::load(QString key, Json fallback, std::function<bool()> isCurrent,
                                                  std::function<QCoro::Task<std::optional<Json>>()> fetch)
{
    constexpr qint64 kReuseMarginMicros = 30'000'000;
    // A configuration with 31 seconds left is reused, one with 29 seconds left is fetched again.
    if (m_cachedKey == key && m_cachedConfig && m_cachedExpiresAtMicros
        && *m_cachedExpiresAtMicros > m_clock.nowMicros() + kReuseMarginMicros)
        co_return copyOf(*m_cachedConfig);
    if (m_inFlight.contains(key)) {
        // The wait keeps the completion's state only, never the completion:
        // a load that fails drops it, and its waiters then unwind as well
        // rather than holding it, and themselves, for ever.
        auto waiting = m_inFlight.value(key)->wait();
        co_return co_await std::move(waiting);
    }
    auto shared = std::make_shared<Completion<Json>>();
    m_inFlight.insert(key, shared);
    std::optional<Json> loaded;
    try {
        auto loading = runLoad(key, std::move(fallback), std::move(isCurrent), std::move(fetch));
        loaded = co_await std::move(loading);
    } catch (...) {
        // Cancelled (the state is closing): the shared load goes with it.
        if (m_inFlight.value(key) == shared)
            m_inFlight.remove(key);
        throw;
    }
    Json result = std::move(*loaded);
    // Leaves the map before it completes, so a load that begins from here on does not join a
    // finished one.
    if (m_inFlight.value(key) == shared)
        m_inFlight.remove(key);
    shared->complete(result);
    co_return result;
}

// Tries the fetched configuration first, then the one cached at the start, then the fallback.
// Failures other than a cancelled wait end in one of the latter two.
QCoro::Task<Json> CallIceConfigurationCache::runLoad(QString key, Json fallback, std::function<bool()> isCurrent,
                                                     std::function<QCoro::Task<std::optional<Json>>()> fetch)
{
    // Noted before the wait: a refresh that fails falls back on the
    // configuration that was cached when it began.
    std::optional<Json> staleConfig;
    std::optional<qint64> staleExpiry;
    if (m_cachedKey == key) {
        staleConfig = m_cachedConfig;
        staleExpiry = m_cachedExpiresAtMicros;
    }
    try {
        auto fetching = fetch();
        const std::optional<Json> result = co_await std::move(fetching);
        // The caller has moved on during the fetch: the result is discarded and the cache stays as
        // it was.
        if (!isCurrent())
            co_return fallback;
        const Json *servers = result && result->is_object() ? readArray(*result, {"iceServers"}) : nullptr;
        if (servers && !servers->empty()) {
            const qint64 now = m_clock.nowMicros();
            const auto parsed = parseIsoDateTime(readText(*result, {"expiresAt"}));
            // A missing or unreadable expiry counts as 60 seconds from now, which the margin in
            // load cuts to just under 30 seconds of reuse.
            const qint64 expiry = parsed ? parsed->micros : now + 60'000'000;
            if (expiry > now) {
                m_cachedKey = key;
                m_cachedConfig = *result;
                m_cachedExpiresAtMicros = expiry;
                co_return *result;
            }
        }
    } catch (const WaitCancelled &) {
        // Must come before the general handler, which would turn a cancellation into an ordinary
        // fallback result.
        throw;
    } catch (...) {
        // A failed fetch falls through to the stale configuration or the fallback.
    }
    // No margin applies here: a configuration with 20 seconds left is too old for load to reuse,
    // yet still serves when the refresh fails.
    if (isCurrent() && staleConfig && staleExpiry && *staleExpiry > m_clock.nowMicros())
        co_return *staleConfig;
    co_return fallback;
}

} // namespace velmina
