/*
 * Asks a replaceable source for the platform's answer and reads the user's wish from the
 * preferences. The two never mix: a missing service leaves the wish untouched.
 */
#include "services/home_surfaces.h"

#include "config/preferences.h"

namespace velmina {

HomeSurfaces::HomeSurfaces(Preferences *preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("home-surfaces"));
    // No platform service answers on Windows.
    m_source = []() -> QCoro::Task<std::optional<QVariantMap>> { co_return std::nullopt; };
}

QCoro::Task<HomeSurfaces::Status> HomeSurfaces::status()
{
    std::optional<QVariantMap> answer;
    try {
        // A source that throws counts as no answer, so both flags come out false.
        answer = co_await m_source();
    } catch (...) {
        answer.reset();
    }
    if (!answer)
        co_return Status{};
    // The type check keeps QVariant from converting: {"allowed": true, "supported": 1} gives
    // allowed true, supported false.
    const auto holdsTrue = [&](const char *key) {
        const QVariant value = answer->value(QString::fromLatin1(key));
        return value.typeId() == QMetaType::Bool && value.toBool();
    };
    co_return Status{.allowed = holdsTrue("allowed"), .supported = holdsTrue("supported")};
}

QCoro::Task<bool> HomeSurfaces::wanted()
{
    if (!m_preferences)
        co_return true;
    // Loaded on first need, since the flag is read right below.
    if (!m_preferences->isLoaded())
        m_preferences->load();
    co_return m_preferences->getBool(QString::fromLatin1(kWantedKey)).value_or(true);
}

} // namespace velmina
