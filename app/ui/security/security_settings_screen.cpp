/*
 * Shows the account's and the device's protection settings on one page and carries out the changes
 * made there. Member fields hold what is known, rebuild() draws the whole body from them, and
 * handlers change a field and then ask for a deferred rebuild instead of editing widgets. Loading
 * runs three reads side by side, each with its own time limit, and each publishes its part as it
 * arrives. The coroutines outlive clicks and possibly the page, so they check a QPointer, and
 * where needed the account or a load number, after waiting and before touching the page.
 */
#include "ui/security/security_settings_screen.h"

#include "l10n/tr.h"
#include "models/user.h"
#include "services/security_service.h"
#include "state/app_state.h"
#include "state/settings/account_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/security/account_email_dialog.h"
#include "ui/security/account_login_security_screen.h"
#include "ui/security/account_management_proof.h"
#include "ui/security/pin_setup_dialog.h"
#include "ui/settings/privacy_settings_screen.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The device's own values get five seconds in total, and each of the two account requests gets
// eight.
constexpr Duration kLocalLimit = std::chrono::seconds(5);
constexpr Duration kAccountLimit = std::chrono::seconds(8);

TextStyle rowTitleStyle(const QWidget *w)
{
    return themeOf(w).textTheme.bodyLarge.withSize(15).withWeight(600).withColor(VelminaColors::of(w).textMain);
}
TextStyle rowSubtitleStyle(const QWidget *w)
{
    return themeOf(w).textTheme.bodyMedium.withSize(13).withColor(VelminaColors::of(w).textSec);
}

// A title with a second line, and what stands at its end.
QWidget *textColumn(const QString &title, const QString &subtitle)
{
    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(3);
    auto *name = plainLabel(title);
    name->setWordWrap(true);
    applyTextStyle(name, rowTitleStyle);
    box->addWidget(name);
    // An empty subtitle adds no label at all, so a row with one line keeps no gap beneath it.
    if (!subtitle.isEmpty()) {
        auto *second = plainLabel(subtitle);
        second->setWordWrap(true);
        applyTextStyle(second, rowSubtitleStyle);
        box->addWidget(second);
    }
    return column;
}

// The trailing widget may be null; the chevron is added either way. The title doubles as the
// accessible name of the whole card, since the labels inside are parts of one control.
QWidget *tappableRow(const QString &name, const QString &title, const QString &subtitle, QWidget *trailing,
                     std::function<void()> onTap)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(textColumn(title, subtitle), 1);
    if (trailing)
        row->addWidget(trailing);
    auto *chevron = plainLabel(QStringLiteral("›"));
    applyTextStyle(chevron, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyLarge.withSize(22).withWeight(400).withColor(VelminaColors::of(w).textSec);
    });
    row->addWidget(chevron);
    auto *card = new VelminaListCard(content, std::move(onTap), {16, 12, 16, 12});
    card->setObjectName(name);
    card->setAccessibleName(title);
    return card;
}

QLabel *sectionTitle(const QString &text)
{
    auto *label = plainLabel(text);
    applyTextStyle(label, sectionCaptionStyle);
    label->setContentsMargins(20, 16, 20, 6);
    label->setAccessibleDescription(QStringLiteral("heading"));
    return label;
}

QWidget *card(QWidget *content)
{
    auto *frame = new QWidget;
    auto *box = new QVBoxLayout(frame);
    box->setContentsMargins(16, 0, 16, 0);
    box->addWidget(new VelminaGlassCard(content, 20, QMargins(0, 4, 0, 4)));
    return frame;
}

QWidget *column(const QList<QWidget *> &rows)
{
    auto *holder = new QWidget;
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // Null entries are skipped, which lets a caller list optional rows in place, as the app lock
    // card does with biometrics and the timeout.
    for (QWidget *row : rows)
        if (row)
            box->addWidget(row);
    return holder;
}

QLabel *statusLabel(const QString &text, bool success)
{
    auto *label = plainLabel(text);
    applyTextStyle(label, [success](const QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        return themeOf(w).textTheme.bodyMedium.withSize(13).withWeight(600).withColor(success ? colors.success()
                                                                                               : colors.textSec);
    });
    return label;
}

