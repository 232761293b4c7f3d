/*
 * Edits one photo on a navigator page and closes with the result as JPEG bytes. A worker reads the
 * picture into m_image, which holds the current state at full size; commit() replaces it and
 * pushes the old one on a bounded undo stack. chooseTool() starts a tool, finishTool() commits
 * what it made and backOutOfTool() drops it. Pointer positions go through toImage() and toPage(),
 * which follow the shown rectangle with its zoom and pan. confirm() and leave() end in
 * closeEditorRoute(), and openPhotoEditor() turns the popped value into bytes, no result or an
 * exception.
 */
#include "ui/composer/photo_editor_page.h"

#include "l10n/tr.h"
#include "theme/velmina_icons.h"
#include "ui/composer/composer_glyphs.h"

#include <QtCore/QBuffer>
#include <QtCore/QTimer>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTransform>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"
#include "utils/worker.h"
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// Sizes in widget pixels. imageArea() and layoutBars() both subtract the bars, so the picture and
// the panel follow when one of these heights changes.
constexpr int kBottomBar = 68;
constexpr int kTopBar = 56;
constexpr int kToolWidth = 90;
// Each step is a whole picture, so the depth bounds the memory. At 4 bytes a pixel a 4000 by 3000
// photo takes 48 MB, and twenty different states of it up to 960 MB.
constexpr std::size_t kUndoDepth = 20;

// A white labelled button on the editor's black bars; the tool buttons
// carry an icon over their label.
class EditorButton : public QAbstractButton {
public:
    EditorButton(const QString &label, std::optional<VelminaIcon> icon, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_icon(icon)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        // The icon decides the shape: with one the button is a fixed tile of the bottom bar,
        // without one only the height is fixed and the layout takes the width from sizeHint().
        if (icon)
            setFixedSize(kToolWidth, kBottomBar);
        else
            setFixedHeight(40);
    }
    QSize sizeHint() const override
    {
        return m_icon ? QSize(kToolWidth, kBottomBar) : QSize(fontMetrics().horizontalAdvance(text()) + 24, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 90);
        if (isChecked())
            painter.fillRect(rect(), QColor(255, 255, 255, 28));
        QFont font = this->font();
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(colour);
        if (m_icon) {
            VelminaIcons::paint(painter, QRectF((width() - 25) / 2.0, 10, 25, 25), *m_icon, colour);
            // A label wider than 86 pixels (the tile's 90 less 2 on each side) ends in an
            // ellipsis. It is measured with the 12 pixel font that draws it, not with the widget's
            // own font.
            painter.drawText(QRect(2, 40, width() - 4, 20), Qt::AlignHCenter | Qt::AlignTop,
                             QFontMetrics(font).elidedText(text(), Qt::ElideRight, width() - 4));
        } else {
            font.setPixelSize(14);
            painter.setFont(font);
            painter.drawText(rect(), Qt::AlignCenter, text());
        }
    }

private:
    std::optional<VelminaIcon> m_icon;
};

// Saturation, warmth, contrast and fade for each filter: our own looks.
struct FilterLook {
    // Saturation and contrast are factors, neutral at 1. Warmth is a share of 255 added to red and
    // taken from blue, and fade is the share of mid-grey mixed in; both are neutral at 0.
    double saturation, warmth, contrast, fade;
};

// The look follows from the filter's place in photoFilterNames(), so reordering that list changes
// what a name looks like. Index 3 gives saturation 0.55 + 0.45 = 1.0, warmth 0.04 * (21 % 9 - 4) =
// -0.04, contrast 0.9 + 0.21 = 1.11 and fade 0.03 * 3 = 0.09.
FilterLook lookOf(int index)
{
    return {0.55 + 0.15 * (index % 6), 0.04 * ((index * 7) % 9 - 4), 0.9 + 0.07 * (index % 4),
            0.03 * ((index * 5) % 4)};
}

// Runs the steps in a fixed order, saturation, warmth, contrast with brightness, then fade, on
// doubles. Values are clamped only when the pixel is written, so one step may pass 255 and a later
// one bring it back. Alpha is carried over unchanged.
QImage colourAdjusted(const QImage &source, double saturation, double warmth, double contrast, double fade,
                double brightness = 0)
{
    // In ARGB32 a scan line can be read as QRgb. If the source has that format already, the copy
    // shares its pixels until scanLine() detaches it, so the source keeps its own.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            double r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            // The weighted grey is the point the channels move away from or towards. Saturation 0
            // leaves all three at the grey; for pure red the grey is 76.2, and saturation 0.5
            // brings its red channel to about 165.6.
            const double grey = 0.299 * r + 0.587 * g + 0.114 * b;
            r = grey + (r - grey) * saturation;
            g = grey + (g - grey) * saturation;
            b = grey + (b - grey) * saturation;
            r += 255 * warmth;
            b -= 255 * warmth;
            // Contrast spreads the channels around 128, which itself stays put: at 1.1 a value of
            // 200 becomes 207.2 and one of 56 becomes 48.8.
            r = (r - 128) * contrast + 128 + 255 * brightness;
            g = (g - 128) * contrast + 128 + 255 * brightness;
            b = (b - 128) * contrast + 128 + 255 * brightness;
            // Fade narrows the range from both ends. At 0.09 black rises to 11.5 and white falls
            // to about 243.6.
            r = r * (1 - fade) + 128 * fade;
            g = g * (1 - fade) + 128 * fade;
            b = b * (1 - fade) + 128 * fade;
            line[x] = qRgba(std::clamp(int(r), 0, 255), std::clamp(int(g), 0, 255), std::clamp(int(b), 0, 255),
                            qAlpha(pixel));
        }
    }
    return image;
}

