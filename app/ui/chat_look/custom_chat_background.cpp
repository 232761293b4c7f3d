/*
 * Draws what lies behind a chat's messages, chosen by a wallpaper id. The rebuild step turns the
 * id into a kind and creates, updates or removes the child layers for patterns and the ambient
 * look; plain colours and pictures are painted by the widget itself. Pictures are read on a worker
 * and accepted only if no rebuild has happened since. A winter layer is stacked above the rest,
 * except where the default look already contains the winter artwork. A new id or fallback colour,
 * a winter change or, for the default look, a palette change runs the rebuild again.
 */
#include "ui/chat_look/custom_chat_background.h"

#include "ui/winter/art/winter_art.h"
#include "ui/winter/winter_theme_scope.h"
#include "theme/chat_wallpaper_catalog.h"
#include "theme/theme_scope.h"
#include "ui/chat_look/pattern_wallpaper.h"
#include "ui/glass/ambient_background.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

namespace velmina {

namespace {

// The winter pattern the default look draws as its own artwork; the others
// lie over it as a painted layer.
std::optional<QString> winterArtworkKind(const QWidget *widget)
{
    const WinterThemePreferences *winter = WinterThemeScope::of(widget);
    if (!winter || !winter->active() || !winter->option(WinterSwitch::wallpaper))
        return std::nullopt;
    const WinterWallpaper kind = winter->wallpaperStyle();
    if (kind != WinterWallpaper::snowflakes && kind != WinterWallpaper::pine)
        return std::nullopt;
    return winterName(kind);
}

} // namespace


// No pattern, or a name not listed here, gives the ordinary "messenger" artwork; "pine", for
// example, gives "winter_pine".
QString defaultChatArtwork(const std::optional<QString> &winterWallpaper)
{
    if (winterWallpaper) {
        if (*winterWallpaper == u"snowflakes")
            return QStringLiteral("winter_snow");
        if (*winterWallpaper == u"pine")
            return QStringLiteral("winter_pine");
        if (*winterWallpaper == u"night")
            return QStringLiteral("winter_night");
        if (*winterWallpaper == u"village")
            return QStringLiteral("winter_village");
    }
    return QStringLiteral("messenger");
}

CustomChatBackground::CustomChatBackground(std::optional<QString> wallpaperId, QColor fallbackColor, QWidget *parent)
    : QWidget(parent)
    , m_id(std::move(wallpaperId))
    , m_fallback(std::move(fallbackColor))
{
    setObjectName(QStringLiteral("CustomChatBackground"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    rebuild();
}

void CustomChatBackground::setWallpaper(std::optional<QString> wallpaperId, QColor fallbackColor)
{
    // Without this check, setting the same values again would drop a loaded picture and read it
    // from disk once more.
    if (wallpaperId == m_id && fallbackColor == m_fallback)
        return;
    m_id = std::move(wallpaperId);
    m_fallback = std::move(fallbackColor);
    rebuild();
}

QColor CustomChatBackground::plainColor() const
{
    // Read from the theme at each paint, so this kind needs no rebuild when the theme changes.
    if (m_kind == Kind::themeBackground)
        return themeOf(this).colors.bgBody;
    if (m_kind == Kind::picture) {
        QColor base = m_fallback;
        // A translucent fallback would let what is behind the chat show through while the picture
        // loads or when it cannot be read.
        base.setAlphaF(1.0f);
        return base;
    }
    return m_plain;
}

void CustomChatBackground::rebuild()
{
    const QString id = m_id.value_or(QString());
    m_patternId.clear();
    m_picturePath.clear();
    m_picture = {};
    m_pictureDone = false;
    // Makes a picture read still under way outdated, even if the new id is no picture at all.
    ++m_pictureGeneration;
    Kind kind = Kind::defaultLook;
    // The order matters: fixed ids and picture ids are tested before the pattern catalogue, and
    // whatever remains becomes a plain colour. An empty or absent id counts as the default look.
    if (id == u"chat_app_default") {
        kind = Kind::defaultLook;
    } else if (const std::optional<QString> path = ChatWallpaper::customImagePath(id)) {
        kind = Kind::picture;
        m_picturePath = *path;
    } else if (id == u"custom_white") {
        kind = Kind::themeBackground;
    } else if (id == u"ambient_contacts") {
        kind = Kind::ambient;
    } else if (id == u"matrix" || id == u"space") {
        kind = Kind::pattern;
        // These two ids are stored without the prefix used in the pattern catalogue: "matrix" is
        // looked up as "loc_matrix".
        m_patternId = QStringLiteral("loc_") + id;
    } else if (id == u"pets_default" || id == u"pets_light" || id == u"pets_dark" || id.isEmpty() || id == u"default") {
        kind = Kind::defaultLook;
    } else if (ChatPatternWallpapers::isPattern(id)) {
        kind = Kind::pattern;
        m_patternId = id;
    } else {
        kind = Kind::plain;
        m_plain = ChatWallpaper::decorationFor(id, m_fallback);
    }
    m_kind = kind;

    const bool patterned = kind == Kind::pattern || kind == Kind::defaultLook;
    if (patterned) {
        ChatWallpaperSpec spec;
        if (kind == Kind::pattern) {
            // Dereferenced directly, so the id must be in the catalogue; a new special case above
            // needs an entry there.
            spec = *ChatPatternWallpapers::find(m_patternId);
        } else {
            // The theme's colours are copied into the spec, which is why a theme change has to
            // rebuild the default look.
            const VelminaColors &colors = themeOf(this).colors;
            spec = defaultWallpaperSpec(colors.bgBody, themeOf(this).dark, defaultChatArtwork(winterArtworkKind(this)),
                                        colors.accent);
        }
        if (!m_pattern) {
            m_pattern = new PatternWallpaper(spec, this);
            // A child added to a widget already on screen gets neither a size nor visibility by
            // itself, so both are set here.
            m_pattern->setGeometry(rect());
            m_pattern->show();
        } else {
            m_pattern->setSpec(spec);
        }
    } else if (m_pattern) {
        delete m_pattern;
    }
    if (kind == Kind::ambient) {
        if (!m_ambient) {
            m_ambient = new VelminaAmbientBackground(this);
            m_ambient->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_ambient->setGeometry(rect());
            m_ambient->show();
        }
    } else if (m_ambient) {
        delete m_ambient;
    }
    if (kind == Kind::picture)
        loadPicture();
    // The winter pattern lies over every look but a default one that draws
    // it as its own artwork.
    if (!m_winter) {
        // Created once, and the subscription sits in the same branch so that repeated rebuilds do
        // not register it again.
        m_winter = new WinterChatWallpaper(false, this);
        WinterThemeScope::follow(this, [this] { rebuild(); });
    }
    if (kind == Kind::defaultLook && winterArtworkKind(this))
        m_winter->hide();
    else
        m_winter->refresh();
    update();
}

// Winter can appear in two ways: drawn into the default artwork or as the layer on top. The
// layer's own flag is not enough, since rebuild() can hide the layer without changing it.
bool CustomChatBackground::winterPatternShown() const
{
    if (m_kind == Kind::defaultLook && winterArtworkKind(this))
        return true;
    return m_winter && m_winter->shown() && m_winter->isVisible();
}

void CustomChatBackground::loadPicture()
{
    // The path came from this device's own choice; a share or device path
    // is still never opened, and a missing file shows the base colour.
    if (!ChatWallpaper::isOpenablePicturePath(m_picturePath)) {
        // Counts as finished with no picture, so painting stays with the base colour.
        m_pictureDone = true;
        return;
    }
    const int generation = m_pictureGeneration;
    const QPointer<CustomChatBackground> self(this);
    // Everything is passed as a parameter, not captured: the closure is gone once this statement
    // ends, while parameters live on in the coroutine.
    spawnDetached([](QPointer<CustomChatBackground> self, QString path, int generation) -> QCoro::Task<> {
        auto work = [path]() -> QImage {
            // Runs on the worker, so it works on its own copy of the path and touches no widget. A
            // missing file or a folder gives a null image.
            if (!QFileInfo(path).isFile())
                return {};
            QImageReader reader(path);
            // Applies the orientation stored in the file, so photos taken sideways appear upright.
            reader.setAutoTransform(true);
            return reader.read();
        };
        QImage picture;
        try {
            auto reading = runOnWorker<QImage>(std::move(work));
            picture = co_await std::move(reading);
        } catch (...) {
        }
        // If picture A is requested and then B, A's read may finish last; its generation no longer
        // matches and it is dropped. A read that threw arrives here as a null image and still
        // counts as done.
        if (!self || self->m_pictureGeneration != generation)
            co_return;
        self->m_picture = picture;
        self->m_pictureDone = true;
        self->update();
    }(self, m_picturePath, generation));
}

void CustomChatBackground::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The winter layer is absent here because it follows its parent's size through its own event
    // filter.
    if (m_pattern)
        m_pattern->setGeometry(rect());
    if (m_ambient)
        m_ambient->setGeometry(rect());
}

bool CustomChatBackground::event(QEvent *event)
{
    // The default look follows the theme in force.
    if (event->type() == QEvent::PaletteChange && m_kind == Kind::defaultLook)
        rebuild();
    return QWidget::event(event);
}

void CustomChatBackground::paintEvent(QPaintEvent *)
{
    // Child layers cover these kinds completely, so there is nothing to paint underneath.
    if (m_kind == Kind::pattern || m_kind == Kind::defaultLook || m_kind == Kind::ambient)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), plainColor());
    if (m_kind == Kind::picture && !m_picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Covers the whole area, centred both ways.
        QRectF source = patternPictureSource(QSizeF(size()), QSizeF(m_picture.size()));
        // Only the vertical position is changed: a crop 500 high from a picture 1000 high gets its
        // top at 250.
        source.moveTop((m_picture.height() - source.height()) / 2);
        painter.drawImage(QRectF(rect()), m_picture, source);
    }
}

WinterChatWallpaper::WinterChatWallpaper(bool force, QWidget *parent)
    : QWidget(parent)
    , m_force(force)
{
    setObjectName(QStringLiteral("WinterChatWallpaper"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // Stays hidden until refresh() finds that winter is on.
    hide();
}

void WinterChatWallpaper::refresh()
{
    const WinterThemePreferences *winter = WinterThemeScope::of(this);
    // Forcing replaces only the check that winter is active; the wallpaper switch must be on
    // either way.
    m_shown = winter && (winter->active() || m_force) && winter->option(WinterSwitch::wallpaper);
    setVisible(m_shown);
    if (m_shown) {
        // Pattern and ambient layers may be created after this one and would otherwise cover it.
        raise();
        update();
    }
}

bool WinterChatWallpaper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The parent's events are only observed, so they go on to the parent.
    return false;
}

void WinterChatWallpaper::paintEvent(QPaintEvent *)
{
    if (!m_shown)
        return;
    QPainter painter(this);
    paintWinterWallpaperStill(painter, this, QSizeF(size()));
}

} // namespace velmina
