// How media reach a chat: a video sent from the attachment panel through
// the media editor, a place picked on the map and sent, and a file found in
// the chat's media section and downloaded.

#include "ui/learning/scenes/learning_scene_builders.h"

#include "theme/color_utils.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/feature_demo/demo_painters.h"
#include "ui/learning/scenes/scene_support.h"

#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

using namespace learning_scenes;

namespace {

// The editor's own dark look, the same in both themes.
constexpr QRgb kEditorFill = 0xFF101418;
constexpr QRgb kCaptionFill = 0xFF262C33;
constexpr QRgb kCaptionHint = 0xFF9AA5B1;

VelminaIcon tuneGlyph() { return hugeIcon(0xF6E3); }
VelminaIcon downloadGlyph() { return hugeIcon(0xF2E8); }

// A ring of `progress` drawn round inside its box, from the top clockwise.
DemoItem progressRing(QSizeF size, double progress, QColor color, double stroke, const QString &role)
{
    DemoItem ring;
    ring.rect = QRectF(QPointF(), size);
    ring.role = role;
    // The share the arc is drawn from is also kept as the item's value, so the progress can be
    // read without painting.
    ring.value = progress;
    // The painter callback is stored in the item and runs after this function has returned, so it
    // captures copies; a reference to a parameter would dangle.
    ring.paint = [progress, color, stroke](QPainter &p, const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the arc moves in by half the stroke. With a stroke of 3
        // the inset is 1.5 and the outer edge of the line touches the box instead of spilling over
        // it.
        const double in = stroke / 2;
        // Qt counts arc angles in sixteenths of a degree, with zero at three o'clock and positive
        // spans running counterclockwise. So 90 * 16 starts at twelve and the minus sign turns it
        // clockwise: progress 0.25 gives a span of -1440, a quarter turn.
        p.drawArc(r.adjusted(in, in, -in, -in), 90 * 16, -int(std::lround(360 * 16 * progress)));
    };
    return ring;
}

// The city map of `size` with its pin at `pin` (shares of the box); the
// pin's point is an item of its own, for whoever reads the frame.
DemoView mapView(const DemoKit &kit, QSizeF size, double radius, QPointF pin)
{
    DemoItem map;
    map.rect = QRectF(QPointF(), size);
    map.role = QStringLiteral("map");
    map.paint = [radius, pin, accent = kit.colors().accent](QPainter &p, const QRectF &r) {
        // A radius of 0 skips the clip altogether, which is how the full-width map of the location
        // picker is drawn; the map in the sent bubble asks for 11.
        if (radius > 0) {
            QPainterPath clip;
            clip.addRoundedRect(r, radius, radius);
            p.setRenderHint(QPainter::Antialiasing);
            // Intersecting keeps a clip the painter already carries; replacing it would let the
            // map paint outside that area.
            p.setClipPath(clip, Qt::IntersectClip);
        }
        paintDemoMap(p, r, pin, accent);
    };
    DemoItem point;
    // A 1 x 1 box centred on the pin. For a 340 x 190 map and a pin at (0.3, 0.35) the centre is
    // (102, 66.5). It uses the same shares that paintDemoMap gets, so the marker and the painted
    // pin move together.
    point.rect = QRectF(size.width() * pin.x() - 0.5, size.height() * pin.y() - 0.5, 1, 1);
    point.role = QStringLiteral("map-pin");
    return {size, {map, point}};
}

// ---- the media editor

DemoView captionField(const DemoKit &kit, double width)
{
    constexpr double height = 38, side = 14;
    // The text is typed between 4.0 and 4.8, inside the time the editor is open in
    // photoVideoScene.
    const QString caption = kit.typed(sceneText("Наш поход"), 4.0, 4.8);
    DemoView field = kit.box({width, height}, QColor::fromRgba(kCaptionFill), height / 2, QStringLiteral("caption-field"));
    // The choice hangs on the typed text and not on the clock, so the hint gives way in the very
    // frame the first letter arrives and the two can't show together.
    const bool hint = caption.isEmpty();
    field.items.front().text = hint ? sceneText("Подпись…") : caption;
    // The item's text holds whichever string is shown, so the value is what tells a hint (0) from
    // a real caption (1).
    field.items.front().value = hint ? 0 : 1;
    // The line is made from the text just recorded in the item, which keeps the drawn words and
    // the readable ones equal. It gets the width less 14 on both sides.
    const DemoView shown = kit.line(field.items.front().text,
                                    kit.style(13.5, hint ? QColor::fromRgba(kCaptionHint) : QColor(Qt::white)),
                                    width - 2 * side);
    shown.appendTo(field, {side, (height - shown.size.height()) / 2});
    return field;
}

// Builds the editor in stage coordinates, without any opening motion of its own; photoVideoScene
// fades and scales the finished view as one piece. The caption typing and the press of the send
// button are the parts that follow the clock here.
DemoView mediaEditor(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double width = kDemoStage.width();
    DemoView editor = kit.box(kDemoStage, QColor::fromRgba(kEditorFill), 0, QStringLiteral("media-editor"));
    constexpr double bar = 46;
    kit.icon(glyphs::close(), 19, Qt::white).appendTo(editor, {12, (bar - 19) / 2});
    const DemoView tune = kit.icon(tuneGlyph(), 18, Qt::white);
    const DemoView hd = kit.text(QStringLiteral("HD"), kit.style(13, Qt::white, 1.3, 700));
    // The right side is laid out from the edge inwards: a margin of 14, the icon's 18, a space of
    // 16, then the HD mark by its measured width, so a change of font doesn't push it into the
    // icon.
    tune.appendTo(editor, {width - 14 - 18, (bar - 18) / 2});
    hd.appendTo(editor, {width - 14 - 18 - 16 - hd.size.width(), (bar - hd.size.height()) / 2});
    // kit.photo takes the height before the width: this picture is 300 wide and 176 high, and
    // rowTop below counts on that 176.
    kit.photo(176, 300, 14).appendTo(editor, {(width - 300) / 2, bar});

    constexpr double send = 40, rowTop = bar + 176 + 10;
    // What is left of the row after the left margin of 18, the space of 9, the button and the
    // right margin of 16. On a stage 340 wide that is 257.
    const double fieldWidth = width - 18 - 9 - send - 16;
    // The 38 repeats the height set in captionField, so the field sits 1 below the row's top and
    // is centred on the button. Change both together.
    captionField(kit, fieldWidth).appendTo(editor, {18, rowTop + (send - 38) / 2});
    DemoView button = kit.box({send, send}, colors.accent, send / 2, QStringLiteral("editor-send"));
    kit.icon(composer_glyphs::send(), 18, colors.onPrimary()).appendTo(button, {(send - 18) / 2, (send - 18) / 2});
    // The button shrinks by up to 14 % with the pulse at 5.4, the moment of the last tap in
    // photoVideoScene; the two times have to move together.
    kit.place(button, {.scale = 1 - 0.14 * kit.pulse(5.4)}, button.size).appendTo(editor, {width - 16 - send, rowTop});
    return editor;
}

// The sent video: the landscape with the upload ring over it, then the play icon.
DemoView videoBubble(const DemoKit &kit)
{
    constexpr double width = 186, height = 118;
    // 7.0 is also where the ring's phase ends, so the ring gives way to the play icon just when it
    // is full. Moving one time without the other would cut the ring short or leave it standing
    // full.
    const bool uploaded = kit.t() >= 7.0;
    DemoView picture = kit.photo(height, width, 11);
    if (uploaded) {
        named(kit.icon(glyphs::play(), 30, Qt::white), QStringLiteral("play-icon")).appendTo(picture, {(width - 30) / 2, (height - 30) / 2});
    } else {
        // progressRing gives a bare item, so it is wrapped in a view of the same 40 x 40 to be
        // placed in the middle of the picture.
        const DemoView ring{{40, 40}, {progressRing({40, 40}, kit.phase(6.0, 7.0), Qt::white, 3, QStringLiteral("upload-ring"))}};
        ring.appendTo(picture, {(width - 40) / 2, (height - 40) / 2});
    }
    DemoBubble parts{.content = picture, .out = true};
    if (uploaded)
        parts.read = true;
    return kit.bubble({}, parts);
}

// ---- the media section

constexpr double kTabsWidth = 340 - 32, kTabsHeight = 36;

// `a` is how far the switch from the first tab to the second has gone, 0 to 1. The pill slides
// with it continuously, while the label colours and the selected flag change once, near the
// middle.
DemoView mediaTabs(const DemoKit &kit, double a)
{
    const VelminaColors &colors = kit.colors();
    const double third = kTabsWidth / 3;
    DemoView tabs = kit.box({kTabsWidth, kTabsHeight}, colors.surface, 18, QStringLiteral("media-tabs"));
    DemoView pill = kit.box({third, kTabsHeight}, colors.accent, 18, QStringLiteral("tab-pill"));
    pill.items.front().value = a;
    // The pill goes in before the labels so that they are drawn over it. At a = 0.5 it stands half
    // a tab to the right, about 51 of the tab's 102.7.
    pill.appendTo(tabs, {third * a, 0});
    // The hair in kHalfWay makes an `a` of one half count as the second tab even when rounding
    // leaves it slightly below. The third tab is not selected at any `a`.
    const int selected = a >= kHalfWay ? 1 : 0;
    const char *labels[] = {"Фото", "Файлы", "Ссылки"};
    for (int i = 0; i < 3; ++i) {
        DemoView label = kit.text(sceneText(labels[i]), kit.style(13, i == selected ? colors.onPrimary() : colors.textMain));
        label.items.front().role = QStringLiteral("tab");
        label.items.front().value = i == selected ? 1 : 0;
        label.appendTo(tabs, {third * i + (third - label.size.width()) / 2, (kTabsHeight - label.size.height()) / 2});
    }
    return tabs;
}

// Six pictures in three columns and two rows: i = 4 gives column 1 and row 1, so it lands at (104,
// 80).
DemoView photoGrid(const DemoKit &kit)
{
    constexpr double width = 98, height = 74, spacing = 6;
    DemoView grid{{310, 2 * height + spacing}, {}};
    for (int i = 0; i < 6; ++i)
        kit.photo(height, width, 11).appendTo(grid, {(i % 3) * (width + spacing), (i / 3) * (height + spacing)});
    return grid;
}

// One row of the file list. The badge is expected to be 34 x 34, because the row places it and
// starts the texts, at 12 + 34 + 12 = 58, by its own `circle` and not by the badge's size.
DemoView fileRow(const DemoKit &kit, const QString &name, const DemoView &badge, const QString &second)
{
    const VelminaColors &colors = kit.colors();
    constexpr double side = 12, vertical = 9, circle = 34;
    const DemoView texts = kit.column({kit.text(name, kit.style(13.5)),
                                       named(kit.text(second, kit.style(11.5, colors.textSec)), QStringLiteral("file-status"))});
    // The taller of badge and texts decides, so a row is at least 34 + 18 = 52 high and grows if
    // the two lines of text need more.
    const double height = std::max(circle, texts.size.height()) + 2 * vertical;
    DemoView row = kit.box({kTabsWidth, height}, colors.surface, 16, QStringLiteral("file-row"));
    row.items.front().text = name;
    badge.appendTo(row, {side, (height - circle) / 2});
    texts.appendTo(row, {side + circle + 12, (height - texts.size.height()) / 2});
    return row;
}

// The first file's circle: the download icon with its ring while it comes,
// the check mark once it is saved.
DemoView downloadBadge(const DemoKit &kit, double b, bool started)
{
    const VelminaColors &colors = kit.colors();
    constexpr double circle = 34;
    DemoView out = kit.box({circle, circle}, faded(colors.accent, 0.14), circle / 2, QStringLiteral("file-circle"));
    // The same b >= 1 decides the status text in fileList, so the check mark and the saved label
    // come in one frame.
    const bool saved = b >= 1;
    // Before the tap there is no ring at all, and at the end it goes in the frame the check mark
    // comes.
    if (started && !saved)
        out.items.push_back(progressRing({circle, circle}, b, colors.accent, 2.4, QStringLiteral("download-ring")));
    DemoView glyph = kit.icon(saved ? glyphs::check() : downloadGlyph(), 16, colors.accent);
    // Both pictures share one role, so a reader finds the glyph at any moment and tells the two
    // states apart by its text.
    glyph.items.front().role = QStringLiteral("file-glyph");
    glyph.items.front().text = saved ? QStringLiteral("check") : QStringLiteral("download");
    glyph.appendTo(out, {(circle - 16) / 2, (circle - 16) / 2});
    return out;
}

DemoView fileList(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double b = kit.phase(3.6, 5.2);
    // The comparison is strict: at 3.6 itself the row still shows the file size, and just after it
    // the percentage starts from 0.
    const bool started = kit.t() > 3.6;
    const QString size = sceneText("420 КБ");
    // Three states in order: size, percentage, saved. Rounding can show 100% a moment early (b =
    // 0.996 gives 99.6, so 100), but the saved label still waits for b to reach 1.
    const QString first = !started ? size : b >= 1 ? sceneText("Сохранено") : QString::number(std::lround(100 * b)) + QLatin1Char('%');
    // The other two rows share this one badge, since nothing about them changes with time. The 9
    // centres a 16 icon in 34.
    DemoView other = kit.box({34, 34}, faded(colors.accent, 0.14), 17, QStringLiteral("file-circle"));
    kit.icon(glyphs::file(), 16, colors.accent).appendTo(other, {9, 9});
    return kit.column({fileRow(kit, sceneText("Билеты.pdf"), downloadBadge(kit, b, started), first),
                       fileRow(kit, sceneText("Смета.xlsx"), other, size), fileRow(kit, sceneText("Маршрут.gpx"), other, size)},
                      8);
}

} // namespace

