/*
 * Builds the account's sign-in protection page, as a hub of cards or as a step-by-step wizard,
 * from the JSON that load() keeps in m_security. A change sets members and calls
 * scheduleRebuild(), which replaces the whole body on a later turn of the event loop. The
 * account-security actions pass through run(): it admits one at a time, obtains a proof where
 * needed, reloads afterwards and drops the token. The wizard's profile save and its ending handle
 * the busy flag themselves. Coroutines hold the page through a QPointer and test isCurrentActor()
 * after waiting, since the page may close or the account change meanwhile.
 */
#include "ui/security/account_login_security_screen.h"

#include "api/velmina_api.h"
#include "config/preferences.h"
#include "l10n/tr.h"
#include "models/user.h"
#include "state/app_state.h"
#include "state/settings/account_settings.h"
#include "storage/trusted_device_store.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/auth/auth_input.h"
#include "ui/gate/gate_prompts.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/screen_utils.h"
#include "ui/security/account_management_proof.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/layout_utils.h"
#include "ui/settings/external_accounts_screen.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

// Gives the page its proof function, so that page needs no knowledge of how a proof is obtained.
// The function holds the state by reference, so the state has to outlive the page.
QWidget *makeExternalAccountsPage(AppState &state)
{
    return new ExternalAccountsScreen(
        {.state = state, .proof = [&state](QWidget *context) { return requireAccountManagementProof(context, state); }});
}

namespace {

// Counted with QString::size(), in UTF-16 units, so a character outside the basic plane takes two.
// The editors and the check in nextWizard() share both limits.
constexpr int kNameLimit = 30;
constexpr int kBioLimit = 200;
// Below this width an option tile moves its switch under the texts.
constexpr int kNarrowTile = 330;

// Like the three after it, a plain function of the widget, so it can be passed to textLabel() as
// it is and read the theme of the label it styles.
TextStyle loginSecTitleStyle(const QWidget *w)
{
    return themeOf(w).textTheme.bodyLarge.withSize(15).withWeight(600).withColor(VelminaColors::of(w).textMain);
}
TextStyle loginSecSubtitleStyle(const QWidget *w)
{
    return themeOf(w).textTheme.bodyMedium.withSize(13).withColor(VelminaColors::of(w).textSec);
}
TextStyle loginSecBodyStyle(const QWidget *w)
{
    return themeOf(w).textTheme.bodyMedium.withSize(14).withColor(VelminaColors::of(w).textMain);
}
TextStyle loginSecHeadingStyle(const QWidget *w)
{
    return themeOf(w).textTheme.bodyLarge.withSize(16).withWeight(600).withColor(VelminaColors::of(w).textMain);
}

// Server texts go in as plain text: never read as markup.
QLabel *textLabel(const QString &text, std::function<TextStyle(const QWidget *)> style)
{
    auto *label = plainLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    applyTextStyle(label, std::move(style));
    return label;
}

// A string comes out as it is and other values as their JSON text: 7 gives "7" and true gives
// "true". A missing key, a null or a map that is no object gives an empty text, so callers need no
// checks of their own.
QString textOf(const Json &map, const char *key)
{
    if (!map.is_object())
        return {};
    const auto found = map.find(key);
    if (found == map.end() || found->is_null())
        return {};
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return QString::fromStdString(found->dump());
}

// Only the JSON value true counts; 1 or the text "true" reads as false, so an unexpected type
// shows an option as off instead of throwing.
bool trueAt(const Json &map, const char *key)
{
    if (!map.is_object())
        return false;
    const auto found = map.find(key);
    return found != map.end() && found->is_boolean() && found->get<bool>();
}

// A missing or non-numeric count reads as 0, which the callers take as "no recovery codes left".
double countAt(const Json &map, const char *key)
{
    if (!map.is_object())
        return 0;
    const auto found = map.find(key);
    return found != map.end() && found->is_number() ? found->get<double>() : 0;
}

// Returns copies of the object entries and skips the others, so the loops that build rows can look
// up keys in each one. Anything but a list gives an empty result.
std::vector<Json> listAt(const Json &map, const char *key)
{
    std::vector<Json> out;
    if (!map.is_object())
        return out;
    const auto found = map.find(key);
    if (found == map.end() || !found->is_array())
        return out;
    for (const Json &entry : *found)
        if (entry.is_object())
            out.push_back(entry);
    return out;
}

// The card of the page: the sidebar colour, corner radius 20, its rows
// clipped to the shape, 20 points below it.
class LoginSecCard : public QWidget {
public:
    // Null entries are skipped, so a list may hold rows that were not made.
    explicit LoginSecCard(const QList<QWidget *> &rows)
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        for (QWidget *row : rows)
            if (row)
                box->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 20, 20);
        painter.fillPath(shape, VelminaColors::of(this).sidebar());
    }
    // The mask is what clips the child rows, which would otherwise paint over the rounded corners.
    // It is a fixed region, so it has to be computed again for each new size.
    void resizeEvent(QResizeEvent *) override
    {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 20, 20);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
};

// The 20 points below are a margin of the holder, not of the card, so the card's fill does not
// reach into them.
QWidget *cardOf(const QList<QWidget *> &rows)
{
    auto *holder = new QWidget;
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 20);
    box->addWidget(new LoginSecCard(rows));
    return holder;
}

// A row that does not react to taps. Its outer layout has to stay a QHBoxLayout: buildHub() casts
// to that type to add the revoke button at the end.
QWidget *plainRow(const QString &title, const QString &subtitle, std::optional<VelminaIcon> icon = std::nullopt)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(12);
    if (icon)
        line->addWidget(new SemanticSettingsIcon({.icon = *icon, .label = title}), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(textLabel(title, loginSecTitleStyle));
    if (!subtitle.isEmpty())
        texts->addWidget(textLabel(subtitle, loginSecSubtitleStyle));
    line->addLayout(texts, 1);
    row->setAccessibleName(title);
    return row;
}

// The page's columns have a spacing of 0, so the distances between blocks are set with these
// spacers.
QWidget *gap(int height)
{
    auto *space = new QWidget;
    space->setFixedHeight(height);
    return space;
}

// The callback runs without a test for emptiness, so callers have to pass a real one; use the flag
// to switch the button off.
QPushButton *textButton(const QString &label, std::function<void()> onPressed, bool enabled)
{
    auto *button = new QPushButton(label);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setEnabled(enabled);
    // The style sheet carries fixed colour names, so it is built from the theme inside this
    // callback and not once at creation.
    whenThemed(button, [](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        w->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; border: none; padding: 8px 12px; }"
                                        "QPushButton:disabled { color: %2; }")
                             .arg(colors.accent.name(), colors.textSec.name()));
    });
    // The button is also the connection's context, so the stored callback goes away together with
    // it.
    QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] { onPressed(); });
    return button;
}

// The decoded picture of a data URL: only what follows the last comma, read
// as Base64; nothing is ever fetched.
QPixmap qrPictureOf(const QString &dataUrl)
{
    const qsizetype comma = dataUrl.lastIndexOf(QLatin1Char(','));
    // No comma or bytes that are no picture give a null pixmap; the setup dialog then leaves the
    // square empty and the key in text form remains usable.
    if (comma < 0)
        return {};
    const QByteArray bytes = QByteArray::fromBase64(dataUrl.mid(comma + 1).toLatin1());
    QImage image;
    if (!image.loadFromData(bytes))
        return {};
    // Fast scaling keeps the squares of the QR code hard-edged, where smoothing would blur them. A
    // picture of 110 by 110 fills the 220 box exactly.
    return QPixmap::fromImage(image.scaled(220, 220, Qt::KeepAspectRatio, Qt::FastTransformation));
}

} // namespace

// Returns nothing for a type outside the table, so that each caller picks its own fallback; the
// list of recent events uses a general label.
std::optional<QString> securityEventLabel(const QString &type)
{
    static const std::pair<const char *, const char *> labels[] = {
        {"login", "Вход в аккаунт"},
        {"suspicious_login", "Необычные условия входа"},
        {"login_approval_requested", "Запрос входа"},
        {"login_approved", "Вход подтверждён"},
        {"login_denied", "Вход отклонён"},
        {"trusted_device_added", "Добавлено доверенное устройство"},
        {"trusted_device_revoked", "Доверие к устройству отозвано"},
        {"authenticator_enabled", "Аутентификатор подключён"},
        {"authenticator_disabled", "Аутентификатор отключён"},
        {"recovery_codes_replaced", "Созданы новые резервные коды"},
        {"password_changed", "Пароль изменён"},
        {"account_recovered", "Доступ восстановлен"},
        {"emergency_protection", "Включена экстренная защита"},
        {"security_settings_changed", "Изменены параметры защиты"},
    };
    for (const auto &[key, label] : labels)
        if (type == QLatin1String(key))
            return l10n::tr(QString::fromUtf8(label));
    return std::nullopt;
}

// Both types are in the label table above, so the rows of suspicious events find a label. A new
// type added here needs an entry there too.
bool isSuspiciousSecurityEvent(const Json &event)
{
    const QString type = textOf(event, "type");
    return type == QLatin1String("suspicious_login") || type == QLatin1String("login_denied");
}

// The two strict options need a trusted device and at least one recovery code. Trusted with 0
// codes asks for codes, codes without trust asks for trust, and an empty object lacks both and
// gets the last text. No result means that the option may be switched on.
std::optional<QString> loginSecurityPreparationHint(const Json &status)
{
    const bool trusted = trueAt(status, "currentDeviceTrusted");
    const bool codes = countAt(status, "recoveryCodesRemaining") > 0;
    if (trusted && codes)
        return std::nullopt;
    if (trusted)
        return l10n::tr(QStringLiteral("Сначала нажмите «Создать резервные коды» и сохраните их. Затем включите выбранную опцию."));
    if (codes)
        return l10n::tr(QStringLiteral("Сначала нажмите «Доверять этому устройству». Затем включите выбранную опцию."));
    return l10n::tr(QStringLiteral("Сначала доверьте это устройство и создайте резервные коды. Кнопки подготовки показаны на этом шаге."));
}

