#include "ui/winter/winter_header_garland.h"

namespace velmina {

WinterHeaderGarland::WinterHeaderGarland(double height, bool forcing, bool call, QWidget *parent)
    : QWidget(parent)
    , m_height(height)
{
    Q_UNUSED(forcing);
    Q_UNUSED(call);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    setFixedSize(0, 0);
}

} // namespace velmina
