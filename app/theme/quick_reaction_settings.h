#pragma once

// The one emoji a double tap puts on a message, or none when the user has
// turned quick reactions off. Kept in the preferences file; attached to the
// window's root so the chat screens and the settings share one value.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class Preferences;
template <typename T> class Completion;
struct CompletionDone;

class QuickReactionSettings : public QObject {
    Q_OBJECT
public:
    static constexpr const char *key = "appearance_quick_reaction";

    // Loads the stored choice at once; a missing or unreadable one keeps
    // the heart.
    QuickReactionSettings(Preferences *preferences, QObject *parent = nullptr);
    ~QuickReactionSettings() override;

    static QuickReactionSettings *nearest(const QWidget *widget);
    // U+2764 U+FE0F.
    static QString defaultReaction();
    // Not blank, exactly one user-perceived character, and some code point
    // above U+2000 (so a letter or a degree sign is no reaction).
    static bool isValidReaction(const QString &text);

    const std::optional<QString> &reaction() const { return m_reaction; }

    // Stores the emoji, or none to turn quick reactions off. Stores run in
    // call order, each once the one before it is on the disk, so the value
    // here and the file never disagree; a refused write puts the file's old
    // text back. Answers none, or the text of the failure.
    QCoro::Task<std::optional<QString>> setReaction(std::optional<QString> emoji);

Q_SIGNALS:
    void changed();

private:
    Preferences *m_preferences;
    std::optional<QString> m_reaction;
    std::shared_ptr<Completion<CompletionDone>> m_lastStore;
};

} // namespace velmina
