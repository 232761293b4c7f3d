/*
 * Loads the posts settings record, keeps the edited copy in memory and sends it back with PATCH.
 * Loads, edits and saves change m_settings, m_error and m_saving and then call apply(), which
 * draws the frame from them; a save that succeeds closes the page instead. attach() has to run
 * first, since apply() uses the frame and the error label without a check. The load and save
 * coroutines hold a QPointer and test it after their wait, because the page may be gone by then.
 */
#include "ui/posts/posts_settings_record.h"

#include "l10n/tr.h"
#include "services/posts/posts_values.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_request.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <memory>

namespace velmina {

namespace {

// Coroutines take their paths from a plain function: g++ 12 refuses a
// braced list naming a frame variable inside one.
PostsPath settingsRecordPath() { return PostsPath{{QStringLiteral("settings")}, {}}; }

// The parameters are taken by value, so the coroutine frame owns them across the wait. Each part
// writes its own slot of the shared vector; a throw goes on to whoever awaits the task.
QCoro::Task<> fetchRecordPart(PostsApi api, PostsPath path, std::shared_ptr<std::vector<Json>> answers, size_t index)
{
    (*answers)[index] = co_await api.request("GET", std::move(path));
}

} // namespace

PostsSettingsRecord::PostsSettingsRecord(NavigatorPage *page, const PostsApi &api, Hooks hooks)
    : QObject(page)
    , m_page(page)
    , m_api(api)
    , m_hooks(std::move(hooks))
{
}

void PostsSettingsRecord::attach(const QString &title, const QString &name, QWidget *form, QLabel *errorLabel)
{
    m_frame = buildPostsFormPage(m_page, title, name, form, [this] { load(); }, [this] { spawnDetached(save()); });
    m_errorLabel = errorLabel;
    apply();
    load();
}

VelminaSwitch *PostsSettingsRecord::addSwitch(const QString &key, const QString &title, QWidget *line)
{
    // Starts off; apply() sets the real value through the map, which holds one switch per key.
    auto *control = new VelminaSwitch(false, [this, key](bool on) { edit(key, on); }, title, line);
    m_switches[key] = control;
    return control;
}

VelminaSwitch *PostsSettingsRecord::switchFor(const QString &key) const
{
    const auto found = m_switches.find(key);
    return found == m_switches.end() ? nullptr : found->second;
}

void PostsSettingsRecord::edit(const QString &key, Json value)
{
    // While a save runs its body has already been built, so a change made now would not be sent.
    if (!m_settings || m_saving)
        return;
    (*m_settings)[key.toStdString()] = std::move(value);
    apply();
}

void PostsSettingsRecord::apply()
{
    m_frame.stack->setCurrentIndex(m_settings ? 1 : 0);
    m_frame.saveBar->setVisible(m_settings.has_value());
    m_frame.spinner->setVisible(!m_settings && !m_error);
    m_frame.retry->setVisible(!m_settings && m_error);
    m_frame.retry->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_settings && m_error);
    m_errorLabel->setText(m_error.value_or(QString()));
    for (const auto &[key, control] : m_switches) {
        const Json *value = m_settings ? field(*m_settings, key.toStdString()) : nullptr;
        // The type is checked first, as reading another type as a bool throws; the string "true"
        // shows as off.
        control->setValue(value && value->is_boolean() && value->get<bool>());
        control->setEnabled(!m_saving);
    }
    VelminaFilledButton *save = m_frame.save;
    save->setEnabled(!m_saving);
    save->setText(m_saving ? l10n::tr(QStringLiteral("Сохраняем…")) : l10n::tr(QStringLiteral("Сохранить")));
    save->setAccessibleName(save->text());
    save->updateGeometry();
    if (m_hooks.applyRest)
        m_hooks.applyRest();
}

void PostsSettingsRecord::load()
{
    // An older answer never replaces a newer record.
    const int generation = ++m_loadGeneration;
    ++m_loadsRunning;
    // The lambda captures nothing and takes copies: its closure is gone after this statement,
    // while the coroutine frame lives on.
    spawnDetached([](QPointer<PostsSettingsRecord> self, PostsApi api, std::vector<PostsPath> alongside,
                     int generation) -> QCoro::Task<> {
        // The record first, then the page's parts.
        auto answers = std::make_shared<std::vector<Json>>(alongside.size() + 1);
        std::optional<QString> failure;
        try {
            std::vector<QCoro::Task<>> parts;
            parts.push_back(fetchRecordPart(api, settingsRecordPath(), answers, 0));
            for (size_t i = 0; i < alongside.size(); ++i)
                parts.push_back(fetchRecordPart(api, alongside[i], answers, i + 1));
            co_await whenAll(std::move(parts));
        } catch (...) {
            failure = postsErrorText(std::current_exception());
        }
        if (!self)
            co_return;
        // Counted down before the generation check, so an outdated load also stops counting in
        // loading().
        --self->m_loadsRunning;
        if (generation != self->m_loadGeneration)
            co_return;
        if (failure) {
            // A record loaded earlier stays, so a failed reload shows its error over the form, not
            // the retry.
            self->m_error = failure;
        } else {
            const Json *record = field(answers->front(), "settings");
            // An answer without a "settings" object gives an empty record, so the form opens with
            // its switches off.
            self->m_settings = record && record->is_object() ? *record : Json::object();
            self->m_error.reset();
            if (self->m_hooks.loaded)
                self->m_hooks.loaded(std::vector<Json>(answers->begin() + 1, answers->end()));
        }
        self->apply();
    }(this, m_api, m_hooks.alongside, generation));
}

Json PostsSettingsRecord::saveBody() const
{
    Json body = m_settings.value_or(Json::object());
    const Json *revision = field(body, "revision");
    body["expectedRevision"] = revision ? *revision : Json();
    // Runs last, so the page's values replace loaded ones under the same keys.
    if (m_hooks.completeBody)
        m_hooks.completeBody(body);
    return body;
}

QCoro::Task<> PostsSettingsRecord::save()
{
    if (m_saving || !m_settings)
        co_return;
    m_saving = true;
    apply();
    QPointer<PostsSettingsRecord> self(this);
    // A copy in the coroutine frame outlives this object during the request.
    const PostsApi api = m_api;
    const PostsOutcome outcome = co_await requestOrFailure(api, "PATCH", settingsRecordPath(), saveBody());
    if (!self)
        co_return;
    self->m_saving = false;
    if (!outcome.failure) {
        // The page owns this object, so nothing touches self after the pop.
        Navigator::popPageOf(self->m_page);
        co_return;
    }
    self->m_error = outcome.failure;
    self->apply();
}

} // namespace velmina
