// Gestures, scrolling and notifications: the chat scrolled by date with
// its thumb, an answer from a notification's buttons, the three double-tap
// actions and the reaction's burst.

#include "ui/feature_demo/scenes/feature_demo_scenes.h"

#include "l10n/tr.h"
#include "ui/chat/chat_date_scrubber.h"
#include "ui/feature_demo/demo_glyphs.h"
#include "ui/feature_demo/demo_kit_parts.h"
#include "ui/feature_demo/demo_scene_support.h"
#include "ui/widgets/initials_avatar.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace gesture_demo {

using demo_parts::faded;
using demo_parts::marker;
using demo_parts::named;
using demo_parts::painted;
using demo_parts::spacer;

// Just under one half, for an eased share that lands on one half exactly.
constexpr double kBelowHalf = 0.5 - 1e-9;

// The lock screen's colour, the same in both themes.
constexpr QRgb kLockScreen = 0xFF1B2430;

// The thumb the chat's date scrubber drags, as the chat draws it, held.
DemoView scrubberThumb(const DemoKit &kit)
{
    // The colours are captured by value, so the painter does not depend on the kit still being
    // there when the item is drawn.
    DemoItem thumb = painted(QRectF(0, 0, 34, 26), QStringLiteral("scrubber-thumb"), [colors = kit.colors()](QPainter &p, const QRectF &r) {
        ChatDateScrubber::paintThumb(p, r, colors, 1);
    });
    return {{34, 26}, {thumb}};
}

// A pill of the notification's action buttons.
DemoView actionPill(const DemoKit &kit, const QString &label, double alpha)
{
    // The pill is its label plus 28 across and 14 down, so a longer translation widens it. The
    // alpha tints the accent fill and is stored together with the label on the panel's first item,
    // which therefore has to exist.
    const VelminaColors &colors = kit.colors();
    const DemoView text = kit.text(label, kit.style(13, colors.accent, 1.3, 600));
    DemoView pill = kit.panel(text, text.size + QSizeF(28, 14), faded(colors.accent, alpha), 16, QStringLiteral("notification-action"));
    pill.items.front().text = label;
    pill.items.front().value = alpha;
    return pill;
}

