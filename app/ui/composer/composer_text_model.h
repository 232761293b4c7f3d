#pragma once

// The composer's text and cursor, without a widget: the chat screen's state
// changes it (drafts, forwards, insertions) and the message field mirrors it.
// Both listen to `changed()`; the state connects first, so it has handled a
// change before the field shows it.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <optional>

namespace velmina {

class ComposerTextModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString &text() const { return m_text; }
    // None: the field has no cursor (never focused).
    std::optional<qsizetype> cursor() const { return m_cursor; }
    // Sets the text with the cursor after its last character.
    void setText(const QString &text);
    void setText(const QString &text, std::optional<qsizetype> cursor);
    // Text from elsewhere in the app: the whole text of an empty composer;
    // appended (after a blank) without a cursor; else at the cursor, which
    // then follows it.
    void insert(const QString &inserted);

Q_SIGNALS:
    // Told of every change.
    void changed();

private:
    QString m_text;
    std::optional<qsizetype> m_cursor;
};

} // namespace velmina
