#pragma once

// The save under way among the composer's status rows: running, failed or
// saved, with its file name, progress, the queue behind it, a cancel while
// it runs and "Открыть" once saved. It keeps no state: it shows the
// manager's record it is given.

#include "state/downloads/global_download_manager.h"

#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QToolButton;
class QVariantAnimation;

namespace velmina {

class SemanticSettingsIcon;

enum class DownloadBarState { running, failed, saved };

// Percent when no total is reported, else received over total; 0..100.
double downloadBarProgress(const DownloadProgress &record);
DownloadBarState downloadBarState(const DownloadProgress &record);
// The running value at the right: the received kilobytes ("1.5 KB") without
// a total, else the whole percent ("42%").
QString downloadBarValue(const DownloadProgress &record);
// The line: none while it runs without a total (drawn indeterminate).
std::optional<double> downloadBarLine(const DownloadProgress &record);

class DownloadBar : public QWidget {
    Q_OBJECT
public:
    explicit DownloadBar(QWidget *parent = nullptr);
    // "Открыть": the owner opens the record's saved path.
    void setOnOpen(std::function<void(const DownloadProgress &)> onOpen) { m_onOpen = std::move(onOpen); }
    void setRecord(const DownloadProgress &record);
    const std::optional<DownloadProgress> &record() const { return m_record; }
    QString title() const;
    QString queueText() const;
    QString valueText() const;
    QAbstractButton *cancelButton() const;
    QAbstractButton *openButton() const;
    bool lineIndeterminate() const;
    double lineValue() const { return m_line; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<DownloadProgress> m_record;
    std::function<void(const DownloadProgress &)> m_onOpen;
    QWidget *m_iconSlot;
    SemanticSettingsIcon *m_icon = nullptr;
    QLabel *m_title;
    QLabel *m_queue;
    QLabel *m_name;
    QLabel *m_value;
    QToolButton *m_cancel;
    QAbstractButton *m_open;
    QWidget *m_lineBox;
    QVariantAnimation *m_sweep;
    double m_line = 0;
    double m_sweepAt = 0;
    bool m_indeterminate = false;
    QColor m_colour;
};

} // namespace velmina
