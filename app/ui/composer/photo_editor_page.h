#pragma once

// The send preview's photo editor: our own painted page over one photo
// with seven tools (drawing, text, crop and rotate, adjustment, filters,
// blur, emoji), undo and redo, giving the edited picture as JPEG bytes.
// Confirming and leaving both close the page once.

#include "ui/layout/navigator.h"

#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <functional>
#include <QtCore/QPointer>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QSlider;
class QHBoxLayout;

namespace velmina {

// The filters' names, shown as they are, each with a colour matrix of our
// own.
const QStringList &photoFilterNames();
// The filter applied to a picture (an unknown name changes nothing).
QImage applyPhotoFilter(const QImage &image, const QString &name);

// The adjustment tool's settings, each from -100 to 100 (0 leaves the
// picture as it is).
enum class PhotoAdjustment { brightness, contrast, saturation, exposure, hue, warmth, sharpness, fade, luminance };
struct PhotoAdjustments {
    std::array<int, 9> values{};
    int &operator[](PhotoAdjustment a) { return values[static_cast<std::size_t>(a)]; }
    int operator[](PhotoAdjustment a) const { return values[static_cast<std::size_t>(a)]; }
    bool isIdentity() const;
};
QImage applyPhotoAdjustments(const QImage &image, const PhotoAdjustments &adjustments);

// A crop rectangle kept inside the picture and at least `minSide` on each
// side, at the aspect ratio when one is given (width / height).
QRectF clampedCrop(QRectF crop, QSizeF picture, std::optional<double> aspect, double minSide = 16);

class PhotoEditorPage : public NavigatorPage {
    Q_OBJECT
public:
    enum class Tool { none, drawing, text, crop, adjust, filters, blur, emoji };
    // What a drag draws with the drawing tool.
    enum class Brush { free, arrow, line, rectangle, circle, dashed, polygon, blur, pixelate, eraser };
    // Behind a text layer.
    enum class TextBackground { none, solid, translucent };

    // A text or an emoji placed over the picture until its tool is done.
    struct Layer {
        QString text;
        bool emoji = false;
        QPointF centre;    // in the picture's pixels
        double scale = 1;  // of the layer's base size
        double rotation = 0; // degrees
        Qt::Alignment align = Qt::AlignHCenter;
        TextBackground background = TextBackground::none;
    };

    // The picture is read on a worker; until it is there the page says it
    // is preparing and its tools wait.
    explicit PhotoEditorPage(QString path, QWidget *parent = nullptr);

    const QImage &image() const { return m_image; }
    bool isLoaded() const { return !m_image.isNull(); }
    bool isPreparing() const { return m_preparing; }
    bool isSaving() const { return m_saving; }
    // The text over the page while it prepares or saves (empty otherwise).
    QString waitingText() const;
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    Tool tool() const { return m_tool; }
    QWidget *toolButton(Tool tool) const;
    QWidget *doneButton() const { return m_done; }
    QWidget *cancelButton() const { return m_cancel; }
    QWidget *undoButton() const { return m_undoButton; }
    QWidget *redoButton() const { return m_redoButton; }
    // The filter in force (empty for none); the filter list's entries,
    // "Оригинал" first.
    QString filterName() const { return m_filter; }
    QStringList filterEntries() const;
    QAbstractButton *filterEntry(const QString &name) const;
    // The drawing tool's zoom: with "Zoom" on, the wheel zooms about the
    // pointer and a drag moves the picture; the zoom stays for drawing once
    // "Zoom" is off again, until the tool ends.
    bool zoomMode() const { return m_zoomMode; }
    double zoom() const { return m_zoom; }
    // Whether the drawing tool's second row ("More") is shown.
    bool moreShown() const { return m_more != nullptr && !m_more->isHidden(); }
    // The open tool's settings row (null with no tool open) and its
    // button or slider named by its label.
    QWidget *toolPanel() const { return m_panel; }
    QAbstractButton *panelButton(const QString &label) const;
    QSlider *panelSlider() const { return m_slider; }
    QLineEdit *textInput() const { return m_textInput; }

    Brush brush() const { return m_brush; }
    int lineWidth() const { return m_lineWidth; }
    int opacityPercent() const { return m_opacity; }
    bool fill() const { return m_fill; }
    const std::optional<Layer> &layer() const { return m_layer; }
    const PhotoAdjustments &adjustments() const { return m_adjust; }
    PhotoAdjustment adjustment() const { return m_adjustment; }
    // The crop tool's picture (turned and mirrored so far) and its frame,
    // in that picture's pixels.
    const QImage &cropImage() const { return m_cropImage; }
    QRectF cropRect() const { return m_crop; }
    std::optional<double> cropAspect() const { return m_aspect; }
    // Where a picture's point is on the page.
    QPointF toPage(QPointF imagePoint) const;
    QStringList emojiShown() const { return m_emojiShown; }
    const QStringList &recentEmoji() const { return m_recent; }

