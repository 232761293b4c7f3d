#pragma once

// Two pieces the settings and the signed-out screens share: the plain card
// of the settings screens, and the title row of a support ticket with its
// badge beside or under the title.

#include <QtCore/QMargins>
#include <QtWidgets/QWidget>

class QLabel;

namespace velmina {

// The child with the given padding on a raised box with rounded corners,
// clipped to them.
class QuietSettingsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 20;

    explicit QuietSettingsCard(QWidget *child, QMargins padding = {16, 16, 16, 16}, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
};

// The title (16 px, weight 500) and the badge side by side, the title
// taking the free width, when the width is at least 420 and the text is not
// scaled past 20 px; else the title over the badge, both at the start.
class SupportTicketHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 420;

    SupportTicketHeader(const QString &title, QWidget *badge, QWidget *parent = nullptr);
    bool sideBySide() const { return m_sideBySide; }
    QLabel *titleLabel() const { return m_title; }
    QWidget *badge() const { return m_badge; }
    // Whether a width and text scale put the badge beside the title.
    static bool sideBySideAt(int width, double textScale);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int width);
    QLabel *m_title;
    QWidget *m_badge;
    bool m_sideBySide = false;
};

} // namespace velmina
