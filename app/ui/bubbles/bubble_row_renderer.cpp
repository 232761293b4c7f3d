/*
 * Keeps the rows of a chat list as plain data and turns them into cached layouts that measuring,
 * painting, hit testing and accessibility share. They all go through entryFor, which reuses the
 * entry under a row's key while nothing it was built from has changed, and builds it again
 * otherwise. What has to outlive a layout, such as an unfolded quote, revealed spoilers, code
 * scroll offsets and media retries, is kept per message id in m_states. Painting also drives
 * motion: a painted row asks for its own next frame with a one-shot timer, so a row that is no
 * longer painted stops. Emoji players are kept by row key and go once visibleFractions finds the
 * row's layout dropped.
 */
#include "ui/bubbles/bubble_row_renderer.h"

#include "ui/bubbles/expandable_quote.h"

#include <QtCore/QSet>

#include <algorithm>

#include "models/message.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "services/media_image_cache.h"
#include "ui/widgets/picture_source.h"

#include "l10n/tr.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <cmath>

namespace velmina {

// The braces fill the result by position: colours, the dark flag, then the body font.
ThemedBubbleLook themedBubbleLook(const QWidget *widget)
{
    const VelminaTheme &theme = themeOf(widget);
    return {VelminaColors::of(widget), theme.dark, theme.bodyFont()};
}

UnreadDividerLayout layoutUnreadDivider(int width, const QFont &body, double textScale)
{
    UnreadDividerLayout out;
    out.text = l10n::tr(QStringLiteral("Непрочитанные сообщения"));
    out.font = body;
    // QFont takes only pixel sizes above zero, hence the floor of 1 for tiny scales. A scale of
    // 1.25 gives 16.25, rounded to 16.
    out.font.setPixelSize(std::max(1, qRound(13 * textScale)));
    out.font.setWeight(QFont::DemiBold);
    const double line = std::ceil(QFontMetricsF(out.font).height());
    out.strip = QRectF(0, 8, width, line + 10);
    out.height = out.strip.bottom() + 8;
    return out;
}

// The row's top left comes in as the offset and is added here, leaving the layout itself
// untouched. The text takes the full accent colour over a wash of the same colour at a tenth of
// its strength.
void paintUnreadDivider(QPainter &painter, const UnreadDividerLayout &layout, QPointF at, const VelminaColors &colors)
{
    QColor wash = colors.accent;
    wash.setAlphaF(0.10);
    const QRectF strip = layout.strip.translated(at);
    painter.fillRect(strip, wash);
    painter.setFont(layout.font);
    painter.setPen(colors.accent);
    painter.drawText(strip, Qt::AlignCenter, layout.text);
}

// Replaces the rows but leaves m_cache and m_states alone, so layouts under the same keys are
// reused. A row whose content changed therefore needs a new revision in its MessageListRow, or
// entryFor goes on returning the old layout.
void BubbleRowRenderer::setRows(std::vector<BubbleRow> rows)
{
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (BubbleRow &row : rows)
        m_rows.push_back(std::make_unique<BubbleRow>(std::move(row)));
}

// Makes count empty slots for replaceRow to fill. Until then rowAt gives null for them and
// entryFor an empty entry, which measures 0 and is never taken as current, so the row is laid out
// as soon as it is there and asked for.
void BubbleRowRenderer::resetRows(std::size_t count)
{
    m_rows.clear();
    m_rows.resize(count);
}

// An index outside the list is ignored. The row gets a new object, so a pointer taken earlier from
// rowAt for this index must not be used afterwards.
void BubbleRowRenderer::replaceRow(int index, BubbleRow row)
{
    if (index >= 0 && index < static_cast<int>(m_rows.size()))
        m_rows[static_cast<std::size_t>(index)] = std::make_unique<BubbleRow>(std::move(row));
}

// Drops the layouts the caller no longer holds, judged by key and by the index the entry was last
// asked for. The message states stay, and the emoji players of dropped rows go with the next
// visibleFractions.
void BubbleRowRenderer::retain(const std::function<bool(const QString &key, int index)> &holds)
{
    m_cache.removeIf([&](const auto &entry) { return !holds(entry.key(), entry.value().index); });
}

// Stores the environment and a hash of what layouts depend on. Nothing is laid out here: entryFor
// compares the hash, so each row is built again when it is next asked for. An environment field
// that starts to affect layouts has to join the signature, or entries built before its change stay
// in use.
void BubbleRowRenderer::setEnvironment(BubbleEnvironment environment, QFont font, double textScale)
{
    // Everything of the environment that changes a layout.
    const QString signature =
        QStringList{environment.colors.msgIn.name(QColor::HexArgb), environment.colors.msgOut.name(QColor::HexArgb),
                    environment.colors.textMain.name(QColor::HexArgb), environment.colors.accent.name(QColor::HexArgb),
                    environment.colors.bgBody.name(QColor::HexArgb), environment.isDark ? u"d"_qs : u"l"_qs,
                    environment.bubbleStyle, QString::number(environment.fontSize),
                    QString::number(static_cast<int>(environment.reactionPlacement)),
                    environment.compactLinks ? u"c"_qs : u"-"_qs, environment.currentUserId, font.toString(),
                    environment.deliveredCheckColor, environment.readCheckColor, environment.deliveredCheckShape,
                    environment.readCheckShape, environment.avatarBase.name(QColor::HexArgb),
                    environment.chatAvatarUrl.value_or(QString()), environment.chatTitle,
                    QString::number(textScale), environment.snowCaps ? u"s"_qs : u"-"_qs}
            .join(QLatin1Char('|'));
    // The signature has to be complete by now, since the moves below leave the parameters unfit
    // for reading.
    m_environment = std::move(environment);
    m_font = std::move(font);
    m_textScale = textScale;
    m_environmentKey = qHash(signature);
}

// Null both for an index outside the list and for a slot that resetRows made and nothing has
// filled yet, so callers check the result in either case.
const BubbleRow *BubbleRowRenderer::rowAt(int index) const
{
    return index >= 0 && index < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(index)].get()
                                                                  : nullptr;
}

// Searches the rows held here, passing over empty slots, and falls back on m_findRow only when
// none of them carries the id.
const BubbleRow *BubbleRowRenderer::rowOfMessage(const QString &messageId) const
{
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&](const std::unique_ptr<BubbleRow> &row) {
        return row && row->inputs.message && row->inputs.message->id == messageId;
    });
    if (found != m_rows.end())
        return found->get();
    // The row is read after the callback returns, so one put in place during the call is found.
    // Its id is checked again because the index alone doesn't prove that the slot holds this
    // message.
    const std::optional<int> index = m_findRow ? m_findRow(messageId) : std::nullopt;
    const BubbleRow *row = index ? rowAt(*index) : nullptr;
    return row && row->inputs.message && row->inputs.message->id == messageId ? row : nullptr;
}

