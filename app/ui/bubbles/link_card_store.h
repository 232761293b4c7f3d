#pragma once

// The previews the compact link cards of one chat show, by page address
// (without its fragment). A card asks for its page once; the answer comes
// from the preview service's own bounded cache, and `changed()` repaints
// the cards when it arrives. A request that brought nothing is forgotten,
// so a card laid out again asks again (the service answers at once from
// its cache, or fetches when it was busy before).

#include "services/link_page_preview.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class LinkCardStore : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<std::optional<LinkPagePreview>>(QUrl)>;
    explicit LinkCardStore(Loader loader, QObject *parent = nullptr);

    struct Entry {
        bool finished = false;
        std::optional<QString> title;
        QImage thumbnail;          // decoded 160 wide
        bool undecodable = false; // the picture's bytes did not decode
    };
    // Starts the request for the page unless one has started.
    void request(const QUrl &address);
    // Null while no request has started.
    const Entry *entry(const QUrl &address) const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(QString key, QUrl address);

    Loader m_loader;
    QHash<QString, Entry> m_entries;
};

} // namespace velmina