void markAccountSecuritySetupSeen(AppState &state, const QString &accountId)
{
    // The key contains the account, so each account on this device remembers the walk separately.
    // Without preferences nothing is stored.
    if (Preferences *preferences = state.preferences())
        preferences->setBool(GatePrompts::accountSecuritySetupSeenKey(accountId), true);
}

// ---- the option tile

AccountSecurityOptionTile::AccountSecurityOptionTile(const QString &title, const QString &subtitle, bool value,
                                                     std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
    , m_value(value)
{
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new SemanticSettingsIcon({.icon = iconly(0xE94E), .label = title}), 0, Qt::AlignTop);
    top->addSpacing(4);
    m_texts = new QWidget;
    auto *texts = new QVBoxLayout(m_texts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(5);
    texts->addWidget(textLabel(title, loginSecTitleStyle));
    texts->addWidget(textLabel(subtitle, loginSecSubtitleStyle));
    top->addWidget(m_texts, 1);
    // The switch gets an empty callback when the tile has none, so the two agree about being
    // inert.
    m_switch = new VelminaSwitch(value, m_onChanged ? VelminaSwitch::OnChanged(m_onChanged) : VelminaSwitch::OnChanged(), title);
    top->addWidget(m_switch, 0, Qt::AlignVCenter);
    outer->addLayout(top);
    // An empty second line, hidden at first; place() moves the switch into it when the tile gets
    // too narrow.
    m_switchLine = new QWidget;
    auto *below = new QHBoxLayout(m_switchLine);
    below->setContentsMargins(0, 0, 0, 0);
    below->addStretch(1);
    m_switchLine->hide();
    outer->addWidget(m_switchLine);
    outer->addStretch(1);
    setCursor(m_onChanged ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A tile without a callback is disabled as a whole; the page builds its tiles that way while
    // an action is running.
    setEnabled(static_cast<bool>(m_onChanged));
}

void AccountSecurityOptionTile::place()
{
    // Tests whether large text needs the room: a 16 point font that comes out at 20 pixels keeps
    // the switch at the side, one at 21 moves it below.
    const bool scaled = themeOf(this).textTheme.bodyLarge.withSize(16).font(textScaleOf(this)).pixelSize() > 20;
    const bool below = width() < kNarrowTile || scaled;
    // Resizing calls this often, so the switch is moved only when the answer has changed.
    if (below == m_below)
        return;
    m_below = below;
    if (below) {
        // Adding the switch to another layout takes it out of the one it was in, so it needs no
        // removal first.
        static_cast<QHBoxLayout *>(m_switchLine->layout())->addWidget(m_switch);
        m_switchLine->show();
    } else {
        m_switchLine->hide();
        // Finds the top row again as the first item of the outer layout, so the constructor has to
        // keep adding that row first.
        static_cast<QHBoxLayout *>(static_cast<QVBoxLayout *>(layout())->itemAt(0)->layout())->addWidget(m_switch, 0, Qt::AlignVCenter);
    }
}

void AccountSecurityOptionTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void AccountSecurityOptionTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The whole tile is a target for the tap. Letting go outside it cancels, as with a button.
    if (event->button() == Qt::LeftButton && m_onChanged && rect().contains(event->position().toPoint())) {
        // Called through a copy, so the call does not rest on the tile's own member while the
        // handler runs.
        const auto onChanged = m_onChanged;
        // Asks for the opposite value but leaves m_value alone: the page shows the new state once
        // the server's answer has been loaded and the tile built again.
        onChanged(!m_value);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- the page

AccountLoginSecurityScreen::AccountLoginSecurityScreen(AppState &state, bool wizard, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_wizard(wizard)
{
    setObjectName(QStringLiteral("AccountLoginSecurityScreen"));
    // The account this page belongs to, fixed here; isCurrentActor() compares with it, so data of
    // one account is not shown to another.
    m_actor = state.currentUserId();
    if (const UserPtr &user = state.currentUser()) {
        m_savedName = user->username;
        m_savedBio = user->bio.value_or(QString());
    }
    // The wizard edits these copies. nextWizard() compares them with the saved pair to see whether
    // there is anything to send.
    m_setupName = m_savedName;
    m_setupBio = m_savedBio;
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // Only a change of account matters here; the rebuild then replaces the page with a notice.
    connect(&state, &AppState::changed, this, [this] {
        if (m_state.currentUserId() != m_actor)
            scheduleRebuild();
    });
    // Shows the page at once in its loading form, as m_security is still empty; load() fills it in
    // later.
    rebuild();
    spawnDetached(load());
    m_refreshTimer = state.clock().repeating(kReloadEvery, [this] {
        const Navigator *navigator = Navigator::of(this);
        // Skips a round while an action runs or another page lies on top, so the refresh neither
        // disturbs the action nor loads for a page nobody sees.
        if (!m_busy && navigator && navigator->isTopMost(this))
            spawnDetached(load());
    });
}

AccountLoginSecurityScreen::~AccountLoginSecurityScreen()
{
    // The timer's callback uses a bare pointer to the page, so it must not fire after destruction.
    if (m_refreshTimer)
        m_refreshTimer->cancel();
    m_managementToken.reset();
}

// The test to repeat after each wait: the page is not closing and the account it was opened for is
// still signed in. An empty id never passes.
bool AccountLoginSecurityScreen::isCurrentActor() const
{
    return !isClosing() && !m_actor.isEmpty() && m_state.currentUserId() == m_actor;
}

// Reads as false until the first answer has arrived, so options appear as off and not as unknown.
bool AccountLoginSecurityScreen::flag(const char *key) const { return m_security && trueAt(*m_security, key); }

QString AccountLoginSecurityScreen::recoveryCount() const
{
    // An unknown count gives an empty text, while a known one of 0 gives "0".
    if (!m_security || !m_security->contains("recoveryCodesRemaining"))
        return {};
    return textOf(*m_security, "recoveryCodesRemaining");
}

// Takes the body by value and returns it with the token added, so {"emailEnabled": true} is sent
// with a "managementToken" beside it. The token exists only while run() is at work; outside of
// that the field is null.
Json AccountLoginSecurityScreen::withToken(Json body) const
{
    body["managementToken"] = m_managementToken ? Json(m_managementToken->toStdString()) : Json(nullptr);
    return body;
}

QCoro::Task<> AccountLoginSecurityScreen::load(bool clearError)
{
    // The page can be destroyed while the request is on its way, so members are reached through
    // this pointer from here on.
    QPointer<AccountLoginSecurityScreen> self(this);
    ++m_loads;
    auto loading = m_state.api().get(QStringLiteral("/account-security"));
    const HttpResult result = co_await std::move(loading);
    // An answer for an account left meanwhile is dropped before it can reach m_security.
    if (!self || !self->isCurrentActor())
        co_return;
    try {
        // A failed answer throws before the assignment, so the page keeps its last good data and
        // shows the message along with it.
        self->m_security = accountSecurityAnswer(result);
        // A message survives the periodic refresh; the refresh button asks for it to be cleared,
        // and even then it goes only when the load succeeds.
        if (clearError) {
            self->m_message.reset();
            self->m_needsPreparation = false;
        }
    } catch (const HttpClientError &failure) {
        self->m_message = describeRequestError(failure.error());
    }
    self->scheduleRebuild();
}

// Uses no member after the wait, so the page may be gone by then. An HttpClientError is left to
// the caller: run() puts it in the page's message, the authenticator dialog in its own error line.
QCoro::Task<Json> AccountLoginSecurityScreen::post(QString path, Json body)
{
    auto sending = m_state.api().postAuthRequest(QStringLiteral("/account-security/") + path, std::move(body));
    const HttpResult result = co_await std::move(sending);
    co_return accountSecurityAnswer(result);
}

// Takes the action by value on purpose: the callers pass coroutine lambdas with captures, and
// those captures live in the function object, which has to exist until the action has finished.
QCoro::Task<> AccountLoginSecurityScreen::run(Action action, bool proof)
{
    // The buttons are disabled while busy, but the rebuild that does so comes a turn later; this
    // test stops a second tap in between.
    if (m_busy || !isCurrentActor())
        co_return;
    QPointer<AccountLoginSecurityScreen> self(this);
    m_busy = true;
    // A new attempt starts without the message and the preparation hint of the one before.
    m_message.reset();
    m_needsPreparation = false;
    scheduleRebuild();
    try {
        bool proven = true;
        if (proof) {
            // Passes the loaded status along, which is still empty if the first load has not
            // succeeded.
            auto proving = requireAccountManagementProof(this, m_state, m_security);
            std::optional<QString> token = co_await std::move(proving);
            if (!self)
                co_return;
            self->m_managementToken = std::move(token);
            // No token means that the person cancelled: the action is skipped and no message
            // appears.
            proven = self->m_managementToken.has_value();
        }
        // The proof can take a while, so the account is tested again before anything is changed in
        // its name.
        if (proven && self->isCurrentActor()) {
            auto acting = action();
            co_await std::move(acting);
            if (self && self->isCurrentActor()) {
                // Reads the state back from the server instead of guessing what the action
                // changed; load() handles its own request errors.
                auto reloading = self->load();
                co_await std::move(reloading);
            }
        }
    } catch (const HttpClientError &failure) {
        if (self && self->isCurrentActor())
            self->m_message = describeRequestError(failure.error());
    } catch (const std::exception &) {
        // Other failures have no request error to describe, so the general wording for a null
        // error is used.
        if (self && self->isCurrentActor())
            self->m_message = describeRequestError(nullptr);
    }
    if (!self)
        co_return;
    // The token serves one action only and goes after success, failure and cancelling alike, so
    // the next action needs a new proof.
    self->m_managementToken.reset();
    if (self->isCurrentActor()) {
        self->m_busy = false;
        self->scheduleRebuild();
    }
}

QCoro::Task<bool> AccountLoginSecurityScreen::confirm(QString title, QString text)
{
    auto asking = confirmWithVelminaDialog(this, {.title = std::move(title),
                                                  .message = std::move(text),
                                                  .cancel = l10n::tr(QStringLiteral("Отмена")),
                                                  .proceed = l10n::tr(QStringLiteral("Подтвердить"))});
    co_return co_await std::move(asking);
}

QCoro::Task<> AccountLoginSecurityScreen::setOption(QString key, bool value)
{
    if (m_busy || !isCurrentActor())
        co_return;
    // Only switching these two on needs preparation. Switching them off, or changing another
    // option, goes straight to the server.
    if (value && (key == QLatin1String("requireApproval") || key == QLatin1String("blockNewDevices"))) {
        // A status that has not been loaded counts as an empty object, that is, as not prepared.
        if (const auto hint = loginSecurityPreparationHint(m_security.value_or(Json::object()))) {
            // Makes feedback() put the fitting button under the message, so the missing step can
            // be taken right there.
            m_needsPreparation = true;
            m_message = *hint;
            scheduleRebuild();
            co_return;
        }
    }
    QPointer<AccountLoginSecurityScreen> self(this);
    auto running = run([self, key, value]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // The option's key goes out as the name of the field, so one method serves all the
        // switches.
        auto sending = self->post(QStringLiteral("settings"), self->withToken(Json{{key.toStdString(), value}}));
        co_await std::move(sending);
    });
    co_await std::move(running);
}

// One row does both jobs: it asks before it disconnects an authenticator, or starts the setup of a
// new one.
QCoro::Task<> AccountLoginSecurityScreen::totp()
{
    QPointer<AccountLoginSecurityScreen> self(this);
    auto running = run([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // Read inside the action, after the proof, so it follows the latest loaded status and not
        // the one at the time of the tap.
        if (self->flag("authenticatorEnabled")) {
            auto asking = self->confirm(l10n::tr(QStringLiteral("Отключить аутентификатор?")),
                                        l10n::tr(QStringLiteral("Для входа останутся другие настроенные способы.")));
            const bool confirmed = co_await std::move(asking);
            // Leaving here is not an error: run() goes on to reload and unlocks the page.
            if (!confirmed || !self || !self->isCurrentActor())
                co_return;
            auto sending = self->post(QStringLiteral("totp/disable"), self->withToken(Json::object()));
            co_await std::move(sending);
            co_return;
        }
        auto starting = self->post(QStringLiteral("totp/start"), self->withToken(Json::object()));
        const Json start = co_await std::move(starting);
        if (!self || !self->isCurrentActor())
            co_return;
        // Waited for inside the action because the dialog's confirming request needs the token,
        // which run() drops as soon as the action ends.
        auto showing = self->showAuthenticatorSetup(start);
        co_await std::move(showing);
    });
    co_await std::move(running);
}

QCoro::Task<> AccountLoginSecurityScreen::showAuthenticatorSetup(Json start)
{
    QPointer<AccountLoginSecurityScreen> self(this);
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(textLabel(l10n::tr(QStringLiteral("Отсканируйте QR-код приложением-аутентификатором или введите ключ "
                                                     "вручную. Затем введите его шестизначный код.")),
                             loginSecBodyStyle));
    box->addSpacing(12);
    auto *qr = new QLabel;
    qr->setObjectName(QStringLiteral("login-security-qr"));
    qr->setFixedSize(220, 220);
    qr->setAlignment(Qt::AlignCenter);
    // Stays blank when the answer has no readable picture; the key below can still be typed in.
    qr->setPixmap(qrPictureOf(textOf(start, "qrDataUrl")));
    qr->setAccessibleName(l10n::tr(QStringLiteral("QR-код настройки аутентификатора")));
    box->addWidget(qr, 0, Qt::AlignHCenter);
    auto *secret = textLabel(textOf(start, "secret"), loginSecTitleStyle);
    secret->setObjectName(QStringLiteral("login-security-secret"));
    secret->setAlignment(Qt::AlignHCenter);
    // Lets the key be selected and copied for an app on the same device.
    secret->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(secret);
    box->addSpacing(12);
    auto *field = new AuthTextField([](const QWidget *w) {
        return velminaInputDecoration(w, VelminaColors::of(w), QString(),
                                      {.label = l10n::tr(QStringLiteral("Код из аутентификатора")), .prefixIcon = iconly(0xE939)});
    });
    field->setObjectName(QStringLiteral("login-security-totp-code"));
    field->edit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
    box->addWidget(field);
    auto *error = textLabel(QString(), [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(13).withColor(VelminaColors::of(w).danger());
    });
    error->setObjectName(QStringLiteral("login-security-totp-error"));
    error->hide();
    box->addWidget(error);

    // Shared by the two buttons' handlers and the request. While it is true a second submit is
    // ignored and "Отмена" does not close the dialog.
    auto submitting = std::make_shared<bool>(false);
    auto *cancel = new VelminaDialogAction(
        {.label = l10n::tr(QStringLiteral("Отмена")), .onPressed = [content, submitting] {
             if (!*submitting)
                 closeEnclosingLayer(content);
         }});
    // The press is taken by the connection below; an action without one is inert.
    auto *connect = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Подключить")), .onPressed = [] {}, .emphasized = true});
    connect->setObjectName(QStringLiteral("login-security-totp-connect"));
    // Serves both the button and Enter in the code field, so the shared flag and not the disabled
    // button is what stops a double send.
    const auto submit = [self, content, field, error, submitting, cancel, connect] {
        if (*submitting || !self)
            return;
        *submitting = true;
        error->hide();
        cancel->setEnabled(false);
        connect->setEnabled(false);
        // The coroutine lambda captures nothing and takes everything as parameters: the lambda
        // object is gone at the end of this statement, while parameters live on in the coroutine's
        // frame. As QPointers they also show which widgets still exist after the wait.
        spawnDetached([](QPointer<AccountLoginSecurityScreen> self, QPointer<QWidget> content, QPointer<AuthTextField> field,
                         QPointer<QLabel> error, std::shared_ptr<bool> submitting, QPointer<QWidget> cancel,
                         QPointer<QWidget> connect) -> QCoro::Task<> {
            if (!self || !field)
                co_return;
            try {
                auto sending = self->post(QStringLiteral("totp/confirm"),
                                          self->withToken(Json{{"code", field->text().trimmed().toStdString()}}));
                co_await std::move(sending);
                // Closing the dialog ends the wait in showAuthenticatorSetup(), and with it the
                // action, after which run() reloads the page.
                if (content)
                    closeEnclosingLayer(content);
            } catch (const HttpClientError &failure) {
                // The dialog was closed during the request, so there is no line left to show the
                // error in.
                if (!content)
                    co_return;
                *submitting = false;
                // A refused code leaves the dialog open and unlocks it, so another code can be
                // tried with the same key and token.
                error->setText(describeRequestError(failure.error()));
                error->show();
                cancel->setEnabled(true);
                connect->setEnabled(true);
            }
        }(self, content, field, error, submitting, cancel, connect));
    };
    // The content is the context of both connections, so they end with the dialog.
    QObject::connect(connect, &QAbstractButton::clicked, content, submit);
    QObject::connect(field, &AuthTextField::submitted, content, submit);
    auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Подключить аутентификатор")),
                                           .content = content,
                                           .actions = {cancel, connect},
                                           .maxWidth = 420});
    dialog->setObjectName(QStringLiteral("login-security-totp-dialog"));
    // Returns once the dialog is closed, whether connected or cancelled; the reload that follows
    // shows which it was.
    auto showing = showVelminaDialog(this, dialog, true);
    co_await std::move(showing);
}

QCoro::Task<> AccountLoginSecurityScreen::codes()
{
    QPointer<AccountLoginSecurityScreen> self(this);
    auto running = run([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // The server answers with a new set, and the texts on the page say that the old one stops
        // working. The answer is shown at once and not kept in a member.
        auto sending = self->post(QStringLiteral("recovery-codes"), self->withToken(Json::object()));
        const Json answer = co_await std::move(sending);
        if (!self || !self->isCurrentActor())
            co_return;
        QStringList lines;
        // A missing list gives an empty one, and an entry that is no string is shown as its JSON
        // text instead of being dropped.
        for (const Json &code : answer.value("codes", Json::array()))
            lines.append(code.is_string() ? QString::fromStdString(code.get<std::string>()) : QString::fromStdString(code.dump()));
        // The operation lasts until the codes were seen: the page reloads
        // and takes its next action only once the dialog has closed.
        auto showing = self->showCodes(lines.join(QLatin1Char('\n')));
        co_await std::move(showing);
    });
    co_await std::move(running);
}

// Shows the codes as one text, a code per line, so that selecting and copying take the whole set.
QCoro::Task<> AccountLoginSecurityScreen::showCodes(QString joined)
{
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(textLabel(l10n::tr(QStringLiteral("Каждый код действует один раз. Старые коды больше не работают. Храните "
                                                     "отдельно от телефона; никому не отправляйте.")),
                             loginSecBodyStyle));
    box->addSpacing(16);
    auto *codes = plainLabel(joined);
    codes->setTextFormat(Qt::PlainText);
    codes->setObjectName(QStringLiteral("login-security-codes"));
    codes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A fixed-width face keeps the codes aligned; the families are tried in this order, depending
    // on what the system has.
    applyTextStyle(codes, [](const QWidget *w) {
        TextStyle style = loginSecBodyStyle(w).withSize(12);
        style.families = QStringList{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Consolas"), QStringLiteral("monospace")};
        return style;
    });
    box->addWidget(codes);
    auto *copy = textButton(l10n::tr(QStringLiteral("Копировать коды")), [joined] {
        // Copies the text kept in the lambda, so the label and the clipboard hold the same set.
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(joined);
    }, true);
    copy->setObjectName(QStringLiteral("login-security-copy-codes"));
    box->addWidget(copy, 0, Qt::AlignLeft);
    auto *saved = new QCheckBox(l10n::tr(QStringLiteral("Коды сохранены в надёжном месте")));
    saved->setObjectName(QStringLiteral("login-security-codes-saved"));
    box->addWidget(saved);
    auto *done = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Готово")), .onPressed = [] {}, .emphasized = true});
    done->setObjectName(QStringLiteral("login-security-codes-done"));
    // The only button starts disabled and follows the check box in both directions: unticking it
    // locks the button again.
    done->setEnabled(false);
    QObject::connect(saved, &QCheckBox::toggled, done, [done](bool on) { done->setEnabled(on); });
    QObject::connect(done, &QAbstractButton::clicked, content, [content] { closeEnclosingLayer(content); });
    auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Сохраните резервные коды")),
                                           .content = content,
                                           .actions = {done},
                                           .maxWidth = 460});
    dialog->setObjectName(QStringLiteral("login-security-codes-dialog"));
    // Neither a tap outside nor the back action closes it: only "Готово".
    OverlayHost *host = OverlayHost::of(this);
    // With no overlay host nothing would take over the dialog, so it is deleted here and the
    // method ends.
    if (!host) {
        delete dialog;
        co_return;
    }
    // Goes to the host directly, so a press beside the dialog can be told not to close it.
    auto showing = host->showDialog(dialog, {.barrierDismissible = false});
    co_await std::move(showing);
}

