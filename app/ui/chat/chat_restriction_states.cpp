/*
 * Builds what a chat shows where writing is barred or not yet open: an overlay over a restricted
 * peer's chat with its round back button, a read-only channel's search and mute row, and the bar
 * for joining. The overlay listens to the app state itself and refills its labels from
 * peerRestrictionContent when the chat or the user changes. The channel row and the join bar know
 * nothing of the state: their owner passes flags to setState, and those flags decide the label,
 * the icon and whether a tap counts.
 */
#include "ui/chat/chat_restriction_states.h"

#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/chat/chat_header_glyphs.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace velmina {

namespace {

// Judged by the page background alone: a lightness under one half counts as dark.
bool isDarkColours(const VelminaColors &colors)
{
    return colors.bgBody.lightnessF() < 0.5;
}

// A language code other than "en" gets Russian month names. The time is turned into the device's
// local zone, and the year is left out: 5 March at 14:30 reads "5 марта, 14:30" in Russian.
QString unblockDate(const DateTimeUs &until, const QString &languageCode)
{
    const QLocale locale(languageCode == u"en" ? QStringLiteral("en_US") : QStringLiteral("ru_RU"));
    return locale.toString(QDateTime::fromMSecsSinceEpoch(until.millis()).toLocalTime(), QStringLiteral("d MMMM, HH:mm"));
}

} // namespace

// Turns a chat and its other participant into the overlay's texts. The chat's own ban data wins;
// the peer's fills what the chat lacks, the reason and the end date each on its own, so one may
// come from the chat and the other from the peer.
PeerRestrictionContent peerRestrictionContent(const Chat &chat, const QString &userId, const QString &languageCode)
{
    UserPtr peer;
    // The peer is the first participant that is not the user; null entries are skipped. If there
    // is none, `peer` stays null and the chat's own fields decide alone.
    for (const UserPtr &user : chat.participants)
        if (user && user->id != userId) {
            peer = user;
            break;
        }
    PeerRestrictionContent out;
    out.banned = chat.isBanned || (peer && peer->isBanned);
    QString reason = chat.bannedReason.value_or(QString());
    // An empty reason counts as a missing one, so the peer's is tried next, and if that is empty
    // too the line below falls back to a general wording.
    if (reason.isEmpty() && peer)
        reason = peer->bannedReason.value_or(QString());
    std::optional<DateTimeUs> until = chat.bannedUntil;
    if (!until && peer)
        until = peer->bannedUntil;
    // The service's own name: the account was blocked by Velmina's people.
    out.title = out.banned ? l10n::tr(QStringLiteral("Этот аккаунт заблокирован администрацией Velmina"))
                           : l10n::tr(QStringLiteral("Этот человек заблокирован за нарушение правил"));
    out.text = out.banned
                   ? l10n::tr(QStringLiteral("История сообщений, отправка, звонки и другие действия недоступны."))
                   : l10n::tr(QStringLiteral("История сообщений, отправка, звонки и другие действия временно недоступны."));
    // Without a ban there is no reason line, even if a reason or an end date was found. With the
    // reason "Спам" and an end date the result has two lines: "Причина: Спам", then
    // "Разблокировка: " and the date; without a date the second line is dropped.
    if (out.banned)
        out.reasonLine = l10n::trFormat(
            QStringLiteral("Причина: {0}{1}"),
            {reason.isEmpty() ? l10n::tr(QStringLiteral("Иное нарушение")) : reason,
             until ? QStringLiteral("\n") + l10n::tr(QStringLiteral("Разблокировка: ")) + unblockDate(*until, languageCode)
                   : QString()});
    return out;
}

