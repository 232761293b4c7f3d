/*
 * Shows one chat as a bar, a message area and a composer, and turns what m_screen holds into
 * widgets. Changes of app state, screen state or theme go to scheduleBuild(), which gathers them
 * into one queued applyBuild(). That asks m_screen for a build, picks the page in showPage() and
 * fills two parallel row vectors: keys and revisions for m_list, contents for m_renderer. Presses
 * come back from the list as a row key and are looked up in m_rowTargets, filled by the same
 * build. m_screen uses m_list as its viewport, so it is made after the list and destroyed before
 * it.
 */
#include "ui/screens/chat_detail_screen.h"

#include "l10n/tr.h"
#include "models/message.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/messages/messages_state.h"
#include "state/sending/sending_state.h"
#include "theme/attached.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/bubbles/app_state_bubble_actions.h"
#include "ui/bubbles/bubble_interactions.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_skeleton.h"
#include "ui/chat/long_text_card.h"
#include "ui/chat/removed_chat_route_boundary.h"
#include "ui/chat/security_check_sheet.h"
#include "ui/chat/message_row_actions.h"
#include "ui/chat/message_row_facts.h"
#include "ui/chat/security_check_sheet_state.h"
#include "ui/layout/overlay_host.h"
#include "ui/icons/velmina_icons.h"
#include "ui/shell/chat_pane_content_frame.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// A row's key stays with its message from the echo to the server's copy.
QString keyOf(const ChatListItem &item)
{
    // The prefix keeps date rows apart from message keys; the key for 5 March 2024 begins
    // "date:2024-03-05".
    if (item.kind == ChatListItem::Kind::Date)
        return QStringLiteral("date:") + item.date.toString(Qt::ISODate);
    // The message must not be null here; applyBuild() skips such items before it asks for a key.
    return stableMessageKey(*item.message);
}

} // namespace

