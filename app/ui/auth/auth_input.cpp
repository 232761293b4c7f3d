/*
 * Builds the decorations of a filled text field and runs the composite field that draws them. The
 * factory given to the constructor yields the decoration; `refreshDecoration` stores it, derives
 * fonts and palettes from the theme, and hands over to `relayout`. Layout, size hint, painting and
 * mouse hits all take the box from `boxHeight`, so they agree on where it ends and the error line
 * begins. The inner line edit holds the text and the focus, and its signals and an event filter
 * tell the field when to lay out and paint again. Checks end in `setError`, which alone changes
 * the stored message and with it the height.
 */
#include "ui/auth/auth_input.h"

#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace velmina {

namespace {

// Scales the alpha the colour already has rather than replacing it: a colour at 0.5 with opacity
// 0.42 ends at 0.21.
QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// `top` laid over `base` by its alpha.
QColor blend(const QColor &top, const QColor &base)
{
    // A plain mix per channel: with a top alpha of 0.04, a top channel of 0 over a base channel of
    // 1 gives 0.96. The result keeps the alpha of the base, so an opaque base stays opaque.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + base.redF() * (1 - a)),
                            float(top.greenF() * a + base.greenF() * (1 - a)),
                            float(top.blueF() * a + base.blueF() * (1 - a)), base.alphaF());
}

} // namespace

InputSide InputDecoration::sideFor(bool enabled, bool focused, bool error) const
{
    // An error outranks focus, and focus outranks the enabled state. A disabled field with an
    // error therefore still gets `errorBorder`, and `border` is reached only when the field is
    // disabled, unfocused and without an error.
    if (error)
        return focused ? focusedErrorBorder : errorBorder;
    if (focused)
        return focusedBorder;
    return enabled ? enabledBorder : border;
}

InputDecoration authInputDecoration(const QWidget *context, const VelminaColors &colors, const QString &hint,
                                    const QString &label, const VelminaIcon &icon, AuthInputOptions options)
{
    const bool dark = themeOf(context).dark;
    InputDecoration d;
    // Left out, the optional stays empty rather than holding an empty string: the field then
    // reserves no label room and shows its hint all the time.
    if (options.showLabel)
        d.label = label;
    d.hint = hint;
    d.prefixIcon = icon;
    d.prefixIconSize = 20;
    d.prefixIconColor = colors.textSec;
    d.labelSize = 14;
    d.labelColor = colors.textSec;
    d.floatingLabelColor = colors.accent;
    d.floatingLabelWeight = 600;
    d.hintSize = 15;
    d.hintColor = colors.textSec;
    d.dense = true;
    d.contentPadding = {14, 12, 14, 12};
    // In the dark theme the tint is mixed into the surface colour here, so the box does not depend
    // on what is painted behind it.
    d.fill = dark ? blend(withAlpha(colors.textMain, 0.04), colors.surface) : QColor::fromRgba(0xFFFFFFFF);
    d.borderRadius = options.borderRadius;
    // Zero width means that a disabled field without an error has no outline.
    d.border = {};
    d.enabledBorder = {1, dark ? withAlpha(colors.border, 0.42) : QColor::fromRgba(0xFFE2E5EA)};
    d.focusedBorder = {2, colors.accent};
    d.errorBorder = {1, withAlpha(colors.danger(), 0.75)};
    d.focusedErrorBorder = {2, colors.danger()};
    return d;
}

InputDecoration velminaInputDecoration(const QWidget *, const VelminaColors &colors, const QString &hint,
                                       VelminaInputOptions options)
{
    InputDecoration d;
    d.label = options.label;
    d.hint = hint;
    d.prefixIcon = options.prefixIcon;
    d.prefixIconSize = options.prefixIconSize;
    d.prefixIconColor = colors.textSec;
    d.labelSize = 14;
    d.labelColor = colors.mutedText();
    d.floatingLabelColor = colors.accent;
    d.floatingLabelWeight = 600;
    d.hintSize = 15;
    d.hintColor = colors.mutedText();
    d.dense = options.dense;
    d.contentPadding = options.contentPadding;
    d.fill = colors.input();
    d.borderRadius = options.borderRadius;
    // `border` and `enabledBorder` keep their default width of 0. An error does draw its side,
    // focused or not.
    d.focusedBorder = {1.5, colors.accent};
    d.errorBorder = {1, withAlpha(colors.danger(), 0.75)};
    d.focusedErrorBorder = {1.5, colors.danger()};
    return d;
}

