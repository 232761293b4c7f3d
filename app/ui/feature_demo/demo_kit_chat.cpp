// The mock chat's pieces: each is drawn by the painter of the real piece
// (the bubble's shape and tail, the delivery mark, the avatar, the voice
// wave), so a demonstration looks like the chat the person has.

#include "ui/feature_demo/demo_kit.h"

#include "ui/feature_demo/demo_kit_parts.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "ui/bubbles/chat_bubble_style.h"
#include "ui/bubbles/message_delivery_mark.h"
#include "ui/bubbles/voice_waveform.h"
#include "ui/chat/chat_header_glyphs.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/feature_demo/demo_painters.h"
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
} // namespace

DemoView DemoKit::chip(const QString &label, QColor color, std::optional<VelminaIcon> glyph, QColor ink) const
{
    QList<DemoView> parts;
    // The glyph keeps the accent colour whatever `ink` is; `ink` colours the label alone.
    if (glyph)
        parts << icon(*glyph, 15, m_colors.accent) << spacer(6, 1);
    // An invalid QColor stands for "not given" here and for the pill's fill below, so a caller can
    // set one and leave the other to the theme.
    parts << text(label, style(13, ink.isValid() ? ink : m_colors.textMain, 1.3, 500));
    const DemoView content = row(parts);
    // The 24 and 14 are both sides of the padding; the content is placed at half of each, (12, 7).
    const QSizeF size(content.size.width() + 24, content.size.height() + 14);
    DemoView out{size, {}};
    const QRectF face(QPointF(), size);
    // The order is the stacking: shadow, pill, content. The shadow spreads past `size`, which
    // counts the pill alone.
    out.items.push_back(shadow(face, 16, QColor(0, 0, 0, 0x22), {0, 3}, 10));
    DemoView pill = box(size, color.isValid() ? color : m_colors.raised(), 16, QStringLiteral("chip"));
    pill.items.front().text = label;
    pill.appendTo(out);
    content.appendTo(out, {12, 7});
    return out;
}

DemoView DemoKit::caret() const
{
    // Seen while the fraction of 1.6 t is under 0.55: a blink of 0.625 s.
    const double beat = 1.6 * m_t - std::floor(1.6 * m_t);
    // The hidden phase returns a spacer of the caret's own size, so the text beside it doesn't
    // jump with each blink. At t = 0.7 the fraction is 0.12 and the caret shows; at t = 1 it is
    // 0.6 and it doesn't.
    if (beat >= 0.55)
        return spacer(1.6, 16);
    return box({1.6, 16}, m_colors.accent, 0.8, QStringLiteral("caret"));
}

