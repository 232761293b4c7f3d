/*
 * Shows a list of chats as rows of one height painted inside a single widget, and passes taps,
 * holds, menus and key presses on a row to callbacks with its chat. A row's values are asked from
 * m_values when needed, so a refreshed list is compared with m_shown, the values each visible row
 * was last painted with, and only differing rows are redrawn. paintRows keeps that record and also
 * creates the players of animated preview emoji, which live only while their square is in view.
 * rowPainter() makes its painter again whenever painterKey() differs from the key it was made
 * with.
 */
#include "ui/chats/chat_rows_view.h"

#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "theme/attached.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/account_status_badge.h"
#include "ui/widgets/emoji_motion_settings.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/picture_source.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <cmath>

namespace velmina {

// The metrics are measured before the constructor ends, because the row height is a divisor in
// rowsIn() and rowAt().
ChatRowsView::ChatRowsView(RowValues values, QWidget *parent)
    : QWidget(parent)
    , m_values(std::move(values))
{
    installPaintedItemsAccessibility();
    setObjectName(QStringLiteral("chat-rows"));
    // The avatars' winter garlands come and go with the look.
    WinterThemeScope::follow(this, [this] { update(); });
    setAccessibleName(l10n::tr(QStringLiteral("Чаты")));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // The height is fixed to sizeHint(), so a change of the row count or the row height has to be
    // followed by updateGeometry().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refreshMetrics();
}

void ChatRowsView::setRows(std::vector<ChatPtr> rows)
{
    setRows(std::make_shared<const std::vector<ChatPtr>>(std::move(rows)));
}

void ChatRowsView::setRows(std::shared_ptr<const std::vector<ChatPtr>> rows)
{
    // A null list becomes an empty one, which lets the other methods read m_rows without a check.
    if (!rows)
        rows = std::make_shared<const std::vector<ChatPtr>>();
    // Compared before the swap below: afterwards the old count is gone.
    const bool sameCount = rows->size() == m_rows->size();
    const auto idAt = [this](int index) {
        return index >= 0 && index < static_cast<int>(m_rows->size()) ? (*m_rows)[static_cast<size_t>(index)]->id
                                                                      : QString();
    };
    // Only a row's id is looked for: a scan for none would read every record.
    const auto indexOf = [this](const QString &id) {
        if (id.isEmpty())
            return -1;
        const auto same = std::find_if(m_rows->begin(), m_rows->end(), [&](const ChatPtr &c) { return c->id == id; });
        return same != m_rows->end() ? static_cast<int>(same - m_rows->begin()) : -1;
    };
    // The keyboard stays on its chat when the rows move, and so does a press:
    // the list is refreshed whenever a chat changes, which in the first
    // seconds after a start happens between the press and the release of a
    // click. The release opens the chat only when it is still under it.
    const QString currentId = idAt(m_current);
    // Both ids are read while the indices still belong to the old list.
    const QString pressedId = idAt(m_pressed);
    m_rows = std::move(rows);
    // A pressed chat that left the list gives -1, so the coming release opens nothing.
    m_pressed = indexOf(pressedId);
    if (m_current >= 0) {
        const int same = indexOf(currentId);
        // If the current chat is gone, the keyboard stays near its old place: index 4 of five rows
        // becomes min(4, 3) = 3 when four remain, and -1 when none do.
        m_current = same >= 0 ? same : std::min(m_current, static_cast<int>(m_rows->size()) - 1);
    }
    // The hover keeps its index rather than its chat, since the pointer has not moved; it is
    // dropped only when the list no longer reaches that far.
    if (m_hovered >= static_cast<int>(m_rows->size()))
        m_hovered = -1;
    if (!sameCount) {
        // The view's height and the scroll range change: all of it again.
        updateGeometry();
        update();
        return;
    }
    updateChangedRows();
}

// Gathers what a row's look depends on besides the painter: its values, whether it is the last,
// and its highlight, which comes from the pointer or from the keyboard while the view has focus.
// Painting and comparing both use it, so they can't disagree. The index must be valid.
ChatRowsView::ShownRow ChatRowsView::shownRow(int index) const
{
    return {m_values((*m_rows)[static_cast<size_t>(index)]), index + 1 == static_cast<int>(m_rows->size()),
            index == m_hovered || (index == m_current && hasFocus())};
}

void ChatRowsView::updateChangedRows()
{
    // The look (theme, text scale, options, garland) is read at paint time
    // like the values: a row painted in another look is drawn again too.
    if (!isVisible() || !m_painter || !(painterKey() == m_painterKey)) {
        // With the view hidden or the look changed, the record in m_shown is no base for a
        // comparison.
        update();
        return;
    }
    // A visible row with no record counts as changed; rows out of view are not asked for their
    // values at all.
    const auto [first, last] = rowsIn(visibleRegion().boundingRect());
    for (int i = first; i < last; ++i) {
        const auto painted = m_shown.find(i);
        if (painted == m_shown.end() || !(painted->second == shownRow(i)))
            updateRow(i);
    }
}

void ChatRowsView::setPictureSource(PictureSource *pictures)
{
    // Drops every connection from the old source to this view, so its pictures no longer cause
    // repaints here.
    if (m_pictures)
        disconnect(m_pictures, nullptr, this, nullptr);
    m_pictures = pictures;
    if (pictures)
        connect(pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    // The key holds no picture source, so rowPainter() would not notice the change by itself.
    m_painter.reset(); // made again with the source
    update();
}

void ChatRowsView::setOptions(ChatRowOptions options)
{
    m_options = options;
    // The options are part of the painter's key, so measuring again also makes a painter with the
    // new ones.
    refreshMetrics();
}

// The theme's address alone would not reveal colours changed in place, so the accent and body
// colours are compared as well.
ChatRowsView::PainterKey ChatRowsView::painterKey() const
{
    const VelminaTheme &theme = themeOf(this);
    return {&theme, theme.colors.accent.rgba(), theme.colors.bgBody.rgba(), textScalerOf(this).factor(), m_options,
            WinterAvatarGarland::of(this)};
}

// The returned reference holds only until the look changes and a later call replaces the painter.
const ChatRowPainter &ChatRowsView::rowPainter()
{
    const VelminaTheme &theme = themeOf(this);
    const PainterKey key = painterKey();
    if (!m_painter || !(key == m_painterKey)) {
        m_painterKey = key;
        m_painter = std::make_unique<ChatRowPainter>(theme, key.scale, m_options);
        m_painter->setAvatars(avatarBaseColorFor(this), m_pictures.data(), key.garland);
        // The cache is the view's own member and so outlives each painter made here.
        m_painter->setAvatarCache(&m_avatarCache);
    }
    return *m_painter;
}

void ChatRowsView::refreshMetrics()
{
    // Rounded up to whole pixels, so each row starts on one: a height of 64.4 becomes 65, and ten
    // rows take 650.
    const double height = std::ceil(rowPainter().rowHeight());
    if (height != m_rowHeight) {
        m_rowHeight = height;
        updateGeometry();
    }
    // Needed even at an unchanged height, since the colours or options may still differ.
    update();
}

// Theme and text scale are looked up from this widget, so a new parent can change the row height
// just as a new font or style can.
void ChatRowsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange)
        refreshMetrics();
}

