/*
 * Shows an account's phone settings from one server answer, kept in m_account, which rebuild()
 * turns into a new column of widgets. A row elsewhere asks for the phone capabilities first and,
 * once they are enabled, opens the page with a copy of them. The controls that change something
 * run a step coroutine through guarded(), which holds m_busy, waits for the step, then either
 * reloads or stores the error with the place to show it. A step simply returns when the person
 * cancels and throws when something fails. The page can be deleted or the account switched during
 * any wait, so coroutines hold a QPointer and check it again before touching the page.
 */
#include "ui/security/phone_account_screen.h"

#include "api/phone_identity_api.h"
#include "l10n/tr.h"
#include "models/user.h"
#include "services/contact_book_sync.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/phone_auth_screen.h"
#include "ui/auth/phone_document_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/contacts/contact_book_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/security/account_management_proof.h"
#include "ui/security/phone_privacy_dialogs.h"
#include "ui/settings/account_rows.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/account_settings_row.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QHash>
#include <QtCore/QUuid>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Follows the keys one level at a time and accepts only a real JSON true at the end. With
// {"distribution": {"active": true}} the path {"distribution", "active"} gives true; a missing
// key, a non-object on the way, the string "true" or the number 1 all give false, so unexpected
// server data reads as "off".
bool phoneFlag(const Json &map, std::initializer_list<const char *> path)
{
    const Json *at = &map;
    for (const char *key : path) {
        if (!at->is_object())
            return false;
        const auto found = at->find(key);
        if (found == at->end())
            return false;
        // Points into the caller's JSON rather than copying each level, so map must stay alive and
        // unchanged during the walk.
        at = &*found;
    }
    return at->is_boolean() && at->get<bool>();
}

// Gives ids and numbers one text form, whichever JSON type the server used: "42" and 42 both
// become 42. Strings are handled apart because dump() would keep their quotes, and null becomes an
// empty string rather than the word null.
QString phoneText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

QLabel *phoneAccountLabel(const QString &text, double size, int weight, bool muted)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    // The colours are looked up inside the style function, from the widget it is handed, instead
    // of being fixed when the label is made.
    applyTextStyle(label, [size, weight, muted](const QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        return themeOf(w).textTheme.bodyMedium.withSize(size).withWeight(weight).withColor(muted ? colors.mutedText()
                                                                                                  : colors.textMain);
    });
    return label;
}

QToolButton *phoneAccountLink(const QString &text, const QString &name, bool enabled, std::function<void()> onTap)
{
    QToolButton *link = makeTextLink(text, 15, 600);
    link->setObjectName(name);
    link->setEnabled(enabled);
    // The link is also the connection's context object, so the connection ends with it. The
    // callback is called without a check and must not be empty; what it captures is for the caller
    // to guard, which the callers here do with a QPointer.
    QObject::connect(link, &QToolButton::clicked, link, [onTap] { onTap(); });
    return link;
}

// The document page over the consent dialog, as a sheet: its back arrow
// closes the sheet.
void showConsentDocument(QWidget *over, const Json &document, SignInSession &session)
{
    auto *page = new PhoneDocumentScreen(document, session);
    // The sheet takes its content's height; the text needs room before it
    // has loaded.
    page->setMinimumHeight(520);
    // The page goes into a plain holder widget with no margins, and the holder is what the sheet
    // shows.
    auto *holder = new QWidget;
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(page);
    // The back arrow is found by its translated accessible name, so this text must stay the same
    // as the one the document page gives its button. Only buttons that exist once the page is
    // constructed are found.
    for (QToolButton *button : page->findChildren<QToolButton *>())
        if (button->accessibleName() == l10n::tr(QStringLiteral("Назад")))
            QObject::connect(button, &QToolButton::clicked, page, [page] { closeEnclosingLayer(page); });
    spawnDetached(withoutResult(showAdaptiveModalSheet(over, holder)));
}

} // namespace

// ---- the hub's row

