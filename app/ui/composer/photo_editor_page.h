#pragma once

// The send preview's photo editor: our own painted page over one photo
// with seven tools (drawing, text, crop and rotate, adjustment, filters,
// blur, emoji), undo and redo, giving the edited picture as JPEG bytes.
// Confirming and leaving both close the page once.

#include "ui/layout/navigator.h"

#include <QtGui/QImage>
#include <QtCore/QPointer>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;

namespace velmina {

// The filters' names, shown as they are, each with a colour matrix of our
// own.
const QStringList &photoFilterNames();
// The filter applied to a picture (an unknown name changes nothing).
QImage applyPhotoFilter(const QImage &image, const QString &name);

class PhotoEditorPage : public NavigatorPage {
    Q_OBJECT
public:
    enum class Tool { none, drawing, text, crop, adjust, filters, blur, emoji };

    explicit PhotoEditorPage(QString path, QWidget *parent = nullptr);

    const QImage &image() const { return m_image; }
    bool isLoaded() const { return !m_image.isNull(); }
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    Tool tool() const { return m_tool; }
    QWidget *toolButton(Tool tool) const;
    QWidget *doneButton() const { return m_done; }
    QWidget *cancelButton() const { return m_cancel; }
    QWidget *undoButton() const { return m_undoButton; }
    QWidget *redoButton() const { return m_redoButton; }
    QString filterName() const { return m_filter; }

    void chooseTool(Tool tool);
    void undo();
    void redo();
    // Confirms: the picture as JPEG, the page closed with it.
    void confirm();
    // Leaves without a result.
    void leave();
    // Closes the page once with the bytes or nothing; later calls do nothing.
    void closeEditorRoute(std::optional<QByteArray> bytes);

    QCoro::Task<bool> willPop() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void commit(QImage next);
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
    bool m_routeClosing = false;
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