QSize ChatRowsView::sizeHint() const
{
    return {200, static_cast<int>(m_rowHeight * static_cast<double>(m_rows->size()))};
}

// Gives the rows touching the area as a half-open range, first included and last not; {0, 0} means
// none. The clamps keep both ends usable as loop bounds for an area beyond the rows.
std::pair<int, int> ChatRowsView::rowsIn(const QRect &area) const
{
    const int count = static_cast<int>(m_rows->size());
    if (count == 0 || area.isEmpty())
        return {0, 0};
    const int first = std::clamp(static_cast<int>(std::floor(area.top() / m_rowHeight)), 0, count);
    // QRect::bottom() is the last pixel inside, hence the + 1. With rows of 60, an area from 60
    // that is 61 high has its bottom at 120: 121 / 60 rounds up to 3 and includes row 2, while 120
    // / 60 would miss it.
    const int last = std::clamp(static_cast<int>(std::ceil((area.bottom() + 1) / m_rowHeight)), 0, count);
    return {first, last};
}

QStringList ChatRowsView::visibleRowKeys() const
{
    QStringList keys;
    if (!isVisible())
        return keys;
    const auto [first, last] = rowsIn(visibleRegion().boundingRect());
    for (int i = first; i < last; ++i)
        keys.append((*m_rows)[static_cast<size_t>(i)]->id);
    return keys;
}

