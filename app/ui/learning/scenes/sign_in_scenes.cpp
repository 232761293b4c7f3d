// Getting into the app: signing in, recovering a password, switching
// between accounts and editing the profile.

#include "ui/learning/scenes/learning_scene_builders.h"

#include "ui/learning/scenes/scene_support.h"

#include <cmath>

namespace velmina {

using namespace learning_scenes;

namespace {

// Anna's address on a domain kept for examples, and the code that reaches it.
const QString kEmail = QStringLiteral("anna@example.com");
// Four digits, one for each box that codeBoxes draws. A fifth would have no box to appear in.
const QString kCode = QStringLiteral("4827");

// The clamp turns a negative count into an empty string and stops a large one at 64 bullets. The
// password fields get only these bullets, so the scenes hold no password text.
QString dots(int count) { return QString(std::clamp(count, 0, 64), QChar(0x2022)); }

// A label at the left of `width` and a view at its right end.
DemoView labelled(const DemoView &label, const DemoView &end, double width)
{
    // The taller of the two sets the height, and both are centred on it. Neither is shortened, so
    // together they must fit into `width`.
    const double height = std::max(label.size.height(), end.size.height());
    DemoView out{{width, height}, {}};
    label.appendTo(out, {0, (height - label.size.height()) / 2});
    end.appendTo(out, {width - end.size.width(), (height - end.size.height()) / 2});
    return out;
}

// The panel is as large as the stage and filled with the body colour, so it covers whatever
// signInScene has placed beneath it as it slides in.
DemoView chatListPanel(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    DemoView panel = kit.box(kDemoStage, colors.bgBody, 0, QStringLiteral("chat-list"));
    kit.appBar(QStringLiteral("Velmina"), false, kit.icon(glyphs::search(), 18, colors.textMain)).appendTo(panel);
    const DemoView rows = kit.column({kit.chatRow(sceneText("Семья"), sceneText("Мама: заезжайте в гости"), {.badge = 2}),
                                      kit.chatRow(sceneText("Игорь"), sceneText("Увидимся завтра"), {.at = QStringLiteral("11:05")}),
                                      kit.chatRow(sceneText("Работа"), sceneText("Отчёт готов"), {.at = sceneText("вчера")})});
    // The rows start 54 down, leaving the top of the panel to the app bar, which was appended at
    // the origin.
    rows.appendTo(panel, {0, 48 + 6});
    return panel;
}

// Lays out four boxes whatever the length of `typed`. With two digits typed, boxes 0 and 1 show
// them, box 2 has the accent edge and box 3 stays blank.
DemoView codeBoxes(const DemoKit &kit, const QString &typed)
{
    const VelminaColors &colors = kit.colors();
    QList<DemoView> boxes;
    for (int i = 0; i < 4; ++i) {
        // The index equal to the typed length is the box waiting for its digit. Once four digits
        // are in, no index matches and the edge goes from the whole row.
        const bool next = i == typed.size();
        // The face is 46 wide and starts at 5, so each box brings its own margin of 5 on both
        // sides (5 + 46 + 5 = 56) and the row needs no gaps between the boxes.
        DemoView box{{56, 54}, {}};
        DemoItem face;
        face.rect = QRectF(5, 0, 46, 54);
        face.role = QStringLiteral("code-box");
        // The value and text repeat the box's state as data, so it can be read from the frame
        // without looking at the pixels.
        face.value = next ? 1 : 0;
        face.text = i < typed.size() ? typed.mid(i, 1) : QString();
        // The colours are captured by value because the painter outlives this call; a reference to
        // a local would dangle by the time it is drawn.
        face.paint = [fill = colors.input(), edge = next ? colors.accent : QColor(Qt::transparent)](QPainter &p,
                                                                                                 const QRectF &r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(fill);
            // A transparent edge means no pen at all, so boxes that aren't waiting get a plain
            // fill.
            p.setPen(edge.alpha() > 0 ? QPen(edge, 1.6) : QPen(Qt::NoPen));
            // A stroke lies half on each side of its path. The inset of 0.8 is half of the 1.6
            // pen, which keeps the edge inside the item's rectangle.
            p.drawRoundedRect(r.adjusted(0.8, 0.8, -0.8, -0.8), 14, 14);
        };
        box.items.push_back(face);
        if (i < typed.size()) {
            const DemoView digit = kit.text(typed.mid(i, 1), kit.style(22, colors.textMain, 1.2, 600));
            // Centres the digit on the face, not on the box: a digit 12 wide starts at 5 + (46 -
            // 12) / 2 = 22.
            digit.appendTo(box, {5 + (46 - digit.size.width()) / 2, (54 - digit.size.height()) / 2});
        }
        boxes << box;
    }
    return kit.row(boxes);
}

} // namespace

// Every position and opacity is worked out from kit.t() and phases of it, so a frame depends on
// its moment alone and not on the frames before it.
DemoFrame signInScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    // Leaves 28 on each side of the 340 wide stage, the same 28 as the form's left edge below.
    constexpr double width = 340 - 56;
    // One progress value drives both halves of the handover. At c = 0.5 the form stands at 28 - 20
    // = 8 with half its opacity, and the chat list's left edge is at 170.
    const double c = kit.phase(5.8, 6.4);
    DemoTextStyle titleStyle = kit.style(18);
    titleStyle.display = true;
    // Nine dots at an even pace, rounded to whole ones: at t = 3.0 a third of the span has passed
    // and three are shown.
    const int count = int(std::lround(9 * kit.phase(2.6, 3.8, DemoCurve::linear)));
    // The focus windows meet at 2.4, when the finger taps the second field. The typing, the toggle
    // and the button's pulse keep to the same clock, so a change to one time has to be carried
    // through to the finger's taps below.
    const DemoView form = kit.column(
        {kit.centerRow(kit.text(sceneText("Вход в Velmina"), titleStyle), width), gap(1, 16),
         kit.inputField(literal("Email"), kit.typed(kEmail, 0.7, 2.0),
                        {.focus = 0.6 < t && t < 2.4, .icon = glyphs::mail(), .width = width}),
         gap(1, 10),
         kit.inputField(sceneText("Пароль"), dots(count),
                        {.focus = 2.4 < t && t < 4.0, .icon = glyphs::lock(), .trailing = glyphs::eye(), .width = width}),
         gap(1, 12),
         labelled(kit.text(sceneText("Запомнить меня"), kit.style(13)), kit.toggle(kit.phase(4.3, 4.6)), width),
         gap(1, 14), kit.primaryButton(sceneText("Войти"), kit.pulse(5.4), {}, width)});
    QList<DemoView> views{kit.place(form, {.left = 28 - 40 * c, .top = 24, .opacity = 1 - c})};
    // Until the handover starts there is nothing of the list to see, so it isn't built. It is
    // added after the form and before the finger, which leaves the finger on top.
    if (c > 0)
        views << kit.place(chatListPanel(kit), {.left = 340 * (1 - c), .top = 0});
    // Each key is a time and a point, and two keys with the same point make the finger rest. The
    // tap at 2.4 falls in the rest at (120, 138) between 2.3 and 3.4.
    views << kit.finger({{0.2, 300, 270}, {0.55, 120, 86}, {1.6, 120, 86}, {2.3, 120, 138}, {3.4, 120, 138},
                         {4.2, 290, 182}, {4.7, 290, 182}, {5.2, 170, 226}, {5.8, 170, 226}},
                        {}, {0.6, 2.4, 4.3, 5.4});
    Q_UNUSED(colors);
    return onBackground(kit, views);
}

