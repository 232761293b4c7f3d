#pragma once

// The composer's text and cursor, without a widget: the chat screen's state
// changes it (drafts, forwards, insertions) and the message field mirrors it.

#include <QtCore/QString>
#include <functional>
#include <optional>

namespace velmina {

class ComposerTextModel {
public:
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

    // Told of every change.
    std::function<void()> onChanged;

private:
    QString m_text;
    std::optional<qsizetype> m_cursor;
};

} // namespace velmina
