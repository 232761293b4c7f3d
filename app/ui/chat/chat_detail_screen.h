#pragma once

// The chat page: the painted message list of bubbles fed by the screen
// state, under the chat header (a layer over the list's top, which is
// clipped below it) and over the list's bottom the composer area (slow
// mode, the messages in their undo window, the status rows and the message
// input, the bot start, or the bars of a chat the user cannot write to).
// A closed group's or channel's history, the join bar and the overlay over
// a restricted peer stand in for what the user may not use.

#include "services/open_link.h"
#include "models/chat.h"
#include "models/message.h"
#include "storage/local_chat_options.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/file_viewer_app_hooks.h"
#include "ui/chat/chat_body_context.h"
#include "ui/chat/chat_header.h"
#include "ui/chat/chat_page_factory.h"
#include "ui/chat/chat_page_rows.h"
#include "ui/composer/composer_area_box.h"
#include "ui/composer/live_video_reaction_recorder.h"
#include "ui/composer/media_pickers.h"
#include "ui/composer/media_preview_screen.h"
#include "ui/composer/readonly_composer_bar.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/navigator.h"
#include "ui/layout/workspace_detail.h"
#include "ui/message_list/message_list_view.h"
#include "utils/chat_scroll_memory.h"

#include <QtCore/QDate>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QStackedLayout;
class QStackedWidget;
class QToolButton;

namespace velmina {

class FileDropZone;
class LiveSessionMiniBannerPlacement;
class VoiceTranscripts;
namespace channel {
class BinaryMessenger;
} // namespace channel

class AppState;
class RecordingDevices;
class VideoCircleRecordingPreview;
class WindowsPrivacy;
class WindowsShell;
class AppLifecycle;
class AppStateBubbleActions;
struct BotCapabilities;
class PictureSource;
class ChannelReadonlyActions;
class ChatBodyClip;
class ChatJoinBar;
class WinterHeaderGarland;
class PeerSecurityRestrictionOverlay;
class RestrictedChatBackButton;
class ClockTween;
class VoicePlaybackStrip;
class VoicePlaybackController;
class VoicePlayback;
class VideoPlayer;
class JumpProgressCard;
class ChatDateScrubber;
class BubbleInteractions;
class StickerPackCardStore;
class LinkCardStore;
class LinkPagePreviewService;
class ChatDetailScreenState;
class ChatPageFactory;
class ChatPageHeader;
class ChatPageComposerView;
class ChatPageRoundVideoView;
class ChatRequestCard;
class ScrollToBottomButton;
class SendErrorBanner;
class ChatLookScope;
class ChatSkeleton;
class DesktopCommands;
class ComposerActionToolbar;
class AiComposerPanel;
class AiChatHeader;
class AiThinkingBubble;
class AiTypewriter;
class ClockTween;
class AiThinkingAnchor;
enum class ComposerAiAction;
class BotMenu;
class DownloadBar;
class ComposerPositioned;
class ComposerStatusRows;
class LocalChatOptions;
class LongTextCard;
class MessageActionMenu;
class NotebookScreen;
class MessageDeletion;
class MessageForwarding;
class MessageRowChrome;
class MessageRowGestures;
class SwipeToReply;
class MessageSelectionHeader;
class MessageTextField;
class RemovedChatRouteBoundary;
class SmartMessageInput;
struct ChatDetailBuild;
struct ChatSnack;
struct MessageGestureContext;

class ChatDetailScreen : public NavigatorPage, public WorkspaceDetail {
    Q_OBJECT
public:
    static constexpr int kBarHeight = ChatHeader::kBarHeight;

