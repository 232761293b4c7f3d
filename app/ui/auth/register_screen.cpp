/*
 * Builds the registration form and carries one attempt from input check to the next page. The
 * submit button and the Enter key in the last field both lead to run, which validates the four
 * fields, locks the form, waits for the session and acts on the outcome. m_loading blocks a second
 * attempt, m_attempted turns on live checking of the confirmation, and m_error mirrors the banner.
 * When an account is being added to existing ones, success returns to the accounts page; a
 * required email check replaces this page instead. Phone and external sign-in sit on the same page
 * as separate widgets.
 */
#include "ui/auth/register_screen.h"
#include "state/wait_guard.h"
#include "ui/layout/legal_document_pages.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/external_auth_buttons.h"
#include "ui/auth/phone_auth_entry.h"
#include "ui/auth/auth_limits.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/layout/navigator.h"
#include "ui/auth/verify_email_screen.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

TextStyle secondary(const QWidget *w)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.color = VelminaColors::of(w).textSec;
    return style;
}

// The caption of a document link by its kind.
QString documentCaption(const QString &kind)
{
    // Kinds not listed here get the general documentation caption, so an unknown kind still has a
    // readable label.
    if (kind == QLatin1String("about"))
        return l10n::tr(QStringLiteral("О приложении"));
    if (kind == QLatin1String("privacy"))
        return l10n::tr(QStringLiteral("Конфиденциальность"));
    if (kind == QLatin1String("terms"))
        return l10n::tr(QStringLiteral("Условия использования"));
    return l10n::tr(QStringLiteral("Документация"));
}

} // namespace