PhoneAccountEntry::PhoneAccountEntry(AppState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("phone-account-entry"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // No room at all until the server offers phone features.
    hide();
    // Without a state there is nobody to ask, so the answer is filled in as disabled and the row
    // stays hidden.
    if (!m_state) {
        m_capabilities = Json{{"enabled", false}};
        return;
    }
    spawnDetached(load(this));
}

// Runs once per entry, from the constructor, so capabilities that change later are not picked up
// by an existing row.
QCoro::Task<> PhoneAccountEntry::load(QPointer<PhoneAccountEntry> self)
{
    // The coroutine owns the API object, not the entry, so it outlives the request even if the
    // entry is deleted while waiting.
    std::unique_ptr<PhoneIdentityApi> api = self->m_state->makePhoneIdentityApi();
    Json capabilities;
    try {
        auto asking = api->capabilities();
        capabilities = co_await std::move(asking);
    } catch (const StaleAnswer &) {
        // A stale answer is passed on instead of being read as "disabled": m_capabilities stays
        // empty, which also makes open() do nothing. Other failures below do count as disabled.
        throw;
    } catch (...) {
        capabilities = Json{{"enabled", false}};
    }
    // The entry may have been deleted during the wait; from here on it is used without another
    // wait, so one check is enough.
    if (!self)
        co_return;
    self->m_capabilities = capabilities;
    if (!phoneFlag(capabilities, {"enabled"}))
        co_return;
    // The cast relies on the constructor having installed a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(self->layout());
    column->addWidget(new AccountRowDivider);
    QPointer<PhoneAccountEntry> entry(self);
    self->m_row = new AccountSettingsRow({.title = l10n::tr(QStringLiteral("Телефон и контакты")),
                                          .description = l10n::tr(QStringLiteral("Вход, видимость номера и телефонная книга")),
                                          .icon = iconly(0xE91B),
                                          .onTap = [entry] {
                                              if (entry)
                                                  entry->open();
                                          }});
    self->m_row->setObjectName(QStringLiteral("account-row-phone"));
    column->addWidget(self->m_row);
    // Undoes the hide() in the constructor, now that the row and its divider are in place.
    self->show();
}

void PhoneAccountEntry::open()
{
    // The capabilities are dereferenced below, so they must have arrived. The page gets the state
    // by reference, which is why a null m_state stops here too.
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_state || !m_capabilities)
        return;
    spawnDetached(withoutResult(navigator->push(new PhoneAccountScreen(*m_state, *m_capabilities), QStringLiteral("PhoneAccountScreen"))));
}

// ---- the page

PhoneAccountScreen::PhoneAccountScreen(AppState &state, Json capabilities, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_capabilities(std::move(capabilities))
    , m_api(state.makePhoneIdentityApi())
    , m_actor(state.currentUserId())
{
    setObjectName(QStringLiteral("PhoneAccountScreen"));
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Номер телефона и контакты")), QStringLiteral("phone-account-back"));
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Puts the scroll place back as the new content grows. With a target of 600 and a range that
    // goes to 300 and then 900, the bar is set to 300 and the target kept, then set to 600 and the
    // target dropped. Clearing it at once would leave the person at 300.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (!m_scrollTarget)
            return;
        bar->setValue(std::min(*m_scrollTarget, maximum));
        if (maximum >= *m_scrollTarget)
            m_scrollTarget.reset();
    });
    // A place the page never grows back to is given up when the person
    // scrolls.
    connect(bar, &QScrollBar::sliderPressed, this, [this] { m_scrollTarget.reset(); });
    // Draws the spinner straight away, since there is neither an account nor an error yet; the
    // load then replaces it.
    rebuild();
    reload();
}

PhoneAccountScreen::~PhoneAccountScreen() = default;

QWidget *PhoneAccountScreen::body() const { return m_scroll ? m_scroll->widget() : nullptr; }

// True only while the page exists and its account is still the one signed in. The empty check
// matters when nobody was signed in at construction: two empty ids would compare equal, and the
// page would go on loading and sending.
bool PhoneAccountScreen::isCurrent(const QPointer<PhoneAccountScreen> &self)
{
    return self && !self->m_actor.isEmpty() && self->m_state.currentUserId() == self->m_actor;
}

bool PhoneAccountScreen::hasNumber() const
{
    if (!m_account)
        return false;
    // A missing key, a null and an empty string all count as "no number", so the page then offers
    // linking instead of changing.
    const auto found = m_account->find("number");
    return found != m_account->end() && !found->is_null() && !phoneText(*found).isEmpty();
}

bool PhoneAccountScreen::distributionActive() const
{
    return m_account && phoneFlag(*m_account, {"distribution", "active"});
}