PeerSecurityRestrictionOverlay::PeerSecurityRestrictionOverlay(AppState &state, QString chatId, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_chatId(std::move(chatId))
{
    setObjectName(QStringLiteral("peer-restriction-overlay"));
    // Mouse events that reach the overlay stop here instead of travelling on to the parent widget.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 12);
    outer->setSpacing(0);
    m_column = new QWidget;
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(28, 24, 28, 92);
    column->setSpacing(0);
    // This stretch and its twin after the reason label share the spare height, which keeps the
    // icon and the texts in the middle.
    column->addStretch(1);
    auto *icon = themedIconLabel(chat_header_glyphs::banned(), 50, [](const QWidget *w) { return VelminaColors::of(w).danger(); });
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    m_title = centredLabel(QString(), [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.titleMedium.withSize(18).withWeight(800);
        style.lineHeight = 1.25;
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    m_title->setObjectName(QStringLiteral("peer-restriction-title"));
    column->addWidget(m_title);
    column->addSpacing(8);
    m_text = centredLabel(QString(), [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(14);
        style.lineHeight = 1.4;
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    column->addWidget(m_text);
    column->addSpacing(10);
    m_reason = centredLabel(QString(), [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(13).withWeight(600);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    m_reason->setObjectName(QStringLiteral("peer-restriction-reason"));
    column->addWidget(m_reason);
    column->addStretch(1);
    outer->addWidget(m_column, 1);

    m_pill = new VelminaGlassSurface(GlassSurfaceOptions{.borderRadius = CornerRadii::all(24)});
    m_pill->setObjectName(QStringLiteral("peer-restriction-pill"));
    auto *pill = new QHBoxLayout(m_pill);
    pill->setContentsMargins(16, 14, 16, 14);
    pill->setSpacing(10);
    pill->addStretch(1);
    pill->addWidget(themedIconLabel(chat_header_glyphs::lock(), 18, [](const QWidget *w) { return VelminaColors::of(w).textSec; }));
    auto *pillText = plainLabel(l10n::tr(QStringLiteral("Отправка сообщений недоступна")));
    applyTextStyle(pillText, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(14).withWeight(500);
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    pill->addWidget(pillText);
    pill->addStretch(1);
    outer->addWidget(m_pill);

    // The signal tells of any change in the app state, so refresh is called often and has to
    // return early when nothing here is affected.
    connect(&m_state, &AppState::changed, this, &PeerSecurityRestrictionOverlay::refresh);
    refresh();
}

void PeerSecurityRestrictionOverlay::setBottomInset(double inset)
{
    layout()->setContentsMargins(16, 0, 16, 12 + int(std::lround(inset)));
}

void PeerSecurityRestrictionOverlay::refresh()
{
    // This page's chat, whichever chat the state has open.
    const ChatPtr chat = m_state.chats().chatById(m_chatId);
    const QString userId = m_state.currentUserId();
    // m_read lets the first call through: with no chat and no user id, both comparisons would hold
    // against the initial members and the labels would stay empty. The chats are compared by
    // pointer, so the texts are rebuilt when the state hands out another chat object.
    if (m_read && chat == m_chat && userId == m_userId)
        return;
    m_read = true;
    m_chat = chat;
    m_userId = userId;
    // A chat the state doesn't know is replaced by an empty one, which yields the texts for a peer
    // who is not banned.
    m_content = peerRestrictionContent(chat ? *chat : Chat{}, userId, AppLang::code());
    m_title->setText(m_content.title);
    m_text->setText(m_content.text);
    m_reason->setText(m_content.reasonLine.value_or(QString()));
    // Hidden rather than left empty, so the label takes no height in the centred column.
    m_reason->setVisible(m_content.reasonLine.has_value());
}

void PeerSecurityRestrictionOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const VelminaColors &colors = VelminaColors::of(this);
    const bool dark = isDarkColours(colors);
    // The scrim stands for the blur: the page under it stays faintly seen.
    QColor base = colors.bgBody;
    base.setAlphaF(0.86f);
    painter.fillRect(rect(), base);
    // A second coat, darker or lighter to suit the theme, over the first. The first lets 14 % of
    // the page through and this one about two thirds of that, so roughly a tenth remains visible.
    painter.fillRect(rect(), dark ? QColor(0, 0, 0, int(0.34 * 255)) : QColor(255, 255, 255, int(0.30 * 255)));
}

// Takes the pointer, wheel, touch and context menu events that arrive here and reports them as
// handled, so the page underneath does not react; m_swallowed counts them. Other events, keys and
// painting among them, go the usual way.
bool PeerSecurityRestrictionOverlay::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        ++m_swallowed;
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

RestrictedChatBackButton::RestrictedChatBackButton(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("restricted-chat-back"));
    setFixedSize(46, 46);
    setCursor(Qt::PointingHandCursor);
    setToolTip(l10n::tr(QStringLiteral("Назад")));
    setAccessibleName(l10n::tr(QStringLiteral("Назад")));
}

void RestrictedChatBackButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    QColor fill = colors.surface;
    fill.setAlphaF(0.82f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // Centred in the 46 px button: (46 - 25) / 2 = 10.5 on each side.
    VelminaIcons::paint(painter, QRectF(10.5, 10.5, 25, 25), VelminaIcons::back(), colors.textMain);
}

GlassTapButton::GlassTapButton(GlassSurfaceOptions options, std::function<void()> onTap, QWidget *parent)
    : VelminaGlassSurface(std::move(options), parent)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, while a click does not take the focus from where it is.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleDescription(QStringLiteral("button"));
}

// A tap counts on release of the left button inside the widget, so dragging off before letting go
// cancels it. The base class handles the release first and the callback runs last.
void GlassTapButton::mouseReleaseEvent(QMouseEvent *event)
{
    VelminaGlassSurface::mouseReleaseEvent(event);
    if (m_enabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void GlassTapButton::keyPressEvent(QKeyEvent *event)
{
    // When taps are off or there is no callback, the key falls through to the base class instead
    // of being used up here.
    if (m_enabled && m_onTap && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
        m_onTap();
        return;
    }
    VelminaGlassSurface::keyPressEvent(event);
}

// Lays out a fixed round search button and a mute button that takes the rest of the row. The icon
// and the spinner sit side by side in the mute button, and setState shows one of them at a time.
ChannelReadonlyActions::ChannelReadonlyActions(std::function<void()> onSearch, std::function<void()> onToggleMute,
                                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("channel-readonly-actions"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 8);
    row->setSpacing(6);
    m_search = new GlassTapButton(
        GlassSurfaceOptions{.borderRadius = CornerRadii::all(24), .shape = GlassShape::circle, .interactive = true},
        std::move(onSearch));
    m_search->setObjectName(QStringLiteral("channel-search"));
    m_search->setAccessibleName(l10n::tr(QStringLiteral("Поиск в канале")));
    m_search->setFixedSize(48, 48);
    auto *searchBox = new QHBoxLayout(m_search);
    searchBox->setContentsMargins(0, 0, 0, 0);
    searchBox->addWidget(themedIconLabel(chat_header_glyphs::search(), 24, [](const QWidget *w) { return VelminaColors::of(w).textMain; }),
                         0, Qt::AlignCenter);
    row->addWidget(m_search);

    m_mute = new GlassTapButton(GlassSurfaceOptions{.borderRadius = CornerRadii::all(24), .interactive = true},
                                std::move(onToggleMute));
    m_mute->setObjectName(QStringLiteral("channel-mute"));
    m_mute->setFixedHeight(48);
    auto *muteBox = new QHBoxLayout(m_mute);
    muteBox->setContentsMargins(12, 0, 12, 0);
    muteBox->setSpacing(9);
    muteBox->addStretch(1);
    m_icon = new QLabel;
    m_spinner = new VelminaSpinner(20, 2);
    m_spinner->setObjectName(QStringLiteral("channel_notification_busy"));
    m_spinner->hide();
    m_label = plainLabel(QString());
    applyTextStyle(m_label, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.labelLarge.withSize(15).withWeight(700);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    muteBox->addWidget(m_icon);
    muteBox->addWidget(m_spinner);
    muteBox->addWidget(m_label);
    muteBox->addStretch(1);
    row->addWidget(m_mute, 1);
    // The mute icon is a pixmap with the text colour baked in, so a new theme needs it rendered
    // again. Clearing m_set gets past the early return in setState, which would otherwise see
    // unchanged flags and keep the old colour.
    whenThemed(this, [this](QWidget *) {
        m_set = false;
        setState(m_muted, m_busy);
    });
}

// The label and the icon name what a tap will do, not how things are: a muted channel shows the
// bell and "Включить звук", one with sound shows the crossed bell and "Без звука".
void ChannelReadonlyActions::setState(bool muted, bool busy)
{
    if (m_set && muted == m_muted && busy == m_busy)
        return;
    m_set = true;
    m_muted = muted;
    m_busy = busy;
    const QString label = muted ? l10n::tr(QStringLiteral("Включить звук")) : l10n::tr(QStringLiteral("Без звука"));
    m_label->setText(label);
    // The object name carries the state, so it changes with the flag and can't serve as a fixed
    // name for this label.
    m_label->setObjectName(QStringLiteral("channel_muted_") + (muted ? QStringLiteral("true") : QStringLiteral("false")));
    m_mute->setAccessibleName(muted ? l10n::tr(QStringLiteral("Включить уведомления канала"))
                                    : l10n::tr(QStringLiteral("Выключить уведомления канала")));
    m_icon->setPixmap(VelminaIcons::pixmap(muted ? chat_header_glyphs::bell() : chat_header_glyphs::bellOff(), 21,
                                           VelminaColors::of(this).textMain, devicePixelRatioF()));
    m_icon->setVisible(!busy);
    m_spinner->setVisible(busy);
    // Taps rest while a change is under way, so the callback can't start a second one.
    m_mute->setTapEnabled(!busy);
}

ChatJoinBar::ChatJoinBar(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("chat-join-bar"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Gives the bar its label and enabled state before the owner's first call.
    setState(false, false, false);
}

void ChatJoinBar::setState(bool busy, bool pending, bool closedHistory)
{
    m_busy = busy;
    m_pending = pending;
    // A request already sent outranks the closed history: with both flags set the bar reads
    // "Заявка отправлена", not "Подать заявку".
    const QString label = pending         ? l10n::tr(QStringLiteral("Заявка отправлена"))
                          : closedHistory ? l10n::tr(QStringLiteral("Подать заявку"))
                                          : l10n::tr(QStringLiteral("Вступить"));
    setText(label);
    setAccessibleName(label);
    // A request under way or waiting for approval takes no second click.
    setEnabled(!busy && !pending);
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // m_busy and m_pending alter the painting without changing a property of the button, so the
    // repaint is asked for here.
    update();
}

void ChatJoinBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? colors.accent.darker(110) : colors.accent);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor on = colors.onPrimary();
    // While busy, the ring stands in for both icon and label; the text itself stays set for
    // accessibility.
    if (m_busy) {
        painter.setPen(QPen(on, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: this one
        // starts at the top and runs 270 degrees, leaving the upper right quarter open. It is a
        // still picture, as nothing here turns it.
        painter.drawArc(ring, 90 * 16, 270 * 16);
        return;
    }
    QFont f = font();
    f.setPixelSize(15);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    painter.setFont(f);
    const QFontMetrics metrics(f);
    const int textWidth = metrics.horizontalAdvance(text());
    // Icon, gap and text are centred as one group. In a bar 300 wide with a text of 72 the total
    // is 100, so the icon starts at 100 and the text at 128.
    const double total = 20 + 8 + textWidth;
    const double left = (width() - total) / 2;
    const VelminaIcon icon = m_pending ? chat_header_glyphs::scheduled() : chat_header_glyphs::join();
    VelminaIcons::paint(painter, QRectF(left, height() / 2.0 - 10, 20, 20), icon, on);
    painter.setPen(on);
    // The 2 px of extra width keep the last letter from being cut when the measured width was
    // rounded.
    painter.drawText(QRectF(left + 28, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace velmina
