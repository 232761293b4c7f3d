// The profile QR page in a signed-in window: the stored look per account,
// the saved PNG and the shared one, what a cancelled or failed export
// shows, and a page closed while its picture is made.

#include "ui/signed_in_window_test.h"

#include "config/preferences.h"
#ifdef VELMINA_TEST_READS_QR
#include "support/qr_decode.h"
#endif
#include "support/test_support.h"
#include "ui/contacts/invite_friends_sheet.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/profile_qr_screen.h"
#include "ui/widgets/export_targets.h"
#include "ui/widgets/profile_qr.h"
#include "ui/widgets/velmina_switch.h"
#include "utils/completion.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtGui/QCursor>
#include <QtTest/QTest>

namespace velmina::testing {
namespace {

// Answers the path it is given, once the test lets it.
class ScriptedSaveDialog final : public SaveFileDialog {
public:
    // Records the request, then suspends until the test completes `gate` with a path, or with
    // nullopt for a cancelled dialog. The request is stored before the gate is made, so a test
    // that sees a non-null gate can read `requests` at once.
    QCoro::Task<std::optional<QString>> pickPath(SaveFileRequest request) override
    {
        requests.push_back(request);
        // Each request gets a fresh gate, so the answer to one dialog cannot answer the next.
        gate = std::make_shared<Completion<std::optional<QString>>>(CompletionResume::NextTurn);
        // The awaited object is a local of this coroutine, so the await does not go through the
        // `gate` member, which a test may reset between two saves.
        auto waiting = gate->wait();
        co_return co_await std::move(waiting);
    }
    std::vector<SaveFileRequest> requests;
    std::shared_ptr<Completion<std::optional<QString>>> gate;
};

// Answers at once with `answer`, without suspending; a test sets it to false to play a refused
// share.
class ScriptedShare final : public ImageShare {
public:
    QCoro::Task<bool> shareImage(QByteArray data, QString mimeType, QString text) override
    {
        // Recorded whatever the answer is, so a refused share counts too: after one success and
        // one refusal the size is 2.
        shared.push_back({data, mimeType, text});
        co_return answer;
    }
    struct Shared {
        QByteArray data;
        QString mimeType;
        QString text;
    };
    std::vector<Shared> shared;
    bool answer = true;
};

// The display name is the same for each id, so two accounts made here differ only in the ids and
// handle passed in. A nullopt numeric id or handle stays unset, which the file name and link tests
// depend on.
UserPtr person(const QString &id, std::optional<qint64> numericId, std::optional<QString> handle)
{
    auto user = std::make_shared<User>();
    user->id = id;
    user->username = QStringLiteral("Анна Смирнова");
    user->numericId = numericId;
    user->handle = handle;
    return user;
}

// Opens the page with the fixture's own preferences, dialog and share, so a test can script the
// answers and read what was handed over. Pages opened one after another share the same
// preferences, which is how a stored look outlives its page.
class ProfileQrScreenTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        // Keeps the pointer off the window, so no widget under it takes on a hovered look during a
        // test or in a screenshot.
        QCursor::setPos(-100, -100);
        // A fatal failure inside the base SetUp would return from that function alone; the macro
        // stops here as well, before `root` and `clock` are used on the next line.
        ASSERT_NO_FATAL_FAILURE(SignedInWindowTest::SetUp());
        overlays = new OverlayHost(&root, clock);
    }
    ProfileQrScreen *open(UserPtr user)
    {
        auto *screen = new ProfileQrScreen(
            {.user = std::move(user), .preferences = &preferences, .saveDialog = &dialog, .share = &share});
        showPage(screen, {400, 900});
        return screen;
    }
    // Finds a named part among those visible within `root`, skipping hidden ones that carry the
    // same name. Returns null when there is none: `click` reports that as a failure, while a
    // direct `part(...)->` needs the part to exist.
    template <typename T = QWidget>
    T *part(const QString &name)
    {
        for (T *found : root.findChildren<T *>(name)) {
            if (found->isVisibleTo(&root))
                return found;
        }
        return nullptr;
    }
    void click(QWidget *widget)
    {
        // The assertion leaves this helper only; the calling test carries on after a null widget.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // An empty string stands for "no snack is showing", which the quiet cases check.
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }

