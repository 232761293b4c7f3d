/*
 * Shows photos, a video or a file over the whole page before it is sent, and answers the opener
 * with the caption, paths, timers and quality chosen. The page holds the state; its child views
 * read it or are handed it, and report presses back. A change of state goes through rebuild(),
 * which refreshes the children and lays them out, so new state that is not followed by it stays
 * unseen. Slow work runs in detached coroutines that may outlast their widget, so they hold a weak
 * pointer to m_alive and test it after a wait, before touching a member. A page that leaves is
 * marked as closing first, which turns down further presses while it goes.
 */
#include "ui/composer/media_preview_screen.h"
#include "state/wait_guard.h"
#include "ui/composer/media_view_timer_sheet.h"

#include "l10n/tr.h"
#include "platform/video_player.h"
#include "state/media/video_trim.h"
#include "state/media/media_names.h"
#include "storage/local_chat_options.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/composer/media_preview_header.h"
#include "ui/composer/photo_editor_page.h"
#include "ui/composer/photo_privacy_sheet.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {

namespace {

// Counted as QString counts, in UTF-16 units, so an emoji outside the basic plane uses up two.
constexpr int kCaptionLimit = 2000;
// Logical pixels. Large text reaches this height before it reaches four lines, and the field
// scrolls from there on.
constexpr int kCaptionMaxHeight = 120;
// Pictures are shown, not sent, from this decode: a 12-megapixel photo is
// never held whole on the UI side.
constexpr int kShownSide = 2560;

// Runs on a worker thread, which is why it returns a QImage and not a QPixmap. A file that cannot
// be read gives a null image, and the photo view then paints nothing.
QImage decodeForShow(const QString &path)
{
    QImageReader reader(path);
    // The bytes decide the format, so a PNG saved under a .jpg name still opens.
    reader.setDecideFormatFromContent(true);
    // Applies the orientation stored in the photo. The reader reports the size before that turn,
    // which does no harm here because the limit is the same for both sides.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Shrinks and never enlarges: 4000 by 3000 is decoded at 2560 by 1920, while 800 by 600 stays
    // as it is. If the reader cannot tell the size in advance, no scaling is asked for.
    if (size.isValid() && std::max(size.width(), size.height()) > kShownSide)
        reader.setScaledSize(size.scaled(kShownSide, kShownSide, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

// The album counter comes before everything else, so an album shows "2 / 5" whatever its files are
// called. A plain file always keeps its name; only photos and videos can have theirs replaced by a
// general word.
QString mediaPreviewTitle(const QString &name, MediaPreviewType type, int pageCount, int pageIndex, bool album)
{
    if (album)
        return QString::number(pageIndex + 1) + QStringLiteral(" / ") + QString::number(pageCount);
    if (type == MediaPreviewType::file)
        return name;
    // A dot in first place does not count as the start of an extension, so ".jpg" is its own stem.
    // Only the last dot counts: "a.b.mp4" gives "a.b".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    // Names that tell the reader nothing: up to 12 digits, 24 or more hexadecimal digits and
    // dashes, or the listed prefixes. "1000012345.jpg" matches and becomes the general word,
    // "IMG_2024.jpg" does not and is shown as it stands.
    static const QRegularExpression madeUp(
        QStringLiteral("^(\\d{1,12}|[0-9a-fA-F-]{24,}|image_picker\\w*|scaled_\\w+|picked_\\d+_\\d+)$"));
    if (!madeUp.match(stem).hasMatch())
        return name;
    return type == MediaPreviewType::image ? l10n::tr(QStringLiteral("Фото")) : l10n::tr(QStringLiteral("Видео"));
}

// The answer is "off", "all" or a number of seconds; other text changes nothing. With timers
// {none, 30}, "all" given on the second file makes {30, 30}, and given on the first it makes {10,
// 10}, since a file without a timer lends the default of 10.
void applyViewTimerAnswer(std::vector<std::optional<qint64>> &durations, int index, const QString &answer)
{
    // Also covers an empty list, where no index is valid.
    if (index < 0 || index >= int(durations.size()))
        return;
    if (answer == u"off") {
        durations[size_t(index)].reset();
        return;
    }
    if (answer == u"all") {
        const qint64 seconds = durations[size_t(index)].value_or(10);
        for (auto &duration : durations)
            duration = seconds;
        return;
    }
    bool ok = false;
    const qint64 seconds = answer.toLongLong(&ok);
    if (ok)
        durations[size_t(index)] = seconds;
}

// Rounds down to whole seconds and shows hours only when there are some: 59999 gives "00:59" and
// 3723500 gives "1:02:03". Negative times count as zero.
QString videoClockText(qint64 ms)
{
    const qint64 total = std::max<qint64>(0, ms / 1000);
    const qint64 hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
    const QString tail = QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return hours ? QString::number(hours) + QLatin1Char(':') + tail : tail;
}

QString viewTimerLabel(qint64 seconds) { return l10n::trFormat(QStringLiteral("{0}с"), {seconds}); }

// ---- PreviewPhotoView

PreviewPhotoView::PreviewPhotoView(QString path, QWidget *parent) : QWidget(parent), m_path(std::move(path))
{
    setObjectName(QStringLiteral("media-preview-photo"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Decoding outlasts the constructor; until it ends the view has no image and paints nothing.
    spawnDetached(load());
}

PreviewPhotoView::~PreviewPhotoView() { *m_alive = false; }

// The page calls this for every photo at each rebuild, so the early return matters: without it a
// timer change or a page turn would decode the photos again and reset their zoom.
void PreviewPhotoView::setPath(QString path)
{
    if (path == m_path)
        return;
    m_path = std::move(path);
    m_image = QImage();
    m_zoom = 1.0;
    update();
    spawnDetached(load());
}

QCoro::Task<> PreviewPhotoView::load()
{
    const std::weak_ptr<bool> alive = m_alive;
    // A copy of the path this decode is for. setPath() may change m_path during the wait, and the
    // comparison below then drops the late picture instead of showing it in place of the newer
    // one.
    const QString path = m_path;
    auto work = [path] { return decodeForShow(path); };
    auto decoding = runOnWorker<QImage>(std::move(work));
    QImage image = co_await std::move(decoding);
    // The order counts: m_path belongs to the view and may be read only once the view is known to
    // exist.
    if (alive.expired() || path != m_path)
        co_return;
    m_image = std::move(image);
    update();
}

void PreviewPhotoView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Zoom multiplies the fitted size, so 1.0 shows the whole picture. A 2560 by 1920 image in a
    // 400 by 600 view is drawn at 400 by 300 with its top at 150; at zoom 2 it is 800 by 600 with
    // its left edge at -200, and the widget cuts off the sides.
    QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_zoom;
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, m_image);
}

void PreviewPhotoView::wheelEvent(QWheelEvent *event)
{
    // A step in and a step out undo each other, as 1.25 times 0.8 is 1, except where the clamp
    // cuts one short. The page's eventFilter() refuses to swipe away from a photo whose zoom is
    // above the lower bound.
    const double step = event->angleDelta().y() > 0 ? 1.25 : 0.8;
    m_zoom = std::clamp(m_zoom * step, 1.0, 4.0);
    update();
    event->accept();
}


// ---- PreviewVideoArea

namespace {

constexpr int kVideoTop = 54;
constexpr int kStripHeight = 46;

// A round button or a pill painted on dark glass over the video.
class OverlayButton : public QAbstractButton {
public:
    // The function runs at each repaint and reads the page's state at that moment, so a changed
    // state needs no new button, just an update().
    OverlayButton(std::function<void(QPainter &, QAbstractButton &)> paint, QWidget *parent)
        : QAbstractButton(parent), m_paint(std::move(paint))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, *this);
    }

private:
    std::function<void(QPainter &, QAbstractButton &)> m_paint;
};

// The range to send over the video's length: drag either end.
class TrimStrip : public QWidget {
public:
    // The range itself lives in the page. The strip remembers nothing but which end is being
    // dragged, so it has nothing to bring up to date when the range changes elsewhere.
    TrimStrip(MediaPreviewPage &page, QWidget *parent) : QWidget(parent), m_page(page)
    {
        setObjectName(QStringLiteral("media-preview-trim"));
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(frame, QColor(0, 0, 0, int(0.18 * 255)));
        const QList<QImage> &frames = m_page.stripFrames();
        if (!frames.isEmpty()) {
            painter.save();
            painter.setClipPath(frame);
            // Eight slots, the same count as kFrames in loadStripFrames(); change the two
            // together. Frames arrive one by one, and slots not yet filled show the bare
            // background.
            const double cell = double(width()) / 8;
            for (int i = 0; i < frames.size(); ++i) {
                const QImage &image = frames[i];
                // Fills the slot and lets the surplus be clipped. A 16:9 frame in a slot 40 wide
                // and 46 high is drawn about 82 wide, so some 21 pixels are hidden on either side.
                const QSizeF cover = QSizeF(image.size()).scaled(QSizeF(cell, height()), Qt::KeepAspectRatioByExpanding);
                const QRectF slot(cell * i, 0, cell, height());
                painter.save();
                // Intersecting keeps the strip's rounded outline in force; replacing the clip
                // would let the first and last frames paint over the corners. The restore after
                // drawing is needed too, since two neighbouring slots have no area in common and
                // the next frame would vanish.
                painter.setClipRect(slot, Qt::IntersectClip);
                painter.drawImage(QRectF(slot.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), image);
                painter.restore();
            }
            painter.restore();
        }
        const auto duration = m_page.videoDuration();
        // Without a length there is no scale to place the range on, so the strip stops at its
        // background and frames.
        if (!duration || *duration <= 0)
            return;
        const QRectF range(xOf(m_page.trimStartMs()), 2, xOf(m_page.trimEndMs()) - xOf(m_page.trimStartMs()),
                           height() - 4);
        // What is cut away is dimmed.
        painter.save();
        // The outline has to be set again because the restore after the frames dropped it, and
        // with no frames it was never set.
        painter.setClipPath(frame);
        painter.fillRect(QRectF(0, 0, range.left(), height()), QColor(0, 0, 0, 130));
        painter.fillRect(QRectF(range.right(), 0, width() - range.right(), height()), QColor(0, 0, 0, 130));
        painter.restore();
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(QColor(255, 255, 255, 40));
        painter.drawRoundedRect(range, 10, 10);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        // Each handle is 8 wide and centred on its end of the range. The 8-pixel margin in xOf()
        // keeps it inside the strip even at the very start or end of the video.
        for (const double x : {range.left(), range.right()})
            painter.drawRoundedRect(QRectF(x - 4, 8, 8, height() - 16), 3, 3);
        QFont font = this->font();
        font.setPixelSize(11);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The length of what will be sent, not a position: a range from 2000 to 5000 reads
        // "00:03".
        painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignRight | Qt::AlignVCenter,
                         videoClockText(qint64(m_page.trimEndMs() - m_page.trimStartMs())));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        const double x = event->position().x();
        // The press takes hold of the nearer end, and the choice stays for the whole drag even if
        // the pointer crosses over. At equal distance the right end is taken.
        m_dragStart = std::abs(x - xOf(m_page.trimStartMs())) < std::abs(x - xOf(m_page.trimEndMs()));
        // The end jumps to the pressed point at once, before the mouse moves.
        move(x);
    }
    // Mouse tracking is off by default in Qt, so moves arrive only while a button is held, and a
    // press has already chosen the end.
    void mouseMoveEvent(QMouseEvent *event) override { move(event->position().x()); }

private:
    // Milliseconds to pixels, the reverse of the sum in move(). In a strip 416 wide over a 10000
    // ms video, 2500 ms lies at 8 + 400 / 4 = 108.
    double xOf(double ms) const
    {
        const auto duration = m_page.videoDuration();
        return duration && *duration > 0 ? 8 + (width() - 16) * ms / double(*duration) : 8;
    }
    // Moves one end of the range, not the widget; within this class the name hides
    // QWidget::move().
    void move(double x)
    {
        const auto duration = m_page.videoDuration();
        // At a width of 16 the two margins use up the strip and the division below would be by
        // zero.
        if (!duration || *duration <= 0 || width() <= 16)
            return;
        const double ms = std::clamp((x - 8) / (width() - 16), 0.0, 1.0) * double(*duration);
        // Keeps the ends half a second apart: with a range of 2000 to 5000, dragging the start to
        // 4900 leaves it at 4500.
        if (m_dragStart)
            m_page.setTrimRange(std::min(ms, m_page.trimEndMs() - 500), m_page.trimEndMs());
        else
            m_page.setTrimRange(m_page.trimStartMs(), std::max(ms, m_page.trimStartMs() + 500));
    }
    MediaPreviewPage &m_page;
    bool m_dragStart = true;
};

} // namespace

PreviewVideoArea::PreviewVideoArea(MediaPreviewPage &page, QWidget *parent) : QWidget(parent), m_page(page)
{
    setObjectName(QStringLiteral("media-preview-video"));
    m_play = new OverlayButton(
        [this](QPainter &painter, QAbstractButton &button) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, int(0.38 * 255)));
            painter.drawEllipse(QRectF(button.rect()));
            painter.setBrush(Qt::white);
            const QRectF icon = QRectF(button.rect()).adjusted(14, 14, -14, -14);
            if (m_page.isPlaying()) {
                painter.drawRect(QRectF(icon.left() + 8, icon.top() + 6, 10, icon.height() - 12));
                painter.drawRect(QRectF(icon.right() - 18, icon.top() + 6, 10, icon.height() - 12));
            } else {
                QPolygonF triangle{QPointF(icon.left() + 14, icon.top() + 6), QPointF(icon.right() - 6, icon.center().y()),
                                   QPointF(icon.left() + 14, icon.bottom() - 6)};
                painter.drawPolygon(triangle);
            }
        },
        this);
    m_play->setObjectName(QStringLiteral("media-preview-play"));
    m_play->setFixedSize(82, 82);
    connect(m_play, &QAbstractButton::clicked, this, [this] { m_page.toggleVideoPlayback(); });
    m_quality = new OverlayButton(
        [this](QPainter &painter, QAbstractButton &button) {
            QPainterPath pill;
            pill.addRoundedRect(QRectF(button.rect()), button.height() / 2.0, button.height() / 2.0);
            painter.fillPath(pill, QColor(0, 0, 0, int(0.55 * 255)));
            QFont font = button.font();
            font.setPixelSize(13);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(button.rect(), Qt::AlignCenter, button.text());
        },
        this);
    m_quality->setObjectName(QStringLiteral("media-preview-quality"));
    connect(m_quality, &QAbstractButton::clicked, this, [this] { m_page.toggleVideoQuality(); });
    m_strip = new TrimStrip(page, this);
    // Must come last, since refresh() and the resizeEvent() it calls use all three children. The
    // page is still being constructed at this point, so the area may read its state here but not
    // its header or caption.
    refresh();
}

