#pragma once

// The stories strip under the chat list's header and the stack of rings in
// its app bar, both read from the shared state's feed, and the new-story
// flow (pick a picture or video, add a caption, publish) they start. One
// painted, hit-tested row: a ring is a place on it, not a widget.

#include "ui/widgets/painted_items_accessibility.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
class FilePicker;
class MotionLoop;
class PictureSource;

namespace StoriesStrip {
// Pick, read on a worker, caption, publish; ends silently when the picker
// is cancelled or the context goes.
QCoro::Task<> startNewStory(QWidget *context, AppState &state, FilePicker &picker);
} // namespace StoriesStrip

// What the strip and the app bar select of the state; they redraw only
// when it changes.
struct StoriesSelection {
    QString blockedIds;
    quint64 feedDigest = 0;
    bool loaded = false;
    bool loading = false;
    bool operator==(const StoriesSelection &) const = default;
};
StoriesSelection selectStories(const AppState &state);

// For assistive technology the row is a list of buttons: "Добавить историю"
// and each ring by its author's name.
class StoriesFeedHorizontalList : public QWidget, public PaintedItems {
    Q_OBJECT
public:
    // `onOpen`: a ring pressed, with its group; `onAdd`: the add tile.
    StoriesFeedHorizontalList(AppState &state, std::function<void(const Json &group)> onOpen,
                              std::function<void()> onAdd, QWidget *parent = nullptr);

    // Where entry i is on the row (0: the add tile), in the widget.
    QRect entryRect(int entry) const;
    int entryCount() const;
    const Json &groups() const { return m_groups; }
    bool shimmering() const;
    // Where the avatars and previews come from (the account's media cache
    // unless told otherwise).
    void setPictureSource(PictureSource *pictures);

    QAccessible::Role itemRole() const override { return QAccessible::Button; }
    int itemCount() const override { return int(m_pressable.size()); }
    QString itemName(int index) const override;
    QRect itemRect(int index) const override { return entryRect(m_pressable[index]); }
    QString itemKey(int index) const override;
    void pressItem(int index) override { pressEntry(m_pressable[index]); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void refresh();
    void layEntries();
    // The add tile (0) or a ring, as a press on it does.
    void pressEntry(int entry);
    int contentWidth() const;
    void paintLoading(QPainter &p);
    void paintAddTile(QPainter &p, const QRect &rect);
    void paintRing(QPainter &p, const QRect &rect, const Json &group);
    const QImage &freshRing(const QColor &accent, double ratio);
    void paintEmptyCard(QPainter &p, const QRect &rect);

    AppState &m_state;
    std::function<void(const Json &)> m_onOpen;
    std::function<void()> m_onAdd;
    PictureSource *m_pictures = nullptr;
    MotionLoop *m_shimmer = nullptr;
    StoriesSelection m_selection;
    Json m_groups = Json::array();
    struct Entry {
        int left;
        int width;
    };
    std::vector<Entry> m_entries;
    // The entries that take a press: the add tile and the rings with an
    // author; none while the row is still loading.
    std::vector<int> m_pressable;
    QImage m_freshRing;
    QColor m_freshRingAccent;
    int m_scroll = 0;
};

// The app bar's ring stack that expands and collapses the strip, or the
// plus button of a new story while nobody has stories.
class ChatsStoriesAppBarAvatar : public QAbstractButton {
    Q_OBJECT
public:
    ChatsStoriesAppBarAvatar(AppState &state, std::function<void()> onToggle, std::function<void()> onAdd,
                             QWidget *parent = nullptr);
    void setExpanded(bool expanded);
    int rings() const { return static_cast<int>(m_groups.size()); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    AppState &m_state;
    std::function<void()> m_onToggle;
    std::function<void()> m_onAdd;
    PictureSource *m_pictures = nullptr;
    StoriesSelection m_selection;
    Json m_groups = Json::array();
    bool m_expanded = false;
};

} // namespace velmina