// The panel rises from 1.4 and sinks from 2.9, the editor opens from 3.1 and closes from 5.6, and
// the video pops in at 5.8. The windows overlap on purpose of continuity: the editor starts before
// the panel has quite gone, and the video appears while the editor is still fading.
DemoFrame photoVideoScene(const DemoKit &kit)
{
    const double t = kit.t();
    const double b = kit.phase(1.4, 1.9) * (1 - kit.phase(2.9, 3.2));
    const double e = kit.phase(3.1, 3.6) * (1 - kit.phase(5.6, 6.0));
    DemoView over = kit.attachmentPanel(2, b, kit.pulse(2.6));
    // At e = 0 the editor is left out of the frame rather than placed invisible. Opacity and scale
    // share e, so at 0.5 it is half faded and at 0.97 of its size.
    if (e > 0)
        kit.place(mediaEditor(kit), {.left = 0, .top = 0, .opacity = e, .scale = 0.94 + 0.06 * e}).appendTo(over);
    // The chat's lift uses the panel's own b, so the messages rise and sink in step with it: b =
    // 0.5 lifts them by 93.
    DemoChat parts{.lift = 186 * b, .over = over};
    if (e <= 0.3)
        parts.composer = kit.composer({}, {.caret = false});
    // The condition and popIn share the moment 5.8; before it an empty view takes the bubble's
    // place, so no upload ring is in the frame.
    const DemoView video = t >= 5.8 ? kit.place(kit.popIn(videoBubble(kit), 5.8), {.top = 90, .right = 14}) : DemoView{};
    // Points are time, x and y. Two neighbours at one place make the finger rest, and the taps at
    // 1.3, 2.6 and 5.4 fall into such rests. The last two are also the pulses of the panel and the
    // send button, so a change of one time needs the other.
    const DemoView finger = kit.finger({{0.5, 200, 200}, {1.1, 271, 273}, {1.7, 271, 273}, {2.3, 170, 254},
                                        {3.0, 170, 254}, {3.8, 140, 252}, {4.4, 140, 252}, {5.1, 304, 252},
                                        {5.8, 304, 252}, {6.2, 220, 230}},
                                       {}, {1.3, 2.6, 5.4});
    return kit.chat({video, finger}, parts);
}

