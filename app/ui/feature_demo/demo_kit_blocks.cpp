// The blocks of the learning scenes' mock screens: a view that pops in, a
// card of settings rows, a text field, the composer's recording row, a
// chat-list row with its badge, the new-chat button and the attachment
// panel. Like every block they follow from the kit's moment alone.

#include "ui/feature_demo/demo_kit.h"

#include "ui/feature_demo/demo_kit_parts.h"

#include "l10n/tr.h"
#include "theme/velmina_theme.h"
#include "ui/chats/chat_row_painter.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/composer/smart_message_input.h"
#include "ui/widgets/initials_avatar.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

using demo_parts::faded;
using demo_parts::painted;
using demo_parts::shadow;
using demo_parts::spacer;

VelminaIcon chevronRight() { return hugeIcon(0xF19A); }
VelminaIcon chevronDown() { return hugeIcon(0xF7E3); }
VelminaIcon plus() { return hugeIcon(0xF8A3); }

// Every piece of `view` drawn inside the rounded `shape` (in the view's own
// coordinates), so a highlighted first or last row keeps the card's corners.
void clipTo(DemoView &view, const QRectF &shape, double radius)
{
    // The outline is given in the view's coordinates, while each piece paints in its own, so it is
    // taken back through the inverse of the piece's transform. A piece moved down by 40 gets the
    // outline moved up by 40, and the clip lands in the same place on the card.
    QPainterPath outline;
    outline.addRoundedRect(shape, radius, radius);
    for (DemoItem &item : view.items) {
        // Pieces without a painter only describe what stands in the frame, like the avatar, badge
        // and title entries of chatRow. Wrapping one would make a painter that calls an empty
        // std::function, which throws.
        if (!item.paint)
            continue;
        const QPainterPath local = item.transform.inverted().map(outline);
        // The old painter moves into the new one, so clips can nest: a clipped view put into
        // another clipped card gets both. IntersectClip keeps the outer clip in force, where the
        // default replace mode would discard it.
        item.paint = [local, paint = std::move(item.paint)](QPainter &p, const QRectF &r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setClipPath(local, Qt::IntersectClip);
            paint(p, r);
        };
    }
}

} // namespace

DemoView DemoKit::centerRow(const DemoView &view, double width) const
{
    // The result is `width` wide whatever the view's size. A 100-wide view in 160 starts at x =
    // 30; a 200-wide one starts at -20 and hangs out equally on both sides, since nothing is
    // clipped here.
    DemoView out{{width, view.size.height()}, {}};
    view.appendTo(out, {(width - view.size.width()) / 2, 0});
    return out;
}

DemoView DemoKit::clipped(const DemoView &view, double height) const
{
    // Only the height changes; the pieces stay at the top, so the view is revealed from its upper
    // edge down. A height above the view's own cuts nothing there and leaves empty room
    // underneath.
    DemoView out = view;
    out.size.setHeight(std::max(0.0, height));
    // At zero or less the pieces are dropped altogether, so a reader of the frame doesn't find a
    // closed block's texts. The width is kept for the layout around it.
    if (height <= 0) {
        out.items.clear();
        return out;
    }
    // With radius 0 the clip is a plain rectangle. It also cuts at the sides, so a shadow that
    // reaches past the view's width is lost.
    clipTo(out, QRectF(QPointF(0, 0), out.size), 0);
    return out;
}

DemoView DemoKit::avatar(const QString &name, double radius) const
{
    const AvatarLook look{.name = name, .base = avatarBaseColor(false, m_colors.accent)};
    DemoItem item = painted(QRectF(0, 0, 2 * radius, 2 * radius), QStringLiteral("avatar"),
                            [look](QPainter &p, const QRectF &r) { paintInitialsAvatar(p, r, look); });
    // The painter draws initials, so the full name is stored beside it for whoever reads the
    // frame.
    item.text = name;
    return {item.rect.size(), {item}};
}

DemoView DemoKit::popIn(const DemoView &view, double start, Qt::Alignment origin) const
{
    // The growth runs over 0.45 and the fade over 0.25 from the same start, so the view is opaque
    // before it settles. The back easing overshoots: at a `grow` of 1.1 the scale is 0.86 + 0.154
    // = 1.014, and it ends at exactly 1.
    const double grow = phase(start, start + 0.45, DemoCurve::easeOutBack);
    const double fade = phase(start, start + 0.25);
    return place(view, {.opacity = fade, .scale = 0.86 + 0.14 * grow, .origin = origin}, view.size);
}

