/*
 * Maps chat and interface settings to entries in the preferences and back, with static tables
 * giving each enum value its stored name, its title and, for the on/off options, its default. A
 * getter builds the scoped key, fetches the JSON value through read() and turns it into a typed
 * value, falling back when it is absent or unusable. A setter turns the value into its stored form
 * and saves it under the same key, then emits changed() so that listeners can read again. Reads
 * and writes both pass through loadedStore(), so nothing reaches the preferences before they are
 * loaded.
 */
#include "storage/local_chat_options.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "utils/account_key.h"

#include <algorithm>
#include <array>

namespace velmina {

namespace {

// One row per on/off option. The name doubles as the last part of the stored key, so renaming it
// makes values already saved under the old name unreachable and the option reads as its default
// again.
struct OptionRow {
    ChatOption option;
    const char *name;
    const char *title;
    bool defaultOn;
};

// Declaration order; the titles are the Russian texts shown through tr.
constexpr std::array<OptionRow, 20> kOptions{{
    {ChatOption::plainPaste, "plainPaste", "Вставка без форматирования", true},
    {ChatOption::undoSend, "undoSend", "Отмена отправки · 4 секунды", false},
    {ChatOption::fragmentReply, "fragmentReply", "Ответ на выделенный фрагмент", true},
    {ChatOption::continueLists, "continueLists", "Продолжать нумерованные списки", true},
    {ChatOption::pollFromList, "pollFromList", "Опрос из списка", true},
    {ChatOption::protectDuplicateSends, "protectDuplicateSends", "Защита от повтора отправки", true},
    {ChatOption::emojiSuggestions, "emojiSuggestions", "Подсказки эмодзи", true},
    {ChatOption::emojiMotion, "emojiMotion", "Анимация эмодзи и реакций", true},
    {ChatOption::previewVoice, "previewVoice", "Прослушать голосовое перед отправкой", false},
    {ChatOption::normalizeVoice, "normalizeVoice", "Выравнивать громкость голосовых", false},
    {ChatOption::readingMode, "readingMode", "Режим чтения публикаций", true},
    {ChatOption::compactLinks, "compactLinks", "Компактные карточки ссылок", true},
    {ChatOption::layoutSuggestion, "layoutSuggestion", "Подсказка «Раскладка?»", true},
    {ChatOption::undoDelete, "undoDelete", "Отмена удаления сообщения", false},
    {ChatOption::inlineSelection, "inlineSelection", "Выделение текста в сообщении", false},
    {ChatOption::inlineTranslation, "inlineTranslation", "Перевод под сообщением", false},
    {ChatOption::dateScrubber, "dateScrubber", "Быстрая прокрутка по датам", false},
    {ChatOption::notificationActions, "notificationActions", "Открытие и быстрый ответ из уведомления", false},
    {ChatOption::expandComposer, "expandComposer", "Полноэкранный редактор", true},
    {ChatOption::stripPhotoMetadata, "stripPhotoMetadata", "Удалять метаданные фото", true},
}};

// Uses the enum value as an index with no bounds check, so kOptions must have its rows in the
// order of ChatOption. For example undoSend has the value 1 and must be the second row. A row out
// of place would give an option another one's key, title and default.
const OptionRow &rowOf(ChatOption option)
{
    return kOptions[static_cast<std::size_t>(option)];
}

// One choice of a setting with several values: the name is what gets stored, the title is what is
// shown. The description stays null except in kPhotoData, the one table whose descriptions are
// read.
struct NamedValue {
    const char *name;
    const char *title;
    const char *description = nullptr;
};

// This table and the three after it are indexed by their enum's numeric value, so the order here
// must follow the enum declaration in the header. Names are saved as text, so the order may change
// together with the enum without touching stored settings, but a changed name makes old values
// read as the fallback.
constexpr std::array<NamedValue, 3> kDoubleTapActions{{{"reaction", "Реакция"}, {"reply", "Ответить"},
                                                       {"copy", "Скопировать текст"}}};
constexpr std::array<NamedValue, 3> kReactionPlacements{{{"outside", "Снаружи"}, {"inside", "Внутри"},
                                                         {"time", "У времени"}}};
constexpr std::array<NamedValue, 3> kDensities{{{"compact", "Компактная"}, {"standard", "Обычная"},
                                                {"large", "Крупная"}}};
constexpr std::array<NamedValue, 4> kPhotoData{{
    {"location", "Геопозиция", "Место, где снято фото"},
    {"device", "Устройство", "Телефон, камера, объектив и программа"},
    {"date", "Дата съёмки", "Когда снято и изменено"},
    {"other", "Остальное", "Автор, подписи, настройки съёмки, миниатюра"},
}};

// Unchecked index, the reverse of valueNamed: the caller has to pair the table with its own enum,
// since the template accepts any combination.
template <typename E, std::size_t N>
const NamedValue &entryOf(const std::array<NamedValue, N> &table, E value)
{
    return table[static_cast<std::size_t>(value)];
}

// The value whose name is the text, else the fallback.
template <typename E, std::size_t N>
E valueNamed(const std::array<NamedValue, N> &table, const std::optional<QString> &text, E fallback)
{
    if (!text)
        return fallback;
    // The position in the table becomes the enum value: "reply" matches kDoubleTapActions at index
    // 1, which is ChatDoubleTapAction::reply. The comparison is exact, so "Reply" finds nothing
    // and gives the fallback.
    for (std::size_t i = 0; i < N; ++i) {
        if (*text == QLatin1String(table[i].name))
            return static_cast<E>(i);
    }
    return fallback;
}

// The table titles are UTF-8 with Cyrillic letters, hence fromUtf8 here where the ASCII names use
// QLatin1String. The Russian text itself is what tr receives, so editing a title also changes what
// is looked up.
QString trText(const char *russian) { return l10n::tr(QString::fromUtf8(russian)); }

// The text elements of a stored list, in order; absent when no list is stored.
std::optional<QStringList> textElements(const std::optional<Json> &value)
{
    // An absent result and an empty list mean different things to photoDataKinds: the first
    // selects all kinds, the second none.
    if (!value || !value->is_array())
        return std::nullopt;
    QStringList texts;
    for (const Json &element : *value) {
        // Elements of other types are skipped rather than spoiling the list: [1, "chats", null]
        // gives just "chats".
        if (element.is_string())
            texts.append(toQString(element.get_ref<const std::string &>()));
    }
    return texts;
}

// Checks the size and the two required items, but neither repeats nor unknown names. Both callers
// deal with repeats themselves, one by dropping them and the other by refusing the list.
bool isAcceptedNavigation(const QStringList &items)
{
    return items.size() <= 5 && items.contains(QStringLiteral("chats")) && items.contains(QStringLiteral("menu"));
}

// These texts are the final part of the stored keys. Changing one leaves the saved values behind
// under the old key, and the setting reads as its default.
const QString kDoubleTapKey = QStringLiteral("double_tap_action");
const QString kReactionPositionKey = QStringLiteral("reaction_position");
const QString kBubbleStyleKey = QStringLiteral("bubble_style");
const QString kAvatarsKey = QStringLiteral("chat_list_avatars");
const QString kPreviewLinesKey = QStringLiteral("chat_preview_lines");
const QString kDensityKey = QStringLiteral("chat_list_density");
const QString kNavigationItemsKey = QStringLiteral("navigation_items");
const QString kBottomShortcutKey = QStringLiteral("bottom_shortcut");
const QString kNavigationFloatingKey = QStringLiteral("navigation_floating");
const QString kComposerAttachedKey = QStringLiteral("composer_attached");
const QString kPhotoDataKey = QStringLiteral("photo_data");

} // namespace

const QList<ChatOption> &allChatOptions()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const QList<ChatOption> options = [] {
        QList<ChatOption> list;
        for (const OptionRow &row : kOptions)
            list.append(row.option);
        return list;
    }();
    return options;
}

