/*
 * Draws a note's pictures, stickers and voice notes, records new voice notes and shows a picture
 * on a page of its own. A picture view sends its file to a background decode, gets the image back
 * through decodeForView() and repaints; a null image after the decode means broken. Each view
 * shares a bool, m_alive, that its destructor sets to false, and a coroutine that may outlive the
 * view checks its own copy before touching the view. The voice view and the recorder sheet keep
 * their state in fields and bring their controls in line through refresh().
 */
#include "ui/notebook/notebook_media.h"

#include "platform/media_recording.h"
#include "services/audio_player.h"
#include "state/downloads/download_names.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/notebook/notebook_views.h"
#include "ui/widgets/file_viewer_rules.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"
#include "utils/windows_log.h"
#include "utils/worker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {
namespace {

constexpr int kStickerSide = 168;
// Caps what heightForWidth() asks for: a 1000 × 2000 photo in a column 400 wide would need 800,
// gets 420, and the painter crops the rest.
constexpr int kMostPhotoHeight = 420;
constexpr int kBrokenPhotoHeight = 80;
constexpr int kLoadingPhotoHeight = 200;
// Three times the thumbnail's width of 48, fixed whatever the screen's scale.
constexpr int kThumbnailDecodeWidth = 144;


QString assetExtension(const QString &name)
{
    // The last dot counts: "a.tar.gz" gives "GZ", while "note." and "note" both give an empty
    // text. The capitals let the video and audio lists below match whatever the name's case.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

// A picture drawn to fill `target`, its middle kept.
void drawPictureCropped(QPainter &painter, const QRectF &target, const QImage &image)
{
    // Scaled by the larger of the two ratios: a 400 × 200 image in a 48 × 42 box becomes 84 × 42,
    // and 18 hang over on each side. The overhang is painted too, so a caller sets its clip first.
    const QSizeF covered = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF shown(target.center() - QPointF(covered.width() / 2, covered.height() / 2), covered);
    painter.drawImage(shown, image);
}

// Decodes on a worker and hands the picture over while its view lives.
void decodeForView(std::shared_ptr<bool> alive, QString path, int width, std::function<void(QImage)> take)
{
    // The lambda captures nothing and takes all it needs as parameters. Those are moved into the
    // coroutine's frame, while captures would stay in the closure, which is gone once the first
    // suspension returns to the caller.
    spawnDetached([](std::shared_ptr<bool> alive, QString path, int width, std::function<void(QImage)> take) -> QCoro::Task<> {
        auto decoding = decodeNotebookPicture(std::move(path), width);
        // The view can be destroyed during this wait, and `take` holds a bare pointer to it, so
        // the flag has to be read after the wait and before the call.
        QImage image = co_await std::move(decoding);
        if (*alive)
            take(std::move(image));
    }(std::move(alive), std::move(path), width, std::move(take)));
}

QToolButton *pictureRemoveButton(QWidget *parent, const std::function<void()> &onRemove)
{
    QToolButton *remove = makeThemedIconButton(NotebookGlyphs::close(), 18, notebookText("Убрать из заметки"), 32, parent);
    remove->setObjectName(QStringLiteral("notebook-asset-remove"));
    // With `parent` as the receiver, the connection ends when either the button or the view goes.
    QObject::connect(remove, &QToolButton::clicked, parent, [onRemove] { onRemove(); });
    return remove;
}

} // namespace

NotebookAssetKind notebookAssetKind(const Json &asset)
{
    // A known kind wins over the image flag, so a sticker whose record also has "image" set stays
    // a sticker. Any other kind falls back to the flag.
    const QString kind = readText(asset, {"kind"});
    if (kind == QLatin1String("sticker"))
        return NotebookAssetKind::sticker;
    if (kind == QLatin1String("voice"))
        return NotebookAssetKind::voice;
    if (kind == QLatin1String("circle"))
        return NotebookAssetKind::circle;
    return readFlag(asset, {"image"}) ? NotebookAssetKind::photo : NotebookAssetKind::file;
}

QString notebookAssetSubtitle(const Json &asset)
{
    const QString name = readText(asset, {"name"});
    if (readFlag(asset, {"image"})) {
        // Only the presence of an array counts, so a drawing with an empty one is still called
        // editable.
        if (asset.contains("drawing") && asset["drawing"].is_array())
            return notebookText("Редактируемый рисунок");
        // Tells the two apart by the exact default file name, so a drawing kept without its array
        // and renamed reads as "Изображение".
        return notebookText(name == notebookText("Рисунок.png") ? "Рисунок" : "Изображение");
    }
    // "report.pdf" gives "PDF"; "README" has no extension and gives "Файл".
    const QString extension = assetExtension(name);
    return extension.isEmpty() ? notebookText("Файл") : extension;
}

bool notebookVideoExtension(const QString &name)
{
    static const QStringList video{"MP4", "MOV", "M4V", "WEBM", "3GP", "MKV"};
    return video.contains(assetExtension(name));
}

bool notebookAudioExtension(const QString &name)
{
    static const QStringList audio{"MP3", "M4A", "OGG", "OPUS", "WAV", "AAC"};
    return audio.contains(assetExtension(name));
}

QString notebookOpenName(const QString &name) { return safeBaseName(name); }

QString notebookClockText(qint64 seconds)
{
    // A negative count shows as "0:00". There is no hours part: 125 gives "2:05" and 3600 gives
    // "60:00".
    seconds = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QCoro::Task<QImage> decodeNotebookPicture(QString path, int width)
{
    // The worker gets its own copy of the path and the width, so it touches nothing that belongs
    // to a view.
    auto decoding = runOnWorker<QImage>([path = std::move(path), width] {
        QImageReader reader(path);
        // Applies the orientation stored in the file, so a photo taken sideways comes out upright.
        reader.setAutoTransform(true);
        // Asked before the read, so the scaling is part of the decode: 4000 × 3000 with a width of
        // 1000 is read as 1000 × 750. The lower bound of 1 keeps a very flat picture from rounding
        // to no height. An unknown size, or a width of 0 or less, means a read at full size.
        const QSize size = reader.size();
        if (size.isValid() && width > 0 && size.width() > width)
            reader.setScaledSize(QSize(width, std::max(1, int(std::lround(double(size.height()) * width / size.width())))));
        // A failed read gives a null image and no exception; the views take that as broken.
        return reader.read();
    });
    co_return co_await std::move(decoding);
}

// ---- a picture in the note

NotebookImageAsset::NotebookImageAsset(QString file, bool sticker, std::function<void()> onOpen,
                                       std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent)
    , m_file(std::move(file))
    , m_sticker(sticker)
    , m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("notebook-image-asset"));
    setCursor(Qt::PointingHandCursor);
    // Takes all the width the column offers; the height then follows from it through
    // heightForWidth().
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The button is in no layout: resizeEvent() places it over the picture's corner, and
    // paintEvent() draws a plate under it once a photo is shown.
    if (onRemove)
        m_remove = pictureRemoveButton(this, onRemove);
}