// Returns the row's entry, building it only if the revision, width, environment or one of the
// states checked below differs from what it was built with. The reference points into m_cache, so
// use it before the cache changes again.
BubbleRowRenderer::Entry &BubbleRowRenderer::entryFor(int index, const MessageListRow &row, int width)
{
    // A key seen for the first time gets an empty entry here, which the check below never accepts,
    // so it goes on to be built.
    Entry &entry = m_cache[row.key];
    // Updated even when the layout is reused: rows shift as others come and go, and
    // visibleFractions and retain judge an entry by this index.
    entry.index = index;
    // A pack card grows when its pack arrives or fails.
    const auto packCurrent = [this](const Entry &known) {
        if (!known.layout || !known.layout->stickerPack || !m_packs)
            return true;
        // A pack the store has no entry for leaves the card as it is. Otherwise the serial the
        // card was laid out with is compared with the store's, and a difference means a new
        // layout.
        const StickerPackCardStore::Entry *pack = m_packs->entry(known.layout->stickerPack->code);
        return !pack || pack->serial == known.layout->stickerPack->serial;
    };
    // An unfolded quote is the row's state: its toggle lays the row out again.
    const auto quoteCurrent = [this](const Entry &known) {
        if (!known.layout || !known.layout->heads.quote)
            return true;
        const auto state = m_states.constFind(known.layout->facts.messageId);
        // The unfolding counts only for the quote text it was made on. If the message now quotes
        // another text, the quote is taken as folded although the flag is still set.
        const bool unfolded = state != m_states.cend() && state->quoteText == known.layout->heads.quote->head.text
                           && state->quoteUnfolded;
        return unfolded == known.quoteUnfolded;
    };
    // So are the assistant's opened action cards.
    const auto actionsCurrent = [this](const Entry &known) {
        if (!known.layout || known.layout->sections.empty())
            return true;
        // With no state for the message no card counts as open. The open set is asked for with the
        // text the layout was built from, which the entry keeps in actionsText.
        const auto state = m_states.constFind(known.layout->facts.messageId);
        return (state == m_states.cend() ? QSet<int>() : state->openActionsFor(known.actionsText)) == known.openActions;
    };
    // And the translation folded under the text.
    const auto translationCurrent = [this](const Entry &known) {
        if (!known.layout || !known.layout->translation)
            return true;
        const auto state = m_states.constFind(known.layout->facts.messageId);
        const bool expanded =
            state == m_states.cend() || inlineTranslationExpanded(*state, known.layout->translation->text);
        // How much of the translation shows, from 0 to 1 at rest. A value set by
        // setTranslationShown wins, so while it moves from 0.4 to 0.5 each step differs from the
        // layout and builds it again; without one it is 1 when expanded and 0 when folded.
        const double shown = state == m_states.cend() ? 1.0
                           : state->translationShown ? *state->translationShown
                                                     : (expanded ? 1.0 : 0.0);
        return expanded == known.layout->translation->expanded && shown == known.layout->translation->shown;
    };
    // An entry with no layout, date or divider is never current, so a row that was missing, or
    // whose message yields no layout, is tried again at each call.
    if (entry.revision == row.revision && entry.width == width && entry.environment == m_environmentKey
        && (entry.layout || entry.date || entry.divider) && packCurrent(entry) && quoteCurrent(entry)
        && actionsCurrent(entry) && translationCurrent(entry)
        && (!entry.layout || posterCurrent(*entry.layout)))
        return entry;
    // Keeps the old layout alive past the reset below, because its reaction capsule may be needed
    // for the fade.
    const std::shared_ptr<const BubbleRowLayout> previous = entry.layout;
    // Filled by position, with the three results empty. If the row is missing the entry stays like
    // this, and no remains of an earlier layout are shown.
    entry = {index, row.revision, width, m_environmentKey, nullptr, nullptr, nullptr};
    const BubbleRow *source = rowAt(index);
    if (!source)
        return entry;
    BubbleLayoutOptions options{static_cast<double>(width), m_textScale, m_font, m_packs.data()};
    options.nowMs = m_clock ? m_clock->nowMillis() : 0;
    options.posters = m_posters.data();
    options.screenWidth = m_screenWidth;
    // Each build of a message moves its reactions' memory on once.
    ReactionRowContent reactions;
    // Points into m_states, so nothing may insert into that map until its last use below. That is
    // why the lookup after the layout uses find and not the subscript.
    BubbleRowState *kept = nullptr;
    bool firstBuild = true;
    if (!source->isDate && !source->isUnreadDivider && source->inputs.message) {
        const Message &message = *source->inputs.message;
        kept = &m_states[message.id];
        // Has to be read before buildReactionRow, which gets the same memory to update. Unset
        // counts mean this message's reactions have not been built before.
        firstBuild = !kept->reactions.lastCounts;
        reactions = buildReactionRow(message.reactions ? &*message.reactions : nullptr,
                                     message.videoReactions ? &*message.videoReactions : nullptr, kept->reactions);
        // The options hold only a pointer to the local row, so it has to live until the layout
        // call below is done.
        options.reactions = &reactions;
        if (source->inputs.heads.quote)
            options.quoteUnfolded = ExpandableQuote::expandedFor(*kept, source->inputs.heads.quote->text);
        options.openActions = kept->openActionsFor(message.content.value_or(QString()));
        if (source->inputs.translation) {
            // Folding and the shown part are passed separately: the first is the state the
            // translation rests in, the second an optional value on the way between the two.
            options.translationFolded = !inlineTranslationExpanded(*kept, *source->inputs.translation);
            options.translationShown = kept->translationShown;
        }
        entry.actionsText = message.content.value_or(QString());
    }
    // A row is a day, a divider or a message, tested in that order, and only the matching one of
    // the three results is filled. The others stay null, which is how callers tell the kinds
    // apart.
    if (source->isDate)
        entry.date = std::make_shared<DateRowLayout>(BubbleLayouter::layoutDate(source->date, options, source->dateLabel));
    else if (source->isUnreadDivider)
        entry.divider = std::make_shared<UnreadDividerLayout>(layoutUnreadDivider(width, m_font, m_textScale));
    else
        entry.layout = BubbleLayouter::layout(source->inputs, m_environment, options);
    // Records what the layout was built with, so that quoteCurrent and actionsCurrent can compare
    // it with the state at the next call.
    entry.quoteUnfolded = options.quoteUnfolded;
    entry.openActions = options.openActions;
    // An own message's link card asks for its preview by itself.
    if (entry.layout && entry.layout->linkCard && m_links) {
        // Asked for at layout and not at paint, so a row that was only measured requests its
        // preview too. Both flags must hold: the card may fetch, and its address can be fetched.
        const LinkCardLayout &card = *entry.layout->linkCard;
        if (card.allowFetch && card.fetchable)
            m_links->request(card.address);
    }
    // When the pack comes in with another serial than the one laid out, packCurrent fails and the
    // next call builds the card at its new size.
    if (entry.layout && entry.layout->stickerPack && m_packs)
        m_packs->request(entry.layout->stickerPack->code);
    if (entry.layout) {
        const auto state = m_states.find(entry.layout->facts.messageId);
        if (state != m_states.end())
            state->followText(entry.layout->facts.previewText);
    }
    if (kept && entry.layout) {
        // A capsule whose content changed fades over the one it replaces;
        // the first build of a row shows its reactions as they are.
        const QString key = entry.layout->reactions ? entry.layout->reactions->content.key() : QString();
        // The key is empty for a row without reactions, so both the first reaction and the loss of
        // the last one count as a change. With no earlier capsule there is nothing to fade from
        // and fadingReactions stays empty.
        if (!firstBuild && key != kept->reactionKey && m_clock && entry.layout->facts.animationsOn) {
            kept->fadingReactions = previous && previous->reactions ? previous->reactions : std::nullopt;
            kept->reactionFadeStartMs = m_clock->nowMillis();
            // Zero marks the fade as begun; followReactionFade moves it on at each paint until it
            // reaches ReactionFade::kInMs.
            kept->reactionFadeMs = 0;
        }
        // Stored even when no fade started, for instance with animations off, so a later build
        // doesn't fade a change that is already on screen.
        kept->reactionKey = key;
    }
    // Counts builds only; calls answered from the cache returned further up.
    ++m_layoutsMade;
    return entry;
}

