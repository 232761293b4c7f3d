/*
 * Turns the mouse, wheel, pinch and tooltip events over a message list's painted rows into
 * actions. Input comes by two roads: the viewport's events pass through an event filter that
 * offers them to text selection, code scrolling and the voice wave in turn, while the list's own
 * press signal goes to a dispatcher that chooses by the kind of the part hit. Both find the row
 * again by its key and take its layout from the renderer, because rows move and are laid out anew
 * between events. What must outlast one event is held per message in the renderer's row state, and
 * a running drag or fold in this object. Work that waits for an answer runs detached and checks
 * that the list still exists before it shows anything.
 */
#include "ui/bubbles/bubble_interactions.h"

#include "ui/gifts/gift_views.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "ui/bubbles/bubble_head_actions.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/round_video_bubble.h"
#include "ui/bubbles/round_video_viewers.h"
#include "services/voice_playback.h"
#include "ui/message_list/message_list_view.h"
#include "utils/async.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QVariantAnimation>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolTip>

namespace velmina {

namespace {

// How far one step of a wheel moves a code block sideways.
constexpr double kCodeWheelStep = 48;
// How far above or below a code block's thin thumb a press still takes it.
constexpr double kCodeGripSlack = 5;

} // namespace

// The list, the renderer and the actions are borrowed, so whoever creates this object keeps them
// alive. Only the list may go first: its pointer is then cleared, which is why the handlers test
// m_list before they use it.
BubbleInteractions::BubbleInteractions(MessageListView &list, BubbleRowRenderer &renderer, BubbleActions &actions,
                                       QObject *parent)
    : QObject(parent), m_list(&list), m_renderer(renderer), m_actions(actions)
{
    connect(&list, &MessageListView::rowPressed, this,
            [this](const QString &key, const QString &target, Qt::MouseButton button, QPoint) {
                pressed(key, target, button);
            });
    connect(&list, &MessageListView::pressReleased, this, [this] { m_gesture.release(); });
    // Past this the list's pointer may not be read as a list (the filter
    // still hears its viewport while the viewport's children are destroyed).
    connect(&list, &MessageListView::goingAway, this, [this] {
        if (m_list)
            m_list->viewport()->removeEventFilter(this);
        m_list = nullptr;
    });
    // Without tracking, Qt sends move events only while a button is held, and the cursor would not
    // change shape as the pointer merely passes over the rows.
    list.viewport()->setMouseTracking(true);
    list.viewport()->installEventFilter(this);
}

// The width a row's layout is asked for: that of the bubble's frame when m_frame is set and gives
// one, else the whole viewport's. The fraction is cut off, so a frame 412.7 wide asks for 412. It
// reads m_list without a test; callers make sure of it first.
int BubbleInteractions::layoutWidth(int index) const
{
    const int width = m_list->viewport()->width();
    if (const std::optional<QRectF> frame = m_frame ? m_frame(index, width) : std::nullopt)
        return static_cast<int>(frame->width());
    return width;
}

// Where the bubble's own coordinates begin in the viewport. A row at (0, 300) whose frame starts
// at (56, 4) gives (56, 304); without a frame the row's corner is the origin. Hit tests subtract
// this from the pointer's place, and repositioned rects add it.
QPointF BubbleInteractions::bubbleOrigin(int index) const
{
    const QPointF row = m_list->rowRect(index).topLeft();
    if (const std::optional<QRectF> frame = m_frame ? m_frame(index, m_list->viewport()->width()) : std::nullopt)
        return row + frame->topLeft();
    return row;
}

// An empty answer means the part has no tooltip, and the event filter then hides whatever tip is
// still up.
QString BubbleInteractions::tooltipOf(const QString &target)
{
    switch (BubbleTarget::parse(target).kind) {
    case BubbleTarget::Kind::mediaActions:
        return l10n::tr(QStringLiteral("Действия с фото"));
    case BubbleTarget::Kind::linkCardLoad:
        return l10n::tr(QStringLiteral("Загрузить обложку"));
    case BubbleTarget::Kind::deliveryFailed:
        return l10n::tr(QStringLiteral("Не отправлено"));
    case BubbleTarget::Kind::forwardExpand:
        return l10n::tr(QStringLiteral("Показать полностью"));
    default:
        return {};
    }
}

// `text` points into what `layout` owns. The shared pointer travels with it so that the text stays
// alive while the hit is used, even if the renderer replaces its layout meanwhile.
struct BubbleInteractions::SelectableHit {
    QString key;
    std::shared_ptr<const BubbleRowLayout> layout;
    const MessageTextLayout *text = nullptr; // the message's text or its translation's
    bool inTranslation = false;
    int cursor = 0; // the text position under the point
};

// Finds the text position for a point. Without a drag the part under the pointer decides, and only
// message text or translated text counts; during a drag the row and the choice between the two
// texts come from the press. None when the row has gone, or when that text is not selectable at
// the moment.
std::optional<BubbleInteractions::SelectableHit> BubbleInteractions::selectableAt(QPointF viewportPos) const
{
    if (!m_list)
        return std::nullopt;
    // A drag keeps to the row it started in, wherever the pointer goes.
    QString key = m_draggingKey;
    bool inTranslation = m_draggingTranslation;
    if (key.isEmpty()) {
        const auto hit = m_list->hitAt(viewportPos);
        const BubbleTarget::Kind kind = hit ? BubbleTarget::parse(hit->target).kind : BubbleTarget::Kind::other;
        if (kind != BubbleTarget::Kind::selectableText && kind != BubbleTarget::Kind::translationText)
            return std::nullopt;
        key = hit->key;
        inTranslation = kind == BubbleTarget::Kind::translationText;
    }
    // The key is looked up on each call, since a row's index changes when rows are added or
    // removed above it in the middle of a drag.
    const auto index = m_list->rowIndexOf(key);
    if (!index)
        return std::nullopt;
    const auto layout =
        m_renderer.layoutAt(*index, m_list->rows()[static_cast<std::size_t>(*index)], layoutWidth(*index));
    if (!layout)
        return std::nullopt;
    if (inTranslation) {
        // The translated text, selectable while it shows.
        if (!layout->translation || !layout->translation->expanded || !layout->translation->layout)
            return std::nullopt;
        // From the viewport to the text in two steps: with the pointer at (100, 350), the bubble
        // at (56, 304) and the text at (12, 8) inside it, the point in the text is (32, 38).
        const QPointF inText = viewportPos - bubbleOrigin(*index) - layout->translation->textOrigin;
        const MessageTextLayout *text = layout->translation->layout.get();
        return SelectableHit{key, layout, text, true, text->cursorAt(inText)};
    }
    if (!layout->selecting || !layout->text)
        return std::nullopt;
    const QPointF inText = viewportPos - bubbleOrigin(*index) - layout->textOrigin;
    return SelectableHit{key, layout, layout->text.get(), false, layout->text->cursorAt(inText)};
}

// Selects text with the mouse: a press sets both ends, moves carry the cursor end, a double click
// takes a word, and a right press opens the menu. True means the event is used up, so the code and
// wave handlers and the list do not get it.
bool BubbleInteractions::selectionEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The release ends only the drag. The two ends stay in the row's state, so the selection
    // remains for the menu to copy. A release with no drag running is passed on, because a code or
    // wave drag may be waiting for it.
    if (type == QEvent::MouseButtonRelease) {
        const bool was = !m_draggingKey.isEmpty() && mouse->button() == Qt::LeftButton;
        if (was) {
            m_draggingKey.clear();
            m_draggingTranslation = false;
        }
        return was;
    }
    // Plain hovering must be let through here, or the event filter would never come to the part
    // that sets the cursor's shape.
    if (type == QEvent::MouseMove && (m_draggingKey.isEmpty() || !(mouse->buttons() & Qt::LeftButton)))
        return false;
    // Any new press forgets the earlier drag before the hit test. Otherwise selectableAt() would
    // go on measuring against the old row instead of the one under the pointer, for instance when
    // the release was never delivered.
    if (type != QEvent::MouseMove) {
        m_draggingKey.clear();
        m_draggingTranslation = false;
    }
    const std::optional<SelectableHit> hit = selectableAt(mouse->position());
    // A move that comes this far belongs to a drag and is used up even if its row has gone. A
    // press outside selectable text is passed on, so that a code thumb or a wave can take it.
    if (!hit)
        return type == QEvent::MouseMove;
    BubbleRowState &state = m_renderer.stateOf(hit->layout->facts.messageId);
    const QString shown = hit->text->shownText();
    // Handled before the selection is written to, so a right click keeps what was chosen and the
    // menu can copy it.
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
        openSelectionMenu(hit->key, mouse->globalPosition().toPoint(), hit->inTranslation);
        return true;
    }
    if (mouse->button() != Qt::LeftButton && type != QEvent::MouseMove)
        return false;
    // The two ends are offsets into one particular string. The message's text and its translation
    // share a single state, and the text itself may change, so ends taken from another string are
    // dropped before they are used on this one.
    if (state.selectionText != shown) {
        state.selectionText = shown;
        state.selectionAnchor = state.selectionCursor = 0;
    }
    if (type == QEvent::MouseButtonDblClick) {
        // The word under the pointer.
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, shown);
        words.setPosition(hit->cursor);
        // With "one two" and the cursor at 5, the boundary before is 4 and the one after is 7,
        // which selects "two". A cursor already on a boundary, such as 4, is itself the start;
        // stepping back from there would take in the blank.
        const qsizetype start = words.isAtBoundary() ? hit->cursor : words.toPreviousBoundary();
        // The search backwards has moved the finder, so it is put back under the pointer before
        // looking forwards. Where no boundary follows, toNextBoundary() gives -1 and the end of
        // the text is used.
        words.setPosition(hit->cursor);
        const qsizetype end = words.toNextBoundary();
        state.selectionAnchor = static_cast<int>(std::max<qsizetype>(0, start));
        state.selectionCursor = static_cast<int>(end < 0 ? shown.size() : end);
    } else {
        // Only a single press starts a drag. After a double click the dragging key stays empty, so
        // small movements of the hand do not change the chosen word.
        if (type == QEvent::MouseButtonPress) {
            state.selectionAnchor = hit->cursor;
            m_draggingKey = hit->key;
            m_draggingTranslation = hit->inTranslation;
        }
        // On a press the cursor end equals the anchor just set, which makes the selection empty: a
        // simple click on the text therefore clears what was selected before.
        state.selectionCursor = hit->cursor;
    }
    m_list->viewport()->update();
    return true;
}

