/*
 * Keeps one scene (picture, offset, scale, turn, eraser strokes, caption) that the controls and
 * the canvas change and that painting and saving read. The canvas turns widget positions into a
 * 512-unit frame and hands presses, drags and zooms to the page, which applies them by its current
 * mode. refresh() then brings the widgets in line with the state, while drags and sliders ask for
 * just a repaint. Decoding and background removal run on workers; their coroutines check that the
 * page still exists before touching it. While a removal runs, the busy flag shuts out gestures,
 * mode changes, reset and saving.
 */
#include "ui/stickers/workshop/sticker_image_editor.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "ui/auth/auth_input.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/stickers/workshop/sticker_background.h"
#include "ui/stickers/workshop/workshop_page_parts.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "ui/winter/winter_indoor.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmina {
namespace {

// A double, so that scale factors such as 512 / width are not cut to whole numbers.
constexpr double kEditorFrame = kStickerFrame;
constexpr double kDefaultTextSize = 42;

// Decoded at a width of 512, the height following, smaller pictures scaled
// up; premultiplied, as the canvas draws it.
QImage decodedAt512(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size is asked for before read(), which does the scaling. A 1024 × 768 picture becomes
    // 512 × 384; a very flat one of 2000 × 1 would round to a height of 0 and is held at 1. When
    // the reader cannot tell the size, the picture is decoded at its own.
    if (size.isValid() && size.width() > 0)
        reader.setScaledSize(QSize(kStickerFrame, std::max(1, int(std::lround(double(size.height()) * kEditorFrame / size.width())))));
    const QImage image = reader.read();
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// An empty array stands for a failed write; both callers test for it.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "png"))
        return {};
    return bytes;
}

// The picture alone, contained and centred in 512 × 512: the removal's
// picture space is then the editor's own.
QImage containedRender(const QImage &image)
{
    QImage out(kStickerFrame, kStickerFrame, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The rectangle is laid out about the origin, so it moves by 256 both ways to sit in the
    // middle of the image.
    painter.drawImage(stickerPictureRect(image).translated(kEditorFrame / 2, kEditorFrame / 2), image);
    return out;
}

QAbstractButton *chip(const QString &text, const QString &name, bool checkable)
{
    QPushButton *button = makeOutlinedButton(text);
    button->setObjectName(name);
    button->setCheckable(checkable);
    return button;
}

} // namespace

// The page is kept in m_editor as well as passed as the parent, because adding the canvas to a
// layout inside the scroll area gives it another parent.
StickerCanvas::StickerCanvas(StickerImageEditor *editor) : QWidget(editor), m_editor(editor)
{
    setObjectName(QStringLiteral("sticker_canvas"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Asks layouts for a height equal to the width. toFrame() and paintEvent() take their one
    // scale from the width, so the canvas has to stay square to show the whole frame.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumSize(200, 200);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
}

// The frame runs from 0 to 512 across the widget, whatever its size: at a width of 256 the point
// (64, 100) becomes (128, 200). A width of 0 counts as 1, which avoids a division by zero.
QPointF StickerCanvas::toFrame(QPointF point) const { return point * (kEditorFrame / std::max(1, width())); }
QPointF StickerCanvas::fromFrame(QPointF frame) const { return frame * (std::max(1, width()) / kEditorFrame); }

void StickerCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double side = width();
    // The checker is painted by the canvas and is not part of the scene, so it shows through
    // cleared parts on screen without entering the sticker that save() renders from the scene.
    paintChecker(painter, QRectF(0, 0, side, side));
    paintSticker(painter, m_editor->scene(), side, &m_outlines);
}

void StickerCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_editor->setPointerDown(true);
    m_pressedAt = event->position();
    m_moved = false;
    m_gesture = true;
    m_editor->gestureStart(toFrame(event->position()));
}

void StickerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_gesture)
        return;
    // Once the pointer has been more than 3 pixels away, sideways and upright distance added, the
    // press stays a drag even if it comes back. A wobble of (2, 1) adds up to 3 and is still a
    // click.
    m_moved = m_moved || (event->position() - m_pressedAt).manhattanLength() > 3;
    m_editor->gestureUpdate(toFrame(event->position()), 1.0);
    update();
}

void StickerCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    m_editor->setPointerDown(false);
    if (!m_gesture)
        return;
    m_gesture = false;
    // Drags were already handled by gestureUpdate(); a press that stayed in place goes to tap(),
    // which acts in the background-picking mode alone.
    if (!m_moved)
        m_editor->tap(toFrame(event->position()));
    update();
}

void StickerCanvas::wheelEvent(QWheelEvent *event)
{
    // Ignoring the event passes it on to the parent, so the wheel without Ctrl scrolls the page
    // around the canvas.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    // One wheel notch zooms by 10 %, about the point under the pointer.
    const QPointF focal = toFrame(event->position());
    // Each wheel event is a whole gesture: gestureStart() takes the current scale as the base and
    // the factor applies to that. A delta of 240 gives 1.1 × 1.1 = 1.21, one of -120 about 0.91,
    // so a step in and a step out cancel within the scale limits.
    m_editor->gestureStart(focal);
    m_editor->gestureUpdate(focal, std::pow(1.1, event->angleDelta().y() / 120.0));
    event->accept();
    update();
}

bool StickerCanvas::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The value of a native zoom is the change since the last event, so 0.05 becomes a
            // factor of 1.05 on the scale that gestureStart() has just stored.
            const QPointF focal = toFrame(mapFromGlobal(gesture->globalPosition()));
            m_editor->gestureStart(focal);
            m_editor->gestureUpdate(focal, 1.0 + gesture->value());
            update();
            return true;
        }
    }
    return QWidget::event(event);
}