    OverlayHost *overlays = nullptr;
    ScriptedSaveDialog dialog;
    ScriptedShare share;
};

// A stored value counts only when it equals a palette colour in all 32 bits, alpha included.
// Anything else, as well as no value, falls back to the first colour.
TEST(ProfileQrLook, StoredColourReadsAsOneOfTheFourElseBlue)
{
    const auto colors = profileQrColors();
    const QColor blue = colors[0].second;
    EXPECT_EQ(blue.rgba(), 0xFF486986u);
    const struct {
        // Opaque colours do not fit a signed 32-bit integer: 0xFF486986 is 4282935686, above
        // 2147483647. Hence the 64-bit type and the casts.
        std::optional<qint64> stored;
        QColor expected;
    } cases[] = {
        {std::nullopt, blue},
        {static_cast<qint64>(colors[1].second.rgba()), colors[1].second},
        {static_cast<qint64>(colors[3].second.rgba()), colors[3].second},
        {0x00643591, blue}, // violet without its alpha
        {0xFFFFFFFF, blue},
        {-1, blue},
    };
    for (const auto &c : cases) {
        // The value is printed on failure. No case stores 0, so a printed 0 means the nullopt
        // case.
        EXPECT_EQ(profileQrColorFromStored(c.stored), c.expected) << (c.stored ? *c.stored : 0);
    }
}

// The numeric id wins over the user id, and the handle plays no part.
TEST(ProfileQrLook, FileNameTakesTheNumericIdElseASafeUserId)
{
    EXPECT_EQ(profileQrFileName(*person(QStringLiteral("u1"), 1042, QStringLiteral("anna"))),
              QStringLiteral("Velmina-QR-1042.png"));
    EXPECT_EQ(profileQrFileName(*person(QStringLiteral("anna_s"), std::nullopt, std::nullopt)),
              QStringLiteral("Velmina-QR-anna_s.png"));
    // Characters unfit for a file name are replaced one for one: "..", "/" give "___", then "a",
    // "_" for the slash, "b", "_" for the backslash and "c". Eight characters go in and eight come
    // out, so the id cannot lead into another folder.
    EXPECT_EQ(profileQrFileName(*person(QStringLiteral("../a/b\\c"), std::nullopt, std::nullopt)),
              QStringLiteral("Velmina-QR-___a_b_c.png"));
}

TEST_F(ProfileQrScreenTest, EachAccountKeepsItsOwnLookAndTheSwitchRewritesBothKeys)
{
    const UserPtr anna = person(QStringLiteral("anna"), 1042, QStringLiteral("anna"));
    const UserPtr boris = person(QStringLiteral("boris"), 2042, QStringLiteral("boris"));
    ProfileQrScreen *screen = open(anna);
    EXPECT_EQ(screen->color(), profileQrColors()[0].second);
    EXPECT_FALSE(screen->rounded());
    // Opening the page must not write the defaults; the keys appear with the first change.
    EXPECT_FALSE(preferences.contains(profileQrColorKey(anna->id)));
    click(part<VelminaSwitchListTile>(QStringLiteral("profile-qr-rounded"))->control());
    EXPECT_TRUE(screen->rounded());
    // The switch alone writes the colour key too.
    EXPECT_EQ(preferences.getInt(profileQrColorKey(anna->id)), static_cast<qint64>(0xFF486986u));
    EXPECT_EQ(preferences.getBool(profileQrRoundedKey(anna->id)), true);
    auto *picker = part<ProfileQrColorPicker>(QStringLiteral("profile-qr-colors"));
    ASSERT_NE(picker, nullptr);
    // The picker's choices are expected in the order of `profileQrColors`, so index 3 means the
    // same colour in both lists.
    click(picker->choices()[3]);
    EXPECT_EQ(screen->color(), profileQrColors()[3].second);
    EXPECT_EQ(screen->card()->codeColor(), profileQrColors()[3].second);

    // The second account must start from the defaults although the first has just stored a look:
    // the keys carry the user id.
    ProfileQrScreen *other = open(boris);
    EXPECT_EQ(other->color(), profileQrColors()[0].second);
    EXPECT_FALSE(other->rounded());
    // A new page object for the first account, so the look it shows can only have come through the
    // preferences.
    ProfileQrScreen *again = open(anna);
    EXPECT_EQ(again->color(), profileQrColors()[3].second);
    EXPECT_TRUE(again->rounded());
}

