/*
 * Runs on-device transcription of one voice message and shows its states in a sheet. The first
 * showEvent() notes the user and the sound and starts checkModel(); run() then gets a local audio
 * file, sends it to the host over a method channel and stores the cleaned text. Progress comes
 * back through onProgress(), matched by request id. These methods change the member state and call
 * sync(), which rebuilds the content from it. Since the coroutines can outlast the sheet, they
 * test a weak pointer to m_alive after waiting, before they touch members.
 */
#include "ui/chat/voice_transcription_sheet.h"

#include "channel/method_codec.h"
#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "models/message.h"
#include "state/app_state.h"
#include "state/downloads/downloads_state.h"
#include "state/downloads/file_download_service.h"
#include "state/message_view/chat_message_view.h"
#include "state/playback/voice_transcripts.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/composer/tool_sheet_parts.h"
#include "ui/glass/glass_sheet_body.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

using channel::EncodableMap;
using channel::EncodableValue;
using channel::MethodReply;

// Request ids are unique within a run of the app.
int g_requestCounter = 0;

// Turns each outcome of a host call into a MethodReply, so callers have one type to test: no
// channel gives "not implemented", a call that cannot be sent gives the error "unencodable", and
// an empty reply gives "undecodable". The channel pointer is not used after the wait, when the
// sheet that owns it may be gone.
QCoro::Task<MethodReply> callTranscriptionHost(channel::MethodChannel *channel, std::string method,
                                               EncodableValue arguments = {})
{
    if (!channel)
        co_return MethodReply::notImplemented();
    Completion<std::optional<MethodReply>> replied;
    if (!channel->invokeMethod(std::move(method), std::move(arguments), replied.completer()))
        co_return MethodReply::error("unencodable");
    auto waiting = replied.wait();
    const std::optional<MethodReply> reply = co_await std::move(waiting);
    co_return reply ? *reply : MethodReply::error("undecodable");
}

// Returns a pointer into the map itself, or null for a missing key, so the result must not be kept
// longer than the map.
const EncodableValue *transcriptionEventValue(const EncodableMap &map, const char *key)
{
    const auto found = map.find(std::string(key));
    return found == map.end() ? nullptr : &found->second;
}

QString unavailableText() { return l10n::tr(QStringLiteral("Расшифровка недоступна на этом устройстве.")); }
QString openFailedText() { return l10n::tr(QStringLiteral("Не удалось открыть запись. Попробуйте ещё раз.")); }

QLabel *transcriptionText(const QString &text, ToolSheetInk ink)
{
    QLabel *label = toolSheetLabel(text, 15, false, ink);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A fraction gives a bar with a value, and none gives a busy bar.
QProgressBar *transcriptionBar(std::optional<double> fraction)
{
    auto *bar = new QProgressBar;
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    if (fraction) {
        bar->setRange(0, 100);
        // Clamped first, since the fraction comes from a percentage the host sent. Rounding
        // matters too: 29 % arrives as 0.29, and 0.29 * 100 is slightly below 29 in floating
        // point, so a plain cast would show 28.
        bar->setValue(int(std::lround(std::clamp(*fraction, 0.0, 1.0) * 100)));
    } else {
        bar->setRange(0, 0); // runs without a value
    }
    return bar;
}

} // namespace

// Maps the host's error codes to texts. Codes not listed here, among them "unencodable" and
// "undecodable" from callTranscriptionHost(), end in the general text about a recording that could
// not be read.
QString voiceTranscriptionErrorText(const QString &code)
{
    if (code == u"model")
        return l10n::tr(QStringLiteral("Не удалось подготовить модель. Проверьте интернет и свободное место."));
    if (code == u"too_long")
        return l10n::tr(QStringLiteral("Можно расшифровать голосовое длиной до пяти минут."));
    if (code == u"no_speech")
        return l10n::tr(QStringLiteral("Речь в сообщении не распознана."));
    if (code == u"recognition")
        return l10n::tr(QStringLiteral("Не удалось распознать речь. Попробуйте ещё раз."));
    if (code == u"busy")
        return l10n::tr(QStringLiteral("Другое голосовое ещё обрабатывается."));
    if (code == u"unavailable")
        return unavailableText();
    return l10n::tr(QStringLiteral("Не удалось прочитать запись."));
}

