#pragma once

// The picture choosers of the winter settings: a strip of sample tiles for
// the garland colours, the hat, the winter palette and the wallpaper
// pattern. A tile draws its value and writes it when tapped; a hat or a
// garland not yet won in the winter games shows a lock and explains how to
// win it instead.

#include "state/winter/winter_theme_preferences.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace velmina {

class ClockTween;
class MediaSettings;
class WinterGame;

// One tile: the drawing in its box, the name below.
class WinterSample : public QAbstractButton {
    Q_OBJECT
public:
    using Paint = std::function<void(QPainter &, QSizeF, const QWidget *)>;
    static constexpr int kWidth = 96;
    WinterSample(QString label, Paint paint, int previewHeight, std::function<void()> onTap, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    // None: open; else the text a tap shows instead of choosing.
    void setLockHint(std::optional<QString> hint);
    const std::optional<QString> &lockHint() const { return m_lockHint; }
    const QString &label() const { return m_label; }
    int previewHeight() const { return m_previewHeight; }
    QRect boxRect() const;
    // How far the box's border has moved towards the selected one (0..1):
    // it changes over 220 ms.
    double selection() const;
    static constexpr std::chrono::milliseconds kBorderMotion{220};

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tapped();
    void updateAccessibleName();

    QString m_label;
    Paint m_paint;
    int m_previewHeight;
    std::function<void()> m_onTap;
    bool m_selected = false;
    std::optional<QString> m_lockHint;
    QPointer<ClockTween> m_border;
};

enum class WinterChooser { garlands, hats, palettes, wallpapers };

// A strip of the tiles of one chooser, scrolling sideways; it follows the
// preferences itself (`refresh`).
class WinterSamples : public QWidget {
    Q_OBJECT
public:
    WinterSamples(WinterChooser chooser, WinterThemePreferences &preferences, QWidget *parent = nullptr);

    WinterChooser chooser() const { return m_chooser; }
    const QList<WinterSample *> &samples() const { return m_samples; }
    // The strip's height: its base height, 22 more per step of the text
    // scale above 1, up to two steps.
    int stripHeight() const;
    static int stripHeightFor(int baseHeight, double textScale);
    // Reads the current value and the locks again.
    void refresh();

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    WinterChooser m_chooser;
    WinterThemePreferences &m_preferences;
    QScrollArea *m_scroll;
    QPointer<MediaSettings> m_media;
    QList<WinterSample *> m_samples;
    // Whether each sample's value is the current one.
    QList<std::function<bool()>> m_currentOf;
    int m_baseHeight;
};

// The text a locked sample shows.
QString winterLockHint();

} // namespace velmina
