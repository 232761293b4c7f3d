// A story made and published in the story editor, stories watched (held
// to pause, the right edge for the next), and an account's notifications
// without the message preview, after which a notification comes without
// its text.

#include "ui/learning/scenes/learning_scene_builders.h"

#include "theme/color_utils.h"
#include "ui/learning/scenes/scene_support.h"
#include "ui/feature_demo/demo_painters.h"
#include "ui/stories/story_faces.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace velmina {

using namespace learning_scenes;

namespace {

using demo_parts::painted;
using demo_parts::shadow;

namespace story_glyphs {
// These code points lie in Unicode's private use area, where each font assigns its own pictures. A
// number can't be moved between hugeIcon and iconly.
VelminaIcon text() { return hugeIcon(0xF2E2); }
VelminaIcon smiley() { return hugeIcon(0xF58D); }
VelminaIcon pause() { return hugeIcon(0xF5EA); }
VelminaIcon chevron() { return hugeIcon(0xF19A); }
VelminaIcon speaker() { return hugeIcon(0xF7E2); }
VelminaIcon handset() { return iconly(0xE91B); }
} // namespace story_glyphs

// The sticker's spring: past its size and back in a fading wobble.
double elasticOut(double p)
{
    // The ends are returned exactly. At p = 1 the formula would give about 1.001, leaving the
    // sticker slightly too large for good.
    if (p <= 0 || p >= 1)
        return std::clamp(p, 0.0, 1.0);
    constexpr double period = 0.4;
    // The power shrinks the wobble and the sine swings it around 1. It first reaches 1 at p = 0.1,
    // stands at 1.25 at p = 0.2 and is back under at 0.94 at p = 0.4.
    return std::pow(2.0, -10 * p) * std::sin((p - period / 4) * 2 * M_PI / period) + 1;
}

// A text over its soft shadow: the text in the shadow's colour spread round
// it, which reads as a blur at the stage's sizes.
DemoView shadowedText(const DemoKit &kit, const QString &value, DemoTextStyle style, QColor shade, double maxWidth,
                      Qt::Alignment align = Qt::AlignLeft)
{
    // The face is built before the style is recoloured. The style is a copy, so the caller's
    // colour is untouched.
    const DemoView face = kit.text(value, style, maxWidth, align);
    style.color = shade;
    DemoView under = kit.place(kit.text(value, style, maxWidth, align), {.opacity = 0.3}, face.size);
    // The copies get a role of their own, so that a search of the frame for the text doesn't find
    // it five times.
    for (DemoItem &item : under.items)
        item.role = QStringLiteral("text-shadow");
    // The size is the face's alone. The shadow hangs out by up to 3 without moving anything laid
    // out by this size.
    DemoView out{face.size, {}};
    for (const QPointF spread : {QPointF(-2, 1), QPointF(2, 1), QPointF(0, -1), QPointF(0, 3)})
        under.appendTo(out, spread);
    // The face goes in last, to lie over its shadow. storyCard also counts on this order when it
    // gives the last item its role.
    face.appendTo(out);
    return out;
}

// ---- Creating a story -------------------------------------------------

constexpr double kCardWidth = 176, kCardHeight = 250;

DemoView storyCard(const DemoKit &kit)
{
    // The photo takes its height before its width, the reverse of the sizes used elsewhere here.
    DemoView card = named(kit.photo(kCardHeight, kCardWidth, 22), QStringLiteral("story-card"));
    const QString caption = kit.typed(sceneText("Первый снег!"), 2.4, 3.6);
    // Nothing is typed before 2.4, so until then the frame has neither a caption nor its shadow.
    if (!caption.isEmpty()) {
        DemoView line = shadowedText(kit, caption, kit.style(21, Qt::white, 1.3, 800), QColor(0, 0, 0, 0x88),
                                     kCardWidth, Qt::AlignHCenter);
        // The last item belongs to the white text, as shadowedText appends it after the shadows.
        // With another order a shadow would get the caption's role.
        line.items.back().role = QStringLiteral("story-caption");
        kit.centerRow(line, kCardWidth).appendTo(card, {0, 96});
    }
    // The phase is linear because elasticOut supplies the whole curve; easing it first would
    // distort the spring.
    const double grow = elasticOut(kit.phase(4.2, 4.8, DemoCurve::linear));
    if (grow > 0) {
        DemoView sticker = named(kit.text(QStringLiteral("⛄"), kit.style(44, Qt::white, 1.15)), QStringLiteral("snowman"));
        sticker.items.front().value = grow;
        const QSizeF size = sticker.size;
        // The place comes from the unscaled size, so the sticker keeps its margins of 14 and 26 as
        // a layout box while only its scale wobbles.
        kit.place(sticker, {.scale = grow}, size)
            .appendTo(card, {kCardWidth - 14 - size.width(), kCardHeight - 26 - size.height()});
    }
    return card;
}

// A highlight of 0 gives the dark fill and 1 the full accent. toolColumn passes half of a pulse,
// so a tapped tool is only tinted.
DemoView toolButton(const DemoKit &kit, const VelminaIcon &glyph, const QString &label, double highlight, double width)
{
    const QColor fill = lerpColor(QColor(0xFF20272F), kit.colors().accent, highlight);
    const DemoView content = kit.row({kit.icon(glyph, 16, Qt::white), gap(8, 1), kit.text(label, kit.style(12.5, Qt::white))});
    // The 18 added to the height is the offset of 9 above the content and the same below it.
    DemoView button = kit.panel(content, {width, content.size.height() + 18}, fill, 14, QStringLiteral("story-tool"),
                                QPointF(10, 9));
    // The label and highlight go onto the panel's first item, where the button's state can be read
    // without its glyph and text.
    button.items.front().text = label;
    button.items.front().value = highlight;
    return button;
}

DemoView toolColumn(const DemoKit &kit)
{
    // What remains between the column's left edge at 206 and a right margin of 10, which is 124.
    // storyCreationScene places the column with the same two numbers, so they change together.
    constexpr double width = 340 - 206 - 10;
    // The pulses at 2.1, 4.0 and 5.9 are the finger's three taps in storyCreationScene. The third
    // tool isn't tapped and keeps a highlight of 0.
    return kit.column({toolButton(kit, story_glyphs::text(), sceneText("Текст"), 0.5 * kit.pulse(2.1), width), gap(1, 9),
                       toolButton(kit, story_glyphs::smiley(), sceneText("Эмодзи"), 0.5 * kit.pulse(4.0), width), gap(1, 9),
                       toolButton(kit, glyphs::people(), sceneText("Аудитория"), 0, width), gap(1, 22),
                       kit.primaryButton(sceneText("Опубликовать"), kit.pulse(5.9), {}, width)});
}

// The new story's ring beside the words that it went out.
DemoView publishedRow(const DemoKit &kit)
{
    // The inset leaves 3 clear between the ring's stroke and the picture, whose circle is 56 - 2 *
    // 5.4 = 45.2 across.
    constexpr double ring = 56, edge = 2.4, inset = edge + 3;
    DemoItem face = painted(QRectF(0, 0, ring, ring), QStringLiteral("story-ring"),
                            [accent = kit.colors().accent](QPainter &p, const QRectF &r) {
                                p.setRenderHint(QPainter::Antialiasing);
                                p.setPen(QPen(accent, edge));
                                p.setBrush(Qt::NoBrush);
                                // Moving in by half the pen's width keeps the whole stroke inside
                                // the item's rectangle.
                                p.drawEllipse(r.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2));
                                const QRectF picture = r.adjusted(inset, inset, -inset, -inset);
                                QPainterPath circle;
                                circle.addEllipse(picture);
                                // Intersecting narrows a clip the painter may already have.
                                // Replacing it would let the picture draw outside an outer clip.
                                p.setClipPath(circle, Qt::IntersectClip);
                                paintDemoLandscape(p, picture);
                            });
    DemoView out = kit.row({DemoView{{ring, ring}, {face}}, gap(14, 1),
                            kit.text(sceneText("История опубликована"), kit.style(15, Qt::white, 1.3, 600))});
    out.items.front().role = QStringLiteral("published-row");
    out.items.front().text = sceneText("История опубликована");
    return out;
}

