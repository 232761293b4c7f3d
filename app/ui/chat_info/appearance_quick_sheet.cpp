/*
 * Builds a small sheet with a radio row for each theme and a slider for the chat's text size,
 * above a sample message. A click or a drag only writes to the appearance settings;
 * AppState::changed then calls sync(), which sets the rows, slider, label and sample from the
 * state. The two directions are kept apart by blocking the slider's signals whenever code moves
 * it, as a programmatic move would otherwise be saved like a user's. The sheet keeps a reference
 * to the state, which must outlive it.
 */
#include "ui/chat_info/appearance_quick_sheet.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/settings/appearance_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace velmina {
namespace {

// One theme base: its title and a radio in the accent.
class QuickThemeRow : public QAbstractButton {
public:
    explicit QuickThemeRow(const QString &title)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // The height stays at the hint's 48 px however much room the column has, while the width
        // may stretch.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {240, 48}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.subtle());
            p.drawRoundedRect(QRectF(rect()), 14, 14);
        }
        // Centred in the row: at a height of 48 the ring's box runs from 14 to 34.
        const QRectF ring(16, (height() - 20) / 2.0, 20, 20);
        p.setPen(QPen(isChecked() ? c.accent : c.textSec, 2));
        p.setBrush(Qt::NoBrush);
        // Drawn 1 px inside the box, because a 2 px pen reaches 1 px to either side of its line;
        // the ring then fills exactly 20 px.
        p.drawEllipse(ring.adjusted(1, 1, -1, -1));
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent);
            // Five pixels off each side leave a dot 10 px wide in the middle of the ring.
            p.drawEllipse(ring.adjusted(5, 5, -5, -5));
        }
        p.setFont(themeOf(this).textTheme.bodyMedium.withSize(16).font());
        p.setPen(c.textMain);
        // The box ends at 36, so the title starts 16 px after it; taking 60 from the width leaves
        // 8 px free on the right.
        p.drawText(QRect(52, 0, width() - 60, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// The sample message on the incoming bubble's colour.
class QuickSampleBubble : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block closes this painter before QLabel opens its own: a widget can have
            // only one active painter at a time. The bubble must also come first, or it would
            // cover the text.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(VelminaColors::of(this).msgIn);
            p.drawRoundedRect(QRectF(rect()), 16, 16);
        }
        QLabel::paintEvent(event);
    }
};

class QuickDivider : public QWidget {
public:
    QuickDivider() { setFixedHeight(1); }

protected:
    // The colour is looked up at each paint, so the line follows a theme change without being
    // told.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), VelminaColors::of(this).border); }
};

// Takes the state and the key rather than the sheet, so a save still under way does not depend on
// the sheet being open. The key is passed by value and lives in the coroutine's frame until the
// save ends.
QCoro::Task<> chooseQuickTheme(AppState *state, QString key)
{
    auto saving = state->appearance().setThemeMode(key);
    (void)co_await std::move(saving);
}

} // namespace

AppearanceQuickSheet::AppearanceQuickSheet(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("appearance-quick-sheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(0);
    outer->addWidget(new VelminaSheetHeader({.title = l10n::tr(QStringLiteral("Внешний вид"))}));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(2);
    // The first part of each pair is the id handed to setThemeMode() and compared in sync(), so it
    // must stay the same in every language; the second is only shown.
    const std::pair<const char *, QString> themes[] = {
        {"light", l10n::tr(QStringLiteral("Светлая"))}, {"dark", l10n::tr(QStringLiteral("Тёмная"))},
        {"neon", l10n::tr(QStringLiteral("Неон"))},     {"love", QStringLiteral("Love")},
        {"forest", l10n::tr(QStringLiteral("Лес"))},    {"sunset", l10n::tr(QStringLiteral("Закат"))},
    };
    for (const auto &[id, title] : themes) {
        auto *row = new QuickThemeRow(title);
        row->setObjectName(QStringLiteral("quick-theme-") + QLatin1String(id));
        row->setProperty("theme", QString::fromLatin1(id));
        connect(row, &QAbstractButton::clicked, this, [this, row, key = QString::fromLatin1(id)] {
            // A checkable button has already flipped itself by the time clicked arrives, so this
            // flips it back. Clicking "dark" while "light" is in force leaves "dark" unmarked
            // until sync() marks it; clicking "light" again leaves it marked.
            row->setChecked(!row->isChecked()); // the theme in force decides
            // Not awaited: the theme changes at once, the answer is not shown.
            spawnDetached(chooseQuickTheme(&m_state, key));
        });
        m_rows.append(row);
        column->addWidget(row);
    }
    column->addSpacing(8);
    column->addWidget(new QuickDivider);
    column->addSpacing(12);
    auto *caption = plainLabel(l10n::tr(QStringLiteral("Размер текста в чате")));
    applyTextStyle(caption, [](const QWidget *at) {
        return themeOf(at).textTheme.bodyMedium.withSize(15).withWeight(QFont::DemiBold).withColor(VelminaColors::of(at).textMain);
    });
    caption->setContentsMargins(4, 0, 4, 0);
    column->addWidget(caption);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("quick-text-size"));
    // Set before valueChanged is connected. A new slider stands at 0 and this moves it to 12,
    // which would otherwise be saved as the user's choice.
    m_slider->setRange(kMinPx, kMaxPx);
    m_slider->setSingleStep(kStepPx);
    m_slider->setPageStep(kStepPx);
    m_slider->setTickInterval(kStepPx);
    // With tracking on, values arrive during the drag and not just at its end, so the sample can
    // grow under the user's hand.
    m_slider->setTracking(true);
    column->addWidget(m_slider);
    m_value = plainLabel({});
    m_value->setObjectName(QStringLiteral("quick-text-size-value"));
    applyTextStyle(m_value, [](const QWidget *at) {
        return themeOf(at).textTheme.bodyMedium.withSize(13).withColor(VelminaColors::of(at).textSec);
    });
    m_value->setContentsMargins(4, 0, 4, 6);
    column->addWidget(m_value);
    m_sample = new QuickSampleBubble(l10n::tr(QStringLiteral("Пример сообщения в чате")));
    m_sample->setObjectName(QStringLiteral("quick-text-sample"));
    m_sample->setWordWrap(true);
    m_sample->setContentsMargins(14, 10, 14, 10);
    column->addWidget(m_sample);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        // Dragging moves in steps of 2 px; a size set elsewhere shows as it is.
        const int snapped = snappedPx(value);
        if (snapped != value) {
            // Blocked so that the correction does not run this handler again and save the same
            // size twice.
            const QSignalBlocker quiet(m_slider);
            m_slider->setValue(snapped);
        }
        spawnDetached(m_state.appearance().setChatFontPx(snapped));
    });
    connect(&state, &AppState::changed, this, &AppearanceQuickSheet::sync);
    // Gives the size label its first text and marks the theme row; until now both are blank.
    sync();
}

