/*
 * Draws a fixed 760 by 600 sheet of theme samples in one paintEvent, with two small helpers for
 * styled text and filled buttons. The theme is looked up anew on each paint, so the sheet shows
 * the theme in force at that moment. Positions are written as plain coordinates, and the sampler
 * test reads pixels at some of them, so moving the page background, the filled button or the
 * incoming bubble means changing that test too.
 */
#include "theme_sampler.h"

#include "theme/color_utils.h"
#include "theme/theme_scope.h"
#include "theme/velmina_icons.h"

#include <QtGui/QPainter>

namespace velmina::testing {

namespace {

// The font and the pen stay set on the painter after the call, so a shape drawn next must choose
// its own pen.
void text(QPainter &p, const QRectF &r, const TextStyle &style, const QString &s, int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(r, flags, s);
}

void button(QPainter &p, const QRectF &r, const ButtonStyle &style, const QString &label)
{
    // The pen is cleared first because an earlier text() leaves its colour there, which would
    // outline the shape.
    p.setPen(Qt::NoPen);
    p.setBrush(style.background);
    p.drawRoundedRect(r, style.radius, style.radius);
    text(p, r, style.text, label, Qt::AlignCenter);
}

} // namespace

ThemeSampler::ThemeSampler(QWidget *parent)
    : QWidget(parent)
{
    resize(760, 600);
}

void ThemeSampler::paintEvent(QPaintEvent *)
{
    const VelminaTheme &t = themeOf(this);
    const VelminaColors &c = t.colors;
    const ComponentThemes &k = t.components;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), t.scaffoldBackground);

    // App bar.
    VelminaIcons::paint(p, QRectF(20, 20, 24, 24), k.icons.back, k.appBar.foreground);
    text(p, QRectF(56, 14, 400, 36), k.appBar.title, QStringLiteral("Оформление"));
    // A 24 px icon with a 20 px margin gives width() - 44: at 760 it spans 716 to 740.
    VelminaIcons::paint(p, QRectF(width() - 44, 20, 24, 24), k.icons.drawer, k.appBar.foreground);

    // Surfaces with their names.
    const std::pair<QColor, QString> surfaces[] = {
        {c.bgBody, QStringLiteral("bgBody")}, {c.surface, QStringLiteral("surface")}, {c.raised(), QStringLiteral("raised")},
        {c.input(), QStringLiteral("input")}, {c.sidebar(), QStringLiteral("sidebar")}, {c.subtle(), QStringLiteral("subtle")},
        {k.hover, QStringLiteral("hover")},
    };
    // Seven swatches of 96 px at steps of 104 leave gaps of 8; the last one starts at 644 and ends
    // at 740, 20 px from the right edge.
    double x = 20;
    for (const auto &[color, name] : surfaces) {
        const QRectF r(x, 64, 96, 56);
        p.setPen(QPen(c.border, 1));
        p.setBrush(color);
        p.drawRoundedRect(r, 12, 12);
        text(p, r.adjusted(8, 0, 0, 0), t.textTheme.labelSmall.withColor(c.textSec), name, Qt::AlignLeft | Qt::AlignBottom);
        x += 104;
    }

    // A card with text styles.
    const QRectF card(20, 136, 350, 170);
    p.setPen(Qt::NoPen);
    p.setBrush(k.card.color);
    p.drawRoundedRect(card, k.card.radius, k.card.radius);
    text(p, QRectF(36, 148, 320, 34), t.textTheme.titleLarge, QStringLiteral("Velmina"));
    text(p, QRectF(36, 184, 320, 22), k.listTile.title, QStringLiteral("Основной текст 😀"));
    text(p, QRectF(36, 208, 320, 20), k.listTile.subtitle, QStringLiteral("Второстепенный текст"));
    text(p, QRectF(36, 230, 320, 20), t.textTheme.bodySmall.withColor(c.mutedText()), QStringLiteral("Приглушённый текст"));
    text(p, QRectF(36, 252, 150, 20), t.textTheme.bodyMedium.withColor(c.danger()), QStringLiteral("Удалить"));
    text(p, QRectF(190, 252, 150, 20), t.textTheme.bodyMedium.withColor(c.success()), QStringLiteral("Готово"));
    // The divider takes the place of the text pen left by the line above.
    p.setPen(QPen(k.divider.color, k.divider.thickness));
    p.drawLine(QPointF(36, 282), QPointF(354, 282));

    // Buttons and a field.
    button(p, QRectF(390, 136, 170, 48), k.filledButton, QStringLiteral("Войти"));
    button(p, QRectF(570, 136, 170, 48), k.outlinedButton, QStringLiteral("Отмена"));
    const QRectF field(390, 196, 350, 52);
    p.setPen(Qt::NoPen);
    p.setBrush(k.input.fill);
    p.drawRoundedRect(field, k.input.radius, k.input.radius);
    text(p, field.adjusted(k.input.padding, 0, 0, 0), k.input.hint, QStringLiteral("Email"));
    const QRectF focused(390, 258, 350, 48);
    // This box differs from the plain field by its border pen; the label inside is held at size
    // 14.
    p.setPen(QPen(k.input.focusedBorder, k.input.focusedBorderWidth));
    p.setBrush(k.input.fill);
    p.drawRoundedRect(focused, k.input.radius, k.input.radius);
    text(p, focused.adjusted(k.input.padding, 0, 0, 0), k.input.floatingLabel.withSize(14), QStringLiteral("Пароль"));

    // Bubbles.
    const QRectF in(20, 322, 260, 44), out(width() - 20 - 260, 376, 260, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(c.msgIn);
    p.drawRoundedRect(in, 16, 16);
    text(p, in.adjusted(14, 0, 0, 0), t.textTheme.bodyMedium.withColor(c.incomingText()), QStringLiteral("Привет! Как дела?"));
    p.setBrush(c.msgOut);
    p.drawRoundedRect(out, 16, 16);
    text(p, out.adjusted(14, 0, 0, 0), t.textTheme.bodyMedium.withColor(c.textMsgOut), QStringLiteral("Всё отлично 👍"));

    // Chips, slider, icons.
    x = 20;
    for (int i = 0; i < 3; ++i) {
        const QRectF chip(x, 436, 104, 32);
        // Just the first chip is shown as selected, by blending the selected colour with the
        // chip's normal background.
        p.setBrush(i == 0 ? alphaBlend(k.chip.selected, k.chip.background) : k.chip.background);
        p.drawRoundedRect(chip, k.chip.radius, k.chip.radius);
        text(p, chip, k.chip.label, i == 0 ? QStringLiteral("Все") : i == 1 ? QStringLiteral("Личное") : QStringLiteral("Каналы"),
             Qt::AlignCenter);
        x += 112;
    }
    // The chips run from 436 to 468, so 452 is their middle; the slider and the icons are centred
    // on the same line.
    const double trackY = 452;
    p.setBrush(k.slider.inactiveTrack);
    p.drawRoundedRect(QRectF(380, trackY - 2, 240, k.slider.trackHeight), 2, 2);
    p.setBrush(k.slider.activeTrack);
    // The active part is 150 px long from 380, so it ends at 530, where the overlay and the thumb
    // have their centre.
    p.drawRoundedRect(QRectF(380, trackY - 2, 150, k.slider.trackHeight), 2, 2);
    p.setBrush(k.slider.overlay);
    p.drawEllipse(QPointF(530, trackY), 18, 18);
    // The thumb comes after the overlay so that the wider circle of radius 18 does not cover it.
    p.setBrush(k.slider.thumb);
    p.drawEllipse(QPointF(530, trackY), k.slider.thumbRadius, k.slider.thumbRadius);
    x = 640;
    for (const VelminaIcon &icon : {iconly(0xE922), iconly(0xE95B), iconly(0xE93F)}) {
        VelminaIcons::paint(p, QRectF(x, trackY - 12, 24, 24), icon, k.icon.color);
        x += 34;
    }

    // A dialog panel and a snack bar.
    const QRectF dialog(20, 488, 400, 96);
    p.setBrush(k.dialog.background);
    // The dialog is outlined with the border colour, while the snack bar below clears the pen
    // again after the dialog's texts.
    p.setPen(QPen(c.border, 1));
    p.drawRoundedRect(dialog, k.dialog.radius, k.dialog.radius);
    text(p, QRectF(44, 498, 360, 30), k.dialog.title, QStringLiteral("Удалить чат?"));
    text(p, QRectF(44, 528, 360, 20), k.dialog.content, QStringLiteral("Это действие нельзя отменить."));
    text(p, QRectF(44, 552, 356, 24), k.textButton.text.withColor(c.danger()), QStringLiteral("Удалить"), Qt::AlignRight | Qt::AlignVCenter);
    const QRectF snack(440, 520, 300, 52);
    p.setPen(Qt::NoPen);
    p.setBrush(k.snackBar.background);
    p.drawRoundedRect(snack, k.snackBar.radius, k.snackBar.radius);
    text(p, snack.adjusted(16, 0, 0, 0), k.snackBar.text, QStringLiteral("Сохранено"));
}

} // namespace velmina::testing
