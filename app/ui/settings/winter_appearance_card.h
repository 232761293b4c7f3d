#pragma once

#include <QtWidgets/QWidget>

namespace velmina {

class AppearanceRow;
class VelminaSwitch;

// Heads the appearance page: the master switch of the winter look with its
// state in words, and the way to the winter settings. Outside a winter scope
// (no winter preferences) it stays hidden and takes no room.
class WinterAppearanceCard : public QWidget {
    Q_OBJECT
public:
    explicit WinterAppearanceCard(QWidget *parent = nullptr);

    bool isActive() const { return m_active; }
    AppearanceRow *masterRow() const { return m_master; }
    VelminaSwitch *masterSwitch() const { return m_switch; }
    AppearanceRow *detailsRow() const { return m_details; }
    // Finds the winter preferences of its place (the page calls it when it
    // shows: a hidden card hears of no show of its own) and shows them.
    void refresh();

private:

    AppearanceRow *m_master;
    VelminaSwitch *m_switch;
    AppearanceRow *m_details;
    bool m_active = false;
    QMetaObject::Connection m_following;
};

} // namespace velmina
