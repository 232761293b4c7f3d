// The theme and accent changed, the media cache cleared and auto-download
// held to Wi-Fi, who may add the person to groups, a PIN set with
// two-factor protection and a strange device's session, and the assistant
// asked to shorten a text.

#include "ui/learning/scenes/learning_scene_builders.h"

#include "l10n/tr.h"
#include "l10n/tr_at.h"
#include "theme/color_utils.h"
#include "ui/learning/scenes/scene_support.h"
#include "ui/widgets/keypad_button.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace velmina {

using namespace learning_scenes;

namespace {

using demo_parts::painted;

// Texts whose shared English row reads otherwise elsewhere in the app.
QString sceneTextAt(const char *text) { return l10n::trAt(QString::fromUtf8(text), "learning scene"); }

namespace settings_glyphs {
VelminaIcon light() { return glyphs::eye(); }
VelminaIcon dark() { return glyphs::crossedEye(); }
VelminaIcon device() { return hugeIcon(0xF1C1); }
VelminaIcon handset() { return iconly(0xE91B); }
VelminaIcon download() { return hugeIcon(0xF8A2); }
VelminaIcon tune() { return hugeIcon(0xF5F8); }
VelminaIcon call() { return hugeIcon(0xF7A2); }
VelminaIcon block() { return hugeIcon(0xF7AE); }
VelminaIcon signOut() { return iconly(0xE93B); }
} // namespace settings_glyphs

// ---- Appearance --------------------------------------------------------

// The scene's own light and dark looks, since it shows the theme changing.
struct Look {
    QColor background, surface, text, accent, outgoing;
    // The two states below are steps, not blends: themeTiles and swatches read them to mark
    // exactly one choice, while the colours above pass gradually from one look to the other.
    bool dark;
    int swatch;
};

// Works out the whole look from the clock alone, with nothing kept between frames, so any moment
// can be drawn by itself. `d` goes to dark and back to light, `f` changes the accent once and
// stays, so the scene ends light with the second accent.
Look lookAt(const DemoKit &kit)
{
    const double d = kit.phase(2.0, 2.6) * (1 - kit.phase(6.6, 7.2));
    const double f = kit.phase(4.0, 4.5);
    Look look;
    // QColor ignores the alpha of a plain QRgb value and makes the colour opaque, so these stay
    // solid through the whole blend.
    look.background = lerpColor(QColor(0xFFF7F9FC), QColor(0xFF15191E), d);
    look.surface = lerpColor(Qt::white, QColor(0xFF20262D), d);
    look.text = lerpColor(QColor(0xFF16212E), QColor(0xFFEFF3F7), d);
    look.accent = lerpColor(QColor(0xFF365F83), QColor(0xFF7A4FBF), f);
    // The bubble's mix jumps where the tile changes; the rest blends.
    look.dark = d > 0.5;
    // Mixed from the accent and surface of this very moment, so it has to come after both are set.
    // It goes 0.45 of the way to the surface in dark and 0.72 in light, which leaves more accent
    // in the dark bubble.
    look.outgoing = lerpColor(look.accent, look.surface, look.dark ? 0.45 : 0.72);
    // Index 1 is the second colour of the list in swatches, and the accent above blends to that
    // same value. The ring moves when f passes one half.
    look.swatch = f > 0.5 ? 1 : 0;
    return look;
}

// The fill is sized from the measured label: 24 wider and 16 higher, twice the offset of (12, 8),
// which leaves equal margins. The colours come from the caller; `out` is recorded in the value and
// doesn't affect the drawing.
DemoView previewBubble(const DemoKit &kit, const QString &value, QColor fill, QColor ink, bool out)
{
    const DemoView label = kit.text(value, kit.style(13.5, ink));
    DemoView bubble = kit.panel(label, {label.size.width() + 24, label.size.height() + 16}, fill, 16,
                                QStringLiteral("bubble"), QPointF(12, 8));
    bubble.items.front().text = value;
    bubble.items.front().value = out ? 1 : 0;
    return bubble;
}

// A small chat in the look's own colours, so the effect of a tap shows at once. The height is
// summed from the measured bubbles, with 14 around them and 8 between; the outgoing one is set
// from the right edge by its width.
DemoView previewCard(const DemoKit &kit, const Look &look)
{
    constexpr double width = 340 - 32, padding = 14;
    const DemoView in = previewBubble(kit, sceneText("Как тебе новый цвет?"), look.background, look.text, false);
    const DemoView out = previewBubble(kit, sceneText("Очень уютно"), look.outgoing, look.text, true);
    const double height = 2 * padding + in.size.height() + 8 + out.size.height();
    DemoView card = kit.box({width, height}, look.surface, 20, QStringLiteral("preview-card"));
    in.appendTo(card, {padding, padding});
    out.appendTo(card, {width - padding - out.size.width(), padding + in.size.height() + 8});
    return card;
}

DemoView themeTile(const DemoKit &kit, const Look &look, const VelminaIcon &glyph, const QString &label, bool selected,
                   double width)
{
    constexpr double edge = 2;
    const DemoView content = kit.column({kit.icon(glyph, 18, look.accent), gap(1, 4), kit.text(label, kit.style(11, look.text))},
                                        0, true);
    // The edge is counted in whether or not the tile is selected, so marking a tile doesn't change
    // its size or move its content.
    const double height = content.size.height() + 2 * (10 + edge);
    DemoItem face = painted(QRectF(0, 0, width, height), QStringLiteral("theme-tile"),
                            [fill = look.surface, border = selected ? look.accent : QColor(Qt::transparent)](
                                QPainter &p, const QRectF &r) {
                                p.setRenderHint(QPainter::Antialiasing);
                                p.setBrush(fill);
                                // A transparent border stands for no selection and turns the pen
                                // off.
                                p.setPen(border.alpha() > 0 ? QPen(border, edge) : QPen(Qt::NoPen));
                                // The line runs 1 inside the box, half the edge of 2, so the
                                // corner radius is reduced by the same 1: 15 along the line gives
                                // 16 at its outer side.
                                p.drawRoundedRect(r.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2), 16 - edge / 2,
                                                  16 - edge / 2);
                            });
    face.text = label;
    face.value = selected ? 1 : 0;
    DemoView tile{{width, height}, {face}};
    content.appendTo(tile, {(width - content.size.width()) / 2, 10 + edge});
    return tile;
}