struct BubbleInteractions::CodeHit {
    std::shared_ptr<const BubbleRowLayout> layout;
    MessageTextLayout::CodeScroller code;
    QPointF origin; // the text's origin in the viewport
};

// Fetches a code block's present geometry by its number. The drag asks again at each move instead
// of keeping the first answer, since the row may have moved or been laid out anew. None when the
// row has gone or the block is not among the text's scrollers.
std::optional<BubbleInteractions::CodeHit> BubbleInteractions::codeAt(const QString &key, int block) const
{
    const auto index = m_list ? m_list->rowIndexOf(key) : std::nullopt;
    if (!index)
        return std::nullopt;
    const auto layout =
        m_renderer.layoutAt(*index, m_list->rows()[static_cast<std::size_t>(*index)], layoutWidth(*index));
    if (!layout || !layout->text)
        return std::nullopt;
    for (const MessageTextLayout::CodeScroller &code : layout->text->codeScrollers())
        if (code.block == block)
            return CodeHit{layout, code, bubbleOrigin(*index) + layout->textOrigin};
    return std::nullopt;
}

// Scrolls wide code sideways, by dragging the thumb or by the wheel. A drag under way is served
// first and keeps all moves and the release, wherever the pointer is; otherwise only a wheel or a
// press over a code block matters. False leaves the event to the next handler.
bool BubbleInteractions::codeScrollEvent(QEvent *event)
{
    if (!m_list)
        return false;
    const QEvent::Type type = event->type();
    // The thumb follows the held button, as far as the lines go.
    if (m_codeDrag && (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A copy, because the next step may reset m_codeDrag while its key, block and starting
        // values are still needed below.
        const CodeDrag drag = *m_codeDrag;
        // A move without the left button held ends the drag too, so a release that was never seen
        // does not leave the thumb stuck to the pointer.
        if (type == QEvent::MouseButtonRelease || !(mouse->buttons() & Qt::LeftButton))
            m_codeDrag.reset();
        if (const std::optional<CodeHit> hit = codeAt(drag.key, drag.block); hit && type == QEvent::MouseMove) {
            // The thumb's path is shorter than the text's. With a track of 200, a thumb of 50 and
            // 600 to scroll, the thumb travels 150, so 30 of pointer movement scrolls 120. The
            // lower bound of 1 keeps the division possible when the thumb fills its track.
            const double travel = std::max(1.0, hit->code.track.width() - hit->code.thumb);
            // Counted from where the press began, not from the last move, so a pointer that
            // overshoots the end and returns finds the thumb under it again. The renderer takes a
            // step rather than a position, hence the difference from the present offset.
            const double wanted = drag.startOffset + (mouse->position().x() - drag.pressX) * hit->code.maxOffset / travel;
            const double now = m_renderer.stateOf(hit->layout->facts.messageId).codeScroll.value(drag.block);
            if (m_renderer.scrollCode(hit->layout->facts.messageId, hit->layout->facts.previewText, drag.block,
                                      wanted - now, hit->code.maxOffset))
                m_list->viewport()->update();
        }
        return true;
    }
    if (type != QEvent::Wheel && type != QEvent::MouseButtonPress)
        return false;
    const QPointF at = type == QEvent::Wheel ? static_cast<QWheelEvent *>(event)->position()
                                             : static_cast<QMouseEvent *>(event)->position();
    const auto target = m_list->hitAt(at);
    const BubbleTarget part = target ? BubbleTarget::parse(target->target) : BubbleTarget{};
    if (part.kind != BubbleTarget::Kind::codeBlock)
        return false;
    const std::optional<CodeHit> hit = codeAt(target->key, part.block);
    if (!hit)
        return false;
    const QString &messageId = hit->layout->facts.messageId;
    if (type == QEvent::MouseButtonPress) {
        // The thumb is thin: a press a little above or below it takes it too.
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The grip runs along the whole track, widened only in height: a track from y 100 to 103
        // is taken from 95 to 108. The press itself scrolls nothing, as the drag counts from the
        // pressed x. A press elsewhere in the code is passed on.
        const QRectF grip = hit->code.track.translated(hit->origin).adjusted(0, -kCodeGripSlack, 0, kCodeGripSlack);
        if (mouse->button() != Qt::LeftButton || !grip.contains(at))
            return false;
        m_codeDrag = CodeDrag{target->key, part.block, at.x(), m_renderer.stateOf(messageId).codeScroll.value(part.block)};
        return true;
    }
    // A touchpad says pixels; a wheel says steps of 120, a line's worth of
    // text each. Shift turns an upright wheel sideways where the system
    // has not already.
    auto *wheel = static_cast<QWheelEvent *>(event);
    const QPoint pixels = wheel->pixelDelta();
    const QPoint steps = wheel->angleDelta();
    const bool shifted = wheel->modifiers() & Qt::ShiftModifier;
    // Pixels are used as they come, while wheel steps are converted: an angle of 120 gives 48, and
    // a fine wheel's 60 gives 24. Only the sideways part is read at first, so an ordinary upright
    // wheel yields 0.
    double by = !pixels.isNull() ? pixels.x() : steps.x() / 120.0 * kCodeWheelStep;
    if (by == 0 && shifted)
        by = !pixels.isNull() ? pixels.y() : steps.y() / 120.0 * kCodeWheelStep;
    // An upright wheel without Shift is not taken, which lets the list scroll while the pointer
    // rests over code.
    if (by == 0)
        return false;
    // The wheel turned towards the user shows what lies further right.
    if (m_renderer.scrollCode(messageId, hit->layout->facts.previewText, part.block, -by, hit->code.maxOffset))
        m_list->viewport()->update();
    // Used up even when the block already stands at its end, so a sideways wheel does not pass
    // from the code to the list.
    return true;
}

// Builds the menu for the text that was right-clicked and returns it, or null when the row or that
// text is not there. popup() does not wait, so the menu is still open on return; it belongs to the
// viewport and deletes itself on closing, so a caller must not keep or delete it.
QMenu *BubbleInteractions::openSelectionMenu(const QString &key, QPoint globalPos, bool inTranslation)
{
    if (!m_list)
        return nullptr;
    const auto index = m_list->rowIndexOf(key);
    if (!index)
        return nullptr;
    const auto layout =
        m_renderer.layoutAt(*index, m_list->rows()[static_cast<std::size_t>(*index)], layoutWidth(*index));
    if (!layout)
        return nullptr;
    const MessageTextLayout *text = nullptr;
    if (inTranslation && layout->translation && layout->translation->expanded)
        text = layout->translation->layout.get();
    else if (!inTranslation && layout->selecting)
        text = layout->text.get();
    if (!text)
        return nullptr;
    const QString messageId = layout->facts.messageId;
    const QString shown = text->shownText();
    const BubbleRowState &state = m_renderer.stateOf(messageId);
    // The range is read once, here. The entries work on what was selected when the menu opened,
    // even if the selection or the message changes while it is up.
    const auto [start, end] = state.selection(shown);
    auto *menu = new QMenu(m_list->viewport());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(l10n::tr(QStringLiteral("Копировать")));
    copy->setEnabled(end > start);
    // The piece of text is copied into the handler, because the layout it came from may be gone by
    // the time the entry is chosen.
    connect(copy, &QAction::triggered, this,
            [this, text = shown.mid(start, end - start)] { m_actions.copyToClipboard(text); });
    QAction *all = menu->addAction(l10n::tr(QStringLiteral("Выделить всё")));
    connect(all, &QAction::triggered, this, [this, messageId, shown] {
        BubbleRowState &row = m_renderer.stateOf(messageId);
        // The text is stored along with the ends, since a later press compares it and throws the
        // ends away when it differs from what is shown.
        row.selectionText = shown;
        row.selectionAnchor = 0;
        row.selectionCursor = static_cast<int>(shown.size());
        if (m_list)
            m_list->viewport()->update();
    });
    // Offered for any real selection, even of blanks only; a fragment of
    // nothing but blanks then does nothing.
    if (!inTranslation && layout->repliesWithFragment && end > start) {
        QAction *reply = menu->addAction(l10n::tr(QStringLiteral("Ответить на фрагмент")));
        connect(reply, &QAction::triggered, this, [this, messageId, fragment = shown.mid(start, end - start).trimmed()] {
            if (!fragment.isEmpty())
                Q_EMIT replyWithFragment(messageId, fragment);
        });
    }
    menu->popup(globalPos);
    return menu;
}

// Offers each viewport event to the three handlers, and the first that takes it stops it there.
// Only what is left over reaches the tooltip and cursor steps, so during a drag the cursor keeps
// the shape it had at the press.
bool BubbleInteractions::eventFilter(QObject *watched, QEvent *event)
{
    if (m_list && watched == m_list->viewport()
        && (selectionEvent(event) || codeScrollEvent(event) || waveEvent(event)))
        return true;
    // Painted parts have no widgets of their own: their tooltips come from
    // the part under the pointer.
    if (event->type() == QEvent::ToolTip && m_list && watched == m_list->viewport()) {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto hit = m_list->hitAt(help->pos());
        const QString text = hit ? tooltipOf(hit->target) : QString();
        // Hiding is needed when the pointer goes from a part with a tooltip to one without, where
        // the old text would otherwise stay. The event counts as handled either way, so Qt does
        // not look for a tooltip elsewhere.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, m_list->viewport());
        return true;
    }
    // What reacts to a click shows the hand.
    if (event->type() == QEvent::MouseMove && m_list && watched == m_list->viewport()) {
        const auto hit = m_list->hitAt(static_cast<QMouseEvent *>(event)->position());
        const BubbleTarget target = hit ? BubbleTarget::parse(hit->target) : BubbleTarget{};
        // Quotes, forward strips, tokens, keyboard buttons and link cards show the hand only while
        // m_linksEnabled holds, because pressed() ignores them without it.
        const bool active = target.kind == BubbleTarget::Kind::spoiler || target.kind == BubbleTarget::Kind::avatar
                         || target.kind == BubbleTarget::Kind::mediaActions
                         || target.kind == BubbleTarget::Kind::tile || target.kind == BubbleTarget::Kind::viewOnce
                         || target.kind == BubbleTarget::Kind::roundVideo
                         || target.kind == BubbleTarget::Kind::roundVideoExpand
                         || target.kind == BubbleTarget::Kind::reactionVideo
                         || target.kind == BubbleTarget::Kind::uploadCancel
                         || target.kind == BubbleTarget::Kind::uploadPause
                         || target.kind == BubbleTarget::Kind::uploadRetry
                         || target.kind == BubbleTarget::Kind::selectionDone
                         || target.kind == BubbleTarget::Kind::stickerPackRetry
                         || target.kind == BubbleTarget::Kind::stickerPackOpen
                         || target.kind == BubbleTarget::Kind::quoteToggle
                         || target.kind == BubbleTarget::Kind::aiAction
                         || target.kind == BubbleTarget::Kind::groupCallJoin
                         || target.kind == BubbleTarget::Kind::giftCard
                         || target.kind == BubbleTarget::Kind::comments
                         || target.kind == BubbleTarget::Kind::viewers
                         || ((target.kind == BubbleTarget::Kind::replyQuote
                              || target.kind == BubbleTarget::Kind::forwardSource
                              || target.kind == BubbleTarget::Kind::forwardExpand
                              || target.kind == BubbleTarget::Kind::forwardStrip)
                             && m_linksEnabled)
                         || target.kind == BubbleTarget::Kind::pollOption
                         || target.kind == BubbleTarget::Kind::pollVoters
                         || target.kind == BubbleTarget::Kind::pollClose
                         || target.kind == BubbleTarget::Kind::checklistItem
                         || target.kind == BubbleTarget::Kind::voicePlay
                         || target.kind == BubbleTarget::Kind::voiceSpeed
                         || target.kind == BubbleTarget::Kind::voiceWave
                         || target.kind == BubbleTarget::Kind::audioPlay || target.kind == BubbleTarget::Kind::video
                         || target.kind == BubbleTarget::Kind::file || target.kind == BubbleTarget::Kind::location
                         || ((target.kind == BubbleTarget::Kind::token || target.kind == BubbleTarget::Kind::keyboard
                              || target.kind == BubbleTarget::Kind::linkCard
                              || target.kind == BubbleTarget::Kind::linkCardLoad)
                             && m_linksEnabled);
        const bool text = target.kind == BubbleTarget::Kind::selectableText
                       || target.kind == BubbleTarget::Kind::translationText;
        // The arrow is set explicitly as well: the viewport keeps the last shape it was given, so
        // the hand would otherwise remain after leaving a button.
        m_list->viewport()->setCursor(text ? Qt::IBeamCursor : active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return QObject::eventFilter(watched, event);
}

// Carries out a press on a part of a row. Attachments are tried first, then each group of kinds
// has a branch that ends in a return, so a branch may rely on the earlier kinds being gone. Most
// parts act at once; links and reactions go through m_gesture, which tells a tap from a long
// press.
void BubbleInteractions::pressed(const QString &key, const QString &target, Qt::MouseButton button)
{
    // Comes before the button is looked at, so any new press, a right one included, drops a tap or
    // long press still waiting from the one before.
    m_gesture.cancel();
    if (button != Qt::LeftButton || !m_list)
        return;
    // A plain click on the bubble does nothing; its parts act.
    const BubbleTarget hit = BubbleTarget::parse(target);
    if (attachmentPressed(key, hit))
        return;
    if (hit.kind == BubbleTarget::Kind::selectionDone) {
        if (const auto index = m_list->rowIndexOf(key)) {
            const MessageListRow &row = m_list->rows()[static_cast<std::size_t>(*index)];
            if (const auto layout = m_renderer.layoutAt(*index, row, layoutWidth(*index)))
                Q_EMIT textSelectionDone(layout->facts.messageId);
        }
        return;
    }
    if (hit.kind == BubbleTarget::Kind::comments || hit.kind == BubbleTarget::Kind::viewers) {
        const auto index = m_list->rowIndexOf(key);
        const auto layout = index ? m_renderer.layoutAt(*index, m_list->rows()[static_cast<std::size_t>(*index)],
                                                         layoutWidth(*index))
                                  : nullptr;
        if (!layout || !m_linksEnabled || layout->facts.messageId.isEmpty())
            return;
        if (hit.kind == BubbleTarget::Kind::comments)
            m_actions.openComments(layout->facts.messageId);
        else
            m_actions.openViewers(layout->facts.messageId);
        return;
    }
    if (hit.kind == BubbleTarget::Kind::groupCallJoin) {
        const auto index = m_list->rowIndexOf(key);
        const BubbleRow *row = index ? m_renderer.rowAt(*index) : nullptr;
        if (!row || !row->inputs.message)
            return;
        const Json message = row->inputs.message->toJson();
        // A message without "systemMeta" still joins, with an empty object in its place.
        const Json meta = message.is_object() && message.contains("systemMeta") ? message["systemMeta"] : Json::object();
        m_actions.joinGroupCall(meta, row->inputs.message->chatId);
        return;
    }
    if (hit.kind == BubbleTarget::Kind::giftCard) {
        const auto index = m_list->rowIndexOf(key);
        const BubbleRow *row = index ? m_renderer.rowAt(*index) : nullptr;
        if (!row || !row->inputs.message)
            return;
        if (const std::optional<GiftCard> card = GiftCard::fromSystemMeta(row->inputs.message->systemMeta))
            m_actions.openGiftCard(*card, row->inputs.isMine, row->inputs.message->chatId,
                                   row->inputs.message->createdAt);
        return;
    }
    if (hit.kind == BubbleTarget::Kind::aiAction) {
        const auto index = m_list->rowIndexOf(key);
        const BubbleRow *row = index ? m_renderer.rowAt(*index) : nullptr;
        if (!row || !row->inputs.message)
            return;
        const Message &message = *row->inputs.message;
        // The row was found through the index, so a row that is not null proves that the index
        // below holds a value.
        m_renderer.toggleAiAction(message.id, message.content.value_or(QString()), hit.index);
        // Measured again: the card's details open or close.
        m_list->remeasureRow(*index);
        return;
    }
    if (hit.kind == BubbleTarget::Kind::replyQuote || hit.kind == BubbleTarget::Kind::quoteToggle
        || hit.kind == BubbleTarget::Kind::translationToggle
        || hit.kind == BubbleTarget::Kind::forwardSource || hit.kind == BubbleTarget::Kind::forwardExpand
        || hit.kind == BubbleTarget::Kind::forwardStrip) {
        // A null layout covers both a row that has gone and one that gives no layout. The shared
        // pointer is held to the end of the branch, so the strip and quote read below outlive the
        // changes made to the renderer's state.
        const auto index = m_list->rowIndexOf(key);
        const auto layout = index ? m_renderer.layoutAt(*index, m_list->rows()[static_cast<std::size_t>(*index)],
                                                         layoutWidth(*index))
                                  : nullptr;
        if (!layout)
            return;
        if (hit.kind == BubbleTarget::Kind::translationToggle) {
            if (layout->translation)
                foldTranslation(key, *index, *layout);
            return;
        }
        // Folding a quote or a translation stands ahead of the m_linksEnabled test: it changes
        // only how the row looks, and so works where jumping and opening are switched off.
        if (hit.kind == BubbleTarget::Kind::quoteToggle) {
            if (layout->heads.quote) {
                m_renderer.toggleQuote(layout->facts.messageId, layout->heads.quote->head.text);
                // Measured again: the quote's height changed.
                m_list->remeasureRow(*index);
            }
            return;
        }
        if (!m_linksEnabled)
            return;
        if (hit.kind == BubbleTarget::Kind::replyQuote) {
            if (layout->heads.quote && !layout->heads.quote->head.repliedId.isEmpty())
                m_actions.jumpToMessage(layout->heads.quote->head.repliedId);
            return;
        }
        if (!layout->heads.forward)
            return;
        const ForwardStripHead &strip = layout->heads.forward->head;
        // The strip opens its text when it shows one, else its source; the
        // heading always opens the source.
        const bool text = hit.kind == BubbleTarget::Kind::forwardExpand
                       || (hit.kind == BubbleTarget::Kind::forwardStrip && !strip.body.isEmpty());
        if (text)
            spawnDetached(openForwardedText(m_list.data(), m_actions, strip));
        else
            spawnDetached(openForwardSource(m_list.data(), m_actions, strip));
        return;
    }
    if (hit.kind == BubbleTarget::Kind::media) {
        // A failed photo loads again at once; a shown one opens the viewer.
        if (m_renderer.retryMediaNow(key)) {
            m_list->viewport()->update();
            return;
        }
        const auto index = m_list->rowIndexOf(key);
        const BubbleRow *row = index ? m_renderer.rowAt(*index) : nullptr;
        if (row && row->inputs.message)
            m_actions.openMediaViewer(photoViewerRequest(row->inputs.message, m_galleryUrls, m_galleryMessages));
        return;
    }
    if (hit.kind == BubbleTarget::Kind::roundVideo || hit.kind == BubbleTarget::Kind::roundVideoExpand
        || hit.kind == BubbleTarget::Kind::reactionVideo) {
        const auto index = m_list->rowIndexOf(key);
        const auto layout = index ? m_renderer.layoutAt(*index, m_list->rows()[static_cast<std::size_t>(*index)],
                                                         layoutWidth(*index))
                                  : nullptr;
        RoundVideoPlayers *players = m_renderer.roundVideos();
        const BubbleRow *row = index ? m_renderer.rowAt(*index) : nullptr;
        // The players are looked up by message id, so a circle whose message has no id yet cannot
        // be played and the press does nothing.
        if (!layout || !players || !row || !row->inputs.message || layout->facts.messageId.isEmpty())
            return;
        const QString &id = layout->facts.messageId;
        if (hit.kind == BubbleTarget::Kind::reactionVideo) {
            // The chip's viewer plays the reaction with a player of its own.
            if (layout->reactions && !layout->reactions->content.videoUrl.isEmpty() && m_linksEnabled)
                spawnDetached(openLiveVideoReactionViewer(
                    m_list.data(), &players->chipFor(id, layout->reactions->content.videoUrl),
                    players->services().sources));
            return;
        }
        // Asked for before the two kinds part, so that the circle and its expand button work on
        // the same player: what starts inline is what the full-screen viewer then shows.
        P2pVideoMessagePlayerState &player = players->playerFor(id, roundVideoSource(*row->inputs.message));
        // The expand button shows the circle's player full screen; without
        // a player yet it does what the circle does.
        if (hit.kind == BubbleTarget::Kind::roundVideoExpand && player.hasPlayer() && !player.loadingShown())
            spawnDetached([](QPointer<QWidget> where, QPointer<P2pVideoMessagePlayerState> owner,
                             Clock *clock) -> QCoro::Task<> {
                auto opening = openP2pVideoViewer(where, owner, *clock);
                co_await std::move(opening);
            }(m_list.data(), &player, &players->services().sources.clock));
        else
            spawnDetached(player.toggleInline()); // plays or pauses, opening it first
        return;
    }
    if (hit.kind == BubbleTarget::Kind::tile || hit.kind == BubbleTarget::Kind::viewOnce
        || hit.kind == BubbleTarget::Kind::uploadCancel || hit.kind == BubbleTarget::Kind::uploadPause
        || hit.kind == BubbleTarget::Kind::uploadRetry) {
        const auto index = m_list->rowIndexOf(key);
        const BubbleRow *row = index ? m_renderer.rowAt(*index) : nullptr;
        const auto layout = index ? m_renderer.layoutAt(*index, m_list->rows()[static_cast<std::size_t>(*index)],
                                                         layoutWidth(*index))
                                  : nullptr;
        if (!row || !layout)
            return;
        const QString id = layout->facts.messageId;
        // Row and layout are both known to exist from here on. The outer condition lets only five
        // kinds in, so the default case stands for the upload retry alone.
        switch (hit.kind) {
        case BubbleTarget::Kind::tile:
            // A tile whose picture failed loads again; a shown one opens.
            if (!m_renderer.retryTileNow(key, hit.index))
                m_actions.openMediaViewer(albumViewerRequest(row->inputs.album, hit.index));
            else
                m_list->viewport()->update();
            break;
        case BubbleTarget::Kind::viewOnce:
            m_actions.openViewOnce(row->inputs.message, layout->facts.viewOnceSeconds.value_or(0));
            break;
        case BubbleTarget::Kind::uploadCancel:
            m_actions.cancelUpload(id);
            break;
        case BubbleTarget::Kind::uploadPause:
            m_actions.toggleUploadPause(id);
            break;
        default:
            m_actions.retryUpload(id);
            break;
        }
        return;
    }
    if (hit.kind == BubbleTarget::Kind::stickerPackRetry || hit.kind == BubbleTarget::Kind::stickerPackOpen) {
        const auto index = m_list->rowIndexOf(key);
        const auto layout = index ? m_renderer.layoutAt(*index, m_list->rows()[static_cast<std::size_t>(*index)],
                                                         layoutWidth(*index))
                                  : nullptr;
        if (!layout || !layout->stickerPack)
            return;
        if (hit.kind == BubbleTarget::Kind::stickerPackOpen)
            m_actions.openStickerPack(layout->stickerPack->code);
        else if (StickerPackCardStore *packs = m_renderer.stickerPacks())
            packs->retry(layout->stickerPack->code);
        return;
    }
    if (hit.kind == BubbleTarget::Kind::reactionUsers) {
        // The reactors' stack lists who reacted, on a tap as on a long press.
        const auto index = m_list->rowIndexOf(key);
        const auto layout = index ? m_renderer.layoutAt(*index, m_list->rows()[static_cast<std::size_t>(*index)],
                                                         m_list->viewport()->width())
                                  : nullptr;
        if (!m_linksEnabled || !layout || !layout->reactions || layout->facts.messageId.isEmpty() || hit.index < 0 ||
            hit.index >= static_cast<int>(layout->reactions->buttons.size()))
            return;
        const QString messageId = layout->facts.messageId;
        const QString emoji = layout->reactions->buttons[std::size_t(hit.index)].emoji;
        const auto list = [this, messageId, emoji] { Q_EMIT reactionUsersRequested(messageId, emoji); };
        // The same handler is given for the long press and for the tap, so the press lists the
        // reactors however long it is held.
        m_gesture.press(list, list);
        return;
    }
    if (hit.kind == BubbleTarget::Kind::reaction || hit.kind == BubbleTarget::Kind::reactionAdd) {
        const auto index = m_list->rowIndexOf(key);
        const auto layout = index ? m_renderer.layoutAt(*index, m_list->rows()[static_cast<std::size_t>(*index)],
                                                         layoutWidth(*index))
                                  : nullptr;
        if (!m_linksEnabled || !layout || !layout->reactions || layout->facts.messageId.isEmpty())
            return;
        if (hit.kind == BubbleTarget::Kind::reactionAdd) {
            Q_EMIT reactionPickerRequested(layout->facts.messageId);
            return;
        }
        const std::vector<ReactionButtonLayout> &buttons = layout->reactions->buttons;
        // The index comes from the target's text, so it is checked against the buttons the row has
        // now; it may have fewer than when that target was made.
        if (hit.index < 0 || hit.index >= static_cast<int>(buttons.size()))
            return;
        // Worked out at the press. The handlers below run later, when the row may have scrolled or
        // been laid out anew, so they carry the point, the id and the emoji as copies instead of
        // the layout.
        const QPointF centre = layout->reactions->rect.center() + bubbleOrigin(*index);
        const QString messageId = layout->facts.messageId;
        const QString emoji = buttons[std::size_t(hit.index)].emoji;
        const QPoint at = m_list->viewport()->mapToGlobal(centre.toPoint());
        // A tap toggles; a long press lists who reacted, where a list says.
        const bool listed = !layout->reactions->content.visible[std::size_t(hit.index)].users.empty();
        // The first function is the long press, the second the tap. The first does nothing when
        // the reaction names no users, so holding such a button neither lists nor toggles.
        m_gesture.press(
            [this, listed, messageId, emoji] {
                if (listed)
                    Q_EMIT reactionUsersRequested(messageId, emoji);
            },
            [this, key, messageId, emoji, at] {
                m_renderer.reactionTapped(key, emoji);
                Q_EMIT reactionPressed(messageId, emoji, at);
            });
        return;
    }
    if (hit.kind == BubbleTarget::Kind::pollOption || hit.kind == BubbleTarget::Kind::pollVoters
        || hit.kind == BubbleTarget::Kind::pollClose || hit.kind == BubbleTarget::Kind::checklistItem) {
        pollOrChecklistPressed(key, hit);
        return;
    }
    // Kinds with nothing to do on a press, such as selectable text or the bubble itself, end here,
    // before a layout is asked for.
    if (hit.kind != BubbleTarget::Kind::spoiler && hit.kind != BubbleTarget::Kind::token
        && hit.kind != BubbleTarget::Kind::keyboard && hit.kind != BubbleTarget::Kind::linkCard
        && hit.kind != BubbleTarget::Kind::linkCardLoad && hit.kind != BubbleTarget::Kind::avatar
        && hit.kind != BubbleTarget::Kind::mediaActions)
        return;
    const auto index = m_list->rowIndexOf(key);
    if (!index)
        return;
    const MessageListRow &row = m_list->rows()[static_cast<std::size_t>(*index)];
    const auto layout = m_renderer.layoutAt(*index, row, layoutWidth(*index));
    if (!layout)
        return;
    if (hit.kind == BubbleTarget::Kind::avatar) {
        m_actions.openProfile(layout->facts.senderId);
        return;
    }
    // A press on the load button asks for the page only if the store has no entry for the address.
    // A second press finds the entry and shows the link's actions instead, as does a press when
    // there is no store.
    if ((hit.kind == BubbleTarget::Kind::linkCard || hit.kind == BubbleTarget::Kind::linkCardLoad) && layout->linkCard) {
        if (!m_linksEnabled)
            return;
        LinkCardStore *links = m_renderer.linkCards();
        // The load button stands until the page was asked for; the rest of
        // the card offers the link's actions, never opening it at once.
        if (hit.kind == BubbleTarget::Kind::linkCardLoad && links && !links->entry(layout->linkCard->address)) {
            links->request(layout->linkCard->address);
            m_list->viewport()->update();
            return;
        }
        spawnDetached(showLinkActionsDialog(m_list.data(), m_actions, layout->linkCard->address.toString()));
        return;
    }
    if (hit.kind == BubbleTarget::Kind::keyboard) {
        if (!m_linksEnabled || m_renderer.keyboardBusy(layout->facts.messageId))
            return;
        // For a keyboard the target's `block` is the button's row and its `index` the column.
        // Inside the loop `key` is the button and hides the row's key.
        for (const KeyboardButtonLayout &key : layout->keyboard)
            if (key.row == hit.block && key.column == hit.index) {
                // The handler gets a small message made here, holding only the message's id and
                // the sender's id, not the whole stored message.
                const Json message{{"_id", toStd(layout->facts.messageId)},
                                   {"sender", Json{{"_id", toStd(layout->facts.senderId)}}}};
                const BubbleRow *source = m_renderer.rowAt(*index);
                const QString chatType = source ? source->inputs.chatType.value_or(QString()) : QString();
                spawnDetached(onInlineKeyboardButton(m_list.data(), m_actions, key.button, message, m_chatId, chatType));
                return;
            }
        return;
    }
    if (hit.kind == BubbleTarget::Kind::mediaActions) {
        // The button hands its own centre, so a mouse click opens the
        // actions where a touch would.
        const QPointF centre = layout->mediaActions.center() + bubbleOrigin(*index);
        // The centre is in viewport coordinates and is turned into screen ones, which is what the
        // actions' place is given in.
        m_actions.openMessageActions(layout->facts.messageId, m_list->viewport()->mapToGlobal(centre.toPoint()));
        return;
    }
    if (!layout->text)
        return;
    const auto token = layout->text->token(hit.block, hit.index);
    if (!token)
        return;
    if (hit.kind == BubbleTarget::Kind::spoiler) {
        m_renderer.toggleSpoiler(layout->facts.messageId, layout->facts.previewText, token->text);
        m_list->viewport()->update();
        return;
    }
    // Spoilers were dealt with above and need no target; a token of another kind without one has
    // nowhere to lead.
    if (!m_linksEnabled || !token->target)
        return;
    const QString value = *token->target;
    QPointer<QWidget> view = m_list.data();
    switch (token->kind) {
    case MessageInlineKind::link:
        // Only links wait for the release: holding shows the link's actions, a tap opens it. The
        // view is captured as a guarded pointer because it may be gone by then. The other kinds
        // act as soon as they are pressed.
        m_gesture.press([this, view, value] { spawnDetached(showLinkActionsDialog(view, m_actions, value)); },
                        [this, view, value] { spawnDetached(openTextLink(view, m_actions, value)); });
        break;
    case MessageInlineKind::mention:
        spawnDetached(openProfileByHandle(view, m_actions, value));
        break;
    case MessageInlineKind::command:
        m_actions.sendText(m_chatId, value);
        break;
    case MessageInlineKind::story:
        m_actions.openStory(value);
        break;
    default:
        break;
    }
}

// Votes, voter lists, closing and checklist ticks. All need links enabled and a message id. A row
// with a poll is finished inside the poll's branch, so a checklist is looked at only when there is
// no poll.
void BubbleInteractions::pollOrChecklistPressed(const QString &key, const BubbleTarget &hit)
{
    const auto index = m_list->rowIndexOf(key);
    const BubbleRow *row = index ? m_renderer.rowAt(*index) : nullptr;
    const auto layout = index ? m_renderer.layoutAt(*index, m_list->rows()[static_cast<std::size_t>(*index)],
                                                     layoutWidth(*index))
                              : nullptr;
    if (!m_linksEnabled || !row || !layout || layout->facts.messageId.isEmpty())
        return;
    const QString id = layout->facts.messageId;
    if (layout->poll) {
        const PollBlockLayout &poll = *layout->poll;
        if (hit.kind == BubbleTarget::Kind::pollOption) {
            // The index is checked against the options laid out now, and a poll that takes no
            // votes ignores the press without any message.
            if (poll.acceptsVote && hit.index >= 0 && hit.index < static_cast<int>(poll.options.size()))
                m_actions.votePoll(id, hit.index, poll.multipleChoice);
        } else if (hit.kind == BubbleTarget::Kind::pollVoters) {
            if (!poll.anonymous && row->inputs.message)
                m_actions.showPollVoters(id, asJsonMap(row->inputs.message->poll ? &*row->inputs.message->poll : nullptr));
        } else if (hit.kind == BubbleTarget::Kind::pollClose && poll.canClose) {
            m_actions.closePoll(id);
        }
        return;
    }
    if (!layout->checklist || hit.kind != BubbleTarget::Kind::checklistItem || hit.index < 0
        || hit.index >= static_cast<int>(layout->checklist->items.size()))
        return;
    // A second tap while the first tick is on its way does nothing.
    QSet<int> &pending = m_renderer.stateOf(id).pendingChecklistItems;
    if (pending.contains(hit.index))
        return;
    // Marked before the request starts, and repainted at once, so the tick shows as under way and
    // a quick second press finds it in the set.
    pending.insert(hit.index);
    m_list->viewport()->update();
    // The coroutine gets its values as parameters, not captures. Parameters are copied into the
    // coroutine's frame, while the lambda object is destroyed at the end of this statement and its
    // captures would go with it before the answer arrives.
    spawnDetached([](QPointer<BubbleInteractions> self, QString messageId, int item) -> QCoro::Task<> {
        std::optional<QString> error;
        try {
            auto toggle = self->m_actions.toggleChecklistItem(messageId, item);
            error = co_await std::move(toggle);
        } catch (const WaitCancelled &) {
            // Another account's list now, or the app is closing: nothing to say.
        } catch (...) {
            error = l10n::tr(QStringLiteral("Не удалось обновить список. Попробуйте ещё раз."));
        }
        // A view that has gone takes nothing and shows nothing.
        if (!self || !self->m_list)
            co_return;
        // The state is fetched again by id instead of keeping the reference from before the wait.
        // This also runs after a cancelled wait, so the item can be ticked again.
        self->m_renderer.stateOf(messageId).pendingChecklistItems.remove(item);
        self->m_list->viewport()->update();
        if (error)
            self->m_actions.showSnack(*error);
    }(QPointer<BubbleInteractions>(this), id, hit.index));
}

namespace {

// One notch of a wheel with Ctrl zooms the wave by this much.
constexpr double kWheelZoomStep = 1.25;
// A press that moves less than this is a click.
constexpr double kWaveClickSlack = 3;

} // namespace

// The rect is rounded outwards: a row from 10.4 to 50.2 repaints 10 to 51, so the partly covered
// pixels at its edges are drawn too.
void BubbleInteractions::repaintRow(int index)
{
    if (m_list)
        m_list->viewport()->update(m_list->rowRect(index).toAlignedRect());
}

// Made at the first touch of a wave, so rows whose wave is left alone carry none. The zoom lives
// in an object of its own that the row's state shares, so the painter and the gestures work on the
// same one.
VoiceWaveZoom &BubbleInteractions::zoomOf(const QString &messageId)
{
    BubbleRowState &state = m_renderer.stateOf(messageId);
    if (!state.waveZoom)
        state.waveZoom = std::make_shared<VoiceWaveZoom>();
    return *state.waveZoom;
}

// Finds the voice wave under a point and how far along it the point lies, from 0 to 1. A wave from
// x 100 with a width of 200 gives 0.25 at x 150; beyond its ends the value is held at 0 or 1, and
// a wave without width gives 0.
std::optional<BubbleInteractions::WaveHit> BubbleInteractions::waveAt(QPointF viewportPos) const
{
    if (!m_list)
        return std::nullopt;
    const auto hit = m_list->hitAt(viewportPos);
    if (!hit || BubbleTarget::parse(hit->target).kind != BubbleTarget::Kind::voiceWave)
        return std::nullopt;
    const auto index = m_list->rowIndexOf(hit->key);
    if (!index)
        return std::nullopt;
    auto layout = m_renderer.layoutAt(*index, m_list->rows()[static_cast<std::size_t>(*index)],
                                      layoutWidth(*index));
    if (!layout || layout->attachment.kind != AttachmentKind::voice)
        return std::nullopt;
    const QRectF wave = layout->attachment.voice.wave.translated(bubbleOrigin(*index));
    const double fraction = wave.width() > 0 ? std::clamp((viewportPos.x() - wave.left()) / wave.width(), 0.0, 1.0) : 0;
    // The values in braces are evaluated from left to right, so the message id is read before the
    // layout is moved away.
    return WaveHit{hit->key, layout->facts.messageId, std::move(layout), fraction, *index};
}

// Zooms, pans and seeks on a voice wave. Ctrl with the wheel and a touchpad pinch zoom; a left
// drag pans, and a press that hardly moves seeks on release. An event that is not for a wave gives
// false, so ordinary scrolling and clicks go on as usual.
bool BubbleInteractions::waveEvent(QEvent *event)
{
    // Ends a gesture and, if endGesture() says so, lets the zoom glide back to 1. The animation
    // may outlast the list, so its repaint holds a guarded pointer. Without a clock nothing is
    // animated.
    const auto springBack = [this](VoiceWaveZoom &zoom) {
        if (!zoom.endGesture())
            return;
        QPointer<MessageListView> list = m_list;
        const auto repaint = [list] {
            if (list)
                list->viewport()->update();
        };
        if (m_clock)
            zoom.animateTo(1.0, *m_clock, m_animationsOn, repaint);
    };
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier) || wheel->angleDelta().y() == 0)
            return false;
        const auto hit = waveAt(wheel->position());
        if (!hit)
            return false;
        VoiceWaveZoom &zoom = zoomOf(hit->messageId);
        zoom.beginGesture(hit->fraction, true);
        // One wheel event is a whole gesture: begun, updated and ended here. Only the direction
        // counts, not the size of the turn: up multiplies by 1.25, down by 0.8. The place under
        // the pointer is handed over as the point to zoom about.
        zoom.updateGesture(wheel->angleDelta().y() > 0 ? kWheelZoomStep : 1.0 / kWheelZoomStep, hit->fraction, true);
        springBack(zoom);
        repaintRow(hit->index);
        return true;
    }
    case QEvent::NativeGesture: {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture && gesture->gestureType() != Qt::EndNativeGesture)
            return false;
        if (gesture->gestureType() == Qt::EndNativeGesture) {
            if (m_pinchMessage.isEmpty())
                return false;
            // The end of a pinch may come when the pointer is no longer on the wave, so the zoom
            // is found by the remembered message and not by another hit test.
            springBack(zoomOf(m_pinchMessage));
            m_pinchMessage.clear();
            m_list->viewport()->update();
            return true;
        }
        const auto hit = waveAt(gesture->position());
        // A pinch must start on a wave, but once begun it goes on when the pointer slips off; the
        // middle of the wave, 0.5, then serves as its point.
        if (!hit && m_pinchMessage.isEmpty())
            return false;
        // The first step on a wave, or on another message's wave, starts a new gesture whose scale
        // counts from 1.
        if (hit && m_pinchMessage != hit->messageId) {
            m_pinchMessage = hit->messageId;
            m_pinchScale = 1.0;
            zoomOf(m_pinchMessage).beginGesture(hit->fraction, true);
        }
        // Qt reports each step of a pinch as a change, while the zoom wants the scale since the
        // gesture began, so the steps are multiplied up: 0.1 and then 0.1 again make 1.21.
        m_pinchScale *= 1.0 + gesture->value();
        zoomOf(m_pinchMessage).updateGesture(m_pinchScale, hit ? hit->fraction : 0.5, true);
        m_list->viewport()->update();
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        auto hit = waveAt(mouse->position());
        if (!hit)
            return false;
        // The last argument is false for a drag with the mouse and true for the wheel and the
        // pinch. It has to agree with the updateGesture() calls that follow.
        zoomOf(hit->messageId).beginGesture(hit->fraction, false);
        m_waveDrag = WaveDrag{std::move(*hit), mouse->position().x(), false};
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_waveDrag)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const double x = mouse->position().x();
        // Once set, `moved` stays set, so a drag that returns to where it began does not seek.
        // Pressed at x 100, the pointer may reach 103 and still be a click; 104 makes it a drag.
        if (std::abs(x - m_waveDrag->startX) > kWaveClickSlack)
            m_waveDrag->moved = true;
        if (m_waveDrag->moved) {
            const QRectF wave = m_waveDrag->hit.layout->attachment.voice.wave.translated(
                bubbleOrigin(m_waveDrag->hit.index));
            const double fraction = wave.width() > 0 ? std::clamp((x - wave.left()) / wave.width(), 0.0, 1.0) : 0;
            zoomOf(m_waveDrag->hit.messageId).updateGesture(1.0, fraction, false);
            repaintRow(m_waveDrag->hit.index);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_waveDrag)
            return false;
        // Taken out before the member is reset, because the hit and its layout are still needed
        // for the seek below.
        const WaveDrag drag = std::move(*m_waveDrag);
        m_waveDrag.reset();
        VoiceWaveZoom &zoom = zoomOf(drag.hit.messageId);
        springBack(zoom);
        repaintRow(drag.hit.index);
        VoicePlayback *playback = m_actions.voicePlayback();
        if (drag.moved || !playback)
            return true;
        // A click seeks, but only where the duration is known.
        const AttachmentLayout &attachment = drag.hit.layout->attachment;
        // The label under the wave is passed as well as the player's state. When the two together
        // give no duration, the click is used up without seeking, since a fraction of an unknown
        // length names no moment.
        const PlayerTimes times = voicePlayerTimes(playback->itemState(attachment.messageId), attachment.durationLabel);
        if (times.durationMs < 1)
            return true;
        const double fraction = zoom.seekFraction(drag.hit.fraction);
        QPointer<MessageListView> list = m_list;
        BubbleActions *actions = &m_actions;
        // As with the checklist, values come in as parameters so that they last through the wait.
        // The playback was tested just above and the coroutine starts at once; after the wait only
        // the list is checked, and an error is shown only if it still exists.
        spawnDetached([](QPointer<MessageListView> list, BubbleActions *actions, QPointer<VoicePlayback> playback,
                         BubbleVoiceItem item, double fraction, qint64 duration) -> QCoro::Task<> {
            const std::optional<QString> error = co_await seekVoiceItem(*playback, std::move(item), fraction, duration);
            if (error && list)
                actions->showSnack(l10n::trFormat(QStringLiteral("Не удалось воспроизвести: {0}"), {*error}));
        }(list, actions, playback, attachment.playbackItem(), fraction, times.durationMs));
        return true;
    }
    default:
        return false;
    }
}