DemoFrame locationScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double p = kit.phase(1.2, 1.7) * (1 - kit.phase(4.6, 5.1));
    const double d = kit.phase(2.2, 3.4);
    // p passes the middle twice, so the header goes as the picker rises and returns as it sinks.
    // The composer below follows the same p with an earlier limit of 0.3.
    DemoChat parts{.header = p < kHalfWay};
    if (p <= 0.3)
        parts.composer = kit.composer({}, {.caret = false});
    if (p > 0) {
        DemoView picker = kit.box(kDemoStage, colors.bgBody, 0, QStringLiteral("location-picker"));
        kit.appBar(sceneText("Геопозиция")).appendTo(picker);
        // The pin travels from (0.3, 0.35) to (0.55, 0.55) of the map. With the map 48 down the
        // stage it ends at (187, 152.5), which is where the finger's drag ends at 3.4; a new map
        // size or pin needs new finger points.
        mapView(kit, {340, 190}, 0, {0.3 + 0.25 * d, 0.35 + 0.2 * d}).appendTo(picker, {0, 48});
        kit.primaryButton(sceneText("Отправить это место"), kit.pulse(4.4), composer_glyphs::location(), 340 - 36)
            .appendTo(picker, {18, 48 + 190 + 11});
        // The picker slides up from 300 below: p = 0.5 puts its top at 150.
        parts.over = kit.place(picker, {.left = 0, .top = 300 * (1 - p)});
    }
    // A gap in a column is 1 wide, so it adds height without widening the column.
    const DemoView spot = kit.column(
        {mapView(kit, {190, 96}, 11, {0.5, 0.55}), gap(1, 6),
         kit.text(sceneText("Парк, главный вход"), kit.style(13, readableTextOn(colors.msgOut)))});
    // The place pops in at 5.0, while the picker is still leaving until 5.1, so the chat isn't
    // seen empty in between.
    const DemoView sent = kit.popIn(kit.bubble({}, {.content = spot, .read = true, .out = true}), 5.0);
    const DemoView finger = kit.finger({{0.3, 220, 220}, {0.8, 271, 273}, {1.3, 271, 273}, {2.1, 102, 114},
                                        {3.4, 187, 152}, {3.9, 170, 270}, {4.7, 170, 270}, {5.1, 250, 230}},
                                       {{2.1, 3.4}}, {1.0, 4.4});
    return kit.chat({kit.place(kit.bubble(sceneText("Где встречаемся?")), {.left = 12, .top = 64}),
                     kit.place(sent, {.top = 112, .right = 14}), finger},
                    parts);
}