// Lays a message out at another width without touching the cache or the states. The quote, action
// cards and translation fold are not passed on, so they take the defaults of the options. Null for
// a day, a divider or a row without a message.
std::shared_ptr<const BubbleRowLayout> BubbleRowRenderer::layoutForWidth(const BubbleRow &row, int width) const
{
    if (row.isDate || row.isUnreadDivider || !row.inputs.message)
        return nullptr;
    const Message &message = *row.inputs.message;
    // The order the list shows, from a copy of the row's memory.
    ReactionRowMemory memory = m_states.value(message.id).reactions;
    const ReactionRowContent reactions =
        buildReactionRow(message.reactions ? &*message.reactions : nullptr,
                         message.videoReactions ? &*message.videoReactions : nullptr, memory);
    BubbleLayoutOptions options{static_cast<double>(width), m_textScale, m_font, m_packs.data()};
    options.nowMs = m_clock ? m_clock->nowMillis() : 0;
    options.posters = m_posters.data();
    options.screenWidth = m_screenWidth;
    options.reactions = &reactions;
    return BubbleLayouter::layout(row.inputs, m_environment, options);
}

// Null for a day, a divider, a missing row and a message that yields no layout, so callers have to
// check it.
std::shared_ptr<const BubbleRowLayout> BubbleRowRenderer::layoutAt(int index, const MessageListRow &row, int width)
{
    return entryFor(index, row, width).layout;
}

// Takes the height from the same entry that paint uses, so the two agree as long as the width and
// revision are the same.
double BubbleRowRenderer::measure(int index, const MessageListRow &row, int width)
{
    const Entry &entry = entryFor(index, row, width);
    if (entry.date)
        return entry.date->height;
    if (entry.divider)
        return entry.divider->height;
    // A destroyed message takes no space (the list keeps rows at least 1 high).
    const BubbleRow *source = rowAt(index);
    // The gap is read from the row and is no part of the layout, so it is added here: a bubble 60
    // high with a gap of 6 measures 66.
    return entry.layout ? entry.layout->height + (source ? source->bottomGap : 0) : 0;
}

// Draws one row in a fixed order: the wash behind it, the bubble, then the large animated emoji on
// top. The steps in between bring the row's state up to date and plan its next frames. The width
// is cut to whole pixels, so 360.7 is laid out at 360.
void BubbleRowRenderer::paint(QPainter &painter, int index, const MessageListRow &row, const QRectF &rect)
{
    const Entry &entry = entryFor(index, row, static_cast<int>(rect.width()));
    if (entry.date) {
        BubblePainter::paintDate(painter, *entry.date, rect.topLeft(), m_environment.colors);
        return;
    }
    if (entry.divider) {
        paintUnreadDivider(painter, *entry.divider, rect.topLeft(), m_environment.colors);
        return;
    }
    if (!entry.layout)
        return;
    // The row behind the bubble: chosen, or the message a jump or a search
    // landed on.
    if (const BubbleRow *source = rowAt(index); source && (source->selected || source->highlighted)) {
        // A row both selected and highlighted takes the selection's weaker wash. The layout's
        // height leaves out the bottom gap, so the space under the row keeps its background.
        QColor wash = m_environment.colors.accent;
        wash.setAlphaF(source->selected ? 0.12 : 0.26);
        painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), entry.layout->height), wash);
    }
    // Decides how many pixels pictures are decoded at; a painter without a device counts as an
    // ordinary screen.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // These two update the message's state, which is read only at the paint call below, so they
    // have to come first for this frame to show the result.
    followMedia(*entry.layout, ratio);
    followReactionFade(*entry.layout, row.key);
    std::optional<qint64> animationMs;
    // Only a picture sticker that really animates adds its area, widened to whole pixels. The
    // areas of all stickers painted before the shared timer fires add up, and that timer repaints
    // them together. Under a hold no time is passed and nothing is added.
    if (entry.layout->mediaParts.sticker && !entry.layout->mediaParts.videoSticker && m_clock && !m_mediaHeld)
        if ((animationMs = followAnimation(entry.layout->mediaUrl, entry.layout->media.width(), ratio)))
            m_animatedArea += entry.layout->media.translated(rect.topLeft()).toAlignedRect();
    BubblePaintMedia media{m_playback.data(), m_posters.data(), m_accessToken ? m_accessToken() : QString()};
    followAssistantMotion(*entry.layout, row.key, media);
    // A round video's player is made when its row is first painted.
    if (const auto &round = entry.layout->mediaParts.roundVideo; round && !round->pending && m_roundVideos
        && !entry.layout->facts.messageId.isEmpty()) {
        // The player has to exist before its look is asked for. Its source comes from the row's
        // message, or from the layout's facts if the row is gone. A round video still pending gets
        // no player.
        const QString &id = entry.layout->facts.messageId;
        const BubbleRow *source = rowAt(index);
        m_roundVideos->playerFor(id, source && source->inputs.message ? roundVideoSource(*source->inputs.message)
                                                                      : entry.layout->facts.mediaSource);
        media.roundVideo = m_roundVideos->lookOf(id);
    }
    // Has to follow the lookup above, since the ring turns for a loading player and reads that
    // from media.roundVideo.
    followRoundVideoRing(*entry.layout, row.key, media, animationMs);
    // A video sticker's surface too: 140 across, three loops at most, as the
    // autoplay setting allows.
    if (entry.layout->mediaParts.videoSticker && m_videoStickers && !entry.layout->facts.messageId.isEmpty())
        media.videoSticker = &m_videoStickers->surfaceFor(
            entry.layout->facts.messageId,
            {entry.layout->facts.mediaSource, entry.layout->media.size(), /*limitPlayTime=*/true,
             /*followAutoplaySetting=*/true});
    // So is a video reaction's chip, for the newest reaction the row shows.
    if (const auto &reactions = entry.layout->reactions; reactions && !reactions->content.videoUrl.isEmpty()
        && m_roundVideos && !entry.layout->facts.messageId.isEmpty()) {
        // Same order as for the player: the chip is made first, then its look is read.
        const QString &id = entry.layout->facts.messageId;
        m_roundVideos->chipFor(id, reactions->content.videoUrl);
        media.reactionChip = m_roundVideos->chipLookOf(id);
    }
    // The callback holds the key and a share of the layout by value, so neither depends on the
    // cache entry while painting runs. Without a ticker no callback is set.
    if (const auto &reactions = entry.layout->reactions;
        reactions && reactions->form == ReactionRowForm::capsule && m_emojiServices.ticker)
        media.reactionEmoji = [this, key = row.key, layout = entry.layout](QPainter &p, const ReactionButtonLayout &button) {
            reactionPlayerFor(key, *layout, button).paint(p, button.glyph);
            return true;
        };
    if (entry.layout->text && m_emojiServices.ticker && entry.layout->text->hasAnimatedEmoji())
        media.inlineEmoji = [this, key = row.key, layout = entry.layout](QPainter &p,
                                                                         const MessageTextLayout::InlineEmoji &emoji) {
            inlineEmojiPlayerFor(key, *layout, emoji).paint(p, emoji.square);
        };
    // Copied into the message's state just before painting, because the painter gets its state
    // from there.
    if (!entry.layout->keyboard.empty() && !entry.layout->facts.messageId.isEmpty())
        stateOf(entry.layout->facts.messageId).keyboardBusy = keyboardBusy(entry.layout->facts.messageId);
    BubblePainter::paint(painter, *entry.layout, rect.topLeft(), stateFor(*entry.layout), m_pictures.data(),
                         m_links.data(), animationMs, media);
    // The large emoji is drawn by its own player and not by BubblePainter, in the square the
    // layout reserved for it, moved to the row's place.
    if (entry.layout->mediaParts.animatedEmoji)
        emojiPlayerFor(*entry.layout, row.key).paint(painter, entry.layout->media.translated(rect.topLeft()));
}

