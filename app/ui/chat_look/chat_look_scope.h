#pragma once

// A chat screen's look: its wallpaper behind the messages and its theme.
// A wallpaper with a chat theme of its own dresses the whole screen in it;
// otherwise the screen keeps the app's theme, and with the app's default
// palette its own bubbles take the wallpaper's accent, eased in over 220 ms.

#include "theme/velmina_theme.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QColor>

#include <optional>

class QVariantAnimation;
class QWidget;

namespace velmina {

class AppState;
class ChatLook;
class CustomChatBackground;
class ThemeScope;

class ChatLookScope : public QObject {
    Q_OBJECT
public:
    static constexpr int kAccentMillis = 220;

    // The background goes under everything else in `body`, filling it.
    ChatLookScope(QWidget *host, QWidget *body, AppState &state, QString chatId);
    ~ChatLookScope() override;

    void setChatId(QString chatId);
    CustomChatBackground *background() const { return m_background; }
    ThemeScope *scope() const { return m_scope; }
    const std::optional<QString> &wallpaperId() const { return m_wallpaperId; }
    // The window's look this page uses; none before it joined one.
    ChatLook *chatLook() const;
    // The own-bubble colour being eased toward.
    QColor targetOutgoing() const { return m_targetOut; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followParentScope();
    void refresh();
    void applyTheme(const VelminaTheme &base, const QColor &outgoing, const QString &source);
    ChatLook *look();

    QWidget *m_host;
    QWidget *m_body;
    AppState &m_state;
    QString m_chatId;
    std::optional<QString> m_wallpaperId;
    CustomChatBackground *m_background;
    ThemeScope *m_scope = nullptr;
    QPointer<ThemeScope> m_parentScope;
    QMetaObject::Connection m_parentConnection;
    QPointer<ChatLook> m_look;
    int m_listener = 0;
    QColor m_shownOut;
    QColor m_targetOut;
    QPointer<QVariantAnimation> m_ease;
    bool m_sourced = false;
    bool m_applying = false;
    int m_parentGeneration = 0;
    int m_accentGeneration = 0;
    QString m_inputs;
    QString m_applied;
};

} // namespace velmina
