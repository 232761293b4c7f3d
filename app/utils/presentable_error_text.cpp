#include "utils/presentable_error_text.h"

#include <QtCore/QRegularExpression>

namespace velmina {

namespace {

constexpr qsizetype kMaxPresentableChars = 240;

} // namespace

bool isPresentableErrorText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxPresentableChars || trimmed.contains(QLatin1Char('\n')))
        return false;
    // The HTTP layer's own type names stand for "an error object was turned
    // into text" just as the generic words do; so does a browser vendor's
    // domain, which only a proxy's or a captive portal's page brings.
    static const QRegularExpression technical(
        QStringLiteral("httperror|httprequest|httpresponse|qnetworkreply|qnetworkrequest"
                       "|https?://|socketexception|stack\\s*trace|mongo(server)?error|\\bexception\\b"
                       "|status\\s*code|<!doctype|<html|google\\.com"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return !technical.match(trimmed).hasMatch();
}

} // namespace velmina
