/*
 * Shows the accounts saved on this device, switches between them, starts adding another, and
 * removes one or all of them. Both pages draw from the session state: a change signal or a page's
 * own flag queues a rebuild, which compares a signature of what is shown and fills the page again
 * only if it differs. Slow work runs in static coroutines that hold the page by QPointer and test
 * it after each wait, since the page may be gone by then. The flags m_loading, m_switching and
 * m_busy are set before such work starts and cleared when it ends, and they keep a second run from
 * starting. A finished switch, or a removal that touches the current account, returns to the first
 * page.
 */
#include "ui/settings/accounts_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/session/session_state.h"
#include "state/wait_guard.h"
#include "theme/velmina_colors.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/navigator.h"
#include "ui/settings/account_rows.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Reads a field as text whatever its type: a missing or null one gives an empty string, a string
// comes unquoted, and the number 42 becomes "42". The entry has to be a JSON object, as value()
// throws on other types.
QString entryText(const Json &entry, const char *key)
{
    const Json value = entry.value(key, Json());
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

void showAccountSnack(const QWidget *page, const QString &text)
{
    // Without an overlay host over the page the message is dropped.
    if (OverlayHost *host = OverlayHost::of(page))
        host->showSnack(text);
}

// Lies over the whole page while a switch runs: takes every press, and
// shows the activity pill at the top.
class SwitchOverlay final : public QWidget {
public:
    SwitchOverlay(const QString &name, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("account-switch-overlay"));
        setFocusPolicy(Qt::StrongFocus);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 8, 16, 0);
        auto *notice = new CompactActivityNotice(l10n::tr(QStringLiteral("Переключаем аккаунт…")), name);
        notice->setAccessibleDescription(QStringLiteral("live"));
        column->addWidget(notice, 0, Qt::AlignHCenter | Qt::AlignTop);
        column->addStretch(1);
    }

protected:
    // An accepted event ends here; an ignored one would be passed on to the parent page.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
};

QLabel *accountsLead(const QString &text)
{
    QLabel *label = settingsLabel(text, 14, 400, true, true);
    label->setContentsMargins(4, 0, 4, 4);
    return label;
}

} // namespace

// "_id" is preferred and "id" is used when it is missing or blank: an "_id" of one space with an
// "id" of 7 gives "7". An empty result means the entry cannot be addressed, and the callers refuse
// to switch to it or remove it.
QString savedAccountId(const Json &entry)
{
    QString id = entryText(entry, "_id").trimmed();
    if (id.isEmpty())
        id = entryText(entry, "id").trimmed();
    return id;
}

// ---- AccountsScreen

AccountsScreen::AccountsScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_signIn(std::make_unique<AppStateSignInSession>(state))
{
    setObjectName(QStringLiteral("AccountsScreen"));
    m_pictures = NetworkPictureSource::forAccount(state, this);
    auto *refresh = makeThemedIconButton(hugeIcon(0xF130), 22, l10n::tr(QStringLiteral("Обновить аккаунты")), 44);
    refresh->setObjectName(QStringLiteral("accounts-refresh"));
    connect(refresh, &QAbstractButton::clicked, this, [this] { load(); });
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Аккаунты")), QStringLiteral("accounts-back"), {refresh});
    connect(&m_state, &AppState::changed, this, [this] { scheduleRebuild(); });
    // Fills the page at once from what the session already holds; the load queued below only
    // refreshes it.
    rebuild();
    // After the first frame, as long as the page is still there.
    QTimer::singleShot(0, this, [this] { load(); });
}

AccountsScreen::~AccountsScreen() = default;

// Runs one refresh at a time and none during a switch. The flag goes up before the coroutine
// starts, so a second press on the button returns here. An old error is cleared first, which takes
// its row and the retry button away while the new attempt runs.
void AccountsScreen::load()
{
    if (m_loading || m_switching)
        return;
    m_loading = true;
    m_error.reset();
    scheduleRebuild();
    spawnDetached(runLoad(QPointer(this)));
}

QCoro::Task<> AccountsScreen::runLoad(QPointer<AccountsScreen> self)
{
    bool failed = false;
    try {
        QCoro::Task<> updating = self->m_state.session().updateSavedAccount();
        co_await std::move(updating);
    } catch (const StaleAnswer &) {
        // The account changed meanwhile: nothing failed, the list follows it.
    } catch (...) {
        failed = true;
    }
    // The page may have been closed during the wait, so no member is touched before this test.
    if (!self)
        co_return;
    if (failed)
        self->m_error = l10n::tr(QStringLiteral("Не удалось обновить сохранённые аккаунты."));
    // Cleared after success, failure and a stale answer alike; left set, it would make load()
    // return at once from then on.
    self->m_loading = false;
    self->scheduleRebuild();
}