// Empty until the file's size is known. A megabyte is 1048576 bytes here, so 15728640 bytes read
// as 15.0.
QString PreviewVideoArea::sizeLine() const
{
    if (!m_page.sourceSize())
        return {};
    return l10n::trFormat(QStringLiteral("Исходное видео · {0} МБ"),
                          {QString::number(double(*m_page.sourceSize()) / 1048576.0, 'f', 1)});
}

QString PreviewVideoArea::positionText() const
{
    return videoClockText(m_page.videoPosition()) + QStringLiteral(" / ") +
           videoClockText(m_page.videoDuration().value_or(0));
}

// The room the video is fitted into: 14 pixels below the header, or 36 once the size line needs
// its place, and ending 62 above the bottom for the strip and the gaps around it. An area 600 high
// with its top at 100 leaves 438. In a very low window the height stops at zero.
QRect PreviewVideoArea::surfaceRect() const
{
    const int top = MediaPreviewHeader::heightFor(this) + kVideoTop - 40 + (m_page.sourceSize() ? 22 : 0);
    return QRect(0, top, width(), std::max(0, height() - top - kStripHeight - 16));
}

void PreviewVideoArea::refresh()
{
    // The controls need a known length, so they stay hidden while the video loads and after an
    // error.
    const bool loaded = m_page.isVideoLoaded() && !m_page.hasVideoError();
    m_play->setVisible(loaded);
    m_quality->setVisible(loaded);
    m_strip->setVisible(loaded);
    // With the overlay off, a press on the button falls through to mousePressEvent() below, which
    // brings the overlay back instead of pausing the video.
    m_play->setAttribute(Qt::WA_TransparentForMouseEvents, !m_page.isOverlayVisible());
    m_play->setAccessibleName(m_page.isPlaying() ? l10n::tr(QStringLiteral("Пауза")) : l10n::tr(QStringLiteral("Воспроизвести")));
    const bool original = m_page.sendsOriginal();
    m_quality->setText(original ? l10n::tr(QStringLiteral("Исходное")) : QStringLiteral("720p"));
    m_quality->setAccessibleName(original ? l10n::tr(QStringLiteral("Качество: исходное. Нажмите, чтобы сжать до 720p"))
                                          : l10n::tr(QStringLiteral("Качество: 720p. Нажмите, чтобы отправить исходное")));
    // The quality pill's width follows its text, and the surface moves down when the size line
    // appears, so both changes need a new layout without a change of size. The handler must
    // therefore go on ignoring its event, which is null here.
    resizeEvent(nullptr);
    m_play->update();
    m_quality->update();
    m_strip->update();
    update();
}

