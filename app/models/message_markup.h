#pragma once

// The light markup that senders type into message texts: headings, list
// items, quotes and fenced code line by line, and inline emphasis, spoilers,
// links, mentions, bot commands and story links. This is its one parser; the
// bubbles, the composer and the previews draw or flatten what it gives.
//
// Every function is pure and linear in the length of its input: texts come
// from other people and must not be able to stall the interface.

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

namespace velmina {

enum class MessageMarkupBlockKind { paragraph, heading, quote, unorderedListItem, orderedListItem, code, spacer };

struct MessageMarkupBlock {
    MessageMarkupBlockKind kind = MessageMarkupBlockKind::paragraph;
    // Inline markup is still in it, except for code, whose text is literal.
    QString text{};
    // The number of "#" of a heading; 0 for the other kinds.
    int level = 0;
    // "•" for an unordered item, the typed number and "." for an ordered one.
    std::optional<QString> prefix{};
    // What follows the opening fence of a code block, when not empty.
    std::optional<QString> language{};
};

enum class MessageInlineKind { text, bold, italic, boldItalic, strikethrough, code, spoiler, link, mention, command, story };

struct MessageInlineToken {
    MessageInlineKind kind = MessageInlineKind::text;
    QString text{}; // never empty
    // The URL of a link, the user name (without "@") of a mention, the command
    // (with "/") of a command, the 24-digit id of a story; absent otherwise.
    std::optional<QString> target{};
};

class MessageMarkup {
public:
    // Drops invisible formatting and control characters (line breaks stay),
    // turns tabs into spaces and keeps at most one combining mark per character.
    static QString normalizeText(const QString &text);
    // The blocks of a text, one per non-blank line outside code; blank lines
    // become single spacers, none at the start or the end.
    static QList<MessageMarkupBlock> parseBlocks(const QString &text);
    // The inline tokens of one block's text.
    static QList<MessageInlineToken> tokenizeInline(const QString &text);
    // The text without its markup, for previews, copies and search.
    static QString plainText(const QString &text);
    // Every spoiler replaced by 3 to 12 "▒".
    static QString maskSpoilers(const QString &text);
};

// The block's prefix and a blank (when it has one) and its text without inline
// markup; nothing is trimmed.
QString markupBlockPlainText(const MessageMarkupBlock &block);

// The code of a sticker pack that an https link to the site's root carries in
// "stickerPack"; absent for any other text.
std::optional<QString> stickerPackCodeFromLink(const QString &text);
// A sticker pack's code: a private share token (43 URL-safe Base64
// characters) or "public." and 24 lower-case hexadecimal digits.
bool isStickerPackCode(QStringView code);

} // namespace velmina
