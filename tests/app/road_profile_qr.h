#pragma once

// The road of the profile QR code through the window: Меню → Мой QR-код,
// the code's colour changed, then Скачать PNG through the save dialog; the
// saved picture reads back as the profile link. Back to the chat list.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void profileQrRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// Меню → Хранилище shows the figures and the connected Disk; Яндекс Диск →
// Выбрать мои вложения для архива → Сохранить копию queues a copy. Back to
// the chat list.
void cloudDiskRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// Меню → Поиск по настройкам → "иконка" → Иконка приложения; Северное
// сияние tapped becomes the app's icon. Back to the chat list.
void appIconRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// Меню → the protection card → Связанные способы входа shows the linked
// Yandex ID. Back to the chat list.
void externalAccountsRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// The chat with Anna's own bot → its information → Инструменты Bot API;
// the typed token checked. Back to the chat.
void botToolsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

// The account made a business one on the server; Меню → the protection card
// brings the account anew; Меню → the avatar → Профиль компании → a new
// company name → Сохранить изменения saves the business profile. Back to the
// chat list.
void businessAccountRoad(PersonAtWindow &person, QWidget &window, AppState &state);

// The Disk not connected: Меню → Хранилище → Яндекс Диск → consent →
// Подключить Яндекс Диск sends the browser to Yandex; the browser's return
// link, given to a second start, finishes the connection and the gate opens
// the real Disk page, connected. Back to the chat list.
void cloudDiskGateRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// Новый чат → Создать бота → a name and an id → the token dialog, which a
// press beside it leaves open; Скопировать puts the token on the clipboard,
// closes the dialog and the new bot's chat opens. Back to the chat list.
void botTokenRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
