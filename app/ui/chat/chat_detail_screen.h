#pragma once

// The chat page: a 60 px bar with back and the chat's title, the painted
// message list of bubbles fed by the screen state, and over the list's
// bottom the composer area (slow mode, the messages in their undo window,
// the status rows and the message input, or the bot start). The header and
// the panels of their own areas replace the minimal bar later.

#include "models/chat.h"
#include "models/message.h"
#include "storage/local_chat_options.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_body_context.h"
#include "ui/chat/row_revisions.h"
#include "ui/composer/composer_area_box.h"
#include "ui/composer/readonly_composer_bar.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/navigator.h"
#include "ui/layout/workspace_detail.h"
#include "ui/message_list/message_list_view.h"
#include "utils/chat_scroll_memory.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QVBoxLayout;
class QStackedLayout;
class QStackedWidget;
class QToolButton;

namespace velmina {

class AppState;
class AppStateBubbleActions;
class BotStartButton;
class BubbleInteractions;
class StickerPackCardStore;
class LinkCardStore;
class LinkPagePreviewService;
class ChatDetailScreenState;
class ChatSkeleton;
class ComposerActionToolbar;
class ComposerPositioned;
class ComposerStatusRows;
class LocalChatOptions;
class LongTextCard;
class MessageRowChrome;
class MessageRowGestures;
class MessageTextField;
class RemovedChatRouteBoundary;
class SlowModeNotice;
class SmartMessageInput;
struct ChatDetailBuild;
struct ChatSnack;
struct MessageGestureContext;

class ChatDetailScreen : public NavigatorPage, public WorkspaceDetail {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 60;

    ChatDetailScreen(AppState &state, const ChatSelection &selection, bool showsBack, std::function<void()> onClose,
                     QWidget *parent = nullptr, LocalChatOptions *options = nullptr);
    ~ChatDetailScreen() override;
    void updateSelection(const ChatSelection &selection, bool showsBack) override;
    QCoro::Task<bool> willPop() override;