// Asks twice for the new password and sends it once. The proof of who is asking has already been
// given in run(), so the current password is not part of this request.
QCoro::Task<> AccountLoginSecurityScreen::password()
{
    QPointer<AccountLoginSecurityScreen> self(this);
    auto running = run([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto first = promptAccountSecret(self, l10n::tr(QStringLiteral("Новый пароль")),
                                         l10n::tr(QStringLiteral("Минимум 10 символов. Используйте уникальный пароль.")));
        const std::optional<QString> typed = co_await std::move(first);
        // Cancelling either prompt ends the action without sending anything.
        if (!typed || !self || !self->isCurrentActor())
            co_return;
        auto second = promptAccountSecret(self, l10n::tr(QStringLiteral("Повторите новый пароль")));
        const std::optional<QString> again = co_await std::move(second);
        if (!again || !self || !self->isCurrentActor())
            co_return;
        // Compared exactly as typed, without trimming. A mismatch sends nothing and leaves a
        // message on the page.
        if (*typed != *again) {
            self->m_message = l10n::tr(QStringLiteral("Пароли не совпадают"));
            co_return;
        }
        auto sending = self->post(QStringLiteral("password"), self->withToken(Json{{"newPassword", typed->toStdString()}}));
        co_await std::move(sending);
    });
    co_await std::move(running);
}