// True means the part belongs to an attachment, not that something happened: a missing row, player
// or map address also gives true, so that pressed() does not go on to look for another meaning.
// False is given only for kinds that are not handled here.
bool BubbleInteractions::attachmentPressed(const QString &key, const BubbleTarget &hit)
{
    using K = BubbleTarget::Kind;
    if (hit.kind != K::voicePlay && hit.kind != K::voiceSpeed && hit.kind != K::voiceWave && hit.kind != K::audioPlay
        && hit.kind != K::video && hit.kind != K::file && hit.kind != K::location)
        return false;
    // The wave's presses are its own (zoom, pan, seek).
    if (hit.kind == K::voiceWave)
        return true;
    const auto index = m_list->rowIndexOf(key);
    const auto layout = index ? m_renderer.layoutAt(*index, m_list->rows()[static_cast<std::size_t>(*index)],
                                                     layoutWidth(*index))
                              : nullptr;
    if (!layout)
        return true;
    const AttachmentLayout &a = layout->attachment;
    switch (hit.kind) {
    case K::voicePlay:
    case K::audioPlay: {
        QPointer<VoicePlayback> playback = m_actions.voicePlayback();
        if (!playback)
            return true;
        const bool voice = hit.kind == K::voicePlay;
        // The player item is built from the layout before the coroutine starts, so nothing in it
        // refers to the row during the wait. `voice` only chooses the wording of the error.
        spawnDetached([](QPointer<MessageListView> list, BubbleActions *actions, QPointer<VoicePlayback> playback,
                         BubbleVoiceItem item, bool voice) -> QCoro::Task<> {
            const std::optional<QString> error = co_await playback->playItem(std::move(item));
            if (!error || !list)
                co_return;
            actions->showSnack(l10n::trFormat(voice ? QStringLiteral("Не удалось воспроизвести: {0}")
                                                    : QStringLiteral("Не удалось воспроизвести аудио: {0}"),
                                              {*error}));
        }(m_list, &m_actions, playback, a.playbackItem(), voice));
        return true;
    }
    case K::voiceSpeed:
        if (VoicePlayback *playback = m_actions.voicePlayback())
            playback->cycleSpeed();
        return true;
    case K::video:
        m_actions.openVideoViewer({m_chatId, QString(), a.source, a.fileName, layout->facts.fileSize});
        return true;
    case K::file:
        m_actions.openMessageMedia(a.fileName, a.source, layout->facts.isPrivateChat);
        return true;
    case K::location:
        // A place without a map address takes the press and does nothing. The error callback may
        // be called later, so it checks the list through a guarded pointer.
        if (a.location.look.mapUrl) {
            BubbleActions *actions = &m_actions;
            QPointer<MessageListView> list = m_list;
            openLink(LinkContext{.launcher = actions->launcher(),
                                 .showError = [actions, list](const QString &text) {
                                     if (list)
                                         actions->showSnack(text);
                                 }},
                     *a.location.look.mapUrl);
        }
        return true;
    default:
        return true;
    }
}

