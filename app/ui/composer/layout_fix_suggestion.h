#pragma once

// Russian typed with the keyboard still in the Latin layout ("ghbdtn"): the
// composer offers, in a chip under the input, the same keys read in the
// Russian layout ("привет"); a tap takes it, "Не исправлять" hides the chip
// until the text changes.

#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>
#include <chrono>
#include <optional>

class QAbstractButton;
class QPainter;
class QToolButton;

namespace velmina {

struct VelminaColors;
class HeightReveal;
class AnimatedEmojiTextEditingController;

// The Russian reading of a text typed in the wrong layout, or none when the
// text does not look like one.
std::optional<QString> suggestLayoutFix(const QString &text);

// The chip's pill in `rect`: its shadow, the raised stadium (the subtle
// colour while pressed), the keyboard glyph, "Раскладка? " and the reading
// in «» in bold, elided to the width; and the size it takes whole.
void paintLayoutFixPill(QPainter &painter, const QRectF &rect, const VelminaColors &colors, const QFont &base,
                        const QString &reading, bool down = false);
QSizeF layoutFixPillSize(const QFont &base, const QString &reading);

class LayoutFixSuggestion : public QWidget {
    Q_OBJECT
public:
    explicit LayoutFixSuggestion(AnimatedEmojiTextEditingController &text, QWidget *parent = nullptr);

    // Off: the account's option is off or the input hides its tools.
    void setActive(bool active);
    // The reading offered now; none while the chip is hidden.
    const std::optional<QString> &candidate() const { return m_candidate; }
    QAbstractButton *pill() const { return m_pill; }
    QToolButton *dismissButton() const { return m_dismiss; }
    // Appearing and disappearing take 160 ms; tests end them at once.
    static constexpr std::chrono::milliseconds kMotion{160};
    bool animating() const;
    void finishAnimation();

private:
    void refresh();

    AnimatedEmojiTextEditingController &m_text;
    bool m_active = false;
    std::optional<QString> m_dismissed;
    std::optional<QString> m_candidate;
    QAbstractButton *m_pill = nullptr;
    QToolButton *m_dismiss = nullptr;
    HeightReveal *m_reveal = nullptr;
};

} // namespace velmina
