// The channel reader: consecutive paragraphs read as one, headings 4 and 2
// above the text size, list items as prefix and text with formatting on or
// off, photos that fail or may not be fetched in place of their picture
// while the rest of the page shows, and an address that names this machine,
// a share or another scheme never asked of the media cache.

#include "state/chats/chats_test_support.h"

#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/broadcasts/channel_reader_screen.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/picture_source.h"
#include "utils/async.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

using Kind = MessageMarkupBlockKind;

// Pictures by address: loaded, failed or still on the way.
class ReaderPictures final : public PictureSource {
public:
    // Each address asked for, in order and with repeats, whatever its phase. The photo test reads
    // it to show that a refused address never got this far.
    QStringList asked;
    // Keyed by the full address the page asks for; one that is not listed counts as still loading.
    QHash<QString, State::Phase> phases;
    // Goes through pictureState(), so a request made this way is written down too.
    QImage picture(const QString &url, int pixels) override { return pictureState(url, pixels).image; }
    State pictureState(const QString &url, int) override
    {
        asked << url;
        const State::Phase phase = phases.value(url, State::Phase::loading);
        // An image comes with the loaded phase alone; the other phases return an empty one.
        if (phase != State::Phase::loaded)
            return {phase, {}, std::nullopt};
        QImage image(640, 360, QImage::Format_RGB32);
        image.fill(QColor(0x4a, 0x7a, 0xb0));
        return {phase, image, std::nullopt};
    }
};

// The first fragment's font of the document's block at that index.
QFont fontOfBlock(QTextDocument *document, int index)
{
    // The block has to exist and hold text, since an empty block has no fragment to read a font
    // from. The tests check the block count first.
    const QTextBlock block = document->findBlockByNumber(index);
    return block.begin().fragment().charFormat().font();
}

// Opens the reader as a pushed page in a window of its own, with pictures from ReaderPictures, so
// no photo is fetched over the network.
class ChannelReaderTest : public ChatsTest {
protected:
    void TearDown() override
    {
        // The page was built with a reference to *state, so the widgets go first.
        root.reset();
        state.reset();
    }
    // Builds a new window around the given post. A second call deletes the earlier page together
    // with the document and photos read from it, while the phases set in `pictures` stay.
    ChannelReaderScreen *open(ChannelReaderScreen::Post post, QSize size = {400, 760},
                              const QString &theme = QStringLiteral("light"))
    {
        root.reset();
        root = std::make_unique<QWidget>();
        (new MediaSettings(root.get()))->setReducedMotion(true);
        (new ThemeController(root.get()))->setThemeKey(theme);
        auto *box = new QVBoxLayout(root.get());
        box->setContentsMargins(0, 0, 0, 0);
        new OverlayHost(root.get(), clock);
        navigator = new Navigator;
        // Adding it to the layout gives the navigator its parent, so the root deletes it and the
        // fixture's plain pointer owns nothing.
        box->addWidget(navigator);
        // A blank route goes in first, so the reader is pushed above another page and not as the
        // bottom one. The navigator is passed as a parameter because a capture would be gone
        // before the waiting coroutine is.
        spawnDetached([](Navigator *n) -> QCoro::Task<> { (void)co_await n->push(new QWidget, QStringLiteral("/")); }(navigator));
        root->resize(size);
        root->show();
        auto *page = new ChannelReaderScreen(*state, std::move(post), &pictures);
        spawnDetached([](Navigator *n, QWidget *p) -> QCoro::Task<> { (void)co_await n->push(p); }(navigator, page));
        // Ends the push animation, so the page is in its final place when the caller gets it.
        navigator->finishTransition();
        QCoreApplication::processEvents();
        return page;
    }

    // Declared before root and so destroyed after it: the page is given its address.
    ReaderPictures pictures;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
};