QString chatOptionName(ChatOption option) { return QLatin1String(rowOf(option).name); }
QString chatOptionTitle(ChatOption option) { return trText(rowOf(option).title); }
bool chatOptionDefault(ChatOption option) { return rowOf(option).defaultOn; }

QString chatDoubleTapActionName(ChatDoubleTapAction value) { return QLatin1String(entryOf(kDoubleTapActions, value).name); }
QString chatDoubleTapActionTitle(ChatDoubleTapAction value) { return trText(entryOf(kDoubleTapActions, value).title); }
QString reactionPlacementName(ReactionPlacement value) { return QLatin1String(entryOf(kReactionPlacements, value).name); }
QString reactionPlacementTitle(ReactionPlacement value) { return trText(entryOf(kReactionPlacements, value).title); }
QString chatListDensityName(ChatListDensity value) { return QLatin1String(entryOf(kDensities, value).name); }
QString chatListDensityTitle(ChatListDensity value) { return trText(entryOf(kDensities, value).title); }
QString photoDataName(PhotoData value) { return QLatin1String(entryOf(kPhotoData, value).name); }
QString photoDataTitle(PhotoData value) { return trText(entryOf(kPhotoData, value).title); }
QString photoDataDescription(PhotoData value) { return trText(entryOf(kPhotoData, value).description); }

