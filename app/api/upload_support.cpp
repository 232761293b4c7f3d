/*
 * Measures upload speed, holds and repeats chunk requests around a pause, stores which server
 * upload a file belongs to, retries failed requests and words sizes, speeds and times for display.
 * Pausing and sending meet in one shared token: the sending coroutine publishes it for each
 * attempt, and a pause cancels through it. Resume records live in the preferences under a hashed
 * key; reading one also removes it when it is no longer usable, and saving relies on that to clear
 * out old ones. The remaining functions keep no state between calls.
 */
#include "api/upload_support.h"

#include "api/velmina_api.h"
#include "config/preferences.h"
#include "l10n/tr.h"
#include "utils/json.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QStringList>
#include <array>
#include <cmath>

#include <qcoro/qcorosignal.h>

namespace velmina {

// ---- speed ----------------------------------------------------------------------

void UploadSpeed::add(qint64 bytesSent)
{
    // Monotonic time, in microseconds, so a change of the system clock cannot bend the measured
    // speed.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(m_clock.monotonic()).count();
    // A smaller count than the last: a new transfer started.
    if (!m_samples.empty() && bytesSent < m_samples.back().second)
        m_samples.clear();
    m_samples.emplace_back(now, bytesSent);
    // Drops samples older than 8 s but leaves two, so a transfer that reports rarely still has a
    // span to measure.
    while (m_samples.size() > 2 && now - m_samples.front().first > 8'000'000)
        m_samples.erase(m_samples.begin());
}

double UploadSpeed::bytesPerSecond() const
{
    if (m_samples.size() < 2)
        return 0;
    // The integer division cuts the span to whole milliseconds before it becomes seconds. Samples
    // (0, 0) and (2'000'000, 3'000'000) give 2.0 s and 1'500'000 bytes per second.
    const double seconds = static_cast<double>((m_samples.back().first - m_samples.front().first) / 1000) / 1000.0;
    // Too short a span gives wild figures; this also keeps a zero span out of the division below.
    if (seconds < 0.4)
        return 0;
    return static_cast<double>(m_samples.back().second - m_samples.front().second) / seconds;
}

// ---- pause --------------------------------------------------------------------

void UploadPause::pause()
{
    if (m_paused)
        return;
    // Set before the cancel, because run() reads the flag once the attempt ends to tell a pause
    // from a real failure.
    m_paused = true;
    // The local copy keeps the token alive during cancel(), even if run() resets the member
    // meanwhile.
    if (const CancelTokenPtr attempt = m_attemptToken)
        attempt->cancel();
    Q_EMIT changed();
}

void UploadPause::resume()
{
    if (!m_paused)
        return;
    // Cleared before wake, since the coroutine woken by it checks the flag again and would
    // otherwise go back to waiting.
    m_paused = false;
    Q_EMIT wake();
    Q_EMIT changed();
}

QCoro::Task<HttpResult> UploadPause::run(CancelTokenPtr callerToken,
                                         std::function<QCoro::Task<HttpResult>(CancelTokenPtr)> attempt)
{
    const HttpError cancelled{HttpErrorKind::Cancel, QStringLiteral("Request cancelled"), std::nullopt};
    for (;;) {
        // The caller's token may be null, hence the check for it before each use.
        if (m_paused && !(callerToken && callerToken->isCancelled())) {
            QMetaObject::Connection wakeOnCancel;
            // The caller's cancel raises the same signal as a resume, so one wait covers both.
            if (callerToken)
                wakeOnCancel = QObject::connect(callerToken.get(), &CancelToken::cancelled, this, &UploadPause::wake);
            // A wake does not tell its cause, and a new pause may have come since, so both
            // conditions are read again.
            while (m_paused && !(callerToken && callerToken->isCancelled())) {
                auto woken = qCoro(this, &UploadPause::wake);
                co_await std::move(woken);
            }
            QObject::disconnect(wakeOnCancel);
        }
        if (callerToken && callerToken->isCancelled())
            co_return cancelled;
        // A fresh token for each attempt: a pause cancels only this one, and the caller's token
        // stays usable for the repeat.
        auto token = std::make_shared<CancelToken>();
        m_attemptToken = token;
        QMetaObject::Connection forward;
        if (callerToken)
            forward = QObject::connect(callerToken.get(), &CancelToken::cancelled, token.get(), &CancelToken::cancel);
        QCoro::Task<HttpResult> run = attempt(token);
        HttpResult result = co_await std::move(run);
        QObject::disconnect(forward);
        // Cleared only while it is still this attempt's token, so a newer one is not lost.
        if (m_attemptToken == token)
            m_attemptToken.reset();
        // A pause cut the attempt: it goes again once resumed.
        if (!result.isResponse() && m_paused && !(callerToken && callerToken->isCancelled()))
            continue;
        // A response is returned even if a pause came while it was arriving, so a finished request
        // is not sent twice.
        co_return result;
    }
}

// ---- resume records -------------------------------------------------------------

std::optional<QString> UploadResumeStore::load(const QString &key)
{
    const std::optional<Json> stored = m_preferences.value(key);
    std::optional<Json> record;
    if (stored && stored->is_string())
        record = parseJson(QByteArray::fromStdString(stored->get<std::string>()));
    if (record && record->is_object()) {
        const Json *at = field(*record, "at");
        const Json *id = field(*record, "id");
        if (at && at->is_number_integer() && at->get<std::int64_t>() > m_clock.nowMillis() - kLifeMillis && id &&
            id->is_string())
            return QString::fromStdString(id->get<std::string>());
    }
    // Reached for a missing, malformed or expired record alike; one exactly 24 h old counts as
    // expired.
    m_preferences.remove(key);
    return std::nullopt;
}

void UploadResumeStore::save(const QString &key, const QString &uploadId)
{
    int kept = 0;
    bool present = false;
    // A list of its own, so load() may remove records during the loop.
    const QStringList keys = m_preferences.keys();
    for (const QString &other : keys) {
        if (!other.startsWith(kPrefix))
            continue;
        if (other == key) {
            present = true;
            ++kept;
            continue;
        }
        // Called for its side effect too: expired records disappear here and do not count towards
        // the limit.
        if (load(other))
            ++kept;
    }
    // With 64 live records a new file is not remembered, while a file already present still gets
    // its record refreshed.
    if (kept >= kMaxRecords && !present)
        return;
    const Json record{{"id", uploadId.toStdString()}, {"at", m_clock.nowMillis()}};
    m_preferences.setString(key, QString::fromStdString(record.dump()));
}

void UploadResumeStore::remove(const QString &key)
{
    m_preferences.remove(key);
}

QString uploadResumeKey(const QString &apiBase, const QString &accountId, const QString &filePath,
                        const QString &fileName, qint64 sizeBytes, qint64 modifiedMillis)
{
    // The JSON list keeps field borders distinct: "ab", "c" and "a", "bc" give different texts. A
    // changed size or modification time gives another key, so an edited file does not pick up the
    // old upload.
    const Json identity = Json::array({apiBase.toStdString(), accountId.toStdString(), filePath.toStdString(),
                                       fileName.toStdString(), sizeBytes, modifiedMillis});
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(identity.dump()), QCryptographicHash::Sha256);
    return UploadResumeStore::kPrefix + QString::fromLatin1(digest.toHex());
}

