#pragma once

// Whether animated emoji may move, for every view of the signed-in
// interface: the scope sits on the interface's root widget, follows the
// account's option and tells the views below it when it changes, without
// building them again. A view asks `shouldAnimateEmoji`, which reads the
// nearest scope above it, or the signed-in account's option itself where no
// scope is above it (a page or dialog over the interface).

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

class QWidget;

namespace velmina {

class LocalChatOptions;

class EmojiMotionSettings : public QObject {
    Q_OBJECT
public:
    // Attaches itself to the widget (its parent); the scope is the
    // signed-in account's id.
    EmojiMotionSettings(LocalChatOptions &options, QString scope, QWidget *child);

    bool enabled() const { return m_enabled; }
    const QString &scope() const { return m_scope; }
    void setScope(QString scope);

    // The scope on the widget or its nearest ancestor, or none.
    static EmojiMotionSettings *nearest(const QWidget *widget);

Q_SIGNALS:
    void changed(bool enabled);

private:
    void reread();

    LocalChatOptions &m_options;
    QString m_scope;
    bool m_enabled = true;
};

// What a view outside every scope reads instead: the device's options and
// the signed-in account's id (empty when nobody is signed in), asked once.
struct EmojiMotionFallback {
    const LocalChatOptions *options = nullptr;
    std::function<QString()> signedInUser;
};

// Whether an animated emoji view in this place may move now; the first that
// decides wins: the caller's own `enabled`, the platform's wish for reduced
// motion, the nearest scope, then the signed-in account's option read
// through the fallback (for nobody signed in, the option without an
// account; without options, the option's default).
bool shouldAnimateEmoji(const QWidget *widget, bool enabled = true, const EmojiMotionFallback &fallback = {});

} // namespace velmina
