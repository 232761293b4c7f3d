#pragma once

// One given gift in a sheet: who gave it to whom and when, the wish, the
// parts of a set, and by where it was opened the visibility of a received
// gift, the tax receipt of a bought one or "Подарить в ответ".

#include "models/gifts.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

namespace velmina {

class PictureSource;
class UrlLauncher;

// "d MMMM y, HH:mm" in English for the app's "en", else in Russian.
QString giftDetailsDate(const DateTimeUs &date, const QString &langCode);
// The line beside the person: "Кому: …", "От: …" or who stayed unnamed.
QString giftDetailsPersonText(const PresentedGift &gift, bool sent);

class GiftDetailsSheet final : public QWidget {
    Q_OBJECT
public:
    // What the sheet closes with.
    static constexpr int kHide = 1;
    static constexpr int kShow = 2;
    static constexpr int kAnswer = 3;

    GiftDetailsSheet(PresentedGift gift, bool sent, bool withVisibility, PictureSource *pictures,
                     UrlLauncher *launcher, QWidget *parent = nullptr);

private:
    void closeWith(int result);

    PresentedGift m_gift;
    UrlLauncher *m_launcher;
};

// Shows the sheet over the context until it closes. `sent`: the gift is
// one the user gave; `onHide` (only "Мои" gives it) is told true to hide.
QCoro::Task<> showGiftDetails(QWidget *context, PresentedGift gift, bool sent = false,
                              std::function<void(bool)> onHide = {});

} // namespace velmina