StickerImageEditor::StickerImageEditor(QByteArray imageBytes, QWidget *parent)
    : NavigatorPage(parent)
    , m_imageBytes(std::move(imageBytes))
{
    setObjectName(QStringLiteral("StickerImageEditor"));
    new WinterIndoor(this);
    auto *done = new VelminaFilledButton(l10n::tr(QStringLiteral("Готово")), [this] { save(); });
    done->setObjectName(QStringLiteral("sticker_editor_done"));
    done->setMetrics({.minHeight = 36, .iconSize = 18, .horizontalPadding = 16});
    m_done = done;
    auto *bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Конструктор стикера")), {done},
                                          makePageBackButton(this), this);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    m_messageLabel = bodyTextLabel(QString(), 14, 500, false, true);
    m_messageLabel->setObjectName(QStringLiteral("sticker_editor_message"));
    whenThemed(m_messageLabel, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(w).danger());
        w->setPalette(palette);
    });
    column->addWidget(m_messageLabel);
    m_progress = new QProgressBar;
    // A range of 0 to 0 makes the bar a moving one without a percentage, as the workers report no
    // progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    column->addWidget(m_progress);
    m_canvas = new StickerCanvas(this);
    column->addWidget(m_canvas);
    column->addSpacing(8);

    auto *controls = new QWidget;
    auto *wrap = new QGridLayout(controls);
    wrap->setSpacing(8);
    const struct {
        const char *text;
        const char *name;
        bool checkable;
        std::function<void()> run;
    } buttons[] = {
        {"Перемещение", "sticker_editor_move", true, [this] { setMode(Mode::move); }},
        {"Ластик", "sticker_editor_eraser", true, [this] { setMode(Mode::eraser); }},
        {"Переместить текст", "sticker_editor_text_move", true, [this] { setMode(Mode::textMove); }},
        {"Отменить ластик", "sticker_editor_undo", false,
         [this] {
             // One stroke is one press of the eraser, however many points it gathered, so undo
             // takes back a whole rub.
             if (!m_scene.eraseStrokes.isEmpty())
                 m_scene.eraseStrokes.removeLast();
             refresh();
         }},
        {"Повернуть", "sticker_editor_rotate", false,
         [this] {
             // A quarter turn in radians, added on each click. The strokes are held in picture
             // coordinates, so they turn with the picture.
             m_scene.rotation += 1.5707963267948966;
             refresh();
         }},
        {"Убрать однотонный фон", "sticker_editor_remove_background", false,
         [this] { spawnDetached(removeBackground(std::nullopt)); }},
        {"Выбрать цвет фона", "sticker_editor_pick", true,
         [this] { setMode(m_mode == Mode::pickBackground ? Mode::move : Mode::pickBackground); }},
        {"Сбросить", "sticker_editor_reset", false, [this] { reset(); }},
    };
    int index = 0;
    for (const auto &b : buttons) {
        // Two columns filled row by row: index 4 lands in row 2, column 0, counted from 0. The
        // object names are also the keys by which refresh() finds the buttons, so both lists must
        // agree.
        QAbstractButton *button = chip(l10n::tr(QString::fromUtf8(b.text)), QString::fromLatin1(b.name), b.checkable);
        connect(button, &QAbstractButton::clicked, this, b.run);
        wrap->addWidget(button, index / 2, index % 2);
        ++index;
    }
    column->addWidget(controls);

    column->addWidget(bodyTextLabel(l10n::tr(QStringLiteral("Масштаб")), 13, 500, true));
    m_scaleSlider = new QSlider(Qt::Horizontal);
    m_scaleSlider->setObjectName(QStringLiteral("sticker_editor_scale"));
    // The slider counts hundredths, 30 to 300. The range is set before the signal is connected,
    // because lifting the slider from 0 to its minimum emits valueChanged, which would set the
    // scene's scale to 0.3.
    m_scaleSlider->setRange(int(kMinScale * 100), int(kMaxScale * 100));
    connect(m_scaleSlider, &QSlider::valueChanged, this, [this](int value) {
        // A value that already matches the scene is dropped, so a pinched scale of 1.234, shown as
        // 123, is not cut to 1.23.
        if (std::lround(m_scene.scale * 100) == value)
            return;
        m_scene.scale = value / 100.0;
        m_canvas->update();
    });
    column->addWidget(m_scaleSlider);

    AuthTextField *captionBox =
        workshopLineField(l10n::tr(QStringLiteral("Текст на стикере")), 60, QStringLiteral("sticker_editor_caption"));
    m_caption = captionBox->edit();
    m_caption->setAccessibleName(l10n::tr(QStringLiteral("Текст на стикере")));
    connect(m_caption, &QLineEdit::textChanged, this, [this](const QString &text) {
        // A full refresh() and not just a repaint, because the first character typed or the last
        // one deleted also shows or hides the text controls.
        m_scene.caption = text;
        refresh();
    });
    column->addWidget(captionBox);
    m_textSizeRow = new QWidget;
    auto *sizeColumn = new QVBoxLayout(m_textSizeRow);
    sizeColumn->setContentsMargins(0, 0, 0, 0);
    sizeColumn->addWidget(bodyTextLabel(l10n::tr(QStringLiteral("Размер текста")), 13, 500, true));
    m_textSizeSlider = new QSlider(Qt::Horizontal);
    m_textSizeSlider->setObjectName(QStringLiteral("sticker_editor_text_size"));
    // Again the range comes before the connection, or the jump from 0 to 18 would overwrite the
    // scene's text size.
    m_textSizeSlider->setRange(18, 82);
    connect(m_textSizeSlider, &QSlider::valueChanged, this, [this](int value) {
        m_scene.textSize = value;
        m_canvas->update();
    });
    sizeColumn->addWidget(m_textSizeSlider);
    column->addWidget(m_textSizeRow);

    auto *colours = new QHBoxLayout;
    colours->setSpacing(8);
    const struct {
        QRgb colour;
        const char *name;
    } palette[] = {{0xFFFFFFFF, "белый"}, {0xFF000000, "чёрный"}, {0xFF486B84, "синий"}, {0xFFD96878, "розовый"}};
    for (const auto &entry : palette) {
        auto *swatch = new QToolButton;
        // The name ends in the colour's hex value, ff486b84 for the blue, and refresh() finds the
        // chosen swatch by that ending.
        swatch->setObjectName(QStringLiteral("sticker_editor_colour_") + QString::number(entry.colour, 16));
        swatch->setCheckable(true);
        swatch->setFixedSize(36, 36);
        swatch->setAccessibleName(l10n::trFormat(QStringLiteral("Цвет текста: {0}"), {l10n::tr(QString::fromUtf8(entry.name))}));
        swatch->setCursor(Qt::PointingHandCursor);
        // The ring in the theme's border colour, the chosen one in its accent.
        whenThemed(swatch, [fill = QColor(entry.colour).name()](QWidget *w) {
            const VelminaColors &colors = VelminaColors::of(w);
            w->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 18px; }"
                                            "QToolButton:checked { border: 3px solid %3; }")
                                 .arg(fill, colors.border.name(), colors.accent.name()));
        });
        const QColor colour = QColor::fromRgb(entry.colour);
        connect(swatch, &QToolButton::clicked, this, [this, colour] {
            m_scene.textColor = colour;
            refresh();
        });
        colours->addWidget(swatch);
    }
    colours->addStretch(1);
    column->addLayout(colours);
    column->addWidget(bodyTextLabel(
        l10n::tr(QStringLiteral("Перемещайте изображение и меняйте масштаб двумя пальцами. Прозрачная сетка не попадёт в стикер.")),
        14, 400, true, true));
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    // A wide window keeps the canvas at a size the controls below it can
    // follow.
    scroll->setWidget(new VelminaContentFrame(content, 560));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaPageScaffold(bar, scroll, nullptr, std::nullopt, this));
    // refresh() uses the widget pointers and the named buttons directly, so it runs once all of
    // them exist.
    refresh();
    spawnDetached(loadPicture(m_imageBytes));
}

