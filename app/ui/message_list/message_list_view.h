#pragma once

// The chat's message list: one widget that lays out, paints and hit-tests
// only the rows in view (plus the cache extent), so a chat of any length
// costs the same per frame. No widget exists per message.
//
// Offsets count from the newest end: 0 shows the newest row at the bottom,
// and rows are held newest first, so an older page added at the far end
// never moves what the user sees. Row heights live in a Fenwick tree (85 px
// until a row is measured) and measurements are cached by (stable key,
// width, revision). The rows themselves are drawn by a `MessageRowRenderer`.

#include "ui/message_list/chat_viewport.h"
#include "ui/message_list/row_height_tree.h"
#include "ui/widgets/painted_items_accessibility.h"

#include <QtCore/QHash>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtWidgets/QAbstractScrollArea>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QVariantAnimation;

namespace velmina {

// One row as the list knows it: a key that stays with the message (through
// its confirmation) and a revision that changes whenever its look may. A
// pending row's revision is not known yet: the list asks its supplier for it
// before it first measures, paints or hit-tests the row.
struct MessageListRow {
    QString key;
    quint64 revision = 0;
    bool pending = false;
};

// A part of a row that takes clicks ("row" for the whole row).
struct MessageRowHitTarget {
    QString name;
    QRectF rect;
};

// A clickable part of a row that is a button of its own for a screen
// reader: what a press does and the hit target it presses.
struct MessageRowAccessiblePart {
    QString name;
    QString target;
    QRectF rect;
};

// Draws the rows: their height at a width, their painting and their
// clickable parts, all in the row's own rectangle.
class MessageRowRenderer {
public:
    virtual ~MessageRowRenderer() = default;
    virtual double measure(int index, const MessageListRow &row, int width) = 0;
    virtual void paint(QPainter &painter, int index, const MessageListRow &row, const QRectF &rect) = 0;
    virtual std::vector<MessageRowHitTarget> hitTargets(int index, const MessageListRow &row, const QRectF &rect) = 0;
    // The row has been laid out where it reaches into the viewport, at
    // `rect`; it may not have been painted there yet.
    virtual void laidOutInView(int index, const MessageListRow &row, const QRectF &rect)
    {
        Q_UNUSED(index);
        Q_UNUSED(row);
        Q_UNUSED(rect);
    }
    // After each layout: the share of each row's height in the viewport, by
    // index, for every row that reaches into it (a row not named is off
    // screen). Players in rows follow it.
    virtual void visibleFractions(const std::vector<std::pair<int, double>> &rows) { Q_UNUSED(rows); }
    // What a screen reader reads for the row (rows are painted, so they
    // have no widgets to be read from).
    virtual QString accessibleText(int index, const MessageListRow &row, int width)
    {
        Q_UNUSED(index);
        Q_UNUSED(row);
        Q_UNUSED(width);
        return {};
    }
    // The row's parts a screen reader presses on their own (a folding
    // header), in the row's rectangle; by default none.
    virtual std::vector<MessageRowAccessiblePart> accessibleParts(int index, const MessageListRow &row,
                                                                  const QRectF &rect)
    {
        Q_UNUSED(index);
        Q_UNUSED(row);
        Q_UNUSED(rect);
        return {};
    }
};

// Plain wrapped text per row, until the message bubbles draw them.
class PlainTextRowRenderer final : public MessageRowRenderer {
public:
    explicit PlainTextRowRenderer(std::function<QString(int index)> textOf, QFont font);
    double measure(int index, const MessageListRow &row, int width) override;
    void paint(QPainter &painter, int index, const MessageListRow &row, const QRectF &rect) override;
    std::vector<MessageRowHitTarget> hitTargets(int index, const MessageListRow &row, const QRectF &rect) override;

private:
    std::function<QString(int)> m_textOf;
    QFont m_font;
};

class MessageListView final : public QAbstractScrollArea, public ChatViewport, public PaintedItems {
    Q_OBJECT
public:
    static constexpr double kDefaultRowHeight = 85;
    static constexpr double kAnchorTolerancePx = 0.5;
    // Below this offset arrivals keep the list at the newest end.
    static constexpr double kAtBottomPx = 140;

    explicit MessageListView(QWidget *parent = nullptr);
    ~MessageListView() override;

