#pragma once

// The chats tab's header: the app's title (or, without a network, the
// offline title), the user's avatar that opens the stories strip and the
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
        std::function<void()> onAvatar;
        std::function<void()> onDragBegin;
        std::function<void(double dy)> onDragBy;
        std::function<void()> onDragEnd;
    };
    explicit ChatsHeader(Callbacks callbacks, QWidget *parent = nullptr);

    // The bar's height without the window's top padding.
    void setBarHeight(int height);
    void setOffline(bool offline);
    bool offline() const { return m_offline; }
    // The avatar shows while someone is signed in.
    // The signed-in user's name for the avatar; none hides it.
    void setUser(const std::optional<QString> &name, bool storiesOpen);

    QToolButton *searchButton() const { return m_search; }
    QWidget *avatarButton() const { return m_avatar; }
    QWidget *offlineTitle() const { return m_offlineTitle; }
    QLabel *brandTitle() const { return m_brand; }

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
    bool m_offline = false;
    std::optional<double> m_dragY;
};

} // namespace velmina
