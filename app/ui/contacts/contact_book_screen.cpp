/*
 * Shows the imported contact book and lets the user switch it on, refresh it or erase it. The
 * constructor builds the widgets once, and apply() fills them from ContactBookSync together with
 * the screen's own m_busy and m_error, on each change signal and around each action. Button
 * presses pass through run(), which admits one action at a time and turns an exception into the
 * error line. enable() and disable() ask in a dialog before they change the book. Coroutines that
 * outlive a wait consult a copy of m_alive before touching the screen again.
 */
#include "ui/contacts/contact_book_screen.h"

#include "api/phone_identity_api.h"
#include "l10n/tr.h"
#include "services/contact_book_sync.h"
#include "state/app_state.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/layout_utils.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// The colour comes as a function and not as a value, so that each theming looks it up afresh; a
// QColor captured here would stay that of the first theme.
QLabel *bookLabel(const QString &text, double pixels, int weight, QColor (*color)(const QWidget *))
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    whenThemed(label, [pixels, weight, color](QWidget *w) {
        auto *l = static_cast<QLabel *>(w);
        QFont font = l->font();
        // The size follows the text scale, 14 at a scale of 1.3 giving 18, and stays at 1 or more
        // because QFont rejects a pixel size of zero.
        font.setPixelSize(std::max(1, qRound(pixels * textScaleOf(l))));
        font.setWeight(static_cast<QFont::Weight>(weight));
        l->setFont(font);
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, color(l));
        l->setPalette(palette);
    });
    return label;
}

QColor bookMain(const QWidget *w) { return VelminaColors::of(w).textMain; }
QColor bookSecondary(const QWidget *w) { return VelminaColors::of(w).textSec; }
QColor bookDanger(const QWidget *w) { return VelminaColors::of(w).danger(); }

QToolButton *bookTextButton(const QString &label)
{
    auto *button = new QToolButton;
    button->setText(label);
    button->setAccessibleName(label);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    whenThemed(button, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::ButtonText, VelminaColors::of(w).accent);
        w->setPalette(palette);
    });
    return button;
}

// Reads a field that may hold a string or a number: "42" and 42 both give 42. A missing key, null,
// a boolean, an array or an object gives an empty string, which callers take as absent. The type
// checks come first because asking a number for a std::string would throw.
QString entryText(const Json &entry, const char *key)
{
    const Json *value = field(entry, key);
    if (!value)
        return {};
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_number())
        return QString::fromStdString(value->dump());
    return {};
}

} // namespace

ContactBookScreen::ContactBookScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("ContactBookScreen"));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    m_progress = new ThinProgressBar(0.3);
    layout->addWidget(m_progress);
    // Created empty, like the error and count labels below; apply() supplies their texts at the
    // end of the constructor.
    m_status = bookLabel({}, 17, 600, bookMain);
    m_status->setObjectName(QStringLiteral("book-status"));
    layout->addWidget(m_status);
    layout->addSpacing(12);
    layout->addWidget(bookLabel(l10n::tr(QStringLiteral("Здесь находятся импортированные контакты. Контакты, "
                                                        "добавленные вручную в Velmina, сохраняются отдельно.")),
                                14, 400, bookSecondary));
    m_unavailable = bookLabel(l10n::tr(QStringLiteral("Синхронизация телефонной книги пока недоступна.")), 14, 400,
                              bookSecondary);
    m_unavailable->setContentsMargins(0, 20, 0, 20);
    layout->addWidget(m_unavailable);
    layout->addSpacing(12);
    m_enable = new VelminaFilledButton(l10n::tr(QStringLiteral("Включить синхронизацию")),
                                       [this] { spawnDetached(run([this] { return enable(); })); });
    m_enable->setObjectName(QStringLiteral("book-enable"));
    layout->addWidget(m_enable);
    m_refresh = new VelminaFilledButton(l10n::tr(QStringLiteral("Обновить контакты")), [this] {
        spawnDetached(run([this] { return m_state.contactBook().refresh(true); }));
    });
    m_refresh->setObjectName(QStringLiteral("book-refresh"));
    layout->addWidget(m_refresh);
    auto *disable = bookTextButton(l10n::tr(QStringLiteral("Отключить и удалить импортированную книгу")));
    disable->setObjectName(QStringLiteral("book-disable"));
    // The explicit this-> is needed, as the local button named disable hides the method of that
    // name.
    connect(disable, &QToolButton::clicked, this, [this] { spawnDetached(run([this] { return this->disable(); })); });
    m_disable = disable;
    layout->addWidget(m_disable, 0, Qt::AlignLeft);
    m_errorLine = bookLabel({}, 14, 500, bookDanger);
    m_errorLine->setObjectName(QStringLiteral("book-error"));
    m_errorLine->setContentsMargins(0, 12, 0, 12);
    layout->addWidget(m_errorLine);
    layout->addSpacing(12);
    m_count = bookLabel({}, 14, 600, bookSecondary);
    m_count->setObjectName(QStringLiteral("book-count"));
    layout->addWidget(m_count);
    m_entries = new QVBoxLayout;
    m_entries->setSpacing(0);
    layout->addLayout(m_entries);
    layout->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the viewport from painting its own background over the page's.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(new VelminaContentFrame(body, 720));
    auto *page = new VelminaPageScaffold(
        makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Телефонная книга")), {}, makePageBackButton(this, QStringLiteral("book-back"))),
        scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    // With the screen as receiver, the connection ends when the screen is destroyed. The direct
    // call after it shows the state that already stands, for which no signal would come.
    connect(&m_state.contactBook(), &ContactBookSync::changed, this, &ContactBookScreen::apply);
    apply();
    // Opening the screen syncs, once the screen stands.
    QTimer::singleShot(0, this, [this] { spawnDetached(m_state.contactBook().runSync()); });
}

