// A chat as a whole: its information panel, the actions on the whole chat
// from the list, and a group's members and roles.

#include "ui/learning/scenes/learning_scene_builders.h"

#include "ui/learning/scenes/scene_support.h"

#include <algorithm>

namespace velmina {

using namespace learning_scenes;

namespace {

// The tile is 70 wide and as high as its icon and label plus 16. A given tint is the strength of
// the accent colour behind them; without one the tile takes the plain surface colour.
DemoView infoTile(const DemoKit &kit, const VelminaIcon &glyph, const QString &label, std::optional<double> tint)
{
    const VelminaColors &colors = kit.colors();
    const DemoView content = kit.column({kit.icon(glyph, 18, colors.accent), gap(1, 3),
                                         kit.text(label, kit.style(11.5))},
                                        0, true);
    DemoView tile = kit.panel(content, {70, content.size.height() + 16}, tint ? faded(colors.accent, *tint) : colors.surface,
                              16, QStringLiteral("info-tile"));
    // The label and the tint are kept on the tile's first item. No tint is recorded as 0, just
    // like a tint of 0, so the value alone doesn't tell the two apart.
    tile.items.front().text = label;
    tile.items.front().value = tint.value_or(0);
    return tile;
}

DemoView infoPanel(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    DemoTextStyle name = kit.style(17);
    name.display = true;
    // Four tiles of 70, three gaps of 8 and 4 at both ends make 312, which leaves 14 on either
    // side of the 340 stage. The third tile's middle is then at 14 + 4 + 2 * 78 + 35 = 209, where
    // chatInfoScene's finger taps at 4.0, the time of this tile's pulse. A new width or gap here
    // needs a new finger path there.
    const DemoView tiles = kit.row({gap(4, 1), infoTile(kit, glyphs::phone(), sceneText("Звонок"), {}), gap(8, 1),
                                    infoTile(kit, glyphs::video(), sceneText("Видео"), {}), gap(8, 1),
                                    infoTile(kit, glyphs::picture(), sceneText("Медиа"), 0.1 + 0.2 * kit.pulse(4.0)),
                                    gap(8, 1), infoTile(kit, glyphs::bell(), sceneText("Звук"), {}), gap(4, 1)});
    const double d = kit.phase(4.2, 4.8);
    const DemoView photos = kit.row({gap(3, 1), kit.photo(66, 94, 10), gap(6, 1), kit.photo(66, 94, 10), gap(6, 1),
                                     kit.photo(66, 94, 10), gap(3, 1)});
    QList<DemoView> column{kit.appBar(sceneText("О чате")), gap(1, 12), kit.avatar(sceneText("Анна"), 32), gap(1, 7),
                           kit.text(sceneText("Анна"), name), gap(1, 10), tiles, gap(1, 12)};
    // The photos start 20 lower and transparent, and settle as d goes from 0 to 1 right after the
    // tap on the third tile.
    column << kit.place(photos, {.opacity = d, .shift = {0, 20 * (1 - d)}}, photos.size);
    DemoView panel = kit.box(kDemoStage, colors.bgBody, 0, QStringLiteral("chat-info"));
    kit.column(column, 0, true).appendTo(panel);
    return panel;
}

// The row is laid out from both ends: avatar and name from the left, the role from the right edge.
// An empty role gives an empty label, which is not drawn.
DemoView roleRow(const DemoKit &kit, const QString &name, const QString &role)
{
    const VelminaColors &colors = kit.colors();
    constexpr double width = 312, height = 4 + 28 + 4;
    DemoView row{{width, height}, {}};
    kit.avatar(name, 14).appendTo(row, {14, 4});
    const DemoView label = role.isEmpty() ? DemoView{} : named(kit.text(role, kit.style(11.5, colors.accent)),
                                                               QStringLiteral("member-role"));
    // The name gets the width the other parts leave. Beside a role 50 wide that is 312 - 14 - 28 -
    // 11 - 14 - 50 - 8 = 187, so it ends at 53 + 187 = 240 at the latest and the role starts at
    // 248.
    DemoView title = kit.line(name, kit.style(13.5), width - 14 - 28 - 11 - 14 - label.size.width() - 8);
    title = named(title, QStringLiteral("member-row"), name);
    title.items.front().text = name;
    title.appendTo(row, {14 + 28 + 11, (height - title.size.height()) / 2});
    if (!label.isEmpty())
        label.appendTo(row, {width - 14 - label.size.width(), (height - label.size.height()) / 2});
    return row;
}

// e is how far the added member's row has unrolled, and admin gives the third row its role. The
// pulse at 2.0 tints the add row together with the finger's tap in groupRolesScene.
DemoView membersCard(const DemoKit &kit, double e, bool admin)
{
    const VelminaColors &colors = kit.colors();
    constexpr double width = 312;
    const DemoView addContent = kit.row({kit.icon(glyphs::addPerson(), 18, colors.accent), gap(14, 1),
                                         kit.text(sceneText("Добавить участника"), kit.style(13.5, colors.accent, 1.3, 600))});
    DemoView addRow = kit.box({width, addContent.size.height() + 18}, faded(colors.accent, 0.14 * kit.pulse(2.0)), 0,
                              QStringLiteral("add-member-row"));
    addContent.appendTo(addRow, {16, 9});
    const DemoView sveta = roleRow(kit, sceneText("Света"), {});
    // The last row is cut to a part of its height. The clamp is needed because e follows an
    // easeOutBack curve and can pass 1: for a row 36 high, 0.5 shows 18 and 1.1 still shows 36.
    const DemoView rows = kit.column({gap(1, 4), addRow, roleRow(kit, sceneText("Вы"), sceneText("владелец")),
                                      roleRow(kit, sceneText("Игорь"), admin ? sceneText("админ") : QString()),
                                      roleRow(kit, sceneText("Мария"), {}),
                                      kit.clipped(sveta, sveta.size.height() * std::clamp(e, 0.0, 1.0)), gap(1, 4)});
    // The card takes its height from the rows already cut, so it grows along with the unrolling
    // one.
    DemoView card = kit.box({width, rows.size.height()}, colors.surface, 18, QStringLiteral("members-card"));
    rows.appendTo(card);
    return card;
}

} // namespace

DemoFrame chatInfoScene(const DemoKit &kit)
{
    // The panel comes in from 2.0, just after the tap on the chat's header at 1.8.
    const double c = kit.phase(2.0, 2.6);
    const DemoView finger = kit.finger({{0.8, 250, 250}, {1.5, 120, 24}, {2.2, 120, 24}, {3.6, 209, 176},
                                        {4.4, 209, 176}, {5.0, 240, 270}},
                                       {}, {1.8, 4.0});
    DemoChat parts;
    // The composer is left out once the panel is more than halfway in, that is, left of 170.
    if (c <= 0.5)
        parts.composer = kit.composer({}, {.caret = false});
    // Before c leaves 0 no panel is built. Then it moves from 340, just past the right edge, to 0,
    // where it fills the stage.
    if (c > 0)
        parts.over = kit.place(infoPanel(kit), {.left = 340 * (1 - c), .top = 0});
    return kit.chat({kit.place(kit.bubble(sceneText("Смотри, какой вид!")), {.left = 12, .top = 62}),
                     kit.place(kit.bubble({}, {.content = kit.photo(92, 150, 10)}), {.left = 12, .top = 108}),
                     kit.place(kit.bubble(sceneText("Красота"), {.read = true, .out = true}), {.top = 222, .right = 12}),
                     finger},
                    parts);
}

DemoFrame chatActionsScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    // The selection rises at the end of the long press, holds at 1 and falls from 5.2. It drives
    // the row's highlight, while the title and the corner icon switch at its half. It has to last
    // beyond the tap on that icon at 3.0.
    const double b = kit.phase(1.9, 2.2) * (1 - kit.phase(5.2, 5.5));
    const bool selected = b > 0.5;
    const double muted = kit.phase(5.0, 5.3);
    DemoView mark;
    if (muted > 0)
        mark = named(kit.place(kit.icon(glyphs::mutedBell(), 13, colors.textSec), {.opacity = muted}, {13, 13}),
                     QStringLiteral("muted-mark"));
    const DemoView list = kit.column(
        {kit.chatRow(sceneText("Семья"), sceneText("Мама: заезжайте в гости")),
         kit.chatRow(sceneText("Барахолка"), sceneText("Продам велосипед"), {.active = 1.6 * b, .badge = 48, .mark = mark}),
         kit.chatRow(sceneText("Игорь"), sceneText("Увидимся завтра"), {.at = QStringLiteral("11:05")}),
         kit.chatRow(sceneText("Мария"), sceneText("Фото"), {.at = sceneText("вчера")})});

