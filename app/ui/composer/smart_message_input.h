#pragma once

// The message input at the bottom of a chat: the text field with its tool
// buttons, the reply banner, the owner's context rows and the action control
// (send, save, busy, record). It owns no chat logic: what it does reaches
// its owner through its signals, and what it shows comes in with the
// configuration, given again on every build of the owner.

#include "utils/clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <qcoro/qcorotask.h>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace velmina {

class ComposerActionControl;
class ComposerRecordingRow;
class ComposerReplyBanner;
class AnimatedEmojiTextEditingController;
class EmojiSuggestionBar;
class LayoutFixSuggestion;
class MessageTextField;
class PerformanceSettings;
class VelminaGlassSurface;

enum class AiDictationPhase { idle, ready, recording, recognizing, typing };

// One build's configuration of the input. A control whose signal the owner
// does not answer is disabled (or absent) by its flag here.
struct SmartMessageInputConfig {
    bool attachEnabled = false;   // attachRequested
    bool stickersEnabled = false; // stickersRequested
    bool showBotMenu = false;     // botMenuRequested; the button exists only with it
    bool stickerPanelOpen = false;
    bool showAttachButton = true;
    bool showStickerButton = true;
    bool recordEnabled = false;
    bool showRecordButton = true;
    bool canSwitchRecordMode = false; // recordModeToggleRequested
    bool videoRecordMode = false;
    bool isRecording = false;
    bool recordingLocked = false;
    bool recordingCancelArmed = false;
    int recordingSeconds = 0;
    int recordingTenths = 0;
    std::optional<std::vector<double>> voiceLevels;
    // The recorder's gestures. Without a start the record button only
    // switches the mode (recordModeToggleRequested), as an input that
    // records nothing needs.
    std::function<void()> onVoicePressStart;
    std::function<void()> onVoicePressEnd;
    std::function<void()> onVoicePressCancel;
    // (global position, offset from the press point; dx right, dy down)
    std::function<void(QPointF, QPointF)> onVoiceLongPressMove;
    std::function<void()> onVideoHoldStart;
    std::function<void()> onVideoHoldEnd;
    std::function<void()> onVideoHoldCancel;
    std::function<void(QPointF, QPointF)> onVideoLongPressMove;
    // The round video's camera controls, shown at the start of the
    // recording bar while a round video records. Taken into the input's
    // widgets as the context panel is.
    QPointer<QWidget> captureDock;
    // Replying when the title is not blank.
    std::optional<QString> replyTitle;
    std::optional<QString> replyPreview;
    // The owner's rows above the field. The input takes it into its own
    // widgets while it shows it: it must not be deleted before the input
    // unless it is taken back first.
    QPointer<QWidget> contextPanel;
    bool pasteImages = false; // Ctrl+V offers the clipboard's image (imagePasted)
    bool pasteFiles = false;  // with pasteImages, its files first (filesPasted)
    // The host's list of files on the clipboard (empty when it has none): a
    // source the input reads, not an event.
    std::function<QCoro::Task<QStringList>()> clipboardFiles;
    // An insertion growing the text by more than maxInsertLength is refused
    // (oversizedPaste); without it nothing is.
    bool limitInserts = false;
    int maxInsertLength = 8000;
    bool editLastOnUp = false; // Up in an empty field (editLastMessageRequested)
    bool isEditing = false;
    bool isSending = false;
    bool hasPendingContent = false;
    std::optional<QString> processingLabel;
    std::optional<QString> hintText;
    bool joinedLayout = false;
    bool attached = false;
    bool compact = false;
    bool animationsEnabled = true;
    bool assistantMode = false;
    AiDictationPhase dictationPhase = AiDictationPhase::idle;
    double fontSize = 16;
    // The account's chat options the field follows.
    bool plainPaste = false;    // the paste entry reads "Вставить без оформления"
    bool continueLists = false; // a line break continues a numbered list
    bool emojiSuggestions = false; // emoji offered for the word just typed
    bool layoutSuggestion = false; // the Russian reading of Latin-layout typing offered under the input
};

// The control at the end of the input, first match wins.
enum class ComposerActionKind {
    busy,          // a send or save runs
    processing,    // dictation busy or a processing label
    editEmpty,     // editing with nothing to save: explains instead
    send,          // something to send (save while editing)
    assistantIdle, // the assistant's button with nothing typed: focuses the field
    emptyAction,   // nothing offered
    record,        // the record button
};
ComposerActionKind composerActionFor(const SmartMessageInputConfig &config, bool textHasContent);
// The control's object name ("send", "edit_empty", ...; empty for busy).
QString composerActionKey(ComposerActionKind kind, const SmartMessageInputConfig &config);

// How long one of the input's motions runs: as asked in the joined layout
// (unless the window reduces motion), else only with animations on and
// motion allowed.
Duration composerMotionDuration(const QWidget *widget, const SmartMessageInputConfig &config, Duration duration);

