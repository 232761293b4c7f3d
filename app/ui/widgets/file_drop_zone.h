#pragma once

// Wraps a page so files dragged from the desktop can be dropped on it:
// while they hover, a hint over the whole page invites the drop; a drop
// hands the dropped local files, in order, to the page. Only local files
// count: an item without a path (text, a web link) is left out, and a drop
// of nothing but such items does nothing. While disabled it accepts nothing.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>

class QMimeData;
class QVariantAnimation;

namespace velmina {

// The dropped items' local paths, trimmed, without the pathless ones.
QStringList droppedLocalPaths(const QMimeData *data);

class FileDropZone : public QWidget {
    Q_OBJECT
public:
    FileDropZone(QString hint, std::function<void(QStringList)> onFiles, QWidget *child, QWidget *parent = nullptr);

    void setEnabledForDrops(bool enabled);
    bool enabledForDrops() const { return m_enabled; }
    void setHint(const QString &hint);
    bool dragging() const { return m_dragging; }
    QWidget *hintView() const;
    QWidget *child() const { return m_child; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setDragging(bool dragging);

    QString m_hint;
    std::function<void(QStringList)> m_onFiles;
    QWidget *m_child;
    bool m_enabled = true;
    bool m_dragging = false;
    QPointer<QWidget> m_hintView;
    QVariantAnimation *m_fade = nullptr;
};

} // namespace velmina
