#pragma once

// The demonstrations of how a setting works, and the small round button a
// settings screen puts beside the setting to open one. The sheet shows the
// demonstration's title and explanation and, when the caller hands over the
// setting's reader and change action, a switch that changes it in place.
// The animations themselves are not drawn yet: the sheet holds their place.

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <functional>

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
using FeatureDemoChange = std::function<void(bool)>;

// Opens the demonstration in a bottom sheet over `context`'s window. With
// both `value` and `onChanged` the sheet has a switch "Включить" that reads
// the setting through `value` and changes it only through `onChanged`.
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
