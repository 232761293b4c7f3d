/*
 * Lets the user pick one emoji and hands it to a callback. showReactionEmojiPicker opens the sheet
 * and waits until it has closed. The constructor builds the fixed parts once, while the grid is
 * thrown away and built again when the search text changes or the width allows another number of
 * columns. Chips and cells both end in pick, which closes the sheet before it calls back.
 */
#include "ui/widgets/emoji_picker_sheet.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_sheet_body.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/animated_emoji.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {
namespace {

// Compared with the title before translation, so callers must pass this exact source string to get
// the reaction texts; an already translated title would give the emoji ones.
const QString kReactionTitle = QStringLiteral("Реакция");

// One emoji on a tinted tile. The heart is a reaction's emoji that never
// plays here: its still glyph in a 24 px square, in its own colours; it is
// named for screen readers.
class EmojiTile : public QAbstractButton {
public:
    EmojiTile(const QString &emoji, double radius, double tint, QSize size)
        : m_radius(radius)
        , m_tint(tint)
    {
        setText(emoji);
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(emoji == kRedHeartEmoji ? l10n::tr(QStringLiteral("Красное сердце")) : emoji);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = colors.accent;
        // A pressed tile has twice the tint, 0.08 becoming 0.16. A tint must stay at 0.5 or below
        // for the doubled alpha to remain within 1.
        fill.setAlphaF(isDown() ? m_tint * 2 : m_tint);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
        if (text() == kRedHeartEmoji) {
            const QSizeF side(kHeartSide, kHeartSide);
            // Centred by going back half the side: on a 52 × 40 chip the centre is (26, 20) and
            // the square starts at (14, 8).
            paintStillEmoji(painter, QRectF(QRectF(rect()).center() - QPointF(kHeartSide, kHeartSide) / 2, side),
                            text());
            return;
        }
        QFont font = this->font();
        // The emoji families come after the widget's own font, as fallbacks for glyphs it lacks.
        font.setFamilies({font.family(), QStringLiteral("Noto Color Emoji"), QStringLiteral("Apple Color Emoji"),
                          QStringLiteral("Segoe UI Emoji")});
        // Points from pixels at 96 dpi: 22 × 0.75 = 16.5.
        font.setPointSizeF(22 * 0.75);
        painter.setFont(font);
        painter.setPen(colors.textMain);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static constexpr double kHeartSide = 24;
    double m_radius;
    double m_tint;
};

constexpr int kCellMax = 56;
constexpr int kCellGap = 8;

} // namespace

const QStringList &emojiPickerQuickRow()
{
    static const QStringList row{QStringLiteral("👍"), kRedHeartEmoji,       QStringLiteral("😂"),
                                 QStringLiteral("🔥"), QStringLiteral("👀"), QStringLiteral("🎉")};
    return row;
}

const QStringList &emojiPickerSet()
{
    static const QStringList set = [] {
        // Every piece of the literal but the last ends in a space. Without it the two emoji at the
        // join would become one entry.
        QStringList all = QStringLiteral("👍 👎 ❤️ 🔥 😂 😮 😢 😡 🎉 👏 🙏 🤝 💯 ✅ ❌ ⭐ 🥳 🤔 👀 😭 🤣 😍 😘 😎 🤩 😴 🤯 "
                                         "😱 🤗 😇 😅 🙃 😤 😬 😈 💔 💙 💚 💛 💜 🖤 🤍 💋 💎 ⚡ 🌈 ☀️ 🌙 ☕ 🍀 "
                                         "🌸 🎁 🎧 📌 📎 🧠 🫶 👌 ✌️ 🤟 🫡 🫠 🫥")
                              .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return all;
    }();
    return set;
}

// The match is on the characters themselves, not on names, so a word finds nothing. Part of an
// entry is enough: the heart typed without its variation selector still finds the one that has it.
QStringList filteredEmoji(const QString &search)
{
    const QString wanted = search.trimmed();
    if (wanted.isEmpty())
        return emojiPickerSet();
    QStringList found;
    for (const QString &emoji : emojiPickerSet())
        if (emoji.contains(wanted))
            found << emoji;
    return found;
}

EmojiPickerSheet::EmojiPickerSheet(std::function<void(const QString &)> onSelected, QString title, QWidget *parent)
    : QWidget(parent)
    , m_onSelected(std::move(onSelected))
    , m_reactionMode(title == kReactionTitle)
{
    setObjectName(QStringLiteral("emoji-picker-sheet"));
    QVBoxLayout *column =
        glassSheetBody(this, {.thickMaterial = true, .margins = {16, 10, 16, 16}, .spacing = 12, .roundBottom = true});
    auto *handle = new QWidget;
    handle->setFixedSize(36, 4);
    whenThemed(handle, [](QWidget *w) {
        w->setAutoFillBackground(true);
        QPalette palette = w->palette();
        QColor bar = VelminaColors::of(w).textSec;
        bar.setAlphaF(0.4);
        palette.setColor(QPalette::Window, bar);
        w->setPalette(palette);
    });
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *head = new QHBoxLayout;
    auto *heading = plainLabel(l10n::tr(title));
    applyTextStyle(heading, [](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withSize(18).withWeight(800).withColor(VelminaColors::of(w).textMain);
    });
    head->addWidget(heading, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("emoji-picker-close"));
    close->setAutoRaise(true);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(m_reactionMode ? l10n::tr(QStringLiteral("Закрыть выбор реакций"))
                                     : l10n::tr(QStringLiteral("Закрыть")));
    close->setAccessibleName(close->toolTip());
    // Closing this way never calls onSelected.
    connect(close, &QToolButton::clicked, this, [this] { closeEnclosingLayer(this); });
    m_close = close;
    head->addWidget(close);
    column->addLayout(head);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("emoji-picker-search"));
    m_search->setPlaceholderText(m_reactionMode ? l10n::tr(QStringLiteral("Найти реакцию…"))
                                                : l10n::tr(QStringLiteral("Найти эмодзи…")));
    m_search->setClearButtonEnabled(true);
    // rebuildGrid also uses the scroll area, the grid's box and the empty label, which are created
    // further down. The first call therefore stands at the constructor's end.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildGrid(); });
    column->addWidget(m_search);
    auto *quick = new QHBoxLayout;
    quick->setSpacing(8);
    for (const QString &emoji : emojiPickerQuickRow()) {
        auto *chip = new EmojiTile(emoji, 20, 0.14, QSize(52, 40));
        connect(chip, &QAbstractButton::clicked, this, [this, emoji] { pick(emoji); });
        quick->addWidget(chip);
        m_quick << chip;
    }
    quick->addStretch(1);
    column->addLayout(quick);
    // The grid scrolls under the quick row when the sheet is short.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_gridBox = new QWidget;
    scroll->setWidget(m_gridBox);
    // This has to follow setWidget, which turns the widget's background filling on; set earlier,
    // it would be undone and the glass covered.
    m_gridBox->setAutoFillBackground(false);
    m_scroll = scroll;
    column->addWidget(scroll, 1);
    m_empty = plainLabel(m_reactionMode ? l10n::tr(QStringLiteral("Реакции не найдены"))
                                        : l10n::tr(QStringLiteral("Эмодзи не найдены")));
    m_empty->setObjectName(QStringLiteral("emoji-picker-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    applyTextStyle(m_empty, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(14).withColor(VelminaColors::of(w).textSec);
    });
    // Shares its stretch with the scroll area. rebuildGrid shows exactly one of the two, and that
    // one takes the room.
    column->addWidget(m_empty, 1);
    rebuildGrid();
}

