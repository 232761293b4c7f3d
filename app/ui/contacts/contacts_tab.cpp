/*
 * Builds the contacts pane and carries out what is tapped on it. A stamp over the contact records,
 * the blocked ids and the signed-in user decides whether a state change reaches rebuild(), while
 * typing in the search field calls it directly; rebuild() then replaces the body with one of three
 * views. The rows start coroutines that go through the state and report errors with snack(); they
 * leave the list alone, which follows the next state change. The tab can be destroyed while one of
 * them waits, so they hold a copy of m_alive and test it before touching a member again.
 */
#include "ui/contacts/contacts_tab.h"

#include "l10n/tr.h"
#include "services/contact_book_sync.h"
#include "config/media_urls.h"
#include "platform/video_player.h"
#include "state/app_state.h"
#include "state/downloads/downloads_state.h"
#include "state/downloads/file_download_service.h"
#include "state/wait_guard.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "theme/attached.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/composer/media_pickers.h"
#include "ui/contacts/contact_book_screen.h"
#include "ui/contacts/contacts_rules.h"
#include "ui/contacts/invite_friends_sheet.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QFile>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

VelminaIcon contactsPersonIcon() { return iconly(0xE95B); }
VelminaIcon contactsInviteIcon() { return hugeIcon(0xF4FE); }
VelminaIcon contactsChevron() { return hugeIcon(0xF19A); }
VelminaIcon contactsNothingIcon() { return hugeIcon(0xF52A); }

// The size is in pixels before text scaling: 15 at a scale of 1.3 gives 19.5, rounded to 20. The
// floor of 1 is there because setPixelSize() refuses zero and negative sizes.
QFont contactsFont(const QWidget *widget, double pixels, int weight)
{
    QFont font = widget->font();
    font.setPixelSize(std::max(1, qRound(pixels * textScaleOf(widget))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// Font and colour are worked out inside the whenThemed callback from the label itself, not
// captured here, so each run of the callback reads the scale and palette that hold at that moment.
QLabel *contactsLabel(const QString &text, double pixels, int weight, bool secondary)
{
    QLabel *label = plainLabel(text);
    whenThemed(label, [pixels, weight, secondary](QWidget *w) {
        auto *l = static_cast<QLabel *>(w);
        l->setFont(contactsFont(l, pixels, weight));
        QPalette palette = l->palette();
        const VelminaColors &c = VelminaColors::of(l);
        palette.setColor(QPalette::WindowText, secondary ? c.textSec : c.textMain);
        l->setPalette(palette);
    });
    return label;
}

// A line of the tab's list: what it shows, then a chevron.
QWidget *contactsLine(QWidget *leading, const QString &title, const QString &subtitle)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *titleLabel = contactsLabel(title, 15, 700, false);
    titleLabel->setObjectName(QStringLiteral("contact-title"));
    texts->addWidget(titleLabel);
    // An empty subtitle adds no second label, so the title stands alone, centred against the
    // leading widget.
    if (!subtitle.isEmpty()) {
        QLabel *sub = contactsLabel(subtitle, 13, 400, true);
        sub->setObjectName(QStringLiteral("contact-subtitle"));
        // An explicit minimum takes the place of the one QLabel derives from its text, so a long
        // subtitle can be squeezed by the layout instead of widening the whole row.
        sub->setMinimumWidth(1);
        texts->addWidget(sub);
    }
    // The texts take all the spare width, which keeps the chevron at the right edge however short
    // the title is.
    row->addLayout(texts, 1);
    row->addWidget(themedIconLabel(contactsChevron(), 18, [](const QWidget *w) { return VelminaColors::of(w).textSec; }),
                   0, Qt::AlignVCenter);
    return line;
}

// The 0.5 px line between rows, from 70 px in.
class ContactsSeparator : public QWidget {
public:
    ContactsSeparator() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor color = VelminaColors::of(this).border;
        painter.setPen(QPen(color, 0.5));
        // The widget is 1 px high, so y = 0.5 puts the line along its middle.
        painter.drawLine(QPointF(70, 0.5), QPointF(width(), 0.5));
    }
};

// The rounded card around the two actions.
class ContactsCardBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 18, 18);
        painter.fillPath(path, VelminaColors::of(this).surface);
    }
};

