/*
 * Draws the screen for a status shared by two users and sends the user's decisions about it to the
 * server. followState() compares the session's status version with the last one seen and queues
 * load(), which fetches the overview; rebuild() then recreates the cards from m_overview, m_error
 * and m_busy. A button starts act(), directly or after a dialog in change() or end(), and act()
 * runs the request and loads again. These coroutines can outlive the screen, so after a wait they
 * consult m_alive before touching a member.
 */
#include "ui/chat_info/duo_status_screen.h"

#include "api/duo_status_api.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/session/session_state.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/chat_info/duo_status_line.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

const QString kDuoHeart = QStringLiteral("💞");

// Starts from the theme's bodyMedium and replaces only size, weight and colour, so whatever else
// the style holds follows the theme.
TextStyle duoScreenText(const QWidget *w, double size, int weight, QColor color)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = std::move(color);
    return style;
}

// The colour comes in as a function, not a value, so it is read from the theme of the widget being
// styled. The lambda captures by value because it outlives this call.
QLabel *duoLabel(const QString &text, double size, int weight, QColor (*color)(const QWidget *), const QString &name = {})
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    applyTextStyle(label, [size, weight, color](const QWidget *w) { return duoScreenText(w, size, weight, color(w)); });
    return label;
}

// Plain functions, because duoLabel() takes a function pointer and a capturing lambda would not
// convert to one.
QColor mainOf(const QWidget *w) { return VelminaColors::of(w).textMain; }
QColor secOf(const QWidget *w) { return VelminaColors::of(w).textSec; }

// A row of a card: the emoji, a title and a line under it, buttons at the end.
QWidget *duoRow(const QString &emoji, const QString &title, const QString &subtitle, const QList<QWidget *> &buttons = {})
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(12);
    // An empty emoji falls back to the heart; the pending-change row in rebuild() relies on that.
    // duoLabel() turns wrapping on, so it is turned off again to keep the emoji on one line.
    QLabel *face = duoLabel(emoji.isEmpty() ? kDuoHeart : emoji, 24, 400, mainOf);
    face->setWordWrap(false);
    line->addWidget(face, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(duoLabel(title, 15, 600, mainOf));
    if (!subtitle.isEmpty())
        texts->addWidget(duoLabel(subtitle, 13, 400, secOf));
    // The stretch of 1 gives the texts the spare width, which keeps the buttons at the far edge.
    line->addLayout(texts, 1);
    if (!buttons.isEmpty()) {
        auto *actions = new QVBoxLayout;
        actions->setSpacing(4);
        for (QWidget *button : buttons)
            actions->addWidget(button);
        line->addLayout(actions);
    }
    return row;
}

// Stacks a caption above a bordered card that holds the rows. Adding a row to the layout makes the
// card its parent, so callers pass freshly built widgets and must not delete them. The given name
// goes on the outer section, because the card's own object name is needed by its style rule.
QWidget *duoCard(const QString &caption, const QList<QWidget *> &rows, const QString &name)
{
    auto *section = new QWidget;
    section->setObjectName(name);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(duoLabel(caption, 13, 600, secOf));
    auto *card = new QWidget;
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector matches the object name set below, so fill and border stay off the labels and
    // buttons inside the card; renaming the card would lose the style. HexArgb keeps the alpha of
    // the theme colours, which plain name() would drop.
    whenThemed(card, [](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        w->setStyleSheet(QStringLiteral("QWidget#duo-card { background: %1; border: 1px solid %2; border-radius: 16px; }")
                             .arg(colors.surface.name(QColor::HexArgb), colors.border.name(QColor::HexArgb)));
    });
    card->setObjectName(QStringLiteral("duo-card"));
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(0, 4, 0, 4);
    inner->setSpacing(0);
    for (QWidget *row : rows)
        inner->addWidget(row);
    column->addWidget(card);
    return section;
}

} // namespace

DuoStatusScreen::DuoStatusScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("DuoStatusScreen"));
    auto *back = makeThemedIconButton(VelminaIcons::back(), 24, l10n::tr(QStringLiteral("Назад")));
    back->setObjectName(QStringLiteral("duo-back"));
    // The navigator is looked up at click time, since the page need not be inside one while it is
    // being constructed.
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    QLabel *title = plainLabel(QStringLiteral("Vaz Edozar"));
    applyTextStyle(title, [](const QWidget *w) { return duoScreenText(w, 20, 600, VelminaColors::of(w).textMain); });
    auto *bar = new GlassAppBar(title, {}, back);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(16);
    column->addWidget(duoLabel(l10n::tr(QStringLiteral("Общий статус на двоих. Его видят в профиле у вас обоих — только "
                                                       "после того, как оба подтвердили. Завершить может любой из вас.")),
                               14, 400, secOf, QStringLiteral("duo-intro")));
    // The cards get a layout of their own, so rebuild() can clear it without touching the intro
    // above or the stretch below.
    m_sections = new QVBoxLayout;
    m_sections->setSpacing(16);
    column->addLayout(m_sections);
    column->addStretch(1);
    QScrollArea *scroll = makePageScrollArea(QStringLiteral("duo-list"));
    scroll->setWidget(centredColumnHolder(body));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaPageScaffold(bar, scroll));

    connect(&state, &AppState::changed, this, [this] { followState(); });
    // rebuild() runs first so that the loading state is there at once. followState() then queues
    // the first load, because m_seenVersion starts at -1 and differs from the session's version.
    rebuild();
    followState();
}

