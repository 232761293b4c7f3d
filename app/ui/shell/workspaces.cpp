#include "ui/shell/workspaces.h"

#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/page_background.h"
#include "utils/async.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace velmina {

namespace {

QCoro::Task<> pushFirst(Navigator *navigator, QWidget *page, QString route)
{
    auto pushing = navigator->push(page, route);
    co_await std::move(pushing);
}


// Holds its one child at its full size.
class FillHost : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        for (QObject *child : children())
            if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
                w->setGeometry(rect());
    }
    // A child that arrives while the host keeps its size (the next chat put
    // into the detail pane) gets no resize: it is filled as it comes.
    void childEvent(QChildEvent *event) override
    {
        QWidget::childEvent(event);
        if (event->added())
            if (auto *w = qobject_cast<QWidget *>(event->child()); w && !w->isWindow())
                w->setGeometry(rect());
    }
};

} // namespace

// ---- AdaptiveMasterDetail -------------------------------------------------------

AdaptiveMasterDetail::AdaptiveMasterDetail(QWidget *master, QWidget *emptyDetail, QWidget *parent)
    : QWidget(parent)
{
    m_masterPane = new RetainedPane(master, this);
    m_masterPane->setObjectName(QStringLiteral("adaptive-master-pane"));
    m_masterScope = new PaneVisibilityScope(m_masterPane, true);
    m_detailPane = new FillHost(this);
    m_detailPane->setObjectName(QStringLiteral("adaptive-detail-pane"));
    m_detailPane->hide();
    m_emptyPane = new FillHost(this);
    m_emptyPane->setObjectName(QStringLiteral("adaptive-empty-detail-pane"));
    if (emptyDetail)
        emptyDetail->setParent(m_emptyPane);
    m_emptyPane->hide();
}

void AdaptiveMasterDetail::configure(bool split, double masterWidth, QWidget *detail, std::optional<bool> hideMaster)
{
    m_split = split;
    m_masterWidth = masterWidth;
    if (detail != m_detail) {
        if (m_detail && m_detail->parentWidget() == m_detailPane)
            m_detail->hide();
        m_detail = detail;
        if (detail) {
            detail->setParent(m_detailPane);
            detail->show();
        }
    }
    const bool hidden = hideMaster.value_or(detail != nullptr && !split);
    // A hidden list takes no input and is not read out; its state stays.
    m_masterPane->setOffstage(hidden);
    relayout();
    syncVisibility();
    update();
}

void AdaptiveMasterDetail::setDetailOffset(double share)
{
    if (share == m_offset)
        return;
    m_offset = share;
    relayout();
}

void AdaptiveMasterDetail::relayout()
{
    const int w = width();
    const int h = height();
    const int master = m_split ? std::clamp(qRound(m_masterWidth), 0, w) : w;
    // Split: the divider is the list's last column, painted by this view.
    m_masterPane->setGeometry(0, 0, m_split ? std::max(0, master - 1) : master, h);
    const int left = m_split ? master : 0;
    const int shift = m_split ? 0 : qRound(m_offset * w);
    if (m_detail) {
        m_detailPane->setGeometry(left + shift, 0, std::max(0, w - left), h);
        m_detailPane->show();
        m_detailPane->raise();
    } else {
        m_detailPane->hide();
    }
    const bool empty = !m_detail && m_split;
    m_emptyPane->setVisible(empty);
    if (empty)
        m_emptyPane->setGeometry(left, 0, std::max(0, w - left), h);
}

void AdaptiveMasterDetail::syncVisibility()
{
    const bool enclosing = PaneVisibilityScope::visibleOf(parentWidget());
    m_masterScope->setVisible(enclosing && !m_masterPane->isOffstage());
}

void AdaptiveMasterDetail::resizeEvent(QResizeEvent *)
{
    relayout();
}

void AdaptiveMasterDetail::showEvent(QShowEvent *)
{
    syncVisibility();
}

void AdaptiveMasterDetail::hideEvent(QHideEvent *)
{
    syncVisibility();
}

void AdaptiveMasterDetail::paintEvent(QPaintEvent *)
{
    if (!m_split)
        return;
    const int master = std::clamp(qRound(m_masterWidth), 0, width());
    if (master <= 0)
        return;
    QPainter painter(this);
    painter.fillRect(QRect(master - 1, 0, 1, height()), themeOf(this).components.divider.color);
}