// Widgets come first, then m_screen, which needs the list, then the connections that need
// m_screen. updateSelection() and applyBuild() close the constructor because both read m_screen.
ChatDetailScreen::ChatDetailScreen(AppState &state, const ChatSelection &selection, bool showsBack,
                                   std::function<void()> onClose, QWidget *parent, LocalChatOptions *options)
    : NavigatorPage(parent)
    , m_state(state)
    , m_selection(selection)
    , m_onClose(std::move(onClose))
    , m_scrollMemory(state.clock())
{
    setObjectName(QStringLiteral("ChatDetailScreen"));

    // The bar: back and the title.
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("chat-header"));
    bar->setFixedHeight(kBarHeight);
    m_title = plainLabel(QString());
    m_title->setObjectName(QStringLiteral("chat-title"));
    applyTextStyle(m_title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.titleMedium.withSize(17).withWeight(600);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    m_back = makeIconButton(VelminaIcons::back(), 24, QColor(), l10n::tr(QStringLiteral("Назад")));
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setAccessibleName(l10n::tr(QStringLiteral("Назад")));
    whenThemed(m_back, [](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(VelminaIcons::pixmap(VelminaIcons::back(), 24,
                                                                    VelminaColors::of(w).textMain,
                                                                    w->devicePixelRatioF()));
    });
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_screen)
            m_screen->handleBack(m_onClose);
    });
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 12, 0);
    barRow->addWidget(m_back);
    barRow->addWidget(m_title, 1);

    // The message area: the list (kept readable on a wide pane), the
    // skeleton of a first load, or a status in its place.
    m_list = new MessageListView;
    m_renderer = std::make_unique<BubbleRowRenderer>();
    // The list gets a plain pointer while the page keeps ownership, so a replaced renderer would
    // have to be set on the list again.
    m_list->setRenderer(m_renderer.get());
    m_bubbleActions = std::make_unique<AppStateBubbleActions>(m_state, this);
    m_interactions = new BubbleInteractions(*m_list, *m_renderer, *m_bubbleActions, this);
    connect(m_list, &MessageListView::rowPressed, this,
            [this](const QString &key, const QString &, Qt::MouseButton button, QPoint globalPos) {
                rowPressed(key, button, globalPos);
            });
    // A new theme redraws every bubble in its colours.
    whenThemed(m_list, [this](QWidget *) { scheduleBuild(); });
    m_skeleton = new ChatSkeleton;
    m_area = new QStackedWidget;
    m_area->setObjectName(QStringLiteral("chat-messages-layer"));
    // Has to be added first: showStatus() returns to the messages by index 0.
    m_area->addWidget(new ChatPaneContentFrame(m_list));
    m_area->addWidget(m_skeleton);

    // The composer: one field and send.
    auto *composer = new QWidget;
    composer->setObjectName(QStringLiteral("chat-composer"));
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("composer-field"));
    m_field->setPlaceholderText(l10n::tr(QStringLiteral("Сообщение")));
    m_send = new QToolButton;
    m_send->setObjectName(QStringLiteral("send"));
    m_send->setText(l10n::tr(QStringLiteral("Отправить")));
    m_send->setAccessibleName(m_send->text());
    connect(m_send, &QToolButton::clicked, this, &ChatDetailScreen::send);
    connect(m_field, &QLineEdit::returnPressed, this, &ChatDetailScreen::send);
    // The long text waiting as a file, above the field.
    m_longTextCard = new LongTextCard([this] {
        // The page's destructor resets m_screen before the child widgets go, so their callbacks
        // test it.
        if (!m_screen)
            return;
        m_screen->removePendingLongTextFile();
        syncComposer();
    });
    // Hidden until syncComposer() finds a pending file.
    m_longTextCard->hide();
    auto *composerColumn = new QVBoxLayout(composer);
    composerColumn->setContentsMargins(12, 8, 12, 8);
    composerColumn->setSpacing(8);
    composerColumn->addWidget(m_longTextCard);
    auto *composerRow = new QHBoxLayout;
    composerRow->setContentsMargins(0, 0, 0, 0);
    composerRow->addWidget(m_field, 1);
    composerRow->addWidget(m_send);
    composerColumn->addLayout(composerRow);

    auto *chatBody = new QWidget;
    chatBody->setObjectName(QStringLiteral("chat-page"));
    auto *chatColumn = new QVBoxLayout(chatBody);
    chatColumn->setContentsMargins(0, 0, 0, 0);
    chatColumn->setSpacing(0);
    chatColumn->addWidget(m_area, 1);
    chatColumn->addWidget(composer);
    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("chat-body"));
    // The chat itself is index 0, to which showPage() returns; status pages are added behind it.
    m_body->addWidget(chatBody);

    // The bar stays over the chat, its loading and its not-found pages; a
    // removed or banned chat shows nothing of it.
    auto *framed = new QWidget;
    auto *column = new QVBoxLayout(framed);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(m_body, 1);
    m_removedText = plainLabel(l10n::tr(QStringLiteral("Чат удалён")));
    m_removedText->setObjectName(QStringLiteral("chat-removed"));
    m_removedText->setAlignment(Qt::AlignCenter);
    m_banned = new QWidget;
    m_banned->setObjectName(QStringLiteral("chat-banned"));
    m_pages = new QStackedLayout(this);
    // Has to be page 0, since showPage() selects it by index and the other two by widget.
    m_pages->addWidget(framed);
    m_pages->addWidget(m_removedText);
    m_pages->addWidget(m_banned);
    m_removed = new RemovedChatRouteBoundary(this, m_onClose);

    // The state works with the list and with m_scrollMemory, so both have to outlive it. The
    // destructor sees to that by resetting m_screen explicitly.
    m_screen = std::make_unique<ChatDetailScreenState>(
        ChatDetailScreenParams{.chatId = selection.chatId,
                               .title = selection.title.value_or(QString()),
                               .initialMessageId = selection.messageId},
        ChatDetailScreenDeps{.state = m_state,
                             .viewport = *m_list,
                             .scrollMemory = m_scrollMemory,
                             .options = options,
                             .openSecurityCheck = [this] { return openSecurityCheck(); }});
    connect(m_screen.get(), &ChatDetailScreenState::changed, this, &ChatDetailScreen::scheduleBuild);
    connect(m_screen.get(), &ChatDetailScreenState::snackRequested, this, &ChatDetailScreen::showSnack);
    // Lets eventFilter() report the field's focus to the state.
    m_field->installEventFilter(this);
    // The field mirrors the screen's composer both ways.
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_screen->composer().setText(text, m_field->cursorPosition()); });
    connect(&m_state, &AppState::changed, this, &ChatDetailScreen::scheduleBuild);
    connect(m_screen.get(), &ChatDetailScreenState::composerFocusRequested, this, [this](bool focus) {
        if (focus)
            m_field->setFocus();
        else
            m_field->clearFocus();
    });
    // m_selection already holds this selection, so no other chat is seen and only the back button
    // and the title are set.
    updateSelection(selection, showsBack);
    // Called directly, so the first build does not wait for the event loop.
    applyBuild();
}

