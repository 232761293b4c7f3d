#pragma once

// The view behind a chat's messages and every preview of a chat look: a
// chat's wallpaper id made into a pattern, a plain colour, the user's own
// picture, or the app's default patterned background when the id asks for
// nothing of its own. The seasonal overlays belong here too.

#include "theme/chat_wallpaper_look.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <optional>

namespace velmina {

class PatternWallpaper;
class VelminaAmbientBackground;
class WinterChatWallpaper;

// The default background's pattern picture for a winter wallpaper kind
// ("snowflakes", "pine", "night", "village"); "messenger" otherwise.
QString defaultChatArtwork(const std::optional<QString> &winterWallpaper);

class CustomChatBackground : public QWidget {
    Q_OBJECT
public:
    enum class Kind { defaultLook, pattern, plain, themeBackground, ambient, picture };

    CustomChatBackground(std::optional<QString> wallpaperId, QColor fallbackColor, QWidget *parent = nullptr);

    void setWallpaper(std::optional<QString> wallpaperId, QColor fallbackColor);
    const std::optional<QString> &wallpaperId() const { return m_id; }
    Kind kind() const { return m_kind; }
    // The pattern shown (the default look's included), or none.
    PatternWallpaper *pattern() const { return m_pattern; }
    // The preset id a pattern comes from ("loc_matrix" for "matrix").
    const QString &patternId() const { return m_patternId; }
    // The plain colour shown, or the opaque base under a picture.
    QColor plainColor() const;
    // The own picture's path, and whether it was read (it never is for a
    // path that may not be opened).
    const QString &picturePath() const { return m_picturePath; }
    bool pictureLoaded() const { return !m_picture.isNull(); }
    bool pictureFinished() const { return m_pictureDone; }
    // Whether the winter pattern shows: as the default look's own artwork or
    // laid over the wallpaper.
    bool winterPatternShown() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void rebuild();
    void loadPicture();

    std::optional<QString> m_id;
    QColor m_fallback;
    Kind m_kind = Kind::defaultLook;
    QString m_patternId;
    QColor m_plain;
    QString m_picturePath;
    QImage m_picture;
    bool m_pictureDone = false;
    int m_pictureGeneration = 0;
    QPointer<PatternWallpaper> m_pattern;
    QPointer<VelminaAmbientBackground> m_ambient;
    WinterChatWallpaper *m_winter = nullptr;
};

// The winter pattern over a chat's wallpaper while the winter look and its
// pattern are on (or always with `force`, the previews'): it fills its
// parent, takes no input and draws the pattern once per size and look.
class WinterChatWallpaper : public QWidget {
    Q_OBJECT
public:
    explicit WinterChatWallpaper(bool force, QWidget *parent = nullptr);
    bool shown() const { return m_shown; }
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_force;
    bool m_shown = false;
};

} // namespace velmina
