/*
 * Runs one outside sign-in from a page: it sends the user to the provider in the browser, waits
 * for the returning link, finishes with the server and then pops, shows a registration form or
 * opens a further step. Work begins once the page is in its window, with runStart() for a new
 * sign-in or runComplete() when it was opened with a link. Both coroutines share the busy flag, so
 * one runs at a time, and check after waits that page and account are still the same. The widgets
 * are built once and sync() derives their state from the members. Closing clears the pending
 * record that belongs to the page.
 */
#include "ui/auth/external_auth_screen.h"
#include "ui/auth/outlined_button.h"

#include "config/external_providers.h"
#include "l10n/tr.h"
#include "services/app_links.h"
#include "services/open_link.h"
#include "state/settings/external_sign_in.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/login_challenge_screen.h"
#include "ui/auth/auth_scaffold.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/auth/sign_in_window.h"
#include "ui/auth/verify_email_screen.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/storage_errors.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QUuid>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

QLabel *externalLabel(const QString &text, double size, int weight, bool secondary)
{
    auto *label = plainLabel(text);
    label->setWordWrap(true);
    // The colour is read from the widget's theme inside the function and not fixed when the label
    // is made.
    applyTextStyle(label, [size, weight, secondary](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium;
        style.size = size;
        style.weight = weight;
        style.lineHeight = 1.4;
        style.color = secondary ? VelminaColors::of(w).textSec : VelminaColors::of(w).textMain;
        return style;
    });
    return label;
}

// Text from a standard exception is shown to the user after cleaning; anything else thrown falls
// through to the general message at the end.
QString errorOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return externalAuthErrorText(QString::fromUtf8(failure.what()));
    } catch (...) {
    }
    return l10n::tr(QStringLiteral("Не удалось завершить внешний вход. Попробуйте ещё раз."));
}

// Goes through JSON text, because the navigator's result is a QVariant. QJsonDocument takes an
// object or an array at the top, so a bare string or number would not survive the trip.
QVariant variantFromJson(const Json &map)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(map.dump())).toVariant();
}

} // namespace

QString externalAuthErrorText(const QString &text)
{
    QString cleaned = text;
    // Removes the marker wherever it occurs, not only at the start: "Bad state: X" becomes "X",
    // and text without it is returned as it is.
    cleaned.remove(QStringLiteral("Bad state: "));
    return cleaned;
}

// The flow id is new for each page and stays the same across its restarts; it goes out with the
// start request and later tells releasePending() which record to clear. build() has to come before
// sync(), which dereferences the widgets.
ExternalAuthScreen::ExternalAuthScreen(SignInSession &session, Options options, QWidget *parent)
    : NavigatorPage(parent)
    , m_session(session)
    , m_options(std::move(options))
    , m_localFlowId(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    setObjectName(QStringLiteral("ExternalAuthScreen"));
    build();
    sync();
}

ExternalAuthScreen::~ExternalAuthScreen()
{
    // Balances externalScreenOpened(): the window is set only if attach() ran and found one, so a
    // page that was never shown is not subtracted from the count.
    if (m_window)
        m_window->externalScreenClosed();
    releasePending();
}

void ExternalAuthScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    attach();
}

// Counted, subscribed and started once the page is in its window: the
// window's count and links are found from the tree.
void ExternalAuthScreen::attach()
{
    // A page is shown again when one above it closes; without this guard that would count it twice
    // and start a second sign-in.
    if (m_attached)
        return;
    m_attached = true;
    m_window = SignInWindow::of(this);
    if (m_window) {
        m_window->externalScreenOpened();
        QPointer<ExternalAuthScreen> self(this);
        m_window->listenToAppLinks(this, [self](const QUrl &link) {
            if (self)
                self->receiveLink(link);
        });
    }
    QPointer<ExternalAuthScreen> self(this);
    // The first step waits for the event loop, so the show event finishes first. A page opened
    // with a link goes straight to completion and opens no browser.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->m_options.callback)
            spawnDetached(self->complete(self->m_options.callback));
        else
            spawnDetached(self->start());
    });
}

