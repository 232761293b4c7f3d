/*
 * Runs the people and chats search: local chats are matched at once on each edit, and the server
 * is asked after a pause, on Enter or from a button. onChanged() drops old server results and
 * starts the timer, run() sends the request and stores its answer, and apply() alone decides from
 * the field, the flags and the stored results what the body shows. m_requestSeq ties an answer to
 * the text it was asked for, so edits and account changes make running requests stale. m_alive is
 * shared with the coroutines, which check it after a wait before touching the screen. Rows open
 * chats through openChatPage(), with a user's row first asking for the private chat in
 * openUserChat().
 */
#include "ui/new_chat/search_users_screen.h"

#include "ui/chat_info/profile_screen.h"
#include "l10n/tr.h"
#include "models/administrative_ban_notice.h"
#include "models/chat_type_label.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/search/chat_search.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/layout_utils.h"
#include "ui/gate/administrative_ban_notice.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/overlay_host.h"
#include "ui/new_chat/new_chat_widgets.h"
#include "ui/widgets/chat_identity_avatar.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "api/velmina_api.h"
#include "config/media_urls.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <stdexcept>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

QFont searchFont(const QWidget *w, int pixels, int weight)
{
    QFont font = w->font();
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// A plain function, so that it can be handed to themedIconLabel() below as the icon's colour
// source.
QColor searchAccent(const QWidget *w)
{
    return VelminaColors::of(w).accent;
}

// A centred block: an icon, a heading and a text, with an optional button.
QWidget *searchMessageBlock(const VelminaIcon &icon, QLabel *&heading, QLabel *&text, QAbstractButton *button)
{
    // `heading` and `text` are output parameters: both come back pointing at new, empty labels
    // owned by the block, and the caller fills them in.
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    QLabel *glyph = themedIconLabel(icon, 44, searchAccent);
    glyph->setAlignment(Qt::AlignCenter);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    heading = newChatHeading(QString(), 19, 700, Qt::AlignHCenter);
    column->addWidget(heading);
    column->addSpacing(6);
    text = newChatNote(QString(), 14, Qt::AlignHCenter);
    column->addWidget(text);
    if (button) {
        column->addSpacing(14);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    // A stretch of 2 below against 1 above puts the block above the middle: of 300 px to spare,
    // 100 go above and 200 below.
    column->addStretch(2);
    return block;
}

std::vector<Json> mapsIn(const Json &answer, const char *key)
{
    // A missing key or a value that is not an array gives an empty list, and entries that are not
    // objects are dropped, so the row code can count on objects. The entries are copied and do not
    // depend on the answer afterwards.
    std::vector<Json> maps;
    if (const Json *list = field(answer, key); list && list->is_array())
        for (const Json &entry : *list)
            if (entry.is_object())
                maps.push_back(entry);
    return maps;
}

QCoro::Task<> askServer(AppState *state, QString query, std::shared_ptr<Json> answer)
{
    // The answer is written through a shared pointer because the caller waits only for a limited
    // time. If the request finishes after that, the pointer still keeps the place it writes to
    // alive.
    auto searching = state->chatActions().searchGlobal(query);
    *answer = co_await std::move(searching);
}

} // namespace

// ---- rows ---------------------------------------------------------------------

SearchResultRow::SearchResultRow(QWidget *avatar, QString title, QString subtitle, QWidget *parent)
    : QAbstractButton(parent)
    , m_avatar(avatar)
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(m_title);
    setAccessibleName(m_title + QStringLiteral(". ") + m_subtitle);
    avatar->setParent(this);
    // Presses on the avatar fall through to the row, so the whole row acts as one button.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The container starts out empty. Painting and statusBadgeRect() reserve room for it only once
    // its layout holds something.
    m_actions = new QWidget(this);
    m_trailing = new QHBoxLayout(m_actions);
    m_trailing->setContentsMargins(0, 0, 0, 0);
    m_trailing->setSpacing(2);
}

QSize SearchResultRow::sizeHint() const
{
    return {320, 68};
}