// ---- Watching stories --------------------------------------------------

DemoView snowScene(QSizeF size)
{
    DemoItem item = painted(QRectF(QPointF(), size), QStringLiteral("snow-scene"),
                            [](QPainter &p, const QRectF &r) { paintDemoSnow(p, r); });
    return {size, {item}};
}

// Dark at both ends and clear from 30% to 65% of the height, so the white author row and caption
// stay readable on a bright picture while its middle is left alone.
DemoView storyShade()
{
    DemoItem item = painted(QRectF(QPointF(), kDemoStage), QStringLiteral("story-shade"), [](QPainter &p, const QRectF &r) {
        QLinearGradient shade(r.topLeft(), r.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 0x77));
        shade.setColorAt(0.3, Qt::transparent);
        shade.setColorAt(0.65, Qt::transparent);
        shade.setColorAt(1, QColor(0, 0, 0, 0x66));
        p.fillRect(r, shade);
    });
    return {kDemoStage, {item}};
}

// The viewer's progress row at the scene's sizes, and one reading of each
// segment's share for whoever reads the frame.
DemoView segments(const std::vector<double> &shares)
{
    // The stage less a margin of 10 on each side, as storyViewingScene places it.
    constexpr double width = 340 - 20;
    const StorySegmentsLook look{.height = 3, .margin = 2, .radius = 2, .track = QColor(255, 255, 255, 97)};
    // The shares come straight from the clock and can run past 1: the second story's does so after
    // t = 8.6. A story not yet begun is held at 0.001, so that is the value to expect for it, not
    // 0.
    std::vector<double> clamped;
    for (const double share : shares)
        clamped.push_back(std::clamp(share, 0.001, 1.0));
    DemoView out{{width, look.height}, {}};
    // This one item paints the whole row. The painter keeps its own copies of the shares and the
    // look, as it runs after this function has returned.
    out.items.push_back(painted(QRectF(0, 0, width, look.height), QStringLiteral("story-segments"),
                                [clamped, look](QPainter &p, const QRectF &r) { paintStorySegments(p, r, clamped, look); }));
    // These items have no painter and only carry a place and a value. The width is divided by 3,
    // so `shares` must hold three entries; the second segment starts at about 106.7 of 320.
    for (size_t i = 0; i < clamped.size(); ++i) {
        DemoItem segment;
        segment.rect = QRectF(double(i) * width / 3, 0, width / 3, look.height);
        segment.role = QStringLiteral("story-segment");
        segment.value = clamped[i];
        out.items.push_back(segment);
    }
    return out;
}

