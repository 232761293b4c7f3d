/*
 * Builds the settings section for the chat list and the conversation screen, with an animated
 * sample of the list, and the scrolling page that holds it. rebuild() reads the options from the
 * store for the current account and creates all the widgets afresh. A tap on a chip or switch
 * writes to the store; the store's changed signal then queues one rebuild, which shows the result.
 * The values of the last build are kept in m_shown, so that the new preview and the photo data
 * chips can move from the old look to the new one. The accessors find widgets under m_content by
 * object name or property, so the names set in rebuild() must match the ones looked up.
 */
#include "ui/chats/chat_convenience_settings.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "storage/local_chat_options.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/chats/chat_row_painter.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/feature_demo.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/settings_chips.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// A settings row whose tap opens a demonstration.
class InfoDemoRow : public QAbstractButton {
public:
    // The row is a plain button without a look of its own: the caller gives it a layout with
    // labels, and a click anywhere on it that no child takes opens the sheet for m_demo.
    explicit InfoDemoRow(FeatureDemo demo) : m_demo(demo)
    {
        // A button's own policy would make its one-line width the least.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [this] { showFeatureDemoSheet(this, m_demo); });
    }
    // The size comes from the layout the caller installs later; before that the hint is an invalid
    // QSize, which layouts read as no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    // The layout holds word-wrapped labels that need more height as the width shrinks, so the
    // answer is left to it. Without a layout this is false, which keeps a parent layout from
    // asking for heightForWidth().
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    // Needs a layout to be set, as a true hasHeightForWidth() implies.
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an override has to exist; the child
    // labels and the button draw all there is to see.
    void paintEvent(QPaintEvent *) override {}

private:
    FeatureDemo m_demo;
};

// In device-independent pixels; on wider windows the page centres the section instead of
// stretching it.
constexpr int kSectionMaxWidth = 720;

// Makes a wrapping label without a parent; the layout it is added to takes it over. The size is
// cut to whole pixels.
QLabel *settingsLabel(const QString &text, double size, int weight, bool secondary)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(int(size));
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    // The colour is looked up from the widget handed to the callback, so it follows the theme in
    // force there rather than one captured at creation.
    whenThemed(label, [secondary](QWidget *w) {
        QPalette p = w->palette();
        const VelminaColors &colors = VelminaColors::of(w);
        p.setColor(QPalette::WindowText, secondary ? colors.textSec : colors.textMain);
        w->setPalette(p);
    });
    return label;
}

// Two sample rows of the chat list as the chosen options draw them.
// A change of the options moves the rows' padding, avatars and height from
// what was shown before.
class ChatListPreview : public QWidget {
public:
    // What the user chose. metricsOf() turns it into the pixel sizes that can be blended.
    struct Look {
        ChatListDensity density = ChatListDensity::standard;
        int lines = 1;
        bool avatars = true;
    };
    // With no earlier look m_from equals m_to and the preview stands still. The line count is
    // limited to 0 to 3, the same range metricsOf() applies.
    ChatListPreview(Look look, std::optional<Look> from, std::chrono::milliseconds duration)
        : m_density(look.density)
        , m_lines(std::clamp(look.lines, 0, 3))
        , m_avatars(look.avatars)
        , m_to(metricsOf(look))
        , m_from(from ? metricsOf(*from) : m_to)
    {
        setObjectName(QStringLiteral("chat-list-preview"));
        setAccessibleName(QString()); // the samples are not read out
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Motion needs an earlier look, a duration above zero and a real difference in sizes.
        // Otherwise m_progress keeps its initial 1 and the final look shows at once.
        if (from && duration.count() > 0 && !(m_from == m_to)) {
            // Set before the follow() at the end of the constructor, so the widget first appears
            // with its old height and does not jump.
            m_progress = 0;
            m_motion = new QVariantAnimation(this);
            m_motion->setStartValue(0.0);
            m_motion->setEndValue(1.0);
            m_motion->setDuration(int(duration.count()));
            m_motion->setEasingCurve(QEasingCurve::InOutCubic);
            connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                m_progress = v.toDouble();
                follow();
            });
            m_motion->start();
        }
        // Needed without motion as well, since this is what gives the widget its fixed height.
        follow();
    }
    bool animating() const { return m_motion && m_motion->state() == QAbstractAnimation::Running; }
    void finishAnimation()
    {
        // Stopping leaves the animation's value where it was, so the progress is put to its end by
        // hand and the height brought up to date.
        if (m_motion)
            m_motion->stop();
        m_progress = 1;
        follow();
    }
    struct Sample {
        QString name;
        QStringList lines;
        QString time;
    };
    // The text of a sample is one translated string cut at its line breaks, so a translation has
    // to keep them to fill up to three lines.
    static QList<Sample> samples()
    {
        return {{l10n::tr(QStringLiteral("Анна")),
                 l10n::tr(QStringLiteral("Я посмотрела фотографии.\nПредлагаю встретиться в субботу.\nТебе удобно в три?"))
                     .split(QLatin1Char('\n')),
                 QStringLiteral("12:40")},
                {l10n::tr(QStringLiteral("Семья")),
                 l10n::tr(QStringLiteral("Папа: ёлку уже купили.\nЗавтра наряжаем вместе.\nИгрушки в шкафу."))
                     .split(QLatin1Char('\n')),
                 QStringLiteral("11:05")}};
    }
    // Gives the final state even during the motion: per sample the name, then its first m_lines
    // lines. With 0 lines only the names remain, and mid() stops at the end of a shorter list.
    QStringList shownTexts() const
    {
        QStringList out;
        for (const Sample &s : samples()) {
            out << s.name;
            out += s.lines.mid(0, m_lines);
        }
        return out;
    }

