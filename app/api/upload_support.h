#pragma once

// What the uploads share beside the client: the speed meter, the pause
// control of a chunked upload, the resume records that map a file to the
// server session last used for it, the request retry of the chunked
// upload, and the size, speed and time-left texts.

#include "api/http_transport.h"
#include "utils/cancel_token.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class Preferences;

// Bytes per second over the samples of the last 8 s (at least two kept).
class UploadSpeed {
public:
    explicit UploadSpeed(const Clock &clock) : m_clock(clock) {}
    void add(qint64 bytesSent);
    double bytesPerSecond() const;
    void reset() { m_samples.clear(); }

private:
    const Clock &m_clock;
    std::vector<std::pair<std::int64_t, qint64>> m_samples; // (monotonic µs, bytes)
};

// Pauses a chunked upload between (and inside) chunk requests: a pause
// cancels the request in flight, which is sent again from its first byte
// after the resume.
class UploadPause : public QObject {
    Q_OBJECT
public:
    bool isPaused() const { return m_paused; }
    void pause();
    void resume();
    // Runs `attempt` with a token of its own; an attempt that a pause ended
    // runs again after the resume. The caller's cancel ends the wait at once
    // and answers a cancellation.
    QCoro::Task<HttpResult> run(CancelTokenPtr callerToken, std::function<QCoro::Task<HttpResult>(CancelTokenPtr)> attempt);

Q_SIGNALS:
    void changed();
    // Resumed, or the caller's token cancelled while paused.
    void wake();

private:
    bool m_paused = false;
    CancelTokenPtr m_attemptToken;
};

// Which upload id a file was last sent under, kept 24 h in the preferences
// ("velmina.upload.resume.v2." + hash of the file's identity).
class UploadResumeStore {
public:
    static inline const QString kPrefix = QStringLiteral("velmina.upload.resume.v2.");
    static constexpr std::int64_t kLifeMillis = 86'400'000;
    static constexpr int kMaxRecords = 64;

    UploadResumeStore(Preferences &preferences, const Clock &clock) : m_preferences(preferences), m_clock(clock) {}
    std::optional<QString> load(const QString &key);
    void save(const QString &key, const QString &uploadId);
    void remove(const QString &key);

private:
    Preferences &m_preferences;
    const Clock &m_clock;
};

// The key of a file's resume record.
QString uploadResumeKey(const QString &apiBase, const QString &accountId, const QString &filePath,
                        const QString &fileName, qint64 sizeBytes, qint64 modifiedMillis);
// The "id" (else "sub") claim of an access token; none when it does not decode.
std::optional<QString> uploadAccountId(const QString &accessToken);

// Sends a request up to 5 times; a retryable failure (time-outs, connection
// errors, 408, 429, 5xx) is tried again after 400 ms, 1 s, 2.2 s, 4.5 s.
QCoro::Task<HttpResult> retryUploadRequest(Clock &clock, std::function<QCoro::Task<HttpResult>()> request);

// "512 Б", "1.5 КБ", "5.0 МБ", "1.0 ГБ".
QString fileSizeText(qint64 bytes);
// "2 КБ/с", "2,5 МБ/с", "150 МБ/с"; empty under 1 B/s.
QString uploadSpeedText(double bytesPerSecond);
// "осталось несколько секунд", "осталось 45 с" …; empty for no time.
QString uploadEtaText(double seconds);

} // namespace velmina
