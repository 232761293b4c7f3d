/*
 * Runs the gifts page: the shop, the user's own gifts and the gifts they gave, or the shop alone
 * when it is opened for one person. Each list is an optional that `load` fills for the current tab
 * and `rebuild` turns into widgets; unset means not loaded yet, which differs from loaded and
 * empty. Purchases and visibility changes end in `reloadLists`, which drops the gift lists and
 * fetches again. Unfinished orders are settled by `finishPendingOrders`, which shares the
 * `m_buying`, `m_settling` and `m_settleAgain` flags with `openItem`. The work runs in detached
 * coroutines, so each checks that the page still exists before touching it after a wait.
 */
#include "ui/gifts/gifts_screen.h"

#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "services/gifts_api.h"
#include "state/app_state.h"
#include "state/gifts/gifts_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_icons.h"
#include "ui/gifts/gift_details_sheet.h"
#include "ui/gifts/gift_grids.h"
#include "ui/gifts/gift_purchase_sheet.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

VelminaIcon giftIcon() { return hugeIcon(0xF7A5); }

QLabel *sectionHeading(const QString &text)
{
    auto *label = plainLabel(text);
    label->setObjectName(QStringLiteral("gift-shop-heading"));
    applyTextStyle(label, [](const QWidget *w) {
        return displayTitleStyle(w).withSize(17);
    });
    label->setContentsMargins(0, 14, 0, 2);
    return label;
}

QWidget *emptyBlock(const QString &text, QWidget *action = nullptr)
{
    auto *block = makeListStateBlock(giftIcon(), text, {}, action);
    block->setObjectName(QStringLiteral("gifts-empty"));
    return block;
}

} // namespace

// A given person overrides `initialTab`: the page then stays on the shop. The test reads
// `m_person` because the parameter has already been moved from.
GiftsScreen::GiftsScreen(GiftPagesDeps deps, GiftsTab initialTab, std::optional<GiftPerson> person, QWidget *parent)
    : NavigatorPage(parent), m_deps(deps), m_person(std::move(person)), m_tab(m_person ? GiftsTab::shop : initialTab)
{
    setObjectName(QStringLiteral("GiftsScreen"));
    auto *bar = makeSecondaryScreenAppBar(m_person ? l10n::tr(QStringLiteral("Подарок"))
                                                   : l10n::tr(QStringLiteral("Подарки")),
                                          {}, makePageBackButton(this), this);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(10);
    // With a person no tab bar is built, which is why the code elsewhere tests `m_tabs` before
    // using it.
    if (m_person) {
        column->addWidget(makeGiftPersonLine(m_person, l10n::trFormat(QStringLiteral("Для: {0}"), {m_person->name}),
                                             m_deps.pictures));
    } else {
        // The labels must stand in the order of `GiftsTab`, because the tab is cast to an index
        // here and the chosen index is cast back to a tab.
        m_tabs = new GiftTabs({l10n::tr(QStringLiteral("Магазин")), l10n::tr(QStringLiteral("Мои")),
                               l10n::tr(QStringLiteral("Подаренные"))},
                              int(m_tab));
        connect(m_tabs, &GiftTabs::chosen, this, [this](int index) { setTab(GiftsTab(index)); });
        column->addWidget(m_tabs);
    }
    auto *content = new QWidget;
    // `rebuild` finds this widget by its name and casts its layout to `QVBoxLayout`; changing
    // either here would break it there.
    content->setObjectName(QStringLiteral("gifts-content"));
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(8);
    column->addWidget(content);
    column->addStretch(1);
    m_scroll = makePageScrollArea(QStringLiteral("gifts-scroll"));
    m_scroll->setWidget(new VelminaContentFrame(page, 960));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaPageScaffold(bar, m_scroll, nullptr, std::nullopt, this));

    connect(&m_deps.state.gifts().events(), &GiftEvents::changedCountChanged, this, &GiftsScreen::reloadLists);
    // An order may have been paid while the app was in the background, so the pending ones are
    // asked about again each time it resumes.
    if (m_deps.lifecycle)
        connect(m_deps.lifecycle, &AppLifecycle::stateChanged, this, [this](LifecycleState now) {
            if (now == LifecycleState::resumed)
                spawnDetached(finishPendingOrders());
        });
    // Shows the loading state at once; the two coroutines started after it fill in the rest.
    rebuild();
    spawnDetached(load());
    spawnDetached(finishPendingOrders());
}

