#pragma once

// The popup a message's actions open in: the quick reactions on top, the
// message itself under them (drawn as the list draws it, but inert) and the
// commands at the bottom, placed against the press point and the window's
// edges. What the commands are and what they do is the menu's
// (message_action_menu.h); this file only places and draws.

#include "theme/velmina_icons.h"
#include "ui/bubbles/bubble_layouter.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;

namespace velmina {

class PictureSource;

// Where the popup may stand: the window inside 12 at the sides, the top
// inset plus 8 above and the larger of the bottom and keyboard insets plus
// 8 below.
struct MessageActionPopupInsets {
    double top = 0;
    double bottom = 0;
    double keyboard = 0;
};
QRectF messageActionPopupArea(QSizeF window, const MessageActionPopupInsets &insets);

// 268 at text scale 1, growing with the text up to 1.2 times; never wider
// than the window minus 20 or the area.
double messageActionPopupWidth(double windowWidth, double areaWidth, double textScale);

// The popup's top left in the area's coordinates: an own message's popup
// ends at the press point, another's starts 24 left of it; 96 above the
// press, held inside the area.
QPointF messageActionPopupPosition(QPointF localAnchor, QSizeF area, QSizeF popup, bool isMine);

// The heights of the popup's three parts in an area of that height: the
// reactions and the preview keep theirs (the preview cut at min(0.22 × the
// area, 156)); only the commands shrink.
struct MessageActionPopupHeights {
    double reactions = 0;
    double preview = 0;
    double commands = 0;
    double total() const { return reactions + preview + commands + 2 * kGap; }
    static constexpr double kGap = 8;
};
MessageActionPopupHeights messageActionPopupHeights(double areaHeight, double previewNatural, double commandsNatural);

// The six quick reactions, in their order.
const QStringList &messageActionQuickReactions();

// The bar of quick reactions; the user's own ones are tinted. A press on
// a cell reports its emoji, also for a tinted one; the trailing control
// ("Другие реакции") reports an empty text.
class MessageActionReactions : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCellWidth = 29;
    static constexpr double kCellHeight = 32;
    static constexpr double kPaddingX = 8;
    static constexpr double kPaddingY = 6;

    MessageActionReactions(QSet<QString> selected, bool pickerEnabled, QWidget *parent = nullptr);
    // The cells in widget coordinates: the six reactions, then the picker.
    std::vector<QRectF> cells() const;
    const QSet<QString> &selected() const { return m_selected; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void reacted(const QString &emoji);
    void pickerRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QSet<QString> m_selected;
    bool m_pickerEnabled;
};

// One command row: the label, then its icon at the end; both in the danger
// colour for a destructive one.
class MessageActionItem : public QWidget {
    Q_OBJECT
public:
    MessageActionItem(VelminaIcon icon, QString label, bool destructive, QWidget *parent = nullptr);
    const QString &label() const { return m_label; }
    bool destructive() const { return m_destructive; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    VelminaIcon m_icon;
    QString m_label;
    bool m_destructive;
    bool m_hovered = false;
};

// The message as the list drew it, at its natural height, cut at the
// preview's limit and taking no input; it shares the row's kept state, so
// a hidden spoiler stays hidden.
class MessageActionPreview : public QWidget {
    Q_OBJECT
public:
    MessageActionPreview(std::shared_ptr<const BubbleRowLayout> layout, BubbleRowState state,
                         PictureSource *pictures, QWidget *parent = nullptr);
    const BubbleRowLayout *layout() const { return m_layout.get(); }
    double naturalHeight() const;
    // The bubble's box inside the preview.
    QRectF bubbleRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<const BubbleRowLayout> m_layout;
    BubbleRowState m_state;
    PictureSource *m_pictures;
};

// The popup: reactions, preview and the commands (which scroll when they do
// not fit). Placed by the overlay layer through place(); it unfolds from
// its top corner on the message's side as the layer opens.
class MessageActionPopup : public QWidget {
    Q_OBJECT
public:
    MessageActionPopup(QPointF globalAnchor, bool isMine, MessageActionReactions *reactions,
                       MessageActionPreview *preview, std::vector<MessageActionItem *> items,
                       QWidget *parent = nullptr);
    // The popup's rectangle in a layer covering `window` (root coordinates).
    QRect place(const QRect &window);
    MessageActionReactions *reactions() const { return m_reactions; }
    MessageActionPreview *preview() const { return m_preview; }
    const std::vector<MessageActionItem *> &items() const { return m_items; }
    QScrollArea *commands() const { return m_scroll; }
    const MessageActionPopupHeights &heights() const { return m_heights; }
    // 0 .. 1: how far the popup has unfolded.
    void setUnfold(double progress);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutParts();

    QPointF m_anchor;
    bool m_isMine;
    MessageActionReactions *m_reactions;
    QWidget *m_reactionSurface;
    MessageActionPreview *m_preview;
    QWidget *m_previewClip;
    std::vector<MessageActionItem *> m_items;
    QWidget *m_commandSurface;
    QScrollArea *m_scroll;
    QWidget *m_column;
    MessageActionPopupHeights m_heights;
    double m_unfold = 1;
};

} // namespace velmina
