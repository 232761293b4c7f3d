#pragma once

// Animated emoji played where they stand in the composer's field: a layer
// over the field's viewport, transparent to the pointer, that measures the
// laid-out place of each animated emoji once per frame and keeps one view
// per emoji there. Which emoji animate and the view that plays one come
// from a seam; without one the input has no overlay at all.

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <vector>

class QPlainTextEdit;

namespace velmina {

class AnimatedEmojiTextEditingController;

// A run of the text the catalogue has an animation for, [start, end).
struct AnimatedEmojiSegment {
    int start = 0;
    int end = 0;
    QString emoji;
};

// Where one animation stands, in the overlay's coordinates.
struct AnimatedEmojiPlacement {
    QString id; // "composer-inline-<start>-<emoji>"
    QString emoji;
    double left = 0;
    double top = 0;
    double size = 0;
    bool operator==(const AnimatedEmojiPlacement &) const = default;
};

class AnimatedEmojiSeam {
public:
    virtual ~AnimatedEmojiSeam() = default;
    virtual std::vector<AnimatedEmojiSegment> segments(const QString &text) const = 0;
    virtual QWidget *createView(const QString &emoji, double size, bool animationsEnabled) = 0;
};

// The composer's seam: the controller's animated emoji (cut once per text),
// each played by a message player over the field.
class ComposerEmojiSeam final : public AnimatedEmojiSeam {
public:
    ComposerEmojiSeam(const AnimatedEmojiTextEditingController &controller, QWidget *field)
        : m_controller(controller), m_field(field)
    {
    }
    std::vector<AnimatedEmojiSegment> segments(const QString &text) const override;
    QWidget *createView(const QString &emoji, double size, bool animationsEnabled) override;

private:
    const AnimatedEmojiTextEditingController &m_controller;
    QWidget *m_field;
};

// The squares of the segments, centred on where the field lays them out
// (its scroll offset included), `size` wide.
std::vector<AnimatedEmojiPlacement> animatedEmojiPlacements(const QPlainTextEdit &field,
                                                            const std::vector<AnimatedEmojiSegment> &segments,
                                                            double size);

class AnimatedEmojiInputOverlay : public QWidget {
    Q_OBJECT
public:
    AnimatedEmojiInputOverlay(QPlainTextEdit *field, AnimatedEmojiSeam &seam, bool animationsEnabled);
    const std::vector<AnimatedEmojiPlacement> &placements() const { return m_placements; }
    // How many times the views were laid out again.
    int rebuilds() const { return m_rebuilds; }
    QWidget *viewOf(const QString &id) const { return m_views.value(id); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTextChanged();
    void scheduleMeasure();
    void measure();

    QPointer<QPlainTextEdit> m_field;
    AnimatedEmojiSeam &m_seam;
    bool m_animationsEnabled;
    bool m_measureScheduled = false;
    std::vector<AnimatedEmojiPlacement> m_placements;
    QHash<QString, QWidget *> m_views;
    int m_rebuilds = 0;
};

} // namespace velmina