// The marked tile follows look.dark, so it jumps together with the bubble's mix; the third tile is
// given false and stays unmarked.
DemoView themeTiles(const DemoKit &kit, const Look &look)
{
    // Three tiles with gaps of 4, 8, 8 and 4 fill 316: (316 / 3 - 8) * 3 + 24 = 316. Placed 12
    // from the left, the middle tile has its centre at x = 170, where the finger taps at 1.95.
    constexpr double width = (340 - 24) / 3.0 - 8;
    return kit.row({gap(4, 1), themeTile(kit, look, settings_glyphs::light(), sceneText("Светлая"), !look.dark, width),
                    gap(8, 1), themeTile(kit, look, settings_glyphs::dark(), sceneText("Тёмная"), look.dark, width),
                    gap(8, 1), themeTile(kit, look, settings_glyphs::device(), sceneText("Как в системе"), false, width),
                    gap(4, 1)});
}

DemoView swatches(const DemoKit &kit, const Look &look)
{
    // The first two are the ends of the accent blend in lookAt; change them there too, or the
    // marked swatch won't match the accent shown.
    constexpr std::array<QRgb, 4> colors{0xFF365F83, 0xFF7A4FBF, 0xFF2E8B6A, 0xFFC0563F};
    QList<DemoView> row;
    for (int i = 0; i < int(colors.size()); ++i) {
        const bool selected = i == look.swatch;
        // The ring takes the look's text colour, which contrasts with the background in light and
        // in dark. The circle is inset by 1.2 in both states, so a swatch keeps its size when it
        // is marked.
        DemoItem circle = painted(QRectF(0, 0, 36, 36), QStringLiteral("swatch"),
                                  [fill = QColor(colors[i]), ring = selected ? look.text : QColor(Qt::transparent)](
                                      QPainter &p, const QRectF &r) {
                                      p.setRenderHint(QPainter::Antialiasing);
                                      p.setBrush(fill);
                                      p.setPen(ring.alpha() > 0 ? QPen(ring, 2.4) : QPen(Qt::NoPen));
                                      p.drawEllipse(r.adjusted(1.2, 1.2, -1.2, -1.2));
                                  });
        circle.value = selected ? 1 : 0;
        // With a gap of 8 on both sides a swatch takes 52, and four take 208. Centred on 340 the
        // second one has its middle at x = 144, the point the finger taps at 3.95.
        row << gap(8, 1) << DemoView{{36, 36}, {circle}} << gap(8, 1);
    }
    return kit.row(row);
}

