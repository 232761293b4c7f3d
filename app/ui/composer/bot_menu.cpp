/*
 * Builds the key panel from a bot's markup and routes presses on it. setMarkup turns each usable
 * keyboard row into a line of keys, and a click goes through press, which either sends the key's
 * label or hands over its action and link. The handle only reports that hiding is wanted; the
 * owner has to act on it through the same set of callbacks. Row counting, visibility, height and
 * the rows built all skip empty or non-list rows, so these must keep one rule for what counts as a
 * row.
 */
#include "ui/composer/bot_menu.h"

#include "theme/velmina_colors.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {
namespace {

// The strip across the top: a short grab bar; a press hides the panel.
class BotMenuHandle : public QWidget {
public:
    explicit BotMenuHandle(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("bot-reply-keyboard-handle"));
        setFixedHeight(BotMenu::kHandleHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor bar = VelminaColors::of(this).textSec;
        bar.setAlphaF(0.45);
        painter.setPen(Qt::NoPen);
        painter.setBrush(bar);
        painter.drawRoundedRect(QRectF(width() / 2.0 - 18, height() / 2.0 - 2, 36, 4), 2, 2);
    }
    // The release must land inside the strip, so a press that is dragged off it cancels the hide.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// One key: raised, rounded, its label bold and centred.
class BotMenuKey : public QAbstractButton {
public:
    explicit BotMenuKey(const QString &label)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(BotMenu::kButtonMinHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A click leaves the focus where it was (the composer); the keys
        // are still reached by Tab.
        setFocusPolicy(Qt::TabFocus);
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
    }
    QSize sizeHint() const override { return {60, BotMenu::kButtonMinHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = colors.raised();
        if (isDown())
            fill = colors.subtle();
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.setPen(colors.textMain);
        // Keeps 8 px free on each side: a key 60 px wide has 44 px for its label. The floor of 0
        // covers keys narrower than 16 px.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, width() - 16));
        painter.drawText(rect(), Qt::AlignCenter, shown);
    }
};

// A missing key, a value that is not a string and an empty string all count as no text, so a
// button with an empty "url" is still a plain text button.
bool hasText(const Json &button, const char *key)
{
    const Json *value = field(button, key);
    return value && value->is_string() && !value->get<std::string>().empty();
}

} // namespace

int BotMenu::keyboardRowCount(const Json &markup)
{
    const Json *keyboard = markup.is_object() ? readArray(markup, {"keyboard"}) : nullptr;
    if (!keyboard)
        return 0;
    // Must skip the same rows as setMarkup does, or the height would be asked for rows that are
    // never built.
    return int(std::count_if(keyboard->begin(), keyboard->end(),
                             [](const Json &row) { return row.is_array() && !row.empty(); }));
}

// Two rows take max(2 x 45 + 38, 26 + 88 + 5 + 6) = 128, three take max(173, 174) = 174. Seven
// rows need 370, so in a window 800 high they are held to 352 and the rest scrolls.
double BotMenu::panelHeight(const Json &markup, double bottomInset, double screenHeight)
{
    const int rows = keyboardRowCount(markup);
    if (rows == 0)
        return 0;
    // A negative inset counts as none; otherwise it would shrink the panel below its keys.
    const double inset = std::max(0.0, bottomInset);
    // A window 400 high gives 176, raised to 220; one 1000 high gives 440, lowered to 390. The cap
    // therefore stays above the lower bound of 26, as std::clamp requires.
    const double cap = std::clamp(0.44 * screenHeight, 220.0, 390.0);
    // Under the cap every row shows whole, with no scroll bar.
    const double keys = kHandleHeight + rows * kButtonMinHeight + (rows - 1) * kRowGap + kBottomPadding;
    return std::clamp(std::max(rows * 45.0 + 38.0, keys) + inset, 26.0, cap + inset);
}

bool BotMenu::showsKeyboard(const Json &markup)
{
    return markup.is_object() && !readFlag(markup, {"removeKeyboard"}) && keyboardRowCount(markup) > 0;
}

QString BotMenu::buttonLabel(const Json &button)
{
    if (button.is_string())
        return toQString(button.get<std::string>());
    if (button.is_object())
        if (const Json *text = field(button, "text"); text && text->is_string())
            return toQString(text->get<std::string>());
    return {};
}

BotMenu::BotMenu(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bot-reply-keyboard-panel"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The callback is looked up at the moment of the tap, so setActions may be called after
    // construction or replace the callbacks later.
    m_handle = new BotMenuHandle([this] {
        if (m_actions.showChanged)
            m_actions.showChanged(false);
    });
    column->addWidget(m_handle);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rows = new QWidget;
    m_rows->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(10, 0, 10, kBottomPadding);
    m_rowsLayout->setSpacing(kRowGap);
    m_scroll->setWidget(m_rows);
    // The scroll area fills its widget; the panel's own fill shows instead.
    m_rows->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
}

void BotMenu::setMarkup(const Json &markup)
{
    if (markup == m_markup)
        return;
    m_markup = markup;
    // takeAt hands each item to the caller, and deleting a layout does not delete the widgets it
    // arranged, so the keys are deleted one by one.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        // A row's item is the row's layout itself.
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
            // The row and its item are one object, so this frees both; the continue keeps the code
            // below from deleting it a second time.
            delete row;
            continue;
        }
        // What is left here is the closing stretch of the last build, which has no widget;
        // deleting null does nothing.
        delete item->widget();
        delete item;
    }
    m_buttons.clear();
    // With "removeKeyboard" or no usable rows the old keys are still cleared above, and only the
    // stretch is added.
    const Json *keyboard = showsKeyboard(markup) ? readArray(markup, {"keyboard"}) : nullptr;
    if (keyboard)
        for (const Json &row : *keyboard) {
            if (!row.is_array() || row.empty())
                continue;
            auto *line = new QHBoxLayout;
            line->setSpacing(kRowGap);
            QList<QAbstractButton *> keys;
            for (const Json &button : row) {
                auto *key = new BotMenuKey(buttonLabel(button));
                // Each key captures its own copy of the button's JSON, so it does not depend on
                // m_markup staying as it is.
                connect(key, &QAbstractButton::clicked, this, [this, button] { press(button); });
                line->addWidget(key, 1);
                keys.append(key);
            }
            m_rowsLayout->addLayout(line);
            m_buttons.append(keys);
        }
    // Takes up spare height, so a few rows stay at the top instead of spreading out.
    m_rowsLayout->addStretch(1);
}

