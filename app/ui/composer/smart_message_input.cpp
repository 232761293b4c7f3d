/*
 * Joins the message field, its tool buttons, the reply or context box and the action dock into one
 * composer driven by a single config. setConfig() stores the config and rebuild() applies all of
 * it; changes of the text reach only the dock, through refreshTextState(). The context box opens
 * and closes along m_reveal, a value from 0 to 1 that syncContextReveal() animates and
 * applyReveal() turns into a height, while updateSurfaceShape() fits the surface's corners to it.
 * Sending and pasting leave as signals, so a receiver may rebuild or delete the input while one is
 * being emitted.
 */
#include "ui/composer/smart_message_input.h"
#include "ui/composer/layout_fix_suggestion.h"

#include "l10n/tr.h"
#include "platform/clipboard_dib.h"
#include "theme/color_utils.h"
#include "theme/composer_metrics.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_action_buttons.h"
#include "ui/composer/composer_action_control.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/composer/composer_recording_row.h"
#include "ui/composer/composer_reply_banner.h"
#include "ui/composer/composer_shape.h"
#include "ui/composer/composer_text_model.h"
#include "ui/composer/emoji_suggestions.h"
#include "ui/composer/message_text_field.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmina {

namespace metrics = composer_metrics;

// ---- pure parts ------------------------------------------------------------------

namespace {

// The recording phase is left out on purpose of the callers: the tools and the field stay visible
// during it, and composerActionFor() tests it separately.
bool dictationBusy(const SmartMessageInputConfig &c)
{
    return c.dictationPhase == AiDictationPhase::recognizing || c.dictationPhase == AiDictationPhase::typing;
}

bool sendable(const SmartMessageInputConfig &c, bool textHasContent) { return textHasContent || c.hasPendingContent; }

// A config with nothing to send, nothing in progress, no assistant mode and no record button hides
// the dock. Editing is not asked about, so an emptied edit shows the dock only if one of the other
// conditions holds.
bool dockShown(const SmartMessageInputConfig &c, bool textHasContent)
{
    return c.isSending || c.processingLabel || dictationBusy(c) || sendable(c, textHasContent) || c.assistantMode ||
           (c.recordEnabled && c.showRecordButton);
}

} // namespace

// The order of the tests is the priority. With isSending set and text in the field the result is
// busy, not send; with a processing label it is processing, whatever the text. Moving a test
// changes which state wins.
ComposerActionKind composerActionFor(const SmartMessageInputConfig &c, bool textHasContent)
{
    const bool dictating = c.dictationPhase == AiDictationPhase::recording;
    if (c.isSending)
        return ComposerActionKind::busy;
    if (dictationBusy(c) || c.processingLabel)
        return ComposerActionKind::processing;
    if (c.isEditing && !sendable(c, textHasContent) && !dictating)
        return ComposerActionKind::editEmpty;
    // Text that is present while dictation records does not bring up the send action: the choice
    // falls through to the assistant, empty or record action below.
    if (sendable(c, textHasContent) && !dictating)
        return ComposerActionKind::send;
    if (c.assistantMode)
        return ComposerActionKind::assistantIdle;
    if (!(c.recordEnabled && c.showRecordButton))
        return ComposerActionKind::emptyAction;
    return ComposerActionKind::record;
}

// Gives each kind a stable name; busy has an empty one. The video name needs both the joined
// layout and video mode, so a loose composer in video mode still reports the ordinary record name.
QString composerActionKey(ComposerActionKind kind, const SmartMessageInputConfig &c)
{
    switch (kind) {
    case ComposerActionKind::busy:
        return {};
    case ComposerActionKind::processing:
        return QStringLiteral("processing");
    case ComposerActionKind::editEmpty:
        return QStringLiteral("edit_empty");
    case ComposerActionKind::send:
        return QStringLiteral("send");
    case ComposerActionKind::assistantIdle:
        return QStringLiteral("ai_send_idle");
    case ComposerActionKind::emptyAction:
        return QStringLiteral("empty_action");
    case ComposerActionKind::record:
        return c.joinedLayout && c.videoRecordMode ? QStringLiteral("smart_record_video_button")
                                                   : QStringLiteral("smart_record_action_button");
    }
    return {};
}

// Returns true at most once per kMinimumGapMs. A refused call leaves m_lastSendAt alone, so
// repeated clicks do not push the next permitted send further away. The first call passes because
// no time is stored yet.
bool ComposerSendDebounce::accept()
{
    // Monotonic time keeps a change of the system clock from blocking sends or letting a double
    // one through.
    const Duration now = m_clock.monotonic();
    if (m_lastSendAt &&
        std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_lastSendAt).count() < kMinimumGapMs)
        return false;
    m_lastSendAt = now;
    return true;
}

