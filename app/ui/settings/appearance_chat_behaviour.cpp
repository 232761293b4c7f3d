/*
 * Builds the appearance settings for chat behaviour: the list of convenience options, a card for
 * where reactions go, a card for where the composer sits with its painted preview, and a card of
 * option switches. The two placement cards work in a loop: a click writes to LocalChatOptions
 * under the scope that the callback returns at that moment, the changed signal runs sync(), and
 * sync() reads the stored value back into the chips and the preview. The option switches instead
 * read and write through the callables in their rows, and make no connection to a change signal,
 * so their owner calls sync() to refresh them.
 */
#include "ui/settings/appearance_chat_behaviour.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/bubbles/reaction_placement_preview.h"
#include "ui/settings/appearance_parts.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/velmina_switch.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// The segments side by side, wrapping on a narrow window.
QWidget *segmentRow(const QList<QAbstractButton *> &segments)
{
    // The row has no parent yet; it belongs to the caller until a layout takes it, as both
    // placement cards do at once.
    auto *row = new ChipWrap;
    for (QAbstractButton *segment : segments)
        row->add(segment);
    return row;
}

QString composerPlacementText(bool attached)
{
    return attached ? l10n::tr(QStringLiteral("Панель занимает своё место под перепиской и прилегает к краям."))
                    : l10n::tr(QStringLiteral("Поле и кнопка располагаются поверх чата с внешними отступами."));
}

} // namespace

QList<ChatConvenienceOption> chatConvenienceOptions()
{
    // Titles and descriptions are narrow UTF-8 literals, hence fromUtf8 below before they are
    // translated. The order of this table is the order of the returned list. Translation runs on
    // every call, so a list returned earlier keeps the texts it was built with.
    const struct {
        ChatOption option;
        const char *title;
        const char *description;
        FeatureDemo demo;
    } rows[] = {
        {ChatOption::plainPaste, "Вставка без форматирования", "Добавляет в меню ввода вставку только текста из буфера.",
         FeatureDemo::plainPaste},
        {ChatOption::undoSend, "Отмена отправки · 4 секунды",
         "Оставляет четыре секунды, чтобы отменить отправку обычного текста.", FeatureDemo::undoSend},
        {ChatOption::fragmentReply, "Ответ на выделенный фрагмент",
         "Позволяет процитировать только выделенные слова сообщения.", FeatureDemo::fragmentReply},
        {ChatOption::continueLists, "Продолжать нумерованные списки",
         "Подставляет следующий номер списка при переносе строки.", FeatureDemo::continueLists},
        {ChatOption::pollFromList, "Опрос из списка", "Заполняет варианты опроса строками, скопированными в буфер.",
         FeatureDemo::pollFromList},
        {ChatOption::protectDuplicateSends, "Защита от повтора отправки",
         "Предотвращает повторную отправку того же текста, пока первая ещё выполняется.",
         FeatureDemo::protectDuplicateSends},
        {ChatOption::emojiSuggestions, "Подсказки эмодзи",
         "Предлагает эмодзи по слову. Чтобы добавить его, нажмите на подсказку.", FeatureDemo::emojiSuggestions},
        {ChatOption::previewVoice, "Прослушать голосовое перед отправкой",
         "Открывает плеер записи перед отправкой. Можно прослушать и перемотать.", FeatureDemo::previewVoice},
        {ChatOption::normalizeVoice, "Выравнивать громкость голосовых",
         "Смягчает резкие перепады громкости в голосовых с сохранённой волной.", FeatureDemo::normalizeVoice},
        {ChatOption::readingMode, "Режим чтения публикаций",
         "Добавляет в каналы отдельный экран с регулируемым текстом, фотографиями и озвучкой.",
         FeatureDemo::readingMode},
        {ChatOption::compactLinks, "Компактные карточки ссылок",
         "Показывает под ссылкой сайт, название страницы и обложку, если она есть.", FeatureDemo::compactLinks},
        {ChatOption::layoutSuggestion, "Подсказка «Раскладка?»",
         "Предлагает заменить текст, набранный в английской раскладке. Замена применяется по нажатию.",
         FeatureDemo::layoutSuggestion},
    };
    QList<ChatConvenienceOption> out;
    for (const auto &row : rows)
        out.append({row.option, l10n::tr(QString::fromUtf8(row.title)), l10n::tr(QString::fromUtf8(row.description)),
                    row.demo});
    return out;
}

