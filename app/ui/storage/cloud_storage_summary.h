#pragma once

// How much of the service's own cloud the account uses and what state its
// Yandex Disk archive is in: two cards and a footnote, read from the storage
// status the server last gave (its "cloud" and "yandexDisk" maps); it asks
// no server itself. The Disk row hands its tap to `onOpenDisk`.

#include "utils/json.h"

#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace velmina {

class CloudStorageSummary : public QWidget {
    Q_OBJECT
public:
    explicit CloudStorageSummary(std::function<void()> onOpenDisk = {}, QWidget *parent = nullptr);

    // The whole status; none (or a value that is no map) shows no data.
    void setStatus(const std::optional<Json> &status);

    // What the cards say now, for the page's tests and the road.
    QString usedText() const;
    QString limitText() const;
    QString freeText() const;
    QString diskSubtitle() const;
    bool overLimitShown() const;
    // The bar's fill (0..1), or none when no bar shows.
    std::optional<double> barFill() const { return m_fill; }
    bool barDanger() const { return m_danger; }

private:
    void rebuild();

    std::function<void()> m_onOpenDisk;
    std::optional<Json> m_status;
    std::optional<double> m_fill;
    bool m_danger = false;
    QLabel *m_used = nullptr;
    QLabel *m_limit = nullptr;
    QLabel *m_free = nullptr;
    QLabel *m_over = nullptr;
    QLabel *m_disk = nullptr;
};

} // namespace velmina
