#pragma once

// What is done to a chat as a whole: creating groups, channels and bots and
// finding or making the private chat with a person; joining, leaving,
// deleting and clearing; a chat's settings and its administration; its full
// description with the member list; the server's search and the ways a
// search hit, a mention or the support entry becomes a chat to open.
//
// Split by concern: chat_actions_create.cpp, chat_actions_membership.cpp,
// chat_actions_admin.cpp, chat_actions_info.cpp, chat_actions_search.cpp.
//
// Every operation calls the server first and changes the local state only
// once the server has confirmed (pinning a chat alone shows at once and is
// rolled back). Only status 200 is success; errors come back as the text to
// show, never as exceptions. An operation whose answer comes after an account
// switch or a sign-out writes nothing and ends with `StaleAnswer`.

#include "api/http_transport.h"
#include "models/chat.h"
#include "state/state_area.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <optional>

namespace velmina {

struct OpenChatResult {
    std::optional<QString> error = std::nullopt;
    std::optional<QString> chatId = std::nullopt;
};

struct CreateChatResult {
    std::optional<QString> error = std::nullopt;
    std::optional<Json> chat = std::nullopt; // the listed chat's map, else the server's
    std::optional<QString> botToken = std::nullopt;
    std::optional<QString> notice = std::nullopt; // shown with a success
};

// One page of a chat's members and where the next one starts (none: the
// last page).
struct ChatMembersPage {
    std::vector<Json> members;
    std::optional<qint64> nextOffset = std::nullopt;
};

struct JoinChatResult {
    std::optional<QString> error = std::nullopt;
    std::optional<QString> chatId = std::nullopt;
    bool pendingApproval = false; // then no chat id
};

// A picture for a new or edited chat; sent only with both parts.
struct ChatAvatarUpload {
    std::optional<QByteArray> bytes = std::nullopt;
    std::optional<QString> fileName = std::nullopt;
    bool usable() const { return bytes && fileName; }
};

class ChatActions final : public StateArea {
public:
    static constexpr Duration kBotProbeLimit = std::chrono::seconds(4);
    static constexpr Duration kCreateResendDelay = std::chrono::milliseconds(350);
    static constexpr qsizetype kMemberCompletionLimit = 1000;
    static constexpr int kMessageSearchLimit = 50;
    static inline const QString kSupportUserId = QStringLiteral("777");

    explicit ChatActions(AppState &state);
    ~ChatActions() override;

    // The chat the shell is asked to open; none after it was left or deleted.
    const ChatPtr &openChat() const { return m_openChat; }

    // ---- creation and private chats (chat_actions_create.cpp)
    struct CreateChatRequest {
        QString type = QString(); // "group", "channel" or "bot"
        QString name = QString();
        QString handle = QString(); // lower case, no leading "@"
        QString description = QString();
        // Made once by the creation form and sent with every attempt of it.
        std::optional<QString> creationKey = std::nullopt;
        ChatAvatarUpload avatar = {};
    };
    QCoro::Task<CreateChatResult> createChat(CreateChatRequest request);
    // The request step; the HTTP client's failure comes back as its error.
    QCoro::Task<HttpResult> sendCreateRequest(CreateChatRequest request);
    QCoro::Task<OpenChatResult> openPrivateChat(QString userId);
    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> createPrivateChat(QStringList userIds);

    // ---- joining, leaving, deleting and clearing (chat_actions_membership.cpp)
    QCoro::Task<JoinChatResult> joinChat(QString chatId);
    QCoro::Task<JoinChatResult> joinByInvite(QString code);
    // Loads the joined chat's details and the list; never fails.
    QCoro::Task<> applyJoinResult(QString chatId);
    void markChatJoined(const QString &chatId, std::optional<Json> chatMap);
    QCoro::Task<std::optional<QString>> leaveChat(QString chatId);
    QCoro::Task<std::optional<QString>> leaveChatSafe(QString chatId);
    // "everyone" deletes the chat for every member; none for the user alone.
    QCoro::Task<std::optional<QString>> deleteChat(QString chatId, std::optional<QString> mode = std::nullopt);
    QCoro::Task<std::optional<QString>> deleteChatForMe(QString chatId) { return deleteChat(std::move(chatId)); }
    QCoro::Task<std::optional<QString>> deleteChatForEveryone(QString chatId)
    {
        return deleteChat(std::move(chatId), QStringLiteral("everyone"));
    }
    // For the user alone (the notes chat on this device).
    QCoro::Task<std::optional<QString>> clearHistory(QString chatId);
    // For every member, over the socket.
    QCoro::Task<std::optional<QString>> confirmClearHistory(QString chatId);

