/*
 * Asks for the title and mode of a new channel broadcast and starts it. The sheet holds one title
 * field and a set of mode buttons; the sheet owns the chosen mode and pushes it to the buttons,
 * which only draw it. Submitting hands a trimmed title and the mode to a callback, which stores
 * them and closes the sheet. The opening coroutine then returns the stored choice, or nothing if
 * the sheet was dismissed, and the outer coroutine passes it to the broadcasts state. Layout
 * depends on text scale and width, so it is worked out again on resize, show and layout requests.
 */
#include "ui/broadcasts/broadcast_start_sheet.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/wait_guard.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_sheet_body.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/typed_input_guard.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/grapheme_text.h"
#include "utils/text_rules.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QEvent>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <memory>

namespace velmina {
namespace {

constexpr Duration kSetupChoiceFillChange = std::chrono::milliseconds(160);

VelminaIcon setupMaterialGlyph(char32_t codePoint) { return {codePoint, IconFamily::materialRounded}; }
VelminaIcon setupBroadcastGlyph() { return hugeIcon(0xF7A8); }

// Large text: 14 px drawn above 18 px.
bool setupModeTextIsLarge(double textScale) { return 14 * textScale > 18; }

} // namespace

bool broadcastModesStacked(double textScale, double availableWidth)
{
    return setupModeTextIsLarge(textScale) && availableWidth / 3 < 140;
}

// Takes the width of one choice, not of the row. With large text a 99 px choice puts its icon
// above the label and a 100 px one keeps it beside.
bool broadcastModeIconAbove(double textScale, double choiceWidth)
{
    return setupModeTextIsLarge(textScale) && choiceWidth < 100;
}

// ---- a choice

BroadcastModeChoice::BroadcastModeChoice(const VelminaIcon &icon, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setText(label);
    setCheckable(true);
    // Exclusivity is kept by the sheet's select(), which sets every choice. A click on the chosen
    // button has already unchecked it by the time clicked arrives, and select() checks it again.
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Sets the checked state at once and moves only the fill gradually. The fill jumps straight to its
// end when the state is unchanged, when reduced motion gives no duration, or when the button is
// not visible, so a sheet opens with its choice already filled.
void BroadcastModeChoice::setSelected(bool selected)
{
    const bool was = isChecked();
    setChecked(selected);
    const double target = selected ? 1.0 : 0.0;
    // The running animation also writes m_fill, so it has to stop before a new value is set or a
    // second animation starts.
    if (m_animation)
        m_animation->stop();
    const Duration length = was == selected ? Duration::zero() : reducedMotionDuration(this, kSetupChoiceFillChange);
    if (length <= Duration::zero() || !isVisible()) {
        m_fill = target;
        update();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    // Starts from the fill as drawn now, not from 0 or 1: a choice dropped at 0.4 fades from 0.4
    // without a jump.
    animation->setStartValue(m_fill);
    animation->setEndValue(target);
    animation->setDuration(int(std::chrono::duration_cast<std::chrono::milliseconds>(length).count()));
    animation->setEasingCurve(QEasingCurve::OutQuint);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fill = value.toDouble();
        update();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QFont BroadcastModeChoice::labelFont() const
{
    return themeOf(this).textTheme.labelLarge.withSize(14).withWeight(600).font(textScaleOf(this));
}

bool BroadcastModeChoice::iconAbove() const { return broadcastModeIconAbove(textScaleOf(this), width()); }

// The hint depends on the current width through iconAbove(), so it must be asked for again after
// the width changes. With the icon above, the height is the line plus 50; beside it, a 17 px line
// gives the floor of 48 and a 30 px line gives 54.
QSize BroadcastModeChoice::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    const int line = metrics.height();
    if (iconAbove())
        return {96, 12 + 22 + 4 + line + 12};
    return {metrics.horizontalAdvance(text()) + 22 + 8 + 32, std::max(48, line + 24)};
}

// Lets a choice shrink below the width of its text; paintEvent() then cuts the label with an
// ellipsis.
QSize BroadcastModeChoice::minimumSizeHint() const { return {72, sizeHint().height()}; }

void BroadcastModeChoice::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
}

void BroadcastModeChoice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &c = VelminaColors::of(this);
    // Inset by a pixel so that the outline, drawn centred on the box edge, is not clipped by the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor outline = c.border;
    p.setPen(QPen(outline, 1));
    QColor fill = c.accent;
    // Scales the accent's own alpha, so a translucent accent never gets more opaque than the theme
    // made it.
    fill.setAlphaF(fill.alphaF() * m_fill);
    p.setBrush(fill);
    p.drawRoundedRect(box, 14, 14);
    if (hasFocus()) {
        QColor ring = c.accent;
        ring.setAlphaF(0.6);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 13, 13);
    }
    // Ink and glyph follow the checked state, not m_fill, so they switch at once while the fill
    // may still be fading.
    const bool on = isChecked();
    const QColor ink = on ? c.onPrimary() : c.mutedText();
    const VelminaIcon glyph = on ? setupMaterialGlyph(0xE5CA) : m_icon; // check
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(ink);
    constexpr double icon = 22;
    if (iconAbove()) {
        const double top = (height() - (icon + 4 + metrics.height())) / 2;
        VelminaIcons::paint(p, QRectF((width() - icon) / 2, top, icon, icon), glyph, ink);
        const QRectF label(6, top + icon + 4, width() - 12, metrics.height());
        p.drawText(label, Qt::AlignCenter, metrics.elidedText(text(), Qt::ElideRight, label.width()));
        return;
    }
    // 12 px is kept on each side, plus the icon and its gap. At 120 px wide 66 px are left for
    // text: a 40 px label makes 70 px of content starting at 25, and a label filling all 66 starts
    // at 12.
    const double available = width() - 24 - icon - 8;
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, available);
    const double contentWidth = icon + 8 + metrics.horizontalAdvance(shown);
    const double left = std::max(12.0, (width() - contentWidth) / 2);
    VelminaIcons::paint(p, QRectF(left, (height() - icon) / 2, icon, icon), glyph, ink);
    p.drawText(QRectF(left + icon + 8, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// ---- the sheet

ChannelBroadcastSetupSheet::ChannelBroadcastSetupSheet(const QString &channelTitle,
                                                       std::function<void(ChannelBroadcastSetup)> onSubmit,
                                                       QWidget *parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit))
{
    setObjectName(QStringLiteral("broadcast-setup-sheet"));
    QVBoxLayout *outer = glassSheetBody(this);
    auto *scroll = new QScrollArea;
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    m_body = body;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);

    column->addWidget(new VelminaSheetHeader(
        {.title = l10n::tr(QStringLiteral("Новая трансляция")),
         .subtitle = l10n::tr(QStringLiteral("Подписчики получат уведомление о начале эфира.")),
         .icon = setupBroadcastGlyph()}));

    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(20, 16, 20, 0);
    fields->setSpacing(6);
    auto *label = plainLabel(l10n::tr(QStringLiteral("Название эфира")));
    applyTextStyle(label, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(13).withWeight(600).withColor(VelminaColors::of(w).textSec);
    });
    fields->addWidget(label);
    // The limit counts graphemes, the same unit refresh() shows in the counter, so an emoji built
    // from several code points counts as one in both.
    m_field = new VelminaDialogTextField({.maxLength = kBroadcastTitleLimit, .lengthInGraphemes = true});
    m_field->setObjectName(QStringLiteral("broadcast-title-field"));
    m_field->setAccessibleName(label->text());
    label->setBuddy(m_field);
    fields->addWidget(m_field);
    m_counter = plainLabel(QString());
    m_counter->setObjectName(QStringLiteral("broadcast-title-counter"));
    m_counter->setAlignment(Qt::AlignRight);
    applyTextStyle(m_counter, [](const QWidget *w) {
        return themeOf(w).textTheme.bodySmall.withSize(12).withColor(VelminaColors::of(w).mutedText());
    });
    fields->addWidget(m_counter);

    m_modeBox = new QWidget;
    m_modeBox->setObjectName(QStringLiteral("broadcast-mode-selector"));
    m_modes = new QBoxLayout(QBoxLayout::LeftToRight, m_modeBox);
    m_modes->setContentsMargins(0, 0, 0, 0);
    m_modes->setSpacing(8);
    const struct {
        const char *mode;
        const char16_t *label;
        VelminaIcon icon;
    } modes[] = {{"audio", u"Аудио", hugeIcon(0xF5A0)},
                 {"video", u"Видео", setupMaterialGlyph(0xE04B)},
                 {"screen", u"Экран", setupMaterialGlyph(0xE0E2)}};
    for (const auto &mode : modes) {
        auto *choice = new BroadcastModeChoice(mode.icon, l10n::tr(QString::fromUtf16(mode.label)));
        const QString name = QString::fromLatin1(mode.mode);
        choice->setObjectName(QStringLiteral("broadcast-mode-") + name);
        choice->setProperty("mode", name);
        // The name is captured by value, because the loop's variable is gone when a click arrives.
        connect(choice, &QAbstractButton::clicked, this, [this, name] { select(name); });
        m_modes->addWidget(choice, 1);
        m_choices << choice;
    }
    fields->addSpacing(10);
    fields->addWidget(m_modeBox);
    fields->addSpacing(18);
    m_start = new VelminaFilledButton(l10n::tr(QStringLiteral("Начать трансляцию")), [this] { submit(); },
                                      setupBroadcastGlyph());
    m_start->setObjectName(QStringLiteral("broadcast-start-action"));
    fields->addWidget(m_start);
    column->addLayout(fields);
    column->addStretch(1);
    scroll->setWidget(body);
    keepSheetScrollClear(scroll);
    outer->addWidget(scroll);

    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    connect(m_field, &VelminaDialogTextField::submitted, this, [this] { submit(); });
    // Shows the mode the sheet begins with; until a choice is clicked, this is the one submit()
    // sends.
    for (BroadcastModeChoice *choice : m_choices)
        choice->setSelected(choice->property("mode").toString() == m_mode);
    // Must come before the guard below, which takes the field's text at that moment as its
    // reference. Filled in later, the suggested title itself would count as typed input.
    m_field->setPlainText(l10n::trFormat(QStringLiteral("Прямой эфир · {0}"), {channelTitle}));
    // A title of the person's own cannot be kept once the sheet goes.
    guardTypedInput(this, [this, prefilled = m_field->toPlainText()] { return m_field->toPlainText() != prefilled; });
    m_field->moveCursor(QTextCursor::End);
    setFocusProxy(m_field);
    refresh();
}