// A cheap fingerprint of what the list is drawn from, compared by onStateChanged(). Contacts count
// by address and not by content: replacing a record with a new object moves the stamp, and so does
// a change of order, because each step mixes in the seed of the one before.
std::size_t contactsStamp(AppState &state)
{
    const std::vector<UserPtr> &users = state.chats().contactBookUsers();
    std::size_t seed = ::qHash(reinterpret_cast<quintptr>(&users));
    seed = ::qHashMulti(seed, reinterpret_cast<quintptr>(users.data()), users.size());
    // A list set anew may land in the old one's memory: its records tell.
    for (const UserPtr &user : users)
        seed = ::qHashMulti(seed, reinterpret_cast<quintptr>(user.get()));
    // Blocked users go in by id, so a reloaded list with the same people in the same order leaves
    // the stamp as it was. A null entry counts as an empty id.
    for (const UserPtr &blocked : state.contacts().blockedUsers())
        seed = ::qHashMulti(seed, blocked ? blocked->id : QString());
    seed = ::qHashMulti(seed, reinterpret_cast<quintptr>(state.currentUser().get()));
    return seed;
}

} // namespace

// The order of construction matters: the pull refresh needs the header and the scroll area, and
// rebuild() reads the search field and fills the body layout, so it comes last.
ContactsTab::ContactsTab(Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("ContactsTab"));
    AppState &state = m_deps.state;
    m_pictures = NetworkPictureSource::forAccount(state, this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_header = new VelminaTabHeader(l10n::tr(QStringLiteral("Контакты")), scaledAppBarHeight(this));
    outer->addWidget(m_header);

    m_scroll = makePageScrollArea(QStringLiteral("contacts-scroll"));
    outer->addWidget(m_scroll, 1);

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("contacts-column"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 8, 16, 0);
    layout->setSpacing(12);

    auto *field = new SearchField(l10n::tr(QStringLiteral("Поиск по контактам")));
    m_search = field;
    m_search->setObjectName(QStringLiteral("contacts-search"));
    m_clear = field->clearButton();
    // Goes straight to rebuild(): the query is no part of the stamp, so onStateChanged() would see
    // nothing new.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    layout->addWidget(m_search);

    auto *cards = new ContactsCardBox;
    auto *cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    // Both cards share this builder. The tap handlers capture the tab itself, which works because
    // the cards are its descendants and go with it.
    const auto actionCard = [this](const VelminaIcon &icon, const QString &title, const QString &subtitle,
                                   std::function<void()> tap) {
        QLabel *glyph = themedIconLabel(icon, 22, [](const QWidget *w) { return VelminaColors::of(w).accent; });
        glyph->setFixedSize(40, 40);
        glyph->setAlignment(Qt::AlignCenter);
        auto *card = new VelminaListCard(contactsLine(glyph, title, subtitle), std::move(tap), {16, 12, 16, 12});
        card->setAccessibleName(title);
        card->setCursor(Qt::PointingHandCursor);
        return card;
    };
    m_addCard = actionCard(contactsPersonIcon(), l10n::tr(QStringLiteral("Добавить контакт")),
                           l10n::tr(QStringLiteral("По ID или имени")), [this] {
                               // Looked up at the moment of the tap; without a handler the card
                               // does nothing.
                               if (m_deps.openSearch)
                                   m_deps.openSearch();
                           });
    m_addCard->setObjectName(QStringLiteral("contacts-add"));
    m_inviteCard = actionCard(contactsInviteIcon(), l10n::tr(QStringLiteral("Пригласить друга")),
                              l10n::tr(QStringLiteral("Отправьте приглашение")),
                              [this] { spawnDetached(invite()); });
    m_inviteCard->setObjectName(QStringLiteral("contacts-invite"));
    cardColumn->addWidget(m_addCard);
    auto *divider = new ContactsSeparator;
    cardColumn->addWidget(divider);
    cardColumn->addWidget(m_inviteCard);
    layout->addWidget(cards);

    // Holds just what rebuild() throws away. The search field and the two cards sit outside it, so
    // typing does not destroy the field being typed into.
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("contacts-body"));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    layout->addWidget(m_body);
    // Takes up the height left over, so a short list stays at the top instead of spreading out.
    layout->addStretch(1);

    m_scroll->setWidget(new VelminaContentFrame(column, 720));

    // Without force: a load of the last 30 s stands.
    m_pull = new TabPullRefresh(*this, *m_scroll, *m_header, QStringLiteral("contacts-refresh-indicator"),
                                [this] { return m_deps.state.contacts().refreshContacts(); });
    // After the frame: the first display and every return of the pane
    // reload, within the contacts' own 30-second rule.
    new PaneEntryWatch(this, [this] {
        // Counts the times the pane asked for a reload, whatever comes of the request.
        ++m_reloads;
        spawnDetached(m_deps.state.contacts().refreshContacts());
    });

    // Queued: a change told while another page goes (a chat's page leaving
    // its chat as the window is torn down) must not rebuild this tab inside
    // that teardown; a tab gone by then hears nothing.
    connect(&state, &AppState::changed, this, &ContactsTab::onStateChanged, Qt::QueuedConnection);
    // Taken just before the first build, so a queued change that brings nothing new for this list
    // finds an equal stamp and does not build it a second time.
    m_stamp = contactsStamp(state);
    rebuild();
}

