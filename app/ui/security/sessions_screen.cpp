/*
 * Shows the devices signed in to the account as cards, and lets the user sign the others out or
 * give a device a local name. rebuild() turns the state's session list and this page's flags into
 * widgets; the coroutines set a flag, rebuild, wait, check that the page still exists, clear the
 * flag and rebuild again. Loading and signing out exclude one another through m_loading and
 * signOutPending(). The account can change during a wait, so its id is noted first and compared
 * before an answer is shown or stored. Local names live in the preferences, not in the sessions
 * themselves.
 */
#include "ui/security/sessions_screen.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "models/small_records.h"
#include "state/app_state.h"
#include "state/settings/account_settings.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/auth/qr_login_screen.h"
#include "ui/widgets/list_pull.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/auth/sign_in_session.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// A missing field and a blank one both give the empty text. The cards rely on this: an empty id
// takes away the rename button and the sign-out of another device, and an empty address becomes a
// dash.
QString sessionText(const Json &session, std::string_view key)
{
    const Json *value = field(session, key);
    return value ? textForm(*value).trimmed() : QString();
}

// "loginAt", else "lastActive": milliseconds since the epoch or an ISO 8601
// text; none when neither reads as a time.
std::optional<QDateTime> signInTimeOf(const Json &session)
{
    const Json *value = field(session, {"loginAt", "lastActive"});
    if (!value)
        return std::nullopt;
    // A number counts as milliseconds since the epoch, so 1700000000000 is 14 November 2023,
    // 22:13:20 UTC. It is not tried as text afterwards.
    if (value->is_number()) {
        const std::optional<double> millis = asNumber(*value);
        if (millis)
            return QDateTime::fromMSecsSinceEpoch(qint64(*millis));
        return std::nullopt;
    }
    // Text without an offset is read as local time. Text that does not parse gives an invalid
    // time, which becomes none here, and the card then has no sign-in line.
    const QDateTime time = QDateTime::fromString(textForm(*value).trimmed(), Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time) : std::nullopt;
}

// Phones and tablets share one glyph. A desktop, and any value the switch does not name, falls
// through to the glyph after it.
VelminaIcon kindIcon(SessionDeviceKind kind)
{
    switch (kind) {
    case SessionDeviceKind::phone:
    case SessionDeviceKind::tablet:
        return hugeIcon(0xF7A2);
    case SessionDeviceKind::desktop:
        break;
    }
    return hugeIcon(0xF1C1);
}

QLabel *sessionLabel(const QString &text, double size, int weight, bool secondary)
{
    auto *label = plainLabel(text);
    label->setWordWrap(true);
    // The style is a function of the widget, so the colours come from the theme the label itself
    // sees. It captures by value because it can run after this function has returned.
    applyTextStyle(label, [size, weight, secondary](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium;
        style.size = size;
        style.weight = weight;
        style.color = secondary ? VelminaColors::of(w).textSec : VelminaColors::of(w).textMain;
        return style;
    });
    return label;
}

// A full-width card in the surface colour, corner radius 20, 16 inside.
class SessionCardFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(VelminaColors::of(this).surface);
        p.drawRoundedRect(QRectF(rect()), 20, 20);
    }
};

