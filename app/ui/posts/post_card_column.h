#pragma once

// The column of post cards every posts list shows: it owns the records
// and builds a card only for a record near the viewport (a screenful above
// and below), dropping the cards that scroll far away; a record's height is
// the one its card had, or an estimate until it had one. A card's changes
// replace its record; a deleted or hidden post leaves the column. A list
// may put a header above the cards and a footer below them, and stand the
// cards in a band narrower than the viewport. Another list (the comments)
// may stand its own cards in the column: it makes them from their records,
// and a record set again is made anew.

#include "state/posts/posts_api.h"
#include "ui/posts/posts_deps.h"
#include "utils/json.h"

#include <QtWidgets/QScrollArea>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace velmina {

class PostCard;

class PostsCardColumn : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kEstimatedHeight = 320;
    static constexpr int kGap = 12;

    using CardFactory = std::function<QWidget *(const Json &record, QWidget *parent)>;
    using RecordId = std::function<QString(const Json &record)>;

    PostsCardColumn(const PostsApi &api, PostsDeps deps, bool active, QWidget *parent = nullptr);
    // Cards of another kind, made by the factory.
    PostsCardColumn(CardFactory factory, RecordId idOf, QWidget *parent = nullptr);

    void setPosts(std::vector<Json> posts);
    // Another account's client: every record and card goes.
    void setClient(const PostsApi &api);
    // Taken by the column; as tall as they need at the band's width.
    void setHeader(QWidget *header);
    void setFooter(QWidget *footer);
    // The band the header, cards and footer stand in: at most `maxWidth`
    // wide, centred, at least `margin` from each side, with `bottomRoom`
    // left free below the footer.
    void setBand(int maxWidth, int margin, int bottomRoom);
    const std::vector<Json> &posts() const { return m_posts; }
    void setActive(bool active);
    // The editor of an own post (none: "edit" does nothing).
    void setOnEdit(std::function<void(const Json &)> onEdit) { m_onEdit = std::move(onEdit); }
    // The cards built now, by record index.
    std::vector<std::pair<int, PostCard *>> builtCards() const;
    std::vector<std::pair<int, QWidget *>> builtWidgets() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // A card whose content changed its height (its text shown whole).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QString id;
        int height = kEstimatedHeight;
        QWidget *card = nullptr;
        // The width the card was measured at (-1: to measure).
        int measuredAt = -1;
    };
    // The scroll area and its content, as both constructors set them up.
    void setUpView();
    void relayout();
    QWidget *makeCard(int index);
    PostCard *makePostCard(int index);
    int indexOf(const QString &id) const;
    int measure(QWidget *card, int width) const;
    // The header's or footer's height at the width (0 while hidden).
    static int heightAt(QWidget *part, int width);
    // Out of the column at once, deleted after the turn: a card may be
    // the one whose callback runs.
    static void drop(QWidget *card);

    std::optional<PostsApi> m_api;
    CardFactory m_factory;
    RecordId m_idOf;
    PostsDeps m_deps;
    bool m_active;
    std::vector<Json> m_posts;
    std::vector<Entry> m_entries;
    std::function<void(const Json &)> m_onEdit;
    QWidget *m_content;
    QWidget *m_header = nullptr;
    QWidget *m_footer = nullptr;
    int m_maxWidth = std::numeric_limits<int>::max();
    int m_margin = 0;
    int m_bottomRoom = 0;
    bool m_relaying = false;
    bool m_relayoutQueued = false;
};

} // namespace velmina
