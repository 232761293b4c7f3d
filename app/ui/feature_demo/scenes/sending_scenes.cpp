// What happens around a send: a photo's data removed before it leaves,
// a send taken back within four seconds, a second press that sends nothing
// and a voice message heard before it goes.

#include "ui/feature_demo/scenes/feature_demo_scenes.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "ui/chat/pending_send_bubble.h"
#include "ui/feature_demo/demo_glyphs.h"
#include "ui/feature_demo/demo_kit_parts.h"
#include "ui/feature_demo/demo_scene_support.h"
#include "ui/layout/snack_face.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace sending_demo {

using demo_parts::faded;
using demo_parts::named;
using demo_parts::painted;
using demo_parts::spacer;

// A piece of the photo's data beside it: from `start` it drifts 34 px
// right, shrinks to 0.7 and fades within 0.55 s, faster and faster.
DemoView tag(const DemoKit &kit, const VelminaIcon &glyph, const QString &text, double start, double top)
{
    // Place, size and fading all follow this one value, so they stay in step: at d = 0.5 the chip
    // stands at x = 203, is scaled to 0.85 and has lost half its opacity.
    const double d = kit.phase(start, start + 0.55, DemoCurve::easeInCubic);
    // Gone once its 0.55 s are over, whatever the sum's rounding.
    if (d > 1 - 1e-9)
        return {kDemoStage, {}};
    // The second factor of the opacity brings the tags in together between 0.4 and 0.9 s, well
    // before the first of them leaves at 2.6 s.
    return kit.place(kit.chip(text, {}, glyph),
                     {.left = 186 + 34 * d, .top = top, .opacity = (1 - d) * kit.phase(0.4, 0.9), .scale = 1 - 0.3 * d});
}

// The send page's chip that takes the send back, its ring counting the
// seconds left of four.
DemoView cancelChip(const DemoKit &kit, double left)
{
    const VelminaColors &colors = kit.colors();
    const QFont font = kit.fontFor(kit.style(14, colors.textMain, 1.3, 600));
    // Measured with the very font the face is painted with; with another one the label would no
    // longer fit the chip.
    const QSizeF size = cancelSendChipSize(font);
    DemoView out{size, {}};
    // The painters travel in the returned view and run after this function has ended, so they
    // capture copies and no references to locals.
    DemoItem face = painted(QRectF(QPointF(), size), QStringLiteral("cancel-chip"), [colors, font](QPainter &p, const QRectF &r) {
        paintCancelSendChipFace(p, r, colors, font);
    });
    out.items.push_back(face);
    // Rounds up, so a second that has begun still counts: 3.2 left reads 4, and 3.0 reads 3. The
    // tiny subtraction keeps a rounding error such as 3.0000000001 from showing 4.
    const int seconds = int(std::ceil(left - 1e-9));
    // The ring is 24 px across, 9 px from the chip's right edge and centred in its height. It is
    // drawn from the share left, 0.8 with 3.2 s to go.
    DemoItem ring = painted(QRectF(size.width() - 9 - 24, (size.height() - 24) / 2, 24, 24), QStringLiteral("cancel-countdown"),
                            [share = left / 4, seconds, accent = colors.accent](QPainter &p, const QRectF &r) {
                                paintCountdownFace(p, r, share, seconds, accent);
                            });
    // The number and the share also stand on the item itself, because the painter's own copies
    // can't be read from outside.
    ring.text = QString::number(seconds);
    ring.value = left / 4;
    out.items.push_back(ring);
    return out;
}

// A round button of `size` with a centred glyph.
DemoView roundButton(const DemoKit &kit, double size, QColor fill, const VelminaIcon &glyph, double glyphSize, QColor ink,
                     const QString &role)
{
    // Half the size as the corner radius turns the square panel into a circle.
    return kit.panel(kit.icon(glyph, glyphSize, ink), {size, size}, fill, size / 2, role);
}

