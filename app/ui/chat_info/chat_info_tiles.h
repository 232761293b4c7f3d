#pragma once

// Two tiles of the information page's administration that stay readable
// with large text and in narrow panes: a setting with a switch and a row
// that leads to another page. Each is an ordinary list tile, or, when the
// text is large for the width (adaptiveTileStacks), a stacked block whose
// whole area is one tap target.

#include "theme/velmina_icons.h"

#include <QtWidgets/QWidget>

#include <functional>

class QVBoxLayout;

namespace velmina {

class VelminaSwitch;

class AdaptiveTile : public QWidget {
    Q_OBJECT
public:
    bool stacked() const { return m_stacked; }

protected:
    explicit AdaptiveTile(QWidget *parent);
    // Builds the tile's content in its form into the empty layout.
    virtual void build(QVBoxLayout *layout, bool stacked) = 0;
    void refresh();
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The stacked block's tap.
    virtual void tapped() = 0;

private:
    QVBoxLayout *m_layout;
    bool m_stacked = false;
    bool m_built = false;
    bool m_pressed = false;
};

class ModerationSwitchTile final : public AdaptiveTile {
    Q_OBJECT
public:
    ModerationSwitchTile(bool value, std::function<void(bool)> onChanged, QString title, QString subtitle,
                         QWidget *parent = nullptr);
    bool value() const { return m_value; }
    void setValue(bool value);

protected:
    void build(QVBoxLayout *layout, bool stacked) override;
    void tapped() override;

private:
    bool m_value;
    std::function<void(bool)> m_onChanged;
    QString m_title;
    QString m_subtitle;
};

class MemberNavigationTile final : public AdaptiveTile {
    Q_OBJECT
public:
    MemberNavigationTile(QString title, VelminaIcon icon, QString trailing, std::function<void()> onTap,
                         QWidget *parent = nullptr);

protected:
    void build(QVBoxLayout *layout, bool stacked) override;
    void tapped() override;

private:
    QString m_title;
    VelminaIcon m_icon;
    QString m_trailing;
    std::function<void()> m_onTap;
};

} // namespace velmina
