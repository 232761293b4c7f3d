/*
 * Opens the gift pages from a widget anywhere in the window. Each opener passes pushGiftPage a
 * route name and a maker; it looks up the attached GiftPages and the navigator, builds the page
 * from the shared deps and pushes it. GiftPages must therefore be attached above the widget
 * beforehand, or the call does nothing.
 */
#include "ui/gifts/gift_pages.h"

#include "platform/app_lifecycle.h"
#include "services/open_link.h"
#include "theme/attached.h"
#include "ui/gifts/gifts_screen.h"
#include "ui/gifts/person_gift_pages.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/network_picture_source.h"
#include "utils/async.h"

#include <QtWidgets/QWidget>

namespace velmina {

// A given launcher is borrowed, while the desktop one is owned by m_desktop. That member must stay
// declared before m_launcher, which reads its pointer during initialisation.
GiftPages::GiftPages(AppState &state, AppLifecycle *lifecycle, UrlLauncher *launcher, QWidget *root)
    : QObject(root)
    , m_state(state)
    , m_lifecycle(lifecycle)
    , m_desktop(launcher ? nullptr : std::make_unique<DesktopUrlLauncher>())
    , m_launcher(launcher ? launcher : m_desktop.get())
    , m_pictures(NetworkPictureSource::forAccount(state, this))
{
    setObjectName(QStringLiteral("gift-pages"));
}

// Defined here because the header only forward-declares UrlLauncher, and deleting it through the
// unique_ptr needs the full type.
GiftPages::~GiftPages() = default;

GiftPages *GiftPages::of(const QWidget *widget) { return nearestAttached<GiftPages>(widget); }

GiftPagesDeps GiftPages::deps() const
{
    // The lifecycle and pictures are tracked by QPointer, so either is null here once destroyed.
    return GiftPagesDeps{.state = m_state, .lifecycle = m_lifecycle, .launcher = m_launcher, .pictures = m_pictures};
}

namespace {

// Pushes the page the maker builds from the window's gift deps; nothing
// outside a window that has them.
void pushGiftPage(const QWidget *context, const QString &route, const std::function<QWidget *(const GiftPagesDeps &)> &make)
{
    GiftPages *pages = GiftPages::of(context);
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!pages || !navigator)
        return;
    // The maker runs only after both lookups succeed, so no page is built without a navigator to
    // take it.
    spawnDetached(withoutResult(navigator->push(make(pages->deps()), route)));
}

} // namespace

void openGiftsScreen(const QWidget *context, GiftsTab tab)
{
    pushGiftPage(context, QStringLiteral("GiftsScreen"),
                 [tab](const GiftPagesDeps &deps) { return new GiftsScreen(deps, tab, std::nullopt); });
}

void openOwnGifts(const QWidget *context) { openGiftsScreen(context, GiftsTab::mine); }

void openPersonGifts(const QWidget *context, const GiftPerson &person)
{
    // Shares its route name with openGiftsScreen; only the person passed to the screen differs.
    pushGiftPage(context, QStringLiteral("GiftsScreen"),
                 [person](const GiftPagesDeps &deps) { return new GiftsScreen(deps, GiftsTab::shop, person); });
}

void openPersonGiftList(const QWidget *context, const QString &userId, const QString &name)
{
    pushGiftPage(context, QStringLiteral("PersonGiftsScreen"),
                 [userId, name](const GiftPagesDeps &deps) { return new PersonGiftsScreen(deps, userId, name); });
}

void openGroupGifts(const QWidget *context, const QString &chatId)
{
    pushGiftPage(context, QStringLiteral("GroupGiftsScreen"),
                 [chatId](const GiftPagesDeps &deps) { return new GroupGiftsScreen(deps, chatId); });
}

std::function<void(bool, QString, QString)> openProfileGifts(const QWidget *context)
{
    // The callback may outlive the widget, so it holds a QPointer and does nothing once that is
    // gone. With own true, the id and name are ignored.
    return [page = QPointer<QWidget>(const_cast<QWidget *>(context))](bool own, QString userId, QString name) {
        if (!page)
            return;
        if (own)
            openOwnGifts(page);
        else
            openPersonGiftList(page, userId, name);
    };
}

} // namespace velmina