// Brings whatever the server sent into one fixed shape, so callers can index "mode", "always" and
// "never" without checking. For {"mode": "contacts", "always": [7, null, "a"]} the result has
// always ["7", "a"] and never []. Other keys in the rule are kept and so go back to the server
// with the next save.
Json PhoneAccountScreen::ruleOf(const std::optional<Json> &account, const QString &kind)
{
    Json rule = Json::object();
    if (account && account->is_object()) {
        const auto privacy = account->find("privacy");
        if (privacy != account->end() && privacy->is_object()) {
            const auto found = privacy->find(kind.toStdString());
            if (found != privacy->end() && found->is_object())
                rule = *found;
        }
    }
    // The fallback is the most closed mode. A string that is none of the known modes passes
    // through unchanged, and the section then ticks no choice.
    if (!rule.contains("mode") || !rule["mode"].is_string())
        rule["mode"] = "nobody";
    for (const char *list : {"always", "never"}) {
        // Ids are turned into strings here so that they compare equal to the string ids of
        // contacts, and nulls are dropped so that they are not counted as exceptions.
        Json ids = Json::array();
        if (rule.contains(list) && rule[list].is_array())
            for (const Json &id : rule[list])
                if (!id.is_null())
                    ids.push_back(phoneText(id).toStdString());
        rule[list] = ids;
    }
    return rule;
}

std::optional<Json> PhoneAccountScreen::consentDocumentOf(const Json &capabilities)
{
    if (!capabilities.is_object() || !capabilities.contains("documents") || !capabilities["documents"].is_array())
        return std::nullopt;
    // An entry without an id, or with one that is not a string, compares unequal and is skipped.
    for (const Json &document : capabilities["documents"])
        if (document.is_object() && document.value("id", Json()) == "phone-distribution")
            return document;
    return std::nullopt;
}

