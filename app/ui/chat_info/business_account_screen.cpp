/*
 * Shows and edits a company profile held in one form, m_form, as either an editable form or a
 * preview. load() fills the form and the permissions, the input fields write each change straight
 * back into it, and save() sends it and loads again. rebuild() throws the body away and builds a
 * new one from the members, so a method changes its state first and rebuilds after. Methods that
 * wait copy m_alive beforehand and test it before touching the page again; load() and pickLogo()
 * also hold a WaitGuard over the state.
 */
#include "ui/chat_info/business_account_screen.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "services/open_link.h"
#include "state/app_state.h"
#include "state/sending/sending_state.h"
#include "state/settings/account_settings.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/auth/auth_input.h"
#include "ui/chat_info/business_auto_reply_card.h"
#include "ui/chat_info/chat_edit_sheets.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/typed_input_guard.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/quiet_settings_card.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// Starts from a copy of the theme's body style, so everything except size, weight and colour
// follows the theme.
TextStyle businessText(const QWidget *w, double size, int weight, bool secondary)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = secondary ? VelminaColors::of(w).textSec : VelminaColors::of(w).textMain;
    return style;
}

// The style is given as a function of the widget, not as fixed values, so its colours are worked
// out from the theme that applies to the label. An empty name leaves the object name unset.
QLabel *businessLabel(const QString &text, double size, int weight, bool secondary, const QString &name = {})
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    applyTextStyle(label, [size, weight, secondary](const QWidget *w) { return businessText(w, size, weight, secondary); });
    return label;
}

QWidget *businessCard(QWidget *content, const QString &name)
{
    auto *card = new QuietSettingsCard(content);
    card->setObjectName(name);
    return card;
}

// The app's own hour and minute dialog.
QCoro::Task<std::optional<QTime>> askTime(QWidget *context, QTime start)
{
    auto *edit = new QTimeEdit(start);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setObjectName(QStringLiteral("business-time-edit"));
    QList<QWidget *> actions;
    for (const auto &[label, value] : {std::pair{l10n::tr(QStringLiteral("Отмена")), false},
                                       std::pair{l10n::tr(QStringLiteral("Готово")), true}}) {
        // The button's callback needs the button itself, which does not exist until the
        // constructor returns. The shared holder is filled in just after that, and its QPointer
        // turns null if the button is destroyed.
        auto holder = std::make_shared<QPointer<QWidget>>();
        auto *button = new VelminaDialogAction({.label = label,
                                                .onPressed = [holder, value, edit] {
                                                    // The time is read at the moment of the press.
                                                    // Cancel closes with an invalid QVariant, which is
                                                    // how the code below tells it from a chosen time.
                                                    if (*holder)
                                                        closeEnclosingLayer(*holder, value ? QVariant(edit->time()) : QVariant());
                                                },
                                                .emphasized = value});
        button->setObjectName(value ? QStringLiteral("business-time-ok") : QStringLiteral("business-time-cancel"));
        *holder = button;
        actions.push_back(button);
    }
    auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Время")), .content = edit, .actions = actions});
    const std::optional<QVariant> answer = co_await showVelminaDialog(context, dialog);
    if (!answer || !answer->isValid())
        co_return std::nullopt;
    co_return answer->toTime();
}

// Pads to two places: 7 becomes "07" and 12 stays "12".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

