#pragma once

// The font page: the built-in typefaces with a sample of the chosen one. A
// tap applies a typeface to the whole interface at once.

#include "config/app_font_config.h"
#include "ui/layout/navigator.h"

#include <QtCore/QList>
#include <QtWidgets/QAbstractButton>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;

namespace velmina {

class AppState;

// One typeface: its "Aa", title and description in its own family, a check
// on the chosen one. The "Aa" goes when enlarged text would crowd it.
class FontChoiceTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit FontChoiceTile(AppFontChoice choice, QWidget *parent = nullptr);
    const AppFontChoice &choice() const { return m_choice; }
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    // 16 px text scaled past 20 px leaves no room for the leading sample.
    static bool showsSample(double textScale);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int textLeft() const;
    AppFontChoice m_choice;
    bool m_current = false;
};

class FontSettingsScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit FontSettingsScreen(AppState &state, QWidget *parent = nullptr);
    ~FontSettingsScreen() override;

    QList<FontChoiceTile *> tiles() const { return m_tiles; }
    QScrollArea *scroller() const { return m_scroll; }
    FontChoiceTile *tile(const QString &key) const;
    bool saving() const { return m_saving; }
    // The preview's heading and first sample line.
    QLabel *previewHeading() const { return m_heading; }
    QList<QLabel *> previewSamples() const { return m_samples; }

    QCoro::Task<> choose(QString key);

private:
    void sync();
    // A sample in the chosen family (the heading's when `heading`), restyled
    // whenever the family or the theme changes.
    QLabel *familyLabel(const QString &text, bool heading, double size, int weight, bool italic, bool accent);

    AppState &m_state;
    QList<std::function<void()>> m_restyles;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QScrollArea *m_scroll = nullptr;
    QList<FontChoiceTile *> m_tiles;
    QLabel *m_heading = nullptr;
    QLabel *m_aa = nullptr;
    QList<QLabel *> m_samples;
    bool m_saving = false;
};

} // namespace velmina
