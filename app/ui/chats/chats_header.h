#pragma once

// The chats tab's header: the app's title (or, without a network, the
// offline title), the stories' ring stack that opens their strip and the
// search button, on a flat glass surface. A vertical drag on it is the
// pull of the list above its top.

#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace velmina {

class VelminaGlassSurface;

class ChatsHeader : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onSearch;
        std::function<void()> onDragBegin;
        std::function<void(double dy)> onDragBy;
        std::function<void()> onDragEnd;
        std::function<void()> onCancelSelection{};
        std::function<void()> onSelectionActions{};
    };
    // `storiesAvatar`: the stories' control of the app bar, shown while
    // someone is signed in.
    ChatsHeader(QWidget *storiesAvatar, Callbacks callbacks, QWidget *parent = nullptr);

    // The bar's height without the window's top padding.
    void setBarHeight(int height);
    void setOffline(bool offline);
    // With chats chosen the bar shows "Отменить выбор", the count (or the
    // one chat's title) and the actions button instead of the title; none
    // ends it.
    void setSelection(const std::optional<QString> &label);
    bool selecting() const { return m_selecting; }
    bool offline() const { return m_offline; }
    // The avatar shows while someone is signed in.
    // The signed-in user's name for the avatar; none hides it.
    void setUser(const std::optional<QString> &name, bool storiesOpen);

    QToolButton *searchButton() const { return m_search; }
    QWidget *avatarButton() const { return m_avatar; }
    QWidget *offlineTitle() const { return m_offlineTitle; }
    QLabel *brandTitle() const { return m_brand; }
    QToolButton *cancelSelectionButton() const { return m_cancelSelection; }
    QToolButton *selectionActionsButton() const { return m_selectionActions; }
    QLabel *selectionLabel() const { return m_selectionLabel; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Callbacks m_callbacks;
    VelminaGlassSurface *m_surface;
    QLabel *m_brand;
    QWidget *m_offlineTitle;
    QWidget *m_avatar;
    QToolButton *m_search;
    QToolButton *m_cancelSelection;
    QLabel *m_selectionLabel;
    QToolButton *m_selectionActions;
    bool m_offline = false;
    bool m_selecting = false;
    bool m_hasUser = false;
    std::optional<double> m_dragY;
};

} // namespace velmina
