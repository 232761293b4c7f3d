// The winter games' page: the banner, the countdown's figures, the day's
// look and the rewards' pictures, and the page that holds the calendar
// strip (winter_day_strip.cpp), the workshop, quests and closed view
// (winter_game_views.cpp) and fades between its views.

#include "ui/winter_room/games/winter_game_page.h"
#include "ui/winter_room/games/winter_game_parts.h"



namespace velmina {

using namespace winter_game_parts;

// Drops the part second, then divides the total by each unit and keeps the remainder below the
// next larger one. 93,784,999 ms is 93,784 s, which gives 1 day, 2 hours (26 % 24), 3 minutes
// (1563 % 60) and 4 seconds.
WinterCountdown winterCountdown(qint64 msecsLeft)
{
    // A time already past counts as zero. Without the clamp, C++'s % would keep the minus sign and
    // give negative hours, minutes and seconds.
    const qint64 seconds = std::max<qint64>(msecsLeft, 0) / 1000;
    return {seconds / 86400, int(seconds / 3600 % 24), int(seconds / 60 % 60), int(seconds % 60)};
}

QStringList winterCountdownDigits(const WinterCountdown &left)
{
    // Two is the least width, not the most: 3 days read "03", while 120 would keep its three
    // digits.
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return {two(left.days), two(left.hours), two(left.minutes), two(left.seconds)};
}

// Leaves the seconds out, so during a countdown the sentence changes once a minute and not on each
// tick.
QString winterCountdownSpoken(const WinterCountdown &left)
{
    return l10n::trFormat(QStringLiteral("Осталось {0} дней, {1} часов, {2} минут"),
                          {left.days, left.hours, left.minutes});
}

// The tighter of the two ratios decides. A text of 200 x 20 in a box of 100 x 40 gives min(0.5, 2)
// = 0.5, so it fits both ways and keeps its proportions.
double winterFitScale(QSizeF text, QSizeF box)
{
    // An empty text has nothing to shrink, and leaving here keeps the divisions below away from
    // zero.
    if (text.width() <= 0 || text.height() <= 0)
        return 1;
    return std::clamp(std::min(box.width() / text.width(), box.height() / text.height()), 0.0, 1.0);
}

WinterGameBanner::WinterGameBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("winter-games-banner"));
}

void WinterGameBanner::setClosed(bool closed)
{
    if (closed == m_closed)
        return;
    m_closed = closed;
    // The paint compares size and ratio but not the closed state, so dropping the picture is what
    // makes it record the other scene.
    m_picture = QImage();
    update();
}

void WinterGameBanner::paintEvent(QPaintEvent *)
{
    // Above 2.5 the picture is recorded smaller than the screen and scaled up when copied, which
    // bounds its memory. A banner of 360 x 124 on a screen of ratio 3 gets 900 x 310 pixels
    // instead of 1080 x 372.
    const double ratio = std::clamp(devicePixelRatioF(), 1.0, 2.5);
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    // A dropped picture measures 0 x 0 and so differs from any size that passed the check above.
    // The ratio is compared too, as rounding can give two ratios the same pixel size.
    if (m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio) {
        // The scene is costly (hills, forests, cottages): drawn once for a
        // size, with its corners cut, so a repaint is one copy.
        m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens on the image, so that the scene, the corner radius of 24
        // and the clip are all in widget units and not in pixels.
        m_picture.setDevicePixelRatio(ratio);
        // A new QImage holds uninitialised memory. The clip leaves the corners undrawn, so they
        // show whatever this fill put there.
        m_picture.fill(Qt::transparent);
        QPainter record(&m_picture);
        record.setRenderHint(QPainter::Antialiasing);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(rect()), 24, 24);
        record.setClipPath(corners);
        paintGamesBanner(record, size(), m_closed);
        ++m_recordings;
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_picture);
}

WorkshopGrid workshopGrid(double width)
{
    WorkshopGrid grid;
    // One column per full 112 of width, but two at least: 360 gives floor(3.2) = 3, and 200 would
    // give 1 and is raised to 2.
    grid.columns = std::max(2, int(std::floor(width / 112)));
    // There is one gap fewer than columns, and the tiles share what remains, so the row ends
    // exactly at the hub's edge.
    grid.tileWidth = (width - (grid.columns - 1) * kTileGap) / grid.columns;
    return grid;
}