// Destroying m_alive, the only shared_ptr to the flag, is what makes expired() true in the
// coroutines. They must hold it as a weak_ptr: a shared copy in one of them would keep the others
// believing that the screen exists. The destructor also has to be defined where DuoStatusOverview
// is complete, since unique_ptr deletes it.
DuoStatusScreen::~DuoStatusScreen() { *m_alive = false; }

// Runs on AppState::changed, whatever the change was about; the version comparison lets through
// only those that concern the shared status.
void DuoStatusScreen::followState()
{
    const qint64 version = m_state.session().duoStatusVersion();
    if (version == m_seenVersion)
        return;
    // Stored before the queue test: if versions 5 and 6 arrive in one turn, one load covers both,
    // and 6 is not taken for new on the next signal.
    m_seenVersion = version;
    // Several changes before the next turn of the loop load once.
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    // With the screen as context object the call is dropped if the screen is destroyed first. The
    // flag is cleared before load() starts, so a change that comes while the request is running
    // queues another load.
    QTimer::singleShot(0, this, [this] {
        m_reloadQueued = false;
        spawnDetached(load());
    });
}

// Fetches the overview and redraws. followState() and act() can each have a load in flight: with
// serials 3 and 4 running, the answer to 3 no longer matches m_loadSerial, so that call returns
// without storing or drawing anything.
QCoro::Task<> DuoStatusScreen::load()
{
    ++m_loads;
    const quint64 serial = ++m_loadSerial;
    const std::weak_ptr<bool> alive = m_alive;
    // The newest request's answer wins, whichever finishes last.
    WaitGuard guard =
        WaitGuard(m_state).whileWanted([this, alive, serial] { return !alive.expired() && serial == m_loadSerial; });
    try {
        QCoro::Task<DuoStatusOverview> asking = m_state.duoStatus().loadOverview();
        DuoStatusOverview overview = co_await std::move(asking);
        // Must come before any member is written. The guard's condition tests the weak_ptr before
        // it reads m_loadSerial, so a destroyed screen is not read either.
        if (!guard.holds())
            co_return;
        m_overview = std::make_unique<DuoStatusOverview>(std::move(overview));
        // An old error has to go, because rebuild() shows m_error ahead of the overview.
        m_error.reset();
    } catch (const DuoStatusError &error) {
        if (!guard.holds())
            co_return;
        // The previous m_overview is kept, but stays hidden behind the error until a load
        // succeeds.
        m_error = error.unsupported() ? l10n::tr(QStringLiteral("Сервер пока не поддерживает Vaz Edozar")) : error.message();
    }
    rebuild();
}

