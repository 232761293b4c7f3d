/*
 * Turns Qt Positioning's signals into a reading that a coroutine can await. systemPositionSource
 * wraps Qt's default source in a PositionSource, and each currentPosition call awaits a
 * ReadingAwaiter, which connects to the source, requests one update and resumes with the first
 * answer. Errors and invalid readings leave as PositionError. Without Qt Positioning, or when Qt
 * offers no source, the unavailable source is returned.
 */
#include "platform/position_source_qt.h"

#include "platform/position_source.h"

#ifdef VELMINA_HAVE_QT_POSITIONING

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtPositioning/QGeoPositionInfoSource>

#include <coroutine>
#include <variant>

namespace velmina {

namespace {

constexpr int kReadingTimeoutMs = 30000;

// One answer of the source: a reading, an error, or the source gone.
struct SourceAnswer {
    std::variant<QGeoPositionInfo, QGeoPositionInfoSource::Error> value;
};

// Asks the source once and resumes with its first answer. The resumption is
// queued: whoever awaits may close the page that owns the source, which must
// not happen inside the source's own signal; and a source deleted while
// asked answers "closed" once its owner is gone.
class ReadingAwaiter {
public:
    ReadingAwaiter(QGeoPositionInfoSource &source, int timeoutMs) : m_source(&source), m_timeoutMs(timeoutMs) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        // Stored before the request, because finish copies the handle into the queued resumption.
        m_waiting = waiting;
        QGeoPositionInfoSource *source = m_source;
        m_links[0] = QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, source,
                                      [this](const QGeoPositionInfo &info) { finish(info); });
        m_links[1] = QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, source,
                                      [this](QGeoPositionInfoSource::Error error) { finish(error); });
        m_links[2] = QObject::connect(source, &QObject::destroyed, qApp,
                                      [this] { finish(QGeoPositionInfoSource::ClosedError); });
        // Comes after the three connections, so an answer emitted during this very call is still
        // heard. When the timeout passes without a fix, Qt reports it through errorOccurred.
        source->requestUpdate(m_timeoutMs);
    }

    SourceAnswer await_resume() { return std::move(m_answer); }

private:
    void finish(std::variant<QGeoPositionInfo, QGeoPositionInfoSource::Error> value)
    {
        // The first answer wins: a later signal must neither overwrite it nor resume the coroutine
        // a second time.
        if (m_done)
            return;
        m_done = true;
        for (QMetaObject::Connection &link : m_links)
            QObject::disconnect(link);
        m_answer.value = std::move(value);
        // The handle is captured by value and the timer hangs on qApp, so the resumption does not
        // depend on the source still being alive.
        QTimer::singleShot(0, qApp, [waiting = m_waiting] { waiting.resume(); });
    }

    QPointer<QGeoPositionInfoSource> m_source;
    int m_timeoutMs;
    std::coroutine_handle<> m_waiting;
    QMetaObject::Connection m_links[3];
    // The starting NoError is only a placeholder, since finish sets the value before it queues the
    // resumption.
    SourceAnswer m_answer{QGeoPositionInfoSource::NoError};
    bool m_done = false;
};

class QtPositionSource final : public PositionSource {
public:
    // The source must not be null, as the constructor body already uses it.
    QtPositionSource(std::unique_ptr<QGeoPositionInfoSource> source, int timeoutMs)
        : m_source(std::move(source)), m_timeoutMs(timeoutMs)
    {
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    }

    bool serviceEnabled() const override
    {
        return m_source->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
    }
    // Granted is a fixed answer, not a check. A real refusal shows only in currentPosition, as an
    // error of kind access.
    LocationPermission permission() const override { return LocationPermission::granted; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::granted; }

    QCoro::Task<GeoPosition> currentPosition() override
    {
        // The source may be gone when this resumes, and this object with it, so the code below
        // works only on the local answer and touches no member.
        const SourceAnswer answer = co_await ReadingAwaiter(*m_source, m_timeoutMs);
        if (const auto *error = std::get_if<QGeoPositionInfoSource::Error>(&answer.value)) {
            if (*error == QGeoPositionInfoSource::AccessError)
                throw PositionError(PositionError::Kind::access, "the location service refused access");
            throw PositionError(PositionError::Kind::other, "the location service gave no position");
        }
        const auto &info = std::get<QGeoPositionInfo>(answer.value);
        if (!info.isValid() || !info.coordinate().isValid())
            throw PositionError(PositionError::Kind::other, "the location service gave no valid position");
        GeoPosition position;
        position.latitude = info.coordinate().latitude();
        position.longitude = info.coordinate().longitude();
        // Accuracy is optional in Qt's reading. Without it the field keeps its 0, which then means
        // unknown and not exact.
        if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
            position.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
        co_return position;
    }

private:
    std::unique_ptr<QGeoPositionInfoSource> m_source;
    int m_timeoutMs;
};

} // namespace

std::unique_ptr<PositionSource> qtPositionSource(std::unique_ptr<QGeoPositionInfoSource> source, int timeoutMs)
{
    return std::make_unique<QtPositionSource>(std::move(source), timeoutMs);
}

std::unique_ptr<PositionSource> systemPositionSource()
{
    // Created without a parent, so the unique_ptr is the sole owner. Qt returns null when it has
    // no source to offer.
    std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    if (!source)
        return unavailablePositionSource();
    return qtPositionSource(std::move(source), kReadingTimeoutMs);
}

} // namespace velmina

#else

namespace velmina {

std::unique_ptr<PositionSource> systemPositionSource()
{
    return unavailablePositionSource();
}

} // namespace velmina

#endif