// Works the whole look out from the game's present state and keeps nothing between calls. Outside
// the season there is no today: then no day is today's and none is missed.
WinterDayLook winterDayLook(const WinterGame &game, int day)
{
    WinterDayLook look;
    const std::optional<int> today = game.seasonDay();
    // An empty optional equals no number, so without a season day this is false for every cell.
    look.today = today == day;
    look.opened = game.isOpened(day);
    look.hasReward = winterGiftOfDay(day).reward.has_value();
    look.missed = day < today.value_or(0) && !look.opened;
    // The order ranks the states: an opened gift shows its tick even today, and today's unopened
    // gift wiggles even if it holds a reward.
    look.symbol = look.opened  ? QStringLiteral("tick")
                  : look.today ? QStringLiteral("wiggle")
                  : look.hasReward ? QStringLiteral("🎀")
                                   : QStringLiteral("❄️");
    // Days 1 to 31 are December's and the rest January's: day 32 is shown as 1 and day 45 as 14.
    // The month's name below splits at the same day.
    look.dayOfMonth = day > 31 ? day - 31 : day;
    look.month = l10n::tr(day > 31 ? QStringLiteral("янв") : QStringLiteral("дек"));
    look.opacity = look.missed ? 0.45 : 1;
    look.border = look.today && !look.opened;
    // The ending tells opened and openable gifts apart for those who can't see the symbol. Other
    // days, missed ones included, are read by their label alone.
    look.spoken = l10n::trFormat(QStringLiteral("Подарок, {0}{1}"),
                                 {winterDayLabel(day), look.opened  ? l10n::tr(QStringLiteral(", открыт"))
                                                       : look.today ? l10n::tr(QStringLiteral(", можно открыть"))
                                                                    : QString()});
    return look;
}

// Insets are shares of the square and equal on opposite sides, so the picture stays centred. For a
// size of 100 a garland gets 100 x 44 starting 28 down, and a hat 84 x 84 starting at 8, 8. Other
// kinds fill the square.
QRectF winterRewardPictureRect(WinterRewardKind kind, double size)
{
    switch (kind) {
    case WinterRewardKind::garland:
        return {0, 0.28 * size, size, size - 0.56 * size};
    case WinterRewardKind::hat:
        return {0.08 * size, 0.08 * size, size - 0.16 * size, size - 0.16 * size};
    default:
        break;
    }
    return {0, 0, size, size};
}

void paintWinterRewardPicture(QPainter &p, const WinterReward &reward, double size, bool dark)
{
    const QRectF box = winterRewardPictureRect(reward.kind, size);
    // Callers go on with the same painter, so the moved origin and the render hint are undone at
    // the end. A new case must leave by break, not by return, to reach the restore.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // From here the box starts at 0, 0, which is why the cases below pass its size and not its
    // place.
    p.translate(box.topLeft());
    switch (reward.kind) {
    case WinterRewardKind::toy:
        TreeToyPainter(reward.item).paint(p, box.size());
        break;
    case WinterRewardKind::topper:
        TreeTopperPainter(topperNamed(reward.item)).paint(p, box.size());
        break;
    case WinterRewardKind::room:
        // Any room item other than the cat and the train gets the last emoji, so a new one needs a
        // branch of its own here.
        paintEmojiFit(p, QRectF(QPointF(0, 0), box.size()),
                      reward.item == QStringLiteral("cat")     ? QStringLiteral("🐈")
                      : reward.item == QStringLiteral("train") ? QStringLiteral("🚂")
                                                               : QStringLiteral("💂"));
        break;
    case WinterRewardKind::garland:
        // A name that matches no palette falls back to festive, so the picture is drawn even for
        // an unknown item. The hat below does the same with santa.
        paintHeaderGarland(p, box.size(),
                           winterChoiceNamed<WinterGarlandPalette>(reward.item).value_or(WinterGarlandPalette::festive),
                           WinterGarlandMotion::steady, dark, std::nullopt);
        break;
    case WinterRewardKind::hat:
        paintWinterHat(p, box.size(), winterChoiceNamed<WinterHat>(reward.item).value_or(WinterHat::santa));
        break;
    }
    p.restore();
}

QString winterOwnedRewardNote(WinterRewardKind kind)
{
    switch (kind) {
    case WinterRewardKind::toy:
        return l10n::tr(QStringLiteral("Игрушка ждёт на вкладке «Ёлка»"));
    case WinterRewardKind::topper:
        return l10n::tr(QStringLiteral("Макушка ждёт на вкладке «Ёлка»"));
    case WinterRewardKind::room:
        return l10n::tr(QStringLiteral("Включите в «Ёлка», раздел «Комната»"));
    // Garlands and hats share the answer after the switch, since both are chosen in the settings
    // and not on the tree's tab.
    case WinterRewardKind::garland:
    case WinterRewardKind::hat:
        break;
    }
    return l10n::tr(QStringLiteral("Выберите в настройках новогоднего оформления"));
}