TEST(ChannelReaderBlocks, ConsecutiveParagraphsReadAsOneAndAHeadingSplitsThem)
{
    const QList<MessageMarkupBlock> merged = channelReaderBlocks(QStringLiteral("a \nb\nc"));
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].kind, Kind::paragraph);
    // The blank at the end of the first line is dropped, while the line breaks stay inside the one
    // paragraph.
    EXPECT_EQ(merged[0].text, QStringLiteral("a\nb\nc"));
    EXPECT_EQ(merged[0].level, 0);
    EXPECT_FALSE(merged[0].prefix);

    const QList<MessageMarkupBlock> split = channelReaderBlocks(QStringLiteral("до\n## Заголовок\nпосле\nещё"));
    // The heading ends the first run, and the two lines after it start a new one that is merged
    // again.
    ASSERT_EQ(split.size(), 3);
    EXPECT_EQ(split[0].text, QStringLiteral("до"));
    EXPECT_EQ(split[1].kind, Kind::heading);
    EXPECT_EQ(split[2].text, QStringLiteral("после\nещё"));

    // A spacer between paragraphs stays and ends the run.
    const QList<MessageMarkupBlock> spaced = channelReaderBlocks(QStringLiteral("один\n\nдва"));
    ASSERT_EQ(spaced.size(), 3);
    EXPECT_EQ(spaced[1].kind, Kind::spacer);
    // A text of nothing but blank lines gives no blocks at all, not a list of spacers.
    EXPECT_TRUE(channelReaderBlocks(QStringLiteral("\n  \n\n")).isEmpty());
}

TEST(ChannelReaderBlocks, HeadingsAreFourAndTwoAboveTheTextSize)
{
    const MessageMarkupBlock one{.kind = Kind::heading, .text = QStringLiteral("x"), .level = 1};
    const MessageMarkupBlock two{.kind = Kind::heading, .text = QStringLiteral("x"), .level = 2};
    const MessageMarkupBlock three{.kind = Kind::heading, .text = QStringLiteral("x"), .level = 3};
    const MessageMarkupBlock text{.kind = Kind::paragraph, .text = QStringLiteral("x")};
    // Level 1 adds 4 to the text size, so 18 becomes 22. Levels 2 and 3 both add 2 and give 20.
    EXPECT_EQ(channelReaderFontSize(one, 18), 22);
    EXPECT_EQ(channelReaderFontSize(two, 18), 20);
    EXPECT_EQ(channelReaderFontSize(three, 18), 20);
    EXPECT_EQ(channelReaderFontSize(text, 18), 18);
    // 30 is the slider's upper end; a heading goes past it to 34 and is not held at 30.
    EXPECT_EQ(channelReaderFontSize(one, 30), 34);
}

TEST(ChannelReaderPhotos, OnlyWebAddressesAreEverAskedFor)
{
    // A relative address is completed from this origin; a full web address keeps its own host.
    const MediaUrlContext context{.apiOrigin = QStringLiteral("https://api.velmina.test"),
                                  .defaultOrigin = QStringLiteral("https://api.velmina.test"),
                                  .session = {}};
    struct Case {
        const char *address;
        const char *expected; // "" when it may not be fetched
    };
    // The accepted forms come first: a path on the origin, a bare name that is placed under
    // /uploads/, an address with blanks around it, and a plain http one that keeps its scheme. The
    // rest must give no address: other schemes in either letter case, drive letters, shares
    // written with slashes or backslashes, a web address without a host, and blanks.
    const Case cases[] = {
        {"/uploads/a.jpg", "https://api.velmina.test/uploads/a.jpg"},
        {"b.jpg", "https://api.velmina.test/uploads/b.jpg"},
        {" https://cdn.velmina.test/c.jpg ", "https://cdn.velmina.test/c.jpg"},
        {"http://api.velmina.test/uploads/d.png", "http://api.velmina.test/uploads/d.png"},
        {"file:///etc/passwd", ""},
        {"FILE:///C:/Users/anna/secret.jpg", ""},
        {"file://fileserver/share/x.jpg", ""},
        {"\\\\fileserver\\share\\x.jpg", ""},
        {"//fileserver/share/x.jpg", ""},
        {"C:\\Users\\anna\\secret.jpg", ""},
        {"c:/Users/anna/secret.jpg", ""},
        {"uploads\\..\\..\\secret.jpg", ""},
        {"ftp://api.velmina.test/a.jpg", ""},
        {"javascript:alert(1)", ""},
        {"data:image/png;base64,iVBORw0KGgo=", ""},
        {"smb://fileserver/share/x.jpg", ""},
        {"https:///nohost.jpg", ""},
        {"   ", ""},
    };
    for (const Case &c : cases) {
        const std::optional<QString> url = channelReaderPhotoUrl(context, QString::fromUtf8(c.address));
        if (*c.expected == 0) {
            // The message prints what came back, so a failure names both the address and what it
            // was turned into.
            EXPECT_FALSE(url) << c.address << " -> " << url.value_or(QString()).toStdString();
        } else {
            // value_or turns a missing address into an empty string, so the check fails with the
            // case named instead of reading an empty optional.
            EXPECT_EQ(url.value_or(QString()), QString::fromUtf8(c.expected)) << c.address;
        }
    }
}

