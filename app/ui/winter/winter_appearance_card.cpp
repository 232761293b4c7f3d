#include "ui/winter/winter_appearance_card.h"

namespace velmina {

WinterAppearanceCard::WinterAppearanceCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WinterAppearanceCard"));
    setFocusPolicy(Qt::NoFocus);
    // Hidden by its own choice: showing the page does not show it.
    setVisible(isActive());
}

} // namespace velmina