// Coroutines still waiting own the flag together with the tab, so they can read it after the tab
// is gone and see false.
ContactsTab::~ContactsTab() { *m_alive = false; }

// A picker handed in through Deps wins and stays owned by the caller. Otherwise one is made at the
// first call and kept for the tab's life, so the returned reference outlasts the wait in
// changePhoto().
FilePicker &ContactsTab::picker()
{
    if (m_deps.picker)
        return *m_deps.picker;
    if (!m_ownPicker)
        m_ownPicker = std::make_unique<QtFilePicker>(this);
    return *m_ownPicker;
}

void ContactsTab::snack(const QString &text)
{
    // Without an overlay host around the tab the message is dropped.
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// An unknown id yields a null QPointer, and a row already deleted reads as null too, so the caller
// never gets a dangling pointer.
QWidget *ContactsTab::rowOf(const QString &userId) const { return m_rows.value(userId); }

QStringList ContactsTab::shownUserIds() const { return m_shown; }

void ContactsTab::onStateChanged()
{
    // AppState::changed carries no detail about what changed. Comparing stamps keeps unrelated
    // changes from rebuilding each row.
    const std::size_t stamp = contactsStamp(m_deps.state);
    if (stamp == m_stamp)
        return;
    m_stamp = stamp;
    rebuild();
}

// Replaces the whole body rather than patching it. m_bodyKind, m_rows and m_shown are set along
// with the widgets and must keep describing the same view.
void ContactsTab::rebuild()
{
    AppState &state = m_deps.state;
    const std::vector<UserPtr> &all = state.chats().contactBookUsers();
    const QString query = m_search->text();
    clearLayoutLater(m_bodyLayout);
    // Cleared together with the layout, before the early returns below, so the "empty" and
    // "nothing" views report no rows from the list they replaced.
    m_rows.clear();
    m_shown.clear();
    // The room the floating navigation bar covers. The empty view and the list add it at their
    // bottom so that their end can be scrolled clear of the bar.
    const double navInset = floatingNavBarInset(this);
    // Tests the unfiltered list, so an account without contacts gets the invitation to add some
    // even while a query stands in the field. "nothing" is left for contacts that exist but do not
    // match.
    if (all.empty()) {
        m_bodyKind = QStringLiteral("empty");
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("contacts-empty"));
        auto *column = new QVBoxLayout(empty);
        column->setContentsMargins(24, 40, 24, int(navInset) + 24);
        column->setSpacing(10);
        QLabel *icon = themedIconLabel(contactsPersonIcon(), 48, [](const QWidget *w) { return VelminaColors::of(w).textSec; });
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        QLabel *title = plainLabel(l10n::tr(QStringLiteral("Контактов пока нет")));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        applyTextStyle(title, [](const QWidget *w) { return displayTitleStyle(w).withSize(22); });
        column->addWidget(title);
        QLabel *text = contactsLabel(l10n::tr(QStringLiteral("Добавьте друга по ID, QR-коду\nили пригласите его в Velmina.")),
                                     13, 400, true);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        m_bodyLayout->addWidget(empty);
        return;
    }
    const std::vector<UserPtr> shown = visibleContacts(all, query);
    if (shown.empty()) {
        m_bodyKind = QStringLiteral("nothing");
        auto *nothing = new VelminaEmptyState(contactsNothingIcon(), l10n::tr(QStringLiteral("Ничего не найдено")),
                                              l10n::tr(QStringLiteral("Попробуйте другой запрос.")));
        nothing->setObjectName(QStringLiteral("contacts-nothing"));
        nothing->setContentsMargins(0, 40, 0, 120);
        m_bodyLayout->addWidget(nothing);
        return;
    }
    m_bodyKind = QStringLiteral("list");
    QLabel *caption = plainLabel(l10n::tr(QStringLiteral("Мои контакты")));
    caption->setObjectName(QStringLiteral("contacts-caption"));
    applyTextStyle(caption, [](const QWidget *w) { return sectionCaptionStyle(w); });
    caption->setContentsMargins(4, 8, 4, 6);
    m_bodyLayout->addWidget(caption);
    auto *list = new ContactsCardBox;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // makeRow() gives null for a record it cannot show, and then neither row nor separator is
        // added. Three usable contacts get two separators, after indexes 0 and 1.
        if (QWidget *row = makeRow(shown[i], i + 1 == shown.size())) {
            rows->addWidget(row);
            if (i + 1 < shown.size())
                rows->addWidget(new ContactsSeparator);
        }
    }
    m_bodyLayout->addWidget(list);
    m_bodyLayout->addSpacing(int(navInset));
}