QWidget *appearanceDemoTitle(const QString &text, FeatureDemo demo)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the title the spare width and keeps the demo button at the far end;
    // both sit on the bottom edge, so they stay level when the title is taller.
    line->addWidget(appearanceTitle(text), 1, Qt::AlignBottom);
    auto *button = new FeatureDemoButton(demo);
    // The name ends in the enum's number, so reordering FeatureDemo renames these buttons for
    // whoever looks them up: a demo with value 3 is "demo-title-3".
    button->setObjectName(QStringLiteral("demo-title-") + QString::number(static_cast<int>(demo)));
    line->addWidget(button, 0, Qt::AlignBottom);
    return row;
}

// ---- ReactionPlacementCard

ReactionPlacementCard::ReactionPlacementCard(LocalChatOptions &options, std::function<std::optional<QString>()> scope,
                                             QWidget *parent)
    : QWidget(parent), m_options(options), m_scope(std::move(scope))
{
    setObjectName(QStringLiteral("appearance-reaction-placement"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    outer->addWidget(appearanceDemoTitle(l10n::tr(QStringLiteral("Расположение реакций")), FeatureDemo::reactionPlacement));
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    // segment() and sync() use the enum's number as the index into m_segments, so this list must
    // follow the numbering of ReactionPlacement from zero. A new placement has to be added here at
    // the matching position.
    for (const ReactionPlacement placement : {ReactionPlacement::outside, ReactionPlacement::inside, ReactionPlacement::time}) {
        auto *segment = new AppearanceChip(reactionPlacementTitle(placement));
        segment->setObjectName(QStringLiteral("reaction-placement-") + reactionPlacementName(placement));
        connect(segment, &QAbstractButton::clicked, this, [this, segment, placement] {
            // A checkable button has already flipped itself when clicked arrives, so this flips it
            // back. Clicking the chosen chip would otherwise leave it unchecked if the store saw
            // no change and sent no signal; clicking another leaves that chip unchecked until
            // sync() marks it.
            segment->setChecked(!segment->isChecked()); // the stored value decides
            m_options.setReactionPosition(m_scope(), placement);
        });
        m_segments.append(segment);
    }
    column->addWidget(segmentRow(m_segments));
    m_preview = new ReactionPlacementPreview(m_options.reactionPlacement(m_scope()));
    column->addWidget(m_preview);
    outer->addWidget(appearanceCard(box));
    // The options are held by reference and must outlive the card. With the card as receiver, Qt
    // drops the connection when the card is destroyed.
    connect(&m_options, &LocalChatOptions::changed, this, &ReactionPlacementCard::sync);
    // Comes last because sync() uses the segments and the preview without checking that they
    // exist.
    sync();
}

QAbstractButton *ReactionPlacementCard::segment(ReactionPlacement placement) const
{
    // value() gives nullptr for an index outside the list, so a placement without a segment is not
    // an out-of-range read.
    return m_segments.value(static_cast<int>(placement));
}

void ReactionPlacementCard::sync()
{
    // The scope is asked for again on each run, but a change of scope alone does not trigger one:
    // the chips follow it at the next changed signal.
    const ReactionPlacement chosen = m_options.reactionPlacement(m_scope());
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setChecked(i == static_cast<int>(chosen));
    m_preview->setPlacement(chosen);
}

// ---- ComposerAppearancePreview

ComposerAppearancePreview::ComposerAppearancePreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("composer-appearance-preview"));
    // Mouse events pass through to the widget beneath, so the painted field and send button never
    // react to clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString());
}

