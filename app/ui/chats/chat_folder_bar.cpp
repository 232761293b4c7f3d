/*
 * Lays out, paints and handles a horizontal strip of folder chips with a round settings button
 * after it, all as one widget without child widgets. layoutChips() measures the chips into content
 * coordinates; painting, hit tests and keyboard focus then shift them by m_scroll and cut them off
 * at chipsClip(). Items share one numbering: 0 to n-1 are the chips and n is the button, so
 * itemCount() is at least 1. A press is remembered by folder id and resolved on release or by the
 * hold timer, whichever comes first. Selection is not changed here: the handler is told, and the
 * mark moves when setFolders() brings the new id.
 */
#include "ui/chats/chat_folder_bar.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/chats/chats_icons.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QToolTip>
#include <algorithm>

namespace velmina {

namespace {

constexpr double kInset = 3;
constexpr double kChipPadding = 11;
constexpr double kChipGap = 2;
constexpr double kSettingsGap = 5;

} // namespace

ChatFolderBar::ChatFolderBar(QWidget *parent)
    : QWidget(parent)
{
    installPaintedItemsAccessibility();
    setObjectName(QStringLiteral("ChatFolderBar"));
    setAccessibleName(l10n::tr(QStringLiteral("Папки")));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QString ChatFolderBar::settingsLabel() { return l10n::tr(QStringLiteral("Настроить папки")); }

bool ChatFolderBar::event(QEvent *event)
{
    // The painted settings button has the tooltip of a button.
    if (event->type() == QEvent::ToolTip) {
        // The cast holds because Qt delivers ToolTip events as QHelpEvent.
        const auto *help = static_cast<QHelpEvent *>(event);
        if (settingsRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), settingsLabel(), this, settingsRect());
        else
            QToolTip::hideText();
        // Answered here for the whole bar, so QWidget's own tooltip handling does not run as well.
        return true;
    }
    return QWidget::event(event);
}

QString ChatFolderBar::badgeText(int count)
{
    // 99 still reads "99"; 100 is the first count that reads "99+".
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString ChatFolderBar::chipLabel(const QString &title, int count)
{
    return count > 0 ? l10n::trFormat(QStringLiteral("{0}, непрочитанных: {1}"), {title, count})
                     : title;
}

void ChatFolderBar::setFolders(const QList<ChatFolder> &folders, const QString &selectedId,
                               const QHash<QString, int> &unread)
{
    // The tab gives the bar its folders at every change of the state, most
    // often unchanged: the chips are measured again only when what they show
    // or their font moved (measuring the titles was a tenth of a chat list's
    // landing), and the bar repaints only when a chip, the chosen folder or
    // its place moved (a theme or text size change repaints it through its
    // scope).
    const auto sameTitles = [&] {
        if (folders.size() != m_folders.size())
            return false;
        for (qsizetype i = 0; i < folders.size(); ++i)
            if (folders[i].folderId != m_folders[i].folderId || folders[i].title != m_folders[i].title)
                return false;
        return true;
    };
    // Must be worked out before the members below are overwritten, since it compares the new
    // folders and counts with the old ones. With no font stored yet the chips count as changed, so
    // the first call measures them.
    const bool sameChips = m_chipsFont && *m_chipsFont == chipsFont() && unread == m_unread && sameTitles();
    // The old values are kept because layoutChips() may also pull m_scroll back, and the
    // comparison at the end has to notice that.
    const std::vector<Chip> chips = m_chips;
    const QString selected = m_selected;
    const double scroll = m_scroll;
    const int current = m_current;
    m_folders = folders;
    m_selected = selectedId;
    m_unread = unread;
    if (!sameChips) {
        layoutChips();
        QStringList labels;
        for (const Chip &chip : m_chips)
            labels.append(chipLabel(chip.title, chip.count));
        setAccessibleDescription(labels.join(QStringLiteral("; ")));
    }
    // Keeps the keyboard's place inside a shorter list. On the button of five chips (index 5), a
    // cut to three chips gives min(5, 3) = 3, the button again. A place not yet set stays at -1.
    m_current = std::min(m_current, itemCount() - 1);
    if (m_chips == chips && m_selected == selected && m_scroll == scroll && m_current == current)
        return;
    update();
}

QRectF ChatFolderBar::chipsClip() const
{
    // The part of the bar where chips may show. At a width of 320 it is 320 - 6 - 42 - 5 = 267
    // wide and ends at x 270, five pixels before settingsRect() begins at 275.
    return QRectF(kInset, 0, std::max(0.0, width() - 2 * kInset - kHeight - kSettingsGap), kHeight);
}

QRect ChatFolderBar::settingsRect() const
{
    return QRect(width() - static_cast<int>(kInset) - kHeight, 0, kHeight, kHeight);
}

void ChatFolderBar::layoutChips()
{
    // Widths come from the bold font of the chosen chip, whichever chip is chosen, so a change of
    // selection moves no chip. The badge's share of the width has to follow the same formula as in
    // paintEvent().
    const double scale = textScalerOf(this).factor();
    const TextStyle base = themeOf(this).textTheme.bodyMedium;
    m_chipsFont = chipsFont();
    const QFontMetricsF title(*m_chipsFont);
    const QFontMetricsF badge(base.withSize(11).withWeight(700).font(scale));
    m_chips.clear();
    // The first chip starts 3 px inside the strip; contentWidth() counts the same 3 px after the
    // last one.
    double x = kInset + 3;
    for (const ChatFolder &folder : m_folders) {
        Chip chip{folder.folderId, folder.title, m_unread.value(folder.folderId, 0), {}};
        double w = 2 * kChipPadding + title.horizontalAdvance(folder.title);
        // 5 px between title and badge, then a pill of at least 18 px, so that a single digit sits
        // in a circle.
        if (chip.count > 0)
            w += 5 + std::max(18.0, badge.horizontalAdvance(badgeText(chip.count)) + 10);
        chip.rect = QRectF(x, 3 + 3, w, kHeight - 12);
        x += w + kChipGap;
        m_chips.push_back(chip);
    }
    // Fewer chips or a wider bar leave less to scroll; without the clamp the strip could stay
    // scrolled past its end.
    m_scroll = std::clamp(m_scroll, 0.0, std::max(0.0, contentWidth() - chipsClip().width()));
}

QFont ChatFolderBar::chipsFont() const
{
    return themeOf(this).textTheme.bodyMedium.withSize(12.5).withWeight(700).font(textScalerOf(this).factor());
}

double ChatFolderBar::contentWidth() const
{
    // Measured from the strip's left inset. A single chip of width 60 spans 6 to 66 and gives 66 +
    // 3 - 3 = 66, its width plus 3 px on both sides.
    return m_chips.empty() ? 0 : m_chips.back().rect.right() + 3 - kInset;
}

QRect ChatFolderBar::chipRect(const QString &folderId) const
{
    // The visible part of the chip in widget coordinates. A chip scrolled out of the strip gives
    // an empty rectangle, which contains no point, so it can't be pressed.
    for (const Chip &chip : m_chips)
        if (chip.folderId == folderId)
            return chip.rect.translated(-m_scroll, 0).toAlignedRect().intersected(chipsClip().toAlignedRect());
    return {};
}

void ChatFolderBar::resizeEvent(QResizeEvent *)
{
    // The chip widths do not depend on the bar's width, but the allowed scroll does.
    layoutChips();
}

void ChatFolderBar::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    const double scale = textScalerOf(this).factor();
    const TextStyle base = themeOf(this).textTheme.bodyMedium;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_opaque)
        p.fillRect(rect(), colors.bgBody);
    const QRectF strip = QRectF(0, 0, width(), kHeight).adjusted(kInset, 0, -kInset, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.raised());
    p.drawRoundedRect(strip, strip.height() / 2, strip.height() / 2);