DemoView DemoKit::settingsCard(const QList<DemoView> &rows) const
{
    // The card is measured before it is built: as wide as the widest row and as high as all rows
    // together. Narrower rows keep to the left edge.
    double width = 0, height = 0;
    for (const DemoView &row : rows) {
        width = std::max(width, row.size.width());
        height += row.size.height();
    }
    DemoView card = box({width, height}, m_colors.surface, 18, QStringLiteral("settings-card"));
    double y = 0;
    for (int i = 0; i < rows.size(); ++i) {
        // The divider goes in after its row, at the same y, so the row's tint doesn't lie over it.
        // Its 46 is settingsRow's left side, icon and gap, 14 + 18 + 14; a change there has to be
        // made here too.
        rows[i].appendTo(card, {0, y});
        // Under the titles, never above the first row.
        if (i > 0)
            box({width - 46, 0.5}, m_divider, 0, QStringLiteral("settings-divider")).appendTo(card, {46, y});
        y += rows[i].size.height();
    }
    // This has to follow the loop, as clipTo wraps just the pieces already in the view. The radius
    // matches the card's own 18, while the rows' tints are square.
    clipTo(card, QRectF(0, 0, width, height), 18);
    return card;
}

DemoView DemoKit::settingsRow(const VelminaIcon &glyph, const QString &title, const DemoSettingsRow &parts) const
{
    constexpr double side = 14, vertical = 10, iconSize = 18, gap = 14;
    // No `trailing` means the chevron; a `trailing` view of zero width means a bare right end, and
    // the gap of 8 before it goes as well.
    const DemoView end = parts.trailing ? *parts.trailing : icon(chevronRight(), 15, faded(m_colors.textSec, 0.6));
    // What the fixed parts leave for the texts: a 300-wide row with a 15-wide end gives 300 - 28 -
    // 18 - 14 - 15 - 8 = 217. A very narrow row gives 0 instead of a negative width.
    const double textWidth = std::max(0.0, parts.width - 2 * side - iconSize - gap - end.size.width()
                                               - (end.size.width() > 0 ? 8 : 0));
    QList<DemoView> texts{line(title, style(13.5), textWidth)};
    if (!parts.sub.isEmpty())
        texts << line(parts.sub, style(11.5, m_colors.textSec), textWidth);
    // The local name hides the method of the same name, even within its own initialiser, so
    // `this->` is needed.
    const DemoView column = this->column(texts);
    // The tallest of icon, texts and trailing view sets the height, and all three are centred in
    // it. With an icon of 18 as the tallest, the row is 18 + 20 = 38 high.
    const double inner = std::max({iconSize, column.size.height(), end.size.height()});
    const double height = inner + 2 * vertical;
    // The tint follows `active` up to 12 % of the accent, so 0.5 gives 0.06. The clamp holds for
    // the colour alone; the item's value below carries `active` as it came.
    DemoView row = box({parts.width, height}, faded(m_colors.accent, 0.12 * std::clamp(parts.active, 0.0, 1.0)), 0,
                       QStringLiteral("settings-row"));
    row.items.front().text = title;
    row.items.front().value = parts.active;
    icon(glyph, iconSize, m_colors.textMain).appendTo(row, {side, (height - iconSize) / 2});
    column.appendTo(row, {side + iconSize + gap, (height - column.size.height()) / 2});
    end.appendTo(row, {parts.width - side - end.size.width(), (height - end.size.height()) / 2});
    return row;
}

