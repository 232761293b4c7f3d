#include "ui/auth/password_recovery_screen.h"
#include "state/wait_guard.h"

#include "ui/auth/phone_auth_entry.h"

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
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

TextStyle recoveryText(const QWidget *w, double size, QColor color)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = 400;
    style.color = color;
    return style;
}

QLabel *recoveryGlyph(const VelminaIcon &icon)
{
    auto *glyph = new QLabel;
    glyph->setAlignment(Qt::AlignCenter);
    whenThemed(glyph, [icon](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(icon, 28, VelminaColors::of(w).accent, w->devicePixelRatioF()));
    });
    return glyph;
}

QLabel *recoveryTitle(const QString &text)
{
    return centredLabel(text, [](const QWidget *w) {
        TextStyle style = recoveryText(w, 22, VelminaColors::of(w).textMain);
        style.families = familiesWithEmoji(displayFontFamilyOf(w));
        return style;
    }, Qt::AlignCenter);
}

QLabel *recoveryLead(const QString &text)
{
    return centredLabel(text, [](const QWidget *w) {
        TextStyle style = recoveryText(w, 15, VelminaColors::of(w).textSec);
        style.lineHeight = 1.4;
        return style;
    }, Qt::AlignCenter);
}

void closePage(QWidget *page)
{
    if (Navigator *navigator = Navigator::of(page))
        spawnDetached([](QPointer<Navigator> n) -> QCoro::Task<> {
                if (n) {
                    auto popping = n->maybePop();
                    co_await std::move(popping);
                }
            }(QPointer<Navigator>(navigator)));
}

void popAboveFirst(QWidget *page)
{
    if (Navigator *navigator = Navigator::of(page))
        navigator->popToFirst();
}

} // namespace

// ---- the recovery request ---------------------------------------------------------

ForgotPasswordScreen::ForgotPasswordScreen(SignInSession &session, QWidget *parent)
    : AuthScaffold(new QWidget, false, parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("ForgotPasswordScreen"));
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(recoveryGlyph(iconly(0xE939)));
    column->addSpacing(16);
    column->addWidget(recoveryTitle(l10n::tr(QStringLiteral("Восстановление доступа"))));
    column->addSpacing(12);
    // The phone recovery entry (adding an account off, registration off,
    // recovery on, enabled unless busy); it shows nothing until the server
    // offers phone sign-in.
    m_phoneSlot = new QWidget;
    m_phoneSlot->setObjectName(QStringLiteral("PhoneAuthEntrySlot"));
    m_phoneSlot->setLayout(new QVBoxLayout);
    m_phoneSlot->layout()->setContentsMargins(0, 0, 0, 12);
    m_phoneEntry = new PhoneAuthEntry(m_session, PhoneAuthEntry::Options{.recover = true}, m_phoneSlot);
    m_phoneSlot->layout()->addWidget(m_phoneEntry);
    column->addWidget(m_phoneSlot);
    column->addWidget(recoveryLead(l10n::tr(QStringLiteral(
        "Введите подтверждённую почту, чтобы получить код восстановления. В письме также будет ссылка для сброса "
        "пароля."))));
    column->addSpacing(20);

    m_email = makeAuthField(QStringLiteral("name@example.com"), QStringLiteral("Email"), iconly(0xE93C));
    m_email->setObjectName(QStringLiteral("RecoveryEmailField"));
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    connect(m_email, &AuthTextField::submitted, this, [this] { spawnDetached(sendCode()); });
    column->addWidget(m_email);
    column->addSpacing(16);

    m_send = new AuthPrimaryButton(l10n::tr(QStringLiteral("Отправить код на почту")));
    m_send->setObjectName(QStringLiteral("RecoverySendButton"));
    column->addWidget(m_send);
    column->addSpacing(8);
    m_alternatives = makeTextLink(l10n::tr(QStringLiteral("Другие способы восстановления")), 14, 600);
    m_alternatives->setObjectName(QStringLiteral("RecoveryAlternatives"));
    connect(m_alternatives, &QToolButton::clicked, this, [this] { spawnDetached(sendCode(true)); });
    column->addWidget(m_alternatives, 0, Qt::AlignHCenter);
    m_back = makeTextLink(l10n::tr(QStringLiteral("Назад")), 14, 500, false);
    connect(m_back, &QToolButton::clicked, this, [this] { closePage(this); });
    column->addWidget(m_back, 0, Qt::AlignHCenter);
    m_haveCode = makeTextLink(l10n::tr(QStringLiteral("У меня уже есть код из письма")), 14, 600);
    m_haveCode->setObjectName(QStringLiteral("RecoveryHaveCode"));
    connect(m_haveCode, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this); navigator && !m_busy)
            spawnDetached(withoutResult(navigator->push(new ResetPasswordScreen(m_session, std::nullopt, false),
                                                       QStringLiteral("ResetPasswordScreen"))));
    });
    column->addWidget(m_haveCode, 0, Qt::AlignHCenter);
    setBusy(false);
}