// The voice recorder's bar where the composer stands: recording, then the
// preview with its play button and the wave played so far.
DemoView voiceBar(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    constexpr double width = kDemoComposerWidth, height = 46;
    DemoView bar = kit.box({width, height}, colors.raised(), 23, QStringLiteral("voice-bar"));
    QList<DemoView> parts;
    if (t <= 2.2) {
        // The sine is mapped to 0..1 first, so the dot's alpha swings between 0.4 and 1.0 and
        // never goes out; at 6 rad/s one beat lasts about 1.05 s.
        DemoView dot = kit.box({10, 10}, faded(colors.danger(), 0.4 + 0.6 * (0.5 + 0.5 * std::sin(6 * t))), 5,
                               QStringLiteral("recording-dot"));
        // Counts the second in progress: 0:01 from the start, 0:02 from 1 s, 0:03 from 2 s. The
        // fixed "0:0" needs a single digit, which holds because this branch ends at 2.2 s.
        const DemoView timer = named(kit.text(QStringLiteral("0:0") + QString::number(int(std::floor(t)) + 1), kit.style(14)),
                                     QStringLiteral("recording-time"));
        parts << dot << spacer(10, 1) << timer << spacer(12, 1) << kit.waveform(30, 1, colors.danger(), 0, 5 * t);
    } else {
        // Share of the wave played. It runs from 3.4 s and reaches 1.4 / 2.6 = 0.54 at 4.8 s,
        // where the drag takes over without a jump and pulls it back to 0.20 by 5.2 s; then it
        // plays on. The later stage is tested first, since its times also satisfy the earlier
        // test.
        double p = 0;
        if (t >= 4.8)
            p = 0.54 - 0.34 * kit.phase(4.8, 5.2) + (t > 5.2 ? (t - 5.2) / 6 : 0);
        else if (t >= 3.4)
            p = (t - 3.4) / 2.6;
        // The glyph turns at 3.3 s, the moment of the finger's tap in previewVoiceScene(), and the
        // wave starts moving 0.1 s later.
        const VelminaIcon glyph = t <= 3.3 ? demo_glyphs::play() : demo_glyphs::pause();
        parts << roundButton(kit, 32, faded(colors.accent, 0.14), glyph, 16, colors.accent, QStringLiteral("preview-play"))
              << spacer(10, 1) << kit.waveform(34, std::clamp(p, 0.0, 1.0));
    }
    const DemoView row = kit.row(parts);
    row.appendTo(bar, {14, (height - row.size.height()) / 2});
    // Stands in both states, 6 px from the bar's right edge, which equals the gap above and below
    // it: (46 - 34) / 2.
    const DemoView send = roundButton(kit, 34, colors.accent, demo_glyphs::send(), 16, colors.onPrimary(), QStringLiteral("send-button"));
    send.appendTo(bar, {width - 6 - 34, (height - 34) / 2});
    return bar;
}

} // namespace sending_demo

// The shield is pressed at 1.95 s, the three tags leave one after another from 2.6 s, and the
// confirmation comes at 4.1 s, after the last tag has gone at 3.95 s. Moving one of these times
// means moving those after it.
DemoFrame stripPhotoMetadataScene(const DemoKit &kit)
{
    using namespace sending_demo;
    const VelminaColors &colors = kit.colors();
    // Drives both the fill and the glyph's colour, so the button is never half switched with
    // unreadable ink.
    const double s = kit.phase(1.9, 2.3);
    const DemoView send = roundButton(kit, 46, lerpColor(colors.raised(), colors.accent, s), demo_glyphs::shield(), 22,
                                      lerpColor(colors.textSec, colors.onPrimary(), s), QStringLiteral("photo-send"));
    const double removed = kit.phase(4.1, 4.5);
    // The finger rests at (97, 231), the centre of the button: 74 + 46 / 2 and 208 + 46 / 2. If
    // the button moves, these points must move too.
    const DemoView finger = kit.finger({{1.1, 250, 270}, {1.7, 97, 231}, {2.2, 97, 231}, {2.6, 180, 280}}, {}, {1.95});
    // The button swells to 1.12 and returns to 1 while the tags leave, as half a sine wave starts
    // and ends at 0. The confirmation takes the place of the middle tag, free by then.
    return kit.chat({kit.place(kit.photo(170, 150, 18), {.left = 22, .top = 66}),
                     tag(kit, demo_glyphs::location(), l10n::tr(QStringLiteral("Москва")), 2.6, 72),
                     tag(kit, demo_glyphs::phone(), l10n::tr(QStringLiteral("Телефон")), 3.0, 112),
                     tag(kit, demo_glyphs::calendar(), QStringLiteral("24.11.2026"), 3.4, 152),
                     kit.place(send, {.left = 74, .top = 208, .scale = 1 + 0.12 * std::sin(M_PI * kit.phase(2.6, 4.2))}),
                     kit.place(kit.chip(l10n::tr(QStringLiteral("Данные убраны")), {}, demo_glyphs::check()),
                               {.left = 186, .top = 112, .opacity = removed,
                                .scale = 0.8 + 0.2 * kit.phase(4.1, 4.5, DemoCurve::easeOutBack)}),
                     finger},
                    {.name = l10n::tr(QStringLiteral("Отправка фото")), .status = l10n::tr(QStringLiteral("1 из 1"))});
}

