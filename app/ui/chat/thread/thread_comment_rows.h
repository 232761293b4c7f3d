#pragma once

// The thread screen's rows: the sender's avatar, the name line (the user's
// own with "  (Вы)"), the comment's bubble as the chat draws it (without its
// reactions: the row draws its own chips under it) and the reaction chips,
// each chip a hit target. A comment added while the screen is open slides in
// once.

#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/widgets/initials_avatar.h"
#include "utils/clock.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <functional>
#include <optional>
#include <vector>

namespace velmina {

class PictureSource;

// One comment as the row draws it, decided by the screen.
struct CommentRow {
    QString id;
    QString name;
    bool own = false;
    AvatarLook avatar;
    BubbleRow bubble;
    std::vector<std::pair<QString, int>> chips; // emoji, count
    bool fresh = false;                         // its entrance plays when first painted
};

class ThreadCommentRows final : public MessageRowRenderer {
public:
    static constexpr double kAvatar = 36;
    static constexpr double kAvatarGap = 9;
    static constexpr double kRowGap = 14;
    static constexpr double kSidePadding = 12;
    static constexpr double kMaxContentWidth = 1040;
    static constexpr double kChipGap = 5;
    static constexpr double kChipLineGap = 4;
    static constexpr Duration kEntrance = std::chrono::milliseconds(240);
    static inline const QString kAvatarTarget = QStringLiteral("avatar");
    static inline const QString kChipTarget = QStringLiteral("chip:");     // followed by its index
    static inline const QString kAddChipTarget = QStringLiteral("chip-add");

    explicit ThreadCommentRows(Clock &clock);

    // The rows, index for index with the list's (newest first).
    void setRows(std::vector<CommentRow> rows);
    const std::vector<CommentRow> &rows() const { return m_rows; }
    void setEnvironment(BubbleEnvironment environment, QFont font);
    void setPictureSource(PictureSource *pictures);
    // Asked for the next frame while an entrance runs.
    void setRepaint(std::function<void()> repaint) { m_repaint = std::move(repaint); }
    BubbleRowRenderer &bubbles() { return m_bubbles; }

    double measure(int index, const MessageListRow &row, int width) override;
    void paint(QPainter &painter, int index, const MessageListRow &row, const QRectF &rect) override;
    std::vector<MessageRowHitTarget> hitTargets(int index, const MessageListRow &row, const QRectF &rect) override;
    QString accessibleText(int index, const MessageListRow &row, int width) override;

    // Where the chips of a row stand, in the row's own coordinates, for the
    // row's width: one rectangle per chip and the "＋" last.
    std::vector<QRectF> chipRects(int index, int width);
    // Where the bubble stands in the row, in the row's own coordinates, for
    // the row's width (its width is the one it is laid out at).
    std::optional<QRectF> bubbleFrame(int index, const MessageListRow &row, int width);
    // How far the row is drawn sideways (a swipe under way).
    void setSwipeOffset(const QString &id, double offset);
    double swipeOffset(const QString &id) const { return m_swipe.value(id, 0); }

private:
    struct Geometry {
        double column = 0;      // left edge of the name, bubble and chips
        double columnWidth = 0;
        double avatarLeft = 0;
        double nameHeight = 0;
        double bubbleHeight = 0;
        double bubbleShift = 0; // moves the bubble's own left edge onto the column
        std::vector<QRectF> chips;
        double height = 0;
    };
    Geometry geometry(int index, const MessageListRow &row, int width);
    static QRectF bubbleRect(const Geometry &g);
    QFont nameFont() const;
    QFont chipFont() const;
    std::optional<double> entranceProgress(const CommentRow &row);

    Clock &m_clock;
    BubbleRowRenderer m_bubbles;
    std::vector<CommentRow> m_rows;
    BubbleEnvironment m_environment;
    QFont m_font;
    QPointer<PictureSource> m_pictures;
    std::function<void()> m_repaint;
    QHash<QString, Duration> m_enteredAt; // first paint of a fresh row
    QHash<QString, double> m_swipe;
};

} // namespace velmina
