/*
 * Asks in a sheet for the name and contact a distribution consent needs, and sends the grant from
 * there. showPostsQuickConsent loads the legal state and documents, fills the sheet and waits for
 * the overlay to close it with the result as an integer. The sheet knows nothing of the service:
 * its button runs a callback that leads to grantQuickConsent, which settles the terms and then
 * posts the receipt. A failed grant leaves the sheet open with the failure's text, so another try
 * needs no new sheet.
 */
#include "ui/posts/posts_quick_consent.h"

#include "l10n/tr.h"
#include "models/user.h"
#include "services/posts/posts_legal.h"
#include "state/app_state.h"
#include "ui/layout/overlay_host.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_legal_parts.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The first present and non-null text of the two, trimmed.
QString quickFirstText(const Json &first, const char *firstKey, const Json &second, const char *secondKey)
{
    // The field being there decides, not what its text holds: a subjectName of blanks comes back
    // as an empty text, and the account's username is not tried.
    if (field(first, firstKey))
        return readText(first, {firstKey}).trimmed();
    return readText(second, {secondKey}).trimmed();
}

// Sends the grant: the terms first when they are not accepted yet, then
// the categories on record with "profile" and the sheet's one added, and
// the conditions on record again.
QCoro::Task<> grantQuickConsent(PostsApi api, Json state, Json document, QString category, QString name, QString contact)
{
    const PostsJsonRequest request = postsJsonRequest(api);
    // Awaited before anything else is read, because the categories and conditions below come from
    // the state this returns. If it throws, no receipt is sent.
    const Json accepted = co_await ensurePostsPublicationTerms(request, std::move(state));
    // The receipt lists the whole set and not just the addition, so that what was granted before
    // is kept. Duplicates are dropped and the order stays: with "profile" on record and "comments"
    // asked for, the list is profile, comments.
    QStringList categories;
    for (const QString &one : postsLegalCategories(accepted))
        if (!categories.contains(one))
            categories.append(one);
    for (const QString &one : {QStringLiteral("profile"), category})
        if (!categories.contains(one))
            categories.append(one);
    const PostsConsentScope scope{.subjectName = name.trimmed(),
                                  .contact = contact.trimmed(),
                                  .categories = categories,
                                  .conditions = readText(accepted, {"conditions"})};
    (void)co_await api.request("POST", postsLegalPath(QStringLiteral("receipts")), postsReceipt(document, QStringLiteral("grant"), scope));
}

// Closes its enclosing layer with details or granted as an int; a dismissal gives neither, which
// showPostsQuickConsent takes as cancelled.
class QuickConsentSheet : public QWidget {
public:
    // Given the two fields' texts as typed.
    using Grant = std::function<QCoro::Task<>(QString name, QString contact)>;