// Recreates the cards from the current members; nothing is updated in place, so whoever changes
// m_overview, m_error or m_busy has to call this afterwards.
void DuoStatusScreen::rebuild()
{
    // act() can get here from inside the clicked signal of a button in this layout, so deleting
    // the widgets on the spot would destroy the sender while it is still being handled.
    clearLayoutLater(m_sections, LayoutClear::markGone);
    if (m_error) {
        m_sections->addWidget(duoLabel(*m_error, 15, 400, mainOf, QStringLiteral("duo-error")));
        return;
    }
    // True only until the first answer: m_overview is never reset, so later reloads leave the
    // existing cards up while they run.
    if (!m_overview) {
        auto *loading = new VelminaLoadState(QString(), {}, true);
        loading->setObjectName(QStringLiteral("duo-loading"));
        m_sections->addWidget(loading);
        return;
    }
    // Builds a flat text button that calls run when clicked. Whether it is enabled is fixed here
    // from m_busy, which is why act() rebuilds both when it starts and when it ends. The cast at
    // the end gives the lambda the type that the row lists hold.
    const auto button = [this](const QString &label, const QString &name, std::function<void()> run, bool danger = false) {
        auto *b = new QPushButton(label);
        b->setObjectName(name);
        b->setFlat(true);
        b->setEnabled(!m_busy);
        b->setCursor(Qt::PointingHandCursor);
        whenThemed(b, [danger](QWidget *w) {
            const VelminaColors &colors = VelminaColors::of(w);
            w->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; font-weight: 600; padding: 4px 8px; }"
                                            "QPushButton:disabled { color: %2; }")
                                 .arg((danger ? colors.danger() : colors.accent).name(), colors.textSec.name()));
        });
        connect(b, &QPushButton::clicked, this, std::move(run));
        return static_cast<QWidget *>(b);
    };
    DuoStatusApi &api = m_state.duoStatus();
    QList<QWidget *> now;
    if (const std::optional<DuoStatus> &active = m_overview->active) {
        // Id and name are copied for the click handlers, because the next load replaces m_overview
        // and would leave references dangling.
        const QString id = active->id;
        const QString partner = active->withUsername;
        now << duoRow(active->emoji, active->text.isEmpty() ? l10n::tr(QStringLiteral("Вместе")) : active->text,
                      QStringLiteral("Duo: ") + partner);
        // A pending change is shown below the status still in force. If the answer is this user's
        // to give, the row gets decline and accept buttons; otherwise it only names the partner
        // being waited for.
        if (active->hasPendingChange()) {
            QList<QWidget *> decide;
            QString waiting;
            if (active->awaitingMe) {
                waiting = l10n::trFormat(QStringLiteral("{0} предлагает изменить статус"), {partner});
                decide << button(l10n::tr(QStringLiteral("Отклонить")), QStringLiteral("duo-change-decline"), [this, &api, id] {
                    spawnDetached(act(l10n::tr(QStringLiteral("Изменение отклонено")), [&api, id] { return api.decline(id); }));
                }) << button(l10n::tr(QStringLiteral("Подтвердить")), QStringLiteral("duo-change-accept"), [this, &api, id] {
                    spawnDetached(act(l10n::tr(QStringLiteral("Статус обновлён")), [&api, id] { return api.accept(id); }));
                });
            } else {
                waiting = l10n::trFormat(QStringLiteral("Ждём подтверждения: {0}"), {partner});
            }
            QWidget *change = duoRow(QString(), l10n::trFormat(QStringLiteral("Новый вариант: {0}"), {active->proposalLabel()}),
                                     waiting, decide);
            change->setObjectName(QStringLiteral("duo-pending-change"));
            now << change;
        }
        auto *ends = new QWidget;
        auto *endsRow = new QHBoxLayout(ends);
        endsRow->setContentsMargins(14, 4, 14, 8);
        endsRow->addStretch(1);
        endsRow->addWidget(button(l10n::tr(QStringLiteral("Изменить")), QStringLiteral("duo-change"), [this] { spawnDetached(change()); }));
        endsRow->addWidget(button(l10n::tr(QStringLiteral("Завершить")), QStringLiteral("duo-end"), [this] { spawnDetached(end()); }, true));
        now << ends;
    } else {
        now << duoRow(kDuoHeart, l10n::tr(QStringLiteral("Нет общего статуса")),
                      l10n::tr(QStringLiteral("Откройте профиль друга и нажмите «Vaz Edozar».")));
    }
    m_sections->addWidget(duoCard(l10n::tr(QStringLiteral("Сейчас")), now, QStringLiteral("duo-now")));

    if (!m_overview->incoming.isEmpty()) {
        QList<QWidget *> rows;
        for (const DuoStatus &duo : m_overview->incoming) {
            const QString id = duo.id;
            const QString who = duo.withUsername;
            // Here the partner's name is the title and the status text the subtitle, the reverse
            // of the active card. An empty text is shown as the default word, as it is there.
            rows << duoRow(duo.emoji, who, duo.text.isEmpty() ? l10n::tr(QStringLiteral("Вместе")) : duo.text,
                           {button(l10n::tr(QStringLiteral("Отклонить")), QStringLiteral("duo-incoming-decline"), [this, &api, id] {
                                spawnDetached(act(l10n::tr(QStringLiteral("Предложение отклонено")), [&api, id] { return api.decline(id); }));
                            }),
                            button(l10n::tr(QStringLiteral("Подтвердить")), QStringLiteral("duo-incoming-accept"), [this, &api, id, who] {
                                spawnDetached(act(l10n::trFormat(QStringLiteral("Vaz Edozar включён: {0}"), {who}),
                                                  [&api, id] { return api.accept(id); }));
                            })});
        }
        m_sections->addWidget(duoCard(l10n::tr(QStringLiteral("Вам предлагают")), rows, QStringLiteral("duo-incoming")));
    }
    if (!m_overview->outgoing.isEmpty()) {
        QList<QWidget *> rows;
        for (const DuoStatus &duo : m_overview->outgoing) {
            const QString id = duo.id;
            QStringList label;
            // Joins only the parts that are present: emoji "A" with text "B" gives "A B", and an
            // emoji alone gives "A" without a trailing space.
            for (const QString &part : {duo.emoji, duo.text}) {
                if (!part.isEmpty())
                    label << part;
            }
            rows << duoRow(duo.emoji, duo.withUsername,
                           l10n::trFormat(QStringLiteral("{0} · ждём подтверждения"), {label.join(u' ')}),
                           {button(l10n::tr(QStringLiteral("Отозвать")), QStringLiteral("duo-outgoing-withdraw"), [this, &api, id] {
                               // Withdrawing one's own proposal uses the same end() request as
                               // finishing an active status, not decline().
                               spawnDetached(act(l10n::tr(QStringLiteral("Предложение отозвано")), [&api, id] { return api.end(id); }));
                           })});
        }
        m_sections->addWidget(duoCard(l10n::tr(QStringLiteral("Вы предложили")), rows, QStringLiteral("duo-outgoing")));
    }
}