void SearchResultRow::resizeEvent(QResizeEvent *)
{
    // The avatar covers x = 8 to 56, and the text starts at 68.
    m_avatar->setGeometry(8, (height() - 48) / 2, 48, 48);
    // The container is sized here and not when a button is added, so trailing buttons should be in
    // place before the row gets its size; a later one would wait for the next resize.
    const QSize actions = m_actions->sizeHint();
    m_actions->setGeometry(width() - actions.width() - 4, (height() - actions.height()) / 2, actions.width(),
                           actions.height());
}

void SearchResultRow::setStatusBadge(ChatRowPainter::StatusBadge badge)
{
    m_badge = badge;
    update();
}

QRectF SearchResultRow::statusBadgeRect() const
{
    // An empty rectangle means that there is no badge to place.
    if (m_badge == ChatRowPainter::StatusBadge::none)
        return {};
    const int actions = m_actions->layout()->count() > 0 ? m_actions->sizeHint().width() + 8 : 0;
    const double left = 68;
    // This repeats the widths used in paintEvent(), and the two must stay in step or the badge
    // drifts from the title. The last two terms are the badge (15) and its gap (6). In a row 400
    // px wide without actions the room is 400 - 68 - 12 - 21 = 299; a title of 100 px puts the
    // badge at 68 + 100 + 6 = 174.
    const double room = std::max(40.0, width() - left - 12 - actions) - 15 - 6;
    const QFontMetricsF metrics(searchFont(this, 16, 600));
    const double title = std::min(room, metrics.horizontalAdvance(metrics.elidedText(m_title, Qt::ElideRight, room)));
    return {left + title + 6, height() / 2.0 - 22 + (22 - 15) / 2.0, 15, 15};
}

