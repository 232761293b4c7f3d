#pragma once

// Whether animated emoji may move, for every view of the signed-in
// interface: the scope sits on the interface's root widget, follows the
// account's option and tells the views below it when it changes, without
// building them again. A view asks `shouldAnimateEmoji`, which reads the
// nearest scope above it.

#include <QtCore/QObject>
#include <QtCore/QString>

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

// The nearest scope's value; true (the option's default) without one.
bool shouldAnimateEmoji(const QWidget *widget);

} // namespace velmina