GiftsScreen::~GiftsScreen() = default;

// Three visible gifts of five give "Видны всем: 3 из 5". When none is hidden the total is left
// out: "Видны всем: 5".
QString GiftsScreen::visibleCountText(const QList<PresentedGift> &gifts)
{
    const auto visible = std::count_if(gifts.cbegin(), gifts.cend(), [](const PresentedGift &g) { return !g.hidden; });
    if (visible == gifts.size())
        return l10n::trFormat(QStringLiteral("Видны всем: {0}"), {QString::number(visible)});
    return l10n::trFormat(QStringLiteral("Видны всем: {0} из {1}"),
                          {QString::number(visible), QString::number(gifts.size())});
}

// One visible gift is enough to offer hiding; showing is offered only when nothing is visible.
// `mineContent` repeats this test for the request it sends, so the two must stay alike.
QString GiftsScreen::visibilityActionText(const QList<PresentedGift> &gifts)
{
    const bool anyVisible = std::any_of(gifts.cbegin(), gifts.cend(), [](const PresentedGift &g) { return !g.hidden; });
    return anyVisible ? l10n::tr(QStringLiteral("Скрыть все")) : l10n::tr(QStringLiteral("Показать все"));
}

void GiftsScreen::setTab(GiftsTab tab)
{
    m_tab = tab;
    if (m_tabs)
        m_tabs->setSelected(int(tab));
    // The error belongs to the tab being left. After it is cleared, `rebuild` shows what is
    // already stored for the new tab, or the spinner, and `load` then refreshes it.
    m_error.reset();
    rebuild();
    spawnDetached(load());
}

void GiftsScreen::startRefresh() { spawnDetached(load()); }

// Fetches the list of the tab that is current at the start, even if the user moves on meanwhile.
// If they go from "Мои" to "Подаренные" before the answer comes, the list is still stored in
// `m_mine`, while a failure would be dropped.
QCoro::Task<> GiftsScreen::load()
{
    const GiftsTab tab = m_tab;
    const QString account = m_deps.state.currentUserId();
    const QPointer<GiftsScreen> self(this);
    GiftsApi gifts = m_deps.state.gifts().client();
    // Counts the loads under way. Each way out below that finds the page alive must lower it
    // again, the early returns included.
    ++m_loads;
    std::optional<GiftFailure> failure;
    // An answer is kept only for the account that asked; a failure shows
    // only while its tab is still the one shown.
    const auto same = [&] { return self && self->m_deps.state.currentUserId() == account; };
    if (tab == GiftsTab::shop) {
        auto asking = gifts.catalog();
        GiftResult<GiftCatalog> answer = co_await std::move(asking);
        // Members may be touched only after this check. When the account has changed, the answer
        // is dropped without a rebuild; when the page is gone, not even the counter can be
        // lowered.
        if (!same()) {
            if (self)
                --m_loads;
            co_return;
        }
        if (answer.ok()) {
            m_catalogue = answer.value->items;
            // `openItem` relies on this flag, so it is as fresh as the last catalogue that was
            // loaded.
            m_paymentsEnabled = answer.value->enabled;
        } else {
            failure = answer.failure;
        }
    } else if (tab == GiftsTab::mine) {
        auto asking = gifts.userGifts(account);
        GiftResult<PersonGifts> answer = co_await std::move(asking);
        if (!same()) {
            if (self)
                --m_loads;
            co_return;
        }
        if (answer.ok())
            m_mine = answer.value->gifts;
        else
            failure = answer.failure;
    } else {
        auto asking = gifts.sent();
        GiftResult<QList<PresentedGift>> answer = co_await std::move(asking);
        if (!same()) {
            if (self)
                --m_loads;
            co_return;
        }
        if (answer.ok())
            m_given = *answer.value;
        else
            failure = answer.failure;
    }
    --m_loads;
    // The tab may have changed during the wait. A success clears an earlier error; a failure
    // leaves the stored list in place, but `rebuild` shows the error instead of it.
    if (m_tab == tab) {
        if (failure)
            m_error = failure->message;
        else
            m_error.reset();
    }
    rebuild();
}

