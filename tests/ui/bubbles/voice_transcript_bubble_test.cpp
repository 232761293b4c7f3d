// A voice message's transcript under its player: which messages show it,
// how it sits in the bubble, what a screen reader hears, and the screens.

#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/message_records.h"
#include "ui/bubbles/message_text_layout.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::record;

namespace {

const QFont &transcriptFont()
{
    // Built at the first call and not at program start, since a QFont needs the application object
    // to exist. The fixed family keeps the measuring font the same from test to test.
    static const QFont font(QStringLiteral("DejaVu Sans"));
    return font;
}

// The id also names the file, so two ids give two distinct attachments. The sender does not decide
// the side of the bubble here: callers pass isMine separately, and the table below lays out
// "incoming" notes whose sender is still "me".
Json voiceMessage(const char *id, const char *type = "voice", const char *sender = "me")
{
    return Json{{"_id", id},
                {"type", type},
                {"sender", {{"_id", sender}}},
                {"fileUrl", std::string("/uploads/") + id + ".ogg"},
                {"duration", "0:42"},
                {"createdAt", "2026-03-01T10:00:00.000Z"},
                {"waveform", Json::array({0.2, 0.5, 0.9, 0.4, 0.6, 0.8, 0.3, 0.7})}};
}

std::shared_ptr<BubbleRowLayout> voiceRowLayoutOf(const Json &message, bool mine, std::optional<QString> transcript,
                                                  double width = 400)
{
    // Lays the row out directly, with no window or list. The transcript is handed over as an input
    // of its own beside the record, so the same message can be laid out with and without one.
    BubbleInputs inputs{.message = record(message), .isMine = mine, .chatType = QStringLiteral("private")};
    inputs.voiceTranscript = std::move(transcript);
    BubbleEnvironment env;
    env.currentUserId = QStringLiteral("me");
    return BubbleLayouter::layout(inputs, env, {width, 1.0, transcriptFont()});
}

const QString kLong = QStringLiteral(
    "Привет! Я опаздываю минут на двадцать, пробки на мосту. Закажи мне, пожалуйста, кофе без сахара, "
    "и начинайте без меня, я подключусь по дороге.");

} // namespace

