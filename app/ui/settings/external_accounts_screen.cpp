/*
 * Shows which external sign-in providers are linked to the account and lets the user link one,
 * unlink one or use one to confirm sign-in. The page draws itself from its loading, busy, error
 * and settings members: code that changes them calls rebuild(), which lays out the column anew.
 * Reading goes through reload() and runLoad(). Changes go through runProtected(), which first
 * obtains a management token, then runs one step with it and reloads on success. The coroutines
 * can outlast the page, so they hold it by QPointer and test it again after a co_await before
 * touching it.
 */
#include "ui/settings/external_accounts_screen.h"

#include "api/http_transport.h"
#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/settings/account_settings.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/auth/external_auth_screen.h"
#include "ui/auth/outlined_button.h"
#include "ui/auth/sign_in_session.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/storage_errors.h"

#include <QtCore/QTimer>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// One button on a provider's card. A provider can offer several, told apart by source; translated
// says whether name is a text to pass through l10n::tr or a brand name shown as it stands.
struct LinkWay {
    const char *source; // none for Yandex ID
    const char *name;
    bool translated;
};

// The key is what the server's answer is matched against: the "provider" of a link and the entries
// of "availableProviders" and "externalConfirmationProviders". It is also the tail of the card's
// object name, so changing a key affects all of these.
struct Provider {
    const char *key;
    const char *title;
    bool translated;
    std::vector<LinkWay> ways;
};

// The order here is the order of the cards, and within ways the order of the buttons. The list is
// built once and lives until the program ends, so pointers and references into it stay valid.
const std::vector<Provider> &providers()
{
    static const std::vector<Provider> all = {
        {"yandex", "Яндекс ID", true, {{nullptr, "Яндекс ID", true}}},
        {"vk", "VK ID", false, {{"vkid", "ВКонтакте", true}, {"ok_ru", "Одноклассники", true}, {"mail_ru", "Mail", false}}},
    };
    return all;
}

// Settings that are not an object, or that have no such array, give an empty list, and entries
// that are not strings are skipped: ["vk", 5, "yandex"] gives vk and yandex.
QStringList textList(const Json &settings, const char *key)
{
    QStringList list;
    if (const Json *items = settings.is_object() ? readArray(settings, {key}) : nullptr) {
        for (const Json &item : *items) {
            if (item.is_string())
                list << QString::fromStdString(item.get<std::string>());
        }
    }
    return list;
}

// Picks the text by the exception's real type: a StorageError brings its own message, a request
// error is described from its HTTP error, and anything else gets the general sentence, so a raw
// what() is not shown to the user.
QString failureText(const std::exception &error)
{
    if (const auto *state = dynamic_cast<const StorageError *>(&error))
        return state->message();
    const QString fallback = l10n::tr(QStringLiteral("Не удалось выполнить действие. Попробуйте ещё раз."));
    if (const auto *http = dynamic_cast<const HttpClientError *>(&error))
        return describeRequestError(http->error(), fallback);
    return fallback;
}

// Without the outline the border is drawn transparent, so both forms keep the same 40 high pill
// and differ in the border alone.
OutlinedPillButton *linkButton(const QString &label, bool outlined)
{
    const auto accent = [](const VelminaColors &c) { return c.accent; };
    return new OutlinedPillButton(
        label, std::nullopt,
        {.foreground = accent,
         .outline = outlined ? std::function<QColor(const VelminaColors &)>(accent)
                             : std::function<QColor(const VelminaColors &)>([](const VelminaColors &) { return QColor(Qt::transparent); }),
         .minHeight = 40,
         .fontSize = 15});
}

QCoro::Task<std::optional<QString>> noProof(QWidget *)
{
    // The account's management proof is not wired into this page yet: a
    // cancelled proof, so no change is made without one.
    co_return std::nullopt;
}

// The sign-in flow's page in its linking form, over the context's page.
QCoro::Task<std::optional<Json>> openLinkingPage(SignInSession *session, QWidget *context, QString provider,
                                                 std::optional<QString> source, QString token)
{
    // With no navigator above the context there is nowhere to push the page; the empty answer
    // counts as "not linked" in linkStep().
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    auto *page = new ExternalAuthScreen(*session, {.provider = std::move(provider),
                                                   .source = std::move(source),
                                                   .addingAccount = false,
                                                   .managementToken = std::move(token)});
    const QString route = QStringLiteral("ExternalAuthScreen");
    QCoro::Task<std::optional<QVariant>> pushing = navigator->push(page, route);
    const std::optional<QVariant> result = co_await std::move(pushing);
    // A page closed without a result, or with one that is not a map, ends here as "nothing linked"
    // rather than as an error.
    if (!result || !result->canConvert<QVariantMap>())
        co_return std::nullopt;
    Json answer = Json::object();
    // Only the flag is carried over. A map without "linked" yields an invalid QVariant, whose
    // toBool() is false.
    answer["linked"] = result->toMap().value(QStringLiteral("linked")).toBool();
    co_return answer;
}

} // namespace

