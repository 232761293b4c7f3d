/*
 * Builds the themed widgets of a sheet and shows the sheet as a coroutine that yields a JSON value
 * or nothing. The widget makers set geometry and behaviour once and leave colours to a whenThemed
 * callback, which looks them up from the widget it is handed. toolSheetBody gives the outer
 * column, and toolSheetFields hangs a scrolling column in it for the fields. The result travels
 * through a shared slot that has to be filled before the sheet closes, because
 * showToolSheetUntilMade reads it right after.
 */
#include "ui/composer/tool_sheet_parts.h"
#include "ui/glass/glass_sheet_body.h"

#include "theme/velmina_colors.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/widget_style.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include "ui/layout/overlay_host.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// A value outside the named inks falls back to the main text colour, as does a missing label
// property, since toInt() then gives 0, which is ToolSheetInk::main.
QColor inkOf(const VelminaColors &colors, ToolSheetInk ink)
{
    switch (ink) {
    case ToolSheetInk::secondary:
        return colors.textSec;
    case ToolSheetInk::danger:
        return colors.danger();
    case ToolSheetInk::accent:
        return colors.accent;
    default:
        return colors.textMain;
    }
}

} // namespace

QLineEdit *toolSheetField(const QString &placeholder, int pixelSize, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setMinimumHeight(44);
    // The first arg() call fills %1 to %3 together, and the second puts the pixel size into %4,
    // the lowest marker left.
    whenThemed(field, [pixelSize](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        w->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                        "border-radius: 14px; padding: 0 14px; font-size: %4px; }")
                             .arg(colors.input().name(QColor::HexArgb), colors.textMain.name(QColor::HexArgb),
                                  colors.border.name(QColor::HexArgb))
                             .arg(pixelSize));
        // The rule above names no placeholder colour, so the palette carries it.
        QPalette palette = w->palette();
        palette.setColor(QPalette::PlaceholderText, colors.textSec);
        w->setPalette(palette);
    });
    return field;
}

QLabel *toolSheetLabel(const QString &text, double pixelSize, bool bold, ToolSheetInk ink, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // QFont takes whole pixels only, so the size is rounded to the nearest: 12.5 becomes 13.
    font.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    label->setFont(font);
    setToolSheetInk(label, ink);
    return label;
}

void setToolSheetInk(QLabel *label, ToolSheetInk ink)
{
    // The ink lives on the label and not in the callback, which captures nothing and reads the
    // property when it runs. A theme change therefore paints the ink set last. The property has to
    // be written before the callback is registered.
    label->setProperty("toolSheetInk", static_cast<int>(ink));
    whenThemed(label, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText,
                         inkOf(VelminaColors::of(w), static_cast<ToolSheetInk>(w->property("toolSheetInk").toInt())));
        w->setPalette(palette);
    });
}

QPushButton *toolSheetTextButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    // In a QDialog a push button is auto-default and could answer Enter meant for a text field.
    button->setAutoDefault(false);
    // Reachable by Tab, but a click leaves the focus, and so the typing, where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    whenThemed(button, [](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        w->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                        "font-size: 15px; font-weight: 600; text-align: left; padding: 0 4px; }"
                                        "QPushButton:focus, QPushButton:hover { color: %1; }")
                             .arg(colors.accent.name(QColor::HexArgb)));
        QPalette palette = w->palette();
        palette.setColor(QPalette::ButtonText, colors.accent);
        w->setPalette(palette);
    });
    return button;
}

QPushButton *toolSheetChoice(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // A press toggles this button alone; it joins no group here, so a caller wanting one choice
    // out of several has to see to that.
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    whenThemed(button, [](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        // %5 is used twice: a checked button gets its fill and its border in the accent, so the
        // outline merges into the fill.
        w->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                                        "border-radius: 12px; font-size: 13px; padding: 0 8px; }"
                                        "QPushButton:checked { color: %4; background: %5; border-color: %5; }")
                             .arg(colors.textMain.name(QColor::HexArgb), colors.input().name(QColor::HexArgb),
                                  colors.border.name(QColor::HexArgb), colors.onPrimary().name(QColor::HexArgb),
                                  colors.accent.name(QColor::HexArgb)));
    });
    return button;
}

QVBoxLayout *toolSheetBody(QWidget *sheet)
{
    // The side margins are zero because toolSheetFields brings its own 20 px; anything else put
    // into the body needs its own.
    return glassSheetBody(sheet, {.thickMaterial = true, .margins = QMargins(0, 0, 0, 16), .spacing = 8});
}

QVBoxLayout *toolSheetFields(QVBoxLayout *body)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the fields stretch with the sheet, and
    // scrolling is vertical only.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the content widget through the viewport, letting the glass show
    // behind the fields.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    auto *fields = new QVBoxLayout(content);
    fields->setContentsMargins(20, 4, 20, 4);
    fields->setSpacing(10);
    scroll->setWidget(content);
    body->addWidget(scroll, 1);
    return fields;
}

QCoro::Task<std::optional<Json>> showToolSheetUntilMade(const QWidget *context, QWidget *sheet,
                                                        std::shared_ptr<std::optional<Json>> made)
{
    SheetOptions options;
    options.backgroundColor = QColor(Qt::transparent);
    options.isScrollControlled = true;
    options.useSafeArea = true;
    auto shown = showAdaptiveModalSheet(context, sheet, options);
    const std::optional<QVariant> closed = co_await std::move(shown);
    // No value means the sheet was dismissed. Otherwise the closing value only says that it ended
    // on purpose, and the JSON itself is in the slot, which this coroutine keeps alive through its
    // own shared pointer.
    if (!closed)
        co_return std::nullopt;
    co_return *made;
}

} // namespace velmina