// Folds or unfolds a translation smoothly. The renderer's state is switched at once; the animation
// then only moves a temporary "shown" value between 0 and 1, and the row is measured again at each
// step. The layout must have a translation, which pressed() checks.
void BubbleInteractions::foldTranslation(const QString &key, int index, const BubbleRowLayout &layout)
{
    const QString messageId = layout.facts.messageId;
    // The start is what is visible now, not simply 0 or 1, so a press in the middle of a fold
    // turns back from there without a jump. If a whole fold took 200 ms, closing from 0.6 would
    // take 120.
    const double from = layout.translation->shown;
    m_renderer.toggleTranslation(messageId, layout.translation->text);
    // The layout still describes the row as it was before the toggle above, so one that was
    // expanded now goes to 0.
    const double to = layout.translation->expanded ? 0.0 : 1.0;
    // The earlier fold is disconnected before it is stopped, so its handlers can no longer write a
    // value or remove the entry the new one is about to take. It was started to delete itself when
    // stopped, so the pointer must not be used afterwards.
    if (QVariantAnimation *running = m_folds.take(messageId)) {
        running->disconnect(this);
        running->stop();
    }
    // Measured again at every step: the translated text folds or shows.
    const auto remeasure = [this, key] {
        if (!m_list)
            return;
        if (const auto at = m_list->rowIndexOf(key))
            m_list->remeasureRow(*at);
        m_list->viewport()->update();
    };
    const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           reducedMotionDuration(m_list, std::chrono::milliseconds(InlineTranslationLayout::kFoldMs)))
                           .count());
    // With motion reduced to nothing, or with no way left to go, the temporary value is cleared
    // and the row is measured once in its final state.
    if (ms <= 0 || from == to) {
        m_renderer.setTranslationShown(messageId, std::nullopt);
        m_list->remeasureRow(index);
        return;
    }
    auto *motion = new QVariantAnimation(this);
    motion->setStartValue(from);
    motion->setEndValue(to);
    // A reversal part of the way takes its share of the time.
    motion->setDuration(std::max(1, int(std::lround(ms * std::abs(to - from)))));
    motion->setEasingCurve(QEasingCurve::OutCubic);
    connect(motion, &QVariantAnimation::valueChanged, this, [this, messageId, remeasure](const QVariant &v) {
        m_renderer.setTranslationShown(messageId, v.toDouble());
        remeasure();
    });
    connect(motion, &QVariantAnimation::finished, this, [this, messageId, remeasure] {
        m_folds.remove(messageId);
        m_renderer.setTranslationShown(messageId, std::nullopt);
        remeasure();
    });
    m_folds.insert(messageId, motion);
    // The switch has already been made, so without this first value the row would be measured
    // fully open or closed for a moment before the animation begins.
    m_renderer.setTranslationShown(messageId, from);
    remeasure();
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