// Empty when no row has this id.
QRect ChatRowsView::rowRect(const QString &chatId) const
{
    for (size_t i = 0; i < m_rows->size(); ++i)
        if ((*m_rows)[i]->id == chatId)
            return itemRect(static_cast<int>(i));
    return {};
}

// An unknown id gives default values, which can't be told from a row that happens to hold them.
ChatRowValues ChatRowsView::valuesOf(const QString &chatId) const
{
    for (const ChatPtr &chat : *m_rows)
        if (chat->id == chatId)
            return m_values(chat);
    return {};
}

void ChatRowsView::paintRows(QPainter &painter, const QRect &area) { paintRows(painter, QRegion(area)); }

// Draws the rows the region touches and records what the visible ones now show. The emoji step
// must come after the loop, because it relies on the marks paintPreviewEmoji() leaves.
void ChatRowsView::paintRows(QPainter &painter, const QRegion &region)
{
    const QRect area = region.boundingRect();
    const ChatRowPainter &rows = rowPainter();
    const auto [first, last] = rowsIn(area);
    m_painted = 0;
    // Asked once a paint: it walks the parents and their siblings.
    const QRect visible = isVisible() ? visibleRegion().boundingRect() : QRect();
    const std::pair<int, int> inView = rowsIn(visible);
    const int firstShown = inView.first, lastShown = inView.second;
    // Rows out of view lose their record, which keeps the map no larger than the visible range.
    std::erase_if(m_shown, [=](const auto &row) { return row.first < firstShown || row.first >= lastShown; });
    for (int i = first; i < last; ++i) {
        const QRectF rect(0, i * m_rowHeight, width(), m_rowHeight);
        ShownRow row = shownRow(i);
        // The flag is copied into the closure, as the row itself may be moved into m_shown below.
        const ChatRowPainter::PreviewEmojiPainter emoji =
            [this, plays = row.values.previewEmojiPlays](QPainter &p, const QString &key, const QString &shown,
                                                         const QRectF &square) {
                paintPreviewEmoji(p, key, shown, square, plays);
            };
        rows.paint(painter, rect, row.values, row.last, row.highlighted, &emoji);
        ++m_painted;
        // A row drawn only in part (an emoji's frame) with other values than
        // it was drawn with keeps the rest of the older paint on screen: what
        // it shows is not known, so the next rows draw it again.
        if (i < firstShown || i >= lastShown)
            continue;
        // Empty when the region covers all of the row that lies inside the widget. An 18 pixel
        // emoji square in a row 60 high leaves a remainder, so such a paint never records the row
        // as fully drawn.
        if ((QRegion(rect.toAlignedRect() & this->rect()) - region).isEmpty())
            m_shown.insert_or_assign(i, std::move(row));
        else if (const auto painted = m_shown.find(i); painted != m_shown.end() && !(painted->second == row))
            m_shown.erase(painted);
    }
    updatePreviewEmojiVisibility(area, visible);
}

// Null when the key has no player. The map owns the player, so the pointer ends with its entry:
// out of view, on hiding, or when the emoji services change.
AnimatedEmojiMessage *ChatRowsView::previewEmojiPlayer(const QString &key) const
{
    const auto found = m_previewEmoji.find(key);
    return found == m_previewEmoji.end() ? nullptr : found->second.player.get();
}

