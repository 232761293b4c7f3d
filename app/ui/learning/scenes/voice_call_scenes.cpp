// Recording: a voice message locked and sent, a round video after the
// record button is switched to video; calls: a voice call that turns to
// video and is hung up, and a call found in the history and called back.

#include "ui/learning/scenes/learning_scene_builders.h"

#include "theme/color_utils.h"
#include "ui/call_history/call_rows_view.h"
#include "ui/calls/call_controls.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/feature_demo/demo_painters.h"
#include "ui/learning/scenes/scene_support.h"

#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>
#include <memory>

namespace velmina {

using namespace learning_scenes;

namespace {

// The call screen's ink, dark in both themes.
constexpr QRgb kCallInk = 0xFF131A22;

VelminaIcon upArrowGlyph() { return iconly(0xE912); }
VelminaIcon missedCallGlyph() { return iconly(0xE91C); }

// The recording bar's button while the finger holds it: the accent circle
// with the glyph, breathing.
DemoView heldRecordButton(const DemoKit &kit, const VelminaIcon &glyph, const QString &what)
{
    // The sine swings the scale between 1.12 and 1.24, so the 38 pixel circle is drawn roughly
    // 42.6 to 47.1 wide. Only the drawing grows; the view keeps face.size.
    constexpr double size = 38;
    DemoView face = kit.box({size, size}, kit.colors().accent, size / 2, QStringLiteral("record-held"));
    // The name of the glyph goes into the box's own item, so a held microphone and a held camera
    // can be told apart without looking at pixels.
    face.items.front().text = what;
    kit.icon(glyph, 17, kit.colors().onPrimary()).appendTo(face, {(size - 17) / 2, (size - 17) / 2});
    return kit.place(face, {.scale = 1.18 + 0.06 * std::sin(7 * kit.t())}, face.size);
}

DemoView cancelHint(const DemoKit &kit)
{
    return named(kit.text(sceneText("‹  Отмена"), kit.style(13, kit.colors().textSec)), QStringLiteral("cancel-hint"));
}

// ---- the voice message

DemoView lockCapsule(const DemoKit &kit, double h)
{
    // h is the progress of the upward slide, 0 to 1. The width is twice the corner radius of 19,
    // so the capsule's ends are half circles; change the two together.
    const VelminaColors &colors = kit.colors();
    constexpr double width = 38, padding = 11;
    // The lock takes the accent before the slide is complete, so it shows as caught while the
    // finger is still down. The arrow under it keeps the secondary ink throughout.
    const bool lit = h > 0.8;
    DemoView lock = kit.icon(glyphs::lock(), 16, lit ? colors.accent : colors.textSec);
    lock.items.front().role = QStringLiteral("lock-icon");
    lock.items.front().text = lit ? QStringLiteral("accent") : QStringLiteral("secondary");
    lock.items.front().value = h;
    const DemoView content = kit.column({lock, gap(1, 8), kit.icon(upArrowGlyph(), 15, colors.textSec)}, 0, true);
    // The height follows the content plus 11 above and below, while the width is fixed and the
    // content is centred in it.
    const QSizeF size(width, content.size.height() + 2 * padding);
    DemoView out{size, {demo_parts::shadow(QRectF(QPointF(), size), 19, QColor::fromRgba(0x22000000), {}, 10)}};
    // The shadow is already in the view; the filled box goes in next and the icons last, because a
    // box added after the icons would cover them.
    kit.box(size, colors.raised(), 19, QStringLiteral("lock-capsule")).appendTo(out);
    content.appendTo(out, {(width - content.size.width()) / 2, padding});
    return out;
}

DemoView voiceBubble(const DemoKit &kit)
{
    // The bubble is a still picture: the waveform is given no progress, and the length is a fixed
    // text. It agrees with voiceMessageScene, which records from 1.1 to 7.0, that is 5.9 seconds
    // or five whole ones; new times there need a new text here.
    const VelminaColors &colors = kit.colors();
    DemoView play = kit.box({32, 32}, colors.accent, 16, QStringLiteral("voice-play"));
    // 8.5 is (32 - 15) / 2, which centres the 15 pixel glyph in the 32 pixel circle.
    kit.icon(glyphs::play(), 15, colors.onPrimary()).appendTo(play, {8.5, 8.5});
    const DemoView content = kit.row({play, gap(9, 1), kit.waveform(24, 0), gap(8, 1),
                                      kit.text(QStringLiteral("0:05"), kit.style(11.5, readableTextOn(colors.msgOut)))});
    return kit.bubble({}, {.content = content, .read = false, .out = true});
}

// ---- the round video

DemoView recordButton(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    constexpr double size = 38;
    // The glyph changes at 1.5, inside the turn that runs from 1.4 to 1.8, so the swap is hidden
    // by the motion. The turn starts with the finger's tap at 1.4 in roundVideoScene.
    const bool camera = kit.t() > 1.5;
    DemoView face = kit.box({size, size}, colors.raised(), size / 2, QStringLiteral("record-button"));
    face.items.front().text = camera ? QStringLiteral("camera") : QStringLiteral("microphone");
    const DemoView glyph = kit.icon(camera ? composer_glyphs::camera() : composer_glyphs::microphone(), 18, colors.textSec);
    // A full turn ends in the same pose as it began, so the glyph stands upright both before and
    // after. The offset of 10 is (38 - 18) / 2.
    kit.place(glyph, {.rotation = 2 * M_PI * kit.phase(1.4, 1.8)}, glyph.size).appendTo(face, {10, 10});
    return face;
}

// The scene's own composer: the input pill and the round record button.
DemoView roundComposer(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    constexpr double height = 38, side = 11;
    // The 7 is the gap and the 38 the record button; with the button placed at pillWidth + 7 the
    // two fill kDemoComposerWidth exactly.
    const double pillWidth = kDemoComposerWidth - 7 - 38;
    DemoView pill = kit.box({pillWidth, height}, colors.raised(), 20, QStringLiteral("composer"));
    kit.icon(composer_glyphs::stickers(), 20, colors.textSec).appendTo(pill, {side, (height - 20) / 2});
    const double textLeft = side + 20 + 9;
    // The hint gets what the icons leave: its left edge is 11 + 20 + 9 = 40, and 9 + 19 + 11 = 39
    // is kept free on the right, so its width is pillWidth - 79.
    const DemoView hint = kit.line(sceneText("Сообщение…"), kit.style(14, colors.textSec), pillWidth - textLeft - 9 - 19 - side);
    hint.appendTo(pill, {textLeft, (height - hint.size.height()) / 2});
    kit.icon(composer_glyphs::attach(), 19, colors.textSec).appendTo(pill, {pillWidth - side - 19, (height - 19) / 2});
    DemoView out{{kDemoComposerWidth, height}, {}};
    pill.appendTo(out);
    recordButton(kit).appendTo(out, {pillWidth + 7, 0});
    return out;
}

DemoView roundVideo(const DemoKit &kit, double progress)
{
    // The photo is 152 - 12 = 140 wide with a radius of 70, which makes it a circle and leaves a 6
    // pixel margin around it for the ring.
    constexpr double size = 152, inset = 6;
    DemoView out{{size, size}, {}};
    kit.photo(size - 2 * inset, size - 2 * inset, (size - 2 * inset) / 2).appendTo(out, {inset, inset});
    DemoItem ring;
    ring.rect = QRectF(0, 0, size, size);
    ring.role = QStringLiteral("round-video");
    ring.value = progress;
    // Progress and accent are captured by value, so the painter does not depend on the kit once
    // the view has been built.
    ring.paint = [progress, accent = kit.colors().accent](QPainter &p, const QRectF &r) {
        paintDemoNoteRing(p, r, progress, accent);
    };
    out.items.push_back(ring);
    return out;
}

// ---- the call

DemoView callRings(const DemoKit &kit)
{
    // Three rings share one cycle of 1 / 0.6, about 1.67 seconds, each a third of it apart. At t =
    // 1 their f values are 0.6, 0.93 and 0.27, giving radii of about 71.6, 86.9 and 56.3.
    DemoView out{kDemoStage, {}};
    for (int i = 0; i < 3; ++i) {
        const double f = std::fmod(0.6 * kit.t() + i / 3.0, 1.0);
        const double radius = 44 + 46 * f;
        DemoItem ring;
        // The centre 170, 98 is a constant and is not taken from the caller block, which callScene
        // puts at top 58; moving that block means moving the rings too.
        ring.rect = QRectF(170 - radius, 98 - radius, 2 * radius, 2 * radius);
        ring.role = QStringLiteral("call-ring");
        ring.value = f;
        ring.paint = [f](QPainter &p, const QRectF &r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::NoBrush);
            // The ring is fully transparent as f nears 1, so its jump back from radius 90 to 44
            // cannot be seen.
            p.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(0.34 * (1 - f))), 1.6));
            p.drawEllipse(r);
        };
        out.items.push_back(ring);
    }
    return out;
}