// The code the server mailed, typed in a dialog of its own.
QCoro::Task<std::optional<QString>> askTwoFactorCode(const QWidget *context, bool enabling, QString email)
{
    // Everything the dialog needs hangs on the content widget: the buttons close the layer around
    // it, and it is the context object of the connections below.
    auto *field = new VelminaDialogTextField({.hintText = QStringLiteral("000000"), .maxLength = 6, .autofocus = true});
    field->setObjectName(QStringLiteral("two-factor-code"));
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    box->addWidget(centredLabel(email.isEmpty() ? l10n::tr(QStringLiteral("Введите шестизначный код из письма"))
                                                : l10n::trFormat(QStringLiteral("Код из письма, отправленного на {0}"), {email}),
                                [](const QWidget *w) { return rowSubtitleStyle(w); }));
    box->addWidget(field);
    auto *cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")),
                                            .onPressed = [content] { closeEnclosingLayer(content); }});
    // Made without an onPressed, because refresh() attaches the click handler itself, together
    // with the code it should return.
    auto *confirm = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Подтвердить")), .emphasized = true});
    confirm->setObjectName(QStringLiteral("two-factor-confirm"));
    const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    // Runs once at the start and after each edit. It cleans the text, sets whether the button can
    // be pressed and binds the current code to it. Pasting "12a34" leaves "1234", four digits, so
    // the button stays disabled.
    const auto refresh = [field, confirm, content, sixDigits] {
        // Digits only: a pasted letter goes.
        const QString text = field->text();
        QString digits;
        // isDigit() also accepts the digits of other scripts; the limit of 128 leaves just 0 to 9.
        for (const QChar c : text)
            if (c.isDigit() && c.unicode() < 128)
                digits.append(c);
        if (digits != text) {
            // setPlainText() would emit textChanged and re-enter this function. It also puts the
            // cursor at the start, hence the move to the end.
            QSignalBlocker block(field);
            field->setPlainText(digits);
            field->moveCursor(QTextCursor::End);
        }
        const QString trimmed = digits.trimmed();
        confirm->setEnabled(sixDigits.match(trimmed).hasMatch());
        // Each edit connects a new handler with its own copy of the code, so the earlier one must
        // go first, or one click would run them all, the oldest code first. This drops every
        // receiver of clicked, so another handler attached to this button would be lost as well.
        QObject::disconnect(confirm, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(confirm, &QAbstractButton::clicked, content,
                         [content, trimmed] { closeEnclosingLayer(content, QVariant(trimmed)); });
    };
    QObject::connect(field, &QPlainTextEdit::textChanged, content, refresh);
    // Puts the empty field's state on the button before the dialog appears: no six digits, so it
    // starts disabled.
    refresh();
    auto *dialog = new VelminaAlertDialog({.title = enabling ? l10n::tr(QStringLiteral("Включение 2FA"))
                                                             : l10n::tr(QStringLiteral("Отключение 2FA")),
                                           .content = content,
                                           .actions = {cancel, confirm},
                                           .maxWidth = 420});
    auto showing = showVelminaDialog(context, dialog, false);
    const std::optional<QVariant> result = co_await std::move(showing);
    // Cancelling closes the layer without a value, which is kept apart from a typed code.
    if (!result)
        co_return std::nullopt;
    co_return result->toString();
}

} // namespace

// Turns the raw session objects into entries the page can draw, one for each object and in the
// same order, without dropping incomplete ones.
std::vector<SessionEntry> sessionEntriesFrom(const std::vector<Json> &sessions)
{
    std::vector<SessionEntry> entries;
    for (const Json &session : sessions) {
        SessionEntry entry;
        entry.id = readText(session, {"deviceId"});
        const QString name = readText(session, {"deviceName"});
        const QString agent = readText(session, {"userAgent"});
        // The first non-empty text wins: the device's name, then its user agent, then a general
        // word for a device, so a row has something to show.
        entry.device = !name.isEmpty() ? name : !agent.isEmpty() ? agent : l10n::tr(QStringLiteral("Устройство"));
        entry.location = readText(session, {"ip"});
        // Stays optional, so a session without a time gets no time line.
        entry.lastActive = readOptionalText(session, {"lastActive"});
        entry.isCurrent = readFlag(session, {"isCurrent"});
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Picks the Russian plural by the last digit, with the teens as an exception. 1 and 21 take the
// first form, 2 to 4 and 22 the second, 5 to 20 the third. For 11 the last digit is 1 but the
// remainder by 100 is 11, so it falls through to the third; 112 does the same, as its remainder 12
// lies between 10 and 19.
QString devicesWord(qint64 count)
{
    const qint64 ten = count % 10;
    const qint64 hundred = count % 100;
    if (ten == 1 && hundred != 11)
        return l10n::tr(QStringLiteral("устройство"));
    if (ten >= 2 && ten <= 4 && (hundred < 10 || hundred > 19))
        return l10n::tr(QStringLiteral("устройства"));
    return l10n::tr(QStringLiteral("устройств"));
}

// An unreadable time gives an empty text. The steps are cut down, not rounded: 150 seconds show as
// 2 minutes, 5400 as 1 hour and 180000 as 2 days. A time ahead of the given clock gives a negative
// difference, which counts as "just now".
QString lastActiveText(const QString &iso, std::int64_t nowMillis)
{
    const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!at.isValid())
        return {};
    const qint64 seconds = (nowMillis - at.toMSecsSinceEpoch()) / 1000;
    if (seconds < 60)
        return l10n::tr(QStringLiteral("Только что"));
    if (seconds < 3600)
        return l10n::trFormat(QStringLiteral("{0} мин назад"), {seconds / 60});
    if (seconds < 86400)
        return l10n::trFormat(QStringLiteral("{0} ч назад"), {seconds / 3600});
    return l10n::trFormat(QStringLiteral("{0} д назад"), {seconds / 86400});
}

// A missing user, missing settings, settings that are not an object, a missing key and a value
// that is not a boolean all read as off. The type is tested before get<bool>(), which would throw
// on a number or a text.
bool twoFactorEnabledOf(const AppState &state)
{
    const UserPtr &user = state.currentUser();
    if (!user || !user->settings || !user->settings->is_object())
        return false;
    const auto found = user->settings->find("is2FAEnabled");
    return found != user->settings->end() && found->is_boolean() && found->get<bool>();
}

// Draws first and loads after: the fields are filled from what the state already holds, so the
// page has content before the first answer arrives.
SecuritySettingsScreen::SecuritySettingsScreen(AppState &state, SecurityService &security, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_security(security)
{
    setObjectName(QStringLiteral("SecuritySettingsScreen"));
    m_accountId = state.currentUserId();
    m_twoFactorEnabled = twoFactorEnabledOf(state);
    m_sessions = sessionEntriesFrom(state.accountSettings().sessions());
    // An empty stored list is not taken as loaded, so the sessions card says it is updating
    // instead of claiming zero devices.
    m_sessionsLoaded = !m_sessions.empty();
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // The signal covers changes of the state in general; just the ones that leave this page on
    // another account need a new body.
    connect(&state, &AppState::changed, this, [this] {
        if (accountChanged())
            scheduleRebuild();
    });
    rebuild();
    spawnDetached(loadSecuritySettings());
}

SecuritySettingsScreen::~SecuritySettingsScreen() = default;

// Compares with the id taken when the page was built. Data on the page belongs to that account, so
// a difference means it must no longer be shown or changed.
bool SecuritySettingsScreen::accountChanged() const { return m_state.currentUserId() != m_accountId; }

// Without an overlay host around the page the message is dropped.
void SecuritySettingsScreen::showMessage(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(text);
}

// Several requests within one turn of the event loop end in a single rebuild. The page is the
// timer's context object, so a pending call is dropped if the page is destroyed first.
void SecuritySettingsScreen::scheduleRebuild()
{
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    // Never inside the handler of a control the rebuild replaces.
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so that a request made during the rebuild is queued and not
        // swallowed.
        m_rebuildScheduled = false;
        rebuild();
    });
}