// ---- Storage -----------------------------------------------------------

DemoView storageRing(const DemoKit &kit, double value, double number)
{
    constexpr double side = 70, stroke = 8;
    DemoItem ring = painted(QRectF(0, 0, side, side), QStringLiteral("storage-ring"),
                            [value, track = kit.divider(), accent = kit.colors().accent](QPainter &p, const QRectF &r) {
                                p.setRenderHint(QPainter::Antialiasing);
                                // Half the stroke of 8 is taken off all round, so the thick line
                                // stays inside the 70 box.
                                const QRectF arc = r.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
                                p.setBrush(Qt::NoBrush);
                                p.setPen(QPen(track, stroke));
                                p.drawEllipse(arc);
                                p.setPen(QPen(accent, stroke, Qt::SolidLine, Qt::RoundCap));
                                // Drawn over the full track, from the top clockwise: a value of
                                // 0.72 spans 4147 sixteenths of a degree, about 259 degrees.
                                p.drawArc(arc, 90 * 16, -int(std::lround(360 * 16 * value)));
                            });
    ring.value = value;
    DemoView out{{side, side}, {ring}};
    // One digit after the point at every moment, whatever the language.
    const QString amount = l10n::trFormat(QStringLiteral("{0}\nГБ"), {QString::number(number, 'f', 1)});
    QList<DemoView> lines;
    // The amount is translated as one template and then split, so the number of lines follows the
    // translation, and the lines are centred as a column.
    for (const QString &line : amount.split(QLatin1Char('\n')))
        lines << kit.text(line, kit.style(12.5, {}, 1.1, 700));
    // The label also carries the unsplit amount as its text, so it can be read as one string.
    DemoView label = named(kit.column(lines, 0, true), QStringLiteral("storage-amount"), amount);
    label.appendTo(out, {(side - label.size.width()) / 2, (side - label.size.height()) / 2});
    return out;
}

DemoView storageCard(const DemoKit &kit, double b)
{
    constexpr double width = 340 - 28, padding = 16;
    const DemoView column = kit.column({kit.text(sceneText("Фото, видео и файлы"), kit.style(13.5, {}, 1.3, 600)), gap(1, 8),
                                        kit.primaryButton(sceneText("Очистить"), kit.pulse(2.4), {}, 130)});
    // Share and amount shrink together: 0.72 to 0.12 and 1.8 to 0.3. Their ratio stays at 0.4 all
    // the way (0.42 and 1.05 at b = 0.5), so the ring and the number don't contradict each other;
    // keep that if you change either range.
    const DemoView content = kit.row({storageRing(kit, 0.72 - 0.6 * b, 1.8 - 1.5 * b), gap(18, 1), column});
    return kit.panel(content, {width, content.size.height() + 2 * padding}, kit.colors().surface, 18,
                     QStringLiteral("storage-card"), QPointF(padding, padding));
}

// ---- Privacy -----------------------------------------------------------

