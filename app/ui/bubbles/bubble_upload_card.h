#pragma once

// The progress card of a file on its way, drawn in its bubble: the file's
// tile, its name, "sent / total" and the percent, the pause and cancel
// buttons where they apply, the speed and time left (or the paused note)
// and a thin bar. Its texts are the upload indicator's own rules; the list
// draws it because a bubble is painted, not a widget.

#include "ui/bubbles/bubble_facts.h"
#include "ui/widgets/file_upload_indicator.h"

#include <QtCore/QRectF>
#include <QtGui/QFont>

class QPainter;

namespace velmina {

struct UploadCardLayout {
    static constexpr double kMaxWidth = 300;
    FileUploadIndicator::Values values; // the actions stay empty: the list's targets run them
    bool cancel = false;
    bool pauseResume = false;
    QString percent;
    QString detail;
    QString status;
    QStringList nameLines;
    double fraction = 0; // the bar, 0..1
    QRectF rect;
    QRectF tile;
    QRectF name;
    QRectF detailRect;
    QRectF percentRect;
    QRectF statusRect;
    QRectF bar;
    QRectF pauseButton;
    QRectF cancelButton;
    QFont nameFont;
    QFont detailFont;
    void translate(QPointF by);
};

// What the card shows of a bubble's upload (`entry` is its upload entry, if
// any): a cancel only for an own file not yet on the server, a pause where
// the upload can be paused. Laid out from (0, 0) in at most `maxWidth`.
UploadCardLayout layoutUploadCard(const BubbleFacts &facts, const Json *entry, std::optional<qint64> size,
                                  bool pausable, bool onAccent, double maxWidth, const QFont &base, double scale);
void paintUploadCard(QPainter &painter, const UploadCardLayout &card, const VelminaColors &colors);

} // namespace velmina