    QuickConsentSheet(const QString &category, const QString &name, const QString &contact, Grant onGrant)
        : m_grant(std::move(onGrant))
    {
        setObjectName(QStringLiteral("posts-quick-consent"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 16);
        column->setSpacing(10);
        const QString what = category == QLatin1String("comments") ? l10n::tr(QStringLiteral("комментарии"))
                                                                   : l10n::tr(QStringLiteral("публикации"));
        QLabel *title = makePostsLabel(l10n::trFormat(QStringLiteral("Разрешить показ: {0}"), {what}), 20, PostsTextRole::main, this);
        title->setObjectName(QStringLiteral("posts-quick-consent-title"));
        QFont bold = title->font();
        bold.setWeight(QFont::Bold);
        title->setFont(bold);
        column->addWidget(title);
        column->addWidget(makePostsLabel(
            l10n::tr(QStringLiteral("Ваши комментарии и публикации видят другие пользователи. По закону (ст. 10.1 152-ФЗ) "
                                    "для этого нужно ваше согласие на показ имени и фото. Отозвать его можно в настройках "
                                    "постов.")),
            14, PostsTextRole::secondary, this));
        m_name = new PostsLineField(l10n::tr(QStringLiteral("Имя")), 200, QStringLiteral("posts-quick-consent-name"), this);
        m_name->setText(name);
        column->addWidget(m_name);
        m_contact = new PostsLineField(l10n::tr(QStringLiteral("Контакт для связи (почта)")), 200,
                                       QStringLiteral("posts-quick-consent-contact"), this);
        m_contact->setText(contact);
        m_contact->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        column->addWidget(m_contact);
        connect(m_name->edit(), &QLineEdit::returnPressed, m_contact->edit(), [this] { m_contact->edit()->setFocus(); });
        auto *who = new PostsExpandable(l10n::tr(QStringLiteral("Кто обрабатывает данные и документы")),
                                        QStringLiteral("posts-quick-consent-operator"), this);
        who->content()->addWidget(makePostsLabel(postsOperatorText(), 12, PostsTextRole::secondary, who));
        column->addWidget(who);
        m_error = makePostsLabel(QString(), 14, PostsTextRole::danger, this);
        m_error->setObjectName(QStringLiteral("posts-quick-consent-error"));
        m_error->hide();
        column->addWidget(m_error);
        m_allow = new VelminaFilledButton(l10n::tr(QStringLiteral("Разрешить")), [this] { spawnDetached(grant(this)); });
        m_allow->setObjectName(QStringLiteral("posts-quick-consent-allow"));
        m_allow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(m_allow);
        // A child of the button that no layout holds, so resizeEvent and setBusy centre it by
        // hand.
        m_spinner = new VelminaSpinner(18, 2, m_allow);
        m_spinner->hide();
        m_details = makePostsTextButton(l10n::tr(QStringLiteral("Подробнее и другие настройки")), [this] {
            closeEnclosingLayer(this, QVariant(static_cast<int>(PostsQuickConsentResult::details)));
        }, this);
        m_details->setObjectName(QStringLiteral("posts-quick-consent-details"));
        column->addWidget(m_details, 0, Qt::AlignHCenter);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_spinner->move((m_allow->width() - m_spinner->width()) / 2, (m_allow->height() - m_spinner->height()) / 2);
    }

private:
    // Locks or frees the whole form together, so that during a grant the texts cannot be changed
    // and the details link cannot close the sheet.
    void setBusy(bool busy)
    {
        m_busy = busy;
        m_allow->setEnabled(!busy);
        // The empty text makes room for the spinner; the accessible name is set apart, so the
        // button keeps a name for screen readers meanwhile.
        m_allow->setText(busy ? QString() : l10n::tr(QStringLiteral("Разрешить")));
        m_allow->setAccessibleName(l10n::tr(QStringLiteral("Разрешить")));
        m_spinner->setVisible(busy);
        m_spinner->move((m_allow->width() - m_spinner->width()) / 2, (m_allow->height() - m_spinner->height()) / 2);
        m_details->setEnabled(!busy);
        m_name->edit()->setEnabled(!busy);
        m_contact->edit()->setEnabled(!busy);
    }
    void showError(const std::optional<QString> &text)
    {
        m_error->setText(text.value_or(QString()));
        m_error->setVisible(text.has_value());
    }

    // Static with a QPointer, because the coroutine runs detached and the sheet may be deleted
    // while it waits for the service. The pointer is checked again after the wait, before a member
    // is touched.
    static QCoro::Task<> grant(QPointer<QuickConsentSheet> self)
    {
        if (!self || self->m_busy)
            co_return;
        // Texts of blanks count as missing. This returns before setBusy, so the form stays open
        // for typing and nothing is sent.
        if (self->m_name->text().trimmed().isEmpty() || self->m_contact->text().trimmed().isEmpty()) {
            self->showError(l10n::tr(QStringLiteral("Укажите имя и контакт для связи.")));
            co_return;
        }
        self->setBusy(true);
        self->showError(std::nullopt);
        // A copy in the coroutine's frame: m_grant goes with the sheet, while the callable has to
        // last until its task has finished.
        const Grant run = self->m_grant;
        std::optional<QString> failure;
        try {
            co_await run(self->m_name->text(), self->m_contact->text());
        } catch (...) {
            failure = postsErrorText(std::current_exception());
        }
        if (!self)
            co_return;
        if (!failure) {
            // Busy is left on, so the button cannot start a second grant while the layer closes.
            closeEnclosingLayer(self, QVariant(static_cast<int>(PostsQuickConsentResult::granted)));
            co_return;
        }
        self->setBusy(false);
        self->showError(failure);
    }

    Grant m_grant;
    bool m_busy = false;
    PostsLineField *m_name = nullptr;
    PostsLineField *m_contact = nullptr;
    QLabel *m_error = nullptr;
    VelminaFilledButton *m_allow = nullptr;
    VelminaSpinner *m_spinner = nullptr;
    QPushButton *m_details = nullptr;
};

} // namespace

// An exception from loading the legal data goes on to the caller, since nothing is caught here; a
// failure of the grant itself stays in the sheet as text.
QCoro::Task<PostsQuickConsentResult> showPostsQuickConsent(QWidget *context, PostsApi api, QString category)
{
    QPointer<QWidget> shown(context);
    const PostsLegalAnswers loaded = co_await loadPostsLegal(api);
    if (!shown)
        co_return PostsQuickConsentResult::cancelled;
    const Json &state = loaded.state;
    const std::optional<Json> document =
        postsLegalDocument(loaded.documents, QString::fromLatin1(kPostsDistributionDocument));
    // Without the document there is nothing to make a receipt from, so no sheet is opened.
    if (!document)
        co_return PostsQuickConsentResult::details;
    const Json profile = postsLegalProfile(state);
    const UserPtr &user = api.appState().currentUser();
    const Json account = user ? user->toJson() : Json::object();
    // The fields live in the sheet, which the overlay owns and lets go
    // when it has closed.
    auto *sheet = new QuickConsentSheet(
        category, quickFirstText(profile, "subjectName", account, "username"), quickFirstText(profile, "contact", account, "email"),
        [api, state, document = *document, category](QString name, QString contact) {
            // The callback owns copies of what it captured, because the sheet's coroutine may
            // still be running it after this function has returned. Each press copies them again,
            // so a second try starts from the same state and document.
            return grantQuickConsent(api, state, document, category, std::move(name), std::move(contact));
        });
    SheetOptions look;
    look.isScrollControlled = true;
    look.useSafeArea = true;
    auto showing = showAdaptiveModalSheet(shown, sheet, look);
    const std::optional<QVariant> value = co_await std::move(showing);
    if (!value || value->typeId() != QMetaType::Int)
        co_return PostsQuickConsentResult::cancelled;
    // Compared with the known answers rather than cast to the enum: 2 gives granted, 1 gives
    // details, and a number such as 7 falls to cancelled.
    const int answer = value->toInt();
    co_return answer == static_cast<int>(PostsQuickConsentResult::granted)   ? PostsQuickConsentResult::granted
           : answer == static_cast<int>(PostsQuickConsentResult::details) ? PostsQuickConsentResult::details
                                                                            : PostsQuickConsentResult::cancelled;
}

} // namespace velmina
