/*
 * Runs the editor's network traffic as coroutines on one shared form: `start` fills it from a
 * stored draft, `markChanged` counts edits and arms the autosave, and `saveDraft` and `publish`
 * send it. The flags for restoring, busy and draft saving keep these from overlapping, and
 * `draftSaveEnded` wakes whoever waits for a running save. The session can be destroyed while a
 * request is pending, so the coroutines hold a `QPointer` to it and test that after an await
 * before touching members again.
 */
#include "ui/posts/post_editor_session.h"

#include "l10n/tr.h"
#include "services/posts/post_record.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <chrono>

#include <qcoro/qcorosignal.h>

namespace velmina {

namespace {

constexpr auto kAutosaveDelay = std::chrono::seconds(3);

PostsPath editorDraftsPath() { return PostsPath{{QStringLiteral("drafts")}, {}}; }
PostsPath editorPublishPath() { return PostsPath{{}, {}}; }
PostsPath editorPostPath(const QString &id) { return PostsPath{{id}, {}}; }

Json editorBodyWith(Json body, const char *key, Json value)
{
    body[key] = std::move(value);
    return body;
}

} // namespace

// `m_restoring` is computed from `m_post`, which is declared earlier and so already initialized.
// For a new post it stays true until `start` finishes; until then `markChanged`, `saveDraft` and
// `publish` return without doing anything.
PostEditorSession::PostEditorSession(PostsApi api, Clock &clock, Deps deps, std::optional<Json> post, QString kind,
                                     std::optional<QString> draftKey, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_clock(clock)
    , m_deps(std::move(deps))
    , m_post(std::move(post))
    , m_draftKey(postDraftKey(draftKey, kind))
    , m_clientId(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_restoring(!m_post)
    , m_autosave(clock, kAutosaveDelay, [this] { spawnDetachedSave(); })
{
    m_form.kind = kind;
    if (m_post)
        m_form = postEditorFormOf(*m_post);
}

void PostEditorSession::spawnDetachedSave()
{
    // Silent: the autosave shows nothing when it worked.
    spawnDetached(saveDraft(true));
}

QCoro::Task<> PostEditorSession::start()
{
    if (m_post)
        co_return;
    QPointer<PostEditorSession> self(this);
    // A local copy, so that later requests do not read a member of a session that may be gone.
    const PostsApi api = m_api;
    std::optional<QString> failure;
    try {
        const Json answer = co_await api.request("GET", editorDraftsPath());
        if (!self)
            co_return;
        const Json *items = field(answer, "items");
        for (const Json &draft : items ? postsMapList(*items) : std::vector<Json>{}) {
            // The account may hold several drafts; the first with this session's key wins, and its
            // revision is kept for the next save or delete. Without a match the form stays as
            // constructed and the revision stays 0.
            if (readText(draft, {"key"}) != self->m_draftKey)
                continue;
            self->m_form = postEditorFormOf(draft);
            self->m_draftRevision = readInt(draft, {"revision"}).value_or(0);
            break;
        }
        // Shares the `try` with the drafts request: if that fails, categories are not requested,
        // while a failure here leaves the restored draft in the form.
        if (self->m_categories.empty()) {
            std::vector<Json> categories = co_await api.categories();
            if (!self)
                co_return;
            self->m_categories = std::move(categories);
        }
    } catch (...) {
        failure = postsErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure)
        self->m_message = failure;
    // Cleared after a failure too, so the person can still write, and before the signal, so
    // listeners already see the session as ready.
    self->m_restoring = false;
    Q_EMIT self->stateChanged();
}

void PostEditorSession::markChanged()
{
    if (m_restoring)
        return;
    // The generation tells a running save whether the form moved on after its body was built.
    ++m_editGeneration;
    m_changed = true;
    m_autosave.cancel();
    if (!m_post)
        m_autosave.restart();
    Q_EMIT stateChanged();
}

void PostEditorSession::markPollChanged()
{
    m_form.pollEdited = true;
    markChanged();
}

void PostEditorSession::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT stateChanged();
}

void PostEditorSession::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    Q_EMIT stateChanged();
}

Json PostEditorSession::body() const { return postEditorBody(m_form, m_clock.nowMicros()); }

QCoro::Task<> PostEditorSession::waitForDraftSave()
{
    QPointer<PostEditorSession> self(this);
    // Tested again after each wake-up, because another waiter may have resumed first and started
    // its own save.
    while (self && self->m_draftSaving)
        co_await qCoro(self.data(), &PostEditorSession::draftSaveEnded);
}

QCoro::Task<> PostEditorSession::saveDraft(bool silent)
{
    QPointer<PostEditorSession> self(this);
    co_await waitForDraftSave();
    // These conditions are checked after the wait, since a publication may have begun or the
    // previous save may have covered the same edits meanwhile.
    if (!self || m_busy || m_restoring || m_post || !m_changed || m_savedGeneration == m_editGeneration)
        co_return;
    // Taken with no suspension before the body is built, so the number matches exactly what is
    // sent.
    const int generation = m_editGeneration;
    m_draftSaving = true;
    const PostsApi api = m_api;
    std::optional<QString> failure;
    std::optional<Json> saved;
    try {
        auto sending = api.request("PUT", postDraftPath(m_draftKey), editorBodyWith(body(), "expectedRevision", m_draftRevision));
        saved = co_await std::move(sending);
    } catch (...) {
        failure = postsErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (saved) {
        self->m_draftRevision = readInt(postsMap(saved->value("draft", Json())), {"revision"}).value_or(0);
        self->m_savedGeneration = generation;
        // If the save began at generation 4 and an edit made it 5, `m_savedGeneration` becomes 4
        // and `m_changed` stays true, so the newer text still counts as unsaved.
        if (generation == self->m_editGeneration)
            self->m_changed = false;
        if (!silent)
            Q_EMIT self->snack(l10n::tr(QStringLiteral("Черновик сохранён в аккаунте")));
    } else {
        self->m_message = l10n::trFormat(QStringLiteral("Не удалось сохранить черновик: {0}"), {*failure});
    }
    // Must be reset before `draftSaveEnded`, or the woken waiters would find it still set and go
    // back to waiting.
    self->m_draftSaving = false;
    if (!self->m_busy && generation != self->m_editGeneration)
        self->m_autosave.restart();
    Q_EMIT self->stateChanged();
    Q_EMIT self->draftSaveEnded();
}

QCoro::Task<std::optional<Json>> PostEditorSession::publish()
{
    if (m_busy || m_restoring)
        co_return std::nullopt;
    QPointer<PostEditorSession> self(this);
    m_autosave.cancel();
    // Set before the first await, so a second call returns at once and a draft save that was
    // queued gives up when it wakes.
    m_busy = true;
    m_message.reset();
    Q_EMIT stateChanged();
    const PostsApi api = m_api;
    std::optional<QString> failure;
    try {
        bool allowed = true;
        // A post visible to "self" skips the consent check. When consent is refused, nothing is
        // sent and the code falls through to the end, with `m_changed` untouched.
        if (m_form.visibility != QLatin1String("self"))
            allowed = co_await m_deps.ensureConsent(QStringLiteral("posts"));
        if (!self)
            co_return std::nullopt;
        if (allowed) {
            // A running save may still raise the draft revision, and the DELETE below has to carry
            // the latest one.
            co_await self->waitForDraftSave();
            if (!self)
                co_return std::nullopt;
            Json answer;
            if (self->m_post) {
                const Json *revision = field(*self->m_post, "revision");
                auto sending = api.request("PATCH", editorPostPath(postId(*self->m_post)),
                                           editorBodyWith(self->body(), "expectedRevision", revision ? *revision : Json()));
                answer = co_await std::move(sending);
            } else {
                auto sending = api.request("POST", editorPublishPath(),
                                           editorBodyWith(self->body(), "clientId", toStd(self->m_clientId)));
                answer = co_await std::move(sending);
            }
            if (!self)
                co_return std::nullopt;
            self->m_changed = false;
            // Revision 0 means no stored draft is known, so there is nothing to delete.
            if (!self->m_post && self->m_draftRevision > 0) {
                // Has its own `try` so that a failed delete does not reach the outer handler and
                // report a published post as failed.
                try {
                    auto removing = api.request("DELETE", postDraftPath(self->m_draftKey),
                                                Json{{"expectedRevision", self->m_draftRevision}});
                    (void)co_await std::move(removing);
                } catch (...) {
                    // The draft stays in the account; the post is out.
                }
            }
            if (self)
                self->m_busy = false;
            co_return postsMap(answer.value("post", Json()));
        }
    } catch (...) {
        failure = postsErrorText(std::current_exception());
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        self->m_message = failure;
        // The server's own refusal, matched, not shown.
        if (self->m_form.internet && failure->toLower().contains(QStringLiteral("интернет"))) {
            // Released before asking, because the nested `publish` below returns immediately while
            // busy is set.
            self->m_busy = false;
            Q_EMIT self->stateChanged();
            const std::optional<InternetChoice> choice = co_await self->m_deps.askInternet();
            if (!self || !choice)
                co_return std::nullopt;
            // With `local` the internet flag is off, so the retry cannot enter this branch again;
            // with `consent` it stays on, and another such refusal asks once more.
            if (*choice == InternetChoice::local)
                self->m_form.internet = false;
            self->m_message.reset();
            co_return co_await self->publish();
        }
        Q_EMIT self->snack(*failure);
    }
    self->m_busy = false;
    Q_EMIT self->stateChanged();
    co_return std::nullopt;
}

} // namespace velmina
