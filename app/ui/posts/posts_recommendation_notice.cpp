/*
 * Decides whether the line about ranking shows, and explains the ranking in a dialog. The notice
 * starts hidden and asks for the settings from its constructor; the answer, or its failure, sets
 * its visibility. Its button opens the dialog, whose confirm button posts the acknowledgement and
 * closes with true after the service took it, and that result hides the notice without another
 * settings request. The coroutines run detached, so each holds a guarded pointer to its object and
 * checks it after the wait.
 */
#include "ui/posts/posts_recommendation_notice.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "services/open_link.h"
#include "services/posts/posts_values.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_pages.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <stdexcept>

namespace velmina {

namespace {

// "recommendationsReadVersion" of a "/settings" answer: absent or null is 0;
// anything but a number is a failure, so the notice shows.
double readVersionOf(const Json &answer)
{
    // A version of 2 inside "settings" gives 2; settings that are missing or not an object give 0;
    // a version sent as the text "1" throws, which start() turns into unread.
    const Json *settings = field(answer, "settings");
    const Json *version = settings && settings->is_object() ? field(*settings, "recommendationsReadVersion") : nullptr;
    if (!version || version->is_null())
        return 0;
    if (!version->is_number())
        throw std::runtime_error("recommendationsReadVersion is not a number");
    return version->get<double>();
}

// Coroutines take their paths and bodies from plain functions: g++ 12
// refuses a braced list naming a frame variable inside one.
Json emptyReadBody() { return Json::object(); }
PostsPath noticeSettingsPath() { return PostsPath{{QStringLiteral("settings")}, {}}; }
PostsPath recommendationsReadPath() { return PostsPath{{QStringLiteral("recommendations"), QStringLiteral("read")}, {}}; }

// The dialog's two actions and the saving flag. "Понятно" saves once at a
// time; the dialog closes with true only after the service took it. Owned
// by the dialog.
class ExplanationActions : public QObject {
public:
    // The launcher is kept by reference and has to outlive this object. The buttons' handlers
    // capture this, so the object must last as long as they do.
    ExplanationActions(const PostsApi &api, UrlLauncher &launcher)
        : m_api(api)
        , m_launcher(launcher)
    {
        m_rules = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Полные правила")), .onPressed = [this] { openRules(); }});
        m_rules->setObjectName(QStringLiteral("posts-recommendations-rules"));
        m_confirm = new VelminaFilledButton(l10n::tr(QStringLiteral("Понятно")), [this] { spawnDetached(acknowledge(this)); });
        m_confirm->setObjectName(QStringLiteral("posts-recommendations-confirm"));
    }

    QWidget *rulesButton() const { return m_rules; }
    VelminaFilledButton *confirmButton() const { return m_confirm; }

private:
    void openRules()
    {
        // The error callback may come after the dialog has closed, so it holds a guarded pointer
        // to the button, which also tells where the snack belongs.
        QPointer<QWidget> shown(m_confirm);
        openLink(LinkContext{.launcher = m_launcher,
                             .showError = [shown](const QString &text) {
                                 if (shown)
                                     showPostsSnack(shown, text);
                             }},
                 siteUri(QStringLiteral("/recommendations")));
    }

    void setSaving(bool saving)
    {
        m_saving = saving;
        m_confirm->setEnabled(!saving);
        m_confirm->setText(saving ? l10n::tr(QStringLiteral("Сохраняем…")) : l10n::tr(QStringLiteral("Понятно")));
        m_confirm->setAccessibleName(m_confirm->text());
        // The two labels differ in width; this asks the layout to measure the button again.
        m_confirm->updateGeometry();
    }

    static QCoro::Task<> acknowledge(QPointer<ExplanationActions> self)
    {
        if (!self || self->m_saving)
            co_return;
        self->setSaving(true);
        // A copy for the coroutine's frame, since the member goes with the dialog while the
        // request may still run.
        const PostsApi api = self->m_api;
        std::exception_ptr failure;
        try {
            (void)co_await api.request("POST", recommendationsReadPath(), emptyReadBody());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure) {
            // The button is left disabled here, so it cannot post again while the dialog closes.
            closeEnclosingLayer(self->m_confirm, QVariant(true));
            co_return;
        }
        self->setSaving(false);
        showPostsSnack(self->m_confirm, failure);
    }