DemoView DemoKit::inputField(const QString &hint, const QString &value, const DemoInputField &parts) const
{
    constexpr double height = 42, side = 14, iconSize = 16, iconGap = 9;
    // The colours are copied into the painter, so it doesn't reach back into the kit when it runs.
    // A transparent edge stands for "no focus" and turns into no pen at all.
    DemoItem face = painted(QRectF(0, 0, parts.width, height), QStringLiteral("input-field"),
                            [fill = m_colors.input(), edge = parts.focus ? m_colors.accent : QColor(Qt::transparent)](
                                QPainter &p, const QRectF &r) {
                                p.setRenderHint(QPainter::Antialiasing);
                                p.setBrush(fill);
                                p.setPen(edge.alpha() > 0 ? QPen(edge, 1.6) : QPen(Qt::NoPen));
                                // The inset of 0.8 is half the 1.6 pen, which keeps the stroke
                                // inside the field. It applies without focus too, so the face
                                // doesn't change size when focus comes.
                                p.drawRoundedRect(r.adjusted(0.8, 0.8, -0.8, -0.8), 16, 16);
                            });
    // This stays empty while the hint is showing, so the hint can't be mistaken for typed text.
    face.text = value;
    face.value = parts.focus ? 1 : 0;
    DemoView out{{parts.width, height}, {face}};
    // `x` and `right` close in on the text's room from both ends. At a width of 300 with both
    // icons, x = 14 + 16 + 9 = 39 and right = 300 - 14 - 16 - 8 = 262, leaving 223.
    double x = side;
    if (parts.icon) {
        icon(*parts.icon, iconSize, m_colors.textSec).appendTo(out, {x, (height - iconSize) / 2});
        x += iconSize + iconGap;
    }
    double right = parts.width - side;
    if (parts.trailing) {
        right -= iconSize;
        icon(*parts.trailing, iconSize, m_colors.textSec).appendTo(out, {right, (height - iconSize) / 2});
        right -= 8;
    }
    const double room = std::max(0.0, right - x);
    QList<DemoView> content;
    if (!value.isEmpty()) {
        // The 4 taken off under focus make room for the 1.6-wide caret and its spacer of 1 or 2,
        // so a full line doesn't push the caret out of the field.
        DemoView shown = line(value, style(13.5), room - (parts.focus ? 4 : 0));
        // The role is renamed on the line's first piece, which lets a reader of the frame tell
        // typed text from the hint.
        shown.items.front().role = QStringLiteral("input-text");
        content << shown;
        if (parts.focus)
            content << spacer(1, 1) << caret();
    } else {
        // With nothing typed the caret stands before the hint, at the point where the first letter
        // would go.
        if (parts.focus)
            content << caret() << spacer(2, 1);
        DemoView shown = line(hint, style(13.5, m_colors.textSec), room - (parts.focus ? 4 : 0));
        shown.items.front().role = QStringLiteral("input-hint");
        content << shown;
    }
    const DemoView area = row(content);
    area.appendTo(out, {x, (height - area.size.height()) / 2});
    return out;
}

QString DemoKit::recordingTime(double seconds)
{
    // The composer's own timer text, its whole seconds held to one digit; a
    // hair over the tenth keeps 0.3 s from reading 0:00,2.
    const int whole = std::clamp(int(std::floor(seconds)), 0, 9);
    // The tenths keep cycling after the whole seconds have stopped: 12.34 gives a whole part of 9
    // and floor(123.4) mod 10 = 3. A negative time makes the remainder negative, which the `max`
    // below turns into 0.
    const int tenths = int(std::fmod(std::floor(10 * seconds + 1e-9), 10.0));
    return recordingTimeText(whole, std::max(0, tenths));
}

DemoView DemoKit::recordingBar(std::optional<DemoView> button, std::optional<DemoView> middle, double seconds,
                               double width) const
{
    constexpr double height = 40, side = 14, dot = 9, send = 38;
    // `button` is taken by value so that the default, a 38-wide send circle, can be put in its
    // place and the rest of the method needn't care which it got.
    if (!button) {
        DemoView face = box({send, send}, m_colors.accent, send / 2, QStringLiteral("recording-send"));
        icon(composer_glyphs::send(), 17, m_colors.onPrimary()).appendTo(face, {(send - 17) / 2, (send - 17) / 2});
        button = face;
    }
    // The pill takes what the button and the gap of 7 leave: 300 - 7 - 38 = 255. The view is as
    // high as the taller of the two, and both are centred in it.
    const double pillWidth = std::max(0.0, width - 7 - button->size.width());
    const double outer = std::max(height, button->size.height());
    DemoView out{{width, outer}, {}};
    DemoView pill = box({pillWidth, height}, m_colors.raised(), 20, QStringLiteral("recording-bar"));
    double x = side;
    // The dot's strength swings between 0.45 and 1, about once in 1.05 s (2π / 6), starting from
    // 0.725 at time zero. It comes from the kit's moment alone, so the same moment gives the same
    // frame.
    const double beat = 0.45 + 0.55 * (0.5 + 0.5 * std::sin(6 * m_t));
    DemoView light = box({dot, dot}, faded(m_colors.danger(), beat), dot / 2, QStringLiteral("recording-dot"));
    light.items.front().value = beat;
    light.appendTo(pill, {x, (height - dot) / 2});
    x += dot + 9;
    DemoView timer = text(recordingTime(seconds), style(13.5));
    timer.items.front().role = QStringLiteral("recording-timer");
    timer.appendTo(pill, {x, (height - timer.size.height()) / 2});
    x += timer.size.width() + 10;
    // The default wave is drawn as fully played, and its seed moves with time, which makes the
    // bars dance while recording.
    const DemoView wave = middle ? *middle : waveform(26, 1, m_colors.danger(), 0, 5 * m_t);
    DemoView fitted = wave;
    const double room = std::max(0.0, pillWidth - side - x);
    // A wave is shrunk to fit but not stretched: 130 in a room of 104 is scaled by 0.8. Its box
    // keeps the unscaled size and the pivot is the left centre, so centring by the original height
    // still puts it on the pill's middle.
    if (wave.size.width() > room && wave.size.width() > 0)
        fitted = place(wave, {.scale = room / wave.size.width(), .origin = Qt::AlignLeft | Qt::AlignVCenter}, wave.size);
    fitted.appendTo(pill, {x, (height - wave.size.height()) / 2});
    pill.appendTo(out, {0, (outer - height) / 2});
    button->appendTo(out, {pillWidth + 7, (outer - button->size.height()) / 2});
    return out;
}