DemoView DemoKit::bubble(const QString &value, const DemoBubble &parts) const
{
    const MessageBubbleStyle &shape = MessageBubbleStyle::fromId(m_bubbleStyle);
    // A tail needs both the caller's wish and the tailed style. The result also goes into the
    // corner radii, so the corners and the tail drawn later agree.
    const bool tailed = parts.tail && shape.id == MessageBubbleStyle::Id::tailed;
    const QColor fillColor = shape.fillFor(parts.out ? m_colors.msgOut : m_colors.msgIn, m_colors.bgBody);
    // The ink is chosen from the fill after the style has worked on it, not from the raw message
    // colour, and the border, time and unread mark derive from it in turn.
    const QColor ink = readableTextOn(fillColor);
    const std::optional<BubbleBorder> border = shape.borderFor(ink);
    const BubbleCorners corners = shape.radiusFor(parts.out, false, !tailed);
    // The 22 is the horizontal padding, 12 on the left and 10 on the right; it is added back when
    // the face is measured.
    const double inner = parts.maxWidth - 22;

    QList<DemoView> column;
    if (!parts.above.isEmpty())
        column << parts.above;
    // Content with a real size takes the text's place. `value` is still stored on the bubble's
    // item at the end, so a reader of the frame finds it either way.
    column << (parts.content.size.isEmpty() ? text(value, style(14, ink, 1.28), inner) : parts.content);
    if (!parts.below.isEmpty())
        column << parts.below;
    QList<DemoView> meta;
    if (!parts.meta.size.isEmpty())
        meta << parts.meta << spacer(5, 1);
    meta << text(parts.time, style(10.5, faded(ink, 0.66)));
    // There are three cases: no value draws no mark, false a mark in faded ink, true one in the
    // accent colour.
    if (parts.read) {
        const bool read = *parts.read;
        const QColor markColor = read ? m_colors.accent : faded(ink, 0.66);
        DemoItem mark = painted(QRectF(0, 0, 13, 13), QStringLiteral("delivery-mark"),
                                [read, markColor](QPainter &p, const QRectF &r) {
                                    paintMessageDeliveryMark(p, r.topLeft(), read, QStringLiteral("check"), markColor,
                                                             r.width());
                                });
        // The count comes from the glyph lookup with the same arguments as the painter's, so the
        // value, 2 for the double check and 1 otherwise, tells what is drawn.
        mark.value = deliveryMarkGlyphs(read, QStringLiteral("check")).icon == deliveryIcons::doubleCheck() ? 2 : 1;
        meta << spacer(3, 1) << DemoView{{13, 13}, {mark}};
    }
    // The local list hides the method `column`, hence the `this->`.
    DemoView body = this->column(column);
    const DemoView metaRow = row(meta);
    // The wider of body and time row decides, up to `inner`. A body of 40 with a time row of 62
    // gives 62, and the face becomes 84 wide.
    const double width = std::min(inner, std::max(body.size.width(), metaRow.size.width()));
    // The time row is placed by the body's height before that height is updated, so the two
    // statements can't be swapped. With a body of 18 and a time row of 14, it sits at y = 20, and
    // the new height is 34.
    metaRow.appendTo(body, {width - metaRow.size.width(), body.size.height() + 2});
    body.size = {width, body.size.height() + 2 + metaRow.size.height()};

    // The height adds 12, which is 7 above and 5 below, in step with the offset at which the body
    // is placed.
    const QRectF face(0, 0, width + 22, body.size.height() + 12);
    DemoView out{face.size(), {}};
    // The tail is added before the bubble and so lies under it; both get the same rect and fill,
    // which lets them read as one shape.
    if (tailed)
        out.items.push_back(painted(face, QStringLiteral("bubble-tail"), [fillColor, trailing = parts.out](QPainter &p, const QRectF &r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(bubbleTailPath(r, trailing), fillColor);
        }));
    DemoItem shapeItem = painted(face, QStringLiteral("bubble"), [fillColor, corners, border](QPainter &p, const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        paintBubbleShape(p, r, corners, fillColor, border);
    });
    shapeItem.text = value;
    shapeItem.value = parts.out ? 1 : 0;
    out.items.push_back(shapeItem);
    body.appendTo(out, {12, 7});
    return out;
}