// The player is also the connection's context, so the connection ends with it. The repaint
// callbacks are looked up when a frame comes, so they may be set after the player is made. Without
// one for single rows the whole list is repainted.
void BubbleRowRenderer::repaintRowOnFrames(EmojiPlayer &player, const QString &rowKey)
{
    QObject::connect(&player, &EmojiPlayer::repaintNeeded, &player, [this, rowKey] {
        if (m_repaintRow)
            m_repaintRow(rowKey);
        else if (m_repaint)
            m_repaint();
    });
}

// A new player gets the current motion, animation and foreground settings here, because the
// setters reach only players that already exist.
std::unique_ptr<AnimatedEmojiMessage> BubbleRowRenderer::messageEmojiPlayer(const QString &rowKey,
                                                                            const QString &emoji, double size,
                                                                            bool enabled)
{
    auto player = std::make_unique<AnimatedEmojiMessage>(m_emojiServices, emoji, size, enabled);
    player->setMotionAllowed(m_emojiMotion);
    player->setAnimationsAllowed(m_animationsAllowed);
    player->setForeground(m_foreground);
    repaintRowOnFrames(*player, rowKey);
    return player;
}

// One player per row, made at the first paint and kept so that its animation runs on between
// frames. The emoji and the switch are set at each call, which lets a kept player follow a changed
// message.
AnimatedEmojiMessage &BubbleRowRenderer::emojiPlayerFor(const BubbleRowLayout &layout, const QString &rowKey)
{
    std::unique_ptr<AnimatedEmojiMessage> &player = m_emojiPlayers[rowKey];
    if (!player)
        player = messageEmojiPlayer(rowKey, layout.facts.animatedEmoji, kAnimatedEmojiSide, layout.facts.animationsOn);
    player->setEmoji(layout.facts.animatedEmoji);
    player->setEnabled(layout.facts.animationsOn);
    return *player;
}

AnimatedReactionEmoji &BubbleRowRenderer::reactionPlayerFor(const QString &rowKey, const BubbleRowLayout &layout,
                                                            const ReactionButtonLayout &button)
{
    // Stays 0 for an emoji that is not among the visible reactions.
    qint64 count = 0;
    for (const ReactionEntry &entry : layout.reactions->content.visible)
        if (entry.emoji == button.emoji)
            count = entry.count;
    const auto memory = m_states.constFind(layout.facts.messageId);
    const bool changed = memory != m_states.cend() && memory->reactions.changed.contains(button.emoji);
    // The token joins the count and the taps on this emoji, so it changes with either. With a
    // count of 3 and one tap it is 3:1, and a second tap gives 3:2 even if the count stays.
    // Autoplay is on only for emoji the last build marked as changed.
    const AnimatedReactionEmoji::Inputs inputs{
        .emoji = button.emoji,
        .playToken = QString::number(count) + u':'
                   + QString::number(m_reactionTaps.value(rowKey + u'\n' + button.emoji)),
        .enabled = true,
        .autoplay = changed,
        .loop = false,
        .size = button.glyph.height()};
    std::unique_ptr<AnimatedReactionEmoji> &player = m_reactionPlayers[{rowKey, button.emoji}];
    if (!player) {
        player = std::make_unique<AnimatedReactionEmoji>(m_emojiServices, inputs);
        player->setMotionAllowed(m_emojiMotion);
        player->setAnimationsAllowed(m_animationsAllowed);
        repaintRowOnFrames(*player, rowKey);
    } else {
        player->update(inputs);
    }
    return *player;
}

// The key must be joined exactly as in reactionPlayerFor, or the tap is counted where nobody reads
// it. A missing counter starts at 0, so the first tap makes it 1.
void BubbleRowRenderer::reactionTapped(const QString &rowKey, const QString &emoji)
{
    ++m_reactionTaps[rowKey + u'\n' + emoji];
}

// Keyed by the row and the emoji's own key in the text, so one message can have several players.
// As in emojiPlayerFor, a kept player is given the emoji now found under that key.
AnimatedEmojiMessage &BubbleRowRenderer::inlineEmojiPlayerFor(const QString &rowKey, const BubbleRowLayout &layout,
                                                             const MessageTextLayout::InlineEmoji &emoji)
{
    std::unique_ptr<AnimatedEmojiMessage> &player = m_inlinePlayers[{rowKey, emoji.key}];
    if (!player)
        player = messageEmojiPlayer(rowKey, emoji.emoji, emoji.square.width(), layout.facts.animationsOn);
    player->setEmoji(emoji.emoji);
    player->setEnabled(layout.facts.animationsOn);
    return *player;
}