    const ChatSelection &selection() const { return m_selection; }
    QToolButton *backButton() const { return m_back; }
    QString title() const;
    MessageListView *list() const { return m_list; }
    BubbleRowRenderer &bubbles() const { return *m_renderer; }
    // How many builds derived the message rows.
    int rowDerivations() const { return m_rowDerivations; }
    MessageTextField *composerField() const;
    // The input's send (or save) button; null while there is nothing to send.
    QAbstractButton *sendButton() const;
    SmartMessageInput *messageInput() const { return m_input; }
    ComposerStatusRows *statusRows() const { return m_statusRows; }
    QWidget *composerArea() const { return m_composerArea; }
    ComposerPositioned *composerLayer() const { return m_composerLayer; }
    ComposerActionToolbar *actionToolbar() const { return m_toolbar; }
    QWidget *scrollToBottomButton() const { return m_scrollDown; }
    QWidget *sendErrorBanner() const { return m_sendError; }
    QWidget *messageRequestCard() const { return m_requestCard; }
    // The bar in the composer's place where the user may not write.
    QWidget *readonlyBar() const { return m_readonlyBar; }
    LongTextCard *longTextCard() const { return m_longTextCard; }
    // The composer area's measured height: a change over 0.5 px moves the
    // list's reserve; false when nothing moved.
    bool applyComposerHeight(double height);
    ChatDetailScreenState &screenState() const { return *m_screen; }
    MessageRowChrome &rowChrome() const { return *m_chrome; }
    // The lengths the page was last laid out by.
    const ChatBodyContext &bodyContext() const { return m_lengths; }
    // A channel post's comments: its thread for a member, else the hint to
    // join first.
    void openComments(const QString &messageId);
    // The chat a forwarded message came from, opened over this one.
    void openForwardedChat(const QString &chatId, const QString &title);

Q_SIGNALS:
    // The message's actions, asked for at the pointer (the actions menu
    // answers it).
    void messageActionsRequested(const QString &messageId, QPoint globalPos);
    // A double tap's action on the message, at the pointer (the reaction
    // and its burst land with the reactions).
    void doubleTapActionRequested(const QString &messageId, ChatDoubleTapAction action, QPoint globalPos);
    // A post's comment thread, opened by the thread screen.
    void commentsRequested(const QString &chatId, const QString &messageId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // What stands in the page, or in its message area, instead of the chat.
    enum class StatusKind { None, Loading, NotFound, HistoryError, Empty };

    void scheduleBuild();
    void applyBuild();
    void showPage(const ChatDetailBuild &build);
    void showStatus(QStackedWidget *stack, StatusKind kind, const QString &text);
    void updateTitle();
    void syncComposer();
    void buildComposerArea();
    void placeFloatingCards();
    ChatBodyInputs bodyInputs() const;
    // Works out the page's lengths and applies those that changed.
    void applyBodyContext();
    QCoro::Task<> answerRequest(QString action);
    void showSnack(const ChatSnack &snack);
    QCoro::Task<> openSecurityCheck();
    // A chat under an administrative ban: once per page, closes it and
    // shows the notice.
    void scheduleBanNotice(const Chat &chat);

    AppState &m_state;
    ChatSelection m_selection;
    std::function<void()> m_onClose;
    ChatScrollMemory m_scrollMemory;
    QLabel *m_title;
    QToolButton *m_back;
    MessageListView *m_list;
    ChatSkeleton *m_skeleton;
    QStackedWidget *m_area;
    QStackedWidget *m_body;
    QStackedLayout *m_pages;
    QLabel *m_removedText;
    QWidget *m_banned;
    RemovedChatRouteBoundary *m_removed;
    QPointer<QWidget> m_bodyStatus;
    QPointer<QWidget> m_areaStatus;
    QWidget *m_chatBody = nullptr;
    ComposerAreaBox *m_composerArea = nullptr;
    ComposerPositioned *m_composerLayer = nullptr;
    SlowModeNotice *m_slowModeNotice = nullptr;
    QWidget *m_undoBubbles = nullptr;
    QVBoxLayout *m_undoColumn = nullptr;
    QString m_undoSignature;
    BotStartButton *m_botStart = nullptr;
    QWidget *m_composerBlock = nullptr;
    ReadonlyComposerBar *m_readonlyBar = nullptr;
    SmartMessageInput *m_input = nullptr;
    ComposerStatusRows *m_statusRows = nullptr;
    ComposerActionToolbar *m_toolbar = nullptr;
    QWidget *m_scrollDown = nullptr;
    QWidget *m_sendError = nullptr;
    QLabel *m_sendErrorText = nullptr;
    QWidget *m_requestCard = nullptr;
    QLabel *m_requestIcon = nullptr;
    QLabel *m_requestTitle = nullptr;
    QLabel *m_requestSubtitle = nullptr;
    QLabel *m_requestLast = nullptr;
    QWidget *m_requestAnswers = nullptr;
    QList<QWidget *> m_requestButtons;
    bool m_requestBusy = false;
    bool m_banNoticeScheduled = false;
    LongTextCard *m_longTextCard = nullptr;
    LocalChatOptions *m_options = nullptr;
    bool m_messageAnimations = true;
    RecordSerials m_recordSerials;
    int m_rowDerivations = 0;
    RowRevisions m_rowRevisions;
    bool m_built = false;
    bool m_buildWhenShown = false; // a build came while hidden
    std::unique_ptr<BubbleRowRenderer> m_renderer;
    // Link previews are read from the pages themselves, never through the service.
    std::unique_ptr<LinkPagePreviewService> m_linkPreviews;
    LinkCardStore *m_linkCards = nullptr;
    std::unique_ptr<AppStateBubbleActions> m_bubbleActions;
    BubbleInteractions *m_interactions = nullptr;
    std::unique_ptr<MessageRowChrome> m_chrome;
    MessageRowGestures *m_gestures = nullptr;
    ChatBodyContext m_lengths;
    bool m_lengthsApplied = false;
    double m_requestCardHeight = 0; // measured; 0 until then
    // The composer's focus given on opening closes no panel.
    bool m_openFocusPending = false;
    StickerPackCardStore *m_stickerPacks = nullptr;
    // What a press on a row needs of it, looked up when pressed.
    struct RowTarget {
        MessagePtr message;
        QStringList itemIds;
        bool systemRow = false;
    };
    std::optional<RowTarget> rowTarget(const QString &key) const;
    MessageGestureContext gestureContext(const RowTarget &target) const;
    void rowPressed(const QString &key, Qt::MouseButton button, QPoint globalPos);
    void rowTapped(const QString &key, const QString &target, QPoint globalPos, bool withMouse);
    void rowLongPressed(const QString &key, const QString &target, QPoint globalPos);
    void rowDoubleTapped(const QString &key, QPoint globalPos);
    // A reply quoting a fragment of a message's selectable text.
    void replyWithFragment(const QString &messageId, const QString &fragment);
    std::unique_ptr<ChatDetailScreenState> m_screen;
    bool m_attached = false;
    bool m_building = false;
    bool m_buildQueued = false;
};

} // namespace velmina