// The scaffold receives an empty widget, which child() then returns as the host for the form. The
// fields are created before the connections between them, since those capture or read the others.
RegisterScreen::RegisterScreen(SignInSession &session, bool addingAccount, QWidget *parent)
    : AuthScaffold(new QWidget, true, parent)
    , m_session(session)
    , m_addingAccount(addingAccount)
{
    setObjectName(QStringLiteral("RegisterScreen"));
    auto *form = new QVBoxLayout(child());
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    // A back link makes sense only when the page was opened on top of others to add an account.
    if (addingAccount) {
        auto *back = makeBackLink();
        connect(back, &QToolButton::clicked, this, [this] {
            if (Navigator *navigator = Navigator::of(this))
                navigator->pop();
        });
        form->addWidget(back, 0, Qt::AlignLeft);
    }
    auto *title = plainLabel(l10n::tr(QStringLiteral("Регистрация")));
    title->setAlignment(Qt::AlignCenter);
    applyTextStyle(title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium;
        style.families = familiesWithEmoji(displayFontFamilyOf(w));
        style.size = 24;
        style.weight = 400;
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    form->addWidget(title);
    form->addSpacing(16);
    m_phoneEntry = new PhoneAuthEntry(m_session, PhoneAuthEntry::Options{.addingAccount = addingAccount, .registerMode = true});
    // Set only when adding an account: the phone path then ends like the email path, by unwinding
    // to the accounts page. Otherwise this page does no navigation of its own after a phone
    // sign-in.
    if (addingAccount)
        m_phoneEntry->setOnSignedIn([this] {
            if (Navigator *navigator = Navigator::of(this))
                navigator->popUntil(QStringLiteral("/accounts"));
        });
    form->addWidget(m_phoneEntry);
    m_banner = new QWidget;
    m_banner->setLayout(new QVBoxLayout);
    // The gap of 12 below the banner belongs to the banner itself, so it disappears with it and
    // the fields do not sit lower while there is no error.
    m_banner->layout()->setContentsMargins(0, 0, 0, 12);
    m_banner->hide();
    form->addWidget(m_banner);

    m_name = makeAuthField(l10n::tr(QStringLiteral("Как вас зовут?")), l10n::tr(QStringLiteral("Имя")), iconly(0xE949));
    m_name->setObjectName(QStringLiteral("RegisterNameField"));
    m_name->setMaxLength(kNameInputMax);
    m_name->setValidator([](const QString &text) { return AuthLimits::validateName(text); });

    m_email = makeAuthField(QStringLiteral("name@example.com"), QStringLiteral("Email"), iconly(0xE93C));
    m_email->setObjectName(QStringLiteral("RegisterEmailField"));
    m_email->setMaxLength(kEmailInputMax);
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_email->setValidator([](const QString &text) { return AuthLimits::validateEmail(text); });

    m_password = makeAuthField(l10n::tr(QStringLiteral("Минимум 8 символов")), l10n::tr(QStringLiteral("Пароль")),
                               iconly(0xE939));
    m_password->setObjectName(QStringLiteral("RegisterPasswordField"));
    m_password->setMaxLength(kPasswordInputMax);
    m_password->setValidator([](const QString &text) { return AuthLimits::validatePassword(text); });
    addPasswordToggle(m_password);

    m_confirmation = makeAuthField(l10n::tr(QStringLiteral("Повторите пароль")),
                                   l10n::tr(QStringLiteral("Подтвердите пароль")), iconly(0xE939));
    m_confirmation->setObjectName(QStringLiteral("RegisterConfirmationField"));
    m_confirmation->setMaxLength(kPasswordInputMax);
    // Reads the password at the time of the check, so it compares with what is in the field now.
    // Empty input is tested first to give its own message instead of a mismatch. The texts are
    // compared untrimmed: "secret12 " does not match "secret12".
    m_confirmation->setValidator([this](const QString &text) -> std::optional<QString> {
        if (text.isEmpty())
            return l10n::tr(QStringLiteral("Подтвердите пароль"));
        if (text != m_password->text())
            return l10n::tr(QStringLiteral("Пароли не совпадают"));
        return std::nullopt;
    });
    addPasswordToggle(m_confirmation);

    // This order is both the layout order and the path of the Enter key: the first three fields
    // pass the focus on, and the last one submits.
    AuthTextField *fields[] = {m_name, m_email, m_password, m_confirmation};
    for (int i = 0; i < 4; ++i) {
        AuthTextField *field = fields[i];
        form->addWidget(field);
        form->addSpacing(12);
        // Any change clears a shown banner.
        connect(field->edit(), &QLineEdit::textChanged, this, [this] {
            // The check skips the banner update on keystrokes when no error is shown.
            if (m_error)
                setError(std::nullopt);
        });
        if (i < 3) {
            AuthTextField *next = fields[i + 1];
            connect(field, &AuthTextField::submitted, next, [next] { next->setFocus(); });
        }
    }
    // The confirmation follows the password while the form checks as it goes.
    connect(m_password->edit(), &QLineEdit::textChanged, this, [this] {
        // Editing the password does not touch the confirmation's own text, so its result would go
        // stale. After a match on "secret12", changing the password to "secret123" has to mark the
        // confirmation. Before the first attempt nothing is marked, so a user still typing sees no
        // errors.
        if (m_attempted)
            m_confirmation->validate();
    });
    connect(m_confirmation, &AuthTextField::submitted, this, [this] { spawnDetached(registerAccount()); });

    m_button = new AuthPrimaryButton(l10n::tr(QStringLiteral("Создать аккаунт")));
    m_button->setObjectName(QStringLiteral("RegisterButton"));
    // Shares its target with the Enter key; the loading check in run turns a double trigger into
    // one request.
    m_button->setOnPressed([this] { spawnDetached(registerAccount()); });
    form->addSpacing(4);
    form->addWidget(m_button);
    form->addSpacing(16);
    m_external = new ExternalAuthButtons(m_session, addingAccount);
    form->addWidget(m_external);
    form->addSpacing(16);

    auto *note = plainLabel(l10n::tr(QStringLiteral("Перед регистрацией ознакомьтесь с документами Velmina.")));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    applyTextStyle(note, secondary);
    form->addWidget(note);
    auto *documents = new QHBoxLayout;
    documents->addStretch(1);
    for (const QString &kind : {QStringLiteral("terms"), QStringLiteral("privacy")}) {
        const QString caption = documentCaption(kind);
        auto *link = makeTextLink(caption, 13, 600);
        // Leaves the kind on the widget as a property, so a link can be told apart without relying
        // on its translated caption.
        link->setProperty("documentKind", kind);
        const LegalDocumentKind documentKind =
            kind == QLatin1String("terms") ? LegalDocumentKind::terms : LegalDocumentKind::privacy;
        connect(link, &QToolButton::clicked, this, [this, caption, documentKind] {
            // Looked up on the click, when the page is in its window, and not while the form is
            // being built. If no provider is found, a substitute page with the link's caption
            // opens instead.
            LegalDocumentPages *pages = LegalDocumentPages::of(this);
            QWidget *page = pages ? pages->make(documentKind)
                                  : makeLaterSignInPage(QStringLiteral("LegalDocumentScreen"), caption);
            spawnDetached(withoutResult(pushAndWait(this, page, QStringLiteral("LegalDocumentScreen"))));
        });
        documents->addWidget(link);
    }
    documents->addStretch(1);
    form->addLayout(documents);

    auto *signInRow = new QHBoxLayout;
    signInRow->addStretch(1);
    auto *have = plainLabel(l10n::tr(QStringLiteral("Уже есть аккаунт? ")));
    applyTextStyle(have, secondary);
    signInRow->addWidget(have);
    auto *signIn = makeTextLink(l10n::tr(QStringLiteral("Войти")), 14, 600);
    signIn->setObjectName(QStringLiteral("RegisterSignInLink"));
    connect(signIn, &QToolButton::clicked, this, [this] {
        Navigator *navigator = Navigator::of(this);
        if (!navigator)
            return;
        // When adding an account, popping returns to the page that opened this one. Otherwise the
        // login page takes this page's place, so switching back and forth between the two does not
        // pile up pages.
        if (m_addingAccount) {
            navigator->pop();
            return;
        }
        spawnDetached(withoutResult(navigator->replace(new LoginScreen(m_session, false), QStringLiteral("LoginScreen"))));
    });
    signInRow->addWidget(signIn);
    signInRow->addStretch(1);
    form->addLayout(signInRow);
}

// Locks the submit button, the phone switch and the external buttons together, so that no second
// way of signing in can start during a request. Each call with true needs a matching false, or the
// page stays locked.
void RegisterScreen::setLoading(bool loading)
{
    m_loading = loading;
    m_button->setLoading(loading);
    m_phoneEntry->setSwitchEnabled(!loading);
    m_external->setFormEnabled(!loading);
}

// Keeps m_error and the banner in step. Changing the banner directly would mislead the handler
// that clears it on typing, since that handler looks at m_error. nullopt stands for no error.
void RegisterScreen::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    showAuthError(m_banner, m_error);
}

