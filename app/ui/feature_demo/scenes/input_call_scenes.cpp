// Aids for typing and answering: the fix for text typed in the wrong
// layout, a sticker kept in the favourites by holding it, and a call
// declined with a ready or an own reply.

#include "ui/feature_demo/scenes/feature_demo_scenes.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "ui/calls/call_controls.h"
#include "ui/composer/layout_fix_suggestion.h"
#include "ui/feature_demo/demo_glyphs.h"
#include "ui/feature_demo/demo_kit_parts.h"
#include "ui/feature_demo/demo_scene_support.h"
#include "ui/widgets/initials_avatar.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace input_demo {

using demo_parts::faded;
using demo_parts::named;
using demo_parts::painted;
using demo_parts::spacer;

// An empty role leaves the view as the kit named it; otherwise the given role replaces it.
DemoView emoji(const DemoKit &kit, const char *face, double size, double height, const QString &role = {})
{
    DemoView view = kit.text(QString::fromUtf8(face), kit.style(size, kit.colors().textMain, height));
    return role.isEmpty() ? view : named(view, role);
}

// A 34 x 34 tab of the sticker picker's strip with its glyph in the middle.
DemoView tab(const DemoKit &kit, const DemoView &glyph, QColor fill, const QString &role)
{
    return kit.panel(glyph, {34, 34}, fill, 11, role);
}

// The sticker panel: the strip of the two lists and four packs, and the
// grid whose fox grows while held.
DemoView stickerPanel(const DemoKit &kit, double e, double g)
{
    const VelminaColors &colors = kit.colors();
    constexpr double width = 340, height = 176, inner = width - 24;
    DemoView panel{{width, height}, {}};
    DemoItem face = painted(QRectF(0, 0, width, height), QStringLiteral("sticker-panel"),
                            [fill = colors.sidebar()](QPainter &p, const QRectF &r) {
                                p.setRenderHint(QPainter::Antialiasing);
                                QPainterPath path;
                                path.addRoundedRect(r, 22, 22);
                                path.addRect(r.adjusted(0, 22, 0, 0));
                                p.fillPath(path.simplified(), fill);
                            });
    panel.items.push_back(face);

    QList<DemoView> strip;
    strip << tab(kit, kit.icon(demo_glyphs::recentStickers(), 17, colors.textSec), Qt::transparent, QStringLiteral("tab-recent"))
          << spacer(6, 1);
    // Icon colour and fill both follow `g`, while the first pack's fill fades by 1 - g. At g = 0.5
    // the favourites stand at 0.09 and the pack at 0.075, so the highlight passes over without a
    // jump. The share is also stored on the tab's first item.
    DemoView favourites = tab(kit, kit.icon(demo_glyphs::favouriteStickers(), 17, lerpColor(colors.textSec, colors.accent, g)),
                              faded(colors.accent, 0.18 * g), QStringLiteral("tab-favourites"));
    favourites.items.front().value = g;
    strip << favourites << spacer(6, 1) << spacer(5, 1) << kit.box({1, 20}, colors.border, 0, QStringLiteral("tab-divider"))
          << spacer(5, 1);
    const char *packs[] = {"🐻", "🐧", "🍓", "🎄"};
    for (int i = 0; i < 4; ++i) {
        // The explicit QColor gives both branches of the choice the same type.
        DemoView pack = tab(kit, emoji(kit, packs[i], 19, 1.3), i == 0 ? faded(colors.accent, 0.15 * (1 - g)) : QColor(Qt::transparent),
                            QStringLiteral("tab-pack"));
        pack.items.front().value = i == 0 ? 0.15 * (1 - g) : 0;
        strip << pack << spacer(4, 1);
    }
    const DemoView tabs = kit.row(strip);
    tabs.appendTo(panel, {12, 10});
    // The half step centres the 17 high icon against the 34 high tabs: 10 + (34 - 17) / 2 = 18.5.
    kit.icon(demo_glyphs::search(), 17, colors.textSec).appendTo(panel, {width - 12 - 17, 10 + 8.5});

    const char *stickers[] = {"🐻", "🦊", "🐼", "🐧", "🐨", "🐯", "🦁", "🐰"};
    constexpr double cell = 44, gap = 18, lineGap = 8;
    const double cellHeight = cell * 1.1;
    // One gap is added to the width because the last cell of a line needs none after it: (316 +
    // 18) / 62 = 5.38, so five fit. Eight stickers therefore make a line of five and one of three.
    const int perLine = int((inner + gap) / (cell + gap));
    for (int i = 0; i < 8; ++i) {
        const double x = 12 + (i % perLine) * (cell + gap);
        // The grid begins 8 below the strip, at 52. The second line starts at 52 + 48.4 + 8 =
        // 108.4 and ends at 156.8, inside the panel's 176.
        const double y = 10 + 34 + 8 + (i / perLine) * (cellHeight + lineGap);
        const DemoView sticker = emoji(kit, stickers[i], cell, 1.1, QStringLiteral("sticker"));
        // Index 1 is the fox, which reaches 1.25 of its size at e = 1. Its cell is at (74, 52);
        // the scene's finger and flying sticker use fixed positions near it, so moving the grid
        // means moving those too.
        kit.place(sticker, {.left = x, .top = y, .scale = i == 1 ? 1 + 0.25 * e : 1}, {width, height}).appendTo(panel);
    }
    return panel;
}