void SearchResultRow::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
        QColor hover = c.accent;
        hover.setAlphaF(0.06);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
    const int actions = m_actions->layout()->count() > 0 ? m_actions->sizeHint().width() + 8 : 0;
    const double left = 68;
    // The floor of 40 px keeps the width positive in a very narrow row, where the subtraction
    // could go below zero.
    const double textWidth = std::max(40.0, width() - left - 12 - actions);
    const QFont titleFont = searchFont(this, 16, 600);
    const QFont lineFont = searchFont(this, 13, 400);
    // The badge keeps its place after the title, which gives way to it.
    const double titleWidth = m_badge == ChatRowPainter::StatusBadge::none ? textWidth : textWidth - 15 - 6;
    painter.setPen(c.textMain);
    painter.setFont(titleFont);
    painter.drawText(QRectF(left, height() / 2.0 - 22, titleWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(m_title, Qt::ElideRight, titleWidth));
    ChatRowPainter::paintStatusBadge(painter, statusBadgeRect(), m_badge, c);
    painter.setPen(c.textSec);
    painter.setFont(lineFont);
    painter.drawText(QRectF(left, height() / 2.0 + 1, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(lineFont).elidedText(m_subtitle, Qt::ElideRight, int(textWidth)));
}

// ---- the screen -------------------------------------------------------------------

SearchUsersScreen::SearchUsersScreen(NewChatContext deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("SearchUsersScreen"));
    AppState &state = *m_deps.state;
    // Remembered so that the state's change signal can be told apart: a different id there means
    // another account, not just new data.
    m_accountId = state.currentUserId();
    m_pictures = NetworkPictureSource::forAccount(state, this);

    m_find = new QToolButton;
    m_find->setObjectName(QStringLiteral("search-find"));
    m_find->setText(l10n::tr(QStringLiteral("Найти")));
    m_find->setAutoRaise(true);
    m_find->setCursor(Qt::PointingHandCursor);
    whenThemed(m_find, [](QWidget *w) {
        w->setFont(searchFont(w, 15, 600));
        QPalette palette = w->palette();
        palette.setColor(QPalette::ButtonText, VelminaColors::of(w).accent);
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, VelminaColors::of(w).mutedText());
        w->setPalette(palette);
    });
    // The button, Enter, the retry button and the timer all go through run(), which does its own
    // checks, so none of them needs to test the query first.
    connect(m_find, &QToolButton::clicked, this, [this] { spawnDetached(run()); });

    const NewChatPageParts parts = newChatPage(this, l10n::tr(QStringLiteral("Поиск")), m_find);
    // The body fills the height: the scrolling column holds it alone.
    parts.scroll->setWidgetResizable(true);
    parts.column->setContentsMargins(16, 4, 16, 0);

    m_field = new NewChatField(newChatIcons::search(), l10n::tr(QStringLiteral("Имя, @ник, номер РФ или название")));
    m_field->setObjectName(QStringLiteral("search-field"));
    // The right margin is widened to 44 px so that long text does not run under the clear button,
    // which is placed at width - 44.
    m_field->setTextMargins(44, 0, 44, 0);
    m_field->installEventFilter(this);
    m_clear = makeThemedIconButton(newChatIcons::clear(), 18, l10n::tr(QStringLiteral("Очистить поиск")), 36, m_field);
    m_clear->setObjectName(QStringLiteral("search-clear"));
    m_clear->hide();
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // clear() emits textChanged, so onChanged() also drops the server results and stops the
        // timer; the handler only has to return the focus.
        m_field->clear();
        m_field->setFocus(Qt::OtherFocusReason);
    });
    connect(m_field, &QLineEdit::textChanged, this, [this] { onChanged(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { spawnDetached(run()); });
    parts.column->addWidget(m_field);
    parts.column->addSpacing(8);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("search-body"));
    // The body is a stack of four pages: intro, message, spinner and results. apply() switches
    // between them.
    m_stack = new QStackedLayout(body);
    QLabel *introHeading = nullptr;
    QLabel *introText = nullptr;
    m_intro = searchMessageBlock(newChatIcons::search(), introHeading, introText, nullptr);
    introHeading->setText(l10n::tr(QStringLiteral("Найдите людей и чаты")));
    introText->setText(l10n::tr(QStringLiteral(
        "Ваши чаты, каналы, боты и «Заметки» находятся сразу, с первой буквы и даже без сети. Людей, ботов и "
        "публичные каналы во всей Velmina — по имени, @нику, ID или полному номеру РФ (поиск по номеру зависит от "
        "приватности пользователя).")));
    m_stack->addWidget(m_intro);
    auto *retry = new BottomPillButton(l10n::tr(QStringLiteral("Повторить поиск")), newChatIcons::search());
    retry->setObjectName(QStringLiteral("search-retry"));
    retry->setMinimumWidth(240);
    m_retry = retry;
    connect(m_retry, &QAbstractButton::clicked, this, [this] { spawnDetached(run()); });
    // This call also sets m_messageHeading and m_messageText. One block serves the failure, empty
    // and hint states, with texts set in apply().
    m_message = searchMessageBlock(newChatIcons::nothing(), m_messageHeading, m_messageText, m_retry);
    m_stack->addWidget(m_message);
    m_busy = new QWidget;
    auto *busyBox = new QVBoxLayout(m_busy);
    busyBox->addStretch(1);
    busyBox->addWidget(new VelminaSpinner(32, 2.5), 0, Qt::AlignHCenter);
    busyBox->addStretch(2);
    m_stack->addWidget(m_busy);
    m_resultsBox = new QWidget;
    m_results = new QVBoxLayout(m_resultsBox);
    m_results->setContentsMargins(0, 0, 0, 24);
    m_results->setSpacing(0);
    m_stack->addWidget(m_resultsBox);
    parts.column->addWidget(body, 1);

    // Any other change runs apply() again, since chat titles and local matches may have changed;
    // it leaves the rows alone if they would come out the same.
    connect(&state, &AppState::changed, this, [this] {
        if (m_deps.state->currentUserId() != m_accountId)
            resetForAccount();
        else
            apply();
    });
    // The focus is asked for on the next turn of the event loop, after the constructor has
    // returned. Gaining it runs apply() through the event filter, which replaces the intro with
    // the typing hint.
    QTimer::singleShot(0, m_field, [field = QPointer<NewChatField>(m_field)] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
    apply();
}

SearchUsersScreen::~SearchUsersScreen()
{
    *m_alive = false;
    // From here on the field's focus and resize events no longer lead to apply() while the screen
    // is being torn down.
    m_field->removeEventFilter(this);
    m_debounce.reset();
}

bool SearchUsersScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Focus is one of the conditions that choose the intro page, so gaining or losing it has to
    // run apply() again.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        apply();
    // The button is placed by hand inside the field. The 52 is the height of the field's box, not
    // of the widget, so an error line would not move it; a button 36 px high ends up at y = 8.
    if (watched == m_field && event->type() == QEvent::Resize)
        m_clear->move(m_field->width() - 44, (52 - m_clear->height()) / 2);
    return NavigatorPage::eventFilter(watched, event);
}