// Starts one load and makes any earlier one obsolete. The three parts fail separately: if the
// session list times out, the device's values and the profile are still shown, and the page offers
// a retry once all three have ended.
QCoro::Task<> SecuritySettingsScreen::loadSecuritySettings()
{
    // Each load takes the next number. If a retry makes it 2 while load 1 is still waiting, load 1
    // finds that its number no longer matches and writes nothing more.
    const int generation = ++m_loadGeneration;
    QPointer<SecuritySettingsScreen> self(this);
    const QString account = m_accountId;
    AppState *state = &m_state;
    // Answers whether this load may still touch the page: the page exists, no newer load has begun
    // and the account is the same. The QPointer comes first, as the load number is read through
    // it.
    const std::function<bool()> current = [self, generation, account, state] {
        return self && self->m_loadGeneration == generation && state->currentUserId() == account;
    };
    // The flags for the device's values and the sessions are left as they are, so on a retry the
    // earlier values stay visible and the lock card stays usable.
    m_loading = true;
    m_loadFailed = false;
    m_profileLoaded = false;
    // Deferred because a retry starts from a button inside the body that the rebuild replaces.
    scheduleRebuild();
    Clock &clock = m_state.clock();

    // This lambda and its siblings capture nothing and take all they need as parameters. The
    // lambda object is gone after the statement, while the coroutine goes on; parameters are
    // copied into its frame, captures would dangle. The page pointer is used only after current()
    // has agreed.
    auto local = [](SecuritySettingsScreen *page, SecurityService &security, Clock &clock,
                    std::function<bool()> current) -> QCoro::Task<> {
        struct Values {
            bool pin = false, biometrics = false, secure = false, incognito = false;
            int timeout = 5;
        };
        // Shared with the reading coroutine, so a read that is still going when the limit passes
        // writes into memory that it keeps alive itself, not into the page.
        auto values = std::make_shared<Values>();
        auto reading = [](SecurityService &security, std::shared_ptr<Values> into) -> QCoro::Task<> {
            // All five calls are made before the first wait, so no read is held back until the one
            // before it has been awaited.
            auto pin = security.hasPin();
            auto biometrics = security.biometricsEnabled();
            auto timeout = security.lockTimeoutMinutes();
            auto secure = security.secureScreenEnabled();
            auto incognito = security.incognitoRecentsEnabled();
            into->pin = co_await std::move(pin);
            into->biometrics = co_await std::move(biometrics);
            into->timeout = co_await std::move(timeout);
            into->secure = co_await std::move(secure);
            into->incognito = co_await std::move(incognito);
        }(security, values);
        // One limit covers the five reads together. If one of them is late, none of the values is
        // published.
        const WaitResult result = co_await waitAtMost(clock, kLocalLimit, std::move(reading));
        if (!current())
            co_return;
        // No rebuild is asked for here, because the end of the whole load does that once the other
        // parts are through.
        if (!result.completed()) {
            page->m_loadFailed = true;
            co_return;
        }
        // There is no wait between these lines, so the page cannot be drawn with half of the new
        // values.
        page->m_hasPin = values->pin;
        page->m_biometricsEnabled = values->biometrics;
        page->m_lockTimeoutMinutes = values->timeout;
        page->m_secureScreen = values->secure;
        page->m_incognitoRecents = values->incognito;
        page->m_localLoaded = true;
        page->scheduleRebuild();
    }(this, m_security, clock, current);

    auto profile = [](SecuritySettingsScreen *page, AppState &state, Clock &clock,
                      std::function<bool()> current) -> QCoro::Task<> {
        // The refresh updates the shared account state, and the setting is read back from there
        // afterwards instead of from a return value.
        const WaitResult result = co_await waitAtMost(clock, kAccountLimit, state.accountSettings().refreshAccountSettings());
        if (!current())
            co_return;
        if (!result.completed()) {
            page->m_loadFailed = true;
            co_return;
        }
        page->m_twoFactorEnabled = twoFactorEnabledOf(state);
        page->m_profileLoaded = true;
        page->scheduleRebuild();
    }(this, m_state, clock, current);

    auto sessions = [](SecuritySettingsScreen *page, AppState &state, Clock &clock,
                       std::function<bool()> current) -> QCoro::Task<> {
        const WaitResult result = co_await waitAtMost(clock, kAccountLimit, state.accountSettings().reloadSessionsOrThrow());
        if (!current())
            co_return;
        if (!result.completed()) {
            page->m_loadFailed = true;
            co_return;
        }
        // Replaces the whole list, so sessions ended elsewhere vanish and rows keep the order of
        // the stored list.
        page->m_sessions = sessionEntriesFrom(state.accountSettings().sessions());
        page->m_sessionsLoaded = true;
        page->scheduleRebuild();
    }(this, m_state, clock, current);

    std::vector<QCoro::Task<>> steps;
    steps.push_back(std::move(local));
    steps.push_back(std::move(profile));
    steps.push_back(std::move(sessions));
    // The parts run alongside one another, so the wait is set by the longest limit, eight seconds,
    // and not by the sum of all three.
    co_await whenAll(std::move(steps));
    // An outdated load must not clear m_loading, which by then belongs to the newer one.
    if (!current())
        co_return;
    m_loading = false;
    scheduleRebuild();
}