// One phase `a` drives the tabs, the grid and the list, so they can't drift apart. Grid and list
// are both in the frame throughout and trade opacity: at a = 0.5 each is half visible, the grid 20
// to the left and the list 20 to the right.
DemoFrame downloadsScene(const DemoKit &kit)
{
    const double a = kit.phase(1.6, 2.0);
    const DemoView grid = kit.place(photoGrid(kit), {.left = 16, .top = 110, .opacity = 1 - a, .shift = {-40 * a, 0}});
    const DemoView files = kit.place(fileList(kit), {.left = 16, .top = 110, .opacity = a, .shift = {40 * (1 - a), 0}});
    // The first tap, at (170, 78), is the middle of the tabs: 16 + 308 / 2 and 60 + 36 / 2. Both
    // taps come shortly before what they cause, 1.55 before the slide at 1.6 and 3.5 before the
    // download at 3.6.
    const DemoView finger = kit.finger({{0.6, 280, 260}, {1.3, 170, 78}, {2.0, 170, 78}, {2.9, 120, 136},
                                        {3.8, 120, 136}, {4.4, 250, 260}},
                                       {}, {1.55, 3.5});
    return kit.screen(sceneText("Медиа"), {kit.place(mediaTabs(kit, a), {.left = 16, .top = 60}), grid, files, finger});
}

} // namespace velmina
