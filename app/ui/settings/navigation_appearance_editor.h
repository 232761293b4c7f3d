#pragma once

// The block of the appearance page that arranges the window's navigation
// bar: at the edge or floating, which tabs (at most five, chats and menu
// always) and in which order, with a live bar that a long press reorders.
// Every change is stored at once; the shell reads the same options.

#include "ui/glass/glass_bottom_nav.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

class QScrollBar;

namespace velmina {

class LocalChatOptions;

class NavigationAppearanceEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTabs = 5;

    // `scope` names the signed-in account, `folders` the folders that may
    // become tabs; both are read at every build and every change.
    NavigationAppearanceEditor(LocalChatOptions &options, std::function<std::optional<QString>()> scope,
                               std::function<QList<NavigationFolder>()> folders, Clock *clock = nullptr,
                               QWidget *parent = nullptr);

    // ---- read by tests
    QStringList chosenTabs() const { return m_chosen; }
    bool floating() const;
    GlassBottomNav *preview() const { return m_preview; }
    QAbstractButton *edgeChip() const { return m_edge; }
    QAbstractButton *floatingChip() const { return m_floating; }
    // The chip of a tab: in the chosen row, or in the available list.
    QAbstractButton *chosenChip(const QString &id) const;
    QAbstractButton *availableChip(const QString &id) const;
    QAbstractButton *expandButton() const { return m_expand; }
    bool expanded() const { return m_expanded; }
    QLabel *limitNotice() const { return m_notice; }
    const QString &previewTab() const { return m_previewTab; }

    // ---- what its controls run
    void reorder(int from, int to);
    void add(const QString &id);
    void remove(const QString &id);
    void setExpanded(bool on);
    // Builds again when the signed-in account or its folders are no longer
    // those the chips were built for; the owner calls it on every change of
    // the account's state.
    void follow();

private:
    void rebuild();
    void holdScroll(QScrollBar *bar, int value);
    void queueRebuild();
    void store(const QStringList &ids);

    LocalChatOptions &m_options;
    std::function<std::optional<QString>()> m_scope;
    std::function<QList<NavigationFolder>()> m_folders;
    Clock *m_clock;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_content;
    GlassBottomNav *m_preview = nullptr;
    QAbstractButton *m_edge = nullptr;
    QAbstractButton *m_floating = nullptr;
    QAbstractButton *m_expand = nullptr;
    QLabel *m_notice = nullptr;
    QList<QAbstractButton *> m_chosenChips;
    QList<QAbstractButton *> m_availableChips;
    QStringList m_chosen;
    // What the chips were last built for.
    std::optional<QString> m_builtScope;
    QList<QStringList> m_builtFolders;
    QString m_previewTab = QStringLiteral("chats");
    bool m_expanded = false;
    bool m_rebuildQueued = false;
};

} // namespace velmina
