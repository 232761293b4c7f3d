#include "startup/velmina_app.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "ui/glass/glass_scope.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/menu_layout.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

VelminaApp::VelminaApp(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("VelminaApp"));
    // The glass of every screen; its light runs on the state's clock. The
    // look and the mode are bound once the appearance settings are loaded.
    new VelminaGlassScope(this, &state.clock());
    // Menus open where the user last pressed the mouse in this window.
    new MousePressRecorder(this, state.clock());
    new DesktopScrollBehavior(this);
    new VelminaSystemChrome(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void VelminaApp::rebuild()
{
    delete m_content;
    m_content = new QWidget(this);
    auto *layout = new QVBoxLayout(m_content);
    auto *title = new QLabel(l10n::tr(QStringLiteral("Durizaro")), m_content);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(24);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    static_cast<QVBoxLayout *>(this->layout())->addWidget(m_content);
}

} // namespace velmina