// Enrols this device with the server, then keeps the token it answers in the local store; both
// parts are needed for the device to be able to show that it is trusted.
QCoro::Task<> AccountLoginSecurityScreen::trust()
{
    QPointer<AccountLoginSecurityScreen> self(this);
    auto running = run([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // One label on every platform: the server shows it in the list.
        auto sending = self->post(QStringLiteral("devices/enroll"),
                                  self->withToken(Json{{"label", l10n::tr(QStringLiteral("Velmina · Android")).toStdString()}}));
        const Json answer = co_await std::move(sending);
        // Without a token in the answer there is nothing to store.
        if (!self || !self->isCurrentActor() || !answer.contains("trustedDeviceToken"))
            co_return;
        // The address is optional, so an account without one is stored with an empty text beside
        // its id.
        const UserPtr &user = self->m_state.currentUser();
        const QString email = user && user->email ? *user->email : QString();
        // Stored under the page's own account, which has just been tested to be the signed-in one.
        auto saving = self->m_state.trustedDevices().save(self->m_actor, email, textOf(answer, "trustedDeviceToken"));
        co_await std::move(saving);
    });
    co_await std::move(running);
}

// Gets the whole entry by value, because the row it came from may have been replaced by a rebuild
// while the proof and the question were open.
QCoro::Task<> AccountLoginSecurityScreen::revokeDevice(Json device)
{
    QPointer<AccountLoginSecurityScreen> self(this);
    auto running = run([self, device]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto asking = self->confirm(l10n::tr(QStringLiteral("Отозвать доверие?")),
                                    l10n::tr(QStringLiteral("Для других устройств также завершится связанная с ними сессия.")));
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !self || !self->isCurrentActor())
            co_return;
        // The device is named by the "_id" of its entry in the loaded list; its label is only for
        // display.
        auto sending = self->post(QStringLiteral("devices/revoke"),
                                  self->withToken(Json{{"deviceId", textOf(device, "_id").toStdString()}}));
        co_await std::move(sending);
    });
    co_await std::move(running);
}

// The question comes after the proof and before the request, so cancelling here leaves other
// sessions and trusted devices untouched.
QCoro::Task<> AccountLoginSecurityScreen::enableEmergency()
{
    QPointer<AccountLoginSecurityScreen> self(this);
    auto running = run([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto asking = self->confirm(l10n::tr(QStringLiteral("Включить экстренную защиту?")),
                                    l10n::tr(QStringLiteral("Другие устройства выйдут из аккаунта. Текущая сессия останется. "
                                                            "Для восстановления понадобятся доверенное устройство или резервный код.")));
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !self || !self->isCurrentActor())
            co_return;
        auto sending = self->post(QStringLiteral("emergency"), self->withToken(Json::object()));
        co_await std::move(sending);
    });
    co_await std::move(running);
}

// Answers a pending sign-in. It runs without a proof, as the last argument of run() says, and so
// the body carries no management token either.
QCoro::Task<> AccountLoginSecurityScreen::decideLogin(Json entry, bool approve)
{
    QPointer<AccountLoginSecurityScreen> self(this);
    auto running = run(
        [self, entry, approve]() -> QCoro::Task<> {
            if (!self)
                co_return;
            // Stays null for a refusal, which needs no number and is sent without a prompt.
            Json number = nullptr;
            if (approve) {
                // Changes only the wording of the prompt; in both cases what was typed goes out in
                // the same field.
                const bool legacy = trueAt(entry, "legacyEmail");
                auto asking = promptAccountSecret(
                    self,
                    legacy ? l10n::tr(QStringLiteral("Последние 2 цифры кода на почте"))
                           : l10n::tr(QStringLiteral("Номер на устройстве входа")),
                    legacy ? l10n::tr(QStringLiteral("Запрос из старого приложения. Введите последние две цифры шестизначного "
                                                     "кода из письма для этого входа. Подтверждайте только свой запрос."))
                           : l10n::tr(QStringLiteral("Подтверждайте только собственный запрос. Введите номер с устройства, где "
                                                     "выполняете вход.")),
                    false);
                const std::optional<QString> typed = co_await std::move(asking);
                // Closing the prompt decides nothing: the request stays pending.
                if (!typed || !self || !self->isCurrentActor())
                    co_return;
                // Sent as text, so a number such as "07" keeps its leading zero.
                number = typed->toStdString();
            }
            auto sending = self->post(QStringLiteral("approvals/decide"),
                                      Json{{"challengeId", textOf(entry, "_id").toStdString()},
                                           {"approve", approve},
                                           {"matchingNumber", number}});
            co_await std::move(sending);
        },
        false);
    co_await std::move(running);
}

// ---- the wizard's steps

QCoro::Task<> AccountLoginSecurityScreen::nextWizard()
{
    // The wizard does not advance before the status has loaded, since the later steps show and
    // change it.
    if (m_busy || !isCurrentActor() || !m_security)
        co_return;
    // The last step has nothing of its own to save: its button ends the wizard.
    if (m_wizardStep == kWizardSteps - 1) {
        auto finishing = finishWizard();
        co_await std::move(finishing);
        co_return;
    }
    QPointer<AccountLoginSecurityScreen> self(this);
    // The profile is the one step that is saved by the button; the options on the other steps are
    // sent as soon as they are tapped.
    if (m_wizardStep == 1) {
        const QString name = m_setupName.trimmed();
        const QString bio = m_setupBio.trimmed();
        // An unchanged profile skips both the check and the request, so walking through the wizard
        // alone never rewrites it.
        if (name != m_savedName || bio != m_savedBio) {
            // The name is required and may have 30 units, not 31; the description may be empty.
            // Both are measured after trimming.
            if (name.isEmpty() || name.size() > kNameLimit || bio.size() > kBioLimit) {
                m_message = l10n::tr(QStringLiteral("Укажите имя до 30 символов и описание до 200 символов."));
                scheduleRebuild();
                co_return;
            }
            // This save does not go through run(), so each way out below has to clear the flag or
            // the page would stay locked.
            m_busy = true;
            m_message.reset();
            scheduleRebuild();
            std::optional<QString> error;
            try {
                // Gives back a text when the server refused the change and nothing when it was
                // saved.
                auto saving = m_state.accountSettings().updateProfile({.bio = bio, .username = name});
                error = co_await std::move(saving);
            } catch (const StaleAnswer &) {
                // Saved for an account left meanwhile: nothing was applied.
                if (self && self->isCurrentActor()) {
                    self->m_busy = false;
                    self->scheduleRebuild();
                }
                co_return;
            } catch (const HttpClientError &failure) {
                if (!self || !self->isCurrentActor())
                    co_return;
                error = describeRequestError(failure.error());
            } catch (const std::exception &) {
                if (!self || !self->isCurrentActor())
                    co_return;
                error = describeRequestError(nullptr);
            }
            // Success gets here too, so the page and the account are tested once more before the
            // result is applied.
            if (!self || !self->isCurrentActor())
                co_return;
            self->m_busy = false;
            if (error) {
                self->m_message = *error;
                self->scheduleRebuild();
                co_return;
            }
            // The new baseline: going back and on again finds no difference and sends nothing.
            self->m_savedName = name;
            self->m_savedBio = bio;
        }
    }
    // Shared end of all paths that may advance: steps without a save, an unchanged profile and a
    // saved one.
    if (self && self->isCurrentActor()) {
        ++self->m_wizardStep;
        self->m_message.reset();
        self->scheduleRebuild();
    }
}

