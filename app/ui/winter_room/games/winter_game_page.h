#pragma once

// The games page of the winter menu for one account: while the date is
// checked a spinner; before December a countdown; without a first date the
// request for the internet; else the hub: the balance, the 45 daily gifts,
// the three mini-games, the workshop of rewards and the quests. Taps become
// the winter game's operations and what they bring is celebrated.

#include "state/winter/winter_game.h"
#include "ui/glass/clock_tween.h"
#include "ui/widgets/painted_items_accessibility.h"
#include "ui/winter_room/games/winter_minigames.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <array>
#include <map>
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

// The scale a text drawn `text` large takes to fit `box`: below 1 only
// when it would not fit, never above.
double winterFitScale(QSizeF text, QSizeF box);

// A drawing kept as an image at the widget's ratio: a toy replays many
// paths and a colour emoji decodes its bitmap on every draw, both too slow
// to repeat on every paint of a scrolling page. Drawn again for another
// size, ratio or key (what else the drawing depends on).
class WinterKeptPicture {
public:
    template <class Draw>
    void paint(QPainter &p, QPointF at, QSizeF size, double ratio, int key, Draw draw)
    {
        if (m_image.isNull() || m_key != key || m_size != size || m_image.devicePixelRatio() != ratio) {
            m_image = QImage((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(ratio);
            m_image.fill(Qt::transparent);
            QPainter record(&m_image);
            record.setRenderHint(QPainter::Antialiasing);
            draw(record);
            m_key = key;
            m_size = size;
        }
        p.drawImage(at, m_image);
    }

private:
    QImage m_image;
    QSizeF m_size;
    int m_key = 0;
};

// The hub's banner: the night scene under its shade, recorded into a
// picture of its own and recorded again only for new values (its size, its
// ratio, closed or not). Every other repaint, such as the balance over it
// changing, copies the picture.
class WinterGameBanner : public QWidget {
    Q_OBJECT
public:
    explicit WinterGameBanner(QWidget *parent = nullptr);
    void setClosed(bool closed);
    // How often the scene was drawn into the picture.
    int recordings() const { return m_recordings; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_closed = false;
    QImage m_picture;
    int m_recordings = 0;
};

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
    WinterGameBanner *banner() const { return m_banner; }
    // The opacity of the view that was, fading out over the new one for
    // 300 ms after the gate changed; 0 when none fades.
    double fadingOut() const;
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
    void followTextScale();

    class ViewFade;
    Deps m_deps;
    View m_view = View::spinner;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    WinterLockedView *m_locked = nullptr;
    QWidget *m_offline = nullptr;
    QAbstractButton *m_check = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_hub = nullptr;
    ViewFade *m_fade = nullptr;
    WinterGameBanner *m_banner = nullptr;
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
    QPointer<QObject> m_media;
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
    // How far a cell's box has come towards its look: its tint (0 the
    // surface, 1 the accent's) and its border (1 the whole ring). A change
    // eases over 260 ms.
    struct CellShown {
        double tint = 0, border = 0;
    };
    CellShown cellShown(int day) const;
    void refresh();
    // 70 plus the text scale's size of 28.
    void followTextScale();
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
    void easeCells();
    double textScale() const;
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
    // Per day, the look last seen and the eases running towards a new one.
    struct CellEase {
        bool known = false, opened = false, border = false;
        std::unique_ptr<ClockTween> tint, ring;
    };
    std::array<CellEase, kWinterDays> m_ease;
    std::map<QString, WinterKeptPicture> m_symbols;
};

class WinterRewardTile : public QAbstractButton {
    Q_OBJECT
public:
    WinterRewardTile(WinterGame &game, WinterReward reward, QWidget *parent = nullptr);
    const WinterReward &reward() const { return m_reward; }
    // The price's opacity: 0.55 while it cannot be paid, else 1.
    double priceOpacity() const;
    // The title as drawn: at most four lines, the last one elided.
    QStringList titleLines() const;
    // The box the title stands in: 2.55 times the scaled 14 px text.
    static double titleBoxHeight(double textScale) { return 2.55 * 14 * textScale; }
    static double tileHeight(double textScale);
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
    WinterGame &m_game;
    WinterReward m_reward;
    WinterKeptPicture m_picture;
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
    // The scales the countdown's digits and then its units are drawn at
    // (below 1 where they shrink to fit their boxes).
    QList<double> countdownScales() const;
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class FitText;
    WinterGame &m_game;
    Clock &m_clock;
    QPointer<WinterStills> m_stills;
    QList<FitText *> m_digits;
    QList<FitText *> m_units;
    QWidget *m_row = nullptr;
};

} // namespace velmina