StickerImageEditor::~StickerImageEditor() = default;

QAbstractButton *StickerImageEditor::button(const QString &objectName) const
{
    return findChild<QAbstractButton *>(objectName);
}

// Writes the state into the widgets and leaves the scene alone, so it can follow any change.
void StickerImageEditor::refresh()
{
    m_messageLabel->setText(m_message.value_or(QString()));
    m_messageLabel->setVisible(m_message.has_value());
    m_progress->setVisible(m_busy);
    m_done->setEnabled(!m_busy);
    const struct {
        const char *name;
        bool checked;
    } modes[] = {{"sticker_editor_move", m_mode == Mode::move},
                 {"sticker_editor_eraser", m_mode == Mode::eraser},
                 {"sticker_editor_text_move", m_mode == Mode::textMove},
                 {"sticker_editor_pick", m_mode == Mode::pickBackground}};
    for (const auto &mode : modes) {
        QAbstractButton *chip = button(QString::fromLatin1(mode.name));
        // A click has already toggled a checkable button by itself. Setting it from m_mode puts
        // that right: a second click on the move button leaves it checked.
        chip->setChecked(mode.checked);
        chip->setEnabled(!m_busy);
    }
    for (const char *name : {"sticker_editor_remove_background", "sticker_editor_reset"})
        button(QString::fromLatin1(name))->setEnabled(!m_busy);
    button(QStringLiteral("sticker_editor_text_move"))->setVisible(!m_scene.caption.isEmpty());
    m_textSizeRow->setVisible(!m_scene.caption.isEmpty());
    m_scaleSlider->setEnabled(!m_busy);
    m_textSizeSlider->setEnabled(!m_busy);
    {
        // Blocked so that showing a value is not taken for the person setting one; the text size
        // below needs the same.
        const QSignalBlocker quiet(m_scaleSlider);
        m_scaleSlider->setValue(int(std::lround(m_scene.scale * 100)));
    }
    {
        const QSignalBlocker quiet(m_textSizeSlider);
        m_textSizeSlider->setValue(int(std::lround(m_scene.textSize)));
    }
    for (QToolButton *swatch : findChildren<QToolButton *>())
        if (swatch->objectName().startsWith(QLatin1String("sticker_editor_colour_")))
            swatch->setChecked(swatch->objectName().endsWith(QString::number(m_scene.textColor.rgba(), 16)));
    m_canvas->update();
}

