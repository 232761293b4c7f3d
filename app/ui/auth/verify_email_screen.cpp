/*
 * Builds the page that confirms an e-mail address with a mailed code and lets the user ask for
 * another one. Two independent flows share the screen: runSubmit() guarded by m_busy, and
 * runResend() guarded by m_resending and the countdown. Both are static coroutines over a weak
 * pointer, and both recheck it after a wait before touching the screen. State changes are followed
 * by sync(), the one place that derives the controls' text and enabled state from those fields. A
 * code that leads to a security check continues into the login challenge within the same attempt.
 */
#include "ui/auth/verify_email_screen.h"
#include "state/wait_guard.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

TextStyle sized(const QWidget *w, double size, QColor color)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = 400;
    style.color = color;
    return style;
}

} // namespace

VerifyEmailScreen::VerifyEmailScreen(SignInSession &session, QString email, bool addingAccount, QWidget *parent)
    : AuthScaffold(new QWidget, false, parent)
    , m_session(session)
    , m_email(std::move(email))
    , m_addingAccount(addingAccount)
{
    setObjectName(QStringLiteral("VerifyEmailScreen"));
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (addingAccount) {
        m_back = makeBackLink();
        connect(m_back, &QToolButton::clicked, this, [this] {
            // The page cannot be left by this link while a code is being checked; the cancel link
            // below applies the same rule.
            if (Navigator *navigator = Navigator::of(this); navigator && !m_busy)
                navigator->pop();
        });
        column->addWidget(m_back, 0, Qt::AlignLeft);
        column->addSpacing(4);
    }
    auto *glyph = new QLabel;
    glyph->setAlignment(Qt::AlignCenter);
    whenThemed(glyph, [](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(hugeIcon(0xF68B), 28, VelminaColors::of(w).accent, w->devicePixelRatioF()));
    });
    column->addWidget(glyph);
    column->addSpacing(16);
    column->addWidget(centredLabel(l10n::tr(QStringLiteral("Подтвердите почту")), [](const QWidget *w) {
        TextStyle style = sized(w, 22, VelminaColors::of(w).textMain);
        style.families = familiesWithEmoji(displayFontFamilyOf(w));
        return style;
    }, Qt::AlignCenter));
    column->addSpacing(8);
    column->addWidget(centredLabel(l10n::trFormat(QStringLiteral("Код отправлен на {0}"), {m_email}),
                                   [](const QWidget *w) {
                                       TextStyle style = sized(w, 15, VelminaColors::of(w).textSec);
                                       style.lineHeight = 1.4;
                                       return style;
                                   },
                                   Qt::AlignCenter));
    column->addSpacing(20);

    m_code = new AuthTextField([](const QWidget *w) {
        return velminaInputDecoration(w, VelminaColors::of(w), QStringLiteral("000000"),
                                      VelminaInputOptions{.label = l10n::tr(QStringLiteral("Код из письма")),
                                                          .prefixIcon = hugeIcon(0xF4EA),
                                                          .prefixIconSize = 22,
                                                          .borderRadius = 16,
                                                          .contentPadding = {12, 18, 12, 18},
                                                          .dense = false});
    });
    m_code->setObjectName(QStringLiteral("VerifyCodeField"));
    m_code->setMaxLength(6);
    // The validator admits zero to six digits, so partial input can be typed; whether the code is
    // complete is decided later, in runSubmit().
    m_code->edit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), m_code->edit()));
    m_code->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->edit()->setAlignment(Qt::AlignCenter);
    whenThemed(m_code->edit(), [](QWidget *w) {
        QFont font = w->font();
        font.setPixelSize(20);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
        w->setFont(font);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Text, VelminaColors::of(w).accent);
        w->setPalette(palette);
    });
    connect(m_code, &AuthTextField::submitted, this, [this] {
        if (!m_busy)
            spawnDetached(submit());
    });
    column->addWidget(m_code);
    column->addSpacing(16);

    m_confirm = new AuthPrimaryButton(l10n::tr(QStringLiteral("Подтвердить")));
    m_confirm->setObjectName(QStringLiteral("VerifyConfirmButton"));
    column->addWidget(m_confirm);
    column->addSpacing(8);
    column->addWidget(centredLabel(l10n::tr(QStringLiteral("Код действует 10 минут. Если письма нет, проверьте папку «Спам».")),
                                   [](const QWidget *w) { return sized(w, 13, VelminaColors::of(w).textSec); }, Qt::AlignCenter));
    // Created without text because sync() writes the label, which depends on the seconds left.
    m_resend = makeTextLink(QString(), 14, 600);
    m_resend->setObjectName(QStringLiteral("ResendCodeButton"));
    connect(m_resend, &QToolButton::clicked, this, [this] { spawnDetached(resend()); });
    column->addWidget(m_resend, 0, Qt::AlignHCenter);
    m_cancel = makeTextLink(l10n::tr(QStringLiteral("Отмена")), 14, 500, false);
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this); navigator && !m_busy)
            navigator->pop();
    });
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // Opening the page starts the resend wait straight away, and this call also runs the first
    // sync(), so the controls it touches must all exist by now.
    startCountdown();
}