// Ignores a tap on the current account, on an entry without an id, and while another switch is
// under way. m_switching is set before the question is asked, so it also covers the time the
// question stays open.
void AccountsScreen::switchTo(const Json &entry)
{
    const QString id = savedAccountId(entry);
    if (m_switching || id.isEmpty() || entry.value("isCurrent", false) == true)
        return;
    m_switching = true;
    spawnDetached(askThenSwitch(QPointer(this), entry));
}

// The entry is taken by value because the reference switchTo() gets can point into the tile's own
// tap handler, and a rebuild during the wait may delete that tile.
QCoro::Task<> AccountsScreen::askThenSwitch(QPointer<AccountsScreen> self, Json entry)
{
    // What the switch takes away is asked first, as closing the window
    // asks it; a "no" keeps the account and the pages.
    auto asking = Navigator::mayAllGo(self->window(), self);
    const bool left = co_await std::move(asking);
    if (!self)
        co_return;
    if (!left) {
        // Nothing else has to be undone here, since the overlay is made only after a "yes".
        self->m_switching = false;
        co_return;
    }
    self->m_target = entry;
    delete self->m_overlay;
    self->m_overlay = new SwitchOverlay(entryText(entry, "username"), self);
    // The overlay is in no layout, so it has no useful size until it is placed by hand. It is then
    // raised over the page's other widgets and given the keyboard focus.
    self->placeOverlay();
    self->m_overlay->show();
    self->m_overlay->raise();
    self->m_overlay->setFocus();
    spawnDetached(runSwitch(self, savedAccountId(entry)));
}

QCoro::Task<> AccountsScreen::runSwitch(QPointer<AccountsScreen> self, QString id)
{
    // The overlay is drawn before the switch: the old account's state goes
    // in one stretch of work that would otherwise freeze the page silently.
    co_await nextTurn();
    if (!self)
        co_return;
    // Holds the message to show: empty after the wait means that the switch went through, a text
    // means that it did not. A stale answer also leaves it empty, which is why overtaken is kept
    // apart.
    std::optional<QString> result;
    bool overtaken = false;
    try {
        QCoro::Task<std::optional<QString>> switching = self->m_state.session().switchAccount(id);
        result = co_await std::move(switching);
    } catch (const StaleAnswer &) {
        // Another sign-in, switch or sign-out took over: nothing failed.
        overtaken = true;
    } catch (...) {
        result = l10n::tr(QStringLiteral("Не удалось переключить аккаунт. Попробуйте ещё раз."));
    }
    if (!self)
        co_return;
    // The page is made usable again before the outcome is looked at, so each of the ways out below
    // leaves it unlocked. willPop() has also stopped refusing by the time popToFirst() is called.
    self->m_switching = false;
    self->m_target.reset();
    if (self->m_overlay) {
        self->m_overlay->deleteLater();
        // The widget itself goes later, but the pointer is cleared now, so a resize or rebuild in
        // between leaves the dying overlay alone.
        self->m_overlay = nullptr;
    }
    self->scheduleRebuild();
    // Whatever overtook this switch decides what is shown next, so there is neither a message nor
    // a return to the first page.
    if (overtaken)
        co_return;
    if (result) {
        showAccountSnack(self, *result);
        co_return;
    }
    // The root view now shows the other account.
    if (Navigator *navigator = Navigator::of(self))
        navigator->popToFirst();
}

void AccountsScreen::addAccount()
{
    if (m_switching)
        return;
    // Checked against the session as it is now, because the row's enabled state is only as fresh
    // as the last rebuild. The message spells out the number 5, so it has to be changed together
    // with kMaxSavedAccounts.
    if (static_cast<int>(m_state.session().savedAccounts().size()) >= SessionState::kMaxSavedAccounts) {
        showAccountSnack(this, l10n::tr(QStringLiteral("Можно добавить не более 5 аккаунтов")));
        return;
    }
    if (Navigator *navigator = Navigator::of(this))
        spawnDetached(withoutResult(navigator->push(new LoginScreen(*m_signIn, true), QStringLiteral("LoginScreen"))));
}

// Refuses to leave the page from the moment a switch is asked for until it has ended or been
// declined.
QCoro::Task<bool> AccountsScreen::willPop() { co_return !m_switching; }

void AccountsScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    placeOverlay();
}

// Called when the overlay is made and on each resize, so that it keeps covering the whole page.
void AccountsScreen::placeOverlay()
{
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

// Gathers requests: ten state changes in one turn of the event loop give a single rebuild. The
// timer is bound to the page and does not fire once the page is destroyed.
void AccountsScreen::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    // A tapped tile is still handling its click.
    QTimer::singleShot(0, this, [this] {
        // Lowered before the rebuild, so a change that arrives during it can queue the next one.
        m_rebuildQueued = false;
        rebuild();
    });
}

void AccountsScreen::rebuild()
{
    // The state notifies for every change of every area: the page is made
    // again only when what it shows changed, so a tile under the pointer
    // stays the same tile.
    const std::vector<Json> shown = m_state.session().savedAccountsForDisplay();
    Json look = Json::array();
    for (const Json &entry : shown)
        look.push_back(entry);
    // Everything the page shows must be part of this text, or a change to it would not appear.
    // While loading with no error and two saved accounts it ends in "|1|0||2". The arg() calls
    // fill only the literal, not the joined text, so a "%1" in a username is left as it is.
    const QString signature = QString::fromStdString(look.dump()) +
                              QStringLiteral("|%1|%2|%3|%4").arg(m_loading).arg(m_switching).arg(m_error.value_or(QString()))
                                  .arg(m_state.session().savedAccounts().size());
    if (signature == m_shownSignature)
        return;
    m_shownSignature = signature;
    // The refresh button sits outside the rebuilt column and is made once in the constructor, so
    // it is found by name and updated here.
    if (QWidget *refresh = findChild<QWidget *>(QStringLiteral("accounts-refresh")))
        refresh->setEnabled(!m_loading);
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("accounts-body"));
    column->addWidget(accountsLead(l10n::tr(QStringLiteral("Переключайтесь между аккаунтами без выхода"))));
    if (m_loading) {
        auto *spinner = new VelminaSpinner;
        spinner->setObjectName(QStringLiteral("accounts-loading"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    }
    if (m_error) {
        auto *failed = new QWidget;
        failed->setObjectName(QStringLiteral("accounts-error"));
        auto *line = new QHBoxLayout(failed);
        line->setContentsMargins(4, 0, 4, 0);
        line->addWidget(settingsLabel(*m_error, 14, 500, true, true), 1);
        auto *retry = makeOutlinedButton(l10n::tr(QStringLiteral("Повторить")));
        retry->setObjectName(QStringLiteral("accounts-retry"));
        connect(retry, &QAbstractButton::clicked, this, [this] { load(); });
        line->addWidget(retry);
        column->addWidget(failed);
    }
    const std::vector<Json> entries = m_state.session().savedAccountsForDisplay();
    if (!entries.empty()) {
        auto *group = new AccountGroup;
        group->setObjectName(QStringLiteral("accounts-list"));
        for (const Json &entry : entries) {
            const QString id = savedAccountId(entry);
            QString name = entryText(entry, "username");
            // An entry without a username still gets a readable title, and the avatar is built
            // from that same name.
            if (name.isEmpty())
                name = l10n::tr(QStringLiteral("Пользователь"));
            const bool current = entry.value("isCurrent", false) == true;
            auto *avatar = new InitialsAvatar(name, 20);
            avatar->setPictureSource(m_pictures);
            if (const QString path = entryText(entry, "avatar"); !path.isEmpty())
                avatar->setImageUrl(path);
            // A numericId of 1042 reads "ID 1042". Without one the subtitle is empty and the row
            // leaves out its second line.
            const QString numeric = entryText(entry, "numericId");
            // The handler holds its own copy of the entry, because the vector it came from ends
            // with this method. The ticked row can be tapped too, but switchTo() returns at once
            // for it.
            auto *tile = new AccountActionRow({.title = name,
                                               .subtitle = numeric.isEmpty() ? QString() : QStringLiteral("ID ") + numeric,
                                               .leading = avatar,
                                               .onTap = [this, entry] { switchTo(entry); },
                                               .end = current ? AccountActionRow::End::Tick : AccountActionRow::End::Arrow});
            tile->setObjectName(QStringLiteral("saved-account-") + id);
            group->add(tile);
        }
        column->addWidget(group);
    }
    // The limit goes by savedAccounts(), the same list addAccount() checks, while the subtitle
    // counts the entries on display: three of them read "3 из 5 аккаунтов".
    const int saved = static_cast<int>(m_state.session().savedAccounts().size());
    auto *actions = new AccountGroup;
    auto *add = new AccountActionRow(
        {.title = l10n::tr(QStringLiteral("Добавить аккаунт")),
         .subtitle = l10n::trFormat(QStringLiteral("{0} из 5 аккаунтов"), {static_cast<int>(entries.size())}),
         .icon = hugeIcon(0xF144),
         .onTap = [this] { addAccount(); },
         .enabled = saved < SessionState::kMaxSavedAccounts});
    add->setObjectName(QStringLiteral("accounts-add"));
    actions->add(add);
    auto *manage = new AccountActionRow({.title = l10n::tr(QStringLiteral("Управление аккаунтами")),
                                         .icon = iconly(0xE94E),
                                         .onTap = [this] {
                                             // Tested at the tap, since starting a switch does not
                                             // itself rebuild the page and the row stays enabled.
                                             if (m_switching)
                                                 return;
                                             if (Navigator *navigator = Navigator::of(this))
                                                 spawnDetached(withoutResult(navigator->push(
                                                     new AccountManagementScreen(m_state),
                                                     QStringLiteral("AccountManagementScreen"))));
                                         }});
    manage->setObjectName(QStringLiteral("accounts-manage"));
    actions->add(manage);
    column->addWidget(actions);
    column->addStretch(1);
    // A rebuild can run in the middle of a switch, and the overlay has to stay topmost to go on
    // taking the presses.
    if (m_overlay)
        m_overlay->raise();
}

// ---- AccountManagementScreen

AccountManagementScreen::AccountManagementScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("AccountManagementScreen"));
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Управление аккаунтами")),
                                QStringLiteral("account-management-back"));
    connect(&m_state, &AppState::changed, this, [this] { scheduleRebuild(); });
    rebuild();
}

