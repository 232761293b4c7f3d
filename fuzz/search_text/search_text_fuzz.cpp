// Search queries, message maps, names with character references and
// assistant transcripts all come from outside: none may crash or stall the
// text utilities, and decoding must give plain text of bounded size.

#include "models/message_text_presentation.h"
#include "models/search_text.h"
#include "utils/html_entities.h"

#include <cstdint>
#include <cstdlib>

using namespace velmina;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const QString text = QString::fromUtf8(bytes, static_cast<qsizetype>(size));

    const QStringList tokens = SearchText::tokens(text);
    check(tokens.size() <= 2);
    check(SearchText::swapKeyboardLayout(text).size() == text.size());

    const QString decoded = decodeHtmlEntities(text);
    check(decoded.size() <= text.size());
    if (!text.contains(u'&'))
        check(decoded == text);

    for (const MessageInlineToken &link : messageLinkTokens(text))
        linkMatchesDomain(link, QStringLiteral("example.com"));

    const AiParsedContent content = AiMessageParser::parse(text);
    for (const AiAction &action : content.actions)
        check(action.kind.startsWith(QLatin1String("action_")));

    if (const auto json = parseJson(std::string_view(bytes, size)); json && json->is_object()) {
        messageSearchText(*json);
        isPinSystemMessage(*json);
        messageReadByPeer(*json, QStringLiteral("me"));
    }
    return 0;
}
