#pragma once

// The games page of the winter menu for one account: while the date is
// checked a spinner; before December a countdown; without a first date the
// request for the internet; else the hub: the balance, the 45 daily gifts,
// the three mini-games, the workshop of rewards and the quests. Taps become
// the winter game's operations and what they bring is celebrated.

#include "state/winter/winter_game.h"
#include "ui/widgets/painted_items_accessibility.h"
#include "ui/winter_room/games/winter_minigames.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <memory>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace velmina {

class TickerMode;
class WinterBackup;

// The time left until the games open, in whole units.
struct WinterCountdown {
    qint64 days = 0;
    int hours = 0, minutes = 0, seconds = 0;
};
WinterCountdown winterCountdown(qint64 msecsLeft);
// "03", "04", "05", "06".
QStringList winterCountdownDigits(const WinterCountdown &left);
QString winterCountdownSpoken(const WinterCountdown &left);

// The workshop's columns and tile width in a hub of that width.
struct WorkshopGrid {
    int columns = 2;
    double tileWidth = 0;
};
WorkshopGrid workshopGrid(double width);

// What a day's cell shows.
struct WinterDayLook {
    bool today = false, opened = false, missed = false, hasReward = false;
    // "tick", "wiggle", "🎀" or "❄️".
    QString symbol;
    int dayOfMonth = 0;
    QString month; // "дек" / "янв", translated
    double opacity = 1;
    bool border = false; // the accent border of today's unopened gift
    QString spoken;
};
WinterDayLook winterDayLook(const WinterGame &game, int day);

// Where a reward's picture is drawn inside its square.
QRectF winterRewardPictureRect(WinterRewardKind kind, double size);
void paintWinterRewardPicture(QPainter &painter, const WinterReward &reward, double size, bool dark);
QString winterOwnedRewardNote(WinterRewardKind kind); // translated

inline constexpr double kWinterDayWidth = 84;
inline constexpr int kWinterDays = 45;

class WinterDayStrip;
class WinterRewardTile;
class WinterQuestRow;
class WinterLockedView;

class WinterGamePage : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        WinterGame &game;
        Clock &clock;
        QString accountId;
        WinterBackup *backup = nullptr;
        WinterRandomFactory random = systemRandomFactory();
        FrameScheduler *frames = nullptr;
        AppLifecycle *lifecycle = nullptr;
        std::function<bool()> reduceMotion = {};
        WinterStills *stills = nullptr;
    };
    enum class View { spinner, locked, offline, hub };

    explicit WinterGamePage(Deps deps, QWidget *parent = nullptr);
    ~WinterGamePage() override;

    View view() const { return m_view; }
    QWidget *hub() const { return m_hub; }
    QScrollArea *hubScroll() const { return m_scroll; }
    WinterLockedView *lockedView() const { return m_locked; }
    QAbstractButton *checkButton() const { return m_check; }
    WinterDayStrip *strip() const { return m_strip; }
    QList<QAbstractButton *> gameCards() const { return m_cards; }
    QList<WinterRewardTile *> rewardTiles() const { return m_tiles; }
    QList<WinterQuestRow *> questRows() const { return m_quests; }
    QLabel *footnote() const { return m_footnote; }
    QLabel *bannerLine() const { return m_bannerLine; }
    WorkshopGrid workshop() const;
    bool ticking() const;

    // What a tap on a day, a tile or a claim button does.
    QCoro::Task<> tapDay(int day);
    QCoro::Task<> tapReward(WinterReward reward);
    QCoro::Task<> claim(WinterQuest quest);
    // Opens the game of the card (0 post, 1 pairs, 2 lights).
    void play(int card);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColors();
    QCoro::Task<> load();
    QCoro::Task<> openDay(int day);
    QCoro::Task<> celebrate(QString title, QString subtitle, qint64 flakes, std::optional<WinterReward> reward);
    void tick();
    void rebuild();
    void buildHub();
    void burst(const QString &emoji);
    void snack(const QString &text);
    void followTickers(bool on);

    Deps m_deps;
    View m_view = View::spinner;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    WinterLockedView *m_locked = nullptr;
    QWidget *m_offline = nullptr;
    QAbstractButton *m_check = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_hub = nullptr;
    QWidget *m_banner = nullptr;
    FlakeCount *m_bannerFlakes = nullptr;
    QLabel *m_bannerLine = nullptr;
    WinterDayStrip *m_strip = nullptr;
    QList<QAbstractButton *> m_cards;
    QLabel *m_workshopNote = nullptr;
    QWidget *m_workshop = nullptr;
    QList<WinterRewardTile *> m_tiles;
    QList<WinterQuestRow *> m_quests;
    QLabel *m_footnote = nullptr;
    std::optional<int> m_shownDay;
    std::optional<int> m_builtToday;
    TickerMode *m_tickers = nullptr;
    Timer m_ticker;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The calendar strip: 45 cells 84 wide, laid out and painted only in view;