// Takes its arguments by value so that they live in the coroutine frame across the waits; the
// closure in operation may itself be a coroutine that reads its captures after suspending. A
// second call while one is running returns at once.
QCoro::Task<> DuoStatusScreen::act(QString success, std::function<QCoro::Task<>()> operation)
{
    if (m_busy)
        co_return;
    m_busy = true;
    rebuild();
    const std::weak_ptr<bool> alive = m_alive;
    WaitGuard guard = WaitGuard(m_state).whileWanted([alive] { return !alive.expired(); });
    std::optional<QString> said;
    try {
        QCoro::Task<> running = operation();
        co_await std::move(running);
        if (guard.holds()) {
            // m_busy is still set during this reload, so the cards it draws keep their buttons
            // disabled until the final rebuild() below.
            snack(success);
            QCoro::Task<> reloading = load();
            co_await std::move(reloading);
        }
    } catch (const DuoStatusError &error) {
        // Only stored here: the screen may have gone during the wait, so showing the text has to
        // follow the check below.
        said = error.message();
    }
    if (alive.expired())
        co_return;
    if (said && guard.holds())
        snack(*said);
    // Reached even when the guard no longer holds, as long as the screen exists; otherwise the
    // buttons would stay disabled.
    m_busy = false;
    rebuild();
}

// Asks for a new emoji and text for the active status and sends them as a proposal to the same
// partner. m_busy is not set while the dialog is open, so act() tests it again.
QCoro::Task<> DuoStatusScreen::change()
{
    if (m_busy || !m_overview || !m_overview->active)
        co_return;
    // A copy, because a reload during the dialog may replace m_overview or leave it without an
    // active status.
    const DuoStatus active = *m_overview->active;
    const std::weak_ptr<bool> alive = m_alive;
    QCoro::Task<std::optional<std::pair<QString, QString>>> asking = showDuoStatusProposalDialog(
        this, active.withUsername, active.emoji.isEmpty() ? kDuoHeart : active.emoji, active.text);
    const std::optional<std::pair<QString, QString>> chosen = co_await std::move(asking);
    if (!chosen || alive.expired())
        co_return;
    DuoStatusApi &api = m_state.duoStatus();
    const QString partner = active.withUserId;
    // This closure is a coroutine whose captures live in the closure object. act() holds it in its
    // frame until the request is done, so they stay valid.
    co_await act(l10n::tr(QStringLiteral("Новый вариант отправлен на подтверждение")),
                 [&api, partner, chosen]() -> QCoro::Task<> {
                     QCoro::Task<std::optional<DuoStatus>> sending = api.propose(partner, chosen->first, chosen->second);
                     co_await std::move(sending);
                 });
}

QCoro::Task<> DuoStatusScreen::end()
{
    if (m_busy || !m_overview || !m_overview->active)
        co_return;
    // Copied before the dialog for the same reason as in change(): the overview may be replaced
    // while the user decides.
    const QString id = m_overview->active->id;
    const std::weak_ptr<bool> alive = m_alive;
    QCoro::Task<bool> asking = confirmWithVelminaDialog(
        this, {.title = l10n::tr(QStringLiteral("Завершить Vaz Edozar?")),
               .message = l10n::tr(QStringLiteral("Статус исчезнет у вас обоих. Его можно будет предложить снова.")),
               .cancel = l10n::tr(QStringLiteral("Отмена")),
               .proceed = l10n::tr(QStringLiteral("Завершить")),
               .destructive = true});
    // The wait comes first in the condition, so the weak_ptr is tested after the dialog has closed
    // and not before.
    if (!co_await std::move(asking) || alive.expired())
        co_return;
    DuoStatusApi &api = m_state.duoStatus();
    co_await act(l10n::tr(QStringLiteral("Vaz Edozar завершён")), [&api, id] { return api.end(id); });
}

void DuoStatusScreen::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(text);
}

} // namespace velmina
