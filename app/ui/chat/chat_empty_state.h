#pragma once

// What the message area of an empty channel or of a new group with no one
// to talk to shows: a centred card (at most 324 wide, 16 from the sides,
// `topOffset` from the top) with its picture, a title, a line under it and,
// when given, one action.

#include "theme/velmina_icons.h"

#include <QtWidgets/QWidget>
#include <functional>

class QLabel;

namespace velmina {

class Chat;

struct ChatEmptyStateContent {
    QString imageAsset; // the picture, a resource path
    VelminaIcon icon;   // in its place when the picture cannot be read
    QString title;
    QString message;
    QString actionLabel = {};
    std::function<void()> action = {};
};

class ChatEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit ChatEmptyState(ChatEmptyStateContent content, double topOffset = 0, QWidget *parent = nullptr);
    QWidget *card() const { return m_card; }
    // The action's button; null without an action.
    QWidget *actionButton() const { return m_button; }
    // Whether the picture was drawn (else its icon stands there).
    bool showsImage() const { return m_showsImage; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_card;
    QWidget *m_button = nullptr;
    bool m_showsImage = false;
};

// The empty channel's card, and the new group's card whose action is `invite`.
ChatEmptyStateContent emptyChannelContent();
ChatEmptyStateContent lonelyGroupContent(std::function<void()> invite);

// The handle an invitation to the chat names: its handle with one "@" in
// front, else "@" and its numeric id, else "@" and its id.
QString chatInviteHandle(const Chat &chat);

} // namespace velmina
