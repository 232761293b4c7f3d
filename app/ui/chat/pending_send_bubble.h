#pragma once

// A text waiting out its undo window, above the message input: an own
// bubble in the account's bubble style with the text (spoilers masked, at
// most 6 lines), and under it the chip "Отменить" with a ring counting the
// 4 seconds down. One per waiting item, kept by the item's id, so a second
// item never restarts the first one's ring. It only shows the wait: the
// queue's own timer sends.

#include "utils/clock.h"

#include <QtCore/QSizeF>
#include <QtGui/QFont>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>
#include <functional>

class QLabel;
class QPainter;
class QRectF;
class QGraphicsOpacityEffect;

namespace velmina {

class UndoCountdown;
struct VelminaColors;

// The chip's face in `rect` without its ring (the ring is its own widget,
// or a demonstration's drawing): the stadium, the cancel glyph and the label.
QSizeF cancelSendChipSize(const QFont &font);
void paintCancelSendChipFace(QPainter &painter, const QRectF &rect, const VelminaColors &colors, const QFont &font,
                             bool down = false);

// The stadium chip: cancel icon, "Отменить" and the ring.
class CancelSendChip : public QToolButton {
    Q_OBJECT
public:
    CancelSendChip(Clock &clock, int seconds, QWidget *parent = nullptr);
    UndoCountdown *countdown() const { return m_countdown; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    UndoCountdown *m_countdown;
};

class PendingSendBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 4;
    static constexpr int kMaxLines = 6;
    static constexpr double kMaxWidthShare = 0.74;
    static constexpr Duration kEntrance = std::chrono::milliseconds(260);

    // `styleId` is the account's bubble style.
    PendingSendBubble(Clock &clock, QString itemId, const QString &text, const QString &styleId,
                      std::function<void()> onCancel, QWidget *parent = nullptr);

    const QString &itemId() const { return m_itemId; }
    // The width the bubble may take a share of (the page's width).
    void setAvailableWidth(int width);
    void setStyleId(const QString &styleId);
    // The text as shown (cut to 6 lines) and how many lines it takes.
    QString shownText() const;
    int shownLines() const { return m_lines; }
    QWidget *bubble() const { return m_bubble; }
    CancelSendChip *chip() const { return m_chip; }
    double entranceProgress() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void relayout();
    void tick();

    Clock &m_clock;
    QString m_itemId;
    QString m_text;
    QString m_styleId;
    int m_available = 400;
    int m_lines = 0;
    QWidget *m_bubble;
    QLabel *m_label;
    CancelSendChip *m_chip;
    QGraphicsOpacityEffect *m_fade = nullptr;
    Duration m_enteredAt;
    bool m_entranceStarted = false;
    Timer m_entrance;
};

} // namespace velmina