// ---- the field ------------------------------------------------------------

namespace {
// With an icon, the text starts at this x in place of the left padding. A 20 pixel icon is painted
// at (44 - 20) / 2 + 2 = 14.
constexpr int kPrefixWidth = 44;
constexpr int kErrorGap = 4;
} // namespace

AuthTextField::AuthTextField(DecorationFactory decoration, QWidget *parent)
    : QWidget(parent)
    , m_factory(std::move(decoration))
{
    // The height is fixed to the size hint, so whatever changes that height has to call
    // `updateGeometry` for the parent's layout to follow.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Focus lands on the edit and not on this widget, so the filter is how the field learns of it.
    m_edit->installEventFilter(this);
    applyEditStyle();
    m_errorLabel = new QLabel(this);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    setFocusProxy(m_edit);
    // `textChanged` also fires for `setText`, so automatic checks cover text set from code, while
    // the `textEdited` signal passed on below reports only the user's own edits. The repaint is
    // needed because the label may start or stop floating.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        if (m_autoValidate)
            validate();
        update();
    });
    connect(m_edit, &QLineEdit::textEdited, this, &AuthTextField::textEdited);
    connect(m_edit, &QLineEdit::returnPressed, this, &AuthTextField::submitted);
    // Comes last, as it sets fonts and palettes on both the edit and the error label.
    refreshDecoration();
}

QString AuthTextField::text() const
{
    return m_edit->text();
}

void AuthTextField::setText(const QString &text)
{
    m_edit->setText(text);
}

void AuthTextField::setMaxLength(int length)
{
    m_edit->setMaxLength(length);
}

void AuthTextField::setObscured(bool obscured)
{
    m_edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
}

void AuthTextField::setMaskCharacter(QChar mask)
{
    m_mask = mask;
    applyEditStyle();
}

void AuthTextField::setTextSize(double pixels, double letterSpacing)
{
    m_textSize = pixels;
    m_letterSpacing = letterSpacing;
    refreshDecoration();
}

// The edit draws no box of its own: the field paints it. One sheet holds
// everything the edit takes from style sheets, since a second one set on
// the edit would replace it and bring the native box back.
void AuthTextField::applyEditStyle()
{
    QString sheet = QStringLiteral("QLineEdit { background: transparent; border: none;");
    // The property takes the character's code as a number: '*' is written as 42. A null mask
    // leaves the property out, and the style's own character returns.
    if (!m_mask.isNull())
        sheet += QStringLiteral(" lineedit-password-character: %1;").arg(m_mask.unicode());
    m_edit->setStyleSheet(sheet + QStringLiteral(" }"));
}

void AuthTextField::setSuffix(QWidget *suffix)
{
    // The field owns its suffix. The old one is deleted at once, so pass a different widget, or
    // null to have none.
    delete m_suffix;
    m_suffix = suffix;
    if (m_suffix) {
        m_suffix->setParent(this);
        // A widget that gets a new parent stays hidden until it is shown.
        m_suffix->show();
    }
    relayout();
}

void AuthTextField::setAutoValidate(bool on)
{
    // Switching this on does not check the present text; the next change of the text does.
    m_autoValidate = on;
}

bool AuthTextField::validate()
{
    // Without a validator the text passes and any shown message is cleared. A message set from
    // outside through `setError` is likewise replaced by the outcome of the next check.
    setError(m_validator ? m_validator(m_edit->text()) : std::nullopt);
    return !m_error;
}

void AuthTextField::setError(const std::optional<QString> &error)
{
    // With automatic checks this runs on each change of the text, so an unchanged message costs no
    // new layout.
    if (error == m_error)
        return;
    m_error = error;
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
    // The label already has its new text here, since `relayout` measures it. `updateGeometry` then
    // asks the parent's layout for the new height, and `update` repaints the outline and label in
    // their new state.
    relayout();
    updateGeometry();
    update();
}