// Only looks the player up and gives null if the emoji was never painted, while
// inlineEmojiPlayerFor makes one. The two lookups below work the same way. The pointer lasts until
// the player is dropped.
AnimatedEmojiMessage *BubbleRowRenderer::inlineEmojiPlayerOf(const QString &rowKey, const QString &key) const
{
    const auto found = m_inlinePlayers.find({rowKey, key});
    return found == m_inlinePlayers.end() ? nullptr : found->second.get();
}

AnimatedReactionEmoji *BubbleRowRenderer::reactionPlayerOf(const QString &rowKey, const QString &emoji) const
{
    const auto found = m_reactionPlayers.find({rowKey, emoji});
    return found == m_reactionPlayers.end() ? nullptr : found->second.get();
}

AnimatedEmojiMessage *BubbleRowRenderer::emojiPlayerOf(const QString &rowKey) const
{
    const auto found = m_emojiPlayers.find(rowKey);
    return found == m_emojiPlayers.end() ? nullptr : found->second.get();
}

// The same services again change nothing, which keeps running animations from starting over. With
// others all players are dropped, and each is made again when its row is next painted.
void BubbleRowRenderer::setAnimatedEmoji(AnimatedEmojiServices services)
{
    if (services.library == m_emojiServices.library && services.ticker == m_emojiServices.ticker)
        return;
    m_emojiServices = services;
    // Players made without them would never move.
    m_emojiPlayers.clear();
    m_reactionPlayers.clear();
    m_inlinePlayers.clear();
}

// Stored as well as passed on, because players made later take the value from the member.
// setAnimationsAllowed does the same.
void BubbleRowRenderer::setEmojiMotion(bool allowed)
{
    m_emojiMotion = allowed;
    forEachEmojiPlayer([allowed](EmojiPlayer &player) { player.setMotionAllowed(allowed); });
}

void BubbleRowRenderer::setAnimationsAllowed(bool allowed)
{
    m_animationsAllowed = allowed;
    forEachEmojiPlayer([allowed](EmojiPlayer &player) { player.setAnimationsAllowed(allowed); });
}

// Dereferences each slot without a check. That holds because the methods that add a slot fill it
// at once, and it has to stay so for new ones.
void BubbleRowRenderer::forEachEmojiPlayer(const std::function<void(EmojiPlayer &)> &apply)
{
    for (auto &[key, player] : m_emojiPlayers)
        apply(*player);
    for (auto &[key, player] : m_reactionPlayers)
        apply(*player);
    for (auto &[key, player] : m_inlinePlayers)
        apply(*player);
}

// Reaches the message and inline players only; reaction players get no foreground state, neither
// here nor when they are made.
void BubbleRowRenderer::setForeground(bool resumed)
{
    m_foreground = resumed;
    for (auto &[key, player] : m_emojiPlayers)
        player->setForeground(resumed);
    for (auto &[key, player] : m_inlinePlayers)
        player->setForeground(resumed);
}

// Takes the rows in view as pairs of index and visible share, in no particular order. It drops far
// layouts first, then tells the emoji players and the videos how much of them shows. The cache has
// to be trimmed before the players, whose lifetime depends on it.
void BubbleRowRenderer::visibleFractions(const std::vector<std::pair<int, double>> &rows)
{
    if (!rows.empty()) {
        const auto [lowest, highest] = std::minmax_element(
            rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        // Keeps a margin of rows on both sides: with rows 40 to 50 in view, entries from 40 less
        // the margin to 50 plus the margin stay. With no rows in view there is no range to measure
        // from, so the cache is left whole.
        const int first = lowest->first - kLayoutsKeptAroundView;
        const int last = highest->first + kLayoutsKeptAroundView;
        m_cache.removeIf([&](const auto &entry) { return entry.value().index < first || entry.value().index > last; });
    }
    if (!m_emojiPlayers.empty() || !m_reactionPlayers.empty() || !m_inlinePlayers.empty()) {
        QHash<int, double> byIndex;
        for (const auto &[index, fraction] : rows)
            byIndex.insert(index, fraction);
        // A player out of view rests; one whose row is no longer kept goes
        // with it (back in view, it starts afresh anyway).
        const auto follow = [&](auto &players, const auto &rowKeyOf) {
            // erase already returns the next element, so the loop steps on only in the branch that
            // keeps the player.
            for (auto it = players.begin(); it != players.end();) {
                const auto entry = m_cache.constFind(rowKeyOf(it->first));
                if (entry == m_cache.cend()) {
                    it = players.erase(it);
                    continue;
                }
                // A row that still has a layout but is not in the list counts as 0, so its player
                // rests without being dropped.
                it->second->setVisibleFraction(byIndex.value(entry->index, 0.0));
                ++it;
            }
        };
        const auto byRow = [](const auto &key) -> const QString & { return key; };
        const auto byRowAndPlace = [](const auto &key) -> const QString & { return key.first; };
        follow(m_emojiPlayers, byRow);
        follow(m_reactionPlayers, byRowAndPlace);
        follow(m_inlinePlayers, byRowAndPlace);
    }
    if (!m_roundVideos && !m_videoStickers)
        return;
    // The videos are kept by message id and not by row. If a message appears in several rows its
    // largest share counts: 0.2 and 0.7 give 0.7.
    QHash<QString, double> byMessage;
    for (const auto &[index, fraction] : rows) {
        const BubbleRow *row = rowAt(index);
        if (row && !row->isDate && row->inputs.message && !row->inputs.message->id.isEmpty())
            byMessage[row->inputs.message->id] = std::max(byMessage.value(row->inputs.message->id, 0.0), fraction);
    }
    if (m_roundVideos)
        m_roundVideos->setVisibleFractions(byMessage);
    if (m_videoStickers)
        m_videoStickers->setVisibleFractions(byMessage);
}

// The surfaces get the current hold at once, because setMediaHeld reports only changes and would
// not tell them of a hold that began earlier. Null detaches them.
void BubbleRowRenderer::setVideoStickers(VideoStickerSurfaces *surfaces)
{
    m_videoStickers = surfaces;
    if (surfaces)
        surfaces->setTicker(!m_mediaHeld, m_mediaHeld);
}

// Gives the index of each row with this message id, in ascending order. Only the id is compared;
// whether the message is a voice one is not checked here.
std::vector<int> BubbleRowRenderer::rowsOfVoiceItem(const QString &messageId) const
{
    std::vector<int> out;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] && !m_rows[i]->isDate && m_rows[i]->inputs.message && m_rows[i]->inputs.message->id == messageId)
            out.push_back(static_cast<int>(i));
    return out;
}

