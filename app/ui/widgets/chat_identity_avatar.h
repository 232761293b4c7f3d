#pragma once

// The avatar of a chat where chats are listed: the chat's round avatar (or
// the built-in avatar of the support, system and notes chats) with a badge
// for its kind, or for a private chat the peer's presence dot.

#include "models/builtin_chat_identity.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/initials_avatar.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <optional>

namespace velmina {

struct Chat;

struct ChatTypeBadge {
    VelminaIcon icon;
    QString label; // translated

    friend bool operator==(const ChatTypeBadge &, const ChatTypeBadge &) = default;
};

// The avatar of a built-in chat: a disc in the accent (filled) or the
// accent at 12 % with the icon in the accent (tinted).
enum class BuiltinAvatarKind { support, system, notes };
struct BuiltinAvatarLook {
    VelminaIcon icon;
    QString label; // translated
};
BuiltinAvatarLook builtinAvatarLook(BuiltinAvatarKind kind);
BuiltinAvatarKind builtinAvatarKindOf(const BuiltinChatIdentity &identity);
void paintBuiltinChatAvatar(QPainter &painter, const QRectF &rect, BuiltinAvatarKind kind, bool filled,
                            const VelminaColors &colors);

// The peer's presence dot: green while online, muted within the last week.
enum class PeerPresence { online, recent };
QColor presenceColor(PeerPresence presence, const VelminaColors &colors, bool dark);

// What a chat's avatar shows, before the theme's colours are applied (the
// avatar's base colour is set where it is painted).
struct ChatIdentityAvatarLook {
    std::optional<BuiltinAvatarKind> builtin{}; // else the initials avatar below
    AvatarLook avatar{};
    std::optional<ChatTypeBadge> badge{};
    std::optional<PeerPresence> presence{}; // never together with a badge

    friend bool operator==(const ChatIdentityAvatarLook &, const ChatIdentityAvatarLook &) = default;
};

// What the chat's avatar shows to the signed-in user `userId`. The avatar
// address is the chat's absolute one; `unavailable` says the private chat
// is blocked by either side; `nowMicros` dates the peer's last visit.
ChatIdentityAvatarLook chatIdentityAvatarLook(const Chat &chat, const QString &userId,
                                              const std::optional<QString> &avatarUrl, bool unavailable,
                                              qint64 nowMicros);

// Paints the look into a square (56 in the chat list; the badge and the dot
// keep their size, the avatar fills the square), the badge and the dot
// ringed with the page colour; the initials from `cache` when one is given.
void paintChatIdentityAvatar(QPainter &painter, const QRectF &rect, const ChatIdentityAvatarLook &look, bool filled,
                             const VelminaColors &colors, bool dark, PictureSource *pictures = nullptr,
                             InitialsAvatarCache *cache = nullptr);

// The same as a 56 × 56 widget, labelled with the chat's kind.
class ChatIdentityAvatar : public QWidget {
    Q_OBJECT
public:
    explicit ChatIdentityAvatar(QWidget *parent = nullptr);
    void setLook(ChatIdentityAvatarLook look, const QString &typeLabel, bool filled = false);
    void setPictureSource(PictureSource *pictures);
    const ChatIdentityAvatarLook &look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChatIdentityAvatarLook m_look;
    bool m_filled = false;
    QPointer<PictureSource> m_pictures;
};

// The built-in avatar as a widget of diameter 2 × radius.
class BuiltinChatAvatar : public QWidget {
    Q_OBJECT
public:
    BuiltinChatAvatar(BuiltinAvatarKind kind, double radius, bool filled, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BuiltinAvatarKind m_kind;
    bool m_filled;
};

} // namespace velmina
