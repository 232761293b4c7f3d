/*
 * Shows how far the account's protection is set up, with one button that leads to the next step.
 * securityCardFacts() boils the session's answer down to a few facts, using the user record where
 * the answer is not there yet; sync() displays them and act() branches on them. refresh() reloads
 * both sources soon after construction, when the app resumes and on a timer while the card is
 * visible. Hiding the card is remembered per user id. The coroutines hold a QPointer to the card
 * and test it before touching members after a wait, since the card can be destroyed meanwhile.
 */
#include "ui/shell/security_status_card.h"
#include "state/wait_guard.h"
#include "ui/chat_info/profile_edit_screen.h"
#include "ui/gifts/gift_pages.h"
#include "ui/chat_info/duo_status_line.h"
#include "ui/chat_info/duo_status_screen.h"
#include "ui/chats/chat_convenience_settings.h"

#include "config/app_version.h"
#include "config/preferences.h"
#include "l10n/tr.h"
#include "models/user.h"
#include "platform/app_lifecycle.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/assistant/assistant_state.h"
#include "state/session/session_state.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/qr_login_screen.h"
#include "ui/auth/sign_in_session.h"
#include "platform/file_opener.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/legal_document_pages.h"
#include "utils/windows_log.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/security/account_settings_screen.h"
#include "ui/security/security_settings_screen.h"
#include "ui/storage/downloads_screen.h"
#include "ui/stickers/workshop/sticker_workshop_screen.h"
#include "ui/storage/menu_cloud_storage_screen.h"
#include "ui/settings/accounts_screen.h"
#include "ui/settings/profile_qr_screen.h"
#include "platform/windows_privacy.h"
#include "platform/windows_shell.h"
#include "services/windows_desktop_service.h"
#include "ui/settings/windows_settings_screen.h"
#include "ui/settings/settings_search.h"
#include "ui/shell/settings_pages.h"
#include "ui/shell/winter_menu_switcher.h"
#include "ui/shell/workspaces.h"
#include "ui/composer/media_pickers.h"
#include "ui/contacts/share_chat_picker_screen.h"
#include "ui/winter/winter_theme_scope.h"
#include "ui/winter_room/winter_tree_room.h"
#include "state/winter/winter_theme_preferences.h"
#include "state/media/media_state.h"
#include "ui/widgets/rounded_surface.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/winter_room/games/winter_game_page.h"
#include "ui/learning/learning_screen.h"
#include "ui/contacts/contacts_tab.h"
#include "ui/contacts/invite_friends_sheet.h"
#include "ui/widgets/profile_header.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QTimer>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr Duration kLongPress = std::chrono::milliseconds(500);

} // namespace

// ---- the pure rules -----------------------------------------------------------

SecurityCardFacts securityCardFacts(const Json &status, const User *user)
{
    // The presence of "emailVerified" decides whether the answer counts as loaded. Without it the
    // e-mail and two-factor facts come from the user record.
    const bool loaded = status.is_object() && status.contains("emailVerified");
    // A missing key, a null or another type, such as the text "true", counts as false. The type is
    // checked before get<bool>() because that call throws on a mismatch.
    const auto flag = [&](const char *key) {
        const auto found = status.is_object() ? status.find(key) : status.end();
        return status.is_object() && found != status.end() && found->is_boolean() && found->get<bool>();
    };
    SecurityCardFacts facts;
    // A loaded answer wins even when it says false and the user record says true.
    const bool email = loaded ? flag("emailVerified") : (user && user->emailVerified);
    // Either contact is enough. The phone has no fallback in the user record, so it counts only
    // when the status carries it.
    facts.contactVerified = email || flag("phoneVerified");
    if (loaded) {
        facts.twoFactor = flag("twoFactorEnabled");
    } else if (user && user->settings && user->settings->is_object()) {
        // Settings are free-form JSON, so the value gets the same check of presence and type as
        // the flags above.
        const auto found = user->settings->find("is2FAEnabled");
        facts.twoFactor = found != user->settings->end() && found->is_boolean() && found->get<bool>();
    }
    const auto score = status.is_object() ? status.find("score") : status.end();
    // A numeric score is used even if the rest is not loaded, and is clamped before rounding: 120
    // gives 100 and 66.5 gives 67. Otherwise it is estimated: 50 without a verified contact,
    // whatever the two-factor state, 70 with one, and 100 with two-factor as well.
    if (status.is_object() && score != status.end() && score->is_number())
        facts.score = static_cast<int>(std::lround(std::clamp(score->get<double>(), 0.0, 100.0)));
    else
        facts.score = facts.contactVerified ? (facts.twoFactor ? 100 : 70) : 50;
    return facts;
}

