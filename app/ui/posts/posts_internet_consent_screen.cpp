/*
 * Shows a consent form filled from the service's legal state and sends the person's choice back as
 * one receipt. load() fetches the state and the document and fills the form; the check boxes edit
 * m_chosen; submit() posts the receipt and closes the page. What is visible and enabled follows
 * from m_state, m_document, m_error, m_busy and m_chosen, and apply() carries it to the widgets,
 * so a change to one of them has to be followed by apply(). Answers that arrive after the page is
 * gone are dropped.
 */
#include "ui/posts/posts_internet_consent_screen.h"

#include "l10n/tr.h"
#include "services/posts/posts_legal.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_legal_parts.h"
#include "ui/posts/posts_pages.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Counted as QString::size() does, in UTF-16 units, so an emoji outside the basic plane takes two.
constexpr int kInternetConditionsLimit = 2000;

// The category is the identifier kept in m_chosen and sent in the receipt; the label is the text
// beside the box, translated when the form is built.
struct InternetOffer {
    const char *category;
    const char *label;
};
// The order counts: buildList() makes the boxes in this order and apply() pairs m_boxes[i] with
// entry i.
const InternetOffer kInternetOffers[] = {
    {"profile", "Имя профиля, handle и идентификаторы"},
    {"avatar", "Аватар и обложка"},
    {"posts", "Выбранные публикации"},
    {"comments", "Комментарии, если для них доступен публичный показ"},
};

// Shared by load(), which shows it, and submit(), which throws it as an error.
QString missingInternetDocumentText()
{
    return l10n::tr(QStringLiteral("Условия доступа в интернете не найдены. Повторите попытку позже."));
}

} // namespace