// ---- LargeChatsWorkspace --------------------------------------------------------

LargeChatsWorkspace::LargeChatsWorkspace(Params params, AdaptiveLayoutDecision decision, QWidget *parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_decision(decision)
{
    QWidget *master = m_params.masterBuilder([this](const ChatSelection &selection) { select(selection); });
    m_panes = new AdaptiveMasterDetail(master, m_params.emptyDetail, this);
    m_entrance = new QVariantAnimation(this);
    m_entrance->setEasingCurve(QEasingCurve::Linear);
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_t = value.toDouble();
        m_panes->setDetailOffset(slideShare());
    });
    connect(m_entrance, &QVariantAnimation::finished, this, [this] { onEntranceEnded(); });
    if (ChatOpenRequests *requests = m_params.requests) {
        requests->addRequestHandler();
        connect(requests, &ChatOpenRequests::pendingChanged, this, [this] { onOpenRequest(); });
        connect(requests, &ChatOpenRequests::revealChatListChanged, this, [this] { clearSelection(); });
        // A request placed before this workspace existed.
        QTimer::singleShot(0, this, [this] { onOpenRequest(); });
    }
    applyLayout();
}

LargeChatsWorkspace::~LargeChatsWorkspace()
{
    if (m_params.requests)
        m_params.requests->removeRequestHandler();
    m_entrance->stop();
}

bool LargeChatsWorkspace::animatesCover() const
{
    return !m_decision.split && reducedMotionDuration(this, kEntrance) > Duration::zero();
}

bool LargeChatsWorkspace::entranceCompleted() const
{
    return m_t >= 1 && m_entrance->state() != QAbstractAnimation::Running;
}

double LargeChatsWorkspace::slideShare() const
{
    // Ease-out quint in, the flipped curve out.
    static const QEasingCurve quint(QEasingCurve::OutQuint);
    const bool reversing = m_entrance->state() == QAbstractAnimation::Running && m_target < m_t;
    const double shown = reversing ? 1 - quint.valueForProgress(1 - m_t) : quint.valueForProgress(m_t);
    return 1 - shown;
}

void LargeChatsWorkspace::resizeEvent(QResizeEvent *)
{
    m_panes->setGeometry(rect());
}

void LargeChatsWorkspace::setDecision(const AdaptiveLayoutDecision &decision)
{
    if (decision == m_decision)
        return;
    m_decision = decision;
    if (m_selection && !animatesCover() && !m_closing) {
        // A chat that was sliding in stands in place in the new layout.
        m_entrance->stop();
        m_t = 1;
    }
    applyLayout();
}

void LargeChatsWorkspace::onOpenRequest()
{
    ChatOpenRequests *requests = m_params.requests;
    if (!requests || !requests->pending())
        return;
    // Taken before it is applied: another listener finds nothing pending.
    const ChatSelection pending = *requests->takePending();
    if (showsChat(pending.chatId)) {
        // The chat is shown already; its message id is not applied.
        spawnDetached(withoutResult(showChatPage()));
        return;
    }
    select(pending);
}

bool LargeChatsWorkspace::showsChat(const QString &chatId) const
{
    return !m_closing && m_selection && m_selection->chatId == chatId;
}

QCoro::Task<bool> LargeChatsWorkspace::showChatPage()
{
    // Pages opened from the chat inside its pane (the chat a forward went
    // to, a profile) go: the chat itself, or another one, is what was asked
    // for. They are asked first, as the way back asks them; one that says no
    // stays, and so does the chat under it.
    QPointer<Navigator> pane = m_hostNavigator;
    if (!pane)
        co_return true;
    auto popping = pane->maybePopToFirst();
    co_return co_await std::move(popping);
}

void LargeChatsWorkspace::select(const ChatSelection &selection)
{
    m_picks.pick(selection);
}