void PreviewVideoArea::resizeEvent(QResizeEvent *)
{
    const QRect surface = surfaceRect();
    // Half of the button's fixed 82 pixels.
    m_play->move(surface.center() - QPoint(41, 41));
    const int chipWidth = QFontMetrics(m_quality->font()).horizontalAdvance(m_quality->text()) + 36;
    m_quality->setGeometry(surface.right() - chipWidth - 12, surface.top() + 12, chipWidth, 30);
    m_strip->setGeometry(16, surface.bottom() + 8, std::max(0, width() - 32), kStripHeight);
}

void PreviewVideoArea::mousePressEvent(QMouseEvent *event)
{
    if (surfaceRect().contains(event->position().toPoint()))
        m_page.showVideoOverlay();
    // The base handler leaves the press unaccepted, so it travels on to the content widget, where
    // the page's eventFilter() takes the keyboard away from the caption.
    QWidget::mousePressEvent(event);
}

void PreviewVideoArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    if (m_page.hasVideoError()) {
        QFont font = this->font();
        font.setPixelSize(15);
        painter.setFont(font);
        painter.setPen(colors.textMain);
        VelminaIcons::paint(painter, QRectF(width() / 2.0 - 20, height() / 2.0 - 48, 40, 40), composer_glyphs::video(),
                            colors.danger());
        painter.drawText(QRect(0, height() / 2, width(), 30), Qt::AlignCenter, l10n::tr(QStringLiteral("Ошибка видео")));
        return;
    }
    if (!m_page.isVideoLoaded())
        return; // the spinner child shows
    const QString line = sizeLine();
    // The same start as surfaceRect() without its 22 extra pixels, which are what keeps this
    // 20-pixel line clear of the picture.
    const int top = MediaPreviewHeader::heightFor(this) + kVideoTop - 40;
    if (!line.isEmpty()) {
        QFont font = this->font();
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(colors.mutedText());
        painter.drawText(QRect(0, top, width(), 20), Qt::AlignCenter, line);
    }
    const QRect surface = surfaceRect();
    const QImage &frame = m_page.videoFrame();
    // Until the first frame arrives a black upright 9:16 box holds the place, so the position
    // label has something to stand on.
    const QSizeF natural = frame.isNull() || frame.width() <= 0 || frame.height() <= 0 ? QSizeF(9, 16) : QSizeF(frame.size());
    const QSizeF fitted = natural.scaled(QSizeF(surface.size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF(surface.center()) - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    if (frame.isNull())
        painter.fillRect(target, Qt::black);
    else
        painter.drawImage(target, frame);
    // The position at the bottom left of the surface.
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const QString position = positionText();
    // Placed from the fitted picture and not from the whole surface, so on a narrow upright video
    // it stays on the image. Starting 34 up with a height of 24 leaves 10 below.
    const QRect label(int(target.left()) + 10, int(target.bottom()) - 34,
                      QFontMetrics(font).horizontalAdvance(position) + 16, 24);
    QPainterPath back;
    back.addRoundedRect(QRectF(label), 8, 8);
    painter.fillPath(back, QColor(0, 0, 0, int(0.55 * 255)));
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignCenter, position);
}

