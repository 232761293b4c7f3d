/*
 * Offers the chats a shared payload can go to and sends it to the chosen ones, one after another.
 * Outside a send, a search edit, a toggle or an app state change leads to rebuild(), which refills
 * the list and ends in applyButtons(). send() walks a copy of the choice and gives each chat to
 * sendToChat(), which works through the ShareSender and counts finished files per chat in
 * m_sentFiles. m_sending locks the choice and the closing meanwhile. Both coroutines can outlive
 * the screen, so they keep a copy of m_alive and test it after a wait.
 */
#include "ui/contacts/share_chat_picker_screen.h"

#include "l10n/tr.h"
#include "models/chat.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/media/media_state.h"
#include "state/sending/sending_state.h"
#include "state/wait_guard.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/layout_utils.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QDebug>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// Asked when the list is built and again in send() right before each chat, because the chat may
// have changed in between. An empty type is refused.
bool shareableType(const QString &type)
{
    return type == QLatin1String("private") || type == QLatin1String("group") || type == QLatin1String("channel");
}

// Lower-cases first, so "IMAGE/PNG" gives "image". An empty type, or one such as "audio/mpeg",
// falls through to "file".
QString kindOf(const QString &mimeType)
{
    const QString mime = mimeType.toLower();
    if (mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("video");
    return QStringLiteral("file");
}

// AppState's own sending.
class StateShareSender final : public ShareSender {
public:
    // Keeps only a reference, so the AppState has to outlive this sender. A send still under way
    // holds its own shared pointer to the sender and can keep it longer than the screen lives.
    explicit StateShareSender(AppState &state)
        : m_state(state)
    {
    }
    QCoro::Task<std::optional<QString>> sendText(QString chatId, QString text) override
    {
        return m_state.sending().sendTextMessage(std::move(chatId), std::move(text));
    }
    QCoro::Task<std::optional<QString>> sendMedia(Media media) override
    {
        MediaSendState::Options options;
        options.takeSourceOwnership = media.takeSourceOwnership;
        options.fileSizeBytes = media.fileSizeBytes;
        options.onQueued = std::move(media.onQueued);
        // A missing caption goes on as an empty string. The media was taken by value, so its other
        // fields can be moved out.
        return m_state.media().sendMediaMessage(std::move(media.chatId), media.caption.value_or(QString()),
                                                std::move(media.fileName), std::move(media.path),
                                                std::move(media.kind), std::move(options));
    }

private:
    AppState &m_state;
};

// One chat of the list: avatar, title, kind, and the choice mark.
class ShareChatRow : public QAbstractButton {
public:
    // The avatar becomes a child and is deleted with the row. The name is read from m_title
    // because the argument has already been moved from.
    ShareChatRow(QWidget *avatar, QString title, QString kind, bool chosen)
        : m_title(std::move(title))
        , m_kind(std::move(kind))
        , m_chosen(chosen)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_title);
        setProperty("selected", chosen);
        avatar->setParent(this);
        avatar->move(16, 10);
        setMinimumHeight(64);
    }
    QSize sizeHint() const override { return {320, 64}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_chosen) {
            QColor tint = c.accent;
            tint.setAlphaF(0.08);
            painter.fillRect(rect(), tint);
        }
        const double scale = textScaleOf(this);
        QFont title = font();
        // QFont needs a pixel size above zero, hence the floor of 1. A text scale of 1.2 gives 18
        // here and 16 for the kind.
        title.setPixelSize(std::max(1, qRound(15 * scale)));
        title.setWeight(QFont::Medium);
        QFont kind = font();
        kind.setPixelSize(std::max(1, qRound(13 * scale)));
        // Left padding, avatar and gap; the right edge leaves out the padding, the mark and its
        // gap. In a 320 x 64 row the text runs from x 74 to 268, the title from y 12 to 34, the
        // kind from y 34 to 54, and the mark starts at x 280.
        const int left = 16 + 44 + 14;
        const int right = width() - 16 - 24 - 12;
        painter.setFont(title);
        painter.setPen(c.textMain);
        painter.drawText(QRect(left, 12, right - left, height() / 2 - 10), Qt::AlignLeft | Qt::AlignBottom,
                         QFontMetrics(title).elidedText(m_title, Qt::ElideRight, right - left));
        painter.setFont(kind);
        painter.setPen(c.textSec);
        painter.drawText(QRect(left, height() / 2 + 2, right - left, height() / 2 - 12), Qt::AlignLeft | Qt::AlignTop,
                         m_kind);
        const QRectF mark(width() - 16 - 24, (height() - 24) / 2.0, 24, 24);
        if (m_chosen) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.accent);
            painter.drawEllipse(mark);
            VelminaIcons::paint(painter, mark.adjusted(4, 4, -4, -4), hugeIcon(0xF2D4), c.onPrimary());
        } else {
            painter.setPen(QPen(c.textSec, 1.5));
            painter.setBrush(Qt::NoBrush);
            // A pen is centred on the outline, so the 1 px inset keeps the 1.5 px ring inside the
            // 24 px square.
            painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
        }
    }

