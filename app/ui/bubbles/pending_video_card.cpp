/*
 * Turns an upload record into a painted card in three steps. pendingVideoUploadLook reads the
 * loosely typed JSON once and settles every text and the state of the ring,
 * layoutPendingVideoUpload places the parts, and paintPendingVideoUpload draws from those two
 * results without seeing the record. The layout depends on the look only for the cancel button, so
 * progress can change without moving anything. Unreadable values become "not known" rather than
 * errors.
 */
#include "ui/bubbles/pending_video_card.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

namespace velmina {

namespace {

constexpr double kCardSide = 156;
constexpr double kCircleSide = 146;

// An integer, a number cut to one, or a text that reads as an integer.
std::optional<qint64> byteCount(const Json *value)
{
    if (!value)
        return std::nullopt;
    // Integers are taken before the general number case, because a double holds whole numbers
    // exactly only up to 2^53.
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number()) {
        const double number = value->get<double>();
        // The cast drops the fraction, so 1536.9 gives 1536. NaN and infinity have no integer
        // value and count as not known.
        return std::isfinite(number) ? std::optional<qint64>(static_cast<qint64>(number)) : std::nullopt;
    }
    if (value->is_string()) {
        bool ok = false;
        // " 2048 " reads as 2048, while "12.5" is not an integer text and gives none.
        const qint64 parsed = toQString(value->get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

// A number or numeric text forced into 0..1: "0.46" stays 0.46 and 1.2 becomes 1. Non-finite
// values are dropped first, since NaN would pass through the clamp unchanged.
std::optional<double> fraction(const Json *value)
{
    if (!value)
        return std::nullopt;
    std::optional<double> number;
    if (value->is_number())
        number = value->get<double>();
    else if (value->is_string()) {
        bool ok = false;
        const double parsed = toQString(value->get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            number = parsed;
    }
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return std::clamp(*number, 0.0, 1.0);
}

} // namespace

QString pendingVideoSizeText(qint64 bytes)
{
    if (bytes >= 1'048'576)
        return l10n::trFormat(QStringLiteral("{0} МБ"), {QString::number(double(bytes) / 1'048'576.0, 'f', 1)});
    // The number of decimals follows the unrounded value: 5000 bytes are 4.88 and show as 4.9, 524
    // 288 bytes show as 512.
    const double kib = double(bytes) / 1024.0;
    return l10n::trFormat(QStringLiteral("{0} КБ"), {QString::number(kib, 'f', kib < 100 ? 1 : 0)});
}

PendingVideoUploadLook pendingVideoUploadLook(const Json &uploadStatus, bool canCancel)
{
    PendingVideoUploadLook look;
    look.cancel = canCancel;
    // A record that is no object is read as an empty one: the plain uploading label, no
    // percentage, no size, and a spinning ring because the progress is unknown.
    const Json record = uploadStatus.is_object() ? uploadStatus : Json::object();
    const Json *status = field(record, "status");
    // A missing status counts as uploading, and a status not listed below ends in the same last
    // branch.
    const QString state = status ? textForm(*status) : QStringLiteral("uploading");
    look.progress = fraction(field(record, "progress"));
    if (state == u"preparing") {
        look.label = l10n::tr(QStringLiteral("Подготовка…"));
        look.indeterminate = true;
    } else if (state == u"assembling") {
        look.label = l10n::tr(QStringLiteral("Сборка видео…"));
        look.indeterminate = true;
    } else if (state == u"processing") {
        look.label = l10n::tr(QStringLiteral("Обработка…"));
        look.indeterminate = true;
    } else if (state == u"failed") {
        look.label = l10n::tr(QStringLiteral("Ошибка загрузки"));
    } else {
        look.label = l10n::tr(QStringLiteral("Загрузка…"));
    }
    // The percentage is shown whenever a progress is known, even in the states whose ring spins.
    // It is rounded, so 0.456 gives "46%" and 0.996 already gives "100%".
    if (look.progress)
        look.percent = QString::number(std::lround(*look.progress * 100)) + u'%';
    // The first readable byte count wins, sizeBytes before totalBytes. Only without either is
    // "size" shown, as the text it holds and without conversion.
    std::optional<qint64> bytes = byteCount(field(record, "sizeBytes"));
    if (!bytes)
        bytes = byteCount(field(record, "totalBytes"));
    if (bytes)
        look.sizeLine = pendingVideoSizeText(*bytes);
    else if (const Json *size = field(record, "size"))
        look.sizeLine = textForm(*size).trimmed();
    return look;
}

PendingVideoUploadLayout layoutPendingVideoUpload(const PendingVideoUploadLook &look)
{
    PendingVideoUploadLayout out;
    out.box = QRectF(0, 0, kCardSide, kCardSide);
    // (156 - 146) / 2 leaves a margin of 5 on each side of the circle.
    const double inset = (kCardSide - kCircleSide) / 2;
    out.circle = QRectF(inset, inset, kCircleSide, kCircleSide);
    out.label = QRectF(out.box.center().x() - 56, out.box.center().y() - 30, 112, 60);
    // Otherwise the rect stays empty, which is how the painting knows there is no button.
    if (look.cancel)
        out.cancel = QRectF(kCardSide - 4 - 30, 4, 30, 30);
    return out;
}

void paintPendingVideoUpload(QPainter &painter, const PendingVideoUploadLayout &layout,
                             const PendingVideoUploadLook &look, const QImage &frame, const VelminaColors &colors,
                             qint64 spinMs)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The picture begins 4 inside the circle. The ring's 3 wide pen, centred 2 inside, covers 0.5
    // to 3.5, so the two never touch.
    clip.addEllipse(layout.circle.adjusted(4, 4, -4, -4));
    // A second save, so that the clip ends with the picture and does not cut off the ring.
    painter.save();
    painter.setClipPath(clip);
    const QRectF inner = clip.boundingRect();
    if (!frame.isNull()) {
        // Fills the circle without distortion: a 720 x 480 frame becomes 207 x 138 around the
        // centre, and the clip removes the overhang.
        const QSizeF size = QSizeF(frame.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(inner.center() - QPointF(size.width() / 2, size.height() / 2), size), frame);
    } else {
        painter.fillRect(inner, colors.surface);
        // Above the status lines, which stand in the middle.
        VelminaIcons::paint(painter, QRectF(inner.center() - QPointF(15, 15 + 38), QSizeF(30, 30)),
                            VelminaIcon{0xE04B, IconFamily::materialRounded}, colors.textSec);
    }
    // Darkens the frame and the glyph alike, so the white text stays readable on a bright picture.
    painter.fillRect(inner, QColor(0, 0, 0, 110));
    painter.restore();

    // The ring: the track, then the fraction from the top, or a turning arc.
    const QRectF ring = layout.circle.adjusted(2, 2, -2, -2);
    painter.setPen(QPen(QColor(255, 255, 255, 70), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    QPen arc(colors.accent, 3, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    if (look.indeterminate || !look.progress) {
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. Starting
        // at 90 and subtracting turns the arc clockwise, once in 1200 ms: at 300 ms it starts at 0
        // degrees. The negative span draws a quarter circle clockwise.
        const int start = static_cast<int>((90 - (spinMs % 1200) * 360 / 1200) * 16);
        painter.drawArc(ring, start, -90 * 16);
    } else if (*look.progress > 0) {
        painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(*look.progress * 360 * 16)));
    }

    // The label, the percentage and the size, centred.
    QFont bold = painter.font();
    bold.setPixelSize(12);
    bold.setBold(true);
    QFont plain = bold;
    plain.setBold(false);
    painter.setPen(Qt::white);
    const QFontMetricsF boldMetrics(bold);
    QStringList lines{boldMetrics.elidedText(look.label, Qt::ElideRight, layout.label.width())};
    if (!look.percent.isEmpty())
        lines << look.percent;
    if (!look.sizeLine.isEmpty())
        lines << look.sizeLine;
    // Centres the block of 16 high lines: three lines start at 78 - 24 = 54 and end at 102, inside
    // the label's 48 to 108.
    double y = layout.label.center().y() - lines.size() * 16 / 2.0;
    for (int i = 0; i < lines.size(); ++i) {
        painter.setFont(i == 0 ? bold : plain);
        painter.drawText(QRectF(layout.label.left(), y, layout.label.width(), 16), Qt::AlignCenter, lines[i]);
        y += 16;
    }

    // Drawn last, because the button's disc reaches over the ring at the top right corner.
    if (!layout.cancel.isEmpty()) {
        painter.setPen(QPen(QColor(255, 255, 255, 87), 1));
        painter.setBrush(QColor(0, 0, 0, 133));
        painter.drawEllipse(layout.cancel);
        VelminaIcons::paint(painter, layout.cancel.adjusted(7, 7, -7, -7),
                            hugeIcon(0xF659), Qt::white);
    }
    painter.restore();
}

} // namespace velmina
