#pragma once

// The ways into the gift pages from the rest of the app: the gifts page on
// a tab, the shop addressed to one person, a person's received gifts and a
// group's gift feed. What those pages need of the window (the shared state,
// its lifecycle, the system's link handler, the pictures) is held by one
// `GiftPages` attached to the window; a page opened from a widget finds the
// nearest one above it.

#include "models/gifts.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <memory>

class QWidget;

namespace velmina {

class AppLifecycle;
class AppState;
class PictureSource;
class UrlLauncher;

struct GiftPagesDeps {
    AppState &state;
    AppLifecycle *lifecycle = nullptr;
    // The payment page's and the receipts' way out; the desktop's when unset.
    UrlLauncher *launcher = nullptr;
    // The account's pictures when unset.
    PictureSource *pictures = nullptr;
};

class GiftPages final : public QObject {
    Q_OBJECT
public:
    // Attached to `root`, serving its subtree; without a launcher the
    // desktop's opens the links.
    GiftPages(AppState &state, AppLifecycle *lifecycle, UrlLauncher *launcher, QWidget *root);
    ~GiftPages() override;

    // The nearest one above the widget; none outside a window that has one.
    static GiftPages *of(const QWidget *widget);
    GiftPagesDeps deps() const;

private:
    AppState &m_state;
    QPointer<AppLifecycle> m_lifecycle;
    std::unique_ptr<UrlLauncher> m_desktop;
    UrlLauncher *m_launcher;
    QPointer<PictureSource> m_pictures;
};

// The gifts page's tabs.
enum class GiftsTab { shop = 0, mine = 1, given = 2 };

void openGiftsScreen(const QWidget *context, GiftsTab tab);
// "Мои" of the gifts page.
void openOwnGifts(const QWidget *context);
// The shop addressed to the person.
void openPersonGifts(const QWidget *context, const GiftPerson &person);
// The gifts the person received (the profile's row of someone else).
void openPersonGiftList(const QWidget *context, const QString &userId, const QString &name);
void openGroupGifts(const QWidget *context, const QString &chatId);
// What a profile's gift row opens: the own gifts, or the person's.
std::function<void(bool own, QString userId, QString name)> openProfileGifts(const QWidget *context);

} // namespace velmina