ChatDetailScreen::~ChatDetailScreen()
{
    // Leaving the chat notifies the state; a page going away builds nothing.
    disconnect(&m_state, nullptr, this, nullptr);
    if (m_screen)
        disconnect(m_screen.get(), nullptr, this, nullptr);
    // Runs while the list, the field and the scroll memory still exist.
    if (m_screen)
        m_screen->dispose();
    // The state goes before the list it scrolls.
    m_screen.reset();
}

void ChatDetailScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    // A page can be shown many times; the state is attached on the first show only.
    if (!m_attached) {
        m_attached = true;
        m_screen->attach();
    }
}

void ChatDetailScreen::updateSelection(const ChatSelection &selection, bool showsBack)
{
    // Compared before m_selection is overwritten. New parameters go to the state only for another
    // chat, so a changed title or layout does not set them again.
    const bool otherChat = selection.chatId != m_selection.chatId;
    m_selection = selection;
    if (otherChat)
        m_screen->setParams({.chatId = selection.chatId,
                             .title = selection.title.value_or(QString()),
                             .initialMessageId = selection.messageId});
    m_back->setVisible(showsBack);
    // Beside the list the title keeps its distance from the divider.
    m_title->setContentsMargins(showsBack ? 0 : 12, 0, 0, 0);
    updateTitle();
}

// If consumeBackForSelection() answers true, the page stays and mayCloseOnBack() is not asked, so
// one press does one thing.
QCoro::Task<bool> ChatDetailScreen::willPop()
{
    // Back first closes what is open inside the page.
    co_return !m_screen->consumeBackForSelection() && m_screen->mayCloseOnBack();
}

// The chat's own name goes before the title that came with the selection, and "Чат" stands in when
// both are empty.
void ChatDetailScreen::updateTitle()
{
    QString title = m_selection.title.value_or(QString());
    if (const ChatPtr chat = m_screen->currentChat(); chat && chat->name && !chat->name->isEmpty())
        title = *chat->name;
    m_title->setText(title.isEmpty() ? l10n::tr(QStringLiteral("Чат")) : title);
}

QString ChatDetailScreen::title() const
{
    return m_title->text();
}

void ChatDetailScreen::scheduleBuild()
{
    // Notifications come in bursts (opening a chat alone sends several): the
    // page builds once for all of them, after the current event.
    if (m_buildQueued)
        return;
    m_buildQueued = true;
    // The page is the context object of the queued call, so the call is dropped if the page is
    // destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the build, so a notification that arrives during it queues one more
        // instead of being lost.
        m_buildQueued = false;
        applyBuild();
    }, Qt::QueuedConnection);
}

