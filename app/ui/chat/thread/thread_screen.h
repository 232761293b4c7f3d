#pragma once

// The comments of one channel post: searched, written (with replies and
// files), reacted to, edited and deleted, and followed live with who is
// typing. The screen keeps its own list; nothing of it enters the shared
// message store. Every answer lands only while the screen is shown and the
// same account is signed in.

#include "ui/chat/thread/thread_comment_rows.h"
#include "ui/widgets/list_pull.h"
#include "ui/chat/thread/thread_comments.h"
#include "ui/composer/composer_text_model.h"
#include "ui/composer/media_pickers.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/refreshable_list.h"

#include <QtCore/QPointer>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QToolButton;

namespace velmina {

class AppState;
class AppStateBubbleActions;
class ChatPageFactory;
class BubbleInteractions;
class MessageListView;
class SmartMessageInput;
class VelminaGlassSurface;
class VelminaSpinner;

class ThreadScreen : public NavigatorPage, public RefreshableList {
    Q_OBJECT
public:
    static constexpr double kSwipeLimit = 58;
    static constexpr double kSwipeFires = 38;
    static constexpr Duration kHold = std::chrono::milliseconds(500);
    static constexpr Duration kTypingIdle = std::chrono::seconds(2);
    static constexpr int kHeaderHeight = 54;
    // The title row and the search field replace each other in this long.
    static constexpr Duration kHeaderSwitch = std::chrono::milliseconds(280);
    // The refresh indicator's distance from the top.
    static constexpr int kRefreshIndicatorTop = 62 + 8;

    // `pages` builds the chats it opens (a comment's author, a mention):
    // the factory of the page it was opened from. Without it (or once it is
    // gone) the screen opens no chat rather than one without its wiring.
    // `picker` answers the attachment entries (none: the system's dialog).
    ThreadScreen(AppState &state, QString chatId, QString threadRootId, const ChatPageFactory *pages,
                 FilePicker *picker = nullptr, QWidget *parent = nullptr);
    ~ThreadScreen() override;
    const ChatPageFactory *pageFactory() const;

    const QString &chatId() const { return m_chatId; }
    const QString &threadRootId() const { return m_model.threadRootId(); }
    const ThreadComments &model() const { return m_model; }
    bool loading() const { return m_loading; }
    bool sending() const { return m_sending; }
    const std::optional<QString> &replyToId() const { return m_replyToId; }
    // The comments the list shows now, oldest first.
    std::vector<Json> shownComments() const;