// The card's sign-out: full width in the danger colour, a spinner in place
// of its icon while its request runs.
class SessionEndButton : public QAbstractButton {
public:
    // Whether the button is running is fixed when it is built. Nothing switches it later:
    // rebuild() makes a new button once the request starts or ends.
    SessionEndButton(const QString &text, bool running, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_running(running)
    {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (running) {
            // The spinner exists only in a running button, so a null m_spinner also tells
            // paintEvent() to draw the icon.
            m_spinner = new VelminaSpinner(18, 2, this);
            // Without this the spinner would take the mouse events over its 18 by 18 square
            // instead of the button.
            m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    // The vertical size policy is Fixed, so the 44 here is the real height, while the width of 240
    // may grow to fill the card.
    QSize sizeHint() const override { return {240, 44}; }
    bool running() const { return m_running; }

protected:
    // The spinner gets its place here because it depends on the button's width, which is not
    // settled in the constructor.
    void resizeEvent(QResizeEvent *) override
    {
        if (m_spinner)
            m_spinner->setGeometry(iconRect());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        QColor danger = colors.danger();
        // rebuild() disables a running button too, so isEnabled() alone would dim the one at work.
        // It stays at full strength while the other disabled buttons fade.
        p.setOpacity(isEnabled() || m_running ? 1.0 : 0.45);
        QColor fill = danger;
        fill.setAlphaF(isDown() ? 0.22f : 0.12f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        if (!m_spinner)
            p.drawPixmap(iconRect().topLeft(), VelminaIcons::pixmap(hugeIcon(0xF659), 18, danger, devicePixelRatioF()));
        QFont font = themeOf(this).bodyFont(textScaleOf(this));
        font.setPixelSize(qRound(15 * textScaleOf(this)));
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(danger);
        // QRect::right() is the last pixel inside the icon. With the icon at 55 it is 72, and the
        // text starts at 80.
        const QRect textRect = rect().adjusted(iconRect().right() + 8, 0, 0, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    // Where the icon or the spinner goes, so that icon and text sit centred as one group. Painting
    // and resizing both ask here, which keeps the two in the same spot.
    QRect iconRect() const
    {
        const QFontMetrics metrics(themeOf(this).bodyFont(textScaleOf(this)));
        const int textWidth = metrics.horizontalAdvance(text()) + 8;
        // The 26 is the icon's 18 plus a gap of 8. For a button 240 wide and a textWidth of 104,
        // left is (240 - 104 - 26) / 2 = 55. A text too long to centre leaves the icon 12 from the
        // edge.
        const int left = qMax(12, (width() - textWidth - 26) / 2);
        return {left, (height() - 18) / 2, 18, 18};
    }

    bool m_running = false;
    VelminaSpinner *m_spinner = nullptr;
};

// The rename dialog: the local name (48 characters at most), the default
// name as its hint; it answers the new name trimmed, or the empty text to
// reset, or nothing when cancelled.
QCoro::Task<std::optional<QString>> askDeviceName(const QWidget *context, QString current, QString defaultName)
{
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QLineEdit(current);
    edit->setObjectName(QStringLiteral("device-name-field"));
    edit->setPlaceholderText(defaultName);
    edit->setMaxLength(SessionsScreen::kMaxDeviceName);
    edit->setMinimumHeight(44);
    box->addWidget(edit);
    // The handlers below hold the field through a QPointer, so one that runs after the dialog has
    // gone does nothing.
    QPointer<QLineEdit> field(edit);
    // Makes a click handler whose answer is settled now: none for cancel, the empty text for
    // reset. Saving needs its own handler because it must read the field at the moment of the
    // click.
    const auto closer = [field](std::optional<QVariant> value) {
        return [field, value] {
            if (field)
                closeEnclosingLayer(field, value);
        };
    };
    const auto save = [field] {
        if (field)
            closeEnclosingLayer(field, QVariant(field->text().trimmed()));
    };
    QList<QWidget *> actions{new VelminaDialogAction({l10n::tr(QStringLiteral("Отмена")), closer(std::nullopt)})};
    // Resetting is offered only if a local name is stored, since the caller passes the empty text
    // when there is none.
    if (!current.isEmpty())
        actions.append(new VelminaDialogAction({l10n::tr(QStringLiteral("Сбросить")), closer(QVariant(QString()))}));
    actions.append(new VelminaDialogAction({l10n::tr(QStringLiteral("Сохранить")), save, true}));
    // Enter does the same as the save button. Saving an emptied field answers the empty text and
    // so works as a reset.
    QObject::connect(edit, &QLineEdit::returnPressed, edit, save);
    VelminaAlertDialog::Params params;
    params.title = l10n::tr(QStringLiteral("Имя устройства"));
    params.content = content;
    params.actions = actions;
    params.maxWidth = 440;
    auto *dialog = new VelminaAlertDialog(params);
    // The dialog is not shown yet at this point, so the focus is set a turn later. The timer is
    // tied to the field and lapses with it.
    QTimer::singleShot(0, edit, [field] {
        if (field)
            field->setFocus();
    });
    const std::optional<QVariant> closed = co_await showVelminaDialog(context, dialog);
    // None means cancelled and must stay apart from the empty text, which tells runRename() to
    // remove the stored name.
    if (!closed)
        co_return std::nullopt;
    co_return closed->toString();
}

QCoro::Task<bool> confirmSignOut(const QWidget *context, bool all)
{
    // The buttons have to exist before the dialog they close. Their handlers share this slot,
    // which is filled once the dialog is built, and a dialog already gone leaves it null.
    auto slot = std::make_shared<QPointer<QWidget>>();
    const auto closer = [slot](bool value) {
        return [slot, value] {
            if (*slot)
                closeEnclosingLayer(*slot, value);
        };
    };
    VelminaAlertDialog::Params params;
    params.title = all ? l10n::tr(QStringLiteral("Выйти с других устройств?"))
                       : l10n::tr(QStringLiteral("Завершить сессию?"));
    params.message = all ? l10n::tr(QStringLiteral("Другие телефоны, компьютеры и браузеры выйдут из аккаунта. Это "
                                                   "устройство останется подключено."))
                         : l10n::tr(QStringLiteral("Выбранное устройство выйдет из аккаунта."));
    params.actions = {new VelminaDialogAction({l10n::tr(QStringLiteral("Отмена")), closer(false)}),
                      new VelminaDialogAction({l10n::tr(QStringLiteral("Завершить")), closer(true), true, true})};
    params.maxWidth = 440;
    auto *dialog = new VelminaAlertDialog(params);
    dialog->setObjectName(QStringLiteral("sessions-confirm"));
    *slot = dialog;
    const std::optional<QVariant> closed = co_await showVelminaDialog(context, dialog, false);
    // A dialog closed without an answer counts as a no.
    co_return closed && closed->toBool();
}

} // namespace

SessionsScreen::SessionsScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_signIn(std::make_unique<AppStateSignInSession>(state))
{
    setObjectName(QStringLiteral("SessionsScreen"));
    auto *refresh = makeThemedIconButton(hugeIcon(0xF130), 22, l10n::tr(QStringLiteral("Обновить сессии")));
    refresh->setObjectName(QStringLiteral("sessions-refresh"));
    connect(refresh, &QToolButton::clicked, this, [this] { spawnDetached(load()); });
    m_refresh = refresh;
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Устройства")), QStringLiteral("sessions-back"), {refresh});
    // The pull needs the title bar that the settings page brings. Without one m_pull stays null,
    // and eventFilter() allows for that.
    if (auto *bar = findChild<GlassAppBar *>()) {
        m_pull = std::make_unique<ListPullToRefresh>(*m_scroll, *bar, [this] { spawnDetached(load()); });
        bar->installEventFilter(this);
        m_scroll->viewport()->installEventFilter(this);
    }
    Preferences *prefs = state.preferences();
    // Preferences that are absent or not loaded leave m_prefs null. The page then shows the
    // default names and has no rename buttons. This is decided once, for the life of the page.
    m_prefs = prefs && prefs->isLoaded() ? prefs : nullptr;
    // The list follows the state: a sign-out reloads it there.
    connect(&state, &AppState::changed, this, [this] {
        // changed() fires for the whole app, so the rows are rebuilt only if the sessions or the
        // account differ from what rebuild() last recorded.
        if (m_state.accountSettings().sessions() != m_shownSessions || currentAccountId() != m_shownAccount)
            scheduleRebuild();
    });
    // Fills the page from what the state already holds, before the first load has run.
    rebuild();
}

// Defined here because the header only declares SignInSession and ListPullToRefresh, and a
// unique_ptr needs the complete type to delete it.
SessionsScreen::~SessionsScreen() = default;

// The pull sees the events of the title bar and the viewport first, and one that it takes goes no
// further.
bool SessionsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (m_pull && m_pull->filter(watched, event))
        return true;
    return NavigatorPage::eventFilter(watched, event);
}

QString SessionsScreen::deviceNameKey(const QString &accountId, const QString &sessionId)
{
    // Only RFC 2396's unreserved characters stay as they are.
    static const QByteArray kKeep("-_.!~*'()");
    // A colon inside an id is encoded, so the one between the ids is the only plain one and two
    // pairs cannot share a key. Account "a:1" with session "s 2" gives
    // "device_name_v1_a%3A1:s%202". The encoded form is pure ASCII, so reading it as Latin-1 loses
    // nothing.
    return QStringLiteral("device_name_v1_") + QString::fromLatin1(QUrl::toPercentEncoding(accountId, kKeep)) +
           QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(sessionId, kKeep));
}

void SessionsScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    // Only the first showing loads by itself; after that it takes the refresh button, the retry
    // button or a pull.
    if (m_firstShown)
        return;
    m_firstShown = true;
    const QPointer<SessionsScreen> self(this);
    // The load starts a turn later, so its rebuild does not run inside the show event.
    QTimer::singleShot(0, this, [self] {
        if (self)
            spawnDetached(self->load());
    });
}

QString SessionsScreen::currentAccountId() const
{
    return m_state.currentUserId();
}

// The name this installation keeps for a device, or none if there is nothing to look it up with. A
// stored empty text counts as none as well, so a card never gets a blank title from it.
std::optional<QString> SessionsScreen::localName(const QString &accountId, const QString &sessionId) const
{
    if (!m_prefs || accountId.isEmpty() || sessionId.isEmpty())
        return std::nullopt;
    std::optional<QString> name = m_prefs->getString(deviceNameKey(accountId, sessionId));
    if (name && name->isEmpty())
        return std::nullopt;
    return name;
}

void SessionsScreen::notice(const QString &text)
{
    // On a page without an overlay host the text is dropped.
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// Joins several state changes of one turn into a single rebuild.
void SessionsScreen::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so that a change arriving during the rebuild can queue
        // another one. loading() reads this flag too.
        m_rebuildQueued = false;
        rebuild();
    });
}