// Binds the sheet to the app's state. The callbacks hold a reference to the state, which must
// therefore outlive them, and look things up at each call, while the temp folder and language are
// read once here. The snack callback is left empty, so copy() gives no notice unless a caller sets
// it.
VoiceTranscriptionDeps VoiceTranscriptionDeps::of(AppState &state, const QString &chatId, const QString &messageId,
                                                  VoiceTranscripts *transcripts, channel::BinaryMessenger *messenger)
{
    VoiceTranscriptionDeps d;
    d.messenger = messenger;
    d.currentUserId = [&state] { return state.currentUserId(); };
    // Searches the chat's stored messages anew at each call, which is how the sheet notices a
    // message that was edited or removed. No maps for the chat, no matching id and a message that
    // cannot be parsed all give no source.
    d.currentSource = [&state, chatId, messageId]() -> std::optional<QString> {
        const auto maps = state.messageView().chatMessageMaps(chatId);
        if (!maps)
            return std::nullopt;
        for (const auto &map : *maps) {
            if (!map)
                continue;
            // A message may carry its id under "_id" or "id"; the first wins when both are there.
            // Both are compared as strings.
            const Json *id = field(*map, "_id");
            if (idToString(id ? id : field(*map, "id")) != messageId)
                continue;
            const MessagePtr message = Message::fromJson(*map, state.clock());
            return message ? voiceAudioSourceOf(*message) : std::nullopt;
        }
        return std::nullopt;
    };
    d.cachedCopy = [&state](QString source) { return state.downloads().service().videoNoteCacheFile(std::move(source), false); };
    d.download = [&state](QString source, CancelTokenPtr cancel) {
        return state.downloads().service().downloadToPlaybackFile(std::move(source), QStringLiteral("voice_message.m4a"),
                                                                  std::move(cancel));
    };
    d.tempDir = state.paths().tempDir();
    d.transcripts = transcripts;
    d.messageId = messageId;
    d.appLanguage = AppLang::code();
    return d;
}

// The language is read from m_deps because deps has already been moved from at that point. This
// relies on m_deps being declared before m_language, as members are initialised in declaration
// order.
VoiceTranscriptionSheet::VoiceTranscriptionSheet(VoiceTranscriptionDeps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_language(m_deps.appLanguage == u"en" ? QStringLiteral("en") : QStringLiteral("ru"))
{
    setObjectName(QStringLiteral("voice-transcription-sheet"));
    // Without a messenger m_channel stays null. Calls to the host then answer "not implemented",
    // and the sheet ends up showing that transcription is unavailable.
    if (m_deps.messenger) {
        m_channel = std::make_unique<channel::MethodChannel>(*m_deps.messenger, "velmina/voice_transcription");
        const std::weak_ptr<bool> alive = m_alive;
        m_channel->setMethodCallHandler(
            [this, alive](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
                // Only "progress" with a map as its argument has an effect. Every call is answered
                // with success, including unknown methods, so the host is not left waiting for a
                // reply.
                if (call.method == "progress" && !alive.expired())
                    if (const auto *map = call.arguments.getIf<EncodableMap>())
                        onProgress(*map);
                result->success();
            });
    }
    QVBoxLayout *column = glassSheetBody(this, {.margins = QMargins(0, 0, 0, 16), .spacing = 0});
    column->addWidget(new VelminaSheetHeader({.title = l10n::tr(QStringLiteral("Расшифровка голосового")),
                                              .subtitle = l10n::tr(QStringLiteral("Распознавание на устройстве")),
                                              .icon = hugeIcon(0xF5A0),
                                              .onClose = [this] { closeEnclosingLayer(this); }}));
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(20, 8, 20, 8);
    column->addLayout(m_body);
    column->addStretch(1);
}

// Members still exist while this body runs, so m_alive has not expired yet; m_closed covers that
// gap for a coroutine that resumes meanwhile. The handler is removed last because it captures this
// sheet.
VoiceTranscriptionSheet::~VoiceTranscriptionSheet()
{
    // Closing cancels a running request with the service too.
    m_closed = true;
    // Comes after m_closed is set: if cancelling the token resumes run() at once, run() finds the
    // sheet closed, removes its files and leaves the widgets alone.
    cancel();
    if (m_channel)
        m_channel->setMethodCallHandler({});
}

QSize VoiceTranscriptionSheet::sizeHint() const
{
    // Tall enough for its fullest state from the start: the sheet does not
    // jump, nor lose its lower part, as the states follow one another.
    QSize hint = QWidget::sizeHint();
    hint.setHeight(std::max(hint.height(), 360));
    return hint;
}

// A widget can be shown more than once, but the setup belongs to the first time only. The user and
// source noted here are what verifyAccess() and copy() later compare against; taking them again
// would let a changed message pass as the original one.
void VoiceTranscriptionSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    m_owner = m_deps.currentUserId ? m_deps.currentUserId() : QString();
    m_initialSource = m_deps.currentSource ? m_deps.currentSource() : std::nullopt;
    m_available = m_initialSource.has_value();
    // Started only when there is a sound to transcribe. Without one, sync() shows that the message
    // is no longer available and the host is not asked.
    if (m_available)
        spawnDetached(checkModel());
    sync();
}

