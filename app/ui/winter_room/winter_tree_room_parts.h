/*
 * Builds and paints the small pieces of the winter tree page, all defined inline so that more than
 * one source can include them. The painting helpers draw into a box on the caller's painter and
 * leave their font and pen set on it, so a caller that goes on drawing saves and restores around
 * them. The functions that make widgets hand them to the given parent, which owns them. Chip
 * widths are remembered in properties of the measured chip itself, so they go away with it.
 */
#pragma once

// What the tree room's files (winter_tree_room.cpp,
// winter_tree_room_views.cpp) share: the drop's curve, the icons and
// emoji, the tabs, the painting of texts and icons, the paint layer, the
// chips, the sideways strip, the icon buttons and the pill.

#include "l10n/tr.h"
#include "models/android_share_payload.h"
#include "platform/media_recording.h"
#include "state/winter/winter_backup.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/composer/camera_capture_screen.h"
#include "ui/composer/media_pickers.h"
#include "ui/glass/clock_tween.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/ticker_mode.h"
#include "ui/widgets/emoji_picker_sheet.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter/winter_stills.h"
#include "ui/winter/winter_theme_scope.h"
#include "ui/winter_room/art/tree_crown_painter.h"
#include "ui/winter_room/art/tree_lights_painter.h"
#include "ui/winter_room/art/tree_room_life_painter.h"
#include "ui/winter_room/art/tree_room_painter.h"
#include "ui/winter_room/art/tree_toy_painter.h"
#include "ui/winter_room/tree_postcard.h"
#include "utils/async.h"
#include "utils/local_id_source.h"
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QConicalGradient>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGestureEvent>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPinchGesture>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <cmath>
#include <numbers>
#include "ui/winter_room/winter_tree_room.h"

