/*
 * Builds a row out of child widgets and leaves only the hover and press highlight to the row's own
 * painting. The tile, both labels and the trailing glyph ignore the mouse, so hover, press and
 * click land on the button itself wherever the pointer is. Painting and the style callbacks look
 * colours up in the theme instead of storing them. Size questions go to the layout, which makes
 * the row taller when its texts wrap. The divider is a separate widget that mirrors its inset in
 * right-to-left layouts.
 */
#include "ui/widgets/account_settings_row.h"

#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/layout/screen_utils.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The trailing icon, 16 px in the muted colour of the theme it sees.
class TrailingGlyph final : public QWidget {
public:
    explicit TrailingGlyph(VelminaIcon icon)
        : m_icon(icon)
    {
        setFixedSize(16, 16);
        // Without this the 16 px under the glyph would not count as part of the row's tap target.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        VelminaIcons::paint(painter, QRectF(rect()), m_icon, VelminaColors::of(this).mutedText());
    }

private:
    VelminaIcon m_icon;
};

} // namespace

VelminaIcon AccountSettingsRow::forwardChevron() { return hugeIcon(0xF19A); }

// The Params are moved into m_params first, so the body and its lambdas must read m_params; the
// parameter is already moved from.
AccountSettingsRow::AccountSettingsRow(Params params, QWidget *parent)
    : QAbstractButton(parent)
    , m_params(std::move(params))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_params.title);
    setAccessibleDescription(m_params.description);
    // The hinted height is a lower bound: the row may grow, but a layout should not squeeze it and
    // cut wrapped text.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(0);
    m_tile = new SemanticSettingsIcon({.icon = m_params.icon, .label = m_params.title, .size = 32, .iconSize = 23, .radius = 12});
    m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    m_title = plainLabel(m_params.title);
    m_title->setObjectName(QStringLiteral("account-settings-row-title"));
    m_title->setWordWrap(true);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The callback captures the row because the title's colour depends on its destructive flag;
    // the label is a child of the row and dies with it.
    applyTextStyle(m_title, [this](const QWidget *w) {
        return themeOf(w).textTheme.bodyLarge.withSize(15).withWeight(700).withColor(titleColor());
    });
    texts->addWidget(m_title);
    m_description = plainLabel(m_params.description);
    m_description->setObjectName(QStringLiteral("account-settings-row-description"));
    m_description->setWordWrap(true);
    m_description->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyTextStyle(m_description, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(13).withWeight(400).withColor(VelminaColors::of(w).mutedText());
    });
    texts->addWidget(m_description);
    // The labels get the row as parent only here, when their layout joins the outer one. Stretch 1
    // hands them all the spare width.
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(new TrailingGlyph(trailingGlyph()), 0, Qt::AlignVCenter);
    // The tile's colour follows the theme the row sees.
    whenThemed(m_tile, [this](QWidget *) {
        m_tile->setColor(m_params.destructive ? std::optional<QColor>(VelminaColors::of(this).danger())
                                              : std::optional<QColor>(VelminaColors::of(this).accent));
    });
    // Calling an empty std::function throws, so a row without an action gets no connection. The
    // clicked signal also covers keyboard activation.
    if (m_params.onTap)
        connect(this, &QAbstractButton::clicked, this, [this] { m_params.onTap(); });
}

VelminaIcon AccountSettingsRow::trailingGlyph() const { return m_params.trailingIcon.value_or(forwardChevron()); }

QColor AccountSettingsRow::titleColor() const
{
    const VelminaColors &colors = VelminaColors::of(this);
    return m_params.destructive ? colors.danger() : colors.textMain;
}

QSize AccountSettingsRow::sizeHint() const { return layout()->sizeHint(); }

// The labels wrap in what the fixed parts leave: at width 300 with a 32 px tile that is 300 - 28 -
// 32 - 12 - 8 - 16 = 204 px.
int AccountSettingsRow::heightForWidth(int width) const { return layout()->heightForWidth(width); }

void AccountSettingsRow::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AccountSettingsRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AccountSettingsRow::paintEvent(QPaintEvent *)
{
    // Transparent at rest; the standard highlight while hovered or pressed.
    if (!m_hover && !isDown())
        return;
    QPainter painter(this);
    QColor fill = VelminaColors::of(this).textMain;
    // Pressed wins over hovered, so a held row shows 10 % and not 5 %.
    fill.setAlphaF(isDown() ? 0.10 : 0.05);
    painter.fillRect(rect(), fill);
}

AccountRowDivider::AccountRowDivider(int inset, QWidget *parent)
    : QWidget(parent)
    , m_inset(inset)
{
    setFixedHeight(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AccountRowDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor line = VelminaColors::of(this).border;
    line.setAlphaF(0.2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // With width 360 and inset 62 the line covers x 62 to 360, or 0 to 298 when mirrored.
    painter.fillRect(rtl ? QRect(0, 0, width() - m_inset, 1) : QRect(m_inset, 0, width() - m_inset, 1), line);
}

} // namespace velmina