DemoView callerBlock(const DemoKit &kit, const QString &status)
{
    // The name's style is a copy with the display flag set, and the column centres its parts. The
    // width can change with the status text, so callScene centres the block by its measured size.
    DemoTextStyle name = kit.style(19, Qt::white);
    name.display = true;
    const DemoView statusLine =
        named(kit.text(status, kit.style(13, QColor::fromRgbF(1, 1, 1, 0.7f))), QStringLiteral("call-status"));
    return kit.column({kit.avatar(sceneText("Анна"), 40), gap(1, 12), kit.text(sceneText("Анна"), name), statusLine}, 0, true);
}

// One of the call screen's round buttons, drawn as the call view's control.
DemoView callButton(const DemoKit &kit, const VelminaIcon &glyph, QColor fill, QColor ink, const QString &what, double press)
{
    // At a press of 1 the scale is 0.88, so the 50 pixel face is drawn 44 wide. The view still
    // takes up 50 by 50, which keeps its neighbours in place.
    constexpr double size = 50;
    DemoItem face;
    face.rect = QRectF(0, 0, size, size);
    face.role = QStringLiteral("call-button");
    face.text = what;
    face.paint = [glyph, fill, ink](QPainter &p, const QRectF &r) { paintCallControlFace(p, r, fill, {}, glyph, 21, ink); };
    return kit.place(DemoView{{size, size}, {face}}, {.scale = 1 - 0.12 * press}, {size, size});
}