void StickerImageEditor::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    refresh();
}

void StickerImageEditor::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void StickerImageEditor::setMode(Mode mode)
{
    if (m_busy)
        return;
    m_mode = mode;
    // The hint comes and goes with the picking mode. Choosing another mode clears this text alone,
    // so an error message stays.
    if (mode == Mode::pickBackground)
        m_message = l10n::tr(QStringLiteral("Нажмите на фон, который хотите убрать."));
    else if (m_message == l10n::tr(QStringLiteral("Нажмите на фон, который хотите убрать.")))
        m_message.reset();
    refresh();
}

void StickerImageEditor::gestureStart(QPointF focal)
{
    if (m_busy || m_mode == Mode::pickBackground)
        return;
    // Stores the picture point under the pointer and the pointer's distance from the text. Updates
    // work from these start values and do not add up small steps, so rounding errors cannot pile
    // up during a long drag.
    m_gestureAnchor = frameToPicture(m_scene, focal);
    m_textDragAnchor = focal - m_scene.textOffset;
    m_scaleAtGestureStart = m_scene.scale;
    // The size is divided by the scale because strokes live in picture coordinates: at scale 2 it
    // is 16, which again covers 32 frame units. The stroke starts with one point, so a press
    // without movement is a stroke too.
    if (m_mode == Mode::eraser)
        m_scene.eraseStrokes.append(EraseStroke{{m_gestureAnchor}, kEraserOnScreen / m_scene.scale});
}

void StickerImageEditor::gestureUpdate(QPointF focal, double scaleFactor)
{
    if (m_busy || m_mode == Mode::pickBackground)
        return;
    if (m_mode == Mode::eraser) {
        if (!m_scene.eraseStrokes.isEmpty())
            m_scene.eraseStrokes.last().points.append(frameToPicture(m_scene, focal));
    } else if (m_mode == Mode::textMove) {
        m_scene.textOffset = focal - m_textDragAnchor;
    } else {
        // The factor counts from the start of the gesture: a scale of 1.5 and a factor of 3 ask
        // for 4.5, held at 3.
        m_scene.scale = std::clamp(m_scaleAtGestureStart * scaleFactor, kMinScale, kMaxScale);
        // Finds the offset that puts the anchored picture point back under the pointer. Without a
        // turn, anchor (100, 0), scale 2 and focal (356, 256) give (100, 0) - (200, 0) = (-100,
        // 0). It uses the clamped scale, so the point stays put at the limits too.
        m_scene.offset = (focal - QPointF(kEditorFrame / 2, kEditorFrame / 2)) - rotatedBy(m_gestureAnchor * m_scene.scale, m_scene.rotation);
        const QSignalBlocker quiet(m_scaleSlider);
        m_scaleSlider->setValue(int(std::lround(m_scene.scale * 100)));
    }
    m_canvas->update();
}

void StickerImageEditor::tap(QPointF focal)
{
    if (m_mode != Mode::pickBackground || m_busy)
        return;
    // Scene coordinates count from the picture's centre, the removal's from the top left corner of
    // the 512 × 512 render, so (0, 0) becomes (256, 256).
    const QPointF sample = frameToPicture(m_scene, focal) + QPointF(kEditorFrame / 2, kEditorFrame / 2);
    // Picking lasts for one click.
    m_mode = Mode::move;
    spawnDetached(removeBackground(sample));
}

QCoro::Task<> StickerImageEditor::loadPicture(QByteArray bytes)
{
    const QPointer<StickerImageEditor> self(this);
    // Numbers the loads so that the newest one wins: if reset() starts load 3 while load 2 is
    // still decoding, the result of 2 is dropped.
    const int load = ++m_loads;
    auto working = runOnWorker<QImage>([bytes] { return decodedAt512(bytes); });
    const QImage image = co_await std::move(working);
    // The page is tested first, since m_loads can be read only while it exists.
    if (!self || load != m_loads)
        co_return;
    if (image.isNull()) {
        setMessage(l10n::tr(QStringLiteral("Не удалось открыть изображение")));
        co_return;
    }
    m_scene.image = image;
    refresh();
}