void ChatRowsView::paintPreviewEmoji(QPainter &painter, const QString &key, const QString &emoji,
                                     const QRectF &square, bool plays)
{
    // The first paint of a key creates its slot, and the player is made right below.
    PreviewEmoji &slot = m_previewEmoji[key];
    if (!slot.player) {
        slot.player = std::make_unique<AnimatedEmojiMessage>(m_emojiServices, emoji, square.width(), plays);
        slot.player->setMotionAllowed(m_emojiMotion);
        slot.player->followLifecycle(nearestAttached<AppLifecycle>(this));
        // A frame repaints its square alone, not the row.
        connect(slot.player.get(), &EmojiPlayer::repaintNeeded, this, [this, key] {
            // The slot is looked up by key at each frame instead of being captured, since its
            // square moves with the row and the entry can be erased.
            if (const auto found = m_previewEmoji.find(key); found != m_previewEmoji.end())
                update(found->second.square.toAlignedRect().adjusted(-1, -1, 1, 1));
        });
    } else {
        // The key names a message and a position, not the emoji, so another emoji may stand there
        // now.
        slot.player->setEmoji(emoji);
        slot.player->setEnabled(plays);
    }
    slot.square = square;
    // Tells updatePreviewEmojiVisibility() that this paint still had the emoji.
    slot.painted = true;
    slot.player->paint(painter, square);
}

// Runs after each paint, giving the remaining players their visible share and dropping the others.
// An empty visible rectangle drops them all.
void ChatRowsView::updatePreviewEmojiVisibility(const QRect &painted, const QRect &visible)
{
    const QRectF shown(visible);
    for (auto it = m_previewEmoji.begin(); it != m_previewEmoji.end();) {
        PreviewEmoji &one = it->second;
        const QRectF inView = one.square & shown;
        const double area = one.square.width() * one.square.height();
        // An 18 by 18 square with 9 pixels of its height in view gives 162 / 324 = 0.5; a square
        // without area counts as unseen.
        const double fraction = area > 0 ? inView.width() * inView.height() / area : 0;
        // Out of view, or its row was painted without it (a new message):
        // the player goes; back in view a new one plays from the start.
        const bool gone = fraction <= 0 || (!one.painted && QRectF(painted).intersects(one.square));
        // An unpainted emoji is dropped only if the painted area met its square: a partial repaint
        // elsewhere says nothing about it.
        if (gone) {
            it = m_previewEmoji.erase(it);
            continue;
        }
        one.player->setVisibleFraction(fraction);
        // Cleared so that the next paint has to mark it again.
        one.painted = false;
        ++it;
    }
}

void ChatRowsView::followEmojiMotion()
{
    const AnimatedEmojiServices services = animatedEmojiServicesOf(this);
    if (services.library != m_emojiServices.library || services.ticker != m_emojiServices.ticker) {
        // Players made without them would never move.
        m_previewEmoji.clear();
        m_emojiServices = services;
    }
    // Connects again only when the nearest scope is another one, so repeated shows don't pile up
    // connections.
    if (EmojiMotionSettings *scope = EmojiMotionSettings::nearest(this); scope != m_emojiScope) {
        if (m_emojiScope)
            disconnect(m_emojiScope, nullptr, this, nullptr);
        m_emojiScope = scope;
        if (scope)
            connect(scope, &EmojiMotionSettings::changed, this, [this] {
                followEmojiMotion();
                update();
            });
    }
    // Read last and kept, because players made later in paintPreviewEmoji() start with this value.
    m_emojiMotion = shouldAnimateEmoji(this);
    for (auto &[key, one] : m_previewEmoji)
        one.player->setMotionAllowed(m_emojiMotion);
}

void ChatRowsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Looked up at each show, since the view may have been moved under other parents while hidden.
    followEmojiMotion();
}

void ChatRowsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A covered or closed list plays nothing; shown again, its emoji play
    // from the start.
    m_previewEmoji.clear();
}

void ChatRowsView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The exact region is passed, not its bounding rectangle: two small squares far apart would
    // otherwise make the rows between them look fully painted.
    paintRows(painter, event->region());
}

int ChatRowsView::rowAt(const QPoint &pos) const
{
    // Negative positions need their own test, because the cast below cuts towards zero: -10 / 60
    // would become row 0.
    if (pos.y() < 0 || pos.x() < 0 || pos.x() >= width())
        return -1;
    const int index = static_cast<int>(pos.y() / m_rowHeight);
    return index < static_cast<int>(m_rows->size()) ? index : -1;
}

// Null for an index outside the list, so callers may pass the -1 of rowAt() straight on.
ChatPtr ChatRowsView::chatAt(int index) const
{
    return index >= 0 && index < static_cast<int>(m_rows->size()) ? (*m_rows)[static_cast<size_t>(index)] : nullptr;
}