// Stops the repeating timer together with the screen; the callback's weak pointer covers a tick
// that still gets through.
VerifyEmailScreen::~VerifyEmailScreen()
{
    if (m_countdown)
        m_countdown->cancel();
}

// Confirm depends on m_busy alone and stays pressable with a short code, which runSubmit() answers
// with a notice. The resend link needs three things at once: no submit running, no resend running
// and no seconds left. With 12 seconds left it shows the number 12 and is disabled; at 0 it shows
// the plain label and can be pressed.
void VerifyEmailScreen::sync()
{
    m_code->setEnabled(!m_busy);
    m_confirm->setOnPressed(m_busy ? std::function<void()>() : [this] { spawnDetached(submit()); });
    m_confirm->setLoading(m_busy);
    m_resend->setText(m_resendSeconds <= 0
                          ? l10n::tr(QStringLiteral("Отправить код ещё раз"))
                          : l10n::trFormat(QStringLiteral("Отправить код ещё раз через {0} с"), {m_resendSeconds}));
    m_resend->setEnabled(!m_busy && !m_resending && m_resendSeconds <= 0);
    m_cancel->setEnabled(!m_busy);
    if (m_back)
        m_back->setEnabled(!m_busy);
}

void VerifyEmailScreen::startCountdown()
{
    // A previous countdown is cancelled first, otherwise two timers would both decrement
    // m_resendSeconds and the wait would run out twice as fast.
    if (m_countdown)
        m_countdown->cancel();
    m_resendSeconds = kResendWait;
    sync();
    QPointer<VerifyEmailScreen> self(this);
    m_countdown = m_session.clock().repeating(std::chrono::seconds(1), [self] {
        if (!self)
            return;
        self->m_resendSeconds -= 1;
        // The tick that takes the count from 1 to 0 cancels the timer, and the sync() after it
        // then enables the link.
        if (self->m_resendSeconds <= 0 && self->m_countdown)
            self->m_countdown->cancel();
        self->sync();
    });
}

void VerifyEmailScreen::setBusy(bool busy)
{
    m_busy = busy;
    sync();
}

void VerifyEmailScreen::notice(const QString &text)
{
    if (OverlayHost *overlays = OverlayHost::of(this))
        overlays->showSnack(text);
}

QCoro::Task<> VerifyEmailScreen::submit()
{
    return runSubmit(QPointer<VerifyEmailScreen>(this));
}

QCoro::Task<> VerifyEmailScreen::resend()
{
    return runResend(QPointer<VerifyEmailScreen>(this));
}

