/*
 * Decides whether a hint card may show, and animates its height when the answer changes. A hint is
 * inert until start() hands it a notifier: that arms a time limit and launches the read()
 * coroutine, whose answer reaches setHidden(), the one place that picks a target height. From
 * there a ticker on the notifier's clock calls stepResize() until the height arrives. Dismissal
 * runs the other way: a tap or the close button calls markSeen(), and the notifier's signal brings
 * each started hint back to setHidden().
 */
#include "ui/chats/search_moved_hint.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "theme/attached.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "ui/chats/chats_icons.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QToolButton>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr int kHintSide = 12;
// This gap is part of the widget's height but not of the card, so an open hint is 62 + 8 = 70 px
// high.
constexpr int kHintBelow = 8;
constexpr int kHintHeight = 62;
constexpr Duration kHintResizeFrame = std::chrono::milliseconds(16);

// Fast at first, slow at the end: t = 0.5 already gives 1 - 0.5^5, about 0.97. It returns exactly
// 0 at t = 0 and 1 at t = 1, so a resize ends on its target.
double easeOutQuint(double t)
{
    return 1 - std::pow(1 - t, 5);
}

} // namespace

SearchMovedHintNotifier::SearchMovedHintNotifier(Preferences *preferences, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("search-moved-hint-notifier"));
    m_read = [this]() -> QCoro::Task<std::optional<bool>> {
        if (!m_preferences)
            co_return std::nullopt;
        if (!m_preferences->isLoaded())
            m_preferences->load();
        // Checked again because load() may have failed. That gives no answer, which keeps the hint
        // hidden, while a missing key below means "not seen".
        if (!m_preferences->isLoaded())
            co_return std::nullopt;
        co_return m_preferences->getBool(QString::fromLatin1(kSeenKey)).value_or(false);
    };
}

SearchMovedHintNotifier *SearchMovedHintNotifier::of(const QWidget *widget)
{
    return nearestAttached<SearchMovedHintNotifier>(widget);
}

void SearchMovedHintNotifier::markSeen()
{
    if (m_preferences)
        (void)m_preferences->setBool(QString::fromLatin1(kSeenKey), true);
    // The signal goes out on the first call only, though the flag is written on each call.
    if (std::exchange(m_seen, true))
        return;
    Q_EMIT seenChanged();
}

SearchMovedHint::SearchMovedHint(std::function<void()> onOpenSearch, QWidget *parent)
    : QWidget(parent)
    , m_onOpenSearch(std::move(onOpenSearch))
{
    setObjectName(QStringLiteral("SearchMovedHint"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::tr(QStringLiteral("Поиск переехал в лупу ↑")));
    m_close = makeThemedIconButton(VelminaIcons::close(), 18, l10n::tr(QStringLiteral("Скрыть подсказку")), 36, this);
    m_close->setObjectName(QStringLiteral("search-moved-hint-close"));
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_notifier)
            m_notifier->markSeen();
    });
    // There is no notifier yet, so this sets the height to 0 without animation. The flag is then
    // cleared to "undecided", which shown() also reports as not shown.
    setHidden(true);
    m_hidden.reset();
}

SearchMovedHint::~SearchMovedHint()
{
    *m_alive = false;
}

void SearchMovedHint::start(SearchMovedHintNotifier *notifier)
{
    // A second call, or a null notifier, changes nothing, so there is one read and one connection
    // per hint.
    if (m_notifier || !notifier)
        return;
    m_notifier = notifier;
    connect(notifier, &SearchMovedHintNotifier::seenChanged, this, [this] {
        if (m_notifier && m_notifier->seen())
            setHidden(true);
    });
    // Only a read that beats this shows the hint.
    m_timer = notifier->clock().singleShot(kReadLimit, [this] { m_timedOut = true; });
    spawnDetached(read());
}

QCoro::Task<> SearchMovedHint::read()
{
    // Held in the coroutine's own frame, because the hint may be destroyed during the wait. After
    // the wait it must be tested before any member is touched.
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<bool> stored;
    try {
        stored = co_await m_notifier->readStored();
    } catch (...) {
        // A read that throws counts as no answer.
        stored.reset();
    }
    if (alive.expired() || !m_notifier)
        co_return;
    m_timer.reset();
    if (!stored) {
        setHidden(true);
        co_return;
    }
    // The hint may have been dismissed elsewhere while the read was under way, so a stored "not
    // seen" can be out of date by now.
    const bool seen = *stored || m_notifier->seen();
    setHidden(seen || m_timedOut);
}

