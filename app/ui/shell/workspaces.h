#pragma once

// The panes of the main window: a list on the left and the item picked from
// it beside the list (split layouts) or over it (the others), and the two
// workspaces that keep a tab's selection: chats, calls and contacts pick a
// chat, the menu picks a settings section.

#include "ui/layout/adaptive_layout.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/workspace_detail.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QVariantAnimation;

namespace velmina {

class Navigator;

// A list pane and a detail pane. Split: the list is `masterWidth` wide with
// a 1 px divider as its right edge and the detail (or the empty pane) fills
// the rest. Otherwise the list fills the width and a detail lies over it.
class AdaptiveMasterDetail : public QWidget {
    Q_OBJECT
public:
    AdaptiveMasterDetail(QWidget *master, QWidget *emptyDetail, QWidget *parent = nullptr);

    // `hideMaster` absent: hidden exactly when a detail is given and the
    // panes are not split. The detail is reparented into the detail pane.
    void configure(bool split, double masterWidth, QWidget *detail, std::optional<bool> hideMaster = std::nullopt);
    // How far the detail is moved to the right, as a share of the width
    // (the covering detail's slide).
    void setDetailOffset(double share);

    RetainedPane *masterPane() const { return m_masterPane; }
    QWidget *detailPane() const { return m_detailPane; }
    QWidget *emptyPane() const { return m_emptyPane; }
    bool masterHidden() const { return m_masterPane->isOffstage(); }
    bool split() const { return m_split; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void relayout();
    void syncVisibility();

    RetainedPane *m_masterPane;
    PaneVisibilityScope *m_masterScope;
    QWidget *m_detailPane;
    QWidget *m_emptyPane;
    QPointer<QWidget> m_detail;
    bool m_split = false;
    double m_masterWidth = 320;
    double m_offset = 0;
};

// A pick that takes pages away waits for them to answer whether they may
// go; a pick made while they are still asking waits in place of the earlier
// one, rather than asking them a second time. The newest pick is applied
// once they let it.
template <typename Pick>
class PickOverPages {
public:
    using Ask = std::function<QCoro::Task<bool>()>;
    using Apply = std::function<void(const Pick &)>;

    PickOverPages(Ask ask, Apply apply)
        : m_ask(std::move(ask))
        , m_apply(std::move(apply))
    {
    }
    ~PickOverPages() { *m_alive = false; }
    PickOverPages(const PickOverPages &) = delete;
    PickOverPages &operator=(const PickOverPages &) = delete;

    void pick(Pick chosen)
    {
        m_pending = std::move(chosen);
        if (!m_asking)
            spawnDetached(askThenApply(this, m_alive));
    }

private:
    static QCoro::Task<> askThenApply(PickOverPages *self, std::shared_ptr<bool> alive)
    {
        self->m_asking = true;
        auto asking = self->m_ask();
        const bool left = co_await std::move(asking);
        if (!*alive)
            co_return;
        self->m_asking = false;
        std::optional<Pick> chosen = std::exchange(self->m_pending, std::nullopt);
        if (left && chosen)
            self->m_apply(*chosen);
    }

    Ask m_ask;
    Apply m_apply;
    std::optional<Pick> m_pending;
    bool m_asking = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A list and the chat picked from it. The chats tab's workspace also takes
// the window's open requests.
class LargeChatsWorkspace : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kEntrance = std::chrono::milliseconds(220);
    static constexpr Duration kExit = std::chrono::milliseconds(260);

    using Select = std::function<void(const ChatSelection &)>;
    struct Params {
        std::function<QWidget *(Select select)> masterBuilder;
        // The selection, whether to show a back control, the close callback.
        std::function<QWidget *(const ChatSelection &, bool, std::function<void()>)> detailBuilder;
        QWidget *emptyDetail = nullptr;
        std::function<void(bool)> onDetailChanged = {};
        // Set only for the chats tab's workspace.
        ChatOpenRequests *requests = nullptr;
    };

    LargeChatsWorkspace(Params params, AdaptiveLayoutDecision decision, QWidget *parent = nullptr);
    ~LargeChatsWorkspace() override;

    void setDecision(const AdaptiveLayoutDecision &decision);
    void select(const ChatSelection &selection);
    void clearSelection();
    // A back action aimed at the open chat: pages inside the chat's pane
    // first, then the pane's back handlers, then the chat closes. False
    // when no chat is open.
    bool popDetail();