namespace velmina::tree_room_parts {

inline constexpr double kRoomRadius = 28;
inline constexpr double kCrownBleed = 48;
// Serves a disabled and a locked tile alike; one that is both is dimmed once, not twice.
inline constexpr double kLockedOpacity = 0.38;
inline constexpr int kToyPhotoSide = 480;
inline constexpr int kToyPhotoQuality = 84;
inline constexpr int kPickedPhotoAllocationMegabytes = 128;
inline constexpr int kToyPhotoWidth = 220;
inline constexpr int kToyPhotoAllocationMegabytes = 32;
// Twelve more than the 66 px of height a tile asks for.
inline constexpr int kStripHeight = 78;

// A dropping toy springs past its size and back, as a ball on a branch.
inline QEasingCurve dropCurve()
{
    // With amplitude 1 and period 0.4 the curve peaks near 1.27 at about a sixth of the time. A
    // tween from 0.2 to 1 thus swells to roughly 1.22 before it settles, which stays under the 1.4
    // cap in TreeToyView::dropScale.
    QEasingCurve curve(QEasingCurve::OutElastic);
    curve.setAmplitude(1);
    curve.setPeriod(0.4);
    return curve;
}

inline VelminaIcon material(char32_t code) { return {code, IconFamily::materialRounded}; }

inline const QStringList &treeEmoji()
{
    // Split once, on the first call, and then handed out by reference. Exactly one space must
    // stand between two emoji, because split keeps empty parts and a double space would add an
    // empty entry.
    static const QStringList emoji = QStringLiteral(
        "🎄 🎅 🤶 ⛄ 🦌 🎁 🔔 🌟 🍊 🍬 🍪 🧸 🧦 🕯️ ❤️ 🐰 🐻 🦊 🚂 🪀 🎀 🍭 🥜 🌰").split(QLatin1Char(' '));
    return emoji;
}

// The label is the untranslated source text in UTF-8, so it has to be read as UTF-8 before it is
// translated or shown.
struct TabInfo {
    TreeRoomTab tab;
    const char *label;
    char32_t icon;
};
// The rows stand in the order of TreeRoomTab; a new tab needs both an enum value and a row here.
inline constexpr TabInfo kTabs[] = {
    {TreeRoomTab::toys, "Игрушки", 0xE332},  {TreeRoomTab::emoji, "Эмодзи", 0xEA22},
    {TreeRoomTab::photo, "Фото", 0xE410},    {TreeRoomTab::lights, "Огни", 0xE0F0},
    {TreeRoomTab::tree, "Ёлка", 0xEA63},     {TreeRoomTab::room, "Комната", 0xE88A},
};

inline char32_t moodIcon(TreeMood mood)
{
    switch (mood) {
    case TreeMood::morning:
        return 0xE430;
    case TreeMood::night:
        return 0xEF44;
    case TreeMood::evening:
        // Evening leaves the switch instead of returning, so its icon is also the answer for a
        // value outside the enum, and no path ends without a result.
        break;
    }
    return 0xEA46;
}

inline void paintIconOver(QPainter &p, QRectF box, char32_t icon, const QString &text, double iconSize, double textSize,
                   const QColor &ink)
{
    // Centres the icon, a gap of 4 and one line of text as a block. With an icon of 24 and text of
    // 10 the block is 41 high, so in a box centred at 33 the icon starts at 12.5 and the text at
    // 40.5.
    const double top = box.center().y() - (iconSize + 4 + textSize * 1.3) / 2;
    VelminaIcons::paint(p, QRectF(box.center().x() - iconSize / 2, top, iconSize, iconSize), material(icon), ink);
    QFont font = p.font();
    font.setPixelSize(int(textSize));
    p.setFont(font);
    p.setPen(ink);
    // The text box is two lines high while the centring counted one, so a wrapped label grows
    // downwards and the icon keeps its height among its neighbours.
    p.drawText(QRectF(box.left() + 4, top + iconSize + 4, box.width() - 8, textSize * 2.6),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

inline void paintText(QPainter &p, QRectF box, const QString &text, double size, const QColor &ink)
{
    // The size is cut to whole pixels and must be at least 1, since Qt refuses a pixel size of 0.
    QFont font = p.font();
    font.setPixelSize(int(size));
    p.setFont(font);
    p.setPen(ink);
    p.drawText(box.adjusted(6, 0, -6, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
}

// A layer that paints with a function and lets every touch through.
class PaintLayer : public QWidget {
public:
    // The function runs on each repaint with the layer itself as its second argument, so whatever
    // it captures must live as long as the layer. It has to be set, as it is called unchecked.
    PaintLayer(QWidget *parent, std::function<void(QPainter &, QWidget *)> paint)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_paint(p, this);
    }

private:
    std::function<void(QPainter &, QWidget *)> m_paint;
};

// A row that scrolls sideways, without bars, over the glass behind it.
// A chip's width without its label and with it (the current chip's look),
// measured on fresh buttons: a button keeps the size it measured before its
// checked look changed.
inline std::pair<int, int> chipWidths(QAbstractButton *chip, const QString &label)
{
    // The key holds what the widths depend on here: style, font and label. It contains the
    // separators even when those are empty, so it never equals the unset property of a new chip
    // and the first call does measure.
    const QString key = chip->styleSheet() + QLatin1Char('|') + chip->font().key() + QLatin1Char('|') + label;
    if (chip->property("measuredFor").toString() != key) {
        const auto measure = [&](bool withLabel) {
            // The probe shares the chip's parent so that inherited style rules apply to it too. It
            // is hidden and lives only for this measurement.
            QToolButton probe(chip->parentWidget());
            probe.hide();
            probe.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            probe.setAutoRaise(true);
            probe.setCheckable(true);
            probe.setChecked(withLabel);
            probe.setIcon(chip->icon());
            probe.setIconSize(chip->iconSize());
            probe.setText(withLabel ? label : QString());
            probe.setStyleSheet(chip->styleSheet());
            // Style rules are applied on polishing, which a widget that is never shown would
            // otherwise not have had.
            probe.ensurePolished();
            return probe.sizeHint().width();
        };
        chip->setProperty("narrowWidth", measure(false));
        chip->setProperty("wideWidth", measure(true));
        chip->setProperty("measuredFor", key);
    }
    return {chip->property("narrowWidth").toInt(), chip->property("wideWidth").toInt()};
}

inline QScrollArea *sidewaysArea(QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    // Lets the content widget follow the area's size instead of keeping its own.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An opaque viewport would cover the glass.
    area->viewport()->setAutoFillBackground(false);
    // With both bars off the desktop's scroll behaviour leaves the area
    // alone, so it takes the wheel itself.
    new WheelToHorizontal(area);
    return area;
}

// The tooltip doubles as the accessible name, since the button has no text of its own.
inline QToolButton *iconButton(QWidget *parent, char32_t icon, const QString &tooltip, int size)
{
    auto *button = new QToolButton(parent);
    button->setIcon(QIcon(VelminaIcons::pixmap(material(icon), 24, Qt::white, 2)));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(size, size);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The dark translucent pill under the room's buttons.
class Pill : public QWidget {
public:
    Pill(QWidget *parent, double alpha)
        : QWidget(parent)
        , m_alpha(alpha)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(255 * m_alpha)));
        // Half the shorter side gives round ends in either direction: a bar of 200 by 44 gets a
        // radius of 22.
        const double r = std::min(width(), height()) / 2.0;
        p.drawRoundedRect(rect(), r, r);
    }

private:
    double m_alpha;
};

} // namespace velmina::tree_room_parts