void LargeChatsWorkspace::applySelection(const ChatSelection &selection)
{
    if (showsChat(selection.chatId) && m_selection->title == selection.title)
        return;
    const bool wasClosing = m_closing;
    const bool hadSelection = m_selection.has_value();
    m_closing = false;
    const bool newChat = !m_selection || m_selection->chatId != selection.chatId;
    m_selection = selection;
    if (newChat) {
        dropDetail();
        ++m_detailKey;
        m_controller = new DetailPaneController(this);
        auto *host = new FillHost;
        m_host = host;
        new DetailPaneScope(host, m_controller);
        m_hostNavigator = new Navigator(host);
        QPointer<LargeChatsWorkspace> self(this);
        m_detail = m_params.detailBuilder(selection, !m_decision.split, [self] {
            if (self)
                self->clearSelection();
        });
        spawnDetached(pushFirst(m_hostNavigator, m_detail, QStringLiteral("/chat")));
    } else if (auto *follower = dynamic_cast<WorkspaceDetail *>(m_detail.data())) {
        follower->updateSelection(selection, !m_decision.split);
    }
    if (animatesCover()) {
        m_controller->setEntrance(m_entrance);
        if (!hadSelection) {
            m_entrance->stop();
            m_t = 0;
            runEntrance(1);
        } else if (wasClosing) {
            runEntrance(1); // turns around where it stands
        } else {
            m_entrance->stop();
            m_t = 1; // another chat was settled: this one takes its place
        }
    } else {
        m_controller->setEntrance(nullptr);
        m_entrance->stop();
        m_t = 1;
    }
    applyLayout();
    if (m_params.onDetailChanged)
        m_params.onDetailChanged(true);
}

void LargeChatsWorkspace::clearSelection()
{
    if (!m_selection || m_closing)
        return;
    if (animatesCover() && entranceCompleted()) {
        m_closing = true;
        runEntrance(0);
        applyLayout(); // the list shows again as the chat starts to leave
        return;
    }
    finishClose();
}

bool LargeChatsWorkspace::popDetail()
{
    if (!m_selection)
        return false;
    if (m_hostNavigator && m_hostNavigator->depth() > 1) {
        m_hostNavigator->pop();
        return true;
    }
    if (m_closing)
        return true;
    if (m_controller && m_controller->handleBack())
        return true;
    clearSelection();
    return true;
}

void LargeChatsWorkspace::runEntrance(double target)
{
    m_target = target;
    const Duration full = target > m_t ? kEntrance : kExit;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(full).count();
    m_entrance->stop();
    {
        // Setting the values reports the old run's value at its old time.
        const QSignalBlocker quiet(m_entrance);
        m_entrance->setStartValue(m_t);
        m_entrance->setEndValue(target);
        m_entrance->setDuration(std::max<int>(1, static_cast<int>(std::lround(ms * std::abs(target - m_t)))));
        m_entrance->setCurrentTime(0);
    }
    if (target == m_t) {
        onEntranceEnded();
        return;
    }
    m_entrance->start();
}

void LargeChatsWorkspace::onEntranceEnded()
{
    m_t = m_target;
    if (m_target <= 0 && m_closing) {
        finishClose();
        return;
    }
    applyLayout(); // the list hides once the chat covers it
}

void LargeChatsWorkspace::finishClose()
{
    m_entrance->stop();
    m_t = 0;
    m_closing = false;
    m_selection.reset();
    dropDetail();
    applyLayout();
    if (m_params.onDetailChanged)
        m_params.onDetailChanged(false);
}

void LargeChatsWorkspace::dropDetail()
{
    if (m_host) {
        m_host->hide();
        m_host->deleteLater();
    }
    if (m_controller)
        m_controller->deleteLater();
    m_host = nullptr;
    m_hostNavigator = nullptr;
    m_detail = nullptr;
    m_controller = nullptr;
}

void LargeChatsWorkspace::applyLayout()
{
    if (m_host && m_selection) {
        const QString prefix = m_decision.split ? QStringLiteral("chat-detail-split-") : QStringLiteral("chat-detail-");
        m_host->setObjectName(prefix + m_selection->chatId);
        m_host->setAttribute(Qt::WA_TransparentForMouseEvents, m_closing);
        if (auto *follower = dynamic_cast<WorkspaceDetail *>(m_detail.data()))
            follower->updateSelection(*m_selection, !m_decision.split);
    }
    const bool hideMaster = m_selection && !m_decision.split && !m_closing && entranceCompleted();
    m_panes->configure(m_decision.split, m_decision.listWidth, m_selection ? m_host.data() : nullptr, hideMaster);
    m_panes->setDetailOffset(m_decision.split ? 0 : slideShare());
    m_panes->setGeometry(rect());
}

// ---- EmbeddedDetailNavigator ----------------------------------------------------

