/*
 * Drives one purchase from choosing the recipient to the end of the wait for payment. pay() makes
 * the order or reads it again, schedule() arms a one-shot timer, and the timer runs check(), which
 * either ends the wait or calls schedule() once more. The state shown outside follows from
 * m_order's status, m_busy and m_error, and changed() tells the owner to read them again. The
 * object can go away while a request runs, so choose() and pay() test a QPointer and m_disposed
 * before they touch members again.
 */
#include "ui/gifts/gift_purchase.h"

#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "services/gifts_api.h"
#include "state/app_state.h"
#include "state/gifts/gifts_state.h"
#include "state/wait_guard.h"
#include "utils/async.h"

#include <QtCore/QUrl>

namespace velmina {

namespace {

QString cancelledText() { return l10n::tr(QStringLiteral("Платёж отменён. Деньги не списаны")); }

} // namespace

GiftPurchase::GiftPurchase(Deps deps, GiftItem item, std::optional<GiftPerson> recipient, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_item(std::move(item))
    , m_recipient(std::move(recipient))
    , m_requestKey(newRequestKey())
{
    if (m_deps.lifecycle)
        connect(m_deps.lifecycle, &AppLifecycle::stateChanged, this, [this](LifecycleState now) {
            if (now != LifecycleState::resumed || !waiting() || m_disposed)
                return;
            // Back from the payment page: the count starts afresh.
            m_checks = 0;
            // This check does not wait for the timer. If the order still waits, it ends in
            // schedule(), which replaces a timer left from before the app went away.
            spawnDetached(check());
        });
}

GiftPurchase::~GiftPurchase() { dispose(); }

QString GiftPurchase::actionText() const
{
    // A waiting order comes first, because pay() then reopens its page and makes no new order.
    if (waiting())
        return l10n::tr(QStringLiteral("Открыть оплату ещё раз"));
    if (!m_recipient)
        return l10n::tr(QStringLiteral("Выбрать, кому подарить"));
    return l10n::trFormat(QStringLiteral("Подарить за {0}"), {formatGiftPrice(m_item.price)});
}

void GiftPurchase::dispose()
{
    m_disposed = true;
    m_timer.reset();
}

QCoro::Task<> GiftPurchase::choose()
{
    if (!m_deps.chooseRecipient)
        co_return;
    const QPointer<GiftPurchase> self(this);
    // Choosing nobody leaves the earlier recipient in place and emits nothing.
    std::optional<GiftPerson> person = co_await m_deps.chooseRecipient();
    if (!self || m_disposed || !person)
        co_return;
    m_recipient = std::move(person);
    Q_EMIT changed();
}

QCoro::Task<> GiftPurchase::pay()
{
    if (!m_recipient) {
        co_await choose();
        co_return;
    }
    const QString account = m_deps.state.currentUserId();
    // A second press during a request, or a press while signed out, ends here before any state
    // changes.
    if (m_busy || account.isEmpty())
        co_return;
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    const QPointer<GiftPurchase> self(this);
    GiftsApi gifts(m_deps.state.api());
    GiftResult<GiftOrder> answer;
    // A waiting order is read again, so a repeated press reuses it and takes the payment address
    // from the fresh answer.
    if (waiting()) {
        auto asking = gifts.order(m_order->id);
        answer = co_await std::move(asking);
    } else {
        // m_requestKey is made once in the constructor, so a press after a failed answer sends the
        // same key again.
        auto asking = gifts.createOrder(m_item, m_recipient->userId, anonymous, wish.trimmed(), m_requestKey);
        answer = co_await std::move(asking);
    }
    if (!self || m_disposed)
        co_return;
    m_busy = false;
    // An order of another account is neither kept nor shown.
    if (m_deps.state.currentUserId() != account) {
        Q_EMIT changed();
        co_return;
    }
    if (!answer.ok()) {
        m_error = answer.failure.message;
        Q_EMIT changed();
        co_return;
    }
    // Noted before the page opens, so the order is already in the pending list if the sheet is
    // closed during payment.
    m_deps.state.gifts().pending().add(account, answer.value->id);
    m_order = *answer.value;
    m_orderAccount = account;
    if (isPaidOrder(m_order->status)) {
        done();
    } else if (waiting()) {
        // A missing address becomes an empty QUrl, which is not valid, so nothing is opened.
        const QUrl page(m_order->confirmationUrl.value_or(QString()), QUrl::StrictMode);
        if (page.isValid() && page.scheme() == QLatin1String("https")) {
            if (m_deps.openPage)
                m_deps.openPage(page);
            schedule();
        }
    } else {
        m_error = cancelledText();
    }
    Q_EMIT changed();
}

void GiftPurchase::schedule()
{
    m_timer.reset();
    if (m_disposed || m_checks >= kMaxChecks)
        return;
    // From zero, m_checks 0 to 9 give ten waits of 4 s (40 s) and 10 to 60 give 51 waits of 10 s
    // (510 s), about nine minutes besides the time of the answers.
    const Duration delay = m_checks < kQuickChecks ? std::chrono::seconds(4) : std::chrono::seconds(10);
    m_timer = m_deps.clock.singleShot(delay, [this] {
        m_timer.reset();
        spawnDetached(check());
    });
}

QCoro::Task<> GiftPurchase::check()
{
    if (!waiting() || m_disposed)
        co_return;
    // The order is asked only as the account that made it: under another
    // one the checks stop (its pending list keeps the order for its return).
    if (m_deps.state.currentUserId() != m_orderAccount) {
        m_timer.reset();
        co_return;
    }
    // Counted before the request, so failed answers use up the limit too.
    ++m_checks;
    const QPointer<GiftPurchase> self(this);
    WaitGuard noted(m_deps.state);
    noted.whileWanted([self] { return self && !self->m_disposed; });
    GiftsApi gifts(m_deps.state.api());
    auto asking = gifts.order(m_order->id);
    const GiftResult<GiftOrder> answer = co_await noted.waitFor(std::move(asking));
    // A failed answer keeps the last known order and falls through to schedule(): it costs one
    // check and shows no error.
    if (answer.ok()) {
        m_order = *answer.value;
        if (isPaidOrder(m_order->status)) {
            done();
            Q_EMIT changed();
            co_return;
        }
        if (!waiting()) {
            m_timer.reset();
            m_error = cancelledText();
            Q_EMIT changed();
            co_return;
        }
    }
    schedule();
}

void GiftPurchase::done()
{
    m_timer.reset();
    // Forgotten for the account that made the order, whoever is signed in now.
    m_deps.state.gifts().pending().remove(m_orderAccount, m_order->id);
    m_deps.state.gifts().events().onChanged();
    const QString name = m_recipient ? m_recipient->name : QString();
    Q_EMIT paid(l10n::trFormat(QStringLiteral("«{0}» подарен{1}"),
                               {m_item.title, name.isEmpty() ? QString() : QStringLiteral(": ") + name}));
}

} // namespace velmina
