/*
 * Shows one upload as a card whose whole look is derived from a single Values struct. The
 * constructor builds the widgets once and then calls setValues, which stores the struct and runs
 * rebuild; rebuild writes texts, colours, visibility and the bar from it. The static helpers turn
 * raw numbers into the shown texts and need no widget. Button clicks look up their callbacks in
 * the stored struct at click time, so new values need no new connections. A palette or style
 * change runs rebuild again.
 */
#include "ui/widgets/file_upload_indicator.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/pinned_message_media_preview.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// The file's type icon on its tile.
class UploadTile : public QWidget {
public:
    UploadTile(QWidget *parent) : QWidget(parent)
    {
        setAccessibleName(l10n::tr(QStringLiteral("Загрузка файла")));
    }
    // The explicit repaint is needed because a new name with the same side length changes no
    // geometry, yet may change the icon.
    void set(const QString &name, bool onAccent)
    {
        m_name = name;
        m_onAccent = onAccent;
        const int side = onAccent ? 40 : 36;
        setFixedSize(side, side);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // On the accent background the tile is white at 46/255, about 18% opacity; elsewhere it is
        // the accent colour at 14%.
        QColor tile = m_onAccent ? QColor(255, 255, 255, 46) : colors.accent;
        if (!m_onAccent)
            tile.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(tile);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // Both sizes leave the same margin around the icon: (40 - 22) / 2 = 9 and (36 - 18) / 2 =
        // 9.
        const double icon = m_onAccent ? 22 : 18;
        VelminaIcons::paint(p, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon), fileTypeIcon(m_name),
                            m_onAccent ? colors.textMsgOut : colors.accent);
    }

private:
    QString m_name;
    bool m_onAccent = false;
};

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

} // namespace

// Units step by 1024. Plain bytes are cut to a whole number, so 1023.9 reads as 1023; larger units
// keep one decimal, so 1536 gives 1.5 and 1500000 gives 1.4 in the next unit.
QString FileUploadIndicator::formatBytes(double bytes)
{
    if (bytes < 1024)
        return l10n::trFormat(QStringLiteral("{0} Б"), {qint64(std::trunc(bytes))});
    if (bytes < 1048576.0)
        return l10n::trFormat(QStringLiteral("{0} КБ"), {oneDecimal(bytes / 1024)});
    if (bytes < 1073741824.0)
        return l10n::trFormat(QStringLiteral("{0} МБ"), {oneDecimal(bytes / 1048576.0)});
    return l10n::trFormat(QStringLiteral("{0} ГБ"), {oneDecimal(bytes / 1073741824.0)});
}

int FileUploadIndicator::percentOf(double progress)
{
    // NaN and infinities become 0 here, since converting NaN to int is undefined.
    if (!std::isfinite(progress))
        return 0;
    // The fraction is cut, not rounded: 99.9 shows as 99, and 100 appears only once progress has
    // reached it.
    return int(std::clamp(progress, 0.0, 100.0));
}

QString FileUploadIndicator::detailText(const Values &values)
{
    // A ready text wins and is returned untouched; a byte count becomes "done / total"; an unset
    // value gives an empty line.
    if (const QString *text = std::get_if<QString>(&values.sizeOrDetail))
        return *text;
    if (const qint64 *size = std::get_if<qint64>(&values.sizeOrDetail)) {
        // The done part uses the uncut percentage, so it can advance while the percent label
        // stands still. At 50 percent of 2097152 bytes the line reads "1.0 МБ / 2.0 МБ".
        const double p = std::isfinite(values.progress) ? std::clamp(values.progress, 0.0, 100.0) : 0.0;
        return formatBytes(p / 100 * double(*size)) + QStringLiteral(" / ") + formatBytes(double(*size));
    }
    return {};
}

QString FileUploadIndicator::statusText(const Values &values)
{
    // Pausing replaces speed and time left, even when both texts are set.
    if (values.paused)
        return l10n::tr(QStringLiteral("Пауза. Загруженная часть сохранена"));
    QStringList parts;
    // Empty parts are dropped before joining, so the separator appears only between two real
    // texts.
    for (const QString &part : {values.speedText, values.timeLeftText})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(" · "));
}