DemoView callButtons(const DemoKit &kit, double c)
{
    // c is how far the camera has come on. Its button fades from glass to white, and the glyph
    // turns dark past the middle, since a white one would vanish on the white face.
    const QColor glass = QColor::fromRgba(0x33FFFFFF);
    const QColor camera = lerpColor(glass, Qt::white, c);
    const QColor cameraInk = c > 0.5 ? QColor::fromRgba(kCallInk) : QColor(Qt::white);
    const DemoView buttons[] = {
        callButton(kit, call_glyphs::microphone(), glass, Qt::white, QStringLiteral("microphone"), 0),
        callButton(kit, call_glyphs::video(), camera, cameraInk, QStringLiteral("camera"), kit.pulse(4.5)),
        callButton(kit, call_glyphs::speaker(), glass, Qt::white, QStringLiteral("speaker"), 0),
        callButton(kit, call_glyphs::hangUp(), kit.colors().danger(), Qt::white, QStringLiteral("hang-up"), kit.pulse(6.9))};
    // Each in a quarter of the row, centred there.
    constexpr double width = 340 - 40, slot = width / 4;
    // A slot is 75 wide, so the buttons start at 12.5, 87.5, 162.5 and 237.5. With the row 20 from
    // the stage's left, the camera's centre is at 132.5 and the hang-up's at 282.5, where
    // callScene sends its finger.
    DemoView row{{width, 50}, {}};
    for (int i = 0; i < 4; ++i)
        buttons[i].appendTo(row, {slot * i + (slot - 50) / 2, 0});
    return row;
}