// ---- the security card --------------------------------------------------------

SecurityStatusCard::SecurityStatusCard(Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("SecurityStatusCard"));
    // Read once, so the dismissal key stays that of the account the card was built for, while
    // sync() looks up the current user afresh.
    m_userId = m_deps.state.currentUserId();
    auto *row = new QHBoxLayout(this);
    // The first number of each sum is the gap paintEvent() leaves around the painted surface, the
    // second the padding inside it. Changing one of the gaps means changing it in both places.
    row->setContentsMargins(16 + 16, 11 + 4, 16 + 12, 4);
    row->setSpacing(0);
    row->addWidget(themedIconLabel(iconly(0xE94E), 20, [](const QWidget *w) { return VelminaColors::of(w).textMain; }));
    row->addSpacing(14);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = plainLabel(l10n::tr(QStringLiteral("Защита аккаунта")));
    applyTextStyle(title, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(14).withWeight(700).withColor(VelminaColors::of(w).textMain);
    });
    texts->addWidget(title);
    m_scoreLine = plainLabel(QString());
    m_scoreLine->setObjectName(QStringLiteral("security-card-score"));
    applyTextStyle(m_scoreLine, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(12).withColor(VelminaColors::of(w).textSec);
    });
    texts->addWidget(m_scoreLine);
    row->addLayout(texts, 1);
    row->addSpacing(6);
    auto *button = new QPushButton;
    button->setObjectName(QStringLiteral("security-card-open"));
    button->setMinimumHeight(32);
    button->setCursor(Qt::PointingHandCursor);
    // Colours and text scale are baked into the style sheet, so it is built inside the theme
    // callback. The font size is rounded to whole pixels: at a text scale of 1.2, 13 becomes 15.6
    // and then 16.
    whenThemed(button, [](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        w->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:10px;"
                                        "padding:0 13px;font-weight:700;font-size:%3px;}"
                                        "QPushButton:disabled{background:%4;}")
                             .arg(colors.accent.name(), colors.onPrimary().name())
                             .arg(qRound(13 * textScaleOf(w)))
                             .arg(colors.border.name()));
    });
    // act() waits for dialogs and the network, so it runs detached and the click handler returns
    // at once.
    connect(button, &QPushButton::clicked, this, [this] { spawnDetached(act()); });
    m_button = button;
    row->addWidget(button, 0, Qt::AlignVCenter);

    // Without preferences, or without a stored value, the card counts as not dismissed.
    if (Preferences *preferences = m_deps.state.preferences())
        m_dismissed = preferences->getBool(dismissedKey(m_userId)).value_or(false);
    connect(&m_deps.state, &AppState::changed, this, [this] { sync(); });
    if (m_deps.lifecycle)
        connect(m_deps.lifecycle, &AppLifecycle::stateChanged, this, [this](LifecycleState now) {
            // Picks up a change made elsewhere while the app was in the background, such as a
            // confirmed e-mail, without waiting for the timer.
            if (now == LifecycleState::resumed && !m_dismissed)
                spawnDetached(refresh());
        });
    m_timer = m_deps.clock.repeating(kRefreshEvery, [this] {
        // A hidden tab does not refresh.
        if (!m_dismissed && isVisible())
            spawnDetached(refresh());
    });
    QPointer<SecurityStatusCard> self(this);
    // The first refresh starts from the event loop, once the constructor has finished, and looks
    // at m_dismissed again at that moment.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_dismissed)
            spawnDetached(self->refresh());
    });
    // Has to follow the creation of the labels and the button, which it fills in, and the reading
    // of m_dismissed, which decides whether the card shows.
    sync();
}

