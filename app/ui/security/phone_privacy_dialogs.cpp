/*
 * Builds the bodies of two modal dialogs and turns each way of closing them into an optional value
 * for the awaiting caller. A content widget holds the state, its buttons close the overlay layer
 * around that widget, and the coroutine that opened the dialog resumes with whatever value the
 * closing passed. The exceptions editor treats its id list as the truth and its rows as throwaway
 * views of it, rebuilt on each search edit. The consent form ties its confirm button to the
 * acceptance box, and its JSON answer travels beside the dialog's result, which carries just a yes
 * or no.
 */
#include "ui/security/phone_privacy_dialogs.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/auth/auth_form.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"

#include <memory>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Starts from the widget's own palette and replaces the Highlight role alone, so the other colours
// the box already has are kept.
void accentCheckBox(QCheckBox *box)
{
    box->setCursor(Qt::PointingHandCursor);
    whenThemed(box, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Highlight, VelminaColors::of(w).accent);
        w->setPalette(palette);
    });
}

// Size and muted flag are captured by value, because the style function may be run after this call
// has returned and its parameters are gone.
QLabel *privacyLabel(const QString &text, double size, bool muted)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    applyTextStyle(label, [size, muted](const QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        return themeOf(w).textTheme.bodyMedium.withSize(size).withColor(muted ? colors.mutedText() : colors.textMain);
    });
    return label;
}

} // namespace