// Shows one of three steps at a time, chosen by t. A step is replaced at once, without fading out;
// the next one fades in while it slides 24 to the left into its place.
DemoFrame passwordRecoveryScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    constexpr double width = 340 - 56;
    DemoView step;
    // These defaults serve the first step, which stands in place from the start. The later
    // branches overwrite them.
    double opacity = 1, offset = 0;
    if (t < 3.4) {
        step = kit.column({kit.text(sceneText("Укажите почту аккаунта"), kit.style(13.5, colors.textSec)), gap(1, 12),
                           kit.inputField(literal("Email"), kit.typed(kEmail, 1.4, 2.4),
                                          {.focus = true, .icon = glyphs::mail(), .width = width}),
                           gap(1, 14), kit.primaryButton(sceneText("Отправить код"), kit.pulse(3.1), {}, width)});
    } else if (t < 5.6) {
        opacity = kit.phase(3.4, 3.8);
        // The slide ends at 3.9, a little after the fade, which is complete at 3.8. The first
        // digit is typed only from 3.9, when the boxes have come to rest.
        offset = 24 * (1 - kit.phase(3.4, 3.9, DemoCurve::easeOutCubic));
        step = kit.column({kit.text(sceneText("Код пришёл на почту"), kit.style(13.5, colors.textSec)), gap(1, 14),
                           kit.centerRow(codeBoxes(kit, kit.typed(kCode, 3.9, 4.9)), width)});
    } else {
        opacity = kit.phase(5.6, 6.0);
        offset = 24 * (1 - kit.phase(5.6, 6.1, DemoCurve::easeOutCubic));
        // Ten dots over 0.8 of time: at t = 6.2 half of it has passed and five are shown.
        const int count = int(std::lround(10 * kit.phase(5.8, 6.6, DemoCurve::linear)));
        const DemoView chip = kit.chip(sceneText("Пароль изменён"), {}, glyphs::check());
        // The chip is in the column from the step's first frame, at zero opacity and with a stated
        // size, so the field and button don't shift when it fades in after the tap at 7.0.
        step = kit.column({kit.inputField(sceneText("Новый пароль"), dots(count),
                                          {.focus = t < 6.8, .icon = glyphs::lock(), .width = width}),
                           gap(1, 14), kit.primaryButton(sceneText("Сохранить"), kit.pulse(7.0), {}, width), gap(1, 18),
                           kit.place(kit.centerRow(chip, width), {.opacity = kit.phase(7.1, 7.4)}, {width, chip.size.height()})});
    }
    const DemoView content = kit.place(step, {.left = 28 + offset, .top = 78, .opacity = opacity});
    // The taps at 1.2, 3.1 and 7.0 go with the field and the two buttons' pulses. From 4.0 to 6.4
    // the finger waits at (260, 240), away from the code being typed.
    const DemoView finger = kit.finger({{0.4, 280, 260}, {1.1, 130, 128}, {2.4, 130, 128}, {3.0, 170, 184},
                                        {3.4, 170, 184}, {4.0, 260, 240}, {6.4, 260, 240}, {6.9, 170, 154},
                                        {7.4, 170, 154}},
                                       {}, {1.2, 3.1, 7.0});
    return kit.screen(sceneText("Восстановление"), {content, finger});
}

