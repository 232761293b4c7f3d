/*
 * Draws a channel as a tappable row and asks for its chat to be opened. A click starts open(),
 * which makes sure the chat list has the channel, loading it if needed, and then hands id and
 * title to the ChatOpenRequests found from the card. Whatever the card needs from outside comes
 * through Deps, whose callbacks may be left empty; depsOf fills them from the app state.
 */
#include "ui/widgets/profile_channel_card.h"

#include "api/velmina_api.h"
#include "config/media_urls.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace velmina {

// The callbacks keep a pointer to the state, so it must outlive the card that uses them.
ProfileChannelCard::Deps ProfileChannelCard::depsOf(AppState &state, PictureSource *pictures)
{
    return {.known = [s = &state](const QString &id) { return s->chats().chatById(id) != nullptr; },
            .load = [s = &state](QString id) { return s->chatActions().loadChatInfo(std::move(id)); },
            .avatarUrl = [s = &state](const std::optional<QString> &avatar) {
                // Path, query and fragment are removed, which leaves the origin of the service.
                // The base address is read on each call, so a changed one is followed.
                return absoluteMediaUrl(
                    QUrl(s->api().baseUrl()).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(),
                    avatar);
            },
            .pictures = pictures};
}

ProfileChannelCard::ProfileChannelCard(ProfileChannel channel, Deps deps, QWidget *parent)
    : QAbstractButton(parent)
    , m_channel(std::move(channel))
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("profile-channel-card"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(titleText());
    watchPictureSource(*this, m_watched, m_deps.pictures);
    connect(this, &QAbstractButton::clicked, this, [this] { spawnDetached(open()); });
}

QString ProfileChannelCard::titleText() const
{
    // A missing name and one made of blanks are treated alike.
    const QString name = m_channel.name.value_or(QString()).trimmed();
    return name.isEmpty() ? l10n::tr(QStringLiteral("Канал")) : name;
}

QString ProfileChannelCard::subtitleText() const
{
    const QString handle = m_channel.handle.value_or(QString()).trimmed();
    // "news" becomes "@news" and "@news" stays as it is; a blank handle falls through to the
    // subscriber count.
    if (!handle.isEmpty())
        return handle.startsWith(u'@') ? handle : u'@' + handle;
    // The word stays as it is for every count.
    return l10n::trFormat(QStringLiteral("{0} подписчиков"), {m_channel.participantsCount});
}

// 70 px at the normal text size and 93 at a scale of 1.5. The avatar is painted at 46 px either
// way, so the extra height goes to the text.
QSize ProfileChannelCard::sizeHint() const { return {320, static_cast<int>(20 + 46 * textScaleOf(this) + 4)}; }

QCoro::Task<> ProfileChannelCard::open()
{
    // The card may be deleted while the load is awaited, so id and title are copied first and self
    // is tested before the card is used again.
    const QPointer<ProfileChannelCard> self(this);
    const QString id = m_channel.id;
    const QString title = titleText();
    // Without a known callback the channel counts as known. An unknown channel without a load
    // callback counts as a failed load and ends in the notice.
    if (m_deps.known && !m_deps.known(id)) {
        const bool loaded = m_deps.load ? co_await m_deps.load(id) : false;
        if (!self)
            co_return;
        if (!loaded) {
            if (OverlayHost *host = OverlayHost::of(self))
                host->showSnack(l10n::tr(QStringLiteral("Канал больше недоступен")));
            co_return;
        }
    }
    if (!self)
        co_return;
    // When no ChatOpenRequests is found, the tap has no effect.
    if (ChatOpenRequests *requests = ChatOpenRequests::of(self))
        requests->open({.chatId = id, .title = title});
}

void ProfileChannelCard::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    painter.fillPath(card, isDown() ? c.raised() : c.surface);
    const double scale = textScaleOf(this);
    const QRectF avatar(14, (height() - 46) / 2.0, 46, 46);
    AvatarLook look{.name = titleText(), .base = avatarBaseColorFor(this)};
    if (m_deps.avatarUrl)
        look.imageUrl = m_deps.avatarUrl(m_channel.avatar);
    paintInitialsAvatar(painter, avatar, look, m_deps.pictures);
    const double left = avatar.right() + 12;
    // Leaves room for the 20 px icon, its 14 px margin and an 8 px gap. On a 320 px card the text
    // runs from 72 to 278 and is 206 px wide.
    const double right = width() - 14 - 20 - 8;
    QFont title = font();
    // A font's pixel size must be above zero, hence the floor of 1.
    title.setPixelSize(std::max(1, qRound(15 * scale)));
    title.setBold(true);
    QFont sub = font();
    sub.setPixelSize(std::max(1, qRound(13 * scale)));
    const int w = static_cast<int>(std::max(0.0, right - left));
    painter.setFont(title);
    painter.setPen(c.textMain);
    // The title sits on the card's middle line and the subtitle starts 2 px under it, so the two
    // keep their distance at any text size.
    painter.drawText(QRectF(left, 0, w, height() / 2.0), Qt::AlignLeft | Qt::AlignBottom,
                     QFontMetrics(title).elidedText(titleText(), Qt::ElideRight, w));
    painter.setFont(sub);
    painter.setPen(c.textSec);
    painter.drawText(QRectF(left, height() / 2.0 + 2, w, height() / 2.0 - 2), Qt::AlignLeft | Qt::AlignTop,
                     QFontMetrics(sub).elidedText(subtitleText(), Qt::ElideRight, w));
    VelminaIcons::paint(painter, QRectF(width() - 14 - 20, (height() - 20) / 2.0, 20, 20), hugeIcon(0xF19A), c.accent);
}

} // namespace velmina
