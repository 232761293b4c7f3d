#include "ui/widgets/widget_style.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/layout/navigator.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QToolButton>
#include <cmath>

namespace velmina {

namespace {

class ThemeFollower : public QObject {
public:
    ThemeFollower(QWidget *widget, std::function<void(QWidget *)> apply)
        : QObject(widget)
        , m_apply(std::move(apply))
    {
        widget->installEventFilter(this);
        run(widget);
    }
    // Lives with `widget` and also hears `page`, the view it stands on.
    ThemeFollower(QWidget *widget, QWidget *page, std::function<void(QWidget *)> apply)
        : ThemeFollower(widget, std::move(apply))
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        auto *widget = static_cast<QWidget *>(watched);
        if (t == QEvent::Polish || t == QEvent::ParentChange || t == QEvent::PaletteChange || t == QEvent::EnabledChange)
            run(widget);
        // A widget styled by a style sheet keeps its own palette, so the
        // window's does not reach it when an ancestor joins the window: it
        // looks again when it is shown under another theme scope.
        else if (t == QEvent::Show && ThemeScope::nearest(widget) != m_scope)
            run(widget);
        return false;
    }

private:
    void run(QWidget *widget)
    {
        // Applying may change the palette, which must not loop.
        if (m_running)
            return;
        m_running = true;
        m_scope = ThemeScope::nearest(widget);
        m_apply(widget);
        m_running = false;
    }
    std::function<void(QWidget *)> m_apply;
    QPointer<ThemeScope> m_scope;
    bool m_running = false;
};

} // namespace

void whenThemed(QWidget *widget, std::function<void(QWidget *)> apply)
{
    new ThemeFollower(widget, std::move(apply));
}

void setTextStyle(QLabel *label, const TextStyle &style)
{
    label->setFont(style.font(textScalerOf(label).factor()));
    // A label inside a button would otherwise inherit the button's role and
    // draw in ButtonText, whatever colour the style asks for.
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    palette.setColor(QPalette::Text, style.color);
    label->setPalette(palette);
}

void applyTextStyle(QLabel *label, std::function<TextStyle(const QWidget *)> style)
{
    whenThemed(label, [style = std::move(style)](QWidget *w) { setTextStyle(static_cast<QLabel *>(w), style(w)); });
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

std::function<TextStyle(const QWidget *)> bodyTextStyle(double size, int weight, bool secondary)
{
    return [size, weight, secondary](const QWidget *w) {
        const VelminaColors &c = VelminaColors::of(w);
        return themeOf(w).textTheme.bodyMedium.withSize(size).withWeight(weight).withColor(secondary ? c.textSec
                                                                                                     : c.textMain);
    };
}

QLabel *bodyTextLabel(const QString &text, double size, int weight, bool secondary, bool wrap)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(wrap);
    applyTextStyle(label, bodyTextStyle(size, weight, secondary));
    return label;
}

QLabel *centredLabel(const QString &text, std::function<TextStyle(const QWidget *)> style, Qt::Alignment alignment)
{
    auto *label = plainLabel(text);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    applyTextStyle(label, std::move(style));
    return label;
}

namespace {

// An icon button under the pointer or pressed lies on a soft round fill of
// the theme's secondary text colour instead of the style's square bevel, and
// marks its focus only when the focus came by the keyboard: a window's first
// button takes the focus when the window opens, and a frame around it would
// look like a pressed button.
class IconButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        const bool hovered = option.state & QStyle::State_MouseOver && isEnabled();
        const bool pressed = option.state & QStyle::State_Sunken;
        if (hovered || pressed) {
            QColor fill = VelminaColors::of(this).textSec;
            fill.setAlphaF(pressed ? 0.18 : 0.10);
            const QRectF shape = QRectF(rect()).adjusted(2, 2, -2, -2);
            const double radius = std::min(shape.width(), shape.height()) / 2;
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(shape, radius, radius);
        }
        option.state &= ~(QStyle::State_MouseOver | QStyle::State_Raised | QStyle::State_Sunken);
        if (!(option.state & QStyle::State_KeyboardFocusChange))
            option.state &= ~QStyle::State_HasFocus;
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }
};