// Recreates the whole body from the fields. Anything that has to survive, such as the opened
// session list, must therefore be a member and not the state of a widget.
void SecuritySettingsScreen::rebuild()
{
    if (m_body) {
        // deleteLater() leaves the old body in the layout for a while, so it is hidden at once to
        // keep the two from showing together.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("security-body"));
    m_column->addWidget(m_body);
    auto *page = new QVBoxLayout(m_body);
    page->setContentsMargins(0, 0, 0, 0);
    // After a change of account nothing is built but the message, so no control can act on the new
    // account with values from the old one.
    if (accountChanged()) {
        auto *text = centredLabel(l10n::tr(QStringLiteral("Аккаунт изменился. Откройте настройки заново.")),
                                  pageMessageStyle, Qt::AlignCenter);
        text->setObjectName(QStringLiteral("security-account-changed"));
        page->addWidget(new VelminaPageScaffold(nullptr, text));
        return;
    }
    auto *back = makePageBackButton(this, QStringLiteral("security-back"));
    GlassAppBar *bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Безопасность")), {}, back, this);

    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 8, 0, 24);
    rows->setSpacing(0);
    // Loading takes precedence over failure. One part may already have failed while the others
    // run, and the retry button appears when all of them have ended.
    if (m_loading || m_loadFailed) {
        auto *notice = new QWidget;
        auto *noticeBox = new QHBoxLayout(notice);
        noticeBox->setContentsMargins(16, 4, 16, 8);
        if (m_loading) {
            noticeBox->addWidget(new CompactActivityNotice(l10n::tr(QStringLiteral("Обновляем настройки…"))), 0,
                                 Qt::AlignHCenter);
        } else {
            auto *failed = plainLabel(l10n::tr(QStringLiteral("Не все настройки удалось обновить")));
            applyTextStyle(failed, rowSubtitleStyle);
            noticeBox->addWidget(failed, 1);
            auto *retry = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Повторить")), .onPressed = [this] {
                                                       spawnDetached(loadSecuritySettings());
                                                   }});
            retry->setObjectName(QStringLiteral("security-retry"));
            noticeBox->addWidget(retry);
        }
        notice->setObjectName(QStringLiteral("security-refresh-notice"));
        rows->addWidget(notice);
    }
    rows->addWidget(card(tappableRow(QStringLiteral("security-login-protection"), l10n::tr(QStringLiteral("Защита входа")),
                                     l10n::tr(QStringLiteral("Аутентификатор, резервные коды, доверенные устройства и Velmina Trust")),
                                     nullptr, [this] {
                                         // The next screen is created inside the test, so without
                                         // a navigator nothing is made that would have no owner.
                                         // This holds for the other two links on the page as well.
                                         if (Navigator *navigator = Navigator::of(this))
                                             spawnDetached(withoutResult(navigator->push(
                                                 new AccountLoginSecurityScreen(m_state, false),
                                                 QStringLiteral("AccountLoginSecurityScreen"))));
                                     })));
    rows->addWidget(card(tappableRow(QStringLiteral("security-external-accounts"),
                                     l10n::tr(QStringLiteral("Связанные способы входа")),
                                     l10n::tr(QStringLiteral("Яндекс ID и VK ID для входа и подтверждения")), nullptr, [this] {
                                         if (Navigator *navigator = Navigator::of(this))
                                             spawnDetached(withoutResult(navigator->push(
                                                 makeExternalAccountsPage(m_state),
                                                 QStringLiteral("ExternalAccountsScreen"))));
                                     })));
    rows->addWidget(sectionTitle(l10n::tr(QStringLiteral("Блокировка приложения"))));
    rows->addWidget(card(buildAppLockCard()));

    rows->addWidget(sectionTitle(l10n::tr(QStringLiteral("Подтверждение по email"))));
    // The switch and its caption show m_twoFactorEnabled, which changes when the server has agreed
    // and not at the tap. While switching is not possible the tile gets an empty handler.
    auto *twoFactor = new VelminaSwitchListTile(
        l10n::tr(QStringLiteral("Код на почту")), m_twoFactorEnabled,
        twoFactorInteractive() ? VelminaSwitch::OnChanged([this](bool on) { spawnDetached(toggleTwoFactor(on)); })
                               : VelminaSwitch::OnChanged(),
        m_twoFactorEnabled ? l10n::tr(QStringLiteral("Включена")) : l10n::tr(QStringLiteral("Отключена")));
    twoFactor->setObjectName(QStringLiteral("security-two-factor"));
    rows->addWidget(card(twoFactor));

    rows->addWidget(sectionTitle(l10n::tr(QStringLiteral("Email"))));
    {
        auto *email = new QWidget;
        auto *box = new QVBoxLayout(email);
        box->setContentsMargins(16, 12, 16, 12);
        box->setSpacing(10);
        box->addWidget(textColumn(l10n::tr(QStringLiteral("Изменить email")),
                                  l10n::tr(QStringLiteral("Для смены адреса потребуется текущий пароль"))));
        auto *change = new VelminaFilledButton(l10n::tr(QStringLiteral("Сменить")), [this] { spawnDetached(changeEmail()); });
        change->setObjectName(QStringLiteral("security-change-email"));
        box->addWidget(change);
        rows->addWidget(card(email));
    }
    rows->addWidget(sectionTitle(l10n::tr(QStringLiteral("Пароль"))));
    {
        auto *password = new QWidget;
        auto *box = new QVBoxLayout(password);
        box->setContentsMargins(16, 12, 16, 12);
        box->setSpacing(10);
        box->addWidget(textColumn(l10n::tr(QStringLiteral("Изменить пароль")),
                                  l10n::tr(QStringLiteral("Ссылка для смены пароля придёт на почту"))));
        auto *send = new VelminaFilledButton(l10n::tr(QStringLiteral("Отправить")),
                                             [this] { spawnDetached(changePassword()); });
        send->setObjectName(QStringLiteral("security-send-reset"));
        box->addWidget(send);
        rows->addWidget(card(password));
    }
    rows->addWidget(sectionTitle(l10n::tr(QStringLiteral("Активные сеансы"))));
    rows->addWidget(card(buildSessionsCard()));
    rows->addSpacing(12);
    rows->addWidget(card(tappableRow(QStringLiteral("security-privacy"), l10n::tr(QStringLiteral("Настройки приватности")),
                                     QString(), nullptr, [this] {
                                         if (Navigator *navigator = Navigator::of(this))
                                             spawnDetached(withoutResult(navigator->push(
                                                 new PrivacySettingsScreen(m_state), QStringLiteral("PrivacySettingsScreen"))));
                                     })));
    rows->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // At most 720 wide, centred; the rows' wrapped lines set the height.
    content->setMaximumWidth(720);
    auto *frame = new QWidget;
    auto *centre = new QHBoxLayout(frame);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    // A factor of 1000 against 1 on each side gives the content nearly the full width until it
    // reaches its cap. With 1000 available it takes 720 and leaves 140 on either side; with 400 it
    // takes practically all of it.
    centre->addWidget(content, 1000);
    centre->addStretch(1);
    scroll->setWidget(frame);
    // Must follow setWidget(), which turns the automatic background fill on for the widget it is
    // given. Set earlier, this would be undone and the frame would cover the page's background.
    frame->setAutoFillBackground(false);
    page->addWidget(new VelminaPageScaffold(bar, scroll));
}

