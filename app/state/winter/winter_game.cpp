/*
 * Keeps one account's winter progress in memory, stores it in the preferences and reconciles it
 * with a server. `load` reads the state and the queue of unsent operations, then starts a sync. A
 * change such as a purchase or a finished game alters the fields first, calls `record` to queue an
 * operation and then `save`, which writes both texts. `sync` sends the queue in batches and takes
 * the server's state once nothing is left unsent. Apart from that, `refresh` asks for the server's
 * date, which sets the gate and lets calendar days be opened.
 */
#include "state/winter/winter_game.h"

#include "api/http_transport.h"
#include "config/preferences.h"
#include "l10n/tr.h"
#include "state/wait_guard.h"
#include "state/winter/winter_theme_preferences.h"
#include "state/winter/winter_tree_store.h"
#include "utils/account_key.h"
#include "utils/async.h"
#include "utils/debounced_timer.h"
#include "utils/saturating.h"
#include "utils/secure_random.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <algorithm>
#include <limits>

namespace velmina {

namespace {

const QString kDeviceKey = QStringLiteral("winter_device_v1");
constexpr Duration kSyncDelay = 1200ms;
constexpr Duration kDateTimeout = 6s;

// The pointer leads into `object` and lives no longer than it does. Null covers both a missing key
// and a value that is no object, so lookups can be chained without a type check.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An unsigned value above the signed range is its top, not a negative.
std::optional<qint64> integer(const Json *value)
{
    // Fractions are refused as well, even 5.0: a value has to be stored as an integer to count.
    if (!value || !value->is_number_integer())
        return std::nullopt;
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return value->get<qint64>();
}

// Keeps the first of equal texts and their order, and skips items that are not text; a value of
// another type gives an empty list.
QStringList textsOf(const Json *value)
{
    QStringList out;
    if (!value || !value->is_array())
        return out;
    for (const Json &item : *value) {
        if (item.is_string() && !out.contains(toQString(item.get<std::string>())))
            out << toQString(item.get<std::string>());
    }
    return out;
}

// An entry that is not an integer is left out by itself, without losing the other counters.
WinterGame::Counters countersOf(const Json *value)
{
    WinterGame::Counters out;
    if (!value || !value->is_object())
        return out;
    for (const auto &[key, v] : value->items()) {
        if (const std::optional<qint64> number = integer(&v))
            out[toQString(key)] = *number;
    }
    return out;
}

Json toJsonMap(const WinterGame::Counters &counters)
{
    Json out = Json::object();
    for (const auto &[key, value] : counters)
        out[toStd(key)] = value;
    return out;
}

Json toJsonList(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &item : list)
        out.push_back(toStd(item));
    return out;
}

QString opId(const Json &op)
{
    const Json *id = member(op, "id");
    return id && id->is_string() ? toQString(id->get<std::string>()) : QString();
}

} // namespace

QString winterRewardKindLabel(WinterRewardKind kind)
{
    // Indexed by the numeric value of the kind, so the labels must stay in the order of the enum
    // and a new kind needs a label here.
    static const char *const labels[] = {"Игрушка", "Макушка", "Для комнаты", "Гирлянда", "Шапка"};
    return l10n::tr(QString::fromUtf8(labels[static_cast<int>(kind)]));
}

const QList<WinterReward> &winterRewards()
{
    // Built on the first call and kept for the whole process, so pointers handed out by
    // `winterRewardById` stay valid; the titles keep the translation of that first call.
    static const QList<WinterReward> rewards = [] {
        struct Row {
            const char *id;
            WinterRewardKind kind;
            const char *item;
            const char *title;
            int price;
        };
        using K = WinterRewardKind;
        // The order matters: `winterGiftOfDay` picks rewards by their position, so a row inserted
        // higher up changes the calendar's gifts. New rows belong at the end.
        const Row rows[] = {
            {"toy_candle", K::toy, "candle", "Свеча", 50},
            {"toy_drum", K::toy, "drum", "Барабан", 60},
            {"toy_skate", K::toy, "skate", "Конёк", 70},
            {"toy_snowman", K::toy, "snowman", "Снеговик", 80},
            {"toy_penguin", K::toy, "penguin", "Пингвин", 90},
            {"toy_deer", K::toy, "deer", "Олень", 100},
            {"toy_sleigh", K::toy, "sleigh", "Сани", 110},
            {"toy_globe", K::toy, "globe", "Снежный шар", 140},
            {"topper_comet", K::topper, "comet", "Комета", 160},
            {"topper_crown", K::topper, "crown", "Корона", 180},
            {"garland_rainbow", K::garland, "rainbow", "Радуга", 120},
            {"garland_sapphire", K::garland, "sapphire", "Сапфир", 120},
            {"hat_antlers", K::hat, "antlers", "Оленьи рожки", 150},
            {"room_nutcracker", K::room, "nutcracker", "Щелкунчик", 170},
            {"room_cat", K::room, "cat", "Кот у камина", 220},
            {"room_train", K::room, "train", "Поезд вокруг ёлки", 260},
        };
        QList<WinterReward> out;
        for (const Row &r : rows)
            out << WinterReward{QString::fromLatin1(r.id), r.kind, QString::fromLatin1(r.item),
                                l10n::tr(QString::fromUtf8(r.title)), r.price};
        return out;
    }();
    return rewards;
}