void SearchUsersScreen::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press stops it here; QWidget would otherwise ignore it and pass it on to the
    // parent.
    event->accept();
}

void SearchUsersScreen::resetForAccount()
{
    m_accountId = m_deps.state->currentUserId();
    m_debounce.reset();
    // A request still running for the previous account now holds an old number, so run() discards
    // its answer. The loading flag is cleared here because that discarded run will not clear it.
    ++m_requestSeq;
    m_serverUsers.clear();
    m_serverChats.clear();
    m_serverFailed = false;
    m_serverLoading = false;
    // Blocking the field's signals keeps clear() from calling onChanged(), so the reset is
    // followed by exactly one apply().
    const QSignalBlocker blocker(m_field);
    m_field->clear();
    apply();
}

void SearchUsersScreen::onChanged()
{
    // Each edit restarts the pause and makes a running request stale. Clearing the loading flag
    // matters as well, since run() refuses to start while it is set.
    m_debounce.reset();
    ++m_requestSeq;
    m_serverUsers.clear();
    m_serverChats.clear();
    m_serverLoading = false;
    m_serverFailed = false;
    // Local matches are shown right away, without waiting for the timer or the server.
    apply();
    // Spaces at the ends do not count: " a " has a length of 1 and sends nothing.
    if (m_field->text().trimmed().size() >= 2)
        m_debounce = m_deps.state->clock().singleShot(kDebounce, [this] { spawnDetached(run()); });
}

QCoro::Task<> SearchUsersScreen::run()
{
    // One request at a time: pressing Enter again while the same text is loading does nothing.
    if (!*m_alive || m_serverLoading)
        co_return;
    // When the search was started by hand, the pending timer must not send the same query again.
    m_debounce.reset();
    const QString query = m_field->text().trimmed();
    if (query.size() < 2)
        co_return;
    // Taking a new number here makes this run the current one. If it is 5 and the person edits the
    // text, onChanged() raises the counter to 6 and this answer is dropped.
    const int seq = ++m_requestSeq;
    AppState *state = m_deps.state;
    const QString userId = state->currentUserId();
    const std::shared_ptr<bool> alive = m_alive;
    // The order matters: `alive` is a copy held by the coroutine and is tested first, because the
    // other conditions read the screen's members. The account is compared too, since it may have
    // changed before the change signal got here.
    const auto current = [=, this] {
        return *alive && m_requestSeq == seq && state->currentUserId() == userId && m_field->text().trimmed() == query;
    };
    m_serverLoading = true;
    m_serverFailed = false;
    apply();
    // Shared with askServer(), which may still write to it after the time limit has passed.
    auto answer = std::make_shared<Json>();
    bool failed = false;
    try {
        auto waiting = waitAtMost(state->clock(), kServerLimit, askServer(state, query, answer));
        const WaitResult waited = co_await std::move(waiting);
        // A timeout, an "error" key and an explicit "success": false all count as failure. An
        // answer with neither key is accepted.
        failed = !waited.completed() || answer->contains("error") ||
                 (answer->contains("success") && (*answer)["success"] == false);
    } catch (...) {
        failed = true;
    }
    // A stale run leaves without touching the flags, because whatever made it stale has already
    // set them, perhaps for a newer request.
    if (!current())
        co_return;
    // On failure the lists are emptied, so old results never stand beside the failure note.
    if (failed) {
        m_serverUsers.clear();
        m_serverChats.clear();
        m_serverFailed = true;
    } else {
        m_serverUsers = mapsIn(*answer, "users");
        m_serverChats = mapsIn(*answer, "chats");
    }
    m_serverLoading = false;
    apply();
}

QString SearchUsersScreen::bodyText() const
{
    // The message label keeps its last text while another page is shown, so the intro and the
    // results answer with an empty string instead of that leftover.
    return m_bodyKind == u"intro" || m_bodyKind == u"results" ? QString() : m_messageText->text();
}

