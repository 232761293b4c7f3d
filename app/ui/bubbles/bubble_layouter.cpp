// The bubbles' layout: a row's parts placed for its width (the meta row,
// the sender, the reply and forward heads, the text, media, cards, the
// keyboard, reactions and the transcript), the date rows, the hit targets'
// names and a row's own state. How a laid-out row is painted is
// bubble_painter.cpp; the lengths both read are bubble_metrics.h. The one
// long function, `layout`, walks a bubble's parts top to bottom, each
// placing itself under the last, which is why it stays whole.

#include "ui/bubbles/bubble_layouter.h"

#include "ui/bubbles/bubble_metrics.h"

#include "ui/bubbles/group_call_invite.h"
#include "ui/bubbles/assistant_answer_rules.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "ui/bubbles/bubble_media.h"
#include "ui/bubbles/expandable_quote.h"
#include "ui/bubbles/link_card_store.h"
#include "ui/bubbles/sticker_pack_card_store.h"
#include "ui/widgets/account_status_badge.h"
#include "ui/widgets/picture_source.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <cmath>

namespace velmina {

namespace {

using namespace bubble_metrics;

// Pixel sizes are whole numbers in QFont, so this value is multiplied by the text scale and
// rounded: 10.75 gives 11 px at scale 1 and 13 px at scale 1.25 (13.44).
constexpr double kMetaFontPx = 10.75;
constexpr double kSenderFontPx = 12;
// Stands between two neighbouring sections of an answer, and between a text and the translation
// under it. It is not put above the first section.
constexpr double kSectionGap = 8;
// Used both as the button's square and as a floor for the row's height when the button stands
// beside the bubble, so a low picture still leaves room for it.
constexpr double kMediaActionSide = 44;
constexpr double kCapsuleInset = 6;
// Between a voice player and the transcript under it.
constexpr double kTranscriptGap = 6;
// The edited icon takes this plus 3 after it. That sum of 14 appears in measure(), deliveryRect()
// and paint(), which have to agree or the failed mark's hit area drifts off its picture.
constexpr double kEditedIcon = 11;
constexpr double kStatusBox = 14;
constexpr double kViewsIcon = 14;
constexpr double kKeyboardTop = 3;
// An upper limit: the card narrows to the text's room when the bubble has less. Its height does
// not change with the width or with the text scale.
constexpr double kLinkCardWidth = 244;
constexpr double kLinkCardHeight = 54; // 40 and 7 inside above and below
constexpr double kLinkCardPadTop = 7;
constexpr double kLinkCardPadBottom = 2;
constexpr double kKeyboardGap = 4;
constexpr double kKeyboardPadY = 9;
constexpr double kKeyboardFontPx = 14;
constexpr double kPackCardWidth = 260;
constexpr double kViewerFace = 16;
// Less than a face's 16, so neighbouring faces overlap by 5.5. Three faces span 2 * 10.5 + 16 =
// 37.
constexpr double kViewerStep = 10.5;
constexpr double kViewerGap = 6;
// A reply's or forward's bubble is padded 5 so its heads sit close to the
// edge; its text takes 5 more, keeping a plain text's 10.
constexpr double kHeadedTextInset = 5;
constexpr double kPackSticker = 64;
// Height the row gains below the bubble for hanging reactions. It is added to the row and not to
// the bubble, so the bubble's own rectangle stays the size of its content.
constexpr double kReactionSlot = 27;
constexpr double kReactionSlotChannel = 34;

// The bot's inline keyboard under the bubble: its rows of buttons sharing
// the row's width equally, as wide as the bubble or the labels need (at
// most the bubble's maximum), at the sender's edge, 3 below the bubble.
void layoutKeyboard(BubbleRowLayout &out, bool isMine, double maxWidth, const BubbleLayoutOptions &options,
                    double scale, double below)
{
    // Needs the bubble's final rectangle in row coordinates and the row's height before the
    // keyboard, so layout() calls it after the other parts are placed. It changes no earlier part:
    // it fills the keyboard's font and buttons and adds to the height.
    const BubbleFacts &f = out.facts;
    out.keyboardFont = options.font;
    out.keyboardFont.setPixelSize(static_cast<int>(std::lround(kKeyboardFontPx * scale)));
    out.keyboardFont.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(out.keyboardFont);
    std::vector<std::vector<KeyboardButtonLayout>> rows;
    double natural = 0;
    for (const Json &row : f.inlineKeyboardRows) {
        // Entries of an unexpected shape are skipped instead of ending the walk, so one malformed
        // row or button does not take the rest of the keyboard with it.
        if (!row.is_array())
            continue;
        std::vector<KeyboardButtonLayout> keys;
        double width = 0;
        for (const Json &button : row) {
            if (!button.is_object())
                continue;
            // Row and column are counted over the kept entries, not the raw ones. In a row of
            // object, null, object the buttons get columns 0 and 1. These two numbers become the
            // "keyboard:row:column" target, so code that resolves a press has to look the button
            // up in the laid-out keyboard, not in the raw JSON by position.
            KeyboardButtonLayout key{static_cast<int>(rows.size()), static_cast<int>(keys.size()),
                                     readText(button, {"text"}), button, {}};
            width += std::ceil(metrics.horizontalAdvance(key.label)) + 2 * kKeyboardPadX;
            keys.push_back(std::move(key));
        }
        if (keys.empty())
            continue;
        // The widest row decides the keyboard's natural width: its labels with their padding plus
        // one gap fewer than it has buttons. The empty case was left above, so the unsigned size()
        // - 1 cannot wrap around.
        natural = std::max(natural, width + (keys.size() - 1) * kKeyboardGap);
        rows.push_back(std::move(keys));
    }
    if (rows.empty())
        return;
    // With a limit of 300, a bubble of 180 and a natural width of 220 the keyboard is 220 wide; a
    // natural width of 400 is cut to 300, and one of 120 grows to the bubble's 180.
    const double width = std::min(std::max(maxWidth, 1.0), std::max(out.bubble.width(), natural));
    // A keyboard wider than the bubble grows away from the sender's edge: leftwards from the right
    // edge for an own trailing message, rightwards otherwise.
    const double left = isMine && f.isTrailing ? out.bubble.right() - width : out.bubble.left();
    const double height = std::ceil(metrics.height()) + 2 * kKeyboardPadY;
    // Under the reactions when they hang under the bubble.
    const double start = out.bubble.bottom() + below;
    double y = start + kKeyboardTop;
    for (std::vector<KeyboardButtonLayout> &keys : rows) {
        // Gaps come off before the division, so the buttons end exactly at the keyboard's edge.
        // For 220 and three buttons: (220 - 2 * 4) / 3, about 70.7 each.
        const double each = (width - (keys.size() - 1) * kKeyboardGap) / keys.size();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            keys[i].rect = QRectF(left + i * (each + kKeyboardGap), y, each, height);
            // The nested rows are flattened here; the buttons keep their row and column from the
            // first pass. The label and JSON are moved out, so the local rows are of no use after
            // this loop.
            out.keyboard.push_back(std::move(keys[i]));
        }
        y += height + kKeyboardGap;
    }
    // The loop leaves one gap too many after the last row, which is taken off again. Two rows of
    // 35 add 3 + 35 + 4 + 35 = 77. The distance in `below` is left out because the row's height
    // already holds the reactions' slot.
    out.height += y - kKeyboardGap - start;
}

// Lays the card out from its own origin, top to bottom, with y as the running edge: title,
// previews, status line, retry button, main button. The caller uses the rectangle's right and
// bottom as content size and moves the parts into the row later, so a new rectangle here also
// needs adding to that move.
StickerPackCardLayout layoutStickerPackCard(const QString &code, const BubbleLayoutOptions &options, double width,
                                            double scale)
{
    using Status = StickerPackCardLayout::Status;
    StickerPackCardLayout card;
    card.code = code;
    // The card is drawn from whatever the store holds right now. With no store, or no entry for
    // the code yet, the status and serial stay at the struct's defaults.
    const StickerPackCardStore::Entry *entry = options.stickerPacks ? options.stickerPacks->entry(code) : nullptr;
    if (entry) {
        card.serial = entry->serial;
        card.status = entry->status == StickerPackCardStore::Status::loaded   ? Status::loaded
                    : entry->status == StickerPackCardStore::Status::failed ? Status::failed
                                                                            : Status::loading;
    }
    // `entry` is dereferenced below on the strength of this flag. That holds as long as the card's
    // default status is not loaded, since a loaded status is then set from an existing entry
    // alone.
    const bool loaded = card.status == Status::loaded;
    card.title = loaded ? entry->title : l10n::tr(QStringLiteral("Набор стикеров"));
    card.statusText = loaded ? stickerCountText(entry->count) + QStringLiteral(" · ") + entry->author
                    : card.status == Status::failed ? l10n::tr(QStringLiteral("Набор недоступен"))
                                                    : l10n::tr(QStringLiteral("Загружаем набор…"));
    card.openLabel = loaded && entry->owned ? l10n::tr(QStringLiteral("Открыть набор")) : l10n::tr(QStringLiteral("Добавить"));
    card.titleFont = options.font;
    card.titleFont.setPixelSize(static_cast<int>(std::lround(16 * scale)));
    card.titleFont.setWeight(QFont::DemiBold);
    card.statusFont = options.font;
    card.statusFont.setPixelSize(static_cast<int>(std::lround(14 * scale)));
    card.buttonFont = card.statusFont;
    card.buttonFont.setWeight(QFont::DemiBold);

    double y = 8;
    const QFontMetricsF titleMetrics(card.titleFont);
    const QRectF titleBox = titleMetrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, card.title);
    const double titleHeight = std::clamp(std::ceil(titleBox.height()), std::ceil(titleMetrics.height()),
                                          std::ceil(2 * titleMetrics.lineSpacing()));
    card.titleRect = QRectF(0, y, width, titleHeight);
    y += titleHeight + 8;
    // The emptiness check also protects the division by the number of previews.
    if (loaded && !entry->previews.isEmpty()) {
        // The stickers share the width equally, each 64 across in its share.
        const double share = width / entry->previews.size();
        // Each sticker is centred in its share. For a card of 260 with four stickers a share is
        // 65, so the first starts at 0.5 and the second at 65.5.
        for (int i = 0; i < entry->previews.size(); ++i)
            card.previews.emplace_back(QRectF(i * share + (share - kPackSticker) / 2, y, kPackSticker, kPackSticker),
                                       entry->previews[i]);
        y += kPackSticker;
    }
    const QFontMetricsF statusMetrics(card.statusFont);
    card.statusRect = QRectF(0, y, width, std::ceil(statusMetrics.height()));
    y = card.statusRect.bottom() + 10;
    const QFontMetricsF buttonMetrics(card.buttonFont);
    // The retry rectangle stays null in the other states. layout() tests exactly that to decide
    // whether the "sticker-pack-retry" target exists.
    if (card.status == Status::failed) {
        const QString retry = l10n::tr(QStringLiteral("Повторить"));
        card.retry = QRectF(0, y, std::ceil(buttonMetrics.horizontalAdvance(retry)) + 16, 32);
        y = card.retry.bottom() + 4;
    }
    // Placed in every state, so the card keeps its main button while loading or after a failure;
    // layout() gives it a hit target just when the pack is loaded. The height is at least 36 and
    // grows with larger fonts.
    card.open = QRectF(0, y, std::ceil(buttonMetrics.horizontalAdvance(card.openLabel)) + 32,
                       std::max(36.0, std::ceil(buttonMetrics.height()) + 16));
    y = card.open.bottom() + 8;
    card.rect = QRectF(0, 0, width, y);
    return card;
}

} // namespace