// Besides building the card it records the user in m_rows and m_shown. It therefore relies on
// rebuild() having cleared both and on being called in display order.
QWidget *ContactsTab::makeRow(const UserPtr &user, bool)
{
    if (!user || user->id.isEmpty())
        return nullptr;
    auto *avatar = new InitialsAvatar(user->username, 22);
    avatar->setPictureSource(m_pictures);
    // Without an address the avatar is left with the name it was built from.
    if (const std::optional<QString> url = m_deps.state.chats().userAvatarUrl(user->id, user->avatar);
        url && !url->isEmpty())
        avatar->setImageUrl(url);
    QString handle = user->handle.value_or(QString());
    // "@anna" is shown as "anna". A missing handle stays empty, and contactsLine() then leaves the
    // subtitle out.
    if (handle.startsWith(QLatin1Char('@')))
        handle.remove(0, 1);
    // The callbacks hold the tab weakly and the user by their own pointer, so a tap still has its
    // record after the contact list has been replaced.
    QPointer<ContactsTab> self(this);
    auto *card = new VelminaListCard(
        contactsLine(avatar, user->username, handle),
        [self, user] {
            if (self)
                spawnDetached(self->openChat(user));
        },
        {16, 10, 16, 10},
        [self, user] {
            if (self)
                spawnDetached(self->showActions(user));
        });
    card->setObjectName(QStringLiteral("contact-row-") + user->id);
    card->setAccessibleName(user->username);
    card->setCursor(Qt::PointingHandCursor);
    m_rows.insert(user->id, card);
    m_shown.push_back(user->id);
    return card;
}

