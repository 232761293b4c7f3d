#pragma once

// The three winter mini-games, each a full page in the shared frame: toy
// pairs ("Найди пару"), the garland memory ("Огоньки") and the snow post
// ("Снежная почта"). Each reports a finished game once to the winter game
// and shows what it really awarded; a game left unfinished is not reported.

#include "ui/winter_room/games/winter_game_frame.h"
#include "ui/winter_room/games/winter_minigame_rules.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <memory>

namespace velmina {

class AppLifecycle;
class FrameScheduler;
class TickerMode;
class WinterGame;
class WinterStills;

struct WinterMinigameDeps {
    WinterGame &game;
    Clock &clock;
    WinterRandomFactory random = systemRandomFactory();
    // Whether the platform asks for no animations.
    std::function<bool()> reduceMotion = {};
    WinterStills *stills = nullptr;
    // The snow post's frames and the app's lifecycle (it pauses behind).
    FrameScheduler *frames = nullptr;
    AppLifecycle *lifecycle = nullptr;
};

class PairCardView;
// A card's turn now (0 face down .. 1 face up) and its scale.
double pairCardTurn(const QWidget *card);
double pairCardScale(const QWidget *card);

class ToyPairsGame : public WinterGameFrame {
    Q_OBJECT
public:
    explicit ToyPairsGame(WinterMinigameDeps deps, QWidget *parent = nullptr);
    ~ToyPairsGame() override;

    const QStringList &cards() const { return m_cards; }
    const QList<int> &open() const { return m_open; }
    const QSet<int> &matched() const { return m_matched; }
    int moves() const { return m_moves; }
    qint64 won() const { return m_won; }
    bool busy() const { return m_busy; }
    // The cards in deck order.
    QList<QWidget *> cardViews() const;
    PairsGrid grid() const;
    // Deals anew (the result card's "Ещё раз").
    void deal();

private:
    friend class PairCardView;
// A card's turn now (0 face down .. 1 face up) and its scale.
double pairCardTurn(const QWidget *card);
double pairCardScale(const QWidget *card);
    QCoro::Task<> flip(int index);
    void refresh();
    void placeCards();

    WinterMinigameDeps m_deps;
    QStringList m_cards;
    QList<int> m_open;
    QSet<int> m_matched;
    int m_moves = 0;
    qint64 m_won = 0;
    bool m_busy = false;
    QWidget *m_board = nullptr;
    QList<PairCardView *> m_views;
};

class GarlandBulbView;
// One garland bulb on a canvas of that size, `glow` 0 (dark) to 1 (lit).
void paintGarlandBulb(QPainter &painter, QSizeF size, const QColor &color, double glow);
double garlandBulbGlow(const QWidget *bulb);

class GarlandMemoryGame : public WinterGameFrame {
    Q_OBJECT
public:
    explicit GarlandMemoryGame(WinterMinigameDeps deps, QWidget *parent = nullptr);
    ~GarlandMemoryGame() override;

    const QList<int> &sequence() const { return m_sequence; }
    int step() const { return m_step; }
    int lit() const { return m_lit; }
    bool showing() const { return m_showing; }
    bool over() const { return m_over; }
    qint64 won() const { return m_won; }
    // The bulbs in colour order.
    QList<QWidget *> bulbs() const;
    QString prompt() const;
    void restart();

private:
    friend class GarlandBulbView;
// One garland bulb on a canvas of that size, `glow` 0 (dark) to 1 (lit).
void paintGarlandBulb(QPainter &painter, QSizeF size, const QColor &color, double glow);
double garlandBulbGlow(const QWidget *bulb);
    QCoro::Task<> nextRound();
    QCoro::Task<> press(int color);
    void refresh();
    void placeBulbs();

    WinterMinigameDeps m_deps;
    std::unique_ptr<WinterRandom> m_random;
    QList<int> m_sequence;
    int m_step = 0;
    int m_lit = -1;
    qint64 m_won = 0;
    int m_generation = 0;
    bool m_showing = false;
    bool m_over = false;
    QWidget *m_board = nullptr;
    class QLabel *m_prompt = nullptr;
    QList<GarlandBulbView *> m_bulbs;
    // Each press's own dimming timer.
    std::vector<Timer> m_dims;
};

class SnowPostBoard;

class SnowPostGame : public WinterGameFrame {
    Q_OBJECT
public:
    explicit SnowPostGame(WinterMinigameDeps deps, QWidget *parent = nullptr);
    ~SnowPostGame() override;

    SnowPostWorld &world() { return m_world; }
    const SnowPostWorld &world() const { return m_world; }
    qint64 won() const { return m_won; }
    bool ticking() const { return m_ticking; }
    SnowPostBoard *board() const { return m_board; }
    // Rebuilds of the header so far (tests).
    int hudChanges() const { return m_hudChanges; }
    void restart();

private:
    void startTicker();
    void stopTicker();
    void requestFrame();
    void onFrame(Duration stamp);
    void lifecycleChanged();
    void end();
    void refresh();

    WinterMinigameDeps m_deps;
    SnowPostWorld m_world;
    SnowPostBoard *m_board = nullptr;
    TickerMode *m_tickers = nullptr;
    bool m_ticking = false;
    // The ticker's start and the previous frame's elapsed time.
    std::optional<Duration> m_tickerStart;
    std::optional<Duration> m_last;
    int m_tickerRun = 0;
    qint64 m_hud = 0;
    int m_hudChanges = 0;
    qint64 m_won = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The snow post's board: items, sparks, the sleigh and the streak label,
// repainted every frame; a drag steers.
class SnowPostBoard : public QWidget {
    Q_OBJECT
public:
    SnowPostBoard(SnowPostWorld &world, QWidget *parent = nullptr);
    // Paints the world into a board of that size.
    static void paintWorld(QPainter &painter, const SnowPostWorld &world, QSizeF size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    SnowPostWorld &m_world;
};

} // namespace velmina