NotebookImageAsset::~NotebookImageAsset() { *m_alive = false; }

// As narrow as a sticker: the note's column, not the picture, sets the width.
QSize NotebookImageAsset::sizeHint() const { return {kStickerSide, heightForWidth(kStickerSide)}; }
QSize NotebookImageAsset::minimumSizeHint() const { return {kStickerSide, 0}; }

int NotebookImageAsset::heightForWidth(int width) const
{
    // The loading height holds until the decode ends. A sticker keeps its side in every state, so
    // its row never jumps. A 1600 × 900 photo in a width of 320 gives 180.
    int content = kLoadingPhotoHeight;
    if (m_sticker)
        content = kStickerSide;
    else if (isBroken())
        content = kBrokenPhotoHeight;
    else if (m_decoded)
        content = std::min(kMostPhotoHeight, int(std::lround(double(m_image.height()) * width / std::max(1, m_image.width()))));
    // The 6 above and 6 below that pictureRect() takes off again; the two must change together.
    return content + 12;
}

QRectF NotebookImageAsset::pictureRect() const
{
    // A sticker sits at the left edge, centred in height, so the space to its right is not part of
    // the picture for clicks or for the remove button.
    const QRectF area = QRectF(rect()).adjusted(0, 6, 0, -6);
    if (m_sticker)
        return QRectF(area.left(), area.center().y() - kStickerSide / 2.0, kStickerSide, kStickerSide);
    return area;
}

