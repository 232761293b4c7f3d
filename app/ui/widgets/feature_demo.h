#pragma once

// The demonstrations of how a setting works, and the small round button a
// settings screen puts beside the setting to open one. The sheet shows the
// demonstration's title and explanation and, when the caller hands over the
// setting's reader and change action, a switch that changes it in place.
// The animation comes from the players the window hands out (see
// FeatureDemoPlayers); a window without them shows a still placeholder.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <concepts>
#include <functional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace velmina {

// In declaration order: the index chooses the animation.
enum class FeatureDemo {
    expandComposer,
    stripPhotoMetadata,
    undoDelete,
    inlineSelection,
    inlineTranslation,
    dateScrubber,
    notificationActions,
    doubleTapReaction,
    doubleTapReply,
    doubleTapCopy,
    plainPaste,
    undoSend,
    fragmentReply,
    continueLists,
    pollFromList,
    protectDuplicateSends,
    emojiSuggestions,
    emojiMotion,
    previewVoice,
    normalizeVoice,
    readingMode,
    compactLinks,
    layoutSuggestion,
    density,
    reactionPlacement,
    floatingNavigation,
    attachedComposer,
    messageAnimation,
    declineWithMessage,
    favoriteStickers,
    readReceipts
};

QString featureDemoTitle(FeatureDemo demo);       // through tr
QString featureDemoDescription(FeatureDemo demo); // through tr
int featureDemoLoopSeconds(FeatureDemo demo);

using FeatureDemoValue = std::function<bool()>;

// Changes the setting; a change that saves before it holds returns its
// task, which the sheet awaits before it reads the setting again.
class FeatureDemoChange {
public:
    FeatureDemoChange() = default;
    template <typename F>
        requires std::invocable<F &, bool> && (!std::same_as<std::remove_cvref_t<F>, FeatureDemoChange>)
    FeatureDemoChange(F change)
    {
        using Result = std::invoke_result_t<F &, bool>;
        if constexpr (std::is_void_v<Result>) {
            m_change = [change = std::move(change)](bool on) mutable -> QCoro::Task<> {
                change(on);
                co_return;
            };
        } else {
            m_change = [change = std::move(change)](bool on) mutable -> QCoro::Task<> {
                co_await change(on);
            };
        }
    }
    explicit operator bool() const { return bool(m_change); }
    QCoro::Task<> operator()(bool on) const { return m_change(on); }

private:
    std::function<QCoro::Task<>(bool)> m_change;
};

// The window's maker of demonstration players: the player lives above the
// settings screens that open the sheet, so the window hands it down.
class FeatureDemoPlayers : public QObject {
    Q_OBJECT
public:
    using Make = std::function<QWidget *(FeatureDemo)>;
    FeatureDemoPlayers(QWidget *root, Make make);
    // The players of the window that holds the widget, or none.
    static FeatureDemoPlayers *of(const QWidget *widget);
    QWidget *make(FeatureDemo demo) const { return m_make(demo); }

private:
    Make m_make;
};

// Opens the demonstration in a bottom sheet over `context`'s window, at
// most 92 % of its height, scrolling. With both `value` and `onChanged` the
// sheet has a switch "Включить" that reads the setting through `value` and
// changes it only through `onChanged`: it moves once the change is done.
void showFeatureDemoSheet(const QWidget *context, FeatureDemo demo, FeatureDemoValue value = {},
                          FeatureDemoChange onChanged = {});

// A 28 px accent-tinted circle with a play glyph, in a 40 x 40 button.
class FeatureDemoButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FeatureDemoButton(FeatureDemo demo, FeatureDemoValue value = {}, FeatureDemoChange onChanged = {},
                               QWidget *parent = nullptr);
    FeatureDemo demo() const { return m_demo; }
    QSize sizeHint() const override { return {40, 40}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FeatureDemo m_demo;
    FeatureDemoValue m_value;
    FeatureDemoChange m_onChanged;
};

} // namespace velmina
