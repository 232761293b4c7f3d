/*
 * Builds a column of avatar, title and description on a rounded surface and centres it in the
 * page. The constructor cleans the caller's values once through nameOf(), textOf() and avatarOf(),
 * and nothing changes them later. After that only the width moves: each resize sets the surface's
 * width again from the page's. The shown getters read back what the child widgets or the stored
 * address hold.
 */
#include "ui/chat/bot_capabilities_card.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr int kSurfaceMaxWidth = 360;
constexpr int kSideSpace = 20;
constexpr int kEdgeSpace = 18;

// The theme's surface, nearly opaque, with its round corners.
class CapabilitiesSurface : public QWidget {
public:
    CapabilitiesSurface() { setObjectName(QStringLiteral("bot_capabilities_surface")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is looked up on each paint, so a repaint after a theme change picks up the
        // new surface.
        QColor fill = VelminaColors::of(this).surface;
        fill.setAlphaF(0.96);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 28, 28);
    }
};

} // namespace

// Blank means empty after trimming: "  " gives the fallback, " Anna " gives "Anna".
QString BotCapabilitiesCard::nameOf(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? l10n::tr(QStringLiteral("Бот")) : trimmed;
}

QString BotCapabilitiesCard::textOf(const QString &description)
{
    const QString trimmed = description.trimmed();
    return trimmed.isEmpty() ? l10n::tr(QStringLiteral("Описание пока не добавлено.")) : trimmed;
}

// A missing address and a blank one both become nullopt, so later code has one case to handle for
// "no picture".
std::optional<QString> BotCapabilitiesCard::avatarOf(const std::optional<QString> &url)
{
    const QString trimmed = url.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

BotCapabilitiesCard::BotCapabilitiesCard(const BotCapabilities &bot, PictureSource *pictures, QWidget *parent)
    : QWidget(parent)
    , m_avatarUrl(avatarOf(bot.avatarUrl))
{
    setObjectName(QStringLiteral("bot-capabilities"));
    auto *outer = new QVBoxLayout(this);
    // A negative inset counts as 0 and a fractional one is rounded: 10.6 gives a top margin of 18
    // + 11 = 29. The inset is read only here, so a changed header height needs a new card.
    outer->setContentsMargins(kSideSpace, kEdgeSpace + static_cast<int>(std::lround(std::max(0.0, bot.topInset))),
                              kSideSpace, kEdgeSpace);
    outer->setSpacing(0);
    // Made without a parent; adding it to the outer layout below hands it to this card, which then
    // owns and deletes it.
    m_surface = new CapabilitiesSurface;
    auto *column = new QVBoxLayout(m_surface);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);

    const QString name = nameOf(bot.name);
    m_avatar = new InitialsAvatar(name, 20);
    m_avatar->setObjectName(QStringLiteral("bot-capabilities-avatar"));
    m_avatar->setPictureSource(pictures);
    m_avatar->setImageUrl(m_avatarUrl);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    QLabel *title = centredLabel(l10n::tr(QStringLiteral("Что умеет этот бот?")), [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.titleMedium.withSize(18).withWeight(800);
        style.lineHeight = 1.18;
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    title->setObjectName(QStringLiteral("bot-capabilities-title"));
    column->addWidget(title);
    column->addSpacing(10);
    m_text = centredLabel(textOf(bot.description), [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(13.5).withWeight(400);
        style.lineHeight = 1.38;
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    m_text->setObjectName(QStringLiteral("bot-capabilities-text"));
    column->addWidget(m_text);

    // With an alignment set, the layout gives the surface its own size instead of stretching it
    // over the page, which is why resizeEvent() has to set the width.
    outer->addWidget(m_surface, 0, Qt::AlignHCenter | Qt::AlignVCenter);
}

// The card has no label for the name, so the avatar is the one place that keeps it.
QString BotCapabilitiesCard::shownName() const
{
    return m_avatar->name();
}

QString BotCapabilitiesCard::shownText() const
{
    return m_text->text();
}

std::optional<QString> BotCapabilitiesCard::shownAvatarUrl() const
{
    return m_avatarUrl;
}

// A page 500 wide leaves 460, cut to 360; a page 300 wide gives 260. Below 40 the difference is
// negative and the lower bound of 0 keeps an invalid width from setFixedWidth().
void BotCapabilitiesCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // As wide as the page allows, up to the card's own limit.
    m_surface->setFixedWidth(std::clamp(width() - 2 * kSideSpace, 0, kSurfaceMaxWidth));
}

} // namespace velmina