TEST_F(ChannelReaderTest, HeadingsAreSetAtTwentyTwoAndTwentyAndFollowTheSlider)
{
    ChannelReaderScreen *page = open({.chatTitle = QStringLiteral("Новости Velmina"),
                                      .text = QStringLiteral("# Главное\n## Подробности\nТекст новости"),
                                      .photoUrls = {}});
    QTextDocument *article = page->article();
    // One block for each line of the post; without this the lookups by number below could land on
    // a block that isn't there.
    ASSERT_EQ(article->blockCount(), 3);
    // The reader starts at 18, so the headings are 18 + 4 and 18 + 2 and the text is 18.
    EXPECT_EQ(fontOfBlock(article, 0).pixelSize(), 22);
    EXPECT_EQ(fontOfBlock(article, 0).weight(), QFont::Bold);
    EXPECT_EQ(fontOfBlock(article, 1).pixelSize(), 20);
    EXPECT_EQ(fontOfBlock(article, 2).pixelSize(), 18);
    EXPECT_EQ(fontOfBlock(article, 2).weight(), QFont::Normal);

    // The slider moves in whole steps from 14 to 30, its label the number.
    QSlider *slider = page->sizeSlider();
    EXPECT_EQ(slider->minimum(), 14);
    EXPECT_EQ(slider->maximum(), 30);
    EXPECT_EQ(slider->singleStep(), 1);
    EXPECT_EQ(slider->value(), 18);
    slider->setValue(25);
    EXPECT_EQ(page->textSize(), 25);
    EXPECT_EQ(root->findChild<QLabel *>(QStringLiteral("channel-reader-size-value"))->text(), QStringLiteral("25"));
    // `article` was taken before the slider moved, so the sizes have to change in that same
    // document: 25 + 4, 25 + 2 and 25.
    EXPECT_EQ(fontOfBlock(article, 0).pixelSize(), 29);
    EXPECT_EQ(fontOfBlock(article, 1).pixelSize(), 27);
    EXPECT_EQ(fontOfBlock(article, 2).pixelSize(), 25);
    slider->setValue(14);
    EXPECT_EQ(fontOfBlock(article, 2).pixelSize(), 14);
}

TEST_F(ChannelReaderTest, FormattingOffReadsPlainTextAndOnStylesTheSpans)
{
    ChannelReaderScreen *page = open({.chatTitle = QStringLiteral("Канал"),
                                      .text = QStringLiteral("- пункт **важно**\n||тайна|| и <b>не разметка</b>"),
                                      .photoUrls = {}});
    QTextDocument *article = page->article();
    QToolButton *toggle = page->formattingButton();
    EXPECT_TRUE(page->formatting());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Выключить форматирование"));
    // The prefix and two blanks, then the styled text; the spoiler shown,
    // only marked; the post's angle brackets stay text.
    ASSERT_EQ(article->blockCount(), 2);
    // Two blanks follow the bullet while formatting is on. With it off, checked further down,
    // there is one.
    EXPECT_EQ(article->findBlockByNumber(0).text(), QStringLiteral("•  пункт важно"));
    EXPECT_EQ(article->findBlockByNumber(1).text(), QStringLiteral("тайна и <b>не разметка</b>"));
    // Both start as false, so a word that is missing, or not a fragment of its own, fails the test
    // just as a wrong style does.
    bool boldSeen = false;
    bool spoilerMarked = false;
    for (QTextBlock block = article->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A fragment is a run of text in one format. A word styled apart from its neighbours
            // is therefore a whole fragment, which is why it can be found by comparing the
            // complete text.
            const QTextFragment fragment = it.fragment();
            if (fragment.text() == QStringLiteral("важно"))
                boldSeen = fragment.charFormat().fontWeight() == QFont::Bold;
            if (fragment.text() == QStringLiteral("тайна"))
                spoilerMarked = fragment.charFormat().background().style() != Qt::NoBrush;
        }
    EXPECT_TRUE(boldSeen);
    EXPECT_TRUE(spoilerMarked);

    toggle->click();
    EXPECT_FALSE(page->formatting());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Включить форматирование"));
    // The asterisks are gone here too: formatting off drops the style, it does not bring the
    // markup back.
    EXPECT_EQ(article->findBlockByNumber(0).text(), QStringLiteral("• пункт важно"));
    for (auto it = article->begin().begin(); !it.atEnd(); ++it)
        EXPECT_NE(it.fragment().charFormat().fontWeight(), QFont::Bold) << it.fragment().text().toStdString();
    toggle->click();
    EXPECT_TRUE(page->formatting());
}

