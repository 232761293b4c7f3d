// A poll written, sent and voted in, and a file sent from the attachment
// panel with its upload.

#include "ui/learning/scenes/learning_scene_builders.h"

#include "theme/color_utils.h"
#include "ui/learning/scenes/scene_support.h"

#include <algorithm>
#include <cmath>

namespace velmina {

using namespace learning_scenes;

namespace {

// One answer of the poll. `share` is its final part of the votes and `d` how much of the result is
// shown yet, so the bar and the number grow together towards `share`.
DemoView pollOption(const DemoKit &kit, const QString &label, double share, double d, double width, QColor ink)
{
    const VelminaColors &colors = kit.colors();
    constexpr double height = 28;
    DemoView row = kit.box({width, height}, faded(colors.accent, 0.1), 9, QStringLiteral("poll-track"));
    // Never quite empty, never past the row.
    const double fraction = std::clamp(share * d, 0.001, 1.0);
    DemoView fill = kit.box({width * fraction, height}, faded(colors.accent, 0.28), 9, QStringLiteral("poll-fill"));
    // The value is the clamped fraction, so with no result shown yet it reads 0.001 and not 0. The
    // label goes with it to tell which answer the bar belongs to.
    fill.items.front().value = fraction;
    fill.items.front().text = label;
    fill.appendTo(row);
    const DemoView text = kit.text(label, kit.style(13, ink));
    text.appendTo(row, {10, (height - text.size.height()) / 2});
    // Before the vote there is no number at all, rather than a zero. After it the number follows
    // the bar: a share of 0.7 at d = 0.5 shows 35%.
    if (d > 0) {
        const DemoView percent =
            named(kit.text(QString::number(std::lround(100 * share * d)) + QLatin1Char('%'), kit.style(12, ink)),
                  QStringLiteral("poll-percent"), {});
        // Placed by its measured width, so the right edge stays 10 from the row's end while the
        // number grows from one digit to two.
        percent.appendTo(row, {width - 10 - percent.size.width(), (height - percent.size.height()) / 2});
    }
    return row;
}

// The column is built first, because the bubble's height comes from it; the width is fixed,
// leaving 236 - 26 = 210 for the answers. The shares 0.7 and 0.3 make up the whole, so at d = 1
// the numbers read 70% and 30%.
DemoView poll(const DemoKit &kit, double d)
{
    const VelminaColors &colors = kit.colors();
    constexpr double width = 236, padding = 13;
    // The ink is derived from the outgoing bubble's own colour, so the text stays readable on it
    // when the theme changes.
    const QColor ink = readableTextOn(colors.msgOut);
    const double inner = width - 2 * padding;
    const DemoView column = kit.column({kit.text(sceneText("Куда едем?"), kit.style(14, ink, 1.3, 700)), gap(1, 8),
                                        pollOption(kit, sceneText("Горы"), 0.7, d, inner, ink), gap(1, 8),
                                        pollOption(kit, sceneText("Море"), 0.3, d, inner, ink)});
    DemoView block = kit.box({width, column.size.height() + 2 * padding}, colors.msgOut, 18, QStringLiteral("poll"));
    column.appendTo(block, {padding, padding});
    return block;
}

// The editor as it stands at the current moment, at rest on the stage; pollScene slides it in and
// out. It starts at 0 and fills the three fields one after another.
DemoView pollEditor(const DemoKit &kit)
{
    const double t = kit.t();
    constexpr double width = 340 - 36;
    DemoView editor = kit.box(kDemoStage, kit.colors().bgBody, 0, QStringLiteral("poll-editor"));
    kit.appBar(sceneText("Новый опрос")).appendTo(editor);
    // The typing windows lie inside the focus windows, and the strict limits keep two fields from
    // having the focus at once: at 3.2 and at 3.8 exactly none has it. The button's pulse at 4.8
    // is the second tap in pollScene.
    kit.column({kit.inputField(sceneText("Вопрос"), kit.typed(sceneText("Куда едем?"), 2.3, 3.1),
                               {.focus = t < 3.2, .width = width}),
                gap(1, 8),
                kit.inputField(sceneText("Вариант 1"), kit.typed(sceneText("Горы"), 3.2, 3.7),
                               {.focus = 3.2 < t && t < 3.8, .width = width}),
                gap(1, 8),
                kit.inputField(sceneText("Вариант 2"), kit.typed(sceneText("Море"), 3.8, 4.3),
                               {.focus = 3.8 < t && t < 4.4, .width = width}),
                gap(1, 12), kit.primaryButton(sceneText("Создать"), kit.pulse(4.8), {}, width)})
        .appendTo(editor, {18, 48 + 12});
    return editor;
}

// Below d = 1 the circle carries the ring and the upload icon, and from d = 1 on the file icon
// alone. The 10.5 centres a 17 icon in 38.
DemoView fileIcon(const DemoKit &kit, double d)
{
    const VelminaColors &colors = kit.colors();
    DemoView out = kit.box({38, 38}, faded(colors.accent, 0.16), 19, QStringLiteral("file-circle"));
    if (d < 1) {
        DemoItem ring;
        ring.rect = QRectF(0, 0, 38, 38);
        ring.role = QStringLiteral("progress-ring");
        ring.value = d;
        ring.paint = [d, accent = colors.accent](QPainter &p, const QRectF &r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(accent, 2.4, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // The inset of 1.2 is half the pen's 2.4, which keeps the line inside the box. The
            // span is in sixteenths of a degree and negative for clockwise: d = 0.5 gives -2880,
            // half a turn from the top.
            p.drawArc(r.adjusted(1.2, 1.2, -1.2, -1.2), 90 * 16, -int(std::lround(360 * 16 * d)));
        };
        out.items.push_back(ring);
        named(kit.icon(glyphs::upload(), 17, colors.accent), QStringLiteral("upload-icon")).appendTo(out, {10.5, 10.5});
    } else {
        named(kit.icon(glyphs::file(), 17, colors.accent), QStringLiteral("file-icon")).appendTo(out, {10.5, 10.5});
    }
    return out;
}

} // namespace

// The editor rises from 1.7 and sinks from 5.0, the poll pops in at 5.4 behind its last stretch,
// and the tap at 6.1 comes just before the result grows from 6.2 to 7.0.
DemoFrame pollScene(const DemoKit &kit)
{
    const double b = kit.phase(1.7, 2.2) * (1 - kit.phase(5.0, 5.5));
    const double d = kit.phase(6.2, 7.0);
    const DemoView finger = kit.finger({{0.4, 200, 200}, {1.1, 271, 273}, {1.8, 271, 273}, {4.4, 170, 246},
                                        {5.1, 170, 246}, {5.7, 160, 146}, {6.4, 160, 146}, {7.0, 260, 250}},
                                       {}, {1.4, 4.8, 6.1});
    // At b = 0.5 itself the header has gone and the composer stays; the
    // margin keeps that moment from falling a rounding either side.
    constexpr double half = 0.5 - 1e-9;
    DemoChat parts{.header = b < half, .name = sceneText("Друзья"), .status = sceneText("12 участников")};
    if (b <= 0.5 + 1e-9)
        parts.composer = kit.composer({}, {.caret = false});
    // At b = 0 the editor is not built at all. Otherwise it stands 300 * (1 - b) from the top, so
    // b = 0.5 puts it at 150.
    if (b > 0)
        parts.over = kit.place(pollEditor(kit), {.left = 0, .top = 300 * (1 - b)});
    return kit.chat({kit.place(kit.popIn(poll(kit, d), 5.4), {.top = 92, .right = 14}), finger}, parts);
}

// The panel has sunk by 3.8, the moment the file pops in; the upload then runs from 4.0 to 5.6.
// The one `d` drives the ring, the size text and the read mark, so all three finish together.
DemoFrame attachmentPanelScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double b = kit.phase(1.4, 1.9) * (1 - kit.phase(3.4, 3.8));
    const double d = kit.phase(4.0, 5.6);
    const QColor ink = readableTextOn(colors.msgOut);
    // The number with a point in both languages; the total keeps its own form.
    const QString size = d < 1 ? l10n::trFormat(QStringLiteral("{0} из 1,8 МБ"), {QString::number(1.8 * d, 'f', 1)})
                               : sceneText("1,8 МБ");
    const DemoView names = kit.column({kit.text(sceneText("Договор.pdf"), kit.style(13.5, ink, 1.3, 600)),
                                       named(kit.text(size, kit.style(11.5, faded(ink, 0.7))), QStringLiteral("file-size"))});
    DemoBubble parts{.content = kit.row({fileIcon(kit, d), gap(10, 1), names}), .out = true,
                     .time = QStringLiteral("12:42")};
    // Until the upload is done the read mark is left at the bubble's default; it is set in the
    // same frame the total size replaces the running one.
    if (d >= 1)
        parts.read = true;
    const DemoView file = kit.popIn(kit.bubble({}, parts), 3.8);
    // The tap at 3.0 is also the pulse given to the panel below, and both lie in the finger's rest
    // from 2.6 to 3.3.
    const DemoView finger = kit.finger({{0.5, 200, 200}, {1.1, 271, 273}, {1.7, 271, 273}, {2.6, 42, 254},
                                        {3.3, 42, 254}, {3.8, 220, 230}},
                                       {}, {1.3, 3.0});
    return kit.chat({kit.place(kit.bubble(sceneText("Пришли договор, пожалуйста")), {.left = 12, .top = 64}),
                     kit.place(file, {.top = 122, .right = 14}), finger},
                    {.composer = kit.composer({}, {.caret = false}), .lift = 186 * b,
                     .over = kit.attachmentPanel(0, b, kit.pulse(3.0))});
}

} // namespace velmina