void ChatRowsView::longPress(int index)
{
    // Copied: the selection may replace the rows.
    const ChatPtr chat = chatAt(index);
    // A row whose chat has an empty id takes no hold, menu or tap.
    if (chat && !chat->id.isEmpty() && m_onLongPress)
        m_onLongPress(chat);
}

void ChatRowsView::openMenu(int index, QPoint globalPos)
{
    const ChatPtr chat = chatAt(index);
    if (chat && !chat->id.isEmpty() && m_onMenu)
        m_onMenu(chat, globalPos);
}

// False when no row lies there or nobody listens for holds.
bool ChatRowsView::playLongPress(const QPoint &, const QPoint &localPos)
{
    const int index = rowAt(localPos);
    if (index < 0 || !m_onLongPress)
        return false;
    longPress(index);
    return true;
}

bool ChatRowsView::itemSelected(int index) const
{
    const ChatPtr chat = chatAt(index);
    return chat && m_values(chat).selected;
}

void ChatRowsView::mousePressEvent(QMouseEvent *event)
{
    // Any new press ends a hold still being timed.
    m_hold.reset();
    const int index = rowAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        // The menu replaces a press in progress, so a later release is no tap.
        m_pressed = -1;
        openMenu(index, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    m_pressed = event->button() == Qt::LeftButton ? index : -1;
    m_pressAt = event->position().toPoint();
    if (m_pressed >= 0 && m_clock && m_onLongPress) {
        // The id is kept rather than the index: setRows() moves m_pressed along with the chat, and
        // the timer then checks that it still points at this one.
        const QString id = (*m_rows)[static_cast<size_t>(m_pressed)]->id;
        m_hold = m_clock->singleShot(kLongPress, [this, id] {
            m_hold.reset();
            const ChatPtr chat = chatAt(m_pressed);
            // Held on its chat: the release that follows is no tap.
            m_pressed = -1;
            if (chat && chat->id == id)
                longPress(static_cast<int>(std::find(m_rows->begin(), m_rows->end(), chat) - m_rows->begin()));
        });
    }
    event->accept();
}

void ChatRowsView::mouseReleaseEvent(QMouseEvent *event)
{
    m_hold.reset();
    // Cleared before the callback and for every button, so one press gives at most one tap; after
    // a hold it is already -1.
    const int pressed = std::exchange(m_pressed, -1);
    if (event->button() != Qt::LeftButton || pressed < 0 || rowAt(event->position().toPoint()) != pressed)
        return;
    // Copied: the tap may replace the rows.
    const ChatPtr chat = (*m_rows)[static_cast<size_t>(pressed)];
    if (m_onTap && !chat->id.isEmpty())
        m_onTap(chat);
}

// The distance is the sum of both directions: 5 across and 4 down make 9 and end the hold. The
// press itself stays, so a release on the same row still opens the chat.
void ChatRowsView::mouseMoveEvent(QMouseEvent *event)
{
    // A press that moves is a scroll or a drag, not a hold.
    if (m_hold && (event->position().toPoint() - m_pressAt).manhattanLength() > 8)
        m_hold.reset();
    const int hovered = rowAt(event->position().toPoint());
    if (hovered != m_hovered) {
        // Only the two rows whose highlight changed are drawn again.
        for (const int row : {m_hovered, hovered})
            if (row >= 0)
                update(0, static_cast<int>(std::floor(row * m_rowHeight)), width(), static_cast<int>(std::ceil(m_rowHeight)) + 1);
        m_hovered = hovered;
    }
}

QRect ChatRowsView::itemRect(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_rows->size()))
        return {};
    return QRect(0, static_cast<int>(std::lround(index * m_rowHeight)), width(), static_cast<int>(m_rowHeight));
}