// The answer is always in one place to the eye: in the composer before 1.5 s, in the bubble while
// the send waits, and back in the composer after 4.0 s.
DemoFrame undoSendScene(const DemoKit &kit)
{
    using namespace sending_demo;
    const double t = kit.t();
    const QString answer = l10n::tr(QStringLiteral("Да, в понедельник"));
    const bool waiting = 1.5 < t && t < 4.0;
    // The clamp holds the count at 4 before the send at 1.5 s. The send is taken back at 4.0 s
    // with 1.5 s still left, so the countdown never runs out here.
    const double left = std::clamp(4 - (t - 1.5), 0.0, 4.0);
    const DemoView chip = cancelChip(kit, left);
    QString draft;
    if (t < 1.5)
        draft = kit.typed(answer, 0.1, 0.9);
    else if (t > 4.0)
        draft = answer;
    // Two taps: the send button at 1.45 s and the cancel chip at 3.9 s, each just before the
    // change it causes.
    const DemoView finger = kit.finger({{0.6, 240, 200}, {1.2, 309, 270}, {1.7, 309, 270}, {3.2, 262, 198},
                                        {4.1, 262, 198}, {4.6, 200, 250}},
                                       {}, {1.45, 3.9});
    // The bubble fades in but vanishes at once when waiting ends. The send button's press is a
    // triangle of 0.2 s to each side of the tap: full at 1.45 s, half at 1.55 s, none from 1.65 s.
    return kit.chat({kit.place(kit.bubble(l10n::tr(QStringLiteral("Привезёшь документы?"))), {.left = 12, .top = 62}),
                     kit.place(kit.bubble(answer, {.read = false, .out = true, .time = QStringLiteral("12:41")}),
                               {.top = 128, .right = 12, .opacity = waiting ? kit.phase(1.5, 1.8) : 0,
                                .scale = 0.9 + 0.1 * kit.phase(1.5, 1.9, DemoCurve::easeOutBack),
                                .origin = Qt::AlignBottom | Qt::AlignRight}),
                     kit.place(chip, {.top = 178, .right = 14, .opacity = kit.window(1.7, 3.9)}), finger},
                    {.composer = kit.composer(draft, {.sendPress = 1 - std::min(std::abs(t - 1.45) / 0.2, 1.0)})});
}

// Three taps, one message: only the first, at 1.6 s, empties the composer and brings the bubble.
// The others move nothing but the button, and the notice appears at 2.2 s.
DemoFrame protectDuplicateSendsScene(const DemoKit &kit)
{
    using namespace sending_demo;
    const double t = kit.t();
    const QString answer = l10n::tr(QStringLiteral("Да, отправил!"));
    // The strongest of three triangular pulses, each 0.14 s to either side of its tap. They don't
    // overlap (1.74 is before 1.81, 2.09 before 2.11), so the button comes fully up between taps.
    double press = 0;
    for (double tap : {1.6, 1.95, 2.25})
        press = std::max(press, 1 - std::min(std::abs(t - tap) / 0.14, 1.0));
    const DemoView finger = kit.finger({{0.7, 250, 200}, {1.3, 309, 270}, {3.0, 309, 270}, {3.4, 250, 220}}, {},
                                       {1.6, 1.95, 2.25});
    // The bubble grows from its bottom right corner, the side of the send button, and turns to
    // read at 3.2 s.
    return kit.chat({kit.place(kit.bubble(l10n::tr(QStringLiteral("Готово?"))), {.left = 12, .top = 64}),
                     kit.place(kit.bubble(answer, {.read = t > 3.2, .out = true, .time = QStringLiteral("12:41")}),
                               {.top = 124, .right = 12, .opacity = kit.phase(1.6, 1.9),
                                .scale = 0.9 + 0.1 * kit.phase(1.6, 2.0, DemoCurve::easeOutBack),
                                .origin = Qt::AlignBottom | Qt::AlignRight}),
                     kit.place(kit.chip(l10n::tr(QStringLiteral("Повтор не отправлен")), {}, demo_glyphs::shield()),
                               {.left = 80, .top = 196, .opacity = kit.window(2.2, 4.8),
                                .scale = 0.9 + 0.1 * kit.phase(2.2, 2.6, DemoCurve::easeOutBack)}),
                     finger},
                    {.composer = kit.composer(t < 1.6 ? answer : QString(), {.sendPress = press})});
}

// The recorder's bar and this scene share one timeline: the taps and the drag below must match the
// times written into voiceBar().
DemoFrame previewVoiceScene(const DemoKit &kit)
{
    using namespace sending_demo;
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    const DemoView content = kit.row({kit.icon(demo_glyphs::play(), 20, colors.accent), spacer(8, 1), kit.waveform(26, 0)});
    // Tap on play at 3.3 s, drag from x = 168 to 100 by 5.2 s while the bar pulls its share back
    // from 0.54 to 0.20, then send at 6.6 s.
    const DemoView finger = kit.finger({{2.5, 250, 220}, {3.1, 34, 270}, {3.6, 34, 270}, {4.6, 168, 270},
                                        {5.2, 100, 270}, {6.0, 309, 270}, {6.8, 309, 270}, {7.2, 250, 200}},
                                       {{4.7, 5.2}}, {3.3, 6.6});
    // At 6.7 s the bar gives way to an empty composer and the bubble starts to fade in, so the
    // voice message is never shown in both places.
    return kit.chat({kit.place(kit.bubble(l10n::tr(QStringLiteral("Расскажи, как прошло?"))), {.left = 12, .top = 64}),
                     kit.place(kit.bubble({}, {.content = content, .read = false, .out = true}),
                               {.top = 134, .right = 12, .opacity = kit.phase(6.7, 7.0)}),
                     finger},
                    {.composer = t < 6.7 ? voiceBar(kit) : kit.composer({}, {.caret = false})});
}

} // namespace velmina