    // The sheet opens after the tap at 3.0 and closes after the one at 4.7, when the row for
    // turning off notifications pulses. Only then, from 5.0, does the muted mark fade in.
    const double d = kit.phase(3.1, 3.6) * (1 - kit.phase(4.9, 5.3));
    DemoTextStyle title = kit.style(15);
    title.display = true;
    const DemoView sheetContent = kit.column({kit.text(sceneText("Барахолка"), title), gap(1, 6),
                                              kit.settingsRow(glyphs::pin(), sceneText("Закрепить")),
                                              kit.settingsRow(glyphs::mutedBell(), sceneText("Отключить уведомления"),
                                                              {.active = kit.pulse(4.7)}),
                                              kit.settingsRow(glyphs::clock(), sceneText("Очистить историю")),
                                              kit.settingsRow(glyphs::crossedEye(), sceneText("Скрыть чат"))});
    // The parts are appended from back to front: the scrim, the sheet, then the snack. The snack
    // starts at 5.4, when the sheet has already gone at 5.3.
    DemoView over{kDemoStage, {}};
    kit.scrim(d).appendTo(over);
    kit.sheet(sheetContent, d, 206).appendTo(over);
    const DemoView snack = kit.snack(sceneText("Уведомления отключены"));
    kit.place(snack, {.left = (340 - snack.size.width()) / 2, .bottom = 12, .opacity = kit.window(5.4, 6.4),
                      .shift = {0, 18 * (1 - kit.phase(5.4, 5.8))}})
        .appendTo(over);
    // The finger's points are a time and a place. With the list at 54 and rows of 52, the second
    // row spans 106 to 158, so the long press from 1.2 to 2.0 is at its middle, 132.
    const DemoView finger = kit.finger({{0.5, 260, 260}, {1.1, 110, 132}, {2.1, 110, 132}, {2.8, 322, 24},
                                        {3.4, 322, 24}, {4.2, 120, 188}, {5.0, 120, 188}, {5.4, 280, 260}},
                                       {{1.2, 2.0}}, {3.0, 4.7});
    return kit.screen(selected ? sceneText("Барахолка") : QStringLiteral("Velmina"),
                      {kit.place(list, {.left = 0, .top = 54}), finger}, selected, over,
                      kit.icon(selected ? glyphs::more() : glyphs::search(), 18, colors.textMain));
}