EmbeddedDetailNavigator::EmbeddedDetailNavigator(std::function<QWidget *()> builder, std::function<void()> onClose,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_onClose(std::move(onClose))
{
    m_navigator = new Navigator(this);
    // Both pages go in at once: the section shows without a transition.
    spawnDetached(pushFirst(m_navigator, new QWidget, QStringLiteral("/empty")));
    spawnDetached(pushFirst(m_navigator, builder(), QStringLiteral("/detail")));
    m_navigator->finishTransition();
    connect(m_navigator, &Navigator::stackChanged, this, &EmbeddedDetailNavigator::onStackChanged);
}

void EmbeddedDetailNavigator::resizeEvent(QResizeEvent *)
{
    m_navigator->setGeometry(rect());
}

void EmbeddedDetailNavigator::onStackChanged()
{
    // Pages the section opened lie above "/detail"; only "/empty" left means
    // the section page itself was popped.
    if (m_closeScheduled || m_navigator->depth() > 1)
        return;
    m_closeScheduled = true;
    QPointer<EmbeddedDetailNavigator> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && self->m_onClose)
            self->m_onClose();
    });
}

// ---- LargeSectionWorkspace ------------------------------------------------------

namespace {

// The pages a section opened above its own page go from the top, each asked
// as the way back asks it; one that stays (it asks the person first) ends
// the walk there. The navigator may go with its section meanwhile.
QCoro::Task<> backToSectionPage(QPointer<Navigator> navigator)
{
    while (navigator && navigator->depth() > 2) {
        auto popping = navigator->maybePop();
        if (!co_await std::move(popping))
            co_return;
    }
}

} // namespace

LargeSectionWorkspace::LargeSectionWorkspace(Params params, AdaptiveLayoutDecision decision, QWidget *parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_decision(decision)
{
    QWidget *master = m_params.masterBuilder([this](const SectionDetailSelection &selection) { select(selection); });
    m_panes = new AdaptiveMasterDetail(master, m_params.emptyDetail, this);
    applyLayout();
}

void LargeSectionWorkspace::resizeEvent(QResizeEvent *)
{
    applyLayout();
}

void LargeSectionWorkspace::setDecision(const AdaptiveLayoutDecision &decision)
{
    if (decision == m_decision)
        return;
    m_decision = decision;
    applyLayout();
}

std::optional<QString> LargeSectionWorkspace::selectedKey() const
{
    return m_selection ? std::optional(m_selection->key) : std::nullopt;
}

void LargeSectionWorkspace::select(const SectionDetailSelection &selection)
{
    if (m_selection && m_selection->key == selection.key) {
        // The shown section's row picked again: its own page, as its back
        // arrows would step there.
        if (m_section)
            spawnDetached(backToSectionPage(m_section->navigator()));
        return;
    }
    // The shown section's pages are asked first, as the way back asks them.
    m_picks.pick(selection);
}

QCoro::Task<bool> LargeSectionWorkspace::sectionMayGo()
{
    QPointer<QWidget> shown = m_detail;
    if (!shown)
        co_return true;
    auto asking = Navigator::mayPagesGo(shown);
    co_return co_await std::move(asking);
}

void LargeSectionWorkspace::applySelection(const SectionDetailSelection &selection)
{
    m_selection = selection;
    if (m_detail)
        m_detail->deleteLater();
    auto *fill = new PageBackground;
    m_detail = fill;
    QPointer<LargeSectionWorkspace> self(this);
    m_section = new EmbeddedDetailNavigator(selection.builder, [self] {
        if (self)
            self->clearSelection();
    }, fill);
    m_section->setObjectName(QStringLiteral("section-detail-") + selection.key);
    applyLayout();
    if (m_params.onDetailChanged)
        m_params.onDetailChanged(true);
}

void LargeSectionWorkspace::clearSelection()
{
    if (!m_selection)
        return;
    m_selection.reset();
    if (m_detail) {
        m_detail->hide();
        m_detail->deleteLater();
    }
    m_detail = nullptr;
    m_section = nullptr;
    applyLayout();
    if (m_params.onDetailChanged)
        m_params.onDetailChanged(false);
}

void LargeSectionWorkspace::applyLayout()
{
    m_panes->configure(m_decision.split, m_decision.listWidth, m_detail.data());
    m_panes->setGeometry(rect());
    if (m_detail && m_section) {
        // At most 880 wide, centred, as high as the pane.
        const QRect pane = m_panes->detailPane()->rect();
        const int w = std::min(pane.width(), 880);
        m_section->setGeometry((pane.width() - w) / 2, 0, w, pane.height());
    }
}

} // namespace velmina