QCoro::Task<> StickerImageEditor::removeBackground(std::optional<QPointF> sample)
{
    if (m_busy || m_scene.image.isNull())
        co_return;
    const QPointer<StickerImageEditor> self(this);
    // Cleared before setBusy(), whose refresh() then shows both changes at once.
    m_message.reset();
    setBusy(true);
    // The render gives the picture the square space the sample is measured in, whatever its shape.
    // Offset, turn, strokes and caption are not drawn into it and stay editable.
    const QByteArray png = pngOf(containedRender(m_scene.image));
    auto removal =
        runOnWorker<std::optional<QByteArray>>([png, sample] { return removeSampledBackground(png, sample); });
    const std::optional<QByteArray> result = co_await std::move(removal);
    if (!self)
        co_return;
    // An empty PNG means that the render could not be encoded, so it is reported as a failure
    // before the comparison below.
    if (!result || png.isEmpty()) {
        m_message = l10n::tr(QStringLiteral("Не удалось убрать фон"));
    } else if (*result == png) {
        m_message = l10n::tr(QStringLiteral("Фон не изменился. Выберите его цвет на изображении."));
    } else {
        auto working = runOnWorker<QImage>([bytes = *result] { return decodedAt512(bytes); });
        const QImage image = co_await std::move(working);
        // The page may also have gone during this second wait, so it is tested again.
        if (!self)
            co_return;
        if (image.isNull())
            m_message = l10n::tr(QStringLiteral("Не удалось убрать фон"));
        else
            m_scene.image = image;
    }
    setBusy(false);
}

void StickerImageEditor::reset()
{
    if (m_busy)
        return;
    // The caption, its colour and the mode are kept. The picture is decoded afresh from the bytes
    // the page was opened with, which brings back a removed background.
    m_scene.offset = {};
    m_scene.textOffset = {};
    m_scene.textSize = kDefaultTextSize;
    m_scene.scale = 1;
    m_scene.rotation = 0;
    m_scene.eraseStrokes.clear();
    m_message.reset();
    refresh();
    spawnDetached(loadPicture(m_imageBytes));
}

QCoro::Task<bool> StickerImageEditor::willPop()
{
    // A caption of spaces counts as none. Moving, zooming, turning or removing the background does
    // not lead to the question.
    if (m_scene.caption.trimmed().isEmpty() && m_scene.eraseStrokes.isEmpty())
        co_return true;
    const QPointer<StickerImageEditor> self(this);
    auto confirming = confirmLeavingWorkshopEdits(this);
    const bool leave = co_await std::move(confirming);
    // If the page was destroyed while the question was open, the answer is no.
    co_return leave && self;
}

void StickerImageEditor::save()
{
    if (m_scene.image.isNull() || m_busy)
        return;
    setBusy(true);
    const QImage sticker = renderSticker(m_scene);
    // Looks for one pixel with an alpha above 0 and stops at the first, so a picture dragged out
    // of the frame or fully erased is not saved as an empty sticker. Reading the lines as QRgb
    // relies on 32-bit pixels.
    bool visible = false;
    for (int y = 0; y < sticker.height() && !visible; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(sticker.constScanLine(y));
        for (int x = 0; x < sticker.width() && !visible; ++x)
            visible = qAlpha(line[x]) != 0;
    }
    if (!visible) {
        m_message = l10n::tr(QStringLiteral("Стикер пуст. Верните изображение в кадр или отмените стирание."));
        setBusy(false);
        return;
    }
    const QByteArray png = pngOf(sticker);
    if (png.isEmpty()) {
        m_message = l10n::tr(QStringLiteral("Не удалось сохранить стикер"));
        setBusy(false);
        return;
    }
    setBusy(false);
    markClosing();
    // The PNG bytes travel as the page's result; without a Navigator above it nothing is popped.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop(QVariant(png));
}

} // namespace velmina