QCoro::Task<> SessionsScreen::load()
{
    // The work is a static coroutine that holds the page by a QPointer. The page may be deleted
    // during the wait, and a member coroutine would be left with a dangling this.
    return runLoad(QPointer<SessionsScreen>(this));
}

QCoro::Task<> SessionsScreen::runLoad(QPointer<SessionsScreen> self)
{
    // A second load, or one started during a sign-out, is dropped and not queued.
    if (!self || self->m_loading || self->signOutPending())
        co_return;
    const QString account = self->currentAccountId();
    self->m_loading = true;
    // An earlier failure disappears as soon as a new attempt starts.
    self->m_error.reset();
    self->rebuild();
    // Taken before the wait, because self may be null after it.
    AppState &state = self->m_state;
    try {
        co_await state.accountSettings().reloadSessionsOrThrow();
    } catch (const StaleAnswer &) {
        // Asked for an account left meanwhile: nothing to say here.
    } catch (...) {
        // The failure's own words are not shown.
        if (self && state.currentUserId() == account)
            self->m_error = l10n::tr(QStringLiteral("Не удалось обновить список устройств."));
    }
    if (!self)
        co_return;
    // Reached after success, failure and a stale answer alike. A flag left set would refuse every
    // later load and keep the sign-out buttons disabled.
    self->m_loading = false;
    self->rebuild();
}

