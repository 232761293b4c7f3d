// The information page's statistics card: the chat's message counts with
// a bar for each of its recent days, loaded when the card is shown.

#include "ui/chat_info/chat_info_screen.h"

#include "l10n/tr.h"
#include "state/chat_actions/chat_actions.h"
#include "theme/media_settings.h"
#include "ui/chat_info/chat_info_rules.h"
#include "ui/chat_info/chat_info_sections.h"
#include "ui/widgets/velmina_states.h"

namespace velmina {

using namespace chat_info_sections;

namespace {

// One day's bar: the track, filled in the accent to the day's share of the
// busiest day. A day without messages draws the track alone.
class StatsDayBarView : public QWidget {
public:
    // The fill is meant as a share from 0 to 1. Nothing clamps it here, but painting is clipped to
    // the track, so a larger value still draws no further than a full bar.
    explicit StatsDayBarView(double fill)
        : m_fill(fill)
    {
        setObjectName(QStringLiteral("stats-day-bar"));
        // The share is also kept as a dynamic property, readable through QObject without knowing
        // this class. It agrees with m_fill because neither is changed after construction.
        setProperty("fill", fill);
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Colours are looked up at each paint rather than stored, so a repaint is enough to pick
        // up a changed theme.
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 4, 4);
        QColor trackColor = c.textSec;
        trackColor.setAlphaF(0.14);
        painter.fillPath(track, trackColor);
        if (m_fill > 0) {
            // The fill is a plain rectangle, and the clip gives it the track's round ends. At a
            // width of 200 and a fill of 0.25 it covers 50 pixels, round on the left and straight
            // on the right.
            painter.setClipPath(track);
            QColor fillColor = c.accent;
            fillColor.setAlphaF(0.88);
            painter.fillRect(QRectF(0, 0, width() * m_fill, height()), fillColor);
        }
    }

private:
    double m_fill;
};

} // namespace