QImage blurred(const QImage &source)
{
    // A box blur through a small copy, smooth enough for a privacy blur.
    const QSize small = source.size() / 12;
    // QSize division rounds, so a side under 6 pixels gives 0 and there is no small copy to
    // enlarge; such a picture comes back as it was.
    if (small.isEmpty())
        return source;
    // The result has exactly the source's size. The blur brush paints with it as a texture over
    // the same picture, so each pixel must lie where it lay in the source.
    return source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage pixelated(const QImage &source)
{
    const QSize small = source.size() / 24;
    // As in blurred(), but here a side under 12 pixels rounds to 0 and the picture comes back
    // unchanged.
    if (small.isEmpty())
        return source;
    // The fast transformation takes the nearest pixel without mixing, both ways, which gives
    // blocks with hard edges. A picture 2400 wide shrinks to 100 columns and comes back in blocks
    // 24 pixels wide.
    return source.scaled(small, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The emoji tool's sets, by category; the first is filled as the user picks.
struct EmojiCategory {
    // Both strings are UTF-8. The name goes through l10n::tr() before it is shown or searched, and
    // the emoji are separated by spaces, at which showEmojiCategory() splits them.
    const char *name;
    const char *emoji;
};
// The first two places matter by number: showEmojiCategory() takes position 0 from m_recent
// instead of this table, and buildEmojiPanel() opens position 1 while nothing has been picked.
const EmojiCategory kEmojiCategories[] = {
    {"Недавние", ""},
    {"Смайлы и люди", "😀 😃 😄 😁 😆 😅 😂 🤣 🙂 😉 😊 😇 🥰 😍 🤩 😘 😋 😜 🤪 😎 🤓 🥳 😏 😒 😢 😭 😡 🤯 😱 🤗 🤔 😴 👍 👎 👏 🙏 👋 ✌️ 🤝 💪"},
    {"Животные и природа", "🐶 🐱 🐭 🐹 🐰 🦊 🐻 🐼 🐨 🐯 🦁 🐮 🐷 🐸 🐵 🐔 🐧 🐦 🦄 🐝 🦋 🐢 🐙 🐬 🌵 🌲 🌴 🍀 🌸 🌻 🌹 🌈 ☀️ 🌙 ⭐ ❄️ 🔥 🌊"},
    {"Еда и напитки", "🍏 🍎 🍐 🍊 🍋 🍌 🍉 🍇 🍓 🍒 🍑 🥭 🍍 🥥 🥑 🍅 🥕 🌽 🥐 🍞 🧀 🍳 🍔 🍟 🍕 🌭 🌮 🍣 🍜 🍰 🎂 🍩 🍪 🍫 🍿 ☕ 🍵 🍷"},
    {"Активность", "⚽ 🏀 🏈 ⚾ 🎾 🏐 🏉 🎱 🏓 🏸 🥅 🏒 ⛳ 🏹 🎣 🥊 🛹 ⛸️ 🎿 🏂 🏋️ 🤸 🚴 🏊 🏆 🥇 🎮 🎯 🎲 🎨 🎬 🎤 🎧 🎸 🎹 🥁"},
    {"Путешествия", "🚗 🚕 🚌 🚎 🏎️ 🚓 🚑 🚒 🚲 🛵 🏍️ 🚂 🚆 ✈️ 🚀 🛸 🚁 ⛵ 🚢 🗺️ 🗽 🗼 🏰 🏯 🏟️ 🎡 🎢 🏖️ 🏝️ 🏔️ ⛺ 🏠 🏙️ 🌃 🌉"},
    {"Предметы", "⌚ 📱 💻 ⌨️ 🖥️ 🖨️ 📷 📹 🎥 📺 📻 ⏰ 💡 🔦 🕯️ 💰 💎 🔧 🔨 🔑 🔒 🎁 🎈 🎉 ✉️ 📦 📌 📎 ✏️ 📚 📖 🔍"},
    {"Символы", "❤️ 🧡 💛 💚 💙 💜 🖤 🤍 💔 ❣️ 💕 💯 ✅ ❌ ⭕ ❗ ❓ ⚠️ ♻️ ✨ 💤 💬 🔔 🎵 ➕ ➖ ✖️ ➗ 🔴 🟢 🔵"},
    {"Флаги", "🏳️ 🏴 🏁 🚩 🇷🇺 🇧🇾 🇰🇿 🇺🇦 🇦🇲 🇬🇪 🇺🇸 🇬🇧 🇩🇪 🇫🇷 🇮🇹 🇪🇸 🇨🇳 🇯🇵 🇰🇷 🇮🇳 🇧🇷 🇹🇷"},
};
constexpr int kRecentEmoji = 24;

// buildAdjustPanel() casts a position here to PhotoAdjustment and updatePanelChecks() casts back,
// so the names must stay in the order of the enum's values.
const char *const kAdjustmentNames[] = {"Яркость", "Контраст", "Насыщенность", "Экспозиция", "Оттенок",
                                        "Теплота", "Резкость", "Выцветание", "Яркость (Lum)"};

// The crop tool's ratios after "Пропорции": free, then width to height.
const std::optional<double> kAspects[] = {std::nullopt, 1.0, 4.0 / 3.0, 3.0 / 4.0, 16.0 / 9.0, 9.0 / 16.0};
// Read with the same m_aspectIndex as kAspects, so the two arrays must keep the same length and
// order. The first name is not shown: without a ratio the hint takes the button's own label.
const char *const kAspectNames[] = {"", "1:1", "4:3", "3:4", "16:9", "9:16"};

// Edge bits that combine into corners: cropLeft | cropTop is 3, the top left one. A press sets at
// most one horizontal and one vertical bit, so 15 cannot come from edges and is free to mean
// moving the whole frame.
enum CropEdge { cropLeft = 1, cropTop = 2, cropRight = 4, cropBottom = 8, cropAll = 15 };

// A row that a plain wheel turns sideways (it has no height to scroll).
class SidewaysScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint delta = event->angleDelta();
        // The axis that turned more counts, so a touchpad's sideways swipe works as well as a
        // plain wheel.
        const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        QScrollBar *bar = horizontalScrollBar();
        if (bar->maximum() <= 0)
            return QScrollArea::wheelEvent(event);
        // One notch down has a delta of -120 and moves the row 60 pixels on. setValue() keeps the
        // result within the bar's range, so the ends need no check.
        bar->setValue(bar->value() - step / 2);
        event->accept();
    }
};

// One emoji of the emoji tool's grid.
class EmojiCell : public QAbstractButton {
public:
    EmojiCell(const QString &emoji, QWidget *parent) : QAbstractButton(parent)
    {
        setText(emoji);
        setAccessibleName(emoji);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(42, 42);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (underMouse())
            painter.fillRect(rect(), QColor(255, 255, 255, 30));
        QFont f = font();
        f.setPixelSize(26);
        painter.setFont(f);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// One entry of the filter list: the picture's middle under the filter,
// its name under it.
class FilterCell : public QAbstractButton {
public:
    FilterCell(const QString &name, QImage thumb, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_thumb(std::move(thumb))
    {
        setText(name);
        setAccessibleName(name);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(86, 92);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Centred in the fixed width of 86: the frame starts at 13, and it has the size of the
        // thumbnails buildFilterPanel() makes.
        const QRectF frame((width() - 60) / 2.0, 4, 60, 60);
        QPainterPath clip;
        clip.addRoundedRect(frame, 10, 10);
        // The clip rounds the thumbnail's corners and is lifted again before the ring of the
        // chosen filter, which lies 2 pixels outside the frame and would be cut off.
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(frame, m_thumb);
        painter.restore();
        if (isChecked()) {
            painter.setPen(QPen(Qt::white, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(frame.adjusted(-2, -2, 2, 2), 12, 12);
        }
        QFont font = this->font();
        font.setPixelSize(12);
        font.setBold(isChecked());
        painter.setFont(font);
        painter.setPen(isChecked() ? QColor(Qt::white) : QColor(255, 255, 255, 190));
        painter.drawText(QRect(0, 68, width(), 20), Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetrics(font).elidedText(text(), Qt::ElideRight, width() - 4));
    }

private:
    QImage m_thumb;
};

// The middle square of a picture, small: the filter list's thumbnails.
QImage thumbnailOf(const QImage &image, int side)
{
    if (image.isNull())
        return {};
    // The largest centred square: from 400 by 300 it takes an edge of 300 starting at x = 50, y =
    // 0. Scaling that square to a square cannot distort it.
    const int edge = std::min(image.width(), image.height());
    const QRect middle((image.width() - edge) / 2, (image.height() - edge) / 2, edge, edge);
    return image.copy(middle).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Called on a worker by prepare(), so it touches nothing of the page. A file that cannot be read
// gives a null image, which stays null through the conversion and is what prepare() tests.
QImage readPicture(const QString &path)
{
    QImageReader reader(path);
    // The format is told from the bytes, so a photo with a wrong or missing suffix can still be
    // read.
    reader.setDecideFormatFromContent(true);
    // Applies the orientation stored in the file, so cropping, drawing and saving all work on
    // upright pixels.
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// Relative to the picture fitted into the page, not to its own pixels; zoomAt() keeps the factor
// between 1 and this.
constexpr double kMaxZoom = 4;
// How far a press may move and still count as a click (the zoom's tap).
constexpr double kTapSlop = 4;

// A labelled slider row of a tool's panel.
QSlider *panelSliderOf(int minimum, int maximum, int value, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    // The range goes before the value because setValue() clamps to the range in force. A new
    // slider ends at 99, so a start value of 100 would lose a step.
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    slider->setMinimumWidth(160);
    slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: rgba(255,255,255,70); border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: white; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: white; width: 18px; margin: -7px 0; border-radius: 9px; }"));
    return slider;
}

} // namespace

// finishTool() asks this before it commits, so opening the tool and leaving the sliders at 0 adds
// no undo step.
bool PhotoAdjustments::isIdentity() const
{
    return std::all_of(values.begin(), values.end(), [](int v) { return v == 0; });
}

// Works in the order sharpness, exposure, hue, saturation, warmth, contrast with brightness,
// luminance, fade. Each step takes the result of the one before, so changing the order changes the
// picture. previewAdjustments() calls it on a small copy while a slider moves, finishTool() on the
// full picture.
QImage applyPhotoAdjustments(const QImage &source, const PhotoAdjustments &a)
{
    if (a.isIdentity() || source.isNull())
        return source;
    // Turns a slider value into -1 to 1. A value beyond the slider's range is cut first, so 150
    // counts as 100 and gives 1.
    const auto f = [&](PhotoAdjustment k) { return std::clamp(a[k], -100, 100) / 100.0; };
    QImage base = source.convertToFormat(QImage::Format_ARGB32);
    // Sharpness works on the difference from a softened copy (unsharp mask).
    const double sharp = f(PhotoAdjustment::sharpness);
    QImage soft;
    // The softened copy is made only when it is needed. The lower bound of 1 keeps a picture under
    // 3 pixels from shrinking to nothing, and the last conversion is there because scaling may
    // change the format while the loop reads QRgb.
    if (sharp != 0)
        soft = base.scaled(std::max(1, base.width() / 3), std::max(1, base.height() / 3), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation)
                   .scaled(base.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_ARGB32);
    // At the ends of their sliders these reach: brightness 89.25 levels either way, contrast 0.2
    // to 1.8, saturation 0 to 2, exposure about 0.35 to 2.83, hue half a turn, warmth 38.25
    // levels.
    const double brightness = f(PhotoAdjustment::brightness) * 0.35 * 255;
    const double contrast = 1 + f(PhotoAdjustment::contrast) * 0.8;
    const double saturation = 1 + f(PhotoAdjustment::saturation);
    const double exposure = std::pow(2.0, f(PhotoAdjustment::exposure) * 1.5);
    const double hue = f(PhotoAdjustment::hue) * 180;
    const double warmth = f(PhotoAdjustment::warmth) * 0.15 * 255;
    // Fade has no opposite, so the slider's left half counts as 0. At 100 the picture is mixed
    // with 45 percent of mid-grey.
    const double fade = std::max(0.0, f(PhotoAdjustment::fade)) * 0.45;
    const double lum = f(PhotoAdjustment::luminance);
    // The hue turn as a rotation of the colour around the grey axis.
    const double angle = hue * M_PI / 180, c = std::cos(angle), sn = std::sin(angle);
    const double k = (1 - c) / 3, q = std::sqrt(1.0 / 3) * sn;
    // Each row adds up to c + 3k = 1, so greys keep their value. At 120 degrees c is -0.5 and both
    // k and q are 0.5, the rows become (0, 0, 1), (1, 0, 0) and (0, 1, 0), and pure red turns into
    // pure green.
    const double m[3][3] = {{c + k, k - q, k + q}, {k + q, c + k, k - q}, {k - q, k + q, c + k}};
    for (int y = 0; y < base.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(base.scanLine(y));
        // The softened copy has the size and format of the base, so the same x and y address the
        // same spot in both.
        const auto *softLine = soft.isNull() ? nullptr : reinterpret_cast<const QRgb *>(soft.constScanLine(y));
        for (int x = 0; x < base.width(); ++x) {
            const QRgb p = line[x];
            double r = qRed(p), g = qGreen(p), b = qBlue(p);
            if (softLine) {
                const QRgb s = softLine[x];
                // Adds the detail the softening removed. With the slider at 50, a pixel of 200
                // whose softened value is 180 gains 0.5 * 1.5 * 20 = 15; a negative setting
                // subtracts the difference instead.
                r += sharp * 1.5 * (r - qRed(s));
                g += sharp * 1.5 * (g - qGreen(s));
                b += sharp * 1.5 * (b - qBlue(s));
            }
            // Exposure multiplies, so black stays black and bright parts move most, while
            // brightness further down adds the same amount to every pixel.
            r *= exposure;
            g *= exposure;
            b *= exposure;
            if (hue != 0) {
                const double nr = m[0][0] * r + m[0][1] * g + m[0][2] * b;
                const double ng = m[1][0] * r + m[1][1] * g + m[1][2] * b;
                const double nb = m[2][0] * r + m[2][1] * g + m[2][2] * b;
                r = nr, g = ng, b = nb;
            }
            // The grey is measured after the hue turn. Taken from the original colour, it would
            // shift the brightness of turned pixels as the saturation changes.
            const double grey = 0.299 * r + 0.587 * g + 0.114 * b;
            r = grey + (r - grey) * saturation;
            g = grey + (g - grey) * saturation;
            b = grey + (b - grey) * saturation;
            r += warmth;
            b -= warmth;
            r = (r - 128) * contrast + 128 + brightness;
            g = (g - 128) * contrast + 128 + brightness;
            b = (b - 128) * contrast + 128 + brightness;
            if (lum != 0) {
                // Lifts or lowers the mid-tones, leaving black and white.
                const double gamma = std::pow(2.0, -lum);
                // At full luminance gamma is 0.5, which lifts 64 to about 128 while 0 and 255
                // stay. The clamp has to come first: earlier steps can leave a channel below 0,
                // and a fractional power of a negative number is not a number.
                r = 255 * std::pow(std::clamp(r / 255, 0.0, 1.0), gamma);
                g = 255 * std::pow(std::clamp(g / 255, 0.0, 1.0), gamma);
                b = 255 * std::pow(std::clamp(b / 255, 0.0, 1.0), gamma);
            }
            r = r * (1 - fade) + 128 * fade;
            g = g * (1 - fade) + 128 * fade;
            b = b * (1 - fade) + 128 * fade;
            line[x] = qRgba(std::clamp(int(std::lround(r)), 0, 255), std::clamp(int(std::lround(g)), 0, 255),
                            std::clamp(int(std::lround(b)), 0, 255), qAlpha(p));
        }
    }
    return base;
}

// Returns a frame that lies inside the picture, in the picture's own pixels. With a ratio it is
// refitted around the centre of the wanted frame: for the whole of a 400 by 300 picture and the
// ratio 1, the width drops to 300 and the result starts at x = 50, y = 0.
QRectF clampedCrop(QRectF crop, QSizeF picture, std::optional<double> aspect, double minSide)
{
    crop = crop.normalized();
    // A picture smaller than the minimum lowers it. Otherwise the clamps at the end would get a
    // lower bound above the upper one, which std::clamp does not allow.
    minSide = std::min({minSide, picture.width(), picture.height()});
    if (aspect && *aspect > 0) {
        // Keep the centre; the largest frame of the ratio inside the wanted one.
        const QPointF centre = crop.center();
        double w = crop.width(), h = crop.height();
        if (w / h > *aspect)
            w = h * *aspect;
        else
            h = w / *aspect;
        // Shrinks a frame larger than the picture by one factor for both sides, so the ratio
        // holds; the 1.0 keeps it from growing here.
        const double fit = std::min({1.0, picture.width() / w, picture.height() / h});
        w *= fit;
        h *= fit;
        // The side that falls short by more sets the factor. With a minimum of 16, a frame of 16
        // by 9 grows by 16 / 9 to about 28.4 by 16.
        if (w < minSide || h < minSide) {
            const double grow = std::max(minSide / w, minSide / h);
            w *= grow;
            h *= grow;
        }
        crop = QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
    }
    // The size is settled before the place, because the furthest allowed left and top depend on
    // it. With the size at most the picture's, those limits cannot be negative.
    crop.setWidth(std::clamp(crop.width(), minSide, picture.width()));
    crop.setHeight(std::clamp(crop.height(), minSide, picture.height()));
    crop.moveLeft(std::clamp(crop.left(), 0.0, picture.width() - crop.width()));
    crop.moveTop(std::clamp(crop.top(), 0.0, picture.height() - crop.height()));
    return crop;
}

// A name serves as the key for applyPhotoFilter() and as the label in the list, untranslated. Its
// position sets the look through lookOf(), so inserting a name shifts the looks of those after it.
const QStringList &photoFilterNames()
{
    static const QStringList names{
        QStringLiteral("AddictiveBlue"), QStringLiteral("AddictiveRed"), QStringLiteral("Aden"),
        QStringLiteral("Amaro"), QStringLiteral("Ashby"), QStringLiteral("Brannan"), QStringLiteral("Brooklyn"),
        QStringLiteral("Charmes"), QStringLiteral("Clarendon"), QStringLiteral("Crema"), QStringLiteral("Dogpatch"),
        QStringLiteral("Earlybird"), QStringLiteral("1977"), QStringLiteral("Gingham"), QStringLiteral("Ginza"),
        QStringLiteral("Hefe"), QStringLiteral("Helena"), QStringLiteral("Hudson"), QStringLiteral("Inkwell"),
        QStringLiteral("Juno"), QStringLiteral("Kelvin"), QStringLiteral("Lark"), QStringLiteral("Lo-Fi"),
        QStringLiteral("Ludwig"), QStringLiteral("Maven"), QStringLiteral("Mayfair"), QStringLiteral("Moon"),
        QStringLiteral("Nashville"), QStringLiteral("Perpetua"), QStringLiteral("Reyes"), QStringLiteral("Rise"),
        QStringLiteral("Sierra"), QStringLiteral("Skyline"), QStringLiteral("Slumber"), QStringLiteral("Stinson"),
        QStringLiteral("Sutro"), QStringLiteral("Toaster"), QStringLiteral("Valencia"), QStringLiteral("Vesper"),
        QStringLiteral("Walden"), QStringLiteral("Willow"), QStringLiteral("X-Pro II")};
    return names;
}

// A name that is not in the list gives index -1 and the picture back unchanged.
QImage applyPhotoFilter(const QImage &image, const QString &name)
{
    const int index = int(photoFilterNames().indexOf(name));
    if (index < 0)
        return image;
    // These two are black and white, which no index yields since lookOf() starts at saturation
    // 0.55. Moon differs by a contrast of 1.1.
    if (name == u"Inkwell" || name == u"Moon")
        return colourAdjusted(image, 0, 0, name == u"Moon" ? 1.1 : 1.0, 0);
    const FilterLook look = lookOf(index);
    return colourAdjusted(image, look.saturation, look.warmth, look.contrast, look.fade);
}

// Builds the bars, the hint, the waiting label and the text field once. They are direct children
// without a page layout, placed by layoutBars(); tool panels come and go later. The picture is not
// there yet when the constructor returns.
PhotoEditorPage::PhotoEditorPage(QString path, QWidget *parent) : NavigatorPage(parent)
{
    setObjectName(QStringLiteral("photo-editor"));
    // paintEvent() fills the whole page with black first, so Qt need not clear the background
    // before it.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_topBar = new QWidget(this);
    auto *top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(8, 8, 8, 8);
    // Without a tool open the corners leave or confirm the editor; with one
    // they drop or keep what the tool did.
    auto *cancel = new EditorButton(l10n::tr(QStringLiteral("Отмена")), std::nullopt, m_topBar);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        // The blur tool opens no panel and has already committed its work when it was chosen, so
        // here it counts as no tool and the button leaves the editor.
        if (m_tool == Tool::none || m_tool == Tool::blur)
            leave();
        else
            backOutOfTool();
    });
    m_cancel = cancel;
    auto *undoButton = new EditorButton(l10n::tr(QStringLiteral("Назад")), std::nullopt, m_topBar);
    connect(undoButton, &QAbstractButton::clicked, this, &PhotoEditorPage::undo);
    m_undoButton = undoButton;
    auto *redoButton = new EditorButton(l10n::tr(QStringLiteral("Вперед")), std::nullopt, m_topBar);
    connect(redoButton, &QAbstractButton::clicked, this, &PhotoEditorPage::redo);
    m_redoButton = redoButton;
    auto *done = new EditorButton(l10n::tr(QStringLiteral("Готово")), std::nullopt, m_topBar);
    done->setObjectName(QStringLiteral("photo-editor-done"));
    connect(done, &QAbstractButton::clicked, this, [this] {
        // Same split as for the cancel button: with a panel open this closes only the tool, and a
        // second click confirms the editor.
        if (m_tool == Tool::none || m_tool == Tool::blur)
            confirm();
        else
            finishTool();
    });
    m_done = done;
    top->addWidget(cancel);
    top->addStretch(1);
    top->addWidget(undoButton);
    top->addWidget(redoButton);
    top->addStretch(1);
    top->addWidget(done);

    m_hint = new QLabel(this);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,150); padding: 4px 10px;"));
    m_hint->hide();
    m_waiting = new QLabel(this);
    m_waiting->setObjectName(QStringLiteral("photo-editor-waiting"));
    m_waiting->setAlignment(Qt::AlignCenter);
    m_waiting->setStyleSheet(QStringLiteral(
        "color: white; background: rgba(255,255,255,28); border-radius: 12px; padding: 10px 18px;"));
    m_waiting->hide();
    m_textInput = new QLineEdit(this);
    m_textInput->setObjectName(QStringLiteral("photo-editor-text"));
    m_textInput->setPlaceholderText(l10n::tr(QStringLiteral("Текст...")));
    m_textInput->setStyleSheet(QStringLiteral(
        "QLineEdit { color: white; background: rgba(0,0,0,150); border: 1px solid rgba(255,255,255,90);"
        " border-radius: 10px; padding: 6px 10px; }"));
    m_textInput->hide();
    connect(m_textInput, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_tool != Tool::text)
            return;
        // The first change of the text puts a layer at the picture's middle, in picture pixels.
        // Later changes replace only its text, so the place, size and turn the user gave it stay.
        if (!m_layer) {
            Layer layer;
            layer.centre = QPointF(m_image.width() / 2.0, m_image.height() / 2.0);
            m_layer = layer;
        }
        m_layer->text = text;
        update();
    });
    connect(m_textInput, &QLineEdit::returnPressed, this, [this] {
        if (m_tool == Tool::text)
            finishTool();
    });

    auto *scroller = new SidewaysScroll(this);
    scroller->setFrameShape(QFrame::NoFrame);
    // The row scrolls with the wheel; a bar would cover the labels.
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setStyleSheet(QStringLiteral("background: black;"));
    auto *row = new QWidget;
    auto *tools = new QHBoxLayout(row);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(0);
    const std::pair<Tool, std::pair<const char *, VelminaIcon>> entries[] = {
        {Tool::drawing, {"Рисование", composer_glyphs::edit()}},
        {Tool::text, {"Текст", composer_glyphs::keyboard()}},
        {Tool::crop, {"Обрезать", composer_glyphs::expand()}},
        {Tool::adjust, {"Коррекция", composer_glyphs::slowMode()}},
        {Tool::filters, {"Фильтры", composer_glyphs::photo()}},
        {Tool::blur, {"Размытие", composer_glyphs::selfDestruct()}},
        {Tool::emoji, {"Смайлы", composer_glyphs::stickers()}},
    };
    for (const auto &[tool, look] : entries) {
        auto *button = new EditorButton(l10n::tr(QString::fromUtf8(look.first)), look.second, row);
        button->setCheckable(true);
        connect(button, &QAbstractButton::clicked, this, [this, tool] { chooseTool(tool); });
        tools->addWidget(button);
        // The pairs let refresh() check the button of the open tool and toolButton() find one by
        // its tool.
        m_toolButtons.append({tool, button});
    }
    scroller->setWidget(row);
    m_bottomBar = scroller;
    // refresh() reaches the bars, the buttons, the hint and the text field through layoutBars(),
    // so it can run only once all of them exist.
    refresh();
    // Comes last because the coroutine runs at once up to its first wait, and by then it has
    // already shown the waiting label and placed the bars.
    spawnDetached(prepare(std::move(path)));
}

// The path is taken by value, since the coroutine outlives the call that started it. The worker
// gets its own copy of the path and no pointer to the page.
QCoro::Task<> PhotoEditorPage::prepare(QString path)
{
    const std::weak_ptr<bool> alive = m_alive;
    showWaiting(l10n::tr(QStringLiteral("Подготовка редактора…")));
    auto work = [path] { return readPicture(path); };
    auto reading = runOnWorker<QImage>(std::move(work));
    QImage image = co_await std::move(reading);
    // The page may have been closed while the worker was reading. Up to this test no member may be
    // touched after the wait.
    if (alive.expired())
        co_return;
    // The flag and the picture are set before prepared() is emitted, so a listener may open a tool
    // straight from the signal; chooseTool() would refuse while the flag is up.
    m_preparing = false;
    m_image = std::move(image);
    showWaiting({});
    refresh();
    const bool ok = !m_image.isNull();
    Q_EMIT prepared(ok);
    if (!ok) {
        // The preview says the editor could not be opened.
        Navigator *navigator = Navigator::of(this);
        // Pops only when this page is still on top and not already on its way out; otherwise the
        // pop would hit another page. The false value is what openPhotoEditor() recognises as a
        // failed read.
        if (!m_routeClosing && navigator && navigator->top() == this) {
            m_routeClosing = true;
            markClosing();
            navigator->pop(QVariant(false));
        }
    }
}

// An empty text hides the label. Visibility is set before layoutBars() runs, because that centres
// the label only while it is not hidden.
void PhotoEditorPage::showWaiting(const QString &text)
{
    m_waiting->setText(text);
    m_waiting->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        m_waiting->adjustSize();
        m_waiting->raise();
    }
    layoutBars();
    update();
}