// Asks the host once whether its model is installed. m_modelInstalled has three states: empty
// while unknown, false when a download is needed, true when ready. A failed check leaves it empty
// and sets m_error, so sync() offers no start button and run() refuses to start.
QCoro::Task<> VoiceTranscriptionSheet::checkModel()
{
    const std::weak_ptr<bool> alive = m_alive;
    QCoro::Task<MethodReply> asking = callTranscriptionHost(m_channel.get(), "isModelInstalled");
    const MethodReply reply = co_await std::move(asking);
    // The weak pointer must be tested first: m_closed is a member and may be read only while the
    // sheet exists.
    if (alive.expired() || m_closed)
        co_return;
    if (const EncodableValue *value = reply.result()) {
        // A reply of another type than bool counts as a model that is not installed.
        const bool *installed = value->getIf<bool>();
        m_modelInstalled = installed && *installed;
    } else if (const auto *failure = reply.errorInfo()) {
        m_error = QString::fromStdString(failure->code) == u"unavailable" ? unavailableText()
                                                                          : l10n::tr(QStringLiteral("Модель пока недоступна."));
    } else {
        m_error = unavailableText();
    }
    sync();
}

// Takes a progress event only while a request is held and only if its "requestId" is that
// request's. With request "4" running, a late event for "3" is dropped and cannot overwrite the
// phase or percentage of "4".
void VoiceTranscriptionSheet::onProgress(const EncodableMap &event)
{
    if (m_closed || !m_requestId)
        return;
    const EncodableValue *id = transcriptionEventValue(event, "requestId");
    const std::string *text = id ? id->getIf<std::string>() : nullptr;
    if (!text || QString::fromStdString(*text) != *m_requestId)
        return;
    // Phase and percentage are cleared before being read, so an event that omits one does not
    // leave the previous value on screen.
    m_phase.reset();
    if (const EncodableValue *phase = transcriptionEventValue(event, "phase"))
        if (const std::string *p = phase->getIf<std::string>())
            m_phase = QString::fromStdString(*p);
    m_percent.reset();
    // The codec can deliver an integer as 32 or 64 bits wide, so both are tried; another type
    // leaves the percentage empty.
    if (const EncodableValue *percent = transcriptionEventValue(event, "percent")) {
        if (const std::int32_t *p = percent->getIf<std::int32_t>())
            m_percent = *p;
        else if (const std::int64_t *p64 = percent->getIf<std::int64_t>())
            m_percent = int(*p64);
    }
    // Reading audio or recognising speech means the model is in place, even if this run began by
    // downloading it. If the run is then cancelled, the sheet offers a plain start instead of
    // another download.
    if (m_phase == u"audio" || m_phase == u"recognition")
        m_modelInstalled = true;
    sync();
}