QString SecurityStatusCard::dismissedKey(const QString &userId)
{
    // An id of 42 gives "security_status_card_dismissed_42", an empty one ends in "guest". The
    // text is a stored key: changing it would bring back cards that users have hidden.
    return QStringLiteral("security_status_card_dismissed_") + (userId.isEmpty() ? QStringLiteral("guest") : userId);
}

SecurityCardFacts SecurityStatusCard::facts() const
{
    // Worked out anew on each call and not cached, so the text and the button's action follow the
    // state as it is at that moment.
    return securityCardFacts(m_deps.state.session().emailVerification(), m_deps.state.currentUser().get());
}

void SecurityStatusCard::sync()
{
    // With no user id, no current user or a dismissed card, the widget hides and its texts are
    // left as they were.
    const bool shown = !m_userId.isEmpty() && m_deps.state.currentUser() && !m_dismissed;
    if (!shown) {
        hide();
        return;
    }
    // A card not yet in the menu shows with it; shown on its own it would
    // be a window of its own and take the activation from the app's.
    if (parentWidget())
        show();
    m_scoreLine->setText(l10n::trFormat(QStringLiteral("Защита настроена на {0}%"), {facts().score}));
    // The label and the enabled state both follow m_sending, so code that changes the flag has to
    // call sync() for it to show.
    m_button->setText(m_sending ? l10n::tr(QStringLiteral("Отправка…")) : l10n::tr(QStringLiteral("Открыть")));
    m_button->setEnabled(!m_sending);
}

QCoro::Task<> SecurityStatusCard::refresh()
{
    // A call made during a running refresh is dropped, not queued. Signed out, there is nothing to
    // load.
    if (m_refreshing || !m_deps.state.sessionToken() || !m_deps.state.currentUser())
        co_return;
    QPointer<SecurityStatusCard> self(this);
    m_refreshing = true;
    ++m_refreshes;
    SessionState &session = m_deps.state.session();
    // Both sources behind facts() are reloaded and awaited as a pair, so the flag stays up until
    // the two are done.
    std::vector<QCoro::Task<>> both;
    both.push_back(session.reloadUserAfterVerification());
    both.push_back(session.refreshSecuritySummary());
    try {
        co_await whenAll(std::move(both));
    } catch (...) {
        // A failure has to lower the flag too, or later refreshes would all stop at the first
        // test. The card keeps its last text and the exception goes on to the caller.
        if (self)
            m_refreshing = false;
        throw;
    }
    if (self) {
        m_refreshing = false;
        sync();
    }
}

QCoro::Task<> SecurityStatusCard::askToHide()
{
    QPointer<SecurityStatusCard> self(this);
    auto asking = confirmWithVelminaDialog(this, {.title = l10n::tr(QStringLiteral("Скрыть карточку?")),
                                                  .cancel = l10n::tr(QStringLiteral("Отмена")),
                                                  .proceed = l10n::tr(QStringLiteral("Скрыть"))});
    const bool yes = co_await std::move(asking);
    // The dialog can outlive the card, so the pointer is tested before any member is touched.
    // Refusing changes nothing.
    if (!self || !yes)
        co_return;
    // The refresh triggers set up in the constructor test this flag, and sync() hides the card
    // because of it.
    m_dismissed = true;
    m_timer.reset();
    // Without preferences the choice lasts only as long as this card object.
    if (Preferences *preferences = m_deps.state.preferences())
        preferences->setBool(dismissedKey(m_userId), true);
    sync();
}