// Other rows than videos are always current. A poster not known yet counts as an empty size, so
// its arrival at 1280 by 720 differs from a layout made without it and entryFor builds a new one.
// Only the size matters: another picture of the same size keeps the layout.
bool BubbleRowRenderer::posterCurrent(const BubbleRowLayout &layout) const
{
    if (layout.attachment.kind != AttachmentKind::video || !m_posters)
        return true;
    const auto poster = m_posters->known(layout.attachment.source);
    const QSize size = poster ? QSize(poster->width, poster->height) : QSize();
    return size == layout.attachment.video.posterSize;
}

// The result holds positions in the given list. Rows without a cached layout are left out, since
// they take the poster into account when they are first built. Nothing is laid out here.
std::vector<int> BubbleRowRenderer::rowsWithNewPosters(const std::vector<MessageListRow> &rows) const
{
    std::vector<int> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto it = m_cache.constFind(rows[i].key);
        if (it != m_cache.cend() && it->layout && !posterCurrent(*it->layout))
            out.push_back(static_cast<int>(i));
    }
    return out;
}

// Returns the time to paint the sticker at, or nothing for a still or missing picture. It uses
// m_clock unchecked, so the caller must have made sure there is one.
std::optional<qint64> BubbleRowRenderer::followAnimation(const QString &url, double width, double devicePixelRatio)
{
    if (!m_pictures || url.isEmpty())
        return std::nullopt;
    const PictureSource::State state = m_pictures->stickerState(url, mediaDecodePixels(width, devicePixelRatio));
    if (!state.animation)
        return std::nullopt;
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock->monotonic()).count();
    // Only what was painted asks for its next frame: a sticker scrolled
    // away or under a hold stops.
    const qint64 next = state.animation->nextChangeAfter(now);
    // One timer serves all stickers. If it is already set to fire in 40 ms, a sticker painted next
    // that changes in 20 ms waits for it and is repainted with the others.
    if (next > 0 && m_repaint && !(m_frameTimer && m_frameTimer->isActive()))
        m_frameTimer = m_clock->singleShot(std::chrono::milliseconds(next), [this] {
            // The collected area is emptied before the repaint, so painting gathers the area of
            // the next frame from nothing.
            const QRegion area = std::exchange(m_animatedArea, QRegion());
            if (m_repaintArea && !area.isEmpty())
                m_repaintArea(area);
            else if (m_repaint)
                m_repaint();
        });
    return now;
}

// Under a hold the frame timer goes, and paint passes no sticker time and sets no new one. When
// the hold ends one repaint is enough to start again, because painted stickers ask for their next
// frames themselves.
void BubbleRowRenderer::setMediaHeld(bool held)
{
    if (m_mediaHeld == held)
        return;
    m_mediaHeld = held;
    // The hold stops the video stickers too: paused, then let go.
    if (m_videoStickers)
        m_videoStickers->setTicker(!held, held);
    if (held)
        m_frameTimer.reset();
    else if (m_repaint)
        m_repaint();
}

// Retries one album picture and returns true only if it had really failed and was asked for again.
// False covers a row without a layout, a tile number out of range, a tile without a source and a
// picture in any other phase.
bool BubbleRowRenderer::retryTileNow(const QString &rowKey, int tile)
{
    const auto entry = m_cache.constFind(rowKey);
    if (entry == m_cache.cend() || !entry->layout || !m_pictures)
        return false;
    const std::vector<AlbumTile> &tiles = entry->layout->mediaParts.tiles;
    if (tile < 0 || tile >= static_cast<int>(tiles.size()) || tiles[std::size_t(tile)].source.isEmpty())
        return false;
    const AlbumTile &shown = tiles[std::size_t(tile)];
    if (mediaCoverState(*m_pictures, shown.source, shown.rect, 1.0, shown.aspect).phase
        != PictureSource::State::Phase::failed)
        return false;
    mediaRetry::now(m_states[entry->layout->facts.messageId].tileRetries[shown.source]);
    m_pictures->reload(shown.source);
    return true;
}

// Starts retries for album pictures that failed. Both m_pictures and m_clock are used unchecked,
// so followMedia calls it only when both are there.
void BubbleRowRenderer::followTiles(const BubbleRowLayout &layout, double devicePixelRatio)
{
    const std::vector<AlbumTile> &tiles = layout.mediaParts.tiles;
    if (tiles.empty())
        return;
    // Records are kept by source and not by tile number, so two tiles with the same picture share
    // one, and a tile that moves within the album keeps its own.
    QHash<QString, MediaRetry> &retries = m_states[layout.facts.messageId].tileRetries;
    for (const AlbumTile &tile : tiles) {
        if (tile.source.isEmpty())
            continue;
        MediaRetry &retry = retries[tile.source];
        mediaRetry::follow(retry, m_pictures->identityOf(tile.source), tile.source);
        const auto phase = mediaCoverState(*m_pictures, tile.source, tile.rect, devicePixelRatio, tile.aspect).phase;
        if (phase != PictureSource::State::Phase::failed)
            continue;
        // The callback runs later, when the layout and the references above may be gone, so it
        // holds copies of the id and the source and looks the record up again. If the state or the
        // record no longer exists it does nothing.
        mediaRetry::failed(retry, *m_clock, [this, id = layout.facts.messageId, source = tile.source] {
            const auto state = m_states.find(id);
            if (state == m_states.end() || !state->tileRetries.contains(source))
                return;
            MediaRetry &due = state->tileRetries[source];
            mediaRetry::now(due);
            if (m_pictures)
                m_pictures->reload(due.url);
        });
    }
}

// Runs at each paint and sets up a retry if the row's picture failed. Album tiles go first because
// an album may have no single media address, and the check after them would return early. Without
// a clock the record is still followed, but no retry is timed.
void BubbleRowRenderer::followMedia(const BubbleRowLayout &layout, double devicePixelRatio)
{
    if (m_pictures && m_clock)
        followTiles(layout, devicePixelRatio);
    if (!m_pictures || layout.mediaUrl.isEmpty())
        return;
    const QString url = layout.mediaUrl;
    MediaRetry &retry = m_states[layout.facts.messageId].media;
    mediaRetry::follow(retry, m_pictures->identityOf(url), url);
    const auto phase = mediaCoverState(*m_pictures, url, layout.media, devicePixelRatio).phase;
    if (phase != PictureSource::State::Phase::failed || !m_clock)
        return;
    mediaRetry::failed(retry, *m_clock, [this, id = layout.facts.messageId] {
        MediaRetry &due = m_states[id].media;
        mediaRetry::now(due);
        if (m_pictures)
            m_pictures->reload(due.url);
    });
}