// Removes one saved account, or all of them when no entry is given. An entry without an id is
// refused before the page is marked busy. m_busy covers both the question and the work and
// disables the rows; m_removing covers the work alone and shows the spinner.
void AccountManagementScreen::remove(std::optional<Json> entry)
{
    if (m_busy)
        return;
    std::optional<QString> id;
    if (entry) {
        id = savedAccountId(*entry);
        if (id->isEmpty())
            return;
    }
    m_busy = true;
    scheduleRebuild();
    spawnDetached(runRemove(QPointer(this), std::move(entry)));
}

QCoro::Task<> AccountManagementScreen::runRemove(QPointer<AccountManagementScreen> self, std::optional<Json> entry)
{
    AppState &state = self->m_state;
    // The current account is remembered before the question, both to drop an outdated answer and
    // to decide at the end whether the page may stay.
    const QString noted = state.currentUserId();
    QString name;
    if (entry) {
        name = entryText(*entry, "username");
        if (name.isEmpty())
            name = l10n::tr(QStringLiteral("Аккаунт"));
    }
    QCoro::Task<bool> asking = confirmWithVelminaDialog(
        self, entry ? VelminaConfirmation{.title = l10n::tr(QStringLiteral("Удалить сохранённый вход?")),
                                          .message = l10n::trFormat(
                                              QStringLiteral("{0} будет удалён только с этого устройства."), {name}),
                                          .cancel = l10n::tr(QStringLiteral("Отмена")),
                                          .proceed = l10n::tr(QStringLiteral("Удалить")),
                                          .destructive = true}
                    : VelminaConfirmation{.title = l10n::tr(QStringLiteral("Выйти из всех аккаунтов?")),
                                          .message = l10n::tr(
                                              QStringLiteral("Все сохранённые входы будут удалены с этого устройства.")),
                                          .cancel = l10n::tr(QStringLiteral("Отмена")),
                                          .proceed = l10n::tr(QStringLiteral("Выйти")),
                                          .destructive = true});
    const bool yes = co_await std::move(asking);
    if (!self)
        co_return;
    // Another account became current while the question was open: the
    // answer was about a list that is no longer this one.
    if (!yes || state.currentUserId() != noted) {
        self->m_busy = false;
        self->scheduleRebuild();
        co_return;
    }
    // Set only after the "yes", so no spinner turns behind an open question.
    self->m_removing = true;
    self->scheduleRebuild();
    const QString id = entry ? savedAccountId(*entry) : QString();
    bool failed = false;
    try {
        QCoro::Task<> removing = entry ? state.session().removeSavedAccount(id) : state.session().forgetAllAccounts();
        co_await std::move(removing);
    } catch (const StaleAnswer &) {
        // The account changed meanwhile: the entry went all the same.
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    self->m_busy = false;
    self->m_removing = false;
    self->scheduleRebuild();
    // After a failure the page stays open with its rows enabled again, so the removal can be
    // retried.
    if (failed) {
        showAccountSnack(self, l10n::tr(QStringLiteral("Не удалось удалить сохранённый вход. Попробуйте ещё раз.")));
        co_return;
    }
    // The page stays only if a single other account was removed and the current one is unchanged.
    // With "a" current, removing "b" stays, while removing "a" or all accounts goes back to the
    // first page.
    const bool stays = entry && id != noted && state.currentUserId() == noted;
    if (!stays)
        if (Navigator *navigator = Navigator::of(self))
            navigator->popToFirst();
}

// The rebuild waits for the next turn because a tapped row is still inside its own click handler,
// and the rebuild may delete it.
void AccountManagementScreen::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        rebuild();
    });
}