// A page without a navigator counts as being on top, since nothing can cover it there.
bool ExternalAuthScreen::isTopRoute() const
{
    Navigator *navigator = Navigator::of(this);
    return !navigator || navigator->top() == navigator->routePageOf(this);
}

void ExternalAuthScreen::receiveLink(const QUrl &link)
{
    // A link that names no provider gives an empty optional, which differs from the page's
    // provider, so it is dropped here with links for other providers. A closing or covered page
    // also takes none.
    if (isClosing() || externalAuthProviderFromCallback(link) != m_options.provider || !isTopRoute())
        return;
    // A link that arrives while the start request is still running would be refused by the busy
    // check in runComplete(), so it is kept until the start has ended. Only the latest one is
    // kept.
    if (m_starting) {
        m_deferred = link;
        return;
    }
    spawnDetached(complete(link));
}

QCoro::Task<> ExternalAuthScreen::start() { return runStart(QPointer<ExternalAuthScreen>(this)); }

// The member functions only wrap static coroutines that take a QPointer, so the running code does
// not depend on `this` after a wait.
QCoro::Task<> ExternalAuthScreen::complete(std::optional<QUrl> callback)
{
    return runComplete(QPointer<ExternalAuthScreen>(this), std::move(callback));
}

QCoro::Task<> ExternalAuthScreen::runStart(QPointer<ExternalAuthScreen> self)
{
    if (!self || self->m_busy)
        co_return;
    self->m_starting = true;
    self->m_busy = true;
    self->m_error.reset();
    self->sync();
    SignInSession &session = self->m_session;
    const QString userId = session.currentUserId();
    const qint64 generation = session.accountGeneration();
    // Compares the account with the one seen at the start. The page is tested first, so once it is
    // gone the session reference is not touched at all. The session gets the same test with the
    // request.
    const auto stillOurs = [self, &session, userId, generation] {
        return self && !self->isClosing() && session.currentUserId() == userId && session.accountGeneration() == generation;
    };
    try {
        SignInSession::ExternalStart request{.provider = self->m_options.provider,
                                             .addingAccount = self->m_options.addingAccount,
                                             .isCurrent = stillOurs,
                                             .confirmationChallenge = self->m_options.confirmationChallenge,
                                             .localFlowId = self->m_localFlowId,
                                             .managementToken = self->m_options.managementToken,
                                             .source = self->m_options.source};
        auto starting = session.startExternalSignIn(std::move(request));
        const QUrl url = co_await std::move(starting);
        // If the page or the account changed during the request, the address is dropped without a
        // message, but the state below is still reset.
        if (stillOurs()) {
            // Only the provider's own page over https reaches the browser,
            // whatever the server handed out.
            SignInWindow *window = SignInWindow::of(self);
            UrlLauncher *launcher = window ? window->launcher() : nullptr;
            const bool opened = launcher
                                && ExternalSignIn::openInBrowser(*launcher, url, externalAuthHost(self->m_options.provider));
            if (!opened)
                if (OverlayHost *host = OverlayHost::of(self))
                    host->showSnack(l10n::tr(QStringLiteral("Не удалось открыть ссылку")));
        }
    } catch (const StaleAnswer &) {
        // Started for an account or a page left meanwhile: nothing to say.
    } catch (...) {
        if (self)
            self->m_error = errorOf(std::current_exception());
    }
    if (!self)
        co_return;
    // Both flags are cleared before a deferred link is handled, because runComplete() returns at
    // once on a busy page. This also runs after a failed start. The exchange empties the slot
    // first, so the same link is not completed twice.
    self->m_starting = false;
    self->m_busy = false;
    self->sync();
    if (std::optional<QUrl> deferred = std::exchange(self->m_deferred, std::nullopt)) {
        auto completing = runComplete(self, deferred);
        co_await std::move(completing);
    }
}