DemoFrame groupRolesScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double e = kit.phase(3.6, 4.2, DemoCurve::easeOutBack);
    const double f = kit.phase(5.6, 6.0);
    DemoTextStyle title = kit.style(16);
    title.display = true;
    // The count changes early in the unrolling, at e above 0.3. One Russian noun form serves both
    // 3 and 4; a count of 5 would need another.
    const DemoView count = named(kit.text(l10n::trFormat(QStringLiteral("{0} участника"), {e > 0.3 ? 4 : 3}),
                                          kit.style(12.5, colors.textSec)),
                                 QStringLiteral("member-count"));
    const DemoView header = kit.row({kit.avatar(sceneText("Поход"), 25), gap(12, 1),
                                     kit.column({kit.text(sceneText("Поход"), title), count})});
    const DemoView chip = kit.centerRow(kit.chip(sceneText("Игорь теперь админ"), {}, glyphs::shield()));
    // The card starts at 122. After a gap of 4 and with rows of 36, the add row's middle is at 144
    // and the third row's at 216, the heights of the tap at 2.0 and of the press from 5.0 to 5.5.
    const DemoView finger = kit.finger({{0.8, 280, 260}, {1.7, 130, 144}, {2.4, 130, 144}, {4.6, 140, 216},
                                        {5.6, 140, 216}, {6.0, 240, 270}},
                                       {{5.0, 5.5}}, {2.0});
    // The role appears at half of f, while the chip fades in with f. Taking the smaller of the two
    // values lets the same chip fade out again from 7.4.
    return kit.screen(sceneText("Поход"),
                      {kit.place(header, {.left = 18, .top = 60}),
                       kit.place(membersCard(kit, e, f > 0.5), {.left = 14, .top = 122}),
                       kit.place(chip, {.left = 0, .bottom = 10, .opacity = std::min(f, 1 - kit.phase(7.4, 7.7))}), finger});
}

} // namespace velmina
