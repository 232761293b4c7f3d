#pragma once

// The bottom of an official story: its reaction row (set one, or press the
// selected one to take it back), the support button and the like button.
// The selection shows at once and goes back when the server refuses; a
// press while a request is under way does nothing. Setting a reaction plays
// a short burst unless motion is reduced.

#include "state/stories/stories_state.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QVariantAnimation;

namespace velmina {

class OfficialStoryActions : public QWidget {
    Q_OBJECT
public:
    using React = std::function<QCoro::Task<StoryReactionResult>(std::optional<QString> emoji)>;
    OfficialStoryActions(QStringList reactions, std::optional<QString> myReaction, React onReact,
                         std::function<void()> onSupport, QWidget *likeButton, QWidget *parent = nullptr);

    const std::optional<QString> &selected() const { return m_selected; }
    bool reacting() const { return m_reacting; }
    bool bursting() const;
    void setSupportBusy(bool busy);
    QAbstractButton *reactionButton(const QString &emoji) const;
    QAbstractButton *supportButton() const { return m_support; }

private:
    QCoro::Task<> press(QString emoji);
    void refreshRow();

    QStringList m_reactions;
    std::optional<QString> m_selected;
    React m_onReact;
    std::function<void()> m_onSupport;
    bool m_reacting = false;
    QList<QAbstractButton *> m_buttons;
    QAbstractButton *m_support = nullptr;
    QVariantAnimation *m_burst = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