FileUploadIndicator::FileUploadIndicator(Values values, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("file-upload-indicator"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_tile = new UploadTile(this);
    row->addWidget(m_tile, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("upload-name"));
    texts->addWidget(m_name);
    auto *detailRow = new QHBoxLayout;
    m_detail = new QLabel(this);
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("upload-percent"));
    detailRow->addWidget(m_detail, 1);
    detailRow->addWidget(m_percent);
    texts->addLayout(detailRow);
    row->addLayout(texts, 1);
    // Pause and resume are separate buttons standing side by side in the row; rebuild shows at
    // most one of them.
    m_pause = makeThemedIconButton(hugeIcon(0xF5EA), 18, l10n::tr(QStringLiteral("Пауза")), 36, this);
    m_resume = makeThemedIconButton(hugeIcon(0xF5E8), 18, l10n::tr(QStringLiteral("Продолжить загрузку")), 36, this);
    m_cancel = makeThemedIconButton(VelminaIcons::close(), 18, l10n::tr(QStringLiteral("Отменить загрузку")), 36, this);
    for (QToolButton *button : {m_pause, m_resume})
        connect(button, &QToolButton::clicked, this, [this] {
            // The callback is copied before it is called: it may call setValues, which would
            // otherwise replace the function while it is still running. The cancel handler does
            // the same.
            if (auto toggle = m_values.onPauseToggle)
                toggle();
        });
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        if (auto cancel = m_values.onCancel)
            cancel();
    });
    row->addWidget(m_pause, 0, Qt::AlignTop);
    row->addWidget(m_resume, 0, Qt::AlignTop);
    row->addWidget(m_cancel, 0, Qt::AlignTop);
    column->addLayout(row);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("upload-status"));
    column->addWidget(m_status);
    m_bar = new ThinProgressBar(0, 2, this);
    m_bar->setFixedHeight(4);
    column->addWidget(m_bar);
    // This has to come last, because rebuild writes to every widget created above.
    setValues(std::move(values));
}

void FileUploadIndicator::setValues(Values values)
{
    m_values = std::move(values);
    rebuild();
}

QString FileUploadIndicator::shownPercent() const { return m_percent->text(); }
QString FileUploadIndicator::shownDetail() const { return m_detail->text(); }
// isHidden reports the label's own hidden flag, so the answer is right even before the card itself
// is on screen; isVisible would be false then.
QString FileUploadIndicator::shownStatus() const { return m_status->isHidden() ? QString() : m_status->text(); }
double FileUploadIndicator::barValue() const { return m_bar->value(); }

void FileUploadIndicator::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The labels carry their colours as style sheet text, which does not follow the theme by
    // itself, so it has to be written again. The sheets are set on the labels, not on the card, so
    // rebuilding does not trigger this branch again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        rebuild();
}

void FileUploadIndicator::rebuild()
{
    const VelminaColors &colors = VelminaColors::of(this);
    const bool accent = m_values.onAccent;
    const QColor main = accent ? colors.textMsgOut : colors.textMain;
    QColor muted = accent ? colors.textMsgOut : colors.mutedText();
    if (accent)
        muted.setAlphaF(0.8);
    static_cast<UploadTile *>(m_tile)->set(m_values.fileName, accent);
    const int p = percentOf(m_values.progress);
    m_name->setText(m_values.fileName);
    m_name->setWordWrap(accent);
    // On the accent background the name may wrap to two lines, elsewhere it gets one: with a line
    // spacing of 17 the limits are 36 and 19 pixels.
    m_name->setMaximumHeight(accent ? m_name->fontMetrics().lineSpacing() * 2 + 2 : m_name->fontMetrics().lineSpacing() + 2);
    // HexArgb keeps the alpha channel in the style sheet; the muted colour relies on it for its
    // 0.8 opacity on the accent background.
    m_name->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(main.name(QColor::HexArgb)));
    m_detail->setText(detailText(m_values));
    m_detail->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name(QColor::HexArgb)));
    m_percent->setText(QStringLiteral("%1%").arg(p));
    m_percent->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg((accent ? colors.textMsgOut : colors.accent).name()));
    // Without a toggle callback neither button shows, whatever the paused flag says.
    m_pause->setVisible(bool(m_values.onPauseToggle) && !m_values.paused);
    m_resume->setVisible(bool(m_values.onPauseToggle) && m_values.paused);
    m_cancel->setVisible(bool(m_values.onCancel));
    const QString status = statusText(m_values);
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name(QColor::HexArgb)));
    // The bar takes the same cut percentage as the label, so the two agree: 42.7 gives "42%" and
    // 0.42.
    m_bar->setValue(p / 100.0);
    update();
}

void FileUploadIndicator::paintEvent(QPaintEvent *)
{
    // Nothing is painted on the accent background, so what lies behind the card shows through.
    if (m_values.onAccent)
        return;
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor surface = colors.surface;
    surface.setAlphaF(0.92);
    // The larger bottom inset leaves room for the shadow: the card ends 2 pixels above the
    // widget's edge and the shadow, moved down 1.5, ends half a pixel above it.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -2);
    // A soft shadow under the card.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 22));
    p.drawRoundedRect(card.translated(0, 1.5), 18, 18);
    p.setBrush(surface);
    p.setPen(QPen(colors.border, 1));
    p.drawRoundedRect(card, 18, 18);
}

} // namespace velmina