void NotebookImageAsset::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Decoding waits for the first show because its width depends on the window. A failed decode
    // also sets m_decoded, so showing the view again does not retry it.
    if (!m_decoded && !m_decoding)
        decode();
}

void NotebookImageAsset::decode()
{
    // Set before the work starts, so a second show during the decode does not start another.
    m_decoding = true;
    // In device pixels: a window 1200 wide at a scale of 1.5 asks for 1800, a sticker for 252. The
    // window's width is used rather than the view's, and later resizes do not decode again.
    m_decodeWidth = int(std::lround((m_sticker ? kStickerSide : window()->width()) * devicePixelRatioF()));
    decodeForView(m_alive, m_file, m_decodeWidth, [this](QImage image) {
        m_image = std::move(image);
        m_decoded = true;
        m_decoding = false;
        // The height so far was the loading one, so the layout has to ask again. The repaint is
        // requested separately, as the size may turn out the same.
        updateGeometry();
        update();
    });
}

void NotebookImageAsset::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_remove) {
        // Measured from the picture, not the widget: a button 32 wide lands at x = 362 on a photo
        // 400 wide, but at x = 130 on a sticker.
        const QRectF picture = pictureRect();
        m_remove->move(int(picture.right()) - 6 - m_remove->width(), int(picture.top()) + 6);
        m_remove->raise();
    }
}

void NotebookImageAsset::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const VelminaColors colors = VelminaColors::of(this);
    const QRectF picture = pictureRect();
    // A sticker returns before the clip, the fill and the border below, so its transparent parts
    // show the page.
    if (m_sticker) {
        if (isBroken()) {
            VelminaIcons::paint(painter, QRectF(picture.center() - QPointF(24, 24), QSizeF(48, 48)), NotebookGlyphs::broken(),
                                colors.textSec);
        } else if (m_decoded) {
            // Fitted whole, not cropped: a 512 × 256 sticker is drawn 168 × 84 in the middle of
            // its square.
            const QSizeF fitted = QSizeF(m_image.size()).scaled(picture.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(picture.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), m_image);
        }
        return;
    }
    // Set before any filling, so the loading and broken plates get the same round corners as the
    // picture.
    QPainterPath corners;
    corners.addRoundedRect(picture, 16, 16);
    painter.setClipPath(corners);
    // Loading and broken share the plate; only broken adds the text.
    if (!m_decoded || isBroken()) {
        painter.fillRect(picture, colors.subtle());
        if (isBroken()) {
            painter.setPen(colors.textSec);
            painter.drawText(picture, Qt::AlignCenter, notebookText("Фото недоступно"));
        }
        return;
    }
    drawPictureCropped(painter, picture, m_image);
    // A hairline edge: a white drawing on a light page keeps its shape.
    painter.setClipping(false);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards, so the line of width 1 lies inside the picture's edge instead of
    // straddling it.
    painter.drawRoundedRect(picture.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    if (m_remove) {
        // The tonal plate under the remove button, readable over any picture.
        painter.setClipping(false);
        painter.setPen(Qt::NoPen);
        QColor plate = colors.surface;
        plate.setAlpha(225);
        painter.setBrush(plate);
        painter.drawEllipse(QRectF(m_remove->geometry()).adjusted(1, 1, -1, -1));
    }
}

void NotebookImageAsset::mouseReleaseEvent(QMouseEvent *event)
{
    // Judged by where the button is let go: dragging off the picture before releasing opens
    // nothing, and neither does a click beside a sticker.
    if (event->button() == Qt::LeftButton && pictureRect().contains(event->position()) && m_onOpen)
        m_onOpen();
}

// ---- a row's picture

NotebookThumbnail::NotebookThumbnail(QString file, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notebook-asset-thumbnail"));
    setFixedSize(48, 42);
    // Clicks pass through to the row underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Can start right here, unlike in NotebookImageAsset, because the width is fixed and no window
    // is needed.
    decodeForView(m_alive, std::move(file), kThumbnailDecodeWidth, [this](QImage image) {
        m_image = std::move(image);
        m_decoded = true;
        update();
    });
}

NotebookThumbnail::~NotebookThumbnail() { *m_alive = false; }

void NotebookThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(rect()), 12, 12);
    painter.setClipPath(corners);
    const VelminaColors colors = VelminaColors::of(this);
    // The image is null both while decoding and after a failure; m_decoded tells them apart, so
    // the glyph appears only after a failure.
    if (m_image.isNull()) {
        painter.fillRect(rect(), colors.subtle());
        if (m_decoded)
            VelminaIcons::paint(painter, QRectF(rect()).adjusted(13, 10, -13, -10), NotebookGlyphs::photo(), colors.accent);
        return;
    }
    drawPictureCropped(painter, QRectF(rect()), m_image);
}

// ---- a voice note in the note

NotebookVoiceAsset::NotebookVoiceAsset(QString file, NotebookAudioDeps deps, std::function<void()> onRemove,
                                       QWidget *parent)
    : QWidget(parent)
    , m_file(std::move(file))
    , m_player(std::make_unique<AudioPlayer>(deps.audio, deps.clock, deps.tempDir))
{
    setObjectName(QStringLiteral("notebook-voice-asset"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    m_play = makeIconButton(NotebookGlyphs::play(), 22, Qt::white, notebookText("Слушать"), 44, this);
    m_play->setObjectName(QStringLiteral("notebook-voice-play"));
    m_play->setAutoRaise(false);
    // toggle() is a coroutine, so the click starts it and returns without waiting for the file to
    // open.
    connect(m_play, &QToolButton::clicked, this, [this] { spawnDetached(toggle()); });
    row->addWidget(m_play);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    m_bar = new ThinProgressBar(0, 1.5);
    m_bar->setFixedHeight(3);
    column->addStretch(1);
    column->addWidget(m_bar);
    m_label = plainLabel({});
    m_label->setObjectName(QStringLiteral("notebook-voice-label"));
    // The text's length does not count towards the row's width, so a changing time cannot widen
    // the note; 60 is the least it gets.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label->setMinimumWidth(60);
    applyTextStyle(m_label, [](const QWidget *w) {
        return themeOf(w).textTheme.bodySmall.withSize(13).withColor(VelminaColors::of(w).textSec);
    });
    column->addWidget(m_label);
    column->addStretch(1);
    row->addLayout(column, 1);
    if (onRemove) {
        m_remove = makeThemedIconButton(NotebookGlyphs::close(), 18, notebookText("Убрать из заметки"), 36, this);
        m_remove->setObjectName(QStringLiteral("notebook-asset-remove"));
        connect(m_remove, &QToolButton::clicked, this, [onRemove] { onRemove(); });
        row->addWidget(m_remove);
    }
    // The state comes from the player's signals and not from the click, so the button shows what
    // the player really does.
    connect(m_player.get(), &AudioPlayer::playerStateChanged, this, [this](PlayerState state) {
        m_playing = state == PlayerState::playing;
        refresh();
    });
    connect(m_player.get(), &AudioPlayer::positionChanged, this, [this](qint64 ms) {
        m_positionMs = ms;
        refresh();
    });
    connect(m_player.get(), &AudioPlayer::durationChanged, this, [this](qint64 ms) {
        m_durationMs = ms;
        refresh();
    });
    connect(m_player.get(), &AudioPlayer::playerComplete, this, [this] {
        // Back at 0 and no longer playing, label() shows the full length again and the bar
        // empties.
        m_positionMs = 0;
        refresh();
    });
    refresh();
}

NotebookVoiceAsset::~NotebookVoiceAsset()
{
    *m_alive = false;
    // Disconnected before dispose(), so a signal sent while the player shuts down cannot reach
    // refresh() on a view that is being destroyed.
    m_player->disconnect(this);
    m_player->dispose();
}

QString NotebookVoiceAsset::label() const
{
    // Stopped at the start it shows the length, otherwise the position: 65000 ms long gives
    // "1:05", playing from 0 gives "0:00", and paused at 12400 gives "0:12".
    const qint64 shown = m_playing || m_positionMs > 0 ? m_positionMs : m_durationMs;
    return notebookText("Голосовая заметка") + QStringLiteral(" · ") + notebookClockText(shown / 1000);
}

double NotebookVoiceAsset::progress() const
{
    // An unknown length of 0 gives 0 instead of a division by zero, and a position past the end
    // stays at 1.
    return m_durationMs < 1 ? 0 : std::clamp(double(m_positionMs) / double(m_durationMs), 0.0, 1.0);
}

void NotebookVoiceAsset::refresh()
{
    m_label->setText(label());
    m_bar->setValue(progress());
    const QString tip = notebookText(m_playing ? "Пауза" : "Слушать");
    m_play->setToolTip(tip);
    m_play->setAccessibleName(tip);
    m_play->setIcon(QIcon(VelminaIcons::pixmap(m_playing ? NotebookGlyphs::pause() : NotebookGlyphs::play(), 22, Qt::white,
                                               devicePixelRatioF())));
    update();
}

QCoro::Task<> NotebookVoiceAsset::toggle()
{
    // Only asks for the pause; m_playing changes when the player reports its new state.
    if (m_playing) {
        m_player->pause();
        co_return;
    }
    // Copied into the coroutine's frame, since m_alive itself is gone once the view is destroyed
    // during the wait.
    const std::shared_ptr<bool> alive = m_alive;
    try {
        // Opened anew each time: after a pause it plays from the start.
        auto playing = m_player->play(DeviceFileSource{m_file});
        co_await std::move(playing);
    } catch (const AudioOpenError &error) {
        // Nothing to show on the note: the view stays stopped.
        WindowsLog::write(QStringLiteral("Notebook voice note not opened: %1").arg(QString::fromUtf8(error.what())));
        if (*alive) {
            m_playing = false;
            refresh();
        }
    }
}

void NotebookVoiceAsset::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors colors = VelminaColors::of(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.subtle());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    // The play button's filled circle.
    painter.setBrush(colors.accent);
    // The button is a child and paints over this, so its white glyph gets the accent colour behind
    // it. The circle follows the button's geometry, which is in this widget's coordinates.
    painter.drawEllipse(QRectF(m_play->geometry()).adjusted(1, 1, -1, -1));
}

// ---- the recorder

VoiceRecorderSheet::VoiceRecorderSheet(std::unique_ptr<AudioRecorder> recorder, Clock &clock, QString tempDir,
                                       QWidget *parent)
    : QWidget(parent)
    , m_recorder(std::move(recorder))
    , m_clock(clock)
    , m_tempDir(std::move(tempDir))
{
    setObjectName(QStringLiteral("notebook-voice-recorder"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    m_mic = new QLabel;
    m_mic->setObjectName(QStringLiteral("notebook-recorder-mic"));
    m_mic->setAlignment(Qt::AlignCenter);
    m_mic->setFixedHeight(44);
    column->addWidget(m_mic);
    m_status = plainLabel({});
    m_status->setObjectName(QStringLiteral("notebook-recorder-status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    applyTextStyle(m_status, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyLarge.withSize(16).withColor(VelminaColors::of(w).textMain);
    });
    column->addWidget(m_status);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Adds each button to the row with the same stretch, so both get equal shares of the width.
    const auto button = [&](const char *label, const char *name) {
        auto *b = new QToolButton;
        b->setText(notebookText(label));
        b->setObjectName(QLatin1String(name));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(44);
        buttons->addWidget(b, 1);
        return b;
    };
    m_cancel = button("Отмена", "notebook-recorder-cancel");
    m_save = button("Сохранить", "notebook-recorder-save");
    connect(m_cancel, &QToolButton::clicked, this, [this] { spawnDetached(finish(false)); });
    connect(m_save, &QToolButton::clicked, this, [this] { spawnDetached(finish(true)); });
    column->addLayout(buttons);
    refresh();
}

VoiceRecorderSheet::~VoiceRecorderSheet()
{
    *m_alive = false;
    // The ticker's callback holds a bare `this`, so it is stopped before the recorder is released.
    m_ticker.reset();
    m_recorder->release();
}

QString VoiceRecorderSheet::statusText() const
{
    // An error takes the place of the whole line, time included.
    return m_error ? *m_error : notebookText("Идёт запись") + QStringLiteral(" · ") + notebookClockText(m_elapsed);
}

void VoiceRecorderSheet::refresh()
{
    m_status->setText(statusText());
    const VelminaColors colors = VelminaColors::of(this);
    m_mic->setPixmap(VelminaIcons::pixmap(NotebookGlyphs::voice(), 36, m_error ? colors.textSec : colors.danger(),
                                          devicePixelRatioF()));
    // After an error there is nothing to save, but "Отмена" stays on as the way out of the sheet.
    // Once finish() has begun, both are off.
    m_save->setEnabled(!m_error && !m_finishing);
    m_cancel->setEnabled(!m_finishing);
}

void VoiceRecorderSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show starts a recording; hiding the sheet and showing it again does not start
    // a second one.
    if (std::exchange(m_started, true))
        return;
    spawnDetached(start());
}

QCoro::Task<> VoiceRecorderSheet::start()
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        const bool allowed = co_await m_recorder->hasPermission();
        if (!*alive)
            co_return;
        if (!allowed) {
            // The sheet stays open with this text until the user cancels, and m_path stays empty
            // because no file was named.
            m_error = notebookText("Нет доступа к микрофону");
            refresh();
            co_return;
        }
        // Stored before the recorder starts, so finish() knows which file to delete even if stop()
        // gives no path. The time in milliseconds keeps the names of separate recordings apart.
        m_path = QDir(m_tempDir).filePath(QStringLiteral("note_voice_%1.m4a").arg(m_clock.nowMillis()));
        QDir().mkpath(m_tempDir);
        // At 64,000 bits a second, a minute of recording takes about 480 kB.
        AudioRecordSettings settings{.encoder = AudioEncoder::aacLc,
                                     .bitRate = 64'000,
                                     .sampleRate = 44'100,
                                     .channels = 2,
                                     .autoGain = false,
                                     .echoCancel = false,
                                     .noiseSuppress = false};
        auto starting = m_recorder->start(settings, m_path);
        co_await std::move(starting);
        // A button may have been pressed while the recorder was starting. finish() has then
        // already reset the ticker, and a new one would go on counting in a closing sheet.
        if (!*alive || m_finishing)
            co_return;
        // Counts ticks from the moment the recorder has started, so neither the permission
        // question nor the start-up adds to the time.
        m_ticker = m_clock.repeating(std::chrono::seconds(1), [this] {
            ++m_elapsed;
            refresh();
        });
    } catch (const WaitCancelled &) {
        // A cancelled wait is passed on and not shown as a failed start.
        throw;
    } catch (const std::exception &) {
        if (*alive) {
            m_error = notebookText("Не удалось начать запись");
            refresh();
        }
    }
}