// Asks for the private chat with the user, then hands it to the detail pane or pushes a page. The
// user comes by value because the coroutine outlives the call that started it; a reference could
// dangle after the first wait.
QCoro::Task<> ContactsTab::openChat(UserPtr user)
{
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    // Noted before the wait: if the account is switched while the chat is being opened, the answer
    // belongs to the former one and is dropped.
    const QString account = state.currentUserId();
    QCoro::Task<OpenChatResult> opening = state.chatActions().openPrivateChat(user->id);
    const OpenChatResult result = co_await std::move(opening);
    // The flag has to be tested first, since isVisible() already reads the tab. A hidden tab gives
    // up as well, so a late answer does not open a chat over another page.
    if (!*alive || !isVisible() || state.currentUserId() != account)
        co_return;
    if (result.error) {
        snack(*result.error);
        co_return;
    }
    // No error and no chat id: there is nothing to open, and nothing is said.
    if (!result.chatId || result.chatId->isEmpty())
        co_return;
    const ChatSelection selection{.chatId = *result.chatId, .title = user->username};
    if (m_deps.onOpenChat) {
        m_deps.onOpenChat(selection);
        co_return;
    }
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_deps.chatPage)
        co_return;
    // The close callback needs the page that chatPage() has yet to return, so it gets a shared box
    // that is filled once the call is back. The QPointer inside makes a close after the page's
    // deletion do nothing.
    auto page = std::make_shared<QPointer<QWidget>>();
    *page = m_deps.chatPage(selection, [page, navigator = QPointer<Navigator>(navigator)] {
        if (navigator && *page)
            navigator->pop();
    });
    // Detached, so this coroutine ends now instead of waiting for the page to be closed.
    spawnDetached(withoutResult(navigator->push(*page)));
}

QCoro::Task<> ContactsTab::showActions(UserPtr user)
{
    if (!user || user->id.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    // The list can hold people matched through the phone book who are not contacts of the account.
    // They get the phone book's page in place of the menu.
    if (!state.chats().contactUserById(user->id) && state.contactBook().matchesById().contains(user->id)) {
        // Known only from the phone book: its screen says where the name came from.
        if (Navigator *navigator = Navigator::of(this))
            spawnDetached(withoutResult(navigator->push(new ContactBookScreen(state))));
        co_return;
    }
    QList<VelminaActionSheetItem> items{
        {.value = QStringLiteral("name"),
         .label = l10n::tr(QStringLiteral("Изменить имя")),
         .subtitle = l10n::tr(QStringLiteral("Как контакт отображается у вас")),
         .icon = hugeIcon(0xF3E0)},
        {.value = QStringLiteral("photo"),
         .label = l10n::tr(QStringLiteral("Фото контакта")),
         .subtitle = l10n::tr(QStringLiteral("Выбрать другое фото")),
         .icon = hugeIcon(0xF4C0)},
        {.value = QStringLiteral("delete"),
         .label = l10n::tr(QStringLiteral("Удалить")),
         .subtitle = l10n::tr(QStringLiteral("Убрать из ваших контактов")),
         .icon = iconly(0xE925),
         .color = VelminaColors::of(this).danger(),
         .destructive = true},
    };
    // The answer is the value of the chosen item, so the strings compared below must match those
    // in the list above. Without a choice it is null and nothing follows.
    QCoro::Task<std::optional<QString>> asking = showActionMenuAtPointer(this, std::move(items), user->username);
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!*alive || !isVisible() || !chosen)
        co_return;
    if (*chosen == QLatin1String("name"))
        co_await rename(user);
    else if (*chosen == QLatin1String("photo"))
        co_await changePhoto(user);
    else if (*chosen == QLatin1String("delete"))
        co_await remove(user);
}