bool AuthTextField::labelFloats() const
{
    return m_decoration.label && (m_edit->hasFocus() || !m_edit->text().isEmpty());
}

InputSide AuthTextField::currentSide() const
{
    return m_decoration.sideFor(isEnabled(), m_edit->hasFocus(), m_error.has_value());
}

int AuthTextField::labelSpace() const
{
    // The 12 is the pixel size `paintEvent` gives the floating label. At text scale 1 this
    // reserves 14 pixels, at 1.5 it reserves 20, and the room is kept even while the label rests,
    // so the field does not jump on focus.
    return m_decoration.label ? qRound(12 * textScaleOf(this)) + 2 : 0;
}

int AuthTextField::boxHeight() const
{
    // The box without the error line. With paddings of 12 and 12, a font 18 high and label room of
    // 14, it is 24 + 22 + 14 = 60. The line height must be computed as in `relayout`.
    const int line = m_edit->fontMetrics().height() + 4;
    const QMargins &pad = m_decoration.contentPadding;
    const int height = pad.top() + pad.bottom() + line + labelSpace();
    return std::max(height, m_decoration.dense ? 44 : 48);
}

QSize AuthTextField::sizeHint() const
{
    int height = boxHeight();
    // The 28 is the label's 14 pixel margin on either side, as in `relayout`, so the wrapped text
    // gets the height measured here. The floor of 100 keeps a field that has no real width yet
    // from asking for a very tall label.
    if (m_error)
        height += kErrorGap + m_errorLabel->heightForWidth(std::max(100, width() - 28));
    return {240, height};
}

QSize AuthTextField::minimumSizeHint() const
{
    return sizeHint();
}

void AuthTextField::refreshDecoration()
{
    m_decoration = m_factory(this);
    QFont font = themeOf(this).bodyFont(textScaleOf(this));
    // Copied before size and letter spacing are set, so the error text does not take on the wide
    // spacing of a code field.
    const QFont plain = font;
    // A set size scales with the text: 24 at scale 1.5 gives 36. Without one the body size is
    // used, but never below 15.
    font.setPixelSize(m_textSize > 0 ? qRound(m_textSize * textScaleOf(this)) : std::max(font.pixelSize(), 15));
    if (m_letterSpacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, m_letterSpacing);
    // Fonts and palettes go to the children only. Set on the field itself, they would raise the
    // very changes that `changeEvent` answers by calling this method.
    m_edit->setFont(font);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, VelminaColors::of(this).textMain);
    palette.setColor(QPalette::PlaceholderText, m_decoration.hintColor);
    m_edit->setPalette(palette);
    QPalette errorPalette = m_errorLabel->palette();
    errorPalette.setColor(QPalette::WindowText, VelminaColors::of(this).danger());
    m_errorLabel->setPalette(errorPalette);
    QFont errorFont = plain;
    errorFont.setPixelSize(qRound(12 * textScaleOf(this)));
    m_errorLabel->setFont(errorFont);
    // Has to follow the fonts, as the line height comes from the edit's font metrics.
    relayout();
    updateGeometry();
    update();
}

void AuthTextField::relayout()
{
    const QMargins &pad = m_decoration.contentPadding;
    const int box = boxHeight();
    const int left = m_decoration.prefixIcon ? kPrefixWidth : pad.left();
    int right = pad.right();
    // The suffix gets at least 40 by 40, centred in the box and 4 pixels from its right edge. Its
    // room replaces the right padding: a 40 pixel button leaves the text ending 44 pixels before
    // the edge.
    if (m_suffix) {
        const QSize hint = m_suffix->sizeHint().expandedTo({40, 40});
        m_suffix->setGeometry(width() - hint.width() - 4, (box - hint.height()) / 2, hint.width(), hint.height());
        right = hint.width() + 4;
    }
    const int line = m_edit->fontMetrics().height() + 4;
    // The edit sits below the label's room, and height added by the minimum is split above and
    // below it. Without a label, paddings of 12 and a line of 18 need 42; the box is 44, so the
    // edit starts at 12 + 1 = 13.
    const int top = pad.top() + labelSpace() + (box - pad.top() - pad.bottom() - labelSpace() - line) / 2;
    m_edit->setGeometry(left, top, std::max(10, width() - left - right), line);
    // The hint shows while the label floats, or always without a label.
    m_edit->setPlaceholderText(!m_decoration.label || labelFloats() ? m_decoration.hint : QString());
    if (m_error) {
        const int h = m_errorLabel->heightForWidth(std::max(100, width() - 28));
        m_errorLabel->setGeometry(14, box + kErrorGap, std::max(100, width() - 28), h);
    }
}

