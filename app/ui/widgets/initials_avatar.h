#pragma once

// The round avatar of a person or a chat, the one the whole app draws: the
// picture when it has arrived, else the initials of the name on a colour
// derived from the name. Bubbles, list rows and small widgets all paint it
// through `paintInitialsAvatar`.

#include "theme/velmina_icons.h"
#include "ui/winter/winter_avatar_garland.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <optional>

class QPainter;

namespace velmina {

class InitialsAvatarCache;
class PictureSource;

// The host of the public initials-picture service: its pictures only
// repeat what the avatar draws itself, so they are never fetched.
inline constexpr const char *kInitialsPictureHost = "ui-avatars.com";

// Up to two upper-case initials: the first two code points of a one-word
// name, else the first of the first and last words; "?" for a blank name.
QString avatarInitials(const QString &name);
// A 31-bit hash of the whole trimmed, lower-cased name (UTF-16 units,
// inner blanks included), stable across runs.
quint32 avatarNameHash(const QString &name);
// 0..6: the hash modulo 7.
int avatarColorIndex(const QString &name);
// The colour names are derived from: a fixed blue-grey with the classic
// palette, the accent with any other.
QColor avatarBaseColor(bool classicPalette, const QColor &accent);
// The base with its lightness shifted by the name's index, kept in 0.12..0.88.
QColor avatarDiscColor(const QColor &base, int colorIndex);
// The base colour of the palette the widget's theme is built from.
QColor avatarBaseColorFor(const QWidget *widget);
// A picture on the initials-picture host (or a subdomain of it).
bool isIgnoredAvatarUrl(const QString &url, const QString &host = QString::fromLatin1(kInitialsPictureHost));

struct AvatarLook {
    QString name;
    QColor base;                     // avatarBaseColor(...)
    std::optional<QString> imageUrl{}; // absent or empty: the initials
    std::optional<VelminaIcon> icon{}; // drawn on the disc instead of the initials
    // The winter garland in front of it, from 30 px (WinterAvatarGarland::of).
    std::optional<WinterAvatarGarland> garland{};

    friend bool operator==(const AvatarLook &, const AvatarLook &) = default;
};

// Paints the avatar into the square `rect`, clipped to its circle. The
// picture comes from `pictures` when one is given and has arrived; the
// initials from `cache`, when one is given, as it drew them before.
void paintInitialsAvatar(QPainter &painter, const QRectF &rect, const AvatarLook &look,
                         PictureSource *pictures = nullptr, InitialsAvatarCache *cache = nullptr);

// Repaints the widget whenever the pictures it shows from change.
void watchPictureSource(QWidget &widget, QPointer<PictureSource> &slot, PictureSource *pictures);

// The avatar as a widget of diameter 2 × radius, labelled with the name.
class InitialsAvatar : public QWidget {
    Q_OBJECT
public:
    InitialsAvatar(const QString &name, double radius, QWidget *parent = nullptr);
    void setName(const QString &name);
    void setImageUrl(const std::optional<QString> &url);
    void setIcon(const std::optional<VelminaIcon> &icon);
    void setPictureSource(PictureSource *pictures);
    // Wears the winter garland by its options alone, whatever the season
    // (the winter settings' preview).
    void setGarlandPreview(bool preview);
    const QString &name() const { return m_look.name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AvatarLook m_look;
    QPointer<PictureSource> m_pictures;
    bool m_garlandPreview = false;
};

} // namespace velmina