// ---- The page ---------------------------------------------------------------

// The view that was, copied as it stood and fading out over the live new
// one: over 300 ms the old gives way to the new.
class WinterGamePage::ViewFade : public QWidget {
public:
    // Starts hidden at 0 and stays a child of the page for its whole life; each change of view
    // reuses it.
    ViewFade(Clock &clock, QWidget *parent) : QWidget(parent), m_out(clock, 0, QEasingCurve::Linear)
    {
        // The copy lies over the new view, and without this it would swallow taps meant for that
        // view until the fade ended.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
        connect(&m_out, &ClockTween::valueChanged, this, [this](double value) {
            // At the end the widget steps out of the way and lets go of its pixmap, which is as
            // large as the view it copied.
            if (value <= 0) {
                hide();
                m_old = QPixmap();
            }
            update();
        });
    }
    double opacity() const { return isVisible() ? m_out.value() : 0; }
    void start(QPixmap old, QRect at)
    {
        m_old = std::move(old);
        setGeometry(at);
        // The copy is a sibling of the stack, so it has to lie on top of it to cover the new view.
        raise();
        show();
        // The step of no length puts the tween back to full opacity, so a fade that begins while
        // an earlier one still runs starts from 1 as well.
        m_out.animateTo(1, Duration::zero());
        m_out.animateTo(0, 300ms);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_out.value());
        p.drawPixmap(0, 0, m_old);
    }

private:
    ClockTween m_out;
    QPixmap m_old;
};

double WinterGamePage::fadingOut() const { return m_fade->opacity(); }