void AuthTextField::resizeEvent(QResizeEvent *)
{
    relayout();
}

void AuthTextField::changeEvent(QEvent *event)
{
    // A font change is the window's text scale moving: the edit's own
    // sizes follow it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange
        || event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        refreshDecoration();
    QWidget::changeEvent(event);
}

bool AuthTextField::eventFilter(QObject *watched, QEvent *event)
{
    // Focus decides whether the label floats, and so whether the hint shows, which `relayout`
    // sets; the outline needs the repaint. The event still goes on to the edit.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        relayout();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void AuthTextField::mousePressEvent(QMouseEvent *event)
{
    // The box a person sees is larger than the edit inside it (the icon, the
    // label's room, the padding): a click anywhere in it puts the caret in the
    // field. The field has no focus policy of its own (one would pass to the
    // edit and take it out of the Tab order), so without this a click there
    // takes no focus, and what is typed next goes to whatever had it.
    if (event->button() == Qt::LeftButton && event->position().y() < boxHeight()) {
        m_edit->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    // Clicks on the error line and with other buttons get the default handling.
    QWidget::mousePressEvent(event);
}

void AuthTextField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const InputDecoration &d = m_decoration;
    const QRectF box(0, 0, width(), boxHeight());
    const InputSide side = currentSide();
    // A pen is centred on its path, so half its width is taken off each side: a 2 pixel outline
    // stays inside the widget, and its outer edge does not move when the state changes.
    const double inset = side.width / 2;
    const QRectF shape = box.adjusted(inset, inset, -inset, -inset);
    // Width 0 needs an explicit `NoPen`, because Qt draws a pen of width 0 as a one pixel line.
    p.setPen(side.width > 0 ? QPen(side.color, side.width) : Qt::NoPen);
    p.setBrush(d.fill);
    p.drawRoundedRect(shape, d.borderRadius, d.borderRadius);
    if (d.prefixIcon) {
        const int size = d.prefixIconSize;
        const QRectF iconRect((kPrefixWidth - size) / 2.0 + 2, (box.height() - size) / 2.0, size, size);
        VelminaIcons::paint(p, iconRect, *d.prefixIcon, d.prefixIconColor);
    }
    if (d.label) {
        const double scale = textScaleOf(this);
        QFont font = m_edit->font();
        // A code field spaces its digits apart; the label is ordinary text.
        font.setLetterSpacing(QFont::PercentageSpacing, 100);
        const QRect edit = m_edit->geometry();
        if (labelFloats()) {
            font.setPixelSize(qRound(12 * scale));
            font.setWeight(QFont::Weight(d.floatingLabelWeight));
            p.setFont(font);
            // An error recolours only the floating label; a resting one keeps its own colour.
            p.setPen(m_error ? VelminaColors::of(this).danger() : d.floatingLabelColor);
            // Starts 2 pixels above the padding and ends where the label's room ends: with a
            // padding of 12 and room of 14 it spans 10 to 26, just above the edit.
            p.drawText(QRect(edit.left(), d.contentPadding.top() - 2, edit.width(), labelSpace() + 2),
                       Qt::AlignLeft | Qt::AlignVCenter, *d.label);
        } else {
            font.setPixelSize(qRound(d.labelSize * scale));
            p.setFont(font);
            p.setPen(d.labelColor);
            // At rest the label is centred in the whole box, not on the edit, which sits lower.
            p.drawText(QRect(edit.left(), 0, edit.width(), int(box.height())), Qt::AlignLeft | Qt::AlignVCenter,
                       *d.label);
        }
    }
}

} // namespace velmina
