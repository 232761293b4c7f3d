#pragma once

// Stands in the composer's place where the user may not write: a rounded
// glass bar with the lock and the reason.

#include "ui/glass/glass_surface.h"

class QLabel;

namespace velmina {

class ReadonlyComposerBar : public VelminaGlassSurface {
    Q_OBJECT
public:
    explicit ReadonlyComposerBar(QWidget *parent = nullptr);
    // A system chat says that sending is switched off there.
    void setSystemChat(bool system);

private:
    QLabel *m_text;
};

} // namespace velmina