QCoro::Task<> VoiceRecorderSheet::finish(bool keep)
{
    if (m_finishing)
        co_return;
    // Set before the first wait, so a second click returns at the check above; start() reads it
    // too.
    m_finishing = true;
    m_ticker.reset();
    refresh();
    const std::shared_ptr<bool> alive = m_alive;
    // Copied because the sheet, and m_path with it, may be gone after the wait.
    const QString started = m_path;
    std::optional<QString> path;
    try {
        path = co_await m_recorder->stop();
    } catch (const WaitCancelled &) {
        throw;
    } catch (const std::exception &) {
        // A failed stop counts as no recording, so even "Сохранить" then closes the sheet without
        // a path.
        path.reset();
    }
    // A sheet that went while the recording was written (its note or page
    // closed) hands nothing over, so what it wrote goes too.
    if (!keep || !*alive) {
        // Both the path the recorder returned and the one it was given are removed. They may be
        // the same file; the second removal then just finds nothing.
        if (path)
            QFile::remove(*path);
        if (!started.isEmpty())
            QFile::remove(started);
    }
    if (!*alive)
        co_return;
    // The value given here is what showVoiceRecorderSheet() gets when its wait ends. Nothing may
    // touch the sheet after this call.
    closeEnclosingLayer(this, keep && path ? std::optional<QVariant>(*path) : std::nullopt);
}