// Joins what the row says into one line for accessibility, leaving out empty parts. A title "Work"
// with the draft "ok", the time "12:30" and two unread reads "Work, Черновик: ok, 12:30,
// непрочитанных: 2" in the source language.
QString ChatRowsView::rowAccessibleText(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_rows->size()))
        return {};
    const ChatRowValues values = m_values((*m_rows)[static_cast<size_t>(index)]);
    QStringList parts;
    if (values.avatarLabel)
        parts.append(*values.avatarLabel);
    parts.append(values.title);
    if (const QString marks =
            AccountStatusBadgeLayout::of(1, values.isOfficial, values.isTester, values.isBusiness, 15, 3).accessibleText();
        !marks.isEmpty())
        parts.append(marks);
    // An activity takes the place of the preview and of its draft label.
    if (values.activityText)
        parts.append(*values.activityText);
    else if (values.preview && !values.preview->isEmpty())
        parts.append(values.isDraft ? l10n::trFormat(QStringLiteral("Черновик: {0}"), {*values.preview})
                                    : *values.preview);
    // The pin is named only beside a time and outside selection mode.
    if (values.isPinned && !values.selectionMode && !values.timeText.isEmpty())
        parts.append(l10n::tr(QStringLiteral("Закреплён")));
    if (!values.timeText.isEmpty())
        parts.append(values.timeText);
    // A count outranks the manual unread mark, so only one of them is read out.
    if (values.unreadCount > 0)
        parts.append(l10n::trFormat(QStringLiteral("непрочитанных: {0}"), {values.unreadCount}));
    else if (values.markedUnread)
        parts.append(l10n::tr(QStringLiteral("отмечен непрочитанным")));
    return parts.join(QStringLiteral(", "));
}

void ChatRowsView::pressItem(int index)
{
    if (index < 0 || index >= static_cast<int>(m_rows->size()))
        return;
    // Copied: the tap may replace the rows.
    const ChatPtr chat = (*m_rows)[static_cast<size_t>(index)];
    if (m_onTap && !chat->id.isEmpty())
        m_onTap(chat);
}

// Ignores a negative index, so callers can pass m_current while no row is current.
void ChatRowsView::updateRow(int index)
{
    if (index >= 0)
        update(0, static_cast<int>(std::floor(index * m_rowHeight)), width(), static_cast<int>(std::ceil(m_rowHeight)) + 1);
}

void ChatRowsView::setCurrent(int index)
{
    if (m_rows->empty())
        return;
    index = std::clamp(index, 0, static_cast<int>(m_rows->size()) - 1);
    // The old row is redrawn as well, to lose its highlight, and so before the index changes.
    updateRow(m_current);
    m_current = index;
    updateRow(m_current);
    scrollPaintedItemIntoView(this, itemRect(index));
    notifyPaintedItemFocus(this, m_current);
}

void ChatRowsView::keyPressEvent(QKeyEvent *event)
{
    const bool menuKey = isContextMenuKey(*event);
    if (m_current >= 0 && menuKey && m_onMenu) {
        const QRect row = itemRect(m_current);
        openMenu(m_current, mapToGlobal(QPoint(row.left() + 72, row.center().y())));
        event->accept();
        return;
    }
    // Space is taken ahead of paintedItemKey() only when holds are listened for and no modifier is
    // down; otherwise it goes on to the common handling.
    if (m_current >= 0 && event->key() == Qt::Key_Space && m_onLongPress && event->modifiers() == Qt::NoModifier) {
        longPress(m_current);
        event->accept();
        return;
    }
    // A page is one row less than fits, so a row stays as a landmark: 600 / 60 - 1 = 9. It is at
    // least 1, so that paging moves even in a very low view.
    const int page = std::max(1, static_cast<int>(visibleRegion().boundingRect().height() / m_rowHeight) - 1);
    const auto key = paintedItemKey(*event, m_current, itemCount(), page, Qt::Vertical);
    if (!key) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (key->press)
        pressItem(m_current);
    else
        setCurrent(key->index);
    event->accept();
}

void ChatRowsView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The first focus picks the top row; later ones return to the row left before.
    if (m_current < 0 && !m_rows->empty())
        m_current = 0;
    updateRow(m_current);
    notifyPaintedItemFocus(this, m_current);
}

void ChatRowsView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // The keyboard highlight depends on hasFocus(), so the current row must be redrawn when focus
    // goes.
    updateRow(m_current);
}

void ChatRowsView::leaveEvent(QEvent *)
{
    if (m_hovered >= 0) {
        m_hovered = -1;
        update();
    }
}

} // namespace velmina