PostsInternetConsentScreen::PostsInternetConsentScreen(const PostsApi &api, UrlLauncher *launcher, QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_launcher(launcher)
{
    setObjectName(QStringLiteral("PostsInternetConsentScreen"));
    m_stack = new QStackedWidget;
    auto *waiting = new QWidget;
    auto *centre = new QVBoxLayout(waiting);
    centre->addStretch(1);
    m_spinner = new VelminaSpinner(32, 2.5, waiting);
    centre->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_retry = makePostsTextButton(QString(), [this] { load(); }, waiting);
    m_retry->setObjectName(QStringLiteral("posts-internet-retry"));
    centre->addWidget(m_retry, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    m_stack->addWidget(waiting);
    QScrollArea *scroll = makePageScrollArea();
    // buildList() makes the widgets that apply() writes to, so it has to run before the first
    // apply(). The form becomes index 1 of the stack, after the waiting view at 0.
    scroll->setWidget(new VelminaContentFrame(buildList()));
    scroll->widget()->setAutoFillBackground(false); // setWidget turned it on
    m_stack->addWidget(scroll);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new VelminaPageScaffold(
        makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Доступ в интернете")), {}, makePageBackButton(this), this), m_stack));
    // Puts the page into its waiting state, with the ring on and the retry hidden; load() itself
    // does not call apply() until it has an answer.
    apply();
    load();
}

QWidget *PostsInternetConsentScreen::buildList()
{
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("PostsInternetConsentList"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    column->addWidget(new PostsPanel(l10n::tr(QStringLiteral("Отдельное разрешение")),
                                     l10n::tr(QStringLiteral("Профиль и выбранные публикации смогут открывать люди без "
                                                             "аккаунта. Поисковики смогут находить эти страницы. По "
                                                             "умолчанию этот доступ выключен.")),
                                     PostSymbol::share, list));
    column->addWidget(makePostsTextButton(l10n::tr(QStringLiteral("Прочитать условия доступа в интернете")), [this] {
        openPostsSitePage(this, m_launcher, QStringLiteral("/internet-consent"));
    }, list), 0, Qt::AlignLeft);
    m_name = new PostsLineField(l10n::tr(QStringLiteral("Фамилия, имя, отчество при наличии")), 200,
                                QStringLiteral("posts-internet-name"), list);
    m_contact = new PostsLineField(l10n::tr(QStringLiteral("Контакт для связи")), 200, QStringLiteral("posts-internet-contact"), list);
    // 200 is also the length limit given to both fields above, so the counter cannot pass its own
    // maximum. textChanged fires for setText() too, so a stored name of 12 characters shows
    // "12/200" as soon as load() fills it in.
    for (PostsLineField *one : {m_name, m_contact}) {
        // The counter under the field.
        QLabel *counter = makePostsLabel(QStringLiteral("0/200"), 11, PostsTextRole::secondary, one);
        counter->setAlignment(Qt::AlignRight);
        connect(one->edit(), &QLineEdit::textChanged, counter,
                [counter](const QString &text) { counter->setText(QStringLiteral("%1/200").arg(text.size())); });
        // Lands in the field's own column, below its caption and its edit.
        one->layout()->addWidget(counter);
        column->addWidget(one);
    }
    column->addWidget(makePostsLabel(l10n::tr(QStringLiteral("ФИО и контакт из этой формы не публикуются.")), 12,
                                     PostsTextRole::secondary, list));
    for (const InternetOffer &offer : kInternetOffers) {
        const QString category = QString::fromLatin1(offer.category);
        // The label wraps beside its box: a check box's own text does not.
        const QString label = l10n::tr(QString::fromUtf8(offer.label));
        auto *row = new QWidget(list);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(8);
        auto *box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("posts-internet-") + category);
        box->setAccessibleName(label);
        line->addWidget(box, 0, Qt::AlignTop);
        line->addWidget(makePostsLabel(label, 14, PostsTextRole::main, row), 1);
        // clicked comes from the person alone, while setChecked() in apply() would set off toggled
        // as well; with toggled, apply() could call itself through this handler.
        connect(box, &QCheckBox::clicked, this, [this, category](bool on) {
            if (m_busy)
                return;
            // Keeps a category at most once in m_chosen.
            if (on && !m_chosen.contains(category))
                m_chosen.append(category);
            if (!on)
                m_chosen.removeAll(category);
            apply();
        });
        m_boxes.append(box);
        column->addWidget(row);
    }
    auto *extra = new PostsExpandable(l10n::tr(QStringLiteral("Дополнительные условия")),
                                      QStringLiteral("posts-internet-extra"), list);
    m_conditions = new QPlainTextEdit(extra);
    m_conditions->setObjectName(QStringLiteral("posts-internet-conditions"));
    m_conditions->setPlaceholderText(
        l10n::tr(QStringLiteral("Необязательно. Публичный доступ приостанавливается до исполнения условий.")));
    m_conditions->setAccessibleName(m_conditions->placeholderText());
    // Room for three lines and 16 pixels more: a line spacing of 17 gives 3 * 17 + 16 = 67.
    m_conditions->setMaximumHeight(3 * m_conditions->fontMetrics().lineSpacing() + 16);
    // QPlainTextEdit has no length limit of its own, so longer text is cut here: a paste that
    // makes 2300 characters leaves the first 2000. setPlainText() fires textChanged again, and
    // that inner run finds exactly 2000 and stops. The cursor is moved because setPlainText() puts
    // it at the start.
    connect(m_conditions, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_conditions->toPlainText();
        if (text.size() > kInternetConditionsLimit) {
            m_conditions->setPlainText(text.left(kInternetConditionsLimit));
            m_conditions->moveCursor(QTextCursor::End);
        }
    });
    extra->content()->addWidget(m_conditions);
    column->addWidget(extra);
    column->addWidget(makePostsLabel(
        l10n::tr(QStringLiteral("После разрешения включите «Профиль в интернете» в приватности и отдельно выберите доступ "
                                "в интернете в редакторе каждого поста. Закрытый профиль и публикации для подписчиков "
                                "остаются закрытыми.")),
        13, PostsTextRole::secondary, list));
    m_errorLabel = makePostsLabel(QString(), 14, PostsTextRole::error, list);
    m_errorLabel->setObjectName(QStringLiteral("posts-internet-error"));
    column->addWidget(m_errorLabel);
    m_grant = new VelminaFilledButton(QString(), [this] { spawnDetached(submit(QStringLiteral("grant"))); });
    m_grant->setObjectName(QStringLiteral("posts-internet-grant"));
    column->addWidget(m_grant);
    m_withdraw = makePostsTextButton(l10n::tr(QStringLiteral("Отозвать разрешение")),
                                     [this] { spawnDetached(submit(QStringLiteral("withdraw"))); }, list);
    m_withdraw->setObjectName(QStringLiteral("posts-internet-withdraw"));
    column->addWidget(m_withdraw, 0, Qt::AlignLeft);
    column->addStretch(1);
    return list;
}

// Granting needs the loaded document and at least one category; the name and contact do not count.
// Withdrawing is not bound by this.
bool PostsInternetConsentScreen::canGrant() const { return !m_busy && m_document && !m_chosen.isEmpty(); }

// Without a state the waiting view shows, with the ring while there is no error, or with the
// retry, whose label is the error text. With a state the form shows, and an error goes to its own
// line above the buttons. A later load that fails therefore leaves the filled form in place.
void PostsInternetConsentScreen::apply()
{
    m_stack->setCurrentIndex(m_state ? 1 : 0);
    m_spinner->setVisible(!m_state && !m_error);
    m_retry->setVisible(!m_state && m_error);
    m_retry->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_state && m_error);
    m_errorLabel->setText(m_error.value_or(QString()));
    for (int i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i]->setChecked(m_chosen.contains(QString::fromLatin1(kInternetOffers[i].category)));
        m_boxes[i]->setEnabled(!m_busy);
    }
    m_grant->setText(m_busy ? l10n::tr(QStringLiteral("Сохраняем…"))
                            : l10n::tr(QStringLiteral("Разрешаю выбранный доступ в интернете")));
    m_grant->setAccessibleName(m_grant->text());
    m_grant->setEnabled(canGrant());
    // The text has just changed, and with it the width the button asks for, so the layout is told
    // to measure it again.
    m_grant->updateGeometry();
    // m_state is tested first, because the expression after it dereferences it.
    m_withdraw->setVisible(m_state && postsLegalHasReceipt(postsLegalInternet(*m_state)));
    m_withdraw->setEnabled(!m_busy);
}

