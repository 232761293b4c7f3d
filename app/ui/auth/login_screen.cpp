/*
 * Builds the email and password sign-in form, with its links to the other ways in, and runs one
 * sign-in attempt at a time. An attempt goes from field validation through the session's login
 * call, then branches on the outcome: finish, open the challenge flow, push a further page or show
 * an error. Pages open through one helper that pushes them on the navigator and awaits their
 * result. The screen can vanish during any await, so the coroutines hold it through a QPointer and
 * test that before touching a widget. In adding mode a successful sign-in pops the screen with
 * true.
 */
#include "ui/auth/login_screen.h"
#include "state/wait_guard.h"
#include "ui/layout/legal_document_pages.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/external_auth_buttons.h"
#include "ui/auth/phone_auth_entry.h"
#include "ui/auth/login_challenge_screen.h"
#include "ui/auth/login_support_screen.h"
#include "ui/auth/password_recovery_screen.h"
#include "ui/auth/qr_login_screen.h"
#include "ui/auth/register_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/layout/navigator.h"
#include "ui/auth/two_factor_screen.h"
#include "ui/auth/verify_email_screen.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QJsonDocument>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Draws the stadium outline of an outlined button under its content.
class StadiumOutline : public QObject {
public:
    using QObject::QObject;

protected:
    // Runs ahead of the button's own paint handler and returns false, so the event goes on and the
    // button draws its icon and text over the outline. The cast requires that the filter is
    // installed on widgets only.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *widget = static_cast<QWidget *>(watched);
            // The painter lives only in this block: it must end before the button opens its own
            // painter on the same widget.
            QPainter p(widget);
            p.setRenderHint(QPainter::Antialiasing);
            QColor edge = VelminaColors::of(widget).accent;
            edge.setAlphaF(0.36f);
            p.setPen(QPen(edge, 1));
            // The half-pixel inset centres the 1 px pen on whole pixels and keeps it inside the
            // widget. A 300 by 44 button gives a 299 by 43 rectangle with a corner radius of 21.5,
            // so both ends are half circles.
            const QRectF r = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        return false;
    }
};

// A full-width flat button with its icon and text centred.
QPushButton *makeWideLink(const QString &text, double size, int weight, bool accent)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setIconSize({18, 18});
    whenThemed(button, [size, weight, accent](QWidget *w) {
        QFont font = themeOf(w).bodyFont(textScaleOf(w));
        // The size follows the text scale and is rounded to whole pixels: 14 at scale 1.3 is 18.2,
        // so 18.
        font.setPixelSize(qRound(size * textScaleOf(w)));
        font.setWeight(QFont::Weight(weight));
        w->setFont(font);
        QPalette palette = w->palette();
        const VelminaColors &colors = VelminaColors::of(w);
        palette.setColor(QPalette::ButtonText, accent ? colors.accent : colors.textSec);
        palette.setColor(QPalette::Button, Qt::transparent);
        w->setPalette(palette);
    });
    return button;
}

} // namespace

// Takes over the page at once: with no navigator above the starting widget it deletes the page and
// returns none, so a caller never frees it. Otherwise it resumes with whatever the push yields.
QCoro::Task<std::optional<QVariant>> pushAndWait(QWidget *from, QWidget *page, QString name)
{
    Navigator *navigator = Navigator::of(from);
    if (!navigator) {
        delete page;
        co_return std::nullopt;
    }
    auto pushing = navigator->push(page, name);
    co_return co_await std::move(pushing);
}


