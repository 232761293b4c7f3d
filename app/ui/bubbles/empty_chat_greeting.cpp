/*
 * Picks the opening message for an empty private chat and draws two widgets: a card that offers
 * it, and a bubble with the peer's unsent text. pick() yields a suggestion by value; the card
 * keeps it, shows it through an emoji view, a video surface or the shared picture source, and
 * hands it to onSend on a click. Painting first asks stickerLook() which of these has something to
 * show. The thoughts bubble keeps its own copy of the draft, refreshed from AppState, and its
 * height, box and painted lines all come from linesFor() and boxWidthFor(), so they agree as long
 * as they share the same font and insets.
 */
#include "ui/bubbles/empty_chat_greeting.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "models/animated_emoji.h"
#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/bubbles/video_sticker_surface.h"
#include "ui/widgets/picture_source.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QRandomGenerator>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <cmath>

namespace velmina {

namespace {

// The paddings and kTitleGap enter sizeHint(), stickerRect() and the title's rectangle in
// paintEvent(); the three repeat the same sums, so a new gap or row has to go into each of them.
constexpr int kCardPadLeft = 28;
constexpr int kCardPadTop = 22;
constexpr int kCardPadRight = 28;
constexpr int kCardPadBottom = 24;
constexpr int kCardRadius = 28;
constexpr int kTitleGap = 14;
constexpr int kEmojiSize = 118;
constexpr int kPlaceholderIcon = 38;
const VelminaIcon kStickerIcon = hugeIcon(0xF324);

bool coin(QRandomGenerator &random) { return random.bounded(2) == 0; }

// The id and name are read as Latin-1 and the emoji as UTF-8, so a name outside Latin-1 would come
// out garbled here. The name serves both as the title and as the file prefix.
StickerPackDefinition builtInPack(const char *id, const char *name, qint64 count, const char *emoji)
{
    StickerPackDefinition pack;
    pack.id = QLatin1String(id);
    pack.title = pack.filePrefix = QLatin1String(name);
    pack.count = count;
    pack.ext = QStringLiteral("png");
    pack.emoji = QString::fromUtf8(emoji);
    return pack;
}

// sizeHint(), stickerRect() and paintEvent() measure with this one font; a different font in one
// of them would shift the sticker against the title.
QFont greetingTitleFont(const QWidget *widget)
{
    return themeOf(widget).textTheme.bodyMedium.withSize(18).withWeight(700).font();
}

// The thoughts bubble's geometry around its text.
constexpr double kOuterLeft = 4;
// These insets are counted in heightForWidth() and again in boxRect(): for one line the widget
// needs 6 + 22 + 16.9 + 8 = 52.9, rounded up to 53, while the box itself is 38.9 high.
constexpr double kOuterTop = 6;
constexpr double kOuterBottom = 8;
constexpr double kInnerX = 14;
constexpr double kInnerY = 11;
// The 13 is the size that textFont() asks for; the two have to change together or the lines drift
// apart or overlap.
constexpr double kThoughtsLineHeight = 13 * 1.3;

} // namespace

// ---- the choice ----------------------------------------------------------------

const QList<StickerPackDefinition> &defaultGreetingPacks()
{
    // Built on the first call and kept for the life of the program, so the pointers that pick()
    // takes into the list stay valid.
    static const QList<StickerPackDefinition> packs{builtInPack("moonheart", "Moonheart", 10, "🌙"),
                                                    builtInPack("ninjagamer", "NinjaGamer", 9, "🎮"),
                                                    builtInPack("rainbowparrot", "RainbowParrot", 10, "🦜")};
    return packs;
}

bool isVideoStickerUrl(const StickerPackDefinition &pack)
{
    // An ext of "MP4?x=1" becomes "mp4" before the comparison, which is why the cases below are in
    // lower case and without a query.
    const QString ext = pack.ext.toLower().section(u'?', 0, 0);
    return ext == u"mp4" || ext == u"webm" || ext == u"mov" || ext == u"m4v";
}

EmptyChatGreetingSuggestion EmptyChatGreetingSuggestion::pick(QRandomGenerator &random)
{
    return pick(random, defaultGreetingPacks());
}

// The draws come in a fixed order: emoji or sticker, then own packs or all (drawn only when there
// are own ones), then the pack, then the item. A seeded generator gives the same suggestion only
// while this order holds. With no candidate it returns before drawing anything.
EmptyChatGreetingSuggestion EmptyChatGreetingSuggestion::pick(QRandomGenerator &random,
                                                              const QList<StickerPackDefinition> &packs)
{
    // Both lists point into `packs` and live no longer than this call. An own pack goes into both,
    // so it can still come up when the second coin chooses from all.
    QList<const StickerPackDefinition *> candidates;
    QList<const StickerPackDefinition *> own;
    for (const StickerPackDefinition &pack : packs) {
        if (pack.count <= 0)
            continue;
        candidates.append(&pack);
        if (pack.isOwnPack())
            own.append(&pack);
    }
    if (candidates.isEmpty())
        return {};
    if (coin(random)) {
        const QStringList &emoji = allAnimatedEmojis();
        return {emoji.at(random.bounded(qsizetype(emoji.size()))), true, false};
    }
    // With one own pack and three others, the own one is taken in 1/2 + 1/2 * 1/4 = 5/8 of the
    // sticker picks. Both branches are lists of the same type, so the reference binds without a
    // copy.
    const QList<const StickerPackDefinition *> &from = !own.isEmpty() && coin(random) ? own : candidates;
    const StickerPackDefinition &pack = *from.at(random.bounded(qsizetype(from.size())));
    // An own pack counts only the items it kept.
    const qint64 count = pack.isOwnPack() ? std::min<qint64>(pack.count, pack.itemUrls.size()) : pack.count;
    // An own pack may state a positive count and yet have no itemUrls: it passes the filter above
    // and ends here, with the default waving emoji. With a count of 5 and 3 addresses, the count
    // used is 3.
    if (count <= 0)
        return {};
    // Items are numbered from 1, while bounded() leaves out its upper end: a count of 10 gives 1
    // to 10.
    const qint64 n = 1 + qint64(random.bounded(quint64(count)));
    return {pack.urlAt(n), false, isVideoStickerUrl(pack)};
}

// ---- the card --------------------------------------------------------------------

EmptyPrivateChatGreeting::EmptyPrivateChatGreeting(EmptyChatGreetingSuggestion suggestion,
                                                   std::function<void(const EmptyChatGreetingSuggestion &)> onSend,
                                                   PictureSource *pictures, AnimatedEmojiServices emoji,
                                                   QWidget *parent)
    : QAbstractButton(parent)
    , m_suggestion(std::move(suggestion))
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("empty-chat-greeting"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::tr(QStringLiteral("Поздороваться")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The callback is moved into the connection and may be empty, in which case a click does
    // nothing. The emoji view's own tap goes through click() and so ends up here as well.
    connect(this, &QAbstractButton::clicked, this, [this, onSend = std::move(onSend)] {
        if (onSend)
            onSend(m_suggestion);
    });
    // The signal does not tell the card which picture changed, so each one repaints it, and the
    // paint asks for the sticker's state afresh.
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    // The title's font comes from the theme, so a theme change can alter the size hint as well as
    // the colours.
    whenThemed(this, [](QWidget *w) {
        w->updateGeometry();
        w->update();
    });
    // The view is made as a child of the card, which deletes it, so m_emojiView is a plain
    // pointer. Its place is set in resizeEvent(), as it depends on the card's width.
    if (m_suggestion.isAnimatedEmoji) {
        // The greeting always plays: no host switch of its own, only the
        // motion gate the view reads.
        // Its tap sends, as its spoken label says; the card is the one
        // button a pointer presses, so a press on the emoji is the card's.
        m_emojiView = new AnimatedEmojiView(
            emoji, m_suggestion.sticker, kEmojiSize, true, [this] { click(); }, false, this);
        m_emojiView->setObjectName(QStringLiteral("empty-chat-greeting-emoji"));
        m_emojiView->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

// Defined here rather than in the header, where VideoStickerSurface is only declared: the
// unique_ptr needs the complete type to delete it.
EmptyPrivateChatGreeting::~EmptyPrivateChatGreeting() = default;

void EmptyPrivateChatGreeting::setVideoStickerServices(const VideoStickerServices &services)
{
    // For an emoji or an image the services are ignored and m_video stays null; paintEvent()
    // relies on that to tell a video from an image.
    if (!m_suggestion.isVideo)
        return;
    m_video = std::make_unique<VideoStickerSurface>(
        services, VideoStickerSurface::Options{m_suggestion.sticker, QSizeF(kStickerSide, kStickerSide),
                                               /*limitPlayTime=*/false, /*followAutoplaySetting=*/false});
    connect(m_video.get(), &VideoStickerSurface::changed, this, qOverload<>(&QWidget::update));
    // The card may already be on screen when the services arrive, and then no show event follows
    // to tell the surface so.
    m_video->setVisibleFraction(isVisible() ? 1.0 : 0.0);
}

void EmptyPrivateChatGreeting::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    if (m_video)
        m_video->setVisibleFraction(1.0);
}

void EmptyPrivateChatGreeting::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    if (m_video)
        m_video->setVisibleFraction(0.0);
}

void EmptyPrivateChatGreeting::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    if (m_emojiView) {
        // Centres the 118 px emoji in the 124 px square: (124 - 118) / 2 leaves 3 px on each side.
        const int inset = (kStickerSide - kEmojiSize) / 2;
        m_emojiView->move(stickerRect().topLeft() + QPoint(inset, inset));
    }
}

// The height is 22 + title + 14 + 124 + 24, so a title 24 px high makes a card of 208. The width
// follows the longer of the translated title and the square, plus 56 of padding.
QSize EmptyPrivateChatGreeting::sizeHint() const
{
    const QFontMetrics metrics(greetingTitleFont(this));
    const int title = metrics.horizontalAdvance(l10n::tr(QStringLiteral("Поздоровайтесь:")));
    const int width = std::max(title, kStickerSide) + kCardPadLeft + kCardPadRight;
    return {width, kCardPadTop + metrics.height() + kTitleGap + kStickerSide + kCardPadBottom};
}

QRect EmptyPrivateChatGreeting::stickerRect() const
{
    const QFontMetrics metrics(greetingTitleFont(this));
    const int top = kCardPadTop + metrics.height() + kTitleGap;
    // Centred across the card but fixed from the top: any height beyond the hint is left below the
    // square.
    return {(width() - kStickerSide) / 2, top, kStickerSide, kStickerSide};
}

// Decides by the kind of suggestion first and by what is ready second. A video never falls back to
// the picture source, and a picture source that is null, or has since been destroyed, gives the
// placeholder.
EmptyPrivateChatGreeting::StickerLook EmptyPrivateChatGreeting::stickerLook() const
{
    if (m_suggestion.isAnimatedEmoji)
        return StickerLook::emoji;
    if (m_suggestion.isVideo)
        return m_video && m_video->hasPicture() ? StickerLook::picture : StickerLook::placeholder;
    if (!m_pictures)
        return StickerLook::placeholder;
    // Asked for in device pixels, rounded up: 124 at a ratio of 1.25 is 155. paintEvent() computes
    // the same number, so it gets the picture that was judged here.
    const int pixels = int(std::ceil(kStickerSide * devicePixelRatioF()));
    const PictureSource::State state = m_pictures->pictureState(m_suggestion.sticker, pixels);
    switch (state.phase) {
    case PictureSource::State::Phase::loaded:
        // A loaded state can still carry a null image; it counts as not there yet, so that
        // paintEvent() does not scale an empty size.
        return state.image.isNull() ? StickerLook::placeholder : StickerLook::picture;
    case PictureSource::State::Phase::failed:
    case PictureSource::State::Phase::refused:
        return StickerLook::failed;
    case PictureSource::State::Phase::loading:
        break;
    }
    return StickerLook::placeholder;
}

void EmptyPrivateChatGreeting::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    painter.fillPath(card, colors.surface);
    // The press shows as the ink's tint over the whole card.
    if (isDown() || underMouse()) {
        QColor ink = colors.textMain;
        ink.setAlphaF(isDown() ? 0.10 : 0.04);
        painter.fillPath(card, ink);
    }
    const QFont title = greetingTitleFont(this);
    painter.setFont(title);
    painter.setPen(colors.textMain);
    const QFontMetrics metrics(title);
    painter.drawText(QRect(kCardPadLeft, kCardPadTop, width() - kCardPadLeft - kCardPadRight, metrics.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, l10n::tr(QStringLiteral("Поздоровайтесь:")));

    const QRect square = stickerRect();
    const StickerLook look = stickerLook();
    if (look == StickerLook::emoji)
        return; // its view draws it
    // Only a video suggestion has m_video, so an image sticker passes on to the next branch.
    if (look == StickerLook::picture && m_video) {
        m_video->paint(painter, QRectF(square), {});
        return;
    }
    if (look == StickerLook::picture) {
        const int pixels = int(std::ceil(kStickerSide * devicePixelRatioF()));
        // Without m_video the picture look comes only from a non-null m_pictures, so it is used
        // here without another test.
        const QImage image = m_pictures->pictureState(m_suggestion.sticker, pixels).image;
        // Keeps the proportions: a 200 by 100 image is drawn at 124 by 62, with the remaining
        // height split above and below.
        QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(square.size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF(square.center()) + QPointF(0.5, 0.5) - QPointF(fitted.width(), fitted.height()) / 2,
                            fitted);
        painter.drawImage(target, image);
        return;
    }
    // Only the placeholder and failed looks get this far; the icon's opacity is what tells them
    // apart.
    QColor icon = colors.textSec;
    if (look == StickerLook::placeholder)
        icon.setAlphaF(0.38);
    const QRectF iconRect(QPointF(square.center()) + QPointF(0.5, 0.5) - QPointF(kPlaceholderIcon, kPlaceholderIcon) / 2,
                          QSizeF(kPlaceholderIcon, kPlaceholderIcon));
    VelminaIcons::paint(painter, iconRect, kStickerIcon, icon);
}

// ---- the peer's thoughts ---------------------------------------------------------

PeerThoughtsBubble::PeerThoughtsBubble(AppState &state, QString chatId, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_chatId(std::move(chatId))
{
    setObjectName(QStringLiteral("peer-thoughts:") + m_chatId);
    setAccessibleName(l10n::tr(QStringLiteral("Черновик собеседника, ещё не отправлен")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Its own reading of the state: the peer's typing draws this bubble
    // again and nothing around it.
    connect(&m_state, &AppState::changed, this, &PeerThoughtsBubble::refresh);
    whenThemed(this, [](QWidget *w) {
        w->updateGeometry();
        w->update();
    });
    // Set directly rather than through refresh(), so the text found at the start does not count as
    // a redraw.
    const std::optional<QString> text = m_state.activity().thoughtsPreviewText(m_chatId);
    m_text = text && !text->trimmed().isEmpty() ? *text : QString();
}

void PeerThoughtsBubble::refresh()
{
    // A change can still be signalled once the state is disposed; the activity is not read then,
    // and the last text stays.
    if (m_state.isDisposed())
        return;
    const std::optional<QString> next = m_state.activity().thoughtsPreviewText(m_chatId);
    // A draft of nothing but spaces counts as none; any other keeps its spaces as typed.
    const QString text = next && !next->trimmed().isEmpty() ? *next : QString();
    // AppState signals far more than this draft, so an unchanged text stops here, before the
    // count, the relayout and the repaint.
    if (text == m_text)
        return;
    m_text = text;
    ++m_redraws;
    // The number of lines may have changed, and the widget's height with it; a repaint alone would
    // leave the old height.
    updateGeometry();
    update();
}

QFont PeerThoughtsBubble::textFont() const
{
    QFont font = themeOf(this).textTheme.bodySmall.withSize(13).font();
    font.setItalic(true);
    return font;
}

// Splits the draft into at most kMaxLines strings for a given text width. The height, the box and
// the painting each call it, so they agree on the count only when given the same width, the box's
// less 2 * kInnerX.
QStringList PeerThoughtsBubble::linesFor(double textWidth) const
{
    if (m_text.isEmpty() || textWidth <= 0)
        return {};
    QString text = m_text;
    // QTextLayout breaks a line at U+2028 but not at a newline. One character replaces one, so the
    // positions the layout reports still fit `text`.
    text.replace(u'\n', QChar::LineSeparator);
    const QFont font = textFont();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    bool cut = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textWidth);
        // With three lines already taken, this is the fourth and last. Leaving the loop here
        // spares laying out the rest of a long draft.
        if (lines.size() == kMaxLines - 1) {
            // The last line shown takes the rest, cut with an ellipsis.
            const QString rest = text.mid(line.textStart());
            // Further breaks become spaces, as the rest has to fit on a single line before it is
            // elided.
            const QString flat = QString(rest).replace(QChar::LineSeparator, u' ');
            const QString last = text.mid(line.textStart(), line.textLength());
            cut = rest.size() > last.size();
            lines.append(cut ? QFontMetricsF(font).elidedText(flat, Qt::ElideRight, textWidth)
                             : QString(last).remove(QChar::LineSeparator));
            break;
        }
        // The separator that ended the line is still part of its text and is dropped, since each
        // string is drawn on its own.
        lines.append(text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
    }
    layout.endLayout();
    return lines;
}

// Shrinks the box to its longest line, up to 0.78 of the widget. At a width of 360 the limit is
// 280, leaving 252 for text; a text 100.3 wide gets 101 + 1 + 28 = 130. A tiny or zero width gives
// no less than 0.
double PeerThoughtsBubble::boxWidthFor(int width) const
{
    const double most = std::floor(width * kWidthShare);
    // Measured as the lines are laid out, so the box never wraps its own
    // text for want of a fraction of a pixel.
    QString text = m_text;
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, textFont());
    double natural = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Wide enough that only the draft's own line breaks split it, so the natural width is that
        // of its longest paragraph.
        line.setLineWidth(1e6);
        natural = std::max(natural, line.naturalTextWidth());
    }
    layout.endLayout();
    return std::max(0.0, std::min(most, std::ceil(natural) + 1 + 2 * kInnerX));
}

int PeerThoughtsBubble::heightForWidth(int width) const
{
    if (m_text.isEmpty())
        return 0;
    const qsizetype lines = linesFor(boxWidthFor(width) - 2 * kInnerX).size();
    return int(std::ceil(kOuterTop + 2 * kInnerY + lines * kThoughtsLineHeight + kOuterBottom));
}

QSize PeerThoughtsBubble::sizeHint() const
{
    // Before the first layout the width may be 0, which would leave no room for text, so a width
    // of 360 is assumed.
    const int w = width() > 0 ? width() : 360;
    return {m_text.isEmpty() ? 0 : w, heightForWidth(w)};
}

void PeerThoughtsBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // sizeHint() takes its height from the current width, so a resize makes the previous hint
    // stale.
    updateGeometry();
}

