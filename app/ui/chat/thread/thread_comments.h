#pragma once

// The comments of one post as the thread screen keeps them: its own list,
// never the shared message store. A comment is the server's map; every
// lookup, merge and de-duplication goes by its "_id" alone. Pure: no
// widgets and no state, so the rules are tested and measured on their own.

#include "models/chat.h"
#include "utils/json.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

namespace velmina {

// ---- reading one comment ------------------------------------------------------
// 24 hexadecimal digits, as the server's ids are.
bool isObjectId(const QString &text);
// The comment's "_id"; empty when it has none.
QString commentIdOf(const Json &comment);
// The sender map's "_id", else its "id", else the bare "sender" value.
QString commentSenderIdOf(const Json &comment);
// A sender map's "username" (its "handle" only when "username" is absent),
// else a plain name given as text; an id given as text is no name.
QString commentDisplayName(const Json *sender, const QString &fallback);
QString commentDisplayName(const Json *sender);
// What a reply banner shows for a comment without text.
QString replyPreviewLabel(const QString &type);
// The text a failure is reported with: the server's own when it is one
// short line with nothing technical in it, else the generic one.
QString threadErrorText(const QString &text);

// ---- the list ----------------------------------------------------------------
// A loaded answer's comments joined with those shown: a comment shown keeps
// its shown copy, one shown and missing from the answer stays, one without
// an id is dropped; the result is ordered by "createdAt", oldest first (an
// unreadable time counts as the epoch). The comments kept are moved out of
// both; what is left of them is for the caller to drop.
std::vector<Json> mergeThreadComments(Json &loaded, std::vector<Json> &shown);
// Indexes of the comments a search shows: all of them for a blank query,
// else those whose text or sender's name holds it, ignoring case.
std::vector<int> filterThreadComments(const std::vector<Json> &comments, const QString &search);
// Whether a comment of this id is in the list.
bool holdsComment(const std::vector<Json> &comments, const QString &id);

// What a live event did to the list.
enum class ThreadEventEffect { none, changed, appended, typing };

// The list, the comments still to enter and who types: the thread screen's
// model. Every change replaces the list with a new one.
class ThreadComments {
public:
    explicit ThreadComments(QString threadRootId) : m_rootId(std::move(threadRootId)) {}

    const QString &threadRootId() const { return m_rootId; }
    const std::vector<Json> &comments() const { return m_comments; }
    const QSet<QString> &typingUsers() const { return m_typing; }

    // A load's answer ({"error"?, "comments"}): the error text when it failed,
    // the list kept as it was.
    std::optional<QString> applyLoad(Json result);
    // A comment the user's own send created: appended when not shown yet
    // (a live event may have been first); false when nothing was added.
    bool addSent(const Json &comment);
    // Every comment of the record's id takes the record.
    void replaceComment(const Json &record);
    void removeComment(const QString &id);
    // The comment of this id with a new "reactions" (absent: none).
    void setReactions(const QString &id, const Json *reactions);
    // One thread event; another thread's events do nothing. `ownName` is the
    // signed-in user's name, whose typing is not shown.
    ThreadEventEffect applyEvent(const Json &event, const QString &ownName);
    // True once for a comment added while the screen is open (its entrance
    // plays then).
    bool takeFresh(const QString &id);
    bool isFresh(const QString &id) const { return m_fresh.contains(id); }
    // Everything dropped (another account signed in).
    void clear();

private:
    QString m_rootId;
    std::vector<Json> m_comments;
    QSet<QString> m_fresh;
    QSet<QString> m_typing;
};

// "{0} печатает…" for one name, "{0} участника печатают…" for more; empty
// for none.
QString threadTypingLine(const QSet<QString> &names);

// ---- rights ------------------------------------------------------------------
// The author, the chat's owner or one of its admins; no one while signed out.
bool canDeleteComment(const QString &currentUserId, const Chat *chat, const Json &comment);

// The comment menu's entries, in order: "reply", "copy", "edit", "delete".
QStringList commentMenuEntries(const QString &currentUserId, const Chat *chat, const Json &comment);

// A reaction chip under a comment: the emoji and how many gave it.
struct CommentReactionChip {
    QString emoji;
    int count = 0;
    Json users = Json::array();
};
std::vector<CommentReactionChip> commentReactionChips(const Json &comment);

// The picker's reactions, in its order.
QStringList threadReactionChoices();

} // namespace velmina
