/*
 * Builds the page that takes the six-digit code and drives one sign-in attempt at a time. Each
 * text change goes through keepDigits(), which cleans the field and then calls sync() to match the
 * controls to m_busy and the code. The button and the field's submit signal both start submit(),
 * which hands a weak pointer to the static coroutine runSubmit(). That coroutine sets the busy
 * flag, waits for the session's answer, then leaves the page or shows a notice. The session is
 * held by reference and must outlive the screen and any attempt still running.
 */
#include "ui/auth/two_factor_screen.h"
#include "state/wait_guard.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/sign_in_session.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Caps what keepDigits() keeps. The pattern in codeComplete(), the placeholder and the label text
// each spell out six on their own, so a new length has to be changed in all of them.
constexpr int kTwoFactorDigits = 6;

TextStyle twoFactorText(const QWidget *w, double size, QColor color)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = 400;
    style.color = color;
    return style;
}

} // namespace

TwoFactorScreen::TwoFactorScreen(SignInSession &session, QString userId, bool addingAccount, QWidget *parent)
    : AuthScaffold(new QWidget, false, parent)
    , m_session(session)
    , m_userId(std::move(userId))
    , m_addingAccount(addingAccount)
{
    setObjectName(QStringLiteral("TwoFactorScreen"));
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The back link exists only when an account is being added; otherwise m_back stays null and
    // backButton() returns null.
    if (addingAccount) {
        m_back = makeBackLink();
        connect(m_back, &QToolButton::clicked, this, [this] {
            if (Navigator *navigator = Navigator::of(this))
                navigator->pop();
        });
        column->addWidget(m_back, 0, Qt::AlignLeft);
        column->addSpacing(4);
    }
    auto *glyph = new QLabel;
    glyph->setAlignment(Qt::AlignCenter);
    whenThemed(glyph, [](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(VelminaIcons::pixmap(VelminaIcon{0xE8E8, IconFamily::materialRounded}, 32,
                                                                 VelminaColors::of(w).accent, w->devicePixelRatioF()));
    });
    column->addWidget(glyph);
    column->addSpacing(16);
    column->addWidget(centredLabel(l10n::tr(QStringLiteral("Код доступа")), [](const QWidget *w) {
        TextStyle style = twoFactorText(w, 22, VelminaColors::of(w).textMain);
        style.families = familiesWithEmoji(displayFontFamilyOf(w));
        return style;
    }, Qt::AlignCenter));
    column->addSpacing(8);
    column->addWidget(centredLabel(l10n::tr(QStringLiteral("Введите 6 цифр из письма")),
                                   [](const QWidget *w) { return twoFactorText(w, 13, VelminaColors::of(w).textSec); },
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
    m_code->setObjectName(QStringLiteral("TwoFactorCodeField"));
    m_code->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->edit()->setAlignment(Qt::AlignCenter);
    whenThemed(m_code->edit(), [](QWidget *w) {
        QFont font = w->font();
        font.setPixelSize(24);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
        w->setFont(font);
    });
    // No validator and no length cap on the field itself: a pasted
    // "1 2 3 4 5 6" would be refused whole; the digits are kept instead.
    connect(m_code->edit(), &QLineEdit::textChanged, this, [this] { keepDigits(); });
    connect(m_code, &AuthTextField::submitted, this, [this] { spawnDetached(submit()); });
    column->addWidget(m_code);
    column->addSpacing(16);

    m_signIn = new AuthPrimaryButton(l10n::tr(QStringLiteral("Войти")));
    m_signIn->setObjectName(QStringLiteral("TwoFactorSignInButton"));
    column->addWidget(m_signIn);
    column->addSpacing(8);
    m_cancel = makeTextLink(l10n::tr(QStringLiteral("Отмена")), 14, 500, false);
    m_cancel->setObjectName(QStringLiteral("TwoFactorCancelButton"));
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // The field starts empty, so this first pass leaves the sign-in button without a handler until
    // six digits are in.
    sync();
}

bool TwoFactorScreen::codeComplete() const
{
    static const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    return sixDigits.match(m_code->text()).hasMatch();
}

// Rewrites the field to its first six ASCII digits: "12a34 567" becomes "123456", with the letter,
// the space and the seventh digit dropped.
void TwoFactorScreen::keepDigits()
{
    const QString text = m_code->text();
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9' && digits.size() < kTwoFactorDigits)
            digits.append(c);
    }
    if (digits != text) {
        m_code->setText(digits); // comes back here once with nothing to change
        return;
    }
    // Reached only once the text is already clean, so the button is judged on the final digits and
    // not on the raw paste.
    sync();
}

void TwoFactorScreen::sync()
{
    m_code->setEnabled(!m_busy);
    const bool ready = !m_busy && codeComplete();
    // An incomplete code or a running attempt gives the button an empty callback, so pressing it
    // starts nothing.
    m_signIn->setOnPressed(ready ? [this] { spawnDetached(submit()); } : std::function<void()>());
    m_signIn->setLoading(m_busy);
}

void TwoFactorScreen::setBusy(bool busy)
{
    m_busy = busy;
    sync();
}

void TwoFactorScreen::notice(const QString &text)
{
    if (OverlayHost *overlays = OverlayHost::of(this))
        overlays->showSnack(text);
}

// The coroutine is static and gets a QPointer because the screen can be deleted while the request
// is pending; a member coroutine would resume on a dangling this.
QCoro::Task<> TwoFactorScreen::submit()
{
    return runSubmit(QPointer<TwoFactorScreen>(this));
}

QCoro::Task<> TwoFactorScreen::runSubmit(QPointer<TwoFactorScreen> self)
{
    // The field's submit signal arrives here without any check of its own, so this line turns away
    // a short code or a second attempt.
    if (!self || self->m_busy || !self->codeComplete())
        co_return;
    // Set before the first suspension, so a submit that arrives while the request is pending
    // returns at the check above.
    self->setBusy(true);
    SignInSession &session = self->m_session;
    QPointer<QWidget> guarded(self.data());
    try {
        // The predicate holds its own weak pointer by value, so the session can still call it
        // after the screen is gone.
        auto call = session.loginWithTwoFactor(self->m_userId, self->m_code->text(), self->m_addingAccount,
                                               [guarded] { return isShownAndCurrent(guarded); });
        const SignInOutcome result = co_await std::move(call);
        // The screen may have been destroyed during the wait, so self is tested again before any
        // member is touched.
        if (!self)
            co_return;
        if (result.kind == SignInOutcome::Kind::SignedIn)
            popAfterSignIn(self, self->m_addingAccount);
        else
            self->notice(result.detail.isEmpty() ? l10n::tr(QStringLiteral("Неверный код")) : result.detail);
    } catch (const StaleAnswer &) {
        // A late answer ends the attempt quietly; the page gets its buttons back.
    } catch (...) {
        if (self)
            self->notice(l10n::tr(QStringLiteral("Не удалось проверить код. Попробуйте ещё раз.")));
    }
    // Success, refusal, a stale answer and an error all end here, so the controls come back
    // whenever the screen still exists.
    if (self)
        self->setBusy(false);
}

} // namespace velmina