void PostsInternetConsentScreen::load()
{
    // Of loads side by side only the newest started lands.
    const int generation = ++m_loadGeneration;
    // The lambda captures nothing and gets all it needs as parameters. Those are copied into the
    // coroutine and live as long as it does, whereas captures would die with the temporary lambda
    // at the end of this statement.
    spawnDetached([](QPointer<PostsInternetConsentScreen> self, PostsApi api, int generation) -> QCoro::Task<> {
        std::optional<PostsLegalAnswers> answers;
        std::optional<QString> failure;
        try {
            answers = co_await loadPostsLegal(api);
        } catch (...) {
            failure = postsErrorText(std::current_exception());
        }
        if (!self || self->m_loadGeneration != generation)
            co_return;
        if (!answers) {
            self->m_error = failure;
            self->apply();
            co_return;
        }
        // Stored before the document is looked for: if there is none, the form still opens with
        // the error on it, granting stays disabled, and an earlier consent can still be seen as
        // such through the withdraw button. The fields are not filled in that case.
        self->m_state = answers->state;
        self->m_document = postsLegalDocument(answers->documents, QString::fromLatin1(kPostsInternetDocument));
        if (!self->m_document) {
            self->m_error = missingInternetDocumentText();
            self->apply();
            co_return;
        }
        const Json profile = postsLegalProfile(answers->state);
        self->m_name->setText(readText(profile, {"subjectName"}));
        self->m_contact->setText(readText(profile, {"contact"}));
        const Json internet = postsLegalInternet(answers->state);
        self->m_chosen = postsLegalCategories(internet);
        // The service's list could name a category twice, and submit() passes m_chosen on as it
        // stands.
        self->m_chosen.removeDuplicates();
        // Goes through the textChanged handler above, so stored conditions are held to the same
        // limit.
        self->m_conditions->setPlainText(readText(internet, {"conditions"}));
        self->m_error.reset();
        self->apply();
    }(this, m_api, generation));
}

QCoro::Task<> PostsInternetConsentScreen::submit(QString action)
{
    if (m_busy)
        co_return;
    // Set before the first wait, so a second press during the request returns above. apply() then
    // greys out the boxes and both buttons.
    m_busy = true;
    apply();
    QPointer<PostsInternetConsentScreen> self(this);
    const PostsApi api = m_api;
    std::optional<QString> failure;
    try {
        // Thrown inside the try, so a missing document ends the same way as a failed request:
        // error shown, m_busy cleared.
        if (!m_document)
            throw PostsError(PostsError::Kind::state, missingInternetDocumentText());
        // Stays empty for a withdrawal, whose receipt names the document and the action but
        // carries no categories, name or conditions from the form.
        std::optional<PostsConsentScope> scope;
        // Sent as typed: the name and contact may stay empty.
        if (action == QLatin1String("grant"))
            scope = PostsConsentScope{.subjectName = m_name->text(),
                                      .contact = m_contact->text(),
                                      .categories = m_chosen,
                                      .conditions = m_conditions->toPlainText()};
        auto sending = api.request("POST", postsLegalPath(QStringLiteral("receipts")), postsReceipt(*m_document, action, scope));
        (void)co_await std::move(sending);
    } catch (...) {
        failure = postsErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (!failure) {
        // Closed with true: the opener publishes again.
        if (Navigator *navigator = Navigator::of(self); navigator && navigator->routePageOf(self) == navigator->top())
            navigator->pop(QVariant(true));
        co_return;
    }
    self->m_error = failure;
    self->m_busy = false;
    self->apply();
}

QCoro::Task<std::optional<bool>> openPostsInternetConsentScreen(QWidget *context, PostsApi api, UrlLauncher *launcher)
{
    auto pushed = pushPostsPage(context, api, new PostsInternetConsentScreen(api, launcher), QStringLiteral("posts/internet-consent"));
    const std::optional<QVariant> result = co_await std::move(pushed);
    // The type is checked before the value, because toBool() converts other types too: a text
    // "true" would read as consent given. Anything but a bool counts as having left the page.
    if (result && result->typeId() == QMetaType::Bool)
        co_return result->toBool();
    co_return std::nullopt;
}

} // namespace velmina