Navigator::PageTransition previewSlideTransition()
{
    using std::chrono::milliseconds;
    return {.forward = milliseconds(260), .reverse = milliseconds(220), .curve = QEasingCurve::OutQuint,
            .coveredDrift = 0.22};
}

// ---- MediaPreviewPage

MediaPreviewPage::MediaPreviewPage(MediaPreviewRequest request, MediaPreviewDeps deps, QWidget *parent)
    : NavigatorPage(parent), m_request(std::move(request)), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("MediaPreviewScreen"));
    // Lets the page itself take the keyboard once the caption gives it up; the arrow keys depend
    // on that.
    setFocusPolicy(Qt::StrongFocus);
    Navigator::setTranslucentPage(this);
    Navigator::setPageTransition(this, previewSlideTransition());
    // A clock that is passed in is borrowed and must outlive the page; without one the page makes
    // and owns its own.
    if (!m_deps.clock)
        m_ownClock = std::make_unique<SystemClock>();
    m_clock = m_deps.clock ? m_deps.clock : m_ownClock.get();
    m_stripPhotoMetadata = m_request.stripPhotoMetadata;
    // A list of files makes an album, even a list of one, and the single path is then not used for
    // showing. From here on m_currentFilePath equals the entry of m_currentFilePaths at
    // m_pageIndex, and code that changes one has to change the other.
    if (!m_request.filePaths.isEmpty()) {
        m_currentFilePaths = m_request.filePaths;
        m_currentFilePath = m_currentFilePaths.front();
    } else {
        m_currentFilePaths = {m_request.filePath};
        m_currentFilePath = m_request.filePath;
    }
    // One timer for each file in the same order, so the page index serves both lists.
    m_viewDurations.assign(size_t(m_currentFilePaths.size()), std::nullopt);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("media-preview-content"));
    m_content->installEventFilter(this);
    if (m_request.type == MediaPreviewType::image) {
        for (const QString &path : m_currentFilePaths) {
            auto *view = new PreviewPhotoView(path, m_content);
            view->installEventFilter(this);
            m_photos.append(view);
        }
    } else if (m_request.type == MediaPreviewType::video) {
        m_videoArea = new PreviewVideoArea(*this, m_content);
        auto *spinner = new VelminaSpinner(36, 3, m_videoArea);
        spinner->setObjectName(QStringLiteral("media-preview-video-spinner"));
    } else {
        m_fileCard = new MediaFilePreviewCard(m_request.fileName, m_content);
        // Presses pass through the card to the content widget, where the event filter listens.
        m_fileCard->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    m_header = new MediaPreviewHeader(this);

    m_captionBar = new QWidget(this);
    m_captionBar->setObjectName(QStringLiteral("media-preview-caption-bar"));
    auto *bar = new QHBoxLayout(m_captionBar);
    bar->setContentsMargins(16, 6, 6, 6);
    bar->setSpacing(6);
    m_caption = new QPlainTextEdit(m_captionBar);
    m_caption->setObjectName(QStringLiteral("media-preview-caption"));
    m_caption->setPlaceholderText(l10n::tr(QStringLiteral("Добавьте подпись...")));
    // Filled in before textChanged is connected: the handler lays out the whole page, and the busy
    // layer does not exist yet.
    m_caption->setPlainText(m_request.initialCaption);
    m_caption->setFrameShape(QFrame::NoFrame);
    m_caption->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_caption->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_caption->viewport()->setAutoFillBackground(false);
    m_caption->setAutoFillBackground(false);
    whenThemed(m_caption, [](QWidget *w) {
        w->setFont(themeOf(w).textTheme.bodyLarge.font(textScaleOf(w)));
        QPalette palette = w->palette();
        palette.setColor(QPalette::Text, VelminaColors::of(w).textMain);
        palette.setColor(QPalette::PlaceholderText, VelminaColors::of(w).mutedText());
        // The pill behind the text is drawn by the page's own paintEvent(), so the field and its
        // viewport must not cover it with a background.
        palette.setColor(QPalette::Base, Qt::transparent);
        w->setPalette(palette);
    });
    connect(m_caption, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_caption->toPlainText();
        // Replacing the text emits textChanged again from inside this handler. The inner call
        // finds the text within the limit and only lays out, so it goes no deeper.
        if (text.size() > kCaptionLimit) {
            QTextCursor cursor = m_caption->textCursor();
            // setPlainText() sends the cursor back to the start, so its place is restored. If a
            // paste left it at 2200, it goes to 2000, the new end.
            const int at = std::min(cursor.position(), kCaptionLimit);
            m_caption->setPlainText(text.left(kCaptionLimit));
            cursor = m_caption->textCursor();
            cursor.setPosition(at);
            m_caption->setTextCursor(cursor);
        }
        // The bar grows and shrinks with the number of lines, so each edit may move it and
        // whatever stands above it.
        layoutChildren();
    });
    bar->addWidget(m_caption, 1);
    m_send = new PreviewIconButton(composer_glyphs::send(), l10n::tr(QStringLiteral("Отправить медиа")), m_captionBar);
    m_send->setObjectName(QStringLiteral("media-preview-send"));
    m_send->setAccent(true);
    connect(m_send, &QAbstractButton::clicked, this, [this] { spawnDetached(send()); });
    bar->addWidget(m_send, 0, Qt::AlignBottom);

    // Lies over the whole page while a cut is being saved, so the mouse cannot reach the buttons
    // or the caption beneath.
    m_busyLayer = new QWidget(this);
    m_busyLayer->setObjectName(QStringLiteral("media-preview-busy"));
    m_busyLayer->setAutoFillBackground(true);
    QPalette shade = m_busyLayer->palette();
    shade.setColor(QPalette::Window, QColor(0, 0, 0, int(0.54 * 255)));
    m_busyLayer->setPalette(shade);
    auto *centre = new QVBoxLayout(m_busyLayer);
    centre->addWidget(new VelminaSpinner(40, 3), 0, Qt::AlignCenter);
    m_busyLayer->hide();

    // The children have to be complete before the video starts loading, because the player's
    // signals lead straight back into rebuild().
    rebuild();
    if (m_videoArea)
        spawnDetached(loadVideo());
}