DemoView DemoKit::composer(const QString &value, const DemoComposer &parts) const
{
    constexpr double button = 38;
    const double fieldWidth = parts.width - 7 - button;
    // The room left by the paddings (11 and 10), the sticker icon with its gap (20 + 9) and the
    // attach icon (19). A width of 300 gives a field of 255 and an area of 186.
    const double areaWidth = fieldWidth - 11 - 10 - 20 - 9 - 19;
    // The text area: the hint behind the caret, or the text the caret follows.
    QList<DemoView> typedLine;
    if (value.isEmpty()) {
        if (parts.caret)
            typedLine << caret() << spacer(2, 1);
        typedLine << line(l10n::tr(QStringLiteral("Сообщение…")), style(14, m_colors.textSec), areaWidth);
    } else {
        // The caret's 1.6 and its spacer of 1 fit into the 4 held back, so they stay within the
        // area's width.
        typedLine << text(value, style(14), areaWidth - (parts.caret ? 4 : 0));
        if (parts.caret)
            typedLine << spacer(1, 1) << caret();
    }
    const DemoView area = row(typedLine);
    // The row grows with the text but doesn't go under 24, the height at which the 20-high sticker
    // icon with its 4 beneath just fits.
    const double rowHeight = std::max(area.size.height() + 10, 24.0);
    DemoView inputRow{{fieldWidth - 21, rowHeight}, {}};
    // Both icons are measured from the row's bottom, so they stay down as the text grows: an area
    // of 36 makes a row of 46, and the stickers sit at y = 22.
    icon(composer_glyphs::stickers(), 20, m_colors.textSec).appendTo(inputRow, {0, rowHeight - 4 - 20});
    // The 29 is the sticker icon and its gap. The centring term is zero unless the minimum of 24
    // applies: an area of 10 is put at 5 + 2 = 7.
    area.appendTo(inputRow, {29, 5 + (rowHeight - 10 - area.size.height()) / 2});
    icon(composer_glyphs::attach(), 19, m_colors.textSec).appendTo(inputRow, {fieldWidth - 21 - 19, rowHeight - 4 - 19});
    // Whatever sits above, such as a reply strip, shares the field with the input row and makes it
    // taller.
    const DemoView inside = column(parts.above.isEmpty() ? QList<DemoView>{inputRow} : QList<DemoView>{parts.above, inputRow});
    const double fieldHeight = inside.size.height() + 10;
    const double height = std::max(fieldHeight, button);
    DemoView out{{parts.width, height}, {}};
    // An attached field gets square corners, and its value reports that state.
    DemoView field = box({fieldWidth, fieldHeight}, m_colors.raised(), parts.attached ? 0 : 20, QStringLiteral("composer"));
    field.items.front().text = value;
    field.items.front().value = parts.attached ? 1 : 0;
    inside.appendTo(field, {11, 5});
    // Field and button both stand on the bottom edge, so a growing field rises while the button
    // stays where it is.
    field.appendTo(out, {0, height - fieldHeight});
    // The send button only for a text that may go; else the microphone.
    const bool send = !value.isEmpty() && parts.sendReady;
    DemoView face = box({button, button}, send ? m_colors.accent : m_colors.raised(), button / 2, QStringLiteral("send-button"));
    face.items.front().text = send ? QStringLiteral("send") : QStringLiteral("microphone");
    face.items.front().value = parts.sendPress;
    icon(send ? composer_glyphs::send() : composer_glyphs::microphone(), 18,
         send ? m_colors.onPrimary() : m_colors.textSec)
        .appendTo(face, {10, 10});
    // The face alone shrinks, to 0.84 at a full press, inside a box that keeps its size.
    place(face, {.scale = 1 - 0.16 * parts.sendPress}, face.size).appendTo(out, {fieldWidth + 7, height - button});
    return out;
}

DemoView DemoKit::header(const QString &name, const QString &status) const
{
    const double width = kDemoStage.width();
    DemoView bar = box({width, 48}, m_colors.sidebar(), 0, QStringLiteral("chat-header"));
    bar.items.front().text = name;
    // The line takes the last half unit of the 48, so the header's height already includes it.
    bar.items.push_back(painted(QRectF(0, 47.5, width, 0.5), QStringLiteral("line"), [c = faded(m_colors.border, 0.5)](QPainter &p, const QRectF &r) {
        p.fillRect(r, c);
    }));
    icon(VelminaIcons::back(), 22, m_colors.textMain).appendTo(bar, {6, 13});
    const AvatarLook look{.name = name, .base = avatarBaseColor(false, m_colors.accent)};
    bar.items.push_back(painted(QRectF(34, 9, 30, 30), QStringLiteral("avatar"), [look](QPainter &p, const QRectF &r) {
        paintInitialsAvatar(p, r, look);
    }));
    // The left edge of the call icon, counted from the right: margin 10, icon 18, gap 14, icon 18.
    // At a width of 360 it is 300, which leaves the name 300 - 73 - 8 = 219.
    const double right = width - 10 - 18 - 14 - 18;
    DemoTextStyle nameStyle = style(13.5);
    nameStyle.display = true;
    const DemoView names = column({line(name, nameStyle, right - 73 - 8), text(status, style(10.5, m_colors.textSec))});
    names.appendTo(bar, {73, (48 - names.size.height()) / 2});
    icon(chat_header_glyphs::audioCall(), 18, m_colors.textMain).appendTo(bar, {right, 15});
    icon(chat_header_glyphs::more(), 18, m_colors.textMain).appendTo(bar, {width - 10 - 18, 15});
    return bar;
}