// Opens the challenge page, waits for its final answer and turns that into an outcome. A default
// result comes back when there is no challenge, when the user left the page, when the starting
// widget is gone or when the session token changed. Failed carries an error text, and Answered
// belongs to management challenges alone.
QCoro::Task<LoginChallengeResult> runLoginChallenge(QWidget *from, SignInSession &session, QString email,
                                                    bool adding, std::optional<Json> challenge, bool management)
{
    SignInSession *signIn = &session;
    const QPointer<QWidget> guarded(from);
    // Taken before the first suspension, to be compared after it. Two absent tokens count as
    // equal, so a signed-out start passes as long as nobody has signed in meanwhile.
    const std::optional<QString> token = signIn->sessionToken();
    // A challenge passed by the caller wins; the session's pending one is only the fallback.
    if (!challenge)
        challenge = signIn->pendingLoginChallenge();
    if (!challenge)
        co_return LoginChallengeResult{};
    // An empty email becomes an absent one, so the page can tell that there is no address to go
    // by.
    auto waiting = openLoginChallenge(from, *signIn,
                                      {.challenge = *challenge,
                                       .email = email.isEmpty() ? std::nullopt : std::optional(email),
                                       .management = management,
                                       .addingAccount = adding});
    // None here means the page closed without a final answer. The check below tests the widget
    // first, so the session is not touched once the starting page is gone.
    const std::optional<Json> map = co_await std::move(waiting);
    // A session that changed while the page was up belongs to someone else.
    if (!guarded || !map || signIn->sessionToken() != token)
        co_return LoginChallengeResult{};
    // A management challenge belongs to an account that is already signed in, so the raw answer
    // goes back to the caller and no account is added.
    if (management)
        co_return LoginChallengeResult{LoginChallengeResult::Answered, {}, *map};
    // The predicate lets the session ask whether the result is still wanted: the page must be
    // shown and current, and the token must be the one from the start. It captures by value and so
    // does not depend on this coroutine's frame.
    auto finish = signIn->addAccountFromSignIn(
        *map, [guarded, signIn, token] { return isShownAndCurrent(guarded) && signIn->sessionToken() == token; },
        adding);
    const std::optional<QString> error = co_await std::move(finish);
    if (!guarded)
        co_return LoginChallengeResult{};
    if (error)
        co_return LoginChallengeResult{LoginChallengeResult::Failed, *error};
    co_return LoginChallengeResult{LoginChallengeResult::SignedIn, {}};
}