// The order matters at the end: rebuild() needs the toggle and the scroll area, and load() runs at
// once up to its first wait, so the page has its body before any answer can arrive.
BusinessAccountScreen::BusinessAccountScreen(Deps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("BusinessAccountScreen"));
    AppState &state = m_deps.state;
    m_pictures = NetworkPictureSource::forAccount(state, this);
    auto *back = makePageBackButton(this, QStringLiteral("business-back"));
    auto *title = plainLabel(l10n::tr(QStringLiteral("Бизнес-аккаунт")));
    applyTextStyle(title, [](const QWidget *w) { return businessText(w, 20, 600, false); });
    m_toggle = new QToolButton;
    m_toggle->setObjectName(QStringLiteral("business-preview-toggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    connect(m_toggle, &QToolButton::clicked, this, [this] { togglePreview(); });
    auto *bar = new GlassAppBar(title, {m_toggle}, back);
    m_scroll = makePageScrollArea(QStringLiteral("business-list"));
    auto *page = new VelminaPageScaffold(bar, m_scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    rebuild();
    spawnDetached(load());
}

// Coroutines still waiting hold their own copy of this shared flag. It outlives the page and tells
// them not to use this.
BusinessAccountScreen::~BusinessAccountScreen() { *m_alive = false; }

void BusinessAccountScreen::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// Only the view changes. Both views are built from m_form, so unsaved edits show in the preview
// and are still there on the way back.
void BusinessAccountScreen::togglePreview()
{
    m_preview = !m_preview;
    rebuild();
}

// Runs on opening, on retry and after a successful save or disabling. A successful answer replaces
// the whole form; a failed one leaves the form, the baseline and the permissions as they were and
// only sets the error.
QCoro::Task<> BusinessAccountScreen::load()
{
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    WaitGuard guard(state);
    auto loading = state.accountSettings().loadBusinessProfile();
    const Json result = co_await std::move(loading);
    // The flag is tested first because the page may be gone. An answer for which the guard no
    // longer holds is dropped without a rebuild.
    if (!*alive || !guard.holds())
        co_return;
    if (readFlag(result, {"success"})) {
        // A successful answer without a profile is read as an empty object rather than as a
        // failure, as for an account that has none yet.
        const Json *profile = readObject(result, {"businessProfile"});
        applyBusinessProfile(m_form, profile ? *profile : Json::object());
        // The baseline is built from the form after it is filled, not from the raw answer.
        // Whatever the form normalises is thus the same on both sides when willPop() compares, and
        // an untouched form does not look edited.
        m_loadedPayload = businessPayload(m_form);
        m_isBusiness = readFlag(result, {"isBusiness"});
        // One flag covers two permissions: for an existing business profile it means editing,
        // otherwise it means that one may be created. The form's controls and save() need only
        // this one.
        m_canEdit = m_isBusiness ? readFlag(result, {"canEdit"}) : readFlag(result, {"canEnable"});
        m_canDisable = readFlag(result, {"canDisable"});
        m_nextEnableAt = readBusinessDate(result, "nextEnableAt");
        m_nextDisableAt = readBusinessDate(result, "nextDisableAt");
        m_error.reset();
    } else {
        const QString error = readText(result, {"error"});
        m_error = error.isEmpty() ? l10n::tr(QStringLiteral("Не удалось загрузить профиль")) : error;
    }
    m_loading = false;
    rebuild();
}

// Refuses to leave while a save or a disabling is running. Otherwise the helper is told whether
// there is typed input to lose; a form that is loading or cannot be edited never counts as edited.
QCoro::Task<bool> BusinessAccountScreen::willPop()
{
    if (m_saving)
        co_return false;
    const bool edited = !m_loading && m_canEdit && businessPayload(m_form) != m_loadedPayload;
    auto asking = mayDropTypedInput(QPointer<QWidget>(this), edited);
    co_return co_await std::move(asking);
}

// Checks the form, sends it, and on success makes the sent payload the new baseline and loads
// again. A reported failure keeps the form and the old baseline, so the changes still count as
// unsaved.
QCoro::Task<> BusinessAccountScreen::save()
{
    if (!m_canEdit || m_saving)
        co_return;
    // Checked before m_saving is raised, so a form with a problem returns with nothing to undo.
    if (const std::optional<QString> problem = businessFormProblem(m_form)) {
        snack(*problem);
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    m_saving = true;
    rebuild();
    // Taken once before the wait: the same value is sent and later becomes the baseline, whatever
    // the form holds by then.
    const Json sent = businessPayload(m_form);
    std::optional<QString> failure;
    try {
        auto saving = state.accountSettings().saveBusinessProfile(sent);
        failure = co_await std::move(saving);
    } catch (const StaleAnswer &) {
        // Saved for an account left meanwhile: nothing was applied.
        if (*alive) {
            m_saving = false;
            rebuild();
        }
        co_return;
    }
    if (!*alive)
        co_return;
    m_saving = false;
    // Set without waiting for the reload, so the rebuild below already shows the connected state,
    // with the auto-reply card and the button for disabling.
    if (!failure)
        m_isBusiness = true;
    rebuild();
    if (failure) {
        snack(*failure);
        co_return;
    }
    // What was saved is no longer an edit, even before the reload answers.
    m_loadedPayload = sent;
    snack(l10n::tr(QStringLiteral("Бизнес-профиль сохранён")));
    // The server's view is fetched again because permissions and dates may have changed along with
    // the profile.
    co_await load();
}

// Shares m_saving with save(), so the two cannot run side by side and the page cannot be left
// during either.
QCoro::Task<> BusinessAccountScreen::disable()
{
    if (m_saving || !m_canDisable)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const bool sure = co_await confirmWithVelminaDialog(
        this, {.title = l10n::tr(QStringLiteral("Отключить бизнес-аккаунт?")),
               .message = l10n::tr(QStringLiteral(
                   "Отметка компании исчезнет. Заполненные данные сохранятся для повторного подключения.")),
               .cancel = l10n::tr(QStringLiteral("Отмена")),
               .proceed = l10n::tr(QStringLiteral("Отключить")),
               .destructive = true});
    // The page may have been closed while the question was open, so the flag is tested before the
    // answer is acted on.
    if (!*alive || !sure)
        co_return;
    m_saving = true;
    rebuild();
    std::optional<QString> failure;
    try {
        auto disabling = m_deps.state.accountSettings().disableBusinessProfile();
        failure = co_await std::move(disabling);
    } catch (const StaleAnswer &) {
        // Asked for an account left meanwhile: nothing was applied.
        if (*alive) {
            m_saving = false;
            rebuild();
        }
        co_return;
    }
    if (!*alive)
        co_return;
    m_saving = false;
    // The form's contents are left alone; only the status changes, and the rebuild drops the
    // auto-reply card with it.
    if (!failure)
        m_isBusiness = false;
    rebuild();
    if (failure) {
        snack(*failure);
        co_return;
    }
    co_await load();
}

// Sets one end of a day's hours, key being "open" or "close" as the day buttons pass it. The index
// is checked before the wait, since it was fixed when the button was built.
QCoro::Task<> BusinessAccountScreen::pickTime(int day, QString key)
{
    if (!m_canEdit || day < 0 || day >= int(m_form.workingHours.size()))
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // The bytes are kept in a local because constData() points into them; they serve again as the
    // key after the wait.
    const QByteArray k = key.toUtf8();
    const QTime start = businessPickerStart(m_form.workingHours[std::size_t(day)], k.constData());
    // A picker supplied through the dependencies is used when there is one, and the page's own
    // dialog otherwise.
    auto asking = m_deps.pickTime ? m_deps.pickTime(this, start) : askTime(this, start);
    const std::optional<QTime> picked = co_await std::move(asking);
    // The index is checked again because a load finishing during the wait can replace the list
    // with a shorter one.
    if (!*alive || !picked || day >= int(m_form.workingHours.size()))
        co_return;
    // Stored with leading zeros: five past nine becomes "09:05".
    m_form.workingHours[std::size_t(day)][k.toStdString()] =
        toStd(twoDigits(picked->hour()) + u':' + twoDigits(picked->minute()));
    rebuild();
}

// Picks a picture, uploads it and puts the resulting address into the form. Nothing is saved to
// the profile here; that is left to save().
QCoro::Task<> BusinessAccountScreen::pickLogo()
{
    if (!m_canEdit || m_uploadingLogo)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    // Made before the picker opens, so it covers the time spent choosing as well as the upload.
    WaitGuard guard(state);
    const std::optional<PickedPicture> picked = co_await pickChatPicture(this, m_deps.files);
    // Cancelling, an empty file and a guard that no longer holds all end here, before the upload
    // flag is raised.
    if (!*alive || !picked || picked->bytes.isEmpty() || !guard.holds())
        co_return;
    m_uploadingLogo = true;
    rebuild();
    std::optional<QString> url;
    try {
        // The name carries the current time in milliseconds, as in
        // "business_logo_1700000000000.jpg", so uploads at different moments get different names.
        auto uploading = state.sending().uploadFile(
            picked->bytes,
            QStringLiteral("business_logo_") + QString::number(state.clock().nowLocal().toMSecsSinceEpoch())
                + QStringLiteral(".jpg"));
        url = co_await std::move(uploading);
    } catch (...) {
        // The flag is lowered before the exception goes on; otherwise the button would stay
        // disabled with its loading text.
        if (*alive) {
            m_uploadingLogo = false;
            rebuild();
        }
        throw;
    }
    if (!*alive)
        co_return;
    m_uploadingLogo = false;
    // The address was obtained for a state that no longer holds, so it is not put into the form;
    // the rebuild only brings the button back.
    if (!guard.holds()) {
        rebuild();
        co_return;
    }
    if (!url)
        snack(l10n::tr(QStringLiteral("Не удалось загрузить логотип")));
    else
        m_form.logo = *url;
    rebuild();
}

// Serves both views. The preview gets the bare avatar; the form gets it with the pick button in a
// holder, and only then is it remembered in m_logo, so that typing the company name can update its
// initials.
QWidget *BusinessAccountScreen::logoAvatar(const QString &name, bool pickable)
{
    auto *avatar = new InitialsAvatar(name, 36);
    avatar->setObjectName(pickable ? QStringLiteral("business-logo") : QStringLiteral("business-preview-logo"));
    avatar->setFixedSize(72, 72);
    avatar->setPictureSource(m_pictures);
    if (!m_form.logo.trimmed().isEmpty()) {
        // A stored address may be relative, so it is resolved against the API origin; if that
        // gives nothing, the text is used as it is.
        const std::optional<QString> absolute = absoluteMediaUrl(m_deps.state.mediaUrlContext().apiOrigin, m_form.logo);
        avatar->setImageUrl(absolute.value_or(m_form.logo));
    }
    if (!pickable)
        return avatar;
    m_logo = avatar;
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("business-logo-pick"));
    button->setAutoRaise(true);
    button->setText(m_uploadingLogo ? l10n::tr(QStringLiteral("Загрузка…")) : l10n::tr(QStringLiteral("Изменить логотип")));
    button->setEnabled(m_canEdit && !m_uploadingLogo);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QToolButton::clicked, this, [this] { spawnDetached(pickLogo()); });
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(avatar);
    row->addWidget(button);
    row->addStretch(1);
    return holder;
}

// The line is the general one unless a waiting period applies. Without a business profile
// m_canEdit means "may be created", so the first case is a creation that has to wait for its date;
// the second is an active profile that cannot be switched off yet.
QWidget *BusinessAccountScreen::statusCard()
{
    const QString sync = l10n::tr(QStringLiteral("Данные синхронизируются с веб-версией и показываются во всех разделах Velmina."));
    QString line = sync;
    if (!m_isBusiness && m_nextEnableAt && !m_canEdit)
        line = l10n::trFormat(QStringLiteral("Повторное подключение доступно {0}."), {formatBusinessDate(m_nextEnableAt)});
    else if (m_isBusiness && !m_canDisable && m_nextDisableAt)
        line = l10n::trFormat(QStringLiteral("Профиль активен. Отключение доступно {0}."), {formatBusinessDate(m_nextDisableAt)});
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(businessLabel(m_isBusiness ? l10n::tr(QStringLiteral("Компания подключена"))
                                                 : l10n::tr(QStringLiteral("Профиль компании")),
                                    17, 600, false, QStringLiteral("business-status-title")));
    column->addWidget(businessLabel(line, 14, 400, true, QStringLiteral("business-status-line")));
    return businessCard(content, QStringLiteral("business-status"));
}

// One row per day of the form, named by index, such as "business-day-0-switch". An empty list
// gives an empty card. The callbacks capture the index and not the day, because a load may replace
// the list the reference points into.
QWidget *BusinessAccountScreen::workingHoursCard()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    const auto count = int(m_form.workingHours.size());
    for (int i = 0; i < count; ++i) {
        const Json &day = m_form.workingHours[std::size_t(i)];
        // Only a real true counts as closed; a missing or non-boolean value means open. The tests
        // must come first: indexing a const Json with a missing key is undefined, and the get
        // needs a boolean.
        const bool closed = day.is_object() && day.value("closed", Json()).is_boolean() && day["closed"].get<bool>();
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("business-day-%1").arg(i));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->addWidget(businessLabel(readText(day, {"day"}), 15, 600, false), 1);
        // A closed day hides its times but keeps them in the form, so opening it again brings them
        // back.
        if (closed) {
            line->addWidget(businessLabel(l10n::tr(QStringLiteral("Выходной")), 14, 400, true));
        } else {
            for (const char *key : {"open", "close"}) {
                const QString value = readText(day, {key});
                const QString prefix = std::string_view(key) == "open" ? l10n::tr(QStringLiteral("С")) : l10n::tr(QStringLiteral("До"));
                // A time that is not set shows as "--:--", and the button still opens the picker.
                auto *button = new QPushButton(prefix + u' ' + (value.isEmpty() ? QStringLiteral("--:--") : value));
                button->setObjectName(QStringLiteral("business-day-%1-%2").arg(i).arg(QString::fromLatin1(key)));
                button->setEnabled(m_canEdit);
                const QString k = QString::fromLatin1(key);
                connect(button, &QPushButton::clicked, this, [this, i, k] { spawnDetached(pickTime(i, k)); });
                line->addWidget(button);
            }
        }
        // The switch reads "open" while the form stores "closed", hence the negation. Without the
        // right to edit, an empty callback is passed.
        auto *toggle = new VelminaSwitch(!closed, m_canEdit ? VelminaSwitch::OnChanged([this, i](bool on) {
            if (i < int(m_form.workingHours.size())) {
                m_form.workingHours[std::size_t(i)]["closed"] = !on;
                // The rebuild replaces the very switch that is calling, so it is queued until the
                // callback has returned.
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            }
        }) : VelminaSwitch::OnChanged{}, readText(day, {"day"}));
        toggle->setObjectName(QStringLiteral("business-day-%1-switch").arg(i));
        toggle->setEnabled(m_canEdit);
        line->addWidget(toggle);
        column->addWidget(row);
        if (i + 1 < count) {
            auto *divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            column->addWidget(divider);
        }
    }
    return businessCard(content, QStringLiteral("business-hours"));
}