const WinterReward *winterRewardById(const QString &id)
{
    for (const WinterReward &reward : winterRewards()) {
        if (reward.id == id)
            return &reward;
    }
    return nullptr;
}

const QList<WinterQuest> &winterQuests()
{
    static const QList<WinterQuest> quests = [] {
        struct Row {
            const char *id;
            const char *title;
            int goal;
            int prize;
        };
        // Each id is also the name of the counter that `progressOf` reads, except "owned", which
        // counts the rewards themselves. Renaming one would cut the quest off from its stored
        // progress.
        const Row rows[] = {
            {"hang", "Повесьте на ёлку 20 игрушек", 20, 80},
            {"photo", "Повесьте 3 фотографии", 3, 60},
            {"caught", "Поймайте 200 подарков", 200, 120},
            {"combo", "Поймайте 15 подарков подряд", 15, 80},
            {"pairs", "Соберите 5 полей с парами", 5, 80},
            {"lights", "Повторите 8 огоньков", 8, 100},
            {"days", "Откройте 7 подарков календаря", 7, 150},
            {"owned", "Соберите 8 наград", 8, 150},
        };
        QList<WinterQuest> out;
        for (const Row &r : rows)
            out << WinterQuest{QString::fromLatin1(r.id), l10n::tr(QString::fromUtf8(r.title)), r.goal, r.prize};
        return out;
    }();
    return quests;
}

WinterGift winterGiftOfDay(int day)
{
    // Positions count from 1: `reward(1)` is the candle, `reward(11)` the rainbow garland and
    // `reward(14)` the nutcracker.
    const auto reward = [](int index) { return WinterGift{0, winterRewards().at(index - 1)}; };
    switch (day) {
    case 1: return {40, std::nullopt};
    case 6: return reward(1);
    case 12: return reward(4);
    case 18: return reward(11);
    case 24: return reward(5);
    case 31: return reward(9);
    case 32: return {150, std::nullopt};
    case 38: return reward(14);
    case 45: return {120, std::nullopt};
    // Spreads 20, 30, 40 or 50 flakes over the plain days: day 2 gives 14 % 4 = 2 and so 40, day 4
    // gives 28 % 4 = 0 and so 20.
    default: return {20 + 10 * ((7 * day) % 4), std::nullopt};
    }
}

