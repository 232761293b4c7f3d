#pragma once

// The small views the notebook's pages build their lists from: a titled
// section, a rounded group of rows, an icon badge, a forward arrow and a
// pill button. They keep no state; what they show comes from their fields
// and the theme they see.

#include "theme/velmina_icons.h"
#include "ui/widgets/lines_label.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>
#include <functional>

class QVBoxLayout;

namespace velmina {

// A fixed Russian text of the notebook's pages in the language shown.
QString notebookText(const char *russian);

// The notebook's glyphs, one place for all its pages.
namespace NotebookGlyphs {
VelminaIcon folder();
VelminaIcon note();
VelminaIcon fromChat();
VelminaIcon archive();
VelminaIcon templates();
VelminaIcon more();
VelminaIcon add();
VelminaIcon search();
VelminaIcon warning();
VelminaIcon lock();
VelminaIcon photo();
VelminaIcon file();
VelminaIcon drawing();
VelminaIcon voice();
VelminaIcon circle();
VelminaIcon play();
VelminaIcon pause();
VelminaIcon close();
VelminaIcon broken();
VelminaIcon check();
VelminaIcon pencil();
VelminaIcon menu();
VelminaIcon previous();
VelminaIcon next();
VelminaIcon subNotes();
// The editor's formatting: the marks of a plain note, the Markdown inserts.
VelminaIcon marker();
VelminaIcon bold();
VelminaIcon italic();
VelminaIcon underline();
VelminaIcon clearMarks();
VelminaIcon heading();
VelminaIcon list();
VelminaIcon code();
VelminaIcon preview();
// The drawing page's tools.
VelminaIcon pen();
VelminaIcon moveStroke();
VelminaIcon eraseStroke();
VelminaIcon undo();
VelminaIcon redo();
VelminaIcon customColor();
} // namespace NotebookGlyphs

class NotebookSection : public QWidget {
    Q_OBJECT
public:
    explicit NotebookSection(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    QLabel *titleLabel() const { return m_title; }

private:
    QLabel *m_title;
};

class NotebookGroup : public QWidget {
    Q_OBJECT
public:
    explicit NotebookGroup(const QList<QWidget *> &children, QWidget *parent = nullptr);
    // Below the last child, after a divider.
    void append(QWidget *child);
    int dividerCount() const { return m_dividers; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_dividers = 0;
    int m_children = 0;
};

class NotebookGlyph : public QWidget {
    Q_OBJECT
public:
    explicit NotebookGlyph(VelminaIcon icon, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }
    void setIcon(const VelminaIcon &icon)
    {
        m_icon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelminaIcon m_icon;
};

class NotebookChevron : public QWidget {
    Q_OBJECT
public:
    explicit NotebookChevron(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class NotebookPill : public QAbstractButton {
    Q_OBJECT
public:
    NotebookPill(const QString &label, VelminaIcon icon, std::function<void()> onPressed, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelminaIcon m_icon;
};

// A tappable row of a group: glyph, title, subtitle and a chevron.
class NotebookRow : public QAbstractButton {
    Q_OBJECT
public:
    NotebookRow(VelminaIcon icon, const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    // With its own views at the start and the end (null: the glyph of
    // `icon`, the chevron).
    NotebookRow(QWidget *leading, const QString &title, const QString &subtitle, QWidget *trailing,
                QWidget *parent = nullptr);
    void setSubtitle(const QString &subtitle);
    QString title() const;
    QString subtitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_subtitle;
};

} // namespace velmina
