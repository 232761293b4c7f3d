// The pieces around a message in the demonstrations: the reply strip over
// the composer's text, a message's action menu, the snack toast (drawn by
// the window's snack bar and its undo ring) and the composer's tools.

#include "ui/feature_demo/demo_kit.h"

#include "ui/feature_demo/demo_kit_parts.h"

#include "l10n/tr.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/layout/countdown_ring.h"
#include "ui/layout/snack_face.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

using demo_parts::faded;
using demo_parts::spacer;

// The composer field's room for what sits above its text row.
constexpr double kReplyWidth = kDemoComposerWidth - 7 - 38 - 11 - 10;

} // namespace

DemoView DemoKit::replyPreview(const QString &name, const QString &quoted) const
{
    constexpr double bar = 2.5, gap = 8, close = 15;
    // The bar, the two gaps and the cross are taken off the composer field's inner width, so
    // neither line runs under the cross.
    const double textWidth = kReplyWidth - bar - 2 * gap - close;
    const DemoView texts = column({line(name, style(12, m_colors.accent, 1.3, 600), textWidth),
                                   line(quoted, style(12, m_colors.textSec), textWidth)});
    // The 6 extra are empty room at the bottom, which keeps the strip off the text row that the
    // composer puts beneath it. The bar and the cross are measured by the texts alone.
    DemoView out{{kReplyWidth, texts.size.height() + 6}, {}};
    DemoView strip = box({bar, texts.size.height()}, m_colors.accent, 1, QStringLiteral("reply-preview"));
    strip.items.front().text = name;
    strip.appendTo(out);
    texts.appendTo(out, {bar + gap, 0});
    icon(composer_glyphs::close(), close, m_colors.textSec)
        .appendTo(out, {kReplyWidth - close, (texts.size.height() - close) / 2});
    return out;
}

DemoView DemoKit::actionMenu(const QList<DemoMenuRow> &rows, std::optional<int> highlighted, bool reactions) const
{
    constexpr double cardWidth = 172, rowHeight = 36, radius = 14;
    const QString deleteLabel = l10n::tr(QStringLiteral("Удалить"));
    DemoView card = box({cardWidth, rowHeight * rows.size()}, m_colors.raised(), radius, QStringLiteral("menu"));
    for (int i = 0; i < rows.size(); ++i) {
        const double top = i * rowHeight;
        // The tint goes in before the label, so the label lies on top. The first and last rows
        // take the card's radius to stay within its corners; rows between are square. An index
        // outside the list highlights nothing.
        if (highlighted && *highlighted == i)
            box({cardWidth, rowHeight}, faded(m_colors.accent, 0.13), i == 0 || i + 1 == rows.size() ? radius : 0,
                QStringLiteral("menu-highlight"))
                .appendTo(card, {0, top});
        if (i > 0)
            box({cardWidth, 0.5}, faded(m_colors.border, 0.6), 0, QStringLiteral("menu-hairline")).appendTo(card, {0, top});
        // The delete row is known by its label wherever it stands.
        const bool danger = rows[i].label == deleteLabel;
        const QColor ink = danger ? m_colors.danger() : m_colors.textMain;
        // What the two sides of 14, the icon of 16 and the gap of 8 leave of the card: 172 - 52 =
        // 120.
        DemoView label = line(rows[i].label, style(13, ink, 1.3, 500), cardWidth - 14 - 14 - 16 - 8);
        // The role marks the label as a menu row, and the value, 1 for the delete row, lets a
        // reader of the frame find it without comparing colours.
        label.items.front().role = QStringLiteral("menu-row");
        label.items.front().value = danger ? 1 : 0;
        label.appendTo(card, {14, top + (rowHeight - label.size.height()) / 2});
        icon(rows[i].icon, 16, ink).appendTo(card, {cardWidth - 14 - 16, top + (rowHeight - 16) / 2});
    }
    // The pieces are listed from top to bottom, with a spacer as the gap, so the card moves down
    // just when the reactions are there.
    QList<DemoView> stack;
    if (reactions) {
        QList<DemoView> faces;
        for (const char *emoji : {"❤️", "👍", "😂", "🔥", "😮"})
            faces << text(QString::fromUtf8(emoji), style(17, m_colors.textMain, 1.2));
        const DemoView strip = row(faces, 6);
        // A radius of half the height gives the pill fully round ends whatever the emoji font's
        // height.
        DemoView pill = panel(strip, {strip.size.width() + 20, strip.size.height() + 10}, m_colors.raised(),
                              (strip.size.height() + 10) / 2, QStringLiteral("reaction-bar"));
        stack << pill << spacer(1, 6);
    }
    stack << card;
    // Aligned to the right edge.
    double width = 0;
    for (const DemoView &v : stack)
        width = std::max(width, v.size.width());
    DemoView out;
    double y = 0;
    for (const DemoView &v : stack) {
        // Each piece is pushed right by what it lacks to the widest: a 150-wide pill over the
        // 172-wide card starts at 22.
        v.appendTo(out, {width - v.size.width(), y});
        y += v.size.height();
    }
    out.size = {width, y};
    return out;
}