QCoro::Task<> VerifyEmailScreen::runSubmit(QPointer<VerifyEmailScreen> self)
{
    if (!self || self->m_busy)
        co_return;
    const QString code = self->m_code->text().trimmed();
    static const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    // Unlike the disabled state used for a running attempt, a short or empty code gets a visible
    // answer, and m_busy has not been set yet, so nothing needs undoing.
    if (!sixDigits.match(code).hasMatch()) {
        self->notice(l10n::tr(QStringLiteral("Введите шестизначный код из письма")));
        co_return;
    }
    // Focus is dropped before setBusy() disables the field that may be holding it.
    if (QWidget *focused = self->focusWidget())
        focused->clearFocus();
    self->setBusy(true);
    // The session reference, address and flag are copied into the coroutine, so the challenge step
    // below can use them without going back through the screen.
    SignInSession &session = self->m_session;
    const QString email = self->m_email;
    const bool adding = self->m_addingAccount;
    QPointer<QWidget> guarded(self.data());
    try {
        auto call = session.verifyEmailCode(email, code, adding, [guarded] { return isShownAndCurrent(guarded); });
        const SignInOutcome result = co_await std::move(call);
        if (!self)
            co_return;
        if (result.kind == SignInOutcome::Kind::SignedIn) {
            popAfterSignIn(self, self->m_addingAccount);
        } else if (result.kind == SignInOutcome::Kind::SecurityCheck) {
            // The challenge runs inside the same attempt, so m_busy stays set and the page's
            // controls stay locked until it ends. Only a sign-in or a failure is acted on; another
            // outcome shows nothing and simply gives the page back.
            auto challenge = runLoginChallenge(self, session, email, adding);
            const LoginChallengeResult outcome = co_await std::move(challenge);
            // A second wait has passed, so the earlier test of self no longer holds and is
            // repeated.
            if (!self)
                co_return;
            if (outcome.outcome == LoginChallengeResult::SignedIn)
                popAfterSignIn(self, self->m_addingAccount);
            else if (outcome.outcome == LoginChallengeResult::Failed)
                self->notice(outcome.error);
        } else {
            // A code asks for no other step; anything else is shown.
            self->notice(result.detail);
        }
    } catch (const StaleAnswer &) {
        // A late answer ends the attempt quietly; the page gets its buttons back.
    } catch (...) {
        if (self)
            self->notice(l10n::tr(QStringLiteral("Не удалось подтвердить почту. Попробуйте ещё раз.")));
    }
    // Reached after each handled result and each caught exception, so the page does not stay
    // locked if it is still there.
    if (self)
        self->setBusy(false);
}

QCoro::Task<> VerifyEmailScreen::runResend(QPointer<VerifyEmailScreen> self)
{
    // Covers a resend in progress and an unfinished countdown. A running submit is not tested
    // here; sync() keeps the link disabled during one.
    if (!self || self->m_resending || self->m_resendSeconds > 0)
        co_return;
    // Kept apart from m_busy so that a code already received can still be entered and confirmed
    // while the new one is being requested.
    self->m_resending = true;
    self->sync();
    SignInSession &session = self->m_session;
    QString message;
    bool sent = false;
    try {
        auto call = session.resendCode(self->m_email);
        const SignInSession::ResendAnswer answer = co_await std::move(call);
        sent = answer.sent;
        message = sent ? l10n::tr(QStringLiteral("Новый код отправлен. Он действует 10 минут.")) : answer.message;
    } catch (...) {
        // Uses the local session reference, since the screen may already be gone when the
        // exception arrives.
        message = session.describeError(std::current_exception(),
                                        l10n::tr(QStringLiteral("Не удалось отправить код. Попробуйте позже.")));
    }
    // Placed after the try block because the answer and the error can both arrive once the screen
    // has been destroyed.
    if (!self)
        co_return;
    // Only a code that was really sent restarts the wait. After a refusal or an error the count is
    // still at zero, so the user can try again at once.
    if (sent)
        self->startCountdown();
    // startCountdown() synced while this flag was still set, so the flag is cleared and the
    // controls are derived once more before the notice appears.
    self->m_resending = false;
    self->sync();
    self->notice(message);
}

} // namespace velmina