DemoView DemoKit::chatRow(const QString &name, const QString &preview, const DemoChatRow &parts) const
{
    // The chat list's own row painter at the stage's sizes: a 52-high row,
    // the avatar's radius 19, the badge under the time.
    static const ChatRowPainter::Sizes stage{.side = 14, .avatarGap = 11, .title = 14, .preview = 12.5, .time = 10.5,
                                             .badge = 10, .badgeWeight = 700, .badgeGap = 3,
                                             .density = ChatRowPainter::Density{7, 19}};
    // The static sizes are shared between calls, so they are copied before a density changes them.
    ChatRowPainter::Sizes sizes = stage;
    // A given density brings its own side, gap and time size along. The height follows from the
    // pair: 7 and 19 make 14 + 38 = 52, while 10 and 24 would make 68.
    if (parts.density) {
        sizes.side = 16;
        sizes.avatarGap = 12;
        sizes.time = 11;
        sizes.density = ChatRowPainter::Density{parts.density->first, parts.density->second};
    }
    const double padding = sizes.density->padding, radius = sizes.density->avatarRadius;
    const double height = 2 * padding + 2 * radius;
    ChatRowValues values;
    values.title = name;
    values.preview = preview;
    values.timeText = parts.at;
    values.unreadCount = std::max(0, parts.badge);
    values.avatar.avatar.name = name;
    const std::shared_ptr<const VelminaTheme> look = theme();
    // The painter is held by a shared pointer because the closure lives in a std::function, whose
    // copies then share one painter.
    auto rows = std::make_shared<ChatRowPainter>(*look, 1.0, ChatRowOptions{}, sizes);
    rows->setAvatars(avatarBaseColor(false, m_colors.accent), nullptr);
    const QRectF rect(0, 0, parts.width, height);

    // Here the clamp comes after the multiplication, so an `active` of 1 gives a tint of 0.1 and 2
    // gives 0.2.
    DemoView row = box({parts.width, height}, faded(m_colors.accent, std::clamp(0.1 * parts.active, 0.0, 1.0)), 0,
                       QStringLiteral("chat-row"));
    row.items.front().text = name;
    row.items.front().value = parts.active;
    // The painter refers to the theme: both live as long as the frame.
    row.items.push_back(painted(rect, QStringLiteral("chat-row-face"), [look, rows, values](QPainter &p, const QRectF &r) {
        Q_UNUSED(look);
        rows->paint(p, r, values, true, false);
    }));
    // What the painter drew, for readers of the frame.
    DemoItem avatarAt;
    // The entries from here on have no painter. They repeat, in the row's coordinates, where the
    // avatar, the badge and the title stand, so they must follow the sizes handed to the painter.
    avatarAt.rect = QRectF(sizes.side, padding, 2 * radius, 2 * radius);
    avatarAt.role = QStringLiteral("avatar");
    avatarAt.text = name;
    row.items.push_back(avatarAt);
    // The painter itself is asked, with the same rect and values it draws from, so the entry
    // matches the drawn badge and is left out when there is none.
    if (const QRectF pill = rows->badgeRect(rect, values); !pill.isEmpty()) {
        DemoItem badge;
        badge.rect = pill;
        badge.role = QStringLiteral("chat-row-badge");
        badge.text = QString::number(parts.badge);
        row.items.push_back(badge);
    }
    DemoItem title;
    title.rect = rows->titleRect(rect, values);
    title.role = QStringLiteral("text");
    title.text = name;
    row.items.push_back(title);
    // The mark follows the title's own rect, 5 to its right and centred on its height, so it moves
    // with the name's length.
    if (!parts.mark.isEmpty())
        parts.mark.appendTo(row, {title.rect.right() + 5, title.rect.center().y() - parts.mark.size.height() / 2});
    return row;
}