QCoro::Task<> SessionsScreen::revoke(std::optional<QString> sessionId)
{
    return runRevoke(QPointer<SessionsScreen>(this), std::move(sessionId));
}

// Works in two steps. The pending mark is set before the question appears, so nothing else can
// start while it is open; m_requestRunning follows only after a yes, and the spinner waits for
// that. No row is removed here, since the cards follow the state's list.
QCoro::Task<> SessionsScreen::runRevoke(QPointer<SessionsScreen> self, std::optional<QString> sessionId)
{
    // One sign-out at a time, and none while the list reloads.
    if (!self || self->signOutPending() || self->m_loading)
        co_return;
    const bool all = !sessionId.has_value();
    const QString account = self->currentAccountId();
    AppState &state = self->m_state;
    if (all)
        self->m_revokingAll = true;
    else
        self->m_pendingIds.insert(*sessionId);
    self->rebuild();
    // True while the page exists and still belongs to the account that was asked about. It must be
    // evaluated anew after each wait.
    const auto same = [&] { return self && state.currentUserId() == account; };
    try {
        // The task has a name before it is awaited, so it is not a temporary of the co_await
        // expression.
        auto asking = confirmSignOut(self, all);
        const bool yes = co_await std::move(asking);
        // The account may have changed while the question was open, and the session id belongs to
        // the earlier one, so nothing is sent then.
        if (yes && same()) {
            self->m_requestRunning = true;
            self->rebuild();
            auto signingOut = all ? state.accountSettings().revokeOtherSessions()
                                  : state.accountSettings().revokeSession(*sessionId);
            const std::optional<QString> error = co_await std::move(signingOut);
            // The answer is an error text, or none on success, in which case the success message
            // takes its place.
            if (same())
                self->notice(error.value_or(all ? l10n::tr(QStringLiteral("Другие устройства вышли из аккаунта"))
                                                : l10n::tr(QStringLiteral("Сессия завершена"))));
        }
    } catch (const StaleAnswer &) {
        // Asked for an account left meanwhile: nothing to say here.
    } catch (...) {
        if (same())
            self->notice(l10n::tr(QStringLiteral("Не удалось завершить сессию. Попробуйте ещё раз.")));
    }
    if (!self)
        co_return;
    // Every way out that leaves the page alive comes through here, cancelling and a changed
    // account included. Otherwise signOutPending() would stay true and block loading and further
    // sign-outs.
    self->m_requestRunning = false;
    if (all)
        self->m_revokingAll = false;
    else
        self->m_pendingIds.remove(*sessionId);
    self->rebuild();
}