TEST_F(ProfileQrScreenTest, SavedPngReadsAsTheProfileLinkAndIsBusyUntilTheDialogAnswers)
{
    QTemporaryDir folder;
    const UserPtr anna = person(QStringLiteral("anna"), 1042, QStringLiteral("anna"));
    ProfileQrScreen *screen = open(anna);
    click(part(QStringLiteral("profile-qr-save")));
    // The request may arrive after `click` has returned, so the test waits for the gate rather
    // than assuming it is there.
    ASSERT_TRUE(processEventsUntil([&] { return dialog.gate != nullptr; }));
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].title, QStringLiteral("Сохранить QR-код"));
    EXPECT_EQ(dialog.requests[0].suggestedName, QStringLiteral("Velmina-QR-1042.png"));
    EXPECT_EQ(dialog.requests[0].allowedExtensions, QStringList{QStringLiteral("png")});
    EXPECT_TRUE(screen->busy());
    EXPECT_FALSE(part(QStringLiteral("profile-qr-save"))->isEnabled());
    EXPECT_FALSE(part(QStringLiteral("profile-qr-share"))->isEnabled());
    EXPECT_FALSE(part(QStringLiteral("profile-qr-colors"))->isEnabled());
    // Scanning takes no part in the export and stays available while the save is pending.
    EXPECT_TRUE(part(QStringLiteral("profile-qr-scan"))->isEnabled());
    // A second tap while busy asks nothing.
    click(part(QStringLiteral("profile-qr-save")));
    EXPECT_EQ(dialog.requests.size(), 1u);

    const QString path = folder.filePath(QStringLiteral("code.png"));
    // A file already stands at the chosen path. Its three bytes are no PNG, so the load below
    // fails unless the save replaces them.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    // Closed before the dialog answers, so the old bytes are on disk and no open handle stands in
    // the way of replacing the file.
    stale.close();
    dialog.gate->complete(path);
    // The write goes on after the dialog has answered; the page leaving its busy state marks the
    // end of it.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    QImage saved;
    ASSERT_TRUE(saved.load(path, "PNG")) << "the file there was not replaced";
    // The picture has three pixels for each unit of card width: a card 300 wide would give 900.
    EXPECT_EQ(saved.width(), screen->card()->width() * 3);
#ifdef VELMINA_TEST_READS_QR
    EXPECT_EQ(decodeQr(saved), anna->profileUri()->toString());