protected:
    // What moves: the padding, the avatar's radius (0 without avatars) and
    // the height of the text block.
    struct Metrics {
        double padding = 0;
        double radius = 0;
        double text = 0;
        // An exact comparison of doubles is enough here, because both sides come from metricsOf()
        // and equal looks give identical numbers.
        bool operator==(const Metrics &) const = default;
    };
    static Metrics metricsOf(const Look &look)
    {
        const ChatRowPainter::Density d = ChatRowPainter::densityOf(look.density);
        // The text block is 21 pixels for the name and 19 for each line: 0 lines give 21, 1 gives
        // 40, 3 give 78. paintEvent() places the text with the same 21 and 19, so they must change
        // together.
        return {d.padding, look.avatars ? d.avatarRadius : 0.0, 21.0 + 19 * std::clamp(look.lines, 0, 3)};
    }
    Metrics now() const
    {
        // A linear blend; the easing is already in m_progress. Going from 1 line to 3, the text
        // height is 40 at 0, 59 at 0.5 and 78 at 1.
        const auto mix = [this](double a, double b) { return a + (b - a) * m_progress; };
        return {mix(m_from.padding, m_to.padding), mix(m_from.radius, m_to.radius), mix(m_from.text, m_to.text)};
    }
    void follow()
    {
        // Two rows for the two samples, plus 12 for the 6 pixels above and below them;
        // paintEvent() starts at y = 6 to match. A third sample would need the factor changed.
        setFixedHeight(int(std::lround(2 * rowHeight())) + 12);
        update();
    }
    double rowHeight() const
    {
        const Metrics m = now();
        // The taller of avatar and text sets the row's height. With avatars off the radius ends at
        // 0 and the text alone decides.
        return 2 * m.padding + std::max(2 * m.radius, m.text);
    }
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        // The inset of half a pixel centres the one-pixel border on whole pixels, which keeps it
        // sharp under antialiasing.
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(colors.surface);
        painter.drawPath(frame);
        // Keeps the rows inside the rounded corners.
        painter.setClipPath(frame);
        const Metrics m = now();
        double y = 6;
        for (const Sample &sample : samples()) {
            const double h = rowHeight();
            double x = 14;
            // Below half a pixel the avatar is left out and the text starts at the row's own
            // margin of 14. Otherwise the text starts 12 after the circle: a radius of 20 puts it
            // at 14 + 40 + 12 = 66.
            if (m.radius > 0.5) {
                const double r = m.radius;
                const QRectF circle(x, y + (h - 2 * r) / 2, 2 * r, 2 * r);
                paintInitialsAvatar(painter, circle, {.name = sample.name, .base = avatarBaseColorFor(this)});
                x = circle.right() + 12;
            }
            // Centres the text block as it is now, so the lines slide with the row while its
            // height changes.
            const double textTop = y + (h - m.text) / 2;
            painter.save();
            // m_lines already holds the new count while the row is still growing, so lines that do
            // not fit yet are cut at the row's edge instead of running into the next one.
            // IntersectClip keeps the frame's clip in force as well.
            painter.setClipRect(QRectF(0, y, width(), h), Qt::IntersectClip);
            QFont name = font();
            name.setPixelSize(16);
            name.setWeight(QFont::DemiBold);
            painter.setFont(name);
            painter.setPen(colors.textMain);
            const double right = width() - 14;
            // The last 50 pixels of the name's line are left for the time, drawn right-aligned in
            // that space below.
            painter.drawText(QRectF(x, textTop, right - x - 50, 21), Qt::AlignLeft | Qt::AlignVCenter, sample.name);
            QFont small = font();
            small.setPixelSize(13);
            painter.setFont(small);
            painter.setPen(colors.textSec);
            painter.drawText(QRectF(right - 50, textTop, 50, 21), Qt::AlignRight | Qt::AlignVCenter, sample.time);
            QFont line = font();
            line.setPixelSize(14);
            painter.setFont(line);
            const QFontMetricsF metrics(line);
            // Bounded by both the chosen count and the lines the sample has. A line too long for
            // the width ends in an ellipsis rather than wrapping, as the height allows one line of
            // 19 pixels.
            for (int i = 0; i < m_lines && i < sample.lines.size(); ++i)
                painter.drawText(QRectF(x, textTop + 21 + 19 * i, right - x, 19), Qt::AlignLeft | Qt::AlignVCenter,
                                 metrics.elidedText(sample.lines[i], Qt::ElideRight, right - x));
            painter.restore();
            y += h;
        }
    }