// Draws the device's lock settings from the fields. A switch handler starts a coroutine that
// stores the value first and changes the field afterwards, so the next rebuild shows what was
// stored.
QWidget *SecuritySettingsScreen::buildAppLockCard()
{
    auto *secure = new VelminaSwitchListTile(
        l10n::tr(QStringLiteral("Запретить скриншоты и запись экрана")), m_secureScreen,
        [this](bool on) { spawnDetached(toggleSecureScreen(on)); },
        l10n::tr(QStringLiteral("Рекомендуется для конфиденциальных чатов")));
    secure->setObjectName(QStringLiteral("security-secure-screen"));
    auto *incognito = new VelminaSwitchListTile(
        l10n::tr(QStringLiteral("Скрывать в списке последних приложений")), m_incognitoRecents,
        [this](bool on) { spawnDetached(toggleIncognitoRecents(on)); },
        l10n::tr(QStringLiteral("Подменяет предпросмотр при сворачивании")));
    incognito->setObjectName(QStringLiteral("security-incognito"));
    // The action is chosen at the tap from m_hasPin: an existing PIN is removed, a missing one is
    // set up. There is no separate way here to change a PIN in place.
    QWidget *pin = tappableRow(QStringLiteral("security-pin"), l10n::tr(QStringLiteral("PIN-код")), QString(),
                               statusLabel(m_hasPin ? l10n::tr(QStringLiteral("Включен")) : l10n::tr(QStringLiteral("Отключен")),
                                           m_hasPin),
                               [this] { spawnDetached(m_hasPin ? removePin() : setupPin()); });
    QWidget *biometrics = nullptr;
    QWidget *timeout = nullptr;
    // Biometrics and the lock delay depend on a PIN. Without one both pointers stay null and
    // column() leaves the rows out.
    if (m_hasPin) {
        biometrics = new VelminaSwitchListTile(l10n::tr(QStringLiteral("Вход по биометрии")), m_biometricsEnabled,
                                               [this](bool on) { spawnDetached(toggleBiometrics(on)); });
        biometrics->setObjectName(QStringLiteral("security-biometrics"));
        auto *choice = new QComboBox;
        choice->setObjectName(QStringLiteral("security-timeout"));
        // The numbers are minutes and are stored as the item's data, which is what gets saved; 0
        // locks at once.
        const std::pair<int, QString> options[] = {{0, l10n::tr(QStringLiteral("Сразу"))},
                                                   {1, l10n::tr(QStringLiteral("Через 1 мин"))},
                                                   {5, l10n::tr(QStringLiteral("Через 5 мин"))},
                                                   {60, l10n::tr(QStringLiteral("Через 1 час"))}};
        bool known = false;
        for (const auto &[minutes, label] : options) {
            choice->addItem(label, minutes);
            known = known || minutes == m_lockTimeoutMinutes;
        }
        // A stored time the list does not offer shows as itself until another is picked.
        if (!known)
            choice->addItem(l10n::trFormat(QStringLiteral("Через {0} мин"), {m_lockTimeoutMinutes}), m_lockTimeoutMinutes);
        // Looks the item up by minutes, not by text. A stored 5 gives index 2; a stored 15 was
        // just added after the four fixed choices and gives index 4.
        choice->setCurrentIndex(choice->findData(m_lockTimeoutMinutes));
        styleChoiceBox(choice, this);
        // activated fires when the user picks an item and not when the code sets the index, so
        // building the box does not save anything.
        connect(choice, &QComboBox::activated, this, [this, choice](int index) {
            spawnDetached(changeTimeout(choice->itemData(index).toInt()));
        });
        auto *row = new QWidget;
        auto *box = new QHBoxLayout(row);
        box->setContentsMargins(16, 8, 16, 8);
        box->addWidget(textColumn(l10n::tr(QStringLiteral("Автоблокировка")), QString()), 1);
        box->addWidget(choice);
        timeout = row;
    }
    // Disabling this one holder disables every control inside it, so the rows need no check of
    // their own.
    QWidget *lock = column({secure, incognito, pin, biometrics, timeout});
    lock->setObjectName(QStringLiteral("security-app-lock"));
    // Nothing here works before the device's values were read once.
    lock->setEnabled(m_localLoaded);
    return lock;
}