// Fills the column that rebuild() gave the holder; the cast relies on that layout being a
// QVBoxLayout. Each field is bound to a member of the form by pointer, so a new text field needs a
// member and one call here.
void BusinessAccountScreen::buildForm(QWidget *holder)
{
    auto *column = static_cast<QVBoxLayout *>(holder->layout());
    const auto section = [column](const char *upper) {
        column->addWidget(businessLabel(businessSectionCaption(QString::fromUtf8(upper)), 13, 600, true));
    };
    // Points at the card being filled. openCard() must come before the first field() of a section,
    // since field() adds to this pointer; the section for the working hours has its own card and
    // leaves it alone.
    QVBoxLayout *cardColumn = nullptr;
    const auto openCard = [&cardColumn, column](const QString &name) {
        auto *content = new QWidget;
        cardColumn = new QVBoxLayout(content);
        cardColumn->setContentsMargins(0, 0, 0, 0);
        cardColumn->setSpacing(10);
        column->addWidget(businessCard(content, name));
    };
    // One line gives a single-line input with the label inside; more lines give a caption, a text
    // box and, when there is a limit, a counter. The star for a required field is only a mark: the
    // check itself is made in save().
    const auto field = [this, &cardColumn](QString BusinessForm::*member, const char *label, const QString &name, int lines,
                                           const QString &hint = {}, std::optional<int> limit = std::nullopt,
                                           bool required = false) {
        const QString shown = l10n::tr(QString::fromUtf8(label)) + (required ? QStringLiteral(" *") : QString());
        if (lines <= 1) {
            auto *edit = new AuthTextField([shown, hint](const QWidget *w) {
                return velminaInputDecoration(w, VelminaColors::of(w), hint, {.label = shown, .borderRadius = 14});
            });
            edit->setObjectName(QStringLiteral("business-") + name);
            edit->edit()->setObjectName(QStringLiteral("business-") + name + QStringLiteral("-edit"));
            edit->setText(m_form.*member);
            edit->setEnabled(m_canEdit);
            // Connected after setText(), so filling the field does not write back to the form.
            // Typing stores the text without a rebuild, which would replace the field and lose the
            // cursor.
            connect(edit->edit(), &QLineEdit::textChanged, this, [this, member](const QString &text) {
                m_form.*member = text;
                // The logo's initials follow the name as it is typed.
                if (member == &BusinessForm::companyName && m_logo)
                    m_logo->setName(text.trimmed().isEmpty() ? l10n::tr(QStringLiteral("Компания")) : text.trimmed());
            });
            cardColumn->addWidget(edit);
            return;
        }
        cardColumn->addWidget(businessLabel(shown, 13, 600, true));
        auto *edit = new VelminaDialogTextField({.hintText = hint, .minLines = lines, .maxLines = lines, .maxLength = limit});
        edit->setObjectName(QStringLiteral("business-") + name);
        edit->setPlainText(m_form.*member);
        edit->setEnabled(m_canEdit);
        QLabel *counter = nullptr;
        if (limit) {
            // Counts as QString does, in UTF-16 units: "abc" shows 3/500, and an emoji outside the
            // basic plane adds 2.
            counter = businessLabel(QStringLiteral("%1/%2").arg((m_form.*member).size()).arg(*limit), 12, 400, true);
            counter->setAlignment(Qt::AlignRight);
        }
        connect(edit, &QPlainTextEdit::textChanged, this, [this, member, edit, counter, limit] {
            m_form.*member = edit->toPlainText();
            if (counter)
                counter->setText(QStringLiteral("%1/%2").arg((m_form.*member).size()).arg(*limit));
        });
        cardColumn->addWidget(edit);
        if (counter)
            cardColumn->addWidget(counter);
    };

    section("ПРОФИЛЬ КОМПАНИИ");
    openCard(QStringLiteral("business-profile-card"));
    const QString name = m_form.companyName.trimmed();
    // The logo is built before the company name field, whose handler updates it.
    cardColumn->addWidget(logoAvatar(name.isEmpty() ? l10n::tr(QStringLiteral("Компания")) : name, true));
    field(&BusinessForm::companyName, "Название компании", QStringLiteral("company"), 1,
          l10n::tr(QStringLiteral("Например, VELMINA Studio")), std::nullopt, true);
    field(&BusinessForm::shortDescription, "Краткое описание", QStringLiteral("short"), 2,
          l10n::tr(QStringLiteral("Коротко о деятельности компании")));
    field(&BusinessForm::description, "Подробное описание", QStringLiteral("description"), 5,
          l10n::tr(QStringLiteral("Расскажите о компании подробнее")), 500);
    field(&BusinessForm::category, "Категория", QStringLiteral("category"), 1, l10n::tr(QStringLiteral("IT, образование, услуги…")));
    field(&BusinessForm::serviceCategories, "Категории услуг", QStringLiteral("service-categories"), 1,
          l10n::tr(QStringLiteral("Через запятую")));
    field(&BusinessForm::services, "Услуги", QStringLiteral("services"), 4, l10n::tr(QStringLiteral("Что предлагает компания")));

    section("КОНТАКТЫ И АДРЕС");
    openCard(QStringLiteral("business-contacts-card"));
    field(&BusinessForm::website, "Сайт", QStringLiteral("website"), 1);
    field(&BusinessForm::phone, "Телефон", QStringLiteral("phone"), 1);
    field(&BusinessForm::secondaryPhone, "Дополнительный телефон", QStringLiteral("secondary-phone"), 1);
    field(&BusinessForm::email, "E-mail", QStringLiteral("email"), 1);
    field(&BusinessForm::address, "Адрес", QStringLiteral("address"), 2);
    field(&BusinessForm::city, "Город", QStringLiteral("city"), 1);
    field(&BusinessForm::region, "Регион", QStringLiteral("region"), 1);
    field(&BusinessForm::timezone, "Часовой пояс", QStringLiteral("timezone"), 1);

    section("ГРАФИК РАБОТЫ");
    column->addWidget(workingHoursCard());

    section("ССЫЛКИ И ДОПОЛНИТЕЛЬНО");
    openCard(QStringLiteral("business-links-card"));
    field(&BusinessForm::socialLinks, "Социальные сети", QStringLiteral("social-links"), 4,
          l10n::tr(QStringLiteral("Максимум 5 ссылок всего")) + u'\n' + l10n::tr(QStringLiteral("Telegram — https://...")));
    field(&BusinessForm::additionalLinks, "Дополнительные ссылки", QStringLiteral("additional-links"), 4,
          l10n::tr(QStringLiteral("Название — https://...")));
    field(&BusinessForm::additionalInfo, "Дополнительные сведения", QStringLiteral("additional-info"), 5, {}, 500);

    auto *saveButton = new VelminaFilledButton(m_isBusiness ? l10n::tr(QStringLiteral("Сохранить изменения"))
                                                            : l10n::tr(QStringLiteral("Создать бизнес-аккаунт")),
                                               [this] { spawnDetached(save()); });
    saveButton->setObjectName(QStringLiteral("business-save"));
    // Depends on permissions and m_saving, not on what is typed, so it needs no update between
    // rebuilds.
    saveButton->setEnabled(!m_saving && m_canEdit);
    column->addWidget(saveButton);
    if (m_isBusiness) {
        // While disabling is not allowed yet, the button stays visible but off, and its text gives
        // the date from which it will be.
        auto *off = new QPushButton(m_canDisable ? l10n::tr(QStringLiteral("Отключить бизнес-аккаунт"))
                                                 : l10n::trFormat(QStringLiteral("Отключение с {0}"), {formatBusinessDate(m_nextDisableAt)}));
        off->setObjectName(QStringLiteral("business-disable"));
        off->setEnabled(!m_saving && m_canDisable);
        off->setMinimumHeight(44);
        whenThemed(off, [](QWidget *w) {
            const VelminaColors &c = VelminaColors::of(w);
            // Both %1 take the danger colour, for text and border; the disabled state uses the
            // secondary one.
            w->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:1px solid %1;border-radius:22px;background:transparent;}"
                                            "QPushButton:disabled{color:%2;border-color:%2;}")
                                 .arg(c.danger().name(), c.textSec.name()));
        });
        connect(off, &QPushButton::clicked, this, [this] { spawnDetached(disable()); });
        column->addWidget(off);
    }
}

