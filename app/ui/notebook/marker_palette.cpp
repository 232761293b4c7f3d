#include "ui/notebook/marker_palette.h"

#include "theme/color_utils.h"
#include "theme/velmina_colors.h"
#include "ui/layout/overlay_host.h"
#include "ui/notebook/notebook_views.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

struct Swatch {
    const char *name;
    quint32 colour;
};

const struct {
    const char *label;
    Swatch swatches[4];
} kGroups[] = {
    {"Пастельные", {{"Жёлтый", 0xFFF5EBBB}, {"Розовый", 0xFFEDC5D5}, {"Синий", 0xFFC5DCE9}, {"Зелёный", 0xFFC9DFCA}}},
    {"Яркие", {{"Жёлтый", 0xFFFFE540}, {"Розовый", 0xFFFF83AD}, {"Синий", 0xFF77C6FF}, {"Зелёный", 0xFF78DF8F}}},
};

// A 36 by 36 circle with its name below; selected: an accent ring and a check.
class SwatchButton : public QAbstractButton {
public:
    SwatchButton(QColor colour, const QString &name, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_colour(colour)
    {
        setText(name);
        setAccessibleName(name);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {64, 36 + 6 + fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        const QRectF circle((width() - 36) / 2.0, 1, 34, 34);
        p.setPen(isChecked() ? QPen(colors.accent, 2) : QPen(colors.border, 1));
        p.setBrush(m_colour);
        p.drawEllipse(circle);
        if (isChecked()) {
            p.setPen(QPen(readableTextOn(m_colour), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = circle.center();
            p.drawPolyline(QList<QPointF>{c + QPointF(-7, 0), c + QPointF(-2, 5), c + QPointF(8, -5)});
        }
        QFont small = font();
        small.setPixelSize(11);
        p.setFont(small);
        p.setPen(colors.textSec);
        p.drawText(QRect(0, 40, width(), height() - 40), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    QColor m_colour;
};

} // namespace

MarkerPalette::MarkerPalette(std::optional<qint64> initial, bool allowErase, QWidget *parent)
    : QWidget(parent)
    , m_selected(initial)
{
    setObjectName(QStringLiteral("notebook-marker-palette"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 16);
    auto *top = new QHBoxLayout;
    auto *title = new QLabel(notebookText(allowErase ? "Маркер" : "Цвет пера"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    top->addWidget(title, 1);
    QToolButton *close = makeThemedIconButton(VelminaIcons::close(), 20, notebookText("Закрыть"));
    connect(close, &QToolButton::clicked, this, [this] { closeEnclosingLayer(this); });
    top->addWidget(close);
    column->addLayout(top);
    // Two in a row when large text would not fit four.
    QFont probe = font();
    probe.setPixelSize(12);
    const int perRow = QFontMetrics(probe).height() > 17 ? 2 : 4;
    for (const auto &group : kGroups) {
        auto *label = new QLabel(notebookText(group.label));
        label->setFont(bold);
        column->addWidget(label);
        auto *grid = new QGridLayout;
        int i = 0;
        for (const Swatch &swatch : group.swatches) {
            auto *button = new SwatchButton(QColor::fromRgba(swatch.colour), notebookText(swatch.name));
            button->setProperty("colour", qint64(swatch.colour));
            connect(button, &QAbstractButton::clicked, this, [this, colour = qint64(swatch.colour)] {
                m_custom = false;
                m_selected = colour;
                refresh();
            });
            grid->addWidget(button, i / perRow, i % perRow);
            m_swatches << button;
            ++i;
        }
        column->addLayout(grid);
    }
    auto *buttons = new QHBoxLayout;
    auto *custom = new QPushButton(notebookText("Свой цвет"));
    custom->setObjectName(QStringLiteral("notebook-marker-custom"));
    connect(custom, &QPushButton::clicked, this, [this] {
        m_custom = !m_custom;
        refresh();
        if (m_custom)
            m_hex->setFocus(Qt::OtherFocusReason);
    });
    buttons->addWidget(custom);
    if (allowErase) {
        auto *erase = new QPushButton(notebookText("Убрать маркер"));
        erase->setObjectName(QStringLiteral("notebook-marker-erase"));
        connect(erase, &QPushButton::clicked, this, [this] { closeEnclosingLayer(this, qint64(0)); });
        buttons->addWidget(erase);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_hexRow = new QWidget;
    auto *hexRow = new QHBoxLayout(m_hexRow);
    hexRow->setContentsMargins(0, 0, 0, 0);
    m_hex = new QLineEdit;
    m_hex->setObjectName(QStringLiteral("notebook-marker-hex"));
    m_hex->setPlaceholderText(QStringLiteral("#B8D6CF"));
    m_hex->setAccessibleName(notebookText("Цвет HEX"));
    m_hex->setMaxLength(7);
    m_hex->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    connect(m_hex, &QLineEdit::textChanged, this, &MarkerPalette::refresh);
    hexRow->addWidget(new QLabel(notebookText("Цвет HEX")));
    hexRow->addWidget(m_hex, 1);
    column->addWidget(m_hexRow);
    m_apply = new NotebookPill(notebookText("Применить"), NotebookGlyphs::check(), [this] {
        if (const std::optional<qint64> chosen = value())
            closeEnclosingLayer(this, *chosen);
    });
    m_apply->setObjectName(QStringLiteral("notebook-marker-apply"));
    column->addWidget(m_apply);
    refresh();
}

std::optional<qint64> MarkerPalette::value() const
{
    if (!m_custom)
        return m_selected;
    const std::optional<QColor> parsed = colorFromHex(m_hex->text());
    return parsed ? std::optional(qint64(parsed->rgba())) : std::nullopt;
}

void MarkerPalette::refresh()
{
    for (QWidget *swatch : m_swatches)
        static_cast<QAbstractButton *>(swatch)->setChecked(!m_custom && m_selected &&
                                                           swatch->property("colour").toLongLong() == *m_selected);
    m_hexRow->setVisible(m_custom);
    m_apply->setEnabled(value().has_value());
}

QCoro::Task<std::optional<qint64>> showMarkerPalette(QWidget *context, std::optional<qint64> initial,
                                                     bool allowErase)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    auto *palette = new MarkerPalette(initial, allowErase);
    const std::optional<QVariant> chosen = co_await host->showSheet(
        palette, {.isScrollControlled = true, .topRadius = 24, .showDragHandle = true, .useSafeArea = true});
    co_return chosen ? std::optional(chosen->toLongLong()) : std::nullopt;
}

} // namespace velmina