// Returns null for a mode that has no button.
BroadcastModeChoice *ChannelBroadcastSetupSheet::choice(const QString &mode) const
{
    for (BroadcastModeChoice *choice : m_choices)
        if (choice->property("mode").toString() == mode)
            return choice;
    return nullptr;
}

QSize ChannelBroadcastSetupSheet::sizeHint() const
{
    // Before the first layout the widget has no width, so 400 px stands in for it.
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

int ChannelBroadcastSetupSheet::heightForWidth(int width) const
{
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    // Measured beside the scroll bar: where the content does not fit, the
    // bar takes its width and the texts wrap sooner.
    const int inner = width - margins.left() - margins.right() - m_scroll->verticalScrollBar()->sizeHint().width();
    const int content = m_body->hasHeightForWidth() ? m_body->heightForWidth(inner) : m_body->sizeHint().height();
    // Taller content is capped at the maximum height and the scroll area takes up the rest.
    return std::min(content + margins.top() + margins.bottom(), maximumHeight());
}

bool ChannelBroadcastSetupSheet::modesStacked() const { return m_modes->direction() == QBoxLayout::TopToBottom; }

// The only place that changes m_mode after construction, and it updates every button, so buttons
// and mode stay in step.
void ChannelBroadcastSetupSheet::select(const QString &mode)
{
    m_mode = mode;
    for (BroadcastModeChoice *choice : m_choices)
        choice->setSelected(choice->property("mode").toString() == mode);
}

void ChannelBroadcastSetupSheet::refresh()
{
    const QString text = m_field->text();
    // The counter counts what was typed, spaces around it included.
    m_counter->setText(QString::number(graphemeCount(text)) + QStringLiteral("/")
                       + QString::number(kBroadcastTitleLimit));
    // Judged on the trimmed text, unlike the counter: three spaces count as 3 but leave the button
    // disabled.
    m_start->setEnabled(!trimText(text).isEmpty());
}

void ChannelBroadcastSetupSheet::placeModes()
{
    // Until the mode box has a width, it is estimated from the sheet's, less the 20 px margins on
    // the left and right of the fields.
    const bool stacked = broadcastModesStacked(textScaleOf(this), m_modeBox->width() > 0 ? m_modeBox->width()
                                                                                         : width() - 40);
    const QBoxLayout::Direction direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Invalidating the layout leads back here through a LayoutRequest. Acting only on a real
    // change lets that second pass find the direction already set and invalidate nothing.
    if (m_modes->direction() != direction) {
        m_modes->setDirection(direction);
        // The frame that holds the sheet places it again at its new height.
        layout()->invalidate();
    }
    // Done even when the direction stays, since each choice's hint depends on its own width and on
    // the text scale.
    for (BroadcastModeChoice *choice : m_choices)
        choice->updateGeometry();
}

void ChannelBroadcastSetupSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeModes();
}

