#include "ui/widgets/initials_avatar.h"

#include "theme/attached.h"
#include "theme/color_utils.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/picture_source.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <array>
#include <cmath>

namespace velmina {

namespace {

// The first `count` code points of the text, never half a surrogate pair.
QString leadingCodePoints(const QString &text, int count)
{
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(end);
}

constexpr std::array<double, 7> kLightnessShift{0.0, -0.07, 0.05, -0.13, 0.08, -0.035, 0.025};

} // namespace

QString avatarInitials(const QString &name)
{
    const QStringList pieces = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return QStringLiteral("?");
    if (pieces.size() == 1)
        return leadingCodePoints(pieces.front(), 2).toUpper();
    return (leadingCodePoints(pieces.front(), 1) + leadingCodePoints(pieces.back(), 1)).toUpper();
}

quint32 avatarNameHash(const QString &name)
{
    quint32 h = 0;
    for (const QChar c : name.trimmed().toLower())
        h = (31u * h + c.unicode()) & 0x7FFFFFFFu;
    return h;
}

int avatarColorIndex(const QString &name)
{
    return static_cast<int>(avatarNameHash(name) % kLightnessShift.size());
}

QColor avatarBaseColor(bool classicPalette, const QColor &accent)
{
    return classicPalette ? QColor(0x48, 0x69, 0x86) : accent;
}

QColor avatarDiscColor(const QColor &base, int colorIndex)
{
    const QColor hsl = base.toHsl();
    const double shift = kLightnessShift[static_cast<std::size_t>(std::clamp(colorIndex, 0, 6))];
    const double lightness = std::clamp(hsl.lightnessF() + shift, 0.12, 0.88);
    return QColor::fromHslF(std::max(0.0f, hsl.hslHueF()), hsl.hslSaturationF(), static_cast<float>(lightness),
                            hsl.alphaF());
}

QColor avatarBaseColorFor(const QWidget *widget)
{
    const auto *controller = nearestAttached<ThemeController>(widget);
    const bool classic = !controller || controller->appPalette() == AppColorPalette::classic();
    return avatarBaseColor(classic, VelminaColors::of(widget).accent);
}

bool isIgnoredAvatarUrl(const QString &url, const QString &host)
{
    const QString own = QUrl(url.trimmed()).host().toLower();
    const QString ignored = host.toLower();
    return !own.isEmpty() && !ignored.isEmpty() && (own == ignored || own.endsWith(QLatin1Char('.') + ignored));
}

void paintInitialsAvatar(QPainter &painter, const QRectF &rect, const AvatarLook &look, PictureSource *pictures)
{
    const double radius = std::min(rect.width(), rect.height()) / 2;
    if (radius <= 0)
        return;
    const QRectF square(rect.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(square);
    painter.setClipPath(circle, Qt::IntersectClip);
    const QColor disc = avatarDiscColor(look.base, avatarColorIndex(look.name));

    QImage picture;
    if (pictures && look.imageUrl && !look.imageUrl->trimmed().isEmpty() && !isIgnoredAvatarUrl(*look.imageUrl)) {
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        picture = pictures->picture(*look.imageUrl, static_cast<int>(std::lround(2 * radius * ratio)));
    }
    painter.fillRect(square, disc);
    if (!picture.isNull()) {
        // Cover: the shorter side fills the circle.
        const QSizeF size = QSizeF(picture.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(square.center() - QPointF(size.width() / 2, size.height() / 2), size), picture);
        painter.restore();
        return;
    }

    // The initials' colour follows the base, so one palette gives every
    // name the same text colour.
    const QColor ink = readableTextOn(look.base);
    if (look.icon) {
        const double side = radius;
        VelminaIcons::paint(painter, QRectF(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                            *look.icon, ink);
        painter.restore();
        return;
    }
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(0.72 * radius))));
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.015 * radius);
    const QString initials = avatarInitials(look.name);
    const QRectF inner = square.adjusted(0.2 * radius, 0.2 * radius, -0.2 * radius, -0.2 * radius);
    // Scaled down to fit, never up.
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(initials);
    const double height = metrics.height();
    const double scale = std::min({1.0, inner.width() / std::max(1.0, width), inner.height() / std::max(1.0, height)});
    if (scale < 1.0)
        font.setPixelSize(std::max(1, static_cast<int>(std::floor(font.pixelSize() * scale))));
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0, 0x26));
    painter.drawText(square.translated(0, 1), Qt::AlignCenter, initials);
    painter.setPen(ink);
    painter.drawText(square, Qt::AlignCenter, initials);
    painter.restore();
}

InitialsAvatar::InitialsAvatar(const QString &name, double radius, QWidget *parent) : QWidget(parent)
{
    m_look.name = name;
    const int side = static_cast<int>(std::ceil(2 * radius));
    setFixedSize(side, side);
    setAccessibleName(name);
}

void InitialsAvatar::setName(const QString &name)
{
    m_look.name = name;
    setAccessibleName(name);
    update();
}

void InitialsAvatar::setImageUrl(const std::optional<QString> &url)
{
    m_look.imageUrl = url;
    update();
}

void InitialsAvatar::setIcon(const std::optional<VelminaIcon> &icon)
{
    m_look.icon = icon;
    update();
}

void InitialsAvatar::setPictureSource(PictureSource *pictures)
{
    if (m_pictures)
        disconnect(m_pictures.data(), nullptr, this, nullptr);
    m_pictures = pictures;
    if (pictures)
        connect(pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    update();
}

void InitialsAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    AvatarLook look = m_look;
    look.base = avatarBaseColorFor(this);
    paintInitialsAvatar(painter, QRectF(rect()), look, m_pictures.data());
}

} // namespace velmina