// Serves "Готово" on the last step and "Позже" on any step, so putting the wizard off marks it as
// seen as well.
QCoro::Task<> AccountLoginSecurityScreen::finishWizard()
{
    if (m_busy || !isCurrentActor())
        co_return;
    QPointer<AccountLoginSecurityScreen> self(this);
    m_busy = true;
    m_message.reset();
    scheduleRebuild();
    // Kept in memory for this run even when the disk refuses the file, so
    // the walk does not come back before the next start either way.
    markAccountSecuritySetupSeen(m_state, m_actor);
    // Best effort: the preference alone is enough for this device.
    spawnDetached([](VelminaApi &api, Clock &clock, QString actor) -> QCoro::Task<> {
        // Wraps the request in a task without a result, as its answer is not used.
        auto sending = [](VelminaApi &api, QString actor) -> QCoro::Task<> {
            auto posting = api.postAuthRequest(QStringLiteral("/account-security/setup-seen"),
                                               Json{{"accountId", actor.toStdString()}});
            co_await std::move(posting);
        }(api, std::move(actor));
        // Gives up waiting after the limit, so a server that does not answer can't keep this
        // detached task going.
        co_await waitAtMost(clock, kSetupSeenLimit, std::move(sending));
    }(m_state.api(), m_state.clock(), m_actor));
    if (self && self->isCurrentActor())
        if (Navigator *navigator = Navigator::of(self)) {
            self->m_busy = false;
            // Pops only when this page is on top; otherwise the page above it would be removed
            // instead.
            if (navigator->top() == self)
                navigator->pop();
            co_return;
        }
    // Without a navigator there is nothing to go back to, so the page is only unlocked.
    if (self && self->isCurrentActor()) {
        self->m_busy = false;
        self->scheduleRebuild();
    }
}

// Goes back without saving or discarding: the profile texts live in members and are still there on
// return.
void AccountLoginSecurityScreen::backWizard()
{
    if (m_busy || m_wizardStep == 0)
        return;
    --m_wizardStep;
    m_message.reset();
    scheduleRebuild();
}

QCoro::Task<bool> AccountLoginSecurityScreen::willPop()
{
    // The hub, and a wizard whose account has changed, can be left at any time.
    if (!m_wizard || !isCurrentActor())
        co_return true;
    // On the first step going back leaves the wizard, except while something is being saved.
    if (m_wizardStep == 0)
        co_return !m_busy;
    // On later steps the back action moves one step back and the page stays; while busy
    // backWizard() does nothing, so the press has no effect.
    backWizard();
    co_return false;
}

// ---- building

void AccountLoginSecurityScreen::scheduleRebuild()
{
    // Several changes in one turn lead to a single rebuild, which reads the members as they stand
    // by then.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    // Never inside the handler of a control the rebuild replaces.
    QTimer::singleShot(0, this, [this] {
        m_rebuildScheduled = false;
        rebuild();
    });
}

void AccountLoginSecurityScreen::rebuild()
{
    // The scroll position is carried over only when the old body shows the same step; a new step
    // starts at the top. The "step" property set further down is what tells them apart.
    int scrolled = 0;
    if (m_body) {
        if (auto *scroll = m_body->findChild<QScrollArea *>())
            scrolled = scroll->property("step").toInt() == m_wizardStep ? scroll->verticalScrollBar()->value() : 0;
        // Deletion comes later, so the old body is hidden now or both would share the column for a
        // moment.
        m_body->hide();
        m_body->deleteLater();
    }
    // Tested before anything is built, because m_security still holds the data of the account the
    // page was opened for.
    if (m_state.currentUserId() != m_actor || m_actor.isEmpty()) {
        auto *text = centredLabel(l10n::tr(QStringLiteral("Аккаунт изменился. Откройте настройки заново.")), loginSecBodyStyle);
        text->setObjectName(QStringLiteral("login-security-account-changed"));
        m_body = new VelminaPageScaffold(nullptr, text);
    } else {
        m_body = m_wizard ? buildWizard() : buildHub();
    }
    m_column->addWidget(m_body);
    if (auto *scroll = m_body->findChild<QScrollArea *>()) {
        scroll->setProperty("step", m_wizardStep);
        // The new scroll area has no range until its layout has run, and a value set now would be
        // cut to 0. The area is the timer's context, so the call is dropped if it is deleted
        // first.
        QTimer::singleShot(0, scroll, [scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); });
    }
}

// Makes a tappable row. The name becomes the object name, by which the row can be found, and the
// tap is a function that returns a task.
QWidget *AccountLoginSecurityScreen::actionRow(const QString &name, const QString &title, const QString &subtitle,
                                               std::function<QCoro::Task<>()> tap)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SemanticSettingsIcon({.icon = iconly(0xE94E), .label = title}), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(textLabel(title, loginSecTitleStyle));
    if (!subtitle.isEmpty())
        texts->addWidget(textLabel(subtitle, loginSecSubtitleStyle));
    row->addLayout(texts, 1);
    row->addWidget(themedIconLabel(iconly(0xE90D), 16, [](const QWidget *w) { return VelminaColors::of(w).textSec; }));
    std::function<void()> onTap;
    // While an action runs the row has no callback at all, besides being disabled.
    if (!m_busy)
        onTap = [tap = std::move(tap)] { spawnDetached(tap()); };
    auto *card = new VelminaListCard(content, std::move(onTap), {16, 12, 16, 12});
    card->setObjectName(name);
    card->setAccessibleName(title);
    card->setEnabled(!m_busy);
    return card;
}

// The key has two uses: flag() reads the current value with it, and setOption() sends the new one
// under the same name.
QWidget *AccountLoginSecurityScreen::optionTile(const QString &title, const QString &subtitle, const char *key)
{
    std::function<void(bool)> onChanged;
    if (!m_busy)
        onChanged = [this, key = QString::fromLatin1(key)](bool value) { spawnDetached(setOption(key, value)); };
    auto *tile = new AccountSecurityOptionTile(title, subtitle, flag(key), std::move(onChanged));
    tile->setObjectName(QStringLiteral("security-option-") + QString::fromLatin1(key));
    return tile;
}

// Offers one step at a time, trust before codes. With neither missing, while busy, or when no
// option has been refused there is no button.
QWidget *AccountLoginSecurityScreen::preparationAction()
{
    if (!m_needsPreparation || m_busy)
        return nullptr;
    if (!flag("currentDeviceTrusted"))
        return textButton(l10n::tr(QStringLiteral("Доверять этому устройству")), [this] { spawnDetached(trust()); }, true);
    if (!m_security || countAt(*m_security, "recoveryCodesRemaining") <= 0)
        return textButton(l10n::tr(QStringLiteral("Создать резервные коды")), [this] { spawnDetached(codes()); }, true);
    return nullptr;
}

QWidget *AccountLoginSecurityScreen::feedback()
{
    // Both callers test for null, so a page without a message gets no empty strip at the bottom.
    if (!m_message)
        return nullptr;
    auto *banner = new QWidget;
    banner->setObjectName(QStringLiteral("login-security-feedback"));
    // Makes the style sheet's background get painted on this plain widget.
    banner->setAttribute(Qt::WA_StyledBackground, true);
    whenThemed(banner, [](QWidget *w) {
        QColor fill = VelminaColors::of(w).danger();
        fill.setAlphaF(0.08);
        // The selector names the banner itself, so the fill does not spread to the texts and the
        // button inside; it works only with the object name set above.
        w->setStyleSheet(QStringLiteral("#login-security-feedback { background: rgba(%1,%2,%3,%4); border-radius: 16px; }")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alphaF()));
    });
    auto *box = new QVBoxLayout(banner);
    box->setContentsMargins(12, 12, 12, 12);
    auto *text = textLabel(*m_message, loginSecBodyStyle);
    text->setObjectName(QStringLiteral("login-security-message"));
    text->setAccessibleDescription(QStringLiteral("live"));
    box->addWidget(text);
    // The button stands next to the refusal it resolves, so nobody has to look for the matching
    // row.
    if (QWidget *action = preparationAction()) {
        action->setObjectName(QStringLiteral("login-security-preparation-action"));
        box->addWidget(action, 0, Qt::AlignRight);
    }
    return banner;
}

