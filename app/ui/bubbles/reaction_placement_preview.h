#pragma once

// The small still picture the appearance settings show under the choice of
// where reactions sit: one of the user's own messages with its reactions
// under the bubble, inside it, or in its time line. Nothing in it reacts to
// input; it is rebuilt when the choice changes.

#include "storage/local_chat_options.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <optional>

namespace velmina {

// The picture laid out in the view's coordinates, everything aligned to the
// right edge of `width`.
struct ReactionPlacementPreviewLayout {
    ReactionPlacement placement = ReactionPlacement::outside;
    QSizeF size;
    QRectF bubble;
    QRectF text;
    std::optional<QRectF> timeReactions; // the small reactions before the time (time only)
    QRectF time;
    std::optional<QRectF> badge;         // the reactions badge (outside and inside)
    std::optional<QRectF> badgeText;
    QString textString;
    QFont textFont;
    QFont badgeFont;
    QFont timeReactionsFont;
    QFont timeFont;
};

// The badge's and the time line's texts.
QString reactionPreviewBadgeText();
QString reactionPreviewTimeReactionsText();
QString reactionPreviewTimeText();

// `base` gives the family; the sizes are the picture's own.
ReactionPlacementPreviewLayout layoutReactionPlacementPreview(ReactionPlacement placement, const QFont &base,
                                                              double width);

class ReactionPlacementPreview final : public QWidget {
public:
    explicit ReactionPlacementPreview(ReactionPlacement placement, QWidget *parent = nullptr);

    ReactionPlacement placement() const { return m_placement; }
    void setPlacement(ReactionPlacement placement);
    // The picture at the view's present width.
    ReactionPlacementPreviewLayout currentLayout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont baseFont() const;

    ReactionPlacement m_placement;
};

} // namespace velmina
