#pragma once

// The pieces every page of the new-chat flow and the search screen share: a
// page with a back button, a title and an optional action above a column at
// most 720 px wide, the filled text field, the pill-shaped action button,
// the card of rows and a section title.

#include "theme/velmina_icons.h"
#include "ui/layout/navigator.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class VelminaSpinner;

// The page's frame: the bar, then a scrolling column (returned) inside a
// frame of at most 720 px, centred at the top; `bottom`, when given, stays
// under the scrolling part.
struct NewChatPageParts {
    QVBoxLayout *column = nullptr;
    QScrollArea *scroll = nullptr;
    QToolButton *back = nullptr;
    QLabel *title = nullptr;
    QVBoxLayout *bottom = nullptr;
};
NewChatPageParts newChatPage(NavigatorPage *page, const QString &title, QWidget *action = nullptr,
                             bool withBottom = false);

// A filled one-line field with an icon at its start.
class NewChatField : public QLineEdit {
    Q_OBJECT
public:
    NewChatField(const VelminaIcon &icon, const QString &placeholder, const QString &iconLabel = {},
                 QWidget *parent = nullptr);
    void setError(const std::optional<QString> &error);
    const std::optional<QString> &error() const { return m_error; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelminaIcon m_icon;
    std::optional<QString> m_error;
};

// The flow's action: pill-shaped, at least 48 px high, the width of its
// place; busy shows a small circle and "Подождите…" and takes no press.
class BottomPillButton : public QAbstractButton {
    Q_OBJECT
public:
    BottomPillButton(const QString &label, const VelminaIcon &icon, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    // What it reads now ("Подождите…" while busy).
    QString shownLabel() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    VelminaIcon m_icon;
    bool m_busy = false;
    VelminaSpinner *m_spinner;
};

// A row of a card: an icon, a title and a subtitle; one accessible button
// whose name is "title. subtitle".
class NewChatActionRow : public QAbstractButton {
    Q_OBJECT
public:
    NewChatActionRow(const VelminaIcon &icon, QColor (*iconColor)(const QWidget *), const QString &title,
                     const QString &subtitle, QWidget *parent = nullptr);
    void setSubtitle(const QString &subtitle);
    const QString &subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelminaIcon m_icon;
    QColor (*m_iconColor)(const QWidget *);
    QString m_title;
    QString m_subtitle;
};

// A rounded card around rows, with thin lines between them.
QWidget *newChatCard(const QList<QWidget *> &rows);

// A caption-style section title.
QLabel *newChatSectionTitle(const QString &text);
// A plain label in the secondary colour, wrapping.
QLabel *newChatNote(const QString &text, int pixelSize = 14, Qt::Alignment alignment = Qt::AlignLeft);
// A plain label in the main colour.
QLabel *newChatHeading(const QString &text, int pixelSize, int weight, Qt::Alignment alignment = Qt::AlignLeft);

// Closes the page with the result on its navigator (once).
void closeNewChatPage(NavigatorPage *page, std::optional<QVariant> result);

} // namespace velmina

namespace velmina::newChatIcons {
inline VelminaIcon group() { return hugeIcon(0xF7A9); }
inline VelminaIcon channel() { return iconly(0xE928); }
inline VelminaIcon bot() { return hugeIcon(0xF6B1); }
inline VelminaIcon join() { return hugeIcon(0xF3E4); }
// A still camera: the badge picks a picture, not a video.
inline VelminaIcon camera() { return iconly(0xE91F); }
inline VelminaIcon handle() { return hugeIcon(0xF3E4); }
inline VelminaIcon description() { return hugeIcon(0xF3C8); }
inline VelminaIcon search() { return iconly(0xE94B); }
inline VelminaIcon clear() { return hugeIcon(0xF659); }
inline VelminaIcon check() { return hugeIcon(0xF2D4); }
inline VelminaIcon person() { return iconly(0xE95B); }
inline VelminaIcon chat() { return iconly(0xE922); }
inline VelminaIcon nothing() { return hugeIcon(0xF52A); }
} // namespace velmina::newChatIcons