// ---- the call history

std::shared_ptr<const CallRowPainter> historyRowPainter(const DemoKit &kit)
{
    // One painter serves all the rows of a frame. Each row's paint function holds a share of it,
    // so it outlives the scene function that made it.
    return std::make_shared<const CallRowPainter>(
        1.0, CallRowPainter::Sizes{.paddingLeft = 16, .paddingRight = 16, .avatar = 40, .gap = 12, .callBack = 38,
                                   .title = 14, .titleWeight = 600, .titleGap = 0, .status = 12,
                                   .statusIcon = 12, .missedWeight = 400, .missed = kit.colors().danger(),
                                   .missedTitle = true, .missedStatusText = false});
}

DemoView callRow(const DemoKit &kit, const std::shared_ptr<const CallRowPainter> &painter, const QString &name,
                 bool missed, const QString &when, double press)
{
    const VelminaColors &colors = kit.colors();
    constexpr double width = 340, height = 40;
    CallRowItem item;
    item.title = name;
    item.avatar = {.name = name, .base = avatarBaseColor(false, colors.accent)};
    item.kindIcon = missed ? missedCallGlyph() : glyphs::phone();
    item.status = when;
    item.missed = missed;
    // The button is drawn on its own, so that its press can scale it.
    item.callBack = false;
    DemoItem face;
    face.rect = QRectF(0, 0, width, height);
    face.role = QStringLiteral("call-row");
    face.text = name;
    face.value = missed ? 1 : 0;
    // All that the painting needs is captured by value, the shared painter included, because the
    // function may run after callRow has returned.
    face.paint = [painter, item, colors, dark = kit.dark()](QPainter &p, const QRectF &r) {
        painter->paint(p, r, item, colors, dark, false, false, nullptr);
    };
    DemoView row{{width, height}, {face}};
    // The painter draws no button here but still says where one belongs, so the separate button
    // follows the same row sizes as the painted text and avatar.
    const QRectF back = painter->callBackRectOf(face.rect);
    DemoView button = kit.box(back.size(), faded(colors.accent, 0.12), back.width() / 2, QStringLiteral("call-back-button"));
    button.items.front().text = name;
    kit.icon(glyphs::phone(), 17, colors.accent).appendTo(button, {(back.width() - 17) / 2, (back.height() - 17) / 2});
    kit.place(button, {.scale = 1 - 0.16 * press}, button.size).appendTo(row, back.topLeft());
    return row;
}

} // namespace

// Plays a hold from 1.1, a slide up to the lock, a hands-free recording from 2.9 and the sent
// message at 7.0. Every part is computed from t alone, so any moment can be drawn without the ones
// before it.
DemoFrame voiceMessageScene(const DemoKit &kit)
{
    const double t = kit.t();
    // The recording ends strictly before 7.0 and the sent bubble starts at 7.0, so no moment shows
    // both or neither.
    const bool recording = 1.1 < t && t < 7.0;
    const bool locked = t > 2.9;
    DemoChat parts;
    DemoView capsule;
    if (!recording) {
        parts.composer = kit.composer({}, {.caret = false});
    } else if (!locked) {
        parts.composer = kit.recordingBar(heldRecordButton(kit, composer_glyphs::microphone(), QStringLiteral("microphone")),
                                          cancelHint(kit), t - 1.1);
        // The span 1.9 to 2.8 is the one in which the finger climbs from y 273 to 206; change both
        // together or the lock will light out of step with the slide.
        const double h = kit.phase(1.9, 2.8);
        capsule = kit.place(lockCapsule(kit, h), {.right = 10, .bottom = 66, .opacity = kit.phase(1.3, 1.6), .shift = {0, -8 * h}});
    } else {
        // Once locked, the held button and the cancel hint are left out. The elapsed time still
        // counts from 1.1, so the clock does not jump.
        parts.composer = kit.recordingBar(std::nullopt, std::nullopt, t - 1.1);
    }
    const DemoView sent = t >= 7.0 ? kit.place(kit.popIn(voiceBubble(kit), 7.0), {.top = 126, .right = 14}) : DemoView{};
    const DemoView finger = kit.finger({{0.4, 220, 200}, {0.9, 311, 273}, {1.9, 311, 273}, {2.8, 311, 206},
                                        {3.0, 311, 206}, {3.6, 240, 180}, {6.0, 311, 273}, {7.1, 311, 273},
                                        {7.5, 240, 220}},
                                       {{1.0, 2.9}}, {6.9});
    parts.over = capsule;
    return kit.chat({kit.place(kit.bubble(sceneText("Расскажи, как всё прошло")), {.left = 12, .top = 64}), sent, finger},
                    parts);
}