const QString LocalChatOptions::kKeyPrefix = QStringLiteral("chat_options_v1_");

// Keeps a reference to the preferences without owning them, so they must outlive this object.
LocalChatOptions::LocalChatOptions(Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
{
}

// Reads and writes share this one function, which keeps them on the same entry. Scope "42" with
// key "undoSend" gives "chat_options_v1_42_undoSend".
QString LocalChatOptions::keyFor(const std::optional<QString> &scope, const QString &key)
{
    return accountScopedKey(kKeyPrefix, scope.value_or(QString())) + QLatin1Char('_') + key;
}

Preferences *LocalChatOptions::loadedStore() const
{
    // Writing into a store that was never loaded would replace the whole file
    // with the one key: until the start-up has loaded it, reads give the
    // defaults and writes are dropped.
    return m_preferences.isLoaded() ? &m_preferences : nullptr;
}

// An unloaded store and a key with no value look the same to the caller: both give an absent
// result, which the typed readers turn into their defaults.
std::optional<Json> LocalChatOptions::read(const std::optional<QString> &scope, const QString &key) const
{
    const Preferences *store = loadedStore();
    return store ? store->value(keyFor(scope, key)) : std::nullopt;
}

std::optional<QString> LocalChatOptions::readString(const std::optional<QString> &scope, const QString &key) const
{
    const std::optional<Json> value = read(scope, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return toQString(value->get_ref<const std::string &>());
}

bool LocalChatOptions::readBool(const std::optional<QString> &scope, const QString &key, bool defaultValue) const
{
    const std::optional<Json> value = read(scope, key);
    if (!value)
        return defaultValue;
    if (value->is_boolean())
        return value->get<bool>();
    // The text match is exact: "True", "1" or a stored number falls through to the default.
    if (value->is_string()) {
        const std::string &text = value->get_ref<const std::string &>();
        if (text == "true")
            return true;
        if (text == "false")
            return false;
    }
    return defaultValue;
}

// Reading and setting an option both go through here. If just one of them did, notificationActions
// would be saved under one key and read from another.
static std::optional<QString> optionScope(const std::optional<QString> &scope, ChatOption option)
{
    // One value for the whole device.
    return option == ChatOption::notificationActions ? std::nullopt : scope;
}

bool LocalChatOptions::readFlag(const std::optional<QString> &scope, ChatOption option) const
{
    return readBool(optionScope(scope, option), chatOptionName(option), chatOptionDefault(option));
}

// Unlike store(), this checks the value's type and stays silent when the save fails. Lists are
// refused, so those settings take another path.
bool LocalChatOptions::write(const std::optional<QString> &scope, const QString &key, const Json &value)
{
    Preferences *preferences = loadedStore();
    if (!preferences || !(value.is_string() || value.is_boolean() || value.is_number_integer()))
        return false;
    // A result from setValue that tests true means failure here.
    if (preferences->setValue(keyFor(scope, key), value))
        return false;
    // Emitted after the value is set, so a slot that reads straight back gets the new one.
    Q_EMIT changed();
    return true;
}

// Takes JSON of any type, lists included, and has no result to report. With the preferences not
// yet loaded the value is dropped and no signal is sent.
void LocalChatOptions::store(const std::optional<QString> &scope, const QString &key, Json value)
{
    Preferences *preferences = loadedStore();
    if (!preferences)
        return;
    // The store keeps the new value in memory even when the file write
    // fails, so readers see it either way.
    preferences->setValue(keyFor(scope, key), std::move(value));
    Q_EMIT changed();
}

void LocalChatOptions::setChatOption(const std::optional<QString> &scope, ChatOption option, bool on)
{
    store(optionScope(scope, option), chatOptionName(option), on);
}

ChatDoubleTapAction LocalChatOptions::doubleTapAction(const std::optional<QString> &scope) const
{
    return valueNamed(kDoubleTapActions, readString(scope, kDoubleTapKey), ChatDoubleTapAction::reaction);
}

void LocalChatOptions::setDoubleTapAction(const std::optional<QString> &scope, ChatDoubleTapAction value)
{
    write(scope, kDoubleTapKey, toStd(chatDoubleTapActionName(value)));
}

ReactionPlacement LocalChatOptions::reactionPlacement(const std::optional<QString> &scope) const
{
    return valueNamed(kReactionPlacements, readString(scope, kReactionPositionKey), ReactionPlacement::outside);
}

void LocalChatOptions::setReactionPosition(const std::optional<QString> &scope, ReactionPlacement value)
{
    store(scope, kReactionPositionKey, toStd(reactionPlacementName(value)));
}

QString LocalChatOptions::bubbleStyle(const std::optional<QString> &scope, const QString &fallback) const
{
    // A stored style is returned exactly as saved, even "rounded". The replacement below touches
    // the caller's fallback alone.
    if (std::optional<QString> stored = readString(scope, kBubbleStyleKey))
        return *stored;
    return fallback == QLatin1String("rounded") ? QStringLiteral("tailed") : fallback;
}

void LocalChatOptions::setBubbleStyle(const std::optional<QString> &scope, const QString &style)
{
    store(scope, kBubbleStyleKey, toStd(style));
}

bool LocalChatOptions::chatListAvatars(const std::optional<QString> &scope) const
{
    return readBool(scope, kAvatarsKey, true);
}

void LocalChatOptions::setChatListAvatars(const std::optional<QString> &scope, bool on)
{
    write(scope, kAvatarsKey, on);
}

int LocalChatOptions::chatPreviewLines(const std::optional<QString> &scope) const
{
    const std::optional<Json> value = read(scope, kPreviewLinesKey);
    if (!value || !value->is_number_integer())
        return 1;
    // Clamped as 64-bit before narrowing to int: a stored 4294967297 gives 3, whereas narrowing
    // first would turn it into 1.
    return static_cast<int>(std::clamp<qint64>(value->get<qint64>(), 0, 3));
}

void LocalChatOptions::setChatPreviewLines(const std::optional<QString> &scope, int lines)
{
    // Clamped on the way in as well: 7 is saved as 3 and -2 as 0.
    write(scope, kPreviewLinesKey, std::clamp(lines, 0, 3));
}

ChatListDensity LocalChatOptions::chatListDensity(const std::optional<QString> &scope) const
{
    return valueNamed(kDensities, readString(scope, kDensityKey), ChatListDensity::standard);
}

void LocalChatOptions::setChatListDensity(const std::optional<QString> &scope, ChatListDensity value)
{
    write(scope, kDensityKey, toStd(chatListDensityName(value)));
}

QStringList LocalChatOptions::navigationItems(const std::optional<QString> &scope) const
{
    if (const std::optional<QStringList> stored = textElements(read(scope, kNavigationItemsKey))) {
        QStringList items = *stored;
        // Repeats are removed before the size check, so a stored list of six items with one repeat
        // counts as five and can still be accepted.
        items.removeDuplicates();
        if (isAcceptedNavigation(items))
            return items;
    }
    // Used when nothing is stored and also when the stored list is not accepted. The fourth place
    // takes the text under the bottom shortcut key, or "posts" without one.
    return {QStringLiteral("chats"), QStringLiteral("calls"), QStringLiteral("contacts"),
            readString(scope, kBottomShortcutKey).value_or(QStringLiteral("posts")), QStringLiteral("menu")};
}

void LocalChatOptions::setNavigationItems(const std::optional<QString> &scope, const QStringList &items)
{
    // A set drops repeats, so differing sizes reveal them: "chats", "menu", "menu" is 3 against 2
    // and is refused. A refused list leaves the stored one as it was and sends no signal.
    if (items.size() != QSet<QString>(items.cbegin(), items.cend()).size() || !isAcceptedNavigation(items))
        return;
    Json list = Json::array();
    for (const QString &item : items)
        list.push_back(toStd(item));
    // Goes through store() because write() turns arrays away.
    store(scope, kNavigationItemsKey, std::move(list));
}

bool LocalChatOptions::navigationFloating(const std::optional<QString> &scope) const
{
    return readBool(scope, kNavigationFloatingKey, false);
}

void LocalChatOptions::setNavigationFloating(const std::optional<QString> &scope, bool on)
{
    store(scope, kNavigationFloatingKey, on);
}

bool LocalChatOptions::composerAttached(const std::optional<QString> &scope) const
{
    return readBool(scope, kComposerAttachedKey, false);
}

void LocalChatOptions::setComposerAttached(const std::optional<QString> &scope, bool on)
{
    store(scope, kComposerAttachedKey, on);
}

QList<PhotoData> LocalChatOptions::photoDataKinds(const std::optional<QString> &scope) const
{
    const std::optional<QStringList> stored = textElements(read(scope, kPhotoDataKey));
    QList<PhotoData> kinds;
    // Walks the table rather than the stored list, so the result follows the enum order, without
    // repeats or unknown names. A stored ["date", "location", "x"] gives location, then date.
    for (std::size_t i = 0; i < kPhotoData.size(); ++i) {
        const auto kind = static_cast<PhotoData>(i);
        if (!stored || stored->contains(photoDataName(kind)))
            kinds.append(kind);
    }
    return kinds;
}

void LocalChatOptions::setPhotoData(const std::optional<QString> &scope, const QList<PhotoData> &kinds)
{
    // With no kinds this stays an empty array and is saved as such, which photoDataKinds reads as
    // none. A null value would read as all four.
    Json names = Json::array();
    for (PhotoData kind : kinds)
        names.push_back(toStd(photoDataName(kind)));
    // Kept as a list of texts, which write() does not take.
    Preferences *preferences = loadedStore();
    // The signal is sent only when setValue reports no failure, as in write().
    if (preferences && !preferences->setValue(keyFor(scope, kPhotoDataKey), std::move(names)))
        Q_EMIT changed();
}

// True until the preferences are loaded, since the option's default is on. The choice of kinds in
// photoDataKinds is a separate setting that is not consulted here.
bool LocalChatOptions::stripsPhotoMetadata(const std::optional<QString> &scope) const
{
    return readFlag(scope, ChatOption::stripPhotoMetadata);
}

} // namespace velmina
