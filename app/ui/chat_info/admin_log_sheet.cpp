/*
 * Fetches a chat's admin log page by page and shows it in a modal sheet with kind chips, day
 * headings and a retry button. AdminLogState holds the data and makes the requests through the
 * functions in AdminLogServices; AdminLogSheet draws whatever the state holds. A click starts a
 * load, the state emits changed() before and after the request, and the sheet answers by
 * rebuilding its list. Loads may overlap: a generation number lets the newest one win, and a
 * shared flag tells a resumed coroutine that its object is gone.
 */
#include "ui/chat_info/admin_log_sheet.h"
#include "ui/widgets/layout_utils.h"
#include "ui/glass/glass_sheet_body.h"

#include "api/velmina_api.h"
#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "models/user.h"
#include "state/app_state.h"
#include "state/chat_states/chat_states.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/composer/tool_sheet_parts.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/admin_log_row.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QLocale>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

VelminaIcon historyIcon() { return hugeIcon(0xF2F0); }

// The failure's text: the server's "error" when the refusal carries one.
QString failureText(const HttpResult &answer)
{
    // The order of the tests matters: response() is read only after isResponse() has ruled out the
    // error side.
    if (!answer.isResponse())
        return describeChatStateError(&answer.error());
    const HttpResponse &response = answer.response();
    if (response.status >= 400) {
        // A refusal such as a 403 arrives as an ordinary response, so it is wrapped as an error to
        // go through the same describer, body included.
        const HttpError refused{HttpErrorKind::BadResponse, QString(), response};
        return describeChatStateError(&refused);
    }
    // Reached by a status under 400 whose body held no usable list of events; there is no error to
    // describe.
    return describeChatStateError(nullptr);
}

} // namespace

bool isChatOwner(const Json &chat, const QString &currentUserId)
{
    const QString type = readText(chat, {"type"});
    // The empty id is turned away first, so an owner whose id came out as empty text cannot match
    // a signed-out user.
    if ((type != u"group" && type != u"channel") || currentUserId.isEmpty())
        return false;
    const Json *owner = field(chat, "owner");
    return owner && owner->is_object() && idToString(field(*owner, "_id")) == currentUserId;
}

bool isPrivateChatPeer(const Json &member, const QString &currentUserId)
{
    const UserPtr user = User::fromJson(member);
    // With nobody signed in the comparison is skipped, and the bot test alone decides.
    if (!user || (!currentUserId.isEmpty() && user->id == currentUserId))
        return false;
    return !user->isBot;
}

AdminLogServices AdminLogServices::of(AppState &state)
{
    // The lambdas keep a reference to the state, so it must outlive every copy of these services,
    // including the one held by an open sheet.
    AdminLogServices s;
    s.get = [&state](QString path, QueryItems query) { return state.api().get(std::move(path), std::move(query)); };
    // Asked again at each call rather than stored, so headings follow a language change at the
    // next rebuild.
    s.english = [] { return AppLang::code() == u"en"; };
    s.pictures = [&state](QObject *owner) -> PictureSource * {
        return NetworkPictureSource::forAccount(state, owner);
    };
    s.apiOrigin = [&state] { return state.mediaUrlContext().apiOrigin; };
    return s;
}

// ---- the state

std::vector<AdminLogState::Kind> AdminLogState::kinds()
{
    // The order here is the order of the chips. The first key is empty, which load() takes as
    // "send no filter" and the sheet turns into the object name ending in "all".
    return {{QString(), l10n::tr(QStringLiteral("Все"))},
            {QStringLiteral("members"), l10n::tr(QStringLiteral("Участники"))},
            {QStringLiteral("admins"), l10n::tr(QStringLiteral("Права"))},
            {QStringLiteral("messages"), l10n::tr(QStringLiteral("Сообщения"))},
            {QStringLiteral("settings"), l10n::tr(QStringLiteral("Настройки"))}};
}