// Carries the state over to the widgets: composer, title and page first, then the rows. The whole
// row set is made anew each time; stable keys and revisions let unchanged rows be recognised.
void ChatDetailScreen::applyBuild()
{
    // A build may notify the state again; that one is already covered.
    if (!m_screen || !m_screen->isMounted() || m_building)
        return;
    // Reset at the very end. A return added in between would have to reset it too, or the page
    // would not build again.
    m_building = true;
    syncComposer();
    const ChatDetailBuild build = m_screen->build(true, isVisible());
    // Comes before the environment below, which takes chatTitle from the label.
    updateTitle();
    // Without a reply keyboard there is none open to keep back from closing.
    if (build.presentation && !build.presentation->replyKeyboard)
        m_screen->setBotKeyboardOpen(false);
    showPage(build);
    const ChatPtr chat = m_screen->currentChat();
    const QString chatType = chat ? chat->type : QString();
    const QString me = m_state.currentUserId();
    const ThemedBubbleLook look = themedBubbleLook(m_list);
    BubbleEnvironment environment;
    environment.colors = look.colors;
    environment.isDark = look.isDark;
    // The account's "rounded" is the tailed style.
    const QString style = m_state.messageBubbleStyle();
    environment.bubbleStyle = style == QLatin1String("rounded") ? QStringLiteral("tailed") : style;
    environment.fontSize = m_state.chatFontPx();
    environment.currentUserId = me;
    environment.chatTitle = m_title->text();
    m_renderer->setEnvironment(environment, look.font);
    // Mixed into every row's revision, so new message colours, bubble style, font size or
    // selection mode change them all. The factor 100 keeps two decimals of the size: 15.5 becomes
    // 1550.
    const quint64 lookKey = qHash(look.colors.msgOut.name() + look.colors.msgIn.name() + environment.bubbleStyle)
                        ^ static_cast<quint64>(environment.fontSize * 100) ^ (quint64(m_screen->selectionMode()) << 5);
    m_interactions->setChatId(m_selection.chatId);
    // Links rest while messages are being selected.
    m_interactions->setLinksEnabled(!m_screen->selectionMode());

    // Both vectors grow in step: entry n of one describes the same row as entry n of the other, so
    // each push needs its counterpart.
    std::vector<MessageListRow> rows;
    std::vector<BubbleRow> bubbleRows;
    // Targets are made together with the rows, so a key cannot lead to a message that has left the
    // list.
    m_rowTargets.clear();
    // Records are immutable: a record seen before looks the same, a new one
    // gets a new serial (the weak pointer tells a reused address apart).
    QHash<const Message *, RecordSerial> serials;
    const auto serialOf = [&](const MessagePtr &message) -> quint64 {
        // If the record with serial 7 is freed and another is made at its address, lock() gives
        // null instead of the new record, and that one gets the next free serial.
        const auto known = m_recordSerials.constFind(message.get());
        const quint64 serial = known != m_recordSerials.cend() && known->owner.lock() == message ? known->serial
                                                                                                 : ++m_lastSerial;
        // Collects the records met in this build. The table replaces m_recordSerials at the end,
        // so records no longer shown drop out of it.
        serials.insert(message.get(), RecordSerial{message, serial});
        return serial;
    };
    // Without a presentation both vectors stay empty, which clears the list.
    if (build.presentation) {
        const std::vector<ChatListItem> &items = build.presentation->items;
        MessageRowContext context{.userId = me,
                                  .channel = chatType == QLatin1String("channel"),
                                  .nowMicros = m_state.clock().nowMicros(),
                                  .initialUnreadIds = m_screen->initialUnreadIds(),
                                  .firstUnreadId = m_screen->firstUnreadId(),
                                  .jumpTargetId = m_screen->jumpTargetId(),
                                  .selectionMode = m_screen->selectionMode(),
                                  .selectedIds = m_screen->selectedIds()};
        rows.reserve(items.size());
        bubbleRows.reserve(items.size());
        // Runs from the newest item to the oldest. The index is unsigned, so it is tested before
        // it is lowered: three items give 2, 1, 0, and an empty list gives no pass at all.
        for (std::size_t n = items.size(); n-- > 0;) {
            const ChatListItem &item = items[n];
            // The code below dereferences the message, so an item that should hold one but does
            // not gets no row.
            if (item.holdsMessage() && !item.message)
                continue;
            if (item.kind == ChatListItem::Kind::Date) {
                // The key already carries the date, so the look is all that can change in this
                // row.
                rows.push_back({keyOf(item), lookKey});
                bubbleRows.push_back({.isDate = true, .date = item.date});
                continue;
            }
            const Message &message = *item.message;
            // Gets the whole list and the index because grouping and day facts depend on the
            // neighbours.
            const MessageRowFacts facts = messageRowFacts(items, n, context);
            // The stored forms are made by the renderer, for rows it lays out.
            BubbleRow row;
            row.record = item.message;
            row.album = item.album;
            row.bottomGap = facts.bottomGap;
            row.selected = facts.selected;
            row.highlighted = facts.highlighted;
            quint64 albumDigest = 0;
            for (const MessagePtr &picture : item.album)
                albumDigest = albumDigest * 1099511628211ULL + serialOf(picture);
            row.inputs.isMine = facts.isMine;
            row.inputs.senderName = message.sender ? message.sender->nameOrCompany() : QString();
            row.inputs.chatId = m_selection.chatId;
            row.inputs.chatType = chatType;
            row.inputs.selectionMode = m_screen->selectionMode();
            row.inputs.groupedWithPrevious = facts.groupedWithOlder;
            row.inputs.groupedWithNext = facts.groupedWithNewer;
            row.inputs.sameSenderDayWithPrevious = facts.sameSenderDayAsOlder;
            row.inputs.sameSenderDayWithNext = facts.sameSenderDayAsNewer;
            row.inputs.isAssistantChat = chatType == QLatin1String("velmina_ai");
            // Sums up what the row's look depends on; a new fact that alters its drawing belongs
            // in here too. The flags sit in bits 1 to 4, 9 and 10, the gap starts at bit 5 and the
            // serial at bit 12, so serial 3 adds 12288. A gap up to 15 stays clear of bit 9.
            const quint64 revision = (serialOf(item.message) << 12) ^ (quint64(facts.groupedWithOlder) << 1)
                                   ^ (quint64(facts.groupedWithNewer) << 2) ^ (quint64(facts.sameSenderDayAsOlder) << 3)
                                   ^ (quint64(facts.sameSenderDayAsNewer) << 4) ^ (quint64(facts.bottomGap) << 5)
                                   ^ (quint64(facts.selected) << 9) ^ (quint64(facts.highlighted) << 10)
                                   ^ albumDigest ^ lookKey;
            rows.push_back({keyOf(item), revision});
            bubbleRows.push_back(std::move(row));
            // Has to come before the divider is pushed, while rows.back() is still this message.
            // Date and divider rows get no target, so rowPressed() ignores them.
            m_rowTargets.insert(rows.back().key, {facts.messageId, facts.itemIds, facts.systemRow});
            // The list runs newest first: the divider stands above the first
            // unread message, so it comes after it.
            if (facts.unreadDividerAbove) {
                rows.push_back({QStringLiteral("unread-divider"), lookKey});
                bubbleRows.push_back({.isUnreadDivider = true});
            }
        }
    }
    m_recordSerials = std::move(serials);
    // The renderer gets its contents first, so they already match when the list takes over the new
    // keys.
    m_renderer->setRows(std::move(bubbleRows));
    m_list->setRows(std::move(rows));
    m_building = false;
}