// Shows the state of both requirements and, unlike preparationAction(), can offer both buttons
// together. Once both are met there is no card.
QWidget *AccountLoginSecurityScreen::preparationCard()
{
    const bool trusted = flag("currentDeviceTrusted");
    // A status not yet loaded counts as not ready.
    const bool ready = m_security && countAt(*m_security, "recoveryCodesRemaining") > 0;
    if (trusted && ready)
        return nullptr;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("login-security-preparation"));
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(16, 16, 16, 16);
    box->setSpacing(0);
    box->addWidget(textLabel(l10n::tr(QStringLiteral("Подготовка ограничений входа")), loginSecHeadingStyle));
    box->addSpacing(8);
    if (trusted) {
        box->addWidget(textLabel(l10n::tr(QStringLiteral("Устройство уже доверенное.")), loginSecBodyStyle));
    } else {
        box->addWidget(textLabel(l10n::tr(QStringLiteral("Сначала добавьте это личное устройство в доверенные.")), loginSecBodyStyle));
        box->addWidget(textButton(l10n::tr(QStringLiteral("Доверять этому устройству")), [this] { spawnDetached(trust()); }, !m_busy),
                       0, Qt::AlignLeft);
    }
    if (ready) {
        box->addWidget(textLabel(l10n::tr(QStringLiteral("Резервные коды готовы.")), loginSecBodyStyle));
    } else {
        box->addWidget(textLabel(
            l10n::tr(QStringLiteral("Резервных кодов нет. Они нужны, чтобы восстановить доступ при потере устройства.")),
            loginSecBodyStyle));
        box->addWidget(textButton(l10n::tr(QStringLiteral("Создать резервные коды")), [this] { spawnDetached(codes()); }, !m_busy),
                       0, Qt::AlignLeft);
    }
    box->addWidget(textLabel(l10n::tr(QStringLiteral("После подготовки включите нужную опцию. Ничего не включается автоматически.")),
                             loginSecSubtitleStyle));
    return cardOf({content});
}

namespace {

// Puts the content in a column of at most 650 points in the middle of a scrolling area.
QWidget *centredScroll(QWidget *content, int padding)
{
    auto *inner = new QWidget;
    auto *box = new QVBoxLayout(inner);
    box->setContentsMargins(padding, padding, padding, padding);
    box->addWidget(content);
    box->addStretch(1);
    inner->setMaximumWidth(650);
    auto *frame = new QWidget;
    auto *centre = new QHBoxLayout(frame);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    // The large factor lets the column take nearly all the width up to its maximum, and the side
    // stretches share the rest: at 1000 points it is 650 wide with 175 on either side.
    centre->addWidget(inner, 1000);
    centre->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the frame fills its background, so the page's own colour shows
    // through.
    scroll->viewport()->setAutoFillBackground(false);
    frame->setAutoFillBackground(false);
    scroll->setWidget(frame);
    return scroll;
}

QProgressBar *busyBar()
{
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("login-security-progress"));
    // A range from 0 to 0 is Qt's form for progress without a known end.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    return bar;
}

} // namespace

// Builds the whole page anew from the members and changes none of them; the controls start
// coroutines and leave the next picture to another rebuild.
QWidget *AccountLoginSecurityScreen::buildHub()
{
    auto *back = makePageBackButton(this, QStringLiteral("login-security-back"));
    auto *refresh = makeThemedIconButton(hugeIcon(0xF130), 22, l10n::tr(QStringLiteral("Обновить")), 44);
    refresh->setObjectName(QStringLiteral("login-security-refresh"));
    refresh->setEnabled(!m_busy);
    // Asks for the old message to be cleared, which the periodic refresh does not.
    connect(refresh, &QToolButton::clicked, this, [this] { spawnDetached(load(true)); });
    GlassAppBar *bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Защита входа")), {refresh}, back);

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Shown during an action and during the first load. Once that load has failed the bar gives
    // way to the message.
    if (m_busy || (!m_security && !m_message))
        rows->addWidget(busyBar());
    // Without a status there are no cards, as each option would have to guess its value.
    if (m_security) {
        const Json &s = *m_security;
        // The wizard is a second instance of the same class, pushed on top of this one, with its
        // own copy of the status. The hub catches up through its periodic refresh when it is on
        // top again.
        rows->addWidget(cardOf({actionRow(QStringLiteral("login-security-wizard"), l10n::tr(QStringLiteral("Пошаговая настройка")),
                                          l10n::tr(QStringLiteral("Профиль, защита входа и восстановление")),
                                          [this]() -> QCoro::Task<> {
                                              if (Navigator *navigator = Navigator::of(this))
                                                  co_await withoutResult(navigator->push(
                                                      new AccountLoginSecurityScreen(m_state, true),
                                                      QStringLiteral("AccountLoginSecurityScreen")));
                                          })}));
        // Opens another page and changes nothing here, so it does not go through run().
        rows->addWidget(cardOf({actionRow(QStringLiteral("login-security-external"), l10n::tr(QStringLiteral("Связанные способы входа")),
                                          l10n::tr(QStringLiteral("Яндекс ID и VK ID: ВК, Одноклассники и Mail")),
                                          [this]() -> QCoro::Task<> {
                                              if (Navigator *navigator = Navigator::of(this))
                                                  co_await withoutResult(navigator->push(
                                                      makeExternalAccountsPage(m_state),
                                                      QStringLiteral("ExternalAccountsScreen")));
                                          })}));
        rows->addWidget(textLabel(l10n::tr(QStringLiteral("Выберите способы дополнительной защиты при входе. Все опции включаются "
                                                          "только по вашему желанию.")),
                                  loginSecSubtitleStyle));
        rows->addWidget(gap(16));
        // The tile and the rows share one card: the first switches an option, the others start
        // actions with their own prompts or dialogs.
        rows->addWidget(cardOf(
            {optionTile(l10n::tr(QStringLiteral("Подтверждение по email")),
                        l10n::tr(QStringLiteral("Код отправляется после выбора этого способа.")), "emailEnabled"),
             actionRow(QStringLiteral("login-security-totp"), l10n::tr(QStringLiteral("Приложение-аутентификатор")),
                       flag("authenticatorEnabled") ? l10n::tr(QStringLiteral("Подключено · коды каждые 30 секунд"))
                                                    : l10n::tr(QStringLiteral("Подключить одноразовые коды")),
                       [this] { return totp(); }),
             actionRow(QStringLiteral("login-security-codes-row"), l10n::tr(QStringLiteral("Резервные коды")),
                       l10n::trFormat(QStringLiteral("Осталось: {0} · создать новый набор"), {recoveryCount()}),
                       [this] { return codes(); }),
             actionRow(QStringLiteral("login-security-password"), l10n::tr(QStringLiteral("Сменить пароль")),
                       l10n::tr(QStringLiteral("Подтверждение текущего пароля и настроенного способа защиты")),
                       [this] { return password(); })}));
        rows->addWidget(textLabel(l10n::tr(QStringLiteral("Доверенные устройства")), loginSecHeadingStyle));
        rows->addWidget(gap(10));
        // Stands above the options that need the preparation, and disappears once trust and codes
        // are both there.
        if (QWidget *prepare = preparationCard())
            rows->addWidget(prepare);
        QList<QWidget *> devices;
        devices.append(actionRow(QStringLiteral("login-security-trust"),
                                 flag("currentDeviceTrusted") ? l10n::tr(QStringLiteral("Это устройство доверенное"))
                                                              : l10n::tr(QStringLiteral("Доверять этому устройству")),
                                 l10n::tr(QStringLiteral("Доверие действует до 90 дней. Добавляйте только личные устройства.")),
                                 [this] { return trust(); }));
        // Entries that are no objects have been left out by listAt(); a missing label only gives
        // an empty title.
        for (const Json &device : listAt(s, "devices")) {
            auto *row = plainRow(textOf(device, "label"), trueAt(device, "isCurrent")
                                                              ? l10n::tr(QStringLiteral("Текущее устройство"))
                                                              : l10n::tr(QStringLiteral("Доверенное устройство")));
            row->setObjectName(QStringLiteral("login-security-device"));
            auto *revoke = makeThemedIconButton(hugeIcon(0xF659), 20, l10n::tr(QStringLiteral("Отозвать доверие")), 40);
            revoke->setObjectName(QStringLiteral("login-security-revoke"));
            revoke->setEnabled(!m_busy);
            // Captures a copy of the entry, as the list it came from is local to this method.
            connect(revoke, &QToolButton::clicked, this, [this, device] { spawnDetached(revokeDevice(device)); });
            // Relies on plainRow() having a horizontal layout; the texts there take the stretch,
            // so the button ends up at the right edge.
            static_cast<QHBoxLayout *>(row->layout())->addWidget(revoke);
            devices.append(row);
        }
        devices.append(optionTile(l10n::tr(QStringLiteral("Подтверждение входа с другого устройства")),
                                  l10n::tr(QStringLiteral("Новые входы нужно одобрить на доверенном устройстве. Резервный код "
                                                          "поможет, если оно недоступно.")),
                                  "requireApproval"));
        devices.append(optionTile(l10n::tr(QStringLiteral("Запрет входа с новых устройств")),
                                  l10n::tr(QStringLiteral("Новое устройство допускается только после вашего одобрения или с "
                                                          "резервным кодом.")),
                                  "blockNewDevices"));
        rows->addWidget(cardOf(devices));
        // The card appears only when a sign-in is waiting; with none there is not even a heading.
        const std::vector<Json> pending = listAt(s, "pending");
        if (!pending.empty()) {
            QList<QWidget *> blocks{plainRow(l10n::tr(QStringLiteral("Запросы подтверждения входа")), QString())};
            for (const Json &entry : pending) {
                auto *block = new QWidget;
                block->setObjectName(QStringLiteral("login-security-pending"));
                auto *box = new QVBoxLayout(block);
                box->setContentsMargins(12, 12, 12, 12);
                box->setSpacing(8);
                box->addWidget(textLabel(textOf(entry, "deviceLabel"), loginSecTitleStyle));
                if (trueAt(entry, "legacyEmail"))
                    box->addWidget(textLabel(l10n::tr(QStringLiteral("Старое приложение: сверяются последние 2 цифры кода из письма.")),
                                             loginSecSubtitleStyle));
                auto *deny = makeOutlinedButton(l10n::tr(QStringLiteral("Это не я · отклонить")));
                deny->setObjectName(QStringLiteral("login-security-deny"));
                deny->setEnabled(!m_busy);
                // Refusing goes out at once, while approving first asks for the number on the
                // other device.
                connect(deny, &QPushButton::clicked, this, [this, entry] { spawnDetached(decideLogin(entry, false)); });
                box->addWidget(deny);
                auto *approve = new VelminaFilledButton(l10n::tr(QStringLiteral("Сверить номер и подтвердить")),
                                                        [this, entry] { spawnDetached(decideLogin(entry, true)); });
                approve->setObjectName(QStringLiteral("login-security-approve"));
                approve->setEnabled(!m_busy);
                box->addWidget(approve);
                blocks.append(block);
            }
            rows->addWidget(cardOf(blocks));
        }
        rows->addWidget(textLabel(QStringLiteral("Velmina Trust"), loginSecHeadingStyle));
        rows->addWidget(gap(10));
        rows->addWidget(cardOf({optionTile(l10n::tr(QStringLiteral("Уведомления безопасности")),
                                           l10n::tr(QStringLiteral("Важные события поступают в системный чат Velmina.")),
                                           "notifications"),
                                actionRow(QStringLiteral("login-security-emergency"), l10n::tr(QStringLiteral("Экстренная защита")),
                                          l10n::tr(QStringLiteral("Завершить другие сессии, отозвать доверие и ограничить новые входы.")),
                                          [this] { return enableEmergency(); })}));
        // Read once and used for two cards: the suspicious events and the full list.
        const std::vector<Json> events = listAt(s, "events");
        // The heading is itself the first row, which is why a size of 1 further down means that no
        // such event was found.
        QList<QWidget *> suspicious{plainRow(l10n::tr(QStringLiteral("Подозрительная активность")),
                                             l10n::tr(QStringLiteral("Необычные входы и отклонённые запросы из последних 20 событий")))};
        for (const Json &event : events)
            if (isSuspiciousSecurityEvent(event)) {
                // The time is shown in the form the server sent it, without conversion.
                auto *row = plainRow(securityEventLabel(textOf(event, "type")).value_or(QString()), textOf(event, "at"));
                row->setObjectName(QStringLiteral("login-security-suspicious"));
                suspicious.append(row);
            }
        if (suspicious.size() == 1)
            suspicious.append(plainRow(l10n::tr(QStringLiteral("Таких событий нет в последних 20 записях")), QString()));
        rows->addWidget(cardOf(suspicious));
        rows->addWidget(textLabel(l10n::tr(QStringLiteral("Старые приложения сохраняют вход с кодом на почту. Включённые ограничения "
                                                          "устройств действуют и для них.")),
                                  loginSecSubtitleStyle));
        rows->addWidget(gap(20));
        rows->addWidget(textLabel(l10n::tr(QStringLiteral("Последние события")), loginSecHeadingStyle));
        rows->addWidget(gap(10));
        QList<QWidget *> recent;
        for (const Json &event : events) {
            // Here an unknown type still gets a row with a general label, so new kinds of events
            // do not vanish from the list.
            auto *row = plainRow(securityEventLabel(textOf(event, "type")).value_or(l10n::tr(QStringLiteral("Событие безопасности"))),
                                 textOf(event, "at") + QLatin1Char('\n') + textOf(event, "device"));
            row->setObjectName(QStringLiteral("login-security-event"));
            recent.append(row);
        }
        if (recent.isEmpty())
            recent.append(plainRow(l10n::tr(QStringLiteral("Событий пока нет")), QString()));
        rows->addWidget(cardOf(recent));
    }
    QWidget *bottom = nullptr;
    // Placed in the scaffold's bottom part and not in the scrolling list, so a message stays in
    // view wherever the page was scrolled.
    if (QWidget *banner = feedback()) {
        bottom = new QWidget;
        auto *box = new QVBoxLayout(bottom);
        box->setContentsMargins(12, 12, 12, 12);
        box->addWidget(banner);
    }
    return new VelminaPageScaffold(bar, centredScroll(list, 16), bottom);
}