// Lays the form out from top to bottom in the scaffold's child widget. The layout has no spacing
// of its own, so each gap is an explicit addSpacing or a margin inside a widget. The session is
// kept by reference and is not owned.
LoginScreen::LoginScreen(SignInSession &session, bool addingAccount, QWidget *parent)
    : AuthScaffold(new QWidget, true, parent)
    , m_session(session)
    , m_addingAccount(addingAccount)
{
    setObjectName(QStringLiteral("LoginScreen"));
    m_form = new QVBoxLayout(child());
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setSpacing(0);

    if (addingAccount) {
        auto *back = makeBackLink();
        connect(back, &QToolButton::clicked, this, [this] {
            if (Navigator *navigator = Navigator::of(this))
                spawnDetached([](QPointer<Navigator> n) -> QCoro::Task<> {
                    // The navigator is passed as a parameter because parameters are copied into
                    // the coroutine frame, while captures would die with the temporary lambda at
                    // the first suspension.
                    if (n) {
                        auto popping = n->maybePop();
                        co_await std::move(popping);
                    }
                }(navigator));
        });
        m_form->addWidget(back, 0, Qt::AlignLeft);
        auto *title = plainLabel(l10n::tr(QStringLiteral("Добавить аккаунт")));
        title->setAlignment(Qt::AlignCenter);
        applyTextStyle(title, [](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodyMedium;
            style.families = familiesWithEmoji(displayFontFamilyOf(w));
            style.size = 24;
            style.weight = 400;
            style.letterSpacing = -0.5;
            style.color = VelminaColors::of(w).textMain;
            return style;
        });
        m_form->addWidget(title);
        m_form->addSpacing(16);
    }
    // The phone entry shows nothing until the server offers phone sign-in.
    m_phoneEntry = new PhoneAuthEntry(m_session, PhoneAuthEntry::Options{.addingAccount = addingAccount});
    // Only in adding mode is there a page below that waits for the result, so only then does a
    // phone sign-in close this screen.
    if (addingAccount)
        m_phoneEntry->setOnSignedIn([this] { popWithTrue(); });
    m_form->addWidget(m_phoneEntry);
    m_banner = new QWidget;
    m_banner->setLayout(new QVBoxLayout);
    // The 12 px gap below the banner is its own margin, so it disappears together with the hidden
    // banner.
    m_banner->layout()->setContentsMargins(0, 0, 0, 12);
    m_banner->hide();
    m_form->addWidget(m_banner);

    m_email = makeAuthField(QStringLiteral("name@example.com"), QStringLiteral("Email"), iconly(0xE93C));
    m_email->setObjectName(QStringLiteral("LoginEmailField"));
    // Returning none means valid. Only the presence of the at sign is tested, so "a@" passes here.
    m_email->setValidator([](const QString &text) -> std::optional<QString> {
        if (text.isEmpty())
            return l10n::tr(QStringLiteral("Введите email"));
        if (!text.contains(QLatin1Char('@')))
            return l10n::tr(QStringLiteral("Неверный email"));
        return std::nullopt;
    });
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_form->addWidget(m_email);
    m_form->addSpacing(12);

    m_password = makeAuthField(l10n::tr(QStringLiteral("Введите пароль")), l10n::tr(QStringLiteral("Пароль")),
                               iconly(0xE939));
    m_password->setObjectName(QStringLiteral("LoginPasswordField"));
    m_password->setValidator([](const QString &text) -> std::optional<QString> {
        if (text.isEmpty())
            return l10n::tr(QStringLiteral("Введите пароль"));
        return std::nullopt;
    });
    addPasswordToggle(m_password);
    m_form->addWidget(m_password);
    connect(m_email, &AuthTextField::submitted, m_password, [this] { m_password->setFocus(); });
    // Enter and the button start the same attempt; a second start while one is running returns at
    // once on m_loading.
    connect(m_password, &AuthTextField::submitted, this, [this] { spawnDetached(login()); });
    m_form->addSpacing(8);

    // The remember box and the recovery link: one row, or stacked when the
    // text is scaled large.
    m_remember = new QCheckBox(l10n::tr(QStringLiteral("Запомнить email")));
    m_remember->setObjectName(QStringLiteral("RememberEmail"));
    m_remember->setMinimumHeight(44);
    m_remember->setCursor(Qt::PointingHandCursor);
    whenThemed(m_remember, [](QWidget *w) {
        QFont font = themeOf(w).bodyFont(textScaleOf(w));
        font.setPixelSize(qRound(14 * textScaleOf(w)));
        font.setWeight(QFont::Medium);
        w->setFont(font);
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(w).textMain);
        palette.setColor(QPalette::Highlight, VelminaColors::of(w).accent);
        w->setPalette(palette);
    });
    auto *forgot = makeTextLink(l10n::tr(QStringLiteral("Забыли пароль?")), 14, 600);
    connect(forgot, &QToolButton::clicked, this, [this] {
        push(new ForgotPasswordScreen(m_session), QStringLiteral("ForgotPasswordScreen"));
    });
    // The row is stacked once the 14 px text grows past 18 px: scale 1.25 gives 17.5 and keeps one
    // row, 1.3 gives 18.2 and stacks. The choice is made once, during construction.
    if (14 * textScaleOf(this) > 18) {
        m_form->addWidget(m_remember);
        m_form->addWidget(forgot, 0, Qt::AlignRight);
    } else {
        auto *row = new QHBoxLayout;
        row->addWidget(m_remember, 1);
        row->addWidget(forgot);
        m_form->addLayout(row);
    }
    m_form->addSpacing(12);

    m_button = new AuthPrimaryButton(l10n::tr(QStringLiteral("Войти")));
    m_button->setObjectName(QStringLiteral("LoginButton"));
    m_button->setOnPressed([this] { spawnDetached(login()); });
    m_form->addWidget(m_button);
    m_form->addSpacing(16);

    m_external = new ExternalAuthButtons(m_session, addingAccount);
    m_form->addWidget(m_external);
    m_form->addSpacing(16);
    auto *qr = makeWideLink(l10n::tr(QStringLiteral("Войти по QR-коду")), 14, 600, true);
    // The filter is a child of the button it watches, so both are destroyed together.
    qr->installEventFilter(new StadiumOutline(qr));
    qr->setObjectName(QStringLiteral("QrLoginButton"));
    qr->setMinimumHeight(44);
    whenThemed(qr, [](QWidget *w) {
        static_cast<QPushButton *>(w)->setIcon(
            QIcon(VelminaIcons::pixmap(iconly(0xE94A), 18, VelminaColors::of(w).accent, w->devicePixelRatioF())));
    });
    connect(qr, &QPushButton::clicked, this, [this] {
        push(new QrScanScreen(m_session), QStringLiteral("QrScanScreen"));
    });
    m_form->addWidget(qr);
    m_form->addSpacing(6);

    auto *support = makeWideLink(l10n::tr(QStringLiteral("Поддержка")), 14, 500, false);
    support->setObjectName(QStringLiteral("login-support-button"));
    support->setMinimumHeight(42);
    whenThemed(support, [](QWidget *w) {
        static_cast<QPushButton *>(w)->setIcon(
            QIcon(VelminaIcons::pixmap(hugeIcon(0xF504), 19, VelminaColors::of(w).textSec, w->devicePixelRatioF())));
    });
    connect(support, &QPushButton::clicked, this, [this] {
        push(new LoginSupportScreen(m_session), QStringLiteral("LoginSupportScreen"));
    });
    m_form->addWidget(support);
    m_form->addSpacing(6);

    auto *registerRow = new QHBoxLayout;
    registerRow->addStretch(1);
    auto *noAccount = plainLabel(l10n::tr(QStringLiteral("Нет аккаунта? ")));
    applyTextStyle(noAccount, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium;
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    registerRow->addWidget(noAccount);
    auto *create = makeTextLink(l10n::tr(QStringLiteral("Создать")), 14, 600);
    create->setObjectName(QStringLiteral("CreateAccountLink"));
    connect(create, &QToolButton::clicked, this, [this] {
        push(new RegisterScreen(m_session, m_addingAccount), QStringLiteral("RegisterScreen"));
    });
    registerRow->addWidget(create);
    registerRow->addStretch(1);
    m_form->addLayout(registerRow);

    auto *legal = new QHBoxLayout;
    legal->addStretch(1);
    const struct {
        QString caption;
        QString name;
        LegalDocumentKind kind;
    } documents[] = {
        {l10n::tr(QStringLiteral("Политика")), QStringLiteral("privacy"), LegalDocumentKind::privacy},
        {l10n::tr(QStringLiteral("Условия")), QStringLiteral("terms"), LegalDocumentKind::terms},
        {l10n::tr(QStringLiteral("О нас")), QStringLiteral("about"), LegalDocumentKind::about},
    };
    for (const auto &document : documents) {
        auto *link = makeTextLink(document.caption, 12, 400, false);
        link->setMinimumSize(64, 44);
        link->setProperty("documentKind", document.name);
        // Caption and kind are copied into the handler, because the documents array is gone once
        // the constructor returns.
        connect(link, &QToolButton::clicked, this, [this, caption = document.caption, kind = document.kind] {
            LegalDocumentPages *pages = LegalDocumentPages::of(this);
            push(pages ? pages->make(kind) : makeLaterSignInPage(QStringLiteral("LegalDocumentScreen"), caption),
                 QStringLiteral("LegalDocumentScreen"));
        });
        legal->addWidget(link);
    }
    legal->addStretch(1);
    m_form->addLayout(legal);

    // Must come after the email field and the remember box exist. A QCoro task starts at once and
    // this one never suspends, so the saved address is in place before the constructor returns.
    spawnDetached(restoreRememberedEmail(QPointer<LoginScreen>(this)));
}

