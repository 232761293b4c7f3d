// The page's side of recording and attachments: the screen state made
// with what its recording and attachments parts need of the page (the
// system's consent, the voice preview on the app-wide player, the pickers,
// sheets and pages they open: the location, the camera, the video
// reaction's recorder and the security check).

#include "ui/chat/chat_detail_screen.h"

#include "platform/windows_privacy.h"
#include "services/media_services.h"
#include "state/media/media_preparation.h"
#include "state/media/media_state.h"
#include "ui/chat/location_picker_screen.h"
#include "ui/chat/security_check_sheet.h"
#include "ui/chat/security_check_sheet_state.h"
#include "ui/composer/camera_capture_screen.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "state/playback/voice_playback_controller.h"
#include "ui/chat/voice_preview_sheet.h"
#include "ui/composer/attach_menu.h"
#include "ui/composer/create_poll_modal.h"
#include "ui/composer/create_checklist_modal.h"

#include <QtWidgets/QVBoxLayout>

namespace velmina {

void ChatDetailScreen::makeScreenState(ChatPageOpening &opening)
{
    const ChatSelection &selection = m_selection;
    // The system's consent for the microphone and the camera, asked while
    // the page shows.
    const auto ensureAccess = [this](QList<WindowsDevice> devices) -> QCoro::Task<bool> {
        if (!m_privacy)
            co_return true;
        QPointer<ChatDetailScreen> self(this);
        auto asking = m_privacy->ensureAccess([self] { return self && self->isVisible(); }, std::move(devices));
        co_return co_await std::move(asking);
    };
    m_screen = std::make_unique<ChatDetailScreenState>(
        ChatDetailScreenParams{.chatId = selection.chatId,
                               .title = selection.title.value_or(QString()),
                               .notesAsChat = opening.notesAsChat,
                               .initialMessageId = selection.messageId,
                               .forwardMessages = std::move(opening.forwardMessages),
                               .forwardComment = std::move(opening.forwardComment)},
        ChatDetailScreenDeps{
            .state = m_state,
            .history = {.viewport = *m_list, .scrollMemory = m_scrollMemory},
            .options = m_options,
            .recording = {.devices = m_cameraDevices,
                          .ensureAccess = ensureAccess,
                          .confirmVoicePreview = [this](VoicePreviewRequest request) {
                              VoicePreviewAudio audio;
                              if (m_voicePlayback) {
                                  const QPointer<VoicePlaybackController> shared = m_voicePlayback;
                                  audio.makePlayer = [shared] { return shared ? shared->makeLocalPlayer() : nullptr; };
                                  audio.beforePlay = [shared]() -> QCoro::Task<> {
                                      if (shared)
                                          shared->stopAndClear();
                                      co_return;
                                  };
                              }
                              return showVoicePreviewSheet(this, std::move(request), std::move(audio));
                          }},
            .attachments = {.filePicker = &m_filePicker,
                            .mediaPreview = &m_mediaPreview,
                            .choosePhotoMode = [this] { return showPhotoModeSheet(this); },
                            .showBlockingProgress = [this] { return showBlockingProgress(this); },
                            .openPollSheet =
                                [this](bool pasteFromList) {
                                    return showCreatePollModal(this, pasteFromList, [&state = m_state] {
                                        return state.clock().nowMillis();
                                    });
                                },
                            .openChecklistSheet = [this] { return showCreateChecklistModal(this); },
                            .openLocationPicker = [this] { return openLocationPage(); },
                            .openCameraPage = [this] { return openCameraPage(); },
                            .recordVideoReaction = [this] { return recordVideoReaction(); },
                            .ensureAccess = ensureAccess,
                            .openSecurityCheck = [this] { return openSecurityCheck(); }}});
}

MediaPreviewDeps ChatDetailScreen::mediaPreviewDeps()
{
    const QString user = m_state.currentUserId();
    return {.options = m_options,
            .scope = user.isEmpty() ? std::nullopt : std::optional<QString>(user),
            .tempDir = m_state.media().preparation().tempDir(),
            .clock = &m_state.clock(),
            .host = m_state.messenger(),
            // The state outlives the page; this screen may not.
            .stripFrame = [&state = m_state](QString source, qint64 timeMs) {
                return state.mediaServices().posters().trimmerFrame(std::move(source), 160, 92, timeMs, 70);
            }};
}

QCoro::Task<std::optional<Json>> ChatDetailScreen::openLocationPage()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return std::nullopt;
    // The system's privacy switch for the location is the host's word, as
    // the camera's is.
    std::function<QCoro::Task<bool>()> windowsAllows;
    if (m_cameraShell)
        windowsAllows = [shell = m_cameraShell] { return isAllowed(*shell, WindowsDevice::location); };
    auto *page = new LocationPickerScreen(systemPositionSource(), std::move(windowsAllows), m_linkLauncher);
    auto pushed = navigator->push(page);
    const std::optional<QVariant> result = co_await std::move(pushed);
    if (!result || result->typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap map = result->toMap();
    Json location = Json::object();
    for (const QString &key : {QStringLiteral("lat"), QStringLiteral("lng")})
        if (map.contains(key) && map.value(key).typeId() == QMetaType::Double)
            location[toStd(key)] = map.value(key).toDouble();
    if (map.value(QStringLiteral("address")).typeId() == QMetaType::QString)
        location["address"] = toStd(map.value(QStringLiteral("address")).toString());
    co_return location;
}

QCoro::Task<std::optional<Json>> ChatDetailScreen::openCameraPage()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_cameraDevices)
        co_return std::nullopt;
    CameraCaptureScreenState::Deps deps{.devices = *m_cameraDevices,
                                        .clock = m_state.clock(),
                                        .folder = m_state.paths().tempDir(),
                                        .lifecycle = m_lifecycle};
    if (m_cameraShell)
        deps.windowsAllows = [shell = m_cameraShell](WindowsDevice device) { return isAllowed(*shell, device); };
    auto *page = new CameraCaptureScreen(std::move(deps));
    auto pushed = navigator->push(page, QStringLiteral("camera"));
    const std::optional<QVariant> result = co_await std::move(pushed);
    if (!result || result->typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap map = result->toMap();
    co_return Json{{"file", toStd(map.value(QStringLiteral("file")).toString())},
                   {"type", toStd(map.value(QStringLiteral("type")).toString())}};
}