// Both lists are dropped although `load` refetches only the current tab: the other then shows a
// spinner when opened, not outdated gifts, and `setTab` loads it. The catalogue is kept, since
// these changes do not touch it.
void GiftsScreen::reloadLists()
{
    m_mine.reset();
    m_given.reset();
    rebuild();
    spawnDetached(load());
}

// `hidden` is the wanted new state, and `id` is one gift's id or "all". The stored list is not
// edited here; a success announces the change and leaves the refresh to the reload that follows.
QCoro::Task<> GiftsScreen::setVisibility(QString id, bool hidden)
{
    const QPointer<GiftsScreen> self(this);
    GiftsApi gifts = m_deps.state.gifts().client();
    auto asking = gifts.setVisibility(id, hidden);
    const GiftResult<GiftDone> answer = co_await std::move(asking);
    if (answer.ok()) {
        // Every gift list, this page's among them, reloads.
        if (self)
            m_deps.state.gifts().events().onChanged();
    } else if (self) {
        showSnack(answer.failure.message);
    }
}

// `item` is taken by value because the coroutine outlives the click, and the grid it came from may
// be replaced while the purchase sheet is open.
QCoro::Task<> GiftsScreen::openItem(GiftItem item)
{
    if (!m_paymentsEnabled) {
        showSnack(l10n::tr(QStringLiteral("Оплата подарков пока недоступна")));
        co_return;
    }
    const QPointer<GiftsScreen> self(this);
    // Raised before the sheet opens and lowered once it closes, so that no settling run starts in
    // between.
    m_buying = true;
    auto buying = showGiftPurchase(this, m_deps, item, m_person);
    const bool paid = co_await std::move(buying);
    if (!self)
        co_return;
    m_buying = false;
    if (paid) {
        // After a purchase the page moves to the given gifts, where the new one will appear. A
        // page opened for one person has no tabs and stays on the shop. The tab is switched before
        // `reloadLists`, because `load` reads it at its start.
        if (!m_person) {
            m_tab = GiftsTab::given;
            m_error.reset();
            if (m_tabs)
                m_tabs->setSelected(int(m_tab));
        }
        reloadLists();
    } else {
        // Nothing was bought, but the reload may still renew the list on show and, on the shop
        // tab, whether payments are available.
        spawnDetached(load());
    }
    // Makes up for a run that was turned away while the sheet was open, for instance when the app
    // resumed then.
    if (m_settleAgain)
        spawnDetached(finishPendingOrders());
}

QCoro::Task<> GiftsScreen::openGift(PresentedGift gift)
{
    std::function<void(bool)> onHide;
    // Only the user's own gifts can be hidden; on another tab the callback stays empty. It holds a
    // guarded pointer and a copy of the id, so it needs neither the page nor this frame to outlive
    // the wait.
    if (m_tab == GiftsTab::mine)
        onHide = [self = QPointer<GiftsScreen>(this), id = gift.id](bool hidden) {
            if (self)
                spawnDetached(self->setVisibility(id, hidden));
        };
    auto showing = showGiftDetails(this, gift, m_tab == GiftsTab::given, onHide);
    co_await std::move(showing);
}

