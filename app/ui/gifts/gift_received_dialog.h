#pragma once

// The dialog that greets a received gift: confetti bursting over the whole
// room of the dialog behind a card with the wiggling picture, the title,
// the sender (or that the sender stayed hidden), the wish, how many more
// gifts came with it, "Мои подарки" and "Закрыть"; a press around the card
// dismisses it. The burst and the wiggle run once over 3.6 s after the
// first frame, and not at all when the window asks for reduced motion.

#include "models/gifts.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class QVariantAnimation;

namespace velmina {

class PictureSource;

class GiftReceivedView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRunMs = 3600;

    GiftReceivedView(GiftNotice notice, int more, PictureSource *pictures, QWidget *parent = nullptr);

    // The burst's value, 0 until it runs; the animation that moves it.
    double time() const;
    QVariantAnimation *timeline() const { return m_time; }
    QString senderLine() const;
    // "И ещё {0}"; empty with no more gifts.
    QString moreLine() const;
    QRectF giftsButton() const { return m_giftsButton; }
    QRectF closeButton() const { return m_closeButton; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // "Мои подарки" (true) or "Закрыть" (false).
    void chosen(bool openGifts);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF cardRect() const;
    double cardHeight() const;

    GiftNotice m_notice;
    int m_more = 0;
    QPointer<PictureSource> m_pictures;
    QVariantAnimation *m_time = nullptr;
    bool m_started = false;
    QRectF m_giftsButton;
    QRectF m_closeButton;
};

// Shows the dialog for the notice above everything and completes when it
// closes: true when the person chose "Мои подарки" (the caller opens the
// gifts then, once the dialog is gone).
QCoro::Task<bool> showGiftNoticeDialog(QWidget *context, GiftNotice notice, int more, PictureSource *pictures);

} // namespace velmina