QString PhotoEditorPage::waitingText() const
{
    // isHidden() is the label's own state. isVisible() would also be false while the page itself
    // is not on screen, and the text would seem to be missing.
    return m_waiting->isHidden() ? QString() : m_waiting->text();
}

QStringList PhotoEditorPage::filterEntries() const
{
    QStringList entries{l10n::tr(QStringLiteral("Оригинал"))};
    entries << photoFilterNames();
    return entries;
}

// Gives null unless the filter panel is open, because finishTool() empties the list along with the
// panel.
QAbstractButton *PhotoEditorPage::filterEntry(const QString &name) const
{
    for (const auto &[entry, button] : m_filterEntries)
        if (entry == name)
            return button;
    return nullptr;
}

QWidget *PhotoEditorPage::toolButton(Tool tool) const
{
    for (const auto &[kind, button] : m_toolButtons)
        if (kind == tool)
            return button;
    return nullptr;
}

// Finds a button by its label as shown, which for most means the translated one. The list belongs
// to the open panel, so without one the answer is null.
QAbstractButton *PhotoEditorPage::panelButton(const QString &label) const
{
    for (const auto &[name, button] : m_panelButtons)
        if (name == label)
            return button;
    return nullptr;
}

// Makes next the current picture and one undo step. The redo steps go, because they continue from
// a state that is no longer reached.
void PhotoEditorPage::commit(QImage next)
{
    m_undo.push_back(m_image);
    if (m_undo.size() > kUndoDepth) {
        // The oldest step falls out, so the mark of where the open tool began moves down with it:
        // a tool opened at height 15 has its mark at 14 afterwards. The mark is unsigned, hence
        // the test before subtracting.
        m_undo.erase(m_undo.begin());
        m_sessionUndo = m_sessionUndo > 0 ? m_sessionUndo - 1 : 0;
    }
    m_redo.clear();
    m_image = std::move(next);
    refresh();
}