// The button is tapped into camera mode at 1.4, held from 2.6 to 5.5, and the round video moves to
// its place in the chat after 5.6. Outside the recording roundComposer is shown, which keeps the
// camera glyph from 1.5 on.
DemoFrame roundVideoScene(const DemoKit &kit)
{
    const double t = kit.t();
    const bool recording = 2.7 < t && t < 5.6;
    DemoChat parts;
    parts.composer = recording ? kit.recordingBar(heldRecordButton(kit, composer_glyphs::camera(), QStringLiteral("camera")),
                                                  cancelHint(kit), t - 2.7)
                               : roundComposer(kit);
    DemoView video;
    if (t > 2.7) {
        // This curve overshoots its end, so the circle grows from 0.8 to slightly above full size
        // before it settles.
        const double grow = kit.phase(2.7, 3.2, DemoCurve::easeOutBack);
        const double e = kit.phase(5.6, 6.2);
        // The ring fills over the 2.9 seconds of recording: at 4.15 it is half full. From 5.6 on
        // it is set to exactly 1 and stays closed while the video moves away.
        const double ring = t >= 5.6 ? 1.0 : std::clamp((t - 2.7) / 2.9, 0.0, 1.0);
        video = kit.place(roundVideo(kit, ring),
                          {.left = 94 + 82 * e, .top = 72 + 24 * e, .scale = (0.8 + 0.2 * grow) * (1 - 0.12 * e)});
    }
    const DemoView chip = kit.chip(sceneText("Нажмите, чтобы сменить режим"));
    const DemoView hint =
        kit.place(chip, {.left = (kDemoStage.width() - chip.size.width()) / 2, .top = 206, .opacity = kit.window(1.5, 2.5)});
    const DemoView finger = kit.finger({{0.5, 220, 200}, {1.1, 311, 273}, {5.6, 311, 273}, {6.1, 240, 250}},
                                       {{2.6, 5.5}}, {1.4});
    return kit.chat({video, hint, finger}, parts);
}

