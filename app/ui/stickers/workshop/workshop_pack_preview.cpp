/*
 * Shows one workshop pack and runs its install and removal requests as detached coroutines, with
 * m_busy letting one through at a time. What the buttons show is worked out in refreshControls()
 * from m_busy and m_installed, so a change to either reaches the screen through setBusy(). The
 * shared pack screen moves between a waiting, a failed and a preview page as load() proceeds, and
 * hands its own client and code to the preview it makes. Each coroutine that belongs to a page
 * holds a QPointer to it and checks that after every wait, because the page may be destroyed
 * before the answer comes.
 */
#include "ui/stickers/workshop/workshop_pack_preview.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/bubbles/sticker_pack_card_store.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/stickers/workshop/workshop_page_parts.h"
#include "ui/stickers/workshop/workshop_rules.h"
#include "ui/stickers/workshop/workshop_share_sheet.h"
#include "ui/stickers/workshop/workshop_sticker_grid.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

QString setsTitle() { return l10n::tr(QStringLiteral("Набор стикеров")); }

QProgressBar *thinProgress()
{
    auto *bar = new QProgressBar;
    // An equal minimum and maximum puts QProgressBar in its indeterminate state, as the requests
    // report no progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(3);
    return bar;
}

// The page with its bar and a stack under it (the body and the account
// notice).
QStackedWidget *pageWithBar(NavigatorPage *page, const QString &title)
{
    auto *bar = makeSecondaryScreenAppBar(title, {}, makePageBackButton(page), page);
    auto *stack = new QStackedWidget;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaPageScaffold(bar, stack, nullptr, std::nullopt, page));
    // The stack is returned empty. The first widget a caller adds gets index 0 and becomes the
    // current one, so the body has to go in before any notice.
    return stack;
}

} // namespace

QWidget *workshopAccountChangedBody()
{
    // The style is a function of the widget, so the colours come from the theme around the label
    // and not from a value fixed here.
    auto *label = centredLabel(l10n::tr(QStringLiteral("Аккаунт изменился. Откройте окно заново.")),
                               [](const QWidget *w) {
                                   TextStyle style = themeOf(w).textTheme.bodyMedium;
                                   style.color = VelminaColors::of(w).textSec;
                                   return style;
                               },
                               Qt::AlignCenter);
    label->setObjectName(QStringLiteral("workshop_account_changed"));
    label->setWordWrap(true);
    return label;
}

