#pragma once

// Presses on the painted bubbles: spoilers toggle (always, even where
// links are inert), links wait for a tap or a long press, mentions,
// commands and story links act on a tap; code blocks scroll sideways under
// a sideways wheel.

#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_links.h"
#include "utils/clock.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <functional>
#include <optional>

class QMenu;
class QVariantAnimation;

namespace velmina {

class BubbleRowRenderer;
struct BubbleTarget;
class MessageListView;

class BubbleInteractions : public QObject {
    Q_OBJECT
public:
    BubbleInteractions(MessageListView &list, BubbleRowRenderer &renderer, BubbleActions &actions,
                       QObject *parent = nullptr);
    // Links, mentions, commands and stories react (not in selection mode
    // and not in a blocked chat).
    void setLinksEnabled(bool enabled) { m_linksEnabled = enabled; }
    void setChatId(const QString &chatId) { m_chatId = chatId; }
    // The chat's pictures, which a single photo's viewer pages through.
    void setGallery(QStringList urls, std::vector<MessagePtr> messages)
    {
        m_galleryUrls = std::move(urls);
        m_galleryMessages = std::move(messages);
    }
    LinkPressGesture &gesture() { return m_gesture; }
    // Where a row's bubble stands inside the row, for lists whose rows draw
    // more around it (the comments' avatar and name line): its offset from
    // the row's top left, and its width as the width it is laid out at. The
    // function answers for the row's index and the list's width; none (or
    // no answer): the bubble fills the row.
    using BubbleFrame = std::function<std::optional<QRectF>(int index, int listWidth)>;
    void setBubbleFrame(BubbleFrame frame) { m_frame = std::move(frame); }
    // The tooltip of a painted part ("Действия с фото", "Загрузить обложку",
    // "Не отправлено"), empty for the others.
    static QString tooltipOf(const QString &target);
    // The menu of a selectable text: copy, select all and, where the row
    // allows it and something is selected, "Ответить на фрагмент". Shown
    // at the point, closed and deleted when it hides; none for a row that
    // is not selectable.
    // With `inTranslation`, the menu of the translated text under it (copy
    // and select all).
    QMenu *openSelectionMenu(const QString &key, QPoint globalPos, bool inTranslation = false);
    // The folds of translations under way (260 ms each, none under reduced
    // motion); tests end them at once.
    bool animating() const;
    void finishAnimations();

Q_SIGNALS:
    // "Готово" under a selectable text.
    void textSelectionDone(const QString &messageId);
    // A reply quoting the selected fragment (trimmed, never empty).
    void replyWithFragment(const QString &messageId, const QString &fragment);
    // A reaction of the bubble's row pressed, with the centre of the row on
    // the screen (where a new reaction's burst starts).
    void reactionPressed(const QString &messageId, const QString &emoji, QPoint rowCentre);
    // A long press on a reaction given by listed users: who they are (the
    // users sheet comes later and answers this).
    void reactionUsersRequested(const QString &messageId, const QString &emoji);
    // The row's add button: the emoji picker for a reaction.
    void reactionPickerRequested(const QString &messageId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pressed(const QString &key, const QString &target, Qt::MouseButton button);
    // The width a row's bubble is laid out at and its top left in the
    // viewport.
    int layoutWidth(int index) const;
    QPointF bubbleOrigin(int index) const;
    // The players, the tile and the cards; true when the target was one.
    bool attachmentPressed(const QString &key, const BubbleTarget &hit);
    // Ctrl+wheel, a touchpad pinch, a drag and a click on a voice note's wave.
    bool waveEvent(QEvent *event);
    struct WaveHit {
        QString key;
        QString messageId;
        std::shared_ptr<const BubbleRowLayout> layout;
        double fraction = 0; // of the wave's width under the point
        int index = -1;
    };
    std::optional<WaveHit> waveAt(QPointF viewportPos) const;
    VoiceWaveZoom &zoomOf(const QString &messageId);
    void repaintRow(int index);
    // An option, the voters or the close action of a poll; a checklist's item.
    void pollOrChecklistPressed(const QString &key, const BubbleTarget &hit);
    // Presses, drags and double clicks on a selectable text; true when the
    // event was one.
    bool selectionEvent(QEvent *event);
    // A sideways wheel (or a wheel with Shift) over a code block whose lines
    // run past it scrolls the block, and so does dragging its thumb; true
    // when the event was one.
    bool codeScrollEvent(QEvent *event);
    struct CodeHit;
    std::optional<CodeHit> codeAt(const QString &key, int block) const;
    struct SelectableHit;
    std::optional<SelectableHit> selectableAt(QPointF viewportPos) const;

    QPointer<MessageListView> m_list;
    BubbleRowRenderer &m_renderer;
    BubbleActions &m_actions;
    LinkPressGesture m_gesture;
    BubbleFrame m_frame;
    bool m_linksEnabled = true;
    QString m_chatId;
    QStringList m_galleryUrls;
    std::vector<MessagePtr> m_galleryMessages;
    // Folds or unfolds the translation under the row's text, moving.
    void foldTranslation(const QString &key, int index, const BubbleRowLayout &layout);
    QString m_draggingKey; // the row whose text a held button selects
    bool m_draggingTranslation = false; // and whether in its translation
    // The folds under way, by message id.
    QHash<QString, QPointer<QVariantAnimation>> m_folds;
    // The code block whose thumb a held button drags: its row and block,
    // where the press was and the block's offset then.
    struct CodeDrag {
        QString key;
        int block = -1;
        double pressX = 0;
        double startOffset = 0;
    };
    std::optional<CodeDrag> m_codeDrag;
    struct WaveDrag {
        WaveHit hit;
        double startX = 0;
        bool moved = false;
    };
    std::optional<WaveDrag> m_waveDrag;
    QString m_pinchMessage; // the wave a touchpad pinch zooms
    double m_pinchScale = 1.0;
    Clock *m_clock = nullptr;
    bool m_animationsOn = true;

public:
    // The clock the wave's spring runs on (none: it jumps).
    void setClock(Clock *clock, bool animationsOn)
    {
        m_clock = clock;
        m_animationsOn = animationsOn;
    }

private:
};

} // namespace velmina
