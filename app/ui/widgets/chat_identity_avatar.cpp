/*
 * Works out what a chat's avatar shows and paints it. chatIdentityAvatarLook turns the chat into a
 * description without colours: a built-in disc or an initials avatar, plus a badge or a presence
 * dot. paintChatIdentityAvatar draws that description with the colours handed to it, the avatar
 * first and the mark over its bottom-right corner. The two widgets only keep their look or kind
 * and ask for the theme's colours at each paint, so nothing stored depends on the theme.
 */
#include "ui/widgets/chat_identity_avatar.h"

#include "l10n/tr.h"
#include "models/chat.h"
#include "models/chat_type_label.h"
#include "theme/color_utils.h"
#include "theme/theme_scope.h"
#include "ui/widgets/initials_avatar_cache.h"
#include "ui/widgets/picture_source.h"

#include <QtGui/QPainter>
#include <cmath>

namespace velmina {

namespace {

constexpr double kFrame = 56;
constexpr double kBadge = 21;
constexpr double kDot = 14;
// 24 × 3600 seconds of 1,000,000 microseconds each.
constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

} // namespace

// Notes leaves the switch and takes the last return, which gives every path a value. A kind added
// without a case of its own would get the notes icon and label too.
BuiltinAvatarLook builtinAvatarLook(BuiltinAvatarKind kind)
{
    switch (kind) {
    case BuiltinAvatarKind::support:
        return {hugeIcon(62483), l10n::tr(QStringLiteral("Поддержка Velmina"))};
    case BuiltinAvatarKind::system:
        return {iconly(59682), l10n::tr(QStringLiteral("Системные сообщения Velmina"))};
    case BuiltinAvatarKind::notes:
        break;
    }
    return {iconly(59688), l10n::tr(QStringLiteral("Заметки Velmina"))};
}

// Every identity other than support counts as system. Notes never comes from here;
// chatIdentityAvatarLook recognises that chat by its id.
BuiltinAvatarKind builtinAvatarKindOf(const BuiltinChatIdentity &identity)
{
    return identity.id == BuiltinChatIdentity::support().id ? BuiltinAvatarKind::support : BuiltinAvatarKind::system;
}

void paintBuiltinChatAvatar(QPainter &painter, const QRectF &rect, BuiltinAvatarKind kind, bool filled,
                            const VelminaColors &colors)
{
    // The largest circle that fits, centred: a 56 × 40 rect gives a radius of 20 and a square that
    // starts at (8, 0).
    const double radius = std::min(rect.width(), rect.height()) / 2;
    const QRectF square(rect.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(filled ? colors.accent : withOpacity(colors.accent, 0.12));
    painter.drawEllipse(square);
    // The icon scales with the disc: a radius of 28 gives a side of 24.08.
    const double icon = 0.86 * radius;
    VelminaIcons::paint(painter, QRectF(square.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                        builtinAvatarLook(kind).icon, filled ? colors.onPrimary() : colors.accent);
    painter.restore();
}

QColor presenceColor(PeerPresence presence, const VelminaColors &colors, bool dark)
{
    if (presence == PeerPresence::online)
        return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x2E, 0xB8, 0x5C);
    return colors.mutedText();
}

ChatIdentityAvatarLook chatIdentityAvatarLook(const Chat &chat, const QString &userId,
                                              const std::optional<QString> &avatarUrl, bool unavailable,
                                              qint64 nowMicros)
{
    ChatIdentityAvatarLook look;
    // An identity found here wins over the notes id, which is only compared when there is none.
    if (const auto identity = builtinChatIdentityFor(chat.id, chat.type))
        look.builtin = builtinAvatarKindOf(*identity);
    else if (chat.id == QLatin1String("local_notes"))
        look.builtin = BuiltinAvatarKind::notes;
    look.avatar.name = chat.displayTitle(userId);
    // An empty address counts as no picture, so imageUrl keeps its default and is not set to an
    // empty string.
    if (avatarUrl && !avatarUrl->isEmpty())
        look.avatar.imageUrl = avatarUrl;

    // The notes chat is nobody's private chat: no peer, no presence.
    const bool isPrivate = chat.type == QLatin1String("private") && look.builtin != BuiltinAvatarKind::notes;
    const bool business = isPrivate && hasBusinessPeer(chat, userId);
    const bool bot = chat.isBotConversation();
    // The first match wins. A private chat with a business peer shows the company badge even if it
    // is also a bot conversation, and a bot conversation shows the bot badge whatever its type.
    if (business)
        look.badge = ChatTypeBadge{iconly(59747), l10n::tr(QStringLiteral("Компания"))};
    else if (bot)
        look.badge = ChatTypeBadge{hugeIcon(63153), l10n::tr(QStringLiteral("Бот"))};
    else if (chat.type == QLatin1String("channel"))
        look.badge = ChatTypeBadge{hugeIcon(61910), l10n::tr(QStringLiteral("Канал"))};
    else if (chat.type == QLatin1String("group"))
        look.badge = ChatTypeBadge{iconly(59739), l10n::tr(QStringLiteral("Группа"))};

    // This condition keeps the badge and the dot apart: a private chat is neither channel nor
    // group, and the business and bot cases are excluded by name. A blocked chat gets no dot at
    // all.
    if (isPrivate && !bot && !business && !unavailable) {
        UserPtr peer;
        // The peer is the first non-null participant who is not the signed-in user; when there is
        // none, User::unknown() stands in so that the reads below have an object.
        for (const UserPtr &participant : chat.participants)
            if (participant && participant->id != userId) {
                peer = participant;
                break;
            }
        if (!peer)
            peer = User::unknown();
        // The division drops the day that has begun: a visit 7 days and 23 hours ago counts as 7
        // and still gives a dot, one 8 full days ago gives none. A peer without a last visit
        // counts as recent.
        if (peer->isOnline)
            look.presence = PeerPresence::online;
        else if (!peer->lastSeen || (nowMicros - peer->lastSeen->micros) / kMicrosPerDay <= 7)
            look.presence = PeerPresence::recent;
    }
    return look;
}

void paintChatIdentityAvatar(QPainter &painter, const QRectF &rect, const ChatIdentityAvatarLook &look, bool filled,
                             const VelminaColors &colors, bool dark, PictureSource *pictures,
                             InitialsAvatarCache *cache)
{
    if (look.builtin)
        paintBuiltinChatAvatar(painter, rect, *look.builtin, filled, colors);
    else
        paintInitialsAvatar(painter, rect, look.avatar, pictures, cache);
    // The badge and the dot are ringed with the page colour; kept, each is
    // painted from a picture a pixel larger on every side, so that nothing
    // its edge blends is cut off.
    const auto paintMark = [&](const QRectF &mark, const AvatarMarkFace &face) {
        // Shared by the cached and the direct path, so both give the same mark.
        const auto draw = [&](QPainter &into, const QRectF &at) {
            into.save();
            into.setRenderHint(QPainter::Antialiasing);
            into.setPen(QPen(face.ring, face.ringWidth));
            into.setBrush(face.fill);
            // A pen is centred on the outline, so half its width is taken off each side. The 21
            // badge with a ring of 2 gets an ellipse of 19, and the ring's outer edge lands back
            // on 21.
            const double inset = face.ringWidth / 2;
            into.drawEllipse(at.adjusted(inset, inset, -inset, -inset));
            if (face.icon) {
                const double icon = 12.5;
                VelminaIcons::paint(into, QRectF(at.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                                    *face.icon, face.iconColour);
            }
            into.restore();
        };
        const QRectF framed = mark.adjusted(-1, -1, 1, 1);
        // Without a cache, or when it returns false, the mark goes straight onto the painter. In
        // the kept picture the extra pixel is taken off again, so the mark has the same size
        // either way, and the caller's render hints are carried over.
        if (!cache || !cache->paint(painter, framed, face, [&](QPainter &into, const QRectF &at) {
                into.setRenderHints(painter.renderHints());
                draw(into, at.adjusted(1, 1, -1, -1));
            }))
            draw(painter, mark);
    };
    if (look.badge) {
        // Offset 1 beyond the frame's bottom-right corner.
        const QRectF badge(rect.right() + 1 - kBadge, rect.bottom() + 1 - kBadge, kBadge, kBadge);
        // In the 56 px widget the rect ends at 55, so the badge runs from 35 to 56 and just
        // touches the widget's edge. The dot, which has no overhang, runs from 41 to 55.
        paintMark(badge, {colors.bgBody, 2, colors.surface, look.badge->icon, colors.textMain});
    } else if (look.presence) {
        const QRectF dot(rect.right() - kDot, rect.bottom() - kDot, kDot, kDot);
        paintMark(dot, {colors.bgBody, 2.5, presenceColor(*look.presence, colors, dark)});
    }
}

ChatIdentityAvatar::ChatIdentityAvatar(QWidget *parent) : QWidget(parent)
{
    setFixedSize(static_cast<int>(kFrame), static_cast<int>(kFrame));
}

void ChatIdentityAvatar::setLook(ChatIdentityAvatarLook look, const QString &typeLabel, bool filled)
{
    m_look = std::move(look);
    m_filled = filled;
    setAccessibleName(typeLabel);
    update();
}

// m_pictures is a QPointer and turns null when the source is destroyed, so paintEvent then passes
// no source.
void ChatIdentityAvatar::setPictureSource(PictureSource *pictures)
{
    watchPictureSource(*this, m_pictures, pictures);
}

void ChatIdentityAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The base colour goes into a copy, which keeps m_look free of the theme and look() equal to
    // what setLook was given.
    ChatIdentityAvatarLook look = m_look;
    look.avatar.base = avatarBaseColorFor(this);
    // The badge overhangs by 1: the avatar itself is one smaller on each side.
    paintChatIdentityAvatar(painter, QRectF(0, 0, kFrame - 1, kFrame - 1), look, m_filled, VelminaColors::of(this),
                            themeOf(this).dark, m_pictures.data());
}

BuiltinChatAvatar::BuiltinChatAvatar(BuiltinAvatarKind kind, double radius, bool filled, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_filled(filled)
{
    // Rounded up so that the disc is never smaller than asked: a radius of 20.3 gives 40.6 and a
    // side of 41, which the disc then fills.
    const int side = static_cast<int>(std::ceil(2 * radius));
    setFixedSize(side, side);
    setAccessibleName(builtinAvatarLook(kind).label);
}

void BuiltinChatAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBuiltinChatAvatar(painter, QRectF(rect()), m_kind, m_filled, VelminaColors::of(this));
}

} // namespace velmina