    // A page of the factory's wiring, which every part is made with, and
    // which builds the pages this one opens.
    ChatDetailScreen(const ChatPageFactory &pages, ChatPageOpening opening, QWidget *parent = nullptr);
    // A page of the state's defaults alone: no devices, no app-wide player
    // (the bubbles' stand-in notes each request), no window lifecycle.
    // `forwardMessages` wait in the composer with `forwardComment`.
    ChatDetailScreen(AppState &state, const ChatSelection &selection, bool showsBack, std::function<void()> onClose,
                     QWidget *parent = nullptr, LocalChatOptions *options = nullptr,
                     DesktopCommands *commands = nullptr, std::vector<MessagePtr> forwardMessages = {},
                     QString forwardComment = {}, bool notesAsChat = false);
    // The notebook shown in place of the notes chat; null until shown.
    NotebookScreen *notebook() const { return m_notebook; }
    ~ChatDetailScreen() override;
    void updateSelection(const ChatSelection &selection, bool showsBack) override;
    QCoro::Task<bool> willPop() override;

    const ChatSelection &selection() const { return m_selection; }
    QToolButton *backButton() const;
    QString title() const;
    // The bar over the chat; its dates, pinned list and auto-delete entries
    // are answered by their sheets through its signals.
    ChatHeader *header() const;
    // The assistant chat's own header, shown in the chat header's place there.
    AiChatHeader *aiHeader() const;
    bool clearHistoryBusy() const;
    // The chat's wallpaper and theme.
    ChatLookScope *look() const { return m_look; }
    // A player whose current item the header's strip shows (the app-wide
    // one's is the page's from its making).
    void setVoicePlayback(VoicePlaybackStrip *player);
    // Where the video viewer's players come from (none: the system's).
    void setVideoPlayerFactory(std::function<std::unique_ptr<VideoPlayer>()> make);
    // The factory that built this page, which builds the pages it opens;
    // a page of the state's defaults has one of its own wiring.
    const ChatPageFactory &pageFactory();
    MessageListView *list() const { return m_list; }
    BubbleRowRenderer &bubbles() const { return *m_renderer; }
    // How many builds derived the message rows.
    int rowDerivations() const { return m_rows->derivations(); }
    // How many of the list's rows are derived now (the others wait for it).
    int derivedRows() const { return m_rows->derivedRows(); }
    MessageTextField *composerField() const;
    // The round video's circle (null until a round video first records).
    VideoCircleRecordingPreview *videoCircle() const;
    QWidget *circleDock() const;
    // The input's send (or save) button; null while there is nothing to send.
    QAbstractButton *sendButton() const;
    SmartMessageInput *messageInput() const;
    ComposerStatusRows *statusRows() const;
    QWidget *composerArea() const;
    ComposerPositioned *composerLayer() const;
    ComposerActionToolbar *actionToolbar() const;
    // The assistant's panel under the composer (hidden while closed).
    AiComposerPanel *aiComposerPanel() const;
    // The strip the panel grows in (0 high while closed).
    QWidget *aiComposerStrip() const;
    bool aiComposerOpen() const;
    // The assistant's thinking bubble at the newest end (hidden while it
    // does not think) and the typed-in answer.
    AiThinkingBubble *aiThinkingBubble() const { return m_aiThinking; }
    const AiTypewriter *aiTypewriter() const { return m_typewriter.get(); }
    // The bot's reply keyboard under the composer (hidden without one).
    BotMenu *botPanel() const { return m_botPanel; }
    // The sticker picker the panel under the composer holds: made once, by
    // the wiring's maker. Without one the sticker button stays off.
    QWidget *stickerPanel() const { return m_stickerPanel; }
    // The save under way among the status rows (hidden without one).
    DownloadBar *downloadBar() const;
    QWidget *scrollToBottomButton() const;
    QWidget *sendErrorBanner() const;
    QWidget *messageRequestCard() const;
    // The bar in the composer's place where the user may not write.
    QWidget *readonlyBar() const;
    // A channel reader's search and sound buttons in the composer's place.
    ChannelReadonlyActions *channelActions() const;
    ChatJoinBar *joinBar() const { return m_joinBar; }
    WinterHeaderGarland *garland() const { return m_garland; }
    // Over a chat whose peer the service restricted; null otherwise.
    PeerSecurityRestrictionOverlay *restrictionOverlay() const;
    QWidget *restrictedBackButton() const;
    ChatBodyClip *bodyClip() const { return m_bodyClip; }
    const std::optional<PinnedBarCursor> &pinnedBarCursor() const;
    LongTextCard *longTextCard() const;
    // The menu a message's actions open in.
    MessageActionMenu &actionMenu() const { return *m_actionMenu; }
    // Deleting messages with their undo window.
    MessageDeletion &deletion() const { return *m_deletion; }
    // Forwarding from the menu and the selection header.
    MessageForwarding &forwarding() const { return *m_forwarding; }
    // The composer area's measured height: a change over 0.5 px moves the
    // list's reserve; false when nothing moved.
    bool applyComposerHeight(double height);
    ChatDetailScreenState &screenState() const { return *m_screen; }
    MessageRowChrome &rowChrome() const { return *m_chrome; }
    SwipeToReply &swipe() const { return *m_swipe; }
    MessageSelectionHeader *selectionHeader() const { return m_selectionHeader; }
    // The lengths the page was last laid out by.
    const ChatBodyContext &bodyContext() const { return m_lengths; }
    // A channel post's comments: its thread for a member, else the hint to
    // join first.
    void openComments(const QString &messageId);
    // The post's comments as a page over this one.
    void openThreadScreen(const QString &messageId);
    // The viewers of a group message: a sheet of its own, a stand-in until
    // that sheet is built.
    void openViewers(const QString &messageId);
    void openPollVoters(const Json &poll);
    // The chat a forwarded message came from, opened over this one.
    void openForwardedChat(const QString &chatId, const QString &title);