// Builds the count row and, when opened, a row for each session. The expanded flag is a member, so
// the list stays open through rebuilds caused by loading or by ending a session.
QWidget *SecuritySettingsScreen::buildSessionsCard()
{
    QString title;
    // A known list wins over the loading text, so during a refresh the count stays in view.
    if (m_sessionsLoaded)
        title = QString::number(m_sessions.size()) + QLatin1Char(' ') + devicesWord(static_cast<qint64>(m_sessions.size()));
    else if (m_loading)
        title = l10n::tr(QStringLiteral("Обновляем список устройств…"));
    else
        title = l10n::tr(QStringLiteral("Список устройств недоступен"));
    QList<QWidget *> rows;
    auto *header = tappableRow(QStringLiteral("security-sessions"), title, l10n::tr(QStringLiteral("Нажмите для управления")),
                               nullptr, [this] {
                                   m_sessionsExpanded = !m_sessionsExpanded;
                                   // The tapped row is itself part of what gets replaced, so the
                                   // rebuild has to wait until its handler has returned.
                                   scheduleRebuild();
                               });
    rows.append(header);
    if (m_sessionsExpanded) {
        // Read once, so the rows are measured against the same moment. The texts then stand still
        // until the next rebuild.
        const std::int64_t now = m_state.clock().nowMillis();
        for (const SessionEntry &session : m_sessions) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("security-session-") + session.id);
            auto *box = new QHBoxLayout(row);
            box->setContentsMargins(16, 8, 8, 8);
            box->addWidget(themedIconLabel(session.isCurrent ? hugeIcon(0xF1C0) : hugeIcon(0xF1C1), 22,
                                           [](const QWidget *w) { return VelminaColors::of(w).textMain; }));
            auto *texts = new QVBoxLayout;
            auto *device = plainLabel(session.device);
            device->setWordWrap(true);
            device->setToolTip(session.device);
            applyTextStyle(device, [](const QWidget *w) { return rowTitleStyle(w).withWeight(500); });
            texts->addWidget(device);
            if (session.isCurrent) {
                auto *current = plainLabel(l10n::tr(QStringLiteral("Текущее устройство")));
                applyTextStyle(current, [](const QWidget *w) { return rowSubtitleStyle(w).withColor(VelminaColors::of(w).accent); });
                texts->addWidget(current);
            }
            if (!session.location.isEmpty()) {
                auto *where = plainLabel(session.location);
                applyTextStyle(where, rowSubtitleStyle);
                texts->addWidget(where);
            }
            if (session.lastActive) {
                auto *when = plainLabel(lastActiveText(*session.lastActive, now));
                applyTextStyle(when, rowSubtitleStyle);
                texts->addWidget(when);
            }
            box->addLayout(texts, 1);
            // The session in use gets no end button, so it cannot be ended from its own row.
            if (!session.isCurrent) {
                auto *end = makeIconButton(hugeIcon(0xF659), 20, VelminaColors::of(this).danger(),
                                           l10n::trFormat(QStringLiteral("Завершить сеанс на устройстве {0}"), {session.device}));
                end->setObjectName(QStringLiteral("security-revoke"));
                // Copied because the entry may be gone by the time of the click or during the
                // request: a reload replaces m_sessions and a finished revocation erases from it.
                const QString id = session.id;
                connect(end, &QToolButton::clicked, this, [this, id] { spawnDetached(revokeSession(id)); });
                box->addWidget(end);
            }
            rows.append(row);
        }
        // The count includes the current session, so the button appears as soon as there is one
        // besides it, provided the current one is in the list.
        if (m_sessions.size() >= 2) {
            auto *all = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Завершить все сеансы")),
                                                 .onPressed = [this] { spawnDetached(terminateAllSessions()); },
                                                 .destructive = true});
            all->setObjectName(QStringLiteral("security-revoke-all"));
            rows.append(all);
        }
    }
    return column(rows);
}

// Stores the value, then updates the field, tells the user and redraws. If the page is closed
// while the service works, the QPointer turns null and the rest is skipped; the stored value
// remains.
QCoro::Task<> SecuritySettingsScreen::toggleSecureScreen(bool on)
{
    QPointer<SecuritySettingsScreen> self(this);
    co_await m_security.setSecureScreen(on);
    if (!self)
        co_return;
    m_secureScreen = on;
    showMessage(on ? l10n::tr(QStringLiteral("Скриншоты и запись экрана запрещены"))
                   : l10n::tr(QStringLiteral("Скриншоты разрешены")));
    scheduleRebuild();
}

// Follows the same order as the screenshot switch: the field changes after the service has
// finished, so a rebuild in between still shows the earlier value.
QCoro::Task<> SecuritySettingsScreen::toggleIncognitoRecents(bool on)
{
    QPointer<SecuritySettingsScreen> self(this);
    co_await m_security.setIncognitoRecents(on);
    if (!self)
        co_return;
    m_incognitoRecents = on;
    showMessage(on ? l10n::tr(QStringLiteral("Содержимое скрывается в последних приложениях"))
                   : l10n::tr(QStringLiteral("Содержимое видно в последних приложениях")));
    scheduleRebuild();
}

