#pragma once

// The rows of a chat list as one painted view: each row the same height for
// the account's density, only the rows in view are worked out and painted,
// and a press is hit-tested by its position. The view stands in a scroll
// area (under the list's sections), which decides what is in view. The
// keyboard walks the rows (arrows, Home, End, Enter) and assistive
// technology reads them as a list. A press held 500 ms (on the injected
// clock) or Space is a long press; a right click, Shift+F10 or the menu key
// asks for the row's menu.

#include "ui/chats/chat_row_painter.h"
#include "ui/widgets/initials_avatar_cache.h"
#include "ui/widgets/animated_emoji.h"
#include "ui/widgets/painted_items_accessibility.h"
#include "ui/widgets/secondary_click.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace velmina {

class ChatRowsView : public QWidget, public PaintedItems, public LongPressTarget {
    Q_OBJECT
public:
    static constexpr Duration kLongPress = std::chrono::milliseconds(500);

    using RowValues = std::function<ChatRowValues(const ChatPtr &)>;
    explicit ChatRowsView(RowValues values, QWidget *parent = nullptr);

    void setRows(std::vector<ChatPtr> rows);
    // The rows as a shared list, kept rather than copied: the chats tab's
    // list is the state's ten thousand chats when it shows them all.
    void setRows(std::shared_ptr<const std::vector<ChatPtr>> rows);
    const std::vector<ChatPtr> &rows() const { return *m_rows; }
    void setOptions(ChatRowOptions options);
    const ChatRowOptions &options() const { return m_options; }
    void setOnTap(std::function<void(const ChatPtr &)> onTap) { m_onTap = std::move(onTap); }
    // Where the avatars' pictures come from (none: initials only); the rows
    // repaint as pictures arrive.
    void setPictureSource(PictureSource *pictures);
    // Without a clock a held press is only a tap.
    void setClock(Clock *clock) { m_clock = clock; }
    void setOnLongPress(std::function<void(const ChatPtr &)> onLongPress) { m_onLongPress = std::move(onLongPress); }
    // The menu of the row, at a global point.
    void setOnMenu(std::function<void(const ChatPtr &, QPoint)> onMenu) { m_onMenu = std::move(onMenu); }
    bool handlesSecondaryClick() const override { return static_cast<bool>(m_onMenu); }
    bool playLongPress(const QPoint &globalPos, const QPoint &localPos) override;

    double rowHeight() const { return m_rowHeight; }
    // The chat ids of the rows in view, top to bottom.
    QStringList visibleRowKeys() const;
    // A row's place in this view; empty when the chat has no row.
    QRect rowRect(const QString &chatId) const;
    // The values the row of that chat shows now.
    ChatRowValues valuesOf(const QString &chatId) const;
    // How many rows the last paint drew.
    int paintedRows() const { return m_painted; }

    // Paints the rows that meet `area` (view coordinates) with the painter.
    void paintRows(QPainter &painter, const QRect &area);
    // The same for a paint event's region: a row is known as painted only
    // where the region holds all of it.
    void paintRows(QPainter &painter, const QRegion &region);
    // The player of a preview's animated emoji by its key (see
    // ChatRowPainter::PreviewEmojiPainter); none until its row was painted.
    AnimatedEmojiMessage *previewEmojiPlayer(const QString &key) const;
    int previewEmojiPlayers() const { return static_cast<int>(m_previewEmoji.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The row the keyboard is on, or -1.
    int currentRow() const { return m_current; }
    // What a row reads out: the title, the draft or last message, the time
    // and the unread count.
    QString rowAccessibleText(int index) const;

    int itemCount() const override { return static_cast<int>(m_rows->size()); }
    QString itemName(int index) const override { return rowAccessibleText(index); }
    QRect itemRect(int index) const override;
    // A row is read as its chat's, wherever the list moves it.
    QString itemKey(int index) const override { return m_rows->at(static_cast<std::size_t>(index))->id; }
    int currentItem() const override { return m_current; }
    bool itemSelected(int index) const override;
    void pressItem(int index) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The services, the motion gate and the foreground, read again.
    void followEmojiMotion();
    void paintPreviewEmoji(QPainter &painter, const QString &key, const QString &emoji, const QRectF &square,
                           bool plays);
    // Each player's share in view; players of emoji no row showed in the
    // last paint of every row go.
    void updatePreviewEmojiVisibility(const QRect &painted, const QRect &visible);
    int rowAt(const QPoint &pos) const;
    ChatPtr chatAt(int index) const;
    void longPress(int index);
    void openMenu(int index, QPoint globalPos);
    void setCurrent(int index);
    void updateRow(int index);
    // What row `index` paints now: its values and its place's marks.
    struct ShownRow {
        ChatRowValues values;
        bool last = false;
        bool highlighted = false;
        friend bool operator==(const ShownRow &, const ShownRow &) = default;
    };
    ShownRow shownRow(int index) const;
    // After new rows: only the rows in view that would paint otherwise than
    // they were painted are drawn again, so an answer that changed nothing
    // in view repaints nothing (not the scroll bar either).
    void updateChangedRows();
    void refreshMetrics();
    // The painter for the theme, text scale and options now; its fonts are
    // resolved once, not on every frame.
    const ChatRowPainter &rowPainter();
    std::pair<int, int> rowsIn(const QRect &area) const;

    RowValues m_values;
    std::shared_ptr<const std::vector<ChatPtr>> m_rows = std::make_shared<const std::vector<ChatPtr>>();
    ChatRowOptions m_options;
    std::function<void(const ChatPtr &)> m_onTap;
    std::function<void(const ChatPtr &)> m_onLongPress;
    std::function<void(const ChatPtr &, QPoint)> m_onMenu;
    Clock *m_clock = nullptr;
    Timer m_hold;
    QPoint m_pressAt;
    struct PainterKey {
        const void *theme = nullptr;
        QRgb accent = 0, background = 0;
        double scale = 0;
        ChatRowOptions options;
        std::optional<WinterAvatarGarland> garland;
        bool operator==(const PainterKey &o) const
        {
            return theme == o.theme && accent == o.accent && background == o.background && scale == o.scale &&
                   options.density == o.options.density && options.previewLines == o.options.previewLines &&
                   options.avatars == o.options.avatars && garland == o.garland;
        }
    };
    PainterKey painterKey() const;
    PainterKey m_painterKey;
    std::unique_ptr<ChatRowPainter> m_painter;
    // The rows' initials, kept from one paint to the next.
    InitialsAvatarCache m_avatarCache;
    QPointer<PictureSource> m_pictures;
    double m_rowHeight = 76;
    int m_pressed = -1;
    int m_hovered = -1;
    int m_current = -1;
    int m_painted = 0;
    // The rows in view as they were last painted, by index.
    std::map<int, ShownRow> m_shown;
    struct PreviewEmoji {
        std::unique_ptr<AnimatedEmojiMessage> player;
        QRectF square;
        bool painted = false;
    };
    std::map<QString, PreviewEmoji> m_previewEmoji; // by key
    AnimatedEmojiServices m_emojiServices;
    QPointer<QObject> m_emojiScope;
    bool m_emojiMotion = true;
};

} // namespace velmina