void PhotoEditorPage::undo()
{
    if (m_undo.empty())
        return;
    m_redo.push_back(m_image);
    m_image = m_undo.back();
    m_undo.pop_back();
    // Undoing past the point where the tool was opened pulls its mark down too, so the mark never
    // lies above the stack's height.
    m_sessionUndo = std::min(m_sessionUndo, m_undo.size());
    refresh();
}

// Needs no depth check: a redo step was taken off the undo stack before, and commit() clears the
// redo steps, so both stacks together hold no more than kUndoDepth pictures.
void PhotoEditorPage::redo()
{
    if (m_redo.empty())
        return;
    m_undo.push_back(m_image);
    m_image = m_redo.back();
    m_redo.pop_back();
    refresh();
}

// ---- tools ------------------------------------------------------------------

void PhotoEditorPage::chooseTool(Tool tool)
{
    // There is no picture to work on while it is being read, and a change made while it is being
    // encoded would not reach the saved bytes.
    if (m_preparing || m_saving) {
        m_hint->setText(l10n::tr(QStringLiteral("Подождите…")));
        m_hint->show();
        layoutBars();
        return;
    }
    if (m_image.isNull())
        return;
    // Another tool keeps what the open one did.
    if (m_tool != tool && m_panel)
        finishTool();
    // Set before the panel is built, because updatePanelChecks() and panelHeight() read it to tell
    // which panel they deal with.
    m_tool = tool;
    m_textInput->hide();
    m_hint->hide();
    // Taken after finishTool() above, whose commit may have changed both the picture and the
    // stack. The eraser paints from this base, and backOutOfTool() returns to it.
    m_sessionBase = m_image;
    m_sessionUndo = m_undo.size();
    switch (tool) {
    case Tool::none:
        break;
    case Tool::drawing:
        buildDrawingPanel();
        break;
    case Tool::text:
        m_layer.reset();
        m_textInput->clear();
        buildTextPanel();
        m_textInput->show();
        m_textInput->setFocus();
        break;
    case Tool::crop:
        // Turning and mirroring act on this copy, and m_crop counts in its pixels. m_image stays
        // as it is until finishTool() cuts the frame out.
        m_cropImage = m_image;
        m_aspectIndex = 0;
        m_aspect.reset();
        m_crop = QRectF(QPointF(0, 0), QSizeF(m_image.size()));
        buildCropPanel();
        break;
    case Tool::adjust:
        m_adjust = {};
        buildAdjustPanel();
        break;
    case Tool::filters:
        // A filter of the list goes over the picture as it is now.
        m_filterAtOpen = m_filter;
        // Nothing is chosen when the list opens, which shows the original as checked;
        // backOutOfTool() puts m_filterAtOpen back.
        m_filter.clear();
        buildFilterPanel();
        break;
    case Tool::blur:
        // Takes effect as soon as it is chosen. A second click on the tool blurs the blurred
        // picture again and adds another undo step.
        commit(blurred(m_image));
        m_hint->setText(l10n::tr(QStringLiteral("Размытие")));
        m_hint->show();
        break;
    case Tool::emoji:
        m_layer.reset();
        buildEmojiPanel();
        break;
    }
    if (tool != Tool::filters)
        m_filter.clear();
    refresh();
}

void PhotoEditorPage::finishTool()
{
    switch (m_tool) {
    case Tool::text:
    case Tool::emoji:
        // A text of nothing but spaces would draw nothing, so it is dropped without an undo step.
        if (m_layer && !m_layer->text.trimmed().isEmpty())
            commit(withLayer(m_image));
        m_layer.reset();
        break;
    case Tool::crop: {
        // The frame grows outwards to whole pixels, so 10.4 to 50.2 becomes 10 to 51. The
        // intersection then removes what rounding may have put outside the picture.
        const QRect frame = m_crop.toAlignedRect().intersected(m_cropImage.rect());
        // The picture is compared as well as the frame, because after a turn or a mirroring the
        // frame may still cover everything.
        if (m_cropImage != m_image || frame != m_cropImage.rect())
            commit(m_cropImage.copy(frame));
        break;
    }
    case Tool::adjust:
        if (!m_adjust.isIdentity())
            commit(applyPhotoAdjustments(m_image, m_adjust));
        break;
    case Tool::filters:
        if (!m_filter.isEmpty())
            commit(applyPhotoFilter(m_image, m_filter));
        break;
    // Drawing commits each stroke when the button is released and blur commits when chosen, so
    // neither has anything left to commit here.
    default:
        break;
    }
    // The panel leaves the screen now and is deleted once control is back in the event loop. The
    // slider, the search field, the grid and the buttons live inside it, so the pointers to them
    // are dropped below as well.
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    m_slider = nullptr;
    m_emojiSearch = nullptr;
    m_emojiGrid = nullptr;
    m_panelButtons.clear();
    m_adjustPreview = QImage();
    m_adjustSmall = QImage();
    m_filterPreview = QImage();
    m_filterSmall = QImage();
    m_filterEntries.clear();
    m_more = nullptr;
    // Zoom and pan are set only in the drawing tool. Left standing, they would enlarge the picture
    // for the next tool, which has no control to undo that.
    m_zoomMode = false;
    m_zoom = 1;
    m_pan = {};
    m_panGrab.reset();
    m_blurSource = QImage();
    m_pixelSource = QImage();
    m_textInput->hide();
    m_hint->hide();
    m_tool = Tool::none;
    refresh();
}

void PhotoEditorPage::backOutOfTool()
{
    // What the tool drew goes, and so do its steps in the undo stack.
    if (m_tool == Tool::drawing && m_undo.size() > m_sessionUndo) {
        // Every stroke is its own step. If the tool was opened at height 3 and two strokes made it
        // 5, the stack is cut back to 3 and the picture of that moment returns. Redo steps would
        // build on the dropped strokes, so they go too.
        m_undo.resize(m_sessionUndo);
        m_redo.clear();
        m_image = m_sessionBase;
    }
    m_layer.reset();
    m_adjust = {};
    m_cropImage = QImage();
    if (m_tool == Tool::filters)
        m_filter = m_filterAtOpen;
    // With m_adjust emptied above, the adjust branch of finishTool() commits nothing, while the
    // cleanup shared by all tools still runs.
    m_tool = Tool::adjust; // nothing left to keep
    finishTool();
}

// Builds the dark strip above the tool bar and takes over the widgets through its layouts. The
// caller sets m_slider beforehand if sliderRow is true, and when moreRow is given the last widget
// of row must be the button that opens it.
void PhotoEditorPage::openPanel(QList<QWidget *> row, bool sliderRow, QList<QWidget *> moreRow)
{
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    // The settings row scrolls sideways; the slider under it stays as wide
    // as the page.
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("photo-editor-panel"));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 222));
    panel->setPalette(palette);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(4);
    const auto sideways = [](const QList<QWidget *> &widgets) {
        auto *scroller = new SidewaysScroll;
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setWidgetResizable(true);
        scroller->setFixedHeight(44);
        scroller->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *box = new QWidget;
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        for (QWidget *w : widgets)
            line->addWidget(w);
        line->addStretch(1);
        // The row keeps its labels whole and scrolls sideways when narrower.
        box->setMinimumWidth(box->sizeHint().width());
        scroller->setWidget(box);
        return scroller;
    };
    m_more = nullptr;
    if (moreRow.isEmpty()) {
        column->addWidget(sideways(row));
    } else {
        // "More" stays at the row's end in view while the rest scrolls.
        QWidget *moreButton = row.takeLast();
        auto *first = new QHBoxLayout;
        first->setContentsMargins(0, 0, 0, 0);
        first->setSpacing(2);
        first->addWidget(sideways(row), 1);
        first->addWidget(moreButton);
        column->addLayout(first);
    }
    if (!moreRow.isEmpty()) {
        // The settings used less often wait under "More".
        m_more = sideways(moreRow);
        m_more->setObjectName(QStringLiteral("photo-editor-more"));
        // Starts folded. When it is shown, panelHeight() adds 48: the row's 44 and the column's
        // spacing of 4.
        m_more->hide();
        column->addWidget(m_more);
    }
    // The layout moves the slider from the page into the panel, so it is deleted together with the
    // panel.
    if (sliderRow && m_slider)
        column->addWidget(m_slider);
    m_panel = panel;
    // A child added to a parent that is already on screen stays hidden until it is shown.
    m_panel->show();
}

// Makes a panel button and registers it under its label. A click on a checkable button flips its
// check by itself, so updatePanelChecks() runs after tap and sets it from the tool's state;
// buttons that only act, such as the reset of the crop tool, end up unchecked that way.
QAbstractButton *PhotoEditorPage::panelToggle(const QString &label, std::function<void()> tap)
{
    auto *button = new EditorButton(label, std::nullopt);
    button->setCheckable(true);
    button->setMinimumWidth(44);
    connect(button, &QAbstractButton::clicked, this, [this, tap = std::move(tap)] {
        tap();
        updatePanelChecks();
        update();
    });
    m_panelButtons.append({label, button});
    return button;
}

// Derives the check of each registered button from the members, so callers change the state first
// and call this afterwards. Buttons without a rule here, such as those of the text tool, are
// unchecked.
void PhotoEditorPage::updatePanelChecks()
{
    const std::pair<Brush, const char *> brushes[] = {
        {Brush::free, "Рисование"}, {Brush::arrow, "Стрелка"}, {Brush::line, "Линия"},
        {Brush::rectangle, "Прямоугольник"}, {Brush::circle, "Круг"}, {Brush::dashed, "Пунктир"},
        {Brush::polygon, "Polygon"}, {Brush::blur, "Блюр"}, {Brush::pixelate, "Пикселизация"},
        {Brush::eraser, "Ластик"}};
    const QString filter = m_filter.isEmpty() ? l10n::tr(QStringLiteral("Оригинал")) : m_filter;
    for (const auto &[name, entry] : m_filterEntries)
        entry->setChecked(name == filter);
    for (const auto &[label, button] : m_panelButtons) {
        bool checked = false;
        if (m_tool == Tool::drawing) {
            // The label is compared translated and as written, because buildDrawingPanel()
            // translates most brush names but uses one as it stands.
            for (const auto &[kind, name] : brushes)
                if (label == l10n::tr(QString::fromUtf8(name)) || label == QString::fromUtf8(name))
                    checked = kind == m_brush;
            if (label == l10n::tr(QStringLiteral("Заливка")))
                checked = m_fill;
            // Width and opacity share one slider; its "setting" property says which of the two it
            // controls at the moment.
            if (label == l10n::tr(QStringLiteral("Толщина")))
                checked = m_slider && m_slider->property("setting").toString() == u"width";
            if (label == QStringLiteral("Change opacity"))
                checked = m_slider && m_slider->property("setting").toString() == u"opacity";
            if (label == QStringLiteral("Zoom"))
                checked = m_zoomMode;
            if (label == QStringLiteral("More"))
                checked = moreShown();
        } else if (m_tool == Tool::adjust) {
            checked = label == l10n::tr(QString::fromUtf8(kAdjustmentNames[static_cast<int>(m_adjustment)]));
        } else if (m_tool == Tool::emoji) {
            checked = label == l10n::tr(QString::fromUtf8(kEmojiCategories[m_emojiCategory].name));
        } else if (m_tool == Tool::crop && label == l10n::tr(QStringLiteral("Пропорции"))) {
            checked = m_aspect.has_value();
        }
        button->setChecked(checked);
    }
}