// The 500 ms between two accepted sends, on the injected clock, counted in
// whole milliseconds: 500 passes, 499 does not.
class ComposerSendDebounce {
public:
    static constexpr qint64 kMinimumGapMs = 500;
    explicit ComposerSendDebounce(const Clock &clock) : m_clock(clock) {}
    // True when this send may go; it then counts as the last accepted one.
    bool accept();

private:
    const Clock &m_clock;
    std::optional<Duration> m_lastSendAt;
};

// The levels a voice meter draws: compact, the last 24 with zeros in front
// up to 24; otherwise the last 18. Each clamped to 0..1.
std::vector<double> voiceMeterLevels(const std::vector<double> &levels, bool compact);

// The recording's time as the bar shows it: "0:07,3" (formatVoiceDuration).
QString recordingTimeText(int seconds, int tenths);
// A round video's time: minutes and seconds of at least two digits, "01:15".
QString formatMinutesSeconds(int seconds);
// Whether the record button records (the owner gave it its gestures).
bool recordsFromButton(const SmartMessageInputConfig &config);

class SmartMessageInput : public QWidget {
    Q_OBJECT
public:
    // The performance settings decide whether the recording mark pulses.
    SmartMessageInput(AnimatedEmojiTextEditingController &text, Clock &clock, PerformanceSettings *performance = nullptr,
                      QWidget *parent = nullptr);
    ~SmartMessageInput() override;

    // Applies a build's configuration; only what changed is redone.
    void setConfig(SmartMessageInputConfig config);
    const SmartMessageInputConfig &config() const { return m_config; }

    MessageTextField *field() const { return m_field; }
    // The control shown in the action dock now (null when the dock is absent).
    QWidget *actionControl() const;
    ComposerActionKind actionKind() const;
    QWidget *actionDock() const;
    QWidget *contextBox() const { return m_contextBox; }
    QWidget *replyBanner() const;
    EmojiSuggestionBar *emojiSuggestionBar() const;
    LayoutFixSuggestion *layoutFixSuggestion() const { return m_layoutFix; }
    QToolButton *stickerButton() const { return m_stickers; }
    QToolButton *botMenuButton() const { return m_botMenu; }
    QToolButton *attachButton() const { return m_attach; }
    // The reveal of the joined context, 0 to 1.
    double contextReveal() const { return m_reveal; }
    bool textHasContent() const { return m_textHasContent; }

    // The only way the input sends: nothing while a send runs or within
    // 500 ms of the last accepted one.
    void debouncedSend();
    // Gives the field the focus when it does not have it.
    void keepFocus();
    // Ctrl+V besides the text paste: the clipboard's files, else its image.
    QCoro::Task<> pasteFromClipboard();

Q_SIGNALS:
    // A receiver may rebuild the input with another configuration, so the
    // input reads nothing of the old one after emitting.
    void sendRequested(); // only through debouncedSend
    void attachRequested();
    void stickersRequested();
    void botMenuRequested();
    void recordModeToggleRequested();
    void recordingSendRequested(); // the locked recording's send
    void replyCancelRequested();
    void imagePasted(const QByteArray &png);
    void filesPasted(const QStringList &paths);
    // The whole text the field would have held, after the refused event.
    void oversizedPaste(const QString &text);
    // Up in an empty field. A receiver that started something sets *started
    // (so it must be connected directly); else the key moves the caret.
    void editLastMessageRequested(bool *started);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshTextState();
    void rebuild();
    void rebuildActionControl();
    void rebuildReplyBanner();
    void syncContextReveal();
    void applyReveal(double value);
    void placeContext();
    void updateSurfaceShape();
    bool hasReply() const;
    bool hasJoinedContext() const;

    AnimatedEmojiTextEditingController &m_text;
    Clock &m_clock;
    PerformanceSettings *m_performance;
    SmartMessageInputConfig m_config;
    ComposerSendDebounce m_debounce;
    bool m_textHasContent = false;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_loosePanel = nullptr; // the context panel's place outside the joined layout
    QVBoxLayout *m_loosePanelLayout = nullptr;
    QWidget *m_contextBox = nullptr;
    QVBoxLayout *m_contextColumn = nullptr;
    ComposerReplyBanner *m_replyBanner = nullptr;
    QPointer<QWidget> m_cachedPanel;
    QWidget *m_surfaceColumn = nullptr;
    VelminaGlassSurface *m_surface = nullptr;
    QToolButton *m_stickers = nullptr;
    QToolButton *m_botMenu = nullptr;
    QToolButton *m_attach = nullptr;
    LayoutFixSuggestion *m_layoutFix = nullptr;
    MessageTextField *m_field = nullptr;
    QPointer<EmojiSuggestionBar> m_emojiBar;
    ComposerRecordingRow *m_recordingRow = nullptr;
    QLabel *m_processingRow = nullptr;
    ComposerActionControl *m_dock = nullptr;
    QVariantAnimation *m_revealAnimation = nullptr;
    std::optional<double> m_revealTarget;
    double m_reveal = 0;
};

} // namespace velmina