TEST_F(ChannelReaderTest, AFailingOrUnsafePhotoShowsItsNoticeAndTheRestOfThePageStays)
{
    // Taken from the state, so the keys below match the addresses the page makes from its relative
    // ones.
    const QString origin = state->mediaUrlContext().apiOrigin;
    // One photo loads and one fails. later.jpg is left out on purpose and so counts as loading.
    pictures.phases.insert(origin + QStringLiteral("/uploads/sea.jpg"), PictureSource::State::Phase::loaded);
    pictures.phases.insert(origin + QStringLiteral("/uploads/broken.jpg"), PictureSource::State::Phase::failed);
    ChannelReaderScreen *page = open({.chatTitle = QStringLiteral("Новости Velmina"),
                                      .text = QStringLiteral("## Выпуск дня\nПервый абзац.\nВторой абзац.\n\n> Цитата "
                                                             "недели\n```\nкод\n```"),
                                      .photoUrls = {QStringLiteral("/uploads/sea.jpg"),
                                                    QStringLiteral("/uploads/broken.jpg"),
                                                    QStringLiteral("file:///etc/passwd"),
                                                    QStringLiteral("\\\\fileserver\\share\\x.jpg"),
                                                    QStringLiteral("/uploads/later.jpg")}});
    const QList<ChannelReaderPhoto *> photos = page->photos();
    // The two addresses that may not be fetched still get a place on the page, where their notice
    // is shown.
    ASSERT_EQ(photos.size(), 5);
    EXPECT_EQ(photos[0]->shown(), ChannelReaderPhoto::Shown::picture);
    EXPECT_EQ(photos[1]->shown(), ChannelReaderPhoto::Shown::unavailable);
    EXPECT_EQ(photos[2]->shown(), ChannelReaderPhoto::Shown::unavailable);
    EXPECT_EQ(photos[3]->shown(), ChannelReaderPhoto::Shown::unavailable);
    EXPECT_EQ(photos[4]->shown(), ChannelReaderPhoto::Shown::loading);
    // A photo on its way has a set height whatever the width, as its picture's proportions aren't
    // known yet.
    EXPECT_EQ(photos[4]->heightForWidth(368), ChannelReaderPhoto::kLoadingHeight);
    EXPECT_EQ(photos[1]->accessibleName(), QStringLiteral("Фото недоступно"));
    // sea, broken and later are below this prefix; the file and the share address would break it
    // if either had been asked for.
    for (const QString &url : pictures.asked) {
        EXPECT_TRUE(url.startsWith(origin + QStringLiteral("/uploads/"))) << url.toStdString();
    }
    // A photo that arrives late takes its place.
    pictures.phases.insert(origin + QStringLiteral("/uploads/later.jpg"), PictureSource::State::Phase::failed);
    // The signal is what makes the page look at its pictures again; a new phase in the map changes
    // nothing by itself. later.jpg then goes from loading to its notice.
    Q_EMIT pictures.changed();
    EXPECT_EQ(photos[4]->shown(), ChannelReaderPhoto::Shown::unavailable);
    EXPECT_TRUE(page->article()->toPlainText().contains(QStringLiteral("Первый абзац.")));
    EXPECT_EQ(root->findChild<QLabel *>(QStringLiteral("channel-reader-title"))->text(),
              QStringLiteral("Новости Velmina"));

    // Each round opens a new window, so the photos listed above are gone. The phases remain, and
    // the pictures show one loaded photo and one notice.
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{1200, "light"}, std::pair{400, "dark"},
                                       std::pair{1200, "dark"}}) {
        page = open({.chatTitle = QStringLiteral("Новости Velmina"),
                     .text = QStringLiteral("## Выпуск дня\nПервый абзац с **жирным** и `кодом`.\nВторой абзац.\n\n"
                                            "- пункт списка\n- ещё пункт\n> Цитата недели\n```\nlet x = 1\n```"),
                     .photoUrls = {QStringLiteral("/uploads/sea.jpg"), QStringLiteral("/uploads/broken.jpg")}},
                    {width, 900}, QString::fromLatin1(theme));
        QCoreApplication::processEvents();
        saveScreenshot(root.get(), QStringLiteral("channel_reader_failing_photo_%1_%2").arg(width).arg(QString::fromLatin1(theme)));
    }
}

} // namespace
} // namespace velmina::testing
