/*
 * Maps delivery states to their JSON names and back through one shared table, so the two
 * directions cannot drift apart. Reading tries an exact match first and normalises the text only
 * when that fails. Both directions fall back to sent.
 */
#include "models/local_delivery_state.h"

#include "utils/text_rules.h"

#include <array>

namespace velmina {

namespace {

// A new state needs a row here and a larger array size; without the row it would be written as
// "sent" and lost on reading.
constexpr std::array<std::pair<LocalDeliveryState, std::string_view>, 5> kNames{{
    {LocalDeliveryState::queued, "queued"},
    {LocalDeliveryState::sending, "sending"},
    {LocalDeliveryState::sent, "sent"},
    {LocalDeliveryState::read, "read"},
    {LocalDeliveryState::failed, "failed"},
}};

} // namespace

QString deliveryStateName(LocalDeliveryState state)
{
    for (const auto &[value, name] : kNames)
        if (value == state)
            return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    return QStringLiteral("sent");
}

LocalDeliveryState deliveryStateFromJson(const Json *value)
{
    if (!value)
        return LocalDeliveryState::sent;
    if (value->is_string()) {
        // The usual case: an exact lower-case name, no conversion needed.
        const std::string &text = value->get_ref<const std::string &>();
        for (const auto &[state, name] : kNames)
            if (text == name)
                return state;
    }
    // Reached by values that are not strings and by strings without an exact match: " READ "
    // becomes "read" and is found in this second pass.
    const QString text = trimText(textForm(*value)).toLower();
    for (const auto &[state, name] : kNames)
        if (text == QLatin1String(name.data(), static_cast<qsizetype>(name.size())))
            return state;
    return LocalDeliveryState::sent;
}

} // namespace velmina