void PhotoEditorPage::buildDrawingPanel()
{
    m_panelButtons.clear();
    m_slider = panelSliderOf(2, 48, m_lineWidth, this);
    m_slider->setProperty("setting", QStringLiteral("width"));
    m_slider->setAccessibleName(l10n::tr(QStringLiteral("Толщина")));
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        // The property is read at each change, so the same connection feeds both members as the
        // slider switches between them.
        if (m_slider->property("setting").toString() == u"opacity")
            m_opacity = v;
        else
            m_lineWidth = v;
    });
    // The first row: the common brushes, the width, the zoom and "More";
    // the second, under "More": the other brushes, the fill and the opacity.
    QList<QWidget *> row;
    QList<QWidget *> more;
    const std::pair<Brush, QString> brushes[] = {
        {Brush::free, l10n::tr(QStringLiteral("Рисование"))}, {Brush::arrow, l10n::tr(QStringLiteral("Стрелка"))},
        {Brush::line, l10n::tr(QStringLiteral("Линия"))}, {Brush::rectangle, l10n::tr(QStringLiteral("Прямоугольник"))},
        {Brush::circle, l10n::tr(QStringLiteral("Круг"))}, {Brush::dashed, l10n::tr(QStringLiteral("Пунктир"))},
        {Brush::polygon, QStringLiteral("Polygon")}, {Brush::blur, l10n::tr(QStringLiteral("Блюр"))},
        {Brush::pixelate, l10n::tr(QStringLiteral("Пикселизация"))}, {Brush::eraser, l10n::tr(QStringLiteral("Ластик"))}};
    // Depends on the order of Brush: the values up to circle go into the first row, those after it
    // into the second. The kind is copied into each lambda, since the array is gone when the
    // button is clicked.
    for (const auto &[kind, label] : brushes)
        (kind <= Brush::circle ? row : more) << panelToggle(label, [this, kind = kind] { m_brush = kind; });
    more << panelToggle(l10n::tr(QStringLiteral("Заливка")), [this] { m_fill = !m_fill; });
    row << panelToggle(l10n::tr(QStringLiteral("Толщина")), [this] {
        m_slider->setProperty("setting", QStringLiteral("width"));
        // Without the blocker the new range would be reported as an edit. Coming from an opacity
        // of 100, setRange() would clamp to 48 and, with the property already switched, overwrite
        // the stored line width with 48.
        const QSignalBlocker quiet(m_slider);
        m_slider->setRange(2, 48);
        m_slider->setValue(m_lineWidth);
    });
    more << panelToggle(QStringLiteral("Change opacity"), [this] {
        m_slider->setProperty("setting", QStringLiteral("opacity"));
        // The other direction: a width of 6 would be raised to 10 by the new range and stored as
        // the opacity.
        const QSignalBlocker quiet(m_slider);
        m_slider->setRange(10, 100);
        m_slider->setValue(m_opacity);
    });
    row << panelToggle(QStringLiteral("Zoom"), [this] {
        // Only what the mouse does is switched here. The factor and the pan stay when it is turned
        // off, so strokes can be drawn on the enlarged picture.
        m_zoomMode = !m_zoomMode;
        m_hint->setText(QStringLiteral("Zoom"));
        m_hint->setVisible(m_zoomMode);
        layoutBars();
    });
    // Must be the last one added to this row: openPanel() takes the last widget out and pins it at
    // the end. Opening the second row changes panelHeight(), so the bars are placed again.
    row << panelToggle(QStringLiteral("More"), [this] {
        if (m_more)
            m_more->setVisible(m_more->isHidden());
        layoutBars();
        update();
    });
    openPanel(row, true, more);
    updatePanelChecks();
    m_hint->setText(l10n::tr(QStringLiteral("Рисовать")));
    m_hint->show();
}

void PhotoEditorPage::buildTextPanel()
{
    m_panelButtons.clear();
    // Percent of the normal size; 30 to 400 matches the 0.3 to 4.0 that wheelEvent() allows for
    // the layer's scale.
    m_slider = panelSliderOf(30, 400, 100, this);
    m_slider->setAccessibleName(QStringLiteral("Font scale"));
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        if (m_layer) {
            m_layer->scale = v / 100.0;
            update();
        }
    });
    QList<QWidget *> row;
    row << panelToggle(QStringLiteral("Align text"), [this] {
        if (!m_layer)
            return;
        // Steps from centre to left to right and back to centre: right is found at i = 2, and (2 +
        // 1) % 3 is 0.
        const Qt::Alignment order[] = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight};
        int i = 0;
        while (i < 3 && order[i] != m_layer->align)
            ++i;
        m_layer->align = order[(i + 1) % 3];
    });
    row << panelToggle(QStringLiteral("Background mode"), [this] {
        // Counts through three values and back to the first, so a further TextBackground value
        // needs the 3 changed with it.
        if (m_layer)
            m_layer->background = static_cast<TextBackground>((static_cast<int>(m_layer->background) + 1) % 3);
    });
    row << panelToggle(l10n::tr(QStringLiteral("Удалить")), [this] {
        m_layer.reset();
        // clear() would emit textChanged, and that handler would at once put a new, empty layer in
        // place of the one just removed.
        const QSignalBlocker quiet(m_textInput);
        m_textInput->clear();
    });
    openPanel(row, true);
}

void PhotoEditorPage::buildCropPanel()
{
    m_panelButtons.clear();
    m_slider = nullptr;
    QList<QWidget *> row;
    row << panelToggle(l10n::tr(QStringLiteral("Поворот")), [this] {
        // A quarter to the left; the frame turns with the picture.
        m_cropImage = m_cropImage.transformed(QTransform().rotate(-90));
        const QRectF f = m_crop;
        // In a left turn a point (x, y) goes to (y, old width - x), and the old width is the new
        // height. In a 400 by 300 picture the frame at (100, 50) sized 200 by 100 lands at (50,
        // 400 - 300 = 100) sized 100 by 200. A set ratio no longer fits the turned frame, so
        // clampedCrop() applies it again.
        m_crop = clampedCrop(QRectF(f.top(), m_cropImage.height() - f.right(), f.height(), f.width()),
                             m_cropImage.size(), m_aspect);
    });
    row << panelToggle(l10n::tr(QStringLiteral("Отразить")), [this] {
        m_cropImage = m_cropImage.mirrored(true, false);
        // The distance to the right edge becomes the distance to the left one: in a picture 400
        // wide, a frame from 50 to 150 moves to 250 to 350.
        m_crop.moveLeft(m_cropImage.width() - m_crop.right());
    });
    row << panelToggle(l10n::tr(QStringLiteral("Пропорции")), [this] {
        // After the last ratio the count returns to 0, the free frame.
        m_aspectIndex = (m_aspectIndex + 1) % int(std::size(kAspects));
        m_aspect = kAspects[m_aspectIndex];
        // Uniting with a 1 by 1 square at the centre makes sure that neither side is 0 before
        // clampedCrop() divides one by the other.
        m_crop = clampedCrop(m_aspect ? m_crop.united(QRectF(m_crop.center(), QSizeF(1, 1))) : m_crop,
                             m_cropImage.size(), m_aspect);
        m_hint->setText(m_aspect ? QString::fromLatin1(kAspectNames[m_aspectIndex])
                                 : l10n::tr(QStringLiteral("Пропорции")));
        m_hint->show();
        layoutBars();
    });
    row << panelToggle(l10n::tr(QStringLiteral("Сброс")), [this] {
        // Goes back to the picture as the tool found it, so turns and mirroring are undone along
        // with the frame and the ratio.
        m_cropImage = m_image;
        m_aspectIndex = 0;
        m_aspect.reset();
        m_crop = QRectF(QPointF(0, 0), QSizeF(m_cropImage.size()));
        m_hint->hide();
    });
    openPanel(row);
}

void PhotoEditorPage::buildAdjustPanel()
{
    m_panelButtons.clear();
    m_slider = panelSliderOf(-100, 100, 0, this);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        m_adjust[m_adjustment] = v;
        previewAdjustments();
    });
    QList<QWidget *> row;
    for (int i = 0; i < int(std::size(kAdjustmentNames)); ++i)
        row << panelToggle(l10n::tr(QString::fromUtf8(kAdjustmentNames[i])),
                           [this, i] { selectAdjustment(static_cast<PhotoAdjustment>(i)); });
    openPanel(row, true);
    selectAdjustment(PhotoAdjustment::brightness);
}

void PhotoEditorPage::selectAdjustment(PhotoAdjustment adjustment)
{
    m_adjustment = adjustment;
    if (m_slider) {
        // Moving the handle to the stored value is not an edit. Without the blocker each switch
        // between settings would work out the preview again for nothing.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(m_adjust[adjustment]);
        m_slider->setAccessibleName(l10n::tr(QString::fromUtf8(kAdjustmentNames[static_cast<int>(adjustment)])));
    }
    updatePanelChecks();
}

void PhotoEditorPage::previewAdjustments()
{
    // The preview is worked out at the size it is shown; the full picture
    // only once, when the tool is done.
    if (m_adjustSmall.isNull()) {
        const QSize shown = imageRect().size().toSize().expandedTo(QSize(1, 1));
        // A copy is worth making only for a clearly larger picture: shown 800 wide, one of up to
        // 1200 is used directly. The result is kept for all further slider moves until the tool
        // ends or the page is resized.
        m_adjustSmall = m_image.width() > shown.width() * 1.5
                            ? m_image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            : m_image;
    }
    m_adjustPreview = applyPhotoAdjustments(m_adjustSmall, m_adjust);
    update();
}