// Builds the card for the current moment: a fixed top row with avatar, name, message and app
// label, and below it either the two action pills or the reply field. Nothing is kept between
// frames; the state follows from the kit's time alone.
DemoView notificationCard(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    // The width is 316, which leaves 12 on either side of a 340 wide stage. The inner 288 matches
    // the 14 inset handed to the panel at the end, so the two have to change together.
    constexpr double width = 340 - 24, inner = width - 28;
    const QString name = l10n::tr(QStringLiteral("Анна"));
    const AvatarLook look{.name = name, .base = avatarBaseColor(false, colors.accent)};
    DemoView avatar{{34, 34}, {painted(QRectF(0, 0, 34, 34), QStringLiteral("avatar"), [look](QPainter &p, const QRectF &r) {
                                   paintInitialsAvatar(p, r, look);
                               })}};
    // The product's name is shown as it is in every language.
    const DemoView app = kit.text(QStringLiteral("Velmina"), kit.style(11, colors.mutedText()));
    // What is left after the avatar (34), its gap (10), the app label and a gap of 8. With a label
    // 40 wide that is 288 - 34 - 10 - 40 - 8 = 196. The texts start at 44, which is the avatar and
    // its gap.
    const double textWidth = inner - 34 - 10 - app.size.width() - 8;
    const DemoView texts = kit.column({kit.line(name, kit.style(14, colors.textMain, 1.3, 600), textWidth),
                                       kit.line(l10n::tr(QStringLiteral("Ты скоро будешь?")), kit.style(13, colors.textSec), textWidth)});
    // The row is at least as tall as the avatar, so short texts cannot let the part below run into
    // it.
    DemoView top{{inner, std::max(34.0, texts.size.height())}, {}};
    avatar.appendTo(top);
    texts.appendTo(top, {44, 0});
    app.appendTo(top, {inner - app.size.width(), 0});

    // One share both picks the lower part and fades it. The pills stay at full strength until it
    // reaches one half; the field then starts at about half opacity and fills up to 1.
    const double c = kit.phase(2.3, 2.7);
    DemoView bottom;
    if (c < kBelowHalf) {
        // The second pill darkens from 0.14 to 0.3 after 2.0, the moment the scene's finger comes
        // to rest on it, and keeps that until the field takes over.
        bottom = kit.row({actionPill(kit, l10n::tr(QStringLiteral("Открыть")), 0.14), spacer(10, 1),
                          actionPill(kit, l10n::tr(QStringLiteral("Ответить")), t > 2.0 ? 0.3 : 0.14), spacer(10, 1)});
    } else {
        // The sent state begins halfway through 4.5 to 4.8, just after the finger's tap at 4.4.
        // Typing has finished by 4.0, so the whole answer is readable before it is replaced.
        const double d = kit.phase(4.5, 4.8);
        const bool sent = d > 0.5;
        const QString typed = kit.typed(l10n::tr(QStringLiteral("Уже еду!")), 2.9, 4.0);
        // Three cases in order: the confirmation once sent, the hint while nothing has been typed,
        // otherwise the part typed so far. Sent has to be asked first, because the typed text is
        // still full by then.
        const DemoView value = sent ? kit.text(l10n::tr(QStringLiteral("Отправлено")), kit.style(14, colors.mutedText()))
                               : typed.isEmpty() ? kit.text(l10n::tr(QStringLiteral("Ответ")), kit.style(14, colors.mutedText()))
                                                 : kit.text(typed, kit.style(14));
        // The field's first item repeats the words being shown, hint and confirmation included.
        // The value is centred by its measured height: 18 high gives (36 - 18) / 2 = 9 from the
        // top.
        DemoView field = kit.box({inner, 36}, colors.input(), 18, QStringLiteral("reply-field"));
        field.items.front().text = value.items.front().text;
        value.appendTo(field, {14, (36 - value.size.height()) / 2});
        // The 17 wide icon ends 12 before the field's right edge, and 9.5 is (36 - 17) / 2, its
        // vertical centre.
        named(kit.icon(sent ? demo_glyphs::check() : demo_glyphs::send(), 17, colors.accent), QStringLiteral("reply-field-icon"),
              sent ? QStringLiteral("sent") : QStringLiteral("send"))
            .appendTo(field, {inner - 12 - 17, 9.5});
        bottom = kit.place(field, {.opacity = c}, field.size);
    }
    // The card's height follows its content plus 12 above and below, so it may differ between the
    // pills and the 36 high field.
    const DemoView content = kit.column({top, spacer(1, 11), bottom});
    return kit.panel(content, {width, content.size.height() + 24}, colors.raised(), 20, QStringLiteral("notification"),
                     QPointF(14, 12));
}

// The ring of hearts that flies out of a double-tapped bubble.
void heartBurst(const DemoKit &kit, QList<DemoView> &views)
{
    // The burst runs from 2.0 to 3.5. At either end nothing is added: at 0 it has not begun, and
    // at 1 its opacity would be zero.
    const double p = std::clamp((kit.t() - 2.0) / 1.5, 0.0, 1.0);
    if (p <= 0 || p >= 1)
        return;
    // The flight outwards uses the eased share, while fall and fading use the plain one. At t =
    // 2.75, p is 0.5 and q is 0.875, so the first heart is 61.25 to the right, 6 down and half
    // transparent.
    const double q = demoEase(DemoCurve::easeOutCubic, p);
    for (int i = 0; i < 12; ++i) {
        // Twelve hearts, 30 degrees apart, with sizes cycling through 10, 14 and 18.
        const double angle = 2 * M_PI * i / 12;
        DemoView heart = named(kit.text(QString::fromUtf8("❤️"), kit.style(10 + 4 * (i % 3), kit.colors().textMain, 1.2)),
                               QStringLiteral("burst"));
        views << kit.place(heart, {.left = 80 + std::cos(angle) * 70 * q, .top = 110 + 0.8 * std::sin(angle) * 70 * q + 24 * p * p,
                                   .opacity = 1 - p});
    }
}