QCoro::Task<std::optional<LiveVideoReactionResult>> ChatDetailScreen::recordVideoReaction()
{
    if (!m_cameraDevices)
        co_return std::nullopt;
    LiveVideoReactionRecorderState::Deps deps{.devices = *m_cameraDevices,
                                              .clock = m_state.clock(),
                                              .folder = m_state.paths().tempDir(),
                                              .makePlayer = m_makeVideoPlayer};
    if (m_cameraShell)
        deps.windowsAllows = [shell = m_cameraShell](WindowsDevice device) { return isAllowed(*shell, device); };
    auto showing = showLiveVideoReactionRecorder(this, std::move(deps));
    co_return co_await std::move(showing);
}

QCoro::Task<> ChatDetailScreen::openSecurityCheck()
{
    QPointer<ChatDetailScreen> self(this);
    auto sheetState = std::make_shared<SecurityCheckSheetState>();
    auto *content = new QWidget;
    auto *margin = new QVBoxLayout(content);
    margin->setContentsMargins(12, 0, 12, 12);
    auto *sheet = new SecurityCheckSheet(m_state, *m_screen, sheetState);
    margin->addWidget(sheet);
    connect(sheetState.get(), &SecurityCheckSheetState::closeRequested, sheet, [sheet] {
        if (OverlayLayer *layer = OverlayLayer::enclosing(sheet))
            layer->close();
    });
    QCoro::Task<std::optional<QVariant>> shown =
        showAdaptiveModalSheet(this, content,
                               {.backgroundColor = QColor(Qt::transparent),
                                .barrierColor = QColor(0, 0, 0, qRound(0.48 * 255)),
                                .isScrollControlled = true,
                                .useSafeArea = true});
    (void)co_await std::move(shown);
    sheetState->markClosed();
    (void)self;
}

} // namespace velmina