Json PhoneAccountScreen::grantReceipt(const Json &document, const Json &scope)
{
    // The id and version are copied from the document that was offered, so the receipt names
    // exactly what the person agreed to; a field the document lacks is sent as null.
    return Json{{"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                {"documentId", document.value("id", Json())},
                {"version", document.value("version", Json())},
                {"affirmative", true},
                {"action", "grant"},
                {"scope", scope}};
}

Json PhoneAccountScreen::withdrawalReceipt(const Json &document)
{
    // "affirmative" is true here as well: it marks the withdrawal itself as confirmed, while
    // "action" tells it from a grant. There is no scope to send.
    return Json{{"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                {"documentId", "phone-distribution"},
                {"version", document.value("version", Json())},
                {"affirmative", true},
                {"action", "withdraw"}};
}

// ---- loading and the busy guard

void PhoneAccountScreen::reload() { spawnDetached(runLoad(this)); }

// Fetches the account and redraws. A failed request ends up in m_error and is not thrown on, so
// guarded() can wait for this and still clear its busy state.
QCoro::Task<> PhoneAccountScreen::runLoad(QPointer<PhoneAccountScreen> self)
{
    if (!isCurrent(self))
        co_return;
    // Each load takes the next number. If load 1 answers after load 2 has started, 1 no longer
    // equals m_loads and its answer is dropped, so older data cannot overwrite newer; m_loading is
    // left for load 2 to clear.
    const int load = ++self->m_loads;
    self->m_loading = true;
    // Only the first load, or a retry after it failed, needs a redraw to show the spinner. Later
    // loads leave the present content on screen.
    if (!self->m_account)
        self->rebuild();
    std::optional<Json> answer;
    std::exception_ptr failure;
    try {
        auto reading = self->m_api->request(QStringLiteral("/account/phone"), {.method = "GET"});
        answer = co_await std::move(reading);
    } catch (...) {
        // The failure is kept rather than handled here, because the page must pass the check below
        // before its error fields are touched.
        failure = std::current_exception();
    }
    // Only the newest load of the same account lands.
    if (!isCurrent(self) || load != self->m_loads)
        co_return;
    self->m_loading = false;
    if (answer) {
        self->m_account = std::move(answer);
        self->m_error.reset();
    } else {
        // m_account is left alone, so after a failed reload the earlier data stays visible with
        // the error at the end; with no earlier data the retry link appears instead.
        self->m_error = PhoneIdentityApi::errorText(failure);
        self->m_errorPlace.clear();
    }
    self->rebuild();
}

// Runs one action from start to finish. The action is taken by value, so its captures stay alive
// in this coroutine for as long as the step runs.
QCoro::Task<> PhoneAccountScreen::guarded(QPointer<PhoneAccountScreen> self, Action action, QString place)
{
    // A second action during the first is dropped, not queued. This is the real lock; the disabled
    // controls only show it.
    if (!isCurrent(self) || self->m_busy)
        co_return;
    self->m_busy = true;
    self->m_error.reset();
    // Redraws with the controls disabled, the progress bar shown and the old error gone before the
    // step begins.
    self->rebuild();
    std::exception_ptr failure;
    try {
        auto running = action(self);
        co_await std::move(running);
    } catch (...) {
        // Messages thrown by the steps for the person to read and request failures arrive here
        // alike, and errorText() turns both into the line shown.
        failure = std::current_exception();
    }
    if (!isCurrent(self))
        co_return;
    if (failure) {
        self->m_error = PhoneIdentityApi::errorText(failure);
        self->m_errorPlace = place;
    } else {
        // Every action ends with fresh data (a cancelled one too: the
        // switches go back to what the server holds).
        auto loading = runLoad(self);
        // The page stays busy during the reload, so no control can act on the old data. runLoad()
        // redraws while m_busy is still set, which is why another rebuild follows once it is
        // cleared.
        co_await std::move(loading);
        if (!isCurrent(self))
            co_return;
    }
    self->m_busy = false;
    self->rebuild();
}

// ---- the number and SMS recovery

void PhoneAccountScreen::change() { spawnDetached(guarded(this, &PhoneAccountScreen::changeStep, QStringLiteral("number"))); }

// Gets the management token first and then opens the number entry page. Cancelling the proof or
// finding no navigator ends the step quietly, and guarded() reloads.
QCoro::Task<> PhoneAccountScreen::changeStep(QPointer<PhoneAccountScreen> self)
{
    AppState &state = self->m_state;
    auto proving = requireManagementToken(self.data(), state);
    const std::optional<QString> token = co_await std::move(proving);
    if (!isCurrent(self) || !token)
        co_return;
    Navigator *navigator = Navigator::of(self);
    if (!navigator)
        co_return;
    // The page takes the session by reference, while this coroutine may end before the page does.
    // The empty handler on destroyed() holds a shared pointer, so the session lives until the
    // page's own destructor has run.
    auto session = std::make_shared<AppStateSignInSession>(state);
    auto *page = new PhoneAuthScreen(*session, {.capabilities = self->m_capabilities,
                                                .purpose = self->hasNumber() ? QStringLiteral("change") : QStringLiteral("link"),
                                                .managementToken = *token});
    QObject::connect(page, &QObject::destroyed, [session] {});
    // Waiting here holds back guarded()'s reload until the navigator's task for the pushed page
    // ends, so the reload can pick up a number changed there.
    auto pushing = navigator->push(page, QStringLiteral("PhoneAuthScreen"));
    (void)co_await std::move(pushing);
}

void PhoneAccountScreen::setSmsRecovery(bool enabled)
{
    // The lambda is not a coroutine itself: it passes enabled by value into smsStep(), whose own
    // frame keeps it across the waits.
    spawnDetached(guarded(this, [enabled](QPointer<PhoneAccountScreen> self) { return smsStep(self, enabled); },
                          QStringLiteral("number")));
}

// Sends the wished state with the token. The switch is not updated here; it gets its value from
// the reload that follows, so a cancelled proof puts it back.
QCoro::Task<> PhoneAccountScreen::smsStep(QPointer<PhoneAccountScreen> self, bool enabled)
{
    auto proving = requireManagementToken(self.data(), self->m_state);
    const std::optional<QString> token = co_await std::move(proving);
    if (!token || !isCurrent(self))
        co_return;
    auto sending = self->m_api->request(QStringLiteral("/account/phone/recovery"),
                                        {.body = Json{{"enabled", enabled}, {"managementToken", token->toStdString()}},
                                         .method = "PUT"});
    (void)co_await std::move(sending);
}

void PhoneAccountScreen::unlink() { spawnDetached(guarded(this, &PhoneAccountScreen::unlinkStep, QStringLiteral("links"))); }

QCoro::Task<> PhoneAccountScreen::unlinkStep(QPointer<PhoneAccountScreen> self)
{
    // Asked before the dialog, so the person is not led through a confirmation and a proof that
    // cannot succeed. A missing flag counts as a refusal too.
    if (!self->m_account || !phoneFlag(*self->m_account, {"canRemove"}))
        throw PhoneIdentityMessage(l10n::tr(QStringLiteral("Сначала привяжите и подтвердите email и настройте пароль.")));
    auto asking = confirmWithVelminaDialog(self, {.title = l10n::tr(QStringLiteral("Отвязать номер?")),
                                                  .message = l10n::tr(QStringLiteral("Вход по этому номеру прекратится.")),
                                                  .cancel = l10n::tr(QStringLiteral("Отмена")),
                                                  .proceed = l10n::tr(QStringLiteral("Отвязать")),
                                                  .destructive = true});
    // The confirmation comes before the proof, so someone who backs out is not asked to prove
    // anything. The page is checked after both waits.
    const bool yes = co_await std::move(asking);
    if (!yes || !isCurrent(self))
        co_return;
    auto proving = requireManagementToken(self.data(), self->m_state);
    const std::optional<QString> token = co_await std::move(proving);
    if (!token || !isCurrent(self))
        co_return;
    auto sending = self->m_api->request(QStringLiteral("/account/phone"),
                                        {.body = Json{{"managementToken", token->toStdString()}}, .method = "DELETE"});
    (void)co_await std::move(sending);
}

// ---- who sees and finds the number

void PhoneAccountScreen::setMode(const QString &kind, const QString &mode)
{
    // The kind doubles as the error place, so a failure appears under the section that was tapped.
    spawnDetached(guarded(this, [kind, mode](QPointer<PhoneAccountScreen> self) { return modeStep(self, kind, mode); }, kind));
}

// Changes the mode and keeps both exception lists, by starting from the current rule. Only
// visibility for everyone asks for consent: "everyone" for search is saved directly, and so is
// visibility when the distribution is already active.
QCoro::Task<> PhoneAccountScreen::modeStep(QPointer<PhoneAccountScreen> self, QString kind, QString mode)
{
    // Showing the number to everyone needs the separate consent first.
    if (kind == QStringLiteral("visibility") && mode == QStringLiteral("everyone") && !self->distributionActive()) {
        auto asking = requestDisplayConsent(self);
        // A refusal returns false and leaves the mode as it was; an error thrown inside goes past
        // this step to guarded(), so nothing is saved then either.
        const bool granted = co_await std::move(asking);
        if (!granted)
            co_return;
    }
    if (!isCurrent(self))
        co_return;
    Json rule = ruleOf(self->m_account, kind);
    rule["mode"] = mode.toStdString();
    auto saving = savePrivacy(self, kind, rule);
    co_await std::move(saving);
}

// Sends both rules although one changed: for kind "search" the body holds the new search rule and
// the visibility rule from m_account. The page is used without a check, so callers must have
// checked it since their last wait.
QCoro::Task<> PhoneAccountScreen::savePrivacy(QPointer<PhoneAccountScreen> self, QString kind, Json rule)
{
    const QString other = kind == QStringLiteral("visibility") ? QStringLiteral("search") : QStringLiteral("visibility");
    Json body = Json::object();
    body[kind.toStdString()] = std::move(rule);
    body[other.toStdString()] = ruleOf(self->m_account, other);
    auto sending = self->m_api->request(QStringLiteral("/account/phone/privacy"), {.body = std::move(body), .method = "PUT"});
    (void)co_await std::move(sending);
}

void PhoneAccountScreen::editExceptions(const QString &kind, const QString &list)
{
    spawnDetached(guarded(this, [kind, list](QPointer<PhoneAccountScreen> self) { return exceptionsStep(self, kind, list); },
                          kind));
}

// Builds the list of people to offer, lets the person pick, and saves the picked ids as the whole
// new list.
QCoro::Task<> PhoneAccountScreen::exceptionsStep(QPointer<PhoneAccountScreen> self, QString kind, QString list)
{
    // The people to choose from: the contacts, then the phone book's users
    // not among them, then whoever the list names that neither knows.
    std::vector<PhoneExceptionCandidate> shown;
    QHash<QString, int> known;
    // The first entry for an id wins, so the order of the loops below decides what is shown:
    // someone who is both a contact and in the phone book appears once, with the contact's user
    // object. Empty ids are skipped.
    const auto add = [&](const QString &id, UserPtr user) {
        if (id.isEmpty() || known.contains(id))
            return;
        known.insert(id, static_cast<int>(shown.size()));
        shown.push_back({id, std::move(user)});
    };
    for (const UserPtr &user : self->m_state.chats().contactBookUsers())
        if (user)
            add(user->id, user);
    for (const Json &entry : self->m_state.contactBook().entries()) {
        if (!entry.is_object() || !entry.contains("userId") || entry["userId"].is_null())
            continue;
        // A phone book entry without a usable name gets a general label, so the person can still
        // be picked.
        const QString name = entry.contains("name") && !entry["name"].is_null() ? phoneText(entry["name"]) : QString();
        const QString id = phoneText(entry["userId"]);
        add(id, User::make({.id = id, .username = name.isEmpty() ? l10n::tr(QStringLiteral("Контакт")) : name}));
    }
    QStringList selected;
    const Json rule = ruleOf(self->m_account, kind);
    // The rule is const, so indexing must hit an existing key. ruleOf() guarantees that for
    // "always" and "never", and list must be one of these two.
    for (const Json &id : rule[list.toStdString()])
        selected.append(phoneText(id));
    // Ids already in the list but unknown so far are added without a user. Otherwise they would be
    // selected with no candidate to show for them.
    for (const QString &id : selected)
        add(id, nullptr);
    auto asking = askPhoneExceptions(self, list, std::move(shown), selected);
    const std::optional<QStringList> answer = co_await std::move(asking);
    if (!answer || !isCurrent(self))
        co_return;
    // The rule is read again because m_account may have been replaced while the dialog was open.
    // Only the edited list is exchanged; the mode and the other list stay.
    Json changed = ruleOf(self->m_account, kind);
    Json ids = Json::array();
    for (const QString &id : *answer)
        ids.push_back(id.toStdString());
    changed[list.toStdString()] = ids;
    auto saving = savePrivacy(self, kind, changed);
    co_await std::move(saving);
}

// Returns true once the receipt is accepted without conditions, and false when the person cancels
// or the page is no longer current. A missing document, a failed request or stated conditions
// throw, so the caller cannot go on to save the mode.
QCoro::Task<bool> PhoneAccountScreen::requestDisplayConsent(QPointer<PhoneAccountScreen> self)
{
    const std::optional<Json> document = consentDocumentOf(self->m_capabilities);
    if (!document)
        throw PhoneIdentityMessage(l10n::tr(QStringLiteral("Отдельное согласие на публичный показ номера пока недоступно.")));
    if (!self)
        co_return false;
    auto session = std::make_shared<AppStateSignInSession>(self->m_state);
    const Json shownDocument = *document;
    QPointer<PhoneAccountScreen> page(self);
    // The callback may run at any time while the dialog is open, so it carries its own copy of the
    // document, a share of the session and a guarded pointer to the page.
    auto asking = askPhoneDisplayConsent(self, [page, shownDocument, session] {
        if (page)
            showConsentDocument(page, shownDocument, *session);
    });
    const std::optional<Json> scope = co_await std::move(asking);
    if (!scope || !isCurrent(self))
        co_return false;
    auto sending = self->m_api->request(QStringLiteral("/account/phone/legal/receipts"),
                                        {.body = grantReceipt(*document, *scope), .method = "POST"});
    (void)co_await std::move(sending);
    // Conditions go to a review first: the receipt stands, the mode waits.
    if (!scope->value("conditions", std::string()).empty())
        throw PhoneIdentityMessage(l10n::tr(QStringLiteral("Условия переданы на проверку. Публичный показ пока выключен.")));
    co_return true;
}

void PhoneAccountScreen::withdrawDisplayConsent() { spawnDetached(guarded(this, &PhoneAccountScreen::withdrawStep, QStringLiteral("links"))); }

// Needs no dialog or token, but does need the document, since the receipt must name its version.
// Without it the step throws and guarded() shows the error beside the links.
QCoro::Task<> PhoneAccountScreen::withdrawStep(QPointer<PhoneAccountScreen> self)
{
    const std::optional<Json> document = consentDocumentOf(self->m_capabilities);
    if (!document)
        throw std::runtime_error("no phone-distribution document");
    auto sending = self->m_api->request(QStringLiteral("/account/phone/legal/receipts"),
                                        {.body = withdrawalReceipt(*document), .method = "POST"});
    (void)co_await std::move(sending);
}

// ---- the view

QWidget *PhoneAccountScreen::privacySection(const QString &kind, const QString &title)
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("phone-privacy-") + kind);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(accountSectionTitle(title));
    // The normalised rule means the section can be built even when the account holds no privacy
    // data: "nobody" is ticked and both lists count 0.
    const Json rule = ruleOf(m_account, kind);
    const QString current = phoneText(rule["mode"]);
    auto *choices = new AccountGroup;
    struct Choice {
        const char *mode;
        const char *label;
    };
    for (const Choice &choice : {Choice{"everyone", "Все"}, Choice{"contacts", "Мои контакты"}, Choice{"nobody", "Никто"}}) {
        // The mode is used both as the value sent to the server and as the end of the row's object
        // name, such as phone-privacy-visibility-everyone. The labels are Cyrillic and therefore
        // need fromUtf8.
        const QString mode = QString::fromLatin1(choice.mode);
        QPointer<PhoneAccountScreen> self(this);
        auto *row = new AccountActionRow({.title = l10n::tr(QString::fromUtf8(choice.label)),
                                          .onTap =
                                              [self, kind, mode] {
                                                  // Tapping the mode that is already ticked is not
                                                  // filtered out; it saves and reloads like the
                                                  // others.
                                                  if (self && !self->m_busy)
                                                      self->setMode(kind, mode);
                                              },
                                          .enabled = !m_busy,
                                          .end = current == mode ? AccountActionRow::End::Tick : AccountActionRow::End::None});
        row->setObjectName(QStringLiteral("phone-privacy-%1-%2").arg(kind, mode));
        choices->add(row);
    }
    column->addWidget(choices);
    auto *lists = new AccountGroup;
    for (const char *list : {"always", "never"}) {
        const QString name = QString::fromLatin1(list);
        QPointer<PhoneAccountScreen> self(this);
        auto *row = new AccountActionRow(
            {.title = name == QStringLiteral("always") ? l10n::tr(QStringLiteral("Всегда разрешать"))
                                                        : l10n::tr(QStringLiteral("Никогда не разрешать")),
             .subtitle = l10n::trFormat(QStringLiteral("{0} исключений"), {static_cast<qlonglong>(rule[list].size())}),
             .onTap =
                 [self, kind, name] {
                     if (self && !self->m_busy)
                         self->editExceptions(kind, name);
                 },
             .enabled = !m_busy});
        row->setObjectName(QStringLiteral("phone-privacy-%1-%2").arg(kind, name));
        lists->add(row);
    }
    column->addWidget(lists);
    return section;
}