// Builds all four views once; rebuild() later picks one of them. The order matters: rebuild()
// reaches into the hub's widgets, the fade and the locked view, so these exist before the game's
// signal is connected, and load() starts last because it can bring about such a signal. The
// parameter has been moved from, so the body reads m_deps.
WinterGamePage::WinterGamePage(Deps deps, QWidget *parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("winter-games-") + m_deps.accountId);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    box->addWidget(m_stack);

    m_spinner = new QWidget(m_stack);
    auto *spinnerBox = new QVBoxLayout(m_spinner);
    spinnerBox->addWidget(new VelminaSpinner(32, 2.5, m_spinner), 0, Qt::AlignCenter);
    m_stack->addWidget(m_spinner);

    m_locked = new WinterLockedView(m_deps.game, m_deps.clock, m_deps.stills, m_stack);
    m_stack->addWidget(m_locked);

    m_offline = new QWidget(m_stack);
    m_offline->setObjectName(QStringLiteral("winter-games-offline"));
    auto *offline = new QVBoxLayout(m_offline);
    offline->setAlignment(Qt::AlignCenter);
    auto *icon = new QLabel(m_offline);
    icon->setObjectName(QStringLiteral("winter-games-offline-icon"));
    icon->setAlignment(Qt::AlignCenter);
    offline->addWidget(icon);
    auto *heading = new QLabel(l10n::tr(QStringLiteral("Нужен интернет")), m_offline);
    heading->setFont(pageFont(20, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    offline->addWidget(heading);
    auto *why = new QLabel(l10n::tr(QStringLiteral("Один раз сверим дату, потом играть можно и без сети.")), m_offline);
    why->setWordWrap(true);
    why->setAlignment(Qt::AlignCenter);
    offline->addWidget(why);
    auto *check = new QPushButton(l10n::tr(QStringLiteral("Проверить")), m_offline);
    check->setObjectName(QStringLiteral("winter-games-check"));
    check->setCursor(Qt::PointingHandCursor);
    // The press just asks the game for the date again. What it finds comes back through the game's
    // changed signal and rebuild(), which leaves this view if the gate has moved.
    connect(check, &QPushButton::clicked, this, [this] { spawnDetached(m_deps.game.refresh()); });
    m_check = check;
    offline->addWidget(check, 0, Qt::AlignHCenter);
    m_stack->addWidget(m_offline);

    buildHub();
    m_fade = new ViewFade(m_deps.clock, this);
    m_tickers = new TickerMode(this);
    connect(m_tickers, &TickerMode::changed, this, &WinterGamePage::followTickers);
    connect(&m_deps.game, &WinterGame::changed, this, &WinterGamePage::rebuild);
    m_ticker = m_deps.clock.repeating(1s, [this] { tick(); });
    rebuild();
    spawnDetached(load());
}

// Coroutines and queued calls that outlive the page hold the same flag, and read it after a wait
// before they touch a member.
WinterGamePage::~WinterGamePage() { *m_alive = false; }

bool WinterGamePage::ticking() const { return m_tickers->enabled(); }

// While the tickers are off tick() does nothing, so the page catches up in one go when they come
// back on. Turning off needs no work.
void WinterGamePage::followTickers(bool on)
{
    if (on)
        rebuild();
}

// Takes what it needs into locals first, because the page may be closed during either wait. The
// backup is restored before the game loads, so that the load sees what was brought back; the date
// check comes last.
QCoro::Task<> WinterGamePage::load()
{
    const std::shared_ptr<bool> alive = m_alive;
    WinterGame &game = m_deps.game;
    WinterBackup *backup = m_deps.backup;
    const QString account = m_deps.accountId;
    if (backup)
        co_await backup->restore(account);
    if (!*alive)
        co_return;
    // A game that already holds this account keeps its state and isn't read again when the page is
    // opened anew.
    if (game.account() != account || !game.loaded())
        game.load(account);
    // Runs alongside and isn't awaited, so a slow sync doesn't hold up the date check below.
    spawnDetached(game.sync());
    // Captures the backup and the account, not the page, so saves made after the page is closed
    // still refresh the backup. The backup may be null.
    game.onSaved = [backup, account] {
        if (backup)
            backup->refresh(account);
    };
    co_await game.refresh();
}

// Runs each second but works only while the countdown is on screen. Once the opening time is
// reached it asks the game to refresh, again on each tick until the gate leaves locked; the gate's
// change then reaches rebuild().
void WinterGamePage::tick()
{
    if (!m_tickers->enabled() || m_deps.game.gate() != WinterGameGate::locked)
        return;
    // The games' today already in the season counts as reached too: from
    // that instant on the opening is the next year's.
    if (m_deps.game.seasonDay() || m_deps.game.opensAt().toMSecsSinceEpoch() <= m_deps.clock.nowMillis())
        spawnDetached(m_deps.game.refresh());
    // Moves the countdown's figures on by the second that has passed.
    m_locked->refresh();
}

void WinterGamePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing can happen many times, and this check keeps the signal from being connected twice.
    // m_media is a QPointer, so settings that were destroyed read as null and the search is made
    // again.
    if (!m_media) {
        // Built before it joined the window, the page finds the settings
        // of the window once it stands in it.
        if (MediaSettings *media = MediaSettings::nearest(this)) {
            m_media = media;
            connect(media, &MediaSettings::changed, this, &WinterGamePage::followTextScale);
        }
    }
    applyColors();
    followTextScale();
    rebuild();
}

// The strip and the grid take new sizes from the scale; the tiles are then repainted for their
// text.
void WinterGamePage::followTextScale()
{
    m_strip->followTextScale();
    // m_workshop is declared a plain QWidget, so the header needn't know the grid's type. The cast
    // relies on buildHub() having put a WorkshopGridView there.
    static_cast<WorkshopGridView *>(m_workshop)->place();
    for (WinterRewardTile *tile : m_tiles)
        tile->update();
}

void WinterGamePage::applyColors()
{
    // Read once the page stands in its theme: built, it had none yet.
    const VelminaColors &colors = VelminaColors::of(this);
    const QString secondary = QStringLiteral("color: %1;").arg(colors.textSec.name());
    // The notes are found by object name, so a section label under another name would miss its
    // colour.
    for (QLabel *note : findChildren<QLabel *>(QStringLiteral("winter-section-note")))
        note->setStyleSheet(secondary);
    m_footnote->setStyleSheet(secondary + QStringLiteral(" font-size: 12px;"));
    if (auto *icon = findChild<QLabel *>(QStringLiteral("winter-games-offline-icon")))
        icon->setPixmap(VelminaIcons::pixmap(kOfflineGlyph, 48, colors.textSec, 2));
    m_check->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px;"
                                          " padding: 10px 24px; font-weight: 600; }")
                               .arg(colors.accent.name(), colors.onPrimary().name()));
    update();
}

void WinterGamePage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The fill also serves the fade: grab() in rebuild() renders the page with it, so the copy has
    // a ground behind a view that paints none.
    p.fillRect(rect(), VelminaColors::of(this).bgBody);
}