void BubbleRowState::toggleAction(const QString &text, int index)
{
    // Open cards are remembered by their position in one text. Once the text differs, the
    // positions may point at other actions, so the set is emptied first and this toggle then opens
    // the card that was pressed.
    if (text != actionsText) {
        actionsText = text;
        openActions.clear();
    }
    // QSet::remove reports whether the index was there, so one call both closes an open card and
    // tells that a closed one is to be opened.
    if (!openActions.remove(index))
        openActions.insert(index);
}

// Splits a parsed answer into the blocks that layout() stacks in this very order: reasoning,
// actions, text, change summary. Empty reasoning and empty text give no section, so content with
// none of the four parts returns an empty list. At most one text section results, which fits the
// single text a row layout can hold.
std::vector<AssistantSection> assistantSections(const AiParsedContent &content, const QSet<int> &openActions)
{
    using Kind = AssistantSection::Kind;
    std::vector<AssistantSection> sections;
    if (!content.reasoning.isEmpty())
        sections.push_back({Kind::reasoning, l10n::tr(QStringLiteral("Размышления")), content.reasoning});
    for (int i = 0; i < int(content.actions.size()); ++i) {
        const AiAction &action = content.actions[i];
        // The card's details show only once opened.
        const bool open = openActions.contains(i) && aiActionExpandable(action);
        // The body stays empty for a closed card, which makes it a title alone. An index left in
        // the set for an action that cannot be expanded has no effect, as both conditions are
        // needed.
        AssistantSection section{Kind::action, action.kind, open ? action.payload : QString()};
        section.action = action;
        // Position in the parsed actions, not in the sections: with reasoning present, action 0 is
        // section 1. The same number is the key in openActions and the suffix of the "ai-action:"
        // target.
        section.actionIndex = i;
        section.open = open;
        sections.push_back(std::move(section));
    }
    if (!content.text.isEmpty())
        sections.push_back({Kind::text, {}, content.text});
    // The file count decides whether there is a summary; line counts that are absent show as 0.
    // Just the figures are filled in here, and layout() replaces this look with a measured one
    // when the width is known.
    if (content.filesChanged) {
        AssistantSection summary{Kind::diffSummary, l10n::tr(QStringLiteral("Сводка изменений"))};
        summary.summary = DiffSummaryCardLook{*content.filesChanged, content.linesAdded.value_or(0),
                                              content.linesRemoved.value_or(0)};
        sections.push_back(std::move(summary));
    }
    return sections;
}

// Reads back the target names that layout() writes. Both sides have to change together: a name not
// listed here gives a target with its default kind and numbers, without an error.
BubbleTarget BubbleTarget::parse(const QString &name)
{
    BubbleTarget target;
    // Names with numbers are matched on their number of parts as well, so "token:2:5" becomes
    // block 2, index 5, while "token:2" matches nothing. toInt() yields 0 for a part that is no
    // number, which then reads as the first block or item.
    const QStringList parts = name.split(QLatin1Char(':'));
    if (parts.size() == 3 && (parts[0] == QLatin1String("token") || parts[0] == QLatin1String("spoiler")
                              || parts[0] == QLatin1String("keyboard"))) {
        target.kind = parts[0] == QLatin1String("token")     ? Kind::token
                    : parts[0] == QLatin1String("spoiler") ? Kind::spoiler
                                                           : Kind::keyboard;
        target.block = parts[1].toInt();
        target.index = parts[2].toInt();
    } else if (parts.size() == 2 && parts[0] == QLatin1String("code")) {
        // A code block's one number goes into `block`; the other one-number names put theirs into
        // `index`.
        target.kind = Kind::codeBlock;
        target.block = parts[1].toInt();
    } else if (parts.size() == 2 && parts[0] == QLatin1String("reaction")) {
        target.kind = Kind::reaction;
        target.index = parts[1].toInt();
    } else if (parts.size() == 2 && parts[0] == QLatin1String("reaction-users")) {
        // No clash with "reaction", since the whole part before the colon is compared and not its
        // beginning.
        target.kind = Kind::reactionUsers;
        target.index = parts[1].toInt();
    } else if (name == QLatin1String("reaction-add")) {
        target.kind = Kind::reactionAdd;
    } else if (parts.size() == 2 && parts[0] == QLatin1String("tile")) {
        target.kind = Kind::tile;
        target.index = parts[1].toInt();
    } else if (parts.size() == 2 && parts[0] == QLatin1String("poll-option")) {
        target.kind = Kind::pollOption;
        target.index = parts[1].toInt();
    } else if (name == QLatin1String("poll-voters")) {
        target.kind = Kind::pollVoters;
    } else if (name == QLatin1String("poll-close")) {
        target.kind = Kind::pollClose;
    } else if (parts.size() == 2 && parts[0] == QLatin1String("checklist-item")) {
        target.kind = Kind::checklistItem;
        target.index = parts[1].toInt();
    } else if (name == QLatin1String("view-once")) {
        target.kind = Kind::viewOnce;
    } else if (name == QLatin1String("round-video-expand")) {
        target.kind = Kind::roundVideoExpand;
    } else if (name == QLatin1String("reaction-video")) {
        target.kind = Kind::reactionVideo;
    } else if (name == QLatin1String("round-video")) {
        target.kind = Kind::roundVideo;
    } else if (name == QLatin1String("group-call-join")) {
        target.kind = Kind::groupCallJoin;
    } else if (name == QLatin1String("gift-card")) {
        target.kind = Kind::giftCard;
    } else if (name == QLatin1String("upload-cancel")) {
        target.kind = Kind::uploadCancel;
    } else if (name == QLatin1String("upload-pause")) {
        target.kind = Kind::uploadPause;
    } else if (name == QLatin1String("upload-retry")) {
        target.kind = Kind::uploadRetry;
    } else if (name == QLatin1String("link-card-load")) {
        target.kind = Kind::linkCardLoad;
    } else if (name == QLatin1String("link-card")) {
        target.kind = Kind::linkCard;
    } else if (name == QLatin1String("delivery-failed")) {
        target.kind = Kind::deliveryFailed;
    } else if (name == QLatin1String("avatar")) {
        target.kind = Kind::avatar;
    } else if (name == QLatin1String("media")) {
        target.kind = Kind::media;
    } else if (name == QLatin1String("media-actions")) {
        target.kind = Kind::mediaActions;
    } else if (name == QLatin1String("selectable-text")) {
        target.kind = Kind::selectableText;
    } else if (name == QLatin1String("selection-done")) {
        target.kind = Kind::selectionDone;
    } else if (name == QLatin1String("sticker-pack-retry")) {
        target.kind = Kind::stickerPackRetry;
    } else if (name == QLatin1String("sticker-pack-open")) {
        target.kind = Kind::stickerPackOpen;
    } else if (name == QLatin1String("forward-source")) {
        target.kind = Kind::forwardSource;
    } else if (name == QLatin1String("forward-expand")) {
        target.kind = Kind::forwardExpand;
    } else if (name == QLatin1String("forward-strip")) {
        target.kind = Kind::forwardStrip;
    } else if (name == QLatin1String("comments")) {
        target.kind = Kind::comments;
    } else if (name == QLatin1String("viewers")) {
        target.kind = Kind::viewers;
    } else if (name == QLatin1String("reply-quote")) {
        target.kind = Kind::replyQuote;
    } else if (name == QLatin1String("quote-toggle")) {
        target.kind = Kind::quoteToggle;
    } else if (name == QLatin1String("translation-toggle")) {
        target.kind = Kind::translationToggle;
    } else if (name == QLatin1String("translation-text")) {
        target.kind = Kind::translationText;
    } else if (parts.size() == 2 && parts[0] == QLatin1String("ai-action")) {
        target.kind = Kind::aiAction;
        target.index = parts[1].toInt();
    } else if (name == QLatin1String("voice-play")) {
        target.kind = Kind::voicePlay;
    } else if (name == QLatin1String("voice-wave")) {
        target.kind = Kind::voiceWave;
    } else if (name == QLatin1String("voice-speed")) {
        target.kind = Kind::voiceSpeed;
    } else if (name == QLatin1String("audio-play")) {
        target.kind = Kind::audioPlay;
    } else if (name == QLatin1String("video")) {
        target.kind = Kind::video;
    } else if (name == QLatin1String("file")) {
        target.kind = Kind::file;
    } else if (name == QLatin1String("location")) {
        target.kind = Kind::location;
    } else if (name == QLatin1String("bubble")) {
        target.kind = Kind::bubble;
    } else if (name == QLatin1String("row")) {
        target.kind = Kind::row;
    }
    return target;
}

void BubbleRowState::followText(const QString &shown)
{
    // Called with an unchanged text this leaves the state alone, so opened spoilers survive a new
    // layout. With another text, the spoilers and scroll offsets are dropped, as they belong to
    // places in the old one.
    if (text == shown)
        return;
    text = shown;
    revealedSpoilers.clear();
    codeScroll.clear();
}

std::pair<int, int> BubbleRowState::selection(const QString &shown) const
{
    // A selection made in an earlier text means nothing in this one.
    if (shown != selectionText)
        return {0, 0};
    // Both ends are clamped to the text and returned in ascending order, whichever way the
    // selection was dragged. In a text of 12 characters an anchor of 9 and a cursor of 4 give {4,
    // 9}; equal ends mean nothing is selected.
    const int size = static_cast<int>(shown.size());
    const int a = std::clamp(selectionAnchor, 0, size);
    const int b = std::clamp(selectionCursor, 0, size);
    return {std::min(a, b), std::max(a, b)};
}

BubbleWidths BubbleLayouter::widthsFor(const BubbleFacts &facts, const BubbleInputs &inputs, double rowWidth)
{
    // The row's available width: the list's width less its side padding.
    return bubbleWidths(facts, inputs, std::max(1.0, rowWidth - 2 * kSidePadding));
}

// Computes the row's size and the two text widths that paint() and deliveryRect() rely on, so it
// has to run after the font, the time, the marks and `trailing` are set, and again if one of them
// changes. Widths add up from left to right while the height is that of the tallest part.
void BubbleMetaRow::measure()
{
    const QFontMetricsF metrics(font);
    double width = 0;
    double height = 0;
    if (edited) {
        width += kEditedIcon + 3;
        height = kEditedIcon;
    }
    // Rounded up here, so the mark after the time starts on a whole offset. The views keep their
    // exact width and are rounded where they are added.
    timeWidth = time.isEmpty() ? 0 : std::ceil(metrics.horizontalAdvance(time));
    viewsWidth = views.isEmpty() ? 0 : metrics.horizontalAdvance(views);
    if (!time.isEmpty()) {
        width += timeWidth;
        height = std::max(height, std::ceil(metrics.height()));
    }
    // The gap before the mark is added even when there is no time, and paint() and deliveryRect()
    // step over it in the same way. For an edited message with a time 31 wide and a gap of 4: 14 +
    // 31 + 4 + 14 = 63.
    if (delivery) {
        width += markGap + kStatusBox;
        height = std::max(height, kStatusBox);
    }
    if (!views.isEmpty()) {
        // 8 before the icon, 3 between icon and number, and 3 spare at the end.
        width += 8 + kViewsIcon + 3 + std::ceil(viewsWidth) + 3;
        height = std::max({height, kViewsIcon, std::ceil(metrics.height())});
    }
    // Reserves room at the end for the viewers' faces, which layout() places there itself. Without
    // a time, mark, views or edited icon, nothing is reserved and the row stays empty.
    if (trailing > 0 && width > 0) {
        width += kViewerGap + trailing;
        height = std::max(height, kViewerFace);
    }
    // A default QSizeF is invalid, -1 by -1, and isEmpty() is true for it; layout() uses that test
    // to tell a missing row from a present one.
    size = width > 0 ? QSizeF(width, height) : QSizeF();
}

