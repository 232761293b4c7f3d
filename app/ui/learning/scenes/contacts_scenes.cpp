// Finding people: a contact found and added, a group created from the chat
// list, and a group joined by its invite code.

#include "ui/learning/scenes/learning_scene_builders.h"

#include "ui/learning/scenes/scene_support.h"

#include <algorithm>

namespace velmina {

using namespace learning_scenes;

namespace {

// An invite code of eleven characters, shown as it is in both languages.
const QString kInviteCode = QStringLiteral("KNIGA-2X7QM");

// The label, icon and colours change at once with added, and the button's width with them, since
// it is measured from its content.
DemoView addButton(const DemoKit &kit, bool added)
{
    const VelminaColors &colors = kit.colors();
    const QColor ink = added ? colors.accent : colors.onPrimary();
    const DemoView content = kit.row({kit.icon(added ? glyphs::check() : glyphs::addPerson(), 15, ink), gap(6, 1),
                                      kit.text(added ? sceneText("В контактах") : sceneText("Добавить"),
                                               kit.style(12.5, ink, 1.3, 600))});
    const QSizeF size(content.size.width() + 26, content.size.height() + 16);
    DemoView button = kit.panel(content, size, added ? faded(colors.accent, 0.14) : colors.accent, 14,
                                QStringLiteral("add-button"));
    button.items.front().text = added ? sceneText("В контактах") : sceneText("Добавить");
    // At the peak of the pulse the button shrinks to 0.88. The unscaled size is passed along, so
    // resultCard can place the button by a width that the press doesn't change.
    return kit.place(button, {.scale = 1 - 0.12 * kit.pulse(4.5)}, button.size);
}

// The card is 46, the avatar's diameter, plus 12 above and below, so 70 high. Names and button are
// both centred on that 46.
DemoView resultCard(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    constexpr double width = 308, padding = 12;
    DemoView card = kit.box({width, 2 * padding + 46}, colors.surface, 18, QStringLiteral("result-card"));
    kit.avatar(sceneText("Игорь"), 23).appendTo(card, {padding, padding});
    const DemoView names = kit.column({kit.text(sceneText("Игорь"), kit.style(15, colors.textMain, 1.3, 600)),
                                       kit.text(QStringLiteral("@igor"), kit.style(12.5, colors.textSec))});
    names.appendTo(card, {padding + 46 + 12, padding + (46 - names.size.height()) / 2});
    // The switch comes at 4.6, just after the press at 4.5, so the new label shows as the result
    // of the tap.
    const DemoView button = addButton(kit, kit.t() > 4.6);
    // The button is placed by its right edge, at 308 - 12 = 296. A button 100 wide starts at 196
    // and a wider one further left, so the change of label moves only the left edge.
    button.appendTo(card, {width - padding - button.size.width(), padding + (46 - button.size.height()) / 2});
    return card;
}

// v is how far the tick has come, from 0 to 1. The fill and the check fade with it, but the
// circle's edge changes colour in one step at 0.5.
DemoView tickedMemberRow(const DemoKit &kit, const QString &name, double v, double width)
{
    const VelminaColors &colors = kit.colors();
    constexpr double height = 5 + 34 + 5;
    DemoView row{{width, height}, {}};
    kit.avatar(name, 17).appendTo(row, {0, 5});
    kit.line(name, kit.style(14), width - 34 - 11 - 22 - 8).appendTo(row, {34 + 11, 5 + 8});
    const bool accentEdge = v > 0.5;
    DemoItem circle;
    circle.rect = QRectF(width - 22, (height - 22) / 2, 22, 22);
    circle.role = QStringLiteral("tick-circle");
    circle.value = v;
    circle.text = accentEdge ? QStringLiteral("accent") : QStringLiteral("divider");
    // The colours are captured by value, because the paint function is kept in the item and runs
    // after this function has returned.
    circle.paint = [fill = faded(colors.accent, v), edge = accentEdge ? colors.accent : kit.divider()](QPainter &p,
                                                                                                   const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(fill);
        p.setPen(QPen(edge, 1.6));
        // The ellipse is drawn in by half the pen's width of 1.6. Its line is centred on the path,
        // so 20.4 + 1.6 fills the 22 of the item without going over its edge.
        p.drawEllipse(r.adjusted(0.8, 0.8, -0.8, -0.8));
    };
    // The circle goes in before the check, which has to lie on top of the fill. The 13 wide check
    // is centred by (22 - 13) / 2 = 4.5.
    row.items.push_back(circle);
    if (v > 0)
        kit.place(kit.icon(glyphs::check(), 13, colors.onPrimary()), {.opacity = v}, {13, 13})
            .appendTo(row, {width - 22 + 4.5, (height - 13) / 2});
    return row;
}

DemoView newGroupPanel(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    constexpr double width = 300;
    DemoView panel = kit.box(kDemoStage, colors.bgBody, 0, QStringLiteral("new-group"));
    kit.appBar(sceneText("Новая группа")).appendTo(panel);
    // The times follow the finger in newGroupScene: the name is typed from 3.7, the rows are
    // ticked after the taps at 5.3 and 5.9, and the button pulses with the tap at 6.9. The member
    // rows are 44 high, which is the distance between those two taps, 139 and 183.
    const DemoView column = kit.column(
        {kit.inputField(sceneText("Название"), kit.typed(sceneText("Поход"), 3.7, 4.5), {.focus = kit.t() < 4.8, .width = width}),
         gap(1, 10), tickedMemberRow(kit, sceneText("Игорь"), kit.phase(5.2, 5.5), width),
         tickedMemberRow(kit, sceneText("Мария"), kit.phase(5.8, 6.1), width), gap(1, 10),
         kit.primaryButton(sceneText("Создать группу"), kit.pulse(6.9), {}, width)});
    column.appendTo(panel, {20, 48 + 14});
    return panel;
}

} // namespace

DemoFrame contactSearchScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    // Once the typing ends at 2.2, g fades the contact list out and the found person in over it.
    // Both views stay in the scene and only their opacity changes.
    const double g = kit.phase(2.4, 2.8);
    const DemoView search = kit.inputField(sceneText("Имя, @ссылка или ID"), kit.typed(sceneText("игорь"), 1.2, 2.2),
                                           {.focus = 1.0 < t && t < 3.0, .icon = glyphs::search(), .width = 308});
    const QString recently = sceneText("в сети недавно");
    const DemoView contacts = kit.column({kit.chatRow(sceneText("Мария"), recently, {.at = {}}),
                                          kit.chatRow(sceneText("Олег"), recently, {.at = {}}),
                                          kit.chatRow(sceneText("Света"), recently, {.at = {}})});
    const DemoView chip = kit.centerRow(kit.chip(sceneText("Написать"), {}, glyphs::chat()));
    // The chip follows the added contact and leaves before the scene's end. Its opacity keeps to
    // the plain curve, and only its scale takes the easeOutBack one, which may swell a little past
    // 1.
    const DemoView over = kit.place(chip, {.left = 0, .top = 206,
                                           .opacity = kit.phase(4.9, 5.3) * (1 - kit.phase(7.4, 7.7)),
                                           .scale = 0.9 + 0.1 * kit.phase(4.9, 5.4, DemoCurve::easeOutBack)});
    const DemoView finger = kit.finger({{0.4, 270, 260}, {0.9, 120, 82}, {2.0, 120, 82}, {3.4, 266, 152},
                                        {4.8, 266, 152}, {5.4, 250, 250}},
                                       {}, {1.0, 4.5});
    return kit.screen(sceneText("Контакты"),
                      {kit.place(search, {.left = 16, .top = 60}), kit.place(contacts, {.left = 0, .top = 112, .opacity = 1 - g}),
                       kit.place(resultCard(kit), {.left = 16, .top = 118, .opacity = g, .shift = {0, 14 * (1 - g)}}),
                       finger},
                      false, over, kit.icon(glyphs::addPerson(), 19, colors.textMain));
}