// A button of the incoming call, as the call screen's controls draw their face.
DemoView callButton(QColor fill, const VelminaIcon &glyph, const QString &role)
{
    // Fill and glyph are captured by value, because the parameters are gone once this function has
    // returned its view.
    DemoItem face = painted(QRectF(0, 0, 56, 56), role, [fill, glyph](QPainter &p, const QRectF &r) {
        paintCallControlFace(p, r, fill, std::nullopt, glyph, 24, Qt::white);
    });
    return {{56, 56}, {face}};
}

// The label is laid out within the width less 14 on either side, and the panel takes its height
// from the result plus 18. A longer translation thus makes the reply taller instead of
// overflowing: at 300 wide the text has 272.
DemoView readyReply(const DemoKit &kit, const QString &text, double width)
{
    const DemoView label = kit.text(text, kit.style(13.5, kit.colors().textMain, 1.3), width - 28);
    DemoView reply = kit.panel(label, {width, label.size.height() + 18}, kit.colors().sidebar(), 16, QStringLiteral("ready-reply"),
                               QPointF(14, 9));
    reply.items.front().text = text;
    return reply;
}

// Shows the typed part of the reply, or a hint while it is empty. Height and send button stay the
// same in both cases, so the replies above do not move when typing starts.
DemoView customReply(const DemoKit &kit, const QString &typed, double width)
{
    const VelminaColors &colors = kit.colors();
    constexpr double height = 44;
    DemoView field = kit.box({width, height}, colors.input(), 20, QStringLiteral("custom-reply"));
    const DemoView value = typed.isEmpty() ? named(kit.text(l10n::tr(QStringLiteral("Свой ответ")), kit.style(14, colors.mutedText())),
                                                   QStringLiteral("custom-reply-hint"))
                                           : kit.text(typed, kit.style(14));
    // The field's first item carries just what was typed, so it is empty while the hint is on
    // show.
    field.items.front().text = typed;
    value.appendTo(field, {14, (height - value.size.height()) / 2});
    // The button is 30 high in a field of 44, so 7 centres it, and the same 7 separates it from
    // the right edge.
    kit.panel(kit.icon(demo_glyphs::send(), 14, colors.onPrimary()), {30, 30}, colors.accent, 15, QStringLiteral("custom-reply-send"))
        .appendTo(field, {width - 7 - 30, 7});
    return field;
}

} // namespace input_demo

