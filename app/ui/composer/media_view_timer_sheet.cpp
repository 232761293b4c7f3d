/*
 * Builds a scrolling list of view timer choices and shows it as a modal sheet that answers with
 * one string. Clicking a row closes the enclosing layer with that row's value: a plain number of
 * seconds, "all" or "off". The coroutine at the end waits for that layer and passes the string on,
 * or none when it closed without a value. applyViewTimerAnswer reads the same strings, so the two
 * must change together.
 */
#include "ui/composer/media_view_timer_sheet.h"
#include "ui/glass/glass_sheet_body.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/composer/tool_sheet_parts.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// One choice: its text in the main colour, or muted while disabled.
class TimerChoice : public QAbstractButton {
public:
    explicit TimerChoice(const QString &text)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(48);
    }
    QSize sizeHint() const override { return {320, 48}; }

protected:
    // Enter and Return click on the press itself and stop here, so the key does not travel on to a
    // parent; other keys keep the base button's handling.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &c = VelminaColors::of(this);
        // A disabled row gets no highlight, even under the mouse.
        if (isEnabled() && (underMouse() || hasFocus())) {
            QColor fill = c.textMain;
            fill.setAlphaF(0.06);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 12, 12);
        }
        QFont font = this->font();
        font.setPixelSize(16);
        p.setFont(font);
        p.setPen(isEnabled() ? c.textMain : c.mutedText());
        p.drawText(rect().adjusted(24, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

} // namespace

MediaViewTimerSheet::MediaViewTimerSheet(int imageCount, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("media-view-timer-sheet"));
    // The sheet's body with its rounded top.
    QVBoxLayout *outer = toolSheetBody(this);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 4, 24, 12);
    header->setSpacing(10);
    header->addWidget(themedIconLabel(hugeIcon(0xF2F0), 22, [](const QWidget *w) { return VelminaColors::of(w).textSec; }));
    auto *title = plainLabel(l10n::tr(QStringLiteral("Таймер просмотра")));
    applyTextStyle(title, [](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withSize(17).withWeight(700).withColor(VelminaColors::of(w).textMain);
    });
    header->addWidget(title, 1);
    column->addLayout(header);

    // The click handler outlives this call, so it holds its own copy of the value.
    const auto add = [&](const QString &text, const QString &value, bool enabled) {
        auto *choice = new TimerChoice(text);
        choice->setEnabled(enabled);
        choice->setObjectName(QStringLiteral("view-timer-") + value);
        connect(choice, &QAbstractButton::clicked, this, [this, value] { closeEnclosingLayer(this, value); });
        column->addWidget(choice);
        m_choices << choice;
    };
    // The label goes through translation but the value stays bare digits: 5 shows "{0}с" filled in
    // as "5с" and answers "5".
    for (int seconds : {5, 10, 30})
        add(l10n::trFormat(QStringLiteral("{0}с"), {QString::number(seconds)}), QString::number(seconds), true);
    // With a single image this row stays visible but disabled, so "all" can only be answered for
    // two or more.
    add(l10n::trFormat(QStringLiteral("Для всех изображений ({0})"), {QString::number(imageCount)}),
        QStringLiteral("all"), imageCount >= 2);
    add(l10n::tr(QStringLiteral("Выключено")), QStringLiteral("off"), true);
    scroll->setWidget(body);
    // QScrollArea::setWidget turns the body's autoFillBackground back on, so this has to follow
    // it.
    keepSheetScrollClear(scroll);
    outer->addWidget(scroll);
    // Focus given to the sheet lands on the first row, 5 seconds; the rows must exist by now, as
    // first() needs a non-empty list.
    setFocusProxy(m_choices.first());
}

QCoro::Task<std::optional<QString>> showMediaViewTimerSheet(QWidget *context, int imageCount)
{
    auto *sheet = new MediaViewTimerSheet(imageCount);
    // Clear of the bottom inset; it scrolls on a low window.
    auto shown = showAdaptiveModalSheet(context, sheet, {.backgroundColor = QColor(Qt::transparent), .useSafeArea = true});
    const std::optional<QVariant> chosen = co_await std::move(shown);
    // None is not "off": it leaves the page's timers as they were, while "off" clears one.
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->toString();
}

} // namespace velmina
