#pragma once

#include <QtWidgets/QWidget>

namespace velmina {

// The winter decoration's card that heads the appearance page: the switch
// of the seasonal look and the way to its settings. Until the winter theme
// exists it stays hidden, so the page's layout gives it no room and no gap.
class WinterAppearanceCard : public QWidget {
    Q_OBJECT
public:
    explicit WinterAppearanceCard(QWidget *parent = nullptr);

    // Whether the card has anything to offer now.
    bool isActive() const { return false; }
};

} // namespace velmina