// Three phases drive the scene: b answers the call, c brings the video in and d ends the call. The
// status switches at the half-way point of b and d instead of blending.
DemoFrame callScene(const DemoKit &kit)
{
    const double t = kit.t();
    const double b = kit.phase(3.0, 3.6);
    const double c = kit.phase(4.6, 5.2);
    const double d = kit.phase(7.0, 7.4);
    const bool answered = b >= kHalfWay;
    // The text has room for one digit of seconds, hence the clamp to 0 through 9. At t = 5.7 it
    // reads 00:02.
    const QString status = !answered ? sceneText("Вызов…")
                           : d >= kHalfWay
                               ? sceneText("Звонок завершён")
                               : QStringLiteral("00:0") + QString::number(std::clamp(int(std::floor(t - 3)), 0, 9));
    DemoView stage = kit.box(kDemoStage, lerpColor(kit.colors().bgBody, QColor::fromRgba(kCallInk), 0.9), 0,
                             QStringLiteral("call-stage"));
    // The picture goes onto the stage before the caller and the buttons so that they stay on top
    // of it; it fades in with c and out again with d.
    if (c > 0) {
        DemoView peer = kit.photo(300, 340, 0);
        peer.items.front().role = QStringLiteral("peer-picture");
        kit.place(peer, {.left = 0, .top = 0, .opacity = (1 - d) * c, .scale = 1.3}).appendTo(stage);
    }
    if (!answered)
        callRings(kit).appendTo(stage);
    const DemoView caller = callerBlock(kit, status);
    // As the video appears the block rises by 24 and shrinks to 0.8. Scaling from the top centre
    // keeps it in the middle of the stage.
    kit.place(caller, {.left = (kDemoStage.width() - caller.size.width()) / 2, .top = 58, .shift = {0, -24 * c},
                       .scale = 1 - 0.2 * c, .origin = Qt::AlignTop | Qt::AlignHCenter})
        .appendTo(stage);
    kit.place(callButtons(kit, c), {.left = 20, .right = 20, .bottom = 24, .opacity = 1 - d}).appendTo(stage);
    // The taps at 4.5 and 6.9 are the pulse times in callButtons; a change here needs the same
    // change there. The finger is added last so that it covers the buttons.
    kit.finger({{3.4, 260, 180}, {4.2, 133, 251}, {4.8, 133, 251}, {6.4, 284, 251}, {7.1, 284, 251}, {7.5, 240, 180}},
               {}, {4.5, 6.9})
        .appendTo(stage);
    return stage;
}

// The query is typed from 1.2 to 2.0, and then b fades out the two rows that do not match. The
// match is staged by these times; no filtering takes place.
DemoFrame callHistoryScene(const DemoKit &kit)
{
    const double t = kit.t();
    const double b = kit.phase(2.1, 2.5);
    const DemoView search = kit.inputField(sceneText("Поиск"), kit.typed(sceneText("иго"), 1.2, 2.0),
                                           {.focus = 1.0 < t && t < 2.6, .icon = glyphs::search(), .width = 340 - 32});
    const std::shared_ptr<const CallRowPainter> painter = historyRowPainter(kit);
    // The matching row is already the first, so it stays put while the others fade and rise by 16.
    // The pulse at 3.9 goes with the finger's second tap.
    const DemoView igor = kit.place(callRow(kit, painter, sceneText("Игорь"), false, sceneText("сегодня, 11:20"), kit.pulse(3.9)),
                                    {.left = 0, .top = 116});
    const DemoView maria = kit.place(callRow(kit, painter, sceneText("Мария"), true, sceneText("вчера, 19:02"), 0),
                                     {.left = 0, .top = 170, .opacity = 1 - b, .shift = {0, -16 * b}});
    const DemoView anna = kit.place(callRow(kit, painter, sceneText("Анна"), false, sceneText("вчера, 10:15"), 0),
                                    {.left = 0, .top = 224, .opacity = 1 - b, .shift = {0, -16 * b}});
    const DemoView chip = kit.chip(sceneText("Звоним Игорю…"), {}, glyphs::phone());
    const DemoView calling = kit.place(chip, {.left = (kDemoStage.width() - chip.size.width()) / 2, .bottom = 20,
                                              .opacity = kit.window(4.2, 6.2), .scale = 1 + 0.03 * std::sin(8 * t)});
    // The last target, 305, 136, is the first row's call button: 340 - 16 - 19 across, from the
    // row's padding and half the button, and 116 + 20 down, the row's top plus half its height.
    const DemoView finger = kit.finger({{0.4, 280, 250}, {0.9, 120, 82}, {1.8, 120, 82}, {3.3, 305, 136},
                                        {4.2, 305, 136}, {4.7, 240, 230}},
                                       {}, {1.0, 3.9});
    return kit.screen(sceneText("Звонки"),
                      {kit.place(search, {.left = 16, .top = 60}), igor, maria, anna, calling, finger}, false);
}

} // namespace velmina