// Moves a fade begun by entryFor to the present time. A fade started at 1000 and painted at 1040
// is 40 ms in. At ReactionFade::kInMs or more it counts as over, and paint has nothing to do here.
void BubbleRowRenderer::followReactionFade(const BubbleRowLayout &layout, const QString &rowKey)
{
    const auto state = m_states.find(layout.facts.messageId);
    if (state == m_states.end() || !m_clock || state->reactionFadeMs >= ReactionFade::kInMs)
        return;
    state->reactionFadeMs = double(m_clock->nowMillis() - state->reactionFadeStartMs);
    // At the end the old capsule is let go and the time is set to exactly the full length, so
    // later paints return at the check above.
    if (!ReactionFade::running(state->reactionFadeMs)) {
        state->fadingReactions.reset();
        state->reactionFadeMs = ReactionFade::kInMs;
    }
    // Only this row is painted again, once a frame, until the fade ends.
    if (!m_repaintRow || !ReactionFade::running(state->reactionFadeMs) || m_fadeFrames.count(rowKey))
        return;
    // The map holds at most one waiting frame per row, so several paints within 16 ms don't pile
    // up timers.
    m_fadeFrames.emplace(rowKey, m_clock->singleShot(16ms, [this, rowKey] {
        // Has to go before the repaint is asked for: while the key is in the map, the next paint
        // could not plan another frame and the fade would stand still.
        m_fadeFrames.erase(rowKey);
        if (m_repaintRow)
            m_repaintRow(rowKey);
    }));
}

// Gives the turning ring its time through animationMs, which replaces any value set before. A
// pending upload turns only while its progress is indeterminate, any other round video while its
// player is loading.
void BubbleRowRenderer::followRoundVideoRing(const BubbleRowLayout &layout, const QString &rowKey,
                                             const BubblePaintMedia &media, std::optional<qint64> &animationMs)
{
    const auto &round = layout.mediaParts.roundVideo;
    if (!round || !m_clock || !m_motionEffects || !layout.facts.animationsOn)
        return;
    const bool spinning = round->pending ? round->pendingLook.indeterminate
                                         : media.roundVideo && media.roundVideo->loading;
    if (!spinning)
        return;
    // The ring turns on the clock; only a painted row asks for its next
    // frame, so one scrolled away or done loading stops.
    animationMs = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock->monotonic()).count();
    // m_rowFrames is shared with followAssistantMotion, so a row waits for one frame at a time,
    // whichever of the two asked for it.
    if (!m_repaintRow || m_rowFrames.count(rowKey))
        return;
    m_rowFrames.emplace(rowKey, m_clock->singleShot(std::chrono::milliseconds(33), [this, rowKey] {
        m_rowFrames.erase(rowKey);
        if (m_repaintRow)
            m_repaintRow(rowKey);
    }));
}

// Supplies the clock for a limit notice and the pulse of a running assistant action, then plans
// the row's next frame for whichever of them needs one.
void BubbleRowRenderer::followAssistantMotion(const BubbleRowLayout &layout, const QString &rowKey,
                                              BubblePaintMedia &media)
{
    if (!m_clock || (!layout.aiLimit && !layout.runningAiAction)) {
        // Forgets when the pulse began, so the next running action of this message starts its
        // pulse from the beginning.
        m_pulseStarts.remove(layout.facts.messageId);
        return;
    }
    Duration next{};
    if (layout.aiLimit) {
        media.now = m_clock->nowLocal();
        next = kAiLimitTick;
    }
    const bool pulses = layout.runningAiAction && m_motionEffects;
    if (pulses) {
        const Duration now = m_clock->monotonic();
        const auto start = m_pulseStarts.constFind(layout.facts.messageId);
        // The first paint counts as zero and stores the start; later ones measure from it. With a
        // start at 5000 ms, a paint at 5033 is 33 ms into the pulse.
        const Duration since = start == m_pulseStarts.cend() ? Duration::zero() : now - *start;
        if (start == m_pulseStarts.cend())
            m_pulseStarts.insert(layout.facts.messageId, now);
        media.aiActionOpacity = aiActionPulseOpacity(since, true);
        // Overrides the tick of the limit notice when a row shows both, as the pulse sets the pace
        // then.
        next = std::chrono::milliseconds(33);
    } else {
        m_pulseStarts.remove(layout.facts.messageId);
    }
    // Only what was painted asks for its next frame: a row scrolled away stops.
    if (!m_repaintRow || next == Duration::zero() || m_rowFrames.count(rowKey))
        return;
    m_rowFrames.emplace(rowKey, m_clock->singleShot(next, [this, rowKey] {
        m_rowFrames.erase(rowKey);
        if (m_repaintRow)
            m_repaintRow(rowKey);
    }));
}

// The counterpart of retryTileNow for a row's single picture. It answers from the cached layout
// and builds none, so a row that was never laid out gives false.
bool BubbleRowRenderer::retryMediaNow(const QString &rowKey)
{
    const auto entry = m_cache.constFind(rowKey);
    if (entry == m_cache.cend() || !entry->layout || !m_pictures || entry->layout->mediaUrl.isEmpty())
        return false;
    const BubbleRowLayout &layout = *entry->layout;
    const auto phase = mediaCoverState(*m_pictures, layout.mediaUrl, layout.media, 1.0).phase;
    if (phase != PictureSource::State::Phase::failed)
        return false;
    MediaRetry &retry = m_states[layout.facts.messageId].media;
    mediaRetry::now(retry);
    m_pictures->reload(layout.mediaUrl);
    return true;
}

// Unlike the subscript it adds no state for a message that has none. The empty one is static, so
// the returned reference is good in that case too.
const BubbleRowState &BubbleRowRenderer::stateFor(const BubbleRowLayout &layout) const
{
    static const BubbleRowState kNone;
    const auto state = m_states.constFind(layout.facts.messageId);
    return state == m_states.cend() ? kNone : *state;
}