QCoro::Task<> GiftsScreen::finishPendingOrders()
{
    // One run at a time, and none beside an open purchase sheet, which
    // settles its own order: two runs would both find it paid and announce
    // it twice. A run asked meanwhile follows.
    if (m_settling || m_buying) {
        m_settleAgain = true;
        co_return;
    }
    const QPointer<GiftsScreen> self(this);
    m_settling = true;
    do {
        // Cleared at the start of each round, so that a request arriving during the round is
        // noticed at its end and brings one more. Several requests during one round bring only
        // one.
        m_settleAgain = false;
        // Read anew in each round. Within a round the removals use this same account, even if the
        // user switches while an answer is awaited.
        const QString account = m_deps.state.currentUserId();
        if (account.isEmpty())
            break;
        PendingGifts &pending = m_deps.state.gifts().pending();
        GiftsApi gifts = m_deps.state.gifts().client();
        for (const QString &id : pending.load(account)) {
            auto asking = gifts.order(id);
            const GiftResult<GiftOrder> answer = co_await std::move(asking);
            if (!self)
                co_return;
            // These two codes drop the order from the pending list. After another failure, such as
            // a lost connection, it stays and is asked about in the next run.
            if (!answer.ok()) {
                const QString code = answer.failure.code.value_or(QString());
                if (code == u"GIFT_ORDER" || code == u"GIFT_ORDER_OLD")
                    pending.remove(account, id);
                continue;
            }
            if (isWaitingOrder(answer.value->status))
                continue;
            // An order that is no longer waiting leaves the list whatever its outcome, and before
            // the announcement, so a later run cannot announce it again. Only a paid one gets the
            // message and the reload.
            pending.remove(account, id);
            if (isPaidOrder(answer.value->status)) {
                showSnack(l10n::trFormat(QStringLiteral("«{0}» подарен"), {answer.value->title}));
                m_deps.state.gifts().events().onChanged();
            }
        }
    } while (m_settleAgain && !m_buying);
    m_settling = false;
    // Sent also when nobody is signed in or nothing was pending, but not by a call that was turned
    // away at the top.
    Q_EMIT ordersSettled();
}

// Without an overlay host around the page the message is dropped silently.
void GiftsScreen::showSnack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

void GiftsScreen::rebuild()
{
    auto *content = m_scroll->findChild<QWidget *>(QStringLiteral("gifts-content"));
    auto *column = static_cast<QVBoxLayout *>(content->layout());
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // This can run inside a click on a widget that is being cleared: "Выбрать подарок" calls
    // `setTab`, which comes straight here. The old widgets must therefore not be destroyed on the
    // spot.
    clearLayoutLater(column, LayoutClear::markGone);
    // An error takes precedence over a list that is already loaded. The retry button does not
    // clear it, so the message stays until the new answer arrives.
    if (m_error) {
        auto *text = centredLabel(*m_error, [](const QWidget *w) { return pageMessageStyle(w); });
        text->setObjectName(QStringLiteral("gifts-error"));
        column->addSpacing(24);
        column->addWidget(text);
        auto *retry = makeOutlinedButton(l10n::tr(QStringLiteral("Повторить")));
        retry->setObjectName(QStringLiteral("gifts-retry"));
        connect(retry, &QPushButton::clicked, this, [this] { spawnDetached(load()); });
        // Each builder returns null only while its list is unset, which leads to the spinner; a
        // loaded but empty list gives a widget of its own.
        column->addWidget(retry, 0, Qt::AlignHCenter);
    } else if (QWidget *shown = m_tab == GiftsTab::shop   ? shopContent()
                                : m_tab == GiftsTab::mine ? mineContent()
                                                          : givenContent()) {
        column->addWidget(shown);
    } else {
        auto *spinner = new VelminaSpinner;
        spinner->setObjectName(QStringLiteral("gifts-loading"));
        column->addSpacing(32);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    }
    // Puts back the position read before clearing, so a refresh does not throw the reader to the
    // top. The scroll bar clamps the value to its range.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    Q_EMIT rebuilt();
}

