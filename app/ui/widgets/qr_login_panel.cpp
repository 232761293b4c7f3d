#include "ui/widgets/qr_login_panel.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

TextStyle qrPanelText(const QWidget *w, double size, double lineHeight, QColor color)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = 400;
    style.lineHeight = lineHeight;
    style.color = color;
    return style;
}

// The lifetime bar: 4 px, fully rounded, the accent over the border colour.
class QrLifetimeBar : public QWidget {
public:
    explicit QrLifetimeBar(const double &value)
        : m_value(value)
    {
        setFixedHeight(4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.border);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        const double value = std::clamp(m_value, 0.0, 1.0);
        if (value <= 0)
            return;
        p.setBrush(colors.accent);
        p.drawRoundedRect(QRectF(0, 0, width() * value, height()), 2, 2);
    }

private:
    const double &m_value;
};

} // namespace

QrCodeBox::QrCodeBox(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void QrCodeBox::setPayload(const QString &payload)
{
    if (payload == m_payload)
        return;
    m_payload = payload;
    m_matrix = payload.isEmpty() ? std::nullopt : encodeQr(payload, QrErrorLevel::M);
    update();
}

QRectF QrCodeBox::codeRect() const
{
    const double side = std::clamp(double(width() - 2 * kPadding), 0.0, double(kMaxSide));
    const QRectF box = boxRect();
    return {box.left() + kPadding, box.top() + kPadding, side, side};
}

QRectF QrCodeBox::boxRect() const
{
    const double side = std::clamp(double(width() - 2 * kPadding), 0.0, double(kMaxSide)) + 2 * kPadding;
    // Whole pixels, so that the modules fall on the screen's grid.
    return {std::floor((width() - side) / 2), 0, side, side};
}

int QrCodeBox::heightForWidth(int width) const
{
    return std::clamp(width - 2 * kPadding, 0, kMaxSide) + 2 * kPadding;
}

QSize QrCodeBox::sizeHint() const
{
    return {kMaxSide + 2 * kPadding, kMaxSide + 2 * kPadding};
}

QSize QrCodeBox::minimumSizeHint() const
{
    return {2 * kPadding + 80, 2 * kPadding + 80};
}

void QrCodeBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(boxRect(), kRadius, kRadius);
    if (m_matrix)
        paintQr(p, *m_matrix, codeRect(), kQuietMargin, Qt::black, false);
}

QrLoginCodePanel::QrLoginCodePanel(QWidget *codeArea, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QrLoginCodePanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(codeArea);
    column->addSpacing(16);
    m_bar = new QrLifetimeBar(m_fraction);
    column->addWidget(m_bar);
    column->addSpacing(12);
    m_remaining = plainLabel(QString());
    m_remaining->setObjectName(QStringLiteral("QrSecondsLeft"));
    applyTextStyle(m_remaining, [](const QWidget *w) { return qrPanelText(w, 14, 0, VelminaColors::of(w).textSec); });
    column->addWidget(m_remaining);
    m_status = plainLabel(QString());
    m_status->setObjectName(QStringLiteral("QrStatus"));
    m_status->setWordWrap(true);
    applyTextStyle(m_status, [](const QWidget *w) { return qrPanelText(w, 16, 1.45, VelminaColors::of(w).textMain); });
    column->addSpacing(4);
    column->addWidget(m_status);
}

void QrLoginCodePanel::present(bool codeShown, double fraction, int secondsLeft, const QString &status)
{
    m_fraction = codeShown ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    m_bar->update();
    const bool remaining = codeShown && secondsLeft > 0;
    m_remaining->setVisible(remaining);
    if (remaining)
        m_remaining->setText(l10n::trFormat(QStringLiteral("Осталось: {0} с"), {secondsLeft}));
    m_status->setText(status);
}

void QrLoginCodePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VelminaColors::of(this).raised());
    p.drawRoundedRect(QRectF(rect()), 24, 24);
}

namespace {

QWidget *guidanceBlock()
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *glyph = new QLabel;
    glyph->setAlignment(Qt::AlignCenter);
    whenThemed(glyph, [](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(iconly(0xE94A), 22, VelminaColors::of(w).accent, w->devicePixelRatioF()));
    });
    column->addWidget(glyph);
    auto *text = centredLabel(l10n::tr(QStringLiteral("Откройте сканер QR в приложении Velmina на телефоне или планшете.")),
                              [](const QWidget *w) { return qrPanelText(w, 16, 1.45, VelminaColors::of(w).textSec); },
                              Qt::AlignCenter);
    text->setObjectName(QStringLiteral("QrPlatformGuidanceText"));
    column->addWidget(text);
    return block;
}

} // namespace

QrPlatformGuidance::QrPlatformGuidance(QWidget *parent)
    : VelminaStatusLayout(guidanceBlock(), 420, {24, 24, 24, 24}, parent)
{
    setObjectName(QStringLiteral("QrPlatformGuidance"));
}

} // namespace velmina
