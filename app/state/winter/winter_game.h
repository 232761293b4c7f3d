#pragma once

// The seasonal winter games of one account at a time: the snowflake balance,
// the calendar of daily gifts (December 1 to January 14), the workshop's
// rewards, the quests, the mini-games' best scores and the daily cap on
// their snowflakes. The games follow the server's date (a HEAD request to
// the service origin) and keep the server in step: every change is queued
// as an op and sent in batches, after the device's first sync has imported
// its whole local state. Rewards owned unlock hats and garlands elsewhere.
//
// One object, made at the composition root beside the winter preferences
// and handed to whoever needs it; it lives on the UI loop.

#include "utils/clock.h"
#include "utils/json.h"
#include "utils/shared_task.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class DebouncedTimer;
class HttpTransport;
class Preferences;
class WaitGuard;
struct WinterTree;

enum class WinterGameGate { checking, locked, needsNetwork, open };
enum class WinterRewardKind { toy, topper, room, garland, hat };

QString winterRewardKindLabel(WinterRewardKind kind);

struct WinterReward {
    QString id;
    WinterRewardKind kind = WinterRewardKind::toy;
    QString item;  // the unlocked thing's name in its kind's own list
    QString title; // translated
    int price = 0;
};
// The workshop, in its order.
const QList<WinterReward> &winterRewards();
const WinterReward *winterRewardById(const QString &id);

struct WinterQuest {
    QString id; // the counter it reads and the claim's id
    QString title;
    int goal = 0;
    int prize = 0;
};
const QList<WinterQuest> &winterQuests();

struct WinterGift {
    int flakes = 0;
    std::optional<WinterReward> reward;
};
// The calendar's gift of day n (1..45).
WinterGift winterGiftOfDay(int day);
// "2025-12-06".
QString winterDayKey(const QDate &date);
// "6 декабря", "1 января".
QString winterDayLabel(int day);

// The daily cap on snowflakes won in mini-games.
inline constexpr int kWinterGameFlakesPerDay = 240;
// The most ops one sync pass sends, and the passes of one sync.
inline constexpr int kWinterOpsPerPass = 60;
inline constexpr int kWinterPassesPerSync = 4;

// The instant a "date" header names ("… 05 Dec 2026 10:00:00 …", UTC), in
// the given zone; none when the header holds no such date.
std::optional<QDateTime> parseWinterDate(const QByteArray &header, const QTimeZone &zone);

class WinterGame : public QObject {
    Q_OBJECT
public:
    // Posts a sync payload; the reply's map, or none when it does not belong
    // to the account any more. Throws when the request fails.
    using Server = std::function<QCoro::Task<std::optional<Json>>(Json payload)>;

    struct Deps {
        Preferences &preferences;
        Clock &clock;
        // The date check's own client (the app's trust, none of its headers)
        // and the service origin it asks; without them there is no date.
        HttpTransport *dateTransport = nullptr;
        std::function<QString()> origin = {};
        QTimeZone zone = QTimeZone::systemTimeZone();
    };
    using Counters = std::map<QString, qint64>;

    explicit WinterGame(Deps deps, QObject *parent = nullptr);
    ~WinterGame() override;

    // Reads the account's state and op queue (once per account) and starts a
    // sync. Another account's sync under way stops at its next check.
    void load(const QString &accountId);
    void setServer(Server server) { m_server = std::move(server); }
    bool hasServer() const { return static_cast<bool>(m_server); }

    const std::optional<QString> &account() const { return m_account; }
    bool loaded() const { return m_loaded; }
    WinterGameGate gate() const { return m_gate; }
    qint64 flakes() const { return m_flakes; }
    const QStringList &owned() const { return m_owned; }
    const QStringList &days() const { return m_days; }
    const QStringList &quests() const { return m_quests; }
    const Counters &counters() const { return m_counters; }
    const Counters &best() const { return m_best; }
    std::optional<int> season() const { return m_season; }
    std::optional<QDateTime> trusted() const { return m_trusted; }
    bool serverDated() const { return m_serverDated; }
    bool imported() const { return m_imported; }
    bool syncing() const { return m_syncing; }
    bool syncPending() const;
    const QList<Json> &ops() const { return m_ops; }

    // The games' today: the server's instant of the last check moved on by
    // the monotonic time since, while the last check had the server's date;
    // else the local clock.
    QDateTime today() const;
    std::optional<int> seasonDay() const;
    QString dayKeyOf(int day) const;
    QDateTime opensAt() const;

    std::optional<WinterGift> openDay(int day);
    bool buy(const WinterReward &reward);
    bool claim(const WinterQuest &quest);
    int finish(const QString &game, qint64 prize, qint64 score, const Counters &add = {}, const Counters &reach = {});
    // Raises "hang" and "photo" from a tree just saved for `accountId`;
    // nothing unless that account is the one loaded.
    void noteTree(const QString &accountId, const WinterTree &tree);

    bool owns(const QString &rewardId) const { return m_owned.contains(rewardId); }
    qint64 progressOf(const WinterQuest &quest) const;
    bool isReady(const WinterQuest &quest) const { return progressOf(quest) >= quest.goal; }
    bool isClaimed(const WinterQuest &quest) const { return m_quests.contains(quest.id); }
    bool isOpened(int day) const { return m_days.contains(dayKeyOf(day)); }
    bool canOpen(int day) const;
    bool todayNeedsNetwork() const;
    qint64 earnedToday() const;
    qint64 gameFlakesLeft() const;

    Json toJson() const;
    static QString stateKey(const QString &accountId);
    static QString opsKey(const QString &accountId);

    // Sends the queue (or, first, the whole local state) and takes over the
    // server's state once nothing local is left unacknowledged. Never fails;
    // one at a time.
    QCoro::Task<> sync();
    // The date check: sets the gate, and with the server's date the trusted
    // instant and the season. Callers during a check share its request.
    QCoro::Task<> refresh();

    // Run after each save (the screen that loaded the game sets it).
    std::function<void()> onSaved;

Q_SIGNALS:
    void changed();

private:
    void readState(const std::optional<QString> &text);
    void readStateJson(const Json &state);
    void readOps(const std::optional<QString> &text);
    void save();
    void writeOps(const QString &accountId);
    void writeState(const QString &accountId);
    void record(Json op);
    void applyServerState(const Json &state);
    QString newId() const;
    QCoro::Task<std::optional<QDateTime>> askServer();
    WaitGuard guardFor(const QString &accountId) const;

    Deps m_deps;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<QString> m_account;
    bool m_loaded = false;
    WinterGameGate m_gate = WinterGameGate::checking;
    qint64 m_flakes = 0;
    QStringList m_owned;
    QStringList m_days;
    QStringList m_quests;
    Counters m_counters;
    Counters m_best;
    qint64 m_earned = 0;
    QString m_earnedDay;
    std::optional<int> m_season;
    std::optional<QDateTime> m_trusted;
    // The monotonic time of the check that set `m_trusted`.
    Duration m_trustedAt{0};
    bool m_serverDated = false;

    Server m_server;
    QList<Json> m_ops;
    bool m_imported = false;
    bool m_syncing = false;
    // An import pass is waiting for its reply: what happens meanwhile is not
    // in its "local" and is queued for the pass after it.
    bool m_importing = false;
    std::unique_ptr<DebouncedTimer> m_syncTimer;
    std::optional<SharedTask<std::optional<QDateTime>>> m_asking;
};

} // namespace velmina
