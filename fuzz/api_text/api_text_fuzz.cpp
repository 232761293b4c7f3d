// Texts the server or a user sends that the client reads: access tokens,
// HTML-escaped names, server error texts, media paths and typed links.

#include "models/access_token.h"
#include "utils/html_entities.h"
#include "config/media_urls.h"
#include "utils/presentable_error_text.h"

#include <cstdint>

using namespace velmina;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString origin = QStringLiteral("https://api.example.test");
    (void)accessTokenUserId(text);
    (void)isTokenForUser(text, QStringLiteral("u1"));
    (void)decodeHtmlEntities(text);
    (void)isPresentableErrorText(text);
    (void)absoluteMediaUrl(origin, text);
    (void)resolveLinkUri(origin, text);
    (void)siteUri(text, QueryItems{{text, text}});
    return 0;
}