void ComposerAppearancePreview::setAttached(bool attached)
{
    m_attached = attached;
    update();
}

QRectF ComposerAppearancePreview::inputRect() const
{
    // Attached, the input spans the strip; floating, it keeps 12 at the
    // sides and 7 below.
    if (m_attached)
        return {8, height() - 8.0 - 40, width() - 16.0 - 48, 40};
    // The 48 taken off the width makes room for the send button: a gap of 8, the circle of 36 and
    // 4 more. In a 320 by 150 widget the floating input is at x 12, y 103 and 248 wide; the circle
    // then runs from 268 to 304, leaving 16 at the right. Attached, the input is at x 8, y 102 and
    // 256 wide, and the circle ends 12 from the edge.
    return {12, height() - 7.0 - 40, width() - 24.0 - 48, 40};
}

void ComposerAppearancePreview::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    const VelminaTheme &theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 14, 14);
    // Everything painted after this is cut to the rounded card, including the attached strip,
    // which is a plain rectangle reaching both lower corners.
    p.setClipPath(clip);
    p.fillRect(rect(), c.bgBody);
    // The bubble "До встречи!" at the right.
    const QFont font = theme.textTheme.bodyMedium.withSize(14).font();
    p.setFont(font);
    const QString text = l10n::tr(QStringLiteral("До встречи!"));
    // The bubble is sized from the translated text with 14 of padding on each side, and grows
    // leftwards from a right margin of 16.
    const double w = QFontMetrics(font).horizontalAdvance(text) + 28;
    const QRectF bubble(width() - 16 - w, 18, w, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(c.msgOut);
    p.drawRoundedRect(bubble, 12, 12);
    p.setPen(c.textMsgOut);
    p.drawText(bubble, Qt::AlignCenter, text);
    const QRectF input = inputRect();
    if (m_attached) {
        p.setPen(Qt::NoPen);
        // The strip starts 8 above the input and runs to the bottom: with the height at 150 and
        // the input at 102, it covers 94 to 150. It must be filled before the pill and the send
        // button, which lie on top of it.
        p.fillRect(QRectF(0, input.top() - 8, width(), height() - input.top() + 8), c.raised());
    }
    // The input's pill and its send button.
    p.setPen(QPen(withOpacity(c.border, 0.8), 1));
    p.setBrush(c.input());
    p.drawRoundedRect(input, 20, 20);
    p.setPen(c.mutedText());
    p.drawText(input.adjusted(18, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, l10n::tr(QStringLiteral("Сообщение…")));
    // Two pixels down centres the circle of 36 on the input's height of 40.
    const QRectF send(input.right() + 8, input.top() + 2, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawEllipse(send);
    p.setPen(QPen(c.onPrimary(), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF mid = send.center();
    // A shaft 14 long and an open head that meet at the top. The brush is still the accent, so
    // drawPath also fills the head, in the colour of the circle under it.
    QPainterPath arrow;
    arrow.moveTo(mid + QPointF(0, 7));
    arrow.lineTo(mid + QPointF(0, -7));
    arrow.moveTo(mid + QPointF(-6, -1));
    arrow.lineTo(mid + QPointF(0, -7));
    arrow.lineTo(mid + QPointF(6, -1));
    p.drawPath(arrow);
}

// ---- ComposerPlacementCard

ComposerPlacementCard::ComposerPlacementCard(LocalChatOptions &options, std::function<std::optional<QString>()> scope,
                                             QWidget *parent)
    : QWidget(parent), m_options(options), m_scope(std::move(scope))
{
    setObjectName(QStringLiteral("appearance-composer-placement"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    outer->addWidget(appearanceDemoTitle(l10n::tr(QStringLiteral("Поле ввода")), FeatureDemo::attachedComposer));
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto *floating = new AppearanceChip(l10n::tr(QStringLiteral("Плавающее")));
    floating->setObjectName(QStringLiteral("composer-floating"));
    auto *attached = new AppearanceChip(l10n::tr(QStringLiteral("У нижнего края")));
    attached->setObjectName(QStringLiteral("composer-attached"));
    m_floating = floating;
    m_attached = attached;
    for (AppearanceChip *segment : {floating, attached})
        connect(segment, &QAbstractButton::clicked, this, [this, segment] {
            // Undoes the button's own flip, as in the reaction card, so that sync() sets the
            // checked state from the stored value.
            segment->setChecked(!segment->isChecked());
            // One handler serves both chips: the attached one stores true, the floating one false.
            // m_attached is read at the time of the click, not when connecting.
            m_options.setComposerAttached(m_scope(), segment == m_attached);
        });
    column->addWidget(segmentRow({floating, attached}));
    // Created empty; the sync() at the end of the constructor gives it its first text.
    m_description = settingsLabel({}, 13, QFont::Normal, true, true);
    column->addWidget(m_description);
    m_preview = new ComposerAppearancePreview;
    column->addWidget(m_preview);
    outer->addWidget(appearanceCard(box));
    connect(&m_options, &LocalChatOptions::changed, this, &ComposerPlacementCard::sync);
    sync();
}

void ComposerPlacementCard::sync()
{
    // One stored flag drives both chips, the description and the preview, so exactly one chip is
    // marked and the text agrees with the picture.
    const bool attached = m_options.composerAttached(m_scope());
    m_floating->setChecked(!attached);
    m_attached->setChecked(attached);
    m_description->setText(composerPlacementText(attached));
    m_preview->setAttached(attached);
}

// ---- AppearanceOptionRows

AppearanceOptionRows::AppearanceOptionRows(QList<Row> rows, Guard guard, QWidget *parent)
    : QWidget(parent), m_rows(std::move(rows)), m_guard(std::move(guard))
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const Row &row : std::as_const(m_rows)) {
        // The demo sheet awaits the guarded save before it reads the option
        // again; the row's own switch does not wait.
        const auto change = [guard = m_guard, action = row.change](bool on) {
            // The guard receives the write as a callable and decides when to run it. Action and
            // value are copied into that callable, so it does not depend on this lambda's locals
            // if it runs later.
            return guard([action, on] { return action(on); });
        };
        // The switch gets the value as it is now, while the demo button below gets the callable
        // itself and can ask again later.
        auto *tile = new VelminaSwitchListTile(row.title, row.value(), [change](bool on) { spawnDetached(change(on)); },
                                               row.description);
        tile->setObjectName(QStringLiteral("appearance-option-") + row.name);
        tile->setStackWhenNarrow(true);
        auto *demo = new FeatureDemoButton(row.demo, row.value, change);
        demo->setObjectName(QStringLiteral("demo-") + row.name);
        tile->addBeforeSwitch(demo);
        // m_tiles runs parallel to m_rows: tile() and sync() use one index for both, so each row
        // must add exactly one tile, in the same order.
        m_tiles.append(tile);
        column->addWidget(tile);
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(appearanceCard(box));
}

VelminaSwitchListTile *AppearanceOptionRows::tile(const QString &name) const
{
    // With duplicate names the first row wins; an unknown name gives nullptr, which toggle()
    // passes on.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].name == name)
            return m_tiles.value(i);
    return nullptr;
}

VelminaSwitch *AppearanceOptionRows::toggle(const QString &name) const
{
    VelminaSwitchListTile *found = tile(name);
    return found ? found->control() : nullptr;
}

QStringList AppearanceOptionRows::names() const
{
    QStringList out;
    for (const Row &row : m_rows)
        out.append(row.name);
    return out;
}

void AppearanceOptionRows::sync(bool saving)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // The value is read afresh from the row, so a switch the user moved returns to the stored
        // state if the save did not change it.
        m_tiles[i]->setValue(m_rows[i].value());
        // Tiles are locked while a save runs, so the owner must call sync(false) afterwards, or
        // they stay disabled.
        m_tiles[i]->setEnabled(!saving);
    }
}

} // namespace velmina
