/*
 * Shows one download as a bar with an icon, texts, a value, a cancel or open button and a thin
 * progress line. Free functions derive the state, percentage, value text and line position from a
 * DownloadProgress record, and setRecord() applies them to the widgets. The bar starts hidden and
 * appears with its first record; later records update it in place. The line widget keeps no
 * progress of its own: it reads the bar's getters and two dynamic properties, "lineColour" and
 * "sweepAt", each time it paints.
 */
#include "ui/composer/download_bar.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/layout/screen_utils.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {
namespace {

VelminaIcon downloadErrorGlyph() { return hugeIcon(0xF34C); } // the outlined error mark
VelminaIcon downloadDoneGlyph() { return hugeIcon(0xF2D4); }

// The thin line under the row: the value, or a sweep when none is known.
class DownloadLine : public QWidget {
public:
    // Made without a parent; adding it to the bar's layout gives it one. The bar then owns the
    // line, so `m_bar` stays valid for the line's lifetime.
    explicit DownloadLine(DownloadBar *bar)
        : m_bar(bar)
    {
        setFixedHeight(4);
    }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DownloadBar *m_bar;
};

// "Открыть": full width, 42 px.
class DownloadOpenButton : public QPushButton {
public:
    DownloadOpenButton()
        : QPushButton(l10n::tr(QStringLiteral("Открыть")))
    {
        setObjectName(QStringLiteral("download-bar-open"));
        setFixedHeight(42);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
    }

protected:
    // Replaces the style's own drawing, so the pressed state has to be shown here: the fill's
    // opacity goes from 0.14 to 0.24 while the button is down.
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = colors.success();
        fill.setAlphaF(isDown() ? 0.24 : 0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(colors.success());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// Percent from 0 to 100. Byte counts win when the total is known: 512 of 2048 gives 25. With a
// total below 1 the record's own `progress` is used, which also avoids dividing by zero. The clamp
// holds the result at 100 if more bytes arrive than were announced.
double downloadBarProgress(const DownloadProgress &record)
{
    const double progress = record.total < 1 ? record.progress : double(record.received) / double(record.total) * 100;
    return std::clamp(progress, 0.0, 100.0);
}

// The order decides: a finished record counts as saved even if it carries an error. An error that
// is present but empty does not count as a failure.
DownloadBarState downloadBarState(const DownloadProgress &record)
{
    if (record.done)
        return DownloadBarState::saved;
    if (record.error && !record.error->isEmpty())
        return DownloadBarState::failed;
    return DownloadBarState::running;
}

// With no known total there is no percentage, so the amount received is shown: 1536 bytes read
// "1.5 KB".
QString downloadBarValue(const DownloadProgress &record)
{
    if (record.total < 1)
        return QString::number(double(record.received) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    // The cast drops the fraction, so 999 of 1000 bytes reads "99%" and "100%" waits for the last
    // byte.
    return QString::number(qint64(downloadBarProgress(record))) + QStringLiteral("%");
}

// A fraction from 0 to 1 for the line, or none when the line should sweep. That happens only for a
// running download of unknown size; once it is saved or failed the line stands still at the
// record's own progress.
std::optional<double> downloadBarLine(const DownloadProgress &record)
{
    if (record.total >= 1 || downloadBarState(record) != DownloadBarState::running)
        return downloadBarProgress(record) / 100.0;
    return std::nullopt;
}

void DownloadLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour comes through a property that setRecord() sets before it asks for a repaint.
    const QColor colour = m_bar->property("lineColour").value<QColor>();
    QColor track = colour;
    track.setAlphaF(0.14);
    const QRectF all = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(all, 2, 2);
    painter.setBrush(colour);
    if (m_bar->lineIndeterminate()) {
        // `at` runs from 0 to 1 and takes the segment from just outside the left edge to just
        // outside the right one. At a width of 200 the segment is 60 wide and starts at -60, at 70
        // halfway and at 200 at the end, so the jump back to the start is not seen.
        const double at = m_bar->property("sweepAt").toDouble();
        const double segment = all.width() * 0.3;
        const double left = -segment + (all.width() + segment) * at;
        painter.setClipRect(all);
        painter.drawRoundedRect(QRectF(left, 0, segment, all.height()), 2, 2);
    } else {
        painter.drawRoundedRect(QRectF(0, 0, all.width() * m_bar->lineValue(), all.height()), 2, 2);
    }
}

// Builds all the parts once, for all three states; setRecord() later shows those that fit. Only
// the icon is replaced with each record.
DownloadBar::DownloadBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("download-bar"));
    setAccessibleDescription(l10n::tr(QStringLiteral("Скачивание")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 10, 8);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // A fixed slot keeps the icon's place in the row while the icon itself is deleted and made
    // again.
    m_iconSlot = new QWidget;
    m_iconSlot->setFixedSize(40, 40);
    new QHBoxLayout(m_iconSlot);
    m_iconSlot->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_iconSlot, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = plainLabel(QString());
    m_title->setObjectName(QStringLiteral("download-bar-title"));
    applyTextStyle(m_title, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(14).withWeight(700).withColor(VelminaColors::of(w).textMain);
    });
    m_queue = plainLabel(QString());
    m_queue->setObjectName(QStringLiteral("download-bar-queue"));
    m_name = plainLabel(QString());
    m_name->setObjectName(QStringLiteral("download-bar-name"));
    m_name->setWordWrap(true);
    for (QLabel *small : {m_queue, m_name})
        applyTextStyle(small, [](const QWidget *w) {
            return themeOf(w).textTheme.bodySmall.withSize(12).withColor(VelminaColors::of(w).textSec);
        });
    texts->addWidget(m_title);
    texts->addWidget(m_queue);
    texts->addWidget(m_name);
    row->addLayout(texts, 1);
    m_value = plainLabel(QString());
    m_value->setObjectName(QStringLiteral("download-bar-value"));
    row->addWidget(m_value, 0, Qt::AlignVCenter);
    m_cancel = new QToolButton;
    m_cancel->setObjectName(QStringLiteral("download-bar-cancel"));
    m_cancel->setAutoRaise(true);
    m_cancel->setToolTip(l10n::tr(QStringLiteral("Отменить скачивание")));
    m_cancel->setAccessibleName(m_cancel->toolTip());
    m_cancel->setCursor(Qt::PointingHandCursor);
    // The icon is a pixmap drawn in a theme colour, so it has to be drawn again when the theme
    // changes.
    whenThemed(m_cancel, [](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(
            QIcon(VelminaIcons::pixmap(composer_glyphs::close(), 18, VelminaColors::of(w).textSec, w->devicePixelRatioF())));
    });
    // Calls the record's own cancel function, if it has one, and changes nothing on the bar. The
    // look changes when another record arrives.
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        if (m_record && m_record->cancel)
            m_record->cancel();
    });
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    column->addLayout(row);
    m_lineBox = new DownloadLine(this);
    column->addWidget(m_lineBox);
    m_open = new DownloadOpenButton;
    // Uses the record held at the moment of the click, so a handler set or a record replaced after
    // construction is respected.
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        if (m_record && m_onOpen)
            m_onOpen(*m_record);
    });
    column->addWidget(m_open);
    m_sweep = new QVariantAnimation(this);
    m_sweep->setStartValue(0.0);
    m_sweep->setEndValue(1.0);
    m_sweep->setDuration(1200);
    // -1 repeats until stop() is called, which setRecord() does once the line has a value.
    m_sweep->setLoopCount(-1);
    connect(m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_sweepAt = value.toDouble();
        // The line reads its position from this property, so it is set before the repaint is
        // requested.
        setProperty("sweepAt", m_sweepAt);
        m_lineBox->update();
    });
    hide();
}

