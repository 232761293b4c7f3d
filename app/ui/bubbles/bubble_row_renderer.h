#pragma once

// The message list's rows drawn as bubbles. Layouts are cached by the row's
// client id and revision, the width, the text scale, the theme, the bubble
// style and the options, so scrolling only paints; what the user changed
// in a row (revealed spoilers, an unfolded quote) is kept by message id and
// survives rebuilds and reordering.

#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row.h"
#include "ui/bubbles/link_card_store.h"
#include "ui/bubbles/sticker_pack_card_store.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include "ui/widgets/picture_source.h"
#include <memory>
#include <vector>

namespace velmina {

// The strip above the first unread message.
struct UnreadDividerLayout {
    double height = 0;
    QRectF strip;
    QString text;
    QFont font;
};

UnreadDividerLayout layoutUnreadDivider(int width, const QFont &body, double textScale);
void paintUnreadDivider(QPainter &painter, const UnreadDividerLayout &layout, QPointF at, const VelminaColors &colors);

// The theme's part of the environment for rows shown in the widget: its
// colours, its darkness and its body font.
struct ThemedBubbleLook {
    VelminaColors colors;
    bool isDark = false;
    QFont font;
};
ThemedBubbleLook themedBubbleLook(const QWidget *widget);

class BubbleRowRenderer final : public MessageRowRenderer {
public:
    // The rows, index for index with the list's rows (newest first).
    void setRows(std::vector<BubbleRow> rows);
    // Forgets the layouts of rows the list no longer holds.
    void retain(const std::vector<MessageListRow> &rows);
    int cachedRows() const { return static_cast<int>(m_cache.size()); }
    // What every row shares; a change that alters the look drops the cache.
    void setEnvironment(BubbleEnvironment environment, QFont font, double textScale = 1.0);
    const BubbleEnvironment &environment() const { return m_environment; }
    // Where avatars and photos come from (none: their placeholders).
    void setPictureSource(PictureSource *pictures) { m_pictures = pictures; }
    // The previews of link cards; own messages' cards ask for theirs when
    // laid out.
    void setLinkCards(LinkCardStore *links) { m_links = links; }
    LinkCardStore *linkCards() const { return m_links.data(); }
    // The shared sticker packs; a pack card asks for its pack when laid out.
    void setStickerPacks(StickerPackCardStore *packs) { m_packs = packs; }
    StickerPackCardStore *stickerPacks() const { return m_packs.data(); }

    double measure(int index, const MessageListRow &row, int width) override;
    void paint(QPainter &painter, int index, const MessageListRow &row, const QRectF &rect) override;
    std::vector<MessageRowHitTarget> hitTargets(int index, const MessageListRow &row, const QRectF &rect) override;
    // The sender, the text (hidden spoilers only named) and the time.
    QString accessibleText(int index, const MessageListRow &row, int width) override;

    // The laid-out bubble of a message row (none for a date row).
    std::shared_ptr<const BubbleRowLayout> layoutAt(int index, const MessageListRow &row, int width);
    const BubbleRow *rowAt(int index) const;
    const BubbleRow *rowOfMessage(const QString &messageId) const;
    BubbleRowState &stateOf(const QString &messageId) { return m_states[messageId]; }
    // Reveals or hides every spoiler of the message with this text; the
    // message's text tells a later edit apart.
    void toggleSpoiler(const QString &messageId, const QString &messageText, const QString &text);
    int layoutsMade() const { return m_layoutsMade; }

private:
    struct Entry {
        quint64 revision = 0;
        int width = -1;
        quint64 environment = 0;
        std::shared_ptr<const BubbleRowLayout> layout;
        std::shared_ptr<const DateRowLayout> date;
        std::shared_ptr<const UnreadDividerLayout> divider;
    };
    Entry &entryFor(int index, const MessageListRow &row, int width);
    const BubbleRowState &stateFor(const BubbleRowLayout &layout) const;

    std::vector<BubbleRow> m_rows;
    BubbleEnvironment m_environment;
    QFont m_font;
    double m_textScale = 1.0;
    quint64 m_environmentKey = 0;
    QHash<QString, Entry> m_cache;
    QHash<QString, BubbleRowState> m_states;
    int m_layoutsMade = 0;
    QPointer<PictureSource> m_pictures;
    QPointer<LinkCardStore> m_links;
    QPointer<StickerPackCardStore> m_packs;
};

} // namespace velmina