// The flag is shared with suspended coroutines. They hold their own pointer to it, so they can
// read false after the screen and its m_alive member are gone.
ContactBookScreen::~ContactBookScreen() { *m_alive = false; }

// isHidden() reflects the explicit hiding done in apply(), so the answer also holds while the page
// itself is not yet on show; isVisible() would be false then.
QString ContactBookScreen::errorText() const { return m_errorLine->isHidden() ? QString() : m_errorLine->text(); }

QString ContactBookScreen::statusText() const { return m_status->text(); }

// Reads the titles back from the property that apply() puts on each row. Layout items without a
// widget are passed over.
QStringList ContactBookScreen::entryTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_entries->count(); ++i)
        if (QWidget *row = m_entries->itemAt(i)->widget())
            titles.push_back(row->property("entryTitle").toString());
    return titles;
}

// Brings the whole screen in line with the current state and can be called at any time, also
// repeatedly. It changes nothing in the book, and the contact rows are built anew on each call.
void ContactBookScreen::apply()
{
    const ContactBookSync &book = m_state.contactBook();
    m_progress->setVisible(m_busy);
    m_status->setText(book.isEnabled() ? l10n::tr(QStringLiteral("Синхронизация включена"))
                                       : l10n::tr(QStringLiteral("Синхронизация выключена")));
    m_unavailable->setVisible(!book.isAvailable());
    // The button to switch on and the pair to refresh or erase exclude each other through
    // isEnabled(). The notice depends on availability alone, so a book that is enabled but
    // unavailable shows it together with that pair.
    m_enable->setVisible(book.isAvailable() && !book.isEnabled());
    m_enable->setText(book.needsConsentRenewal() ? l10n::tr(QStringLiteral("Обновить отдельное согласие"))
                                                 : l10n::tr(QStringLiteral("Включить синхронизацию")));
    // The caption switches between enabling and renewing consent, so the accessible name has to
    // follow it.
    m_enable->setAccessibleName(m_enable->text());
    m_refresh->setVisible(book.isEnabled());
    m_disable->setVisible(book.isEnabled());
    for (QAbstractButton *button : {m_enable, m_refresh, m_disable})
        button->setEnabled(!m_busy);
    // An error from the screen's own action goes before the book's last one and stays until the
    // next run() resets it.
    const std::optional<QString> error = m_error ? m_error : book.lastError();
    m_errorLine->setText(error.value_or(QString()));
    m_errorLine->setVisible(error.has_value());
    const std::vector<Json> &entries = book.entries();
    m_count->setText(l10n::trFormat(QStringLiteral("Доступно контактов: {0}"), {int(entries.size())}));
    // The old rows have to leave first, or each call would add a second list below the last.
    clearLayoutLater(m_entries);
    for (const Json &entry : entries) {
        QString title = entryText(entry, "name");
        if (title.isEmpty() && !(field(entry, "name") && field(entry, "name")->is_string()))
            title = l10n::tr(QStringLiteral("Контакт"));
        const QString handle = entryText(entry, "handle");
        // The handle wins: with the handle anna the line reads @anna, and without a handle a
        // numericId of 42 gives ID 42.
        const QString subtitle =
            handle.isEmpty() ? QStringLiteral("ID ") + entryText(entry, "numericId") : QStringLiteral("@") + handle;
        auto *row = new QWidget;
        row->setProperty("entryTitle", title);
        auto *column = new QVBoxLayout(row);
        column->setContentsMargins(0, 10, 0, 10);
        column->setSpacing(2);
        column->addWidget(bookLabel(title, 15, 600, bookMain));
        column->addWidget(bookLabel(subtitle, 13, 400, bookSecondary));
        m_entries->addWidget(row);
    }
}

