#pragma once

// The desktop facilities the desktop service drives: the main window, the
// notification-area (tray) icon, the start-with-the-system entry and the list
// of displays. Each is small and synchronous; the Qt ones live in
// ui/shell, tests use fakes.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace velmina {

struct WindowOptions {
    QSizeF size;
    bool centered = false;
    QSizeF minimumSize;
    QString title;
};

class DesktopWindow : public QObject {
    Q_OBJECT
public:
    // Applies the options; the window stays hidden.
    virtual void prepare(const WindowOptions &options) = 0;
    // While on, a close by the user is reported as closeRequested instead.
    virtual void setCloseIntercepted(bool on) = 0;
    virtual void setBounds(const QRectF &bounds) = 0;
    virtual QRectF bounds() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    virtual void restore() = 0;
    virtual void maximize() = 0;
    // Destroys the main window, which ends the program; false when it cannot.
    virtual bool destroy() = 0;
    virtual void setDarkFrame(bool dark) = 0;

Q_SIGNALS:
    void closeRequested();
    // A move, resize, maximise or un-maximise.
    void geometryChanged();
    void minimized();
    void restored();
    void focusGained();
    void focusLost();
};

struct TrayMenuItem {
    QString key; // empty for a separator
    QString label;
    bool checkable = false;
    bool checked = false;

    bool operator==(const TrayMenuItem &) const = default;
};

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // Each answers false when the system refused.
    virtual bool setIcon(const QString &path) = 0;
    virtual bool setTooltip(const QString &text) = 0;
    virtual bool setMenu(const QList<TrayMenuItem> &items) = 0;
    virtual void remove() = 0;

Q_SIGNALS:
    void activated();
    void menuItemClicked(const QString &key);
};

// The current user's entry that starts the program with the system.
class AutostartEntry {
public:
    virtual ~AutostartEntry() = default;
    virtual void configure(const QString &name, const QString &programPath, const QStringList &arguments) = 0;
    // Each answers false when it could not be written.
    virtual bool enable() = 0;
    virtual bool disable() = 0;
};

// The visible area of each display (without task bars), in order; absent
// when the list cannot be read.
class DisplayList {
public:
    virtual ~DisplayList() = default;
    virtual std::optional<QList<QRectF>> visibleAreas() const = 0;
};

// The system's autostart entry: the Run value on Windows, an XDG autostart
// file on Linux.
std::unique_ptr<AutostartEntry> createSystemAutostart();
// One argument of the XDG entry's Exec line, quoted and escaped for the
// file (Linux only).
QString desktopEntryExecArgument(const QString &argument);
std::unique_ptr<DisplayList> createSystemDisplayList();

} // namespace velmina
