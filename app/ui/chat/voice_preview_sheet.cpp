/*
 * Builds a confirmation sheet for a recorded voice note and turns the way it closes into a bool.
 * The constructor stacks the texts, an optional player and two buttons on a glass surface; each
 * button closes the enclosing layer with a bool in a QVariant. showVoicePreviewSheet() opens the
 * sheet, waits for that value and reads it back.
 */
#include "ui/chat/voice_preview_sheet.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "services/audio_player.h"
#include "ui/composer/local_voice_preview.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

VoicePreviewSheet::VoicePreviewSheet(const VoicePreviewRequest &request, VoicePreviewAudio audio, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("voice_preview_sheet"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(8);
    // Adds one centred, wrapped line to the column. Accent wins over secondary when both are set;
    // with neither, the main text colour is used. The style function copies its four values, so it
    // holds no reference to this lambda's parameters.
    const auto label = [&](const QString &text, double size, int weight, bool accent, bool secondary) {
        auto *l = plainLabel(text);
        l->setAlignment(Qt::AlignHCenter);
        l->setWordWrap(true);
        applyTextStyle(l, [size, weight, accent, secondary](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(size).withWeight(weight);
            const VelminaColors &colors = VelminaColors::of(w);
            style.color = accent ? colors.accent : secondary ? colors.textSec : colors.textMain;
            return style;
        });
        column->addWidget(l);
        return l;
    };
    label(request.title, 18, 700, false, false);
    if (!request.durationText.isEmpty())
        label(request.durationText, 15, 400, false, true);
    if (request.note && !request.note->isEmpty())
        label(*request.note, 13, 400, true, false);
    // The preview needs a path, a factory and a player that the factory really returns. If one is
    // missing, m_preview stays null and the sheet still works with its texts and buttons.
    if (std::unique_ptr<AudioPlayer> player = !request.path.isEmpty() && audio.makePlayer ? audio.makePlayer() : nullptr) {
        m_preview = new LocalVoicePreview(std::move(player), request.path, std::move(audio.beforePlay));
        column->addWidget(m_preview);
    }
    // "Отменить" outlined and "Отправить" filled, of one width and height.
    auto *cancel = makeOutlinedButton(l10n::tr(QStringLiteral("Отменить")));
    cancel->setObjectName(QStringLiteral("voice_preview_cancel"));
    auto *send = new VelminaFilledButton(l10n::tr(QStringLiteral("Отправить")));
    send->setObjectName(QStringLiteral("voice_preview_send"));
    send->setMetrics({.minHeight = 40});
    auto *buttons = new QHBoxLayout;
    // Equal stretch factors share out the row's width, whatever the length of the translated
    // labels.
    buttons->addWidget(cancel, 1);
    buttons->addWidget(send, 1);
    column->addSpacing(8);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { closeEnclosingLayer(this, QVariant(false)); });
    connect(send, &QAbstractButton::clicked, this, [this] { closeEnclosingLayer(this, QVariant(true)); });
    auto *surface = new LiquidGlassSurface(content, {.borderRadius = CornerRadii::all(20), .padding = QMargins(20, 20, 20, 20)});
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addWidget(surface);
}

QCoro::Task<bool> showVoicePreviewSheet(const QWidget *context, VoicePreviewRequest request, VoicePreviewAudio audio)
{
    SheetOptions look;
    look.backgroundColor = QColor(Qt::transparent);
    look.isScrollControlled = true;
    auto showing = showAdaptiveModalSheet(context, new VoicePreviewSheet(request, std::move(audio)), look);
    const std::optional<QVariant> value = co_await std::move(showing);
    // A sheet closed without a value, or with one that is not a bool, counts as a refusal. The
    // type check keeps toBool() from turning some other value, such as a non-zero number, into
    // consent.
    co_return value && value->typeId() == QMetaType::Bool && value->toBool();
}

} // namespace velmina