// Finds the mark's box inside a row drawn at `rect` by repeating the steps of paint() up to the
// mark. With the row at x = 100, edited, a time 31 wide and a gap of 4, the box starts at 100 + 14
// + 31 + 4 = 149. It gives the failed status its hit area.
QRectF BubbleMetaRow::deliveryRect(const QRectF &rect) const
{
    if (!delivery)
        return {};
    double x = rect.left() + (edited ? kEditedIcon + 3 : 0);
    x += timeWidth;
    x += markGap;
    return {x, rect.center().y() - kStatusBox / 2, kStatusBox, kStatusBox};
}

// Draws from the left edge of `rect` with the widths kept by measure(). Icons are centred on the
// middle line, texts get the full height and centre themselves. The viewers' faces are not drawn
// here: their room at the right simply stays free.
void BubbleMetaRow::paint(QPainter &painter, const QRectF &rect) const
{
    if (isEmpty())
        return;
    const double middle = rect.center().y();
    double x = rect.left();
    if (edited) {
        VelminaIcons::paint(painter, QRectF(x, middle - kEditedIcon / 2, kEditedIcon, kEditedIcon), bubbleIcons::edited(),
                            withOpacity(look.color, look.timeOpacity));
        x += kEditedIcon + 3;
    }
    painter.setFont(font);
    if (!time.isEmpty()) {
        painter.setPen(withOpacity(look.color, look.timeOpacity));
        // QPainter clips text to its rectangle by default, so one spare pixel keeps a rounding
        // difference from cutting the last digit. x moves on by the measured width without it.
        painter.drawText(QRectF(x, rect.top(), timeWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, time);
        x += timeWidth;
    }
    if (delivery) {
        x += markGap;
        paintOutgoingDeliveryStatus(painter, QPointF(x, middle - kStatusBox / 2), *delivery, read, mark.shape,
                                    mark.color, errorColor);
        x += kStatusBox;
    }
    if (!views.isEmpty()) {
        const QColor color = withOpacity(look.color, look.viewsOpacity);
        x += 8;
        VelminaIcons::paint(painter, QRectF(x, middle - kViewsIcon / 2, kViewsIcon, kViewsIcon), bubbleIcons::views(), color);
        x += kViewsIcon + 3;
        painter.setPen(color);
        // The width kept for the views is not rounded, so the spare pixel also covers its
        // fraction. measure() has reserved the rounded width plus 3, which leaves room for it.
        painter.drawText(QRectF(x, rect.top(), viewsWidth + 1, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, views);
    }
}

// Works in three stages. First it derives the facts and returns early for rows that are a card or
// pill of their own. Then it lays the content out from (0, 0), with `y` as the lower edge so far
// and `contentWidth` as the widest part. Last, the bubble's size and place are fixed, the parts
// are moved into row coordinates and the remaining hit targets are listed. A new part has to take
// part in the last two.
std::shared_ptr<BubbleRowLayout> BubbleLayouter::layout(const BubbleInputs &inputs, const BubbleEnvironment &env,
                                                        const BubbleLayoutOptions &options)
{
    auto out = std::make_shared<BubbleRowLayout>();
    out->facts = BubbleFacts::derive(inputs, env);
    out->isMine = inputs.isMine;
    // A reference into the result itself, so the facts must not be replaced once this is taken. It
    // is used down to the last targets.
    const BubbleFacts &f = out->facts;
    // The caller gets a row with facts but no parts and no targets, not a null pointer.
    if (f.drawsNothing)
        return out;

    using Kind = BubbleContentKind;
    const Kind dispatched = bubbleContentKind(f);
    out->content = shownContentKind(f);
    // A forward without a text of its own is its strip; with no strip to
    // draw (a view without the state's heads) its text stands in.
    if (out->content == Kind::pureForward && !inputs.heads.forward)
        out->content = Kind::text;
    // These rows have no sender, padding, reactions or metadata of their own, so they return
    // before any of that is worked out. Their pill doubles as the bubble, so code that asks for
    // the row's bubble or its "bubble" target still gets one.
    if (out->content == Kind::groupEventCard || out->content == Kind::systemPill) {
        const Json map = inputs.message ? inputs.message->toJson() : Json::object();
        // A scale of zero or less counts as 1; otherwise fonts would be asked for with no size.
        const double scale = options.textScale > 0 ? options.textScale : 1.0;
        ServiceRowLayout row = layoutServiceRow(f, inputs.service, inputs.listPreview, map, env.colors, env.isDark,
                                                options.width, options.font, scale);
        out->bubble = row.pill;
        out->height = row.pill.bottom() + row.margin;
        out->filled = false;
        out->service = std::move(row);
        out->targets.emplace_back(QStringLiteral("bubble"), out->bubble);
        return out;
    }
    if (out->content == Kind::broadcastLifecycle) {
        const Json map = inputs.message ? inputs.message->toJson() : Json::object();
        const double scale = options.textScale > 0 ? options.textScale : 1.0;
        ChannelBroadcastLifecycleCardLayout card =
            layoutChannelBroadcastLifecycleCard(map, env.isDark, options.width, options.font, scale);
        constexpr double kBroadcastCardMargin = 6;
        card.translate(kBroadcastCardMargin);
        out->bubble = card.card;
        // The card is moved down by its margin first, so its bottom already holds the upper 6 and
        // the lower 6 is added here. A card 100 high gives a row of 112.
        out->height = card.card.bottom() + kBroadcastCardMargin;
        out->filled = false;
        out->targets.emplace_back(QStringLiteral("bubble"), out->bubble);
        out->broadcastCard = std::move(card);
        return out;
    }
    if (out->content == Kind::groupCallLifecycle) {
        const Json map = inputs.message ? inputs.message->toJson() : Json::object();
        const double scale = options.textScale > 0 ? options.textScale : 1.0;
        GroupCallLifecycleCardLayout card = layoutGroupCallLifecycleCard(
            map, env.isDark, offersGroupCallJoin(f.systemAction), options.width, options.font, scale);
        constexpr double kCardMargin = 6;
        // The card's parts are moved down one by one, and its rows of label and value in the loop.
        // A rectangle added to this card has to be moved here too, or it stays 6 px above the
        // others.
        card.card.translate(0, kCardMargin);
        card.pictureRect.translate(0, kCardMargin);
        card.titleRect.translate(0, kCardMargin);
        card.groupRect.translate(0, kCardMargin);
        for (auto &row : card.metaRows) {
            row.label.translate(0, kCardMargin);
            row.value.translate(0, kCardMargin);
        }
        card.join.translate(0, kCardMargin);
        out->bubble = card.card;
        out->height = card.card.bottom() + kCardMargin;
        out->filled = false;
        // Listed before the bubble that encloses it, so a search that takes the first match
        // reaches the button. A call that can no longer be joined leaves the bubble as the row's
        // one target.
        if (card.joinEnabled)
            out->targets.emplace_back(QStringLiteral("group-call-join"), card.join);
        out->targets.emplace_back(QStringLiteral("bubble"), out->bubble);
        out->groupCallCard = std::move(card);
        return out;
    }
    // The assistant's limit notice: its card beside the avatar, no bubble.
    if (inputs.aiLimit && !inputs.isMine) {
        const double column = f.hasAvatarColumn ? kAvatarColumnAvatar + kAvatarColumnGap : 0.0;
        // Taken from the options and not from the system clock, so the same options lay out the
        // same card.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(options.nowMs).toLocalTime();
        const double room = std::max(1.0, options.width - 2 * kSidePadding - column);
        out->aiLimit = layoutAiLimitCard(*inputs.aiLimit, room, options.font, now);
        // Card and avatar share a lower edge. The row is as high as the taller of them, and a card
        // lower than the avatar is pushed down by the difference.
        const double rowHeight = std::max(out->aiLimit->height, f.hasAvatarColumn && f.showAvatar ? kAvatarColumnAvatar : 0.0);
        out->bubble = QRectF(kSidePadding + column, rowHeight - out->aiLimit->height, out->aiLimit->width,
                             out->aiLimit->height);
        out->height = rowHeight;
        out->filled = false;
        if (f.hasAvatarColumn && f.showAvatar) {
            out->avatar = QRectF(kSidePadding, rowHeight - kAvatarColumnAvatar, kAvatarColumnAvatar, kAvatarColumnAvatar);
            out->avatarLook = {f.avatarName, env.avatarBase, f.avatarUrl};
        }
        out->targets.emplace_back(QStringLiteral("bubble"), out->bubble);
        return out;
    }
    // Photos, albums, view-once cards, stickers and the cards of voice and
    // video without their file: a block of media drawn without padding.
    const MediaCardKind mediaCard = out->content == dispatched ? mediaCardKind(f) : MediaCardKind::none;
    // A video's tile is framed as a photo: no padding, the time on it.
    const bool videoTile = out->content == Kind::video && mediaCard == MediaCardKind::none;
    // Stands for the whole family of unpadded media, not for photos alone: stickers, albums,
    // view-once cards, media cards and the video tile take this path as well. It rules out an
    // attachment card, as the next choice shows.
    const bool photo = isMediaBlockKind(out->content) || mediaCard != MediaCardKind::none || videoTile;
    // Voice notes, audio files, files and locations: their own card.
    const AttachmentKind attached = photo ? AttachmentKind::none : attachmentKindOf(out->content);
    // Gifts, polls, checklists and uploads are neither `photo`, `attached` nor `textual`. They
    // pass through the large content branch below with y still 0 and get their block after it.
    const bool textual = out->content == Kind::text || out->content == Kind::headedText
                      || out->content == Kind::mediaLayoutText || out->content == Kind::pureForward;
    const double scale = options.textScale > 0 ? options.textScale : 1.0;
    out->widths = widthsFor(f, inputs, options.width);
    // A view-once card is no picture: up to 290 wide, not the photos' 250.
    const double maxBubble = photo && out->content != Kind::viewOncePhoto ? out->widths.maxMedia : out->widths.maxBubble;
    // A kind drawn as text until its view lands is framed as a text: padded.
    const QMarginsF pad = photo || attached == AttachmentKind::audio || attached == AttachmentKind::file
                            ? QMarginsF()
                        : attached == AttachmentKind::location ? QMarginsF(4, 4, 4, 4)
                        : f.geometry.contentPadding.left() + f.geometry.contentPadding.right() > 0
                              ? f.geometry.contentPadding
                              : QMarginsF(10, 6, 10, 6);
    const double available = std::max(1.0, maxBubble - pad.left() - pad.right());
    // With a limit of 300 and side paddings of 5, `available` is 290 and the text's room 280, so a
    // headed text starts 5 + 5 = 10 from the bubble's edge. The heads themselves may use the full
    // 290.
    const double textInset = out->content == Kind::headedText ? kHeadedTextInset : 0.0;
    const double textRoom = std::max(1.0, available - 2 * textInset);

    // The reactions, ordered by the row's memory when the list keeps one.
    std::optional<ReactionRowLayout> reactions;
    // Laid out this early because their size can widen the footer; the row is placed twice later,
    // once within the content and once in the row. An empty reaction row leaves the optional
    // unset.
    if (f.hasReactions && inputs.message) {
        ReactionRowMemory fresh;
        ReactionRowContent content =
            options.reactions ? *options.reactions
                              : buildReactionRow(inputs.message->reactions ? &*inputs.message->reactions : nullptr,
                                                 inputs.message->videoReactions ? &*inputs.message->videoReactions
                                                                                : nullptr,
                                                 fresh);
        const ReactionRowForm form =
            f.reactionPlacement == ReactionPlacement::time ? ReactionRowForm::compact : ReactionRowForm::capsule;
        // A group chat's reactions show their first reactors.
        const auto facesOf = [&inputs](const ReactionEntry &entry) {
            // A reaction without known reactors gives an empty list. If the chat has no reactors
            // at all, a null pointer is passed on instead of this function.
            const auto found = inputs.reactors.constFind(entry.emoji);
            return found == inputs.reactors.cend() ? std::vector<ViewerFace>() : *found;
        };
        if (!content.isEmpty())
            reactions = layoutReactionRow(std::move(content), form, options.font, scale,
                                          inputs.reactors.isEmpty() ? nullptr : std::function(facesOf), env.avatarBase);
    }

    // The metadata row, then where it goes: in the text's last line, on the
    // photo, in a footer, or nowhere.
    BubbleMetaRow &meta = out->meta;
    // The font is set even when no metadata is shown, because it is copied to metaFont further
    // down regardless of the footer.
    meta.font = options.font;
    meta.font.setPixelSize(static_cast<int>(std::lround(kMetaFontPx * scale)));
    meta.font.setWeight(QFont::DemiBold);
    meta.font.setLetterSpacing(QFont::AbsoluteSpacing, -0.05);
    FooterKind footer = footerKind(f);
    // A translation under the text takes the metadata below itself.
    const bool translated = textual && inputs.translation && !inputs.translation->isEmpty() && !inputs.textSelecting;
    // The three places inside the content exclude the footer row: behind a text, behind a caption,
    // or on a picture. If the facts ask for a place in the text and none of the three is open, for
    // instance because a translation follows, the metadata gets a row of its own so that it does
    // not vanish.
    const bool inlineMeta = textual && f.textInlineMeta && !translated;
    const bool captionInline = photo && f.captionInlineMeta;
    const bool onCapsule = photo && f.overlaysMetadata;
    if (footer == FooterKind::inText && !inlineMeta && !captionInline && !onCapsule)
        footer = FooterKind::row;
    if (footer != FooterKind::none) {
        // A kind drawn as text until its view lands takes a text's colours.
        BubbleFacts looks = f;
        if (out->content != dispatched) {
            looks.overlaysMetadata = false;
            looks.isSticker = looks.isAnimatedEmoji = looks.isLiveNote = looks.isFileCard = false;
        }
        meta.look = metaLook(looks, inputs.isMine, f.isReadByPeer);
        // System lines, calls and expired peer-to-peer messages show no edited mark even if they
        // were edited.
        meta.edited = f.isEdited && f.kind != QLatin1String("system") && !f.looksLikeCall && !f.isExpiredP2p;
        if (f.createdAt)
            meta.time = f.createdAt->toLocalTime().toString(QStringLiteral("HH:mm"));
        if (showsDeliveryMark(f, inputs.isMine, inputs.chatType)) {
            meta.delivery = outgoingDeliveryStatus(f.isPendingEcho, f.isFailed);
            meta.read = f.isReadByPeer;
            meta.mark = deliveryMarkLook(looks, env, inputs.isMine);
            meta.errorColor = meta.look.color;
            meta.markGap = f.isFileCard ? 2 : 4;
        }
        // A channel's post shows its count even at 0, as the string is then "0" and not empty.
        if (f.isChannelPost)
            meta.views = QString::number(f.viewCount);
        // Three faces at the most, the same limit as where the stack is filled below. The two have
        // to match, since this width is what the metadata row keeps free.
        if (f.showViewerAvatars)
            meta.trailing = avatarStackWidth(static_cast<int>(std::min<std::size_t>(3, f.viewerPreview.size())),
                                             kViewerFace, kViewerStep);
        // Comes after the last field is set, because the size is read right below and from then on
        // decides the text's wrapping and the bubble's width.
        meta.measure();
    }
    out->metaFont = meta.font;
    out->time = meta.time;
    const QSizeF metaSize = meta.size;

    // The sender's name above the content, with its badges.
    double headerHeight = 0;
    double headerWidth = 0;
    QMarginsF header;
    if (f.showSenderName) {
        out->senderName = inputs.senderName;
        // The name's insets stand in for the bubble's top padding: headerHeight holds both, and
        // contentTop later uses it instead of pad.top().
        header = f.geometry.headerInsets(f.headerTight);
        out->senderFont = options.font;
        out->senderFont.setPixelSize(static_cast<int>(std::lround(kSenderFontPx * scale)));
        out->senderFont.setWeight(QFont::Bold);
        out->senderBadges = {f.isVerified, f.isTester, f.hasBusinessProfile};
        const QFontMetricsF nameMetrics(out->senderFont);
        const AccountStatusBadgeLayout marks = senderBadgeLayout(out->senderBadges);
        const int badges = static_cast<int>(marks.drawn.size());
        const double badgesWidth = badges > 0 ? 4 + marks.width() : 0;
        // A long name may take 52% of the available width: with 400 available its rectangle ends
        // at 208, and the badges stand right behind it, 4 apart.
        const double nameWidth = std::min(0.52 * out->widths.available, std::ceil(nameMetrics.horizontalAdvance(out->senderName)));
        headerWidth = nameWidth + badgesWidth + header.left() + header.right();
        headerHeight = std::ceil(nameMetrics.height()) + header.top() + header.bottom();
        out->senderRect = QRectF(header.left(), header.top(), nameWidth, headerHeight - header.top() - header.bottom());
        if (badges > 0)
            out->senderBadgesRect = QRectF(out->senderRect.right() + 4, out->senderRect.center().y() - kBadgeSide / 2,
                                           badgesWidth - 4, kBadgeSide);
    }

    // The content.
    const QColor textColor = textColorOf(f, inputs.isMine);
    const MessageTextStyle base = messageTextStyle(options.font, textColor, f.fontSize * scale);
    std::vector<AssistantSection> sections;
    // From here to the bubble's placement, coordinates count from the content's top left corner,
    // inside the padding and under the name and heads. Their heights are not in `y`.
    double contentWidth = 0;
    double y = 0;
    if (photo) {
        // The picture in its known aspect (the whole width, 80..380 high),
        // or the album, the view-once card, the sticker or the card, inset
        // into the bubble; the time rides on it when nothing is written
        // under it, and stands 3 below a sticker.
        const double inset = f.mediaInset;
        QSizeF box;
        if (videoTile) {
            // The video tile is laid out as an attachment although it is framed as a photo. Its
            // parts are moved by the inset here, while the other media are moved by
            // mediaParts.translate() below; out->media stays null for it, so that later shift is
            // zero.
            box = layoutAttachment(out->attachment, AttachmentKind::video, f, inputs,
                                   std::max(1.0, maxBubble - 2 * inset), options.screenWidth, options.posters,
                                   options.font, scale);
            out->attachment.translate(QPointF(inset, inset));
        } else {
            box = layoutMediaBlock(out->mediaParts, f, inputs, out->content, mediaCard,
                                   std::max(1.0, maxBubble - 2 * inset), options.font, scale);
        }
        const double width = box.width();
        const double height = box.height();
        if (!videoTile)
            out->media = QRectF(inset, inset, width, height);
        // Same rectangle as out->media, but set for the video tile too, so the capsule below can
        // be placed on either.
        const QRectF block(inset, inset, width, height);
        // A view-once photo is fetched only when opened, never cached; an
        // album's tiles load their own pictures.
        if (out->content == Kind::photo || (out->content == Kind::sticker && !out->mediaParts.videoSticker))
            out->mediaUrl = f.mediaSource;
        out->mediaParts.translate(out->media.topLeft());
        contentWidth = width + 2 * inset;
        // The lower inset is dropped when a caption follows, as the caption brings its own 10
        // above it. With an inset of 3, a picture 240 by 180 gives a content width of 246 and,
        // without a caption, y = 186.
        y = inset + height + (f.hasCaption ? 0 : inset);
        if (onCapsule && !metaSize.isEmpty()) {
            const QSizeF capsule(metaSize.width() + 2 * kCapsulePadX, metaSize.height() + 2 * kCapsulePadY);
            // Stickers and animated emoji have no picture to cover, so their capsule stands below
            // and y grows by it. On other media it lies 6 inside the lower right corner and takes
            // no height.
            if (out->mediaParts.sticker || out->mediaParts.animatedEmoji) {
                out->capsule = QRectF(block.right() - capsule.width(), block.bottom() + 3, capsule.width(),
                                      capsule.height());
                y = out->capsule.bottom();
            } else {
                out->capsule = QRectF(block.right() - kCapsuleInset - capsule.width(),
                                      block.bottom() - kCapsuleInset - capsule.height(), capsule.width(),
                                      capsule.height());
            }
        }
        if (f.hasCaption) {
            out->caption = std::make_shared<MessageTextLayout>(f.captionBlocks, base, inputs.isMine, f.colors);
            // A caption wraps to the picture, 10 in from either side, and does not widen it:
            // content 246 wide leaves 226. contentWidth is left unchanged by this branch for that
            // reason.
            const double room = std::max(1.0, contentWidth - 20);
            QSizeF box;
            if (captionInline && !metaSize.isEmpty()) {
                const AdaptiveMetadata::Placement placed = AdaptiveMetadata::place(*out->caption, metaSize, room, scale);
                out->metaBeside = placed.beside;
                box = placed.size;
                // The height comes from the placement in the caption. The row is then pushed to
                // the right edge, 10 in, whatever the width of the caption's last line.
                out->metaRect = QRectF(placed.metaTopLeft + QPointF(10, y + 10), metaSize);
                out->metaRect.moveRight(contentWidth - 10);
            } else {
                box = out->caption->layout(room);
            }
            out->captionOrigin = QPointF(10, y + 10);
            y += 10 + box.height() + 2;
        }
    } else if (attached != AttachmentKind::none) {
        // The card is laid out from the content's origin, so its size is the content's size so
        // far. It is moved into the row along with the other parts.
        const QSizeF box = layoutAttachment(out->attachment, attached, f, inputs, available, options.screenWidth,
                                            options.posters, options.font, scale);
        contentWidth = box.width();
        y = box.height();
        // A voice message's transcript, plain, under the player; it may
        // widen the bubble up to the room there is.
        const bool voiceKind = f.kind == QLatin1String("voice") || f.kind == QLatin1String("p2p_audio");
        // A transcript of blanks alone counts as none, so it leaves no gap under the player.
        if (attached == AttachmentKind::voice && voiceKind && inputs.voiceTranscript
            && !inputs.voiceTranscript->trimmed().isEmpty()) {
            MessageTextStyle style = messageTextStyle(
                options.font, inputs.isMine ? f.colors.textMsgOut : f.colors.incomingText(), 14 * scale);
            style.lineHeight = 1.35;
            out->transcript = MessageTextLayout::plain(inputs.voiceTranscript->trimmed(), style, f.colors);
            // Wraps at the bubble's room and not at the player's width. A player 200 wide with 290
            // available can end up in a bubble holding 290 of text; a short transcript leaves the
            // 200.
            const QSizeF text = out->transcript->layout(available);
            y += kTranscriptGap * scale;
            out->transcriptOrigin = QPointF(0, y);
            y += text.height();
            contentWidth = std::max(contentWidth, std::ceil(text.width()));
        }
    } else if (textual) {
        // A copy, because the last branch below replaces the blocks with those of the parsed text.
        QList<MessageMarkupBlock> blocks = f.textBlocks;
        // Selecting: the whole text plain, without its markup or the
        // assistant's parts, so what is selected is what was written.
        out->selecting = inputs.textSelecting && !f.previewText.isEmpty();
        out->repliesWithFragment = out->selecting && inputs.repliesWithFragment;
        // A link that yields no code falls through to the branches below and is shown as text.
        // While selecting, the card gives way to the link itself, so that it can be copied.
        const std::optional<QString> packCode =
            f.isStickerPackLink && !out->selecting ? stickerPackCodeFromLink(f.previewText) : std::nullopt;
        // One of these branches is taken. The card of a sticker pack and the strip of a forward
        // leave `sections` empty, so the loop below does nothing and out->text stays null, which
        // later keeps text targets and the translation away.
        if (packCode) {
            out->stickerPack = layoutStickerPackCard(*packCode, options, std::min(kPackCardWidth, available), scale);
            y = out->stickerPack->rect.bottom();
            contentWidth = out->stickerPack->rect.width();
        } else if (out->content == Kind::pureForward) {
            // The strip carries the text.
        } else if (out->selecting) {
            sections.push_back({AssistantSection::Kind::text, {}, f.previewText});
        } else if (f.kind == QLatin1String("text") && f.textPresentation) {
            sections = assistantSections(f.textPresentation->content, options.openActions);
        } else {
            // Kinds whose content view is not built yet show their text.
            const AiParsedContent parsed = AiMessageParser::parse(f.previewText);
            blocks = MessageMarkup::parseBlocks(parsed.text);
            if (!parsed.text.isEmpty())
                sections.push_back({AssistantSection::Kind::text, {}, parsed.text});
        }
        // Stacks the sections downwards. A text goes to out->text, a summary keeps its own card,
        // and reasoning and actions become boxes with 12 of padding on each side, hence the 24
        // taken from their width and added back to their height.
        for (AssistantSection &section : sections) {
            if (y > 0)
                y += kSectionGap;
            if (section.kind == AssistantSection::Kind::text) {
                if (out->selecting) {
                    MessageTextStyle plain = messageTextStyle(
                        options.font, inputs.isMine ? f.colors.textMsgOut : f.colors.textMain, f.fontSize * scale);
                    plain.lineHeight = 1.35;
                    out->text = MessageTextLayout::plain(f.previewText, plain, f.colors);
                } else {
                    out->text = std::make_shared<MessageTextLayout>(blocks, base, inputs.isMine, f.colors);
                }
                QSizeF textBox;
                // Nothing further on reserves room for metadata placed here, so the placement's
                // size has to cover text and metadata together. metaRect gets a first position now
                // and its final x once the content's width is known.
                if (inlineMeta && !metaSize.isEmpty() && !out->selecting) {
                    const AdaptiveMetadata::Placement placed =
                        AdaptiveMetadata::place(*out->text, metaSize, textRoom, scale);
                    out->metaBeside = placed.beside;
                    textBox = placed.size;
                    out->metaRect = QRectF(placed.metaTopLeft + QPointF(textInset, y), metaSize);
                } else {
                    textBox = out->text->layout(textRoom);
                }
                out->textOrigin = QPointF(textInset, y);
                // The section keeps its rectangle for the text as well, even though the text
                // itself is held by the row.
                section.rect = QRectF(textInset, y, textBox.width(), textBox.height());
                y += textBox.height();
                contentWidth = std::max(contentWidth, textBox.width() + 2 * textInset);
                if (out->selecting) {
                    // "Готово" under the text, at its start.
                    out->selectionDoneFont = options.font;
                    out->selectionDoneFont.setPixelSize(static_cast<int>(std::lround(14 * scale)));
                    out->selectionDoneFont.setWeight(QFont::DemiBold);
                    const QFontMetricsF metrics(out->selectionDoneFont);
                    const QString label = l10n::tr(QStringLiteral("Готово"));
                    // The label with 8 on either side and 6 above and below, 4 under the text. It
                    // counts towards the width, so a very short text still gets a bubble that
                    // holds the button.
                    out->selectionDone = QRectF(textInset, y + 4, std::ceil(metrics.horizontalAdvance(label)) + 16,
                                                std::ceil(metrics.height()) + 12);
                    y = out->selectionDone.bottom();
                    contentWidth = std::max(contentWidth, out->selectionDone.width() + 2 * textInset);
                }
                continue;
            }
            // The change summary: its card, as wide as the answer may be.
            if (section.summary) {
                DiffSummaryCardLook &card = *section.summary;
                // Reads the figures from the look and replaces the look as a whole with the
                // measured one. The font, the family and the scale it then carries are used again
                // if the card has to be widened.
                card = layoutDiffSummaryCard(card.files, card.added, card.removed, textRoom, options.font,
                                             env.displayFontFamily, scale);
                // Its 8 px above are the sections' gap when something stands above it.
                const double above = y > 0 ? 0.0 : DiffSummaryCardLook::kAbove;
                section.rect = QRectF(textInset, y + above, card.width, card.height);
                y += above + card.height + DiffSummaryCardLook::kBelow;
                contentWidth = std::max(contentWidth, card.width + 2 * textInset);
                continue;
            }
            // One unfinished action is enough to set this for the row, and a finished one after it
            // does not clear it.
            if (section.action && !section.action->closed)
                out->runningAiAction = true;
            // Reasoning, actions and the summary: a title over plain text in
            // a framed box (the reasoning's text smaller, lines 1.4 apart).
            const bool reasoning = section.kind == AssistantSection::Kind::reasoning;
            MessageTextStyle title = messageTextStyle(options.font, f.isDark ? QColor(Qt::white) : QColor(Qt::black),
                                                      13 * scale);
            title.font.setWeight(QFont::DemiBold);
            title.font.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
            // An action's card: its icon before the label, its chevron or
            // ring after it, the label on one line.
            const double iconRoom = section.action ? kAiActionIconRoom : 0;
            const double endRoom = section.action ? kAiActionEndRoom : 0;
            if (section.action) {
                title.font.setWeight(QFont::Medium);
                title.font.setPixelSize(int(std::lround(14 * scale)));
                // The limit is the same as the width passed to the title's layout below: the room
                // less 24 and less the places for icon and chevron. If they differed, the
                // shortened label could still wrap onto a second line.
                const QString label = QFontMetricsF(title.font)
                                          .elidedText(aiActionLabel(*section.action), Qt::ElideRight,
                                                      std::max(1.0, textRoom - 24 - iconRoom - endRoom));
                section.titleLayout = MessageTextLayout::plain(label, title, f.colors);
            } else {
                section.titleLayout = MessageTextLayout::plain(section.title, title, f.colors);
            }
            MessageTextStyle body = messageTextStyle(options.font, reasoning ? f.colors.textSec : textColor,
                                                     f.fontSize * (reasoning ? 0.9 : 0.88) * scale);
            body.lineHeight = 1.4;
            section.layout = MessageTextLayout::plain(section.body.trimmed(), body, f.colors);
            const double inner = std::max(1.0, textRoom - 24);
            // An opened action's details are set in a fixed-pitch font at 12 instead of the body's
            // style, replacing the layout made just above.
            if (section.action && section.open) {
                MessageTextStyle mono = messageTextStyle(options.font, textColor, 12 * scale);
                mono.font.setFamily(QStringLiteral("monospace"));
                mono.font.setStyleHint(QFont::Monospace);
                mono.lineHeight = 1.4;
                section.layout = MessageTextLayout::plain(section.body.trimmed(), mono, f.colors);
            }
            const QSizeF titleBox = section.titleLayout->layout(std::max(1.0, inner - iconRoom - endRoom));
            const QSizeF bodyBox = section.body.trimmed().isEmpty() ? QSizeF() : section.layout->layout(inner);
            const double titleHeight = section.action ? std::max(titleBox.height(), 18.0) : titleBox.height();
            // Distance from the box's inner top to its body. An action with a title 18 high and
            // details of 40 has its body at 18 + 14 = 32 and a box of 32 + 40 + 24 = 96. Without a
            // body there is no gap.
            section.bodyTop = titleHeight + (bodyBox.isEmpty() ? 0 : section.action ? 14 : 6);
            const double wanted = std::max(titleBox.width() + iconRoom + endRoom, bodyBox.width()) + 24;
            // An action's card is at least 220 wide but never wider than the text's room: with a
            // room of 280, a wanted width of 150 gives 220 and one of 320 gives 280. The width may
            // still grow when the sections are aligned.
            section.rect = QRectF(textInset, y, std::min(textRoom, section.action ? std::max(wanted, 220.0) : wanted),
                                  section.bodyTop + bodyBox.height() + 24);
            if (section.action && aiActionExpandable(*section.action))
                out->targets.emplace_back(QStringLiteral("ai-action:") + QString::number(section.actionIndex),
                                          QRectF(section.rect.topLeft(), QSizeF(section.rect.width(), titleHeight + 24)));
            y += section.rect.height();
            contentWidth = std::max(contentWidth, section.rect.width() + 2 * textInset);
        }
    }

    // The translation asked for, under the text it translates.
    if (translated && out->text && !out->selecting) {
        const QColor color = inputs.isMine ? f.colors.textMsgOut : f.colors.textMain;
        out->translation = layoutInlineTranslation(*inputs.translation, color, !options.translationFolded, textRoom,
                                                   options.font, scale, f.colors, options.translationShown);
        // `translated` has already kept the metadata out of the text, so it goes into a footer
        // below the translation's bottom edge.
        out->translation->translate(QPointF(textInset, y + kSectionGap));
        y = out->translation->rect.bottom();
        contentWidth = std::max(contentWidth, out->translation->rect.width() + 2 * textInset);
    }

    // A gift: its card in place of the text; a poll or a checklist: its
    // block, padded like a text.
    std::optional<GiftCard> gift = out->content == Kind::gift && inputs.message
                                       ? GiftCard::fromSystemMeta(inputs.message->systemMeta)
                                       : std::nullopt;
    // These blocks stand alone in the content, so y is set to their lower edge rather than
    // increased. A gift whose details cannot be read leaves the optional unset, and as its kind
    // matches none of the other cases the content stays empty.
    if (gift) {
        out->giftCard = layoutGiftMessageCard(*gift, inputs.isMine, options.font, scale);
        y = out->giftCard->rect.bottom();
        contentWidth = std::max(contentWidth, out->giftCard->rect.width());
    } else if (out->content == Kind::poll && inputs.message) {
        const Json poll = asJsonMap(inputs.message->poll ? &*inputs.message->poll : nullptr);
        out->poll = layoutPollBlock(poll, env.currentUserId, inputs.isMine, available, options.font, scale,
                                    options.nowMs);
        y = out->poll->rect.bottom();
        contentWidth = std::max(contentWidth, out->poll->rect.width());
    } else if (out->content == Kind::checklist && inputs.message) {
        const Json list = asJsonMap(inputs.message->checklist ? &*inputs.message->checklist : nullptr);
        out->checklist = layoutChecklistBlock(list, available, options.font, scale);
        y = out->checklist->rect.bottom();
        contentWidth = std::max(contentWidth, out->checklist->rect.width());
    } else if (out->content == Kind::uploadIndicator) {
        // A file on its way: its progress card, on the own bubble's colours.
        const Json *entry = inputs.uploadEntry && inputs.uploadEntry->is_object() ? inputs.uploadEntry.get() : nullptr;
        // The size from the facts comes first, the message's own size is the substitute; without
        // either the card gets no size to show.
        std::optional<qint64> size = f.fileSize;
        if (!size && inputs.message)
            size = inputs.message->size;
        out->uploadCard = layoutUploadCard(f, entry, size, inputs.uploadPausable, inputs.isMine, available, options.font,
                                           scale);
        out->uploadCard->translate(QPointF(0, y));
        y = out->uploadCard->rect.bottom();
        contentWidth = std::max(contentWidth, out->uploadCard->rect.width());
    }

    // A message that is one web link: its compact card under the text.
    if (out->content == Kind::text && f.isSingleLink) {
        // A single link must have at least one token, as front() on an empty list is undefined.
        // The target may be absent; it is then parsed as an empty address.
        const MessageInlineToken &token = f.compactLinkTokens.front();
        if (const std::optional<QUrl> address = LinkPagePreview::parseWebUrl(token.target.value_or(QString()))) {
            LinkCardLayout card;
            card.address = *address;
            card.host = address->host();
            // When the link is written as its bare address, repeating it as a title would add
            // nothing, so the last part of the path is used: "/docs/guide/" gives "guide", and a
            // bare host gives an empty title. A link with words of its own keeps them.
            if (token.text == token.target) {
                const QStringList segments = address->path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
                card.fallbackTitle = segments.isEmpty() ? QString() : segments.back();
            } else {
                card.fallbackTitle = token.text;
            }
            // An own link may load its preview by itself. For another's link this is false, and
            // the targets below offer a load button if the address can be fetched.
            card.allowFetch = inputs.isMine && !f.isExpiredP2p;
            card.fetchable = LinkPagePreview::isFetchable(*address);
            const double top = y + kLinkCardPadTop;
            // The card adds 7 + 54 + 2 = 63 to the content. The thumbnail (44 by 40) and the
            // button (32 by 40) stand 7 in from its edges.
            card.rect = QRectF(textInset, top, std::min(kLinkCardWidth, textRoom), kLinkCardHeight);
            card.thumbnail = QRectF(card.rect.left() + 7, top + 7, 44, 40);
            card.loadButton = QRectF(card.rect.right() - 7 - 32, top + 7, 32, 40);
            y = top + kLinkCardHeight + kLinkCardPadBottom;
            contentWidth = std::max(contentWidth, card.rect.width() + 2 * textInset);
            out->linkCard = card;
        }
    }

    // The heads above the content: the forward strip, then the reply
    // quote; over a picture they keep 6 from its edges.
    const bool headed = !inputs.heads.isEmpty() && !f.isSystemLike && !f.looksLikeCall && f.kind != u"system"
                     && f.kind != u"call_log" && out->content != Kind::sticker
                     && (textual || (photo && !out->mediaParts.sticker));
    const double headsInset = photo ? 6.0 : 0.0;
    if (headed) {
        // Over a picture the heads have to fit its width less 6 on either side. Over a text they
        // may use the available width and widen the bubble, which is why contentWidth grows for
        // the latter alone.
        const double room = photo ? std::max(1.0, contentWidth - 2 * headsInset) : available;
        // Without a quote and with no second text the strip sits close.
        BubbleHeads heads = inputs.heads;
        if (heads.forward)
            heads.forward->compact = f.isPureForward && !f.hasReply;
        out->heads = layoutBubbleHeads(heads, f.colors, inputs.isMine, f.cornerRadius, room, options.font,
                                       scale, options.quoteUnfolded);
        if (!photo)
            contentWidth = std::max(contentWidth, out->heads.naturalWidth);
    }

    // The footer: the metadata row at the end under the content, or with
    // the reactions inside the bubble (their row lands with its own view).
    double footerInset = 0;
    const bool reactionsInFooter = footer == FooterKind::reactionsInside && reactions;
    // Entered for reactions without metadata as well as for metadata without reactions. Without
    // either, no footer height is added.
    if ((!metaSize.isEmpty() || reactionsInFooter)
        && (footer == FooterKind::row || footer == FooterKind::reactionsInside)) {
        const bool inside = footer == FooterKind::reactionsInside;
        // The first matching case wins. It is the distance of the footer from the content's side
        // edges, and it is needed again at the end to find how far right the metadata may reach.
        footerInset = inside                                 ? 8.0
                    : pad.left() == 0 && attached != AttachmentKind::none ? 12.0
                    : pad.left() > 0 && attached == AttachmentKind::location ? 6.0
                    : f.isMediaLayout                        ? 4.0
                                                             : textInset;
        // The gap above the footer is left out when nothing stands above it.
        const double top = y + (inside ? 0.0 : (y > 0 ? footerTop(f) : 0.0));
        if (reactionsInFooter && reactions->form == ReactionRowForm::compact) {
            // Beside the time: the compact line, 3, the metadata, at the end.
            const double gap = metaSize.isEmpty() ? 0.0 : 3.0;
            const double line = std::max(reactions->rect.height(), metaSize.height());
            const double width = reactions->rect.width() + gap + metaSize.width();
            contentWidth = std::max(contentWidth, width + 2 * footerInset);
            const double right = contentWidth - footerInset;
            out->metaRect = QRectF(right - metaSize.width(), top + (line - metaSize.height()) / 2, metaSize.width(),
                                   metaSize.height());
            reactions->translate(QPointF(right - width, top + (line - reactions->rect.height()) / 2));
            y = top + line + 4.0;
        } else if (reactionsInFooter) {
            // Inside: the metadata at the end, the capsule under it at the start.
            contentWidth = std::max(contentWidth, std::max(metaSize.width(), reactions->rect.width()) + 2 * footerInset);
            out->metaRect =
                QRectF(contentWidth - footerInset - metaSize.width(), top, metaSize.width(), metaSize.height());
            reactions->translate(QPointF(footerInset, top + metaSize.height()));
            y = reactions->rect.bottom() + 4.0;
        } else {
            contentWidth = std::max(contentWidth, metaSize.width() + 2 * footerInset);
            out->metaRect =
                QRectF(contentWidth - footerInset - metaSize.width(), top, metaSize.width(), metaSize.height());
            y = top + metaSize.height() + (inside ? 4.0 : 0.0);
        }
        if (photo && !inside)
            y += f.isMediaLayout ? 4.0 : 0.0;
        // Brings the rectangle back to null when there is no metadata, since the tests further
        // down take a non-null one for a row to move and to draw beside.
        if (metaSize.isEmpty())
            out->metaRect = QRectF();
    } else if (!out->metaRect.isNull() && !photo) {
        // Beside or under the last line, its right edge on the text's.
        out->metaRect.moveLeft(contentWidth - textInset - metaSize.width());
    }
    // The comments action at the bubble's foot: under a channel's post a
    // bar that asks for 156 of the bubble's width and never more (its text
    // shrinks instead), elsewhere a pill at the start.
    double commentsTop = 0;
    if (inputs.opensComments && inputs.message && !f.isSystemLike) {
        BubbleRowLayout::CommentsAction action;
        // A missing or negative count is shown as 0.
        const qint64 count = std::max<qint64>(0, inputs.message->commentCount.value_or(0));
        action.bar = inputs.chatType == QLatin1String("channel");
        action.textColor = inputs.isMine ? f.colors.textMsgOut : f.colors.incomingText();
        // Remembers where the action starts, as y moves on past it. The rectangles below have
        // their origin at this height and at x = 0.
        commentsTop = y;
        if (action.bar) {
            action.label = commentsCountLabel(count);
            action.font = options.font;
            action.font.setPixelSize(static_cast<int>(std::lround(13 * scale)));
            action.font.setBold(true);
            action.lineColor = inputs.isMine ? withOpacity(f.colors.textMsgOut, 0.16) : withOpacity(f.colors.border, 0.28);
            action.ring = inputs.isMine ? f.colors.msgOut : f.colors.msgIn;
            action.iconColor = withOpacity(action.textColor, 0.88);
            int faces = 0;
            if (const Json *users = inputs.message->commentPreviewUsers ? &*inputs.message->commentPreviewUsers : nullptr;
                users && users->is_array()) {
                // Faces come from the front of the list; the first entry that is not an object
                // ends the walk. They stand at 2, 22 and 42 and are 28 wide, so neighbours overlap
                // by 8.
                for (const Json &user : *users) {
                    if (faces == 3 || !user.is_object())
                        break;
                    QString name = readText(user, {"username"});
                    if (name.trimmed().isEmpty())
                        name = l10n::tr(QStringLiteral("Участник"));
                    const QString avatar = readText(user, {"avatar"});
                    action.faces.push_back({QRectF(2 + 20 * faces, 0, 28, 28),
                                            AvatarLook{name, env.avatarBase,
                                                       avatar.isEmpty() ? std::nullopt : std::optional(avatar)}});
                    ++faces;
                }
            }
            const double line = std::max(faces > 0 ? 28.0 : 0.0, std::ceil(QFontMetricsF(action.font).height()));
            // Widths stay 0 for the bar, because the bubble's width is not settled yet; they are
            // filled in after it is. With faces the line is 28 high, the bar 6 + 28 + 4 = 38, and
            // y grows by 4 + 1 + 38 + 4 = 47.
            action.divider = QRectF(0, 4, 0, 1);
            action.rect = QRectF(0, 5, 0, 6 + line + 4);
            for (auto &face : action.faces)
                face.first.translate(0, action.rect.top() + 6 + (line - 28) / 2);
            action.text = QRectF(0, action.rect.top() + 6, 0, line);
            y += 4 + 1 + action.rect.height() + 4;
        } else {
            action.label = commentsPillLabel(count);
            action.font = options.font;
            action.font.setPixelSize(static_cast<int>(std::lround(12 * scale)));
            action.font.setBold(true);
            action.textColor = f.colors.textMain;
            action.fill = f.colors.subtle();
            action.iconColor = f.colors.accent;
            const QFontMetricsF metrics(action.font);
            const double textWidth = std::ceil(metrics.horizontalAdvance(action.label)) + 1;
            const double line = std::max(13.0, std::ceil(metrics.height()));
            action.rect = QRectF(0, 7, 9 + 13 + 4 + textWidth + 9, 5 + line + 5);
            action.icon = QRectF(9, action.rect.top() + 5 + (line - 13) / 2, 13, 13);
            action.text = QRectF(9 + 13 + 4, action.rect.top() + 5, textWidth, line);
            // The pill stands 10 from the bubble's edges, not at the content's padding, so the
            // padding already counted is taken off. A pill 95 wide needs content of 95 under
            // paddings of 10, but 115 where there is no padding.
            contentWidth = std::max(contentWidth, action.rect.width() + 20 - pad.left() - pad.right());
            y += 7 + action.rect.height() + 3;
        }
        out->comments = std::move(action);
    }

    // Full-width sections line up with the widest content.
    for (AssistantSection &section : sections) {
        if (section.kind == AssistantSection::Kind::text)
            continue;
        // Boxes and the summary take the content's final width, so this waits until the heads, the
        // footer and the comments have had their say. A text keeps its natural rectangle.
        section.rect.setWidth(contentWidth - 2 * textInset);
        // The summary's figures follow the width it ends up with (its
        // height too: they stack below 300 px).
        if (section.summary && section.summary->width != section.rect.width()) {
            DiffSummaryCardLook &card = *section.summary;
            card = layoutDiffSummaryCard(card.files, card.added, card.removed, section.rect.width(), card.font,
                                         card.displayFamily, card.scale);
        }
    }

    // The sender's header takes the place of the top padding. With a header of 20 and heads of 36
    // the content starts at 56; with neither, it starts at the padding.
    const double headsTop = (headerHeight > 0 ? headerHeight : pad.top()) + headsInset;
    const double contentTop = headed ? headsTop + out->heads.height : (headerHeight > 0 ? headerHeight : pad.top());
    // The widest of the minimum, the padded content and the sender's header. Content of 180 with
    // paddings of 10 under a header of 230 makes 230, which a limit of 220 then cuts back.
    double bubbleWidth = std::max({out->widths.minBubble, contentWidth + pad.left() + pad.right(), headerWidth});
    if (out->comments && out->comments->bar)
        bubbleWidth = std::max(bubbleWidth, 156.0);
    if (f.isChannelCard)
        bubbleWidth = maxBubble;
    // The limit itself is raised to the minimum, so in a very narrow list the minimum width wins
    // over the maximum.
    bubbleWidth = std::min(bubbleWidth, std::max(out->widths.minBubble, maxBubble));
    const double bubbleHeight = std::ceil(contentTop + y + pad.bottom());

    // The row: the avatar column, the photo action button on the side
    // away from the sender, the bubble.
    const double column = f.hasAvatarColumn ? kAvatarColumnAvatar + kAvatarColumnGap : 0.0;
    // Channel cards are left out because their button lies on the card, in the branch further
    // down, and takes no width from the row.
    const bool hasMediaActions = f.mediaActionsEnabled && !f.isChannelCard
                              && (f.isAlbum || f.kind == QLatin1String("image"))
                              && out->content != Kind::viewOncePhoto;
    const double before = hasMediaActions && inputs.isMine ? kMediaActionSide : 0.0;
    const double after = hasMediaActions && !inputs.isMine ? kMediaActionSide : 0.0;
    // Width of what has to be placed side by side. An own picture of 250 takes 44 + 250 = 294,
    // with the button on its left.
    const double rowContent = column + before + bubbleWidth + after;
    // Reactions under the bubble hang in a slot of their own below it.
    const bool hanging = f.hasReactions && !f.reactionsInside;
    const bool channel = inputs.chatType == QLatin1String("channel");
    const double slot = hanging ? (channel ? kReactionSlotChannel : kReactionSlot) : 0.0;
    double left = kSidePadding;
    // System lines are centred, trailing rows end at the right padding, the rest start at the left
    // one. In a list 400 wide a centred row of 250 starts at 75. A row too wide for the list
    // starts at 0 instead of a negative x, so its beginning stays visible.
    if (f.isSystemLike)
        left = (options.width - rowContent) / 2;
    else if (f.isTrailing)
        left = options.width - kSidePadding - rowContent;
    left = std::max(0.0, left);
    const bool avatarShown = f.hasAvatarColumn && f.showAvatar;
    // Bubble and slot move as one, so reactions keep their distance from the bubble when a taller
    // avatar or button pushes the pair down: in a row of 44, a stack of 30 starts at 14.
    const double stackHeight = bubbleHeight + slot;
    const double rowHeight = std::max({stackHeight, avatarShown ? kAvatarColumnAvatar : 0.0,
                                       hasMediaActions ? kMediaActionSide : 0.0});
    // The space between rows is the list's gap under each row alone (2, 3
    // or 7 px by neighbour), so the bubble fills its row.
    const double top = 0;
    const double bottom = 0;
    // Aligned at the top in channels, at the bottom elsewhere.
    const double bubbleTop = f.isChannelMessage ? top : top + rowHeight - stackHeight;
    out->bubble = QRectF(left + column + before, bubbleTop, bubbleWidth, bubbleHeight);
    out->height = top + rowHeight + bottom;
    if (avatarShown) {
        out->avatar = QRectF(left, f.isChannelMessage ? top : top + rowHeight - kAvatarColumnAvatar, kAvatarColumnAvatar,
                             kAvatarColumnAvatar);
        out->avatarLook = {f.avatarName, env.avatarBase, f.avatarUrl};
        // A 13 px mark whose lower right corner reaches 2 past the avatar's.
        if (!f.isChannelMessage && f.hasBusinessProfile)
            out->businessMark = QRectF(out->avatar.right() + 2 - 13, out->avatar.bottom() + 2 - 13, 13, 13);
    }
    // A channel card's photo keeps its button on the card, in a raised circle.
    if (f.mediaActionsEnabled && f.isChannelCard && (f.isAlbum || f.kind == QLatin1String("image"))) {
        out->mediaActions = QRectF(out->bubble.right() - 6 - kMediaActionSide, out->bubble.top() + 6, kMediaActionSide,
                                   kMediaActionSide);
        // In selection mode the rectangle remains, so the row does not shift, but the button is
        // not shown and gets no hit target.
        out->mediaActionsVisible = !inputs.selectionMode;
        out->mediaActionsOnCard = true;
    }
    if (hasMediaActions) {
        const double x = inputs.isMine ? out->bubble.left() - kMediaActionSide : out->bubble.right();
        // Stands at the foot of the bubble, not of the row: the reactions' slot is taken off
        // first.
        const double actionTop = f.isChannelMessage ? top : top + rowHeight - slot - kMediaActionSide;
        out->mediaActions = QRectF(x, actionTop, kMediaActionSide, kMediaActionSide);
        out->mediaActionsVisible = !inputs.selectionMode;
    }

    // Everything inside the bubble from here on is in row coordinates.
    const QPointF content = out->bubble.topLeft() + QPointF(pad.left(), contentTop);
    if (out->comments) {
        // From the bubble's left edge, 10 in; the bar as wide as the bubble.
        BubbleRowLayout::CommentsAction &action = *out->comments;
        // Measured from the bubble's edge instead of the content's, so it stays 10 in for bubbles
        // without padding too. The height does count from the content's top.
        const QPointF at = out->bubble.topLeft() + QPointF(10, contentTop + commentsTop);
        if (action.bar) {
            const double width = bubbleWidth - 20;
            action.divider = QRectF(0, action.divider.top(), width, 1);
            action.rect.setWidth(width);
            // With two faces the last ends at 50, so the text starts at 59; without faces it
            // starts at 2. The icon is set at the right end first, and the text gets what lies
            // between, at least 1.
            const double start = action.faces.empty() ? 2 : action.faces.back().first.right() + 9;
            action.icon = QRectF(width - 2 - 18, action.text.center().y() - 9, 18, 18);
            action.text = QRectF(start, action.text.top(), std::max(1.0, action.icon.left() - 6 - start), action.text.height());
        }
        for (QRectF *r : {&action.rect, &action.divider, &action.text, &action.icon})
            if (!r->isNull())
                r->translate(at);
        for (auto &face : action.faces)
            face.first.translate(at);
    }
    if (headed) {
        // The heads were laid out before the bubble's width was known and are now widened to it.
        out->heads.stretchTo(photo ? bubbleWidth - 2 * headsInset : bubbleWidth - pad.left() - pad.right());
        out->heads.translate(out->bubble.topLeft() + QPointF(photo ? headsInset : pad.left(), headsTop));
    }
    if (f.showSenderName) {
        out->senderRect.translate(out->bubble.topLeft());
        out->senderBadgesRect.translate(out->bubble.topLeft());
    }
    out->textOrigin += content;
    out->selectionDone.translate(content);
    out->metaRect.translate(content);
    out->media.translate(content);
    out->mediaParts.translate(content);
    out->attachment.translate(content);
    out->capsule.translate(content);
    out->captionOrigin += content;
    out->transcriptOrigin += content;
    if (reactions) {
        // Hanging reactions are placed from the bubble's edge, those inside move with the content.
        // A capsule 30 high in a slot of 27 starts 3 above the bubble's lower edge and so overlaps
        // it.
        if (!f.reactionsInside) {
            // At the bottom of the slot on the reaction side, over the
            // bubble's edge: the start for channels and others' messages.
            reactions->alignStart = channel || !inputs.isMine;
            const double x = reactions->alignStart ? out->bubble.left() : out->bubble.right() - reactions->rect.width();
            reactions->translate(QPointF(x, out->bubble.bottom() + slot - reactions->rect.height()));
        } else {
            reactions->translate(content);
        }
        out->reactions = std::move(reactions);
    }
    // The furthest right the metadata may reach in the finished bubble. A channel card is
    // stretched to the limit, so its metadata is taken along to that end; elsewhere it is pulled
    // back when the bubble was cut narrower than the content.
    const double metaEnd = out->bubble.right() - pad.right() - std::max(footerInset, textInset);
    if (f.isChannelCard && !out->metaRect.isNull())
        out->metaRect.moveRight(metaEnd);
    else if (out->metaRect.right() > metaEnd)
        out->metaRect.moveRight(metaEnd);
    // The viewers at the end of the metadata row, wherever it stands.
    if (meta.trailing > 0 && !meta.isEmpty()) {
        // The stack needs the inner metadata row: metaRect where it has one, otherwise the capsule
        // without its padding. It is placed after the row's last move, because nothing moves it
        // afterwards.
        const QRectF row = !out->metaRect.isNull() ? out->metaRect
                         : !out->capsule.isNull()
                             ? out->capsule.adjusted(kCapsulePadX, kCapsulePadY, -kCapsulePadX, -kCapsulePadY)
                             : QRectF();
        if (!row.isNull()) {
            BubbleRowLayout::ViewerStack stack;
            stack.rect = QRectF(row.right() - meta.trailing, row.center().y() - kViewerFace / 2, meta.trailing, kViewerFace);
            stack.ring = f.bubbleColor;
            for (std::size_t i = 0; i < f.viewerPreview.size() && i < 3; ++i) {
                const Json &user = f.viewerPreview[i];
                // Entry i of the viewers and entry i of the preview are taken as the same person;
                // the preview fills in where the viewers' list is shorter.
                const ViewerFace face = i < inputs.viewers.size()
                                          ? inputs.viewers[i]
                                          : ViewerFace{readText(user, {"username"}),
                                                       readText(user, {"avatar"}).isEmpty()
                                                           ? std::nullopt
                                                           : std::optional(readText(user, {"avatar"}))};
                const QString name = face.name.trimmed().isEmpty() ? l10n::tr(QStringLiteral("У")) : face.name;
                stack.faces.push_back({QRectF(stack.rect.left() + kViewerStep * double(i), stack.rect.top(), kViewerFace,
                                              kViewerFace),
                                       AvatarLook{name, env.avatarBase, face.avatarUrl}});
            }
            out->viewers = std::move(stack);
        }
    }
    // The compact reactions keep to the time's left when it moved.
    if (out->reactions && out->reactions->form == ReactionRowForm::compact && !out->metaRect.isNull())
        out->reactions->translate(QPointF(out->metaRect.left() - 3 - out->reactions->rect.right(), 0));
    for (AssistantSection &section : sections)
        section.rect.translate(content);
    // Moved into the result after the last change, as the local list is empty or unspecified from
    // here on.
    out->sections = std::move(sections);
    if (out->stickerPack) {
        StickerPackCardLayout &card = *out->stickerPack;
        for (QRectF *rect : {&card.rect, &card.titleRect, &card.statusRect, &card.retry, &card.open})
            if (!rect->isNull())
                rect->translate(content);
        for (auto &tile : card.previews)
            tile.first.translate(content);
    }
    if (out->poll)
        out->poll->translate(content);
    if (out->giftCard)
        out->giftCard->translate(content);
    if (out->checklist)
        out->checklist->translate(content);
    if (out->translation)
        out->translation->translate(content);
    if (out->uploadCard)
        out->uploadCard->translate(content);
    if (out->linkCard) {
        out->linkCard->rect.translate(content);
        out->linkCard->thumbnail.translate(content);
        out->linkCard->loadButton.translate(content);
    }
    // Runs after the moves because it works in row coordinates and adds to the row's height. The
    // bubble's limit is its limit too, and the slot keeps it clear of hanging reactions.
    layoutKeyboard(*out, inputs.isMine, maxBubble, options, scale, slot);
    out->filled = !out->mediaParts.sticker && !out->mediaParts.animatedEmoji && !out->mediaParts.roundVideo;
    out->assistantAnswer = inputs.isAssistantChat && !inputs.isMine;

    // While selecting, the text has no links, spoilers or code targets, so a press lands on the
    // text itself. Its area is 4 wider on each side and 2 higher above and below than the text,
    // which makes its edge letters easier to grab.
    if (out->selecting && out->text) {
        out->targets.emplace_back(QStringLiteral("selection-done"), out->selectionDone);
        out->targets.emplace_back(QStringLiteral("selectable-text"),
                                  QRectF(out->textOrigin, out->text->size()).adjusted(-4, -2, 4, 2));
    } else if (out->text) {
        for (const MessageTextLayout::Target &target : out->text->targets()) {
            const QString kind = target.kind == MessageInlineKind::spoiler ? QStringLiteral("spoiler") : QStringLiteral("token");
            // Written as parse() reads it: kind, block, token. The rectangle comes in the text's
            // own coordinates and is moved by the text's origin, already in row coordinates.
            out->targets.emplace_back(QStringLiteral("%1:%2:%3").arg(kind).arg(target.block).arg(target.token),
                                      target.rect.translated(out->textOrigin));
        }
        for (const MessageTextLayout::CodeScroller &code : out->text->codeScrollers())
            out->targets.emplace_back(QStringLiteral("code:%1").arg(code.block), code.view.translated(out->textOrigin));
    }
    for (const KeyboardButtonLayout &key : out->keyboard)
        out->targets.emplace_back(QStringLiteral("keyboard:%1:%2").arg(key.row).arg(key.column), key.rect);
    // Where the failed status stands: its tooltip says so.
    if (out->meta.delivery == DeliveryStatus::failed) {
        // Falls back to the capsule as the viewers do, so the mark's area is found on a picture as
        // well.
        const QRectF row = out->metaRect.isNull() ? out->capsule.adjusted(kCapsulePadX, kCapsulePadY, -kCapsulePadX, -kCapsulePadY)
                                                  : out->metaRect;
        if (!row.isNull())
            out->targets.emplace_back(QStringLiteral("delivery-failed"), out->meta.deliveryRect(row));
    }
    if (out->stickerPack) {
        if (!out->stickerPack->retry.isNull())
            out->targets.emplace_back(QStringLiteral("sticker-pack-retry"), out->stickerPack->retry);
        // A pack that is loading or failed still shows its button, but a press on it then falls to
        // the bubble.
        if (out->stickerPack->status == StickerPackCardLayout::Status::loaded)
            out->targets.emplace_back(QStringLiteral("sticker-pack-open"), out->stickerPack->open);
    }
    if (out->linkCard) {
        // Lies inside the card and is therefore listed before it. No button where the preview
        // loads by itself or the address cannot be fetched.
        if (out->linkCard->fetchable && !out->linkCard->allowFetch)
            out->targets.emplace_back(QStringLiteral("link-card-load"), out->linkCard->loadButton);
        out->targets.emplace_back(QStringLiteral("link-card"), out->linkCard->rect);
    }
    // The sender's avatar opens the profile; a channel's avatar does not.
    if (avatarShown && !f.isChannelMessage && !f.senderId.isEmpty())
        out->targets.emplace_back(QStringLiteral("avatar"), out->avatar);
    if (out->mediaActionsVisible)
        out->targets.emplace_back(QStringLiteral("media-actions"), out->mediaActions);
    // A reaction toggles by its index in the row; without an id none acts.
    if (out->reactions && !f.messageId.isEmpty()) {
        // The video reaction's chip opens its viewer.
        if (!out->reactions->video.isNull())
            out->targets.emplace_back(QStringLiteral("reaction-video"), out->reactions->video);
        // The number is the position in the laid-out row, so it holds as long as that row does.
        // After a new layout the same number may mean another reaction.
        for (std::size_t i = 0; i < out->reactions->buttons.size(); ++i) {
            // The reactors' stack lists who reacted; the rest of the button toggles.
            if (const QRectF &stack = out->reactions->buttons[i].avatars; !stack.isNull())
                out->targets.emplace_back(QStringLiteral("reaction-users:%1").arg(i), stack);
            out->targets.emplace_back(QStringLiteral("reaction:%1").arg(i), out->reactions->buttons[i].rect);
        }
        // The area is 4 wider on either side and 5 higher above and below than the button drawn.
        if (!out->reactions->add.isNull())
            out->targets.emplace_back(QStringLiteral("reaction-add"), out->reactions->add.adjusted(-4, -5, 4, 5));
    }
    if (out->poll) {
        for (std::size_t i = 0; i < out->poll->options.size(); ++i)
            out->targets.emplace_back(QStringLiteral("poll-option:%1").arg(i), out->poll->options[i].rect);
        // An anonymous poll keeps its vote line but gives no way to the voters.
        if (!out->poll->anonymous)
            out->targets.emplace_back(QStringLiteral("poll-voters"), out->poll->votesRect);
        if (!out->poll->closeRect.isNull())
            out->targets.emplace_back(QStringLiteral("poll-close"), out->poll->closeRect);
    }
    if (out->uploadCard) {
        if (!out->uploadCard->pauseButton.isNull())
            out->targets.emplace_back(QStringLiteral("upload-pause"), out->uploadCard->pauseButton);
        if (!out->uploadCard->cancelButton.isNull())
            out->targets.emplace_back(QStringLiteral("upload-cancel"), out->uploadCard->cancelButton);
    }
    if (out->checklist)
        for (std::size_t i = 0; i < out->checklist->items.size(); ++i)
            out->targets.emplace_back(QStringLiteral("checklist-item:%1").arg(i), out->checklist->items[i].rect);
    if (out->giftCard)
        out->targets.emplace_back(QStringLiteral("gift-card"), out->giftCard->rect);
    if (out->translation) {
        // Both the header and the text are taken after the translation's last move, so their
        // rectangles are in row coordinates. A folded translation leaves its header as the one
        // target.
        out->targets.emplace_back(QStringLiteral("translation-toggle"), out->translation->header);
        // The translated text is selectable while it shows.
        if (out->translation->expanded && out->translation->layout)
            out->targets.emplace_back(QStringLiteral("translation-text"), out->translation->textClip);
    }
    appendMediaTargets(out->targets, out->mediaParts);
    appendAttachmentTargets(out->targets, out->attachment);
    // Just the plain photo gets this target; other media add theirs in the two calls above.
    if (!out->media.isNull() && out->content == Kind::photo)
        out->targets.emplace_back(QStringLiteral("media"), out->media);
    if (out->comments)
        out->targets.emplace_back(QStringLiteral("comments"), out->comments->rect);
    if (out->viewers && !f.messageId.isEmpty())
        out->targets.emplace_back(QStringLiteral("viewers"), out->viewers->rect);
    // From the smaller areas to the strip around them, so a search in this order meets the button
    // first, then the source line, then the strip.
    if (const auto &strip = out->heads.forward) {
        if (!strip->expand.isNull())
            out->targets.emplace_back(QStringLiteral("forward-expand"), strip->expand);
        out->targets.emplace_back(QStringLiteral("forward-source"), strip->headingRow);
        out->targets.emplace_back(QStringLiteral("forward-strip"), strip->rect);
    }
    if (const auto &quote = out->heads.quote) {
        // The toggle exists just for a quote too long to show whole. It is widened by 4 on each
        // side and listed before the quote it lies on.
        if (quote->text && quote->text->overflows())
            out->targets.emplace_back(QStringLiteral("quote-toggle"),
                                      quote->text->toggleRect().translated(quote->textOrigin).adjusted(-4, -4, 4, 4));
        out->targets.emplace_back(QStringLiteral("reply-quote"), quote->rect);
    }
    // Encloses nearly everything above, so it comes last and catches presses that met no smaller
    // part.
    out->targets.emplace_back(QStringLiteral("bubble"), out->bubble);
    return out;
}

// Lays out a date row on its own, apart from layout(). A label passed in replaces the date's text,
// and the date is then not read.
DateRowLayout BubbleLayouter::layoutDate(const QDate &date, const BubbleLayoutOptions &options, const QString &label)
{
    DateRowLayout out;
    out.label = label.isEmpty() ? l10n::dayMonthYear(date) : label;
    out.font = options.font;
    out.font.setPixelSize(static_cast<int>(std::lround(12.5 * options.textScale)));
    out.font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(out.font);
    // A 44 px row with the pill in its middle: 12 px across and 4 down.
    const QSizeF pill(std::ceil(metrics.horizontalAdvance(out.label)) + 24, std::ceil(metrics.height()) + 8);
    // A text 15 high makes a pill of 23 in a row of 44, 10.5 from the top. With a large font, a
    // pill of 48 makes the row 48 high instead of running out of it.
    out.height = std::max(44.0, pill.height());
    out.pill = QRectF((options.width - pill.width()) / 2, (out.height - pill.height()) / 2, pill.width(), pill.height());
    return out;
}

} // namespace velmina