// The outlined button paints itself from the theme it sees when it is drawn:
// a style sheet would keep the colours of the theme it was given and miss a
// change of theme, and its text is in the theme's own font.
class OutlinedButton final : public QPushButton {
public:
    explicit OutlinedButton(const QString &text, QWidget *parent)
        : QPushButton(text, parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(40);
        setIconSize({18, 18});
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        // The text's exact width rounded up: its rounded advance can be a
        // fraction short, and the paint then cut "Найти" to "Най…".
        const int advance = int(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(text())));
        const int width = advance + 2 * kPadding + iconRoom();
        return {width, std::max(40, metrics.height() + 16)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = shape.height() / 2;
        const QColor ink = isEnabled() ? colors.accent : colors.textSec;
        const bool keyboardFocus = hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
        // A checked one (a mode, a toggle) keeps a tint and an outline in its ink.
        const bool checked = isCheckable() && isChecked();
        if (isDown() || underMouse() || keyboardFocus || checked) {
            QColor overlay = ink;
            overlay.setAlphaF(checked ? 0.16 : isDown() ? 0.12 : 0.08);
            painter.setPen(Qt::NoPen);
            painter.setBrush(overlay);
            painter.drawRoundedRect(shape, radius, radius);
        }
        painter.setPen(QPen(keyboardFocus || checked ? ink : colors.border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape, radius, radius);

        const QFont font = labelFont();
        const QFontMetrics metrics(font);
        // Cut only to the room the button has: cut to the text's own rounded
        // advance, a label that fits lost its last letters to the rounding.
        const int room = std::max(0, width() - 2 * kPadding - iconRoom());
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
        const int textWidth = std::min(metrics.horizontalAdvance(shown), room);
        int x = (width() - textWidth - iconRoom()) / 2;
        if (iconRoom() > 0) {
            const QSize side = iconSize();
            icon().paint(&painter, QRect(QPoint(x, (height() - side.height()) / 2), side), Qt::AlignCenter,
                         isEnabled() ? QIcon::Normal : QIcon::Disabled);
            x += iconRoom();
        }
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRect(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    static constexpr int kPadding = 18;
    static constexpr int kIconGap = 6;

    QFont labelFont() const
    {
        return themeOf(this).textTheme.labelLarge.withSize(14).withWeight(600).font(textScaleOf(this));
    }
    int iconRoom() const { return icon().isNull() ? 0 : iconSize().width() + kIconGap; }
};

QToolButton *iconlessButton(int iconSize, const QString &tooltip, int minSide, QWidget *parent)
{
    auto *button = new IconButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize({iconSize, iconSize});
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setMinimumSize(minSide, minSide);
    return button;
}

} // namespace

QToolButton *makeIconButton(const VelminaIcon &icon, int iconSize, const QColor &color, const QString &tooltip,
                            int minSide, QWidget *parent)
{
    QToolButton *button = iconlessButton(iconSize, tooltip, minSide, parent);
    button->setIcon(QIcon(VelminaIcons::pixmap(icon, iconSize, color, button->devicePixelRatioF())));
    return button;
}

QPushButton *makeOutlinedButton(const QString &text, QWidget *parent)
{
    return new OutlinedButton(text, parent);
}

void styleChoiceBox(QComboBox *box, QWidget *page, ChoiceBoxOn on)
{
    box->setMinimumHeight(48);
    box->setCursor(Qt::PointingHandCursor);
    const auto apply = [box, on](QWidget *) {
        QWidget *w = box;
        const VelminaColors &colors = VelminaColors::of(w);
        QFont font = themeOf(w).bodyFont(textScaleOf(w));
        font.setPixelSize(qRound(15 * textScaleOf(w)));
        box->setFont(font);
        box->setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; border: none; border-radius: 18px;"
                                          " padding: 10px 14px; }"
                                          " QComboBox::drop-down { border: none; width: 28px; }"
                                          " QComboBox QAbstractItemView { background: %1; color: %2;"
                                          " selection-background-color: %3; }")
                               .arg((on == ChoiceBoxOn::raised ? colors.input() : colors.raised()).name(),
                                    colors.textMain.name(), colors.accent.name()));
    };
    if (page)
        new ThemeFollower(box, page, apply);
    else
        whenThemed(box, apply);
}

QToolButton *makeThemedIconButton(const VelminaIcon &icon, int iconSize, const QString &tooltip, int minSide,
                                  QWidget *parent)
{
    QToolButton *button = iconlessButton(iconSize, tooltip, minSide, parent);
    // Drawn once the theme is known, and again when it changes.
    whenThemed(button, [icon, iconSize](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(
            QIcon(VelminaIcons::pixmap(icon, iconSize, VelminaColors::of(w).textSec, w->devicePixelRatioF())));
    });
    return button;
}

QToolButton *makePageBackButton(QWidget *page, const QString &objectName)
{
    QToolButton *back = makeThemedIconButton(VelminaIcons::back(), 24, l10n::tr(QStringLiteral("Назад")));
    if (!objectName.isEmpty())
        back->setObjectName(objectName);
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        if (Navigator *navigator = Navigator::of(page))
            spawnDetached([](Navigator *n) -> QCoro::Task<> { (void)co_await n->maybePop(); }(navigator));
    });
    return back;
}

QLabel *themedIconLabel(const VelminaIcon &icon, int iconSize, QColor (*color)(const QWidget *), QWidget *parent)
{
    auto *label = new QLabel(parent);
    whenThemed(label, [icon, iconSize, color](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(VelminaIcons::pixmap(icon, iconSize, color(w), w->devicePixelRatioF()));
    });
    return label;
}

} // namespace velmina