    void setRenderer(MessageRowRenderer *renderer);
    // The rows, newest first. Known rows keep their measured heights; a
    // pending one stands at its last measured height until it is derived.
    void setRows(std::vector<MessageListRow> rows);
    // A new revision of one row: it is measured again when laid out, and
    // keeps its height until then.
    void setRowRevision(int index, quint64 revision);
    // Derives pending rows on demand: asked for the row at `index`, it
    // answers the revisions of the rows from `first` on (`index` among
    // them), which are no longer pending. A row it leaves out is drawn as
    // it stands.
    struct RowSupply {
        int first = 0;
        std::vector<quint64> revisions;
    };
    void setRowSupplier(std::function<RowSupply(int index)> supply) { m_supply = std::move(supply); }
    // The row's look changed without a new revision (a part of it the user
    // unfolded): it is measured again at the next layout.
    void remeasureRow(int index);
    const std::vector<MessageListRow> &rows() const { return m_rows; }
    // How far beyond the view rows are laid out, in logical pixels.
    void setCacheExtent(double extent);
    // Space kept free below the newest row (the composer floats over it).
    void setBottomInset(double inset);
    double bottomInset() const { return m_bottomInset; }
    // Space kept above the oldest row once the list is scrolled to it.
    void setTopPadding(double padding);
    double topPadding() const { return m_topPadding; }

    // Lays out now instead of at the next event loop turn.
    void layoutNow();
    // The rows laid out by the last layout, [first, last) newest first.
    std::pair<int, int> laidOutRows() const { return m_laidOut; }
    int rowsPaintedLastFrame() const { return m_paintedLastFrame; }
    int measuredRowsLastLayout() const { return m_measuredLastLayout; }
    // The row's rectangle in the viewport's coordinates.
    QRectF rowRect(int index) const;
    std::optional<int> rowIndexOf(const QString &key) const;
    // What a screen reader reads for the row.
    QString rowAccessibleText(int index) const;

    // For screen readers: the rows laid out, newest first, each read by its
    // renderer's text and followed by its key; they are only read.
    int itemCount() const override;
    QString itemName(int index) const override;
    QRect itemRect(int index) const override;
    QString itemKey(int index) const override;
    std::optional<int> itemIndexOf(const QString &key) const override;
    bool itemsPressable() const override { return false; }
    // A row's own buttons (a translation's header), pressed as a click on
    // their target.
    std::vector<ItemPart> itemParts(int index) const override;
    void pressItemPart(int index, int part) override;

    struct Hit {
        int index = -1;
        QString key;
        QString target;
    };
    // The row part under a viewport point; only rows in view are looked at.
    std::optional<Hit> hitAt(QPointF point) const;
    int rowsHitTestedLastTime() const { return m_hitTestedLastTime; }

    // ChatViewport
    bool hasPosition() const override { return m_hasPosition; }
    double offset() const override { return m_offset; }
    double maxOffset() const override;
    bool userScrolling() const override;
    void jumpTo(double offset) override;
    void animateTo(double offset, Duration duration) override;
    void afterNextLayout(std::function<void()> callback) override;
    void captureReadingAnchor() override;
    std::optional<RowPlacement> placementOf(const QString &key) const override;
    void setScrollListener(std::function<void()> listener) override { m_listener = std::move(listener); }

Q_SIGNALS:
    // A press on a row part; `globalPos` for menus at the pointer.
    void rowPressed(const QString &key, const QString &target, Qt::MouseButton button, QPoint globalPos);
    // The press ended (a link press decides between a tap and a long press).
    void pressReleased();
    // The list is being destroyed: from now on it is no longer a list, though
    // its viewport still sends events while its children go.
    void goingAway();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Anchor {
        QString key;
        double bottom; // the row's bottom edge minus the offset
    };
    struct CachedHeight {
        int width = -1;
        quint64 revision = 0;
        double height = 0;
    };
    void scheduleLayout();
    void setOffset(double offset);
    void syncScrollBar();
    double measured(int index);
    double rowBottom(int index) const { return m_heights.before(static_cast<std::size_t>(index)); }
    std::optional<Anchor> firstVisibleRow() const;
    // The row, derived first when it is pending.
    const MessageListRow &readyRow(int index) const;

    MessageRowRenderer *m_renderer = nullptr;
    // Pending rows are derived when first needed, from a const look too.
    mutable std::vector<MessageListRow> m_rows;
    std::function<RowSupply(int)> m_supply;
    // Made when a key is first looked up after `setRows`: a build of 10,000
    // rows is not indexed unless asked.
    mutable QHash<QString, int> m_indexByKey;
    mutable bool m_indexed = false;
    mutable QHash<QString, CachedHeight> m_heightCache;
    RowHeightTree m_heights;
    int m_width = -1;
    double m_offset = 0;
    double m_cacheExtent = 200;
    double m_topPadding = 0;
    double m_bottomInset = 0;
    bool m_hasPosition = false;
    bool m_layoutQueued = false;
    bool m_syncingScrollBar = false;
    std::optional<Anchor> m_anchor;
    std::vector<std::function<void()>> m_afterLayout;
    std::function<void()> m_listener;
    QVariantAnimation *m_animation = nullptr;
    std::pair<int, int> m_laidOut{0, 0};
    int m_paintedLastFrame = 0;
    int m_measuredLastLayout = 0;
    mutable int m_hitTestedLastTime = 0;
};

} // namespace velmina