// The map holds guarded pointers, as the animations delete themselves; an entry may therefore be
// null and is passed over.
bool BubbleInteractions::animating() const
{
    for (const QPointer<QVariantAnimation> &fold : m_folds)
        if (fold && fold->state() == QAbstractAnimation::Running)
            return true;
    return false;
}

// Brings all running folds to their end at once. The finished handlers do not run for these, so
// clearing the temporary value and measuring the rows are done here instead.
void BubbleInteractions::finishAnimations()
{
    // The map is emptied first, so animating() already answers no, while the copy keeps the
    // message ids for measuring the rows below.
    const auto folds = std::exchange(m_folds, {});
    for (auto it = folds.cbegin(); it != folds.cend(); ++it) {
        if (!it.value())
            continue;
        it.value()->disconnect(this);
        it.value()->stop();
        m_renderer.setTranslationShown(it.key(), std::nullopt);
    }
    if (!m_list)
        return;
    // Folds are kept by message id, not by row, so the rows are searched for the messages
    // concerned; the others keep their measured heights.
    for (int i = 0; i < int(m_list->rows().size()); ++i)
        if (const BubbleRow *row = m_renderer.rowAt(i); row && row->inputs.message && folds.contains(row->inputs.message->id))
            m_list->remeasureRow(i);
    m_list->viewport()->update();
}

} // namespace velmina
