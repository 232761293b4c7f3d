#pragma once

// The choice chips of the settings pages: one chip per value, the current
// one filled in the accent's tint, in a row that wraps onto further lines.

#include <QtCore/QList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

namespace velmina {

class SettingsChip : public QAbstractButton {
public:
    explicit SettingsChip(const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Chips side by side, 8 apart, wrapping onto further lines.
class ChipWrap : public QWidget {
public:
    explicit ChipWrap(QWidget *parent = nullptr) : QWidget(parent) {}
    void add(QWidget *chip);
    const QList<QWidget *> &chips() const { return m_chips; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool move) const;
    QList<QWidget *> m_chips;
};

} // namespace velmina