// Both arguments are moved into the members before any widget is made. The order in the body
// matters too: rebuild() reads the search text and fills the row layout, so field, list and layout
// must exist before it runs.
PhoneExceptionsEditor::PhoneExceptionsEditor(std::vector<PhoneExceptionCandidate> shown, QStringList selected,
                                             QWidget *parent)
    : QWidget(parent)
    , m_shown(std::move(shown))
    , m_selected(std::move(selected))
{
    setObjectName(QStringLiteral("phone-exceptions-editor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_search = new SearchField(l10n::tr(QStringLiteral("Поиск контакта")));
    m_search->setObjectName(QStringLiteral("phone-exceptions-search"));
    column->addWidget(m_search);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    column->addWidget(m_list);
    // Each edit throws the rows away and makes new ones. Ticks survive that because they live in
    // m_selected, not in the check boxes.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    rebuild();
}

// Falls back to the bare id both when there is no user and when the user's name is empty. Somebody
// unknown with id 42 is therefore found by typing 42, while the "ID " prefix that titleOf() puts
// before it is not part of the searched text.
QString PhoneExceptionsEditor::searchNameOf(const PhoneExceptionCandidate &candidate)
{
    const QString name = candidate.user ? candidate.user->nameOrCompany() : QString();
    return name.isEmpty() ? candidate.id : name;
}

QString PhoneExceptionsEditor::titleOf(const PhoneExceptionCandidate &candidate)
{
    const QString name = candidate.user ? candidate.user->nameOrCompany() : QString();
    return name.isEmpty() ? QStringLiteral("ID ") + candidate.id : name;
}

// Both sides are lowercased and compared as substrings, so typing "ан" keeps "Иван" as well as
// "Анна". An empty search keeps everyone. Filtering changes what is shown and leaves the selection
// alone: a ticked person hidden by the search stays selected.
QStringList PhoneExceptionsEditor::shownIds() const
{
    const QString needle = m_search->text().toLower();
    QStringList ids;
    for (const PhoneExceptionCandidate &candidate : m_shown)
        if (needle.isEmpty() || searchNameOf(candidate).toLower().contains(needle))
            ids.append(candidate.id);
    return ids;
}

// Finds the box by the object name that rebuild() gives it, so the prefix here and the one there
// have to stay the same.
QCheckBox *PhoneExceptionsEditor::boxFor(const QString &id) const
{
    return m_list->findChild<QCheckBox *>(QStringLiteral("phone-exception-") + id);
}

void PhoneExceptionsEditor::rebuild()
{
    // takeAt() hands over the layout item but not the widget inside it, so the two are freed
    // separately. The widget goes through deleteLater() and lives on until control returns to the
    // event loop.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Computed once for the whole pass; the loop then walks m_shown itself, since it needs the
    // user and not just the id.
    const QStringList ids = shownIds();
    for (const PhoneExceptionCandidate &candidate : m_shown) {
        if (!ids.contains(candidate.id))
            continue;
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("phone-exception-") + candidate.id);
        const QString title = titleOf(candidate);
        box->setAccessibleName(title);
        // The stored tick is restored before toggled is connected further down. The other way
        // round, drawing a row would run the selection logic as if somebody had clicked.
        box->setChecked(m_selected.contains(candidate.id));
        accentCheckBox(box);
        line->addWidget(box, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel *name = privacyLabel(title, 15, false);
        name->setObjectName(QStringLiteral("phone-exception-title"));
        texts->addWidget(name);
        // Three cases leave the second line out: no known user, a user without a handle, and a
        // handle that is present but empty. The order of the tests keeps the null user and the
        // missing handle from being dereferenced.
        if (candidate.user && candidate.user->handle && !candidate.user->handle->isEmpty()) {
            QLabel *handle = privacyLabel(QStringLiteral("@") + *candidate.user->handle, 13, true);
            handle->setObjectName(QStringLiteral("phone-exception-handle"));
            texts->addWidget(handle);
        }
        line->addLayout(texts, 1);
        // The handler owns its copy of the id, so it does not depend on the loop's reference.
        const QString id = candidate.id;
        connect(box, &QCheckBox::toggled, this, [this, id, box](bool on) { toggled(id, on, box); });
        m_rows->addWidget(row);
    }
}

// Brings m_selected in line with a click. Unticking is accepted at any size of the list; ticking
// is accepted up to kMaxSelected. With 100 ids held, ticking one more leaves the list as it is and
// turns the box back off, and after one other person is unticked the same click succeeds.
void PhoneExceptionsEditor::toggled(const QString &id, bool on, QCheckBox *box)
{
    if (!on) {
        m_selected.removeAll(id);
        return;
    }
    if (m_selected.contains(id))
        return;
    // A full list keeps what it holds but takes nobody new.
    if (m_selected.size() >= kMaxSelected) {
        // Without the blocker, unticking the box here would emit toggled and re-enter this method
        // with on == false.
        const QSignalBlocker quiet(box);
        box->setChecked(false);
        return;
    }
    // Appending keeps the order promised by selected(): the ids passed in come first, later ticks
    // follow.
    m_selected.append(id);
}

QCoro::Task<std::optional<QStringList>> askPhoneExceptions(QWidget *context, QString list,
                                                           std::vector<PhoneExceptionCandidate> shown,
                                                           QStringList selected)
{
    // The raw pointer is captured by both buttons. They use it while the dialog is up, to find the
    // layer to close and, on saving, to read the selection at the moment of the click.
    auto *editor = new PhoneExceptionsEditor(std::move(shown), std::move(selected));
    auto *cancel = new VelminaDialogAction(
        {.label = l10n::tr(QStringLiteral("Отмена")), .onPressed = [editor] { closeEnclosingLayer(editor); }});
    cancel->setObjectName(QStringLiteral("phone-exceptions-cancel"));
    auto *save = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Сохранить")),
                                          .onPressed = [editor] { closeEnclosingLayer(editor, QVariant(editor->selected())); },
                                          .emphasized = true});
    save->setObjectName(QStringLiteral("phone-exceptions-save"));
    // Anything other than "never" gets the "always allow" title.
    const QString title = list == QStringLiteral("never") ? l10n::tr(QStringLiteral("Никогда не разрешать"))
                                                          : l10n::tr(QStringLiteral("Всегда разрешать"));
    auto *dialog = new VelminaAlertDialog({.title = title, .content = editor, .actions = {cancel, save}, .maxWidth = 480});
    dialog->setObjectName(QStringLiteral("phone-exceptions-dialog"));
    auto showing = showVelminaDialog(context, dialog, true);
    const std::optional<QVariant> answer = co_await std::move(showing);
    if (!answer)
        co_return std::nullopt;
    // An engaged but empty list means the user saved with nobody ticked, which differs from
    // nullopt, where nothing was saved.
    co_return answer->toStringList();
}