// Finishes the sign-in for a returned link, or without one when the registration form is sent. A
// call on a busy page ends at once, so a link that arrives during a completion is dropped.
QCoro::Task<> ExternalAuthScreen::runComplete(QPointer<ExternalAuthScreen> self, std::optional<QUrl> callback)
{
    if (!self || self->m_busy)
        co_return;
    self->m_busy = true;
    self->m_error.reset();
    ++self->m_completions;
    self->sync();
    // Every way out gives the page its buttons back, the ones that end early
    // because the page was covered or the account changed included: a busy
    // page would keep "Открыть вход заново" disabled for good.
    struct GivesButtonsBack {
        QPointer<ExternalAuthScreen> page;
        ~GivesButtonsBack()
        {
            if (page && page->m_busy) {
                page->m_busy = false;
                page->sync();
            }
        }
    } givesButtonsBack{self};
    SignInSession &session = self->m_session;
    const QString userId = session.currentUserId();
    const qint64 generation = session.accountGeneration();
    // Stricter than the test in runStart(): the page must also be on top, because the steps below
    // may pop the navigator, which would hit another page if this one were covered.
    const auto owns = [self, &session, userId, generation] {
        return self && !self->isClosing() && self->isTopRoute() && session.currentUserId() == userId
               && session.accountGeneration() == generation;
    };
    const QString provider = self->m_options.provider;
    const bool adding = self->m_options.addingAccount;
    try {
        auto reading = session.externalAuthPendingRecord(provider);
        const std::optional<Json> record = co_await std::move(reading);
        // Without a stored record for the provider nothing can be finished, not even from the
        // form. A link must also match that record, which keeps a link from another sign-in from
        // completing this one.
        if (!record || (callback && !isExternalAuthCallback(*record, provider, *callback)))
            throw StateError(l10n::tr(QStringLiteral("Начните вход на этом устройстве заново")));
        // Stored before the ownership test, since releasePending() needs this id to clear the
        // record of a page that was opened with a link.
        if (self)
            self->m_intentId = textForm(record->value("intentId", Json()));
        if (!owns()) {
            // Only a closing page gives up its record; one that is merely covered, or whose
            // account changed, leaves it in place here.
            if (self && self->isClosing())
                self->releasePending();
            co_return;
        }
        Json extra = Json::object();
        // The first completion sends an empty object. Once the server has asked for registration,
        // the next one carries the form's values, with the terms version returned just as the
        // server gave it.
        if (self->m_registration) {
            extra = Json{{"acceptTerms", self->m_terms->isChecked()},
                         {"termsVersion", self->m_registration->value("termsVersion", Json())},
                         {"name", self->m_name->text().trimmed().toStdString()},
                         {"email", self->m_email->text().trimmed().toStdString()},
                         {"importAvatar", self->m_avatar->isChecked()}};
        }
        auto finishing = session.finishExternalSignIn(provider, callback, std::move(extra));
        Json answer = co_await std::move(finishing);
        if (!owns())
            co_return;
        Navigator *navigator = Navigator::of(self);
        // The answers are tested in order and the first match ends the completion. The
        // confirmation is handed back only if the page was opened for a challenge and started the
        // sign-in itself; a page opened with a link goes on to the tests below.
        if (readFlag(answer, {"externalConfirmation"}) && self->m_options.confirmationChallenge && !self->m_options.callback) {
            // Marked before the pop, so that receiveLink() and the ownership tests already treat
            // the page as gone.
            self->markClosing();
            if (navigator)
                navigator->pop(variantFromJson(answer));
            co_return;
        }
        if (readFlag(answer, {"linked"})) {
            if (OverlayHost *host = OverlayHost::of(self))
                host->showSnack(l10n::tr(QStringLiteral("Способ входа привязан")));
            // The answer is returned only to a caller that passed a management token and had this
            // page start the flow; otherwise the page pops with an empty result.
            const bool withResult = self->m_options.managementToken && !self->m_options.callback;
            self->markClosing();
            if (navigator)
                navigator->pop(withResult ? std::optional<QVariant>(variantFromJson(answer)) : std::nullopt);
            co_return;
        }
        if (readFlag(answer, {"registrationRequired"})) {
            // Setting the registration switches the page from the waiting text to the form. The
            // completion ends here, and the create button begins a new one that sends the fields.
            self->m_registration = answer;
            const Json profile = answer.value("profile", Json::object());
            self->m_name->setText(profile.is_object() ? textForm(profile.value("name", Json())) : QString());
            self->m_email->setText(profile.is_object() ? textForm(profile.value("email", Json())) : QString());
            self->m_busy = false;
            self->sync();
            co_return;
        }
        if (readFlag(answer, {"requireVerification"})) {
            // The verification page covers this one while it is open, so afterwards only the
            // page's existence is tested before its buttons come back. No account is added on this
            // path.
            auto waiting = pushAndWait(self, new VerifyEmailScreen(session, readText(answer, {"email"}), adding),
                                       QStringLiteral("VerifyEmailScreen"));
            co_await std::move(waiting);
            if (self) {
                self->m_busy = false;
                self->sync();
            }
            co_return;
        }
        if (readFlag(answer, {"requireLoginChallenge"})) {
            auto waiting = openLoginChallenge(self, session, {.challenge = answer, .addingAccount = adding});
            const std::optional<Json> map = co_await std::move(waiting);
            // The challenge page must be gone again and the account unchanged, or the test fails.
            // An empty result also ends the completion without adding an account.
            if (!owns() || !map) {
                if (self) {
                    self->m_busy = false;
                    self->sync();
                }
                co_return;
            }
            // From here on the answer of the challenge replaces the provider's, and the account is
            // added from it.
            answer = *map;
        }
        // The ownership test goes along, so the session can apply it during its own waits. The
        // result is a refusal text, or empty on success.
        auto signingIn = session.addAccountFromSignIn(answer, owns, adding);
        const std::optional<QString> refused = co_await std::move(signingIn);
        if (self) {
            // A refusal is shown on the page. On success the page pops itself only when adding to
            // existing accounts; in a first sign-in it merely gets its buttons back.
            if (refused)
                self->m_error = externalAuthErrorText(*refused);
            else if (adding && Navigator::of(self)) {
                self->markClosing();
                Navigator::of(self)->pop();
                co_return;
            }
        }
    } catch (const StaleAnswer &) {
        // A late answer ends the completion quietly.
    } catch (...) {
        if (self)
            self->m_error = errorOf(std::current_exception());
    }
    if (self) {
        self->m_busy = false;
        self->sync();
    }
}

