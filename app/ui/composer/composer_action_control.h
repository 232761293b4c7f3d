#pragma once

// The dock at the end of the message input and the control in it (send or
// save, busy, processing, the empty edit's explanation, the assistant's idle
// button, nothing, record), chosen by composerActionFor. The control is made
// again only when what it shows changes, and the outgoing one fades under
// the new one.

#include "theme/composer_metrics.h"
#include "ui/composer/smart_message_input.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>

class QHBoxLayout;

namespace velmina {

class PerformanceSettings;
struct RecordButtonParams;

// The record button's parameters from the input's configuration.
RecordButtonParams recordButtonParams(const SmartMessageInputConfig &config, int size);

class ComposerActionControl : public QWidget {
    Q_OBJECT
public:
    // The clock times the record button's hold.
    ComposerActionControl(Clock &clock, PerformanceSettings *performance, QWidget *parent = nullptr);

    // The control for this configuration and text; the dock's padding and
    // size follow the layout.
    void apply(const SmartMessageInputConfig &config, bool textHasContent);
    // The control shown now (null before the first apply).
    QWidget *control() const { return m_control; }
    ComposerActionKind kind() const { return m_kind; }
    // The control's diameter.
    static int sizeFor(const SmartMessageInputConfig &config)
    {
        return config.compact ? composer_metrics::kActionSizeCompact : composer_metrics::kActionSize;
    }

Q_SIGNALS:
    void sendClicked();
    void assistantIdleClicked();
    void recordModeToggleRequested();
    void recordingSendRequested();

private:
    void fade(QWidget *widget, double from, double to, Duration duration, QEasingCurve curve,
              std::function<void()> done);

    Clock &m_clock;
    PerformanceSettings *m_performance;
    QHBoxLayout *m_layout;
    QWidget *m_control = nullptr;
    QPointer<QWidget> m_outgoing;
    ComposerActionKind m_kind = ComposerActionKind::emptyAction;
    QString m_signature;
};

} // namespace velmina