// The order matters: the dependencies get their defaults before anything can use them, and the
// refresh button and the scroll area exist before rebuild(), which uses both.
ExternalAccountsScreen::ExternalAccountsScreen(Deps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("ExternalAccountsScreen"));
    if (!m_deps.proof)
        m_deps.proof = noProof;
    if (!m_deps.openLinking) {
        // The callback keeps a bare pointer to the session, which m_signIn owns, so the session
        // must not be replaced or released while the callback can still be called. It is created
        // only when the caller brought no callback of its own.
        m_signIn = std::make_unique<AppStateSignInSession>(m_deps.state);
        SignInSession *session = m_signIn.get();
        m_deps.openLinking = [session](QWidget *context, QString provider, std::optional<QString> source, QString token) {
            return openLinkingPage(session, context, std::move(provider), std::move(source), std::move(token));
        };
    }
    // Without a signed-in user there is no guard, so isCurrent() stays false and the first load
    // closes the page.
    if (m_deps.state.currentUser())
        m_guard.emplace(m_deps.state);
    auto *refresh = makeThemedIconButton(hugeIcon(0xF130), 22, l10n::tr(QStringLiteral("Обновить")), 44);
    refresh->setObjectName(QStringLiteral("external-refresh"));
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        // reload() does not look at these flags itself, so the check here keeps a click from
        // starting a second load beside a running load or change.
        if (!m_loading && !m_busy)
            reload();
    });
    m_refresh = refresh;
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Связанные способы входа")), QStringLiteral("external-back"),
                                {refresh});
    rebuild();
    // Deferred to the event loop because runLoad() may pop the page from its navigator, and inside
    // the constructor it has not been pushed yet. With this as context the call is dropped if the
    // page is destroyed first.
    QTimer::singleShot(0, this, [this] { reload(); });
}

ExternalAccountsScreen::~ExternalAccountsScreen() = default;

// True while the guard taken at opening still holds and the page is not on its way out. Answers
// that arrive when this is false are discarded, so one account's data does not appear under
// another.
bool ExternalAccountsScreen::isCurrent() const { return m_guard && m_guard->holds() && !isClosing(); }

// Counts by provider alone, whatever the source: links of vk, vk and yandex give 2 for "vk".
// Settings that are no object, or that lack "links", give 0.
int ExternalAccountsScreen::linkCount(const Json &settings, const QString &provider)
{
    int count = 0;
    if (const Json *links = settings.is_object() ? readArray(settings, {"links"}) : nullptr) {
        for (const Json &link : *links) {
            if (link.is_object() && readText(link, {"provider"}) == provider)
                ++count;
        }
    }
    return count;
}

// Returns the complete new list, not a difference, since confirmationStep() sends it as the new
// value. From [vk, yandex, vk], switching vk on gives [yandex, vk] and switching it off gives
// [yandex].
Json ExternalAccountsScreen::confirmationListWith(const Json &settings, const QString &provider, bool on)
{
    // Every occurrence goes when it is switched off, and switching on never
    // adds a second one: the server keeps a set.
    QStringList list = textList(settings, "externalConfirmationProviders");
    list.removeAll(provider);
    if (on)
        list << provider;
    Json out = Json::array();
    for (const QString &key : list)
        out.push_back(key.toStdString());
    return out;
}

// Returns at the load's first suspension; the outcome shows up later through rebuild().
void ExternalAccountsScreen::reload() { spawnDetached(runLoad(QPointer<ExternalAccountsScreen>(this))); }