// Both buttons end the dialog through closeEnclosingLayer(): saving passes the text along as the
// answer, cancelling passes none, and the coroutine goes on from there.
QCoro::Task<> ContactsTab::rename(UserPtr user)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto *field = new VelminaDialogTextField(
        {.hintText = l10n::tr(QStringLiteral("Как отображать в списке")), .autofocus = true});
    field->setObjectName(QStringLiteral("contact-name-field"));
    field->setPlainText(user->username);
    field->moveCursor(QTextCursor::End);
    auto *cancel = new VelminaDialogAction(
        {.label = l10n::tr(QStringLiteral("Отмена")), .onPressed = [field] { closeEnclosingLayer(field); }});
    auto *save = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Сохранить")),
                                          .onPressed = [field] { closeEnclosingLayer(field, field->text()); },
                                          .emphasized = true});
    save->setObjectName(QStringLiteral("contact-name-save"));
    // Submitting from the keyboard clicks the save button, so both ways run the same code.
    connect(field, &VelminaDialogTextField::submitted, save, &QAbstractButton::click);
    auto *dialog = new VelminaAlertDialog(
        {.title = l10n::tr(QStringLiteral("Имя контакта")), .content = field, .actions = {cancel, save}});
    dialog->setObjectName(QStringLiteral("contact-name-dialog"));
    QCoro::Task<std::optional<QVariant>> asking = showVelminaDialog(this, dialog);
    // The layer takes the focus as it opens; the field takes it back once
    // the dialog stands, so typing goes straight into the name.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    const std::optional<QVariant> answer = co_await std::move(asking);
    if (!*alive || !isVisible() || !answer)
        co_return;
    try {
        // The missing photo and empty file name make this an edit of the name alone; changePhoto()
        // does the reverse. The text is sent as typed, without trimming.
        QCoro::Task<std::optional<QString>> saving =
            m_deps.state.contacts().editContact(user->id, std::nullopt, QString(), answer->toString());
        const std::optional<QString> error = co_await std::move(saving);
        // Once the request is sent, only the tab's existence is tested, not its visibility, so a
        // refusal is still reported when the user has moved on to another pane.
        if (*alive && error)
            snack(*error);
    } catch (const StaleAnswer &) {
        // Asked for an account left meanwhile: nothing to say here.
    } catch (...) {
        if (*alive)
            snack(l10n::tr(QStringLiteral("Не удалось сохранить имя контакта")));
    }
}

// Picks one image, reads it whole into memory and sends it as the contact's photo. A pick that
// fails or brings no file ends the work without a message.
QCoro::Task<> ContactsTab::changePhoto(UserPtr user)
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<std::vector<PickedFile>> picked;
    try {
        QCoro::Task<std::optional<std::vector<PickedFile>>> picking =
            picker().pick({.type = FilePickerType::images, .multiple = false});
        picked = co_await std::move(picking);
    } catch (...) {
        co_return;
    }
    if (!*alive || !isVisible() || !picked || picked->empty())
        co_return;
    // Refers into picked, which lives in the coroutine's frame, so it stays valid until the end.
    const PickedFile &file = picked->front();
    // A file that cannot be read counts as no file.
    QByteArray bytes;
    try {
        // A picker may supply a stream instead of a path that can be opened. The stream is
        // preferred when there is one; if it comes back null, bytes stays empty.
        if (file.openStream) {
            if (std::unique_ptr<QIODevice> stream = file.openStream())
                bytes = stream->readAll();
        } else {
            QFile disk(file.path);
            if (disk.open(QIODevice::ReadOnly))
                bytes = disk.readAll();
        }
    } catch (...) {
        bytes.clear();
    }
    // Covers unreadable and zero-length files alike, so an empty photo is never sent.
    if (bytes.isEmpty())
        co_return;
    // The path gives the name when there is one, the picker's own name otherwise: "/tmp/me.png" is
    // sent as "me.png". The missing last argument leaves the contact's name out of the edit.
    QCoro::Task<std::optional<QString>> saving = m_deps.state.contacts().editContact(
        user->id, bytes, contactPhotoFileName(file.path.isEmpty() ? file.name : file.path), std::nullopt);
    const std::optional<QString> error = co_await std::move(saving);
    if (*alive && error)
        snack(*error);
}

