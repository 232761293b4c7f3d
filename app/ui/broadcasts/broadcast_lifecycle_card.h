#pragma once

// The card a channel's chat shows for a broadcast's system message: the
// broadcast began or ended, its title and, once ended, when it began and
// ended and how long it ran. The chat draws it in its painted list; the
// widget shows the same card on its own.

#include "theme/velmina_colors.h"
#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QRectF>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>
#include <optional>
#include <vector>

class QPainter;

namespace velmina {

struct ChannelBroadcastLifecycleCardModel {
    struct Meta {
        QString label;
        QString value;
    };
    bool ended = false;
    QString heading; // "Трансляция началась" or "Трансляция завершена"
    QString title;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    qint64 durationSeconds = 0;
    std::vector<Meta> metas;
};
ChannelBroadcastLifecycleCardModel channelBroadcastLifecycleCardModel(const Json &message);
// The title the meta gives, else the one the message's text carries after
// "Трансляция началась:" or "Трансляция завершена:", else "Прямой эфир".
QString broadcastLifecycleTitle(const Json &meta, const Json &message);
// The card's picture: active or ended, for the light or the dark theme.
QString broadcastLifecyclePicture(bool ended, bool dark);

struct ChannelBroadcastLifecycleCardLayout {
    ChannelBroadcastLifecycleCardModel model;
    QString picture;
    QRectF card;
    QRectF pictureRect;
    QRectF headingRect;
    QRectF titleRect;
    QStringList titleLines;
    struct MetaRow {
        QRectF label;
        QRectF value;
    };
    std::vector<MetaRow> metaRows;
    QFont headingFont;
    QFont titleFont;
    QFont labelFont;
    QFont valueFont;
    double height = 0;

    // Moves every part down (the chat's margin around the card).
    void translate(double dy);
};
// The card centred in the width, at most 336 wide, from the top.
ChannelBroadcastLifecycleCardLayout layoutChannelBroadcastLifecycleCard(const Json &message, bool dark, double width,
                                                                        const QFont &base, double scale = 1.0);
void paintChannelBroadcastLifecycleCard(QPainter &painter, const ChannelBroadcastLifecycleCardLayout &layout,
                                        QPointF origin, const VelminaColors &colors);

class ChannelBroadcastLifecycleCard : public QWidget {
    Q_OBJECT
public:
    explicit ChannelBroadcastLifecycleCard(Json message, QWidget *parent = nullptr);
    ChannelBroadcastLifecycleCardLayout currentLayout() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Json m_message;
};

} // namespace velmina