// The two orange rings and the eighteen sparks of the reaction's burst.
void sparkBurst(const DemoKit &kit, QList<DemoView> &views)
{
    // The sparks live from 1.4 to 4.0. The scene computes the same share for its large emoji, so a
    // change of these times belongs in both places.
    const double t = kit.t();
    const double p = std::clamp((t - 1.4) / 2.6, 0.0, 1.0);
    if (p <= 0 || p >= 1)
        return;
    for (int k = 0; k < 2; ++k) {
        const double s = std::clamp((t - 1.4 - 0.12 * k) / 0.8, 0.0, 1.0);
        if (s >= 1)
            continue;
        const double radius = 22 + 82 * demoEase(DemoCurve::easeOutCubic, s);
        // This constructor ignores the alpha in the number and gives an opaque colour, so the
        // transparency has to be set afterwards.
        QColor ring(0xFFFF8A3D);
        ring.setAlphaF(float(0.6 * (1 - s)));
        const double line = 0.3 + 5 * (1 - s);
        DemoItem item = painted(QRectF(100 - radius, 134 - radius, 2 * radius, 2 * radius), QStringLiteral("burst-ring"),
                                [ring, line](QPainter &painter, const QRectF &r) {
                                    painter.setRenderHint(QPainter::Antialiasing);
                                    painter.setPen(QPen(ring, line));
                                    painter.setBrush(Qt::NoBrush);
                                    painter.drawEllipse(r);
                                });
        item.value = radius;
        // The ring's rectangle is in stage coordinates, centred on (100, 134), hence a view of the
        // stage's size at no offset.
        views << DemoView{kDemoStage, {item}};
    }
    // The sparks rush out early but fade late: at p = 0.5 they have covered 0.875 of their way and
    // are still 0.875 opaque.
    const double reach = demoEase(DemoCurve::easeOutCubic, p);
    const double opacity = 1 - demoEase(DemoCurve::easeInCubic, p);
    for (int i = 0; i < 18; ++i) {
        const double angle = 2 * M_PI * i / 18 + 0.2;
        // Distances look scattered but depend on the index alone, so a spark keeps its path from
        // frame to frame. They lie between 60 and 119: indices 0, 1, 2 and 3 give 60, 97, 74 and
        // 111.
        const double distance = (60 + (37 * i) % 60) * reach;
        DemoView spark;
        // Six of the eighteen are flames; the rest are dots in two yellows, round because the
        // corner radius is half the side.
        if (i % 3 == 0) {
            spark = kit.text(QString::fromUtf8("🔥"), kit.style(14 + 2 * (i % 4), kit.colors().textMain, 1.2));
        } else {
            const double size = 5 + 2 * (i % 4);
            spark = kit.box({size, size}, QColor(i % 3 == 1 ? 0xFFFFB02E : 0xFFFFE08A), size / 2);
        }
        // The squared term lifts the sparks by up to 34 as they spread.
        views << kit.place(named(spark, QStringLiteral("spark")),
                           {.left = 94 + std::cos(angle) * distance, .top = 128 + 0.9 * std::sin(angle) * distance - 34 * p * p,
                            .opacity = opacity});
    }
}

} // namespace gesture_demo

