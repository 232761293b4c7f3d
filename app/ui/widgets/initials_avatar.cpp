#include "ui/widgets/initials_avatar.h"

#include "theme/attached.h"
#include "theme/color_utils.h"
#include "theme/text_style.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/initials_avatar_cache.h"
#include "ui/widgets/picture_source.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtCore/QUrl>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velmina {

namespace {

// The first `count` code points of the text, never half a surrogate pair.
QStringView leadingCodePoints(QStringView text, int count)
{
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(end);
}

// What splits a name into words: the ASCII blanks only, so a no-break or
// an em space stays inside its word.
bool splitsWords(QChar c)
{
    return c == u' ' || (c.unicode() >= 0x09 && c.unicode() <= 0x0D);
}

constexpr std::array<double, 7> kLightnessShift{0.0, -0.07, 0.05, -0.13, 0.08, -0.035, 0.025};

} // namespace

QString avatarInitials(const QString &name)
{
    // Read in place: every row of a list asks for its avatar's letters on
    // every paint, and splitting the name into a list took most of it.
    const QStringView trimmed = QStringView(name).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // Trimmed, the name starts and ends inside a word.
    const auto firstBlank = std::find_if(trimmed.begin(), trimmed.end(), splitsWords);
    if (firstBlank == trimmed.end())
        return leadingCodePoints(trimmed, 2).toString().toUpper();
    const auto lastWord = std::find_if(trimmed.rbegin(), trimmed.rend(), splitsWords).base();
    const QStringView last = trimmed.sliced(lastWord - trimmed.begin());
    return (leadingCodePoints(trimmed, 1).toString() + leadingCodePoints(last, 1).toString()).toUpper();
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

namespace {

// The disc with its initials, filling the square.
void paintInitialsDisc(QPainter &painter, const QRectF &square, const InitialsAvatarFace &face)
{
    const double radius = square.width() / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(square);
    painter.setClipPath(circle, Qt::IntersectClip);
    painter.fillRect(square, face.disc);
    QFont font = face.font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(0.72 * radius))));
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.015 * radius);
    // Emoji get the colour emoji fonts, letters the body font: each code
    // point is drawn in its own font, the whole centred.
    const QString &initials = face.initials;
    std::vector<std::pair<QString, bool>> pieces;
    for (qsizetype i = 0; i < initials.size();) {
        const char32_t code = initials.at(i).isHighSurrogate() && i + 1 < initials.size()
                                  ? QChar::surrogateToUcs4(initials.at(i), initials.at(i + 1))
                                  : initials.at(i).unicode();
        const qsizetype length = code > 0xFFFF ? 2 : 1;
        pieces.emplace_back(initials.mid(i, length), code > 0xFFFF || QChar::category(code) == QChar::Symbol_Other);
        i += length;
    }
    const auto fontFor = [&](bool emoji, int pixels) {
        QFont f = font;
        f.setPixelSize(std::max(1, pixels));
        if (emoji)
            f.setFamilies(emojiFallbackFamilies());
        return f;
    };
    const auto measure = [&](int pixels) {
        QSizeF size;
        for (const auto &[piece, emoji] : pieces) {
            const QFontMetricsF metrics(fontFor(emoji, pixels));
            size.rwidth() += metrics.horizontalAdvance(piece);
            size.rheight() = std::max(size.height(), metrics.height());
        }
        return size;
    };
    // Scaled down to fit inside a padding of 0.2 × radius, never up.
    const QRectF inner = square.adjusted(0.2 * radius, 0.2 * radius, -0.2 * radius, -0.2 * radius);
    int pixels = font.pixelSize();
    QSizeF size = measure(pixels);
    const double scale = std::min({1.0, inner.width() / std::max(1.0, size.width()), inner.height() / std::max(1.0, size.height())});
    if (scale < 1.0) {
        pixels = std::max(1, static_cast<int>(std::floor(pixels * scale)));
        size = measure(pixels);
    }
    double x = square.center().x() - size.width() / 2;
    for (const auto &[piece, emoji] : pieces) {
        const QFont f = fontFor(emoji, pixels);
        const QFontMetricsF metrics(f);
        const double width = metrics.horizontalAdvance(piece);
        const QRectF box(x, square.top(), width, square.height());
        painter.setFont(f);
        painter.setPen(QColor(0, 0, 0, 0x26));
        painter.drawText(box.translated(0, 1), Qt::AlignCenter, piece);
        painter.setPen(face.ink);
        painter.drawText(box, Qt::AlignCenter, piece);
        x += width;
    }
    painter.restore();
}