QStringList SearchUsersScreen::sectionTitles() const
{
    QStringList titles;
    // The texts are read from the layout itself, in the order shown. The failure note is a QLabel
    // too, so the object name tells the section titles apart; spacers have no widget and are
    // skipped.
    for (int i = 0; i < m_results->count(); ++i)
        if (auto *label = qobject_cast<QLabel *>(m_results->itemAt(i)->widget());
            label && label->objectName() == u"search-section")
            titles.append(label->text());
    return titles;
}

QList<SearchResultRow *> SearchUsersScreen::rows() const
{
    QList<SearchResultRow *> found;
    for (int i = 0; i < m_results->count(); ++i)
        if (auto *row = qobject_cast<SearchResultRow *>(m_results->itemAt(i)->widget()))
            found.append(row);
    return found;
}

SearchResultRow *SearchUsersScreen::rowTitled(const QString &title) const
{
    // Titles need not be unique: the topmost match wins, and null means that there is none.
    for (SearchResultRow *row : rows())
        if (row->title() == title)
            return row;
    return nullptr;
}

void SearchUsersScreen::apply()
{
    AppState &state = *m_deps.state;
    const QString query = m_field->text().trimmed();
    // The same minimum of two characters as in run(), so the button is not enabled for a query
    // that would be turned down there.
    m_find->setEnabled(!m_serverLoading && query.size() >= 2);
    // This tests the untrimmed text, so a field holding only spaces can still be cleared.
    m_clear->setVisible(!m_field->text().isEmpty());
    m_clear->move(m_field->width() - 44, (52 - m_clear->height()) / 2);

    // The intro shows only while the field is idle: no focus, no query and no server results.
    const bool active = m_field->hasFocus() || !query.isEmpty() || !m_serverUsers.empty() || !m_serverChats.empty();
    if (!active && !m_serverLoading) {
        m_bodyKind = QStringLiteral("intro");
        m_stack->setCurrentWidget(m_intro);
        return;
    }
    // An empty query is not passed on; it simply has no local matches.
    const std::vector<ChatPtr> local = query.isEmpty() ? std::vector<ChatPtr>{} : state.search().searchChats(query);
    const auto showMessage = [this](const QString &kind, const QString &heading, const QString &text, bool retry) {
        m_bodyKind = kind;
        // The one-character and no-text hints pass an empty heading, and its label is then hidden.
        m_messageHeading->setVisible(!heading.isEmpty());
        m_messageHeading->setText(heading);
        m_messageText->setText(text);
        m_retry->setVisible(retry);
        m_stack->setCurrentWidget(m_message);
    };
    // The failure takes over the whole body only when there is nothing local to show. With local
    // matches they stay, and a note is added among the results further down.
    if (m_serverFailed && local.empty()) {
        showMessage(QStringLiteral("failure"), l10n::tr(QStringLiteral("Не удалось выполнить поиск.")),
                    l10n::tr(QStringLiteral("Проверьте соединение и попробуйте ещё раз.")), true);
        return;
    }
    const SearchSections server = serverSearchSections(local, m_serverUsers, m_serverChats, state.currentUserId());
    // With nothing to list, the reason picks the page: loading first, then the query's length. Two
    // or more characters mean nothing was found, one asks for another character, and none, with
    // the field focused, asks the person to start typing.
    if (local.empty() && server.chats.empty() && server.bots.empty() && server.people.empty()) {
        if (m_serverLoading) {
            m_bodyKind = QStringLiteral("busy");
            m_stack->setCurrentWidget(m_busy);
        } else if (query.size() >= 2) {
            showMessage(QStringLiteral("empty"), l10n::tr(QStringLiteral("Ничего не найдено")),
                        l10n::tr(QStringLiteral("Проверьте написание или попробуйте другое имя, @ник или ID.")), false);
        } else if (query.size() == 1) {
            showMessage(QStringLiteral("hint"), QString(),
                        l10n::tr(QStringLiteral(
                            "В ваших чатах не найдено. Для поиска по всей Velmina введите ещё символ.")),
                        false);
        } else {
            showMessage(QStringLiteral("hint"), QString(),
                        l10n::tr(QStringLiteral("Начните вводить имя, @ник или название.")), false);
        }
        return;
    }

    // The rows are made again only when what they show changed: the state
    // notifies often (presence, typing), and a row made again under the
    // pointer would lose the press a person is making.
    QStringList shown{query, m_serverFailed ? QStringLiteral("failed") : QString(),
                      m_serverLoading ? QStringLiteral("loading") : QString()};
    // The title goes in next to the id, so a renamed chat makes the rows anew even though the list
    // of chats is the same.
    for (const ChatPtr &chat : local)
        shown << chat->id << state.chats().chatTitle(chat.get());
    for (const std::vector<Json> *list : {&server.chats, &server.bots, &server.people}) {
        // The separator marks where each list begins. Without it, an entry that moved from the
        // bots to the people could leave the key unchanged and stay under the old title.
        shown << QStringLiteral("|");
        for (const Json &entry : *list)
            shown << QString::fromStdString(dumpJson(entry));
    }
    // The page is switched before the comparison below, because the same rows may have been hidden
    // behind a message in the meantime.
    m_bodyKind = QStringLiteral("results");
    m_stack->setCurrentWidget(m_resultsBox);
    if (shown == m_shownRows)
        return;
    m_shownRows = shown;
    clearLayoutLater(m_results);
    const auto section = [this](const QString &title) {
        QLabel *label = newChatSectionTitle(title);
        // sectionTitles() finds the titles by this name.
        label->setObjectName(QStringLiteral("search-section"));
        m_results->addWidget(label);
    };
    if (!local.empty()) {
        section(l10n::tr(QStringLiteral("Ваши чаты")));
        for (const ChatPtr &chat : local)
            m_results->addWidget(localRow(chat));
    }
    if (m_serverFailed && !m_serverLoading) {
        QLabel *note = newChatNote(
            l10n::tr(QStringLiteral("Поиск по всей Velmina сейчас недоступен — проверьте соединение.")), 13);
        note->setObjectName(QStringLiteral("search-failure-note"));
        note->setContentsMargins(4, 12, 4, 4);
        m_results->addWidget(note);
    }
    // The spinner stands under the local chats, so those can be used while the server is still
    // being asked.
    if (m_serverLoading) {
        auto *spinner = new VelminaSpinner(22, 2.2);
        spinner->setObjectName(QStringLiteral("search-loading"));
        m_results->addSpacing(8);
        m_results->addWidget(spinner, 0, Qt::AlignHCenter);
    }
    if (!server.chats.empty()) {
        section(l10n::tr(QStringLiteral("Чаты и каналы")));
        for (const Json &chat : server.chats)
            m_results->addWidget(chatRow(chat));
    }
    if (!server.bots.empty()) {
        section(l10n::tr(QStringLiteral("Боты")));
        // userRow() returns null for an entry without an id, and such an entry is skipped.
        for (const Json &user : server.bots)
            if (QWidget *row = userRow(user))
                m_results->addWidget(row);
    }
    if (!server.people.empty()) {
        section(l10n::tr(QStringLiteral("Пользователи")));
        for (const Json &user : server.people)
            if (QWidget *row = userRow(user))
                m_results->addWidget(row);
    }
    // The stretch takes up the spare height and keeps a short list at the top.
    m_results->addStretch(1);
}

