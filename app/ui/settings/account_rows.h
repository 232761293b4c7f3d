#pragma once

// The rows of the account pages (saved accounts, their management, privacy):
// an optional leading widget or icon, a title, an optional subtitle and a
// mark at the end (a forward arrow, a tick or nothing). A disabled row takes
// no taps and shows its icon and title in the secondary colour; a danger row
// shows both in the danger colour. Rows sit on `AccountGroup`, one card with
// a thin divider between neighbours.

#include "theme/velmina_icons.h"

#include <QtWidgets/QAbstractButton>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace velmina {

class AccountActionRow : public QAbstractButton {
    Q_OBJECT
public:
    enum class End { Arrow, Tick, None };
    struct Params {
        QString title;
        QString subtitle = {};
        std::optional<VelminaIcon> icon = std::nullopt;
        QWidget *leading = nullptr; // instead of the icon (an avatar)
        std::function<void()> onTap = {};
        bool enabled = true;
        bool danger = false;
        bool highlighted = false; // the subtle fill (a sheet's chosen line)
        End end = End::Arrow;
    };
    explicit AccountActionRow(Params params, QWidget *parent = nullptr);

    QString title() const { return m_params.title; }
    QString subtitle() const { return m_params.subtitle; }
    End end() const { return m_params.end; }
    bool highlighted() const { return m_params.highlighted; }
    // The colour the title is drawn in now.
    QColor titleColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Params m_params;
    QLabel *m_title = nullptr;
};

// A card of rows with thin dividers between them.
class AccountGroup : public QWidget {
    Q_OBJECT
public:
    explicit AccountGroup(QWidget *parent = nullptr);
    void add(QWidget *row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows;
};

// A section's caption over a group, marked as a header.
QLabel *accountSectionTitle(const QString &text);

} // namespace velmina
