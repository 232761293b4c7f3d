#pragma once

// "QR-код профиля": the user's code on its card, the code's colour and
// rounded modules (kept per user id, so each account keeps its own look),
// and the card saved as a PNG or shared. The page shows the user it was
// opened with and does not follow later changes of that user.

#include "models/user.h"
#include "ui/layout/navigator.h"

#include <QtGui/QColor>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace velmina {

class ImageShare;
class Preferences;
class ProfileQrCard;
class SaveFileDialog;

// The stored value of a code colour: the first of the four whose ARGB
// value it is, else blue.
QColor profileQrColorFromStored(std::optional<qint64> stored);
QString profileQrColorKey(const QString &userId);
QString profileQrRoundedKey(const QString &userId);
// "Velmina-QR-", the numeric id (else the user id, made safe for a file
// name) and ".png".
QString profileQrFileName(const User &user);

class ProfileQrScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Deps {
        UserPtr user;
        Preferences *preferences = nullptr;
        // None: the system's own (a Qt save dialog, the clipboard).
        SaveFileDialog *saveDialog = nullptr;
        ImageShare *share = nullptr;
        // The scanner button's page; none hides nothing, it just does nothing.
        std::function<void()> onScan = {};
    };
    explicit ProfileQrScreen(Deps deps, QWidget *parent = nullptr);
    ~ProfileQrScreen() override;

    QColor color() const { return m_color; }
    bool rounded() const { return m_rounded; }
    bool busy() const { return m_busy; }
    ProfileQrCard *card() const { return m_card; }

private:
    void rebuild();
    void setBusy(bool busy);
    void updateStyle(std::optional<QColor> color, std::optional<bool> rounded);
    QCoro::Task<> exportCard(bool toShare);

    Deps m_deps;
    std::unique_ptr<SaveFileDialog> m_ownSave;
    std::unique_ptr<ImageShare> m_ownShare;
    QColor m_color;
    bool m_rounded = false;
    bool m_busy = false;
    QScrollArea *m_scroll = nullptr;
    ProfileQrCard *m_card = nullptr;
};

} // namespace velmina