// A single share moves the messages down, the thumb and date chip up, and picks the date, so they
// cannot drift apart.
DemoFrame dateScrubberScene(const DemoKit &kit)
{
    using namespace gesture_demo;
    const VelminaColors &colors = kit.colors();
    const double e = kit.phase(1.4, 4.2);
    const char *texts[] = {"Привет!", "Как дела?", "Смотри фото", "Отлично!", "Договорились"};
    QList<DemoView> views;
    for (int i = 0; i < 14; ++i) {
        // Row 0 is the newest and lowest, with older rows 46 higher each. Scrolling shifts them
        // down by 320: row 10 starts at 190 - 460 = -270 and ends at 50, just below the header, so
        // fourteen rows keep the stage filled to the end.
        const double top = 190 - 46 * i + 320 * e;
        // Off the stage is not built at all.
        if (top >= kDemoStage.height() || top <= -60)
            continue;
        // Incoming bubbles pass no read state at all, which is different from passing false.
        const bool out = i % 3 == 1;
        DemoView bubble = kit.bubble(l10n::tr(QString::fromUtf8(texts[i % 5])),
                                     {.read = out ? std::optional<bool>(true) : std::nullopt, .out = out, .tail = false});
        // Wholly under the header, it is hidden too.
        if (top + bubble.size.height() <= 48)
            continue;
        marker(QStringLiteral("scroll-row"), i).appendTo(bubble);
        views << (out ? kit.place(bubble, {.top = top, .right = 36}) : kit.place(bubble, {.left = 12, .top = top}));
    }
    const char *dates[] = {"24 ноября", "16 ноября", "7 ноября", "29 октября"};
    // The date changes at e = 0.3125, 0.625 and 0.9375. The clamp keeps the index within the four
    // dates.
    const int k = std::clamp(int(std::floor(3.2 * e)), 0, 3);
    DemoView over{kDemoStage, {}};
    kit.place(kit.box({3, 300 - 62 - 66}, colors.border, 1.5, QStringLiteral("scroll-track")), {.top = 62, .right = 14}).appendTo(over);
    // The thumb's travel of 152 equals the finger's way from 226 to 74 over the same 1.4 to 4.2.
    // The chip beside it uses the same 152; changing one without the others lets the thumb slip
    // from under the finger.
    kit.place(scrubberThumb(kit), {.top = 209 - 152 * e, .right = 3}).appendTo(over);
    kit.place(kit.chip(l10n::tr(QString::fromUtf8(dates[k])), colors.accent, {}, colors.onPrimary()),
              {.top = 210 - 152 * e, .right = 44, .opacity = kit.window(1.3, 4.6)})
        .appendTo(over);
    views << kit.finger({{0.7, 260, 270}, {1.2, 324, 226}, {1.4, 324, 226}, {4.2, 324, 74}, {4.7, 324, 74}, {5.1, 260, 180}},
                        {{1.2, 4.4}});
    return kit.chat(views, {.composer = kit.composer({}, {.caret = false}), .over = over});
}

DemoFrame notificationActionsScene(const DemoKit &kit)
{
    using namespace gesture_demo;
    // This curve overshoots 1 before settling. At b = 1.1 the card sits 8 below its place, while
    // the minimum below still caps its opacity at 1.
    const double b = kit.phase(0.4, 0.9, DemoCurve::easeOutBack);
    const DemoView clock = kit.centerRow(kit.text(QStringLiteral("12:40"), kit.style(48, Qt::white, 1.2, 300)));
    return demo_parts::onBackground(
        kit,
        {kit.place(clock, {.left = 0, .top = 196, .opacity = 0.5}),
         kit.place(notificationCard(kit), {.left = 12, .top = 16, .opacity = std::min(b, 1 - kit.phase(5.6, 6.0)),
                                           .shift = {0, -80 * (1 - b)}}),
         kit.finger({{1.4, 300, 260}, {2.0, 146, 98}, {2.5, 146, 98}, {4.1, 306, 98}, {4.7, 306, 98}, {5.1, 300, 260}}, {},
                    {2.2, 4.4})},
        QColor(kLockScreen));
}