void PhotoEditorPage::buildFilterPanel()
{
    m_panelButtons.clear();
    m_filterEntries.clear();
    m_slider = nullptr;
    // Choosing is shown on a copy at the size the picture is shown; the
    // whole picture is filtered once, on "Готово".
    const QSize shown = imageRect().size().toSize().expandedTo(QSize(1, 1));
    m_filterSmall = m_image.width() > shown.width() * 1.5
                        ? m_image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : m_image;
    m_filterPreview = QImage();
    // The filters run on this 60 by 60 square, not on the photo, which keeps opening the list
    // quick although each entry gets its own filtered image.
    const QImage thumb = thumbnailOf(m_image, 60);
    QList<QWidget *> row;
    // The shown name and the filter differ only for the first entry, which carries the translated
    // word for the original and no filter.
    const auto entry = [&](const QString &name, const QString &filter) {
        auto *cell = new FilterCell(name, filter.isEmpty() ? thumb : applyPhotoFilter(thumb, filter));
        connect(cell, &QAbstractButton::clicked, this, [this, filter] { chooseFilter(filter); });
        m_filterEntries.append({name, cell});
        row << cell;
    };
    entry(l10n::tr(QStringLiteral("Оригинал")), QString());
    for (const QString &name : photoFilterNames())
        entry(name, name);
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("photo-editor-panel"));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 222));
    panel->setPalette(palette);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(8, 4, 8, 4);
    auto *scroller = new SidewaysScroll;
    scroller->setObjectName(QStringLiteral("photo-editor-filters"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    for (QWidget *w : row)
        line->addWidget(w);
    // The scroller does not resize its content here, so the box must have its full width for the
    // cells beyond the edge to be reachable.
    box->setFixedSize(box->sizeHint());
    scroller->setWidget(box);
    column->addWidget(scroller);
    m_panel = panel;
    m_panel->show();
    updatePanelChecks();
}

void PhotoEditorPage::chooseFilter(const QString &name)
{
    m_filter = name;
    // A null preview makes paintEvent() draw m_image itself, so going back to the original needs
    // no work. m_image changes only in finishTool().
    m_filterPreview = name.isEmpty() ? QImage() : applyPhotoFilter(m_filterSmall, name);
    m_hint->setText(name.isEmpty() ? l10n::tr(QStringLiteral("Оригинал")) : name);
    m_hint->show();
    layoutBars();
    updatePanelChecks();
    update();
}

void PhotoEditorPage::buildEmojiPanel()
{
    m_panelButtons.clear();
    m_slider = panelSliderOf(30, 400, 100, this);
    m_slider->setAccessibleName(l10n::tr(QStringLiteral("Повернуть и изменить размер")));
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        if (m_layer) {
            m_layer->scale = v / 100.0;
            update();
        }
    });
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_emojiSearch = new QLineEdit;
    m_emojiSearch->setObjectName(QStringLiteral("photo-editor-emoji-search"));
    m_emojiSearch->setPlaceholderText(l10n::tr(QStringLiteral("Поиск")));
    m_emojiSearch->setClearButtonEnabled(true);
    m_emojiSearch->setStyleSheet(QStringLiteral(
        "QLineEdit { color: white; background: rgba(255,255,255,30); border: none; border-radius: 10px;"
        " padding: 5px 10px; }"));
    connect(m_emojiSearch, &QLineEdit::textChanged, this, [this] { showEmojiCategory(m_emojiCategory); });
    auto *categories = new QHBoxLayout;
    categories->setSpacing(2);
    for (int i = 0; i < int(std::size(kEmojiCategories)); ++i)
        categories->addWidget(panelToggle(l10n::tr(QString::fromUtf8(kEmojiCategories[i].name)), [this, i] {
            // A search wins over the category in showEmojiCategory(), so it has to be emptied
            // first. Clearing it already redraws the grid with the old category, and the next call
            // then shows the new one.
            if (m_emojiSearch)
                m_emojiSearch->clear();
            showEmojiCategory(i);
        }));
    categories->addStretch(1);
    auto *categoryRow = new QWidget;
    categoryRow->setLayout(categories);
    auto *categoryScroll = new SidewaysScroll;
    categoryScroll->setFrameShape(QFrame::NoFrame);
    categoryScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    categoryScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    categoryScroll->setWidget(categoryRow);
    categoryScroll->setFixedHeight(44);
    m_emojiGrid = new QWidget;
    m_emojiGrid->setObjectName(QStringLiteral("photo-editor-emoji-grid"));
    auto *gridScroll = new QScrollArea;
    gridScroll->setFrameShape(QFrame::NoFrame);
    gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridScroll->setWidgetResizable(true);
    gridScroll->setWidget(m_emojiGrid);
    column->addWidget(m_emojiSearch);
    column->addWidget(categoryScroll);
    column->addWidget(gridScroll, 1);
    column->addWidget(m_slider);
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    box->setParent(this);
    box->setObjectName(QStringLiteral("photo-editor-panel"));
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 222));
    box->setPalette(palette);
    box->setContentsMargins(8, 6, 8, 6);
    m_panel = box;
    m_panel->show();
    // Starts with the recent picks if there are any, else with the first set of the table, so the
    // panel does not open empty.
    showEmojiCategory(m_recent.isEmpty() ? 1 : 0);
}