DemoFrame newGroupScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    // f brings the new group's panel in and g takes it out. They never overlap, as f is complete
    // at 3.4 and g starts at 7.2; the sums below rely on this.
    const double f = kit.phase(2.8, 3.4);
    const double g = kit.phase(7.2, 7.8);

    QList<DemoView> rows;
    // The created chat unrolls above the others to the row height of 52 and pushes them down as it
    // grows. Its highlight fades from 8.0.
    if (g > 0)
        rows << kit.clipped(kit.chatRow(sceneText("Поход"), sceneText("Группа создана"),
                                        {.active = 1 - kit.phase(8.0, 8.6), .badge = 1}),
                            52 * g);
    rows << kit.chatRow(sceneText("Семья"), sceneText("Мама: заезжайте в гости"))
         << kit.chatRow(sceneText("Игорь"), sceneText("Увидимся завтра"), {.at = QStringLiteral("11:05")})
         << kit.chatRow(sceneText("Мария"), sceneText("Фото"), {.at = sceneText("вчера")});

    // An easeOutBack curve can pass 1, so the opacity below is clamped while the scale uses d as
    // it is, for the bounce. At d = 1.1 the opacity is 1 and the scale 1.02.
    const double d = kit.phase(1.2, 1.6, DemoCurve::easeOutBack) * (1 - kit.phase(2.6, 2.8));
    const std::optional<int> lit = t > 2.3 ? std::optional<int>(0) : std::nullopt;
    const DemoView menu = kit.actionMenu({{glyphs::people(), sceneText("Создать группу")},
                                          {glyphs::megaphone(), sceneText("Создать канал")},
                                          {glyphs::robot(), sceneText("Создать бота")}},
                                         lit, false);

    // The button fades out as the panel comes in and back as it leaves: 1 at first, 0 while f is 1
    // and g is 0, then 1 again.
    const double buttonOpacity = 1 - f + g;
    // The views are listed from back to front, so the panel is added after the list, menu and
    // button, and the finger last.
    QList<DemoView> views{kit.appBar(QStringLiteral("Velmina"), false, kit.icon(glyphs::search(), 18, colors.textMain)),
                          kit.place(kit.column(rows), {.left = 0, .top = 54}),
                          kit.place(menu, {.right = 16, .bottom = 74, .opacity = std::clamp(d, 0.0, 1.0),
                                           .scale = 0.8 + 0.2 * d, .origin = Qt::AlignBottom | Qt::AlignRight})};
    if (buttonOpacity > 0)
        views << kit.place(kit.newChatButton(kit.pulse(1.1)), {.right = 16, .bottom = 16, .opacity = buttonOpacity});
    // The panel goes from 340 to 0 with f and out to the right again with g: 171.7 at g = 0.5. The
    // final 343.4 lies past the edge at 340, so the check below drops the panel at the end of its
    // way.
    const double left = 340 * (1 - f) + 343.4 * g;
    if (f > 0 && left < 340)
        views << kit.place(newGroupPanel(kit), {.left = left, .top = 0});
    views << kit.finger({{0.4, 200, 220}, {1.0, 300, 260}, {1.6, 300, 260}, {2.2, 240, 152}, {2.9, 240, 152},
                         {3.6, 130, 84}, {4.6, 130, 84}, {5.2, 308, 139}, {5.5, 308, 139}, {5.8, 308, 183},
                         {6.2, 308, 183}, {6.7, 170, 232}, {7.3, 170, 232}},
                        {}, {1.1, 2.5, 5.3, 5.9, 6.9});
    return onBackground(kit, views);
}