// The transcript stands under the player only for a voice note ("voice",
// "p2p_audio") with a text that is not blank; an audio message, a blank
// text or none leave the bubble as it was.
TEST(VoiceTranscriptBubble, ShownOnlyForAVoiceNoteWithText)
{
    struct Case {
        const char *name;
        const char *type;
        bool mine;
        std::optional<QString> transcript;
        std::optional<QString> shown; // none: nothing under the player
    };
    // The first text has blanks around it and is expected without them, so the text is trimmed
    // before it is shown. Three blanks trim to nothing and count as no transcript.
    const std::vector<Case> cases{
        {"own voice", "voice", true, QStringLiteral("  привет мир "), QStringLiteral("привет мир")},
        {"incoming voice", "voice", false, QStringLiteral("привет мир"), QStringLiteral("привет мир")},
        {"a p2p voice", "p2p_audio", false, QStringLiteral("да"), QStringLiteral("да")},
        {"an audio message", "audio", true, QStringLiteral("привет мир"), std::nullopt},
        {"a blank text", "voice", true, QStringLiteral("   "), std::nullopt},
        {"no transcript", "voice", true, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same message without a transcript is the measure: a hidden transcript must leave the
        // bubble exactly this size, a shown one must make it taller.
        const auto without = voiceRowLayoutOf(voiceMessage("v1", c.type), c.mine, std::nullopt);
        const auto with = voiceRowLayoutOf(voiceMessage("v1", c.type), c.mine, c.transcript);
        // This holds for the "audio" case as well: it gets the same kind of player as a voice
        // note, so the attachment's kind cannot tell whether a transcript belongs there; the
        // message type does.
        ASSERT_EQ(with->attachment.kind, AttachmentKind::voice);
        if (!c.shown) {
            EXPECT_EQ(with->transcript, nullptr);
            EXPECT_EQ(with->bubble.size(), without->bubble.size());
            // The checks after this point read through the transcript, which is null in these
            // cases.
            continue;
        }
        ASSERT_NE(with->transcript, nullptr);
        EXPECT_EQ(with->transcript->shownText(), *c.shown);
        // Under the player, inside the bubble, which grows by it.
        EXPECT_GE(with->transcriptOrigin.y(), with->attachment.voice.rect.bottom());
        EXPECT_GT(with->bubble.height(), without->bubble.height());
        const QRectF text(with->transcriptOrigin, with->transcript->size());
        // The half pixel on each side absorbs rounding in the text's measured size; without it an
        // exact fit could fail.
        EXPECT_TRUE(with->bubble.adjusted(-0.5, -0.5, 0.5, 0.5).contains(text))
            << text.x() << "," << text.y() << " " << text.width() << "x" << text.height();
        EXPECT_DOUBLE_EQ(text.left(), with->attachment.voice.rect.left());
    }
}

// A long transcript wraps inside the widest bubble the row allows: in a
// narrow window on several lines, and never wider than the bubble.
TEST(VoiceTranscriptBubble, ALongTranscriptWrapsWithinTheBubble)
{
    // At 400 the window is the tight limit. At 1200 the text must still wrap, which shows that the
    // bubble's own widest size holds the line and not the window.
    for (const double width : {400.0, 1200.0}) {
        SCOPED_TRACE(width);
        const auto layout = voiceRowLayoutOf(voiceMessage("v1"), true, kLong, width);
        ASSERT_NE(layout->transcript, nullptr);
        EXPECT_GT(layout->transcript->lineCount(), 1);
        EXPECT_LE(layout->bubble.width(), layout->widths.maxBubble + 0.5);
        // The text's right edge is its origin plus its width, so a wrong inset would show here
        // even when the text itself is narrow enough.
        EXPECT_LE(layout->transcriptOrigin.x() + layout->transcript->size().width(), layout->bubble.right() + 0.5);
        // At least as wide as the player it stands under.
        EXPECT_GE(layout->bubble.width(), layout->attachment.voice.rect.width());
    }
}

// A screen reader hears the transcript under its own name.
TEST(VoiceTranscriptBubble, AScreenReaderHearsItAsTheTranscript)
{
    BubbleRowRenderer renderer;
    renderer.setEnvironment({}, transcriptFont());
    BubbleInputs with{.message = record(voiceMessage("v1")), .isMine = true, .chatType = QStringLiteral("private")};
    with.voiceTranscript = QStringLiteral("привет мир");
    BubbleInputs without{.message = record(voiceMessage("v2")), .isMine = true,
                         .chatType = QStringLiteral("private")};
    // The second row has no transcript and serves as the counter-check: its spoken text must not
    // even contain the heading.
    renderer.setRows({{false, {}, with}, {false, {}, without}});
    EXPECT_TRUE(renderer.accessibleText(0, {QStringLiteral("v1"), 1}, 400)
                    .contains(QStringLiteral("Расшифровка голосового: привет мир")));
    EXPECT_FALSE(renderer.accessibleText(1, {QStringLiteral("v2"), 1}, 400)
                     .contains(QStringLiteral("Расшифровка голосового")));
}

// An own note with a short transcript, an incoming one with a long one and
// a note without: at 400 and 1200, light and dark.
TEST(VoiceTranscriptBubble, Screens)
{
    struct Sample {
        Json message;
        bool mine;
        std::optional<QString> transcript;
    };
    // The samples differ in side, length and presence of the text, so one picture shows the three
    // forms together.
    const std::vector<Sample> samples{
        {voiceMessage("v3", "voice", "u2"), false, std::nullopt},
        {voiceMessage("v2", "voice", "u2"), false, kLong},
        {voiceMessage("v1"), true, QStringLiteral("Буду через пять минут.")},
    };
    for (const int width : {400, 1200}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // A new window is built for each width and theme, so nothing from the previous picture
            // carries over.
            QWidget root;
            auto *media = new MediaSettings(&root);
            // Reduced motion keeps a picture from catching an animation halfway.
            media->setReducedMotion(true);
            auto *theme = new ThemeController(&root);
            theme->setThemeKey(key);
            root.setAutoFillBackground(true);
            QPalette palette = root.palette();
            // The colour is looked up through the widget, so the theme controller has to be a
            // child of root with its key set before this line.
            palette.setColor(QPalette::Window, VelminaColors::of(&root).bgBody);
            root.setPalette(palette);
            auto *box = new QVBoxLayout(&root);
            box->setContentsMargins(0, 0, 0, 0);
            auto *list = new MessageListView(&root);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            box->addWidget(list);
            BubbleRowRenderer renderer;
            // Colours, darkness and font come from the themed root, so the renderer paints with
            // the same look as the window behind it.
            const ThemedBubbleLook look = themedBubbleLook(&root);
            BubbleEnvironment env;
            env.colors = look.colors;
            env.isDark = look.isDark;
            env.currentUserId = QStringLiteral("me");
            renderer.setEnvironment(env, look.font);
            std::vector<BubbleRow> rows;
            std::vector<MessageListRow> listRows;
            for (const Sample &sample : samples) {
                BubbleInputs inputs{.message = record(sample.message), .isMine = sample.mine,
                                    .chatType = QStringLiteral("private")};
                inputs.voiceTranscript = sample.transcript;
                // The id is copied into the list's row before the next line moves inputs away; in
                // the other order it would read from a moved-from object. Both vectors are filled
                // together, so row n of the list matches row n of the renderer.
                listRows.push_back({inputs.message->id, 1});
                rows.push_back({false, {}, std::move(inputs)});
            }
            renderer.setRows(std::move(rows));
            list->setRenderer(&renderer);
            list->setRows(std::move(listRows));
            root.resize(width, 520);
            root.show();
            // The rows are laid out at the final size before the events are run and the picture is
            // taken.
            list->layoutNow();
            QCoreApplication::processEvents();
            // What is asserted is that a picture was saved; its pixels are compared with nothing.
            EXPECT_FALSE(velmina::testing::saveScreenshot(
                             &root, QStringLiteral("voice_transcript_bubble_%1_%2").arg(width).arg(key))
                             .isEmpty());
        }
    }
}
