#pragma once

// Presses on the painted bubbles: spoilers toggle (always, even where
// links are inert), links wait for a tap or a long press, mentions,
// commands and story links act on a tap.

#include "ui/bubbles/bubble_links.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QMenu;

namespace velmina {

class BubbleRowRenderer;
class MessageListView;

class BubbleInteractions : public QObject {
    Q_OBJECT
public:
    BubbleInteractions(MessageListView &list, BubbleRowRenderer &renderer, BubbleActions &actions,
                       QObject *parent = nullptr);
    // Links, mentions, commands and stories react (not in selection mode
    // and not in a blocked chat).
    void setLinksEnabled(bool enabled) { m_linksEnabled = enabled; }
    void setChatId(const QString &chatId) { m_chatId = chatId; }
    LinkPressGesture &gesture() { return m_gesture; }
    // The tooltip of a painted part ("Действия с фото", "Загрузить обложку",
    // "Не отправлено"), empty for the others.
    static QString tooltipOf(const QString &target);
    // The menu of a selectable text: copy, select all and, where the row
    // allows it and something is selected, "Ответить на фрагмент". Shown
    // at the point, closed and deleted when it hides; none for a row that
    // is not selectable.
    QMenu *openSelectionMenu(const QString &key, QPoint globalPos);

Q_SIGNALS:
    // "Готово" under a selectable text.
    void textSelectionDone(const QString &messageId);
    // A reply quoting the selected fragment (trimmed, never empty).
    void replyWithFragment(const QString &messageId, const QString &fragment);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pressed(const QString &key, const QString &target, Qt::MouseButton button);
    // Presses, drags and double clicks on a selectable text; true when the
    // event was one.
    bool selectionEvent(QEvent *event);
    struct SelectableHit;
    std::optional<SelectableHit> selectableAt(QPointF viewportPos) const;

    QPointer<MessageListView> m_list;
    BubbleRowRenderer &m_renderer;
    BubbleActions &m_actions;
    LinkPressGesture m_gesture;
    bool m_linksEnabled = true;
    QString m_chatId;
    QString m_draggingKey; // the row whose text a held button selects
};

} // namespace velmina