void SearchUsersScreen::openChatPage(const ChatSelection &selection)
{
    // Without a page factory the choice is handed to the nearest ChatOpenRequests, and nothing is
    // pushed here. With one, the chat becomes a page on this screen's own navigator.
    if (!m_deps.chatPage) {
        if (ChatOpenRequests *requests = ChatOpenRequests::of(this))
            requests->open(selection);
        return;
    }
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // The closing callback has to be passed in before the page exists, so it gets a shared holder
    // that is filled by the assignment below. The holder keeps only a weak pointer and does not
    // keep the page alive.
    auto page = std::make_shared<QPointer<QWidget>>();
    *page = m_deps.chatPage(selection, [page, navigator = QPointer<Navigator>(navigator)] {
        // The callback pops only if its page is still on top. A late or repeated call would
        // otherwise remove some other page.
        if (navigator && *page && navigator->top() == *page)
            navigator->pop();
    });
    spawnDetached(withoutResult(navigator->push(*page)));
}

QWidget *SearchUsersScreen::localRow(const ChatPtr &chat)
{
    AppState &state = *m_deps.state;
    const QString userId = state.currentUserId();
    auto *avatar = new ChatIdentityAvatar;
    avatar->setPictureSource(m_pictures);
    const QString label = typeLabel(*chat, userId);
    avatar->setLook(chatIdentityAvatarLook(*chat, userId, state.chats().chatAvatarUrl(chat.get()),
                                           state.chats().isPrivateChatBlocked(chat.get()), state.clock().nowMicros()),
                    label);
    const QString title = state.chats().chatTitle(chat.get());
    // A stored handle may or may not have its "@", so one is added only where it is absent: both
    // "news" and "@news" read "@news" before the type label. Without a handle the line is the
    // label alone.
    QString handle = chat->handle.value_or(QString()).trimmed();
    if (!handle.isEmpty() && !handle.startsWith(u'@'))
        handle.prepend(u'@');
    auto *row = new SearchResultRow(avatar, title, handle.isEmpty() ? label : handle + QStringLiteral(" · ") + label);
    row->setObjectName(QStringLiteral("search-local-row"));
    // The handler keeps its own pointer to the chat, so the press does not depend on the list that
    // apply() built the row from.
    connect(row, &QAbstractButton::clicked, this, [this, chat, title] {
        AppState &state = *m_deps.state;
        // The ban is checked at the press and not when the row is made, because the rows are not
        // rebuilt for a change of ban. A banned chat shows the notice instead of opening.
        if (state.chats().isChatBanned(chat.get())) {
            spawnDetached(showAdministrativeBanDialog(this, administrativeBanNoticeForChat(*chat, state.currentUserId())));
            return;
        }
        openChatPage({.chatId = chat->id, .title = title});
    });
    return row;
}