    p.save();
    const QRectF clip = chipsClip();
    p.setClipRect(clip);
    const QFont selectedFont = base.withSize(12.5).withWeight(700).font(scale);
    const QFont plainFont = base.withSize(12.5).withWeight(500).font(scale);
    const QFont badgeFont = base.withSize(11).withWeight(700).font(scale);
    for (const Chip &chip : m_chips) {
        const QRectF r = chip.rect.translated(-m_scroll, 0);
        if (!r.intersects(clip))
            continue;
        const bool selected = chip.folderId == m_selected;
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.accent, 0.16));
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        const QFont &font = selected ? selectedFont : plainFont;
        // Measured in the font it is drawn in, so the badge follows the title directly even where
        // the chip was sized for the bolder one.
        const double titleWidth = QFontMetricsF(font).horizontalAdvance(chip.title);
        p.setFont(font);
        p.setPen(selected ? colors.accent : withOpacity(colors.textMain, 0.86));
        p.drawText(QRectF(r.left() + kChipPadding, r.top(), titleWidth + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   chip.title);
        if (chip.count > 0) {
            const QString text = badgeText(chip.count);
            const double w = std::max(18.0, QFontMetricsF(badgeFont).horizontalAdvance(text) + 10);
            const QRectF pill(r.left() + kChipPadding + titleWidth + 5, r.center().y() - 9, w, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(selected ? colors.accent : withOpacity(colors.textSec, 0.22));
            p.drawRoundedRect(pill, 9, 9);
            p.setFont(badgeFont);
            p.setPen(selected ? colors.onPrimary() : colors.textMain);
            p.drawText(pill, Qt::AlignCenter, text);
        }
    }
    // The clip has to go before the ring and the button are drawn: the button lies outside
    // chipsClip().
    p.restore();

    if (hasFocus() && m_current >= 0) {
        // The keyboard's place: a ring around its chip or the button.
        const QRectF r = QRectF(itemRect(m_current)).adjusted(1, 1, -1, -1);
        p.setPen(QPen(colors.accent, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }

    const QRectF settings = settingsRect();
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(colors.accent, 0.12));
    p.drawEllipse(settings.adjusted(1, 1, -1, -1));
    VelminaIcons::paint(p, QRectF(settings.center() - QPointF(10, 10), QSizeF(20, 20)), chatsIcons::folderSettings(),
                        colors.accent);
}

void ChatFolderBar::mousePressEvent(QMouseEvent *event)
{
    // Any new press drops what the last one left, so a second mouse button pressed during a hold
    // ends that hold.
    m_pressed.clear();
    m_hold.reset();
    m_settingsPressed = false;
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (settingsRect().contains(pos)) {
        m_settingsPressed = true;
        return;
    }
    for (const Chip &chip : m_chips)
        if (chipRect(chip.folderId).contains(pos))
            m_pressed = chip.folderId;
    m_pressAt = pos;
    // Without a clock or a long press handler there is no hold, but m_pressed stays set and the
    // release still counts as a tap.
    if (m_pressed.isEmpty() || !m_clock || !m_onLongPress)
        return;
    m_hold = m_clock->singleShot(kLongPress, [this, id = m_pressed] {
        m_hold.reset();
        // Held on its chip: the release that follows is no tap.
        if (std::exchange(m_pressed, QString()) == id)
            playLongPress({}, chipRect(id).center());
    });
}

void ChatFolderBar::mouseMoveEvent(QMouseEvent *event)
{
    // A press that moves is no hold.
    if (m_hold && (event->position().toPoint() - m_pressAt).manhattanLength() > 8)
        m_hold.reset();
}

void ChatFolderBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_hold.reset();
    const QPoint pos = event->position().toPoint();
    // A press that began on the button ends here, even when released elsewhere, and can't turn
    // into a tap on a chip.
    if (std::exchange(m_settingsPressed, false)) {
        if (settingsRect().contains(pos) && m_onSettings)
            m_onSettings();
        return;
    }
    const QString pressed = std::exchange(m_pressed, QString());
    // The chip is looked up again by id. If setFolders() removed the folder in between, its
    // rectangle is empty and nothing is selected.
    if (!pressed.isEmpty() && chipRect(pressed).contains(pos) && m_onSelect)
        m_onSelect(pressed);
}