DemoView DemoKit::snack(const QString &value, const QString &action, double left) const
{
    constexpr double padding = 16, height = 44, ring = CountdownRing::kSize;
    const DemoTextStyle textStyle = style(14, m_snackContent);
    const DemoView caption = text(value, textStyle, 230);
    // The action is measured in the heavier weight with 32 of padding. The measured view is thrown
    // away, as the face painter draws the label itself.
    const double actionWidth = action.isEmpty() ? 0 : text(action, style(14, m_snackContent, 1.3, 600)).size.width() + 32;
    const double ringRoom = action.isEmpty() ? 0 : 10 + ring + 2;
    // Without an action there is no ring either, and the plain padding closes the right side: a
    // caption of 120 gives 16 + 120 + 16 = 152.
    const double width = padding + caption.size.width() + ringRoom + (action.isEmpty() ? padding : actionWidth);
    // One line keeps the bar at its 44; a taller caption stretches it, so 36 gives 60.
    const double tall = std::max(height, caption.size.height() + 24);
    DemoView out{{width, tall}, {}};
    DemoItem face;
    face.rect = QRectF(0, 0, width, tall);
    face.role = QStringLiteral("snack");
    face.text = value;
    // The colours and the font are worked out now and copied in, so painting needs nothing from
    // the kit. The action's rect is the right-hand strip reserved for it above, and has no width
    // without an action.
    face.paint = [background = m_snackBackground, content = m_snackContent, action, actionWidth,
                  font = fontOf(style(14))](QPainter &p, const QRectF &r) {
        paintSnackBarFace(p, r, background, 16, action, QRectF(r.right() - actionWidth, r.top(), actionWidth, r.height()),
                          font, content);
    };
    out.items.push_back(face);
    caption.appendTo(out, {padding, (tall - caption.size.height()) / 2});
    if (!action.isEmpty()) {
        // The undo window of five seconds, its share `left` still to run.
        const double share = std::clamp(left, 0.0, 1.0);
        // Rounded up, so a started second still counts: 0.5 gives 2.5 and reads 3, and 0 is
        // reached only at the end. The hair taken off stops a product just over 3 from reading 4.
        const int seconds = int(std::ceil(5 * share - 1e-9));
        DemoItem countdown;
        countdown.rect = QRectF(padding + caption.size.width() + 10, (tall - ring) / 2, ring, ring);
        countdown.role = QStringLiteral("snack-countdown");
        countdown.text = QString::number(seconds);
        countdown.value = share;
        countdown.paint = [share, seconds, content = m_snackContent](QPainter &p, const QRectF &r) {
            paintCountdownFace(p, r, share, seconds, content);
        };
        out.items.push_back(countdown);
    }
    return out;
}

DemoView DemoKit::toolColumn(int index, double strength, bool chosen) const
{
    constexpr double width = 34, buttonWidth = 30, buttonHeight = 31, inset = 2;
    // The editor first, then the assistant, the scheduling and the timer.
    const VelminaIcon glyphs[] = {composer_glyphs::expand(), composer_glyphs::assistant(),
                                  composer_glyphs::schedule(), composer_glyphs::selfDestruct()};
    // Four buttons of 31 and the inset at both ends make 128; the width is likewise 30 + 2 * 2.
    const double height = 4 * buttonHeight + 2 * inset;
    DemoView out{{width, height}, {}};
    DemoItem frame;
    frame.rect = QRectF(0, 0, width, height);
    frame.role = QStringLiteral("tool-column");
    frame.paint = [fill = m_colors.raised(), edge = m_colors.border](QPainter &p, const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(edge, 0.8));
        p.setBrush(fill);
        // The inset is half the 0.8 pen, so the edge isn't cut at the view's border. The radius of
        // 17 is half the width, which rounds the ends fully.
        p.drawRoundedRect(r.adjusted(0.4, 0.4, -0.4, -0.4), 17, 17);
    };
    out.items.push_back(frame);
    // A chosen tool has a steady 0.2, whatever `strength` says; otherwise the tint grows with it
    // up to 0.22.
    const double alpha = chosen ? 0.2 : 0.22 * std::clamp(strength, 0.0, 1.0);
    for (int i = 0; i < 4; ++i) {
        const QPointF at(inset, inset + i * buttonHeight);
        // No tint piece exists at zero strength or for an index outside 0 to 3, so its presence in
        // the frame means that a tool is lit. It goes in before the icon, which stays on top.
        if (i == index && alpha > 0) {
            DemoView tint = box({buttonWidth, buttonHeight}, faded(m_colors.accent, alpha), 15, QStringLiteral("tool-tint"));
            tint.items.front().value = alpha;
            tint.appendTo(out, at);
        }
        icon(glyphs[i], 16, m_colors.accent).appendTo(out, at + QPointF((buttonWidth - 16) / 2, (buttonHeight - 16) / 2));
    }
    return out;
}

} // namespace velmina