DemoFrame accountsScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    // This one flag changes the name, the handle and the check mark in the sheet together. It
    // turns at the tap at 4.0, while the sheet is still open, so the card changes behind the
    // scrim.
    const bool anna = t > 4.0;
    const QString name = anna ? sceneText("Анна") : sceneText("Студия");
    const QString handle = anna ? QStringLiteral("@anna") : QStringLiteral("@studio");

    // The profile card with the accounts button.
    constexpr double cardWidth = 312, padding = 14;
    // The card is 2 * 14 + 48 = 76 high. Placed at 18 it ends at 94, which leaves 18 before the
    // settings card at 112.
    DemoView card = kit.box({cardWidth, 2 * padding + 48}, colors.surface, 18, QStringLiteral("profile-card"));
    // The box's own item is at the front because nothing has been appended yet, and later parts go
    // behind it in the list. The name on it tells a reader of the frame whose card this is.
    card.items.front().text = name;
    kit.avatar(name, 24).appendTo(card, {padding, padding});
    const DemoView names = kit.column({kit.text(name, kit.style(16, colors.textMain, 1.3, 600)),
                                       kit.text(handle, kit.style(12.5, colors.textSec))});
    names.appendTo(card, {padding + 48 + 12, padding + (48 - names.size.height()) / 2});
    DemoView button = kit.box({40, 40}, colors.accent, 20, QStringLiteral("accounts-button"));
    kit.icon(glyphs::people(), 18, colors.onPrimary()).appendTo(button, {11, 11});
    // A 40 button beside a 48 avatar needs 4 more at the top to be centred. On the stage it spans
    // 272 to 312 by 36 to 76, which the finger's point (298, 58) must stay within.
    button.appendTo(card, {cardWidth - padding - 40, padding + 4});
    // Half a sine wave: the scale goes from 1 to 1.03 and back to 1, so the card ends at its true
    // size. It starts at 4.6, when the sheet is nearly gone.
    const double swell = 1 + 0.03 * std::sin(M_PI * kit.phase(4.6, 5.3));

    const DemoView settings = kit.settingsCard(
        {kit.settingsRow(glyphs::palette(), sceneText("Оформление"), {.sub = sceneText("Тема, цвета, стекло")}),
         kit.settingsRow(glyphs::shield(), sceneText("Безопасность"), {.sub = sceneText("PIN, 2FA и сессии")})});

    // The accounts sheet: two accounts and the add row.
    const double c = kit.phase(1.3, 1.8);
    const double d = kit.phase(4.2, 4.7);
    // The product rises with c, holds at 1 and falls with d. The scrim and the sheet share it, so
    // the dimming always matches how far the sheet is out.
    const double open = c * (1 - d);
    const auto accountRow = [&](const QString &rowName, const QString &rowHandle, double flash) {
        constexpr double width = 312;
        DemoView row = kit.box({width, 7 + 36 + 7}, faded(colors.accent, flash), 14, QStringLiteral("account-row"));
        row.items.front().text = rowName;
        row.items.front().value = flash;
        kit.avatar(rowName, 18).appendTo(row, {10, 7});
        const DemoView texts = kit.column({kit.text(rowName, kit.style(14, colors.textMain, 1.3, 600)),
                                           kit.text(rowHandle, kit.style(12, colors.textSec))});
        texts.appendTo(row, {10 + 36 + 11, (50 - texts.size.height()) / 2});
        // The check follows the current name rather than a fixed row, so it moves from the first
        // row to the second in the same frame as the card changes.
        if (rowName == name)
            named(kit.icon(glyphs::check(), 18, colors.accent), QStringLiteral("account-check"), rowName)
                .appendTo(row, {width - 10 - 18, 16});
        return kit.column({row, gap(1, 6)});
    };
    // The gaps set the plus under the avatars, its centre at 27 against their 28, and start the
    // label at 54, near the names at 57.
    const DemoView addRow = kit.row({gap(18, 1), kit.icon(glyphs::plus(), 18, colors.accent), gap(18, 1),
                                     kit.text(sceneText("Добавить аккаунт"), kit.style(13.5, colors.accent, 1.3, 600))});
    const DemoView sheetContent = kit.column({accountRow(sceneText("Студия"), QStringLiteral("@studio"), 0),
                                              accountRow(sceneText("Анна"), QStringLiteral("@anna"), 0.18 * kit.pulse(4.0)),
                                              addRow});
    const DemoView chip = kit.centerRow(kit.chip(sceneText("Вы вошли как Анна"), {}, glyphs::check()));

    // The order is the stacking: the scrim dims the two cards, the sheet lies over the scrim, and
    // the chip and finger stay clear of both. The chip waits until 4.9, after the sheet has closed
    // at 4.7.
    return onBackground(kit, {kit.place(card, {.left = 14, .top = 18, .scale = swell}),
                              kit.place(settings, {.left = 14, .top = 112}), kit.scrim(open),
                              kit.sheet(sheetContent, open, 168),
                              kit.place(chip, {.left = 0, .bottom = 14, .opacity = kit.window(4.9, 6.4)}),
                              kit.finger({{0.5, 200, 240}, {1.1, 298, 58}, {1.6, 298, 58}, {2.8, 120, 226},
                                          {3.4, 120, 226}, {4.2, 120, 226}, {4.7, 240, 270}},
                                         {}, {1.25, 4.0})});
}

