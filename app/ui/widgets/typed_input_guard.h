#pragma once

// A sheet or dialog holding what the person typed that cannot be kept once
// it goes: while `typed` holds, a press outside, Escape or a drag down asks
// first, as the post editor's back arrow does, and "Продолжить" keeps it.

#include "l10n/tr.h"
#include "ui/layout/layer_dismiss_guard.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <algorithm>
#include <functional>

namespace velmina {

inline QCoro::Task<bool> mayDropTypedInput(QPointer<QWidget> content, bool typed)
{
    if (!content || !typed)
        co_return true;
    auto asking = confirmWithVelminaDialog(content, {.title = l10n::tr(QStringLiteral("Закрыть редактор?")),
                                                     .message = l10n::tr(QStringLiteral("Несохранённые изменения будут потеряны.")),
                                                     .cancel = l10n::tr(QStringLiteral("Продолжить")),
                                                     .proceed = l10n::tr(QStringLiteral("Закрыть"))});
    co_return co_await std::move(asking);
}

inline void guardTypedInput(QWidget *content, std::function<bool()> typed)
{
    new LayerDismissGuard(content, [content = QPointer<QWidget>(content), typed = std::move(typed)] {
        return mayDropTypedInput(content, content && typed());
    });
}

// Whether any of the texts holds more than blanks.
inline bool anyTyped(const QString &first, const QStringList &rest)
{
    return !first.trimmed().isEmpty()
           || std::any_of(rest.begin(), rest.end(), [](const QString &text) { return !text.trimmed().isEmpty(); });
}

} // namespace velmina