// Static, with the page passed as a QPointer, so that the coroutine can notice the page's
// destruction while it waits for the server.
QCoro::Task<> ExternalAccountsScreen::runLoad(QPointer<ExternalAccountsScreen> self)
{
    if (!self)
        co_return;
    if (!self->isCurrent()) {
        // Opened for another account: the page leaves rather than show it.
        if (Navigator *navigator = Navigator::of(self); navigator && navigator->top() == self.data())
            navigator->pop();
        co_return;
    }
    self->m_loading = true;
    self->m_error.reset();
    self->rebuild();
    AppState &state = self->m_deps.state;
    std::optional<Json> answer;
    std::optional<QString> failure;
    try {
        QCoro::Task<Json> loading = state.accountSettings().loadLinkedSignInMethods();
        answer = co_await std::move(loading);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // The wait may have outlived the page or the account; in either case the answer is dropped.
    if (!self || !self->isCurrent())
        co_return;
    // A failed load leaves answer empty and so clears the earlier settings too. That takes the
    // cards away and makes rebuild() offer the retry button.
    self->m_settings = answer;
    self->m_error = failure;
    self->m_loading = false;
    self->rebuild();
}

// The common path of every change: token, step, then a fresh load. A step returns true when the
// server's state changed, false when nothing happened, and throws on failure. A call made while
// the controls are disabled is dropped, not queued.
QCoro::Task<> ExternalAccountsScreen::runProtected(QPointer<ExternalAccountsScreen> self, Step step)
{
    if (!self || !self->controlsEnabled())
        co_return;
    // Set before the first co_await, so the page already shows progress and the rebuilt buttons
    // reflect it while the proof is being asked for.
    self->m_busy = true;
    self->m_error.reset();
    self->rebuild();
    bool succeeded = false;
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<QString>> proving = self->m_deps.proof(self);
        const std::optional<QString> token = co_await std::move(proving);
        // A cancelled proof gives no token: the step is skipped and the page returns to rest with
        // neither an error nor a reload. The page is tested again because asking for the proof can
        // take any length of time.
        if (self && self->isCurrent() && token && !token->isEmpty()) {
            QCoro::Task<bool> running = step(self, *token);
            succeeded = co_await std::move(running);
        }
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    // Unlike a failed load, a failed change leaves m_settings alone, so the cards stay visible
    // under the error text.
    if (failure && self->isCurrent())
        self->m_error = failure;
    // Cleared on success, failure and cancellation alike; otherwise the page would keep showing
    // progress.
    self->m_busy = false;
    self->rebuild();
    // The cards are not adjusted locally: the new state is read back from the server. This comes
    // after m_busy is cleared, and runLoad() then raises m_loading.
    if (succeeded && self->isCurrent())
        self->reload();
}

QCoro::Task<> ExternalAccountsScreen::link(QString provider, std::optional<QString> source)
{
    // The lambda is no coroutine itself; it hands copies of its captures to linkStep(), which
    // takes them by value, so they live in that coroutine's frame and do not depend on the lambda.
    // The other steps are built the same way.
    Step step = [provider, source](QPointer<ExternalAccountsScreen> self, QString token) {
        return linkStep(self, provider, source, std::move(token));
    };
    QCoro::Task<> running = runProtected(QPointer<ExternalAccountsScreen>(this), std::move(step));
    co_await std::move(running);
}

// Uses the page only before the wait, when runProtected() has just tested it. A linking page that
// was closed, or that reports linked as false, gives false, and so no reload.
QCoro::Task<bool> ExternalAccountsScreen::linkStep(QPointer<ExternalAccountsScreen> self, QString provider,
                                                   std::optional<QString> source, QString token)
{
    QCoro::Task<std::optional<Json>> linking = self->m_deps.openLinking(self, provider, source, token);
    const std::optional<Json> result = co_await std::move(linking);
    co_return result && readFlag(*result, {"linked"});
}

QCoro::Task<bool> ExternalAccountsScreen::unlinkStep(QPointer<ExternalAccountsScreen> self, QString provider, QString token)
{
    // Taken before the wait, because self may be null afterwards. The unlinking counts as done
    // even when the page is gone, hence true in either case; only the message needs the page.
    AppState &state = self->m_deps.state;
    QCoro::Task<> unlinking = state.accountSettings().unlinkExternalAccount(provider, token);
    co_await std::move(unlinking);
    if (self)
        self->showMessage(l10n::tr(QStringLiteral("Способ входа отключён")));
    co_return true;
}

// Sends the whole list in one request together with the token. The list was worked out before the
// proof was asked for, so it reflects the settings the page had at that moment.
QCoro::Task<bool> ExternalAccountsScreen::confirmationStep(QPointer<ExternalAccountsScreen> self, Json list, QString token)
{
    AppState &state = self->m_deps.state;
    Json body = Json::object();
    body["managementToken"] = token.toStdString();
    body["externalConfirmationProviders"] = list;
    const QString path = QStringLiteral("/account-security/settings");
    QCoro::Task<HttpResult> posting = state.api().postAuthRequest(path, body);
    const HttpResult result = co_await std::move(posting);
    // No response at all, as when the connection fails, is raised as a request error, so
    // failureText() can describe it.
    if (!result.isResponse())
        throw HttpClientError(result.error());
    const int status = result.response().status;
    // An answered request is still a failure outside 200 to 299: 204 passes, while 302 and 403
    // throw with the server's "error" text, or the general sentence when that is empty.
    if (status < 200 || status > 299) {
        const QString text = readText(result.response().body, {"error"});
        throw StateError(text.isEmpty() ? l10n::tr(QStringLiteral("Не удалось выполнить действие. Попробуйте ещё раз.")) : text);
    }
    if (self)
        self->showMessage(l10n::tr(QStringLiteral("Настройки подтверждения сохранены")));
    co_return true;
}

// Asks first and only then goes for the token, so a user who declines is not asked to prove
// anything.
QCoro::Task<> ExternalAccountsScreen::confirmUnlink(QString provider)
{
    const QPointer<ExternalAccountsScreen> self(this);
    QCoro::Task<bool> asking = confirmWithVelminaDialog(
        this, {.title = l10n::tr(QStringLiteral("Отключить внешний вход?")),
               .message = l10n::tr(QStringLiteral("Открытые сессии сохранятся. Управлять ими можно в разделе «Устройства и "
                                                  "сессии».")),
               .cancel = l10n::tr(QStringLiteral("Отмена")),
               .proceed = l10n::tr(QStringLiteral("Отключить"))});
    const bool yes = co_await std::move(asking);
    // The dialog may stay open while the page closes or the account changes, so a yes counts only
    // if the page is still current.
    if (!yes || !self || !self->isCurrent())
        co_return;
    Step step = [provider](QPointer<ExternalAccountsScreen> page, QString token) {
        return unlinkStep(page, provider, std::move(token));
    };
    QCoro::Task<> running = runProtected(self, std::move(step));
    co_await std::move(running);
}

// isOn is the state the card showed when it was built, and the request is for its opposite. Only
// switching on asks for consent; switching off goes straight to the proof.
QCoro::Task<> ExternalAccountsScreen::toggleConfirmation(QString provider, bool isOn)
{
    const QPointer<ExternalAccountsScreen> self(this);
    if (!isOn) {
        QCoro::Task<bool> asking = confirmWithVelminaDialog(
            this, {.title = l10n::tr(QStringLiteral("Подтверждать вход внешним аккаунтом?")),
                   .message = l10n::tr(QStringLiteral("Почта останется резервным способом подтверждения. При входе через "
                                                      "этот же сервис выберите другой способ для второго шага.")),
                   .cancel = l10n::tr(QStringLiteral("Отмена")),
                   .proceed = l10n::tr(QStringLiteral("Включить"))});
        const bool yes = co_await std::move(asking);
        if (!yes || !self || !self->isCurrent())
            co_return;
    }
    // Read after the dialog, so the list starts from the settings held now and not from those at
    // the click. With no settings loaded it starts empty: switching vk on then gives [vk].
    const Json list = confirmationListWith(self->m_settings.value_or(Json::object()), provider, !isOn);
    Step step = [list](QPointer<ExternalAccountsScreen> page, QString token) {
        return confirmationStep(page, list, std::move(token));
    };
    QCoro::Task<> running = runProtected(self, std::move(step));
    co_await std::move(running);
}

// Called from steps that finish after a wait, so it stays silent once the page is closing or the
// account has changed.
void ExternalAccountsScreen::showMessage(const QString &text)
{
    if (!isCurrent())
        return;
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// Creates new widgets on each call, so no pointer to a button or label in the column should be
// kept across calls. Handlers must capture values and the page, never a widget of the column.
void ExternalAccountsScreen::rebuild()
{
    // The refresh button sits in the page's header, not in the rebuilt column, so its state has to
    // be updated by hand.
    m_refresh->setEnabled(controlsEnabled());
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("external-body"));
    column->parentWidget()->setMaximumWidth(620);
    column->setSpacing(12);
    column->addWidget(settingsLabel(l10n::tr(QStringLiteral("Привяжите свой аккаунт, чтобы входить через него в Velmina.")), 14,
                                    400, true, true));
    if (m_loading || m_busy) {
        auto *bar = new ThinProgressBar(0.3);
        bar->setObjectName(QStringLiteral("external-progress"));
        column->addWidget(bar);
    }
    if (m_error) {
        QLabel *error = plainLabel(*m_error);
        error->setObjectName(QStringLiteral("external-error"));
        error->setWordWrap(true);
        error->setAccessibleDescription(*m_error);
        applyTextStyle(error, [](const QWidget *w) {
            return themeOf(w).textTheme.bodyMedium.withSize(14).withColor(VelminaColors::of(w).danger());
        });
        column->addWidget(error);
        // Retry belongs to a failed load, where there are no cards. After a failed change the
        // cards are still there and their own buttons serve to try again.
        if (!m_settings) {
            auto *retry = linkButton(l10n::tr(QStringLiteral("Повторить")), false);
            retry->setObjectName(QStringLiteral("external-retry"));
            retry->setEnabled(controlsEnabled());
            connect(retry, &QAbstractButton::clicked, this, [this] { reload(); });
            column->addWidget(retry, 0, Qt::AlignLeft);
        }
    }
    // Until a load succeeds there are no cards at all, which also guarantees providerCard() the
    // settings it reads.
    if (m_settings) {
        for (const Provider &provider : providers())
            column->addWidget(providerCard(QString::fromLatin1(provider.key)));
    }
    column->addStretch(1);
}

// Needs m_settings to be set and a key from providers(): the settings and the provider found are
// both dereferenced without a further test.
QWidget *ExternalAccountsScreen::providerCard(const QString &key)
{
    const Provider *provider = nullptr;
    for (const Provider &candidate : providers())
        if (key == QLatin1String(candidate.key))
            provider = &candidate;
    const Json &settings = *m_settings;
    const int count = linkCount(settings, key);
    const bool available = textList(settings, "availableProviders").contains(key);
    const bool confirms = textList(settings, "externalConfirmationProviders").contains(key);
    const bool enabled = controlsEnabled();

    auto *inside = new QWidget;
    inside->setObjectName(QStringLiteral("external-card-") + key);
    auto *box = new QVBoxLayout(inside);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    const QString title = provider->translated ? l10n::tr(QString::fromUtf8(provider->title)) : QString::fromUtf8(provider->title);
    box->addWidget(settingsLabel(title, 17, 600, false));
    QLabel *state = settingsLabel(count > 0 ? l10n::trFormat(QStringLiteral("Подключено: {0}"), {QString::number(count)})
                                            : l10n::tr(QStringLiteral("Не подключено")),
                                  14, 400, true);
    state->setObjectName(QStringLiteral("external-count"));
    box->addWidget(state);
    if (available) {
        for (const LinkWay &way : provider->ways) {
            const QString name = way.translated ? l10n::tr(QString::fromUtf8(way.name)) : QString::fromUtf8(way.name);
            // A way without a source has a fixed label of its own; the others put their name into
            // the pattern, as in "Привязать ВКонтакте".
            const QString label = way.source ? l10n::trFormat(QStringLiteral("Привязать {0}"), {name})
                                             : l10n::tr(QStringLiteral("Привязать Яндекс ID"));
            auto *button = linkButton(label, true);
            button->setObjectName(QStringLiteral("external-link"));
            button->setProperty("source", way.source ? QString::fromLatin1(way.source) : QString());
            button->setEnabled(enabled);
            const std::optional<QString> source =
                way.source ? std::optional<QString>(QString::fromLatin1(way.source)) : std::nullopt;
            // Key and source are captured by value, since the click comes long after this function
            // has returned.
            connect(button, &QAbstractButton::clicked, this, [this, key, source] { spawnDetached(link(key, source)); });
            box->addWidget(button);
        }
    } else {
        QLabel *note = settingsLabel(l10n::tr(QStringLiteral("Привязка через этот сервис сейчас недоступна.")), 14, 400, true, true);
        note->setObjectName(QStringLiteral("external-unavailable"));
        box->addWidget(note);
    }
    // With at least one link, unlinking is offered even if the provider is currently unavailable,
    // so an existing link can still be removed. The confirmation switch needs both a link and an
    // available provider.
    if (count > 0) {
        auto *actions = new QHBoxLayout;
        actions->setSpacing(4);
        if (available) {
            auto *toggle = linkButton(confirms ? l10n::tr(QStringLiteral("Убрать подтверждение входа"))
                                               : l10n::tr(QStringLiteral("Использовать для подтверждения входа")),
                                      false);
            toggle->setObjectName(QStringLiteral("external-confirmation"));
            toggle->setEnabled(enabled);
            connect(toggle, &QAbstractButton::clicked, this,
                    [this, key, confirms] { spawnDetached(toggleConfirmation(key, confirms)); });
            actions->addWidget(toggle);
        }
        auto *unlink = linkButton(l10n::tr(QStringLiteral("Отключить")), false);
        unlink->setObjectName(QStringLiteral("external-unlink"));
        unlink->setEnabled(enabled);
        connect(unlink, &QAbstractButton::clicked, this, [this, key] { spawnDetached(confirmUnlink(key)); });
        actions->addWidget(unlink);
        actions->addStretch(1);
        box->addLayout(actions);
    }
    auto *card = new VelminaGlassCard(inside, 20, QMargins(16, 16, 16, 16));
    return card;
}

} // namespace velmina
