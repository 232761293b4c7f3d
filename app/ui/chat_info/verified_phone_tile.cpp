/*
 * Shows a phone number fetched for one user on behalf of the signed-in viewer, and hides itself
 * when there is none to show. The constructor, the timer, a return to the foreground, and a change
 * of user or account lead to refresh(), which starts the lookUp() coroutine. Answers come back
 * through setNumber(), which stores the number and lets syncShown() update the widget. A
 * generation counter, raised by each refresh, by leaving the foreground and by destruction, marks
 * older lookups as stale, so a late answer is dropped even when cancelling did not stop it.
 */
#include "ui/chat_info/verified_phone_tile.h"

#include "api/phone_identity_api.h"
#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "state/app_state.h"
#include "state/contacts/contacts_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/auth/sign_in_window.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

VerifiedPhoneTile::VerifiedPhoneTile(Deps deps, QString userId, QWidget *parent)
    : QAbstractButton(parent)
    , m_deps(std::move(deps))
    , m_userId(std::move(userId))
{
    setObjectName(QStringLiteral("verified-phone-tile"));
    setCursor(Qt::PointingHandCursor);
    // Hover makes Qt repaint on enter and leave, which the fill chosen in paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10 + m_deps.topGap, 16, 10);
    row->setSpacing(16);
    QLabel *icon = themedIconLabel(hugeIcon(0xF7A2), 24, [](const QWidget *w) { return VelminaColors::of(w).accent; });
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = plainLabel(QString());
    m_title->setObjectName(QStringLiteral("verified-phone-number"));
    applyTextStyle(m_title, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(16).withWeight(600).withColor(VelminaColors::of(w).textMain);
    });
    auto *hint = plainLabel(l10n::tr(QStringLiteral("Подтверждённый номер · нажмите, чтобы скопировать")));
    hint->setWordWrap(true);
    applyTextStyle(hint, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(13).withColor(VelminaColors::of(w).textSec);
    });
    for (QLabel *label : {m_title, hint}) {
        // The labels let the mouse through, so a press on the text or the icon reaches the button
        // underneath.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    setVisible(false);
    connect(this, &QAbstractButton::clicked, this, [this] { copy(); });
    connect(&m_deps.state, &AppState::changed, this, [this] { onStateChanged(); });
    // The viewer is recorded before the lifecycle is followed and the first lookup starts, because
    // showsNumber() compares against it.
    m_viewerId = m_deps.state.currentUserId();
    if (m_deps.lifecycle)
        followLifecycle(m_deps.lifecycle);
    refresh();
    m_refreshTimer = m_deps.state.clock().repeating(kRefreshEvery, [this] { onTimer(); });
}

VerifiedPhoneTile::~VerifiedPhoneTile()
{
    // The generation goes up before the cancel, so a lookup that resumes during the cancel already
    // finds itself stale.
    ++m_generation;
    cancelLookup();
    if (m_refreshTimer)
        m_refreshTimer->cancel();
}

void VerifiedPhoneTile::setUserId(const QString &userId)
{
    if (userId == m_userId)
        return;
    m_userId = userId;
    // The old number is cleared before the new lookup starts, so it can't be shown as the new
    // user's while the answer is pending.
    setNumber(std::nullopt);
    refresh();
}

// The signed-in user is read afresh here as well as remembered, so the number counts as hidden
// even before onStateChanged() has run for a new account.
bool VerifiedPhoneTile::showsNumber() const
{
    return m_number.has_value() && !m_viewerId.isEmpty() && m_deps.state.currentUserId() == m_viewerId;
}

void VerifiedPhoneTile::syncShown()
{
    // This comes before the state is read: finding a lifecycle that is not resumed clears the
    // number and re-enters syncShown(). The inner call ends because m_lifecycle is already set by
    // then.
    findLifecycle();
    const bool shown = showsNumber();
    setAccessibleName(shown ? *m_number : QString());
    m_title->setText(shown ? *m_number : QString());
    setVisible(shown);
    update();
}

void VerifiedPhoneTile::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    findLifecycle();
}

void VerifiedPhoneTile::findLifecycle()
{
    // A page makes the tile before placing it in the window: the window's
    // lifecycle is found once the tile is in it.
    if (!m_lifecycle)
        if (SignInWindow *window = SignInWindow::of(this); window && window->lifecycle())
            followLifecycle(window->lifecycle());
}

void VerifiedPhoneTile::followLifecycle(AppLifecycle *lifecycle)
{
    if (m_lifecycle)
        return;
    m_lifecycle = lifecycle;
    connect(lifecycle, &AppLifecycle::stateChanged, this, [this](LifecycleState now) { onLifecycle(now); });
    // The signal reports later changes, so a window already out of the foreground has its present
    // state applied by hand.
    if (!lifecycle->isResumed())
        onLifecycle(lifecycle->state());
}

