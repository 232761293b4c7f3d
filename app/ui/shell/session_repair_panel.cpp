/*
 * Shows the state of a session repair as a panel laid over the top of its parent. State, group
 * call and broadcast signals lead to sync(), which reads the session, picks the pill or the card,
 * and then shows or hides the whole overlay. The hidden flag of m_failed is the shared record of
 * that pick: place() takes the width from it, paintEvent() the background and failedShown() its
 * answer. The buttons change nothing here themselves; they call the session, and the panel follows
 * at a later sync().
 */
#include "ui/shell/session_repair_panel.h"

#include "l10n/tr.h"
#include "services/call_services.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "state/session/session_state.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

constexpr int kRunningWidth = 420;
constexpr int kFailedWidth = 560;

// The lambda captures size, weight and the colour choice by copy, so it can outlive this call. The
// colour itself is looked up from the widget handed in.
QLabel *repairLabel(const QString &text, double size, int weight, bool secondary)
{
    QLabel *label = plainLabel(text);
    applyTextStyle(label, [=](const QWidget *w) {
        TextStyle style;
        style.size = size;
        style.weight = weight;
        style.lineHeight = 1.3;
        style.color = secondary ? VelminaColors::of(w).textSec : VelminaColors::of(w).textMain;
        return style;
    });
    return label;
}

} // namespace

SessionRepairOverlay::SessionRepairOverlay(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("session_repair_banner"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_running = new CompactActivityNotice(l10n::tr(QStringLiteral("Синхронизация…")));
    stack->addWidget(m_running, 0, Qt::AlignHCenter);

    m_failed = new QWidget;
    auto *card = new QVBoxLayout(m_failed);
    card->setContentsMargins(12, 12, 12, 12);
    card->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(themedIconLabel(VelminaIcons::drawer(), 22, [](const QWidget *w) { return VelminaColors::of(w).accent; }),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(repairLabel(l10n::tr(QStringLiteral("Нужна ещё одна попытка")), 14, 600, false));
    m_message = repairLabel(QString(), 12, 400, true);
    m_message->setWordWrap(true);
    // A long stage text wraps, but the label stops at 34 pixels, so it cannot push the buttons far
    // down.
    m_message->setMaximumHeight(34);
    texts->addWidget(m_message);
    top->addLayout(texts, 1);
    card->addLayout(top);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *hide = new QToolButton;
    hide->setText(l10n::tr(QStringLiteral("Скрыть")));
    hide->setAutoRaise(true);
    hide->setCursor(Qt::PointingHandCursor);
    connect(hide, &QToolButton::clicked, this, [this] { m_state.session().dismissSessionRepair(); });
    m_hide = hide;
    buttons->addWidget(m_hide);
    // The click callback cannot await the repair's task, so the task is handed to spawnDetached().
    m_retry = new VelminaFilledButton(l10n::tr(QStringLiteral("Повторить")),
                                      [this] { spawnDetached(m_state.session().startSessionRepair()); });
    buttons->addWidget(m_retry);
    card->addLayout(buttons);
    stack->addWidget(m_failed);

    // The overlay sits in no layout of its parent, so it has to watch the parent's resizes to stay
    // centred.
    if (parent)
        parent->installEventFilter(this);
    connect(&m_state, &AppState::changed, this, [this] { sync(); });
    connect(&m_state.groupCalls(), &GroupCallService::changed, this, [this] { sync(); });
    connect(&m_state.channelBroadcasts(), &ChannelBroadcastService::changed, this, [this] { sync(); });
    // Must stay last: sync() uses the pill, the card and the message label built above.
    sync();
}

bool SessionRepairOverlay::failedShown() const
{
    // The card keeps its own flag while the overlay is hidden, so both have to be checked.
    return panelShown() && !m_failed->isHidden();
}

void SessionRepairOverlay::sync()
{
    const SessionState &session = m_state.session();
    // A call holds the window: the panel waits, unchanged, until it ends.
    const bool inCall = m_state.calls().callPhase() != CallPhase::idle || m_state.groupCalls().isConnected() ||
                        m_state.channelBroadcasts().joined();
    const bool wanted = session.sessionRepairVisible() && !inCall;
    const bool failed = session.sessionRepairFailed();
    // Pill and card are exact opposites, and both are updated even while the overlay is hidden, so
    // it reappears with the latest stage.
    m_running->setVisible(!failed);
    m_running->setAccessibleName(session.sessionRepairStage());
    m_failed->setVisible(failed);
    m_message->setText(session.sessionRepairStage());
    setVisible(wanted);
    if (wanted) {
        // Comes after the visibility changes, because place() measures whichever of the two parts
        // is not hidden.
        place();
        raise();
    }
}

void SessionRepairOverlay::place()
{
    const QWidget *window = parentWidget();
    if (!window)
        return;
    // Leaves at least 12 pixels at each side: a window 1000 wide puts the pill's overlay at x 290
    // with width 420, one 400 wide at x 12 with width 376.
    const int limit = m_failed->isHidden() ? kRunningWidth : kFailedWidth;
    const int width = std::min(limit, window->width() - 24);
    // heightForWidth() gives -1 when nothing in the layout depends on the width; the size hint
    // serves then.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, 12, width, height);
}

bool SessionRepairOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    // Returning false lets the parent handle its own resize as usual.
    return false;
}

void SessionRepairOverlay::paintEvent(QPaintEvent *)
{
    if (m_failed->isHidden())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VelminaColors::of(this).surface);
    p.drawRoundedRect(QRectF(m_failed->geometry()), 20, 20);
}

} // namespace velmina