// Reached from a completion on a closing page and again from the destructor; the flag lets only
// the first call do the work.
void ExternalAuthScreen::releasePending()
{
    if (m_released)
        return;
    m_released = true;
    // The record this page started (by its flow id), or the one the
    // callback it was opened with answers (by the intent id); no other.
    std::optional<QString> intent;
    std::optional<QString> flow;
    if (m_options.callback)
        intent = m_intentId;
    else
        flow = m_localFlowId;
    // A page opened with a link knows no intent id until it has read the record, and then there is
    // nothing it may clear.
    if (!intent && !flow)
        return;
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would die with the temporary lambda at the end of this statement.
    // The page may be gone while this runs, but the session has to stay alive.
    spawnDetached([](SignInSession *session, QString provider, std::optional<QString> intent,
                     std::optional<QString> flow) -> QCoro::Task<> {
        // The call may come from the destructor, so no page is left to show a failure and it is
        // swallowed.
        try {
            auto clearing = session->clearExternalAuthIntent(std::move(provider), std::move(intent), std::move(flow));
            co_await std::move(clearing);
        } catch (...) {
        }
    }(&m_session, m_options.provider, intent, flow));
}

// Opens one of the service's own pages from a path such as "/terms", which the session resolves.
// Does nothing without a window or a launcher. Errors may arrive later, so the handler checks that
// the page still exists.
void ExternalAuthScreen::openServicePage(const QString &path)
{
    SignInWindow *window = SignInWindow::of(this);
    if (!window || !window->launcher())
        return;
    QPointer<ExternalAuthScreen> self(this);
    SignInSession *session = &m_session;
    openLink(LinkContext{.launcher = *window->launcher(),
                         .resolve = [session](const QString &text) { return session->resolveLink(text); },
                         .openInApp = {},
                         .showError =
                             [self](const QString &text) {
                                 if (self)
                                     if (OverlayHost *host = OverlayHost::of(self))
                                         host->showSnack(text);
                             }},
             QUrl(path));
}

void ExternalAuthScreen::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    sync();
}