// The finger taps at 3.5. Just after, at 3.6, the composer's text switches to the corrected word
// and the suggestion's window ends.
DemoFrame layoutSuggestionScene(const DemoKit &kit)
{
    using namespace input_demo;
    const VelminaColors colors = kit.colors();
    const double t = kit.t();
    const double s = kit.window(2, 3.6);
    // The word as the wrong layout typed it, the same in every language.
    const QString text = t > 3.6 ? l10n::tr(QStringLiteral("Привет")) : kit.typed(QStringLiteral("Ghbdtn"), 0.5, 1.8);
    // The composer's own chip with the reading, then its close.
    const QString reading = l10n::tr(QStringLiteral("Привет"));
    // The pill is measured and painted with the same font and reading. Using another font in
    // either place would make the text disagree with its box.
    const QFont font = kit.fontFor(kit.style(14));
    const QSizeF size = layoutFixPillSize(font, reading);
    DemoItem pill = painted(QRectF(QPointF(), size), QStringLiteral("chip"), [colors, font, reading](QPainter &p, const QRectF &r) {
        paintLayoutFixPill(p, r, colors, font, reading);
    });
    // The pill is drawn by a painter of its own, so its words have to be set on the item
    // separately.
    pill.text = l10n::tr(QStringLiteral("Раскладка? ")) + QStringLiteral("«%1»").arg(reading);
    const DemoView suggestion = kit.row({DemoView{size, {pill}}, spacer(10, 1), kit.icon(demo_glyphs::close(), 15, colors.textSec)});
    // The suggestion grows from 0.9 to full size out of its bottom left corner: at s = 0.5 the
    // scale is 0.95.
    DemoView shown = kit.place(suggestion, {.opacity = s, .scale = 0.9 + 0.1 * s, .origin = Qt::AlignBottom | Qt::AlignLeft},
                               suggestion.size);
    // The marker is left out when placing gave an empty view; adding it would make that view count
    // as filled.
    if (!shown.isEmpty())
        demo_parts::marker(QStringLiteral("layout-suggestion"), s).appendTo(shown);
    const DemoView finger = kit.finger({{2.3, 280, 220}, {3.0, 120, 216}, {3.7, 120, 216}, {4.2, 240, 240}}, {}, {3.5});
    // The fade was already applied when `shown` was placed. The outer opacity is therefore just 1
    // or 0; passing `s` again would square it, and half opacity would look like a quarter.
    return kit.chat({kit.place(kit.bubble(l10n::tr(QStringLiteral("Ты где?"))), {.left = 12, .top = 78}), finger},
                    {.composer = kit.composer(text),
                     .over = kit.place(shown, {.left = 20, .bottom = 66, .opacity = s > 0 ? 1.0 : 0.0})});
}

DemoFrame favoriteStickersScene(const DemoKit &kit)
{
    using namespace input_demo;
    const double t = kit.t();
    // The minimum of a rising and a falling share gives a plateau: the fox grows from 1.4 to 1.8,
    // stays large, and shrinks from 2.6 to 3.0.
    const double e = std::min(kit.phase(1.4, 1.8), 1 - kit.phase(2.6, 3.0));
    // Drives both the sticker's flight and the highlight of the favourites tab, so the tab is
    // fully lit as the sticker lands.
    const double g = kit.phase(2.6, 3.3);
    DemoView over{kDemoStage, {}};
    kit.place(stickerPanel(kit, e, g), {.left = 0, .bottom = 0}).appendTo(over);
    kit.place(kit.chip(l10n::tr(QStringLiteral("В избранное")), {}, demo_glyphs::favouriteStickers()),
              {.left = 60, .top = 124, .opacity = kit.window(1.7, 2.6)})
        .appendTo(over);
    // The copy exists just during the flight from 2.6 to 3.3. It heads from the fox to the strip:
    // halfway it is at (64, 153) with a scale of 0.7.
    if (t > 2.6 && g < 1)
        kit.place(emoji(kit, "🦊", 44, 1.1, QStringLiteral("flying-sticker")),
                  {.left = 84 - 40 * g, .top = 178 - 50 * g, .scale = 1 - 0.6 * g})
            .appendTo(over);
    // The finger holds the fox from 1.3 to 2.0, then moves up to the chip and taps it at 2.55,
    // right before the flight starts.
    const DemoView finger = kit.finger({{0.7, 280, 260}, {1.3, 106, 208}, {2.0, 106, 208}, {2.5, 116, 140},
                                        {3.0, 116, 140}, {3.4, 240, 100}},
                                       {{1.3, 2.0}}, {2.55});
    return kit.chat({kit.place(kit.bubble(l10n::tr(QStringLiteral("Доброе утро!"))), {.left = 12, .top = 62}), finger},
                    {.over = over});
}

