#pragma once

// One folder (tab) of the chat list: a built-in folder that selects chats by
// kind, or one of the account's own folders kept on the server.

#include "utils/json.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <optional>

namespace velmina {

struct ChatFolder {
    QString folderId{};
    QString title{};
    QStringList chatIds{}; // chats the user put in; empty for built-in folders
    QString kind = QStringLiteral("custom");
    bool builtIn = false;
    bool visible = true;
    qint64 order = 0;

    // Never fails.
    static ChatFolder fromJson(const Json &json);
    // Exactly "folderId", "title", "chatIds", "kind", "builtIn", "visible", "order".
    Json toJson() const;

    struct Changes {
        std::optional<qint64> order{};
        std::optional<QString> title{};
        std::optional<bool> visible{};
    };
    // Each given value replaces its field; the rest is kept.
    ChatFolder copyWith(const Changes &changes) const;

    // "all", "personal", "channels", "bots", titles in the language active now.
    static QList<ChatFolder> builtInFolders();
};

} // namespace velmina