// Reads the form and not the last saved profile, so it shows the edits as they stand. Fields that
// are blank after trimming leave no row.
void BusinessAccountScreen::buildPreview(QWidget *holder)
{
    auto *column = static_cast<QVBoxLayout *>(holder->layout());
    auto *content = new QWidget;
    auto *card = new QVBoxLayout(content);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(8);
    const QString name = m_form.companyName.trimmed();
    const QString shownName = name.isEmpty() ? l10n::tr(QStringLiteral("Название компании")) : name;
    auto *header = new QWidget;
    // Decided when the preview is built: at 300 or wider the names stand beside the logo, below
    // that under it.
    const bool beside = width() >= 300;
    QBoxLayout *headerLayout = beside ? static_cast<QBoxLayout *>(new QHBoxLayout(header)) : new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(logoAvatar(shownName, false), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    QLabel *title = plainLabel(shownName);
    title->setObjectName(QStringLiteral("business-preview-name"));
    title->setWordWrap(true);
    applyTextStyle(title, [](const QWidget *w) {
        TextStyle style = businessText(w, 22, 600, false);
        style.families = familiesWithEmoji(displayFontFamilyOf(w));
        return style;
    });
    names->addWidget(title);
    names->addWidget(businessLabel(l10n::tr(QStringLiteral("Компания")), 14, 400, true));
    if (const QString category = m_form.category.trimmed(); !category.isEmpty())
        names->addWidget(businessLabel(category, 14, 400, true, QStringLiteral("business-preview-category")));
    headerLayout->addLayout(names, 1);
    card->addWidget(header);
    if (const QString shortText = m_form.shortDescription.trimmed(); !shortText.isEmpty())
        card->addWidget(businessLabel(shortText, 15, 400, false, QStringLiteral("business-preview-short")));
    QStringList place;
    // City first, then address, skipping blanks, so no stray comma appears: "Казань" with an empty
    // address gives just "Казань".
    for (const QString &piece : {m_form.city.trimmed(), m_form.address.trimmed()})
        if (!piece.isEmpty())
            place.push_back(piece);
    const std::pair<const char *, QString> contacts[] = {{"Адрес", place.join(QStringLiteral(", "))},
                                                         {"Сайт", m_form.website.trimmed()},
                                                         {"Телефон", m_form.phone.trimmed()},
                                                         {"E-mail", m_form.email.trimmed()}};
    for (const auto &[label, value] : contacts)
        if (!value.isEmpty())
            card->addWidget(businessLabel(l10n::tr(QString::fromUtf8(label)) + QStringLiteral(": ") + value, 14, 400, false,
                                          QStringLiteral("business-preview-contact")));
    int index = 0;
    for (const BusinessLink &link : businessPreviewLinks(m_form)) {
        const QUrl url(link.url);
        // Only web addresses can be opened. A link with another scheme is still listed, but as a
        // disabled button without the arrow or a click handler.
        const bool web = url.scheme() == u"http" || url.scheme() == u"https";
        auto *row = new QPushButton(QStringLiteral("🔗 ") + (link.label.isEmpty() ? link.url : link.label)
                                    + (web ? QStringLiteral(" ↗") : QString()));
        row->setObjectName(QStringLiteral("business-preview-link-%1").arg(index++));
        row->setFlat(true);
        row->setEnabled(web);
        whenThemed(row, [](QWidget *w) {
            w->setStyleSheet(QStringLiteral("QPushButton{text-align:left;border:none;color:%1;}").arg(VelminaColors::of(w).accent.name()));
        });
        if (web)
            connect(row, &QPushButton::clicked, this, [this, target = link.url] {
                DesktopUrlLauncher desktop;
                // The error callback holds a guarded pointer, so a failure reported after the page
                // has closed is ignored.
                const QPointer<BusinessAccountScreen> self(this);
                openLink(LinkContext{.launcher = m_deps.launcher ? *m_deps.launcher : desktop,
                                     .showError = [self](const QString &text) {
                                         if (self)
                                             self->snack(text);
                                     }},
                         QUrl(target));
            });
        card->addWidget(row);
    }
    if (const QString services = m_form.services.trimmed(); !services.isEmpty()) {
        card->addWidget(businessLabel(l10n::tr(QStringLiteral("Услуги")), 15, 700, false));
        card->addWidget(businessLabel(services, 14, 400, false, QStringLiteral("business-preview-services")));
    }
    column->addWidget(businessCard(content, QStringLiteral("business-preview")));
}

// Every view of the page comes from here: a spinner while loading, otherwise an error card if
// there is one, the status, and the form or the preview. A failed reload therefore shows its error
// above the values still in the form.
void BusinessAccountScreen::rebuild()
{
    m_toggle->setVisible(!m_loading);
    m_toggle->setText(m_preview ? l10n::tr(QStringLiteral("Редактировать")) : l10n::tr(QStringLiteral("Предпросмотр")));
    m_toggle->setToolTip(m_toggle->text());
    // Read before the old body is taken out, because the scroll range changes with the widget.
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("business-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    if (m_loading) {
        column->addStretch(1);
        column->addWidget(new VelminaSpinner, 0, Qt::AlignCenter);
        column->addStretch(1);
    } else {
        if (m_error) {
            auto *content = new QWidget;
            auto *line = new QHBoxLayout(content);
            line->setContentsMargins(0, 0, 0, 0);
            QLabel *text = businessLabel(*m_error, 14, 400, false, QStringLiteral("business-error-text"));
            applyTextStyle(text, [](const QWidget *w) {
                TextStyle style = businessText(w, 14, 400, false);
                style.color = VelminaColors::of(w).danger();
                return style;
            });
            line->addWidget(text, 1);
            auto *retry = new QPushButton(l10n::tr(QStringLiteral("Повторить")));
            retry->setObjectName(QStringLiteral("business-retry"));
            retry->setFlat(true);
            connect(retry, &QPushButton::clicked, this, [this] { spawnDetached(load()); });
            line->addWidget(retry);
            column->addWidget(businessCard(content, QStringLiteral("business-error")));
        }
        column->addWidget(statusCard());
        // The card keeps its own edits across rebuilds; leaving the form or
        // the business account ends it, and a new one loads again.
        if (!m_preview && m_isBusiness) {
            if (!m_autoReply)
                m_autoReply = new BusinessAutoReplyCard({.state = m_deps.state});
            // Frees the kept card from the old body, which is deleted below together with whatever
            // is still inside it.
            m_autoReply->setParent(nullptr);
            column->addWidget(m_autoReply);
        } else if (m_autoReply) {
            // The pointer is cleared at once although the deletion comes later, so the next
            // rebuild cannot pick up a card that is on its way out.
            m_autoReply->deleteLater();
            m_autoReply = nullptr;
        }
        if (m_preview)
            buildPreview(body);
        else
            buildForm(body);
        column->addStretch(1);
    }
    // The old body is taken out first because setWidget() would delete it on the spot. save() can
    // get here straight from its own button's click, and that button has to survive until the
    // click is finished.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(centredColumnHolder(body));
    if (old)
        old->deleteLater();
    if (m_scroll->verticalScrollBar())
        QMetaObject::invokeMethod(m_scroll, [s = QPointer<QScrollArea>(m_scroll), scrolled] {
            if (s)
                s->verticalScrollBar()->setValue(scrolled);
        }, Qt::QueuedConnection);
}

} // namespace velmina