QWidget *GiftsScreen::shopContent()
{
    if (!m_catalogue)
        return nullptr;
    auto *shop = new QWidget;
    shop->setObjectName(QStringLiteral("gifts-shop"));
    auto *column = new QVBoxLayout(shop);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QList<GiftItem> single, birthday, sets;
    // `isSet` decides first: a single item goes among the singles even if it is marked for a
    // birthday. Only sets are split by `birthday`, and each group keeps the catalogue's order.
    for (const GiftItem &item : *m_catalogue)
        (!item.isSet ? single : item.birthday ? birthday : sets).append(item);
    const auto section = [&](const QList<GiftItem> &items, const QString &heading) {
        if (items.isEmpty())
            return;
        if (!heading.isEmpty())
            column->addWidget(sectionHeading(heading));
        auto *grid = new GiftShopGrid(items, m_deps.pictures, m_deps.state.clock());
        // The index counts within this section, not the whole catalogue, so the section's own list
        // is captured. Being a copy, it still matches the tiles after a load replaces
        // `m_catalogue`.
        connect(grid, &GiftTileGrid::tapped, this, [this, items](int index) { spawnDetached(openItem(items[index])); });
        column->addWidget(grid);
    };
    section(single, {});
    section(birthday, l10n::tr(QStringLiteral("Наборы ко дню рождения")));
    section(sets, l10n::tr(QStringLiteral("Наборы")));
    auto *footer = centredLabel(l10n::tr(QStringLiteral("Подарок оплачивается один раз через ЮKassa, без подписки.")),
                                [](const QWidget *w) { return pageMessageStyle(w); });
    footer->setContentsMargins(0, 12, 0, 0);
    column->addWidget(footer);
    return shop;
}

QWidget *GiftsScreen::mineContent()
{
    if (!m_mine)
        return nullptr;
    if (m_mine->isEmpty())
        return emptyBlock(l10n::tr(QStringLiteral("Здесь появятся подарки, которые сделают вам")));
    auto *mine = new QWidget;
    auto *column = new QVBoxLayout(mine);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    auto *count = bodyTextLabel(visibleCountText(*m_mine), 14, 500, true);
    count->setObjectName(QStringLiteral("gifts-visible"));
    row->addWidget(count, 1);
    const bool anyVisible = std::any_of(m_mine->cbegin(), m_mine->cend(), [](const PresentedGift &g) { return !g.hidden; });
    auto *all = makeGiftTextButton(visibilityActionText(*m_mine),
                                   anyVisible ? std::nullopt : std::optional<VelminaIcon>(iconly(0xE932)));
    all->setObjectName(QStringLiteral("gifts-visibility-all"));
    // The value is the new hidden state for all gifts: with one visible out of three it asks to
    // hide them all, and with none visible it asks to show them all.
    connect(all, &QPushButton::clicked, this,
            [this, anyVisible] { spawnDetached(setVisibility(QStringLiteral("all"), anyVisible)); });
    row->addWidget(all);
    column->addLayout(row);
    auto *grid = new GiftGrid(*m_mine, false, m_deps.pictures);
    // A copy for the tap handler, so an index from this grid still finds its gift after `m_mine`
    // has been reset or replaced.
    const QList<PresentedGift> gifts = *m_mine;
    connect(grid, &GiftTileGrid::tapped, this, [this, gifts](int index) { spawnDetached(openGift(gifts[index])); });
    column->addWidget(grid);
    return mine;
}

QWidget *GiftsScreen::givenContent()
{
    if (!m_given)
        return nullptr;
    if (m_given->isEmpty()) {
        auto *choose = new VelminaFilledButton(l10n::tr(QStringLiteral("Выбрать подарок")));
        choose->setObjectName(QStringLiteral("gifts-choose"));
        // Goes through `setTab`, so the tab bar, the content and the catalogue are all brought up
        // to date together.
        connect(choose, &QAbstractButton::clicked, this, [this] { setTab(GiftsTab::shop); });
        return emptyBlock(l10n::tr(QStringLiteral("Здесь появятся подарки, которые сделаете вы")), choose);
    }
    auto *grid = new GiftGrid(*m_given, true, m_deps.pictures);
    const QList<PresentedGift> gifts = *m_given;
    connect(grid, &GiftTileGrid::tapped, this, [this, gifts](int index) { spawnDetached(openGift(gifts[index])); });
    return grid;
}

} // namespace velmina