// Wraps a button's action with the busy state and error handling. The action is taken by value, so
// the coroutine's frame keeps the closure alive while the task made from it is suspended.
QCoro::Task<> ContactBookScreen::run(std::function<QCoro::Task<>()> action)
{
    // A second request during a running action is dropped, not queued. No wait lies between this
    // check and setting the flag, so two presses cannot both get through.
    if (m_busy)
        co_return;
    // Copied before the wait, since afterwards m_alive itself may belong to a destroyed screen.
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    m_error.reset();
    // Shows the busy state at once: progress visible, buttons disabled and the previous action's
    // error cleared.
    apply();
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        // Only stored here, because the error goes into a member and the screen's survival has to
        // be checked first. If the screen is gone, the failure is dropped with it.
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (failure)
        m_error = PhoneIdentityApi::errorText(failure);
    // Cleared before apply(), which would otherwise leave the buttons disabled. A cancelled dialog
    // also ends up here, as an ordinary return without an error.
    m_busy = false;
    apply();
}

// Asks for consent and then enables syncing with the version of the document that was current when
// the dialog opened. Called through run(), which handles what it throws.
QCoro::Task<> ContactBookScreen::enable()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Remembered because the account can change while the dialog is open, and consent given under
    // one account must not be used for another.
    const QString account = m_state.currentUserId();
    const std::optional<Json> document = m_state.contactBook().consentDocument();
    // Thrown before any dialog is built; run() catches it and puts its text on the error line.
    if (!document)
        throw PhoneIdentityMessage(l10n::tr(QStringLiteral("Актуальные условия пока недоступны.")));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(bookLabel(
        l10n::tr(QStringLiteral("Приложение прочитает имена и мобильные номера РФ для поиска доступных аккаунтов. "
                                "Найденные контакты будут храниться в вашей закрытой книге на сервере и появятся "
                                "на других устройствах. Разрешение Android не заменяет это согласие. Отзыв очищает "
                                "импортированную книгу.")),
        14, 400, bookSecondary));
    QToolButton *read = bookTextButton(l10n::tr(QStringLiteral("Прочитать отдельное согласие")));
    connect(read, &QToolButton::clicked, content, [content] {
        // The phone documents' reader is not built yet: its named stand-in opens.
        if (Navigator *navigator = Navigator::of(content))
            spawnDetached(withoutResult(navigator->push(new PlaceholderScreen(
                {.name = QStringLiteral("PhoneDocumentScreen"),
                 .title = l10n::tr(QStringLiteral("Согласие на синхронизацию контактов")),
                 .withBack = true}))));
    });
    column->addWidget(read, 0, Qt::AlignLeft);
    auto *tick = new QCheckBox(l10n::tr(QStringLiteral("Разрешаю синхронизацию на указанных условиях")));
    tick->setObjectName(QStringLiteral("book-consent"));
    column->addWidget(tick);
    // Both actions close the dialog with a boolean, which comes back below as the answer.
    auto *cancel = new VelminaDialogAction(
        {.label = l10n::tr(QStringLiteral("Отмена")), .onPressed = [content] { closeEnclosingLayer(content, false); }});
    auto *proceed = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Включить")),
                                             .onPressed = [content] { closeEnclosingLayer(content, true); },
                                             .emphasized = true});
    proceed->setObjectName(QStringLiteral("book-consent-enable"));
    // Starts disabled to match the unticked box. From then on the toggled value drives it
    // directly, so removing the tick disables it again.
    proceed->setEnabled(false);
    connect(tick, &QCheckBox::toggled, proceed, &QWidget::setEnabled);
    auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Синхронизация контактов")),
                                           .content = content,
                                           .actions = {cancel, proceed}});
    QCoro::Task<std::optional<QVariant>> asking = showVelminaDialog(this, dialog);
    const std::optional<QVariant> answer = co_await std::move(asking);
    // The flag is tested first, since the last test reads m_state through the screen. An absent
    // answer means the dialog was closed without a choice, and false means it was cancelled; both
    // end without an error.
    if (!*alive || !answer || !answer->toBool() || m_state.currentUserId() != account)
        co_return;
    // Taken from the copy made before the dialog, so the version sent stays the same even if the
    // book gets another document meanwhile.
    const QString version = readOptionalText(*document, {"version"}).value_or(QString());
    // Nothing after this wait touches the screen, so no further check of the flag is needed here;
    // run() makes its own.
    co_await m_state.contactBook().enable(version);
}

// Erases the imported book once the user confirms. Failures of the deletion pass up to run() and
// appear on the error line.
QCoro::Task<> ContactBookScreen::disable()
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> asking = confirmWithVelminaDialog(
        this, {.title = l10n::tr(QStringLiteral("Отключить и удалить импортированные контакты?")),
               .message = l10n::tr(QStringLiteral("Импортированная книга будет очищена на сервере и при обновлении "
                                                  "других устройств. Контакты в телефоне и добавленные вручную в "
                                                  "Velmina сохранятся.")),
               .cancel = l10n::tr(QStringLiteral("Отмена")),
               .proceed = l10n::tr(QStringLiteral("Отключить и удалить")),
               .destructive = true});
    const bool confirmed = co_await std::move(asking);
    // As in enable(), the flag has to be read before any member, because the screen may have gone
    // while the question was open.
    if (!*alive || !confirmed)
        co_return;
    co_await m_state.contactBook().disableAndDelete();
}

} // namespace velmina
