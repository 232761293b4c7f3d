#pragma once

#include "config/endpoint_list.h"
#include "config/endpoint_transport.h"
#include "utils/clock.h"
#include "utils/shared_task.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class Preferences;

// The origins the service can be reached at and the one in use. The list
// comes from the service as a signed document and is accepted only with a
// valid signature by the key pinned at the first trust; when requests keep
// failing to connect, a health probe moves to the first healthy origin.
// One per process, handed to whoever builds server addresses.
class EndpointManager : public QObject {
    Q_OBJECT
public:
    static constexpr auto kFailureWindow = std::chrono::seconds(30);

    // `defaultOrigin`: the built-in origin (configuredDefaultOrigin() in the
    // app; the test server's origin in tests). `transport`: the HTTP
    // transport in the app. `preferences` may be null (no store: nothing is
    // read or kept).
    EndpointManager(QString defaultOrigin, EndpointTransport &transport, Preferences *preferences,
                    QObject *parent = nullptr);

    // VELMINA_API_ORIGIN from the environment when set, else the build's
    // VELMINA_DEFAULT_ORIGIN.
    static QString configuredDefaultOrigin();

    QString currentApiOrigin() const { return m_active; }
    const QString &defaultOrigin() const { return m_default; }
    const QStringList &origins() const { return m_origins; }
    const std::optional<QString> &pinnedKey() const { return m_pinnedKey; }
    qint64 version() const { return m_version; }

    // Reads the stored list, key, version and active origin, once.
    void load();
    // Fetches the list from the active origin and applies it when it is
    // accepted; every failure is silent.
    QCoro::Task<> refreshList();
    // Accepts and keeps the list the document vouches for. `source`: the
    // origin it was fetched from. Does not change the active origin.
    bool verifyList(const Json &document, const QString &source);
    // Probes the origins in list order and makes the first healthy one
    // active; answers it, or none when none is healthy.
    QCoro::Task<std::optional<QString>> probe();
    // The probe under way, or a new one.
    SharedTask<std::optional<QString>> ensureProbe();
    bool isProbing() const { return m_probe.has_value(); }

    // Told by the REST client: a request failed to connect / got an answer.
    void noteFailure();
    void noteSuccess();
    int failureCount() const { return m_failures; }

Q_SIGNALS:
    void activeOriginChanged(const QString &origin);

private:
    QCoro::Task<std::optional<QString>> probeOnce(quint64 run);
    void store(const QString &key, const Json &value);

    QString m_default;
    EndpointTransport &m_transport;
    Preferences *m_preferences;
    QString m_active;
    QStringList m_origins;
    std::optional<QString> m_pinnedKey;
    qint64 m_version = 0;
    bool m_loaded = false;
    std::optional<SharedTask<std::optional<QString>>> m_probe;
    quint64 m_probeRun = 0;
    int m_failures = 0;
    std::optional<Duration> m_windowStart;
};

} // namespace velmina