#endif
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(ProfileQrScreenTest, CancelledSaveIsQuietAndAnUnwritablePathSaysSo)
{
    open(person(QStringLiteral("anna"), 1042, QStringLiteral("anna")));
    auto *screen = qobject_cast<ProfileQrScreen *>(page.data());
    click(part(QStringLiteral("profile-qr-save")));
    ASSERT_TRUE(processEventsUntil([&] { return dialog.gate != nullptr; }));
    // A cancelled dialog ends the export without a message, unlike the failed write further down.
    dialog.gate->complete(std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    EXPECT_TRUE(snack().isEmpty());

    // The answered gate is still set. Without the reset the next wait would end at once on it, and
    // the second answer would go to a finished gate.
    dialog.gate.reset();
    click(part(QStringLiteral("profile-qr-save")));
    ASSERT_TRUE(processEventsUntil([&] { return dialog.gate != nullptr; }));
    // The folder does not exist, so writing the file fails after a path has been picked.
    dialog.gate->complete(QStringLiteral("/nonexistent-folder-for-qr/code.png"));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(snack(), QStringLiteral("Не удалось сохранить QR-код. Попробуйте ещё раз."));
}

TEST_F(ProfileQrScreenTest, ShareHandsOverThePngWithTheLinkAndARefusalSaysSo)
{
    const UserPtr anna = person(QStringLiteral("anna"), 1042, QStringLiteral("anna"));
    ProfileQrScreen *screen = open(anna);
    click(part(QStringLiteral("profile-qr-share")));
    // Both conditions are needed: the recorded share shows that the picture was handed over, and
    // the end of busy shows that the page has dealt with the answer.
    ASSERT_TRUE(processEventsUntil([&] { return !share.shared.empty() && !screen->busy(); }));
    EXPECT_EQ(share.shared[0].mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(share.shared[0].text, anna->profileUri()->toString());
#ifdef VELMINA_TEST_READS_QR
    EXPECT_EQ(decodeQr(QImage::fromData(share.shared[0].data, "PNG")), anna->profileUri()->toString());
#endif
    EXPECT_TRUE(snack().isEmpty());

    share.answer = false;
    click(part(QStringLiteral("profile-qr-share")));
    ASSERT_TRUE(processEventsUntil([&] { return share.shared.size() == 2 && !screen->busy(); }));
    EXPECT_EQ(snack(), QStringLiteral("Не удалось поделиться QR-кодом. Попробуйте ещё раз."));
}

TEST_F(ProfileQrScreenTest, APageClosedWhileItsPictureIsMadeHandsNothingOver)
{
    ProfileQrScreen *screen = open(person(QStringLiteral("anna"), 1042, QStringLiteral("anna")));
    QWidget *shareButton = part(QStringLiteral("profile-qr-share"));
    ASSERT_NE(shareButton, nullptr);
    // Clicks directly instead of through `click`, whose `settle` could let the export finish
    // before the page is deleted.
    QTest::mouseClick(shareButton, Qt::LeftButton, {}, shareButton->rect().center());
    // One turn: the card is taken and its PNG is being made on a worker.
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen->busy());
    delete screen;
    // Lets the worker finish first. Otherwise the checks below could pass merely because the
    // picture was not ready yet; `settle` then delivers whatever the worker left queued.
    QThreadPool::globalInstance()->waitForDone();
    settle();
    EXPECT_TRUE(share.shared.empty());
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(ProfileQrScreenTest, AUserWithoutAProfileLinkExportsNothing)
{
    // A user id with characters a link path cannot carry gives no link.
    const UserPtr odd = person(QStringLiteral("анна и борис"), std::nullopt, std::nullopt);
    ASSERT_FALSE(odd->profileUri());
    ProfileQrScreen *screen = open(odd);
    click(part(QStringLiteral("profile-qr-save")));
    click(part(QStringLiteral("profile-qr-share")));
    settle();
    EXPECT_TRUE(dialog.requests.empty());
    EXPECT_TRUE(share.shared.empty());
    EXPECT_FALSE(screen->busy());
}

TEST_F(ProfileQrScreenTest, TheInvitationSheetsDesignButtonOpensTheQrPageOfItsUser)
{
    const UserPtr anna = person(QStringLiteral("anna"), 1042, QStringLiteral("anna"));
    auto *sheet = new InviteFriendsSheet(anna, {});
    QPointer<QWidget> opened;
    // The callback only keeps the page instead of showing it, so the test has to delete it at the
    // end.
    sheet->setOpenPage([&](QWidget *page) { opened = page; });
    sheet->setQrPage([&] { return new ProfileQrScreen({.user = anna, .preferences = &preferences}); });
    showPage(pageAround(sheet), {400, 800});
    // The design button is pressed with the sheet in its QR mode, so the mode is switched on
    // first.
    sheet->setQrMode(true);
    settle();
    click(sheet->styleButton());
    auto *qr = qobject_cast<ProfileQrScreen *>(opened.data());
    ASSERT_NE(qr, nullptr) << "the design button opened no QR page";
    // A matrix is present only if the page was given a user whose link could be encoded.
    EXPECT_EQ(qr->card()->matrix().has_value(), true);
    delete qr;
}

TEST_F(ProfileQrScreenTest, Screens)
{
    ProfileQrScreen *screen = open(person(QStringLiteral("anna"), 1042, QStringLiteral("anna")));
    for (const bool rounded : {false, true}) {
        if (rounded) {
            // Nothing switches it back, so the square shots must come before the rounded ones.
            click(part<VelminaSwitchListTile>(QStringLiteral("profile-qr-rounded"))->control());
        }
        ASSERT_EQ(screen->rounded(), rounded);
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, 900});
                // Two shapes, two themes and two widths give eight pictures, the first named
                // profile_qr_square_400_light.
                saveScreenshot(&root, QStringLiteral("profile_qr_%1_%2_%3")
                                          .arg(rounded ? u"rounded" : u"square")
                                          .arg(width)
                                          .arg(dark ? u"dark" : u"light"));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
    }
}

} // namespace
} // namespace velmina::testing