DemoView choiceRow(const DemoKit &kit, const QString &label, bool marked)
{
    constexpr double width = 340 - 28, radio = 22;
    const DemoView text = kit.text(label, kit.style(14.5));
    DemoView row{{width, radio + 18}, {}};
    text.appendTo(row, {6, (row.size.height() - text.size.height()) / 2});
    // One circle drawn with two pen widths makes both states. The 6.5 leaves a hole of 22 - 13 =
    // 9, which reads as marked, and the 1.8 a thin ring.
    const double edge = marked ? 6.5 : 1.8;
    DemoItem circle = painted(QRectF(0, 0, radio, radio), QStringLiteral("radio"),
                              [edge, color = marked ? kit.colors().accent : kit.divider()](QPainter &p, const QRectF &r) {
                                  p.setRenderHint(QPainter::Antialiasing);
                                  p.setBrush(Qt::NoBrush);
                                  p.setPen(QPen(color, edge));
                                  // The inset follows the pen's width, so the outer diameter stays
                                  // 22 in both states and the button doesn't seem to grow when it
                                  // is marked.
                                  p.drawEllipse(r.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2));
                              });
    circle.text = label;
    circle.value = marked ? 1 : 0;
    // The row is 18 higher than the button, so a top of 9 centres it.
    DemoView{{radio, radio}, {circle}}.appendTo(row, {width - 6 - radio, 9});
    return row;
}

// ---- Security ----------------------------------------------------------

DemoView pinDot(const DemoKit &kit, double fill, bool filled)
{
    const QColor accent = kit.colors().accent;
    // `fill` fades the inside in and blends the edge from the divider colour to the accent, so an
    // empty dot is a pale ring.
    DemoItem dot = painted(QRectF(0, 0, 14, 14), QStringLiteral("pin-dot"),
                           [inside = faded(accent, fill), edge = lerpColor(kit.divider(), accent, fill)](QPainter &p,
                                                                                                          const QRectF &r) {
                               p.setRenderHint(QPainter::Antialiasing);
                               p.setBrush(inside);
                               p.setPen(QPen(edge, 2));
                               p.drawEllipse(r.adjusted(1, 1, -1, -1));
                           });
    dot.value = fill;
    // The step and the blend are recorded apart: a dot just entered already reads as filled while
    // its value is still close to 0.
    dot.text = filled ? QStringLiteral("filled") : QString();
    return {{14, 14}, {dot}};
}

DemoView keypadKey(const DemoKit &kit, int digit)
{
    const QString label = QString::number(digit);
    // Colours, label and font are worked out now and copied into the callback, so painting later
    // doesn't need the kit.
    DemoItem key = painted(QRectF(0, 0, 42, 34), QStringLiteral("key"),
                           [label, fill = kit.colors().surface, ink = kit.colors().textMain,
                            font = kit.fontFor(kit.style(17))](QPainter &p, const QRectF &r) {
                               paintKeypadFace(p, r, label, std::nullopt, fill, ink, font);
                           });
    key.text = label;
    return {{42, 34}, {key}};
}

DemoView pinPanel(const DemoKit &kit)
{
    const double t = kit.t();
    const VelminaColors &colors = kit.colors();
    // A dot's moment lands on a half exactly: the hair keeps it from
    // rounding down.
    const int filled = int(std::round(4 * kit.phase(0.8, 2.8, DemoCurve::linear) + 1e-9));
    QList<DemoView> dots;
    for (int i = 0; i < 4; ++i) {
        // The moment at which `filled` reaches this dot: four dots over two seconds, rounded at
        // the half, gives 1.05, 1.55, 2.05 and 2.55. The start and the step repeat the phase
        // above, so change them together.
        const double at = 0.8 + (i + 0.5) * 0.5;
        // A dot fills within 0.12 of its moment: the first one is half full at 1.11. The clamp
        // holds it at 1 afterwards.
        const double fill = i < filled ? std::clamp((t - at) / 0.12, 0.0, 1.0) : 0.0;
        dots << gap(9, 1) << pinDot(kit, fill, i < filled) << gap(9, 1);
    }
    // Room for three rows of 34 with 6 between them. The columns are 42 wide with 18 between,
    // which makes 162, and the start at 24 leaves the same 24 on the right of the 210.
    DemoView keys{{210, 3 * 34 + 2 * 6}, {}};
    for (int i = 0; i < 9; ++i)
        keypadKey(kit, i + 1).appendTo(keys, {24 + (i % 3) * (42 + 18.0), (i / 3) * (34 + 6.0)});
    DemoTextStyle title = kit.style(15);
    title.display = true;
    return kit.column({kit.icon(glyphs::lock(), 24, colors.accent), gap(1, 8), kit.text(sceneText("Придумайте PIN-код"), title),
                       gap(1, 12), kit.row(dots), gap(1, 12), keys},
                      0, true);
}