bool ChatFolderBar::playLongPress(const QPoint &, const QPoint &localPos)
{
    // Walks the folders, not the chips, because the handler needs the whole ChatFolder. False
    // means that no long press took place here.
    for (const ChatFolder &folder : m_folders) {
        if (!chipRect(folder.folderId).contains(localPos))
            continue;
        // Built-in folders are hidden from the settings, never deleted here.
        if (folder.builtIn || !m_onLongPress)
            return false;
        m_onLongPress(folder);
        return true;
    }
    return false;
}

QString ChatFolderBar::itemName(int index) const
{
    if (index >= 0 && index < static_cast<int>(m_chips.size()))
        return chipLabel(m_chips[static_cast<size_t>(index)].title, m_chips[static_cast<size_t>(index)].count);
    return index == static_cast<int>(m_chips.size()) ? settingsLabel() : QString();
}

QRect ChatFolderBar::itemRect(int index) const
{
    if (index >= 0 && index < static_cast<int>(m_chips.size()))
        return chipRect(m_chips[static_cast<size_t>(index)].folderId);
    return index == static_cast<int>(m_chips.size()) ? settingsRect() : QRect();
}

bool ChatFolderBar::itemSelected(int index) const
{
    return index >= 0 && index < static_cast<int>(m_chips.size())
        && m_chips[static_cast<size_t>(index)].folderId == m_selected;
}