QRectF PeerThoughtsBubble::boxRect() const
{
    if (m_text.isEmpty())
        return {};
    const double boxWidth = boxWidthFor(width());
    const qsizetype lines = linesFor(boxWidth - 2 * kInnerX).size();
    return {kOuterLeft, kOuterTop, boxWidth, 2 * kInnerY + lines * kThoughtsLineHeight};
}

QStringList PeerThoughtsBubble::shownLines() const { return linesFor(boxWidthFor(width()) - 2 * kInnerX); }

void PeerThoughtsBubble::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF box = boxRect();
    // Rounded by 26 but for the bottom-left corner, which points at the peer.
    // A one-line box is lower than two corners: they meet as a stadium.
    const double r = std::min({26.0, box.height() / 2, box.width() / 2});
    // One line gives a box 38.9 high and so a radius of 19.45; from two lines (55.8) the full 26
    // applies if the width allows. The tail's corner never exceeds the others.
    const double tail = std::min(10.0, r);
    QPainterPath path;
    // The outline runs clockwise from the top edge. Qt counts angles counter-clockwise from three
    // o'clock, so each corner sweeps -90 and starts where the previous edge ended.
    path.moveTo(box.left() + r, box.top());
    path.lineTo(box.right() - r, box.top());
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right(), box.bottom() - r);
    path.arcTo(QRectF(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(box.left() + tail, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * tail, 2 * tail, 2 * tail), 270, -90);
    path.lineTo(box.left(), box.top() + r);
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    painter.fillPath(path, colors.msgIn);
    QColor border = colors.border;
    border.setAlphaF(0.22);
    painter.strokePath(path, QPen(border, 0.5));
    painter.setFont(textFont());
    painter.setPen(colors.textSec);
    // Has to be the width boxRect() counted its lines with, or the text would not fill the box it
    // was sized for.
    const QStringList lines = linesFor(box.width() - 2 * kInnerX);
    const QFontMetricsF metrics(textFont());
    // Centres the font's own height within the 16.9 px step; for a taller font this is negative
    // and the line still sits in the middle.
    const double lead = (kThoughtsLineHeight - metrics.height()) / 2;
    double y = box.top() + kInnerY;
    for (const QString &line : lines) {
        // drawText() at a point takes the baseline, hence the ascent.
        painter.drawText(QPointF(box.left() + kInnerX, y + lead + metrics.ascent()), line);
        y += kThoughtsLineHeight;
    }
}

} // namespace velmina
