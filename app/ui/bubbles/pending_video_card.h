#pragma once

// The card a round video message shows while it is still being prepared or
// uploaded: its first frame (or a video glyph) in a circle with a progress
// ring, the status with the percentage and the size, and for the sender's
// own unconfirmed message a cancel button. Drawn into the row like the
// rest of the bubble; the upload record is read as the upload keeps it.

#include "utils/json.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <optional>

class QPainter;

namespace velmina {

struct VelminaColors;

struct PendingVideoUploadLook {
    QString label;
    // The fraction done within 0..1; none when not known.
    std::optional<double> progress;
    // The ring spins instead of showing the fraction.
    bool indeterminate = false;
    QString percent; // "46%", empty without a progress
    QString sizeLine;
    bool cancel = false;
};

// "1.0 МБ" from 1 048 576 bytes up (MiB, one decimal), else КБ: one
// decimal below 100 ("100.0 КБ" for 102 399), none from 100 on.
QString pendingVideoSizeText(qint64 bytes);
PendingVideoUploadLook pendingVideoUploadLook(const Json &uploadStatus, bool canCancel);

// The card's parts in a square of side 156 at the origin.
struct PendingVideoUploadLayout {
    QRectF box;
    QRectF circle;
    QRectF label;
    QRectF cancel; // empty without the cancel button
};
PendingVideoUploadLayout layoutPendingVideoUpload(const PendingVideoUploadLook &look);

// `spinMs` turns the spinning ring; `frame` null: the video glyph.
void paintPendingVideoUpload(QPainter &painter, const PendingVideoUploadLayout &layout,
                             const PendingVideoUploadLook &look, const QImage &frame, const VelminaColors &colors,
                             qint64 spinMs);

} // namespace velmina
