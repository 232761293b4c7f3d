#pragma once

// The progress card of a file on its way: name, percent, sizes, speed and
// time left, with pause and cancel buttons when their actions are given. On
// the accent background of the user's own bubble it drops its own surface
// and takes that background's light colours. Its owner rebuilds it (or
// calls `setValues`) with new values; it keeps no state of its own.

#include <QtWidgets/QWidget>
#include <functional>
#include <variant>

class QLabel;
class QToolButton;

namespace velmina {

class ThinProgressBar;

class FileUploadIndicator : public QWidget {
    Q_OBJECT
public:
    struct Values {
        QString fileName;
        // The total size in bytes, or a text shown as it is.
        std::variant<std::monostate, qint64, QString> sizeOrDetail{};
        double progress = 0; // percent; held to 0..100
        std::function<void()> onCancel{};
        QString speedText{};
        QString timeLeftText{};
        bool paused = false;
        std::function<void()> onPauseToggle{};
        bool onAccent = false;
    };

    explicit FileUploadIndicator(Values values, QWidget *parent = nullptr);
    void setValues(Values values);

    // "1023 Б", "1.0 КБ", "1.4 МБ", "2.0 ГБ".
    static QString formatBytes(double bytes);
    // The shown percent (0..100), the line under the name and the status.
    static int percentOf(double progress);
    static QString detailText(const Values &values);
    static QString statusText(const Values &values);

    QString shownPercent() const;
    QString shownDetail() const;
    QString shownStatus() const; // empty: no status line
    double barValue() const;
    // The pause button as it stands: "Пауза", or "Продолжить загрузку" while paused.
    QToolButton *pauseButton() const { return m_values.paused ? m_resume : m_pause; }
    QToolButton *cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    Values m_values;
    QWidget *m_tile;
    QLabel *m_name;
    QLabel *m_detail;
    QLabel *m_percent;
    QLabel *m_status;
    QToolButton *m_pause;
    QToolButton *m_resume;
    QToolButton *m_cancel;
    ThinProgressBar *m_bar;
};

} // namespace velmina
