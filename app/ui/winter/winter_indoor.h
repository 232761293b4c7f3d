#pragma once

// Marks a page as indoors (the media viewer, later the tree room and the
// games): while its place runs (TickerMode) the winter scope counts it, and
// the snow over the app fades out. A page that stays on the stack under
// another is not counted.

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;

namespace velmina {

class TickerMode;
class WinterThemeScope;

class WinterIndoor : public QObject {
    Q_OBJECT
public:
    explicit WinterIndoor(QWidget *page);
    ~WinterIndoor() override;
    bool counted() const;

private:
    void settle();

    QWidget *m_page;
    TickerMode *m_ticker;
    QPointer<WinterThemeScope> m_countedIn;
    bool m_pending = false;
};

} // namespace velmina