DemoView authorRow(const DemoKit &kit)
{
    const QString name = sceneText("Анна");
    DemoView out = kit.row({kit.avatar(name, 16), gap(9, 1), kit.text(name, kit.style(14, Qt::white, 1.3, 600)), gap(7, 1),
                            kit.text(sceneText("2 ч"), kit.style(12, faded(Qt::white, 0.7)))});
    // An item without a painter that spans the finished row and carries the name. It needs the
    // row's final size, so it is made after the row, and it is prepended so that it leads the
    // list.
    DemoItem marker;
    marker.rect = QRectF(QPointF(), out.size);
    marker.role = QStringLiteral("story-author");
    marker.text = name;
    out.items.prepend(marker);
    return out;
}

DemoView storyCaption(const DemoKit &kit, const QString &caption)
{
    constexpr double width = 340 - 40, size = 15, pitch = size * 1.35;
    const QFont font = kit.fontFor(kit.style(size));
    // The lines are laid out here for the height and again when painting. Both use the same text,
    // font, width and pitch; if these differed, the lines could break elsewhere and no longer fit
    // the height.
    const double height = StoryCaptionLines(caption, font, width, pitch).height();
    DemoItem item = painted(QRectF(0, 0, width, height), QStringLiteral("story-caption"),
                            [caption, font, width, pitch](QPainter &p, const QRectF &r) {
                                const StoryCaptionLines lines(caption, font, width, pitch);
                                p.setRenderHint(QPainter::TextAntialiasing);
                                // The shadow spread round the text, then the text.
                                p.setPen(QColor(0, 0, 0, 0x99 * 3 / 10));
                                // Each copy has an alpha of 153 * 3 / 10 = 45, about 18%. Where
                                // all four overlap they add up to about 54%, so the shadow is
                                // densest close to the letters. The spreads are those of
                                // shadowedText.
                                for (const QPointF spread : {QPointF(-2, 1), QPointF(2, 1), QPointF(0, -1), QPointF(0, 3)})
                                    lines.draw(p, r.topLeft() + spread);
                                p.setPen(Qt::white);
                                lines.draw(p, r.topLeft());
                            });
    item.text = caption;
    return {{width, height}, {item}};
}

} // namespace