// Asks for a PIN and stores it. Leaving the dialog without one ends quietly, with no message and
// no change.
QCoro::Task<> SecuritySettingsScreen::setupPin()
{
    QPointer<SecuritySettingsScreen> self(this);
    auto asking = showPinSetupDialog(this);
    const std::optional<QString> pin = co_await std::move(asking);
    // The page is tested first, since it may have been closed while the dialog was open, and a
    // missing PIN before its length is read.
    if (!self || !pin || pin->size() != 4)
        co_return;
    co_await m_security.setPin(*pin);
    if (!self)
        co_return;
    // Makes the next rebuild show the biometrics switch and the lock delay, which were absent
    // until now.
    m_hasPin = true;
    showMessage(l10n::tr(QStringLiteral("PIN-код установлен")));
    scheduleRebuild();
}

// Asks first, as this turns the app lock off. Declining leaves both the stored PIN and the fields
// untouched.
QCoro::Task<> SecuritySettingsScreen::removePin()
{
    QPointer<SecuritySettingsScreen> self(this);
    auto asking = confirmWithVelminaDialog(this, {.title = l10n::tr(QStringLiteral("Отключить PIN-код?")),
                                                  .message = l10n::tr(QStringLiteral("Приложение больше не будет блокироваться.")),
                                                  .cancel = l10n::tr(QStringLiteral("Отмена")),
                                                  .proceed = l10n::tr(QStringLiteral("Отключить")),
                                                  .destructive = true});
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    co_await m_security.removePin();
    if (!self)
        co_return;
    m_hasPin = false;
    // Cleared along with the PIN. The switch disappears now, and without this it would come back
    // as on when a new PIN is set on the same page.
    m_biometricsEnabled = false;
    showMessage(l10n::tr(QStringLiteral("PIN-код отключен")));
    scheduleRebuild();
}

// Switching on needs two steps before anything is stored: the device must support biometrics and
// the user must pass a check. Switching off goes straight to storing.
QCoro::Task<> SecuritySettingsScreen::toggleBiometrics(bool on)
{
    QPointer<SecuritySettingsScreen> self(this);
    if (on) {
        const bool usable = co_await m_security.canUseBiometrics();
        if (!self)
            co_return;
        if (!usable) {
            showMessage(l10n::tr(QStringLiteral("Биометрия недоступна на этом устройстве")));
            // The field was not changed, so drawing again from it puts the tapped switch back to
            // off.
            scheduleRebuild();
            co_return;
        }
        const bool passed = co_await m_security.authenticateWithBiometrics(l10n::tr(QStringLiteral("Подтвердите включение биометрии")));
        if (!self || !passed)
            co_return;
    }
    co_await m_security.setBiometricsEnabled(on);
    if (!self)
        co_return;
    m_biometricsEnabled = on;
    scheduleRebuild();
}

// Once one of the fixed choices is stored, the rebuild offers just those: with 15 minutes stored
// and 5 picked, the extra item for 15 is gone.
QCoro::Task<> SecuritySettingsScreen::changeTimeout(int minutes)
{
    QPointer<SecuritySettingsScreen> self(this);
    co_await m_security.setLockTimeoutMinutes(minutes);
    if (!self)
        co_return;
    m_lockTimeoutMinutes = minutes;
    scheduleRebuild();
}

// Changes the e-mail code protection in a fixed order: a confirmation when switching off, a
// request for a code, the dialog to type it, and the change itself with that code. The field
// changes at the very end, so a stop at any earlier point leaves the page showing the old state.
QCoro::Task<> SecuritySettingsScreen::toggleTwoFactor(bool on)
{
    QPointer<SecuritySettingsScreen> self(this);
    if (!on) {
        auto asking = confirmWithVelminaDialog(this, {.title = l10n::tr(QStringLiteral("Отключить 2FA?")),
                                                      .message = l10n::tr(QStringLiteral("Это снизит безопасность вашего аккаунта.")),
                                                      .cancel = l10n::tr(QStringLiteral("Отмена")),
                                                      .proceed = l10n::tr(QStringLiteral("Отключить")),
                                                      .destructive = true});
        const bool yes = co_await std::move(asking);
        if (!self || !yes)
            co_return;
    }
    // Set after the confirmation, so that declining needs no cleanup. From here on, the returns
    // taken while the page exists go through finish(), which clears the mark again; a new early
    // return has to do the same.
    m_twoFactorBusy = true;
    scheduleRebuild();
    // The one way out after the mark is set. It holds its own QPointer and tests it because the
    // handlers below can run after the page is gone. No message means the attempt ends silently.
    const auto finish = [self](std::optional<QString> message) {
        if (!self)
            return;
        self->m_twoFactorBusy = false;
        if (message)
            self->showMessage(*message);
        // Also resets the switch after a refusal, as the tile is drawn again from the unchanged
        // field.
        self->scheduleRebuild();
    };
    try {
        // An engaged result is the text of a refusal and an empty one means success; the second
        // call below follows the same convention.
        const std::optional<QString> refused = co_await m_state.accountSettings().requestTwoFactorCode(on);
        if (!self)
            co_return;
        if (refused) {
            finish(refused);
            co_return;
        }
        const UserPtr &user = m_state.currentUser();
        // Copied to a string of its own before the next wait, since the user behind the reference
        // may be replaced while the dialog is open. An empty address makes the dialog use its
        // general wording.
        const QString email = user && user->email ? user->email->trimmed() : QString();
        auto asking = askTwoFactorCode(this, on, email);
        const std::optional<QString> code = co_await std::move(asking);
        if (!self)
            co_return;
        // Cancelling the dialog is not an error, so no message is shown; the protection stays as
        // it was.
        if (!code) {
            finish(std::nullopt);
            co_return;
        }
        const std::optional<QString> failed = co_await m_state.accountSettings().setTwoFactorEnabled(on, *code);
        if (!self)
            co_return;
        if (failed) {
            finish(failed);
            co_return;
        }
        // The server has accepted the code by now, so the field may follow.
        m_twoFactorEnabled = on;
        finish(on ? l10n::tr(QStringLiteral("2FA включена. Код будет приходить на почту при каждом входе."))
                  : l10n::tr(QStringLiteral("Двухфакторная аутентификация отключена")));
    } catch (const StaleAnswer &) {
        // Asked for an account left meanwhile: nothing was changed.
        finish(std::nullopt);
    } catch (const std::exception &) {
        // The cause is not passed on; the user gets one general text and can try again.
        finish(l10n::tr(QStringLiteral("Не удалось изменить 2FA. Попробуйте ещё раз.")));
    }
}