    void chooseTool(Tool tool);
    // The open tool's end: "Готово" keeps what it did, "Назад" drops it.
    void finishTool();
    void backOutOfTool();
    void undo();
    void redo();
    // Confirms: the picture as JPEG, the page closed with it.
    void confirm();
    // Leaves without a result.
    void leave();
    // Closes the page once with the bytes or nothing; later calls do nothing.
    void closeEditorRoute(std::optional<QByteArray> bytes);

    QCoro::Task<bool> willPop() override;

Q_SIGNALS:
    void prepared(bool ok);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void openPanel(QList<QWidget *> row, bool sliderRow = false, QList<QWidget *> moreRow = {});
    QAbstractButton *panelToggle(const QString &label, std::function<void()> tap);
    void buildDrawingPanel();
    void buildTextPanel();
    void buildCropPanel();
    void buildAdjustPanel();
    void buildEmojiPanel();
    void buildFilterPanel();
    void chooseFilter(const QString &name);
    void showWaiting(const QString &text);
    QCoro::Task<> prepare(QString path);
    QCoro::Task<> save();
    void zoomAt(QPointF at, double steps);
    void showEmojiCategory(int category);
    void placeEmoji(const QString &emoji);
    void selectAdjustment(PhotoAdjustment adjustment);
    void previewAdjustments();
    QImage withLayer(const QImage &image) const;
    QImage shapeDrawn(QPointF from, QPointF to) const;
    QImage brushSource(Brush brush);
    void updatePanelChecks();
    const QImage &shownImage() const;
    int panelHeight() const;
    void commit(QImage next);
    QRectF imageArea() const;
    QRectF imageRect() const;
    QPointF toImage(QPointF point) const;
    void layoutBars();
    void refresh();

    QImage m_image;
    std::vector<QImage> m_undo;
    std::vector<QImage> m_redo;
    Tool m_tool = Tool::none;
    QString m_filter;
    QImage m_stroke; // the drawing in progress
    std::optional<QPointF> m_lastPoint;
    std::optional<QPointF> m_strokeStart;
    QPainterPath m_path;
    // The open tool's session: the picture it started from and how deep
    // the undo stack was, so "Назад" can put both back.
    QImage m_sessionBase;
    std::size_t m_sessionUndo = 0;
    Brush m_brush = Brush::free;
    int m_lineWidth = 8;
    int m_opacity = 100;
    bool m_fill = false;
    QImage m_blurSource;
    QImage m_pixelSource;
    std::optional<Layer> m_layer;
    std::optional<QPointF> m_layerGrab;
    QImage m_cropImage;
    QRectF m_crop;
    std::optional<double> m_aspect;
    int m_aspectIndex = 0;
    int m_cropGrip = 0; // which edges a crop drag moves (bits), 15 moves all
    QPointF m_cropGrab;
    QRectF m_cropAtGrab;
    PhotoAdjustments m_adjust;
    PhotoAdjustment m_adjustment = PhotoAdjustment::brightness;
    QImage m_adjustSmall;
    QImage m_adjustPreview;
    QStringList m_recent;
    QStringList m_emojiShown;
    QWidget *m_panel = nullptr;
    QSlider *m_slider = nullptr;
    QLineEdit *m_emojiSearch = nullptr;
    QWidget *m_emojiGrid = nullptr;
    int m_emojiCategory = 1;
    QList<QPair<QString, QAbstractButton *>> m_panelButtons;
    bool m_routeClosing = false;
    bool m_preparing = true;
    bool m_saving = false;
    QLabel *m_waiting = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The filter tool: the picture it opened over, a copy at the size it is
    // shown for choosing, and the entries of its list.
    QImage m_filterSmall;
    QImage m_filterPreview;
    QString m_filterAtOpen;
    QList<QPair<QString, QAbstractButton *>> m_filterEntries;
    // The drawing tool's zoom and the picture's shift under it, in page pixels.
    bool m_zoomMode = false;
    double m_zoom = 1;
    QPointF m_pan;
    std::optional<QPointF> m_panGrab;
    QPointF m_panFrom;
    bool m_panMoved = false;
    QWidget *m_more = nullptr;
    QWidget *m_topBar = nullptr;
    QWidget *m_bottomBar = nullptr;
    QWidget *m_cancel = nullptr;
    QWidget *m_undoButton = nullptr;
    QWidget *m_redoButton = nullptr;
    QWidget *m_done = nullptr;
    QLabel *m_hint = nullptr;
    QLineEdit *m_textInput = nullptr;
    QList<QPair<Tool, QWidget *>> m_toolButtons;
};

// Pushes the editor over the context's navigator; the edited JPEG, or none
// when the user left. Throws when the photo cannot be opened.
QCoro::Task<std::optional<QByteArray>> openPhotoEditor(QWidget *context, QString path);

} // namespace velmina