private:
    ChatListDensity m_density;
    int m_lines;
    bool m_avatars;
    // Has to be declared before m_from: members are initialised in declaration order, and m_from
    // falls back to m_to.
    Metrics m_to;
    Metrics m_from;
    // From 0, the look of m_from, to 1, the look of m_to.
    double m_progress = 1;
    // Null when the preview was built without motion. The animation is a child of the preview and
    // is deleted with it.
    QPointer<QVariantAnimation> m_motion;
};

// Returns the bare label, or a row with the label and a demonstration button when a demo is given.
// Either way the caller gets one parentless widget to put in a layout.
QWidget *settingsSectionTitle(const QString &text, std::optional<FeatureDemo> demo = std::nullopt)
{
    auto *label = new QLabel(text);
    label->setAccessibleDescription(QStringLiteral("heading"));
    whenThemed(label, [](QWidget *w) {
        const TextStyle style = sectionCaptionStyle(w);
        w->setFont(style.font());
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, style.color);
        w->setPalette(p);
    });
    label->setContentsMargins(6, 18, 6, 6);
    if (!demo)
        return label;
    // The heading takes the free width, its demonstration at the end.
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(label, 1);
    auto *button = new FeatureDemoButton(*demo);
    // The name carries the enum's number, so renumbering FeatureDemo changes it.
    button->setObjectName(QStringLiteral("demo-section-") + QString::number(int(*demo)));
    h->addWidget(button, 0, Qt::AlignBottom);
    return row;
}

} // namespace

