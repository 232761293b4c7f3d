/*
 * Builds the account's storage summary out of one status value: a card with the service's own
 * cloud figures, a card with the Yandex Disk row, and a footnote. The constructor and every
 * setStatus call end in rebuild, which drops the old widgets and makes new ones, so no label is
 * edited in place. The text getters read whatever labels the last rebuild left. The fill and
 * danger values are stored beside the labels during the same pass, so they agree with the bar on
 * show.
 */
#include "ui/storage/cloud_storage_summary.h"

#include "l10n/tr.h"
#include "state/settings/cloud_disk.h"
#include "theme/velmina_colors.h"
#include "ui/storage/storage_widgets.h"
#include "ui/widgets/layout_utils.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// The used share of the limit: 6 high, radius 3, danger or accent over the
// input colour.
class CloudUseBar final : public QWidget {
public:
    // `fill` has to lie within 0..1 already: painting multiplies the width by it without a check,
    // and rebuild clamps it before passing it in.
    CloudUseBar(double fill, bool danger) : m_fill(fill), m_danger(danger)
    {
        setFixedHeight(6);
        setAccessibleName(l10n::tr(QStringLiteral("Использовано облачного хранилища")));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.input());
        painter.drawRoundedRect(rect(), 3, 3);
        QRectF filled = rect();
        // Only the width shrinks, so the fill starts at the left edge: in a bar 200 wide, a fill
        // of 0.25 paints 50.
        filled.setWidth(filled.width() * m_fill);
        painter.setBrush(m_danger ? colors.danger() : colors.accent);
        painter.drawRoundedRect(filled, 3, 3);
    }

private:
    double m_fill;
    bool m_danger;
};

// A button whose whole face is its child labels: the paint handler is there because
// QAbstractButton leaves it pure virtual, and it draws nothing. The size comes from the layout,
// and the accessible name is set by hand since the button carries no text of its own.
class CloudDiskRow final : public QAbstractButton {
public:
    explicit CloudDiskRow(QLabel *subtitle)
    {
        setObjectName(QStringLiteral("cloud-disk-row"));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        auto *texts = new QVBoxLayout;
        texts->addWidget(storageLabel(l10n::tr(QStringLiteral("Яндекс Диск")), 15, 600, storageMain));
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        row->addWidget(storageLabel(QStringLiteral("›"), 20, 400, storageSecondary));
        setAccessibleName(l10n::tr(QStringLiteral("Яндекс Диск")));
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {}
};

// An absent field gives none instead of zero, which lets the caller choose: used bytes fall back
// to 0, while a missing limit selects different wording.
std::optional<double> byteCount(const Json &object, std::string_view key)
{
    const Json *value = field(object, key);
    return value ? asNumber(*value) : std::nullopt;
}

} // namespace

// The layout has to be installed before rebuild runs, because rebuild casts layout() to a
// QVBoxLayout without checking it.
CloudStorageSummary::CloudStorageSummary(std::function<void()> onOpenDisk, QWidget *parent)
    : QWidget(parent)
    , m_onOpenDisk(std::move(onOpenDisk))
{
    setObjectName(QStringLiteral("cloud-storage-summary"));
    new QVBoxLayout(this);
    rebuild();
}

void CloudStorageSummary::setStatus(const std::optional<Json> &status)
{
    m_status = status;
    rebuild();
}