bool RegisterScreen::validateAll()
{
    bool ok = true;
    for (AuthTextField *field : {m_name, m_email, m_password, m_confirmation}) {
        field->setAutoValidate(true);
        // validate stands on the left of && so that it runs for each field. The other way round,
        // the first bad field would stop the rest from being checked and marked.
        ok = field->validate() && ok;
    }
    return ok;
}

// Passes a guarded pointer to a static coroutine, so the attempt can outlive the page without
// touching it.
QCoro::Task<> RegisterScreen::registerAccount()
{
    return run(QPointer<RegisterScreen>(this));
}

QCoro::Task<> RegisterScreen::run(QPointer<RegisterScreen> self)
{
    if (!self || self->m_loading)
        co_return;
    // Set before validation, so even a rejected attempt turns on live checking of the
    // confirmation.
    self->m_attempted = true;
    self->setError(std::nullopt);
    if (!self->validateAll())
        co_return;
    if (self->m_password->text() != self->m_confirmation->text()) {
        self->setError(l10n::tr(QStringLiteral("Пароли не совпадают")));
        co_return;
    }
    self->setLoading(true);
    self->setError(std::nullopt);
    // The session and the mode are taken out before the wait, so the code after it does not depend
    // on reading them from the page.
    SignInSession &session = self->m_session;
    const bool adding = self->m_addingAccount;
    // The callback handed to the session may be called after the page has closed. It therefore
    // holds its own guarded pointer rather than a raw one.
    QPointer<QWidget> guarded(self.data());
    try {
        // Name and email lose outer spaces, while the password goes out exactly as typed, because
        // spaces in it are significant and were part of the comparison.
        auto call = session.registerAccount(self->m_name->text().trimmed(), self->m_email->text().trimmed(),
                                            self->m_password->text(), adding,
                                            [guarded] { return isShownAndCurrent(guarded); });
        const SignInOutcome result = co_await std::move(call);
        // Closing the page during the request ends the attempt here without any navigation or
        // message.
        if (!self)
            co_return;
        // Looked up after the wait, because the page's place in the window can change in the
        // meantime. It can be null, so each use below tests it.
        Navigator *navigator = Navigator::of(self);
        // A first sign-in causes no navigation here; only the mode that adds an account unwinds
        // the pages.
        if (result.kind == SignInOutcome::Kind::SignedIn) {
            if (adding && navigator)
                navigator->popUntil(QStringLiteral("/accounts"));
        } else if (result.kind == SignInOutcome::Kind::VerifyEmail) {
            // The verification page takes this page's place, so going back from it does not return
            // to a form that has already been sent. The outcome's detail and the mode travel with
            // it.
            if (navigator)
                spawnDetached(withoutResult(navigator->replace(new VerifyEmailScreen(session, result.detail, adding),
                                                              QStringLiteral("VerifyEmailScreen"))));
        } else {
            // A registration asks for no other step; anything else is shown.
            self->setError(result.detail);
        }
    } catch (const StaleAnswer &) {
        // A late answer ends the attempt quietly; the page gets its buttons back.
    } catch (...) {
        if (self)
            self->setError(l10n::tr(QStringLiteral("Не удалось зарегистрироваться. Проверьте соединение и повторите.")));
    }
    // Reached after success, failure and a stale answer alike, so the form does not stay locked.
    // The pointer is tested again because the navigation above may have removed the page.
    if (self)
        self->setLoading(false);
}

} // namespace velmina