// Variant 0 shows the reaction, 1 the reply and 2 the copied text. The bubble and the finger's two
// taps at 1.75 and 2.02 are shared, and another value shows just those.
DemoFrame doubleTapScene(const DemoKit &kit, int variant)
{
    using namespace gesture_demo;
    const double t = kit.t();
    const double b = kit.phase(2.0, 2.5, DemoCurve::easeOutBack);
    const QString question = l10n::tr(QStringLiteral("Вечером кино?"));
    QList<DemoView> views{kit.place(kit.bubble(question), {.left = 12, .top = 100})};
    DemoComposer parts{.caret = false};
    QString draft;
    DemoView over;
    if (variant == 0 && t > 2.0) {
        // The order of adding matters: the small reaction, then the hearts, then the large emoji.
        // Both emoji grow with the same overshooting scale, but the large one leaves by 3.1 and
        // the small one stays until 5.4.
        views << kit.place(kit.reaction(QString::fromUtf8("❤️")), {.left = 24, .top = 142, .opacity = 1 - kit.phase(5.4, 5.8), .scale = b});
        heartBurst(kit, views);
        views << kit.place(named(kit.text(QString::fromUtf8("❤️"), kit.style(46, kit.colors().textMain, 1.2)), QStringLiteral("big-emoji")),
                           {.left = 62, .top = 92, .opacity = kit.window(2.0, 3.1), .scale = b});
    } else if (variant == 1 && t > 2.05) {
        const DemoView preview = kit.replyPreview(l10n::tr(QStringLiteral("Анна")), question);
        // The preview is unrolled by clipping its full height, so its layout does not change while
        // it opens.
        parts.above = kit.clipped(preview, preview.size.height() * kit.phase(2.05, 2.5));
        parts.caret = t > 2.2;
        draft = kit.typed(l10n::tr(QStringLiteral("Давай!")), 3.0, 4.2);
    } else if (variant == 2) {
        // No time check is needed here, because the opacity window hides the toast outside 2.1 to
        // 4.8. It rises 16 into place and is centred by its measured width.
        const DemoView toast = kit.snack(l10n::tr(QStringLiteral("Текст скопирован")));
        over = kit.place(toast, {.left = (340 - toast.size.width()) / 2, .bottom = 64, .opacity = kit.window(2.1, 4.8),
                                 .shift = {0, 16 * (1 - kit.phase(2.1, 2.4))}});
    }
    views << kit.finger({{0.8, 280, 260}, {1.5, 88, 122}, {2.5, 88, 122}, {3.0, 200, 250}}, {}, {1.75, 2.02});
    return kit.chat(views, {.composer = kit.composer(draft, parts), .over = over});
}

DemoFrame emojiMotionScene(const DemoKit &kit)
{
    using namespace gesture_demo;
    const double t = kit.t();
    // The same share as in sparkBurst, here lifting the large emoji by 20 while the sparks fly.
    const double p = std::clamp((t - 1.4) / 2.6, 0.0, 1.0);
    QList<DemoView> views{kit.place(kit.bubble(l10n::tr(QStringLiteral("Мы победили!"))), {.left = 12, .top = 118}),
                          kit.place(kit.reaction(QString::fromUtf8("🔥")), {.left = 24, .top = 160, .opacity = kit.phase(3.9, 4.3)})};
    sparkBurst(kit, views);
    // Two movements multiplied: an elastic entry, then a shrink to 0.4 of the size. The emoji
    // fades during that shrink, and the small reaction under the bubble comes in from 3.9, so one
    // hands over to the other.
    const double scale = kit.phase(1.4, 2.0, DemoCurve::elasticOut) * (1 - 0.6 * kit.phase(3.6, 4.1));
    if (t > 1.4 && scale != 0)
        views << kit.place(named(kit.text(QString::fromUtf8("🔥"), kit.style(62, kit.colors().textMain, 1.2)), QStringLiteral("big-emoji")),
                           {.left = 66, .top = 92 - 20 * p, .opacity = 1 - kit.phase(3.6, 4.1), .scale = scale});
    views << kit.finger({{0.4, 260, 250}, {1.0, 90, 138}, {1.6, 90, 138}, {2.0, 220, 250}}, {}, {1.1, 1.38});
    return kit.chat(views, {.composer = kit.composer({}, {.caret = false})});
}

} // namespace velmina