// Creates the hub's widgets once and in reading order, with empty values: counts, records and
// texts come from rebuild(). Taps are handed to the page's coroutines, which run detached.
void WinterGamePage::buildHub()
{
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("winter-games-hub"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent yet; the scroll area takes ownership at the end of this method.
    m_hub = new QWidget;
    m_hub->setObjectName(QStringLiteral("winter-games-hub-content"));
    auto *column = new QVBoxLayout(m_hub);
    column->setContentsMargins(16, 12, 16, 24 + 72);
    column->setSpacing(8);

    // 1. The banner.
    m_banner = new WinterGameBanner(m_hub);
    m_banner->setMinimumHeight(124);
    auto *banner = new QVBoxLayout(m_banner);
    banner->setContentsMargins(20, 20, 20, 20);
    banner->addStretch(1);
    m_bannerFlakes = new FlakeCount(0, 34, QString(), QColor(Qt::white), m_banner);
    banner->addWidget(m_bannerFlakes);
    m_bannerLine = new QLabel(m_banner);
    m_bannerLine->setStyleSheet(QStringLiteral("color: white;"));
    banner->addWidget(m_bannerLine);
    column->addWidget(m_banner);

    // 2, 3. The gifts.
    column->addWidget(section(l10n::tr(QStringLiteral("Подарки")), l10n::tr(QStringLiteral("каждый день")), nullptr, m_hub));
    m_strip = new WinterDayStrip(m_deps.game, m_deps.clock, m_deps.reduceMotion, m_hub);
    m_strip->onTap = [this](int day) { spawnDetached(tapDay(day)); };
    column->addWidget(m_strip);

    // 4, 5. The games.
    column->addWidget(section(l10n::tr(QStringLiteral("Игры")), {}, nullptr, m_hub));
    // The order is a contract: a card's index is what play() opens and what rebuild() uses to set
    // records, so moving a card means changing both.
    const GameCard::Spec cards[] = {
        {l10n::tr(QStringLiteral("Снежная почта")), l10n::tr(QStringLiteral("Ловите подарки санями, берегитесь угольков")),
         std::nullopt, {QStringLiteral("sleigh"), QStringLiteral("ball_gold"), QStringLiteral("bow")}, 0xFF2B5C9E,
         0xFF14294F},
        {l10n::tr(QStringLiteral("Найди пару")), l10n::tr(QStringLiteral("Запомните, где какая игрушка")), std::nullopt,
         {QStringLiteral("mitten"), QStringLiteral("ginger"), QStringLiteral("mitten")}, 0xFF8C4A86, 0xFF40244F},
        {l10n::tr(QStringLiteral("Огоньки")), l10n::tr(QStringLiteral("Повторите, как мигала гирлянда")), std::nullopt,
         {QStringLiteral("lantern"), QStringLiteral("star"), QStringLiteral("candle")}, 0xFF2E8062, 0xFF163F36}};
    for (int i = 0; i < 3; ++i) {
        auto *card = new GameCard(cards[i], m_hub);
        card->setObjectName(QStringLiteral("winter-game-card-%1").arg(i));
        connect(card, &QAbstractButton::clicked, this, [this, i] { play(i); });
        m_cards << card;
        column->addWidget(card);
    }

    // 6, 7. The workshop.
    column->addWidget(section(l10n::tr(QStringLiteral("Мастерская")), QStringLiteral(" "), &m_workshopNote, m_hub));
    auto *grid = new WorkshopGridView(m_hub);
    for (const WinterReward &reward : winterRewards()) {
        auto *tile = new WinterRewardTile(m_deps.game, reward, grid);
        // The reward is captured by value, as the loop's variable is a reference that ends with
        // its turn.
        connect(tile, &QAbstractButton::clicked, this, [this, reward] { spawnDetached(tapReward(reward)); });
        // Kept in two lists: the grid's own, and the page's for refreshing and repainting them.
        grid->tiles << tile;
        m_tiles << tile;
    }
    m_workshop = grid;
    column->addWidget(grid);

    // 8, 9. The quests.
    column->addWidget(section(l10n::tr(QStringLiteral("Задания")), {}, nullptr, m_hub));
    auto *questList = new QWidget;
    auto *quests = new QVBoxLayout(questList);
    quests->setContentsMargins(0, 4, 0, 4);
    quests->setSpacing(0);
    for (const WinterQuest &quest : winterQuests()) {
        auto *row = new WinterQuestRow(m_deps.game, quest, m_deps.clock, [this, quest] { spawnDetached(claim(quest)); },
                                       questList);
        m_quests << row;
        quests->addWidget(row);
    }
    column->addWidget(new VelminaGlassCard(questList, 20, QMargins(0, 0, 0, 0), m_hub));

    // 10. The footnote. Only its first sentence: no copy of the rewards and
    // the tree leaves the app, so none comes back after a reinstall.
    m_footnote = new QLabel(l10n::tr(QStringLiteral("Награды и ёлка хранятся на этом телефоне.")), m_hub);
    m_footnote->setObjectName(QStringLiteral("winter-games-footnote"));
    m_footnote->setWordWrap(true);
    m_footnote->setAlignment(Qt::AlignCenter);
    column->addWidget(m_footnote);
    // Takes up spare height when the window is taller than the hub, so the sections stay together
    // at the top.
    column->addStretch(1);
    m_scroll->setWidget(m_hub);
    m_stack->addWidget(m_scroll);
}

WorkshopGrid WinterGamePage::workshop() const { return workshopGrid(m_workshop->width()); }

// Brings the page in line with the game and may be called at any time: from the game's signal, on
// showing and when tickers return. It chooses the view from the gate, fades if the view changes,
// and fills in the hub only if that is the view shown.
void WinterGamePage::rebuild()
{
    WinterGame &game = m_deps.game;
    const WinterGameGate gate = game.gate();
    m_view = gate == WinterGameGate::checking       ? View::spinner
             : gate == WinterGameGate::locked       ? View::locked
             : gate == WinterGameGate::needsNetwork ? View::offline
                                                    : View::hub;
    QWidget *shown = m_view == View::spinner  ? m_spinner
                     : m_view == View::locked ? static_cast<QWidget *>(m_locked)
                     : m_view == View::offline ? m_offline
                                               : m_scroll;
    // Most calls find the same view already shown, and then neither a copy nor a fade is made.
    if (m_stack->currentWidget() != shown) {
        // What was on screen, with the page's own background under it.
        if (isVisible())
            m_fade->start(grab(m_stack->geometry()), m_stack->geometry());
        // Comes after the grab, which has to catch the old view while it is still the current one.
        m_stack->setCurrentWidget(shown);
    }
    if (m_view == View::locked)
        m_locked->refresh();
    // The hub's widgets keep their old values behind another view; the rebuild that brings the hub
    // back sets them.
    if (m_view != View::hub)
        return;
    m_bannerFlakes->setCount(game.flakes());
    const qint64 left = game.gameFlakesLeft();
    m_bannerLine->setText(left > 0 ? l10n::trFormat(QStringLiteral("Сегодня в играх ещё {0}"), {left})
                                   : l10n::tr(QStringLiteral("Снежинки из игр на сегодня собраны")));
    // Counts over the list of rewards, so both numbers of the note come from the same list and the
    // first can't exceed the second.
    const auto owned = std::count_if(winterRewards().begin(), winterRewards().end(),
                                     [&game](const WinterReward &r) { return game.owns(r.id); });
    m_workshopNote->setText(l10n::trFormat(QStringLiteral("{0} из {1}"), {qint64(owned), qint64(winterRewards().size())}));
    // An id without an entry gives no record at all, which differs from a record of 0.
    const auto best = [&game](const char *id) -> std::optional<qint64> {
        const auto it = game.best().find(QString::fromLatin1(id));
        return it == game.best().end() ? std::nullopt : std::optional<qint64>(it->second);
    };
    // Only the first and third cards get a record here; the pairs card in between is left without
    // one.
    static_cast<GameCard *>(m_cards[0])->setRecord(best("post"));
    static_cast<GameCard *>(m_cards[2])->setRecord(best("lights"));
    for (WinterRewardTile *tile : m_tiles)
        tile->refresh();
    for (WinterQuestRow *row : m_quests)
        row->refresh();
    // Remembers the day the cells were drawn for, so tapDay() judges a tap by what the user saw,
    // even if midnight passed since.
    m_builtToday = game.seasonDay();
    m_strip->refresh();
    // Scrolls just when the season's day differs from the one last scrolled to. Otherwise each
    // refresh, such as after a purchase, would pull the strip away from where the user left it.
    if (const std::optional<int> day = game.seasonDay(); day && day != m_shownDay) {
        m_shownDay = day;
        // After the layout, so the strip knows its width.
        QMetaObject::invokeMethod(
            this,
            [this, alive = std::weak_ptr<bool>(m_alive)] {
                // Day 10 asks for (10 - 2) * 84 = 672, and day 1 for -84, so values below zero
                // reach setOffset(). The call runs later, hence the look at the page's flag and at
                // the day again.
                if (const auto live = alive.lock(); live && *live && m_shownDay)
                    m_strip->setOffset((*m_shownDay - 2) * kWinterDayWidth);
            },
            Qt::QueuedConnection);
    }
}

// An opened gift is answered first, whatever its day. With today at 10, an unopened 9 is told it
// has passed, 10 is opened, and 11 is told when it opens. Without a known today, every unopened
// day gets that last answer.
QCoro::Task<> WinterGamePage::tapDay(int day)
{
    WinterGame &game = m_deps.game;
    if (game.isOpened(day)) {
        snack(l10n::tr(QStringLiteral("Этот подарок уже открыт")));
        co_return;
    }
    const std::optional<int> today = m_builtToday;
    if (today && day <= *today) {
        if (day < *today)
            snack(l10n::tr(QStringLiteral("День прошёл. Загляните в сегодняшний подарок")));
        else
            co_await openDay(day);
        co_return;
    }
    snack(l10n::trFormat(QStringLiteral("Откроется {0}"), {winterDayLabel(day)}));
}

// Asks the network first if today's gift needs it, then lets the game decide. The game records the
// opening before anything is celebrated, so closing the page or the dialog doesn't take the gift
// back.
QCoro::Task<> WinterGamePage::openDay(int day)
{
    const std::shared_ptr<bool> alive = m_alive;
    WinterGame &game = m_deps.game;
    // If the season's day has moved on since the cells were drawn, no refresh is made for the old
    // day and the game's answer below settles it.
    if (game.todayNeedsNetwork() && game.seasonDay() == day) {
        co_await game.refresh();
        // A page closed meanwhile (or gone) shows nothing.
        if (!*alive || !isVisible())
            co_return;
        if (game.todayNeedsNetwork()) {
            snack(l10n::tr(QStringLiteral("Подключитесь к интернету, чтобы открыть подарок дня")));
            co_return;
        }
    }
    // An empty result means that nothing was opened, so there is neither a burst nor a dialog.
    const std::optional<WinterGift> gift = game.openDay(day);
    if (!gift)
        co_return;
    burst(QStringLiteral("🎉"));
    // The task is made in a statement of its own: temporaries of a full
    // expression that also awaits are destroyed twice by this compiler.
    QCoro::Task<> shown =
        celebrate(gift->reward ? gift->reward->title : l10n::tr(QStringLiteral("Снежинки для мастерской")),
                  l10n::tr(QStringLiteral("Подарок дня")), gift->flakes, gift->reward);
    co_await std::move(shown);
}

// The reward is taken by value because the coroutine can outlast the tap that started it. An owned
// reward is answered before the price is looked at, so it isn't reported as too dear.
QCoro::Task<> WinterGamePage::tapReward(WinterReward reward)
{
    WinterGame &game = m_deps.game;
    if (game.owns(reward.id)) {
        snack(winterOwnedRewardNote(reward.kind));
        co_return;
    }
    // The note names the shortfall: at a price of 50 with 30 flakes in hand it says 20.
    if (game.flakes() < reward.price) {
        snack(l10n::trFormat(QStringLiteral("Нужно ещё {0} снежинок"), {reward.price - game.flakes()}));
        co_return;
    }
    if (!game.buy(reward))
        co_return;
    burst(QStringLiteral("🎁"));
    // Passing 0 flakes leaves the count out of the dialog, as a purchase brings none.
    QCoro::Task<> shown = celebrate(reward.title, winterRewardKindLabel(reward.kind), 0, reward);
    co_await std::move(shown);
}

QCoro::Task<> WinterGamePage::claim(WinterQuest quest)
{
    // The game has the last word: if it refuses the claim, nothing is shown.
    if (!m_deps.game.claim(quest))
        co_return;
    QCoro::Task<> shown = celebrate(quest.title, l10n::tr(QStringLiteral("Задание выполнено")), quest.prize, std::nullopt);
    co_await std::move(shown);
}

void WinterGamePage::play(int card)
{
    // Looked up before a game is created, so that without a navigator no page is left without an
    // owner.
    Navigator *navigator = outermostNavigator(this);
    if (!navigator)
        return;
    WinterMinigameDeps deps{.game = m_deps.game,
                            .clock = m_deps.clock,
                            .random = m_deps.random,
                            .reduceMotion = m_deps.reduceMotion,
                            .stills = m_deps.stills,
                            .frames = m_deps.frames,
                            .lifecycle = m_deps.lifecycle};
    // Any index other than 0 and 1 opens the garland game. The casts give the three branches one
    // common type.
    QWidget *page = card == 0   ? static_cast<QWidget *>(new SnowPostGame(deps))
                    : card == 1 ? static_cast<QWidget *>(new ToyPairsGame(deps))
                                : static_cast<QWidget *>(new GarlandMemoryGame(deps));
    spawnDetached(withoutResult(navigator->push(page)));
}

void WinterGamePage::burst(const QString &emoji)
{
    // The callback may be unset, and calling an empty std::function throws, so it is tested first.
    // Unset counts as motion allowed.
    const bool still = m_deps.reduceMotion && m_deps.reduceMotion();
    ReactionBurst::show(this, emoji, std::nullopt, true, m_deps.clock, false, !still);
}

void WinterGamePage::snack(const QString &text)
{
    // A coroutine may get here after its wait, when the page is no longer on screen; its message
    // is then dropped.
    if (!isVisible())
        return;
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(text);
}

namespace {

// The picture of a celebration, growing in with a spring.
class CelebrationPicture : public QWidget {
public:
    // Starts at a fifth of its size and reaches full size in 900 ms; the elastic curve swings past
    // 1 on the way before it settles.
    CelebrationPicture(WinterReward reward, Clock &clock, QWidget *parent)
        : QWidget(parent)
        , m_reward(std::move(reward))
        , m_grow(clock, 0.2, QEasingCurve::OutElastic)
    {
        setFixedSize(96, 96);
        connect(&m_grow, &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
        m_grow.animateTo(1, 900ms);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const double scale = m_grow.value();
        // Moves the centre to the origin, scales, and moves it back, so the picture grows from its
        // middle. At 0.2 the corner 0, 0 lands at 48 - 9.6 = 38.4 on both axes.
        p.translate(48, 48);
        p.scale(scale, scale);
        p.translate(-48, -48);
        paintWinterRewardPicture(p, m_reward, 96, isDark(this));
    }

private:
    WinterReward m_reward;
    ClockTween m_grow;
};

} // namespace

// Builds the dialog shared by gifts, purchases and quests, and finishes when it is closed. The
// arguments are values, since the coroutine is suspended for as long as the dialog stands, and no
// member is used after that wait.
QCoro::Task<> WinterGamePage::celebrate(QString title, QString subtitle, qint64 flakes, std::optional<WinterReward> reward)
{
    // Checked before any widget is made: the content has no parent until the host takes it.
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        co_return;
    const VelminaColors &colors = VelminaColors::of(this);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("winter-celebration"));
    content->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the labels and the button inside don't take on its
    // background and corners.
    content->setStyleSheet(QStringLiteral("#winter-celebration { background: %1; border-radius: 28px; }")
                               .arg(colors.surface.name()));
    content->setMinimumWidth(280);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto *sub = new QLabel(subtitle, content);
    sub->setAlignment(Qt::AlignCenter);
    sub->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(colors.textSec.name()));
    column->addWidget(sub);
    if (reward)
        column->addWidget(new CelebrationPicture(*reward, m_deps.clock, content), 0, Qt::AlignHCenter);
    if (flakes > 0) {
        auto *count = new FlakeCount(flakes, 30, QStringLiteral("+"), std::nullopt, content);
        count->setObjectName(QStringLiteral("winter-celebration-flakes"));
        column->addWidget(count, 0, Qt::AlignHCenter);
    }
    auto *heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("winter-celebration-title"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    heading->setFont(pageFont(22, QFont::Bold));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textMain.name()));
    column->addWidget(heading);
    auto *done = new QPushButton(l10n::tr(QStringLiteral("Здорово")), content);
    done->setObjectName(QStringLiteral("winter-celebration-done"));
    done->setCursor(Qt::PointingHandCursor);
    done->setMinimumHeight(44);
    done->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px;"
                                       " font-weight: 600; font-size: 15px; }")
                            .arg(colors.accent.name(), colors.onPrimary().name()));
    // The layer is looked up at the press, because the content isn't in one yet when this is
    // connected.
    QObject::connect(done, &QPushButton::clicked, content, [content] {
        if (OverlayLayer *layer = OverlayLayer::enclosing(content))
            layer->close();
    });
    column->addWidget(done);
    // A tap beside the dialog closes it just like the button. The result is ignored, so both ways
    // end the same.
    const DialogOptions options{.barrierDismissible = true};
    QCoro::Task<std::optional<QVariant>> shown = host->showDialog(content, options);
    co_await std::move(shown);
}

} // namespace velmina