// Creates both halves of the page, the waiting text and the registration form, in one column;
// sync() shows one of them at a time. It runs once, from the constructor, before there is a
// navigator or a window.
void ExternalAuthScreen::build()
{
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("ExternalBackButton"));
    back->setAccessibleName(l10n::tr(QStringLiteral("Назад")));
    back->setToolTip(l10n::tr(QStringLiteral("Назад")));
    back->setAutoRaise(true);
    back->setFixedSize(44, 44);
    back->setIconSize({22, 22});
    whenThemed(back, [](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(
            QIcon(VelminaIcons::pixmap(iconly(0xE908), 22, VelminaColors::of(w).textMain, w->devicePixelRatioF())));
    });
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this)) {
            // Marking the page first makes a running start or completion stop at its next
            // ownership test instead of acting on a page that is leaving.
            markClosing();
            navigator->pop();
        }
    });
    // Any provider other than "yandex" gets the VK title, and so do the sources signed in through
    // VK.
    auto *bar = makeSecondaryScreenAppBar(m_options.provider == u"yandex" ? l10n::tr(QStringLiteral("Яндекс ID"))
                                                                          : l10n::tr(QStringLiteral("VK ID")),
                                          {}, back, this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(14);
    auto *progress = new QProgressBar;
    // An empty range makes the bar show endless movement, as the duration is unknown.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(3);
    m_progress = nullptr;
    // sync() finds the bar by this object name, so the two strings have to stay equal.
    progress->setObjectName(QStringLiteral("ExternalProgress"));
    column->addWidget(progress);
    m_errorLine = externalLabel(QString(), 14, 400, false);
    m_errorLine->setObjectName(QStringLiteral("ExternalError"));
    applyTextStyle(m_errorLine, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium;
        style.color = VelminaColors::of(w).danger();
        style.lineHeight = 1.4;
        return style;
    });
    column->addWidget(m_errorLine);

    m_waiting = new QWidget;
    auto *waiting = new QVBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 8, 0, 0);
    waiting->setSpacing(16);
    waiting->addWidget(externalLabel(l10n::tr(QStringLiteral("Завершите вход на странице сервиса в браузере. Затем вернитесь в "
                                                             "Velmina. Пароль внешнего сервиса Velmina не получает.")),
                                     15, 400, false));
    m_reopen = new OutlinedPillButton(l10n::tr(QStringLiteral("Открыть вход заново")), std::nullopt,
                                      {.foreground = [](const VelminaColors &c) { return c.accent; },
                                       .outline = [](const VelminaColors &c) { return c.border; },
                                       .minHeight = 44,
                                       .fontSize = 15});
    m_reopen->setObjectName(QStringLiteral("ExternalReopen"));
    // Starts over with the same flow id and options. The button is disabled while the page is
    // busy, and runStart() tests that again.
    connect(m_reopen, &QAbstractButton::clicked, this, [this] { spawnDetached(start()); });
    waiting->addWidget(m_reopen);
    column->addWidget(m_waiting);

    m_form = new QWidget;
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 8, 0, 0);
    form->setSpacing(12);
    auto *heading = externalLabel(l10n::tr(QStringLiteral("Создание аккаунта")), 22, 500, false);
    form->addWidget(heading);
    form->addWidget(externalLabel(l10n::tr(QStringLiteral("Проверьте имя и почту. На новую почту Velmina отправит собственный "
                                                          "код подтверждения.")),
                                  14, 400, true));
    m_name = makeAuthField(QString(), l10n::tr(QStringLiteral("Имя")), iconly(0xE949));
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_name->setObjectName(QStringLiteral("ExternalNameField"));
    m_name->setMaxLength(kNameMax);
    // Each edit calls sync(), because an empty name disables the create button. The e-mail field
    // has no such link, as its content does not affect the button.
    connect(m_name->edit(), &QLineEdit::textChanged, this, [this] { sync(); });
    form->addWidget(m_name);
    m_email = makeAuthField(QString(), l10n::tr(QStringLiteral("Электронная почта")), iconly(0xE93C));
    m_email->setObjectName(QStringLiteral("ExternalEmailField"));
    m_email->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    form->addWidget(m_email);
    m_avatar = new QCheckBox(l10n::tr(QStringLiteral("Использовать фото внешнего профиля")));
    m_avatar->setObjectName(QStringLiteral("ExternalAvatarBox"));
    form->addWidget(m_avatar);
    auto *privacy = makeTextLink(l10n::tr(QStringLiteral("Какие данные получает Velmina")), 14, 500);
    connect(privacy, &QToolButton::clicked, this, [this] { openServicePage(QStringLiteral("/external-auth/privacy")); });
    form->addWidget(privacy, 0, Qt::AlignLeft);
    // The box beside a wrapped text: the sentence is longer than a narrow window.
    auto *termsRow = new QHBoxLayout;
    termsRow->setSpacing(10);
    m_terms = new QCheckBox;
    m_terms->setObjectName(QStringLiteral("ExternalTermsBox"));
    const QString termsText =
        l10n::tr(QStringLiteral("Принимаю пользовательское соглашение и ознакомился с политикой обработки данных"));
    // The box has no text of its own, so a screen reader needs the sentence from the label beside
    // it.
    m_terms->setAccessibleName(termsText);
    connect(m_terms, &QCheckBox::toggled, this, [this] { sync(); });
    termsRow->addWidget(m_terms, 0, Qt::AlignTop);
    termsRow->addWidget(externalLabel(termsText, 14, 400, false), 1);
    form->addLayout(termsRow);
    auto *links = new QHBoxLayout;
    auto *terms = makeTextLink(l10n::tr(QStringLiteral("Соглашение")), 14, 500);
    connect(terms, &QToolButton::clicked, this, [this] { openServicePage(QStringLiteral("/terms")); });
    auto *policy = makeTextLink(l10n::tr(QStringLiteral("Политика")), 14, 500);
    connect(policy, &QToolButton::clicked, this, [this] { openServicePage(QStringLiteral("/privacy")); });
    links->addWidget(terms);
    links->addWidget(policy);
    links->addStretch(1);
    form->addLayout(links);
    m_create = new AuthPrimaryButton(l10n::tr(QStringLiteral("Создать аккаунт")));
    m_create->setObjectName(QStringLiteral("ExternalCreateButton"));
    form->addWidget(m_create);
    column->addWidget(m_form);
    column->addStretch(1);

    fillWithScrollingPage(this, bar, body, 480);
}