// Builds the middle part of the current step. The case numbers have to keep in line with the
// titles in buildWizard() and with the profile step in nextWizard().
QWidget *AccountLoginSecurityScreen::wizardStepContent()
{
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // Nothing to choose from before the status is there; the retry button appears only after a
    // load has failed and left a message.
    if (!m_security) {
        box->addWidget(textLabel(l10n::tr(QStringLiteral("Загружаем доступные настройки…")), loginSecBodyStyle));
        if (m_message) {
            auto *retry = textButton(l10n::tr(QStringLiteral("Повторить")), [this] { spawnDetached(load()); }, true);
            retry->setObjectName(QStringLiteral("login-security-retry"));
            box->addWidget(retry, 0, Qt::AlignLeft);
        }
        return content;
    }
    // Captures by reference, which holds because it is called only while this method runs.
    const auto text = [&](const QString &line) { box->addWidget(textLabel(line, loginSecBodyStyle)); };
    switch (m_wizardStep) {
    case 0:
        text(l10n::tr(QStringLiteral("Проверим профиль, выберем удобный вход и подготовим восстановление. Все шаги проходят здесь, "
                                     "на одном экране.")));
        box->addSpacing(20);
        box->addWidget(cardOf({plainRow(l10n::tr(QStringLiteral("Профиль")), l10n::tr(QStringLiteral("Имя и описание")), iconly(0xE949)),
                               plainRow(l10n::tr(QStringLiteral("Защита")),
                                        l10n::tr(QStringLiteral("Почта, аутентификатор и доверенные устройства")), iconly(0xE94E)),
                               plainRow(l10n::tr(QStringLiteral("Восстановление")),
                                        l10n::tr(QStringLiteral("Одноразовые резервные коды")), iconly(0xE939))}));
        text(l10n::tr(QStringLiteral("Дополнительные опции включаются только вами. Можно нажать «Позже» и вернуться в «Безопасность → "
                                     "Защита входа → Пошаговая настройка».")));
        break;
    case 1: {
        text(l10n::tr(QStringLiteral("Проверьте, как вас видят собеседники. Изменения сохранятся после нажатия «Далее».")));
        box->addSpacing(20);
        auto *name = new AuthTextField([](const QWidget *w) {
            return velminaInputDecoration(w, VelminaColors::of(w), QString(),
                                          {.label = l10n::tr(QStringLiteral("Имя")), .prefixIcon = iconly(0xE949)});
        });
        name->setObjectName(QStringLiteral("login-security-setup-name"));
        // Stops typing at the same limit that nextWizard() checks.
        name->setMaxLength(kNameLimit);
        name->setText(m_setupName);
        name->setEnabled(!m_busy);
        auto *counter = textLabel(QStringLiteral("%1/%2").arg(m_setupName.size()).arg(kNameLimit), loginSecSubtitleStyle);
        counter->setAlignment(Qt::AlignRight);
        // Keeps the text in a member, since a rebuild, such as the one after a periodic refresh,
        // makes a new field and fills it from there. The counter is updated in place, because
        // rebuilding on each key would take the focus away.
        connect(name, &AuthTextField::textEdited, this, [this, name, counter] {
            m_setupName = name->text();
            counter->setText(QStringLiteral("%1/%2").arg(m_setupName.size()).arg(kNameLimit));
        });
        box->addWidget(name);
        box->addWidget(counter);
        box->addSpacing(16);
        box->addWidget(textLabel(l10n::tr(QStringLiteral("Описание")), loginSecSubtitleStyle));
        box->addSpacing(4);
        auto *bio = new QPlainTextEdit(m_setupBio);
        bio->setObjectName(QStringLiteral("login-security-setup-bio"));
        bio->setFrameShape(QFrame::NoFrame);
        whenThemed(bio, [](QWidget *w) {
            const VelminaColors &colors = VelminaColors::of(w);
            const InputDecoration look = velminaInputDecoration(w, colors, QString());
            w->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border-radius: 10px; padding: 8px 10px; }")
                                 .arg(look.fill.name(QColor::HexArgb), colors.textMain.name()));
        });
        bio->setPlaceholderText(l10n::tr(QStringLiteral("Описание")));
        bio->setAccessibleName(l10n::tr(QStringLiteral("Описание")));
        bio->setEnabled(!m_busy);
        const int line = bio->fontMetrics().lineSpacing();
        // Room for three to five lines plus the 8 pixels of padding above and below: with lines of
        // 20 the box is 76 to 116 high and scrolls beyond that.
        bio->setMinimumHeight(line * 3 + 16);
        bio->setMaximumHeight(line * 5 + 16);
        connect(bio, &QPlainTextEdit::textChanged, this, [this, bio] {
            QString typed = bio->toPlainText();
            // QPlainTextEdit has no length limit of its own, so text that is too long, for
            // instance pasted, is cut back after the change.
            if (typed.size() > kBioLimit) {
                typed.truncate(kBioLimit);
                // Replacing the text would send textChanged again and enter this handler a second
                // time.
                QSignalBlocker block(bio);
                bio->setPlainText(typed);
                // Setting the text puts the cursor at the start, so it is moved back to the end.
                bio->moveCursor(QTextCursor::End);
            }
            m_setupBio = typed;
        });
        box->addWidget(bio);
        break;
    }
    // The same tile and row as on the hub, with the same keys and actions, so a choice made here
    // takes effect at once and needs no saving by "Далее".
    case 2:
        text(l10n::tr(QStringLiteral("При входе вы сами выбираете настроенный способ. Код на почту не отправляется заранее.")));
        box->addSpacing(16);
        box->addWidget(cardOf({optionTile(l10n::tr(QStringLiteral("Подтверждение по email")),
                                          l10n::tr(QStringLiteral("Получайте код на электронную почту.")), "emailEnabled"),
                               actionRow(QStringLiteral("login-security-totp"), l10n::tr(QStringLiteral("Приложение-аутентификатор")),
                                         flag("authenticatorEnabled") ? l10n::tr(QStringLiteral("Подключено · коды каждые 30 секунд"))
                                                                      : l10n::tr(QStringLiteral("Подключить одноразовые коды")),
                                         [this] { return totp(); })}));
        text(l10n::tr(QStringLiteral("Старые приложения сохраняют прежний вход с кодом на почту. Ограничения устройств действуют и для "
                                     "них.")));
        break;
    // Optional like the others: the wizard goes on whether or not codes were created.
    case 3:
        text(l10n::tr(QStringLiteral("Если забудете пароль, можно выбрать ссылку на почту, заранее настроенное доверенное устройство "
                                     "или резервный код.")));
        box->addSpacing(16);
        box->addWidget(cardOf({actionRow(QStringLiteral("login-security-codes-row"), l10n::tr(QStringLiteral("Резервные коды")),
                                         l10n::trFormat(QStringLiteral("Осталось: {0} · создать новый набор"), {recoveryCount()}),
                                         [this] { return codes(); })}));
        text(l10n::tr(QStringLiteral("Сохраните коды отдельно от телефона. Каждый код используется один раз; при создании нового "
                                     "набора старый перестаёт работать. Сотрудники Velmina не просят ваши коды.")));
        break;
    case 4:
        text(l10n::tr(QStringLiteral("Добавляйте только личные устройства. Для строгих ограничений сначала доверьте это устройство и "
                                     "сохраните резервные коды.")));
        box->addSpacing(16);
        // Placed before the two strict options, which setOption() refuses until the preparation is
        // complete.
        if (QWidget *prepare = preparationCard())
            box->addWidget(prepare);
        box->addWidget(cardOf(
            {actionRow(QStringLiteral("login-security-trust"),
                       flag("currentDeviceTrusted") ? l10n::tr(QStringLiteral("Это устройство доверенное"))
                                                    : l10n::tr(QStringLiteral("Доверять этому устройству")),
                       l10n::tr(QStringLiteral("Доверие действует до 90 дней.")), [this] { return trust(); }),
             optionTile(l10n::tr(QStringLiteral("Подтверждение входа с другого устройства")),
                        l10n::tr(QStringLiteral("Новый вход нужно одобрить на доверенном устройстве.")), "requireApproval"),
             optionTile(l10n::tr(QStringLiteral("Запрет входа с новых устройств")),
                        l10n::tr(QStringLiteral("Допуск только после вашего одобрения или с резервным кодом.")), "blockNewDevices")}));
        break;
    // The last step: one more option, then a summary read from the loaded status. The summary rows
    // are plain and can't be tapped.
    default:
        box->addWidget(cardOf({optionTile(l10n::tr(QStringLiteral("Уведомления безопасности")),
                                          l10n::tr(QStringLiteral("Важные события поступают в системный чат Velmina.")),
                                          "notifications")}));
        box->addWidget(textLabel(l10n::tr(QStringLiteral("Ваши настройки")), loginSecHeadingStyle));
        box->addSpacing(12);
        box->addWidget(cardOf(
            {plainRow(l10n::tr(QStringLiteral("Приложение-аутентификатор")),
                      flag("authenticatorEnabled") ? l10n::tr(QStringLiteral("Подключено")) : l10n::tr(QStringLiteral("Не подключено"))),
             plainRow(l10n::tr(QStringLiteral("Резервные коды")), l10n::trFormat(QStringLiteral("Осталось: {0}"), {recoveryCount()})),
             plainRow(l10n::tr(QStringLiteral("Это устройство")),
                      flag("currentDeviceTrusted") ? l10n::tr(QStringLiteral("Доверенное")) : l10n::tr(QStringLiteral("Обычное")))}));
        text(l10n::tr(QStringLiteral("Выбранные параметры уже сохранены. События входа и экстренная защита Velmina Trust доступны в "
                                     "разделе «Защита входа». Здесь же можно изменить настройки или пройти эти шаги снова.")));
        break;
    }
    return content;
}

