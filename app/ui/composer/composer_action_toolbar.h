#pragma once

// Two small views around the chat's composer: the floating column of
// composer actions (expand the editor, the assistant, schedule, the
// self-destruct timer) and the layer that pins the composer to the bottom
// of the chat area and lifts it smoothly.

#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace velmina {

struct ComposerActionToolbarConfig {
    bool visible = false;
    bool assistantActive = false;
    std::optional<QString> scheduleLabel;
    std::optional<QString> timerLabel;
    std::function<void()> onAssistant;
    std::function<void()> onSchedule;
    std::function<void()> onTimer;
    std::function<void()> onExpand; // only with the expanded composer option
};

class ComposerActionToolbar : public QWidget {
    Q_OBJECT
public:
    explicit ComposerActionToolbar(QWidget *parent = nullptr);
    void setConfig(ComposerActionToolbarConfig config);
    // The entry buttons, top to bottom.
    QList<QAbstractButton *> entries() const { return m_entries; }
    // 0 hidden, 1 shown.
    double shownValue() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyShown(double value);

    ComposerActionToolbarConfig m_config;
    QVBoxLayout *m_column;
    QList<QAbstractButton *> m_entries;
    QVariantAnimation *m_animation;
    double m_shown = 0;
    std::optional<bool> m_target;
    QString m_signature;
};

// Holds the composer layer at the bottom of its parent, full width. The
// bottom offset moves to a new target over the duration (ease-out quint);
// every frame uses the smaller of the animated value and the maximum.
class ComposerPositioned : public QWidget {
    Q_OBJECT
public:
    explicit ComposerPositioned(QWidget *child, QWidget *parent = nullptr);
    void setBottom(double bottom, double maximumBottom, Duration duration);
    double currentBottom() const { return std::min(m_animated, m_maximum); }
    QWidget *child() const { return m_child; }
    // Places itself in its parent for the current offset and its child's height.
    void place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_child;
    QVariantAnimation *m_animation;
    double m_animated = 0;
    double m_maximum = 1e9;
    std::optional<double> m_target;
};

} // namespace velmina
