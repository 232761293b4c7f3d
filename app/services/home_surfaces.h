#pragma once

// Home-screen chat surfaces: whether the platform offers them (and lets this
// app use them) and whether the user wants them. Windows has no such
// platform service, so its status is never supported; the wish is one flag
// of the preferences, on unless the user turned it off.

#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class Preferences;

class HomeSurfaces : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kWantedKey = "velmina_bubbles_enabled";

    struct Status {
        bool allowed = false;
        bool supported = false;
        friend bool operator==(const Status &, const Status &) = default;
    };
    // The platform's answer: none where the platform has no such service.
    using StatusSource = std::function<QCoro::Task<std::optional<QVariantMap>>()>;

    explicit HomeSurfaces(Preferences *preferences, QObject *parent = nullptr);

    // Each flag is true only when the platform's answer holds true for it.
    QCoro::Task<Status> status();
    // The preference; true when absent or unreadable.
    QCoro::Task<bool> wanted();
    void setStatusSource(StatusSource source) { m_source = std::move(source); }

    // The app came back to the foreground.
    void appResumed() { Q_EMIT resumed(); }

Q_SIGNALS:
    void resumed();

private:
    Preferences *m_preferences;
    StatusSource m_source;
};

} // namespace velmina