bool ForgotPasswordScreen::acceptsAddress(const QString &address)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    return address.size() <= kMaxEmailLength && pattern.match(address).hasMatch();
}

void ForgotPasswordScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_email->setEnabled(!busy);
    m_send->setOnPressed(busy ? std::function<void()>() : [this] { spawnDetached(sendCode()); });
    m_send->setLoading(busy);
    for (QToolButton *button : {m_alternatives, m_back, m_haveCode})
        button->setEnabled(!busy);
    m_phoneEntry->setSwitchEnabled(!busy);
}

void ForgotPasswordScreen::notice(const QString &text)
{
    if (OverlayHost *overlays = OverlayHost::of(this))
        overlays->showSnack(text);
}

QCoro::Task<> ForgotPasswordScreen::sendCode(bool alternatives)
{
    return runSendCode(QPointer<ForgotPasswordScreen>(this), alternatives);
}

QCoro::Task<> ForgotPasswordScreen::runSendCode(QPointer<ForgotPasswordScreen> self, bool alternatives)
{
    if (!self || self->m_busy)
        co_return;
    const QString address = self->m_email->text().trimmed();
    if (!acceptsAddress(address)) {
        self->notice(l10n::tr(QStringLiteral("Введите корректный адрес почты")));
        co_return;
    }
    if (QWidget *focused = self->focusWidget())
        focused->clearFocus();
    self->setBusy(true);
    SignInSession &session = self->m_session;
    // An answer outlived by a sign-in or an account change is dropped.
    const std::optional<QString> token = session.sessionToken();
    const auto current = [&] { return self && session.sessionToken() == token; };
    try {
        auto start = session.postAuthRequest(QStringLiteral("/auth/security/recovery/start"),
                                             Json{{"email", address.toStdString()}}, std::nullopt);
        const Json recovery = co_await std::move(start);
        if (!current()) {
            if (self)
                self->setBusy(false);
            co_return;
        }
        const Json *methods = field(recovery, "methods");
        bool emailReset = false;
        if (methods && methods->is_array())
            for (const Json &method : *methods)
                emailReset = emailReset || (method.is_string() && method.get<std::string>() == "email_reset");
        if (!alternatives && emailReset) {
            // With the address, so that the trusted-device token kept for it
            // goes along; the answer itself is not read.
            auto select = session.postAuthRequest(
                QStringLiteral("/auth/security/select"),
                Json{{"challengeId", readText(recovery, {"challengeId"}).toStdString()}, {"method", "email_reset"}},
                address);
            co_await std::move(select);
            if (!current()) {
                if (self)
                    self->setBusy(false);
                co_return;
            }
            auto waiting = pushAndWait(self, new ResetPasswordScreen(session, std::nullopt, true),
                                       QStringLiteral("ResetPasswordScreen"));
            co_await std::move(waiting);
        } else {
            auto challenge = runLoginChallenge(self, session, address, false, recovery);
            const LoginChallengeResult outcome = co_await std::move(challenge);
            if (self && session.sessionToken() == token) {
                if (outcome.outcome == LoginChallengeResult::Failed)
                    self->notice(outcome.error);
            }
            if (self && outcome.outcome == LoginChallengeResult::SignedIn)
                popAboveFirst(self);
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        if (self)
            self->notice(l10n::tr(QStringLiteral("Не удалось отправить письмо. Попробуйте ещё раз.")));
    }
    if (self)
        self->setBusy(false);
}

// ---- the reset ---------------------------------------------------------------------

ResetPasswordScreen::ResetPasswordScreen(SignInSession &session, std::optional<QString> initialToken, bool emailSent,
                                         QWidget *parent)
    : AuthScaffold(new QWidget, false, parent)
    , m_session(session)
    , m_emailSent(emailSent)
{
    setObjectName(QStringLiteral("ResetPasswordScreen"));
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(recoveryGlyph(iconly(0xE94E)));
    column->addSpacing(16);
    column->addWidget(recoveryTitle(l10n::tr(QStringLiteral("Новый пароль"))));
    column->addSpacing(8);
    column->addWidget(recoveryLead(
        emailSent ? l10n::tr(QStringLiteral("Если для этой почты доступно восстановление, письмо отправлено. Вставьте "
                                            "код из последнего письма или ссылку целиком и задайте новый пароль."))
                  : l10n::tr(QStringLiteral("Вставьте код из письма или ссылку сброса и задайте новый пароль."))));
    column->addSpacing(20);

    m_code = makeAuthField(l10n::tr(QStringLiteral("Строка из ссылки сброса")), l10n::tr(QStringLiteral("Код из письма")),
                           iconly(0xE946));
    m_code->setObjectName(QStringLiteral("ResetCodeField"));
    m_code->edit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_code->setText(initialToken.value_or(QString()));
    column->addWidget(m_code);
    column->addSpacing(12);

    m_password = makeAuthField(l10n::tr(QStringLiteral("От 6 до 72 символов")), l10n::tr(QStringLiteral("Новый пароль")),
                               iconly(0xE939));
    m_password->setObjectName(QStringLiteral("ResetPasswordField"));
    m_password->edit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    m_passwordToggle = addPasswordToggle(m_password);
    column->addWidget(m_password);
    column->addSpacing(12);

    m_repeat = makeAuthField(l10n::tr(QStringLiteral("Ещё раз")), l10n::tr(QStringLiteral("Повторите пароль")),
                             iconly(0xE939));
    m_repeat->setObjectName(QStringLiteral("ResetRepeatField"));
    m_repeat->edit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    m_repeatToggle = addPasswordToggle(m_repeat, l10n::tr(QStringLiteral("Показать повтор пароля")),
                                       l10n::tr(QStringLiteral("Скрыть повтор пароля")));
    connect(m_repeat, &AuthTextField::submitted, this, [this] {
        if (!m_busy)
            spawnDetached(submit());
    });
    connect(m_code, &AuthTextField::submitted, m_password, [this] { m_password->setFocus(); });
    connect(m_password, &AuthTextField::submitted, m_repeat, [this] { m_repeat->setFocus(); });
    column->addWidget(m_repeat);
    column->addSpacing(16);

    m_save = new AuthPrimaryButton(l10n::tr(QStringLiteral("Сохранить пароль")));
    m_save->setObjectName(QStringLiteral("ResetSaveButton"));
    column->addWidget(m_save);
    column->addSpacing(8);
    m_back = makeTextLink(l10n::tr(QStringLiteral("Назад")), 14, 500, false);
    connect(m_back, &QToolButton::clicked, this, [this] { closePage(this); });
    column->addWidget(m_back, 0, Qt::AlignHCenter);
    setBusy(false);
}

std::optional<QString> ResetPasswordScreen::refusal(const QString &code, const QString &password, const QString &repeat)
{
    if (code.trimmed().isEmpty())
        return l10n::tr(QStringLiteral("Введите код из письма"));
    if (password != repeat)
        return l10n::tr(QStringLiteral("Пароли не совпадают"));
    if (password.size() < kMinPassword || password.size() > kMaxPassword)
        return l10n::tr(QStringLiteral("Пароль должен быть от 6 до 72 символов"));
    return std::nullopt;
}

void ResetPasswordScreen::setBusy(bool busy)
{
    m_busy = busy;
    for (AuthTextField *field : {m_code, m_password, m_repeat})
        field->setEnabled(!busy);
    m_passwordToggle->setEnabled(!busy);
    m_repeatToggle->setEnabled(!busy);
    m_save->setOnPressed(busy ? std::function<void()>() : [this] { spawnDetached(submit()); });
    m_save->setLoading(busy);
    m_back->setEnabled(!busy);
}

void ResetPasswordScreen::notice(const QString &text)
{
    if (OverlayHost *overlays = OverlayHost::of(this))
        overlays->showSnack(text);
}

QCoro::Task<> ResetPasswordScreen::submit()
{
    return runSubmit(QPointer<ResetPasswordScreen>(this));
}

QCoro::Task<> ResetPasswordScreen::runSubmit(QPointer<ResetPasswordScreen> self)
{
    if (!self || self->m_busy)
        co_return;
    const QString code = self->m_code->text().trimmed();
    // The passwords go as typed: a space at either end is part of them.
    const QString password = self->m_password->text();
    if (const std::optional<QString> refused = refusal(code, password, self->m_repeat->text())) {
        self->notice(*refused);
        co_return;
    }
    if (QWidget *focused = self->focusWidget())
        focused->clearFocus();
    self->setBusy(true);
    SignInSession &session = self->m_session;
    try {
        auto call = session.resetPassword(code, password);
        const PasswordResetOutcome outcome = co_await std::move(call);
        if (!self)
            co_return;
        switch (outcome.kind) {
        case PasswordResetOutcome::Kind::Done: {
            // The snack bar lives above the pages, so it outlasts the pop.
            self->notice(l10n::tr(QStringLiteral("Пароль обновлён. Войдите с новым паролем.")));
            popAboveFirst(self);
            break;
        }
        case PasswordResetOutcome::Kind::SecurityCheck: {
            auto challenge = runLoginChallenge(self, session, QString(), false);
            const LoginChallengeResult result = co_await std::move(challenge);
            // A refused challenge's text is not shown.
            if (self && result.outcome == LoginChallengeResult::SignedIn)
                popAboveFirst(self);
            break;
        }
        case PasswordResetOutcome::Kind::Error:
            self->notice(outcome.detail);
            break;
        }
    } catch (const StaleAnswer &) {
        // A late answer ends the attempt quietly; the page gets its buttons back.
    } catch (...) {
        if (self)
            self->notice(l10n::tr(QStringLiteral("Не удалось обновить пароль. Попробуйте ещё раз.")));
    }
    if (self)
        self->setBusy(false);
}

} // namespace velmina