// Asks the server to mail a reset link and reports the outcome. No field of the page changes, so
// there is nothing to rebuild.
QCoro::Task<> SecuritySettingsScreen::changePassword()
{
    QPointer<SecuritySettingsScreen> self(this);
    // As with the two-factor calls, a text here is an error and nothing means success.
    const std::optional<QString> error = co_await m_state.accountSettings().sendPasswordResetLink();
    if (!self)
        co_return;
    if (error) {
        showMessage(*error);
        co_return;
    }
    const UserPtr &user = m_state.currentUser();
    // The address is named in the message when the account has one; otherwise a general sentence
    // is used, so no empty gap appears in it.
    const QString email = user && user->email ? user->email->trimmed() : QString();
    showMessage(email.isEmpty() ? l10n::tr(QStringLiteral("Ссылка для смены пароля отправлена на вашу почту"))
                                : l10n::trFormat(QStringLiteral("Ссылка для смены пароля отправлена на {0}"), {email}));
}

// The dialog does the work and answers with a map. No map means it was left without a result, and
// then nothing is said.
QCoro::Task<> SecuritySettingsScreen::changeEmail()
{
    QPointer<SecuritySettingsScreen> self(this);
    // An account without an e-mail proves itself with one password attempt.
    auto showing = showAccountEmailDialog(this, {.state = m_state, .requireToken = [](QWidget *context, AppState &state) {
                                                     return requireManagementToken(context, state);
                                                 }});
    const std::optional<QVariantMap> result = co_await std::move(showing);
    // A page that still exists but is already on its way out also shows no message.
    if (!self || isClosing() || !result)
        co_return;
    if (result->value(QStringLiteral("success")).toBool()) {
        showMessage(l10n::tr(QStringLiteral("Запрос отправлен. Проверьте новую почту.")));
        co_return;
    }
    const QString error = result->value(QStringLiteral("error")).toString();
    // The dialog's own error text is preferred, with a general one when it is empty.
    showMessage(error.isEmpty() ? l10n::tr(QStringLiteral("Не удалось отправить запрос")) : error);
}

// The id is taken by value, so it lives in the coroutine's frame and stays valid through the
// request whatever happens to the row that started it.
QCoro::Task<> SecuritySettingsScreen::revokeSession(QString id)
{
    QPointer<SecuritySettingsScreen> self(this);
    const QString account = m_accountId;
    const std::optional<QString> error = co_await m_state.accountSettings().revokeSession(id);
    // The result is dropped if the account changed during the request, because the entries and
    // messages here belong to the earlier one.
    if (!self || accountChanged())
        co_return;
    if (error) {
        showMessage(*error);
        co_return;
    }
    // Removes the entry locally without asking for the list again; the count in the card's title
    // follows from it at the rebuild.
    std::erase_if(m_sessions, [&](const SessionEntry &entry) { return entry.id == id; });
    showMessage(l10n::tr(QStringLiteral("Сеанс завершен")));
    scheduleRebuild();
}

// Ends the other sessions one after another and then reads the list anew. One failure does not
// stop the rest.
QCoro::Task<> SecuritySettingsScreen::terminateAllSessions()
{
    QPointer<SecuritySettingsScreen> self(this);
    auto asking = confirmWithVelminaDialog(this, {.title = l10n::tr(QStringLiteral("Завершить все сеансы?")),
                                                  .message = l10n::tr(QStringLiteral("Все устройства, кроме текущего, будут отключены.")),
                                                  .cancel = l10n::tr(QStringLiteral("Отмена")),
                                                  .proceed = l10n::tr(QStringLiteral("Завершить все")),
                                                  .destructive = true});
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    // Collected before the first request, since a reload may replace m_sessions during the waits.
    // The current session is left out, as are entries without an id, which could not be addressed.
    QStringList ids;
    for (const SessionEntry &entry : m_sessions)
        if (!entry.isCurrent && !entry.id.isEmpty())
            ids.append(entry.id);
    // Taken before the loop so that the loop does not touch the page. The work goes on to the end
    // even if the page is closed halfway.
    AccountSettings &settings = m_state.accountSettings();
    std::optional<QString> lastError;
    for (const QString &id : ids) {
        const std::optional<QString> error = co_await settings.revokeSession(id);
        // A later error replaces an earlier one; a success keeps it.
        if (error)
            lastError = error;
    }
    // Done after failures too, so the page can show what is really left.
    co_await settings.refreshSessions();
    if (!self || accountChanged())
        co_return;
    // Read back from the refreshed state and not emptied by hand, so a session that could not be
    // ended stays listed.
    m_sessions = sessionEntriesFrom(settings.sessions());
    showMessage(lastError.value_or(l10n::tr(QStringLiteral("Все сеансы завершены"))));
    scheduleRebuild();
}

} // namespace velmina