    const std::optional<ChatSelection> &selection() const { return m_selection; }
    bool closing() const { return m_closing; }
    // Renewed for every newly selected chat.
    int detailKey() const { return m_detailKey; }
    DetailPaneController *paneController() const { return m_controller; }
    // The open chat's detail as the detail builder made it.
    QWidget *detail() const { return m_detail; }
    // The pane around the detail ("chat-detail-…"), with its own navigator.
    QWidget *detailHost() const { return m_host; }
    Navigator *detailNavigator() const { return m_hostNavigator; }
    AdaptiveMasterDetail *masterDetail() const { return m_panes; }
    QVariantAnimation *entrance() const { return m_entrance; }
    double entranceValue() const { return m_t; }
    bool entranceCompleted() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool animatesCover() const;
    void onOpenRequest();
    // Whether the chat is the one shown, not on its way out.
    bool showsChat(const QString &chatId) const;
    // The shown chat's own page back on top of its pane, the pages over it
    // asked first; false when one of them stays.
    QCoro::Task<bool> showChatPage();
    void applySelection(const ChatSelection &selection);
    void runEntrance(double target);
    void onEntranceEnded();
    void finishClose();
    void dropDetail();
    void applyLayout();
    double slideShare() const;

    Params m_params;
    AdaptiveLayoutDecision m_decision;
    AdaptiveMasterDetail *m_panes;
    std::optional<ChatSelection> m_selection;
    int m_detailKey = 0;
    QPointer<DetailPaneController> m_controller;
    QPointer<QWidget> m_host;
    QPointer<Navigator> m_hostNavigator;
    QPointer<QWidget> m_detail;
    bool m_closing = false;
    // A pick asks the pages over the shown chat first.
    PickOverPages<ChatSelection> m_picks{[this] { return showChatPage(); },
                                         [this](const ChatSelection &selection) { applySelection(selection); }};
    QVariantAnimation *m_entrance;
    double m_t = 0;
    double m_target = 0;
};

// A settings section picked from the menu: its key and its page.
struct SectionDetailSelection {
    QString key;
    std::function<QWidget *()> builder;
};

// A section page inside a navigator of its own: "/detail" over an empty
// "/empty". Popping "/detail" (the section's own back) closes the pane.
class EmbeddedDetailNavigator : public QWidget {
    Q_OBJECT
public:
    EmbeddedDetailNavigator(std::function<QWidget *()> builder, std::function<void()> onClose,
                            QWidget *parent = nullptr);
    Navigator *navigator() const { return m_navigator; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onStackChanged();

    Navigator *m_navigator;
    std::function<void()> m_onClose;
    bool m_closeScheduled = false;
};

// The menu and the settings section picked from it.
class LargeSectionWorkspace : public QWidget {
    Q_OBJECT
public:
    using Select = std::function<void(const SectionDetailSelection &)>;
    struct Params {
        std::function<QWidget *(Select select)> masterBuilder;
        QWidget *emptyDetail = nullptr;
        std::function<void(bool)> onDetailChanged = {};
    };

    LargeSectionWorkspace(Params params, AdaptiveLayoutDecision decision, QWidget *parent = nullptr);

    void setDecision(const AdaptiveLayoutDecision &decision);
    void select(const SectionDetailSelection &selection);
    void clearSelection();
    std::optional<QString> selectedKey() const;
    AdaptiveMasterDetail *masterDetail() const { return m_panes; }
    EmbeddedDetailNavigator *sectionNavigator() const { return m_section; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLayout();
    QCoro::Task<bool> sectionMayGo();
    void applySelection(const SectionDetailSelection &selection);

    Params m_params;
    AdaptiveLayoutDecision m_decision;
    AdaptiveMasterDetail *m_panes;
    std::optional<SectionDetailSelection> m_selection;
    // A pick asks the shown section's pages first.
    PickOverPages<SectionDetailSelection> m_picks{[this] { return sectionMayGo(); },
                                                  [this](const SectionDetailSelection &selection) {
                                                      if (!m_selection || m_selection->key != selection.key)
                                                          applySelection(selection);
                                                  }};
    QPointer<QWidget> m_detail;
    QPointer<EmbeddedDetailNavigator> m_section;
};

} // namespace velmina
