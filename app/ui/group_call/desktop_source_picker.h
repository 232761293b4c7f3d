#pragma once

// The sheet that asks which screen or window to share in a group call. It
// lists what the desktop sources report (names and a kind icon, no
// thumbnails) and closes with the user's choice.

#include "platform/desktop_sources.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace velmina {

enum class DesktopScreenSourceOutcome { selected, cancelled };

struct DesktopScreenSourceChoice {
    DesktopScreenSourceOutcome outcome = DesktopScreenSourceOutcome::cancelled;
    std::optional<QString> sourceId;
    static const DesktopScreenSourceChoice &cancelled();
    friend bool operator==(const DesktopScreenSourceChoice &, const DesktopScreenSourceChoice &) = default;
};

// The sources worth offering: an id, and a name unless it is a screen.
QList<DesktopSource> usableDesktopSources(const QList<DesktopSource> &sources);

class DesktopScreenSourceSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kLoadLimit = std::chrono::seconds(10);
    enum class View { loading, error, empty, list };

    DesktopScreenSourceSheet(DesktopSources &sources, Clock &clock, QWidget *parent = nullptr);
    ~DesktopScreenSourceSheet() override;

    View view() const { return m_view; }
    const std::optional<QString> &error() const { return m_error; }
    // Closes the layer holding the sheet with the choice.
    void choose(const DesktopScreenSourceChoice &choice);

Q_SIGNALS:
    void chosen(const QString &sourceId);

private:
    QCoro::Task<> loadSources();
    void rebuild();

    DesktopSources &m_sources;
    Clock &m_clock;
    std::optional<QList<DesktopSource>> m_sourcesList;
    std::optional<QString> m_error;
    View m_view = View::loading;
    QVBoxLayout *m_content = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Opens the sheet over the context's window and completes with the choice;
// a sheet dismissed without one is the cancelled choice.
QCoro::Task<DesktopScreenSourceChoice> showDesktopScreenSourcePicker(const QWidget *context, DesktopSources &sources,
                                                                     Clock &clock);

} // namespace velmina
