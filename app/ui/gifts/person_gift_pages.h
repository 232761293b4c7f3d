#pragma once

// Two read-only pages of given gifts: the gifts another person received
// (with "Подарить" for them) and the feed of gifts given among a group's
// members, older pages on demand. Both load again when the gift lists
// change; an answer lands only while the page is shown and for the account
// that asked.

#include "models/gifts.h"
#include "ui/gifts/gift_pages.h"
#include "ui/layout/navigator.h"

#include <QtCore/QList>
#include <optional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace velmina {

// "«Роза» · 5 мая" of a group's feed: the title, and the day of a dated gift.
QString groupGiftTitleLine(const PresentedGift &gift, const QString &langCode);
// "Boris  →  Анна", "Аноним" for a sender who stayed unnamed.
QString groupGiftPeopleLine(const PresentedGift &gift);

class PersonGiftsScreen final : public NavigatorPage {
    Q_OBJECT
public:
    PersonGiftsScreen(GiftPagesDeps deps, QString userId, QString name, QWidget *parent = nullptr);

    const std::optional<QList<PresentedGift>> &gifts() const { return m_gifts; }
    const std::optional<QString> &error() const { return m_error; }
    QCoro::Task<> load();

Q_SIGNALS:
    void rebuilt();

private:
    void rebuild();

    GiftPagesDeps m_deps;
    QString m_userId;
    QString m_name;
    std::optional<QList<PresentedGift>> m_gifts;
    std::optional<QString> m_error;
    quint64 m_loads = 0;
    QVBoxLayout *m_content = nullptr;
};

class GroupGiftsScreen final : public NavigatorPage {
    Q_OBJECT
public:
    GroupGiftsScreen(GiftPagesDeps deps, QString chatId, QWidget *parent = nullptr);

    const std::optional<QList<PresentedGift>> &gifts() const { return m_gifts; }
    const std::optional<QString> &next() const { return m_next; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    // The first page, or with `more` the next older one; none while a load
    // runs.
    QCoro::Task<> load(bool more = false);

Q_SIGNALS:
    void rebuilt();

private:
    void rebuild();

    GiftPagesDeps m_deps;
    QString m_chatId;
    std::optional<QList<PresentedGift>> m_gifts;
    std::optional<QString> m_next;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_reloadAfter = false;
    QVBoxLayout *m_content = nullptr;
};

} // namespace velmina
