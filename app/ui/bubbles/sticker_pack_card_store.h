#pragma once

// The shared sticker packs that the pack cards of one chat show, by pack
// code. A card asks for its pack when laid out; a failed request stays
// failed until the card's "Повторить" asks again. `changed()` relays the
// cards out (their height follows what is known of the pack).

#include "utils/json.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class StickerPackCardStore : public QObject {
    Q_OBJECT
public:
    // The pack map ("title", "author", "items", "owned", "installed"), none
    // when the pack cannot be read.
    using Loader = std::function<QCoro::Task<std::optional<Json>>(QString code)>;
    // Sticker pictures are paths on `origin` (the API's origin).
    StickerPackCardStore(Loader loader, QString origin, QObject *parent = nullptr);

    enum class Status { loading, failed, loaded };
    struct Entry {
        Status status = Status::loading;
        QString title;
        QString author;
        int count = 0;
        QStringList previews; // the first three stickers' absolute addresses
        bool owned = false;   // owned or installed: the card offers to open it
        int serial = 0;       // raised on every change of the entry
    };
    // Starts the request for the pack unless one has started.
    void request(const QString &code);
    // Asks again for a pack that failed.
    void retry(const QString &code);
    // Asks again for every pack read so far (the user's sticker library
    // changed, and with it what a card offers); a card keeps what it shows
    // until the new answer replaces it.
    void reloadLoaded();
    // Null while no request has started.
    const Entry *entry(const QString &code) const;
    // Raised on every change of any entry.
    int serial() const { return m_serial; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(QString code);

    Loader m_loader;
    QString m_origin;
    QHash<QString, Entry> m_entries;
    // The latest request per pack: an older answer lands on nothing.
    QHash<QString, quint64> m_asked;
    int m_serial = 0;
};

// "{0} стикер" / "{0} стикера" / "{0} стикеров" for the count.
QString stickerCountText(qint64 count);

} // namespace velmina
