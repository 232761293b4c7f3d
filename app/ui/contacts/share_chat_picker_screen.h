#pragma once

// "Поделиться": content from outside a chat sent into up to five chats. The
// chats that fail stay chosen, so the next press sends only to them, each
// from its first file not yet sent. The choice belongs to the account that
// made it: after a switch it starts over.

#include "models/android_share_payload.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/navigator.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace velmina {

class AppState;
class PictureSource;

// The two sends the picker makes; AppState's sending by default.
class ShareSender {
public:
    virtual ~ShareSender() = default;
    // None on success, else the text to show.
    virtual QCoro::Task<std::optional<QString>> sendText(QString chatId, QString text) = 0;
    struct Media {
        QString chatId;
        std::optional<QString> caption;
        QString fileName;
        QString path;
        QString kind;
        bool takeSourceOwnership = false;
        std::optional<qint64> fileSizeBytes;
        std::function<void()> onQueued;
    };
    virtual QCoro::Task<std::optional<QString>> sendMedia(Media media) = 0;
};

class ShareChatPickerScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr int kMaxChats = 5;

    struct Deps {
        AppState &state;
        // The chat page that replaces the picker after a send to one chat.
        std::function<QWidget *(const ChatSelection &, std::function<void()> close)> chatPage{};
        std::shared_ptr<ShareSender> sender{};
    };
    ShareChatPickerScreen(Deps deps, AndroidSharePayload payload, QWidget *parent = nullptr);
    ~ShareChatPickerScreen() override;

    QCoro::Task<bool> willPop() override;

    // The chats offered now, in the list's order.
    QStringList offeredChatIds() const { return m_offered; }
    const QStringList &selected() const { return m_selected; }
    bool sending() const { return m_sending; }
    QString countText() const;
    // The centred message shown instead of the list, empty when the list shows.
    QString messageText() const;
    QWidget *rowOf(const QString &chatId) const { return m_rows.value(chatId); }
    QLineEdit *searchField() const { return m_search; }
    QAbstractButton *sendButton() const { return m_send; }
    QAbstractButton *closeButton() const { return m_close; }
    int sentFiles(const QString &chatId) const { return m_sentFiles.value(chatId); }

    void toggle(const QString &chatId);
    QCoro::Task<> send();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void applyButtons();
    bool accountChanged();
    void snack(const QString &text);
    QCoro::Task<std::optional<QString>> sendToChat(QString chatId, bool single, QString owner);

    Deps m_deps;
    AndroidSharePayload m_payload;
    QStringList m_selected;
    bool m_sending = false;
    QString m_statusText;
    QHash<QString, int> m_sentFiles;
    QString m_ownerId;
    QStringList m_offered;
    QHash<QString, QWidget *> m_rows;
    QLineEdit *m_search = nullptr;
    QAbstractButton *m_send = nullptr;
    QAbstractButton *m_close = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_overlay = nullptr;
    QLabel *m_status = nullptr;
    PictureSource *m_pictures = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