private:
    QString m_title;
    QString m_kind;
    bool m_chosen;
};

} // namespace

// Builds the widgets once; later changes go through rebuild(). m_ownerId is read from m_deps, not
// from the moved argument, which works because m_deps is declared before it.
ShareChatPickerScreen::ShareChatPickerScreen(Deps deps, AndroidSharePayload payload, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
    , m_payload(std::move(payload))
    , m_ownerId(m_deps.state.currentUserId())
{
    setObjectName(QStringLiteral("ShareChatPickerScreen"));
    // A sender given by the caller wins, so the sends can be replaced without touching AppState.
    if (!m_deps.sender)
        m_deps.sender = std::make_shared<StateShareSender>(m_deps.state);
    AppState &state = m_deps.state;
    m_pictures = NetworkPictureSource::forAccount(state, this);

    auto *close = makeThemedIconButton(hugeIcon(0xF659), 22, l10n::tr(QStringLiteral("Отменить")));
    close->setObjectName(QStringLiteral("share-close"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    m_close = close;
    auto *sendButton = makeThemedIconButton(iconly(0xE910), 22, l10n::tr(QStringLiteral("Отправить")));
    sendButton->setObjectName(QStringLiteral("share-send"));
    // A click handler can't await, so the coroutine runs detached, and nothing stops it when the
    // screen is destroyed.
    connect(sendButton, &QToolButton::clicked, this, [this] { spawnDetached(send()); });
    m_send = sendButton;
    GlassAppBar *bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Поделиться")), {sendButton}, close);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    m_count = plainLabel({});
    m_count->setObjectName(QStringLiteral("share-count"));
    applyTextStyle(m_count, [](const QWidget *w) {
        TextStyle style;
        style.size = 13;
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    column->addWidget(m_count);
    auto *search = new SearchField(l10n::tr(QStringLiteral("Поиск чатов")));
    search->setObjectName(QStringLiteral("share-search"));
    m_search = search;
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    column->addWidget(m_search);
    m_message = centredLabel({}, [](const QWidget *w) {
        TextStyle style;
        style.size = 15;
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    m_message->setObjectName(QStringLiteral("share-message"));
    m_message->setContentsMargins(0, 60, 0, 60);
    column->addWidget(m_message);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    column->addWidget(m_list);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(new VelminaContentFrame(body, 720));
    auto *page = new VelminaPageScaffold(bar, scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    // The sending layer over the content.
    m_overlay = new QWidget(this);
    // The layer is a direct child outside any layout, so its geometry is set by hand in
    // resizeEvent() and applyButtons().
    m_overlay->setObjectName(QStringLiteral("share-sending"));
    auto *overlayLayout = new QVBoxLayout(m_overlay);
    auto *card = new QWidget;
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(20, 16, 20, 16);
    cardLayout->addWidget(new VelminaSpinner(24, 2.5));
    m_status = plainLabel({});
    cardLayout->addWidget(m_status);
    card->setAutoFillBackground(true);
    overlayLayout->addWidget(card, 0, Qt::AlignCenter);
    m_overlay->hide();

    // During a send the rows and the locked controls stay as they are; send() rebuilds by itself
    // when it ends with the screen still open.
    connect(&state, &AppState::changed, this, [this] {
        if (!m_sending)
            rebuild();
    });
    // Has to come last: it reaches applyButtons(), which uses the overlay, the status label and
    // both buttons.
    rebuild();
}

// Tells coroutines still waiting that the members are gone. They share the flag itself, so they
// can read it after the screen is destroyed.
ShareChatPickerScreen::~ShareChatPickerScreen() { *m_alive = false; }

void ShareChatPickerScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    m_overlay->setGeometry(rect());
}

// Answers false while a send runs, in step with the close button that applyButtons() disables.
QCoro::Task<bool> ShareChatPickerScreen::willPop() { co_return !m_sending; }

QString ShareChatPickerScreen::countText() const { return m_count->text(); }

// Tests isHidden() and not isVisible(), so the answer depends on what rebuild() chose and not on
// whether the page itself is on screen.
QString ShareChatPickerScreen::messageText() const { return m_message->isHidden() ? QString() : m_message->text(); }

void ShareChatPickerScreen::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// Compares the current user with the owner of the choice and, on a difference, drops the choice
// and the sent counts and adopts the new owner. It therefore returns true once per switch; a
// second call returns false. Callers refresh the view themselves.
bool ShareChatPickerScreen::accountChanged()
{
    const QString current = m_deps.state.currentUserId();
    if (current == m_ownerId)
        return false;
    m_selected.clear();
    m_sentFiles.clear();
    m_ownerId = current;
    return true;
}

// Brings the controls in line with the choice, the payload and m_sending. Both paths of rebuild()
// end here, so a change to any of these is shown by calling rebuild().
void ShareChatPickerScreen::applyButtons()
{
    // The 5 is part of the text, here and in the snack of toggle(), so a change of kMaxChats has
    // to reach both.
    m_count->setText(l10n::trFormat(QStringLiteral("Выбрано {0} из 5"), {int(m_selected.size())}));
    m_send->setEnabled(!m_selected.isEmpty() && !m_sending && !m_payload.isEmpty());
    m_close->setEnabled(!m_sending);
    m_search->setEnabled(!m_sending);
    m_overlay->setVisible(m_sending);
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    m_status->setText(m_statusText);
}

// Replaces all rows with those matching the search. The choice is kept by chat id in m_selected,
// so a chosen chat hidden by the search stays chosen, is still counted and is still sent to.
void ShareChatPickerScreen::rebuild()
{
    AppState &state = m_deps.state;
    ChatsState &chats = state.chats();
    const QString query = m_search->text().trimmed().toLower();
    // Handles and numbers are compared without a leading "@", titles with it: "@anna" looks for
    // "anna" in the handle. A lone "@" leaves an empty text, which every handle contains, so it
    // filters nothing out.
    const QString bare = query.startsWith(QLatin1Char('@')) ? query.mid(1) : query;
    clearLayoutLater(m_listLayout);
    // Emptied before the early return below, so rowOf() and offeredChatIds() don't report chats of
    // the previous list when nothing is offered.
    m_rows.clear();
    m_offered.clear();
    std::vector<ChatPtr> offered;
    if (const ChatsState::ChatList list = chats.sortedChats())
        for (const ChatPtr &chat : *list) {
            if (!chat || !shareableType(chat->type) || !chats.canSendToChat(chat.get()))
                continue;
            const bool matches = query.isEmpty() || chats.chatTitle(chat.get()).toLower().contains(query)
                              || chat->handle.value_or(QString()).toLower().contains(bare)
                              || (chat->numericId && QString::number(*chat->numericId).contains(bare));
            if (matches)
                offered.push_back(chat);
        }
    if (m_payload.isEmpty() || offered.empty()) {
        // An empty payload comes first, as no search could help then. After that, text in the
        // search field tells a search without results from an account without usable chats.
        m_message->setText(m_payload.isEmpty() ? l10n::tr(QStringLiteral("Нет содержимого для отправки"))
                           : !m_search->text().isEmpty() ? l10n::tr(QStringLiteral("Ничего не найдено"))
                                                         : l10n::tr(QStringLiteral("Нет доступных чатов")));
        m_message->show();
        m_list->hide();
        applyButtons();
        return;
    }
    m_message->hide();
    m_list->show();
    bool first = true;
    for (const ChatPtr &chat : offered) {
        if (!first) {
            auto *divider = new QWidget;
            divider->setFixedHeight(1);
            whenThemed(divider, [](QWidget *w) {
                QPalette palette = w->palette();
                palette.setColor(QPalette::Window, VelminaColors::of(w).border);
                w->setPalette(palette);
                w->setAutoFillBackground(true);
            });
            m_listLayout->addWidget(divider);
        }
        first = false;
        const QString title = chats.chatTitle(chat.get());
        auto *avatar = new InitialsAvatar(title, 22);
        avatar->setPictureSource(m_pictures);
        if (const std::optional<QString> url = chats.chatAvatarUrl(chat.get()); url && !url->isEmpty())
            avatar->setImageUrl(url);
        const QString kind = chat->type == QLatin1String("group")     ? l10n::tr(QStringLiteral("Группа"))
                             : chat->type == QLatin1String("channel") ? l10n::tr(QStringLiteral("Канал"))
                                                                     : l10n::tr(QStringLiteral("Личный чат"));
        auto *row = new ShareChatRow(avatar, title, kind, m_selected.contains(chat->id));
        row->setObjectName(QStringLiteral("share-row-") + chat->id);
        row->setEnabled(!m_sending);
        // The id is captured by value because the list of chats is local to this call, while the
        // row lives on.
        connect(row, &QAbstractButton::clicked, this, [this, id = chat->id] { toggle(id); });
        m_listLayout->addWidget(row);
        m_rows.insert(chat->id, row);
        m_offered.push_back(chat->id);
    }
    applyButtons();
}

// Adds or removes one chat and refuses a sixth with a snack. Calls during a send are ignored, so
// the choice can't drift from the targets being worked on.
void ShareChatPickerScreen::toggle(const QString &chatId)
{
    if (m_sending || chatId.isEmpty())
        return;
    // Comes before the change, so a tap after an account switch starts a new choice with this chat
    // alone and doesn't add to the old one.
    accountChanged();
    if (m_selected.contains(chatId))
        m_selected.removeAll(chatId);
    else if (m_selected.size() < kMaxChats)
        m_selected.push_back(chatId);
    else
        snack(l10n::tr(QStringLiteral("Можно выбрать не более 5 чатов")));
    rebuild();
}

// Sends to the chosen chats in the order they were chosen. A failure in one chat is noted and the
// loop goes on, while an account switch ends it.
QCoro::Task<> ShareChatPickerScreen::send()
{
    // The button is disabled in these cases too, but send() is public and can be called directly.
    if (m_sending || m_selected.isEmpty() || m_payload.isEmpty())
        co_return;
    if (accountChanged()) {
        snack(l10n::tr(QStringLiteral("Аккаунт изменился. Выберите чаты заново.")));
        rebuild();
        co_return;
    }
    // These copies live in the coroutine's frame. The flag in particular must be readable once the
    // screen and its members are gone.
    const std::shared_ptr<bool> alive = m_alive;
    const QStringList targets = m_selected;
    const bool single = targets.size() == 1;
    const QString owner = m_ownerId;
    // Set before the first wait, so a second press returns at the guard above.
    m_sending = true;
    m_statusText = l10n::tr(QStringLiteral("Добавление в чат…"));
    rebuild();
    QStringList failed;
    QStringList failures;
    bool switched = false;
    for (const QString &chatId : targets) {
        if (!*alive)
            co_return;
        // Asked before each chat, because the user can change during the previous wait and the
        // remaining ids belong to the old account.
        if (m_deps.state.currentUserId() != owner) {
            switched = true;
            break;
        }
        std::optional<QString> error;
        try {
            // Looked up again for each chat, as it may have disappeared or become closed to
            // sending since the list was drawn.
            const ChatPtr chat = m_deps.state.chats().chatById(chatId);
            if (chat && shareableType(chat->type) && m_deps.state.chats().canSendToChat(chat.get())) {
                QCoro::Task<std::optional<QString>> sending = sendToChat(chatId, single, owner);
                error = co_await std::move(sending);
            } else {
                error = l10n::tr(QStringLiteral("Чат недоступен для отправки"));
            }
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            error = l10n::tr(QStringLiteral("Не удалось отправить. Попробуйте ещё раз."));
        }
        // The screen may have been destroyed during the wait; the code after the loop writes
        // members.
        if (!*alive)
            co_return;
        if (error) {
            failed.push_back(chatId);
            failures.push_back(*error);
        }
    }
    m_sending = false;
    m_statusText.clear();
    // The second test catches a switch during the last chat, after which the loop has no further
    // check.
    if (switched || m_deps.state.currentUserId() != owner) {
        accountChanged();
        snack(l10n::tr(QStringLiteral("Аккаунт изменился. Выберите чаты заново.")));
        rebuild();
        co_return;
    }
    if (failed.isEmpty()) {
        Navigator *navigator = Navigator::of(this);
        const ChatPtr chat = single ? m_deps.state.chats().chatById(targets.front()) : nullptr;
        if (single && chat && navigator && m_deps.chatPage) {
            const ChatSelection selection{.chatId = chat->id, .title = m_deps.state.chats().chatTitle(chat.get())};
            // The close callback is made before the page exists, so both share a holder that is
            // filled once chatPage returns. The QPointers turn null when the page or the navigator
            // is deleted, and the callback then does nothing.
            auto page = std::make_shared<QPointer<QWidget>>();
            *page = m_deps.chatPage(selection, [page, navigator = QPointer<Navigator>(navigator)] {
                if (navigator && *page)
                    navigator->pop();
            });
            spawnDetached(withoutResult(navigator->replace(*page, {}, std::nullopt)));
        } else if (navigator) {
            // Taken for several chats, and for one chat when it is no longer found or no chat page
            // was supplied.
            navigator->pop(QVariant(true));
        }
        co_return;
    }
    // With three chats chosen and one failed, only that one remains, so the next press counts as a
    // send to a single chat.
    m_selected = failed;
    snack(failed.size() == 1
              ? failures.front()
              : l10n::trFormat(QStringLiteral("Не отправлено в {0} чатов. {1}"), {int(failed.size()), failures.front()}));
    rebuild();
}

// Returns nothing on success, else the text to show. The arguments are taken by value so they stay
// valid across the waits.
QCoro::Task<std::optional<QString>> ShareChatPickerScreen::sendToChat(QString chatId, bool single, QString owner)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<ShareSender> sender = m_deps.sender;
    const QString text = m_payload.text.trimmed();
    if (m_payload.files.empty()) {
        // This branch is outside the try below, so an exception goes to the handlers in send().
        QCoro::Task<std::optional<QString>> sending = sender->sendText(chatId, text);
        co_return co_await std::move(sending);
    }
    const QString addFailed = l10n::tr(QStringLiteral("Не удалось добавить файл. Попробуйте ещё раз."));
    try {
        // A copy, so that the reference to the current file stays valid if the screen and its
        // payload go away during the upload.
        const std::vector<AndroidSharedFile> files = m_payload.files;
        // Starts at the first file not yet counted for this chat. With 2 of 5 sent, it begins at
        // index 2 and the caption, tied to index 0, isn't repeated. With all 5 counted, the loop
        // is skipped and the result is success.
        for (std::size_t index = std::size_t(m_sentFiles.value(chatId)); index < files.size(); ++index) {
            // The flag is tested first, because m_deps can't be read once the screen is gone.
            if (!*alive || m_deps.state.currentUserId() != owner)
                co_return l10n::tr(QStringLiteral("Аккаунт изменился. Выберите чаты заново."));
            const AndroidSharedFile &file = files[index];
            // The file counts as sent once it is queued; a failure after
            // that is the upload's own business.
            auto queued = std::make_shared<bool>(false);
            // Ownership of the source is handed over only for a single target; with several, the
            // same path is needed for the next chat. A size below 1 is passed as absent.
            ShareSender::Media media{.chatId = chatId,
                                     .caption = index == 0 && !text.isEmpty() ? std::optional(text) : std::nullopt,
                                     .fileName = file.name,
                                     .path = file.path,
                                     .kind = kindOf(file.mimeType),
                                     .takeSourceOwnership = single,
                                     .fileSizeBytes = file.sizeBytes >= 1 ? std::optional(file.sizeBytes) : std::nullopt,
                                     .onQueued = [queued] { *queued = true; }};
            std::optional<QString> error;
            bool threw = false;
            try {
                QCoro::Task<std::optional<QString>> sending = sender->sendMedia(std::move(media));
                error = co_await std::move(sending);
            } catch (...) {
                threw = true;
            }
            // Leaves before m_sentFiles is touched. The empty result isn't taken for a success,
            // since send() tests the same flag next.
            if (!*alive)
                co_return std::nullopt;
            // Before queueing, an error or exception ends this chat with the count unchanged, so a
            // retry repeats this file. After queueing, either one still lets the file count as
            // sent.
            if (!*queued && (threw || error))
                co_return threw ? addFailed : *error;
            if (*queued && error)
                qDebug().noquote() << "Queued shared file failed:" << *error;
            m_sentFiles[chatId] = m_sentFiles.value(chatId) + 1;
        }
    } catch (...) {
        co_return addFailed;
    }
    co_return std::nullopt;
}

} // namespace velmina