QCoro::Task<> SessionsScreen::rename(QString accountId, QString sessionId, QString defaultName)
{
    return runRename(QPointer<SessionsScreen>(this), std::move(accountId), std::move(sessionId),
                     std::move(defaultName));
}

QCoro::Task<> SessionsScreen::runRename(QPointer<SessionsScreen> self, QString accountId, QString sessionId,
                                        QString defaultName)
{
    if (!self)
        co_return;
    auto asking = askDeviceName(self, self->localName(accountId, sessionId).value_or(QString()), defaultName);
    const std::optional<QString> name = co_await std::move(asking);
    // Everything is checked again after the dialog: the page may be gone, the user may have
    // cancelled, or the account may be another one than the name was meant for.
    if (!self || !name || !self->m_prefs || self->currentAccountId() != accountId)
        co_return;
    const QString key = deviceNameKey(accountId, sessionId);
    // An empty name removes the entry, which brings the default title back. Any other is cut to
    // the limit before it is stored.
    const std::optional<QString> failed =
        name->isEmpty() ? self->m_prefs->remove(key) : self->m_prefs->setString(key, name->left(kMaxDeviceName));
    // Both calls answer an error, or none on success. The rebuild is called directly because the
    // state handler compares sessions and account and would not notice a new name.
    if (failed)
        self->notice(l10n::tr(QStringLiteral("Не удалось сохранить имя устройства")));
    else
        self->rebuild();
}