// Recreates everything from m_status alone, so it may be called at any time after the constructor
// has set the layout.
void CloudStorageSummary::rebuild()
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    clearLayoutLater(column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The old labels are on their way out, and a getter must not read them. m_disk is not reset
    // here because each pass assigns it again further down.
    m_used = m_limit = m_free = m_over = nullptr;
    m_fill.reset();
    m_danger = false;
    // With no status, or one that is not an object, both pointers stay null: the first card says
    // there are no data and the second offers to connect a disk.
    const Json *cloud = m_status && m_status->is_object() ? readObject(*m_status, {"cloud"}) : nullptr;
    const Json *disk = m_status && m_status->is_object() ? readObject(*m_status, {"yandexDisk"}) : nullptr;

    auto *first = new StorageCard;
    first->setObjectName(QStringLiteral("cloud-card"));
    first->column()->addWidget(storageLabel(l10n::tr(QStringLiteral("Velmina Диск")), 16, 700, storageMain));
    if (!cloud) {
        first->column()->addWidget(
            storageLabel(l10n::tr(QStringLiteral("Данные об объёме пока недоступны")), 14, 400, storageSecondary, true));
    } else {
        // Missing or negative usage is shown as zero.
        const double used = std::max(0.0, byteCount(*cloud, "usedBytes").value_or(0));
        const std::optional<double> limit = byteCount(*cloud, "limitBytes");
        const bool over = readFlag(*cloud, {"overLimit"});
        m_used = storageLabel(formatStorageGb(used), 24, 700, storageMain);
        first->column()->addWidget(m_used);
        m_limit = storageLabel(limit ? l10n::trFormat(QStringLiteral("Занято из {0}"), {formatStorageGb(*limit)})
                                     : l10n::tr(QStringLiteral("Занято · прежние условия хранения")),
                               13, 400, storageSecondary, true);
        first->column()->addWidget(m_limit);
        // A limit of zero or less still gets its text line above, but no bar and no free line,
        // which also keeps the division valid. With 3 used of 4 the fill is 0.75 and 1 is free;
        // with 5 used of 4 the fill stops at 1 and the free amount at 0.
        if (limit && *limit > 0) {
            m_fill = std::clamp(used / *limit, 0.0, 1.0);
            m_danger = over;
            first->column()->addWidget(new CloudUseBar(*m_fill, over));
            m_free = storageLabel(l10n::trFormat(QStringLiteral("Свободно {0}"),
                                                 {formatStorageGb(std::clamp(*limit - used, 0.0, *limit))}),
                                  13, 400, storageSecondary);
            first->column()->addWidget(m_free);
        }
        // The warning follows the status's own flag, not a comparison of used with limit, so it
        // can appear even when no limit is given and no bar is drawn.
        if (over) {
            m_over = storageLabel(l10n::tr(QStringLiteral("Квота превышена. Новые загрузки приостановлены. Сохранённые "
                                                          "файлы остаются доступны.")),
                                  13, 500, storageDanger, true);
            first->column()->addWidget(m_over);
        }
    }
    column->addWidget(first);

    // This text stands when there is no disk object or when it is not marked as connected.
    QString subtitle = l10n::tr(QStringLiteral("Подключите свой Диск для личных копий"));
    if (disk && readFlag(*disk, {"connected"})) {
        const Json *space = readObject(*disk, {"space"});
        const std::optional<double> total = space ? byteCount(*space, "total") : std::nullopt;
        const std::optional<double> usedOnDisk = space ? byteCount(*space, "used") : std::nullopt;
        // The need to reconnect is tested first and hides the space figures even if they are
        // present.
        if (readFlag(*disk, {"needsReconnect"}))
            subtitle = l10n::tr(QStringLiteral("Подключите заново, чтобы пользоваться личным архивом"));
        else if (!total || !usedOnDisk)
            subtitle = l10n::tr(QStringLiteral("Личный архив · обновить сведения о месте"));
        else
            subtitle = l10n::trFormat(QStringLiteral("Личный архив · свободно {0}"), {formatStorageGb(*total - *usedOnDisk)});
    }
    m_disk = storageLabel(subtitle, 13, 400, storageSecondary, true);
    auto *second = new StorageCard;
    auto *row = new CloudDiskRow(m_disk);
    // An empty callback is allowed and makes the tap do nothing.
    connect(row, &QAbstractButton::clicked, this, [this] {
        if (m_onOpenDisk)
            m_onOpenDisk();
    });
    // The card's own margins go to zero so that the clickable row reaches its edges; the row
    // brings its own padding.
    second->column()->setContentsMargins(0, 0, 0, 0);
    second->column()->addWidget(row);
    column->addWidget(second);
    QLabel *footnote = storageLabel(l10n::tr(QStringLiteral("Объём Яндекс Диска учитывается отдельно.")), 12, 400,
                                    storageMuted, true);
    footnote->setContentsMargins(4, 0, 4, 0);
    column->addWidget(footnote);
}

// These getters return an empty string when the last rebuild did not make the line in question.
QString CloudStorageSummary::usedText() const { return m_used ? m_used->text() : QString(); }
QString CloudStorageSummary::limitText() const { return m_limit ? m_limit->text() : QString(); }
QString CloudStorageSummary::freeText() const { return m_free ? m_free->text() : QString(); }
QString CloudStorageSummary::diskSubtitle() const { return m_disk ? m_disk->text() : QString(); }
bool CloudStorageSummary::overLimitShown() const { return m_over != nullptr; }

} // namespace velmina
