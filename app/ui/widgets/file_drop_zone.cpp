/*
 * Takes files dragged over a page and hands their local paths to a callback. An accepted drag
 * enter sets the dragging flag, which builds a hint widget over the page; leaving, dropping or
 * disabling clears the flag and destroys that widget. Drag moves are judged by the flags alone,
 * while enter and drop each read the paths from the event's data. The page and the hint sit in no
 * layout, so the resize handler keeps both at the zone's full size.
 */
#include "ui/widgets/file_drop_zone.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtCore/QVariantAnimation>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsOpacityEffect>

namespace velmina {

// Null data gives an empty list, which enter and drop both treat as nothing to take. Repeated
// items stay repeated.
QStringList droppedLocalPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile().trimmed();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

namespace {

// The page-wide invitation to let go of the files.
class DropHint : public QWidget {
public:
    DropHint(QString hint, QWidget *parent) : QWidget(parent), m_hint(std::move(hint))
    {
        setObjectName(QStringLiteral("file-drop-hint"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString hint() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor veil = colors.bgBody;
        veil.setAlphaF(0.86);
        p.fillRect(rect(), veil);
        const QRectF frame = QRectF(rect()).adjusted(25, 25, -25, -25);
        p.setPen(QPen(colors.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame, 28, 28);
        QFont title = font();
        title.setPixelSize(22);
        title.setBold(true);
        QFont sub = font();
        sub.setPixelSize(16);
        const double titleHeight = QFontMetricsF(title).height();
        const double subHeight = QFontMetricsF(sub).height();
        // Icon, title and hint line are centred as one block: with text heights of 26 and 19 it is
        // 56 + 16 + 26 + 8 + 19 = 125 high, so it starts 62.5 above the frame's centre.
        const double block = 56 + 16 + titleHeight + 8 + subHeight;
        double y = frame.center().y() - block / 2;
        VelminaIcons::paint(p, QRectF(frame.center().x() - 28, y, 56, 56), hugeIcon(0xF7B8), colors.accent);
        y += 56 + 16;
        p.setFont(title);
        p.setPen(colors.textMain);
        const QRectF inner = frame.adjusted(16, 0, -16, 0);
        p.drawText(QRectF(inner.left(), y, inner.width(), titleHeight), Qt::AlignCenter,
                   l10n::tr(QStringLiteral("Отпустите, чтобы отправить")));
        y += titleHeight + 8;
        p.setFont(sub);
        p.setPen(colors.mutedText());
        p.drawText(QRectF(inner.left(), y, inner.width(), subHeight), Qt::AlignCenter,
                   QFontMetricsF(sub).elidedText(m_hint, Qt::ElideRight, inner.width()));
    }

private:
    QString m_hint;
};

} // namespace

FileDropZone::FileDropZone(QString hint, std::function<void(QStringList)> onFiles, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_hint(std::move(hint))
    , m_onFiles(std::move(onFiles))
    , m_child(child)
{
    setObjectName(QStringLiteral("file-drop-zone"));
    setAcceptDrops(true);
    // Reparenting makes the zone own the page, so the page is deleted with it. A null child is
    // allowed.
    if (m_child)
        m_child->setParent(this);
}

void FileDropZone::setEnabledForDrops(bool enabled)
{
    m_enabled = enabled;
    // Switching off in mid-drag removes the hint at once. Switching on again does not bring it
    // back: the flag is now clear, so the drag has to enter anew.
    if (!enabled)
        setDragging(false);
}

// A hint already on screen keeps its text, which it received when built; the new text shows from
// the next drag.
void FileDropZone::setHint(const QString &hint) { m_hint = hint; }

QWidget *FileDropZone::hintView() const { return m_hintView; }

void FileDropZone::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
    if (m_hintView)
        m_hintView->setGeometry(rect());
}

void FileDropZone::setDragging(bool dragging)
{
    // A repeated call with the same state must stop here, or a second hint would be built over the
    // first.
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    if (!dragging) {
        // The animation is a child of the hint, so it is deleted first and its plain pointer
        // cleared; m_hintView is a QPointer and clears itself.
        delete m_fade;
        m_fade = nullptr;
        delete m_hintView;
        return;
    }
    auto *hint = new DropHint(m_hint, this);
    hint->setGeometry(rect());
    auto *opacity = new QGraphicsOpacityEffect(hint);
    hint->setGraphicsEffect(opacity);
    // A zero duration means no fade: the hint starts fully opaque and m_fade stays null.
    const Duration fade = reducedMotionDuration(this, std::chrono::milliseconds(220));
    opacity->setOpacity(fade.count() > 0 ? 0.0 : 1.0);
    hint->show();
    hint->raise();
    m_hintView = hint;
    if (fade.count() > 0) {
        m_fade = new QVariantAnimation(hint);
        m_fade->setDuration(int(std::chrono::duration_cast<std::chrono::milliseconds>(fade).count()));
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        connect(m_fade, &QVariantAnimation::valueChanged, opacity,
                [opacity](const QVariant &value) { opacity->setOpacity(value.toDouble()); });
        m_fade->start();
    }
}

void FileDropZone::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_enabled || droppedLocalPaths(event->mimeData()).isEmpty())
        return;
    event->acceptProposedAction();
    setDragging(true);
}

void FileDropZone::dragMoveEvent(QDragMoveEvent *event)
{
    // The dragging flag records that the enter was accepted, so the URLs need not be parsed again
    // on each move.
    if (m_enabled && m_dragging)
        event->acceptProposedAction();
}

void FileDropZone::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    setDragging(false);
}

void FileDropZone::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the hint has to be removed here, and before the
    // callback runs.
    setDragging(false);
    if (!m_enabled)
        return;
    const QStringList paths = droppedLocalPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    if (m_onFiles)
        m_onFiles(paths);
}

} // namespace velmina