MediaPreviewPage::~MediaPreviewPage()
{
    *m_alive = false;
    // A borrowed clock lives on after the page, so a hide still waiting in it is called off.
    if (m_overlayTimer)
        m_overlayTimer->cancel();
}

// False as soon as the page is closing or another page lies over it. pop() removes whatever is on
// top, so cancel() and finish() ask this first, or they could close someone else's page.
bool MediaPreviewPage::isRouteCurrent() const
{
    if (isClosing())
        return false;
    Navigator *navigator = Navigator::of(this);
    return navigator && navigator->top() == this;
}

bool MediaPreviewPage::canSend() const { return isRouteCurrent() && !m_busy && !m_editing; }

QWidget *MediaPreviewPage::sendButton() const { return m_send; }

QString MediaPreviewPage::title() const
{
    return mediaPreviewTitle(m_request.fileName, m_request.type, pageCount(), m_pageIndex,
                             !m_request.filePaths.isEmpty());
}

// Collects what the opener receives. For an album the lists carry every file, while viewDuration
// repeats the timer of the file on show.
MediaPreviewResult MediaPreviewPage::resultFor(const QString &path) const
{
    MediaPreviewResult result;
    result.caption = m_caption->toPlainText().trimmed();
    // Left unset for a file sent as it came, which is how the opener can tell an edited photo or a
    // cut video from the original.
    if (path != m_request.filePath)
        result.editedPath = path;
    if (!m_request.filePaths.isEmpty()) {
        result.filePaths = m_currentFilePaths;
        result.viewDurations = m_viewDurations;
    }
    result.viewDuration = m_viewDurations.empty() ? std::nullopt : m_viewDurations[size_t(m_pageIndex)];
    result.stripPhotoMetadata = m_stripPhotoMetadata;
    result.originalQuality = m_sendOriginal;
    return result;
}

// Takes everything from the members and may be called at any time after construction. Code that
// changes the page index, a path, a timer or the busy and editing flags has to call it afterwards.
void MediaPreviewPage::rebuild()
{
    const bool image = m_request.type == MediaPreviewType::image;
    MediaPreviewHeaderConfig config;
    config.title = title();
    config.isImage = image;
    const std::optional<qint64> timer = m_viewDurations.empty() ? std::nullopt : m_viewDurations[size_t(m_pageIndex)];
    if (timer)
        config.timerLabel = viewTimerLabel(*timer);
    config.onCancel = [this] { cancel(); };
    if (m_request.allowViewOnce)
        config.onTimer = [this] { spawnDetached(showViewTimerMenu()); };
    if (!m_editing)
        config.onEdit = [this] { spawnDetached(editImage()); };
    config.photoDataSelected = m_stripPhotoMetadata.value_or(false);
    // The button goes away during a cut, during an edit and on closing. choosePhotoData() makes
    // the same checks again, for a press that was already on its way.
    if (m_stripPhotoMetadata && !m_busy && !m_editing && !isClosing())
        config.onPhotoData = [this] { spawnDetached(choosePhotoData()); };
    m_header->setConfig(std::move(config));
    for (int i = 0; i < m_photos.size(); ++i) {
        // After an edit only the changed photo has a new path and decodes again; for the others
        // the call returns at once.
        m_photos[i]->setPath(m_currentFilePaths.value(i));
        m_photos[i]->setVisible(i == m_pageIndex);
    }
    m_send->setEnabled(!m_busy && !m_editing && !isClosing());
    if (m_videoArea) {
        if (auto *spinner = m_videoArea->findChild<VelminaSpinner *>())
            spinner->setVisible(!m_videoLoaded && !m_videoError);
        m_videoArea->refresh();
    }
    m_busyLayer->setVisible(m_busy);
    if (m_busy)
        m_busyLayer->raise();
    layoutChildren();
}

void MediaPreviewPage::layoutChildren()
{
    const QRect area = rect();
    const int headerHeight = MediaPreviewHeader::heightFor(this);
    m_header->setGeometry(0, 0, area.width(), headerHeight);
    const int lineHeight = QFontMetrics(m_caption->font()).lineSpacing();
    // For a QPlainTextEdit the document's height is a count of lines, not of pixels. Three lines
    // of 20 pixels give a field of 72 and a bar of 84; an empty caption counts as one line, and
    // the bar is never lower than 52.
    const int lines = std::clamp(int(m_caption->document()->size().height()), 1, 4);
    const int fieldHeight = std::min(kCaptionMaxHeight, lines * lineHeight + 12);
    const int barHeight = std::max(52, fieldHeight + 12);
    m_captionBar->setGeometry(16, area.height() - 16 - barHeight, std::max(0, area.width() - 32), barHeight);
    m_content->setGeometry(area);
    // The photos stand between the header and the caption bar: the bar's
    // pill is painted by the page, beneath them, so a tall photo reaching
    // down over it would hide it.
    for (PreviewPhotoView *view : m_photos)
        view->setGeometry(0, headerHeight, area.width(),
                          std::max(0, m_captionBar->geometry().top() - 8 - headerHeight));
    if (m_videoArea) {
        // The video and the caption bar form a column.
        m_videoArea->setGeometry(0, 0, area.width(), std::max(0, m_captionBar->geometry().top() - 8));
        if (auto *spinner = m_videoArea->findChild<VelminaSpinner *>())
            spinner->setGeometry(QRect(m_videoArea->rect().center() - QPoint(20, 20), QSize(40, 40)));
        m_videoArea->refresh();
    }
    if (m_fileCard) {
        m_fileCard->setGeometry(area);
        // The bar stands 16 above the bottom edge, and the second 16 is the gap between it and the
        // card.
        m_fileCard->setBottomInset(16 + barHeight + 16);
    }
    m_busyLayer->setGeometry(area);
    // The order of these calls is the stacking order: header and caption bar over the content, and
    // the busy layer last. Raised any earlier, it would leave the buttons open to presses while a
    // cut is saved.
    m_header->raise();
    m_captionBar->raise();
    if (m_busy)
        m_busyLayer->raise();
}