DemoFrame joinByCodeScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    // The form gives way to the joined group half a second after the button's pulse at 3.7. It
    // moves up by 16 while it fades, and the group grows in its place.
    const double a = kit.phase(4.2, 4.7);
    constexpr double width = 340 - 48;
    // The field and the button are 340 - 48 = 292 wide, which fits the 24 left on either side when
    // the form is placed at 24.
    const DemoView form = kit.column(
        {kit.text(sceneText("Код или ссылка-приглашение"), kit.style(13, colors.textSec)), gap(1, 10),
         kit.inputField(sceneText("Вставьте код"), kit.typed(kInviteCode, 1.4, 2.6),
                        {.focus = t < 3.0, .icon = glyphs::link(), .width = width}),
         gap(1, 14), kit.primaryButton(sceneText("Вступить"), kit.pulse(3.7), {}, width)});
    DemoTextStyle title = kit.style(18);
    title.display = true;
    const DemoView joined = kit.column({kit.avatar(sceneText("Книжный клуб"), 36), gap(1, 10),
                                        kit.text(sceneText("Книжный клуб"), title),
                                        kit.text(sceneText("148 участников"), kit.style(13, colors.textSec)), gap(1, 14),
                                        kit.chip(sceneText("Вы вступили"), {}, glyphs::check())},
                                       0, true);
    const DemoView finger = kit.finger({{0.4, 280, 250}, {1.1, 130, 118}, {2.2, 130, 118}, {3.4, 170, 178},
                                        {4.0, 170, 178}, {4.5, 260, 250}},
                                       {}, {1.2, 3.7});
    // The group is centred by its measured width, since its texts depend on the language.
    return kit.screen(sceneText("Вступить"),
                      {kit.place(form, {.left = 24, .top = 70, .opacity = 1 - a, .shift = {0, -16 * a}}),
                       kit.place(joined, {.left = (340 - joined.size.width()) / 2, .top = 78, .opacity = a,
                                          .scale = 0.86 + 0.14 * kit.phase(4.2, 4.9, DemoCurve::easeOutBack)}),
                       finger});
}

} // namespace velmina
