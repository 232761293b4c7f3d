#pragma once

// The heads of a bubble's content: the forward strip (where a forwarded
// message comes from, its text up to four lines) and, under it, the reply
// quote (what the message answers). What they say is worked out from the
// message and what the state already holds, through `BubbleHeadSources`,
// once per row build; the layouter measures them and the painter draws
// them. Nothing here asks the server for anything.

#include "models/message.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/bubbles/message_bubble_style.h"
#include "utils/json.h"

#include <QtCore/QRectF>
#include <QtGui/QFont>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace velmina {

class ExpandableQuote;
class PictureSource;

namespace headIcons {
inline VelminaIcon forward() { return iconly(0xE910); }
inline VelminaIcon expand() { return hugeIcon(0xF2E2); }
inline VelminaIcon copy() { return hugeIcon(0xF759); }
inline VelminaIcon report() { return hugeIcon(0xF3CB); }
} // namespace headIcons

// What the heads read of the state, so the rules run without one.
struct BubbleHeadSources {
    // The first message with this id among all the store holds.
    std::function<MessagePtr(const QString &id)> findMessage;
    // The name of a message's "sender" value.
    std::function<QString(const Json &sender)> userNameFromMap;
    // A user's display name, `fallback` when the state knows none.
    std::function<QString(const QString &userId, const QString &fallback)> userDisplayName;
    // The one-line preview of a message map ("Фото", "Набор стикеров" …).
    std::function<QString(const Json &message)> messagePreview;
};

struct ReplyQuoteHead {
    QString repliedId; // where a tap jumps; empty: nowhere
    QString senderName;
    QString text;
    QString thumbnail; // empty: none
    friend bool operator==(const ReplyQuoteHead &, const ReplyQuoteHead &);
};

struct ForwardStripHead {
    QString messageId;
    QString heading;
    QString body; // empty: the strip shows only its heading
    bool isLong = false;
    bool compact = false;
    QString userId;    // the author, for the profile
    QString shownName; // the heading's name: the chat's or the author's
    Json source = Json::object(); // "forwardedSource" as the message carries it
    friend bool operator==(const ForwardStripHead &, const ForwardStripHead &);
};

struct BubbleHeads {
    std::optional<ForwardStripHead> forward;
    std::optional<ReplyQuoteHead> quote;
    bool isEmpty() const { return !forward && !quote; }
    friend bool operator==(const BubbleHeads &, const BubbleHeads &);
};

// The replied message: the map the message carries, else the stored
// message with the id it names; none when neither is at hand.
std::optional<Json> repliedMessageOf(const Message &message, const BubbleHeadSources &sources);

// The quote of a reply, none when the replied message is not at hand.
std::optional<ReplyQuoteHead> replyQuoteHead(const Message &message, const BubbleHeadSources &sources);

// The picture a quote shows for the replied message. A map carried by the
// message came over the wire: only its service address is followed, never a
// local path it names; a stored message lends its own staged file only
// when this client made it.
QString replyQuoteThumbnail(const Json &replied, const BubbleHeadSources &sources);

// A text beginning with "> " lines, a blank line and the rest: the quoted
// part when the replied text holds it, and the rest; else none and the
// whole text.
struct QuoteSplit {
    std::optional<QString> quote;
    QString rest;
};
QuoteSplit quoteReplyText(const QString &text, const QString &replyText);

// The forward strip of a forwarded message; none when it has nothing to name.
std::optional<ForwardStripHead> forwardStripHead(const Message &message, bool compact, const BubbleHeadSources &sources);

// Both heads of a message that is neither a service message nor a call.
BubbleHeads bubbleHeadsOf(const Message &message, bool isSystemOrCall, bool compactForward,
                          const BubbleHeadSources &sources);

// A message id the service issued: 24 hexadecimal characters.
bool isServerMessageId(const QString &id);

// The light palette whose bubbles are #F0F3F7 and #E2EDF7.
bool usesPaleBubblePalette(const VelminaColors &colors);

// The quote's colours. The accent is kept only where it reads on the
// quote's fill: the line needs 3.0, the name 4.5; else the text colour,
// else black on a light fill (luminance above 0.179) or white.
struct ReplyQuoteLook {
    QColor background;
    QColor line;
    QColor name;
    QColor text;
};
ReplyQuoteLook replyQuoteLook(const VelminaColors &colors, bool isMine);
QColor readableQuoteColor(const QColor &preferred, const QColor &fallback, const QColor &background, double minimum);

// The quote's corners inside the bubble's: 6 less (4..12) on the side the
// tail is not, 3 less (4..14) on the other.
BubbleCorners replyQuoteRadii(const BubbleCorners &bubble, bool isMine);

struct ForwardStripLook {
    QColor background;
    QColor accent; // bar, icon, heading, links
    QColor text;
};
ForwardStripLook forwardStripLook(const VelminaColors &colors, bool isMine);

// ---- measured heads, in the content's coordinates

struct ReplyQuoteLayout {
    ReplyQuoteHead head;
    ReplyQuoteLook look;
    BubbleCorners radii;
    QRectF rect; // the surface
    QRectF line;
    QRectF thumbnail;
    QRectF name;
    QPointF textOrigin;
    QFont nameFont;
    std::shared_ptr<ExpandableQuote> text;
};

struct ForwardStripLayout {
    ForwardStripHead head;
    ForwardStripLook look;
    QRectF rect;
    QRectF bar;
    QRectF headingRow; // opens the source
    QRectF icon;
    QRectF heading;
    QRectF expand; // opens the text; empty without a body
    QRectF body;
    QRectF more; // "Показать полностью" under a long body
    QFont headingFont;
    QFont bodyFont;
    QFont moreFont;
    QString bodyShown; // the four lines, the last cut with an ellipsis
};

struct BubbleHeadsLayout {
    std::optional<ForwardStripLayout> forward;
    std::optional<ReplyQuoteLayout> quote;
    double height = 0;
    double naturalWidth = 0;
    // Every rect moved by the offset.
    void translate(QPointF by);
    // Stretches the heads to the content's width.
    void stretchTo(double width);
};

// Heads laid out in `width`, the quote folded or not.
BubbleHeadsLayout layoutBubbleHeads(const BubbleHeads &heads, const VelminaColors &colors, bool isMine,
                                    const BubbleCorners &bubbleRadius, double width, const QFont &font,
                                    double scale, bool quoteUnfolded);
void paintBubbleHeads(QPainter &painter, const BubbleHeadsLayout &heads, PictureSource *pictures);

// The body as four lines at most, the last ending in an ellipsis when
// more follows.
QString clampToLines(const QString &text, const QFont &font, double width, int lines);

} // namespace velmina