AdminLogState::AdminLogState(AdminLogServices services, QString chatId, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_chatId(std::move(chatId))
{
}

// A suspended load() holds its own copy of the pointer, so it can still read this flag after the
// object is gone.
AdminLogState::~AdminLogState() { *m_alive = false; }

QCoro::Task<> AdminLogState::chooseKind(QString key)
{
    m_kind = std::move(key);
    // load(true) leaves the cursor alone until an answer is accepted. Dropped here, the old kind's
    // cursor cannot linger while the new kind loads or after its load fails.
    m_cursor.reset();
    co_await load(true);
}

QCoro::Task<> AdminLogState::load(bool reset)
{
    // Taking a new number makes any load still in flight outdated. If two chips are clicked
    // quickly, the loads get, say, 2 and 3; whichever answer comes first, only number 3 is stored.
    const quint64 g = ++m_generation;
    // Copied into the coroutine's frame, since members may not be touched after the await until
    // this has been checked.
    const std::shared_ptr<bool> alive = m_alive;
    m_loading = true;
    m_error.reset();
    if (reset)
        m_events.clear();
    // Sent before the request, so the view shows the spinner, or the disabled "older" button,
    // while the answer is on its way.
    Q_EMIT changed();
    QueryItems query;
    if (!m_kind.isEmpty())
        query.append({QStringLiteral("kind"), m_kind});
    // A reset asks for the newest page even when a cursor from an earlier load is still held.
    if (!reset && m_cursor)
        query.append({QStringLiteral("before"), *m_cursor});
    const QString path = QStringLiteral("/chats/") + pathSegment(m_chatId) + QStringLiteral("/admin-log");
    std::optional<HttpResult> answer;
    try {
        answer = co_await m_services.get(path, query);
    } catch (...) {
        // A thrown failure becomes "no answer" and ends in the general error text below, so
        // loading is still switched off.
        answer.reset();
    }
    // A closed sheet or a newer load (another kind, say) leaves this one.
    if (!*alive || g != m_generation)
        co_return;
    // Cleared only by the newest load; an outdated one returning above must not end the spinner of
    // its successor.
    m_loading = false;
    const Json *events = nullptr;
    // Each test guards the next: there must be an answer, it must be a response, and its body an
    // object before a field is looked up.
    if (answer && answer->isResponse() && answer->response().status < 400 && answer->response().body.is_object())
        events = field(answer->response().body, "events");
    if (!events || !events->is_array()) {
        // The cursor and the events already shown are kept. A failed older page therefore leaves
        // the list standing, with its button ready to ask for the same page again.
        m_error = answer ? failureText(*answer) : describeChatStateError(nullptr);
        Q_EMIT changed();
        co_return;
    }
    // Appended, so a reset must have emptied the list beforehand. Entries that are not objects are
    // passed over, as the rows and headings read fields from them.
    for (const Json &event : *events)
        if (event.is_object())
            m_events.push_back(event);
    // The answer can be dereferenced here, because a found event list proves there was a response.
    const Json *next = field(answer->response().body, "next");
    m_cursor.reset();
    if (next && !next->is_null()) {
        // A cursor that is not text is kept in its JSON form: the number 42 becomes "42". Null,
        // missing or empty text means there is no older page, and the button goes away.
        const QString text = next->is_string() ? QString::fromStdString(next->get<std::string>())
                                               : QString::fromStdString(next->dump());
        if (!text.isEmpty())
            m_cursor = text;
    }
    Q_EMIT changed();
}

std::optional<QDateTime> AdminLogState::eventTime(const Json &event)
{
    const std::optional<DateTimeUs> at = parseIsoDateTime(readText(event, {"at"}));
    if (!at)
        return std::nullopt;
    // Whole milliseconds are enough for QDateTime, so 1500999 microseconds become 1500 ms. The
    // change to local time comes before any date is taken, so day headings break at the user's
    // midnight.
    return QDateTime::fromMSecsSinceEpoch(at->micros / 1000).toLocalTime();
}

std::vector<QString> AdminLogState::dayHeadings() const
{
    // Without an english function the headings are Russian.
    const QLocale locale(m_services.english && m_services.english() ? QStringLiteral("en_US") : QStringLiteral("ru_RU"));
    std::vector<QString> headings;
    QString previous;
    bool previousTimed = false;
    for (std::size_t i = 0; i < m_events.size(); ++i) {
        const std::optional<QDateTime> at = eventTime(m_events[i]);
        const QString day = at ? locale.toString(at->date(), QStringLiteral("d MMMM")) : QString();
        const bool first = i == 0;
        // The result has one entry per event, blank where no heading stands. Events of 5 March, 5
        // March, 4 March, no time, 4 March give "5 марта", blank, "4 марта", blank, "4 марта": an
        // untimed event breaks the run, so the day is named again after it.
        headings.push_back(at && (first || !previousTimed || day != previous) ? day : QString());
        previous = day;
        previousTimed = at.has_value();
    }
    return headings;
}

// ---- the view

AdminLogSheet::AdminLogSheet(AdminLogServices services, QString chatId, QWidget *parent)
    : QWidget(parent)
{
    // Both are read before the services are moved into the state two lines below; afterwards the
    // functions would no longer be here to call.
    m_pictures = services.pictures ? services.pictures(this) : nullptr;
    m_apiOrigin = services.apiOrigin ? services.apiOrigin() : QString();
    m_state = new AdminLogState(std::move(services), std::move(chatId), this);
    setObjectName(QStringLiteral("admin-log-sheet"));
    QVBoxLayout *column = glassSheetBody(this);
    column->addWidget(new VelminaSheetHeader({.title = l10n::tr(QStringLiteral("Журнал действий")),
                                              .icon = historyIcon(),
                                              .onClose = [this] { closeEnclosingLayer(this); }}));

    auto *chipsBox = new QWidget;
    auto *chipsRow = new QHBoxLayout(chipsBox);
    chipsRow->setContentsMargins(16, 4, 16, 4);
    chipsRow->setSpacing(8);
    for (const AdminLogState::Kind &kind : AdminLogState::kinds()) {
        QPushButton *chip = toolSheetChoice(kind.label);
        chip->setObjectName(QStringLiteral("admin-log-kind-") + (kind.key.isEmpty() ? QStringLiteral("all") : kind.key));
        // The list of kinds lives only as long as this loop, so the click handler needs its own
        // copy of the key.
        const QString key = kind.key;
        connect(chip, &QPushButton::clicked, this, [this, key] {
            spawnDetached(m_state->chooseKind(key));
        });
        chipsRow->addWidget(chip);
        m_chips << chip;
    }
    chipsRow->addStretch(1);
    auto *chipsScroll = new QScrollArea;
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setWidgetResizable(true);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->viewport()->setAutoFillBackground(false);
    chipsScroll->setWidget(chipsBox);
    chipsBox->setAutoFillBackground(false);
    chipsScroll->setFixedHeight(44);
    column->addWidget(chipsScroll);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    m_body = new QVBoxLayout(list);
    m_body->setContentsMargins(0, 4, 0, 16);
    m_body->setSpacing(0);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    connect(m_state, &AdminLogState::changed, this, [this] { rebuild(); });
    // Nothing has been requested yet, but the state starts out as loading, so this first build
    // shows the spinner and not the empty notice.
    rebuild();
}

QSize AdminLogSheet::sizeHint() const
{
    // setFixedHeight() also sets the maximum height, which is how the given height is read back:
    // fixed at 780, the hint is 560 by 780. With no height set it is 560 by 560.
    return {560, maximumHeight() < QWIDGETSIZE_MAX ? maximumHeight() : 560};
}

void AdminLogSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown more than once; the flag keeps a later show from emptying the list and
    // loading again.
    if (!m_started) {
        m_started = true;
        spawnDetached(m_state->load(true));
    }
}

