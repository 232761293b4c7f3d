/*
 * Looks up the animated example of a learning topic by its title and draws the gifts example
 * itself. learningScene() pairs the matching record's builder with translated texts and a loop
 * length. giftsScene() is one such builder: it derives the whole frame from the kit's current
 * time, so nothing is kept between frames. The helpers above it build the grid, the sheet and the
 * received card as views, which it then layers.
 */
#include "ui/learning/learning_scenes.h"

#include "l10n/tr.h"
#include "ui/learning/scenes/learning_scene_builders.h"
#include "ui/learning/scenes/scene_support.h"

#include <cmath>
#include <iterator>

namespace velmina {

namespace {

using learning_scenes::sceneText;

// One row of the table. The title is both the lookup key and the text to translate, so changing it
// here without changing the topic's key leaves that topic without a scene.
struct SceneRecord {
    const char *title;
    int loopSeconds;
    DemoFrame (*builder)(const DemoKit &);
};

// Found by title, so their order is free.
const SceneRecord kScenes[] = {
    {"Регистрация и вход", 8, &signInScene},
    {"Восстановление пароля", 8, &passwordRecoveryScene},
    {"Несколько аккаунтов", 7, &accountsScene},
    {"Редактирование профиля", 8, &profileEditScene},
    {"Контакты и поиск людей", 8, &contactSearchScene},
    {"Создание группы, канала или бота", 9, &newGroupScene},
    {"Вступление по ссылке или коду", 7, &joinByCodeScene},
    {"Открытие чата и его информации", 8, &chatInfoScene},
    {"Действия со всем чатом", 7, &chatActionsScene},
    {"Группы, каналы и права", 8, &groupRolesScene},
    {"Отправка текста", 7, &sendTextScene},
    {"Меню одного сообщения", 7, &messageMenuScene},
    {"Выбор нескольких сообщений", 8, &selectMessagesScene},
    {"Ответ и пересылка", 9, &replyScene},
    {"Изменение, медиа и удаление", 8, &editMessageScene},
    {"Реакции и закрепление", 9, &reactAndPinScene},
    {"Отложенные и исчезающие сообщения", 9, &scheduleScene},
    {"Опросы, чек-листы и комментарии", 8, &pollScene},
    {"Панель вложений", 7, &attachmentPanelScene},
    {"Фото, видео и камера", 8, &photoVideoScene},
    {"Геопозиция", 7, &locationScene},
    {"Скачивание и раздел «Медиа»", 8, &downloadsScene},
    {"Голосовое сообщение", 9, &voiceMessageScene},
    {"Видеокружок, эмодзи и стикеры", 9, &roundVideoScene},
    {"Голосовой и видеозвонок", 8, &callScene},
    {"История звонков", 7, &callHistoryScene},
    {"Подарки", 9, &giftsScene},
    // Stories, notifications, the settings and the assistant.
    {"Создание истории", 8, &storyCreationScene},
    {"Просмотр историй", 8, &storyViewingScene},
    {"Уведомления каждого аккаунта", 7, &accountNotificationsScene},
    {"Оформление", 8, &appearanceScene},
    {"Память, кэш и автозагрузка", 7, &storageScene},
    {"Приватность", 7, &privacyScene},
    {"PIN, 2FA и сессии", 8, &securityScene},
    {"ОРВЕН AI", 9, &assistantScene},
};

// The strings are UTF-8 and are decoded when drawn; the name also goes through translation, the
// price does not.
struct Gift {
    const char *emoji;
    const char *name;
    const char *price;
};

constexpr Gift kGifts[] = {
    {"🎁", "Сюрприз", "18 ₽"}, {"🌹", "Роза", "7 ₽"},    {"🧸", "Мишка", "10 ₽"},
    {"👑", "Корона", "30 ₽"},  {"🎂", "Торт", "14 ₽"}, {"🚀", "Ракета", "20 ₽"},
};

constexpr double kTileWidth = 98, kTileHeight = 112, kTileGap = 9;

// A fixed-size tile, so the grid can place it by arithmetic alone. The gift's name is also set as
// the text of the panel's first item, which requires the panel to hold at least one.
DemoView giftTile(const DemoKit &kit, const Gift &gift)
{
    const VelminaColors &colors = kit.colors();
    DemoView content = kit.column({kit.text(QString::fromUtf8(gift.emoji), kit.style(40, {}, 1.15)),
                                   kit.box({1, 4}, Qt::transparent, 0), kit.text(sceneText(gift.name), kit.style(12.5, {}, 1.3, 600)),
                                   kit.text(QString::fromUtf8(gift.price), kit.style(12, colors.accent, 1.3, 700))},
                                  0, true);
    DemoView tile = kit.panel(content, {kTileWidth, kTileHeight}, colors.surface, 18, QStringLiteral("gift-tile"));
    tile.items.front().text = sceneText(gift.name);
    return tile;
}

// Three columns and two rows: 3 * 98 + 2 * 9 = 312 wide and 2 * 112 + 9 = 233 high. A seventh gift
// would start a third row below the declared size.
DemoView giftGrid(const DemoKit &kit)
{
    DemoView grid{{312, 2 * kTileHeight + kTileGap}, {}};
    for (int i = 0; i < int(std::size(kGifts)); ++i) {
        DemoView tile = giftTile(kit, kGifts[i]);
        // Index 2 is the bear, the gift the sheet and the card show. Its press shrinks it to 0.94
        // when the pulse is 1, at the moment the finger taps it.
        if (i == 2)
            tile = kit.place(tile, {.scale = 1 - 0.06 * kit.pulse(2.0)}, tile.size);
        // Column is i % 3 and row is i / 3: gift 4 lands in column 1, row 1, at (107, 121).
        tile.appendTo(grid, {(i % 3) * (kTileWidth + kTileGap), (i / 3) * (kTileHeight + kTileGap)});
    }
    return grid;
}

// Stacks the gift's head, the anonymity switch and the button by a running y. With a head 60 high,
// the switch row starts at 68 and the button at 68 + 22 + 14 = 104; the content size is set last,
// once the button's height is known.
DemoView giftSheet(const DemoKit &kit, double anon)
{
    const VelminaColors &colors = kit.colors();
    constexpr double width = 340 - 28;
    DemoView head = kit.row({kit.text(QStringLiteral("🧸"), kit.style(44, {}, 1.1)), kit.box({12, 1}, Qt::transparent, 0),
                             kit.column({kit.text(sceneText("Мишка"), kit.style(15, {}, 1.3, 700)),
                                         kit.text(sceneText("Для: Анна"), kit.style(12.5, colors.textSec))})});
    DemoView anonymous{{width, 22}, {}};
    DemoView label = kit.text(sceneText("Подарить анонимно"), kit.style(13.5));
    label.appendTo(anonymous, {0, (22 - label.size.height()) / 2});
    // The switch starts 38 before the right edge, at x = 274 of 312.
    kit.toggle(anon).appendTo(anonymous, {width - 38, 0});
    DemoView button = kit.primaryButton(sceneText("Подарить за 10 ₽"), kit.pulse(5.9));
    DemoView content;
    head.appendTo(content);
    double y = head.size.height() + 8;
    anonymous.appendTo(content, {0, y});
    y += anonymous.size.height() + 14;
    button.appendTo(content, {0, y});
    content.size = {width, y + button.size.height()};
    return content;
}

// The card's height follows its text, so the column is measured first and the shadow and face are
// sized from it. Append order is paint order: shadow, face, then the column on top.
DemoView giftCard(const DemoKit &kit, double anon)
{
    const VelminaColors &colors = kit.colors();
    constexpr double width = 210, padding = 18;
    DemoTextStyle title = kit.style(15);
    title.display = true;
    DemoView bear = kit.text(QStringLiteral("🧸"), kit.style(58, {}, 1.15));
    // The bear sways by at most 0.08 either way, about once a second, since sin(6t) repeats every
    // 2π/6 ≈ 1.05 s.
    bear = kit.place(bear, {.rotation = 0.08 * std::sin(6 * kit.t())}, bear.size);
    // The text cannot blend, so it switches at the middle of the toggle's movement. The card
    // appears well after that and shows the anonymous line from its first visible frame.
    const QString sender = anon > 0.5 ? sceneText("Отправитель не раскрыл себя") : sceneText("От: Игорь");
    DemoView senderLine = kit.text(sender, kit.style(12, colors.textSec), width - 2 * padding, Qt::AlignHCenter);
    DemoView column = kit.column({kit.text(sceneText("Вам подарок!"), title), kit.box({1, 8}, Qt::transparent, 0), bear,
                                  kit.box({1, 6}, Qt::transparent, 0), senderLine},
                                 0, true);
    const double height = column.size.height() + 2 * padding;
    DemoView card{{width, height}, {}};
    DemoView shade = kit.box({width, height}, QColor(0, 0, 0, 0x22), 24, QStringLiteral("shadow"));
    kit.place(shade, {.shift = {0, 8}, .scale = 1.04}, shade.size).appendTo(card);
    DemoView face = kit.box({width, height}, colors.raised(), 24, QStringLiteral("gift-card"));
    face.items.front().text = sender;
    face.appendTo(card);
    column.appendTo(card, {(width - column.size.width()) / 2, padding});
    return card;
}

} // namespace

// The key must equal the untranslated title exactly, case and punctuation included; the first
// match wins. An unknown or empty key gives no scene, and the topic row then opens without a
// player.
std::optional<DemoScene> learningScene(const QString &key)
{
    for (const SceneRecord &record : kScenes)
        if (key == QString::fromUtf8(record.title))
            return DemoScene{.title = sceneText(record.title),
                             .subtitle = sceneText("Пример: как это выглядит в Velmina"),
                             .loopSeconds = record.loopSeconds,
                             .builder = record.builder};
    return std::nullopt;
}

// The times below form one script and must move together: the tile is tapped at 2.0 and the sheet
// opens from 2.2, the switch is tapped at 4.0, the button at 5.9, the sheet closes from 6.2 and
// the card shows from 6.6. The card is gone by 8.8, before the 9-second loop restarts.
DemoFrame giftsScene(const DemoKit &kit)
{
    const double open = kit.phase(2.2, 2.7);
    const double close = kit.phase(6.2, 6.6);
    // Rises with open, stays at 1, and falls with close, so one value drives both the scrim and
    // the sheet.
    const double sheet = open * (1 - close);
    const double anon = kit.phase(4.0, 4.3);
    const double show = kit.phase(6.6, 7.1);
    const double grow = kit.phase(6.6, 7.2, DemoCurve::easeOutBack);
    const double hide = kit.phase(8.4, 8.8);

    DemoView over{kDemoStage, {}};
    kit.scrim(sheet).appendTo(over);
    kit.sheet(giftSheet(kit, anon), sheet, 176).appendTo(over);
    const DemoView card = giftCard(kit, anon);
    // Opacity and scale use separate curves: the scale grows from 0.8 to 1, while the fade in and
    // the later fade out multiply.
    kit.place(card, {.left = (kDemoStage.width() - card.size.width()) / 2, .top = 70, .opacity = show * (1 - hide),
                     .scale = 0.8 + 0.2 * grow})
        .appendTo(over);

    const DemoView grid = kit.place(giftGrid(kit), {.left = 14, .top = 58});
    // The stops follow the layout. The bear's tile starts at 14 + 2 * 107 = 228 and 58, so its
    // centre is (277, 114), where the finger rests from 1.7 to 2.3. Moving the grid or resizing
    // tiles means moving these points.
    const DemoView finger = kit.finger({{0.8, 60, 270}, {1.7, 277, 114}, {2.3, 277, 114}, {3.6, 296, 214},
                                        {4.4, 296, 214}, {5.4, 170, 270}, {6.2, 170, 270}, {6.8, 240, 200}},
                                       {}, {2.0, 4.0, 5.9});
    return kit.screen(sceneText("Подарки"), {grid, finger}, true, over);
}

} // namespace velmina
