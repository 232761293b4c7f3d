// Message texts come from other people: no text may crash the markup
// parser, stall it, or break the shape of what it gives.

#include "models/message_markup.h"

#include <QtCore/QString>
#include <cstdint>
#include <cstdlib>

using namespace velmina;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool hasHint(const QString &text)
{
    for (QChar c : text)
        if (QStringView(u"*_~`#>|[").contains(c))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the rest is read: UTF-8 text, or raw UTF-16
    // units (lone surrogates included).
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const qsizetype length = static_cast<qsizetype>(size - 1);
    const QString text = (data[0] & 1) ? QString(reinterpret_cast<const QChar *>(bytes), length / 2)
                                       : QString::fromUtf8(bytes, length);

    const QString normalized = MessageMarkup::normalizeText(text);
    check(normalized.size() <= text.size());
    check(MessageMarkup::normalizeText(normalized) == normalized);

    const auto blocks = MessageMarkup::parseBlocks(text);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const MessageMarkupBlock &block = blocks[i];
        if (block.kind == MessageMarkupBlockKind::spacer)
            check(i > 0 && i + 1 < blocks.size() && blocks[i - 1].kind != MessageMarkupBlockKind::spacer);
        if (block.kind == MessageMarkupBlockKind::heading)
            check(block.level >= 1 && block.level <= 6);
        const auto tokens = MessageMarkup::tokenizeInline(block.text);
        for (qsizetype t = 0; t < tokens.size(); ++t) {
            check(!tokens[t].text.isEmpty());
            check(t == 0 || tokens[t].kind != MessageInlineKind::text || tokens[t - 1].kind != MessageInlineKind::text);
            if (tokens[t].kind == MessageInlineKind::story)
                check(tokens[t].target && tokens[t].target->size() == 24);
        }
        markupBlockPlainText(block);
    }
    // Tokenising a whole text (not one block) must hold up too.
    MessageMarkup::tokenizeInline(text);

    const QString plain = MessageMarkup::plainText(text);
    if (!hasHint(text))
        check(plain == text);
    const QString masked = MessageMarkup::maskSpoilers(text);
    if (!text.contains(QLatin1String("||")))
        check(masked == text);
    stickerPackCodeFromLink(text);
    return 0;
}
