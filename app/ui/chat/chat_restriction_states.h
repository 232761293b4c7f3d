#pragma once

// What the chat page shows where the user may not read or write as usual:
// the overlay over a chat whose peer the service restricted (with its own
// back button), the channel reader's search and sound buttons in the
// composer's place, and the join bar of a group or channel not joined.

#include "models/chat.h"
#include "ui/glass/glass_surface.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace velmina {

class AppState;
class VelminaSpinner;

// The overlay's texts for the chat as the signed-in user sees it; the
// unblock date is written with the months of the language's locale
// ("en_US" for "en", else "ru_RU").
struct PeerRestrictionContent {
    bool banned = false;
    QString title;
    QString text;
    std::optional<QString> reasonLine; // only when banned
};
PeerRestrictionContent peerRestrictionContent(const Chat &chat, const QString &userId, const QString &languageCode);

// Covers the whole page and takes every pointer event: nothing under it
// can be used. It follows its own page's chat.
class PeerSecurityRestrictionOverlay : public QWidget {
    Q_OBJECT
public:
    PeerSecurityRestrictionOverlay(AppState &state, QString chatId, QWidget *parent = nullptr);
    void setBottomInset(double inset);
    const PeerRestrictionContent &content() const { return m_content; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *reasonLabel() const { return m_reason; }
    // Pointer events that reached the overlay (and went no further).
    int swallowedEvents() const { return m_swallowed; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refresh();
    AppState &m_state;
    QString m_chatId;
    ChatPtr m_chat;
    QString m_userId;
    bool m_read = false;
    PeerRestrictionContent m_content;
    QLabel *m_title;
    QLabel *m_text;
    QLabel *m_reason;
    QWidget *m_pill;
    QWidget *m_column;
    int m_swallowed = 0;
};

// The round back button that stands in for the header over a restricted chat.
class RestrictedChatBackButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RestrictedChatBackButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {46, 46}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A glass button that runs its action on a click inside it.
class GlassTapButton : public VelminaGlassSurface {
    Q_OBJECT
public:
    GlassTapButton(GlassSurfaceOptions options, std::function<void()> onTap, QWidget *parent = nullptr);
    void setTapEnabled(bool enabled) { m_enabled = enabled; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_enabled = true;
};

// A channel's reader in the composer's place: search in the channel, and
// its sound on or off (busy while the change is under way).
class ChannelReadonlyActions : public QWidget {
    Q_OBJECT
public:
    ChannelReadonlyActions(std::function<void()> onSearch, std::function<void()> onToggleMute,
                           QWidget *parent = nullptr);
    void setState(bool muted, bool busy);
    QWidget *searchButton() const { return m_search; }
    QWidget *muteButton() const { return m_mute; }
    QLabel *muteLabel() const { return m_label; }
    bool busy() const { return m_busy; }

private:
    GlassTapButton *m_search;
    GlassTapButton *m_mute;
    QLabel *m_icon;
    QLabel *m_label;
    VelminaSpinner *m_spinner;
    bool m_muted = false;
    bool m_busy = false;
    bool m_set = false;
};

// The join bar of a group or channel the user is not in: "Вступить", or
// "Подать заявку" where the history is closed, and an inert "Заявка
// отправлена" while the request waits.
class ChatJoinBar : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChatJoinBar(QWidget *parent = nullptr);
    void setState(bool busy, bool pending, bool closedHistory);
    bool busy() const { return m_busy; }
    bool pending() const { return m_pending; }
    QSize sizeHint() const override { return {240, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_busy = false;
    bool m_pending = false;
};

} // namespace velmina