void MediaPreviewPage::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    layoutChildren();
}

void MediaPreviewPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    QColor barrier = colors.bgBody;
    // Slightly see-through, so the page beneath still shows faintly.
    barrier.setAlphaF(0.94);
    painter.fillRect(rect(), barrier);
    // The caption bar's pill.
    const QRectF pill = QRectF(m_captionBar->geometry());
    QPainterPath path;
    // At the least height of 52 the ends are full half circles of 26; a taller bar keeps that
    // radius and gets straight sides.
    path.addRoundedRect(pill, std::min(26.0, pill.height() / 2), std::min(26.0, pill.height() / 2));
    QColor glass = colors.surface;
    glass.setAlphaF(0.92);
    painter.fillPath(path, glass);
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(path);
}

void MediaPreviewPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    // Keys the caption does not use are passed up to the page, so the focus is checked: an arrow
    // pressed while typing must not turn the page.
    if (!m_photos.isEmpty() && !m_caption->hasFocus()) {
        if (event->key() == Qt::Key_Right) {
            showPage(m_pageIndex + 1);
            return;
        }
        if (event->key() == Qt::Key_Left) {
            showPage(m_pageIndex - 1);
            return;
        }
    }
    NavigatorPage::keyPressEvent(event);
}

bool MediaPreviewPage::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as objects: the filter hears widgets of other types too.
    const bool onContent = watched == m_content || std::any_of(m_photos.cbegin(), m_photos.cend(), [watched](const auto *photo) {
                               return static_cast<const QObject *>(photo) == watched;
                           });
    if (onContent && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A tap on the content takes the keyboard away.
        m_caption->clearFocus();
        setFocus();
        m_pressed = true;
        m_pressAt = mouse->globalPosition().toPoint();
    } else if (onContent && event->type() == QEvent::MouseButtonRelease && m_pressed) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Cleared before the swipe is judged. A release may be heard twice, from the photo and
        // then from the content widget beneath it, and must turn one page only.
        m_pressed = false;
        const int dx = mouse->globalPosition().toPoint().x() - m_pressAt.x();
        // Videos and files have no photo views and so count as not zoomed; showPage() then finds
        // no neighbouring page and does nothing.
        const bool zoomed = m_pageIndex < m_photos.size() && m_photos[m_pageIndex]->zoom() > 1.0;
        // A swipe has to cover a sixth of the width and more than 40 pixels: on a page 600 wide,
        // over 100. Moving left leads to the next photo.
        if (!zoomed && std::abs(dx) > std::max(40, width() / 6))
            showPage(m_pageIndex + (dx < 0 ? 1 : -1));
    }
    // The press is only listened to; the widget still receives it.
    return NavigatorPage::eventFilter(watched, event);
}

void MediaPreviewPage::showPage(int index)
{
    // Swipes and arrow keys pass an index one beyond either end without checking, and are stopped
    // here.
    if (index < 0 || index >= pageCount() || index == m_pageIndex)
        return;
    m_pageIndex = index;
    m_currentFilePath = m_currentFilePaths[index];
    rebuild();
}

void MediaPreviewPage::showSnack(const QString &text)
{
    // The last value is the distance from the page's bottom edge to 8 pixels above the caption
    // bar: with a height of 800 and the bar at 732 it is 76.
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text, std::nullopt, std::nullopt, double(height() - m_captionBar->geometry().top() + 8));
}

void MediaPreviewPage::cancel()
{
    if (!isRouteCurrent())
        return;
    // Marked before the pop, so a second Escape or click while the page slides away fails the
    // check above.
    markClosing();
    rebuild();
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}

QCoro::Task<bool> MediaPreviewPage::willPop()
{
    // Back and Escape cancel as the button does.
    if (isClosing())
        co_return false;
    // Nothing is popped here, unlike in cancel(); the answer true leaves that to whoever asked.
    markClosing();
    co_return true;
}

