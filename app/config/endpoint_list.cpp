/*
 * Turns a signed JSON document into a list of usable origins, or none at the first check that
 * fails. The order matters: the key is matched against the caller's trust, then the signature is
 * verified over the payload text, and only after that is the text parsed and its version and
 * origins read. Nothing is stored here, so pinning the key and remembering the version fall to the
 * caller.
 */
#include "config/endpoint_list.h"

#include "utils/ecdsa_p256.h"

#include <QtCore/QUrl>
#include <cmath>
#include <limits>

namespace velmina {

namespace {

std::optional<QByteArray> fromBase64(const QString &text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// "v": absent or null is 0; a number is cut to an integer; anything else
// makes the list unreadable.
std::optional<qint64> readVersion(const Json &payload)
{
    const Json *v = field(payload, "v");
    if (!v)
        return 0;
    // An unsigned value above the qint64 range is clamped, since a plain conversion could turn it
    // negative and fail the minimum version test.
    if (v->is_number_integer())
        return v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())
            ? std::numeric_limits<qint64>::max()
            : v->get<qint64>();
    if (v->is_number_float()) {
        const double cut = std::trunc(v->get<double>());
        // 2^63 is about 9.223e18, so stopping at 9.2e18 keeps the cast below within range: 2.9
        // becomes 2 and 1e19 becomes the maximum.
        if (cut >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (cut <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(cut);
    }
    return std::nullopt;
}

} // namespace

bool isHttpsOrigin(const QString &origin)
{
    const QUrl url(origin, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

std::optional<EndpointList> readSignedEndpointList(const Json &document, const EndpointTrust &trust)
{
    const QString payloadText = readText(document, {"payload"});
    const QString signatureText = readText(document, {"signature"});
    const QString keyText = readText(document, {"publicKey"});
    if (payloadText.isEmpty() || signatureText.isEmpty() || keyText.isEmpty())
        return std::nullopt;

    if (trust.pinnedKey ? keyText != *trust.pinnedKey : !trust.fromDefaultOrigin)
        return std::nullopt;

    const auto key = fromBase64(keyText);
    const auto signature = fromBase64(signatureText);
    // The signature covers these exact UTF-8 bytes, so the same buffer is verified and then
    // parsed.
    const QByteArray signedBytes = payloadText.toUtf8();
    if (!key || !signature || !verifyEcdsaP256Sha256(*key, *signature, signedBytes))
        return std::nullopt;

    const auto payload = parseJson(signedBytes);
    if (!payload || !payload->is_object())
        return std::nullopt;
    const auto version = readVersion(*payload);
    if (!version || *version < trust.minimumVersion)
        return std::nullopt;

    const Json *api = field(*payload, "api");
    if (api && !api->is_array())
        return std::nullopt;
    EndpointList list{*version, {}, keyText};
    if (api) {
        for (const Json &entry : *api) {
            // An unusable entry is dropped alone. The list fails only when no origin is left,
            // which also covers an absent "api".
            const QString origin = textForm(entry);
            if (isHttpsOrigin(origin))
                list.origins.append(origin);
        }
    }
    if (list.origins.isEmpty())
        return std::nullopt;
    return list;
}

} // namespace velmina