// After the tap on the last button at 5.9, one phase shrinks the card into a corner and fades the
// tools, and the published row comes in over the end of it.
DemoFrame storyCreationScene(const DemoKit &kit)
{
    const double e = kit.phase(6.2, 6.8);
    DemoView stage = kit.box(kDemoStage, QColor(0xFF0E1216), 0, QStringLiteral("background"));
    // Scaling from the top left keeps that corner where left and top put it. At e = 1 the card is
    // at (26, 18) with a scale of 0.22, about 39 by 55. Another origin would make it drift as it
    // shrinks.
    kit.place(storyCard(kit), {.left = 20 + 6 * e, .top = 14 + 4 * e, .scale = 1 - 0.78 * e,
                               .origin = Qt::AlignLeft | Qt::AlignTop})
        .appendTo(stage);
    kit.place(toolColumn(kit), {.left = 206, .top = 48, .right = 10, .opacity = 1 - e}).appendTo(stage);
    // It starts to show at 6.6, before the tools are quite gone at 6.8, so the stage is never left
    // without either.
    kit.place(publishedRow(kit), {.left = 60, .top = 118, .opacity = kit.phase(6.6, 7.0)}).appendTo(stage);
    kit.finger({{1.0, 180, 270}, {1.8, 270, 68}, {2.4, 270, 68}, {3.6, 270, 114}, {4.2, 270, 114}, {5.2, 270, 224},
                {6.1, 270, 224}, {6.5, 200, 260}},
               {}, {2.1, 4.0, 5.9})
        .appendTo(stage);
    return stage;
}

DemoFrame storyViewingScene(const DemoKit &kit)
{
    const double t = kit.t();
    // The finger lifts at 4.3, just before the hold ends, so the row and the author come back as
    // an answer to the release.
    const bool held = 2.2 < t && t < 4.4;
    const bool second = t > 5.6;
    const double elapsed = t < 2.2 ? t : (held ? 2.2 : t - 2.2);
    // A story lasts 3.6, and after the release the time of the hold is left out: at t = 5.0 the
    // story has run 2.8 and its share is 0.78. By 5.6 it has reached only 0.94, so the first
    // segment jumps to full when the second story begins, as a skip does.
    const double first = elapsed / 3.6;
    const double next = (t - 5.6) / 3;
    const double progress = second ? next : first;

    DemoView stage = kit.box(kDemoStage, Qt::black, 0, QStringLiteral("background"));
    const DemoView picture = second ? snowScene(kDemoStage) : kit.photo(300, 340, 0);
    // A slow zoom from 1.02 to 1.04. It starts above 1 so the picture has some spare at the edges,
    // and the clamp stops it when the story's share runs past 1.
    kit.place(picture, {.left = 0, .top = 0, .scale = 1.02 + 0.02 * std::clamp(progress, 0.0, 1.0)}).appendTo(stage);
    storyShade().appendTo(stage);
    // Holding hides the progress row and the author, while the caption and the shade stay.
    if (!held) {
        kit.place(segments({second ? 1.0 : first, second ? next : 0.0, 0.0}), {.left = 10, .top = 10, .right = 10})
            .appendTo(stage);
        kit.place(authorRow(kit), {.left = 14, .top = 24}).appendTo(stage);
    }
    const QString caption = second ? sceneText("А вечером ещё и каток")
                                   : sceneText("Выехали рано утром, дорога была пустая, и солнце вставало прямо над горами");
    kit.place(storyCaption(kit, caption), {.left = 20, .right = 20, .bottom = 54}).appendTo(stage);
    // Appends straight to the stage, so it must be called after the picture and shade and before
    // the finger. Outside its window a chip is still added, at zero opacity.
    const auto chipAt = [&](const QString &label, const VelminaIcon &glyph, double shown) {
        kit.place(kit.centerRow(kit.chip(label, {}, glyph)), {.left = 0, .bottom = 14, .opacity = shown}).appendTo(stage);
    };
    // The window lies inside the hold, so the chip has gone before playing resumes.
    chipAt(sceneText("Пауза, пока держите"), story_glyphs::pause(), kit.window(2.3, 4.2));
    chipAt(sceneText("Дальше"), story_glyphs::chevron(), kit.window(5.3, 6.2));
    // The second argument is the press held from 2.2 to 4.3, the third the single tap at 5.55,
    // right before the story changes at 5.6.
    kit.finger({{1.2, 250, 250}, {2.0, 170, 150}, {4.5, 170, 150}, {5.2, 310, 150}, {5.9, 310, 150}, {6.4, 260, 230}},
               {{2.2, 4.3}}, {5.55})
        .appendTo(stage);
    return stage;
}