void paintAvatarDisc(QPainter &painter, const QRectF &rect, const AvatarLook &look, PictureSource *pictures,
                     InitialsAvatarCache *cache)
{
    const double radius = std::min(rect.width(), rect.height()) / 2;
    if (radius <= 0)
        return;
    const QRectF square(rect.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    const QColor disc = avatarDiscColor(look.base, avatarColorIndex(look.name));
    // The initials' colour follows the base, so one palette gives every
    // name the same text colour.
    const QColor ink = readableTextOn(look.base);
    QImage picture;
    if (pictures && look.imageUrl && !look.imageUrl->trimmed().isEmpty() && !isIgnoredAvatarUrl(*look.imageUrl)) {
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        picture = pictures->picture(*look.imageUrl, static_cast<int>(std::lround(2 * radius * ratio)));
    }
    if (picture.isNull() && !look.icon) {
        // The initials as they were drawn before: the same letters, disc, ink
        // and font (the size and the ratio the cache adds) draw the same picture.
        const InitialsAvatarFace face{avatarInitials(look.name), disc, ink, QApplication::font()};
        if (!cache || !cache->paint(painter, square, face, [&](QPainter &into, const QRectF &at) {
                paintInitialsDisc(into, at, face);
            }))
            paintInitialsDisc(painter, square, face);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(square);
    painter.setClipPath(circle, Qt::IntersectClip);
    painter.fillRect(square, disc);
    if (!picture.isNull()) {
        // Cover: the shorter side fills the circle.
        const QSizeF size = QSizeF(picture.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(square.center() - QPointF(size.width() / 2, size.height() / 2), size), picture);
    } else {
        const double side = radius;
        VelminaIcons::paint(painter, QRectF(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                            *look.icon, ink);
    }
    painter.restore();
}

} // namespace

void paintInitialsAvatar(QPainter &painter, const QRectF &rect, const AvatarLook &look, PictureSource *pictures,
                         InitialsAvatarCache *cache)
{
    paintAvatarDisc(painter, rect, look, pictures, cache);
    if (look.garland) {
        const double side = std::min(rect.width(), rect.height());
        look.garland->paint(painter, QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
    }
}

InitialsAvatar::InitialsAvatar(const QString &name, double radius, QWidget *parent) : QWidget(parent)
{
    m_look.name = name;
    const int side = static_cast<int>(std::ceil(2 * radius));
    setFixedSize(side, side);
    setAccessibleName(name);
    WinterThemeScope::follow(this, [this] { update(); });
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

void watchPictureSource(QWidget &widget, QPointer<PictureSource> &slot, PictureSource *pictures)
{
    if (slot)
        QObject::disconnect(slot.data(), nullptr, &widget, nullptr);
    slot = pictures;
    if (pictures)
        QObject::connect(pictures, &PictureSource::changed, &widget, qOverload<>(&QWidget::update));
    widget.update();
}

void InitialsAvatar::setPictureSource(PictureSource *pictures)
{
    watchPictureSource(*this, m_pictures, pictures);
}

void InitialsAvatar::setGarlandPreview(bool preview)
{
    m_garlandPreview = preview;
    update();
}

void InitialsAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    AvatarLook look = m_look;
    look.base = avatarBaseColorFor(this);
    look.garland = WinterAvatarGarland::of(this, m_garlandPreview);
    paintInitialsAvatar(painter, QRectF(rect()), look, m_pictures.data());
}

} // namespace velmina