int AppearanceQuickSheet::snappedPx(int value)
{
    // Counts steps from the lower end and rounds halves away from zero. For 17 that is 2.5,
    // rounded to 3, giving 12 + 3 * 2 = 18. The division is done in double, since whole numbers
    // would cut 2.5 to 2.
    const int steps = static_cast<int>(std::lround((value - kMinPx) / double(kStepPx)));
    // The clamp catches values outside the range: 11 gives -1 steps and 10 px, which is raised to
    // 12.
    return std::clamp(kMinPx + steps * kStepPx, kMinPx, kMaxPx);
}

// Returns null for an id that has no row.
QAbstractButton *AppearanceQuickSheet::themeRow(const QString &id) const
{
    for (QAbstractButton *row : m_rows)
        if (row->property("theme").toString() == id)
            return row;
    return nullptr;
}

void AppearanceQuickSheet::sync()
{
    // The theme in force: none while the mode is "system", the dark one
    // while the night theme holds.
    const QString inForce = m_state.appearance().themeMode() == u"system" ? QString()
                                                                          : m_state.appearance().effectiveThemeMode();
    // An empty id matches no row, so all are cleared. setChecked() does not emit clicked, so
    // marking a row here saves nothing.
    for (QAbstractButton *row : m_rows)
        row->setChecked(row->property("theme").toString() == inForce);
    const double px = m_state.appearance().chatFontPx();
    const int shown = static_cast<int>(std::lround(px));
    // While the handle is held the slider is left to the user; a change coming from the state must
    // not pull it away. The label and the sample are still updated.
    if (!m_slider->isSliderDown()) {
        // With signals on, a stored size of 17 would be snapped to 18 by the handler and saved
        // over the user's setting.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(shown);
    }
    const QString text = QString::number(shown) + QStringLiteral(" px");
    m_value->setText(text);
    m_slider->setAccessibleName(text);
    // The sample uses the exact size and the label the rounded one: 17.4 is drawn as 17.4 and
    // written as "17 px".
    QFont f = themeOf(this).textTheme.bodyMedium.withSize(px).font();
    m_sample->setFont(f);
    // Starting from the label's own palette keeps its other colours; QLabel draws its text in
    // WindowText. Set at every sync, as a new theme brings another colour.
    QPalette palette = m_sample->palette();
    palette.setColor(QPalette::WindowText, VelminaColors::of(this).incomingText());
    m_sample->setPalette(palette);
}

QCoro::Task<> showAppearanceQuickSheet(QWidget *context, AppState &state)
{
    // The accent at 16 % opacity tints the page behind the sheet. It is read once, on opening.
    QColor barrier = VelminaColors::of(context).accent;
    barrier.setAlphaF(0.16);
    auto shown = showAdaptiveModalSheet(context, new AppearanceQuickSheet(state),
                                        {.backgroundColor = VelminaColors::of(context).raised(),
                                         .barrierColor = barrier,
                                         .isScrollControlled = true,
                                         .topRadius = 24,
                                         .useSafeArea = true});
    co_await std::move(shown);
}

} // namespace velmina
