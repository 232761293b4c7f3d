#pragma once

// The editable field of the message input: plain text only, one to five
// lines and then scrolling, bound both ways to the composer's text model.
// Its keys: Enter sends, Shift+Enter breaks the line, Up in an empty field
// edits the last own message, Ctrl+V also offers the clipboard's files and
// images. Its context menu is a layer menu with "Скрыть текст", which wraps
// the selection in spoiler marks.

#include <QtWidgets/QPlainTextEdit>
#include <functional>
#include <memory>
#include <optional>

namespace velmina {

class AnimatedEmojiInputOverlay;
class AnimatedEmojiTextEditingController;
class ComposerEmojiSeam;

// Refuses an edit that grows the text by more than `limit` UTF-16 units;
// deletions always pass.
struct OversizedInsertGuard {
    int limit = 8000;
    bool allows(const QString &before, const QString &after) const
    {
        return after.size() - before.size() <= limit;
    }
};

// A line break typed at the end of a numbered line ("2. milk") continues the
// list ("\n3. "); typed after an empty item it removes the item's marker
// instead. None: the edit is not such a break, or the line is no item.
struct ListContinuation {
    QString text;
    int cursor = 0;
};
// An input method still composing (`composing`) continues nothing.
std::optional<ListContinuation> continueNumberedList(const QString &before, int cursorBefore, bool hadSelection,
                                                     const QString &after, bool composing = false);

class MessageTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 5;

    struct Hooks {
        std::function<void()> send;             // Enter without Shift
        std::function<bool()> editLastMessage;  // Up in an empty field; absent: the key moves the caret
        std::function<void()> pasteFromClipboard; // Ctrl+V, besides the text paste; absent: text only
        // A refused insertion: the whole text the field would have held,
        // handed over after the event. Absent: nothing is refused.
        std::function<void(const QString &)> oversizedInsert;
        int maxInsertLength = 8000;
        bool plainPasteLabel = false; // the paste entry reads "Вставить без оформления"
        bool continueLists = false;   // Enter continues numbered lists
    };

    explicit MessageTextField(AnimatedEmojiTextEditingController &model, QWidget *parent = nullptr);
    ~MessageTextField() override;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    void setHint(const QString &hint);
    // The font of the typed text, in logical pixels.
    void setTextSize(double px);
    void setContentPadding(const QMargins &padding);

    // The model's text into the field, when it differs.
    void syncFromModel();
    // Wraps the selection in "||" and puts the caret after the closing marks;
    // applied as an edit of the user's (the guard sees it).
    void hideSelectedText();
    // The entries of the context menu for the current selection, values first.
    QList<QPair<QString, QString>> contextMenuEntries() const;
    // Runs one entry of the context menu by its value.
    void runContextMenuEntry(const QString &value);
    // The height for the current text: one to five lines and the padding.
    int preferredHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void heightChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void onEdited();
    void updateHeight();
    void rememberCursor();

    AnimatedEmojiTextEditingController &m_model;
    Hooks m_hooks;
    QString m_accepted; // the text the guard last let through
    int m_acceptedCursor = 0;
    bool m_acceptedSelection = false;
    bool m_syncing = false;
    int m_lastHeight = 0;
    QMargins m_padding{14, 8, 14, 8};
    std::optional<QPoint> m_pressAt;
    // The animated emoji played over the text (after the seam, before it).
    std::unique_ptr<ComposerEmojiSeam> m_emojiSeam;
    AnimatedEmojiInputOverlay *m_emojiOverlay = nullptr;
    bool m_multiClick = false;
};

} // namespace velmina