// Opens a page without waiting for it and drops its result. Ownership of the page passes on here:
// it is deleted if this screen is already gone, otherwise pushAndWait takes it.
void LoginScreen::push(QWidget *page, const QString &name)
{
    spawnDetached([](QPointer<LoginScreen> self, QWidget *page, QString name) -> QCoro::Task<> {
        if (!self) {
            delete page;
            co_return;
        }
        auto waiting = pushAndWait(self, page, name);
        co_await std::move(waiting);
    }(QPointer<LoginScreen>(this), page, name));
}

QCoro::Task<> LoginScreen::restoreRememberedEmail(QPointer<LoginScreen> self)
{
    Preferences *preferences = self ? self->m_session.preferences() : nullptr;
    if (!preferences)
        co_return;
    // Unset keys read as false and empty. The form is filled only when the flag is set and an
    // address is stored, so a flag alone does not tick the box.
    const bool remember = preferences->getBool(kRememberKey).value_or(false);
    const QString saved = preferences->getString(kSavedEmailKey).value_or(QString());
    if (self && remember && !saved.isEmpty()) {
        self->m_remember->setChecked(true);
        self->m_email->setText(saved);
    }
}

// Takes the preferences and the values as arguments instead of reading the widgets, since a
// finished sign-in may have destroyed the screen. With the box unticked both keys are removed, so
// an address saved earlier is forgotten too.
void LoginScreen::storeRememberedEmail(Preferences *preferences, bool remember, const QString &email)
{
    if (!preferences)
        return;
    // A failing store is no failure of the sign-in.
    if (remember) {
        preferences->setBool(kRememberKey, true);
        preferences->setString(kSavedEmailKey, email);
    } else {
        preferences->remove(kRememberKey);
        preferences->remove(kSavedEmailKey);
    }
}

