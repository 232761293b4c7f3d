#pragma once

#include "ui/layout/navigator.h"

#include <QtCore/QList>
#include <QtCore/QString>

class QAbstractButton;
class QLabel;
class QWidget;

namespace velmina {

class VelminaFilledButton;

// The release notes of the installed version, pushed by the start-up gate
// once per account and version. The notes are a text file shipped with the
// app (title line, section titles, numbered items); a file that cannot be
// read leaves the loading indicator, and the close button still closes.
// At first only the first six items show, with a button that reveals the
// rest and the version line.
class WhatsNewScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Deps {
        // The version number followed by the build tag in parentheses.
        QString productVersionText{};
        // The notes to show; the shipped ones unless a test gives its own.
        QString notesPath = shippedNotesPath();
    };

    static QString shippedNotesPath();
    // The items shown before the rest is asked for.
    static constexpr int collapsedItems = 6;

    explicit WhatsNewScreen(Deps deps, QWidget *parent = nullptr);

    const QString &productVersionText() const { return m_deps.productVersionText; }
    // False while the notes are missing or unreadable (the indicator shows).
    bool hasNotes() const { return m_list != nullptr; }
    bool isExpanded() const { return m_expanded; }

    QAbstractButton *closeButton() const { return m_close; }
    // Shown while collapsed when there is more than can be shown; else null
    // or hidden.
    VelminaFilledButton *showAllButton() const { return m_showAll; }
    QLabel *versionLine() const { return m_versionLine; }

private:
    QWidget *buildNotes(const QString &notesPath);
    void expand();
    void applyExpanded();
    void close();

    Deps m_deps;
    bool m_expanded = false;
    QWidget *m_list = nullptr;
    QList<QWidget *> m_sections; // one view per section, in reading order
    int m_total = 0;
    QAbstractButton *m_close = nullptr;
    VelminaFilledButton *m_showAll = nullptr;
    QLabel *m_versionLine = nullptr;
};

} // namespace velmina
