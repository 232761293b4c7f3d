#include "ui/gifts/gift_pages.h"

#include "l10n/tr.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/placeholder_screen.h"
#include "utils/async.h"

#include <QtCore/QPointer>

namespace velmina {

namespace {

void pushGiftPage(QWidget *context, const QString &name, const QString &title)
{
    if (Navigator *navigator = context ? Navigator::of(context) : nullptr)
        spawnDetached(withoutResult(
            navigator->push(new PlaceholderScreen({.name = name, .title = title, .withBack = true}), name)));
}

} // namespace

void openOwnGifts(QWidget *context)
{
    pushGiftPage(context, QStringLiteral("GiftsScreen"), l10n::tr(QStringLiteral("Подарки")));
}

void openPersonGifts(QWidget *context, const GiftPerson &person)
{
    pushGiftPage(context, QStringLiteral("PersonGiftsScreen"),
         person.name.isEmpty() ? l10n::tr(QStringLiteral("Подарки"))
                               : l10n::trFormat(QStringLiteral("Подарки: {0}"), {person.name}));
}

std::function<void(bool, QString, QString)> openProfileGifts(QWidget *context)
{
    return [page = QPointer<QWidget>(context)](bool own, QString userId, QString name) {
        if (!page)
            return;
        if (own)
            openOwnGifts(page);
        else
            openPersonGifts(page, GiftPerson{std::move(userId), std::move(name), std::nullopt});
    };
}

} // namespace velmina
