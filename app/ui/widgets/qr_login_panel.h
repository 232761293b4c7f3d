#pragma once

// The QR sign-in views: the painted code on its white box, the card that
// holds it with the time left and the status line, and the guidance shown
// instead while somebody is signed in.

#include "ui/widgets/profile_qr.h"
#include "ui/widgets/velmina_states.h"

#include <QtWidgets/QWidget>

#include <optional>

class QLabel;

namespace velmina {

// The code of a text (level M, the smallest version) with a quiet margin of
// its own, on a white box with 12 px padding and rounded corners; the
// code's side is the width it is given less the padding, at most 220.
class QrCodeBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSide = 220;
    static constexpr int kPadding = 12;
    static constexpr double kQuietMargin = 10;
    static constexpr double kRadius = 16;

    explicit QrCodeBox(QWidget *parent = nullptr);
    // Empty: no code.
    void setPayload(const QString &payload);
    const QString &payload() const { return m_payload; }
    const std::optional<QrMatrix> &matrix() const { return m_matrix; }
    // The white box and the code's square inside it, in this widget's
    // coordinates.
    QRectF boxRect() const;
    QRectF codeRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_payload;
    std::optional<QrMatrix> m_matrix;
};

// A card in the raised colour (24 px corners, 24 px padding): the code area,
// a 4 px progress bar of the lifetime left, "Осталось: {0} с" while a code
// is shown with seconds left, then the status line.
class QrLoginCodePanel : public QWidget {
    Q_OBJECT
public:
    explicit QrLoginCodePanel(QWidget *codeArea, QWidget *parent = nullptr);
    void present(bool codeShown, double fraction, int secondsLeft, const QString &status);
    double barValue() const { return m_fraction; }
    QLabel *remainingLabel() const { return m_remaining; }
    QLabel *statusLabel() const { return m_status; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_bar;
    QLabel *m_remaining;
    QLabel *m_status;
    double m_fraction = 0;
};

// The glyph and "Откройте сканер QR в приложении Velmina на телефоне или
// планшете." centred, at most 420 wide.
class QrPlatformGuidance : public VelminaStatusLayout {
    Q_OBJECT
public:
    explicit QrPlatformGuidance(QWidget *parent = nullptr);
};

} // namespace velmina
