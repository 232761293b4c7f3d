#pragma once

// The profile QR code: the card with the user's code, name and handle, and
// the choice of the code's colour. The code is made by libqrencode and
// painted with QPainter; a build without the library shows a text instead.

#include "models/user.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

// A QR symbol: `size` × `size` modules, row by row, true for dark.
struct QrMatrix {
    int size = 0;
    std::vector<bool> modules;
    bool dark(int x, int y) const { return modules[static_cast<std::size_t>(y * size + x)]; }
};

// How much of a symbol may be lost and still read.
enum class QrErrorLevel { M, H };

// The symbol for the text at the error-correction level, the smallest
// version that holds it; none when it cannot be made (or the build has no
// encoder).
std::optional<QrMatrix> encodeQr(const QString &text, QrErrorLevel level = QrErrorLevel::H);
bool qrEncoderAvailable();

// The four code colours with their names, in the order they are offered.
QList<QPair<QString, QColor>> profileQrColors();

// Draws the symbol into `square`: white, a white quiet margin of `margin`
// logical pixels inside, the modules in `color` (circles when rounded).
void paintQr(QPainter &painter, const QrMatrix &matrix, const QRectF &square, double margin, const QColor &color,
             bool rounded);

// A code's card as the picture that is saved or shared: drawn here at three
// pixels to one (widgets draw on their own thread only), null when the card
// is empty or too large to draw.
QImage profileQrPicture(QWidget *card, QWidget::RenderFlags flags = QWidget::DrawChildren);
// The picture as PNG bytes, made on a worker: the encoder takes tens of
// milliseconds over a card's nine pixels to one. Empty when it could not be
// written.
QCoro::Task<QByteArray> profileQrPng(QImage picture);

// The profile card: the product's name, the code of the profile link (or
// "Ссылка профиля пока недоступна"), the user's name and display handle.
class ProfileQrCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 360;
    static constexpr double kQuietMargin = 16;

    ProfileQrCard(UserPtr user, std::optional<QColor> color = std::nullopt, bool rounded = false,
                  QWidget *parent = nullptr);
    const std::optional<QrMatrix> &matrix() const { return m_matrix; }
    // The code's square in card coordinates (empty without a code).
    QRectF codeRect() const;
    // The colour the modules are painted in now.
    QColor codeColor() const;
    // The text under the name: the handle without "@", else "ID " and the
    // numeric id, else the name.
    static QString displayHandle(const User &user);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    UserPtr m_user;
    std::optional<QColor> m_color;
    bool m_rounded;
    std::optional<QrMatrix> m_matrix;
    QLabel *m_brand;
    QLabel *m_missing = nullptr;
    QLabel *m_name;
    QLabel *m_handle;
};

// One colour of the picker.
class ProfileQrColorChoice : public QAbstractButton {
    Q_OBJECT
public:
    ProfileQrColorChoice(QString label, QColor color, bool chosen, QWidget *parent = nullptr);
    const QColor &color() const { return m_color; }
    bool chosen() const { return m_chosen; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_color;
    bool m_chosen;
};

// The code colour choices in a wrap of one or two columns by the width it
// is given; a tap hands the colour to `onChanged`, none ignores taps.
class ProfileQrColorPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 8;

    ProfileQrColorPicker(QList<QPair<QString, QColor>> options, QColor selected,
                         std::function<void(QColor)> onChanged = {}, QWidget *parent = nullptr);
    QList<ProfileQrColorChoice *> choices() const { return m_choices; }
    int columns() const { return m_columns; }
    // Columns for a width: two when (W − 8) / 2 holds the widest label + 58.
    int columnsFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int width);
    int widestLabel() const;
    QList<ProfileQrColorChoice *> m_choices;
    QList<QPair<QString, QColor>> m_options;
    int m_columns = 1;
};

} // namespace velmina