// Joins what the bubble shows into one line with commas: sender, text and action titles,
// translation, caption, transcript, time. A day or a divider gives just its label, and a bubble
// that draws nothing an empty string.
QString BubbleRowRenderer::accessibleText(int index, const MessageListRow &row, int width)
{
    const Entry &entry = entryFor(index, row, width);
    if (entry.date)
        return entry.date->label;
    if (entry.divider)
        return entry.divider->text;
    if (!entry.layout || entry.layout->facts.drawsNothing)
        return {};
    const BubbleRowLayout &layout = *entry.layout;
    const QSet<QString> revealed = stateFor(layout).revealedSpoilers;
    QStringList parts;
    if (!layout.senderName.isEmpty())
        parts << layout.senderName;
    for (const AssistantSection &section : layout.sections) {
        if (section.kind == AssistantSection::Kind::text) {
            // The message's own text is read at the place of its text section, so it keeps its
            // order among the action cards. While text is being selected no spoiler is passed as
            // revealed.
            if (layout.text)
                parts << layout.text->accessibleText(layout.selecting ? QSet<QString>() : revealed);
            continue;
        }
        parts << section.title;
        if (section.layout)
            parts << section.layout->accessibleText({});
    }
    // While folded the translated text is not read out, only the header.
    if (layout.translation) {
        parts << l10n::tr(QStringLiteral("Перевод"));
        if (layout.translation->expanded)
            parts << layout.translation->text;
    }
    if (layout.caption)
        parts << layout.caption->accessibleText(revealed);
    if (layout.transcript)
        parts << l10n::tr(QStringLiteral("Расшифровка голосового")) + QStringLiteral(": ")
                     + layout.transcript->accessibleText({});
    // A message with neither text nor caption, such as a lone picture, is described by the preview
    // the chat list uses for it.
    if (!layout.text && !layout.caption) {
        const BubbleRow *source = rowAt(index);
        if (source && !source->inputs.listPreview.isEmpty())
            parts << source->inputs.listPreview;
    }
    if (!layout.time.isEmpty())
        parts << layout.time;
    // Removes empty parts, which would otherwise leave two commas in a row.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

// Layout areas are relative to the row, so each is moved to the row's place in the list. The
// target for the whole row comes last, after the controls that lie on it, and is there for days
// and dividers too.
std::vector<MessageRowHitTarget> BubbleRowRenderer::hitTargets(int index, const MessageListRow &row, const QRectF &rect)
{
    std::vector<MessageRowHitTarget> targets;
    const Entry &entry = entryFor(index, row, static_cast<int>(rect.width()));
    if (entry.layout)
        for (const auto &[name, area] : entry.layout->targets)
            targets.push_back({name, area.translated(rect.topLeft())});
    // A day's whole pill takes taps, its transparent parts too.
    if (entry.date)
        targets.push_back({QString::fromLatin1(kDateChipTarget), entry.date->pill.translated(rect.topLeft())});
    targets.push_back({QStringLiteral("row"), rect});
    return targets;
}

// Uses the same areas as hitTargets but passes on only those with a label. A new control must
// therefore get one in labelOf, or a screen reader won't find it. Days and dividers have no parts.
std::vector<MessageRowAccessiblePart> BubbleRowRenderer::accessibleParts(int index, const MessageListRow &row,
                                                                         const QRectF &rect)
{
    const Entry &entry = entryFor(index, row, static_cast<int>(rect.width()));
    if (!entry.layout)
        return {};
    // The painted controls a screen reader can name and press: the players
    // and their wave, the upload's overlay buttons, the video tile.
    // A player's button is named for what a press does now: a playing one
    // pauses.
    const auto playing = [this, &entry](bool voice) {
        if (!m_playback)
            return false;
        const AttachmentLayout &a = entry.layout->attachment;
        const VoiceItemState state = m_playback->itemState(a.messageId);
        return (voice ? voicePlayerTimes(state, a.durationLabel) : audioPlayerTimes(state, a.durationLabel)).playing;
    };
    const auto labelOf = [&entry, &playing](const QString &target) -> QString {
        if (target == u"translation-toggle")
            return entry.layout->translation ? entry.layout->translation->toggleLabel() : QString();
        if (target == u"voice-play")
            return playing(true) ? l10n::tr(QStringLiteral("Пауза")) : l10n::tr(QStringLiteral("Воспроизвести голосовое"));
        if (target == u"audio-play")
            return playing(false) ? l10n::tr(QStringLiteral("Пауза")) : l10n::tr(QStringLiteral("Воспроизвести аудио"));
        if (target == u"voice-speed")
            return l10n::tr(QStringLiteral("Скорость воспроизведения"));
        if (target == u"voice-wave")
            return l10n::tr(QStringLiteral("Перемотать голосовое сообщение"));
        if (target == u"video")
            return l10n::tr(QStringLiteral("Открыть видео"));
        if (target == u"upload-pause") {
            // A paused upload's button goes on with it.
            const bool paused = entry.layout->mediaParts.upload ? entry.layout->mediaParts.upload->look.paused
                              : entry.layout->uploadCard           ? entry.layout->uploadCard->values.paused
                                                                   : false;
            return paused ? l10n::tr(QStringLiteral("Продолжить загрузку")) : l10n::tr(QStringLiteral("Пауза"));
        }
        if (target == u"upload-retry")
            return l10n::tr(QStringLiteral("Повторить"));
        if (target == u"upload-cancel")
            return l10n::tr(QStringLiteral("Отменить загрузку"));
        // An empty label means the target is not offered; the loop below leaves it out.
        return {};
    };
    std::vector<MessageRowAccessiblePart> parts;
    for (const auto &[name, area] : entry.layout->targets)
        if (const QString label = labelOf(name); !label.isEmpty())
            parts.push_back({label, name, area.translated(rect.topLeft())});
    return parts;
}

// Scrolls one code block of a message and returns whether it moved, each block keeping its own
// offset. From 100 by 50 with a limit of 120 it goes to 120, and the same call again returns
// false.
bool BubbleRowRenderer::scrollCode(const QString &messageId, const QString &messageText, int block, double by,
                                   double maxOffset)
{
    BubbleRowState &state = m_states[messageId];
    // The state is told the current text before the offset is read, so that the value used is the
    // one held for this text.
    state.followText(messageText);
    const double was = state.codeScroll.value(block);
    // A block narrower than its space may come with a negative limit. Raising it to 0 keeps the
    // range valid for std::clamp and holds the block at its start.
    const double next = std::clamp(was + by, 0.0, std::max(0.0, maxOffset));
    state.codeScroll.insert(block, next);
    return next != was;
}

// Changes only the state. The open set then differs from the one the entry was built with, so the
// next entryFor lays the row out again, with no new revision needed. toggleTranslation and
// toggleQuote rely on the same kind of check.
void BubbleRowRenderer::toggleAiAction(const QString &messageId, const QString &messageText, int index)
{
    m_states[messageId].toggleAction(messageText, index);
}

void BubbleRowRenderer::toggleTranslation(const QString &messageId, const QString &translation)
{
    toggleInlineTranslation(m_states[messageId], translation);
}

// Sets how much of the translation shows while it folds or unfolds. Passing no value returns to
// rest, where it is wholly shown or hidden as its expanded state says.
void BubbleRowRenderer::setTranslationShown(const QString &messageId, std::optional<double> shown)
{
    m_states[messageId].translationShown = shown;
}

void BubbleRowRenderer::toggleQuote(const QString &messageId, const QString &quoteText)
{
    ExpandableQuote::toggle(m_states[messageId], quoteText);
}

// Spoilers are remembered by their text, so equal ones in a message open and close together. The
// layout stays as it is, since painting and accessibleText read the revealed set from the state.
void BubbleRowRenderer::toggleSpoiler(const QString &messageId, const QString &messageText, const QString &text)
{
    BubbleRowState &state = m_states[messageId];
    state.followText(messageText);
    QSet<QString> &revealed = state.revealedSpoilers;
    // remove returns true if the text was there, which closes the spoiler; only when it was not is
    // it added.
    if (!revealed.remove(text))
        revealed.insert(text);
}

} // namespace velmina