void PhotoEditorPage::showEmojiCategory(int category)
{
    // There is a grid only while the emoji panel is open.
    if (!m_emojiGrid)
        return;
    m_emojiCategory = category;
    const QString search = m_emojiSearch ? m_emojiSearch->text().trimmed() : QString();
    QStringList shown;
    if (!search.isEmpty()) {
        // A category's name finds its set; an emoji finds itself.
        for (const EmojiCategory &c : kEmojiCategories) {
            // Split anew for each set, so a match on the category's name can take over the whole
            // list while otherwise its emoji are tested one by one.
            const QStringList set = QString::fromUtf8(c.emoji).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (l10n::tr(QString::fromUtf8(c.name)).contains(search, Qt::CaseInsensitive))
                shown << set;
            else
                for (const QString &e : set)
                    if (e.contains(search))
                        shown << e;
        }
        // An emoji found through more than one set is shown once, at its first place.
        shown.removeDuplicates();
    } else if (category == 0) {
        shown = m_recent;
    } else {
        shown = QString::fromUtf8(kEmojiCategories[category].emoji).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    m_emojiShown = shown;
    // A widget holds one layout, and a new one is refused while the old is in place. Deleting the
    // layout leaves the cells alive, so they are deleted separately.
    delete m_emojiGrid->layout();
    // Gone at once, so the new set never shows over the old one (no cell
    // rebuilds the grid from its own click).
    qDeleteAll(m_emojiGrid->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    auto *grid = new QGridLayout(m_emojiGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    // A cell takes 42 pixels plus 2 of spacing, and 16 go to the panel's side margins. A page 800
    // wide gives 784 / 44 = 17 columns, so emoji number 20, counted from 0, sits in row 1, column
    // 3.
    const int columns = std::max(4, (width() - 16) / 44);
    for (int i = 0; i < shown.size(); ++i) {
        auto *cell = new EmojiCell(shown[i], m_emojiGrid);
        connect(cell, &QAbstractButton::clicked, this, [this, e = shown[i]] { placeEmoji(e); });
        grid->addWidget(cell, i / columns, i % columns);
        cell->show();
    }
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    updatePanelChecks();
}

void PhotoEditorPage::placeEmoji(const QString &emoji)
{
    // A new emoji keeps the one placed before it.
    if (m_layer && !m_layer->text.isEmpty())
        commit(withLayer(m_image));
    Layer layer;
    layer.text = emoji;
    layer.emoji = true;
    layer.centre = QPointF(m_image.width() / 2.0, m_image.height() / 2.0);
    // Takes the size the slider shows now, so several emoji in a row come out alike without
    // setting it again.
    layer.scale = m_slider ? m_slider->value() / 100.0 : 1;
    m_layer = layer;
    // Removing before prepending moves a known emoji to the front instead of listing it twice:
    // picking c from a, b, c gives c, a, b. The grid is left alone, since rebuilding it would
    // delete the cell whose click is being handled.
    m_recent.removeAll(emoji);
    m_recent.prepend(emoji);
    while (m_recent.size() > kRecentEmoji)
        m_recent.removeLast();
    update();
}

// Draws the text or emoji into a copy of the picture. paintEvent() uses it for the preview and
// finishTool() for the commit, so what is shown is what is kept.
QImage PhotoEditorPage::withLayer(const QImage &image) const
{
    if (!m_layer || m_layer->text.isEmpty())
        return image;
    QImage out = image;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = this->font();
    // The size follows the picture's height, so a layer looks the same on a small and a large
    // photo. At a height of 1400 text starts at 100 pixels and an emoji at 233; the minimums keep
    // them readable on tiny pictures.
    const double base = m_layer->emoji ? std::max(24, image.height() / 6) : std::max(16, image.height() / 14);
    font.setPixelSize(std::max(4, int(std::lround(base * m_layer->scale))));
    font.setBold(!m_layer->emoji);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    QRectF box = metrics.boundingRect(QRectF(0, 0, image.width() * 0.9, image.height()),
                                      int(m_layer->align) | Qt::TextWordWrap, m_layer->text);
    // With the box centred on the origin, the translation puts its middle at the layer's centre
    // and the rotation turns it about that middle. The painter applies the rotation first, so it
    // does not swing the layer around the picture's corner.
    box.moveCenter(QPointF(0, 0));
    painter.translate(m_layer->centre);
    painter.rotate(m_layer->rotation);
    if (m_layer->background != TextBackground::none) {
        const double pad = font.pixelSize() * 0.3;
        QPainterPath path;
        path.addRoundedRect(box.adjusted(-pad, -pad, pad, pad), pad, pad);
        painter.fillPath(path, m_layer->background == TextBackground::solid ? QColor(Qt::white) : QColor(0, 0, 0, 140));
    }
    painter.setPen(m_layer->background == TextBackground::solid ? QColor(Qt::black) : QColor(Qt::white));
    painter.drawText(box, int(m_layer->align) | Qt::TextWordWrap, m_layer->text);
    return out;
}

// The softened and block copies are made at first use and then kept, as a stroke asks for them at
// every mouse move. Otherwise the picture from the moment the tool was opened is returned, so the
// eraser removes this session's strokes and not earlier edits.
QImage PhotoEditorPage::brushSource(Brush brush)
{
    if (brush == Brush::blur) {
        if (m_blurSource.isNull())
            m_blurSource = blurred(m_image);
        return m_blurSource;
    }
    if (brush == Brush::pixelate) {
        if (m_pixelSource.isNull())
            m_pixelSource = pixelated(m_image);
        return m_pixelSource;
    }
    return m_sessionBase;
}

// Starts from m_image each time, not from the stroke so far, so a shape being dragged replaces its
// last position instead of leaving a trail.
QImage PhotoEditorPage::shapeDrawn(QPointF from, QPointF to) const
{
    QImage out = m_image;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    // Picture pixels per page pixel. A photo 3000 wide shown at 600 gives 5, so a line width of 6
    // is drawn 30 pixels wide; zoomed in twice it is 15. The line thus looks equally thick on the
    // page at any zoom.
    const double scale = m_image.width() / std::max(1.0, imageRect().width());
    const double width = std::max(1.0, m_lineWidth * scale);
    QColor colour(Qt::white);
    colour.setAlphaF(m_opacity / 100.0);
    QPen pen(colour, width, m_brush == Brush::dashed ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // Only closed shapes are filled. The fill has the pen's opacity as well.
    if (m_fill && (m_brush == Brush::rectangle || m_brush == Brush::circle || m_brush == Brush::polygon))
        painter.setBrush(colour);
    switch (m_brush) {
    case Brush::rectangle:
        painter.drawRect(QRectF(from, to).normalized());
        break;
    case Brush::circle:
        painter.drawEllipse(QRectF(from, to).normalized());
        break;
    case Brush::arrow: {
        painter.drawLine(from, to);
        // Runs from the tip back to the start, so a wing copied from it begins at the tip. Each
        // wing is turned 28 degrees to one side and is three line widths long, at least 12 pixels:
        // 90 for a width of 30.
        const QLineF shaft(to, from);
        const double head = std::max(width * 3, 12.0);
        for (double turn : {28.0, -28.0}) {
            QLineF wing = shaft;
            wing.setLength(head);
            wing.setAngle(shaft.angle() + turn);
            painter.drawLine(wing);
        }
        break;
    }
    case Brush::polygon: {
        // Closed on a copy, because m_path has to stay open for the next mouse move to add a
        // point.
        QPainterPath closed = m_path;
        closed.closeSubpath();
        painter.drawPath(closed);
        break;
    }
    default:
        painter.drawLine(from, to);
        break;
    }
    return out;
}

// ---- confirming and leaving ---------------------------------------------------
void PhotoEditorPage::confirm()
{
    // A second click must not start another encoding or another pop.
    if (m_routeClosing || m_saving)
        return;
    if (m_preparing) {
        m_hint->setText(l10n::tr(QStringLiteral("Подождите…")));
        m_hint->show();
        layoutBars();
        return;
    }
    if (m_image.isNull()) {
        closeEditorRoute(QByteArray());
        return;
    }
    spawnDetached(save());
}

QCoro::Task<> PhotoEditorPage::save()
{
    const std::weak_ptr<bool> alive = m_alive;
    // Set before the first wait, so confirm(), leave() and chooseTool() see it from the moment the
    // encoding starts.
    m_saving = true;
    for (QWidget *button : {m_cancel, m_undoButton, m_redoButton, m_done})
        button->setEnabled(false);
    showWaiting(l10n::tr(QStringLiteral("Сохранение...")));
    // A large picture takes a while to encode: off the page's loop.
    auto work = [image = m_image] {
        // The lambda holds its own QImage, which shares the pixels, and no pointer to the page, so
        // the page may go away while this runs.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // JPEG has no transparency, so the alpha channel is dropped first.
        image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 92);
        return bytes;
    };
    auto encoding = runOnWorker<QByteArray>(std::move(work));
    QByteArray bytes = co_await std::move(encoding);
    if (alive.expired())
        co_return;
    closeEditorRoute(std::move(bytes));
}

void PhotoEditorPage::leave()
{
    if (m_routeClosing)
        return;
    if (m_saving) {
        m_hint->setText(l10n::tr(QStringLiteral("Подождите…")));
        m_hint->show();
        layoutBars();
        return;
    }
    // With no step to undo there is nothing to lose, and the page closes without a question. The
    // missing value means that the user left without a result.
    if (!canUndo()) {
        closeEditorRoute(std::nullopt);
        return;
    }
    // Edits are only dropped when the user says so.
    QPointer<PhotoEditorPage> self(this);
    // The page comes in as a parameter, which the coroutine copies into its own frame. A capture
    // would live in the lambda object, which is gone once this statement ends, while the coroutine
    // still waits for the answer.
    spawnDetached([](QPointer<PhotoEditorPage> page) -> QCoro::Task<> {
        const bool close = co_await confirmWithVelminaDialog(
            page.data(), {.title = l10n::tr(QStringLiteral("Закрыть редактор?")),
                          .message = l10n::tr(QStringLiteral("Закрыть редактор без сохранения изменений?")),
                          .cancel = l10n::tr(QStringLiteral("Продолжить")),
                          .proceed = l10n::tr(QStringLiteral("Закрыть")),
                          .destructive = true});
        // The page may have been destroyed while the dialog was open; the QPointer is null then.
        if (close && page)
            page->closeEditorRoute(std::nullopt);
    }(self));
}

// The one way out for confirm() and leave(): bytes carry the photo, no value means that nothing
// was chosen.
void PhotoEditorPage::closeEditorRoute(std::optional<QByteArray> bytes)
{
    if (m_routeClosing)
        return;
    Navigator *navigator = Navigator::of(this);
    // When another page lies on top nothing is marked as closing, so a later attempt can still
    // succeed.
    if (!navigator || navigator->top() != this)
        return;
    // Marked before the timer is set, so a second call in the same event finds the page closing
    // and does not pop twice.
    m_routeClosing = true;
    markClosing();
    // After the current event, so a press that confirms is over first.
    QPointer<PhotoEditorPage> self(this);
    QPointer<Navigator> stack(navigator);
    QTimer::singleShot(0, navigator, [self, stack, bytes = std::move(bytes)] {
        // Between setting the timer and its call the page or the navigator may have gone, or
        // another page may have come on top, and pop() would take that one away.
        if (!self || !stack || stack->top() != self)
            return;
        stack->pop(bytes ? std::optional<QVariant>(QVariant(*bytes)) : std::nullopt);
    });
}

// Marks the page as closing, so a read or an encoding that ends afterwards does not pop a second
// route. It does not ask about unsaved edits.
QCoro::Task<bool> PhotoEditorPage::willPop()
{
    // Back and Escape leave without a result, as "Отмена" does.
    m_routeClosing = true;
    co_return true;
}

// ---- the page -------------------------------------------------------------------

int PhotoEditorPage::panelHeight() const
{
    // imageArea() and layoutBars() both take the height from here, so the picture ends where the
    // panel starts. On a low page the emoji panel yields: at a height of 400 it gets 200 instead
    // of 260.
    if (!m_panel)
        return 0;
    if (m_tool == Tool::emoji)
        return std::min(260, height() / 2);
    if (m_tool == Tool::filters)
        return 108;
    return (m_slider ? 96 : 56) + (moreShown() ? 48 : 0);
}

// The crop tool shows its own copy, whose sides may be swapped by a turn. Painting and both
// coordinate mappings must use the same picture, or the frame would not match what is seen.
const QImage &PhotoEditorPage::shownImage() const
{
    if (m_tool == Tool::crop && !m_cropImage.isNull())
        return m_cropImage;
    return m_image;
}

QRectF PhotoEditorPage::imageArea() const
{
    // The crop frame's handles need room round the picture.
    const double margin = m_tool == Tool::crop ? 20 : 0;
    // What is left between the bars: on a page 800 high with a slider panel 800 - 56 - 68 - 96 =
    // 580.
    return QRectF(0, kTopBar, width(), std::max(0, height() - kTopBar - kBottomBar - panelHeight()))
        .adjusted(margin, margin, -margin, -margin);
}

QRectF PhotoEditorPage::imageRect() const
{
    const QImage &image = shownImage();
    if (image.isNull())
        return {};
    const QRectF area = imageArea();
    // Fits the picture first, then applies the zoom. A photo of 4000 by 3000 in an area of 800 by
    // 580 is shown at about 773 by 580, and at zoom 2 at 1547 by 1160, which reaches beyond the
    // area and is clipped in paintEvent().
    const QSizeF size = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio) * m_zoom;
    return QRectF(area.center() + m_pan - QPointF(size.width() / 2, size.height() / 2), size);
}

void PhotoEditorPage::zoomAt(QPointF at, double factor)
{
    // Read before the zoom changes, since toImage() depends on it.
    const QPointF under = toImage(at);
    m_zoom = std::clamp(m_zoom * factor, 1.0, kMaxZoom);
    // The exact comparison works because std::clamp returns the bound 1.0 itself. At that zoom the
    // picture fits, so it is centred again.
    if (m_zoom == 1) {
        m_pan = {};
    } else {
        // The point under the pointer stays there; the picture keeps to the
        // page's area as far as it is larger.
        m_pan += at - toPage(under);
        const QRectF area = imageArea();
        const QSizeF size = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatio) * m_zoom;
        // Half of what sticks out is how far the picture may shift each way: 1547 shown in an area
        // of 800 allows about 373. A side that fits allows 0 and stays centred.
        const double dx = std::max(0.0, (size.width() - area.width()) / 2);
        const double dy = std::max(0.0, (size.height() - area.height()) / 2);
        m_pan = QPointF(std::clamp(m_pan.x(), -dx, dx), std::clamp(m_pan.y(), -dy, dy));
    }
    m_blurSource = QImage();
    m_pixelSource = QImage();
    update();
}

// From page to picture pixels: with the picture shown 800 wide from x = 100 and 4000 pixels wide,
// x = 300 becomes 1000. Points beside the picture give values outside it, so callers that need a
// point inside have to check or clamp.
QPointF PhotoEditorPage::toImage(QPointF point) const
{
    const QRectF shown = imageRect();
    const QImage &image = shownImage();
    if (shown.isEmpty())
        return {};
    return QPointF((point.x() - shown.left()) * image.width() / shown.width(),
                   (point.y() - shown.top()) * image.height() / shown.height());
}

// The inverse of toImage(). Both read imageRect() anew, so a result holds only until the zoom, the
// pan, the panel or the page size changes.
QPointF PhotoEditorPage::toPage(QPointF imagePoint) const
{
    const QRectF shown = imageRect();
    const QImage &image = shownImage();
    if (shown.isEmpty() || image.isNull())
        return {};
    return QPointF(shown.left() + imagePoint.x() * shown.width() / image.width(),
                   shown.top() + imagePoint.y() * shown.height() / image.height());
}

void PhotoEditorPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shown = imageRect();
    if (m_tool == Tool::crop && !m_cropImage.isNull()) {
        painter.drawImage(shown, m_cropImage);
        // Outside the frame is dimmed; the frame has thirds and corners.
        const QRectF frame(toPage(m_crop.topLeft()), toPage(m_crop.bottomRight()));
        QPainterPath dim;
        dim.addRect(shown);
        dim.addRect(frame);
        // With this rule an area covered by both rectangles is left out, which leaves the inside
        // of the frame bright.
        dim.setFillRule(Qt::OddEvenFill);
        painter.fillPath(dim, QColor(0, 0, 0, 150));
        painter.setPen(QPen(QColor(255, 255, 255, 110), 1));
        for (int i = 1; i < 3; ++i) {
            painter.drawLine(QPointF(frame.left() + frame.width() * i / 3, frame.top()),
                             QPointF(frame.left() + frame.width() * i / 3, frame.bottom()));
            painter.drawLine(QPointF(frame.left(), frame.top() + frame.height() * i / 3),
                             QPointF(frame.right(), frame.top() + frame.height() * i / 3));
        }
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawRect(frame);
        painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::SquareCap));
        // The corner marks are 18 long, but at most a third of a side, so on a small frame they do
        // not run into each other.
        const double c = std::min({18.0, frame.width() / 3, frame.height() / 3});
        for (const QPointF &corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
            const double dx = corner.x() == frame.left() ? c : -c;
            const double dy = corner.y() == frame.top() ? c : -c;
            painter.drawLine(corner, corner + QPointF(dx, 0));
            painter.drawLine(corner, corner + QPointF(0, dy));
        }
    } else if (!m_image.isNull()) {
        // A zoomed picture is larger than its area and would otherwise run on behind the bars and
        // the panel.
        painter.setClipRect(imageArea());
        // The previews may be smaller than the picture; drawing them into the same rectangle
        // stretches them to its place, so switching to m_image does not move anything.
        if (m_tool == Tool::filters && !m_filterPreview.isNull())
            painter.drawImage(shown, m_filterPreview);
        else if (m_tool == Tool::adjust && !m_adjustPreview.isNull())
            painter.drawImage(shown, m_adjustPreview);
        else if (!m_stroke.isNull())
            painter.drawImage(shown, m_stroke);
        else if (m_layer && (m_tool == Tool::text || m_tool == Tool::emoji))
            painter.drawImage(shown, withLayer(m_image));
        else
            painter.drawImage(shown, m_image);
        painter.setClipping(false);
    }
    painter.fillRect(QRect(0, 0, width(), kTopBar), QColor(0, 0, 0, 222));
}

void PhotoEditorPage::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    // The small copy was made for the old size. The next slider move makes a new one; until then
    // the last preview is drawn at the new size.
    m_adjustSmall = QImage();
    layoutBars();
    // The number of columns depends on the page's width, so the grid is laid out again.
    if (m_tool == Tool::emoji)
        showEmojiCategory(m_emojiCategory);
}