// Photos, files and videos that need no cut leave at once. Otherwise the cut is saved first, and a
// failure keeps the preview open with a message so that the user can try again.
QCoro::Task<> MediaPreviewPage::send()
{
    if (!canSend())
        co_return;
    // Until the player has reported a length there is no range to cut by, and the video is sent
    // whole.
    if (m_request.type != MediaPreviewType::video || !m_videoLoaded ||
        !videoNeedsTrim(videoDuration(), m_trimEndMs, m_trimStartMs)) {
        finish(m_currentFilePath);
        co_return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    if (m_player && m_player->isPlaying())
        m_player->pause();
    // Also makes canSend() false, so a second press cannot start another cut of the same video.
    m_busy = true;
    rebuild();
    std::optional<QString> trimmed;
    try {
        auto saving = saveTrimmedVideo();
        trimmed = co_await std::move(saving);
    } catch (const StaleAnswer &) {
        // Passed on to the caller rather than counted as a failed cut.
        throw;
    } catch (const std::exception &) {
        trimmed.reset();
    }
    if (alive.expired()) {
        // The preview went meanwhile: nobody sends the cut.
        if (trimmed)
            QFile::remove(*trimmed);
        co_return;
    }
    if (!trimmed || trimmed->isEmpty()) {
        if (isRouteCurrent()) {
            m_busy = false;
            rebuild();
            showSnack(l10n::tr(QStringLiteral("Не удалось сохранить видео")));
        }
        co_return;
    }
    m_currentFilePath = *trimmed;
    m_currentFilePaths[m_pageIndex] = *trimmed;
    if (!isRouteCurrent()) {
        QFile::remove(*trimmed);
        co_return;
    }
    m_busy = false;
    // The cut's path differs from the requested one, so resultFor() reports it as editedPath.
    finish(*trimmed);
}

QCoro::Task<std::optional<QString>> MediaPreviewPage::saveTrimmedVideo()
{
    const QString name = editedVideoName(m_currentFilePath, m_clock->nowMillis());
    const Duration limit = videoExportLimit(videoDuration());
    // Fractions of a millisecond from the dragging are dropped: 1234.7 becomes 1234.
    const auto start = qint64(m_trimStartMs), end = qint64(m_trimEndMs);
    if (m_deps.saveTrimmedVideo) {
        auto saving = m_deps.saveTrimmedVideo(m_currentFilePath, name, start, end, limit);
        co_return co_await std::move(saving);
    }
    // The trimmer is held by this coroutine, so it lives until the save it started has ended.
    auto trimmer = std::make_shared<VideoTrimmer>(m_deps.tempDir, *m_clock, m_deps.host);
    auto saving = trimmer->save(m_currentFilePath, name, start, end, limit);
    co_return co_await std::move(saving);
}

std::optional<qint64> MediaPreviewPage::videoDuration() const
{
    // A player that does not know the length yet reports zero or less. That becomes no value,
    // because the strip divides by the length.
    if (!m_player || m_player->duration() <= 0)
        return std::nullopt;
    return m_player->duration();
}

// Keeps 0 <= start <= end whatever it is given: (-200, 300) becomes 0 to 300, and (900, 400)
// becomes 900 to 900.
void MediaPreviewPage::setTrimRange(double startMs, double endMs)
{
    m_trimStartMs = std::max(0.0, startMs);
    m_trimEndMs = std::max(m_trimStartMs, endMs);
    showVideoOverlay();
    rebuild();
}

QCoro::Task<> MediaPreviewPage::loadVideo()
{
    const std::weak_ptr<bool> alive = m_alive;
    const QString path = m_currentFilePath;
    m_player = m_deps.videoPlayer ? m_deps.videoPlayer() : makeVideoPlayer();
    connect(m_player.get(), &VideoPlayer::frameReady, this, [this](const QImage &frame) {
        m_frame = frame;
        if (m_videoArea)
            m_videoArea->update();
    });
    connect(m_player.get(), &VideoPlayer::positionChanged, this, [this](qint64 ms) {
        m_position = ms;
        // Playback stays inside the chosen range.
        if (m_playing && m_trimEndMs > 0 && double(ms) >= m_trimEndMs)
            m_player->pause();
        if (m_videoArea)
            m_videoArea->update();
    });
    connect(m_player.get(), &VideoPlayer::durationChanged, this, [this](qint64 ms) {
        if (ms <= 0 || m_videoError)
            return;
        // The range is set to the whole video once, on the first length reported. A later
        // correction of the length must not undo what the user has trimmed.
        if (!m_videoLoaded) {
            m_videoLoaded = true;
            m_trimStartMs = 0;
            m_trimEndMs = double(ms);
            if (m_deps.stripFrame)
                spawnDetached(loadStripFrames(m_currentFilePath, ms));
        }
        rebuild();
    });
    connect(m_player.get(), &VideoPlayer::playingChanged, this, [this](bool playing) {
        m_playing = playing;
        // However playback stopped, the overlay comes back, and the call below then only cancels a
        // hide still waiting.
        if (!playing)
            m_overlayVisible = true;
        scheduleOverlayHide();
        rebuild();
    });
    connect(m_player.get(), &VideoPlayer::failed, this, [this](const QString &) {
        // Once the length is known, a later failure does not take the picture and its controls
        // away; the error text is for a video that never loaded.
        if (m_videoLoaded)
            return;
        m_videoError = true;
        rebuild();
    });
    // Comes after the connections, so that a signal sent while the source is being set is not
    // lost.
    m_player->setSource(path);
    // Asking for the size touches the disk, which can be slow, so the worker does it. If it fails,
    // the preview simply shows no size line.
    auto work = [path] { return QFileInfo(path).size(); };
    qint64 size = -1;
    try {
        auto sizing = runOnWorker<qint64>(std::move(work));
        size = co_await std::move(sizing);
    } catch (const std::exception &) {
        co_return;
    }
    if (alive.expired() || path != m_currentFilePath || size < 0 || m_sourceSize)
        co_return;
    m_sourceSize = size;
    rebuild();
}

QCoro::Task<> MediaPreviewPage::loadStripFrames(QString path, qint64 durationMs)
{
    // One frame after another, so the host is never asked for them all at once.
    constexpr int kFrames = 8;
    const std::weak_ptr<bool> alive = m_alive;
    // A copy, so that the function survives the waits even if the page that held it is gone.
    const auto frameAt = m_deps.stripFrame;
    for (int i = 0; i < kFrames; ++i) {
        QByteArray bytes;
        try {
            // The middle of each eighth: for 16000 ms the frames come from 1000, 3000 and so on up
            // to 15000. Multiplying before dividing keeps the whole-number sum exact to the
            // millisecond.
            auto grabbing = frameAt(path, durationMs * (2 * i + 1) / (2 * kFrames));
            bytes = co_await std::move(grabbing);
        } catch (const std::exception &) {
            bytes.clear();
        }
        if (alive.expired() || path != m_currentFilePath)
            co_return;
        const QImage frame = QImage::fromData(bytes);
        // A failed grab leaves no bytes, which decode to a null image; the loop then goes on to
        // the next frame.
        if (frame.isNull())
            continue;
        m_stripFrames.append(frame);
        if (m_videoArea)
            m_videoArea->trimStrip()->update();
    }
}

void MediaPreviewPage::toggleVideoPlayback()
{
    if (!m_videoLoaded || !m_player)
        return;
    if (m_player->isPlaying()) {
        m_player->pause();
        // Set at once rather than when the player reports back, because rebuild() below already
        // uses it for the button's picture and name.
        m_playing = false;
    } else {
        // Playback starts inside the range. With a range of 2000 to 5000, a video that stopped at
        // 5000 begins again at 2000, while one paused at 3000 goes on from there.
        if (double(m_player->position()) >= m_trimEndMs || double(m_player->position()) < m_trimStartMs)
            m_player->seek(qint64(m_trimStartMs));
        m_player->play();
        m_playing = true;
    }
    // The button stays for 950 ms after playback starts, then fades; a
    // pause shows it.
    m_overlayVisible = true;
    scheduleOverlayHide();
    rebuild();
}

// Only the wish is stored; nothing is compressed here, and the opener learns of it as
// originalQuality.
void MediaPreviewPage::toggleVideoQuality()
{
    m_sendOriginal = !m_sendOriginal;
    rebuild();
}

void MediaPreviewPage::showVideoOverlay()
{
    if (m_overlayTimer)
        m_overlayTimer->cancel();
    m_overlayVisible = true;
    scheduleOverlayHide();
    if (m_videoArea)
        m_videoArea->refresh();
}

void MediaPreviewPage::scheduleOverlayHide()
{
    if (m_overlayTimer)
        m_overlayTimer->cancel();
    // While the video is paused no timer is set, so the overlay stays until playback starts again.
    if (!m_playing)
        return;
    const std::weak_ptr<bool> alive = m_alive;
    // Each call replaces the timer before it, so the 950 ms count from the latest press or change.
    // Playback is checked again when the time is up, as it may have stopped meanwhile.
    m_overlayTimer = m_clock->singleShot(std::chrono::milliseconds(950), [this, alive] {
        if (alive.expired() || !m_playing)
            return;
        m_overlayVisible = false;
        if (m_videoArea)
            m_videoArea->refresh();
    });
}

// The way a result leaves the page: it travels through pop() inside a QVariant of exactly the type
// open() looks for. cancel() pops without one.
void MediaPreviewPage::finish(const QString &path)
{
    if (!isRouteCurrent())
        return;
    const MediaPreviewResult result = resultFor(path);
    markClosing();
    rebuild();
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop(QVariant::fromValue(result));
}

QCoro::Task<> MediaPreviewPage::showViewTimerMenu()
{
    if (!isRouteCurrent() || m_busy || !m_request.allowViewOnce)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<QString> answer;
    if (m_deps.viewTimerSheet) {
        auto asking = m_deps.viewTimerSheet(this, pageCount());
        answer = co_await std::move(asking);
    } else {
        auto asking = showMediaViewTimerSheet(this, pageCount());
        answer = co_await std::move(asking);
    }
    // A sheet closed without a choice gives no answer, and the timers stay as they were.
    if (alive.expired() || !isRouteCurrent() || !answer)
        co_return;
    applyViewTimerAnswer(m_viewDurations, m_pageIndex, *answer);
    rebuild();
}

QCoro::Task<> MediaPreviewPage::choosePhotoData()
{
    if (!m_stripPhotoMetadata || !canSend())
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    const QStringList paths = m_request.filePaths.isEmpty() ? QStringList{m_currentFilePath} : m_currentFilePaths;
    std::optional<bool> answer;
    if (m_deps.privacySheet) {
        auto asking = m_deps.privacySheet(this, *m_stripPhotoMetadata, paths);
        answer = co_await std::move(asking);
    } else if (m_deps.options) {
        auto asking = showPhotoPrivacySheet(this, *m_stripPhotoMetadata, *m_deps.options, m_deps.scope, paths);
        answer = co_await std::move(asking);
    }
    // With neither a sheet nor options to ask with, the answer is still empty here and the earlier
    // choice stands.
    if (alive.expired() || isClosing() || !answer)
        co_return;
    // One choice for the whole album, unlike the timers, which are kept for each file.
    m_stripPhotoMetadata = *answer;
    rebuild();
}

// Returns the path of a complete file or throws; editImage() turns the exception into a message. A
// name already taken gets a number from 1 to 99 after the time.
QString MediaPreviewPage::writeEditedPhoto(const QByteArray &bytes) const
{
    QDir().mkpath(m_deps.tempDir);
    // Unique and created here: never over a file already there.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString path = m_deps.tempDir + QStringLiteral("/edited_") + QString::number(m_clock->nowMillis());
        if (attempt)
            path += QLatin1Char('_') + QString::number(attempt);
        path += QStringLiteral(".jpg");
        QFile file(path);
        // NewOnly makes the open fail when the name exists, with no gap between looking and
        // creating. A folder that cannot be written to fails in the same way until the attempts
        // run out and the last throw is reached.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        // Writes are buffered, so a full disk may show only at the flush. A partial file is
        // removed, so no broken picture stays behind.
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        if (!written) {
            file.remove();
            throw std::runtime_error("edited photo not written");
        }
        return path;
    }
    throw std::runtime_error("no free name for the edited photo");
}