// Does one transcription from start to end: gets a local file, asks the host, keeps the text or an
// error, and removes its own copies. It returns without a word if the message is unavailable, the
// model check has no answer yet or another run holds m_requestId, so callers may start it freely.
QCoro::Task<> VoiceTranscriptionSheet::run()
{
    const std::optional<QString> source = m_deps.currentSource ? m_deps.currentSource() : std::nullopt;
    const std::optional<bool> installed = m_modelInstalled;
    if (!m_available || !source || !installed || m_requestId)
        co_return;
    // The id is taken and stored before the first wait, so a second call made meanwhile sees
    // m_requestId and returns.
    const QString requestId = QString::number(++g_requestCounter);
    const CancelTokenPtr token = std::make_shared<CancelToken>();
    m_requestId = requestId;
    m_cancelToken = token;
    m_phase = QStringLiteral("audio");
    m_percent.reset();
    m_error.reset();
    m_transcript.reset();
    sync();

    const std::weak_ptr<bool> alive = m_alive;
    // Checked after each wait. The order counts, as the members behind the first test may be read
    // only if the sheet still exists.
    const auto stillWanted = [&] {
        return !alive.expired() && !m_closed && m_available && !token->isCancelled();
    };
    // Compares the present sound with the one this run began with, so the text of a replaced
    // recording is neither shown nor stored under the message. It reads members and so is called
    // only after stillWanted().
    const auto sameSource = [&] { return m_deps.currentSource && m_deps.currentSource() == source; };
    QString downloaded;
    std::unique_ptr<QTemporaryDir> folder;
    try {
        std::optional<QString> audio;
        if (m_deps.cachedCopy) {
            // A cached copy belongs to the app. Its path goes only into audio, not into
            // downloaded, so the cleanup at the end does not delete it.
            QCoro::Task<std::optional<QString>> cached = m_deps.cachedCopy(*source);
            audio = co_await std::move(cached);
        }
        if (stillWanted() && !audio) {
            if (source->startsWith(u"data:")) {
                // Written where only this app writes, under a random name.
                folder = std::make_unique<QTemporaryDir>(QDir(m_deps.tempDir).filePath(QStringLiteral("voice-transcription-XXXXXX")));
                const qsizetype comma = source->indexOf(u',');
                // A data URL must have a comma between its header and its content. The exceptions
                // thrown here land in the handler below, which turns them into the text about a
                // recording that could not be opened.
                if (!folder->isValid() || comma < 0)
                    throw std::runtime_error("no audio");
                const QString head = source->left(comma);
                const QByteArray payload = source->mid(comma + 1).toLatin1();
                // The header tells how the content is encoded: "data:audio/mp4;base64,SGk=" splits
                // at the comma, its header ends in ";base64", and "SGk=" decodes to the two bytes
                // "Hi". Without that ending the content is read as percent-encoded.
                const QByteArray bytes = head.endsWith(u";base64") ? QByteArray::fromBase64(payload)
                                                                   : QByteArray::fromPercentEncoding(payload);
                QFile file(folder->filePath(QStringLiteral("message.m4a")));
                // NewOnly makes opening fail if the file already exists, and comparing the count
                // with bytes.size() catches a partial write, so the host is not handed a truncated
                // recording.
                if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size())
                    throw std::runtime_error("no audio");
                audio = file.fileName();
            } else if (m_deps.download) {
                // The token lets cancel() reach the download as well. Only a path returned from
                // here goes into downloaded and is deleted at the end.
                QCoro::Task<QString> fetching = m_deps.download(*source, token);
                downloaded = co_await std::move(fetching);
                audio = downloaded;
            }
        }
        // Fetching the file may have taken a while, so the run checks again before the host is
        // asked. "download" comes from the model state noted at the start: a model known to be
        // missing sends true and lets the host fetch it first.
        if (stillWanted() && sameSource() && audio) {
            EncodableMap arguments{{"requestId", EncodableValue(requestId.toStdString())},
                                   {"audioPath", EncodableValue(audio->toStdString())},
                                   {"download", EncodableValue(!*installed)},
                                   {"language", EncodableValue(m_language.toStdString())}};
            QCoro::Task<MethodReply> asking =
                callTranscriptionHost(m_channel.get(), "transcribe", EncodableValue(std::move(arguments)));
            const MethodReply reply = co_await std::move(asking);
            // An answer that arrives after a cancel, or after the sound has changed, is dropped
            // without setting a text or an error.
            if (stillWanted() && sameSource()) {
                if (const EncodableValue *value = reply.result()) {
                    const std::string *raw = value->getIf<std::string>();
                    // A null result is allowed and treated like an empty text, which ends as
                    // "speech not recognised". Any other type that is not a string is an error.
                    if (!raw && !value->isNull())
                        throw std::runtime_error("not text");
                    const QString cleaned = cleanVoiceTranscript(raw ? QString::fromStdString(*raw) : QString());
                    // A successful answer proves that the model is installed, also when this run
                    // had to download it, so the next run sends "download" as false.
                    m_modelInstalled = true;
                    if (cleaned.isEmpty()) {
                        m_error = l10n::tr(QStringLiteral("Речь в сообщении не распознана."));
                    } else {
                        m_transcript = cleaned;
                        if (m_deps.transcripts)
                            m_deps.transcripts->store(m_deps.messageId, cleaned);
                    }
                } else if (const auto *failure = reply.errorInfo()) {
                    const QString code = QString::fromStdString(failure->code);
                    m_error = voiceTranscriptionErrorText(code);
                    // The host could not prepare its model, so the sheet goes back to offering the
                    // download beside the error text.
                    if (code == u"model")
                        m_modelInstalled = false;
                } else {
                    m_error = openFailedText();
                }
            }
        }
    } catch (...) {
        // A cancelled download may end in an exception too; a stop the user asked for is not
        // reported as a failure.
        if (stillWanted())
            m_error = openFailedText();
    }
    // Always: the copies made for this run go.
    if (!downloaded.isEmpty())
        QFile::remove(downloaded);
    folder.reset();
    if (alive.expired() || m_closed)
        co_return;
    // The one place where a request ends. After a cancel the sheet counts as running until this
    // point, which keeps a new run from overlapping the old one's cleanup.
    m_requestId.reset();
    m_cancelToken.reset();
    sync();
}