void AdminLogSheet::rebuild()
{
    // The state decides which chip is lit, overriding whatever the click itself did to the button.
    for (QPushButton *chip : std::as_const(m_chips))
        chip->setChecked(chip->objectName() ==
                         QStringLiteral("admin-log-kind-") +
                             (m_state->kind().isEmpty() ? QStringLiteral("all") : m_state->kind()));
    // Hidden at once; deleted later, as a button's own click may be
    // what rebuilds the list.
    clearLayoutLater(m_body);
    // The old widgets are on their way to deletion, so the accessors must return null unless this
    // build makes new ones.
    m_older = nullptr;
    m_retry = nullptr;
    m_errorLabel = nullptr;
    const AdminLogState &s = *m_state;
    // With no events, loading comes before an error and an error before the empty notice. Once
    // there are rows, an error is not drawn.
    if (s.events().empty()) {
        if (s.loading()) {
            auto *holder = new QWidget;
            auto *line = new QHBoxLayout(holder);
            line->setContentsMargins(0, 40, 0, 0);
            line->addStretch(1);
            line->addWidget(new VelminaSpinner(32));
            line->addStretch(1);
            m_body->addWidget(holder);
        } else if (s.error()) {
            m_errorLabel = bodyTextLabel(*s.error(), 15, 400, true, true);
            m_errorLabel->setAlignment(Qt::AlignCenter);
            m_errorLabel->setContentsMargins(24, 40, 24, 8);
            m_body->addWidget(m_errorLabel);
            m_retry = toolSheetTextButton(l10n::tr(QStringLiteral("Повторить")));
            m_retry->setObjectName(QStringLiteral("admin-log-retry"));
            connect(m_retry, &QPushButton::clicked, this, [this] { spawnDetached(m_state->load(true)); });
            auto *holder = new QWidget;
            auto *line = new QHBoxLayout(holder);
            line->addStretch(1);
            line->addWidget(m_retry);
            line->addStretch(1);
            m_body->addWidget(holder);
        } else {
            m_body->addWidget(new VelminaEmptyState(
                historyIcon(), l10n::tr(QStringLiteral("Событий пока нет")),
                l10n::tr(QStringLiteral("Здесь видно, кто и что изменил. Записи хранятся 180 дней"))));
        }
        m_body->addStretch(1);
        return;
    }
    const std::vector<QString> headings = s.dayHeadings();
    for (std::size_t i = 0; i < s.events().size(); ++i) {
        const Json &event = s.events()[i];
        if (!headings[i].isEmpty()) {
            QLabel *day = bodyTextLabel(headings[i], 13, 600, true, true);
            day->setObjectName(QStringLiteral("admin-log-day"));
            day->setContentsMargins(20, 14, 20, 4);
            m_body->addWidget(day);
        }
        const Json *actor = field(event, "actor");
        // An event without a proper actor still gets its row, built with an empty object.
        auto *row = new AdminLogRow(event, actor && actor->is_object() ? *actor : Json::object(),
                                    AdminLogState::eventTime(event), m_apiOrigin, m_pictures);
        row->setContentsMargins(20, 0, 20, 0);
        m_body->addWidget(row);
    }
    if (s.cursor()) {
        m_older = toolSheetTextButton(s.loading() ? l10n::tr(QStringLiteral("Загружаем…"))
                                                  : l10n::tr(QStringLiteral("Показать раньше")));
        m_older->setObjectName(QStringLiteral("admin-log-older"));
        // Disabled while loading, so a second click cannot ask for the page already on its way.
        m_older->setEnabled(!s.loading());
        connect(m_older, &QPushButton::clicked, this, [this] { spawnDetached(m_state->load(false)); });
        auto *holder = new QWidget;
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(8, 8, 8, 0);
        line->addStretch(1);
        line->addWidget(m_older);
        line->addStretch(1);
        m_body->addWidget(holder);
    }
    m_body->addStretch(1);
}

QCoro::Task<> showAdminLogSheet(QWidget *context, AdminLogServices services, QString chatId)
{
    OverlayHost *host = OverlayHost::of(context);
    // Without an overlay host nothing is opened, and the task finishes at once.
    if (!host)
        co_return;
    auto *sheet = new AdminLogSheet(std::move(services), std::move(chatId));
    // The share is cut to whole pixels: a host 901 high gives 702. It must be set before the sheet
    // is shown, as sizeHint() reads it.
    sheet->setFixedHeight(int(0.78 * host->root()->height()));
    auto shown = showAdaptiveModalSheet(
        context, sheet, {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true, .useSafeArea = true});
    co_await std::move(shown);
}

} // namespace velmina
