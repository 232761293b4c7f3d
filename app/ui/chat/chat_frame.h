#pragma once

// Three small pieces of the chat page's frame: the clip that hides the chat
// body under the header, the glass surface behind the chat's headers, and
// the notice in place of a closed group's or channel's history.

#include "ui/glass/glass_surface.h"

#include <QtWidgets/QWidget>
#include <optional>

namespace velmina {

// Shows its child (filling it) only from the top line down: nothing of
// the body shows through the header's glass from above that line. A line
// above the top clips nothing; one below the bottom clips everything.
class ChatBodyClip : public QWidget {
    Q_OBJECT
public:
    explicit ChatBodyClip(QWidget *child, QWidget *parent = nullptr);
    void setTop(double top);
    double top() const { return m_top; }
    // The part of the child that is shown, in this widget's coordinates.
    QRect shownRect() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyClip();
    QWidget *m_child;
    double m_top = 0;
    QRect m_applied;
};

// The glass behind a chat header: square corners, tinted with the given
// colour or the theme's surface, the content under the top inset.
class ChatHeaderSurface : public VelminaGlassSurface {
    Q_OBJECT
public:
    ChatHeaderSurface(double topInset, QWidget *content, std::optional<QColor> tint = std::nullopt,
                      QWidget *parent = nullptr);
    void setTint(std::optional<QColor> tint);
};

// What a closed group or channel shows to someone who may not read it.
class RestrictedChatHistory : public QWidget {
    Q_OBJECT
public:
    explicit RestrictedChatHistory(bool isChannel, QWidget *parent = nullptr);
};

} // namespace velmina