void SearchMovedHint::setHidden(bool hidden)
{
    m_hidden = hidden;
    m_close->setVisible(!hidden);
    // Hidden, it is a box of no height.
    m_targetHeight = hidden ? 0 : kHintHeight + kHintBelow;
    resizeTowardsTarget();
    update();
}

void SearchMovedHint::resizeTowardsTarget()
{
    // Before the hint has a clock (and with reduced motion) the height is
    // set at once; otherwise it eases there from where it stands now.
    const bool animated = m_notifier && reducedMotionDuration(this, kResize) > Duration::zero();
    // Covers construction too, when there is no notifier to give a clock. Dropping the ticker
    // stops a resize that is no longer needed.
    if (!animated || height() == m_targetHeight) {
        m_resizeTicker.reset();
        setFixedHeight(m_targetHeight);
        return;
    }
    // Starting from the present height lets a change of direction halfway continue without a jump.
    // A running ticker is kept; only its start point and start time move.
    m_fromHeight = height();
    m_resizeStart = m_notifier->clock().monotonic();
    if (!m_resizeTicker)
        m_resizeTicker = m_notifier->clock().repeating(kHintResizeFrame, [this] { stepResize(); });
}

void SearchMovedHint::stepResize()
{
    if (!m_notifier) {
        m_resizeTicker.reset();
        setFixedHeight(m_targetHeight);
        return;
    }
    // Progress comes from elapsed time, not from counting ticks, so late ticks do not stretch the
    // resize. Opening from 0 to 70, 110 ms of 220 gives t = 0.5 and a height of 68.
    const double t = std::clamp(double((m_notifier->clock().monotonic() - m_resizeStart).count()) /
                                    double(kResize.count()),
                                0.0, 1.0);
    // Anchored at the top: the card keeps its place and the bottom moves.
    setFixedHeight(int(std::lround(m_fromHeight + (m_targetHeight - m_fromHeight) * easeOutQuint(t))));
    if (t >= 1)
        m_resizeTicker.reset();
}

QSize SearchMovedHint::sizeHint() const
{
    return {320, height()};
}

QRect SearchMovedHint::cardRect() const
{
    return {kHintSide, 0, width() - 2 * kHintSide, kHintHeight};
}

void SearchMovedHint::paintEvent(QPaintEvent *)
{
    // A closing hint is still drawn while its height eases to nothing.
    if (height() == 0)
        return;
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect();
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(colors.accent, 0.10));
    p.drawRoundedRect(QRectF(card), 16, 16);
    VelminaIcons::paint(p, QRectF(card.left() + 14, card.center().y() - 10, 20, 20), chatsIcons::search(), colors.accent);
    // The button is a child widget placed from the card on each paint, and the text's right edge
    // is then taken from it, so this must come before the text is laid out.
    m_close->move(card.right() - 2 - m_close->width(), card.center().y() - m_close->height() / 2);
    const int left = card.left() + 14 + 20 + 12;
    const int right = m_close->x() - 4;
    QFont title = font();
    title.setPixelSize(15);
    title.setWeight(QFont::DemiBold);
    QFont line = font();
    line.setPixelSize(13);
    p.setFont(title);
    p.setPen(colors.textMain);
    const QRect titleRect(left, card.top() + 10, right - left, 22);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(l10n::tr(QStringLiteral("Поиск переехал в лупу ↑")), Qt::ElideRight,
                                              titleRect.width()));
    p.setFont(line);
    p.setPen(colors.textSec);
    const QRect lineRect(left, titleRect.bottom() + 3, right - left, 18);
    p.drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(line).elidedText(l10n::tr(QStringLiteral("Чаты, люди и каналы — в одном поиске")),
                                             Qt::ElideRight, lineRect.width()));
}

void SearchMovedHint::mouseReleaseEvent(QMouseEvent *event)
{
    // A closing hint is still painted but no longer shown(), so it takes no taps. The gap below
    // the card takes none either.
    if (!shown() || event->button() != Qt::LeftButton || !cardRect().contains(event->position().toPoint()))
        return;
    if (m_notifier)
        m_notifier->markSeen();
    if (m_onOpenSearch)
        m_onOpenSearch();
}

} // namespace velmina