QWidget *SearchUsersScreen::chatRow(const Json &chat)
{
    const ChatResultFacts facts = chatResultFacts(chat);
    // Without a name the initials come from the type, not from the placeholder title that
    // chatResultFacts() supplies.
    auto *avatar = new InitialsAvatar(readText(chat, {"name"}).isEmpty() ? facts.type : readText(chat, {"name"}), 24);
    avatar->setPictureSource(m_pictures);
    if (facts.avatar)
        avatar->setImageUrl(absoluteMediaUrl(QUrl(m_deps.state->api().baseUrl())
                                                 .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                                                 .toString(),
                                             facts.avatar));
    if (facts.type == u"channel")
        avatar->setIcon(newChatIcons::channel());
    auto *row = new SearchResultRow(avatar, facts.title, facts.secondLine);
    row->setObjectName(QStringLiteral("search-chat-row"));
    // A group or channel shows only the official and the tester marks.
    if (const ChatPtr read = Chat::fromJson(chat, std::nullopt, m_deps.state->clock()))
        row->setStatusBadge(read->isOfficialVerified ? ChatRowPainter::StatusBadge::official
                            : read->isTester         ? ChatRowPainter::StatusBadge::tester
                                                     : ChatRowPainter::StatusBadge::none);
    // A result without an id is still listed but cannot be pressed, as there would be nothing to
    // open.
    row->setEnabled(!facts.id.isEmpty());
    // The facts are captured by value because `chat` refers to a list local to apply(), which is
    // gone by the time of a press.
    connect(row, &QAbstractButton::clicked, this,
            [this, facts] { openChatPage({.chatId = facts.id, .title = facts.title}); });
    return row;
}