// Two shares divide the scene into three stages: `g` replaces the call buttons with the replies,
// and `h` replaces the replies and the caller with the sent bubble.
DemoFrame declineWithMessageScene(const DemoKit &kit)
{
    using namespace input_demo;
    const VelminaColors &colors = kit.colors();
    const double g = kit.phase(1.8, 2.4);
    const double h = kit.phase(5.8, 6.2);
    // The same string is typed and later shown in the bubble, so what is sent matches what was
    // written. Typing ends at 5.0, well before the bubble appears at 5.8.
    const QString reply = l10n::tr(QStringLiteral("Буду через час"));
    const QString typed = kit.typed(reply, 3.6, 5.0);
    const QString name = l10n::tr(QStringLiteral("Анна"));

    const AvatarLook look{.name = name, .base = avatarBaseColor(false, colors.accent)};
    const DemoView avatar{{68, 68}, {painted(QRectF(0, 0, 68, 68), QStringLiteral("avatar"), [look](QPainter &p, const QRectF &r) {
                              paintInitialsAvatar(p, r, look);
                          })}};
    DemoView caller = kit.column({avatar, spacer(1, 10), kit.text(name, kit.style(19, colors.textMain, 1.3, 700)),
                                  kit.text(l10n::tr(QStringLiteral("Входящий звонок")), kit.style(13, colors.textSec))},
                                 0, true);
    caller = named(caller, QStringLiteral("caller"));

    // The two buttons spread evenly between 40 from either side.
    DemoView buttons{{260, 56}, {}};
    // The room left by two buttons of 56 is shared by three gaps: 148 / 3 = 49.33. The buttons
    // start at 49.33 and 154.67. Dividing by 3.0 keeps the fraction that whole numbers would drop.
    const double room = (260 - 2 * 56) / 3.0;
    callButton(colors.danger(), call_glyphs::hangUp(), QStringLiteral("decline-call")).appendTo(buttons, {room, 0});
    callButton(colors.success(), call_glyphs::phone(), QStringLiteral("answer-call")).appendTo(buttons, {2 * room + 56, 0});

    constexpr double repliesWidth = 300;
    const DemoView replies = kit.column({readyReply(kit, l10n::tr(QStringLiteral("Перезвоню через десять минут")), repliesWidth),
                                         spacer(1, 8),
                                         readyReply(kit, l10n::tr(QStringLiteral("Сейчас неудобно говорить")), repliesWidth),
                                         spacer(1, 8), customReply(kit, typed, repliesWidth)});
    // The taps come just ahead of what they cause: 1.75 before the replies open at 1.8, 3.2 before
    // typing at 3.6, and 5.7 before sending at 5.8.
    const DemoView finger = kit.finger({{0.8, 290, 290}, {1.4, 170, 254}, {2.0, 170, 254}, {2.8, 120, 256},
                                        {3.4, 120, 256}, {5.2, 296, 256}, {5.9, 296, 256}, {6.3, 260, 200}},
                                       {}, {1.75, 3.2, 5.7});
    // The replies fade in with `g` and out with `h`, and the minimum joins both into one opacity.
    // The bubble's scale overshoots and settles at 6.3, slightly after its opacity is full at 6.2.
    return demo_parts::onBackground(
        kit, {kit.place(kit.centerRow(caller), {.left = 0, .top = 22 - 10 * g, .opacity = 1 - h}),
              kit.place(buttons, {.left = 40, .top = 160 - 6 * g, .opacity = 1 - g}),
              kit.place(kit.centerRow(kit.chip(l10n::tr(QStringLiteral("Отклонить с сообщением")), {}, demo_glyphs::chat())),
                        {.left = 0, .top = 238, .opacity = 1 - g}),
              kit.place(replies, {.left = 20, .top = 150, .opacity = std::min(g, 1 - h), .shift = {0, 24 * (1 - g)}}),
              kit.place(kit.bubble(reply, {.read = false, .out = true, .time = QStringLiteral("12:41")}),
                        {.top = 130, .right = 18, .opacity = h,
                         .scale = 0.9 + 0.1 * kit.phase(5.8, 6.3, DemoCurve::easeOutBack),
                         .origin = Qt::AlignBottom | Qt::AlignRight}),
              finger});
}

} // namespace velmina