    MessageListView *list() const { return m_list; }
    BubbleInteractions *interactions() const { return m_interactions; }
    ThreadCommentRows &rows() { return m_rows; }
    SmartMessageInput *input() const { return m_input; }
    AnimatedEmojiTextEditingController &composer() { return m_composer; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *searchButton() const { return m_searchButton; }
    QLineEdit *searchField() const { return m_searchField; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *typingLabel() const { return m_typing; }
    QString titleText() const;

    // ---- loading and the list (thread_screen.cpp)
    QCoro::Task<> loadThread();
    // A pull at the list's top (or F5) loads the thread again, keeping what
    // is shown, with the indicator turning meanwhile.
    bool isRefreshing() const override { return m_refreshing; }
    void startRefresh() override;
    QWidget *refreshIndicator() const;
    ChatsPullController &pull() { return m_pull; }
    // How far the header's switch between the title and the search has
    // gone: 1 once the shown one stands alone.
    double headerSwitchProgress() const { return m_headerT; }
    QWidget *titleCapsule() const;
    QWidget *searchCapsule() const;
    // At the newest end: no position yet, or less than 140 px from it.
    bool isNearBottom() const;
    void toggleSearch();

    // ---- writing (thread_screen_writing.cpp)
    QCoro::Task<> send(std::optional<QString> captchaAnswer = std::nullopt);
    struct Outgoing {
        std::optional<QString> replyToId;
        QString content;
        QString type = QStringLiteral("text");
        std::optional<QString> fileUrl;
        std::optional<QString> fileName;
        std::optional<QString> captchaAnswer;
        bool clearComposer = false;
    };
    QCoro::Task<std::optional<Json>> sendComment(Outgoing outgoing);
    // kind: "photo", "video", "file" or "gif".
    QCoro::Task<> pickAndSendAttachment(QString kind);
    void startReply(const Json &comment);
    void cancelReply();

    // ---- the comment's actions (thread_screen_actions.cpp)
    QCoro::Task<> showCommentMenu(Json comment, std::optional<QPoint> at = std::nullopt);
    QCoro::Task<> editComment(Json comment);
    QCoro::Task<> deleteComment(Json comment);
    QCoro::Task<> pickReaction(Json comment);
    QCoro::Task<> toggleReaction(Json comment, QString emoji);
    QCoro::Task<> showReactionUsers(QString emoji, Json users);

    // One live event (AppState::threadEvent).
    void onThreadEvent(const Json &event);

Q_SIGNALS:
    // The screen's copy of the list changed (tests wait on it).
    void commentsChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader();
    void buildComposer();
    void rebuild();
    void syncComposer();
    void placeParts();
    void scrollToBottom(bool animate);
    bool listAtTop() const;
    void endPull();
    void setRefreshing(bool refreshing);
    void placeHeader(const QRect &rest);
    void stepHeaderSwitch();
    void showError(const QString &text);
    bool alive() const;
    // Where the unsent comment is kept (DraftsState::setCommentDraft).
    QString draftSubject() const { return QStringLiteral("thread/") + m_chatId + QLatin1Char('/') + threadRootId(); }
    // Still shown and the same account: an answer may land.
    std::function<bool()> stillWanted() const;
    void onStateChanged();
    void onComposerChanged();
    void sendTypingStop();
    void openAttachMenu();
    QCoro::Task<> openAttachMenuTask();
    QCoro::Task<> openSenderChat(Json comment);
    // A chat pushed over the comments (a sender's, one a comment names).
    void openChatPage(const QString &chatId, const QString &title);
    QCoro::Task<> showCaptcha(QString svg);
    void rowPressed(const QString &key, const QString &target, Qt::MouseButton button, QPoint globalPos);
    std::optional<Json> commentById(const QString &id) const;
    void setComments(std::function<void()> change);

    AppState &m_state;
    QString m_chatId;
    ThreadComments m_model;
    FilePicker *m_picker;
    QPointer<ChatPageFactory> m_pages;
    std::unique_ptr<QtFilePicker> m_ownPicker;
    AnimatedEmojiTextEditingController m_composer;
    ThreadCommentRows m_rows;
    QString m_search;
    bool m_loading = true;
    bool m_sending = false;
    bool m_searchOpen = false;
    std::optional<QString> m_replyToId;
    std::optional<QString> m_replyAuthor;
    std::optional<QString> m_replyPreview;
    bool m_typingSent = false;
    Timer m_typingTimer;
    QString m_userKey; // the signed-in user and contact book the rows were named for
    QString m_userId;  // the account the list belongs to
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    MessageListView *m_list = nullptr;
    // Links, mentions, spoilers and players in the bubbles act as in a chat.
    std::unique_ptr<AppStateBubbleActions> m_bubbleActions;
    BubbleInteractions *m_interactions = nullptr;
    VelminaSpinner *m_spinner = nullptr;
    QWidget *m_emptyBox = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_empty = nullptr;
    QToolButton *m_back = nullptr;
    VelminaGlassSurface *m_backSurface = nullptr;
    VelminaGlassSurface *m_titleCapsule = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_searchButton = nullptr;
    VelminaGlassSurface *m_searchCapsule = nullptr;
    QLineEdit *m_searchField = nullptr;
    QToolButton *m_searchClose = nullptr;
    QWidget *m_composerBlock = nullptr;
    QLabel *m_typing = nullptr;
    SmartMessageInput *m_input = nullptr;

    // A press on a row: a hold opens the menu, a sideways drag swipes it.
    struct Press {
        QString key;
        QString target;
        QPointF at;
        QPoint globalAt;
        bool held = false;
        bool swiping = false;
    };
    // The pull at the list's top: a trackpad pan past it, or a drag down
    // on the title row while the oldest comment shows.
    ChatsPullController m_pull{0};
    PullPanReader m_pan;
    std::optional<double> m_pullDragY;
    bool m_refreshing = false;
    VelminaSpinner *m_refreshSpinner = nullptr;
    Timer m_headerTick;
    Timer m_headerEnd;
    Duration m_headerStartedAt{};
    double m_headerT = 1;

    std::optional<Press> m_press;
    QPointF m_pressedAt;
    Timer m_hold;
};

} // namespace velmina