// `w` is how far the two-factor switch has moved. The toggle follows it smoothly, while the line
// under the title changes once it is past the middle. The last row lights with the pulse at 6.8,
// which is the final tap in securityScene.
DemoView securityCard(const DemoKit &kit, double w)
{
    const VelminaColors &colors = kit.colors();
    return kit.settingsCard({
        kit.settingsRow(glyphs::lock(), sceneTextAt("PIN-код"),
                        {.sub = sceneText("Включён"), .trailing = kit.icon(glyphs::check(), 17, colors.success())}),
        kit.settingsRow(glyphs::shield(), sceneText("Двухфакторная защита"),
                        {.sub = w > 0.5 ? sceneText("Включена") : sceneText("Выключена"), .trailing = kit.toggle(w)}),
        kit.settingsRow(settings_glyphs::handset(), sceneText("Этот телефон"),
                        {.sub = sceneText("Сейчас в сети"), .trailing = DemoView{}}),
        kit.settingsRow(settings_glyphs::device(), sceneText("Неизвестное устройство"),
                        {.active = kit.pulse(6.8), .sub = sceneText("Завершить сеанс"),
                         .trailing = kit.icon(settings_glyphs::signOut(), 16, colors.danger())}),
    });
}

// ---- The assistant ---------------------------------------------------

DemoView typingIndicator(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    QList<DemoView> dots;
    for (int i = 0; i < 3; ++i) {
        // The sine is brought from -1..1 to 0..1 and then to 0.35..1, so a dot dims but doesn't
        // vanish. Taking away `i` makes each dot lag the one before by a seventh of a second,
        // which reads as a wave running to the right.
        const double alpha = 0.35 + 0.65 * (0.5 + 0.5 * std::sin(7 * kit.t() - i));
        DemoView dot = kit.box({7, 7}, faded(colors.accent, alpha), 3.5, QStringLiteral("typing-dot"));
        dot.items.front().value = alpha;
        dots << gap(2.5, 1) << dot << gap(2.5, 1);
    }
    const DemoView row = kit.row(dots);
    return kit.panel(row, {row.size.width() + 28, row.size.height() + 24}, colors.msgIn, 18,
                     QStringLiteral("typing-indicator"));
}

} // namespace

// Builds its own stage instead of going through kit.screen, because the background has to change
// with the scene's look and not with the app's theme.
DemoFrame appearanceScene(const DemoKit &kit)
{
    // One look serves the whole frame, so background, card, tiles and swatches are at the same
    // point of the blend.
    const Look look = lookAt(kit);
    DemoView stage = kit.box(kDemoStage, look.background, 0, QStringLiteral("background"));
    DemoTextStyle title = kit.style(16, look.text);
    title.display = true;
    kit.place(kit.text(sceneText("Оформление"), title), {.left = 18, .top = 16}).appendTo(stage);
    kit.place(previewCard(kit, look), {.left = 16, .top = 50}).appendTo(stage);
    kit.place(themeTiles(kit, look), {.left = 12, .top = 160}).appendTo(stage);
    kit.place(kit.centerRow(swatches(kit, look)), {.left = 0, .top = 240}).appendTo(stage);
    // The taps come just before the changes in lookAt: 1.95 before 2.0, 3.95 before 4.0 and 6.5
    // before 6.6. Their places are the dark tile, the second swatch and the light tile.
    kit.finger({{0.8, 280, 280}, {1.6, 170, 190}, {2.3, 170, 190}, {3.4, 144, 258}, {4.2, 144, 258}, {6.0, 62, 190},
                {6.8, 62, 190}, {7.2, 200, 280}},
               {}, {1.95, 3.95, 6.5})
        .appendTo(stage);
    return stage;
}