// Asks first, then removes. The row is not taken out here: it goes when the state reports a list
// with a different stamp.
QCoro::Task<> ContactsTab::remove(UserPtr user)
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> asking =
        confirmWithVelminaDialog(this, {.title = l10n::tr(QStringLiteral("Удалить контакт?")),
                                        .message = l10n::tr(QStringLiteral(
                                            "Пользователь исчезнет из ваших контактов. Переписка останется.")),
                                        .cancel = l10n::tr(QStringLiteral("Отмена")),
                                        .proceed = l10n::tr(QStringLiteral("Удалить")),
                                        .destructive = true});
    const bool confirmed = co_await std::move(asking);
    if (!*alive || !isVisible() || !confirmed)
        co_return;
    QCoro::Task<std::optional<QString>> removing = m_deps.state.contacts().removeContact(user->id);
    const std::optional<QString> error = co_await std::move(removing);
    if (*alive && error)
        snack(*error);
}

// The hooks keep a plain pointer to the state, so it must outlive them and whatever download they
// have started.
InviteDemoHooks inviteDemoHooks(AppState &state, std::function<std::unique_ptr<VideoPlayer>()> makePlayer)
{
    AppState *account = &state;
    InviteDemoHooks demos;
    demos.resolve = [account](const QString &path) { return resolveMediaUrl(account->mediaUrlContext(), path); };
    demos.download = [account](QString url, QString name) -> QCoro::Task<QString> {
        // Made before the download starts, so that holds() afterwards tells whether the session is
        // still the one that asked. The captured account is not read after the wait: captures live
        // in the lambda object, not in the coroutine's frame.
        const WaitGuard guard(*account);
        auto downloading = account->downloads().service().downloadToPlaybackFile(url, name);
        QString file = co_await std::move(downloading);
        if (!guard.holds()) {
            // Another account by now: the copy is not this sheet's to play.
            QFile::remove(file);
            // The file is already deleted by now, so the caller gets an exception instead of a
            // path that leads nowhere.
            throw std::runtime_error("session changed");
        }
        co_return file;
    };
    demos.makePlayer = makePlayer ? std::move(makePlayer) : [] { return makeVideoPlayer(); };
    demos.removeFile = [](const QString &path) { QFile::remove(path); };
    return demos;
}

QCoro::Task<> ContactsTab::invite()
{
    const UserPtr me = m_deps.state.currentUser();
    // The sheet is built around the signed-in user, so without one there is only the message.
    if (!me) {
        snack(l10n::tr(QStringLiteral("Не удалось подготовить приглашение")));
        co_return;
    }
    auto *sheet = new InviteFriendsSheet(me, m_deps.copy, nullptr, inviteDemoHooks(m_deps.state, m_deps.makePlayer));
    if (m_deps.profileQrPage)
        sheet->setQrPage([make = m_deps.profileQrPage, me] { return make(me); });
    // The sheet hands over a new page together with its ownership. If the tab or its navigator is
    // gone, nobody else would take the page, so it is deleted here.
    sheet->setOpenPage([tab = QPointer<ContactsTab>(this)](QWidget *page) {
        Navigator *navigator = tab ? Navigator::of(tab) : nullptr;
        if (!navigator) {
            delete page;
            return;
        }
        spawnDetached(withoutResult(navigator->push(page)));
    });
    SheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    options.backgroundColor = QColor(Qt::transparent);
    // Nothing of the tab is touched after this wait, which is why no copy of m_alive is kept here.
    co_await showAdaptiveModalSheet(this, sheet, options);
}

void ContactsTab::paintEvent(QPaintEvent *)
{
    // Fills the full area with the theme's body colour, read at each paint, so a repaint is enough
    // to show a new one.
    QPainter(this).fillRect(rect(), VelminaColors::of(this).bgBody);
}

} // namespace velmina