namespace {

// The card's artwork: a circle in a soft diagonal gradient of the accent,
// holding the prompt's icon in the accent.
class SecurityPromptArtwork : public QWidget {
public:
    explicit SecurityPromptArtwork(const VelminaIcon &icon, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(104, 104);
        auto *glyph = themedIconLabel(icon, 22, [](const QWidget *w) { return VelminaColors::of(w).accent; }, this);
        // The label is as large as the circle and centres its content, which puts the icon in the
        // middle without a layout.
        glyph->setFixedSize(104, 104);
        glyph->setAlignment(Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The accent is read at each paint, so a new theme needs only a repaint.
        QColor from = VelminaColors::of(this).accent, to = from;
        from.setAlphaF(0.28);
        to.setAlphaF(0.10);
        // The gradient runs between the corners of the square, which the circle does not reach.
        // Along that diagonal the opacity within the circle goes from about 0.25 to 0.13, not the
        // full 0.28 to 0.10.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(rect());
    }
};

// The card of the security card's prompts: at most 360 wide on the surface
// colour, its corners rounded by 24.
class SecurityPromptCard : public RoundedSurface {
public:
    SecurityPromptCard() : RoundedSurface(24) {}
    // The width is a fixed wish of 360, while the height comes from the layout and so grows with
    // the length of the message.
    QSize sizeHint() const override { return {360, QWidget::sizeHint().height()}; }
};

// The texts are shown as given, so the caller translates them first. "confirm" is the label of the
// accepting button.
struct SecurityPrompt {
    QString title;
    QString message;
    QString confirm;
    VelminaIcon artwork;
};

// Answers true only for the confirm button; the close button, "Отмена" and
// a tap outside are a refusal.
QCoro::Task<bool> askSecurityPrompt(QWidget *context, SecurityPrompt prompt)
{
    // Without an overlay host around the context nothing can be shown, which counts as a refusal.
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return false;
    auto *card = new SecurityPromptCard;
    card->setObjectName(QStringLiteral("security-prompt"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 18, 24, 22);
    column->setSpacing(0);
    auto *close = makeThemedIconButton(VelminaIcons::close(), 22, l10n::tr(QStringLiteral("Закрыть")), 32);
    close->setObjectName(QStringLiteral("security-prompt-close"));
    // The value passed on closing becomes the dialog's answer, awaited at the end of this
    // function. The card is the connection's context, so the handler goes with it.
    QObject::connect(close, &QAbstractButton::clicked, card, [card] { closeEnclosingLayer(card, false); });
    column->addWidget(close, 0, Qt::AlignRight);
    column->addWidget(new SecurityPromptArtwork(prompt.artwork), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    QLabel *title = centredLabel(prompt.title, [](const QWidget *w) { return displayTitleStyle(w, VelminaColors::of(w).textMain); });
    title->setObjectName(QStringLiteral("security-prompt-title"));
    column->addWidget(title);
    column->addSpacing(10);
    QLabel *message = centredLabel(prompt.message, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(13).withColor(VelminaColors::of(w).textSec);
        style.lineHeight = 1.45;
        return style;
    });
    message->setObjectName(QStringLiteral("security-prompt-message"));
    column->addWidget(message);
    column->addSpacing(24);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *cancel = new QPushButton(l10n::tr(QStringLiteral("Отмена")));
    cancel->setObjectName(QStringLiteral("security-prompt-cancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setMinimumHeight(48);
    // Outlined, in the main text colour: the refusal does not compete with
    // the confirm button's accent.
    whenThemed(cancel, [](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        w->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                                        "border-radius: 24px; font-size: 15px; font-weight: 600; padding: 0 18px; }")
                             .arg(colors.textMain.name(QColor::HexArgb), colors.border.name(QColor::HexArgb)));
    });
    QObject::connect(cancel, &QAbstractButton::clicked, card, [card] { closeEnclosingLayer(card, false); });
    auto *confirm = new VelminaFilledButton(prompt.confirm, [card] { closeEnclosingLayer(card, true); });
    confirm->setObjectName(QStringLiteral("security-prompt-confirm"));
    // Equal stretch gives both buttons the same share of the width, however long their labels are.
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    column->addLayout(buttons);
    auto showing = host->showDialog(card, {.barrierDismissible = true});
    const std::optional<QVariant> answer = co_await std::move(showing);
    // A dialog dismissed without a value leaves the optional empty, and that reads as false.
    co_return answer && answer->toBool();
}

} // namespace

QCoro::Task<> SecurityStatusCard::act()
{
    // The order sets the steps: first a verified contact, then two-factor, then the security page.
    // The facts are taken once, at the click.
    const SecurityCardFacts now = facts();
    if (!now.contactVerified) {
        co_await confirmEmail();
        co_return;
    }
    if (!now.twoFactor) {
        // Agreeing does not switch two-factor on by itself. It leads to the same openSecurity()
        // callback that a fully protected account reaches without a prompt.
        QPointer<SecurityStatusCard> self(this);
        auto asking = askSecurityPrompt(
            this, {.title = l10n::tr(QStringLiteral("Включить защиту 2FA?")),
                   .message = l10n::tr(QStringLiteral("Выберите дополнительный способ проверки: приложение-аутентификатор, "
                                                      "доверенное устройство или код на подтверждённую почту.")),
                   .confirm = l10n::tr(QStringLiteral("Включить")),
                   .artwork = iconly(0xE94E)});
        const bool yes = co_await std::move(asking);
        if (!self || !yes)
            co_return;
    }
    // The callback is optional; without one the click ends here.
    if (m_deps.openSecurity)
        m_deps.openSecurity();
}

QCoro::Task<> SecurityStatusCard::confirmEmail()
{
    QPointer<SecurityStatusCard> self(this);
    const UserPtr &user = m_deps.state.currentUser();
    // Copied before the first wait, so a user record replaced during the dialog does not matter. A
    // missing or blank address selects the message that names none.
    const QString email = user && user->email ? user->email->trimmed() : QString();
    // The e-mail prompt's picture is not among the app's assets: the
    // envelope stands in the prompt's circle instead.
    auto asking = askSecurityPrompt(
        this, {.title = l10n::tr(QStringLiteral("Подтвердить почту?")),
               .message = email.isEmpty()
                              ? l10n::tr(QStringLiteral("Письмо будет отправлено на вашу почту. Отправить?"))
                              : l10n::trFormat(QStringLiteral("Письмо с безопасной ссылкой будет отправлено на {0}. Отправить?"), {email}),
               .confirm = l10n::tr(QStringLiteral("Отправить")),
               .artwork = iconly(0xE93C)});
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    // Set only after consent. Through sync() it disables the button, so it cannot start a second
    // letter while this one is being sent.
    m_sending = true;
    sync();
    std::optional<QString> error;
    try {
        // An empty result means the letter was sent; otherwise it holds the error text, which is
        // shown in place of the success message below.
        error = co_await m_deps.state.session().sendEmailVerification();
    } catch (const StaleAnswer &) {
        // The account changed meanwhile: the card is given back, nothing is said.
        if (self) {
            m_sending = false;
            sync();
        }
        co_return;
    }
    if (!self)
        co_return;
    m_sending = false;
    sync();
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(error.value_or(l10n::tr(QStringLiteral("Письмо отправлено. Перейдите по ссылке из письма."))));
}

void SecurityStatusCard::contextMenuEvent(QContextMenuEvent *event)
{
    // Accepting keeps the event from going on to the parent widgets, which could open a menu of
    // their own.
    event->accept();
    spawnDetached(askToHide());
}

void SecurityStatusCard::mousePressEvent(QMouseEvent *event)
{
    // The button handles its own presses, so holding it down does not start the timer below.
    if (event->button() != Qt::LeftButton)
        return;
    m_hold = m_deps.clock.singleShot(kLongPress, [this] {
        // Cleared as the timer fires, so the release that follows finds nothing to cancel.
        m_hold.reset();
        spawnDetached(askToHide());
    });
}

void SecurityStatusCard::mouseReleaseEvent(QMouseEvent *)
{
    // Letting go before the 500 ms are over, say after 300, calls the question off. The release of
    // any mouse button does this.
    if (m_hold)
        m_hold->cancel();
}

void SecurityStatusCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelminaColors::of(this).surface);
    // Only the inset area is painted: in a widget 400 wide and 60 high the surface runs from 16 to
    // 384 across and from 11 to 60 down. The rest stays see-through to the menu behind.
    painter.drawRoundedRect(QRectF(rect()).adjusted(16, 11, -16, 0), 18, 18);
}

} // namespace velmina