// Turns a press on a row into an action. The right button asks for the message's actions directly;
// the left one leaves the choice to rowTapOutcome(), which is told about selection mode, blocked
// chats and system rows.
void ChatDetailScreen::rowPressed(const QString &key, Qt::MouseButton button, QPoint globalPos)
{
    const auto target = m_rowTargets.constFind(key);
    if (target == m_rowTargets.cend() || !m_screen)
        return;
    const ChatPtr chat = m_screen->currentChat();
    const MessageGestureContext context{
        .chatId = m_selection.chatId,
        .chatType = chat ? chat->type : QString(),
        .selectionMode = m_screen->selectionMode(),
        .textSelectable = m_screen->textSelectMessageId() == target->messageId,
        .blockedPrivateChat = chat && m_state.chats().isPrivateChatBlocked(chat.get()),
        .systemRow = target->systemRow,
    };
    if (button == Qt::RightButton) {
        // The secondary button opens the actions where it was pressed, also
        // in a blocked chat; never on system rows.
        if (!target->systemRow && !target->messageId.isEmpty())
            Q_EMIT messageActionsRequested(target->messageId, globalPos);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    switch (rowTapOutcome(context, true)) {
    case RowTapOutcome::toggleSelection:
        // Passes all ids of the row and not just messageId, so the row is selected or released as
        // a whole.
        m_screen->toggleSelectedItem(target->itemIds);
        break;
    case RowTapOutcome::showActions:
        Q_EMIT messageActionsRequested(target->messageId, globalPos);
        break;
    case RowTapOutcome::nothing:
        break;
    }
}

// Goes through the cases by rank, and the first match ends it: removed, banned, no chat, messages
// present, history error, first load, empty. The first two switch m_pages and so lose the bar; the
// others change m_body or m_area beneath it.
void ChatDetailScreen::showPage(const ChatDetailBuild &build)
{
    const QString &chatId = m_selection.chatId;
    // The notes can do without a chat record: its absence is no error there, and their history
    // counts as loaded.
    const bool notes = chatId == QLatin1String("local_notes");
    const ChatPtr chat = m_screen->currentChat();
    const ChatDetailViewModel *model = build.viewModel.get();
    // Told the current answer on every pass, also when it is false.
    if (m_removed->update(m_state.chats().isRecentlyRemovedChat(chatId))) {
        m_pages->setCurrentWidget(m_removedText);
        return;
    }
    if (chat && m_state.chats().isChatUnderBan(chat.get())) {
        m_pages->setCurrentWidget(m_banned);
        return;
    }
    m_pages->setCurrentIndex(0);
    if (!chat && !notes) {
        // One sign of loading out of the three is enough; "not found" appears only when none is
        // left.
        const bool loading = (model && model->initialLoading) || m_screen->initialLoading() ||
                             m_state.messages().isHistoryFetching(chatId);
        const QString error = model && model->sendError ? *model->sendError : QString();
        showStatus(m_body, loading ? StatusKind::Loading : StatusKind::NotFound, error);
        return;
    }
    m_body->setCurrentIndex(0);
    // Messages on screen win over a history error or a running load, so neither takes them away.
    if (build.shownMessages && !build.shownMessages->empty()) {
        showStatus(m_area, StatusKind::None, {});
        return;
    }
    const bool loadingFirst = (model && model->initialLoading) || m_screen->initialLoading();
    const std::optional<QString> historyError = m_state.messages().historyStatusOf(chatId);
    const bool loadedOrNotes = notes || m_state.messages().hasLoadedHistory(chatId);
    // While a first load runs, an earlier error is passed over.
    if (historyError && !loadingFirst) {
        showStatus(m_area, StatusKind::HistoryError, *historyError);
    } else if (loadingFirst && !loadedOrNotes) {
        // A channel's skeleton has no outgoing bubbles. A missing chat can only be the notes here,
        // and they do get them.
        m_skeleton->setShowOutgoing(!chat || chat->type != QLatin1String("channel"));
        // Removes the old status page first; this also turns to index 0, so the skeleton has to be
        // selected afterwards.
        showStatus(m_area, StatusKind::None, {});
        m_area->setCurrentWidget(m_skeleton);
    } else {
        // Also reached during a first load when the history was loaded before and holds nothing to
        // show.
        showStatus(m_area, StatusKind::Empty, {});
    }
}

// Each of the two stacks has at most one status page, held in its slot. The kind None removes it
// and returns to index 0.
void ChatDetailScreen::showStatus(QStackedWidget *stack, StatusKind kind, const QString &text)
{
    // A status is made again only when what it says changes.
    QPointer<QWidget> &slot = stack == m_body ? m_bodyStatus : m_areaStatus;
    // Kind and text together: the same error leaves the page as it is, another text makes a new
    // one. Without this, each build would replace the retry button, even under a press.
    const QString key = QString::number(int(kind)) + u'\n' + text;
    if (slot && slot->property("statusKey").toString() == key) {
        stack->setCurrentWidget(slot);
        return;
    }
    // Deleting the widget takes it out of the stack and clears the slot's pointer; an empty slot
    // is harmless, as deleting null does nothing.
    delete slot.data();
    // State changes caused by the retry reach the page as a queued build, so the button is not
    // deleted inside its own click.
    const auto retry = [this] { spawnDetached(m_screen->loadChatData()); };
    QWidget *status = nullptr;
    switch (kind) {
    case StatusKind::None:
        stack->setCurrentIndex(0);
        return;
    case StatusKind::Loading: {
        auto *spinner = new VelminaSpinner(28, 2.5);
        status = new QWidget;
        auto *box = new QVBoxLayout(status);
        box->addWidget(spinner, 0, Qt::AlignCenter);
        status->setObjectName(QStringLiteral("chat-loading"));
        break;
    }
    case StatusKind::NotFound: {
        auto *button = new VelminaFilledButton(l10n::tr(QStringLiteral("Повторить")), retry);
        status = makeListStatePage(hugeIcon(0xF2B7),
                                   l10n::tr(QStringLiteral("Не удалось открыть чат")), text, button);
        status->setObjectName(QStringLiteral("chat-not-found"));
        break;
    }
    case StatusKind::HistoryError: {
        auto *button = new VelminaFilledButton(l10n::tr(QStringLiteral("Повторить")), retry);
        status = makeListStatePage(hugeIcon(0xF2B7), text, {}, button);
        status->setObjectName(QStringLiteral("chat-history-error"));
        break;
    }
    case StatusKind::Empty:
        status = makeListStatePage(hugeIcon(0xF24C), l10n::tr(QStringLiteral("Сообщений нет")),
                                   l10n::tr(QStringLiteral("Напишите первое сообщение — и диалог начнётся.")));
        status->setObjectName(QStringLiteral("chat-empty"));
        break;
    }
    // Read back on the next call to see whether the page still fits.
    status->setProperty("statusKey", key);
    slot = status;
    stack->addWidget(status);
    stack->setCurrentWidget(status);
}

// Carries the state's text and pending file to the widgets; the other direction runs through
// textEdited. setText() does not emit that signal, so nothing comes back from here.
void ChatDetailScreen::syncComposer()
{
    // Compared first because setText() moves the cursor to the end, which would disturb typing on
    // every build.
    if (m_field->text() != m_screen->composer().text())
        m_field->setText(m_screen->composer().text());
    if (const auto &file = m_screen->pendingLongTextFile()) {
        m_longTextCard->setFile(*file);
        m_longTextCard->show();
    } else {
        m_longTextCard->hide();
    }
}

void ChatDetailScreen::send()
{
    // Text put into the field by code does not emit textEdited, so the composer is brought level
    // before sending.
    if (m_field->text() != m_screen->composer().text())
        m_screen->composer().setText(m_field->text());
    // A QCoro task runs at once up to its first suspension, so what it has changed in the composer
    // by then is visible to the next call.
    spawnDetached(m_screen->send());
    // The emptied field shows at once, not with the next build.
    syncComposer();
}

void ChatDetailScreen::showSnack(const ChatSnack &snack)
{
    OverlayHost *host = OverlayHost::of(this);
    // A page that is in no overlay host drops the message.
    if (!host)
        return;
    std::optional<SnackAction> action;
    // Without an action the optional stays empty, and the snack is passed on without one.
    if (snack.action)
        action = SnackAction{snack.actionLabel, snack.action};
    // "Until dismissed" is a day: longer than anyone keeps the window open.
    const std::optional<Duration> shownFor =
        snack.untilDismissed ? std::optional<Duration>(std::chrono::hours(24)) : snack.shownFor;
    // Has to come before showSnack(), or it would hide the new one.
    if (snack.replaceCurrent)
        host->hideSnack();
    host->showSnack(snack.text, action, shownFor);
}

// Shows the sheet and ends when it has closed, so the caller can wait for that. After the await
// only locals are used, because the page may be gone by then.
QCoro::Task<> ChatDetailScreen::openSecurityCheck()
{
    QPointer<ChatDetailScreen> self(this);
    // Shared between the sheet and this coroutine, so it still exists for markClosed() after the
    // sheet's widgets are gone.
    auto sheetState = std::make_shared<SecurityCheckSheetState>();
    auto *content = new QWidget;
    auto *margin = new QVBoxLayout(content);
    margin->setContentsMargins(12, 0, 12, 12);
    auto *sheet = new SecurityCheckSheet(m_state, *m_screen, sheetState);
    margin->addWidget(sheet);
    // The sheet is the context object, so the connection ends with it and the captured pointer is
    // not used after its deletion.
    connect(sheetState.get(), &SecurityCheckSheetState::closeRequested, sheet, [sheet] {
        if (OverlayLayer *layer = OverlayLayer::enclosing(sheet))
            layer->close();
    });
    // The barrier is black at 48 %: 0.48 * 255 is 122.4, rounded to an alpha of 122.
    QCoro::Task<std::optional<QVariant>> shown =
        showAdaptiveModalSheet(this, content,
                               {.backgroundColor = QColor(Qt::transparent),
                                .barrierColor = QColor(0, 0, 0, qRound(0.48 * 255)),
                                .isScrollControlled = true,
                                .useSafeArea = true});
    (void)co_await std::move(shown);
    sheetState->markClosed();
    (void)self;
}

// Watches the field's focus without taking the event, which goes on to the base class. m_screen is
// tested because the field can still lose its focus while the page is being destroyed.
bool ChatDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && m_screen && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_screen->onComposerFocusChanged(event->type() == QEvent::FocusIn);
    return NavigatorPage::eventFilter(watched, event);
}

void ChatDetailScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole page behind its children. The colour is looked up at each paint, so a
    // repaint after a theme change uses the new one.
    painter.fillRect(rect(), VelminaColors::of(this).bgBody);
}

} // namespace velmina