// Two separate steps: the tap at 2.4 empties the cache from 2.6 to 3.6, and the tap at 4.9 changes
// the download rule.
DemoFrame storageScene(const DemoKit &kit)
{
    const double b = kit.phase(2.6, 3.6);
    const double c = kit.phase(5.0, 5.3);
    // `c` serves as a switch here: the text changes when it passes one half, shortly after the
    // tap, and nothing slides with it.
    const DemoView downloads = kit.settingsCard({
        kit.settingsRow(settings_glyphs::download(), sceneText("Автозагрузка"),
                        {.active = kit.pulse(4.9), .sub = c > 0.5 ? sceneText("Только Wi‑Fi") : sceneText("Wi‑Fi и мобильная сеть")}),
        kit.settingsRow(settings_glyphs::tune(), sceneText("Исключения"), {.sub = sceneText("Свои правила для чатов")}),
    });
    const DemoView finger = kit.finger({{0.8, 280, 270}, {1.9, 200, 122}, {2.7, 200, 122}, {4.2, 150, 206}, {5.2, 150, 206},
                                        {5.7, 260, 280}},
                                       {}, {2.4, 4.9});
    return kit.screen(sceneText("Память и кэш"),
                      {kit.place(storageCard(kit, b), {.left = 14, .top = 62}), kit.place(downloads, {.left = 14, .top = 180}),
                       finger});
}

DemoFrame privacyScene(const DemoKit &kit)
{
    const double t = kit.t();
    // The sheet rises from 1.8 and starts to sink at 4.2, so the new choice, taken just after 4.0,
    // is seen on the open sheet before it closes.
    const double q = kit.phase(1.8, 2.3) * (1 - kit.phase(4.2, 4.6));
    // The choice is taken just after 4.0; at 4.0 itself the old one stands.
    const bool nobody = t > 4.0;
    const QString contacts = sceneText("Контакты");
    // The groups row is lit twice: by the tap at 1.7 that opens the sheet, and from 4.3 to 5.0 to
    // point at the changed value as the sheet leaves. Taking the larger of the two lets them share
    // one highlight.
    const DemoView card = kit.settingsCard({
        kit.settingsRow(glyphs::eye(), sceneText("Кто видит «в сети»"), {.sub = contacts}),
        kit.settingsRow(glyphs::people(), sceneTextAt("Добавление в группы"),
                        {.active = std::max(kit.pulse(1.7), kit.window(4.3, 5.0)),
                         .sub = nobody ? sceneText("Никто") : sceneText("Все")}),
        kit.settingsRow(settings_glyphs::call(), sceneText("Кто может звонить"), {.sub = contacts}),
        kit.settingsRow(settings_glyphs::block(), sceneText("Чёрный список"), {.sub = sceneText("2 человека")}),
    });
    DemoView over;
    if (q > 0) {
        // The scrim goes in before the sheet, so it darkens the screen and not the sheet itself.
        // With q at 0 both are left out and `over` stays empty.
        kit.scrim(q).appendTo(over);
        // The marks come from the same `nobody` as the text of the row behind, so sheet and card
        // change in one frame, and one row is marked at any time.
        kit.sheet(kit.column({choiceRow(kit, sceneText("Все"), !nobody), choiceRow(kit, contacts, false),
                              choiceRow(kit, sceneText("Никто"), nobody)}),
                  q, 158)
            .appendTo(over);
    }
    const DemoView finger = kit.finger({{0.6, 280, 280}, {1.4, 140, 130}, {2.0, 140, 130}, {3.2, 250, 270}, {4.2, 250, 270},
                                        {4.7, 280, 200}},
                                       {}, {1.7, 3.9});
    return kit.screen(sceneText("Приватность"), {kit.place(card, {.left = 14, .top = 62}), finger}, true, over);
}

