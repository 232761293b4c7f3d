#pragma once

// The sheet in which a channel's owner or administrator picks the title and
// the media of a new broadcast before going live. The sheet only hands back
// what was chosen; `setUpChannelBroadcast` shows it and starts the broadcast
// with the choice, for the chat header and the channel's info page.

#include "theme/velmina_icons.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace velmina {

class AppState;
class VelminaDialogTextField;
class VelminaFilledButton;

// What the sheet hands back: the title trimmed and never empty, and the mode
// "audio", "video" or "screen".
struct ChannelBroadcastSetup {
    QString title;
    QString mediaMode;
    friend bool operator==(const ChannelBroadcastSetup &, const ChannelBroadcastSetup &) = default;
};

// The title's limit in user-perceived characters (here and when renaming).
inline constexpr int kBroadcastTitleLimit = 120;

// The three choices stand one under the other when the text scale draws
// 14 px text above 18 px and a third of the width is under 140 px.
bool broadcastModesStacked(double textScale, double availableWidth);
// A choice puts its icon above its label when it is narrower than 100 px
// and the text scale draws 14 px text above 18 px.
bool broadcastModeIconAbove(double textScale, double choiceWidth);

// One button of the mode selector.
class BroadcastModeChoice : public QAbstractButton {
    Q_OBJECT
public:
    BroadcastModeChoice(const VelminaIcon &icon, const QString &label, QWidget *parent = nullptr);
    bool selected() const { return isChecked(); }
    void setSelected(bool selected);
    // 0 without fill .. 1 filled with the accent, as the change runs.
    double fill() const { return m_fill; }
    bool iconAbove() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont labelFont() const;
    VelminaIcon m_icon;
    double m_fill = 0;
    QPointer<QVariantAnimation> m_animation;
};

class ChannelBroadcastSetupSheet : public QWidget {
    Q_OBJECT
public:
    ChannelBroadcastSetupSheet(const QString &channelTitle, std::function<void(ChannelBroadcastSetup)> onSubmit,
                               QWidget *parent = nullptr);

    QString mediaMode() const { return m_mode; }
    VelminaDialogTextField *titleField() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    VelminaFilledButton *startButton() const { return m_start; }
    BroadcastModeChoice *choice(const QString &mode) const;
    bool modesStacked() const;
    // As tall as its content, within its maximum height (then it scrolls).
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void select(const QString &mode);
    void refresh();
    void placeModes();
    void submit();

    std::function<void(ChannelBroadcastSetup)> m_onSubmit;
    QWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QString m_mode = QStringLiteral("video");
    VelminaDialogTextField *m_field = nullptr;
    QLabel *m_counter = nullptr;
    QBoxLayout *m_modes = nullptr;
    QWidget *m_modeBox = nullptr;
    QList<BroadcastModeChoice *> m_choices;
    VelminaFilledButton *m_start = nullptr;
};

// Shows the sheet over a barrier of black at 42 %: the choice, or none when
// it closed without starting.
QCoro::Task<std::optional<ChannelBroadcastSetup>> showChannelBroadcastSetupSheet(const QWidget *context,
                                                                                 QString channelTitle);

// Shows the sheet for the channel and starts the broadcast with the choice.
// True once it is live for this account and the context is still there
// (the caller then opens the broadcast screen); a refusal is shown at the
// bottom of the window.
QCoro::Task<bool> setUpChannelBroadcast(QWidget *context, AppState &state, QString chatId, QString channelTitle);

} // namespace velmina