// 75 seconds and 4 tenths give "1:15,4". Minutes are neither padded nor carried into hours, so
// 3600 seconds give "60:00,0". Tenths are clamped to one digit to keep the text's width steady.
QString recordingTimeText(int seconds, int tenths)
{
    return QStringLiteral("%1:%2,%3")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(std::clamp(tenths, 0, 9));
}

// Pads both parts to two digits: 75 gives "01:15". There is no hour part, so 6000 gives "100:00".
QString formatMinutesSeconds(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Only the handler of the current mode counts: in video mode a config with just a voice handler
// answers false.
bool recordsFromButton(const SmartMessageInputConfig &c)
{
    return c.recordEnabled && (c.videoRecordMode ? bool(c.onVideoHoldStart) : bool(c.onVoicePressStart));
}

// ---- pieces of the view ----------------------------------------------------------

namespace {

// The input's fill with 6 % of the accent mixed in (its alpha kept).
QColor joinedContextFill(const VelminaColors &colors)
{
    const QColor base = colors.input();
    const QColor accent = colors.accent;
    // Moves a channel 6 % of the way to the accent: a base of 0.50 and an accent of 1.00 give
    // 0.53.
    const auto mix = [](double a, double b) { return a + (b - a) * 0.06; };
    return QColor::fromRgbF(float(mix(base.redF(), accent.redF())), float(mix(base.greenF(), accent.greenF())),
                            float(mix(base.blueF(), accent.blueF())), base.alphaF());
}

QToolButton *toolButton(const VelminaIcon &icon, const QString &label, const QString &name)
{
    // The colour passed here is invalid because the real icon is drawn by paintToolIcon() once the
    // theme is known.
    QToolButton *button = makeIconButton(icon, metrics::kToolIconSize, QColor(), label, metrics::kToolButtonSize);
    button->setObjectName(name);
    button->setAccessibleName(label);
    // Without this a click on a tool could take the keyboard focus away from the message field.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void paintToolIcon(QToolButton *button, const VelminaIcon &icon)
{
    // A pixmap does not tell which glyph it shows, so the code point is kept beside it as a
    // property.
    button->setProperty("composerIcon", QVariant::fromValue(int(icon.codePoint)));
    // The colour and the pixel ratio are baked into the pixmap, so a new theme needs another call.
    button->setIcon(VelminaIcons::pixmap(icon, metrics::kToolIconSize, VelminaColors::of(button).textSec,
                                         button->devicePixelRatioF()));
}

} // namespace

// Zero means that the change is applied at once. The joined layout follows only the reduced-motion
// rule; the loose one also needs animationsEnabled and composerMotionAllowed().
Duration composerMotionDuration(const QWidget *w, const SmartMessageInputConfig &c, Duration d)
{
    if (c.joinedLayout)
        return reducedMotionDuration(w, d);
    return c.animationsEnabled && composerMotionAllowed(w) ? reducedMotionDuration(w, d) : Duration::zero();
}

// ---- the input ---------------------------------------------------------------------

SmartMessageInput::SmartMessageInput(AnimatedEmojiTextEditingController &text, Clock &clock, PerformanceSettings *performance,
                                     QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_clock(clock)
    , m_performance(performance)
    , m_debounce(clock)
{
    setObjectName(QStringLiteral("smart_message_input"));
    // The Maximum policy makes the size hint the upper limit of the height, so spare room in the
    // parent's layout does not stretch the composer.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_loosePanel = new QWidget;
    m_loosePanelLayout = new QVBoxLayout(m_loosePanel);
    m_loosePanelLayout->setContentsMargins(0, 0, 0, 0);
    m_loosePanel->hide();
    m_column->addWidget(m_loosePanel);

    // The box that grows out of the top of the surface: the same glass,
    // tinted with a little of the accent.
    m_contextBox = new VelminaGlassSurface;
    m_contextBox->setObjectName(QStringLiteral("composer-joined-context"));
    auto *scroll = new QScrollArea(m_contextBox);
    scroll->setObjectName(QStringLiteral("composer-joined-context-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows past the limit scroll under the wheel; no bar beside them.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_contextColumn = new QVBoxLayout(content);
    m_contextColumn->setContentsMargins(0, metrics::kContextTopPadding, 0, 0);
    m_contextColumn->setSpacing(0);
    // The stretch has to stay last: placeContext() inserts the banner at 0 and the panel at 0 or
    // 1, so the rows keep to the top and spare height falls below them.
    m_contextColumn->addStretch(1);
    // QScrollArea::setWidget() turns autoFillBackground on for the widget it takes, which is why
    // the property is cleared again after this call and not just before it.
    scroll->setWidget(content);
    // The scroll area fills what it is given; the glass shows through here.
    content->setAutoFillBackground(false);
    // The box follows its content's height as rows come and go.
    content->installEventFilter(this);
    auto *boxLayout = new QVBoxLayout(m_contextBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(scroll);
    m_contextBox->hide();

    // The main row: the surface (with the context box above it) and the dock.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_surfaceColumn = new QWidget;
    auto *surfaceColumn = new QVBoxLayout(m_surfaceColumn);
    surfaceColumn->setContentsMargins(0, 0, 0, 0);
    surfaceColumn->setSpacing(0);
    surfaceColumn->addWidget(m_contextBox);

    GlassSurfaceOptions options;
    options.interactive = true;
    m_surface = new VelminaGlassSurface(options);
    m_surface->setObjectName(QStringLiteral("composer-surface"));
    m_surface->installEventFilter(this);
    auto *surfaceRow = new QHBoxLayout(m_surface);
    surfaceRow->setContentsMargins(0, 0, 0, 0);
    surfaceRow->setSpacing(0);

    m_stickers = toolButton(composer_glyphs::stickers(), l10n::tr(QStringLiteral("Стикеры")),
                            QStringLiteral("composer-stickers"));
    m_botMenu = toolButton(composer_glyphs::botMenu(), l10n::tr(QStringLiteral("Меню бота")),
                           QStringLiteral("composer-bot-menu"));
    m_attach = toolButton(composer_glyphs::attach(), l10n::tr(QStringLiteral("Вложения")),
                          QStringLiteral("composer-attach"));
    connect(m_stickers, &QToolButton::clicked, this, &SmartMessageInput::stickersRequested);
    connect(m_botMenu, &QToolButton::clicked, this, &SmartMessageInput::botMenuRequested);
    connect(m_attach, &QToolButton::clicked, this, &SmartMessageInput::attachRequested);
    // The callback reads m_config when it runs, not now, so a theme change while the sticker panel
    // is open repaints the keyboard glyph and not the stickers one.
    for (QToolButton *button : {m_stickers, m_botMenu, m_attach})
        whenThemed(button, [this](QWidget *w) {
            auto *b = static_cast<QToolButton *>(w);
            if (b == m_stickers)
                paintToolIcon(b, m_config.stickerPanelOpen ? composer_glyphs::keyboard() : composer_glyphs::stickers());
            else
                paintToolIcon(b, b == m_botMenu ? composer_glyphs::botMenu() : composer_glyphs::attach());
        });

    m_field = new MessageTextField(m_text);
    m_field->installEventFilter(this);
    // The corner radii depend on the surface's height, which follows the field as lines are added
    // or removed.
    connect(m_field, &MessageTextField::heightChanged, this, [this] { updateSurfaceShape(); });
    m_emojiBar = new EmojiSuggestionBar(m_field);

    m_recordingRow = new ComposerRecordingRow(m_clock, m_performance);
    connect(m_recordingRow, &ComposerRecordingRow::cancelRequested, this, [this] {
        // A receiver may rebuild the input: the handler is copied first.
        const auto cancel = m_config.videoRecordMode ? m_config.onVideoHoldCancel : m_config.onVoicePressCancel;
        if (cancel)
            cancel();
    });
    m_recordingRow->hide();

    m_processingRow = plainLabel(l10n::tr(QStringLiteral("Распознавание...")));
    m_processingRow->setObjectName(QStringLiteral("composer-processing-row"));
    m_processingRow->setContentsMargins(metrics::kProcessingRowPadding);
    m_processingRow->setMinimumHeight(metrics::kStandInRowMinHeight);
    m_processingRow->hide();

    // Bottom alignment keeps the tools beside the last line while the field grows upwards. The
    // field, the recording row and the processing row share the stretching middle, and rebuild()
    // shows exactly one of them.
    surfaceRow->addWidget(m_stickers, 0, Qt::AlignBottom);
    surfaceRow->addWidget(m_botMenu, 0, Qt::AlignBottom);
    surfaceRow->addWidget(m_field, 1, Qt::AlignBottom);
    surfaceRow->addWidget(m_recordingRow, 1);
    surfaceRow->addWidget(m_processingRow, 1);
    surfaceRow->addWidget(m_attach, 0, Qt::AlignBottom);
    surfaceColumn->addWidget(m_surface);

    m_dock = new ComposerActionControl(m_clock, m_performance);
    // The dock's click and the field's send hook both end in debouncedSend(), so a key press right
    // after a click counts as the same send.
    connect(m_dock, &ComposerActionControl::sendClicked, this, &SmartMessageInput::debouncedSend);
    connect(m_dock, &ComposerActionControl::assistantIdleClicked, this, &SmartMessageInput::keepFocus);
    connect(m_dock, &ComposerActionControl::recordModeToggleRequested, this,
            &SmartMessageInput::recordModeToggleRequested);
    connect(m_dock, &ComposerActionControl::recordingSendRequested, this, &SmartMessageInput::recordingSendRequested);

    row->addWidget(m_surfaceColumn, 1, Qt::AlignBottom);
    row->addWidget(m_dock, 0, Qt::AlignBottom);
    m_column->addLayout(row);
    m_layoutFix = new LayoutFixSuggestion(m_text);
    m_column->addWidget(m_layoutFix);

    // These end values are only initial ones; syncContextReveal() sets both anew before each
    // start.
    m_revealAnimation = new QVariantAnimation(this);
    m_revealAnimation->setStartValue(0.0);
    m_revealAnimation->setEndValue(1.0);
    connect(m_revealAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyReveal(value.toDouble()); });

    connect(&m_text, &AnimatedEmojiTextEditingController::changed, this, &SmartMessageInput::refreshTextState);
    // Has to be set before the first rebuild(), which chooses the dock's action from it. Later
    // changes arrive through refreshTextState().
    m_textHasContent = !m_text.text().trimmed().isEmpty();
    rebuild();
}

SmartMessageInput::~SmartMessageInput() = default;

QWidget *SmartMessageInput::actionControl() const { return m_dock->control(); }

ComposerActionKind SmartMessageInput::actionKind() const { return m_dock->kind(); }

QWidget *SmartMessageInput::actionDock() const { return m_dock; }

// Null when no banner has been built. It can also outlive the reply: while the joined box
// collapses the banner stays, although hasReply() is already false.
QWidget *SmartMessageInput::replyBanner() const { return m_replyBanner; }

// A title made only of spaces counts as no reply.
bool SmartMessageInput::hasReply() const { return m_config.replyTitle && !m_config.replyTitle->trimmed().isEmpty(); }

// Recording suspends the joined context without dropping the reply: when isRecording goes back to
// false with the reply still set, the box opens again.
bool SmartMessageInput::hasJoinedContext() const
{
    return m_config.joinedLayout && !m_config.isRecording && (hasReply() || m_config.contextPanel);
}

// The whole config is replaced, so an option left at its default is switched off instead of
// keeping its earlier value. The handlers in the old config are destroyed here, so code that may
// be re-entered has to run a copy of them.
void SmartMessageInput::setConfig(SmartMessageInputConfig config)
{
    m_config = std::move(config);
    rebuild();
}

void SmartMessageInput::refreshTextState()
{
    // Trimming makes a text of spaces or line breaks count as empty, so it never turns the dock to
    // send by itself.
    const bool hasContent = !m_text.text().trimmed().isEmpty();
    // Typing that keeps the text non-empty rebuilds nothing here.
    if (hasContent == m_textHasContent)
        return;
    m_textHasContent = hasContent;
    rebuildActionControl();
}

EmojiSuggestionBar *SmartMessageInput::emojiSuggestionBar() const { return m_emojiBar; }

// Applies the entire config each time and so has to be cheap to repeat: the costlier steps, such
// as icons and glass options, first compare with what is already shown.
void SmartMessageInput::rebuild()
{
    const SmartMessageInputConfig &c = m_config;
    const bool toolsHidden = dictationBusy(c) || c.isRecording;

    m_stickers->setVisible(!toolsHidden && c.showStickerButton);
    m_stickers->setEnabled(c.stickersEnabled);
    const QString stickerLabel =
        c.stickerPanelOpen ? l10n::tr(QStringLiteral("Клавиатура")) : l10n::tr(QStringLiteral("Стикеры"));
    // The tooltip doubles as the record of the state shown, so the icon is rendered again only
    // when the panel opens or closes.
    if (m_stickers->toolTip() != stickerLabel) {
        m_stickers->setToolTip(stickerLabel);
        m_stickers->setAccessibleName(stickerLabel);
        paintToolIcon(m_stickers, c.stickerPanelOpen ? composer_glyphs::keyboard() : composer_glyphs::stickers());
    }
    m_botMenu->setVisible(!toolsHidden && c.showBotMenu);
    if (m_emojiBar)
        m_emojiBar->setActive(!toolsHidden && c.emojiSuggestions);
    m_layoutFix->setActive(!toolsHidden && c.layoutSuggestion);
    m_attach->setVisible(!toolsHidden && c.showAttachButton);
    m_attach->setEnabled(c.attachEnabled);

    // Recognizing wins over isRecording: if both are set, the processing row shows and the
    // recording row stays hidden. With neither set, the field is visible.
    const bool recognizing = c.dictationPhase == AiDictationPhase::recognizing;
    m_processingRow->setVisible(recognizing);
    m_recordingRow->setVisible(!recognizing && c.isRecording);
    m_field->setVisible(!recognizing && !c.isRecording);
    if (c.isRecording)
        m_recordingRow->setRecording({.video = c.videoRecordMode,
                                      .seconds = c.recordingSeconds,
                                      .tenths = c.recordingTenths,
                                      .levels = c.voiceLevels.value_or(std::vector<double>{}),
                                      .cancelArmed = c.recordingCancelArmed,
                                      .locked = c.recordingLocked,
                                      .joined = c.joinedLayout,
                                      .captureDock = c.videoRecordMode ? c.captureDock : nullptr});

    // The field.
    m_field->setHint(c.hintText ? *c.hintText
                                : hasReply() ? l10n::tr(QStringLiteral("Ваш ответ…"))
                                             : l10n::tr(QStringLiteral("Сообщение…")));
    m_field->setTextSize(c.fontSize);
    QMargins fieldPadding = c.joinedLayout ? metrics::kFieldPaddingJoined : metrics::kFieldPaddingLoose;
    // Only the joined layout has a compact top padding; the compact flag leaves the loose padding
    // as it is.
    if (c.joinedLayout && c.compact)
        fieldPadding.setTop(metrics::kFieldTopJoinedCompact);
    m_field->setContentPadding(fieldPadding);
    // The hooks are built from scratch, so one whose option has been switched off stays empty
    // instead of surviving from the last build.
    MessageTextField::Hooks hooks;
    hooks.send = [this] { debouncedSend(); };
    hooks.plainPasteLabel = c.plainPaste;
    hooks.continueLists = c.continueLists;
    if (c.editLastOnUp)
        hooks.editLastMessage = [this] {
            bool started = false;
            // The receiver answers through the pointer to this local, so the signal needs a direct
            // connection: a queued one would write after the variable is gone. With no receiver
            // the answer stays false.
            Q_EMIT editLastMessageRequested(&started);
            return started;
        };
    if (c.limitInserts) {
        hooks.oversizedInsert = [this](const QString &text) { Q_EMIT oversizedPaste(text); };
        hooks.maxInsertLength = c.maxInsertLength;
    }
    if (c.pasteImages)
        hooks.pasteFromClipboard = [this] { spawnDetached(pasteFromClipboard()); };
    m_field->setHooks(std::move(hooks));

    // The surface: flat against the window edge when attached, else glass.
    {
        // Starting from the current options keeps the corner radii that updateSurfaceShape() has
        // set.
        GlassSurfaceOptions options = m_surface->options();
        options.interactive = true;
        // The focus is read again here because eventFilter() changes the emphasis between builds,
        // and a fixed value would undo it.
        options.emphasized = m_field->hasFocus();
        options.animationsEnabled = c.animationsEnabled;
        if (c.attached) {
            options.color = QColor(Qt::transparent);
            options.borderColor = QColor(Qt::transparent);
        } else {
            options.color = VelminaColors::of(this).input();
            options.borderColor.reset();
        }
        // Only the options touched above are compared. The radius is left out because
        // updateSurfaceShape() looks after it, and interactive because it is true from
        // construction on.
        const GlassSurfaceOptions &now = m_surface->options();
        // Every build of the page comes here: the surface changes only when its look does.
        if (options.emphasized != now.emphasized || options.animationsEnabled != now.animationsEnabled ||
            options.color != now.color || options.borderColor != now.borderColor)
            m_surface->setOptions(options);
        const int pad = c.joinedLayout && !c.compact ? metrics::kSurfacePaddingJoined : 0;
        if (m_surface->contentsMargins() != QMargins(0, pad, 0, pad))
            m_surface->setContentsMargins(0, pad, 0, pad);
    }

    // The order matters: the banner has to exist before placeContext() puts it into a layout, the
    // content has to be in place before the reveal measures it, and the shape comes last because
    // it reads m_reveal and whether the box is visible.
    rebuildReplyBanner();
    placeContext();
    rebuildActionControl();
    syncContextReveal();
    updateSurfaceShape();
}

// Creates the banner on the first reply and reuses it for later ones. When the reply goes, the
// banner is deleted at once, unless the joined box is closing; then applyReveal() deletes it on
// reaching zero. If a context panel keeps the box open, there is no closing to wait for and it
// goes here.
void SmartMessageInput::rebuildReplyBanner()
{
    const SmartMessageInputConfig &c = m_config;
    if (!hasReply()) {
        // While the joined box collapses its last content stays.
        if (m_replyBanner && !(c.joinedLayout && m_reveal > 0 && !hasJoinedContext() && !c.isRecording)) {
            delete m_replyBanner;
            m_replyBanner = nullptr;
        }
        return;
    }
    if (!m_replyBanner) {
        m_replyBanner = new ComposerReplyBanner;
        connect(m_replyBanner, &ComposerReplyBanner::cancelRequested, this, &SmartMessageInput::replyCancelRequested);
    }
    m_replyBanner->setOnPanel(!c.joinedLayout);
    m_replyBanner->setReply(*c.replyTitle, c.replyPreview);
}

void SmartMessageInput::placeContext()
{
    const SmartMessageInputConfig &c = m_config;
    // Outside the joined layout: the panel above everything, then the
    // reply banner on its own panel.
    if (!c.joinedLayout) {
        // This frees the layout items only; the widgets behind them live on and are added again
        // below, panel first and banner second.
        while (QLayoutItem *item = m_loosePanelLayout->takeAt(0))
            delete item;
        if (c.contextPanel) {
            m_loosePanelLayout->addWidget(c.contextPanel);
            c.contextPanel->show();
        }
        if (m_replyBanner) {
            // addWidget() also moves the banner under the loose panel if it was last shown in the
            // joined box.
            m_loosePanelLayout->addWidget(m_replyBanner);
            m_loosePanelLayout->addSpacing(metrics::kLooseReplyGap);
        }
        m_loosePanel->setVisible(c.contextPanel || m_replyBanner);
        m_contextBox->hide();
        m_cachedPanel = c.contextPanel;
        return;
    }
    m_loosePanel->hide();
    // The joined box: in the surface's column, or an item of its own when
    // attached.
    {
        auto *box = static_cast<VelminaGlassSurface *>(m_contextBox);
        GlassSurfaceOptions options = box->options();
        const double top = c.attached ? 0 : metrics::kContextTopRadius;
        options.borderRadius = CornerRadii{top, top, 0, 0};
        options.color = joinedContextFill(VelminaColors::of(this));
        if (!(options.borderRadius == box->options().borderRadius) || options.color != box->options().color)
            box->setOptions(options);
    }
    auto *surfaceColumn = static_cast<QVBoxLayout *>(m_surfaceColumn->layout());
    // The box changes layout only when it sits in the wrong one, so repeated builds do not disturb
    // it. Index 1 of m_column lies between the loose panel and the main row; there the box spans
    // the dock's width too, while inside the surface's column it is only as wide as the surface.
    if (c.attached && surfaceColumn->indexOf(m_contextBox) >= 0) {
        surfaceColumn->removeWidget(m_contextBox);
        m_column->insertWidget(1, m_contextBox);
    } else if (!c.attached && m_column->indexOf(m_contextBox) >= 0) {
        m_column->removeWidget(m_contextBox);
        surfaceColumn->insertWidget(0, m_contextBox);
    }
    // While a joined context is live the cache follows the config. Once the context is gone the
    // old panel is kept, so the closing box still has something to show; applyReveal() clears it
    // at the end.
    if (hasJoinedContext() || !m_cachedPanel)
        m_cachedPanel = c.contextPanel;
    // The column's content: the banner, then the panel (kept while collapsing).
    if (m_replyBanner && m_contextColumn->indexOf(m_replyBanner) != 0) {
        m_contextColumn->removeWidget(m_replyBanner);
        m_contextColumn->insertWidget(0, m_replyBanner);
    }
    // The panel goes under the banner: index 1 with a banner, 0 without. One already in the column
    // is not inserted again.
    if (m_cachedPanel && m_contextColumn->indexOf(m_cachedPanel) < 0)
        m_contextColumn->insertWidget(m_replyBanner ? 1 : 0, m_cachedPanel);
    if (m_cachedPanel)
        m_cachedPanel->show();
    // A box that is closing lets the mouse through, so a click cannot land on rows whose reply or
    // panel is already gone from the config.
    m_contextBox->setAttribute(Qt::WA_TransparentForMouseEvents, !hasJoinedContext());
}

// Steers m_reveal to 1 when there is a joined context and to 0 otherwise. rebuild() calls it every
// time, so it must not restart a motion that is already heading for the same end.
void SmartMessageInput::syncContextReveal()
{
    const double target = hasJoinedContext() ? 1.0 : 0.0;
    const Duration duration = composerMotionDuration(this, m_config, std::chrono::milliseconds(220));
    // With no motion the value is applied even if the target is unchanged, which also measures the
    // content again on each build.
    if (duration <= Duration::zero()) {
        m_revealAnimation->stop();
        m_revealTarget = target;
        applyReveal(target);
        return;
    }
    if (m_revealTarget == target)
        return;
    m_revealTarget = target;
    m_revealAnimation->stop();
    m_revealAnimation->setDuration(int(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
    m_revealAnimation->setEasingCurve(QEasingCurve::OutQuint);
    // Starting from the current value avoids a jump on reversal: a box opened to 0.4 when the
    // reply is cancelled closes from 0.4 to 0.
    m_revealAnimation->setStartValue(m_reveal);
    m_revealAnimation->setEndValue(target);
    m_revealAnimation->start();
}

// Turns one step of the reveal into the box's height and visibility and, at zero, lets the last
// content go. It may be called again with the same value when only the content has changed.
void SmartMessageInput::applyReveal(double value)
{
    m_reveal = value;
    const bool recordingJoined = m_config.joinedLayout && m_config.isRecording;
    // The first 12 % gives no height, as updateSurfaceShape() uses it to square the surface's top
    // corners. After that the height grows evenly: 0.12 gives 0, 0.56 gives 0.5 and 1 gives 1.
    const double heightFactor = std::clamp((value - 0.12) / 0.88, 0.0, 1.0);
    if (value <= 0 && !hasJoinedContext()) {
        // Collapsed: the last content goes.
        if (m_cachedPanel && m_contextColumn->indexOf(m_cachedPanel) >= 0) {
            // The panel is taken out and hidden but not deleted, since the config may hand the
            // same widget in again; placeContext() then inserts and shows it.
            m_contextColumn->removeWidget(m_cachedPanel);
            m_cachedPanel->hide();
        }
        m_cachedPanel = nullptr;
        // The banner is spared if a reply is still set, as happens when recording has closed the
        // box.
        if (m_replyBanner && !hasReply()) {
            delete m_replyBanner;
            m_replyBanner = nullptr;
        }
    }
    const bool content = m_cachedPanel || m_replyBanner;
    const bool shown = m_config.joinedLayout && !recordingJoined && heightFactor > 0 && content;
    if (shown) {
        const QWidget *window = this->window();
        // The limit is a share of the window's height, held between a fixed minimum and maximum,
        // so long content cannot fill a small window.
        const int limit = std::clamp(int(metrics::kContextHeightShare * (window ? window->height() : 600)),
                                     metrics::kContextMinHeight, metrics::kContextMaxHeight);
        auto *scroll = m_contextBox->findChild<QScrollArea *>();
        // Rows may have been added just now; activating the layout brings the size hint up to date
        // without waiting for the event loop.
        if (QLayout *layout = scroll->widget()->layout())
            layout->activate();
        const int natural = std::min(limit, scroll->widget()->sizeHint().height());
        // With content 200 high, a limit of 120 and a factor of 0.5 the box gets min(120, 200) *
        // 0.5 = 60. At least one pixel is kept, so a box counted as shown never has zero height.
        m_contextBox->setFixedHeight(std::max(1, int(std::round(natural * heightFactor))));
        // Aligned to its bottom: a cut box shows the rows next to the field.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        m_contextBox->show();
    } else {
        m_contextBox->hide();
    }
    // Comes after show() or hide(), because the top corners depend on whether the box is visible.
    updateSurfaceShape();
}

void SmartMessageInput::updateSurfaceShape()
{
    const SmartMessageInputConfig &c = m_config;
    GlassSurfaceOptions options = m_surface->options();
    if (c.joinedLayout && c.attached) {
        options.borderRadius = CornerRadii::all(0);
    } else {
        AdaptiveComposerBorderRadius shape;
        shape.largestRadius = c.joinedLayout ? metrics::kSurfaceRadiusJoined : metrics::kSurfaceRadiusLoose;
        shape.collapsedHeight = c.joinedLayout ? ComposerActionControl::sizeFor(c) : metrics::kSurfaceCollapsedHeight;
        // The larger of the two is taken because the real height can lag behind the size hint
        // until the layout has run.
        const double height = std::max(m_surface->height(), m_surface->sizeHint().height());
        const double r = shape.radiiFor(height).bottom;
        // The surface loses its upper rounding in the first 12 % of the reveal.
        const double topFactor =
            c.joinedLayout && !c.isRecording ? std::clamp(1 - m_reveal / 0.12, 0.0, 1.0) : 1.0;
        // At a reveal of 0.06 the factor is 0.5, so a radius of 20 becomes 10 at the top; from
        // 0.12 on it is 0. A visible box forces 0 in any case, so no gap opens between it and the
        // surface.
        const double top = c.joinedLayout && m_contextBox->isVisible() ? 0 : topFactor * r;
        options.borderRadius = CornerRadii{top, top, r, r};
    }
    // Runs on each resize and each step of the reveal, so equal radii stop here.
    if (!(options.borderRadius == m_surface->options().borderRadius))
        m_surface->setOptions(options);
}

void SmartMessageInput::rebuildActionControl()
{
    // A hidden dock takes no room in the row, and the surface widens into its place.
    m_dock->setVisible(dockShown(m_config, m_textHasContent));
    m_dock->apply(m_config, m_textHasContent);
}

void SmartMessageInput::debouncedSend()
{
    // isSending is tested first because accept() stores the time when it agrees; a click refused
    // for a running send must not use up the gap.
    if (m_config.isSending || !m_debounce.accept())
        return;
    // The receiver may delete the input while handling the signal; the guard keeps keepFocus()
    // from running on a deleted object.
    QPointer<SmartMessageInput> self(this);
    Q_EMIT sendRequested();
    if (self)
        keepFocus();
}

// Tries files first and an image second, and emits at most one signal. Files win because a
// clipboard can offer both for the same copy.
QCoro::Task<> SmartMessageInput::pasteFromClipboard()
{
    QPointer<SmartMessageInput> self(this);
    if (m_config.pasteFiles && m_config.clipboardFiles) {
        QStringList files;
        try {
            QCoro::Task<QStringList> reading = m_config.clipboardFiles();
            files = co_await std::move(reading);
        } catch (...) {
            files.clear(); // a failed read falls through to the image
        }
        // The input may have been deleted during the wait, so this test has to come before any use
        // of a member.
        if (!self)
            co_return;
        if (!files.isEmpty()) {
            // The option is read again because the config may have changed during the wait. If it
            // is now off, the files are dropped and no image is tried in their place.
            if (m_config.pasteFiles)
                Q_EMIT filesPasted(files);
            co_return;
        }
    }
    if (!m_config.pasteImages)
        co_return;
    // Clipboard failures end the paste silently; the text paste is unaffected.
    const std::optional<QByteArray> image = readClipboardImage();
    if (image && !image->isEmpty())
        Q_EMIT imagePasted(*image);
}

void SmartMessageInput::keepFocus()
{
    if (!m_field->hasFocus())
        m_field->setFocus(Qt::OtherFocusReason);
}

// Only watches the events: each one is passed on to the base class, so the field, the surface and
// the content still handle it themselves.
bool SmartMessageInput::eventFilter(QObject *watched, QEvent *event)
{
    // A row that changes its height in an open box needs a new box height at the same reveal. The
    // call is queued so that it runs after the layout request has been handled, not in the middle
    // of it.
    if (watched == m_contextColumn->parentWidget() && event->type() == QEvent::LayoutRequest && m_reveal > 0)
        QMetaObject::invokeMethod(this, [this] { applyReveal(m_reveal); }, Qt::QueuedConnection);
    if (watched == m_surface && event->type() == QEvent::Resize)
        updateSurfaceShape();
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The surface is emphasized while the field has the focus.
        GlassSurfaceOptions options = m_surface->options();
        options.emphasized = event->type() == QEvent::FocusIn;
        // Sets the emphasis directly, since moving the focus does not call rebuild().
        m_surface->setOptions(options);
    }
    return QWidget::eventFilter(watched, event);
}

void SmartMessageInput::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new parent or palette can change what composerMotionDuration() returns. If that is now
    // zero, a running reveal jumps to its end; otherwise an unchanged target leaves the motion
    // alone.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        syncContextReveal();
}

} // namespace velmina
