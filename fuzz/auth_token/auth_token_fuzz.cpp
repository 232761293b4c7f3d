// Feeds arbitrary text to the readers of access tokens (they come from the
// server) and of stored token records. A record that decodes must encode and
// decode back to itself.

#include "models/access_token.h"
#include "storage/auth_token_record.h"

#include <QtCore/QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace velmina;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    if (const auto id = accessTokenUserId(text)) {
        if (id->isEmpty() || !isTokenForUser(text, *id))
            std::abort();
    }

    if (const auto record = AuthTokenRecord::decode(text)) {
        if (AuthTokenRecord::decode(record->encode()) != record)
            std::abort();
    }
    return 0;
}