// Brings the whole bar in step with one record: state first, then look, texts, buttons and line.
// It can be called as often as progress arrives, and it shows the bar again if it was hidden.
void DownloadBar::setRecord(const DownloadProgress &record)
{
    // Kept for the cancel and open buttons, which act on the latest record.
    m_record = record;
    const DownloadBarState state = downloadBarState(record);
    const VelminaColors &colors = VelminaColors::of(this);
    // What differs between the three states. `spoken` labels the icon and `title` is the visible
    // heading; for a running or failed download the two are worded differently.
    struct Look {
        QColor colour;
        VelminaIcon icon;
        QString spoken;
        QString title;
    };
    const Look look = state == DownloadBarState::saved
                          ? Look{colors.success(), downloadDoneGlyph(), l10n::tr(QStringLiteral("Файл сохранён")),
                                 l10n::tr(QStringLiteral("Файл сохранён"))}
                      : state == DownloadBarState::failed
                          ? Look{colors.danger(), downloadErrorGlyph(), l10n::tr(QStringLiteral("Ошибка скачивания")),
                                 l10n::tr(QStringLiteral("Не удалось скачать"))}
                          : Look{colors.accent, composer_glyphs::file(), l10n::tr(QStringLiteral("Скачивание файла")),
                                 l10n::tr(QStringLiteral("Скачивание"))};
    m_colour = look.colour;
    setProperty("lineColour", look.colour);
    // Deleting a widget also takes it out of its layout, so the slot holds one icon at a time.
    delete m_icon;
    m_icon = new SemanticSettingsIcon(
        {.icon = look.icon, .color = look.colour, .label = look.spoken, .size = 40, .iconSize = 17});
    m_iconSlot->layout()->addWidget(m_icon);
    m_title->setText(look.title);
    // The queue line takes no room when nothing is waiting.
    m_queue->setText(record.queued >= 1 ? l10n::trFormat(QStringLiteral("В очереди: {0}"), {record.queued}) : QString());
    m_queue->setVisible(record.queued >= 1);
    // At most two lines of the name, cut at the end.
    const QFontMetrics metrics(m_name->font());
    // Before the first layout the label's width may not mean anything yet, so at least 120 px is
    // assumed.
    const int width = std::max(120, m_name->width());
    QString name = record.fileName;
    if (metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, name).height() > 2 * metrics.lineSpacing())
        name = metrics.elidedText(name, Qt::ElideRight, 2 * width - metrics.averageCharWidth() * 2);
    m_name->setText(name);
    const bool running = state == DownloadBarState::running;
    m_value->setText(running ? downloadBarValue(record) : QString());
    // The value and the cancel button belong to a running download, the open button to a saved
    // one; a failed one shows none of them.
    m_value->setVisible(running);
    QPalette palette = m_value->palette();
    palette.setColor(QPalette::WindowText, look.colour);
    m_value->setPalette(palette);
    m_cancel->setVisible(running);
    m_open->setVisible(state == DownloadBarState::saved);
    const std::optional<double> line = downloadBarLine(record);
    // No line value means sweeping. `m_line` is then 0, but the painting does not use it in that
    // case.
    m_indeterminate = !line;
    m_line = line.value_or(0);
    // A sweep already under way is left alone, so frequent records do not send it back to the
    // start.
    if (m_indeterminate && m_sweep->state() != QAbstractAnimation::Running)
        m_sweep->start();
    else if (!m_indeterminate)
        m_sweep->stop();
    m_lineBox->update();
    // Changes are announced: the bar is a live region.
    setAccessibleName(look.title + QStringLiteral(". ") + record.fileName);
    show();
}

QString DownloadBar::title() const { return m_title->text(); }
QString DownloadBar::queueText() const { return m_queue->text(); }
// isVisibleTo() asks whether the label would show if the bar did, so the answer does not depend on
// the bar being on screen.
QString DownloadBar::valueText() const { return m_value->isVisibleTo(this) ? m_value->text() : QString(); }
QAbstractButton *DownloadBar::cancelButton() const { return m_cancel; }
QAbstractButton *DownloadBar::openButton() const { return m_open; }
bool DownloadBar::lineIndeterminate() const { return m_indeterminate; }

// The bar draws nothing itself; what is seen comes from its child widgets.
void DownloadBar::paintEvent(QPaintEvent *) {}

} // namespace velmina