// A sheet 400 wide gives 356. The floor of 200 gives a usable width while the sheet is still very
// narrow.
int EmojiPickerSheet::gridWidth() const
{
    // The glass's margins are 16 on each side, and room for a scroll bar.
    return std::max(200, width() - 32 - 12);
}

void EmojiPickerSheet::rebuildGrid()
{
    const int width = gridWidth();
    // n cells need n × 56 + (n − 1) × 8, so one gap is added before dividing by 64: a width of 356
    // gives 364 / 64 = 5 columns.
    m_columns = std::max(1, (width + kCellGap) / (kCellMax + kCellGap));
    // Emptied before the cells are deleted, so that cells() holds no pointers to dead widgets.
    m_cells.clear();
    // A grid keeps the columns it once had: a fresh one for each layout.
    delete m_grid;
    // Deleting a layout leaves its widgets alive as children of the box, so the old cells are
    // removed here.
    for (QWidget *old : m_gridBox->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete old;
    m_grid = new QGridLayout(m_gridBox);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kCellGap);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QStringList shown = filteredEmoji(m_search->text());
    // With 356 and 5 columns, (356 − 32) / 5 = 64 is capped at 56; the spare width stays on the
    // right, as the grid is aligned left.
    const int side = std::min(kCellMax, (width - (m_columns - 1) * kCellGap) / m_columns);
    for (int i = 0; i < shown.size(); ++i) {
        auto *cell = new EmojiTile(shown[i], 14, 0.08, QSize(side, side));
        const QString emoji = shown[i];
        connect(cell, &QAbstractButton::clicked, this, [this, emoji] { pick(emoji); });
        // Filled row by row: with 5 columns, index 7 goes to row 1, column 2.
        m_grid->addWidget(cell, i / m_columns, i % m_columns);
        m_cells << cell;
    }
    m_scroll->setVisible(!shown.isEmpty());
    m_empty->setVisible(shown.isEmpty());
    // As tall as its rows, within the room the sheet leaves.
    const int rows = (int(shown.size()) + m_columns - 1) / m_columns;
    // Rows are rounded up: 12 emoji in 5 columns give 16 / 5 = 3. The scroll area asks for three
    // rows at most, while the box inside keeps its full height and scrolls. With no match both
    // minimums are 0.
    m_scroll->setMinimumHeight(std::min(3 * (side + kCellGap), rows * (side + kCellGap)));
    m_gridBox->setMinimumHeight(rows * (side + kCellGap));
}

void EmojiPickerSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Must stay the same formula as in rebuildGrid. While the column count holds, a resize keeps
    // the existing cells.
    if (std::max(1, (gridWidth() + kCellGap) / (kCellMax + kCellGap)) != m_columns)
        rebuildGrid();
}

void EmojiPickerSheet::pick(const QString &emoji)
{
    // The sheet goes first; the caller acts with it gone.
    const auto onSelected = m_onSelected;
    // The callback was copied to a local because closing may destroy this sheet; no member may be
    // read after this call.
    closeEnclosingLayer(this);
    if (onSelected)
        onSelected(emoji);
}

QCoro::Task<> showReactionEmojiPicker(QWidget *context, std::function<void(const QString &)> onSelected, QString title)
{
    // Without a context, or without an overlay host below, the task completes at once: nothing is
    // shown and onSelected is never called.
    if (!context)
        co_return;
    // No on-screen keyboard here: whatever holds the focus lets it go.
    if (QWidget *focused = context->window()->focusWidget())
        focused->clearFocus();
    OverlayHost *host = OverlayHost::of(context);
    // Checked before the sheet is created, since it is made without a parent and would otherwise
    // be left with no owner.
    if (!host)
        co_return;
    auto *sheet = new EmojiPickerSheet(std::move(onSelected), std::move(title));
    // Taken once on opening: a root 800 high allows 624.
    sheet->setMaximumHeight(int(0.78 * host->root()->height()));
    // The awaited result is dropped, because the choice reaches the caller only through
    // onSelected.
    auto shown = showAdaptiveModalSheet(context, sheet,
                                        {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true});
    (void)co_await std::move(shown);
}

} // namespace velmina