// The form is usable before it has a confirm button: m_confirm stays null until
// setConfirmButton(), and the handler of the box skips it until then.
PhoneConsentForm::PhoneConsentForm(std::function<void()> openDocument, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("phone-consent-form"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel *text = privacyLabel(
        l10n::tr(QStringLiteral("Номер станет доступен неопределённому кругу вошедших пользователей. Это отдельное "
                                "согласие на распространение; его можно отозвать здесь.")),
        14, true);
    text->setObjectName(QStringLiteral("phone-consent-text"));
    column->addWidget(text);
    m_name = new VelminaDialogTextField(
        {.hintText = l10n::tr(QStringLiteral("Фамилия, имя, отчество при наличии")), .maxLength = kMaxNameChars});
    m_name->setObjectName(QStringLiteral("phone-consent-name"));
    column->addWidget(m_name);
    m_contact = new VelminaDialogTextField({.hintText = l10n::tr(QStringLiteral("Контакт для связи")), .maxLength = kMaxNameChars});
    m_contact->setObjectName(QStringLiteral("phone-consent-contact"));
    column->addWidget(m_contact);
    m_conditions = new VelminaDialogTextField(
        {.hintText = l10n::tr(QStringLiteral("Дополнительные условия или запреты (необязательно)")),
         .minLines = 3,
         .maxLines = 3,
         .maxLength = kMaxConditionsChars});
    m_conditions->setObjectName(QStringLiteral("phone-consent-conditions"));
    column->addWidget(m_conditions);
    QToolButton *read = makeTextLink(l10n::tr(QStringLiteral("Прочитать отдельное согласие")), 14, 500);
    read->setObjectName(QStringLiteral("phone-consent-read"));
    // The function is copied into the handler and tested first, since calling an empty
    // std::function throws.
    connect(read, &QToolButton::clicked, this, [openDocument] {
        if (openDocument)
            openDocument();
    });
    column->addWidget(read, 0, Qt::AlignLeft);
    auto *tile = new QWidget;
    auto *line = new QHBoxLayout(tile);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    m_accept = new QCheckBox;
    m_accept->setObjectName(QStringLiteral("phone-consent-accept"));
    const QString acceptText = l10n::tr(QStringLiteral("Разрешаю распространение моего номера на указанных условиях"));
    m_accept->setAccessibleName(acceptText);
    accentCheckBox(m_accept);
    line->addWidget(m_accept, 0, Qt::AlignTop);
    line->addWidget(privacyLabel(acceptText, 14, false), 1);
    column->addWidget(tile);
    connect(m_accept, &QCheckBox::toggled, this, [this](bool on) {
        if (m_confirm)
            m_confirm->setEnabled(on);
    });
}

Json PhoneConsentForm::scope() const
{
    // The keys are present even when a field was left blank: "  Иван  " becomes "Иван" and
    // untouched conditions become "". Json::array makes the single category a list rather than a
    // plain string.
    return Json{{"subjectName", m_name->text().trimmed().toStdString()},
                {"contact", m_contact->text().trimmed().toStdString()},
                {"conditions", m_conditions->text().trimmed().toStdString()},
                {"categories", Json::array({"phone"})}};
}

bool PhoneConsentForm::accepted() const { return m_accept->isChecked(); }

// The button must not be null, as it is used at once. Applying the current state here matters
// because toggled fires on changes only: with the box still unticked, the button would otherwise
// stay enabled until the first click.
void PhoneConsentForm::setConfirmButton(VelminaDialogAction *button)
{
    m_confirm = button;
    m_confirm->setEnabled(accepted());
}

QCoro::Task<std::optional<Json>> askPhoneDisplayConsent(QWidget *context, std::function<void()> openDocument)
{
    // The form is created first because both buttons capture it, and it can be given its confirm
    // button only after that button exists.
    auto *form = new PhoneConsentForm(std::move(openDocument));
    // The form goes with the dialog: its answer is taken before it closes.
    auto scope = std::make_shared<std::optional<Json>>();
    // Closes with false where a tap outside gives no value; both end as nullopt in the check after
    // the wait.
    auto *cancel = new VelminaDialogAction(
        {.label = l10n::tr(QStringLiteral("Отмена")), .onPressed = [form] { closeEnclosingLayer(form, QVariant(false)); }});
    cancel->setObjectName(QStringLiteral("phone-consent-cancel"));
    auto *confirm = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Подтвердить")),
                                             .onPressed =
                                                 [form, scope] {
                                                     // The acceptance is tested again at the click, so
                                                     // the answer depends on the box itself and not just
                                                     // on the button's enabled state.
                                                     if (!form->accepted())
                                                         return;
                                                     *scope = form->scope();
                                                     // By now the answer is stored. The layer's result is
                                                     // a plain true, and the JSON reaches the coroutine
                                                     // through the shared pointer, which the handler and
                                                     // the coroutine both hold.
                                                     closeEnclosingLayer(form, QVariant(true));
                                                 },
                                             .emphasized = true});
    confirm->setObjectName(QStringLiteral("phone-consent-confirm"));
    form->setConfirmButton(confirm);
    auto *dialog = new VelminaAlertDialog(
        {.title = l10n::tr(QStringLiteral("Показывать номер всем?")), .content = form, .actions = {cancel, confirm}, .maxWidth = 480});
    dialog->setObjectName(QStringLiteral("phone-consent-dialog"));
    auto showing = showVelminaDialog(context, dialog, true);
    const std::optional<QVariant> answer = co_await std::move(showing);
    if (!answer || !answer->toBool() || !*scope)
        co_return std::nullopt;
    // The first star reaches through the shared pointer, the second through the optional, which
    // the test above has shown to be filled.
    co_return **scope;
}

} // namespace velmina