// m_installed is read from m_pack and not from `pack`, which has been moved from by then; this
// holds because m_pack is declared first. After that the flag is kept here, and m_pack is not
// updated by an install.
WorkshopPackPreview::WorkshopPackPreview(AppState &state, WorkshopPack pack, StickerWorkshopApi api,
                                         std::optional<QString> code, WorkshopStickerCallback onSticker,
                                         PictureSource *pictures, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_pack(std::move(pack))
    , m_api(std::move(api))
    , m_code(std::move(code))
    , m_onSticker(std::move(onSticker))
    , m_installed(m_pack.isInstalled())
{
    setObjectName(QStringLiteral("WorkshopPackPreview"));
    m_body = pageWithBar(this, setsTitle());

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto *title = bodyTextLabel(m_pack.title(), 22, 600, false, true);
    title->setObjectName(QStringLiteral("workshop_pack_title"));
    column->addWidget(title);
    auto *meta = bodyTextLabel(stickerCountText(m_pack.stickers().size()) + QStringLiteral(" · ") + m_pack.author(),
                               14, 400, true, true);
    meta->setObjectName(QStringLiteral("workshop_pack_meta"));
    column->addWidget(meta);
    if (!m_pack.description().isEmpty())
        column->addWidget(bodyTextLabel(m_pack.description(), 15, 400, false, true));
    m_progress = thinProgress();
    column->addWidget(m_progress);
    // The owner gets no add button, so m_add stays null for an own pack and has to be tested
    // before use.
    if (!m_pack.owned()) {
        m_add = new VelminaFilledButton(l10n::tr(QStringLiteral("Добавить себе")), [this] { spawnDetached(install()); });
        m_add->setObjectName(QStringLiteral("workshop_pack_add"));
        column->addWidget(m_add);
    }
    // A source given by the caller wins over one made for the account. Without a sticker callback
    // the grid receives nullptr instead of a wrapper round an empty function, which would throw
    // when called.
    m_grid = new WorkshopStickerGrid(pictures ? pictures : NetworkPictureSource::forAccount(state, this),
                                     state.mediaUrlContext().apiOrigin,
                                     m_onSticker ? std::function<void(const WorkshopSticker &)>(
                                                       [this](const WorkshopSticker &sticker) {
                                                           // Both values are copied before the pop: afterwards
                                                           // neither this page, which holds the callback, nor
                                                           // the grid's sticker has to exist for send() to
                                                           // work.
                                                           const WorkshopStickerCallback send = m_onSticker;
                                                           const QString url = sticker.url;
                                                           if (Navigator *navigator = Navigator::of(this))
                                                               navigator->pop();
                                                           send(url);
                                                       })
                                                 : nullptr);
    m_grid->setStickers(m_pack.stickers());
    column->addWidget(m_grid);
    // A code that makes no link offers no sharing: the link would carry it
    // unencoded.
    if (m_code && workshopShareLink(*m_code)) {
        auto *share = makeOutlinedButton(l10n::tr(QStringLiteral("Поделиться")));
        share->setObjectName(QStringLiteral("workshop_pack_share"));
        // The handler can dereference m_code because the button is made only when it holds a
        // value, and nothing here reassigns it.
        connect(share, &QPushButton::clicked, this,
                [this] { spawnDetached(showWorkshopShareSheet(this, m_state, *m_code)); });
        m_share = share;
        column->addWidget(share);
    }
    auto *remove = makeOutlinedButton(l10n::tr(QStringLiteral("Убрать из моих стикеров")));
    remove->setObjectName(QStringLiteral("workshop_pack_remove"));
    // The local button is also named remove and hides the method, hence the explicit this->.
    connect(remove, &QPushButton::clicked, this, [this] { spawnDetached(this->remove()); });
    m_remove = remove;
    column->addWidget(remove);
    column->addStretch(1);
    // The order matters: watchAccount() picks the content as index 0 and the account notice as
    // index 1.
    m_body->addWidget(workshopScroll(content));
    m_body->addWidget(workshopAccountChangedBody());

    connect(&m_state, &AppState::changed, this, [this] { watchAccount(); });
    // The signal tells only of later changes, so both states are set once by hand. The buttons and
    // the progress bar must exist by now.
    refreshControls();
    watchAccount();
}

// Compares the account the client was made for with the current one on every state change. With a
// client of account A, a switch to B shows the notice and a return to A brings the content back,
// since nothing is torn down. A request already running is not cancelled.
void WorkshopPackPreview::watchAccount()
{
    const bool same = sameWorkshopAccount(m_state, m_api);
    m_body->setCurrentIndex(same ? 0 : 1);
}

void WorkshopPackPreview::setBusy(bool busy)
{
    m_busy = busy;
    refreshControls();
}

// Uses m_progress and m_remove untested, so it may run only once the constructor has made them.
// For an installed pack at rest, the add button reads "Добавлено" and is disabled while removal is
// visible and enabled; during a request both are disabled.
void WorkshopPackPreview::refreshControls()
{
    m_progress->setVisible(m_busy);
    if (m_add) {
        m_add->setText(m_installed ? l10n::tr(QStringLiteral("Добавлено")) : l10n::tr(QStringLiteral("Добавить себе")));
        m_add->setEnabled(!m_busy && !m_installed);
    }
    m_remove->setVisible(m_installed);
    m_remove->setEnabled(!m_busy);
}

// Without an overlay host above the page the text is dropped silently.
void WorkshopPackPreview::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// Does nothing during another request or when the pack is already installed, so a repeated click
// sends no second POST. A failure leaves m_installed false, and the button can be pressed again.
QCoro::Task<> WorkshopPackPreview::install()
{
    if (m_busy || m_installed)
        co_return;
    const QPointer<WorkshopPackPreview> self(this);
    setBusy(true);
    auto requesting = m_api.request(
        "POST", QStringLiteral("/packs/") + pathSegment(m_pack.id()) + QStringLiteral("/install"),
        workshopInstallBody(m_pack, m_code));
    const WorkshopAnswer answer = co_await std::move(requesting);
    if (!self)
        co_return;
    if (answer.ok()) {
        // Set before setBusy(false), whose refresh then shows the removal button and locks the add
        // button.
        m_installed = true;
        snack(l10n::tr(QStringLiteral("Набор добавлен в ваши стикеры")));
    } else {
        snack(*answer.error);
    }
    setBusy(false);
}

// m_busy is tested after the question, not before it, as another request may start while the
// dialog is open. `self` comes first in that condition because reading m_busy needs a living page.
QCoro::Task<> WorkshopPackPreview::remove()
{
    const QPointer<WorkshopPackPreview> self(this);
    auto confirming = confirmWorkshopRemoval(this, l10n::tr(QStringLiteral("Убрать набор из моих стикеров?")));
    const bool confirmed = co_await std::move(confirming);
    if (!confirmed || !self || m_busy)
        co_return;
    setBusy(true);
    auto removal = m_api.request("DELETE", QStringLiteral("/library/") + pathSegment(m_pack.id()));
    const WorkshopAnswer answer = co_await std::move(removal);
    if (!self)
        co_return;
    // Cleared before the outcome is examined, so that after a failure the page stays with working
    // buttons. Success closes the page.
    setBusy(false);
    if (!answer.ok()) {
        snack(*answer.error);
        co_return;
    }
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}

WorkshopSharedPackScreen::WorkshopSharedPackScreen(AppState &state, QString code, WorkshopStickerCallback onSticker,
                                                   PictureSource *pictures, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_api(state)
    , m_code(std::move(code))
    , m_onSticker(std::move(onSticker))
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("WorkshopSharedPackScreen"));
    m_stack = new QStackedWidget(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    auto *waiting = new NavigatorPage;
    QStackedWidget *waitingBody = pageWithBar(waiting, setsTitle());
    auto *spinnerBox = new QWidget;
    auto *spinnerColumn = new QVBoxLayout(spinnerBox);
    spinnerColumn->addWidget(new VelminaSpinner(32, 2.5), 0, Qt::AlignCenter);
    waitingBody->addWidget(spinnerBox);
    m_stack->addWidget(waiting);

    m_failed = new NavigatorPage;
    // m_failed is declared as a plain QWidget; the cast holds because the object was created as a
    // NavigatorPage just above.
    QStackedWidget *failedBody = pageWithBar(static_cast<NavigatorPage *>(m_failed), setsTitle());
    auto *failedBox = new QWidget;
    auto *failedColumn = new QVBoxLayout(failedBox);
    failedColumn->addStretch(1);
    failedColumn->addWidget(bodyTextLabel(l10n::tr(QStringLiteral("Не удалось загрузить набор")), 16, 500, false),
                            0, Qt::AlignHCenter);
    m_retry = new VelminaFilledButton(l10n::tr(QStringLiteral("Повторить")), [this] { spawnDetached(load()); });
    m_retry->setObjectName(QStringLiteral("workshop_shared_retry"));
    failedColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    failedColumn->addStretch(1);
    failedBody->addWidget(failedBox);
    m_stack->addWidget(m_failed);
    // Must stay last: a QCoro task runs at once up to its first wait, and load() already switches
    // m_stack to the waiting page at index 0.
    spawnDetached(load());
}

// Each call takes a new number, and only the newest may change the screen. If call 1 is still
// waiting when call 2 starts, m_generation is 2, so the answer to call 1 is dropped whichever
// arrives first.
QCoro::Task<> WorkshopSharedPackScreen::load()
{
    const QPointer<WorkshopSharedPackScreen> self(this);
    const int generation = ++m_generation;
    m_stack->setCurrentIndex(0);
    auto loading = m_api.sharedPack(m_code);
    const WorkshopPackAnswer answer = co_await std::move(loading);
    if (!self || generation != m_generation)
        co_return;
    if (!answer.pack) {
        m_stack->setCurrentWidget(m_failed);
        co_return;
    }
    // A preview from an earlier load is deleted from the event loop, not here, so code of its own
    // still on the call stack can finish.
    if (m_preview)
        m_preview->deleteLater();
    // If the caller's picture source has been destroyed meanwhile, the QPointer yields null and
    // the preview makes its own source. The stack becomes the parent of the new page.
    m_preview = new WorkshopPackPreview(m_state, *answer.pack, m_api, m_code, m_onSticker, m_pictures);
    m_stack->addWidget(m_preview);
    m_stack->setCurrentWidget(m_preview);
}

} // namespace velmina