bool ChannelBroadcastSetupSheet::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // Covers the first show and layout changes that leave the sheet's size as it was, for which no
    // resizeEvent() comes.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        placeModes();
    return handled;
}

void ChannelBroadcastSetupSheet::submit()
{
    const QString title = trimText(m_field->text());
    // The field's own submitted signal also leads here and does not pass through the start button,
    // so its disabled state alone would not stop an empty title.
    if (title.isEmpty())
        return;
    if (m_onSubmit)
        m_onSubmit({title, m_mode});
}

// ---- opening and starting

QCoro::Task<std::optional<ChannelBroadcastSetup>> showChannelBroadcastSetupSheet(const QWidget *context,
                                                                                 QString channelTitle)
{
    // Both boxes are shared between this coroutine and the callback held by the sheet, so neither
    // side depends on the other's lifetime. The sheet's pointer needs a box because the callback
    // is built before the sheet exists.
    auto chosen = std::make_shared<std::optional<ChannelBroadcastSetup>>();
    auto shown = std::make_shared<QPointer<QWidget>>();
    // The opener closes the sheet with what it handed over.
    auto *sheet = new ChannelBroadcastSetupSheet(channelTitle, [chosen, shown](ChannelBroadcastSetup setup) {
        *chosen = std::move(setup);
        // Null once the sheet has been destroyed; the choice is stored either way.
        if (*shown)
            closeEnclosingLayer(*shown);
    });
    *shown = sheet;
    SheetOptions options;
    options.backgroundColor = QColor(Qt::transparent);
    options.barrierColor = QColor(0, 0, 0, 107); // 42 %
    options.isScrollControlled = true;
    options.useSafeArea = true;
    auto showing = showAdaptiveModalSheet(context, sheet, options);
    (void)co_await std::move(showing);
    // Still empty when the sheet was closed without submitting.
    co_return *chosen;
}

// Returns true only if the start gave no error and the opener and guard still hold. False
// therefore does not prove that nothing was started: the opener may have gone while a successful
// start was under way.
QCoro::Task<bool> setUpChannelBroadcast(QWidget *context, AppState &state, QString chatId, QString channelTitle)
{
    // The widget can be destroyed during either wait, so it is tracked here and tested after each
    // one before it is used again.
    QPointer<QWidget> opener(context);
    const WaitGuard guard(state);
    auto choosing = showChannelBroadcastSetupSheet(context, std::move(channelTitle));
    const std::optional<ChannelBroadcastSetup> setup = co_await std::move(choosing);
    // A dismissed sheet ends here quietly, with no message.
    if (!setup || !opener || !guard.holds())
        co_return false;
    auto starting = state.broadcasts().startChannelBroadcast(chatId, setup->mediaMode, setup->title);
    const std::optional<QString> error = co_await std::move(starting);
    if (!opener || !guard.holds())
        co_return false;
    if (error) {
        // Without an overlay host the error is not shown, but the result is still false.
        if (OverlayHost *host = OverlayHost::of(opener))
            host->showSnack(*error);
        co_return false;
    }
    co_return true;
}

} // namespace velmina
