/*
 * Lays out a centred glass card for a message area with nothing in it, and supplies two ready
 * contents for it. The constructor builds the whole card once from the content it is given:
 * picture or icon, title, message and, when there is something to run, a button. After that a
 * resize changes the card's width and nothing else. A separate helper turns a chat into the handle
 * that an invitation names.
 */
#include "ui/chat/chat_empty_state.h"

#include "l10n/tr.h"
#include "models/chat.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <algorithm>
#include <cmath>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

constexpr int kCardMaxWidth = 324;
constexpr int kCardRadius = 24;

} // namespace

ChatEmptyState::ChatEmptyState(ChatEmptyStateContent content, double topOffset, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, static_cast<int>(std::lround(topOffset)), 16, 0);
    m_card = new VelminaGlassSurface(GlassSurfaceOptions{.borderRadius = CornerRadii::all(kCardRadius)});
    m_card->setObjectName(QStringLiteral("chat-empty-card"));
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(0);
    // The app's own picture, fitted into 112 × 112; its icon when it cannot
    // be read.
    QLabel *picture = nullptr;
    // Comes before the renderer is built, because the picture is named by a resource path.
    ensureAppResources();
    QSvgRenderer renderer(content.imageAsset);
    if (!content.imageAsset.isEmpty() && renderer.isValid()) {
        const qreal ratio = devicePixelRatioF();
        // Painted in device pixels and marked with the ratio after painting: at a ratio of 1.5 the
        // pixmap is 168 × 168 and shows as 112 × 112. Setting the ratio earlier would scale the
        // painter as well and draw the picture too large.
        QPixmap pixmap(QSize(112, 112) * ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fitted whole and centred: a 200 × 100 picture at ratio 1 becomes 112 × 56 and starts 28
        // below the top.
        QSizeF size = renderer.defaultSize();
        size.scale(QSizeF(112, 112) * ratio, Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF(QPointF((112 * ratio - size.width()) / 2, (112 * ratio - size.height()) / 2), size));
        painter.end();
        pixmap.setDevicePixelRatio(ratio);
        picture = new QLabel;
        picture->setPixmap(pixmap);
        m_showsImage = true;
    } else {
        picture = themedIconLabel(content.icon, 48, [](const QWidget *w) { return VelminaColors::of(w).accent; });
    }
    picture->setObjectName(QStringLiteral("chat-empty-picture"));
    // The 48 px icon gets the same box as the picture, so the title stands at the same height in
    // both cases.
    picture->setFixedSize(112, 112);
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto *title = centredLabel(content.title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.titleMedium.withSize(18).withWeight(800);
        style.lineHeight = 1.16;
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    title->setObjectName(QStringLiteral("chat-empty-title"));
    column->addWidget(title);
    column->addSpacing(5);
    auto *message = centredLabel(content.message, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(13).withWeight(500);
        style.lineHeight = 1.32;
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    column->addWidget(message);
    // A label without an action, or an action without a label, gives no button, and actionButton()
    // stays null.
    if (!content.actionLabel.isEmpty() && content.action) {
        column->addSpacing(14);
        auto *button = new VelminaFilledButton(content.actionLabel, content.action, hugeIcon(0xF4FE));
        button->setMetrics({.minHeight = 46, .iconSize = 19, .horizontalPadding = 16});
        column->addWidget(button);
        m_button = button;
    }
    outer->addWidget(m_card, 0, Qt::AlignHCenter | Qt::AlignTop);
    outer->addStretch(1);
}

// A page 300 wide gives a card of 268; one of 400 would give 368 and is held at 324. Below 32 the
// width stops at 0 instead of going negative.
void ChatEmptyState::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // As wide as the page allows, up to the card's own limit.
    m_card->setFixedWidth(std::clamp(width() - 32, 0, kCardMaxWidth));
}

ChatEmptyStateContent emptyChannelContent()
{
    return {.imageAsset = QStringLiteral(":/velmina/images/empty_channel.svg"),
            .icon = hugeIcon(0xF24C),
            .title = l10n::tr(QStringLiteral("Постов пока нет")),
            .message = l10n::tr(QStringLiteral("Опубликуйте свой первый пост!"))};
}

ChatEmptyStateContent lonelyGroupContent(std::function<void()> invite)
{
    return {.imageAsset = QStringLiteral(":/velmina/images/invite_friends.svg"),
            .icon = hugeIcon(0xF24C),
            .title = l10n::tr(QStringLiteral("Пригласить друзей!")),
            .message = l10n::tr(QStringLiteral("Вы можете пригласить друзей в группу")),
            .actionLabel = l10n::tr(QStringLiteral("Пригласить")),
            .action = std::move(invite)};
}

QString chatInviteHandle(const Chat &chat)
{
    // A missing handle and an empty one count the same. Both "news" and "@news" come out as
    // "@news".
    const QString handle = chat.handle.value_or(QString());
    if (!handle.isEmpty())
        return handle.startsWith(QLatin1Char('@')) ? handle : QLatin1Char('@') + handle;
    if (chat.numericId)
        return QLatin1Char('@') + QString::number(*chat.numericId);
    return QLatin1Char('@') + chat.id;
}

} // namespace velmina