DemoView DemoKit::chat(const QList<DemoView> &views, const DemoChat &parts) const
{
    DemoView out = box(kDemoStage, m_colors.bgBody, 0, QStringLiteral("background"));
    // The last view is held back for the end. Writing the test as `i + 1 < size` also covers an
    // empty list, and a single view is drawn just once, on top.
    for (int i = 0; i + 1 < views.size(); ++i)
        views[i].appendTo(out);
    if (parts.header)
        header(parts.name.isEmpty() ? l10n::tr(QStringLiteral("Анна")) : parts.name,
               parts.status.isEmpty() ? l10n::tr(QStringLiteral("в сети")) : parts.status)
            .appendTo(out);
    // `lift` raises the composer above something at the bottom: with 186, the attachment panel's
    // height, it stands 194 from the edge.
    if (!parts.composer.isEmpty())
        place(parts.composer, {.left = 10, .right = 10, .bottom = 8 + parts.lift}).appendTo(out);
    // `over` covers the header and the composer but stays under the last view.
    parts.over.appendTo(out);
    // The last view (the finger) above the header and the composer.
    if (!views.isEmpty())
        views.back().appendTo(out);
    return out;
}

DemoView DemoKit::reaction(const QString &emoji, int count) const
{
    const QString label = emoji + QLatin1Char(' ') + QString::number(count);
    const DemoView caption = text(label, style(11.5));
    // The pill is sized from its caption, 8 on each side and 2 above and below, so a longer count
    // widens it.
    DemoView pill = panel(caption, {caption.size.width() + 16, caption.size.height() + 4}, m_colors.raised(), 12,
                          QStringLiteral("reaction"));
    pill.items.front().text = label;
    return pill;
}

DemoView DemoKit::photo(double height, double width, double radius) const
{
    DemoItem item = painted(QRectF(0, 0, width, height), QStringLiteral("photo"), [radius](QPainter &p, const QRectF &r) {
        QPainterPath clip;
        clip.addRoundedRect(r, radius, radius);
        // Intersecting keeps a clip set earlier, for example by a clipped view around the photo;
        // replacing it would let the picture spill out.
        p.setClipPath(clip, Qt::IntersectClip);
        paintDemoLandscape(p, r);
    });
    return {{width, height}, {item}};
}

DemoView DemoKit::waveform(int count, double played, QColor color, double flatten, double seed) const
{
    // The bars' heights as the scenes want them (4..30 px, flattened toward
    // 14), drawn by the voice note's own wave in a box of one pitch a bar.
    constexpr double height = 30;
    // With a count of zero the loop doesn't run, so the division by `count` isn't reached and the
    // wave is simply zero wide.
    std::vector<double> levels;
    for (int i = 0; i < count; ++i) {
        const double c = double(i) / count;
        // A sine between 0 and 1, changing from bar to bar and moved by `seed`, is scaled by an
        // envelope of three humps that runs from 0.35 to 1. The heights come out between 4 and 26.
        double h = (std::sin(1.7 * i + seed) * 0.5 + 0.5) * 22 * (std::abs(std::sin(3 * M_PI * c)) * 0.65 + 0.35) + 4;
        // At 0 the bar keeps its height and at 1 it is exactly 14; at 0.5 a bar of 26 becomes 20.
        h += (14 - h) * flatten;
        // The wave painter takes shares, not pixels, so the height is turned into its place
        // between 3 and 30: 14 becomes 11 / 27, about 0.41.
        levels.push_back(std::clamp((h - 3) / (height - 3), 0.0, 1.0));
    }
    const QColor on = color.isValid() ? color : m_colors.accent;
    DemoItem item = painted(QRectF(0, 0, count * kWaveBarPitch, height), QStringLiteral("waveform"),
                            [levels, played, on](QPainter &p, const QRectF &r) {
                                paintVoiceWave(p, r, levels, played, on, faded(on, 0.32));
                            });
    item.value = played;
    return {item.rect.size(), {item}};
}

} // namespace velmina