// Frames the step with progress and title above and the message and buttons below. Like buildHub()
// it only reads the members, so it can run again at any time.
QWidget *AccountLoginSecurityScreen::buildWizard()
{
    auto *later = new QPushButton(l10n::tr(QStringLiteral("Позже")));
    later->setFlat(true);
    later->setObjectName(QStringLiteral("login-security-later"));
    later->setEnabled(!m_busy);
    whenThemed(later, [](QWidget *w) {
        w->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; border: none; padding: 8px 12px; }"
                                        "QPushButton:disabled { color: %2; }")
                             .arg(VelminaColors::of(w).accent.name(), VelminaColors::of(w).textSec.name()));
    });
    // Ends the wizard the same way as the last step does, but without saving profile texts that
    // were changed and not yet confirmed.
    connect(later, &QPushButton::clicked, this, [this] { spawnDetached(finishWizard()); });
    GlassAppBar *bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Настройка аккаунта")), {later}, nullptr);

    // One title for each step, in step order. The array is sized by kWizardSteps, so a change of
    // that number needs a change here and in wizardStepContent().
    static const char *const titles[kWizardSteps] = {"Настройте аккаунт под себя", "Ваш профиль", "Способы защиты входа",
                                                     "Восстановление доступа", "Доверенные устройства", "Уведомления и завершение"};
    auto *list = new QWidget;
    // The step is part of the object name, so the step on show can be told from outside.
    list->setObjectName(QStringLiteral("security-setup-step-") + QString::number(m_wizardStep));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Steps are counted from 0 inside and from 1 for the reader, here and in the progress bar:
    // step 0 is shown as the first and already fills one part.
    auto *stepText = textLabel(l10n::trFormat(QStringLiteral("Шаг {0} из {1}"), {m_wizardStep + 1, kWizardSteps}),
                               loginSecSubtitleStyle);
    stepText->setObjectName(QStringLiteral("login-security-step-text"));
    rows->addWidget(stepText);
    rows->addWidget(gap(12));
    auto *progress = new QProgressBar;
    progress->setRange(0, kWizardSteps);
    progress->setValue(m_wizardStep + 1);
    progress->setTextVisible(false);
    progress->setFixedHeight(4);
    progress->setAccessibleName(l10n::tr(QStringLiteral("Прогресс настройки")));
    rows->addWidget(progress);
    rows->addWidget(gap(24));
    if (m_wizardStep == 0) {
        rows->addWidget(themedIconLabel(iconly(0xE94E), 26, [](const QWidget *w) { return VelminaColors::of(w).accent; }), 0,
                        Qt::AlignLeft);
        rows->addWidget(gap(12));
    }
    auto *title = textLabel(l10n::tr(QString::fromUtf8(titles[m_wizardStep])), [](const QWidget *w) {
        return themeOf(w).textTheme.bodyLarge.withSize(24).withWeight(700).withColor(VelminaColors::of(w).textMain);
    });
    title->setObjectName(QStringLiteral("login-security-step-title"));
    rows->addWidget(title);
    rows->addWidget(gap(20));
    // Built with the rest on each rebuild; the profile texts are restored from their members.
    rows->addWidget(wizardStepContent());
    rows->addWidget(gap(20));

    auto *bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("login-security-wizard-bottom"));
    auto *outer = new QHBoxLayout(bottom);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget;
    // The same maximum width as in centredScroll(), so the buttons stay in line with the column
    // above them on wide windows.
    inner->setMaximumWidth(650);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    if (QWidget *banner = feedback())
        column->addWidget(banner);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // The first step has nothing before it, so the next button takes the full width there.
    if (m_wizardStep >= 1) {
        auto *previous = makeOutlinedButton(l10n::tr(QStringLiteral("Назад")));
        previous->setObjectName(QStringLiteral("login-security-previous"));
        previous->setEnabled(!m_busy);
        connect(previous, &QPushButton::clicked, this, [this] { backWizard(); });
        buttons->addWidget(previous);
    }
    // Busy comes first, so the last step also reads as saving while an action runs.
    const QString label = m_busy ? l10n::tr(QStringLiteral("Сохраняем…"))
                          : m_wizardStep + 1 == kWizardSteps ? l10n::tr(QStringLiteral("Готово"))
                                                             : l10n::tr(QStringLiteral("Далее"));
    // One handler for all steps: nextWizard() decides whether to save, advance or finish.
    auto *next = new VelminaFilledButton(label, [this] { spawnDetached(nextWizard()); });
    next->setObjectName(QStringLiteral("login-security-next"));
    next->setEnabled(!m_busy);
    buttons->addWidget(next, 1);
    column->addLayout(buttons);
    outer->addStretch(1);
    outer->addWidget(inner, 1000);
    outer->addStretch(1);
    return new VelminaPageScaffold(bar, centredScroll(list, 20), bottom);
}

} // namespace velmina