// Places everything by hand from the page size and panelHeight(). It has to run after a change of
// the panel or of the hint's text, as the hint is centred by its own width and sits 12 pixels
// above the panel.
void PhotoEditorPage::layoutBars()
{
    m_topBar->setGeometry(0, 0, width(), kTopBar);
    m_bottomBar->setGeometry(0, height() - kBottomBar, width(), kBottomBar);
    const int panel = panelHeight();
    if (m_panel)
        m_panel->setGeometry(0, height() - kBottomBar - panel, width(), panel);
    m_hint->adjustSize();
    m_hint->move((width() - m_hint->width()) / 2, height() - kBottomBar - panel - m_hint->height() - 12);
    m_textInput->setGeometry(24, kTopBar + 12, std::max(0, width() - 48), 40);
    if (!m_waiting->isHidden()) {
        m_waiting->adjustSize();
        m_waiting->move((width() - m_waiting->width()) / 2, (height() - m_waiting->height()) / 2);
    }
}

void PhotoEditorPage::refresh()
{
    m_undoButton->setEnabled(canUndo());
    m_redoButton->setEnabled(canRedo());
    const bool inTool = m_panel != nullptr;
    // The members are plain QWidget pointers; the cast holds because the constructor puts an
    // EditorButton there. The same goes for the tool buttons below.
    static_cast<QAbstractButton *>(m_cancel)->setText(
        !inTool ? l10n::tr(QStringLiteral("Отмена"))
                : m_tool == Tool::crop ? l10n::tr(QStringLiteral("Отмена")) : l10n::tr(QStringLiteral("Назад")));
    m_cancel->setAccessibleName(static_cast<QAbstractButton *>(m_cancel)->text());
    for (const auto &[kind, button] : m_toolButtons)
        static_cast<QAbstractButton *>(button)->setChecked(kind == m_tool);
    layoutBars();
    update();
}

void PhotoEditorPage::wheelEvent(QWheelEvent *event)
{
    if (m_tool == Tool::drawing && m_zoomMode) {
        // One notch is 120, a factor of 1.25 about the pointer; a touchpad's 60 gives about 1.12,
        // so two half steps equal one whole.
        zoomAt(event->position(), std::pow(1.25, event->angleDelta().y() / 120.0));
        event->accept();
        return;
    }
    // Over a placed text or emoji the wheel turns it; with Ctrl it sizes it.
    if (m_layer && (m_tool == Tool::text || m_tool == Tool::emoji)) {
        // A notch turns the layer by 5 degrees, or with Ctrl changes its size by a factor of 1.1
        // within the slider's limits.
        const double steps = event->angleDelta().y() / 120.0;
        if (event->modifiers() & Qt::ControlModifier)
            m_layer->scale = std::clamp(m_layer->scale * std::pow(1.1, steps), 0.3, 4.0);
        else
            m_layer->rotation += steps * 5;
        update();
        return;
    }
    NavigatorPage::wheelEvent(event);
}

void PhotoEditorPage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_image.isNull())
        return NavigatorPage::mousePressEvent(event);
    const QPointF at = event->position();
    if (m_tool == Tool::crop) {
        const QRectF frame(toPage(m_crop.topLeft()), toPage(m_crop.bottomRight()));
        constexpr double reach = 18;
        int grip = 0;
        // Left is tested before right and top before bottom, so on a frame narrower than the reach
        // the left or top edge is taken, never both sides at once.
        if (std::abs(at.x() - frame.left()) <= reach)
            grip |= cropLeft;
        else if (std::abs(at.x() - frame.right()) <= reach)
            grip |= cropRight;
        if (std::abs(at.y() - frame.top()) <= reach)
            grip |= cropTop;
        else if (std::abs(at.y() - frame.bottom()) <= reach)
            grip |= cropBottom;
        // The tests above look at x and y separately, so a press far below the frame but in line
        // with its left edge would count as a grip. This leaves out presses away from the frame.
        const bool near = frame.adjusted(-reach, -reach, reach, reach).contains(at);
        if (!near)
            return NavigatorPage::mousePressEvent(event);
        // Without an edge in reach, a press inside the frame takes hold of the whole of it.
        m_cropGrip = grip ? grip : (frame.contains(at) ? int(cropAll) : 0);
        // The point and the frame at the press are kept, and each move is worked out from them, so
        // clamping during the drag does not add up and the frame follows the pointer back.
        m_cropGrab = toImage(at);
        m_cropAtGrab = m_crop;
        return;
    }
    if ((m_tool == Tool::text || m_tool == Tool::emoji) && m_layer) {
        // The distance to the layer's centre is kept so that the layer does not jump to the
        // pointer. The press may be anywhere, not only on the layer.
        m_layerGrab = toImage(at) - m_layer->centre;
        return;
    }
    if (m_tool == Tool::drawing && m_zoomMode) {
        // With "Zoom" on a drag moves the picture and a click zooms in.
        m_panGrab = at;
        m_panFrom = at;
        m_panMoved = false;
        return;
    }
    if (m_tool != Tool::drawing || !imageRect().contains(at))
        return NavigatorPage::mousePressEvent(event);
    // The stroke goes on a copy, and m_image stays untouched until the release, when commit()
    // pushes it as the state to undo to.
    m_stroke = m_image;
    m_lastPoint = toImage(at);
    m_strokeStart = m_lastPoint;
    m_path = QPainterPath(*m_lastPoint);
}

void PhotoEditorPage::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF point = toImage(event->position());
    if (m_tool == Tool::crop && m_cropGrip) {
        const QPointF d = point - m_cropGrab;
        QRectF next = m_cropAtGrab;
        const QSizeF size(m_cropImage.size());
        // Moving keeps the frame's size, so its position is clamped and the frame stops at the
        // picture's edge.
        if (m_cropGrip == cropAll) {
            next.translate(d);
            next.moveLeft(std::clamp(next.left(), 0.0, size.width() - next.width()));
            next.moveTop(std::clamp(next.top(), 0.0, size.height() - next.height()));
            m_crop = next;
        } else {
            // An edge stops 16 pixels before the opposite one, so the frame cannot turn inside
            // out, and it does not leave the picture.
            if (m_cropGrip & cropLeft)
                next.setLeft(std::clamp(next.left() + d.x(), 0.0, next.right() - 16));
            if (m_cropGrip & cropRight)
                next.setRight(std::clamp(next.right() + d.x(), next.left() + 16, size.width()));
            if (m_cropGrip & cropTop)
                next.setTop(std::clamp(next.top() + d.y(), 0.0, next.bottom() - 16));
            if (m_cropGrip & cropBottom)
                next.setBottom(std::clamp(next.bottom() + d.y(), next.top() + 16, size.height()));
            // With a ratio set the frame is refitted around its centre, so dragging one edge may
            // move the others too.
            m_crop = clampedCrop(next, size, m_aspect);
        }
        update();
        return;
    }
    if (m_panGrab) {
        // Until the pointer has moved more than 4 pixels, counted as x plus y, the press is still
        // a click: 3 and 1 is one, 3 and 2 is a drag.
        const QPointF from = m_panMoved ? *m_panGrab : m_panFrom;
        const QPointF d = event->position() - from;
        if (!m_panMoved && std::abs(d.x()) + std::abs(d.y()) <= kTapSlop)
            return;
        m_panMoved = true;
        // m_panGrab is still the press point at the first real move, so the distance held back by
        // the threshold is made up and the picture stays under the pointer.
        m_pan += event->position() - *m_panGrab;
        m_panGrab = event->position();
        zoomAt(imageArea().center(), 1); // keeps the shift inside its bounds
        return;
    }
    if (m_layerGrab && m_layer) {
        m_layer->centre = point - *m_layerGrab;
        update();
        return;
    }
    if (!m_lastPoint || m_stroke.isNull())
        return;
    const double scale = m_image.width() / std::max(1.0, imageRect().width());
    const double width = std::max(1.0, m_lineWidth * scale);
    switch (m_brush) {
    case Brush::free:
    case Brush::blur:
    case Brush::pixelate:
    case Brush::eraser: {
        QPainter painter(&m_stroke);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_brush == Brush::free) {
            QColor colour(Qt::white);
            colour.setAlphaF(m_opacity / 100.0);
            painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        } else {
            // These brushes paint the picture from another copy of it: softened,
            // in blocks, or as it was when the tool opened.
            const double broad = m_brush == Brush::eraser ? width : width * 3;
            // The brush is a texture as large as the picture and starts at the same corner, so the
            // line uncovers the same spot of the other copy. Blur and blocks paint three times as
            // broad as the pencil.
            painter.setPen(QPen(QBrush(brushSource(m_brush)), broad, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
        // Each move adds the piece from the last point. The round caps close the joints between
        // the pieces.
        painter.drawLine(*m_lastPoint, point);
        break;
    }
    case Brush::polygon:
        // The outline follows the pointer point by point, and shapeDrawn() closes it back to the
        // start.
        m_path.lineTo(point);
        m_stroke = shapeDrawn(*m_strokeStart, point);
        break;
    default:
        m_stroke = shapeDrawn(*m_strokeStart, point);
        break;
    }
    m_lastPoint = point;
    update();
}

void PhotoEditorPage::mouseReleaseEvent(QMouseEvent *event)
{
    // The gestures are tested in turn and each ends only its own state, so a release that ends a
    // pan, a crop or a layer drag never reaches the stroke code.
    if (m_panGrab) {
        m_panGrab.reset();
        // A click zooms in twice as far about its point, and from the
        // closest zoom back out to the whole picture.
        if (!m_panMoved)
            zoomAt(event->position(), m_zoom >= kMaxZoom ? 1 / kMaxZoom : 2);
        return;
    }
    if (m_cropGrip) {
        m_cropGrip = 0;
        return;
    }
    if (m_layerGrab) {
        m_layerGrab.reset();
        return;
    }
    // No stroke was begun, for example because the press was beside the picture.
    if (!m_lastPoint)
        return NavigatorPage::mouseReleaseEvent(event);
    m_lastPoint.reset();
    m_strokeStart.reset();
    // Taking the stroke out leaves the page with m_image as what it draws. The whole stroke
    // becomes one undo step, however many moves it had.
    QImage drawn = std::move(m_stroke);
    m_stroke = QImage();
    // The softened and block copies follow the picture as it is drawn on.
    m_blurSource = QImage();
    m_pixelSource = QImage();
    commit(std::move(drawn));
}

// Pushes the editor and waits for its route to end. The result is the JPEG bytes, or no value when
// the user left; a missing navigator or an unreadable photo is thrown, and as this is a coroutine
// the exception reaches the caller when it awaits the task.
QCoro::Task<std::optional<QByteArray>> openPhotoEditor(QWidget *context, QString path)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        throw std::runtime_error("no navigator for the editor");
    auto *page = new PhotoEditorPage(std::move(path));
    auto pushed = navigator->push(page, QStringLiteral("photo-editor"));
    const std::optional<QVariant> value = co_await std::move(pushed);
    // The page closes itself with `false` when the photo could not be read.
    if (value && value->typeId() == QMetaType::Bool)
        throw std::runtime_error("the photo cannot be opened");
    // No value comes from leaving the editor or going back. Any other type than bytes is treated
    // the same way.
    if (!value || value->typeId() != QMetaType::QByteArray)
        co_return std::nullopt;
    co_return value->toByteArray();
}

} // namespace velmina