DemoFrame profileEditScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    const double shown = kit.phase(2.2, 2.8);
    DemoView avatar{{78, 78}, {}};
    kit.avatar(sceneText("Анна"), 39).appendTo(avatar);
    // The letter avatar stays underneath, so it shows through while the photo is still
    // translucent. The scale uses a curve that overshoots, while the opacity keeps to the plain
    // phase.
    if (shown > 0)
        kit.place(kit.photo(78, 78, 39), {.opacity = shown, .scale = 0.7 + 0.3 * kit.phase(2.2, 2.8, DemoCurve::easeOutBack)},
                  {78, 78})
            .appendTo(avatar);
    // The ring has the background's colour and is 30 wide around a 25 face, so a band of 2.5
    // separates the badge from the picture.
    DemoView badge = kit.box({30, 30}, colors.bgBody, 15, QStringLiteral("camera-ring"));
    DemoView face = kit.box({25, 25}, colors.accent, 12.5, QStringLiteral("camera-badge"));
    kit.icon(glyphs::camera(), 14, colors.onPrimary()).appendTo(face, {5.5, 5.5});
    face.appendTo(badge, {2.5, 2.5});
    // The badge is at (52, 50), reaching 4 past the avatar's right edge and 2 past its bottom. The
    // avatar keeps its size of 78, so the overhang doesn't disturb its centring.
    kit.place(badge, {.scale = 1 - 0.14 * kit.pulse(1.5)}, badge.size).appendTo(avatar, {78 + 4 - 30, 78 + 2 - 30});

    constexpr double width = 340 - 44;
    const DemoView fields = kit.column(
        {kit.inputField(sceneText("Имя"), sceneText("Анна"), {.width = width}), gap(1, 9),
         kit.inputField(sceneText("О себе"), kit.typed(sceneText("Люблю горы и кофе"), 3.6, 5.2),
                        {.focus = 3.4 < t && t < 5.6, .width = width}),
         gap(1, 9), kit.inputField(sceneText("@ссылка"), QStringLiteral("@anna"), {.width = width})});
    const DemoView chip = kit.centerRow(kit.chip(sceneText("Профиль сохранён"), {}, glyphs::check()));
    // The smaller of a rising and a falling phase: the chip fades in from 6.2 to 6.6, stays full
    // until 7.5 and is gone at 7.8.
    DemoView over = kit.place(chip, {.left = 0, .bottom = 12,
                                     .opacity = std::min(kit.phase(6.2, 6.6), 1 - kit.phase(7.5, 7.8))});
    // The taps go with the badge's pulse at 1.5, the focus of the second field at 3.4 and, at 6.1,
    // the point (314, 24) at the top right, just before the chip appears.
    const DemoView finger = kit.finger({{0.5, 280, 250}, {1.3, 203, 130}, {1.9, 203, 130}, {3.2, 120, 226},
                                        {3.8, 120, 226}, {5.6, 314, 24}, {6.3, 314, 24}, {6.8, 240, 120}},
                                       {}, {1.5, 3.4, 6.1});
    return kit.screen(sceneText("Редактирование"),
                      {kit.place(avatar, {.left = (340 - 78) / 2.0, .top = 64}), kit.place(fields, {.left = 22, .top = 154}),
                       finger},
                      true, over, kit.icon(glyphs::check(), 20, colors.accent));
}

} // namespace velmina
