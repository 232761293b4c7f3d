/*
 * Shows a sheet with an hour and a minute field and hands the chosen time to its opener as the
 * value the enclosing layer closes with. The constructor builds both fields and the two buttons.
 * The confirm button and the Enter key meet in confirm(), which lets the fields take in typed text
 * before time() reads them. Cancel closes the layer without a value, so the opener has to expect
 * none.
 */
#include "ui/chat/time_picker_sheet.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// The object name also selects the accessible name: any name other than the hour's is announced as
// minutes, so renaming the hour field means changing the comparison too.
QSpinBox *timeField(int maximum, int value, const QString &name)
{
    auto *box = new QSpinBox;
    box->setRange(0, maximum);
    box->setValue(value);
    // Stepping past an end goes round: up from 23 gives 0 for the hour, and down from 0 gives 59
    // for the minute.
    box->setWrapping(true);
    box->setAlignment(Qt::AlignCenter);
    // Two digits, as a clock shows them.
    box->setDisplayIntegerBase(10);
    box->setSpecialValueText(QString());
    box->setObjectName(name);
    box->setAccessibleName(name == u"time-picker-hour" ? l10n::tr(QStringLiteral("Часы"))
                                                       : l10n::tr(QStringLiteral("Минуты")));
    box->setMinimumWidth(84);
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    whenThemed(box, [](QWidget *w) {
        QFont font = w->font();
        font.setPixelSize(26);
        font.setWeight(QFont::Bold);
        w->setFont(font);
    });
    return box;
}

} // namespace

TimePickerSheet::TimePickerSheet(QTime initial, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("time-picker-sheet"));
    // An invalid QTime reports -1 for hour and minute, which the fields' ranges would turn into
    // 0:00; the sheet starts at 9:00 instead.
    if (!initial.isValid())
        initial = QTime(9, 0);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GlassSurfaceOptions options;
    options.borderRadius = CornerRadii::all(24);
    options.thickMaterial = true;
    auto *glass = new VelminaGlassSurface(options, this);
    outer->addWidget(glass);
    auto *column = new QVBoxLayout(glass);
    column->setContentsMargins(20, 18, 20, 12);
    column->setSpacing(10);
    auto *help = plainLabel(l10n::tr(QStringLiteral("Время отправки")));
    applyTextStyle(help, [](const QWidget *w) {
        return themeOf(w).textTheme.labelMedium.withSize(13).withWeight(600).withColor(VelminaColors::of(w).textSec);
    });
    column->addWidget(help);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_hour = timeField(23, initial.hour(), QStringLiteral("time-picker-hour"));
    m_minute = timeField(59, initial.minute(), QStringLiteral("time-picker-minute"));
    auto *colon = plainLabel(QStringLiteral(":"));
    applyTextStyle(colon, [](const QWidget *w) {
        return themeOf(w).textTheme.titleLarge.withSize(26).withWeight(700).withColor(VelminaColors::of(w).textMain);
    });
    row->addWidget(m_hour);
    row->addWidget(colon);
    row->addWidget(m_minute);
    row->addStretch(1);
    column->addLayout(row);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")),
                                        .onPressed = [this] { closeEnclosingLayer(this); }});
    m_confirm = new VelminaDialogAction(
        {.label = l10n::tr(QStringLiteral("Готово")), .onPressed = [this] { confirm(); }, .emphasized = true});
    m_cancel->setObjectName(QStringLiteral("time-picker-cancel"));
    m_confirm->setObjectName(QStringLiteral("time-picker-confirm"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);
    setMinimumWidth(300);
}

// The fields' ranges, 0 to 23 and 0 to 59, keep this a valid time. Its seconds are zero.
QTime TimePickerSheet::time() const { return QTime(m_hour->value(), m_minute->value()); }

void TimePickerSheet::confirm()
{
    // A value typed but not yet taken by its field counts.
    m_hour->interpretText();
    m_minute->interpretText();
    closeEnclosingLayer(this, QVariant(time()));
}

// Key presses that a focused child ignores travel up to here. Both the main Enter key and the one
// on the keypad confirm; other keys go on to the base class.
void TimePickerSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The focus call is queued, so it runs only once control is back in the event loop. With the sheet
// as its context it is dropped if the sheet is destroyed before that.
void TimePickerSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The layer takes the focus as it opens; the hour takes it after that.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_hour->setFocus(Qt::OtherFocusReason);
            // With the whole hour selected, the first digit typed replaces it instead of being
            // added to it.
            m_hour->selectAll();
        },
        Qt::QueuedConnection);
}

} // namespace velmina