// The last dot is full by 2.67, well before the panel starts to give way at 3.2. The panel shrinks
// to 0.94 as it fades, while the card rises by 18 into its place, both driven by `d`.
DemoFrame securityScene(const DemoKit &kit)
{
    const double d = kit.phase(3.2, 3.7);
    const double w = kit.phase(5.0, 5.4);
    DemoView content;
    kit.place(kit.centerRow(pinPanel(kit)), {.left = 0, .top = 60, .opacity = 1 - d, .scale = 1 - 0.06 * d}).appendTo(content);
    kit.place(securityCard(kit, w), {.left = 14, .top = 62, .opacity = d, .shift = {0, 18 * (1 - d)}}).appendTo(content);
    // The first four taps come up to 0.15 before the dots they fill. The tap at 5.0 starts the
    // two-factor switch and the one at 6.8 lights the last row of the card.
    const DemoView finger = kit.finger({{0.5, 110, 180}, {1.0, 110, 168}, {1.4, 170, 208}, {1.9, 230, 168}, {2.5, 170, 248},
                                        {3.0, 170, 248}, {4.4, 290, 128}, {5.3, 290, 128}, {6.4, 250, 230}, {7.1, 250, 230}},
                                       {}, {1.0, 1.4, 1.9, 2.5, 5.0, 6.8});
    return kit.screen(sceneText("Безопасность"), {content, finger});
}

DemoFrame assistantScene(const DemoKit &kit)
{
    const double t = kit.t();
    // The comparison is strict, and everything about sending hangs on it: just after 2.4 the
    // composer is emptied and loses its caret in the same frame the request starts to pop in.
    const bool sent = t > 2.4;
    DemoView request;
    if (sent) {
        DemoBubble parts{.read = true, .maxWidth = 232, .out = true};
        request = kit.place(kit.popIn(kit.bubble(sceneText("Сократи: «Уважаемые коллеги, сообщаем вам, что встреча…»"), parts), 2.4),
                            {.top = 60, .right = 14});
    }
    DemoView answer;
    // The answer is built once it has some opacity, from 2.8 on, and stays an empty view before
    // that.
    if (const double shown = kit.phase(2.8, 3.1); shown > 0) {
        // The dots give way to the bubble at 3.6, where the typing begins, and both use the same
        // place, so the answer seems to grow out of the indicator. Keep the limit and the typing's
        // start equal, or an empty bubble or a cut beginning would show.
        const DemoView face = t < 3.6 ? typingIndicator(kit)
                                      : kit.bubble(kit.typed(sceneText("Встреча в пятницу в 18:00. Возьмите документы и предупредите коллег."),
                                                             3.6, 6.4),
                                                   {.maxWidth = 240});
        answer = kit.place(face, {.left = 12, .top = 146, .opacity = shown});
    }
    // The pulse at 2.35 is the finger's tap below and comes just before `sent`, so the press is
    // seen before the text leaves the composer.
    const DemoView composer = sent ? kit.composer({}, {.caret = false})
                                   : kit.composer(kit.typed(sceneText("Сократи этот текст: …"), 0.3, 1.6),
                                                  {.sendPress = kit.pulse(2.35)});
    const DemoView finger = kit.finger({{1.4, 220, 200}, {2.0, 311, 273}, {2.6, 311, 273}, {3.1, 250, 230}}, {}, {2.35});
    return kit.chat({request, answer, finger},
                    {.composer = composer, .name = sceneText("ОРВЕН AI"), .status = sceneText("помощник")});
}

} // namespace velmina