// Stops both halves of a run: the token ends the local work, and the "cancel" call tells the host
// to drop the request. It leaves m_requestId and the display as they are; run() clears them once
// it gets control back. With nothing running it does nothing.
void VoiceTranscriptionSheet::cancel()
{
    if (m_cancelToken)
        m_cancelToken->cancel();
    if (m_requestId && m_channel) {
        EncodableMap arguments{{"requestId", EncodableValue(m_requestId->toStdString())}};
        m_channel->invokeMethod("cancel", EncodableValue(std::move(arguments)));
    }
}

// Compares the present user and sound with those noted at the first show. A different user counts
// as no sound, so it differs from the noted one. Losing access is final: the run is cancelled, the
// text is cleared, and nothing sets m_available to true again.
void VoiceTranscriptionSheet::verifyAccess()
{
    // The app's state may change before the sheet is first shown, when there is nothing noted to
    // compare with yet.
    if (!m_available || !m_opened)
        return;
    const QString user = m_deps.currentUserId ? m_deps.currentUserId() : QString();
    const std::optional<QString> now = user == m_owner && m_deps.currentSource ? m_deps.currentSource() : std::nullopt;
    if (now == m_initialSource)
        return;
    cancel();
    m_available = false;
    m_transcript.reset();
    sync();
}

// Picking another language starts a new transcription, and run() clears the old text as it begins.
// The early return keeps a click on the current language from repeating the work.
void VoiceTranscriptionSheet::setLanguage(const QString &code)
{
    if (code == m_language)
        return;
    m_language = code;
    sync();
    spawnDetached(run());
}

void VoiceTranscriptionSheet::copy()
{
    // The source is compared again at the moment of copying, without relying on verifyAccess()
    // having run since the last change.
    if (!m_available || !m_transcript || (m_deps.currentSource && m_deps.currentSource() != m_initialSource))
        return;
    QGuiApplication::clipboard()->setText(*m_transcript);
    if (m_deps.snack)
        m_deps.snack(l10n::tr(QStringLiteral("Текст скопирован")));
}

