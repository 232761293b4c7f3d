#pragma once

// The participant area of the group call page: a grid of participant tiles,
// or one participant large with a pager below it; the tile with its video or
// avatar, name, quality badge, speaking frame and actions sheet.

#include "services/group_call_room.h"
#include "services/group_call_service.h"
#include "services/peer_connection.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QScrollArea;

namespace velmina {

class PictureSource;

// What the page works out of one participant for its tile.
struct GroupCallTileModel {
    GroupCallParticipant participant;
    QString name;
    std::optional<QString> avatarUrl;
    bool local = false;
    bool hideCamera = false;
    bool muted = false;
    GroupCallMediaRestrictions restrictions;
    bool canModerate = false;
    bool large = false;
    bool pinned = false;
};

struct GroupCallTileActions {
    std::function<void(const QString &identity)> tap;
    std::function<void(const QString &identity)> togglePin;
    std::function<void(const QString &identity)> kick;
    std::function<void(const QString &identity, const QString &source, bool blocked)> moderate;
};

// Where the tiles' video comes from: the room's streams and a renderer for
// each; without a renderer maker every tile shows its avatar.
struct GroupCallVideoSource {
    const GroupCallRoom *room = nullptr;
    std::function<std::unique_ptr<VideoRenderer>()> makeRenderer;
};

enum class GroupCallTileVideo { none, screen, camera };
struct GroupCallVideoChoice {
    GroupCallTileVideo kind = GroupCallTileVideo::none;
    QString publicationId;
};
// A shared screen first, then the camera (unless hidden), else none.
GroupCallVideoChoice chooseGroupCallVideo(const GroupCallParticipant &participant, bool hideCamera);
// The image's rectangle in the area: letter-boxed (fit) or cropped (cover).
QRectF groupCallVideoRect(QSizeF image, const QRectF &area, bool fit);

// The grid's cells: the columns and each cell's size in the width.
struct GroupCallGridCells {
    int columns = 1;
    QSizeF cell;
};
GroupCallGridCells groupCallGridCells(int participants, double width, bool wide);

class GroupCallParticipantTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr Duration kLongPress = std::chrono::milliseconds(500);

    GroupCallParticipantTile(GroupCallTileModel model, GroupCallTileActions actions, GroupCallVideoSource video,
                             Clock &clock, PictureSource *pictures, QWidget *parent = nullptr);
    ~GroupCallParticipantTile() override;

    const GroupCallTileModel &model() const { return m_model; }
    double borderWidth() const { return m_model.participant.speaking ? 2.5 : 1.0; }
    QColor borderColor() const;
    QColor mutedIconColor() const;
    GroupCallVideoChoice videoChoice() const { return m_video; }
    // The rectangle the shown frame takes (letter-boxed for a screen); empty
    // without a frame.
    QRectF frameRect() const;
    QToolButton *menuButton() const { return m_menu; }
    // The frame shown now, for tests and pictures.
    void setFrameForTest(const QImage &frame) { m_frame = frame; update(); }
    // Opens the actions sheet (the round button and a long press).
    void openActions();
    QString accessibleLabel() const;
    QSize sizeHint() const override { return {180, 230}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void pullFrame();

    GroupCallTileModel m_model;
    GroupCallTileActions m_actions;
    GroupCallVideoChoice m_video;
    Clock &m_clock;
    QPointer<PictureSource> m_pictures;
    std::unique_ptr<VideoRenderer> m_renderer;
    QImage m_frame;
    QToolButton *m_menu = nullptr;
    Timer m_frameTimer;
    Timer m_pressTimer;
    bool m_longPressed = false;
};

class GroupCallParticipantPagerControls : public QWidget {
    Q_OBJECT
public:
    GroupCallParticipantPagerControls(int index, int count, bool pinned, std::function<void()> onPrevious,
                                      std::function<void()> onNext, std::function<void()> onTogglePin,
                                      QWidget *parent = nullptr);
    QString positionText() const;
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *pinButton() const { return m_pin; }

private:
    QLabel *m_position = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_pin = nullptr;
};

// The grid, or the focused participant with the pager.
class GroupCallParticipantArea : public QWidget {
    Q_OBJECT
public:
    struct Content {
        std::vector<GroupCallTileModel> tiles;
        // -1: the grid.
        int focusedIndex = -1;
        bool wide = false;
        std::function<void()> onPrevious;
        std::function<void()> onNext;
    };
    GroupCallParticipantArea(GroupCallTileActions actions, GroupCallVideoSource video, Clock &clock,
                             PictureSource *pictures, QWidget *parent = nullptr);
    void setContent(Content content);
    QList<GroupCallParticipantTile *> tiles() const;
    GroupCallParticipantPagerControls *pager() const { return m_pager; }
    bool showsFocus() const { return m_content.focusedIndex >= 0; }
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void place();

    GroupCallTileActions m_actions;
    GroupCallVideoSource m_video;
    Clock &m_clock;
    QPointer<PictureSource> m_pictures;
    Content m_content;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_grid = nullptr;
    QWidget *m_focus = nullptr;
    GroupCallParticipantPagerControls *m_pager = nullptr;
    int m_columns = 1;
};

} // namespace velmina
