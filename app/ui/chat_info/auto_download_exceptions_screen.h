#pragma once

// "Исключения": each chat's own rule for downloading media by itself: as
// the general settings say, always or never. Each chat is a tile that reads
// and stores its chat's rule through the state; a tile made for one account
// ignores every answer once another is signed in.

#include "models/chat.h"
#include "models/small_records.h"
#include "ui/layout/navigator.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace velmina {

class AppState;
class VelminaPopupMenuButton;

// The label of a rule, translated.
QString autoDownloadOverrideLabel(ChatAutoDownloadOverride value);

class ChatOverrideTile : public QWidget {
    Q_OBJECT
public:
    ChatOverrideTile(AppState &state, ChatPtr chat, QString accountId, QWidget *parent = nullptr);
    ~ChatOverrideTile() override;

    const QString &chatId() const { return m_chat->id; }
    QString name() const;
    ChatAutoDownloadOverride value() const { return m_value; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }
    bool compact() const { return m_compact; }
    QString subtitle() const;

    void load();
    QCoro::Task<> save(ChatAutoDownloadOverride value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isCurrent() const;
    void rebuild();

    AppState &m_state;
    ChatPtr m_chat;
    QString m_accountId;
    ChatAutoDownloadOverride m_value = ChatAutoDownloadOverride::inherit;
    bool m_loading = true;
    bool m_saving = false;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    bool m_compact = false;
    QVBoxLayout *m_layout;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class AutoDownloadExceptionsScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit AutoDownloadExceptionsScreen(AppState &state, QWidget *parent = nullptr);
    QList<ChatOverrideTile *> tiles() const;
    // The shown part with that name, or none.
    QWidget *part(const QString &name) const;

private:
    void rebuild();
    QString signature() const;

    AppState &m_state;
    QString m_shown;
    QVBoxLayout *m_column = nullptr;
};

} // namespace velmina
