#pragma once

// The chat conveniences of the appearance settings: the chat list's row
// size, preview lines and avatars with a live preview of two rows, what a
// double tap on a message does, and the chat options of the chat screen
// (the expanded composer, photo data removal with its kinds, undo of a
// deletion, inline selection and translation, the date scrubber). Every
// value is the signed-in account's, written through LocalChatOptions; the
// section draws itself again on every change.

#include "ui/layout/navigator.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <chrono>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace velmina {

class AppState;
class GlassAppBar;
class HeightReveal;
class LocalChatOptions;
class VelminaSwitch;

class ChatConvenienceSettings : public QWidget {
    Q_OBJECT
public:
    ChatConvenienceSettings(AppState &state, LocalChatOptions &options, QWidget *parent = nullptr);

    // ---- read by tests
    // The switch of an option's row ("dateScrubber" …, "chat_list_avatars").
    VelminaSwitch *toggle(const QString &name) const;
    // The chips of a choice ("chat_list_density", "chat_preview_lines",
    // "double_tap_action", "photo_data"), in order.
    QList<QAbstractButton *> chips(const QString &name) const;
    // The preview's rows' texts as drawn (name, then the preview lines).
    QStringList previewTexts() const;
    // A change waits to be shown: the section is built again next turn.
    bool rebuildPending() const { return m_rebuildQueued; }
    // The preview's rows and the photo data's chips move to a change over
    // 220 ms; tests end the motion at once.
    static constexpr std::chrono::milliseconds kMotion{220};
    bool animating() const;
    void finishAnimations();
    // The preview's height as drawn now.
    int previewHeight() const;
    // The photo data's chips in their folding box (none while the option
    // is off and nothing folds away).
    HeightReveal *photoDataReveal() const;

private:
    void rebuild();
    std::optional<QString> scope() const;

    // What the last build showed, so the next one moves from it.
    struct Shown {
        QString scope;
        int density = 0;
        int lines = 0;
        bool avatars = false;
        bool photoData = false;
    };
    std::optional<Shown> m_shown;

    AppState &m_state;
    LocalChatOptions &m_options;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    QString m_builtFor;
    bool m_rebuildQueued = false;
};

// The section alone on a page of its own (the appearance page holds it
// among its other sections).
class ChatSettingsPage : public NavigatorPage {
    Q_OBJECT
public:
    ChatSettingsPage(AppState &state, LocalChatOptions &options, QWidget *parent = nullptr);
    ChatConvenienceSettings *section() const { return m_section; }

private:
    ChatConvenienceSettings *m_section;
};

} // namespace velmina