    // ---- settings and administration (chat_actions_admin.cpp)
    static constexpr int kMuteForever = 0;
    static constexpr int kMuteTwentyYears = 10'512'000;
    QCoro::Task<std::optional<QString>> muteChat(QString chatId, int durationMinutes);
    QCoro::Task<std::optional<QString>> unmuteChat(QString chatId);
    QCoro::Task<std::optional<QString>> togglePinChat(QString chatId);
    QCoro::Task<std::optional<QString>> editChat(QString chatId, std::optional<QString> name,
                                                 std::optional<QString> description, ChatAvatarUpload avatar = {});
    // The owned bot's name (trimmed; blank is refused without a request),
    // description (as typed) and, with both parts, a new picture.
    QCoro::Task<std::optional<QString>> updateOwnedBot(QString botId, ChatAvatarUpload avatar, QString description,
                                                       QString name);
    // action: "add", "promote", "demote" or "remove".
    QCoro::Task<std::optional<QString>> addParticipant(QString chatId, QString action, QString userId);
    QCoro::Task<std::optional<QString>> setSlowMode(QString chatId, int delaySeconds, bool enabled);
    QCoro::Task<std::optional<QString>> setJoinApproval(QString chatId, bool required);
    // {"error", "requests"}
    QCoro::Task<Json> loadJoinRequests(QString chatId);
    QCoro::Task<std::optional<QString>> actOnJoinRequest(QString chatId, QString userId, bool approve);
    // action: "approve", "decline" or "contact".
    QCoro::Task<std::optional<QString>> answerMessageRequest(QString chatId, QString action);
    // {"totalMembers", "totalMessages", "messages7d", "activeMembers7d", "msgsByDay"} or {"error"}
    QCoro::Task<Json> loadChatStats(QString chatId);
    // The changed chat and the service messages an administrative answer carries.
    QCoro::Task<> applyChatSystemEvents(QString chatId, Json body);

    // ---- the full description and the members (chat_actions_info.cpp)
    // True when the chat was merged into the list.
    QCoro::Task<bool> loadChatInfo(QString chatId);
    // The chat's map with its member list; none on failure.
    QCoro::Task<std::optional<Json>> loadChatDetails(QString chatId);
    QCoro::Task<std::optional<Json>> loadChatParticipants(QString chatId, Json info, WaitGuard noted);
    static constexpr int kMembersPageLimit = 100;
    // A page from `offset`, or, with a query, the server's search of the
    // members; none on any failure.
    QCoro::Task<std::optional<ChatMembersPage>> loadChatMembersPage(QString chatId, qint64 offset = 0,
                                                                    QString query = QString());
    void setJoinRequestPending(const QString &chatId, bool pending);
    bool isOwnJoinRequestPending(const Json &info) const;
    bool hasPendingJoinRequest(const QString &chatId) const { return m_pendingJoinRequests.contains(chatId); }

    // ---- search and navigation (chat_actions_search.cpp)
    // {"error"?, "users", "chats"}, or a phone search's {"users", "chats", "phoneSearch"}.
    QCoro::Task<Json> searchGlobal(QString query);
    // {"error"?, "messages"}; the notes chat is searched on this device.
    QCoro::Task<Json> searchMessages(QString chatId, QString query);
    QCoro::Task<OpenChatResult> openMention(QString text);
    QCoro::Task<OpenChatResult> openEntity(Json chatMap);
    void openChatOrBanNotice(const ChatPtr &chat);
    QCoro::Task<OpenChatResult> openSupportChat();

    // Everything of the signed-in account, on a switch or a sign-out.
    void clearAccount();

private:
    ChatPtr parse(const Json &map) const;
    // The first listed private chat with that person (the id as given).
    ChatPtr listedPrivateChatWith(const QString &userId) const;
    void setOpenChat(ChatPtr chat);
    void forgetOpenChat(const QString &chatId);
    QCoro::Task<bool> botRecoverySupported();
    QCoro::Task<std::optional<QString>> clearLocalNotes();
    // The entity ban payload for a banned chat, applied; the notice's text back.
    QString applyBanNotice(const Chat &chat);

    ChatPtr m_openChat;
    QSet<QString> m_pendingJoinRequests;
};

} // namespace velmina
