#pragma once

// The full-window editor for a long message: a plain text field with a
// formatting toolbar that writes the message markup, a preview of the
// marked-up text, emoji, up to five photos with the photo data choice and a
// poll sent at once as a separate message. It never sends the text itself:
// the page pops with an ExpandedComposerResult and the chat sends it when
// the result asks to.

#include "ui/layout/navigator.h"
#include "utils/grapheme_text.h"
#include "utils/json.h"

#include <QtCore/QMetaType>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QToolButton;

namespace velmina {

class EmojiTextEdit;
class FilePicker;
class LocalChatOptions;
class GlassAppBar;

struct ExpandedComposerValue {
    QString text;
    int selectionStart = -1; // -1: no valid selection
    int selectionEnd = -1;
};

struct ExpandedComposerResult {
    QStringList photos; // local paths, in order
    bool send = false;
    bool stripMetadata = false;
    ExpandedComposerValue value;
};

// The editor's markup buttons: what each puts around the selection.
struct ComposerWrap {
    QString prefix;
    QString end;
    bool lineStart = false;
};
// The text with the selection wrapped (a line-start wrap prefixes the line
// holding the selection's start), and the selection moved with its words;
// an empty selection leaves the caret between prefix and end text.
ExpandedComposerValue wrapComposerSelection(const ExpandedComposerValue &value, const ComposerWrap &wrap);

struct ExpandedComposerConfig {
    ExpandedComposerValue value;
    std::function<void(const QString &)> onChanged;
    bool allowPhotos = true;
    QStringList photos;
    bool stripMetadata = false;
    // Sends a poll at once; its error text or none. Absent: no poll button.
    std::function<QCoro::Task<std::optional<QString>>(Json)> onSendPoll;
    bool pollFromList = false;
    // ---- what the page uses; absent seams fall back to the app's sheets
    FilePicker *filePicker = nullptr;
    LocalChatOptions *options = nullptr;
    std::optional<QString> scope; // the signed-in account
    std::function<qint64()> nowMs;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> emojiPicker;
    std::function<QCoro::Task<std::optional<Json>>(QWidget *context, bool pollFromList)> pollSheet;
    std::function<QCoro::Task<std::optional<bool>>(QWidget *context, bool enabled, QStringList paths)> privacySheet;
};

class ExpandedChatComposer : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr int kMaxPhotos = 5;
    static constexpr int kCaptionLimit = 2000;

    explicit ExpandedChatComposer(ExpandedComposerConfig config, QWidget *parent = nullptr);
    ~ExpandedChatComposer() override;

    // ---- state, read by tests
    ExpandedComposerValue value() const;
    const QStringList &photos() const { return m_photos; }
    bool stripMetadata() const { return m_stripMetadata; }
    bool isPreview() const { return m_preview; }
    bool isBusy() const { return m_busy; }
    bool canSend() const;
    EmojiTextEdit *editor() const { return m_editor; }
    QWidget *previewView() const { return m_previewView; }
    // The toolbar's buttons in order, the emoji button last.
    const QList<QAbstractButton *> &toolbarButtons() const { return m_toolbar; }
    QAbstractButton *previewToggle() const { return m_previewToggle; }
    QAbstractButton *backButton() const { return m_back; }
    QAbstractButton *sendButton() const { return m_send; }
    QAbstractButton *photosButton() const { return m_photosButton; }
    QAbstractButton *photoDataButton() const { return m_photoData; }
    QAbstractButton *pollButton() const { return m_poll; }
    QList<QAbstractButton *> photoRemoveButtons() const;

    // ---- actions (the buttons')
    void wrapSelection(const ComposerWrap &wrap);
    void togglePreview();
    void close(bool send = false);
    QCoro::Task<> pickEmoji();
    QCoro::Task<> pickPhotos();
    QCoro::Task<> choosePhotoData();
    QCoro::Task<> openPoll();
    void removePhoto(int index);

    QCoro::Task<bool> willPop() override;

protected:
    bool event(QEvent *event) override;

private:
    // Puts the text in once, with the editor's final font and width.
    void placeText();
    void rememberDraft();
    void refresh();
    void rebuildStrip();
    void setBusy(bool busy);
    void showNotice(const QString &text);

    ExpandedComposerConfig m_config;
    QStringList m_photos;
    bool m_stripMetadata = false;
    bool m_preview = false;
    bool m_busy = false;
    bool m_closing = false;
    bool m_textPlaced = false;
    QString m_previousText;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    GlassAppBar *m_bar = nullptr;
    QAbstractButton *m_back = nullptr;
    QAbstractButton *m_previewToggle = nullptr;
    QList<QAbstractButton *> m_toolbar;
    QStackedLayout *m_stack = nullptr;
    EmojiTextEdit *m_editor = nullptr;
    QWidget *m_previewView = nullptr;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_stripRow = nullptr;
    QWidget *m_progress = nullptr;
    QAbstractButton *m_photosButton = nullptr;
    QAbstractButton *m_photoData = nullptr;
    QAbstractButton *m_poll = nullptr;
    QAbstractButton *m_send = nullptr;
};

} // namespace velmina

Q_DECLARE_METATYPE(velmina::ExpandedComposerResult)