QStringList VoiceTranscriptionSheet::shownTexts() const
{
    QStringList texts;
    if (m_content)
        for (const QLabel *label : m_content->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
    return texts;
}

// Finds a button by its text or its accessible name, within the rebuilt content only; the header's
// close button is not among them. The pointer is good only until the next sync(), which deletes
// that content.
QWidget *VoiceTranscriptionSheet::button(const QString &label) const
{
    if (!m_content)
        return nullptr;
    for (QAbstractButton *b : m_content->findChildren<QAbstractButton *>())
        if (b->text() == label || b->accessibleName() == label)
            return b;
    return nullptr;
}

// Rebuilds the content from the members, so a change of state shows only after this is called. The
// first case that fits wins: unavailable, finished text, running request, then the idle view with
// its error, hint and start button. run() clears m_transcript before calling it, since a leftover
// text would hide the progress.
void VoiceTranscriptionSheet::sync()
{
    delete m_content;
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_body->addWidget(m_content);
    if (!m_available) {
        column->addWidget(transcriptionText(l10n::tr(QStringLiteral("Голосовое сообщение больше недоступно.")), ToolSheetInk::secondary));
        return;
    }
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const auto &[code, label] : {std::pair{QStringLiteral("ru"), l10n::tr(QStringLiteral("Русский"))},
                                      std::pair{QStringLiteral("en"), QStringLiteral("English")},
                                      std::pair{QStringLiteral("auto"), l10n::tr(QStringLiteral("Авто"))}}) {
        QPushButton *chip = toolSheetChoice(label);
        chip->setChecked(code == m_language);
        // Languages are locked during a run: run() would refuse a second start, and the chip would
        // then show a language the result was not made with.
        chip->setEnabled(!m_requestId);
        connect(chip, &QPushButton::clicked, this, [this, code] {
            setLanguage(code);
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    if (m_transcript) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("voice-transcript"));
        auto *inside = new QVBoxLayout(box);
        inside->setContentsMargins(14, 12, 14, 12);
        inside->addWidget(transcriptionText(*m_transcript, ToolSheetInk::main));
        // The tint follows the theme's accent. HexArgb writes the alpha into the colour name,
        // which the plain RGB form would drop, and the #voice-transcript selector limits the
        // background to this box, leaving the label inside it alone.
        whenThemed(box, [](QWidget *w) {
            QColor tint = VelminaColors::of(w).accent;
            tint.setAlphaF(0.1);
            w->setStyleSheet(QStringLiteral("#voice-transcript { background: %1; border-radius: 14px; }")
                                 .arg(tint.name(QColor::HexArgb)));
        });
        column->addWidget(box);
        QPushButton *copyButton = toolSheetTextButton(l10n::tr(QStringLiteral("Скопировать текст")));
        connect(copyButton, &QPushButton::clicked, this, [this] { copy(); });
        column->addWidget(copyButton, 0, Qt::AlignLeft);
        return;
    }
    if (m_requestId) {
        QString line;
        if (m_phase == u"model")
            line = l10n::trFormat(QStringLiteral("Загрузка модели{0}"),
                                  {m_percent ? QStringLiteral(" · %1%").arg(*m_percent) : QStringLiteral("…")});
        else if (m_phase == u"recognition")
            line = l10n::tr(QStringLiteral("Распознаём речь…"));
        else
            line = l10n::tr(QStringLiteral("Открываем запись…"));
        QLabel *phase = transcriptionText(line, ToolSheetInk::main);
        phase->setAccessibleName(line);
        column->addWidget(phase);
        // Only the model download has a measurable progress: 40 percent becomes 0.4 and fills 40
        // of 100 steps. The other phases, and a download without a percentage, show the busy bar.
        column->addWidget(transcriptionBar(m_phase == u"model" && m_percent ? std::optional<double>(*m_percent / 100.0)
                                                                    : std::nullopt));
        QPushButton *stop = toolSheetTextButton(l10n::tr(QStringLiteral("Отменить")));
        connect(stop, &QPushButton::clicked, this, [this] { cancel(); });
        column->addWidget(stop, 0, Qt::AlignLeft);
        return;
    }
    if (m_error)
        column->addWidget(transcriptionText(*m_error, ToolSheetInk::danger));
    // True only for a known missing model. An empty optional does not equal false, so the hint
    // stays away while the check is running or after it has failed.
    if (m_modelInstalled == false)
        column->addWidget(transcriptionText(l10n::tr(QStringLiteral(
                                        "Скачайте модель один раз. Она занимает 59,7 МБ. После загрузки можно расшифровывать сохранённые записи офлайн.")),
                                    ToolSheetInk::secondary));
    // Tests whether the answer is known, not whether it is yes; the value inside then picks
    // between plain transcription and download first. After a failed check neither branch applies
    // and only the error is shown.
    if (m_modelInstalled) {
        const bool installed = *m_modelInstalled;
        auto *start = new VelminaFilledButton(installed ? l10n::tr(QStringLiteral("Расшифровать"))
                                                        : l10n::tr(QStringLiteral("Скачать и расшифровать")),
                                              [this] { spawnDetached(run()); },
                                              installed ? hugeIcon(0xF5A0) : hugeIcon(0xF7B8));
        column->addWidget(start);
    } else if (!m_error) {
        column->addWidget(transcriptionBar(std::nullopt)); // the model check runs
    }
}

QCoro::Task<> showVoiceTranscriptionSheet(QWidget *context, AppState &state, QString chatId, QString messageId,
                                          VoiceTranscripts *transcripts, channel::BinaryMessenger *messenger)
{
    auto *sheet = new VoiceTranscriptionSheet(VoiceTranscriptionDeps::of(state, chatId, messageId, transcripts, messenger));
    // The sheet is the receiver, so the connection ends with it and later state changes cannot
    // reach a destroyed sheet.
    QObject::connect(&state, &AppState::changed, sheet, &VoiceTranscriptionSheet::verifyAccess);
    auto shown = showAdaptiveModalSheet(context, sheet, {.backgroundColor = QColor(Qt::transparent), .useSafeArea = true});
    (void)co_await std::move(shown);
}

} // namespace velmina