DemoFrame accountNotificationsScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    // The way in times the way out. The first curve overshoots, so c can pass 1: at 1.1 the
    // banner's shift is -70 * (1 - 1.1) = 7 below its place, and at 0 it is 70 above.
    const double c = kit.phase(3.6, 4.1, DemoCurve::easeOutBack) * (1 - kit.phase(6.2, 6.6));
    // Only the second toggle moves, from on to off between 2.0 and 2.3, right after the tap at
    // 1.95. The banner follows from 3.6 with a general line in place of the message.
    const DemoView card = kit.settingsCard({
        kit.settingsRow(glyphs::bell(), sceneText("Все уведомления"), {.trailing = kit.toggle(1)}),
        kit.settingsRow(glyphs::eye(), sceneText("Предпросмотр сообщений"), {.trailing = kit.toggle(1 - kit.phase(2.0, 2.3))}),
        kit.settingsRow(story_glyphs::speaker(), sceneText("Звук"), {.trailing = kit.toggle(1)}),
        kit.settingsRow(story_glyphs::handset(), sceneText("Вибрация"), {.trailing = kit.toggle(1)}),
    });

    // Stays an empty view while c is 0 and is passed to kit.screen all the same.
    DemoView banner;
    if (c > 0) {
        constexpr double width = 340 - 24, padding = 13;
        const QString sender = sceneText("Анна");
        const DemoView at = kit.text(sceneText("сейчас"), kit.style(11, colors.textSec));
        // What the texts may take beside the paddings, the avatar of 36, its gap of 11, a space of
        // 8 and the time: 235 less the time's width. The time is measured first, so a longer word
        // for it shortens the lines instead of running into them.
        const double room = width - 2 * padding - 36 - 11 - 8 - at.size.width();
        const DemoView texts = kit.column({kit.line(sender, kit.style(14, {}, 1.3, 600), room),
                                           kit.line(sceneText("Новое сообщение"), kit.style(13, colors.textSec), room)});
        // Never lower than the avatar, so the banner is at least 36 + 26 = 62 high.
        const double height = std::max(36.0, texts.size.height()) + 2 * padding;
        DemoView face{{width, height}, {}};
        // Added before the body, which has to cover the middle of it.
        face.items.push_back(shadow(QRectF(0, 0, width, height), 20, QColor(0, 0, 0, 0x44), {0, 6}, 20));
        DemoView body = kit.box({width, height}, colors.raised(), 20, QStringLiteral("banner"));
        body.items.front().text = sender;
        body.items.front().value = c;
        body.appendTo(face);
        kit.row({kit.avatar(sender, 18), gap(11, 1), texts}).appendTo(face, {padding, padding});
        // Set from the right edge by its own width, so it stays aligned there whatever the word's
        // length.
        at.appendTo(face, {width - padding - at.size.width(), padding});
        // The overshoot carries it below its place; its opacity stops at 1.
        banner = kit.place(face, {.left = 12, .top = 12, .opacity = std::clamp(c, 0.0, 1.0), .shift = {0, -70 * (1 - c)}});
    }
    const DemoView finger = kit.finger({{0.6, 200, 270}, {1.5, 290, 124}, {2.3, 290, 124}, {2.8, 240, 270}}, {}, {1.95});
    return kit.screen(sceneText("Уведомления"), {kit.place(card, {.left = 14, .top = 62}), finger}, true, banner);
}

} // namespace velmina
