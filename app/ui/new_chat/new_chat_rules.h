#pragma once

// The rules of the new-chat flow and of the people and chats search that hold
// without a window: what the form accepts, whom the group's friend picker
// offers, what the creation's notice says and how the server's results are
// cleaned of what the local section already shows.

#include "models/chat.h"
#include "models/user.h"
#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <vector>

namespace velmina {

// What every page of the flow hands back to the page below it.
struct CreatedChat {
    QString chatId;
    QString title;
    bool isBot = false;
    std::optional<QString> notice{};   // shown instead of anything else first
    std::optional<QString> botToken{}; // shown once
};

// The form's content, checked and normalised.
struct ChatCreationDraft {
    QString kind;   // "group", "channel" or "bot"
    QString name;   // trimmed, never empty
    QString handle; // trimmed, no leading "@", lower case
    QString description;
    QString creationKey;
    std::optional<QByteArray> avatarBytes{};
    std::optional<QString> avatarFileName{};
};

struct ChatDraftCheck {
    std::optional<QString> nameError{};
    std::optional<QString> handleError{};
    std::optional<ChatCreationDraft> draft{}; // only without errors
};

struct ChatDraftInput {
    QString kind;
    QString name;
    QString handle;
    QString description;
    QString creationKey;
    std::optional<QByteArray> avatarBytes{};
    std::optional<QString> avatarFileName{};
};

ChatDraftCheck validateChatDraft(const ChatDraftInput &input);

// The id as typed without its leading "@" characters (the hint shows it so).
QString handleWithoutAt(const QString &text);
// The form's hint under the fields of a group or channel.
QString handleHint(const QString &typedHandle);
// The most characters a description of the kind may have.
int descriptionLimit(const QString &kind);

// A person the group may invite, with the name the picker shows.
struct InviteCandidate {
    UserPtr user;
    QString name;
};

// The people of the private chats, once each, without bots and the
// signed-in user, filtered by name, handle or number and sorted by name.
std::vector<InviteCandidate> groupInviteCandidates(const std::vector<ChatPtr> &chats, const QString &selfId,
                                                   const QString &filter,
                                                   const std::function<QString(const User &)> &displayName);
// The second line of a candidate's row.
QString inviteCandidateLine(const User &user);

// The notice a created group opens with, if any.
std::optional<QString> groupCreationNotice(int failedInvites, bool reloadFailed);

// The search screen's sections after the local ones: the server's chats and
// users without the local chats and the peers of the local private chats.
struct SearchSections {
    std::vector<Json> chats;
    std::vector<Json> bots;
    std::vector<Json> people;
};
SearchSections serverSearchSections(const std::vector<ChatPtr> &local, const std::vector<Json> &serverUsers,
                                    const std::vector<Json> &serverChats, const QString &selfId);

// What a server user's row shows.
struct UserResultFacts {
    QString id;
    bool bot = false;
    bool business = false;
    QString companyName;
    std::optional<QString> picture{}; // the logo or the avatar, as sent
    QString fallbackName;             // the company name or the username
    QString secondLine;
    bool verified = false;
    bool tester = false;
};
UserResultFacts userResultFacts(const Json &user);

// What a server chat's row shows.
struct ChatResultFacts {
    QString id;
    QString title; // the name, "Чат" without one
    QString type;
    QString secondLine;
    std::optional<QString> avatar{};
};
ChatResultFacts chatResultFacts(const Json &chat);

} // namespace velmina

Q_DECLARE_METATYPE(velmina::CreatedChat)
