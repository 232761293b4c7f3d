#pragma once

// The row of the account pages: an icon tile, a title with a description
// under it and a trailing icon (the forward chevron unless given one), the
// whole row one tap target. A destructive row draws its icon and title in
// the danger colour; the description stays muted.

#include "theme/velmina_icons.h"

#include <QtWidgets/QAbstractButton>
#include <functional>
#include <optional>

class QLabel;

namespace velmina {

class SemanticSettingsIcon;

class AccountSettingsRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QString description;
        VelminaIcon icon;
        std::function<void()> onTap = {};
        bool destructive = false;
        std::optional<VelminaIcon> trailingIcon = std::nullopt;
    };
    explicit AccountSettingsRow(Params params, QWidget *parent = nullptr);

    // The standard trailing icon of a row without one of its own.
    static VelminaIcon forwardChevron();

    bool destructive() const { return m_params.destructive; }
    VelminaIcon trailingGlyph() const;
    SemanticSettingsIcon *iconTile() const { return m_tile; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *descriptionLabel() const { return m_description; }
    QColor titleColor() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Params m_params;
    SemanticSettingsIcon *m_tile = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    bool m_hover = false;
};

// The line between two rows of a group: 1 px in the outline colour at 20 %,
// from `inset` (under the row texts, not under the icons) to the end.
class AccountRowDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowTextInset = 62;
    explicit AccountRowDivider(int inset = kRowTextInset, QWidget *parent = nullptr);
    int inset() const { return m_inset; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_inset;
};

} // namespace velmina
