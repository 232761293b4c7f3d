// The per-chat download rules: the placeholder when only the notes chat is
// listed, a titleless chat named by its peer, a rule stored and removed, the
// same rule chosen again doing nothing, and a tile of the previous account
// that ignores every result.

#include "ui/signed_in_window_test.h"

#include "state/settings/account_settings.h"
#include "support/test_support.h"
#include "ui/chat_info/auto_download_exceptions_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

namespace velmina::testing {
namespace {

const QString kExceptionPeer = QStringLiteral("u-peer-vera");

class AutoDownloadExceptionsTest : public SignedInWindowTest {
protected:
    AutoDownloadExceptionsScreen *open(QSize size = {400, 820})
    {
        screen = new AutoDownloadExceptionsScreen(*state);
        showPage(screen, size);
        return screen;
    }
    ChatOverrideTile *tileOf(const QString &chatId)
    {
        for (ChatOverrideTile *tile : screen->tiles())
            if (tile->chatId() == chatId)
                return tile;
        return nullptr;
    }
    std::optional<QString> stored(const QString &chatId)
    {
        return preferences.getString(QStringLiteral("velmina_media_exception_") + kAnna + QLatin1Char('_') + chatId);
    }
    void shoot(const QString &name)
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                saveScreenshot(&root, QStringLiteral("exceptions_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }
    QPointer<AutoDownloadExceptionsScreen> screen;
};

TEST_F(AutoDownloadExceptionsTest, OnlyTheNotesChatShowsThePlaceholder)
{
    load(Json::array({Json{{"_id", "local_notes"}, {"type", "local_notes"}, {"name", "Заметки"}}}));
    open();
    EXPECT_TRUE(screen->tiles().isEmpty());
    EXPECT_NE(screen->part(QStringLiteral("exceptions-empty")), nullptr);
    shoot(QStringLiteral("empty"));
}

TEST_F(AutoDownloadExceptionsTest, ATitlelessChatIsNamedByItsPeerAndRulesAreStoredAndRemoved)
{
    Json peerless{{"_id", "c-alone"}, {"type", "group"}, {"participants", Json::array({userMap(kAnna, "Анна")})}};
    load(Json::array({privateChat(kChatB, kExceptionPeer), peerless,
                      Json{{"_id", kChatG.toStdString()}, {"type", "group"}, {"name", "  Походы  "},
                           {"participants", Json::array({userMap(kAnna, "Анна")})}}}));
    ASSERT_TRUE(preferences.setString(QStringLiteral("velmina_media_exception_") + kAnna + QStringLiteral("_") + kChatG,
                                      QStringLiteral("sometimes")) == std::nullopt);
    open();
    ChatOverrideTile *peer = tileOf(kChatB);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->name(), u"Борис");
    ASSERT_NE(tileOf(QStringLiteral("c-alone")), nullptr);
    EXPECT_EQ(tileOf(QStringLiteral("c-alone"))->name(), u"Чат");
    EXPECT_EQ(tileOf(kChatG)->name(), u"Походы");
    ASSERT_TRUE(processEventsUntil([&] { return !peer->isLoading() && !tileOf(kChatG)->isLoading(); }));
    // A stored text that names no rule reads as the general settings.
    EXPECT_EQ(tileOf(kChatG)->value(), ChatAutoDownloadOverride::inherit);
    EXPECT_EQ(tileOf(kChatG)->subtitle(), u"Как в общих настройках");
    shoot(QStringLiteral("listed"));

    runTask(peer->save(ChatAutoDownloadOverride::always));
    EXPECT_EQ(stored(kChatB), std::optional<QString>(QStringLiteral("always")));
    EXPECT_EQ(peer->value(), ChatAutoDownloadOverride::always);
    // The same rule again does nothing: not even a save under way.
    ASSERT_EQ(preferences.remove(QStringLiteral("velmina_media_exception_") + kAnna + QStringLiteral("_") + kChatB), std::nullopt);
    runTask(peer->save(ChatAutoDownloadOverride::always));
    EXPECT_EQ(stored(kChatB), std::nullopt) << "the same rule was stored again";
    runTask(peer->save(ChatAutoDownloadOverride::never));
    EXPECT_EQ(stored(kChatB), std::optional<QString>(QStringLiteral("never")));
    runTask(peer->save(ChatAutoDownloadOverride::inherit));
    EXPECT_EQ(stored(kChatB), std::nullopt) << "\"inherit\" left its key";
    EXPECT_EQ(peer->value(), ChatAutoDownloadOverride::inherit);
}

// The menu of a tile marks the rule in force: its mark in the accent colour,
// the other two rules' marks in the secondary text colour, in either theme.
TEST_F(AutoDownloadExceptionsTest, TheMenuMarksTheRuleInForceInTheAccent)
{
    auto *overlays = new OverlayHost(&root, clock);
    load(Json::array({privateChat(kChatB, kExceptionPeer)}));
    ASSERT_TRUE(preferences.setString(QStringLiteral("velmina_media_exception_") + kAnna + QStringLiteral("_") + kChatB,
                                      QStringLiteral("never")) == std::nullopt);
    open();
    ChatOverrideTile *tile = tileOf(kChatB);
    ASSERT_TRUE(tile);
    ASSERT_TRUE(processEventsUntil([&] { return !tile->isLoading(); }));
    ASSERT_EQ(tile->value(), ChatAutoDownloadOverride::never);
    // The mark's colour: before the label (the mark stands 14 in, 18 wide),
    // the pixel farthest from the row's own background.
    const auto markOf = [](QWidget *row) {
        const QImage image = row->grab().toImage();
        const QColor ground = image.pixelColor(2, image.height() / 2);
        const auto far = [&](QColor c) {
            return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                 + std::abs(c.blue() - ground.blue());
        };
        QColor best = ground;
        const int lead = std::min(image.width(), int(34 * image.devicePixelRatio()));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < lead; ++x)
                if (far(image.pixelColor(x, y)) > far(best))
                    best = image.pixelColor(x, y);
        return best;
    };
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (const char *key : {"light", "dark"}) {
        SCOPED_TRACE(key);
        theme->setThemeKey(QString::fromLatin1(key));
        settle();
        tile = tileOf(kChatB);
        ASSERT_TRUE(tile);
        QWidget *button = tile->findChild<QWidget *>(QStringLiteral("exception-menu"));
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        GlassMenuPane *pane = nullptr;
        ASSERT_TRUE(processEventsUntil([&] { return (pane = root.findChild<GlassMenuPane *>()) && pane->isVisible(); }));
        if (OverlayLayer *layer = overlays->topLayer())
            layer->finishAnimation();
        settle();
        const VelminaColors &colors = VelminaColors::of(tile);
        const QList<QAbstractButton *> rows = pane->rows();
        ASSERT_EQ(rows.size(), 3);
        for (QAbstractButton *row : rows) {
            const bool current = row->text() == autoDownloadOverrideLabel(ChatAutoDownloadOverride::never);
            const QColor mark = markOf(row);
            const int toAccent = distance(mark, colors.accent);
            const int toSecondary = distance(mark, colors.textSec);
            SCOPED_TRACE(QStringLiteral("mark %1, accent %2, secondary %3")
                             .arg(mark.name(), colors.accent.name(), colors.textSec.name())
                             .toStdString());
            if (current)
                EXPECT_LT(toAccent, toSecondary) << "the rule in force: " << mark.name().toStdString();
            else
                EXPECT_LT(toSecondary, toAccent)
                    << row->text().toStdString() << " is marked as in force: " << mark.name().toStdString();
        }
        saveScreenshot(&root, QStringLiteral("exceptions_menu_") + QLatin1String(key));
        QTest::keyClick(root.windowHandle(), Qt::Key_Escape);
        ASSERT_TRUE(processEventsUntil([&] { return !overlays->hasModalLayer(); }));
    }
}

TEST_F(AutoDownloadExceptionsTest, ATileOfThePreviousAccountIgnoresResults)
{
    load(Json::array({privateChat(kChatB, kExceptionPeer)}));
    open();
    QPointer<ChatOverrideTile> tile = tileOf(kChatB);
    ASSERT_TRUE(tile);
    ASSERT_TRUE(processEventsUntil([&] { return !tile->isLoading(); }));
    // The tile stays while another account signs in; it acts on nothing.
    tile->setParent(nullptr);
    std::unique_ptr<ChatOverrideTile> held(tile.data());
    signIn(kBoris, {tokenFor(kBoris), QStringLiteral("r")});
    runTask(held->save(ChatAutoDownloadOverride::never));
    EXPECT_EQ(held->value(), ChatAutoDownloadOverride::inherit);
    EXPECT_FALSE(held->isSaving());
    EXPECT_EQ(preferences.getString(QStringLiteral("velmina_media_exception_") + kBoris + QStringLiteral("_") + kChatB),
              std::nullopt);
    EXPECT_EQ(stored(kChatB), std::nullopt);
    held->load();
    EXPECT_FALSE(held->isLoading());
}

TEST_F(AutoDownloadExceptionsTest, ANarrowWindowWithLargeTextStandsTheMenuUnderTheName)
{
    load(Json::array({privateChat(kChatB, kExceptionPeer)}));
    media->setTextScaler({1.0, 1.5, 1.0});
    open({340, 820});
    ChatOverrideTile *tile = tileOf(kChatB);
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return !tile->isLoading() && tile->compact(); })) << "the tile kept its row";
    settle();
    QWidget *menu = tile->findChild<QWidget *>(QStringLiteral("exception-menu"));
    QWidget *name = tile->findChild<QWidget *>(QStringLiteral("exception-name"));
    ASSERT_TRUE(menu && name);
    EXPECT_GT(menu->mapTo(tile, QPoint(0, 0)).y(), name->mapTo(tile, QPoint(0, 0)).y());
    saveScreenshot(&root, QStringLiteral("exceptions_compact_340_light"));
    resize({1200, 760});
    EXPECT_TRUE(processEventsUntil([&] { return !tile->compact(); }));
}

} // namespace
} // namespace velmina::testing

