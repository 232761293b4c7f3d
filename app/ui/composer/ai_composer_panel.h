#pragma once

// The assistant's panel under the composer: eight actions that rewrite the
// typed text (improve, correct, translate, …). The panel only shows the
// state it is given and tells which tile was pressed; the chat screen runs
// the request and applies the answer.

#include "theme/velmina_icons.h"

#include <QtCore/QList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <optional>

class QLabel;
class QScrollArea;

namespace velmina {

enum class ComposerAiAction { improve, correct, translate, explain, reply, shorten, friendly, formal };

const QList<ComposerAiAction> &composerAiActions();
// The key the server is sent: the value's name.
QString composerAiActionKey(ComposerAiAction action);
// Two lines, translated.
QString composerAiActionLabel(ComposerAiAction action);
VelminaIcon composerAiActionIcon(ComposerAiAction action);
// The reply tile is wider than the others.
int composerAiTileWidth(ComposerAiAction action);

struct AiComposerPanelState {
    std::optional<ComposerAiAction> running; // a request is under way
    std::optional<ComposerAiAction> applied; // its answer was put in last
};

class AiComposerTile : public QAbstractButton {
    Q_OBJECT
public:
    AiComposerTile(ComposerAiAction action, QWidget *parent = nullptr);
    ComposerAiAction action() const { return m_action; }
    void setLook(bool busy, bool selected, bool enabled);
    bool busy() const { return m_busy; }
    bool selected() const { return m_selected; }
    bool tappable() const { return m_enabled; }
    double shownOpacity() const { return m_busy || m_enabled ? 1.0 : 0.55; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    ComposerAiAction m_action;
    bool m_busy = false, m_selected = false, m_enabled = true;
    int m_spin = 0;
};

class AiComposerPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOpenHeight = 153; // 5 px gap and the card

    explicit AiComposerPanel(QWidget *parent = nullptr);
    void setState(const AiComposerPanelState &state);
    const AiComposerPanelState &state() const { return m_state; }
    bool busy() const { return bool(m_state.running); }

    QString subtitleText() const;
    AiComposerTile *tile(ComposerAiAction action) const;
    QAbstractButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void actionChosen(ComposerAiAction action);
    void closeRequested();

private:
    AiComposerPanelState m_state;
    QLabel *m_subtitle;
    QAbstractButton *m_close;
    QScrollArea *m_scroll;
    QList<AiComposerTile *> m_tiles;
};

} // namespace velmina