    // ---- days, pins and the timer (chat_detail_screen_sheets.cpp)
    // The dates sheet of the messages shown (a day chip's tap): nothing
    // when they have no day.
    void openDaysSheet();
    // Where the date scrubber stands over the message area, and the days
    // it offers (oldest first); none while it is not shown.
    std::optional<QRectF> dateScrubberPlacement() const;
    std::vector<QDate> dateScrubberDays() const;
    // The full-window editor over the page ("Развернуть редактор").
    void openExpandedComposer();
    ChatDateScrubber *dateScrubber() const { return m_dateScrubber; }
    // A day picked on the scrubber.
    void pickScrubberDay(const QDate &day);

public Q_SLOTS:
    // The header menu's "Календарь": the chat's calendar behind a loading
    // card, a month grid of its days, then the first message of the day
    // picked.
    void openDatesSheet();
    // The chat's pinned messages; nothing without any.
    void openPinnedSheet();
    // The chat's auto-delete timer; nothing where the chat has no timer
    // to set.
    void openAutoDeleteSheet();
    // "Поиск в чате" over the page; the hit opened is brought into view.
    void openSearchPanel();

Q_SIGNALS:
    // The message's actions, asked for at the pointer (the actions menu
    // answers it).
    void messageActionsRequested(const QString &messageId, QPoint globalPos);
    // A double tap's action on the message, at the pointer (the reaction
    // and its burst land with the reactions).
    void doubleTapActionRequested(const QString &messageId, ChatDoubleTapAction action, QPoint globalPos);
    // A new reaction's burst at that point on the screen, larger for the
    // double tap's quick reaction.
    void reactionBurstRequested(const QString &emoji, QPoint globalPos, bool expanded = false);
    // Who gave that reaction, asked by a long press on it on the bubble; the
    // users sheet comes later and answers this.
    void reactionUsersRequested(const QString &messageId, const QString &emoji);
    // The emoji picker for a reaction to the message, opened by the bubble's
    // add button and by the menu's "Другие реакции".
    void reactionPickerRequested(const QString &messageId);
    // A post's comment thread, opened by the thread screen.
    void commentsRequested(const QString &chatId, const QString &messageId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Local files dropped on the chat go out as files (photos as an album).
    void resizeEvent(QResizeEvent *event) override;

private:
    ChatDetailScreen(const ChatPageFactory::Wiring &wiring, const ChatPageFactory *pages, ChatPageOpening opening,
                     QWidget *parent);
    // The wiring's player, lifecycle, transcripts and protection on the
    // parts made by then.
    void applyWiring();
    // The header part with its seams and the selection header
    // (chat_detail_screen_header.cpp).
    void buildHeader();
    void buildSelectionHeader(QWidget *framed);
    // The list, the bubbles and what feeds them (chat_detail_screen_rows.cpp).
    void buildMessageList();
    // The screen state with its parts' needs of the page
    // (chat_detail_screen_attachments.cpp).
    void makeScreenState(ChatPageOpening &opening);
    void setBubblePlayback(VoicePlayback *playback);
    // The page's video sticker surfaces, bound to the window's lifecycle.
    void makeVideoStickers();
    // The mini banner of a live session sits under this page's header
    // while it is shown: lower when the header has its second row.
    void placeMiniBanner(bool hasHeaderRow);
    // Tells the banners of two panes how far up the composer reaches.
    void keepMiniBannerOffComposer();
    QPointer<LiveSessionMiniBannerPlacement> m_bannerPlacement;
    // The navigators the page lies in, whose stacks tell whether a page
    // covers it.
    QList<QPointer<Navigator>> m_watchedNavigators;
    // What stands in the page, or in its message area, instead of the chat.
    enum class StatusKind { None, Loading, NotFound, HistoryError, Empty, EmptyChannel, EmptyInvite, ClosedHistory, AiLoading, AiWelcome,
                            BotCapabilities, Greeting };

    void scheduleBuild();
    void applyBuild();
    // The big emoji's services and the motion gate's answer, followed.
    void followEmojiMotion();
    void showPage(const ChatDetailBuild &build);
    void showNotebook();
    void showStatus(QStackedWidget *stack, StatusKind kind, const QString &text);
    // The bot of a chat that waits for its start, as its card shows it.
    BotCapabilities botCapabilities() const;
    // The header part follows the chat and the choosing of messages.
    void applyHeader();
    // The chat's peer is under the service's restriction.
    bool peerRestricted() const;
    // A group or channel the user is not in, and whether its history is
    // closed to those outside.
    bool needsJoin() const;
    bool historyRestricted() const;
    QCoro::Task<> join();
    // The composer area and what floats with it follow the state.
    void syncComposer();
    void buildComposerArea();
    void placeFloatingCards();
    // The date scrubber at its place over the list, or hidden.
    void placeDateScrubber();
    ChatBodyInputs bodyInputs() const;
    // Works out the page's lengths and applies those that changed.
    void applyBodyContext();
    // The empty group's invitation: its handle on the clipboard, and a word
    // that it is there.
    void copyInviteHandle();
    void showSnack(const ChatSnack &snack);
    QCoro::Task<> openSecurityCheck();
    // The performance settings allow effects and the platform asks for no
    // reduced motion: the assistant's running blocks pulse.
    bool assistantMotionAllowed() const;
    // The assistant chat's thinking bubble follows the chat's activity.
    void syncAiThinking();
    void placeAiThinking();
    void selectAiPrompt(const QString &prompt);
    QCoro::Task<> showExpandedComposer();
    // The bot keyboard's rows, height and place under the composer
    // (chat_detail_screen_panels.cpp).
    void syncBotPanel(bool composerShown);
    void placeBotPanel();
    // A chat under an administrative ban: once per page, closes it and
    // shows the notice.
    void scheduleBanNotice(const Chat &chat);
    QCoro::Task<> jumpToDate();
    QCoro::Task<> showDaysSheet();
    QCoro::Task<> showPinnedSheet();
    // A card of its own for the calendar's waits (the jump's card follows
    // the jump's loading).
    JumpProgressCard *dateCard();
    // The page's sheet (or dialog) closes when the page goes.
    void closeWithPage(QWidget *content);

    AppState &m_state;
    ChatSelection m_selection;
    std::function<void()> m_onClose;
    bool m_notesAsChat = false;
    bool m_forwardsWaiting = false;
    NotebookScreen *m_notebook = nullptr;
    QString m_notebookAccount;
    ChatScrollMemory m_scrollMemory;
    // The header, the assistant's header and the restriction's stand-ins
    // (ui/chat/chat_page_header).
    ChatPageHeader *m_chatHeader = nullptr;
    bool m_showsBack = false;
    ChatJoinBar *m_joinBar = nullptr;
    WinterHeaderGarland *m_garland = nullptr;
    bool m_joinBusy = false;
    QWidget *m_framed = nullptr;
    ChatBodyClip *m_bodyClip = nullptr;
    MessageListView *m_list;
    JumpProgressCard *m_jumpCard = nullptr;
    ChatDateScrubber *m_dateScrubber = nullptr;
    JumpProgressCard *m_dateCard = nullptr;
    std::shared_ptr<const std::vector<MessagePtr>> m_shownMessages;
    ChatSkeleton *m_skeleton;
    QStackedWidget *m_area;
    QStackedWidget *m_body;
    FileDropZone *m_dropZone = nullptr;
    QStackedLayout *m_pages;
    QLabel *m_removedText;
    QWidget *m_banned;
    RemovedChatRouteBoundary *m_removed;
    QPointer<QWidget> m_bodyStatus;
    QPointer<QWidget> m_areaStatus;
    PictureSource *m_pictures = nullptr;
    QWidget *m_chatBody = nullptr;
    // The composer area's widgets, the toolbar and the assistant's panel
    // (ui/chat/chat_page_composer_view).
    ChatPageComposerView *m_composer = nullptr;
    AiThinkingBubble *m_aiThinking = nullptr;
    double m_listBottomBase = 0; // the list's room under its newest row without the thinking bubble
    std::unique_ptr<AiThinkingAnchor> m_aiAnchor;
    std::unique_ptr<AiTypewriter> m_typewriter;
    Timer m_typewriterTick;
    BotMenu *m_botPanel = nullptr;
    StickerPanelMaker m_stickerPickerFactory;
    QWidget *m_stickerPanel = nullptr;
    // The sticker panel was open at the last look at the panels.
    bool m_stickerPanelOpen = false;
    std::optional<Json> m_replyKeyboard;
    double m_panelHeight = 0;
    ScrollToBottomButton *m_scrollDown = nullptr;
    SendErrorBanner *m_sendError = nullptr;
    // The message request's card with its answers (ui/chat/chat_request_card).
    ChatRequestCard *m_requestCard = nullptr;
    bool m_banNoticeScheduled = false;
    LocalChatOptions *m_options = nullptr;
    QPointer<VoicePlaybackController> m_voicePlayback;
    std::unique_ptr<WindowsPrivacy> m_privacy;
    RecordingDevices *m_cameraDevices = nullptr;
    WindowsShell *m_cameraShell = nullptr;
    AppLifecycle *m_lifecycle = nullptr;
    QPointer<QObject> m_emojiScope;
    // The round video while it records: the veil, the circle and the
    // camera's dock (ui/chat/chat_page_round_video_view).
    std::unique_ptr<ChatPageRoundVideoView> m_roundVideo;
    bool m_messageAnimations = true;
    QStringList m_uploadRows; // the uploads at the last tick
    bool m_built = false;
    bool m_buildWhenShown = false; // a build came while hidden
    std::unique_ptr<BubbleRowRenderer> m_renderer;
    channel::BinaryMessenger *m_transcriptionMessenger = nullptr;
    VoiceTranscripts *m_transcripts = nullptr; // the shell's, which outlives its pages
    ViewerProtection m_protection;
    QPointer<ChatPageFactory> m_pageFactory;
    ChatPageFactory *m_ownPages = nullptr;
    QStringList m_transcriptIds; // the messages whose transcripts the rows show
    // Link previews are read from the pages themselves, never through the service.
    std::unique_ptr<LinkPagePreviewService> m_linkPreviews;
    LinkCardStore *m_linkCards = nullptr;
    std::unique_ptr<AppStateBubbleActions> m_bubbleActions;
    BubbleInteractions *m_interactions = nullptr;
    std::unique_ptr<MessageRowChrome> m_chrome;
    // The rows handed to the list and the bubbles (after both, which it
    // outlives not).
    std::unique_ptr<ChatPageRows> m_rows;
    MessageRowGestures *m_gestures = nullptr;
    std::unique_ptr<SwipeToReply> m_swipe;
    MessageSelectionHeader *m_selectionHeader = nullptr;
    ChatBodyContext m_lengths;
    bool m_lengthsApplied = false;
    double m_requestCardHeight = 0; // measured; 0 until then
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
    // Whether a row may be swiped to answer it now.
    bool swipeable(const QString &key) const;
    void rowTapped(const QString &key, const QString &target, QPoint globalPos, bool withMouse);
    void rowLongPressed(const QString &key, const QString &target, QPoint globalPos);
    void rowDoubleTapped(const QString &key, QPoint globalPos);
    // A reply quoting a fragment of a message's selectable text.
    void replyWithFragment(const QString &messageId, const QString &fragment);
    // A reply quote's tap: the replied message brought into view.
    void jumpToRepliedMessage(const QString &messageId);
    // "Жалоба" of a forwarded text: the report's reasons for the message.
    void reportFromForwardedText(const QString &messageId);
    // A forward's author: the profile page beside the chat.
    void openForwardedProfile(const QString &userId);
    // The media sends' picker and preview; they outlive the screen state.
    QtFilePicker m_filePicker{this};
    ChatLookScope *m_look = nullptr;
    NavigatorMediaPreview m_mediaPreview{this, [this] { return mediaPreviewDeps(); }};
    MediaPreviewDeps mediaPreviewDeps();
    // Handed on to pages opened from this one (a forward's target).
    DesktopCommands *m_commands = nullptr;
    std::function<void()> m_attachCommandRemover;
    // The location page; its map ("lat", "lng", "address"), or none.
    QCoro::Task<std::optional<Json>> openLocationPage();
    QCoro::Task<std::optional<Json>> openCameraPage();
    QCoro::Task<std::optional<LiveVideoReactionResult>> recordVideoReaction();
    std::function<std::unique_ptr<VideoPlayer>()> m_makeVideoPlayer;
    DesktopUrlLauncher m_linkLauncher;
    // The bubbles' player: a stand-in until the app-wide one is handed in.
    QPointer<VoicePlayback> m_bubblePlayback;
    QMetaObject::Connection m_playbackConnection;
    class VideoPosterSource *m_videoPosters = nullptr;
    class RoundVideoPlayers *m_roundVideos = nullptr;
    class VideoStickerSurfaces *m_videoStickers = nullptr;
    std::unique_ptr<ChatDetailScreenState> m_screen;
    MessageActionMenu *m_actionMenu = nullptr;
    MessageForwarding *m_forwarding = nullptr;
    MessageDeletion *m_deletion = nullptr;
    void connectMessageActions();
    // The reactions: the menu's, the rows', the picker's and the double
    // tap's, with their bursts (ui/chat/chat_page_reactions).
    class ChatPageReactions *m_reactions = nullptr;
    class ChatPageMessageActions *m_messageActions = nullptr;
    // The scheduled messages' sheet and the pickers of a send's time
    // (ui/chat/chat_page_scheduled).
    class ChatPageScheduled *m_scheduled = nullptr;
    // "Поиск в чате" (ui/chat/chat_page_search).
    class ChatPageSearch *m_search = nullptr;
    // Another chat's page over this one, with messages to forward there.
    void openForwardTarget(const QString &chatId, const QString &title, std::vector<MessagePtr> messages,
                           const QString &comment);
    bool m_attached = false;
    bool m_building = false;
    bool m_buildQueued = false;
};

} // namespace velmina