// Derives what the page shows from the busy flag, the error, the registration answer and the
// form's input. Call it after changing any of them; it changes no state of the sign-in and may run
// repeatedly.
void ExternalAuthScreen::sync()
{
    if (auto *progress = findChild<QProgressBar *>(QStringLiteral("ExternalProgress")))
        progress->setVisible(m_busy);
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    const bool form = m_registration.has_value();
    m_waiting->setVisible(!form);
    m_form->setVisible(form);
    m_reopen->setEnabled(!m_busy);
    if (form) {
        // The profile may be missing or not an object, and then both texts are empty. An address
        // supplied by the provider cannot be edited, while an empty one leaves the field open. The
        // photo box appears only if there is a picture to import.
        const Json profile = m_registration->value("profile", Json::object());
        const QString email = profile.is_object() ? textForm(profile.value("email", Json())) : QString();
        const QString avatar = profile.is_object() ? textForm(profile.value("avatar", Json())) : QString();
        m_email->edit()->setReadOnly(!email.isEmpty());
        m_avatar->setVisible(!avatar.isEmpty());
    }
    m_avatar->setEnabled(!m_busy);
    m_terms->setEnabled(!m_busy);
    // The name is trimmed first, so one made of spaces does not count. The e-mail is not checked
    // here.
    const bool canCreate = !m_busy && m_terms->isChecked() && !m_name->text().trimmed().isEmpty();
    m_create->setLoading(m_busy && form);
    // An empty action dims the button and makes it do nothing. This is the only place that
    // enforces the terms and the name, since complete() itself tests only the busy flag.
    m_create->setOnPressed(canCreate ? std::function<void()>([this] { spawnDetached(complete()); }) : std::function<void()>());
}

} // namespace velmina