QWidget *SearchUsersScreen::userRow(const Json &user)
{
    const UserResultFacts facts = userResultFacts(user);
    if (facts.id.isEmpty())
        return nullptr;
    AppState &state = *m_deps.state;
    // The server's company name or username is passed along as the fallback for the name lookup.
    const QString name = state.chats().userDisplayName(facts.id, facts.fallbackName);
    auto *avatar = new InitialsAvatar(name, 24);
    avatar->setPictureSource(m_pictures);
    avatar->setImageUrl(state.chats().userAvatarUrl(facts.id, facts.picture));
    auto *row = new SearchResultRow(avatar, name, facts.secondLine);
    row->setObjectName(facts.bot ? QStringLiteral("search-bot-row") : QStringLiteral("search-user-row"));
    // The first that applies of verified, tester and business.
    row->setStatusBadge(facts.verified   ? ChatRowPainter::StatusBadge::official
                        : facts.tester   ? ChatRowPainter::StatusBadge::tester
                        : facts.business ? ChatRowPainter::StatusBadge::business
                                         : ChatRowPainter::StatusBadge::none);
    // This stays null for a bot, which gets no profile button; openUserChat() checks for that.
    QPointer<QAbstractButton> profile;
    if (!facts.bot) {
        QToolButton *button = makeThemedIconButton(newChatIcons::person(), 20, l10n::tr(QStringLiteral("Профиль")), 40);
        button->setObjectName(QStringLiteral("search-profile"));
        profile = button;
        row->trailing()->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, id = facts.id] {
            auto *page = new ProfileScreen({.state = *m_deps.state, .files = m_deps.picker, .posts = m_deps.posts}, id);
            spawnDetached(withoutResult(openInRightPanel(this, page)));
        });
    }
    QToolButton *chat = makeThemedIconButton(facts.bot ? newChatIcons::bot() : newChatIcons::chat(), 20,
                                             facts.bot ? l10n::tr(QStringLiteral("Открыть бота"))
                                                       : l10n::tr(QStringLiteral("Только чат")),
                                             40);
    chat->setObjectName(QStringLiteral("search-open-chat"));
    row->trailing()->addWidget(chat);
    // The rows are replaced when results change, so the row and its buttons are held weakly while
    // the chat is being opened.
    const QPointer<SearchResultRow> self(row);
    const auto open = [this, self, id = facts.id, name, chat = QPointer<QAbstractButton>(chat), profile] {
        spawnDetached(openUserChat(self, id, name, chat, profile));
    };
    // The row is the receiver in both connections, so they end with it. The chat button and the
    // row itself do the same thing.
    connect(chat, &QToolButton::clicked, row, open);
    connect(row, &QAbstractButton::clicked, row, open);
    return row;
}

QCoro::Task<> SearchUsersScreen::openUserChat(QPointer<SearchResultRow> row, QString userId, QString name,
                                              QPointer<QAbstractButton> chatButton, QPointer<QAbstractButton> profileButton)
{
    // The "opening" property lives on the row and blocks a second press while the first is
    // waiting. The buttons are disabled, but the row itself stays enabled, so this check is what
    // stops it.
    if (!row || row->property("opening").toBool())
        co_return;
    AppState &state = *m_deps.state;
    // The account is noted before the wait, to be compared once the answer has arrived.
    const QString noted = state.currentUserId();
    const std::shared_ptr<bool> alive = m_alive;
    const auto setOpening = [&](bool opening) {
        // The row may be replaced during the wait, and then there is nothing to switch back: the
        // new row starts out with enabled buttons.
        if (!row)
            return;
        row->setProperty("opening", opening);
        for (const QPointer<QAbstractButton> &button : {chatButton, profileButton})
            if (button)
                button->setEnabled(!opening);
    };
    setOpening(true);
    const QString failed = l10n::tr(QStringLiteral("Не удалось открыть чат. Попробуйте ещё раз."));
    try {
        // The wait is the point after which neither the row nor the screen can be taken for
        // granted; `alive` and the weak pointers were copied beforehand for that reason.
        auto opening = state.chatActions().openPrivateChat(userId);
        const OpenChatResult result = co_await std::move(opening);
        // The rows are made again whenever the state notifies (opening the
        // chat does), so the answer belongs to the screen, not to the row.
        if (!*alive)
            co_return;
        // The throw is caught below by the general handler, so a changed account ends in the
        // generic message and the chat is not opened under it.
        if (state.currentUserId() != noted)
            throw std::runtime_error("the account changed");
        // A missing or empty chat id counts as failure even without an error text; the generic
        // message then stands in.
        if (result.error || !result.chatId || result.chatId->isEmpty()) {
            if (OverlayHost *host = OverlayHost::of(this))
                host->showSnack(result.error.value_or(failed));
        } else {
            openChatPage({.chatId = *result.chatId, .title = name});
        }
    } catch (const StaleAnswer &) {
        // Another account is signed in now: its screen is told nothing.
    } catch (...) {
        // The overlay is looked up from the screen, so this runs only while the screen still
        // exists.
        if (*alive)
            if (OverlayHost *host = OverlayHost::of(this))
                host->showSnack(failed);
    }
    // Reached after success, failure and a stale answer alike, so a row that survived can be
    // pressed again.
    if (*alive)
        setOpening(false);
}

} // namespace velmina
