#pragma once

#include <QtWidgets/QWidget>

namespace velmina {

class AppState;

// The root view. It rebuilds its content when asked (a change of language
// retranslates every text that way).
class VelminaApp : public QWidget {
    Q_OBJECT
public:
    explicit VelminaApp(AppState &state, QWidget *parent = nullptr);

    void rebuild();

private:
    AppState &m_state;
    QWidget *m_content = nullptr;
};

} // namespace velmina