QCoro::Task<std::optional<QString>> showVoiceRecorderSheet(QWidget *context, std::unique_ptr<AudioRecorder> recorder,
                                                           Clock &clock, QString tempDir)
{
    // Without a host nothing is shown or recorded, and the recorder is destroyed along with this
    // coroutine's parameters.
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    auto *sheet = new VoiceRecorderSheet(std::move(recorder), clock, std::move(tempDir));
    auto showing = host->showSheet(sheet, {.isScrollControlled = true, .topRadius = 24, .useSafeArea = true, .isDismissible = false});
    const std::optional<QVariant> result = co_await std::move(showing);
    // Cancelling closes the layer without a value. A value that is not text counts as none as
    // well.
    if (!result || result->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result->toString();
}

// ---- the picture viewer

NotebookPictureViewer::NotebookPictureViewer(QString name, QString file, bool editable, QWidget *parent)
    : NavigatorPage(parent)
    , m_file(std::move(file))
{
    setObjectName(QStringLiteral("NotebookPictureViewer"));
    m_bar = new QWidget(this);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(8, 4, 12, 4);
    bar->addWidget(makePageBackButton(this, QStringLiteral("notebook-viewer-back")));
    auto *title = new QLabel;
    title->setObjectName(QStringLiteral("notebook-viewer-title"));
    // A file name containing something like "<b>" is shown as written, not read as markup.
    title->setTextFormat(Qt::PlainText);
    title->setText(name);
    title->setToolTip(name);
    // A long name cannot push the page wider; the tooltip has it in full.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    applyTextStyle(title, [](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withWeight(700).withColor(VelminaColors::of(w).textMain);
    });
    bar->addWidget(title, 1);
    if (editable) {
        m_edit = new QToolButton;
        m_edit->setObjectName(QStringLiteral("notebook-viewer-edit"));
        m_edit->setText(notebookText("Редактировать рисунок"));
        m_edit->setAutoRaise(true);
        connect(m_edit, &QToolButton::clicked, this, [this] {
            // Pops only while this page is on top, since otherwise pop() would close a different
            // page.
            if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
                navigator->pop(QVariant(true));
        });
        bar->addWidget(m_edit);
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_bar);
    // Keeps the bar at the top. The picture is no widget: paintEvent() draws it into the space
    // left below.
    column->addStretch(1);
}