void PhoneAccountScreen::rebuild()
{
    // Every action rebuilds the page; the person stays where they were. The
    // new column gets its height a layout pass or two later, so the place
    // is put back once the scroll bar reaches it (a rebuild meanwhile keeps
    // the first place, not the top the empty column showed).
    if (!m_scrollTarget)
        m_scrollTarget = m_scroll->verticalScrollBar()->value();
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("phone-account-body"));
    // The callbacks below outlive this call, so they hold a guarded pointer and check it before
    // use.
    QPointer<PhoneAccountScreen> self(this);
    // The error line stands under the control whose action failed, where the
    // person is looking; one without a place of its own stands at the end.
    bool errorShown = false;
    // Called once after each group, and last with an empty place, which accepts any error not yet
    // shown. With m_errorPlace "search" the calls for "number" and "visibility" do nothing and the
    // one for "search" adds the line. An error for "links" falls to the last call when no number
    // is linked, as that group is then missing.
    const auto errorLineAt = [this, column, &errorShown](const QString &place) {
        if (!m_error || errorShown || (place != m_errorPlace && !place.isEmpty()))
            return;
        QLabel *error = phoneAccountLabel(*m_error, 14, 500, false);
        error->setObjectName(QStringLiteral("phone-account-error"));
        applyTextStyle(error, [](const QWidget *w) {
            return themeOf(w).textTheme.bodyMedium.withSize(14).withWeight(500).withColor(VelminaColors::of(w).danger());
        });
        column->addWidget(error);
        errorShown = true;
    };
    if (!m_account) {
        // The error text itself is the retry link. Tapping it starts a load, which sets m_loading
        // and redraws, so the spinner takes its place.
        if (m_error && !m_loading) {
            QToolButton *retry = phoneAccountLink(*m_error, QStringLiteral("phone-account-retry"), true, [self] {
                if (self)
                    self->reload();
            });
            column->addWidget(retry, 0, Qt::AlignHCenter);
        } else {
            auto *spinner = new VelminaSpinner;
            spinner->setObjectName(QStringLiteral("phone-account-spinner"));
            column->addWidget(spinner, 0, Qt::AlignHCenter);
        }
        column->addStretch(1);
        return;
    }
    if (m_busy) {
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("phone-account-progress"));
        // An equal minimum and maximum of 0 makes Qt show a moving busy bar instead of a
        // percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(3);
        column->addWidget(progress);
    }
    const bool linked = hasNumber();
    // The number is read only when linked, which guarantees the key is there; indexing a missing
    // key would add a null entry to the account.
    QLabel *number = phoneAccountLabel(linked ? phoneText((*m_account)["number"]) : l10n::tr(QStringLiteral("Номер не привязан")),
                                       linked ? 26 : 20, 600, false);
    number->setObjectName(QStringLiteral("phone-account-number"));
    column->addWidget(number);
    QLabel *note = phoneAccountLabel(l10n::tr(QStringLiteral("Поддерживаются мобильные номера РФ. Видимость номера и поиск по нему "
                                                             "настраиваются отдельно. Запреты и блокировки имеют приоритет.")),
                                     13, 400, true);
    note->setObjectName(QStringLiteral("phone-account-note"));
    column->addWidget(note);
    auto *numberRows = new AccountGroup;
    auto *changeRow = new AccountActionRow({.title = linked ? l10n::tr(QStringLiteral("Изменить номер")) : l10n::tr(QStringLiteral("Привязать номер")),
                                            .icon = iconly(0xE91B),
                                            .onTap =
                                                [self] {
                                                    if (self)
                                                        self->change();
                                                },
                                            .enabled = !m_busy});
    changeRow->setObjectName(QStringLiteral("phone-account-change"));
    numberRows->add(changeRow);
    if (linked) {
        auto *sms = new VelminaSwitchListTile(
            l10n::tr(QStringLiteral("Разрешить восстановление доступа по SMS")), phoneFlag(*m_account, {"recoveryEnabled"}),
            m_busy ? VelminaSwitch::OnChanged() : VelminaSwitch::OnChanged([self](bool on) {
                if (self)
                    self->setSmsRecovery(on);
            }),
            l10n::tr(QStringLiteral("По умолчанию выключено. Двухфакторная защита сохраняется. После смены номера включите "
                                    "разрешение заново.")));
        sms->setObjectName(QStringLiteral("phone-account-sms"));
        numberRows->add(sms);
    }
    column->addWidget(numberRows);
    errorLineAt(QStringLiteral("number"));
    // Privacy, withdrawal and unlinking make sense only for a linked number. The number rows above
    // and the phone book below are shown either way.
    if (linked) {
        column->addWidget(privacySection(QStringLiteral("visibility"), l10n::tr(QStringLiteral("Кто видит мой номер?"))));
        errorLineAt(QStringLiteral("visibility"));
        column->addWidget(privacySection(QStringLiteral("search"), l10n::tr(QStringLiteral("Кто может найти меня по номеру?"))));
        errorLineAt(QStringLiteral("search"));
        // Offered only while the consent is active; the reload after a withdrawal removes the link
        // once the server reports it inactive.
        if (distributionActive()) {
            column->addWidget(phoneAccountLink(l10n::tr(QStringLiteral("Отозвать согласие на публичный показ номера")),
                                               QStringLiteral("phone-account-withdraw"), !m_busy,
                                               [self] {
                                                   if (self)
                                                       self->withdrawDisplayConsent();
                                               }),
                              0, Qt::AlignLeft);
        }
        column->addWidget(phoneAccountLink(l10n::tr(QStringLiteral("Отвязать номер")), QStringLiteral("phone-account-unlink"),
                                           !m_busy,
                                           [self] {
                                               if (self)
                                                   self->unlink();
                                           }),
                          0, Qt::AlignLeft);
        errorLineAt(QStringLiteral("links"));
    }
    column->addWidget(new AccountRowDivider(0));
    auto *bookRows = new AccountGroup;
    auto *book = new AccountActionRow({.title = l10n::tr(QStringLiteral("Телефонная книга")),
                                       .subtitle = l10n::tr(QStringLiteral("Синхронизация, обновление и удаление")),
                                       .icon = iconly(0xE95B),
                                       .onTap =
                                           [self] {
                                               if (!self)
                                                   return;
                                               // The phone book is opened directly, not through
                                               // guarded(): it neither makes the page busy nor
                                               // reloads it on return.
                                               if (Navigator *navigator = Navigator::of(self))
                                                   spawnDetached(withoutResult(navigator->push(new ContactBookScreen(self->m_state),
                                                                                              QStringLiteral("ContactBookScreen"))));
                                           },
                                       .enabled = !m_busy});
    book->setObjectName(QStringLiteral("phone-account-book"));
    bookRows->add(book);
    column->addWidget(bookRows);
    // This must stay the last call, after all the named places, or it would take an error that
    // belongs beside a control further down.
    errorLineAt(QString());
    column->addStretch(1);
}

} // namespace velmina