// Builds all the rows anew from the state and the flags, so whoever changes a flag has to call
// this for it to show.
void SessionsScreen::rebuild()
{
    const std::vector<Json> &sessions = m_state.accountSettings().sessions();
    const QString account = currentAccountId();
    // Copies for the changed() handler to compare with. The reference itself would always equal
    // the state's present list.
    m_shownSessions = sessions;
    m_shownAccount = account;
    m_refresh->setEnabled(!m_loading && !signOutPending());
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("sessions-column"));

    // Signing in a computer by its QR code.
    auto *qr = new SessionCardFrame;
    qr->setObjectName(QStringLiteral("sessions-qr-card"));
    auto *qrBox = new QVBoxLayout(qr);
    qrBox->setContentsMargins(16, 16, 16, 16);
    qrBox->setSpacing(10);
    auto *qrHead = new QHBoxLayout;
    qrHead->setSpacing(12);
    qrHead->addWidget(themedIconLabel(iconly(0xE91F), 22, [](const QWidget *w) { return VelminaColors::of(w).accent; }));
    qrHead->addWidget(sessionLabel(l10n::tr(QStringLiteral("Вход на компьютере")), 16, 600, false), 1);
    qrBox->addLayout(qrHead);
    qrBox->addWidget(sessionLabel(
        l10n::tr(QStringLiteral("Отсканируйте QR-код на сайте Velmina, чтобы добавить устройство.")), 14, 400, true));
    auto *scan = makeOutlinedButton(l10n::tr(QStringLiteral("Сканировать QR-код")));
    scan->setObjectName(QStringLiteral("sessions-scan-qr"));
    scan->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(scan, &QPushButton::clicked, this, [this] {
        // Without a navigator the click does nothing. The guide works with this page's own sign-in
        // session, which lives as long as the page.
        if (Navigator *navigator = Navigator::of(this))
            spawnDetached(withoutResult(navigator->push(new QrScanGuideScreen(*m_signIn), QStringLiteral("QrScanGuideScreen"))));
    });
    qrBox->addWidget(scan);
    column->addWidget(qr);

    // The spinner stands above the known rows, which stay visible during a reload. The same goes
    // for the error block.
    if (m_loading) {
        auto *spinner = new VelminaSpinner(22, 2.5);
        spinner->setObjectName(QStringLiteral("sessions-loading"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    }
    if (m_error) {
        auto *retry = makeOutlinedButton(l10n::tr(QStringLiteral("Повторить")));
        retry->setObjectName(QStringLiteral("sessions-retry"));
        connect(retry, &QPushButton::clicked, this, [this] { spawnDetached(load()); });
        QWidget *block = makeListStateBlock(hugeIcon(0xF1C1), *m_error, {}, retry);
        block->setObjectName(QStringLiteral("sessions-error"));
        column->addWidget(block);
    }

    const Json *current = nullptr;
    // These point into the state's list and hold only during this call. That is why the click
    // handlers below capture ids and names by value.
    std::vector<const Json *> others;
    for (const Json &session : sessions) {
        const Json *flag = field(session, "isCurrent");
        // Only a real boolean true marks this device, so the text "true" makes an ordinary entry.
        // If several are marked, the first gets the card and the rest get none.
        const bool isCurrent = flag && flag->is_boolean() && flag->get<bool>();
        if (isCurrent && !current)
            current = &session;
        else if (!isCurrent)
            others.push_back(&session);
    }

    const auto card = [&](const Json &session, bool isCurrent) {
        const SessionDeviceInfo info = SessionDeviceInfo::fromSession(session);
        const QString id = sessionText(session, "id");
        const std::optional<QString> local = localName(account, id);
        auto *frame = new SessionCardFrame;
        frame->setObjectName(isCurrent ? QStringLiteral("session-current") : QStringLiteral("session-") + id);
        auto *box = new QVBoxLayout(frame);
        box->setContentsMargins(16, 16, 16, 16);
        box->setSpacing(6);
        auto *head = new QHBoxLayout;
        head->setSpacing(12);
        QLabel *icon = themedIconLabel(kindIcon(info.kind), 26, [](const QWidget *w) { return VelminaColors::of(w).accent; });
        icon->setAccessibleName(l10n::tr(QStringLiteral("Устройство")));
        head->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // The local name wins, then "this device" for the current one, then the readable name. A
        // current device named "Work" whose info.name is "PC" has "Work" as its title and "Это
        // устройство · PC" below. Another device without a local name shows info.name once and no
        // second line.
        const QString title = local ? *local : isCurrent ? l10n::tr(QStringLiteral("Это устройство")) : info.name;
        auto *titleLabel = sessionLabel(title, 16, 600, false);
        titleLabel->setObjectName(QStringLiteral("session-title"));
        texts->addWidget(titleLabel);
        if (isCurrent || local) {
            const QString second = isCurrent && local ? l10n::trFormat(QStringLiteral("Это устройство · {0}"), {info.name})
                                                      : info.name;
            auto *secondLabel = sessionLabel(second, 14, 400, true);
            secondLabel->setObjectName(QStringLiteral("session-subtitle"));
            texts->addWidget(secondLabel);
        }
        texts->addWidget(sessionLabel(info.client, 13, 500, true));
        head->addLayout(texts, 1);
        // The key of a local name needs both ids and the preferences, so without any of them there
        // is nothing to rename.
        if (!account.isEmpty() && !id.isEmpty() && m_prefs) {
            auto *renameButton = makeThemedIconButton(iconly(0xE92A), 20, l10n::tr(QStringLiteral("Переименовать устройство")));
            renameButton->setObjectName(QStringLiteral("session-rename"));
            const QString name = info.name;
            // The account is the one the card was built for. runRename() compares it with the
            // current one before storing.
            connect(renameButton, &QToolButton::clicked, this,
                    [this, account, id, name] { spawnDetached(rename(account, id, name)); });
            head->addWidget(renameButton, 0, Qt::AlignTop);
        }
        box->addLayout(head);
        const QString ip = sessionText(session, "ip");
        box->addWidget(sessionLabel(QStringLiteral("IP: ") + (ip.isEmpty() ? QStringLiteral("—") : ip), 14, 400, true));
        // The time is shown in this computer's time zone.
        if (const std::optional<QDateTime> at = signInTimeOf(session)) {
            box->addWidget(sessionLabel(
                l10n::trFormat(QStringLiteral("Вход: {0}"), {at->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))}),
                14, 400, true));
        }
        auto *where = new QHBoxLayout;
        where->setSpacing(6);
        if (!info.flag.isEmpty())
            where->addWidget(sessionLabel(info.flag, 14, 400, false));
        else
            where->addWidget(themedIconLabel(VelminaIcon{0xE0C8, IconFamily::materialRounded}, 16, [](const QWidget *w) { return VelminaColors::of(w).textSec; }));
        auto *place = sessionLabel(info.location, 14, 400, true);
        place->setObjectName(QStringLiteral("session-location"));
        where->addWidget(place, 1);
        box->addLayout(where);
        // The current card's button ends the other sessions and needs no id. Another device can
        // only be signed out by its id.
        if (isCurrent || !id.isEmpty()) {
            // While the question is still open the buttons are merely disabled; the spinner
            // appears once the request has been sent.
            const bool running = m_requestRunning && (isCurrent ? m_revokingAll : m_pendingIds.contains(id));
            auto *end = new SessionEndButton(isCurrent ? l10n::tr(QStringLiteral("Выйти с других"))
                                                    : l10n::tr(QStringLiteral("Завершить")),
                                          running);
            end->setObjectName(isCurrent ? QStringLiteral("sessions-revoke-others") : QStringLiteral("session-revoke"));
            // One pending sign-out or a load disables the buttons on all cards. The current card's
            // button also needs at least one other session to end.
            end->setEnabled(!signOutPending() && !m_loading && !(isCurrent && others.empty()));
            if (isCurrent)
                connect(end, &QAbstractButton::clicked, this, [this] { spawnDetached(revoke(std::nullopt)); });
            else
                connect(end, &QAbstractButton::clicked, this, [this, id] { spawnDetached(revoke(id)); });
            box->addSpacing(6);
            box->addWidget(end);
        }
        return frame;
    };

    if (current)
        column->addWidget(card(*current, true));
    if (!others.empty()) {
        auto *heading = sessionLabel(l10n::tr(QStringLiteral("Другие устройства")), 14, 600, true);
        heading->setObjectName(QStringLiteral("sessions-others-heading"));
        heading->setContentsMargins(4, 8, 0, 0);
        column->addWidget(heading);
        for (const Json *session : others)
            column->addWidget(card(*session, false));
    }
    // During a load or after a failure an empty list proves nothing, so the spinner or the error
    // block stands alone then.
    if (!m_loading && !m_error && sessions.empty()) {
        QWidget *empty = makeListStateBlock(hugeIcon(0xF1C1), l10n::tr(QStringLiteral("Сохранённых сессий пока нет.")));
        empty->setObjectName(QStringLiteral("sessions-empty"));
        column->addWidget(empty);
    }
    // Takes up the spare height, so the cards keep together at the top.
    column->addStretch(1);
}

} // namespace velmina