QCoro::Task<> MediaPreviewPage::editImage()
{
    if (!isRouteCurrent() || m_busy || m_editing)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    m_editing = true;
    rebuild();
    // The edit belongs to the photo the editor was opened for, even if another one is on show when
    // it returns.
    const int page = m_pageIndex;
    bool failed = false;
    try {
        std::optional<QByteArray> edited;
        if (m_deps.photoEditor) {
            auto editing = m_deps.photoEditor(this, m_currentFilePath);
            edited = co_await std::move(editing);
        } else {
            auto editing = openPhotoEditor(this, m_currentFilePath);
            edited = co_await std::move(editing);
        }
        if (alive.expired())
            co_return;
        if (edited && !isClosing()) {
            // No value means the editor was left without a picture and the path stays; an empty
            // one counts as a failure.
            if (edited->isEmpty())
                throw std::runtime_error("the editor gave no picture");
            const QString path = writeEditedPhoto(*edited);
            // The new path makes the photo view decode again at the next rebuild, and a second
            // edit starts from this file.
            m_currentFilePaths[page] = path;
            if (page == m_pageIndex)
                m_currentFilePath = path;
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (const std::exception &) {
        failed = true;
    }
    if (alive.expired())
        co_return;
    if (failed)
        showSnack(l10n::tr(QStringLiteral("Не удалось открыть редактор фото")));
    m_editing = false;
    rebuild();
}

// ---- NavigatorMediaPreview

NavigatorMediaPreview::NavigatorMediaPreview(QWidget *anchor, std::function<MediaPreviewDeps()> deps)
    : m_anchor(anchor), m_deps(std::move(deps))
{
}

// Completes when the page has been popped. No value stands for each way of getting no result: no
// anchor or navigator, or a preview left without sending.
QCoro::Task<std::optional<MediaPreviewResult>> NavigatorMediaPreview::open(MediaPreviewRequest request)
{
    Navigator *navigator = m_anchor ? Navigator::of(m_anchor) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    // The dependencies are asked for anew at each opening, so they match that moment and not the
    // time this object was made.
    auto *page = new MediaPreviewPage(std::move(request), m_deps ? m_deps() : MediaPreviewDeps{});
    auto pushed = navigator->push(page, QStringLiteral("MediaPreviewScreen"));
    const std::optional<QVariant> value = co_await std::move(pushed);
    if (!value || !value->canConvert<MediaPreviewResult>())
        co_return std::nullopt;
    co_return value->value<MediaPreviewResult>();
}

} // namespace velmina