void AccountManagementScreen::rebuild()
{
    const std::vector<Json> shown = m_state.session().savedAccountsForDisplay();
    Json look = Json::array();
    for (const Json &entry : shown)
        look.push_back(entry);
    // m_busy belongs in the signature because it enables and disables the rows. With a question
    // open and two saved accounts the text ends in "|1|0|2".
    const QString signature = QString::fromStdString(look.dump()) +
                              QStringLiteral("|%1|%2|%3").arg(m_busy).arg(m_removing).arg(m_state.session().savedAccounts().size());
    if (signature == m_shownSignature)
        return;
    m_shownSignature = signature;
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("account-management-body"));
    column->addWidget(accountsLead(l10n::tr(QStringLiteral("Удаление сохранённого входа действует только на этом устройстве."))));
    if (m_removing) {
        auto *spinner = new VelminaSpinner;
        spinner->setObjectName(QStringLiteral("account-management-removing"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    }
    const std::vector<Json> entries = m_state.session().savedAccountsForDisplay();
    if (!entries.empty()) {
        auto *group = new AccountGroup;
        for (const Json &entry : entries) {
            const QString id = savedAccountId(entry);
            QString name = entryText(entry, "username");
            if (name.isEmpty())
                name = l10n::tr(QStringLiteral("Аккаунт"));
            const bool current = entry.value("isCurrent", false) == true;
            // A row whose entry has no id is disabled, matching the refusal in remove(). Being
            // disabled also overrides the danger colour in the row's own drawing.
            auto *row = new AccountActionRow({.title = name,
                                              .subtitle = current
                                                              ? l10n::tr(QStringLiteral("Текущий аккаунт · удалить вход"))
                                                              : l10n::tr(QStringLiteral("Удалить сохранённый вход")),
                                              .icon = hugeIcon(0xF659),
                                              .onTap = [this, entry] { remove(entry); },
                                              .enabled = !m_busy && !id.isEmpty(),
                                              .danger = true});
            row->setObjectName(QStringLiteral("remove-account-") + id);
            group->add(row);
        }
        column->addWidget(group);
    }
    // Outlined in the danger colours, across the column.
    auto *all = new QPushButton(l10n::tr(QStringLiteral("Выйти из всех аккаунтов")));
    all->setCursor(Qt::PointingHandCursor);
    all->setMinimumHeight(44);
    all->setObjectName(QStringLiteral("accounts-forget-all"));
    // With nothing saved there is nothing to forget, so the button is off then as well as during a
    // removal.
    all->setEnabled(!m_busy && !m_state.session().savedAccounts().empty());
    // A style sheet holds its colours as plain text, so it is composed from the widget's theme
    // here instead of once for good. Each marker is filled at every place it occurs: %1 is the
    // text and border colour, %2 replaces both when disabled. The radius of 22 is half the minimum
    // height of 44, which rounds the ends fully.
    whenThemed(all, [](QWidget *w) {
        const QColor danger = VelminaColors::of(w).danger();
        w->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1; "
                                        "border-radius: 22px; font-size: 14px; font-weight: 600; padding: 0 18px; }"
                                        "QPushButton:disabled { color: %2; border-color: %2; }")
                             .arg(danger.name(), VelminaColors::of(w).textSec.name()));
    });
    connect(all, &QAbstractButton::clicked, this, [this] { remove(std::nullopt); });
    column->addWidget(all);
    column->addStretch(1);
}

} // namespace velmina