// Both references are kept, and the tap handlers built later write through m_options, so the two
// objects must outlive the section.
ChatConvenienceSettings::ChatConvenienceSettings(AppState &state, LocalChatOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_options(options)
{
    setObjectName(QStringLiteral("ChatConvenienceSettings"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // Changes in one turn (a row and its switch both answering a press)
    // build the section once, on the next turn.
    connect(&m_options, &LocalChatOptions::changed, this, [this] {
        // The first change sets the flag and queues a build; further ones see it set and return.
        // rebuild() clears it.
        if (std::exchange(m_rebuildQueued, true))
            return;
        // Queued also because the control whose handler wrote the option may still be on the call
        // stack, and a build replaces that control.
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
    // The state reports other changes too; comparing with the account of the last build limits
    // this to a real switch of account, which is then built at once.
    connect(&m_state, &AppState::changed, this, [this] {
        if (m_state.currentUserId() != m_builtFor)
            rebuild();
    });
    rebuild();
}

std::optional<QString> ChatConvenienceSettings::scope() const
{
    // Without a signed-in user the values live under the empty scope.
    return m_state.currentUserId();
}

// Takes the option's name without the "toggle-" prefix that rebuild() puts on the switch. Null if
// there is no such switch.
VelminaSwitch *ChatConvenienceSettings::toggle(const QString &name) const
{
    return m_content ? m_content->findChild<VelminaSwitch *>(QStringLiteral("toggle-") + name) : nullptr;
}

// Collects a group by the "choice" property and sorts it by "order", the index rebuild() gave each
// chip, so position i in the result is choice i. An unknown name gives an empty list.
QList<QAbstractButton *> ChatConvenienceSettings::chips(const QString &name) const
{
    QList<QAbstractButton *> out;
    if (!m_content)
        return out;
    auto *reveal = m_content->findChild<HeightReveal *>(QStringLiteral("photo-data-reveal"));
    // The photo data's chips folding away after their option went off are
    // no longer offered.
    const bool folding = reveal && !reveal->revealed();
    for (QAbstractButton *b : m_content->findChildren<QAbstractButton *>())
        if (b->property("choice").toString() == name && !(folding && reveal->isAncestorOf(b)))
            out.append(b);
    std::sort(out.begin(), out.end(),
              [](QAbstractButton *a, QAbstractButton *b) { return a->property("order").toInt() < b->property("order").toInt(); });
    return out;
}

bool ChatConvenienceSettings::animating() const
{
    if (!m_content)
        return false;
    // The preview class has no Q_OBJECT, so it can't be searched for by its own type: it is found
    // by name as a QWidget and cast. That object name must therefore belong to a ChatListPreview
    // alone. The cast leaves a null pointer null.
    auto *preview = static_cast<ChatListPreview *>(m_content->findChild<QWidget *>(QStringLiteral("chat-list-preview")));
    auto *reveal = m_content->findChild<HeightReveal *>(QStringLiteral("photo-data-reveal"));
    return (preview && preview->animating()) || (reveal && reveal->animating());
}

// Brings both motions to their end state at once; a preview that is already still stays as it is.
void ChatConvenienceSettings::finishAnimations()
{
    if (!m_content)
        return;
    if (auto *preview = m_content->findChild<QWidget *>(QStringLiteral("chat-list-preview")))
        static_cast<ChatListPreview *>(preview)->finishAnimation();
    if (auto *reveal = m_content->findChild<HeightReveal *>(QStringLiteral("photo-data-reveal")))
        reveal->finishAnimation();
}

// Null when the option was off both in this build and in the one before it, as the chips are then
// not built.
HeightReveal *ChatConvenienceSettings::photoDataReveal() const
{
    return m_content ? m_content->findChild<HeightReveal *>(QStringLiteral("photo-data-reveal")) : nullptr;
}

// The current height, which changes while the preview is moving; 0 if there is none.
int ChatConvenienceSettings::previewHeight() const
{
    auto *preview = m_content ? m_content->findChild<QWidget *>(QStringLiteral("chat-list-preview")) : nullptr;
    return preview ? preview->height() : 0;
}

QStringList ChatConvenienceSettings::previewTexts() const
{
    auto *preview = m_content ? m_content->findChild<QWidget *>(QStringLiteral("chat-list-preview")) : nullptr;
    return preview ? static_cast<ChatListPreview *>(preview)->shownTexts() : QStringList();
}

void ChatConvenienceSettings::rebuild()
{
    // Cleared first, so that a change arriving after this build has begun queues another.
    m_rebuildQueued = false;
    m_builtFor = m_state.currentUserId();
    const std::optional<QString> at = scope();
    // Deleted later rather than here, since a build can be reached while a signal is being
    // delivered. m_content moves to the new widget straight away, so the accessors no longer see
    // the old controls.
    if (m_content)
        m_content->deleteLater();
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto card = [](QWidget *inner) {
        return new VelminaGlassCard(inner, 20, QMargins(14, 12, 14, 12));
    };
    // A label above a wrapping row of chips.
    const auto choices = [](const QString &label, const QString &name, const QStringList &titles, int current,
                            std::function<void(int)> choose) {
        // The chip's index is what choose() receives, and the caller maps it to a value. A current
        // of -1, which indexOf() gives for a value not in the list, leaves all chips unchecked.
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 6, 0, 6);
        v->setSpacing(8);
        v->addWidget(settingsLabel(label, 15, QFont::Normal, false));
        auto *row = new ChipWrap;
        for (int i = 0; i < titles.size(); ++i) {
            auto *chip = new SettingsChip(titles[i]);
            chip->setProperty("choice", name);
            chip->setProperty("order", i);
            // Nothing here links the chips of a row to one another; the build that follows a
            // change in the store settles which one is checked.
            chip->setChecked(i == current);
            chip->setObjectName(name + QLatin1Char('-') + QString::number(i));
            // The lambda holds its own copy of choose, which must live on after this helper
            // returns.
            QObject::connect(chip, &QAbstractButton::clicked, chip, [choose, i] { choose(i); });
            row->add(chip);
        }
        v->addWidget(row);
        return box;
    };
    const auto toggleRow = [](const QString &name, const QString &title, const QString &description, bool value,
                              std::function<void(bool)> change) {
        auto *tile = new VelminaSwitchListTile(title, value, std::move(change), description);
        // The name goes on the switch inside the tile, because toggle() searches for a
        // VelminaSwitch.
        tile->control()->setObjectName(QStringLiteral("toggle-") + name);
        tile->setStackWhenNarrow(true);
        return tile;
    };

    // ---- the chat list
    column->addWidget(settingsSectionTitle(l10n::tr(QStringLiteral("Список чатов")), FeatureDemo::density));
    const ChatListDensity density = m_options.chatListDensity(at);
    const int lines = m_options.chatPreviewLines(at);
    const bool avatars = m_options.chatListAvatars(at);
    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    // Signed out becomes the empty text, so it compares as an account of its own and signing in
    // does not animate from it.
    const QString scopeText = at.value_or(QString());
    // A change moves from what the last build showed; another account's
    // section starts as it is.
    const std::optional<Shown> before = m_shown && m_shown->scope == scopeText ? m_shown : std::nullopt;
    // A duration of zero makes the new preview appear in its final look without motion.
    const auto motion = std::chrono::duration_cast<std::chrono::milliseconds>(reducedMotionDuration(this, kMotion));
    std::optional<ChatListPreview::Look> previewFrom;
    // Shown keeps the density as a number, so it is cast back here.
    if (before)
        previewFrom = ChatListPreview::Look{ChatListDensity(before->density), before->lines, before->avatars};
    listColumn->addWidget(new ChatListPreview({density, lines, avatars}, previewFrom, motion));
    const bool photoData = m_options.readFlag(at, ChatOption::stripPhotoMetadata);
    // Must come after the copy into before, which the preview above and the photo data chips
    // further down use as their starting point.
    m_shown = Shown{scopeText, int(density), lines, avatars, photoData};
    // The order here is the order of the chips, and the handler below uses its own copy of the
    // list to turn a chip's index back into a density.
    const QList<ChatListDensity> densities{ChatListDensity::compact, ChatListDensity::standard, ChatListDensity::large};
    QStringList densityTitles;
    for (ChatListDensity d : densities)
        densityTitles << chatListDensityTitle(d);
    listColumn->addWidget(choices(l10n::tr(QStringLiteral("Размер строк")), QStringLiteral("chat_list_density"),
                                  densityTitles, int(densities.indexOf(density)), [this, at, densities](int i) {
                                      m_options.setChatListDensity(at, densities[i]);
                                  }));
    // Here the index is the value itself: chip 0 means no text and chip 3 three lines, so no list
    // is needed to map it.
    listColumn->addWidget(choices(l10n::tr(QStringLiteral("Строк текста под именем")), QStringLiteral("chat_preview_lines"),
                                  {l10n::tr(QStringLiteral("Без текста")), QStringLiteral("1"), QStringLiteral("2"),
                                   QStringLiteral("3")},
                                  lines, [this, at](int i) { m_options.setChatPreviewLines(at, std::clamp(i, 0, 3)); }));
    listColumn->addWidget(toggleRow(QStringLiteral("chat_list_avatars"), l10n::tr(QStringLiteral("Аватарки в списке")),
                                    QString(), avatars,
                                    [this, at](bool on) { m_options.setChatListAvatars(at, on); }));
    column->addWidget(card(list));

    // ---- the chat screen
    column->addWidget(settingsSectionTitle(l10n::tr(QStringLiteral("Переписка"))));
    auto *chat = new QWidget;
    auto *chatColumn = new QVBoxLayout(chat);
    chatColumn->setContentsMargins(0, 0, 0, 0);
    const QList<ChatDoubleTapAction> taps{ChatDoubleTapAction::reaction, ChatDoubleTapAction::reply,
                                          ChatDoubleTapAction::copy};
    QStringList tapTitles;
    for (ChatDoubleTapAction a : taps)
        tapTitles << chatDoubleTapActionTitle(a);
    const ChatDoubleTapAction tap = m_options.doubleTapAction(at);
    QWidget *tapChoice = choices(l10n::tr(QStringLiteral("Двойное касание сообщения")),
                                 QStringLiteral("double_tap_action"), tapTitles, int(taps.indexOf(tap)),
                                 [this, at, taps](int i) { m_options.setDoubleTapAction(at, taps[i]); });
    {
        // The demonstration beside the choice follows the chosen action.
        const FeatureDemo demo = tap == ChatDoubleTapAction::copy  ? FeatureDemo::doubleTapCopy
                               : tap == ChatDoubleTapAction::reply ? FeatureDemo::doubleTapReply
                                                                   : FeatureDemo::doubleTapReaction;
        auto *tapRow = new QWidget;
        auto *h = new QHBoxLayout(tapRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(tapChoice, 1);
        auto *button = new FeatureDemoButton(demo);
        button->setObjectName(QStringLiteral("demo-double_tap_action"));
        h->addWidget(button, 0, Qt::AlignTop);
        chatColumn->addWidget(tapRow);
    }
    struct OptionRow {
        ChatOption option;
        const char *description;
        FeatureDemo demo;
    };
    // The rows appear in this order. The texts are UTF-8 literals, turned into a QString before
    // they are looked up for translation.
    const OptionRow rows[] = {
        {ChatOption::expandComposer, "Большой редактор с разметкой, эмодзи и фото.", FeatureDemo::expandComposer},
        {ChatOption::stripPhotoMetadata, "Убирать скрытые данные перед отправкой фото.",
         FeatureDemo::stripPhotoMetadata},
        {ChatOption::undoDelete, "Пять секунд, чтобы вернуть сообщение.", FeatureDemo::undoDelete},
        {ChatOption::inlineSelection, "Выделять слова прямо в сообщении.", FeatureDemo::inlineSelection},
        {ChatOption::inlineTranslation, "Перевод раскрывается под оригиналом.", FeatureDemo::inlineTranslation},
        {ChatOption::dateScrubber, "Бегунок у края чата для перехода по дням.", FeatureDemo::dateScrubber},
    };
    for (const OptionRow &row : rows) {
        const ChatOption option = row.option;
        const QString name = chatOptionName(option);
        // Shared by the switch and the demonstration sheet, so both write the option in the same
        // way and for the account this section was built for.
        const auto change = [this, at, option](bool on) { m_options.setChatOption(at, option, on); };
        VelminaSwitchListTile *tile =
            toggleRow(name, chatOptionTitle(option), l10n::tr(QString::fromUtf8(row.description)),
                      m_options.readBool(at, name, chatOptionDefault(option)), change);
        // The sheet reads the option back through the store, so it shows
        // what a change made of it; the section redraws on its own.
        auto *demo = new FeatureDemoButton(
            row.demo, [options = QPointer<LocalChatOptions>(&m_options), at, option] {
                // The guarded pointer makes the option read as off once the store is gone.
                return options && options->readFlag(at, option);
            },
            change);
        demo->setObjectName(QStringLiteral("demo-") + name);
        tile->addBeforeSwitch(demo);
        chatColumn->addWidget(tile);
        // Built while shown or while it folds away after the option went off.
        if (option != ChatOption::stripPhotoMetadata || (!photoData && !(before && before->photoData)))
            continue;
        // The kinds of hidden data removed; hidden with the option off, the
        // stored choice kept.
        auto *kinds = new QWidget;
        kinds->setObjectName(QStringLiteral("photo-data-choice"));
        auto *kindBox = new QVBoxLayout(kinds);
        kindBox->setContentsMargins(8, 0, 0, 8);
        auto *kindRow = new ChipWrap;
        kindBox->addWidget(kindRow);
        const QList<PhotoData> all{PhotoData::location, PhotoData::device, PhotoData::date, PhotoData::other};
        const QList<PhotoData> chosen = m_options.photoDataKinds(at);
        for (int i = 0; i < all.size(); ++i) {
            const PhotoData kind = all[i];
            auto *chip = new SettingsChip(photoDataTitle(kind));
            chip->setProperty("choice", QStringLiteral("photo_data"));
            chip->setProperty("order", i);
            chip->setObjectName(QStringLiteral("photo_data-") + photoDataName(kind));
            chip->setChecked(chosen.contains(kind));
            connect(chip, &QAbstractButton::clicked, chip, [this, at, kind](bool on) {
                // Read again at the tap rather than taken from the list at build time, so two taps
                // before the queued build both count. Removing the kind first rules out
                // duplicates: with location and device stored, turning date on gives location,
                // device, date, and turning location off then leaves device, date.
                QList<PhotoData> next = m_options.photoDataKinds(at);
                next.removeAll(kind);
                if (on)
                    next.append(kind);
                m_options.setPhotoData(at, next);
            });
            kindRow->add(chip);
        }
        auto *reveal = new HeightReveal(kinds, HeightReveal::Anchor::top);
        reveal->setObjectName(QStringLiteral("photo-data-reveal"));
        // Starts as the last build left it, then moves to the present state. Off before and on now
        // opens the chips; on before and off now folds them away. Without a last build both calls
        // get the same value and nothing moves.
        reveal->setRevealedNow(before ? before->photoData : photoData);
        reveal->setRevealed(photoData, motion, QEasingCurve::OutCubic);
        chatColumn->addWidget(reveal);
    }
    column->addWidget(card(chat));

    // ---- calls and stickers
    column->addWidget(settingsSectionTitle(l10n::tr(QStringLiteral("Звонки и стикеры"))));
    auto *info = new QWidget;
    auto *infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(0, 4, 0, 4);
    infoColumn->setSpacing(10);
    struct Info {
        const char *title;
        const char *description;
        FeatureDemo demo;
    };
    const Info infos[] = {
        {"Ответ сообщением при отклонении звонка", "Готовая фраза или своя, прямо на экране звонка.",
         FeatureDemo::declineWithMessage},
        {"Избранные стикеры", "Хранятся на этом телефоне.", FeatureDemo::favoriteStickers},
    };
    for (const Info &info : infos) {
        // The whole row opens its demonstration, as its button does.
        auto *row = new InfoDemoRow(info.demo);
        row->setObjectName(QStringLiteral("info-demo-") + QString::number(int(info.demo)));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        line->setSpacing(8);
        auto *v = new QVBoxLayout;
        v->setSpacing(2);
        for (QLabel *label : {settingsLabel(l10n::tr(QString::fromUtf8(info.title)), 16, QFont::Medium, false),
                              settingsLabel(l10n::tr(QString::fromUtf8(info.description)), 13, QFont::Normal, true)}) {
            // Lets a press on the text reach the row beneath, which is the button that opens the
            // sheet.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            v->addWidget(label);
        }
        line->addLayout(v, 1);
        auto *button = new FeatureDemoButton(info.demo);
        button->setObjectName(QStringLiteral("demo-info-") + QString::number(int(info.demo)));
        line->addWidget(button, 0, Qt::AlignVCenter);
        infoColumn->addWidget(row);
    }
    column->addWidget(card(info));
    // Takes up spare height, so the cards stay together at the top.
    column->addStretch(1);
    // Adding the content to the layout makes it a child of this section, which owns it from here
    // on.
    m_column->addWidget(m_content);
}

ChatSettingsPage::ChatSettingsPage(AppState &state, LocalChatOptions &options, QWidget *parent)
    : NavigatorPage(parent)
{
    setObjectName(QStringLiteral("ChatSettingsScreen"));
    auto *back = makePageBackButton(this, QStringLiteral("chat-settings-back"));
    GlassAppBar *bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Оформление")), {}, back, this);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("chat-settings-scroll"));
    // The holder follows the viewport's width, so the labels wrap to it; with the horizontal bar
    // off, nothing could be scrolled sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the page's background show through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(16, 0, 16, 24);
    m_section = new ChatConvenienceSettings(state, options);
    m_section->setMaximumWidth(kSectionMaxWidth);
    centre->addStretch(1);
    // The large stretch gives the section nearly all the width until it reaches its maximum; the
    // two side stretches then share the rest equally. At a width of 1000 the margins leave 968,
    // the section takes 720 and 124 remain on either side.
    centre->addWidget(m_section, 1000);
    centre->addStretch(1);
    scroll->setWidget(holder);
    // Has to follow setWidget(), which turns the widget's background filling on.
    holder->setAutoFillBackground(false);
    auto *page = new VelminaPageScaffold(bar, scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
}

} // namespace velmina