// Builds the card from m_statsLoading and m_stats as they stand and starts no load itself. It has
// three outcomes: the loading text, the text for having no figures, or the figures with their day
// bars. The card is returned without a parent, so the caller must place it in a layout or
// otherwise own it.
QWidget *ChatInfoScreen::buildStatsCard()
{
    auto *card = new SectionCard;
    card->setObjectName(QStringLiteral("chat-info-stats"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(8);
    headRow->addWidget(iconLabel({0xE801, IconFamily::materialRounded}, 22, accentOf));
    headRow->addWidget(styledLabel(l10n::tr(QStringLiteral("Статистика")), [](const QWidget *w) {
        return sized(w, 16, 700, VelminaColors::of(w).textMain);
    }, false), 1);
    // The spinner takes the button's place, so the card offers no second load while one is
    // running.
    if (m_statsLoading) {
        auto *ring = new VelminaSpinner(20, 2);
        ring->setObjectName(QStringLiteral("stats-busy"));
        headRow->addWidget(ring);
    } else {
        auto *refresh = new QToolButton;
        refresh->setObjectName(QStringLiteral("stats-refresh"));
        refresh->setText(l10n::tr(QStringLiteral("Обновить")));
        refresh->setCursor(Qt::PointingHandCursor);
        refresh->setAutoRaise(true);
        whenThemed(refresh, [](QWidget *w) {
            QPalette palette = w->palette();
            palette.setColor(QPalette::ButtonText, VelminaColors::of(w).accent);
            w->setPalette(palette);
            QFont font = w->font();
            // Qt rejects a pixel size of zero or less, so the scaled size is held to at least 1. A
            // text scale of 1.3 gives 18.2, rounded to 18.
            font.setPixelSize(std::max(1, qRound(14 * textScaleOf(w))));
            font.setWeight(QFont::DemiBold);
            w->setFont(font);
        });
        // A click handler cannot await, so the task is detached. Passing this as the context drops
        // the connection when the screen is destroyed.
        connect(refresh, &QToolButton::clicked, this, [this] { spawnDetached(loadStats()); });
        headRow->addWidget(refresh);
    }
    column->addWidget(head);
    column->addSpacing(12);
    // Loading is tested before m_stats. On a first load this keeps the failure text away, and on a
    // refresh it hides the earlier figures, which stay in m_stats until the new answer replaces
    // them.
    if (m_statsLoading) {
        QLabel *busy = styledLabel(l10n::tr(QStringLiteral("Загрузка…")), [](const QWidget *w) {
            return sized(w, 14, 400, VelminaColors::of(w).textSec);
        });
        busy->setObjectName(QStringLiteral("stats-loading"));
        busy->setAlignment(Qt::AlignCenter);
        busy->setContentsMargins(0, 8, 0, 8);
        column->addWidget(busy);
        return card;
    }
    if (!m_stats) {
        QLabel *none = styledLabel(l10n::tr(QStringLiteral("Не удалось загрузить статистику.")), [](const QWidget *w) {
            return sized(w, 13, 400, VelminaColors::of(w).textSec);
        });
        none->setObjectName(QStringLiteral("stats-none"));
        column->addWidget(none);
        return card;
    }
    const Json &stats = *m_stats;
    // The pointer stays null when the answer is no object or has no such key. The key is checked
    // first because indexing a const value needs it to exist. The pointer looks into m_stats, so
    // it must not be kept beyond this call.
    const Json *days = stats.is_object() && stats.contains("msgsByDay") ? &stats["msgsByDay"] : nullptr;
    // The seven-day message count is summed from the day entries, while the other three are read
    // from the answer by key. days may be null here, so statsDaySum has to accept that, as does
    // statsDayBars below.
    const std::pair<QString, QString> figures[] = {
        {l10n::tr(QStringLiteral("Участников")), statsFigureText(stats, "totalMembers")},
        {l10n::tr(QStringLiteral("Сообщений всего")), statsFigureText(stats, "totalMessages")},
        {l10n::tr(QStringLiteral("Сообщений за 7 дней")), statsDaySum(days)},
        {l10n::tr(QStringLiteral("Писали за 7 дней")), statsFigureText(stats, "activeMembers7d")},
    };
    int index = 0;
    for (const auto &[label, value] : figures) {
        if (index > 0)
            column->addSpacing(8);
        auto *line = new QWidget;
        // The index is raised while the name is made: the first row becomes stats-row-0 and leaves
        // 1 behind, so each later row gets the gap above it and the first does not.
        line->setObjectName(QStringLiteral("stats-row-%1").arg(index++));
        auto *lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        lineRow->addWidget(styledLabel(label, [](const QWidget *w) { return sized(w, 14, 400, VelminaColors::of(w).textSec); }), 1);
        QLabel *shown = styledLabel(value, [](const QWidget *w) { return sized(w, 14, 700, VelminaColors::of(w).textMain); }, false);
        shown->setObjectName(QStringLiteral("stats-value"));
        lineRow->addWidget(shown);
        column->addWidget(line);
    }
    const std::vector<StatsDayBar> bars = statsDayBars(days);
    // Without a non-empty array the caption and the bars are left out together, and the four
    // figures above still show.
    if (days && days->is_array() && !days->empty()) {
        column->addSpacing(8);
        QLabel *caption = styledLabel(l10n::tr(QStringLiteral("По дням")), [](const QWidget *w) {
            return sized(w, 12, 600, VelminaColors::of(w).textSec);
        });
        caption->setObjectName(QStringLiteral("stats-by-day"));
        column->addWidget(caption);
        column->addSpacing(8);
        for (const StatsDayBar &bar : bars) {
            auto *line = new QWidget;
            line->setObjectName(QStringLiteral("stats-day"));
            auto *lineRow = new QHBoxLayout(line);
            lineRow->setContentsMargins(0, 0, 0, 6);
            lineRow->setSpacing(0);
            QLabel *label = styledLabel(bar.label, [](const QWidget *w) { return sized(w, 11, 400, VelminaColors::of(w).textSec); }, false);
            // A fixed label width makes the bars start at the same place on each line. The bar
            // then stretches over what the label, the gap and the count leave free.
            label->setFixedWidth(88);
            lineRow->addWidget(label);
            lineRow->addWidget(new StatsDayBarView(bar.fill), 1);
            lineRow->addSpacing(8);
            QLabel *count = styledLabel(QString::number(bar.count), [](const QWidget *w) {
                return sized(w, 11, 600, VelminaColors::of(w).textMain);
            }, false);
            count->setObjectName(QStringLiteral("stats-day-count"));
            lineRow->addWidget(count);
            column->addWidget(line);
        }
    }
    return card;
}

// Shows the loading state, waits for the answer, then stores it and draws again. The page may be
// closed during the wait, so what is needed to find that out is gathered before it.
QCoro::Task<> ChatInfoScreen::loadStats()
{
    // The shared flag is copied because it must outlive the screen: the guard's condition reads it
    // through the copy and never through this.
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    const WaitGuard noted = WaitGuard(state).whileWanted([alive] { return *alive; });
    // buildStatsCard reads this flag, so it has to be set before the rebuild, or the card would be
    // drawn in its old state.
    m_statsLoading = true;
    rebuild();
    auto loading = state.chatActions().loadChatStats(m_chatId);
    Json answer = co_await std::move(loading);
    // Another account's figures never reach this page.
    if (!noted.holds())
        co_return;
    // Both members are settled before the rebuild. Were the flag cleared after it, the card would
    // be drawn as still loading although the figures had arrived.
    m_stats = std::move(answer);
    m_statsLoading = false;
    rebuild();
}

} // namespace velmina