void VerifiedPhoneTile::onLifecycle(LifecycleState now)
{
    if (now == LifecycleState::resumed) {
        // A repeated "resumed" starts no extra lookup; the timer keeps its own pace.
        if (m_foreground)
            return;
        m_foreground = true;
        refresh();
        return;
    }
    // Out of sight the number goes at once, and no answer still on its way
    // may bring it back.
    m_foreground = false;
    ++m_generation;
    cancelLookup();
    setNumber(std::nullopt);
}

void VerifiedPhoneTile::onStateChanged()
{
    const QString viewer = m_deps.state.currentUserId();
    if (viewer == m_viewerId)
        return;
    // The new viewer and the cleared number belong together. With the viewer updated alone,
    // showsNumber() would accept the number fetched for the previous account.
    m_viewerId = viewer;
    setNumber(std::nullopt);
    refresh();
}

void VerifiedPhoneTile::onTimer()
{
    findLifecycle();
    if (!m_foreground)
        return;
    const Navigator *navigator = Navigator::of(this);
    // A page covered by another route skips its turn and asks again on a later tick. A tile
    // outside any navigator or route page is not held back.
    if (navigator && navigator->routePageOf(this) && !navigator->isTopMost(this))
        return;
    refresh();
}

void VerifiedPhoneTile::cancelLookup()
{
    if (m_cancel)
        m_cancel->cancel();
    m_cancel.reset();
}

// The number on show stays in place while a new lookup runs, so the periodic refresh does not make
// the row flicker. It is cleared at once when the tile is in the background, nobody is signed in,
// or the user is blocked.
void VerifiedPhoneTile::refresh()
{
    const QString viewer = m_deps.state.currentUserId();
    const int generation = ++m_generation;
    cancelLookup();
    m_cancel = std::make_shared<CancelToken>();
    if (!m_foreground || viewer.isEmpty() || m_deps.state.contacts().isBlocked(m_userId)) {
        setNumber(std::nullopt);
        return;
    }
    ++m_lookups;
    spawnDetached(lookUp(QPointer<VerifiedPhoneTile>(this), generation, viewer, m_userId, m_cancel));
}

// A static coroutine whose arguments are taken by value, since it can outlive the tile. After the
// wait, `self` must be tested before any member is touched.
QCoro::Task<> VerifiedPhoneTile::lookUp(QPointer<VerifiedPhoneTile> self, int generation, QString viewer,
                                        QString userId, CancelTokenPtr cancel)
{
    std::optional<QString> number;
    {
        // The API object lives in this block so that it outlasts the wait.
        std::unique_ptr<PhoneIdentityApi> phones = self->m_deps.state.makePhoneIdentityApi();
        try {
            auto asking = phones->phoneOfUser(userId, cancel);
            number = co_await std::move(asking);
        } catch (...) {
            // A failed or cancelled lookup is no number: nothing to tell.
            number.reset();
        }
    }
    if (self)
        ++self->m_answered;
    // The answer lands only if nothing it was asked for has moved on. A lookup started as
    // generation 4 is dropped once a refresh has made it 5. The null test comes first because the
    // others read through `self`.
    if (!self || self->m_generation != generation || !self->m_foreground || self->m_userId != userId
        || self->m_deps.state.currentUserId() != viewer)
        co_return;
    // An unchanged number leaves the widget alone. An empty result differs from a number on show,
    // so a failed current lookup hides the row.
    if (number != self->m_number)
        self->setNumber(std::move(number));
}

void VerifiedPhoneTile::setNumber(std::optional<QString> number)
{
    m_number = std::move(number);
    syncShown();
}

void VerifiedPhoneTile::copy()
{
    const QString builtFor = m_viewerId;
    if (!showsNumber() || m_deps.state.currentUserId() != builtFor)
        return;
    // A copy is taken because the callback may run code that changes m_number.
    const QString number = *m_number;
    if (m_deps.copyText)
        m_deps.copyText(number);
    else if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(number);
    // The account is compared again after the callback, so no message appears for a viewer who has
    // since gone.
    if (m_deps.state.currentUserId() != builtFor)
        return;
    if (OverlayHost *overlays = OverlayHost::of(this))
        overlays->showSnack(l10n::tr(QStringLiteral("Номер скопирован")));
}

void VerifiedPhoneTile::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The card starts below topGap, matching the layout's top margin. With a gap of 8 its top edge
    // is at 8.5; the half pixel keeps the antialiased edge inside the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, m_deps.topGap + 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(card, isDown() || underMouse() ? c.subtle() : c.surface);
}

} // namespace velmina