    PostsApi m_api;
    UrlLauncher &m_launcher;
    bool m_saving = false;
    VelminaDialogAction *m_rules = nullptr;
    VelminaFilledButton *m_confirm = nullptr;
};

QCoro::Task<bool> showExplanation(QPointer<QWidget> context, PostsApi api, UrlLauncher *launcher)
{
    if (!context)
        co_return false;
    // Lives in the coroutine's frame, which waits until the dialog has answered, so the reference
    // held by the actions stays valid while the buttons can be pressed.
    std::unique_ptr<UrlLauncher> own;
    if (!launcher) {
        own = std::make_unique<DesktopUrlLauncher>();
        launcher = own.get();
    }
    auto *actions = new ExplanationActions(api, *launcher);
    // The app's dialog text: two paragraphs.
    auto *dialog = new VelminaAlertDialog(
        {.title = l10n::tr(QStringLiteral("Как устроена лента")),
         .message = l10n::tr(QStringLiteral("В ленте применяются рекомендательные технологии. Подбор учитывает выбранные "
                                            "интересы, подписки, свежесть публикаций и положительные реакции. Личная "
                                            "переписка и время просмотра постов для ранжирования не используются."))
                    + QStringLiteral("\n\n")
                    + l10n::tr(QStringLiteral("Выберите «Новые» для порядка по времени или «Подписки» для публикаций "
                                              "выбранных авторов.")),
         .actions = {actions->rulesButton(), actions->confirmButton()}});
    // Created first because the dialog takes its buttons, and parented afterwards, so that the
    // dialog deletes it along with them.
    actions->setParent(dialog);
    dialog->setObjectName(QStringLiteral("posts-recommendations-dialog"));
    auto showing = showVelminaDialog(context, dialog);
    const std::optional<QVariant> answer = co_await std::move(showing);
    co_return answer && answer->toBool();
}

} // namespace

PostsRecommendationNotice::PostsRecommendationNotice(const PostsApi &api, UrlLauncher *launcher, QWidget *parent)
    : QWidget(parent)
    , m_api(api)
    , m_launcher(launcher)
{
    setObjectName(QStringLiteral("PostsRecommendationNotice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(PostGlyph::inPrimary(PostSymbol::spark, 16, this));
    auto *text = new QLabel(l10n::tr(QStringLiteral("Лента использует рекомендательные технологии")), this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    QFont small = text->font();
    small.setPixelSize(12);
    text->setFont(small);
    row->addWidget(text, 1);
    m_more = makePostsTextButton(l10n::tr(QStringLiteral("Подробнее")), [this] { spawnDetached(explain()); }, this);
    m_more->setObjectName(QStringLiteral("posts-recommendations-more"));
    row->addWidget(m_more);
    // Hidden explicitly, as Qt would otherwise show the child together with its parent before the
    // settings have answered.
    QWidget::setVisible(false);
    spawnDetached(start());
}

void PostsRecommendationNotice::setNoticeHidden(bool hidden)
{
    m_hidden = hidden;
    setVisible(!hidden);
}

QCoro::Task<> PostsRecommendationNotice::start()
{
    QPointer<PostsRecommendationNotice> self(this);
    const PostsApi api = m_api;
    std::optional<bool> read;
    try {
        const Json answer = co_await api.request("GET", noticeSettingsPath());
        read = readVersionOf(answer) >= 1;
    } catch (...) {
        // A failed request and a version that is not a number both end here and count as unread.
        read = false;
    }
    if (self) {
        self->m_answered = true;
        self->setNoticeHidden(*read);
    }
}

QCoro::Task<> PostsRecommendationNotice::explain()
{
    // The member access below comes before the first wait; after it, self tells whether the notice
    // still exists. A dismissed dialog leaves the notice as it is.
    QPointer<PostsRecommendationNotice> self(this);
    auto showing = showPostsRecommendationsDialog(this, m_api, m_launcher);
    const bool acknowledged = co_await std::move(showing);
    // At once, without asking the settings again.
    if (self && acknowledged)
        self->setNoticeHidden(true);
}

// Not a coroutine itself: the api reference is copied into showExplanation's parameter during the
// call, so the caller need not keep it. A launcher passed in, though, has to last until the dialog
// has closed.
QCoro::Task<bool> showPostsRecommendationsDialog(QWidget *context, const PostsApi &api, UrlLauncher *launcher)
{
    return showExplanation(context, api, launcher);
}

} // namespace velmina