NotebookPictureViewer::~NotebookPictureViewer() { *m_alive = false; }

QRectF NotebookPictureViewer::imageArea() const
{
    return QRectF(rect()).adjusted(0, m_bar->height(), 0, 0);
}

void NotebookPictureViewer::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    if (m_decoded || m_decoding)
        return;
    m_decoding = true;
    // Decoded once, for the window's width in device pixels; zooming in enlarges these pixels and
    // reads nothing more from the file.
    decodeForView(m_alive, m_file, int(std::lround(window()->width() * devicePixelRatioF())), [this](QImage image) {
        m_image = std::move(image);
        m_decoded = true;
        update();
    });
}

void NotebookPictureViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const VelminaColors colors = VelminaColors::of(this);
    painter.fillRect(rect(), colors.bgBody);
    const QRectF area = imageArea();
    if (isBroken()) {
        painter.setPen(colors.textSec);
        painter.drawText(area, Qt::AlignCenter, notebookText("Фото недоступно"));
        return;
    }
    // Still decoding: the page shows just its background.
    if (m_image.isNull())
        return;
    // Fitted whole first, then zoomed: a 1000 × 500 picture in an area of 800 × 600 is 800 × 400,
    // and 1600 × 800 at a zoom of 2.
    const QSizeF size = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatio) * m_zoom;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Keeps a zoomed or dragged picture from showing behind the bar.
    painter.setClipRect(area);
    painter.drawImage(QRectF(area.center() + m_pan - QPointF(size.width() / 2, size.height() / 2), size), m_image);
}

void NotebookPictureViewer::wheelEvent(QWheelEvent *event)
{
    if (m_image.isNull())
        return;
    m_zoom = pictureWheelZoom(m_zoom, event->angleDelta().y(), m_image.size(), imageArea().size());
    // A picture back at its fitted size returns to the middle, as dragging is off at that zoom and
    // could not bring it back.
    if (m_zoom == 1)
        m_pan = {};
    update();
    event->accept();
}

void NotebookPictureViewer::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position();
    NavigatorPage::mousePressEvent(event);
}

void NotebookPictureViewer::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && m_zoom > 1) {
        m_pan += event->position() - m_pressAt;
        // Moves along with the pointer, so each event adds only its own step: from 100 to 110 to
        // 125 adds 10 and 15, where measuring from the press would add 10 and 25.
        m_pressAt = event->position();
        update();
    }
}

void NotebookPictureViewer::mouseDoubleClickEvent(QMouseEvent *)
{
    // Any zoom above 1 goes back to fitted, and a fitted picture goes to 2. The pan is cleared
    // both ways, so the zoom is about the middle and not the clicked point.
    m_zoom = m_zoom > 1 ? 1 : 2;
    m_pan = {};
    update();
}

} // namespace velmina