// m_loading is also the guard that run() checks against a second attempt, so each call with true
// needs a matching call with false while the screen lives.
void LoginScreen::setLoading(bool loading)
{
    m_loading = loading;
    m_button->setLoading(loading);
    m_phoneEntry->setSwitchEnabled(!loading);
    m_external->setFormEnabled(!loading);
}

// None clears the previous error; run() does this at the start of each attempt.
void LoginScreen::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    showAuthError(m_banner, m_error);
}

// Pops only when this screen's own route is on top, so that a page lying above it is not closed by
// mistake. Otherwise nothing happens.
void LoginScreen::popWithTrue()
{
    Navigator *navigator = Navigator::of(this);
    if (navigator && navigator->top() == navigator->routePageOf(this))
        navigator->pop(QVariant(true));
}

// Hands over to a static coroutine, whose frame holds a QPointer where a member coroutine would
// hold a bare this.
QCoro::Task<> LoginScreen::login()
{
    return run(QPointer<LoginScreen>(this));
}

QCoro::Task<> LoginScreen::run(QPointer<LoginScreen> self)
{
    if (!self || self->m_loading)
        co_return;
    // Both fields are validated before either result is tested, so an empty form gets both
    // messages at once.
    const bool emailOk = self->m_email->validate();
    const bool passwordOk = self->m_password->validate();
    if (!emailOk || !passwordOk)
        co_return;
    // From here on every path with a living screen must reach the end of the function, which
    // unlocks the form. The early returns above come before the lock and have nothing to undo.
    self->setLoading(true);
    self->setError(std::nullopt);
    // The inputs are copied before the first await, since the widgets may be gone or edited by the
    // time the answer arrives. The email is trimmed, the password is sent exactly as typed.
    const QString email = self->m_email->text().trimmed();
    const QString password = self->m_password->text();
    const bool adding = self->m_addingAccount;
    const bool remember = self->m_remember->isChecked();
    SignInSession &session = self->m_session;
    // The app's preferences outlive the sign-in pages and their session,
    // which the signed-in shell may replace before the sign-in ends.
    Preferences *preferences = session.preferences();
    QPointer<QWidget> guarded(self.data());
    try {
        auto call = session.login(email, password, adding, [guarded] { return isShownAndCurrent(guarded); });
        const SignInOutcome result = co_await std::move(call);
        // Stored before the check on the screen, because a successful sign-in may already have
        // removed it and the address should still be remembered.
        if (result.kind == SignInOutcome::Kind::SignedIn)
            storeRememberedEmail(preferences, remember, email);
        if (!self)
            co_return;
        switch (result.kind) {
        case SignInOutcome::Kind::SignedIn:
            if (adding)
                self->popWithTrue();
            break;
        case SignInOutcome::Kind::SecurityCheck: {
            // The form stays locked for the whole challenge. If the user leaves the page, neither
            // branch below applies and the form unlocks without a message.
            auto challenge = runLoginChallenge(self, session, email, adding);
            const LoginChallengeResult outcome = co_await std::move(challenge);
            if (self && outcome.outcome == LoginChallengeResult::Failed) {
                self->setError(outcome.error);
            } else if (outcome.outcome == LoginChallengeResult::SignedIn) {
                storeRememberedEmail(preferences, remember, email);
                if (self && adding)
                    self->popWithTrue();
            }
            break;
        }
        case SignInOutcome::Kind::TwoFactor: {
            // Pushed without waiting, so the form unlocks at once beneath the new page. The email
            // verification case waits for its page instead and stays locked until that closes.
            self->push(new TwoFactorScreen(session, result.detail, adding), QStringLiteral("TwoFactorScreen"));
            break;
        }
        case SignInOutcome::Kind::VerifyEmail: {
            auto waiting = pushAndWait(self, new VerifyEmailScreen(session, result.detail, adding),
                                       QStringLiteral("VerifyEmailScreen"));
            co_await std::move(waiting);
            break;
        }
        case SignInOutcome::Kind::Error:
            self->setError(result.detail);
            break;
        }
    } catch (const StaleAnswer &) {
        // A late answer ends the attempt quietly; the page gets its buttons back.
    } catch (...) {
        if (self)
            self->setError(session.describeError(std::current_exception()));
    }
    // Reached after every outcome and after both catch blocks, so neither an error nor a late
    // answer leaves the form locked.
    if (self)
        self->setLoading(false);
}

} // namespace velmina
