#pragma once

// The card a chat shows for a group call's system message: the call began,
// the user was invited, or it ended, with its times and, unless it ended,
// the "Вступить" button. The chat draws it in its painted list; the widget
// shows the same card on its own.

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

struct GroupCallLifecycleCardModel {
    enum class Kind { started, invite, ended };
    struct Meta {
        QString label;
        QString value;
    };
    Kind kind = Kind::started;
    QString title;
    QString groupLine;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    qint64 durationSeconds = 0;
    std::vector<Meta> metas;
    bool offersJoin = true;
};
GroupCallLifecycleCardModel groupCallLifecycleCardModel(const Json &message);
// The card's picture: active or ended, for the light or the dark theme.
QString groupCallLifecyclePicture(bool ended, bool dark);

struct GroupCallLifecycleCardLayout {
    GroupCallLifecycleCardModel model;
    QString picture;
    QRectF card;
    QRectF pictureRect;
    QRectF titleRect;
    QRectF groupRect;
    QStringList groupLines;
    struct MetaRow {
        QRectF label;
        QRectF value;
    };
    std::vector<MetaRow> metaRows;
    // Empty for an ended call.
    QRectF join;
    bool joinEnabled = false;
    QFont titleFont;
    QFont smallFont;
    QFont valueFont;
    double height = 0;
};
// The card centred in the width, at most 336 wide, from the top.
GroupCallLifecycleCardLayout layoutGroupCallLifecycleCard(const Json &message, bool dark, bool canJoin, double width,
                                                          const QFont &base, double scale = 1.0);
void paintGroupCallLifecycleCard(QPainter &painter, const GroupCallLifecycleCardLayout &layout, QPointF origin,
                                 const VelminaColors &colors);

class GroupCallLifecycleCard : public QWidget {
    Q_OBJECT
public:
    GroupCallLifecycleCard(Json message, bool canJoin, QWidget *parent = nullptr);
    GroupCallLifecycleCardLayout currentLayout() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void joinPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Json m_message;
    bool m_canJoin;
};

} // namespace velmina