void ChatFolderBar::pressItem(int index)
{
    if (index >= 0 && index < static_cast<int>(m_chips.size())) {
        if (m_onSelect)
            m_onSelect(m_chips[static_cast<size_t>(index)].folderId);
    } else if (index == static_cast<int>(m_chips.size()) && m_onSettings) {
        m_onSettings();
    }
}

void ChatFolderBar::setCurrent(int index)
{
    // The lower bound turns an unset place into the first item; the button guarantees that the
    // upper bound is not below it.
    m_current = std::clamp(index, 0, itemCount() - 1);
    if (m_current < static_cast<int>(m_chips.size())) {
        // The chip scrolls fully into the strip.
        const QRectF chip = m_chips[static_cast<size_t>(m_current)].rect;
        const QRectF clip = chipsClip();
        // Moves by the least amount that shows the chip. With a clip from 3 to 270 and a chip from
        // 300 to 360 at scroll 0, the right edge is 90 too far, so m_scroll becomes 90. The button
        // is outside the scrolled part and needs none of this.
        const double room = std::max(0.0, contentWidth() - clip.width());
        if (chip.left() - m_scroll < clip.left())
            m_scroll = chip.left() - clip.left();
        else if (chip.right() - m_scroll > clip.right())
            m_scroll = chip.right() - clip.right();
        m_scroll = std::clamp(m_scroll, 0.0, room);
    }
    update();
    notifyPaintedItemFocus(this, m_current);
}

void ChatFolderBar::keyPressEvent(QKeyEvent *event)
{
    // An empty answer means the key is not meant for the items, and QWidget gets it.
    const auto key = paintedItemKey(*event, m_current, itemCount(), 0, Qt::Horizontal);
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

void ChatFolderBar::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_current < 0) {
        // The keyboard starts on the folder shown.
        const auto shown = std::find_if(m_chips.begin(), m_chips.end(),
                                        [&](const Chip &chip) { return chip.folderId == m_selected; });
        // A chosen folder without a chip falls back to the first item.
        m_current = shown != m_chips.end() ? static_cast<int>(shown - m_chips.begin()) : 0;
    }
    setCurrent(m_current);
}

void ChatFolderBar::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void ChatFolderBar::wheelEvent(QWheelEvent *event)
{
    const double room = std::max(0.0, contentWidth() - chipsClip().width());
    // When everything fits, the event is left to the parent, so the wheel can scroll what the bar
    // stands in.
    if (room <= 0) {
        event->ignore();
        return;
    }
    const QPoint delta = event->angleDelta();
    // One wheel notch is 120 units and moves the strip 48 px. Sideways movement wins over vertical
    // when both are reported.
    const double step = (delta.x() != 0 ? delta.x() : delta.y()) / 120.0 * 48;
    m_scroll = std::clamp(m_scroll - step, 0.0, room);
    update();
    event->accept();
}

} // namespace velmina