void BotMenu::press(const Json &button)
{
    // A copy: a receiver may rebuild the panel (and this key) at once.
    const Json pressed = button;
    // The callbacks are copied as well, so one that calls setActions does not destroy the function
    // that is running.
    const Actions actions = m_actions;
    if (pressed.is_object() && (hasText(pressed, "action") || hasText(pressed, "url"))) {
        if (actions.runAction)
            actions.runAction(readOptionalText(pressed, {"action"}), readOptionalText(pressed, {"url"}));
        // A button with an action or a link never falls back to sending its label, even when no
        // runAction is set.
        return;
    }
    if (actions.sendText)
        actions.sendText(buttonLabel(pressed));
}

void BotMenu::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = QRectF(rect());
    // Only the top corners are rounded; the sides run straight down to the bottom edge.
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + 16);
    path.quadTo(r.topLeft(), QPointF(r.left() + 16, r.top()));
    path.lineTo(r.right() - 16, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 16));
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    QColor fill = colors.surface;
    fill.setAlphaF(0.92);
    painter.fillPath(path, fill);
    painter.setPen(QPen(colors.border, 1));
    // The half pixel puts the 1 px line on a pixel row's centre, and it stops where the corner
    // curves begin.
    painter.drawLine(QPointF(r.left() + 16, r.top() + 0.5), QPointF(r.right() - 16, r.top() + 0.5));
}

} // namespace velmina