std::optional<QString> uploadAccountId(const QString &accessToken)
{
    const QStringList parts = accessToken.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return std::nullopt;
    QByteArray encoded = parts[1].toLatin1();
    // Token parts come without padding; 6 characters, for example, get two '=' to reach 8.
    while (encoded.size() % 4 != 0)
        encoded.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const std::optional<Json> payload = parseJson(*decoded);
    if (!payload || !payload->is_object())
        return std::nullopt;
    // "id" wins over "sub"; a claim that is empty or not a text is passed over.
    for (const char *claim : {"id", "sub"}) {
        const Json *value = field(*payload, claim);
        if (value && value->is_string() && !value->get<std::string>().empty())
            return QString::fromStdString(value->get<std::string>());
    }
    return std::nullopt;
}

// ---- retries --------------------------------------------------------------------

QCoro::Task<HttpResult> retryUploadRequest(Clock &clock, std::function<QCoro::Task<HttpResult>()> request)
{
    static constexpr std::array<Duration, 4> kWaits{std::chrono::milliseconds(400), std::chrono::milliseconds(1000),
                                                   std::chrono::milliseconds(2200), std::chrono::milliseconds(4500)};
    for (int call = 1;; ++call) {
        QCoro::Task<HttpResult> send = request();
        HttpResult result = co_await std::move(send);
        // The fifth call always returns here, so the wait index below stays within 0 to 3.
        if (result.isResponse() || call >= 5 || !isRetryableRequestError(result.error()))
            co_return result;
        QCoro::Task<> wait = clock.sleep(kWaits[static_cast<size_t>(call - 1)]);
        co_await std::move(wait);
    }
}

// ---- texts ----------------------------------------------------------------------

QString fileSizeText(qint64 bytes)
{
    const auto oneDecimal = [](double value) { return QString::number(value, 'f', 1); };
    if (bytes < 1024)
        return l10n::trFormat(QStringLiteral("{0} Б"), {bytes});
    if (bytes < 1'048'576)
        return l10n::trFormat(QStringLiteral("{0} КБ"), {oneDecimal(static_cast<double>(bytes) / 1024.0)});
    if (bytes >= 1'073'741'824)
        return l10n::trFormat(QStringLiteral("{0} ГБ"), {oneDecimal(static_cast<double>(bytes) / 1'073'741'824.0)});
    return l10n::trFormat(QStringLiteral("{0} МБ"), {oneDecimal(static_cast<double>(bytes) / 1'048'576.0)});
}

QString uploadSpeedText(double speed)
{
    if (!std::isfinite(speed) || speed < 1)
        return {};
    // Rounded up, so a slow transfer never shows zero: 1500 bytes per second reads as 2.
    if (speed < 1'048'576)
        return l10n::trFormat(QStringLiteral("{0} КБ/с"), {static_cast<qint64>(std::ceil(speed / 1024.0))});
    const double megabytes = speed / 1'048'576.0;
    if (megabytes >= 100)
        return l10n::trFormat(QStringLiteral("{0} МБ/с"), {static_cast<qint64>(std::llround(megabytes))});
    return l10n::trFormat(QStringLiteral("{0} МБ/с"),
                          {l10n::decimalText(megabytes, 1)});
}

QString uploadEtaText(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return {};
    if (seconds < 10)
        return l10n::tr(QStringLiteral("осталось несколько секунд"));
    // Rounded up to steps of five to keep the text from flickering: 41 s shows as 45.
    if (seconds < 60)
        return l10n::trFormat(QStringLiteral("осталось {0} с"), {static_cast<qint64>(std::ceil(seconds / 5.0)) * 5});
    // Whole minutes, rounded up before the split into hours: 3601 s becomes 61 minutes, shown as 1
    // h 1 min.
    const auto minutes = static_cast<qint64>(std::ceil(seconds / 60.0));
    if (minutes < 60)
        return l10n::trFormat(QStringLiteral("осталось {0} мин"), {minutes});
    return l10n::trFormat(QStringLiteral("осталось {0} ч {1} мин"), {minutes / 60, minutes % 60});
}

} // namespace velmina
