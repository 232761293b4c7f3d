#include "ui/composer/composer_text_model.h"

#include <algorithm>

namespace velmina {

void ComposerTextModel::setText(const QString &text) { setText(text, text.size()); }

void ComposerTextModel::setText(const QString &text, std::optional<qsizetype> cursor)
{
    if (cursor)
        cursor = std::clamp<qsizetype>(*cursor, 0, text.size());
    if (text == m_text && cursor == m_cursor)
        return;
    m_text = text;
    m_cursor = cursor;
    Q_EMIT changed();
}

void ComposerTextModel::insert(const QString &inserted)
{
    if (m_text.isEmpty()) {
        setText(inserted);
    } else if (!m_cursor) {
        const bool blank = m_text.back().isSpace();
        setText(m_text + (blank ? QString() : QStringLiteral(" ")) + inserted);
    } else {
        const qsizetype at = std::clamp<qsizetype>(*m_cursor, 0, m_text.size());
        setText(m_text.left(at) + inserted + m_text.mid(at), at + inserted.size());
    }
}

} // namespace velmina
