#include "models/gifts.h"

#include "l10n/tr.h"
#include "models/record_json.h"

namespace velmina {

GiftFailure giftFailureFromBody(const Json &body)
{
    if (body.is_object()) {
        const auto error = body.find("error");
        if (error != body.end() && error->is_string())
            return GiftFailure{textForm(*error), optionalText(field(body, "code"))};
    }
    return GiftFailure{l10n::tr(QStringLiteral("Нет связи с сервером. Попробуйте ещё раз")), std::nullopt};
}

} // namespace velmina