// Month and day are padded to two digits, so 5 December ends in "12-05". These keys are stored,
// sent and compared as text; another format would make opened days look unopened.
QString winterDayKey(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString winterDayLabel(int day)
{
    // Days run on past the end of December: 31 is 31 December, 32 is 1 January.
    return day <= 31 ? l10n::trFormat(QStringLiteral("{0} декабря"), {day})
                     : l10n::trFormat(QStringLiteral("{0} января"), {day - 31});
}

std::optional<QDateTime> parseWinterDate(const QByteArray &header, const QTimeZone &zone)
{
    // Not anchored, so a weekday in front and a zone name behind are ignored; the time is taken as
    // UTC, as HTTP dates are. Month names must match in case.
    static const QRegularExpression pattern(QStringLiteral("(\\d{1,2}) (\\w{3}) (\\d{4}) (\\d{2}):(\\d{2}):(\\d{2})"));
    static const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(header));
    if (!m.hasMatch())
        return std::nullopt;
    const qsizetype month = months.indexOf(m.captured(2));
    if (month < 0)
        return std::nullopt;
    const QDate date(m.captured(3).toInt(), int(month) + 1, m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // "31 Feb" or "25:00" names no instant.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc()).toTimeZone(zone);
}

WinterGame::WinterGame(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_syncTimer(std::make_unique<DebouncedTimer>(m_deps.clock, kSyncDelay, [this] { spawnDetached(sync()); }))
{
}

// Suspended operations hold a weak token to this flag. Lowering it makes them end on resuming,
// even when something still holds the token itself.
WinterGame::~WinterGame() { *m_alive = false; }

QString WinterGame::stateKey(const QString &accountId)
{
    return accountScopedKey(QStringLiteral("winter_game_v1_"), accountId);
}

QString WinterGame::opsKey(const QString &accountId)
{
    return accountScopedKey(QStringLiteral("winter_ops_v1_"), accountId);
}

WaitGuard WinterGame::guardFor(const QString &accountId) const
{
    WaitGuard noted{std::weak_ptr<bool>(m_alive)};
    // The check reads `this`, which is allowed because a guard asks it last, after the token has
    // shown that the game still exists.
    noted.whileWanted([this, accountId] { return m_account == accountId; });
    return noted;
}

bool WinterGame::syncPending() const { return m_syncTimer->isPending(); }

void WinterGame::load(const QString &accountId)
{
    // Loading the account already in place changes nothing, so a repeated call does not throw away
    // the gate or the server's date.
    if (m_account == accountId && m_loaded)
        return;
    m_account = accountId;
    // Until the reads below are done, `save`, `noteTree` and `sync` turn away, so half-read fields
    // are not written under the new account's keys.
    m_loaded = false;
    // While checking, days, purchases, quest prizes and game prizes are refused; `refresh` has to
    // be called to settle the gate.
    m_gate = WinterGameGate::checking;
    // The last check's date was another account's.
    m_serverDated = false;
    m_importing = false;
    readState(m_deps.preferences.getString(stateKey(accountId)));
    readOps(m_deps.preferences.getString(opsKey(accountId)));
    m_loaded = true;
    Q_EMIT changed();
    spawnDetached(sync());
}

void WinterGame::readState(const std::optional<QString> &text)
{
    std::optional<Json> json = text ? parseJson(text->toUtf8()) : std::nullopt;
    // A missing or unreadable text is read as an empty object, which resets the fields instead of
    // leaving the previous account's values in them.
    readStateJson(json && json->is_object() ? *json : Json::object());
}

void WinterGame::readStateJson(const Json &state)
{
    // Negative amounts are raised to zero, whether they come from the preferences or from the
    // server.
    m_flakes = std::max<qint64>(0, integer(member(state, "flakes")).value_or(0));
    m_earned = std::max<qint64>(0, integer(member(state, "earned")).value_or(0));
    m_owned.clear();
    for (const QString &id : textsOf(member(state, "owned"))) {
        // Rewards that the catalogue does not know are dropped, so they count neither towards the
        // "owned" quest nor in the next save.
        if (winterRewardById(id))
            m_owned << id;
    }
    m_days = textsOf(member(state, "days"));
    m_quests = textsOf(member(state, "quests"));
    m_counters = countersOf(member(state, "counters"));
    m_best = countersOf(member(state, "best"));
    const Json *day = member(state, "earnedDay");
    m_earnedDay = day && day->is_string() ? toQString(day->get<std::string>()) : QString();
    const std::optional<qint64> season = integer(member(state, "season"));
    m_season = season ? std::optional<int>(int(*season)) : std::nullopt;
    // The stored instant alone does not date the day: `today` uses it after a check in this run,
    // since the monotonic reading that belongs to it is not stored.
    const std::optional<qint64> trusted = integer(member(state, "trusted"));
    m_trusted = trusted ? std::optional(QDateTime::fromMSecsSinceEpoch(*trusted, m_deps.zone)) : std::nullopt;
}

void WinterGame::readOps(const std::optional<QString> &text)
{
    // Both are reset before the text is looked at, so an account without a stored queue starts
    // empty and not yet imported, and its first sync sends the whole state.
    m_ops.clear();
    m_imported = false;
    const std::optional<Json> json = text ? parseJson(text->toUtf8()) : std::nullopt;
    if (!json || !json->is_object())
        return;
    m_imported = isJsonTrue(member(*json, "imported"));
    const Json *ops = member(*json, "ops");
    if (!ops || !ops->is_array())
        return;
    for (const Json &op : *ops) {
        // An op without a text id could never be acknowledged: it would
        // stay queued for good and the server's state would never be taken.
        if (op.is_object() && !opId(op).isEmpty())
            m_ops << op;
    }
}

// The keys must match those in `readStateJson`. The same object also goes to the server as "local"
// on the first sync; an unset season or date is written as null and read back as none.
Json WinterGame::toJson() const
{
    return Json{{"flakes", m_flakes},
                {"owned", toJsonList(m_owned)},
                {"days", toJsonList(m_days)},
                {"quests", toJsonList(m_quests)},
                {"counters", toJsonMap(m_counters)},
                {"best", toJsonMap(m_best)},
                {"earned", m_earned},
                {"earnedDay", toStd(m_earnedDay)},
                {"season", m_season ? Json(*m_season) : Json(nullptr)},
                {"trusted", m_trusted ? Json(m_trusted->toMSecsSinceEpoch()) : Json(nullptr)}};
}

void WinterGame::writeState(const QString &accountId)
{
    m_deps.preferences.setString(stateKey(accountId), toQString(dumpJson(toJson())));
}

void WinterGame::writeOps(const QString &accountId)
{
    Json ops = Json::array();
    for (const Json &op : m_ops)
        ops.push_back(op);
    // The flag is stored beside the queue because it gives the queue its meaning: without it, the
    // next start would import again and drop the waiting operations.
    m_deps.preferences.setString(opsKey(accountId),
                                 toQString(dumpJson(Json{{"imported", m_imported}, {"ops", std::move(ops)}})));
}

void WinterGame::save()
{
    // Listeners are told even when nothing can be stored, so the screens follow the fields in
    // memory.
    Q_EMIT changed();
    // Before the read ends the fields are not the account's own yet.
    if (!m_account || !m_loaded)
        return;
    writeState(*m_account);
    writeOps(*m_account);
    if (onSaved)
        onSaved();
}

QString WinterGame::newId() const
{
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString id;
    // One draw of 32 bytes usually fills the 24 characters; if too many bytes are rejected, the
    // loop draws again.
    while (id.size() < 24) {
        for (const char byte : secureRandomBytes(32)) {
            const auto value = static_cast<unsigned char>(byte);
            // 252 = 7 × 36: the bytes above would favour the first digits.
            if (value >= 252)
                continue;
            id += QLatin1Char(digits[value % 36]);
            if (id.size() == 24)
                break;
        }
    }
    return id;
}

void WinterGame::record(Json op)
{
    // Before the import nothing is queued, because the first sync sends the whole state. Once that
    // state has been copied and is on its way, a new change is not part of it and must be queued
    // even though `m_imported` is still false.
    if (m_imported || m_importing) {
        Json entry{{"id", toStd(newId())}};
        for (auto &[key, value] : op.items())
            entry[key] = value;
        m_ops << std::move(entry);
    }
    if (m_server)
        m_syncTimer->restart();
}

QDateTime WinterGame::today() const
{
    // Counts on from the server's date with the monotonic clock, so a change of the device's clock
    // does not move the day. A date of 23:59:50 taken 15 seconds ago gives 00:00:05 of the next
    // day. Without a server date the device's clock is used.
    if (m_serverDated && m_trusted) {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(m_deps.clock.monotonic() - m_trustedAt);
        return m_trusted->addMSecs(since.count());
    }
    return QDateTime::fromMSecsSinceEpoch(m_deps.clock.nowMillis(), m_deps.zone);
}

// Numbers the season from 1 to 45: 1 December is 1, 31 December is 31, 1 January is 32 and 14
// January is 45. Other dates give none.
std::optional<int> WinterGame::seasonDay() const
{
    const QDate date = today().date();
    if (date.month() == 12)
        return date.day();
    if (date.month() == 1 && date.day() <= 14)
        return date.day() + 31;
    return std::nullopt;
}

QString WinterGame::dayKeyOf(int day) const
{
    const QDateTime now = today();
    const int year = winterSeasonOf(now).value_or(now.date().year());
    // Counting from 1 December carries later days into the next year: day 32 adds 31 days and
    // lands on 1 January.
    return winterDayKey(QDate(year, 12, 1).addDays(day - 1));
}

QDateTime WinterGame::opensAt() const { return nextWinterSeasonStart(today()); }

bool WinterGame::canOpen(int day) const
{
    // Only the current day can be opened, so a missed one is lost. Outside the season `seasonDay`
    // is none, which equals no number. The device's own clock is not enough here.
    return m_gate == WinterGameGate::open && m_serverDated && seasonDay() == day && !isOpened(day);
}

// True when the missing server date is the one thing that keeps today's gift closed.
bool WinterGame::todayNeedsNetwork() const
{
    const std::optional<int> day = seasonDay();
    return m_gate == WinterGameGate::open && !m_serverDated && day && !isOpened(*day);
}

qint64 WinterGame::earnedToday() const
{
    // The stored amount belongs to the day stored beside it; on another day it counts as nothing,
    // although `finish` has not reset it yet.
    return m_earnedDay == winterDayKey(today().date()) ? m_earned : 0;
}

// An amount above the daily limit, for instance one taken from the server, leaves zero and not a
// negative rest.
qint64 WinterGame::gameFlakesLeft() const { return std::max<qint64>(kWinterGameFlakesPerDay - earnedToday(), 0); }

qint64 WinterGame::progressOf(const WinterQuest &quest) const
{
    qint64 value = 0;
    if (quest.id == QLatin1String("owned"))
        value = m_owned.size();
    else if (const auto it = m_counters.find(quest.id); it != m_counters.end())
        value = it->second;
    // Counters go on rising past the goal; the cap keeps the shown progress at, say, 20 of 20.
    return std::min<qint64>(quest.goal, value);
}

std::optional<WinterGift> WinterGame::openDay(int day)
{
    if (!canOpen(day))
        return std::nullopt;
    const WinterGift gift = winterGiftOfDay(day);
    const QString key = dayKeyOf(day);
    m_days << key;
    qint64 &days = m_counters[QStringLiteral("days")];
    days = saturatingAdd(days, 1);
    int flakes = gift.flakes;
    if (gift.reward) {
        // A reward already owned is paid out as half its price: day 6 gives the candle, or 25
        // flakes if it was bought before for 50.
        if (m_owned.contains(gift.reward->id))
            flakes = gift.reward->price / 2;
        else
            m_owned << gift.reward->id;
    }
    m_flakes = saturatingAdd(m_flakes, flakes);
    // Names the day alone, not what it gave. It is queued before `save`, which writes the queue
    // and the state together; the other way round, the stored queue would lack it.
    record(Json{{"kind", "claim"}, {"day", toStd(key)}});
    save();
    // Carries the flakes really added, while the reward is named even when it was owned already.
    return WinterGift{flakes, gift.reward};
}

bool WinterGame::buy(const WinterReward &reward)
{
    // The price is checked before anything changes, so a purchase cannot take the flakes below
    // zero.
    if (m_gate != WinterGameGate::open || owns(reward.id) || m_flakes < reward.price)
        return false;
    m_flakes -= reward.price;
    m_owned << reward.id;
    record(Json{{"kind", "buy"}, {"reward", toStd(reward.id)}});
    save();
    return true;
}

bool WinterGame::claim(const WinterQuest &quest)
{
    // A prize is paid once: the id added below makes `isClaimed` refuse the next call.
    if (m_gate != WinterGameGate::open || !isReady(quest) || isClaimed(quest))
        return false;
    m_quests << quest.id;
    m_flakes = saturatingAdd(m_flakes, quest.prize);
    record(Json{{"kind", "quest"}, {"quest", toStd(quest.id)}});
    save();
    return true;
}

int WinterGame::finish(const QString &game, qint64 prize, qint64 score, const Counters &add, const Counters &reach)
{
    if (m_gate != WinterGameGate::open)
        return 0;
    const QString key = winterDayKey(today().date());
    // Day and amount change together. With the new day beside the old amount, yesterday's flakes
    // would use up today's limit.
    if (m_earnedDay != key) {
        m_earnedDay = key;
        m_earned = 0;
    }
    // With 30 flakes left for today, a prize of 50 pays 30 and a negative one pays 0.
    // `gameFlakesLeft` is at least zero, which `std::clamp` needs for its bounds to be in order.
    const qint64 awarded = std::clamp<qint64>(prize, 0, gameFlakesLeft());
    m_earned = saturatingAdd(m_earned, awarded);
    m_flakes = saturatingAdd(m_flakes, awarded);
    // A game without a record counts as 0, so a first score of 0 stores none.
    if (const auto it = m_best.find(game); (it == m_best.end() ? 0 : it->second) < score)
        m_best[game] = score;
    // Values in `add` are summed over all games, those in `reach` keep the highest: a row of 12
    // after one of 15 leaves 15.
    for (const auto &[k, v] : add)
        m_counters[k] = saturatingAdd(m_counters[k], v);
    for (const auto &[k, v] : reach)
        m_counters[k] = std::max(m_counters[k], v);
    // Sends the amount really paid, after the daily limit, and not the prize asked for.
    record(Json{{"kind", "finish"},
                {"game", toStd(game)},
                {"day", toStd(key)},
                {"score", score},
                {"prize", awarded},
                {"add", toJsonMap(add)},
                {"reach", toJsonMap(reach)}});
    save();
    return int(awarded);
}

void WinterGame::noteTree(const QString &accountId, const WinterTree &tree)
{
    // A tree saved for the account before a switch must not raise the next
    // one's counters.
    if (!m_loaded || m_account != accountId)
        return;
    const qint64 hung = tree.toys.size();
    const qint64 photos =
        std::count_if(tree.toys.begin(), tree.toys.end(), [](const TreeToy &t) { return t.kind == TreeToyKind::photo; });
    qint64 &hang = m_counters[QStringLiteral("hang")];
    qint64 &photo = m_counters[QStringLiteral("photo")];
    // The counters only rise here: taking toys down lowers nothing, and saving a tree that beats
    // neither number queues no operation and writes nothing.
    if (hang >= hung && photo >= photos)
        return;
    hang = std::max(hang, hung);
    photo = std::max(photo, photos);
    record(Json{{"kind", "tree"}, {"hang", hung}, {"photo", photos}});
    save();
}

void WinterGame::applyServerState(const Json &state)
{
    Json copy = state;
    const Json *earned = member(state, "earned");
    const bool isObject = earned && earned->is_object();
    // The server nests the amount and its day in one object, while `readStateJson` expects two
    // plain fields: an amount of 40 with its day becomes `earned` 40 and `earnedDay`. If the
    // object is missing, both are reset.
    copy["earned"] = isObject ? integer(member(*earned, "amount")).value_or(0) : 0;
    const Json *day = isObject ? member(*earned, "day") : nullptr;
    copy["earnedDay"] = day && day->is_string() ? day->get<std::string>() : std::string();
    // The date check stays the device's own.
    const std::optional<int> season = m_season;
    const std::optional<QDateTime> trusted = m_trusted;
    readStateJson(copy);
    m_season = season;
    m_trusted = trusted;
}

QCoro::Task<> WinterGame::sync()
{
    // A second call during a running sync ends at once. Operations recorded meanwhile stay queued,
    // and a further pass or the next trigger sends them.
    if (!m_account || !m_server || !m_loaded || m_syncing)
        co_return;
    const QString account = *m_account;
    const std::weak_ptr<bool> alive = m_alive;
    m_syncing = true;
    try {
        const WaitGuard noted = guardFor(account);
        // The key holds no account, so the accounts used on this device share one id, made on
        // first need.
        QString device = m_deps.preferences.getString(kDeviceKey).value_or(QString());
        if (device.isEmpty()) {
            device = newId();
            m_deps.preferences.setString(kDeviceKey, device);
        }
        for (int pass = 0; pass < kWinterPassesPerSync; ++pass) {
            const bool first = !m_imported;
            if (first) {
                // Its "local" carries whatever was queued before it.
                m_ops.clear();
                m_importing = true;
            }
            Json batch = Json::array();
            // Remembers exactly which operations went out, since others can join the queue during
            // the wait and must not be taken as delivered.
            QSet<QString> sent;
            for (qsizetype i = 0; i < std::min<qsizetype>(m_ops.size(), kWinterOpsPerPass); ++i) {
                batch.push_back(m_ops[i]);
                sent.insert(opId(m_ops[i]));
            }
            Json payload{{"device", toStd(device)}};
            if (first)
                payload["local"] = toJson();
            payload["ops"] = std::move(batch);
            const std::optional<Json> reply = co_await noted.waitFor(m_server(std::move(payload)));
            // The import's wait is over; from here `m_imported` alone decides whether changes are
            // queued.
            m_importing = false;
            const Json *state = reply ? member(*reply, "state") : nullptr;
            // Without a state nothing counts as received: the queue and the import flag stay as
            // they are, and the next sync sends the same again.
            if (!state || !state->is_object())
                break;
            if (first)
                m_imported = true;
            else
                m_ops.removeIf([&](const Json &op) { return sent.contains(opId(op)); });
            // The server's state does not contain operations still waiting here, so taking it now
            // would undo them on screen. With one more operation than fits a batch, this pass
            // leaves one queued and the state waits for a later pass.
            if (m_ops.isEmpty())
                applyServerState(*state);
            writeOps(account);
            writeState(account);
            Q_EMIT changed();
            if (m_ops.isEmpty())
                break;
        }
    } catch (...) {
        // A failed or late pass keeps the queue for the next trigger.
    }
    // Looks at the local token before any member, because the game may have been destroyed during
    // the wait. After a mere account switch it still exists, and the flags must be lowered or no
    // later sync would run.
    if (alive.expired() || !*alive.lock())
        co_return;
    m_importing = false;
    m_syncing = false;
}

QCoro::Task<std::optional<QDateTime>> WinterGame::askServer()
{
    if (!m_deps.dateTransport || !m_deps.origin)
        co_return std::nullopt;
    HttpRequest request;
    request.method = "HEAD";
    request.url = QUrl(m_deps.origin() + QLatin1Char('/'));
    request.timeouts = {.connect = kDateTimeout, .send = Duration{0}, .receive = kDateTimeout};
    // The date header of the first response is enough, whatever its status, so a redirect need not
    // be followed.
    request.maxRedirects = 0;
    const QTimeZone zone = m_deps.zone;
    // Bound to the game and not to an account: the date is the same for everyone, so a refresh
    // after a switch can join this request.
    const WaitGuard noted{std::weak_ptr<bool>(m_alive)};
    // Only the server's date, handed on: the game awaits it through its own guard.
    const HttpResult result = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, m_deps.dateTransport->send(request));
    if (!result.isResponse())
        co_return std::nullopt;
    const std::optional<QByteArray> date = headerValue(result.response().headers, "date");
    co_return date ? parseWinterDate(*date, zone) : std::nullopt;
}

QCoro::Task<> WinterGame::refresh()
{
    if (!m_account)
        co_return;
    const QString account = *m_account;
    // One request at a time: a ticker's refresh joins the check under way.
    if (!m_asking || m_asking->isDone())
        m_asking.emplace(askServer());
    // A copy, so that this wait keeps its own request even if another refresh replaces `m_asking`
    // meanwhile.
    const SharedTask<std::optional<QDateTime>> asking = *m_asking;
    std::optional<QDateTime> at;
    try {
        const WaitGuard noted = guardFor(account);
        at = co_await noted.waitFor(asking.result());
    } catch (...) {
        // A late answer (another account's now, or the game has gone) or a
        // failure: nothing is dated.
        co_return;
    }
    m_serverDated = at.has_value();
    if (!at) {
        // With no server date the device's clock names the season. The gate opens only if an
        // earlier server date confirmed that same season and `m_season` kept it; otherwise it asks
        // for the network, and outside the season it is locked.
        const std::optional<int> year = winterSeasonOf(QDateTime::fromMSecsSinceEpoch(m_deps.clock.nowMillis(), m_deps.zone));
        m_gate = !year ? WinterGameGate::locked
                       : (year == m_season ? WinterGameGate::open : WinterGameGate::needsNetwork);
        Q_EMIT changed();
        co_return;
    }
    // The date and the monotonic reading are a pair: `today` adds the time passed since the second
    // to the first, so they must be set together.
    m_trusted = at;
    m_trustedAt = m_deps.clock.monotonic();
    const std::optional<int> year = winterSeasonOf(*at);
    if (year) {
        m_season = year;
        m_gate = WinterGameGate::open;
    } else {
        m_gate = WinterGameGate::locked;
    }
    // Stores the confirmed season too, which lets the gate open without a network on a later
    // start.
    save();
}

} // namespace velmina