DemoView DemoKit::newChatButton(double press) const
{
    constexpr double size = 48;
    DemoView out{{size, size}, {}};
    // The shadow goes in first to lie beneath the face. It reaches past the view's 48: with an
    // offset of 4 and a spread of 12 / 2 = 6 it ends at 58, which the layout doesn't count.
    out.items.push_back(shadow(QRectF(0, 0, size, size), size / 2, QColor(0, 0, 0, 51), {0, 4}, 12));
    DemoView face = box({size, size}, m_colors.accent, size / 2, QStringLiteral("new-chat-button"));
    face.items.front().value = press;
    face.appendTo(out);
    icon(plus(), 21, m_colors.onPrimary()).appendTo(out, {(size - 21) / 2, (size - 21) / 2});
    // Scaling the assembled view shrinks shadow, face and plus together, to 0.9 at a full press.
    return place(out, {.scale = 1 - 0.1 * press}, out.size);
}

DemoView DemoKit::attachmentPanel(int index, double shown, double press) const
{
    constexpr double height = 186, barHeight = 66, tile = 34;
    // A closed panel is an empty view of the stage's size, so a scene can append it without
    // asking.
    if (shown <= 0)
        return {kDemoStage, {}};
    const double width = kDemoStage.width();
    DemoView panel = box({width, height}, m_colors.surface, 0, QStringLiteral("attachment-panel"));
    panel.items.front().value = shown;
    const DemoView recent = row({text(l10n::tr(QStringLiteral("Недавние")), style(13.5, m_colors.textMain, 1.3, 600)),
                                 spacer(3, 1), icon(chevronDown(), 14, m_colors.textSec)});
    recent.appendTo(panel, {14, 8});
    // Two rows of four. `photo` takes the height first, so each is 82 wide and 74 high, with gaps
    // of 2. Photo 5 has column 1 and row 1 and lands at (86, 110), mostly behind the bar, which is
    // added later.
    for (int i = 0; i < 8; ++i)
        photo(74, 82, 0).appendTo(panel, {2 + (i % 4) * 84.0, 34 + (i / 4) * 76.0});

    const double barWidth = width - 16;
    DemoView bar = box({barWidth, barHeight}, faded(m_colors.raised(), 0.95), 22, QStringLiteral("attachment-bar"));
    struct Button {
        VelminaIcon glyph;
        const char *label;
    };
    // `index` counts in this order; a value outside it lights no button. The labels are source
    // texts, translated when drawn. The 5 in the pitch and in the loop has to match the number of
    // entries.
    const Button buttons[] = {{composer_glyphs::file(), "Файл"},
                              {composer_glyphs::photo(), "Фото"},
                              {composer_glyphs::video(), "Видео"},
                              {iconly(0xE91F), "Камера"},
                              {composer_glyphs::location(), "Гео"}};
    const double pitch = barWidth / 5;
    for (int i = 0; i < 5; ++i) {
        const bool lit = i == index;
        // The chosen button stands out slightly even at rest, 0.12 against 0.1, and rises to 0.32
        // at a full press.
        const double alpha = lit ? 0.12 + 0.2 * std::clamp(press, 0.0, 1.0) : 0.1;
        const QString label = l10n::tr(QString::fromUtf8(buttons[i].label));
        DemoView face = box({tile, tile}, faded(m_colors.accent, alpha), 12, QStringLiteral("attachment-button"));
        face.items.front().text = label;
        face.items.front().value = alpha;
        icon(buttons[i].glyph, 17, m_colors.accent).appendTo(face, {(tile - 17) / 2, (tile - 17) / 2});
        // The face shrinks within a box of its unscaled size and before the caption joins it, so a
        // press leaves the caption where it was.
        if (lit)
            face = place(face, {.scale = 1 - 0.12 * press}, face.size);
        const DemoView caption = text(label, style(10.5));
        const DemoView button = column({face, spacer(1, 3), caption}, 0, true);
        button.appendTo(bar, {pitch * i + (pitch - button.size.width()) / 2, (barHeight - button.size.height()) / 2});
    }
    bar.appendTo(panel, {8, height - 6 - barHeight});
    // The panel slides in from beneath the stage: at a `shown` of 0.25 its bottom is at -186 *
    // 0.75 = -139.5, leaving 46.5 in sight; at 1 it rests on the edge.
    return place(panel, {.left = 0, .bottom = -height * (1 - shown), .height = height});
}

} // namespace velmina