// each cell is a button for assistive technology.
class WinterDayStrip : public QWidget, public PaintedItems {
    Q_OBJECT
public:
    WinterDayStrip(WinterGame &game, Clock &clock, std::function<bool()> reduceMotion, QWidget *parent = nullptr);
    double offset() const { return m_offset; }
    double maxOffset() const;
    void setOffset(double offset);
    // The days the last paint drew.
    QList<int> paintedDays() const { return m_painted; }
    QRectF cellRect(int day) const;
    QWidget *wiggle() const;
    double wiggleAngle() const;
    void refresh();
    std::function<void(int day)> onTap;
    QSize sizeHint() const override;

    QAccessible::Role itemRole() const override { return QAccessible::Button; }
    int itemCount() const override { return kWinterDays; }
    QString itemName(int index) const override;
    QRect itemRect(int index) const override { return cellRect(index + 1).toRect(); }
    void pressItem(int index) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void placeWiggle();
    WinterGame &m_game;
    Clock &m_clock;
    std::function<bool()> m_reduceMotion;
    double m_offset = 0;
    QList<int> m_painted;
    std::optional<QPointF> m_pressAt;
    double m_pressOffset = 0;
    bool m_dragged = false;
    class Wiggle;
    Wiggle *m_wiggle = nullptr;
};

class WinterRewardTile : public QAbstractButton {
    Q_OBJECT
public:
    WinterRewardTile(WinterGame &game, WinterReward reward, QWidget *parent = nullptr);
    const WinterReward &reward() const { return m_reward; }
    // The price's opacity: 0.55 while it cannot be paid, else 1.
    double priceOpacity() const;
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WinterGame &m_game;
    WinterReward m_reward;
};

class WinterQuestRow : public QWidget {
    Q_OBJECT
public:
    WinterQuestRow(WinterGame &game, WinterQuest quest, Clock &clock, std::function<void()> onClaim,
                   QWidget *parent = nullptr);
    const WinterQuest &quest() const { return m_quest; }
    // The bar's share now (it eases to a new value over 500 ms).
    double shown() const { return m_bar.value(); }
    QAbstractButton *claimButton() const { return m_claim; }
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WinterGame &m_game;
    WinterQuest m_quest;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QAbstractButton *m_claim = nullptr;
    FlakeCount *m_prize = nullptr;
    QWidget *m_tick = nullptr;
    ClockTween m_bar;
};

class WinterLockedView : public QWidget {
    Q_OBJECT
public:
    WinterLockedView(WinterGame &game, Clock &clock, WinterStills *stills, QWidget *parent = nullptr);
    QStringList digits() const;
    QString spoken() const;
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WinterGame &m_game;
    Clock &m_clock;
    QPointer<WinterStills> m_stills;
    QList<QLabel *> m_digits;
    QWidget *m_row = nullptr;
};

} // namespace velmina
