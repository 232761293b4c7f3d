// The release notes page: how the notes file becomes sections (read off the
// page as a person and a screen reader meet it), the first six items and
// the button that shows the rest, and the close button.

#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/layout/navigator.h"
#include "ui/layout/screen_utils.h"
#include "ui/whats_new/whats_new_screen.h"
#include "ui/widgets/velmina_states.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

const QString kVersion = QStringLiteral("1.3.3 (1.3.3-261-windows)");

// Joins family and code point, since the same code point may occur in two icon families. The
// result is plain text, so a failed comparison prints both parts, as in "family 62857".
QString iconName(const VelminaIcon &icon)
{
    return QStringLiteral("%1 %2").arg(icon.family).arg(static_cast<uint>(icon.codePoint));
}

// What the page shows of one section: its title, its icon and the numbers
// of its items as the tiles announce them.
struct ShownSection {
    QString title;
    QString icon;
    QList<qint64> numbers;
    // Compares title, icon and numbers, so EXPECT_EQ on two vectors of sections also catches a
    // wrong order or a missing section.
    bool operator==(const ShownSection &) const = default;
};

// GoogleTest picks this up when a comparison fails and prints a section as "title [icon] 1 2 3"
// instead of raw bytes. It has to stay in the same namespace as ShownSection to be found.
std::ostream &operator<<(std::ostream &out, const ShownSection &section)
{
    QStringList numbers;
    for (qint64 n : section.numbers)
        numbers << QString::number(n);
    return out << (section.title + QStringLiteral(" [") + section.icon + QStringLiteral("] ") + numbers.join(u' '))
                      .toStdString();
}

// Reads the sections back from the widget tree through the object name "section-title", so the
// tests compare what the page built and not what the parser returned. The order is that of the
// child widgets. Sections hidden while the page is collapsed are left out.
std::vector<ShownSection> shownSections(const WhatsNewScreen &screen)
{
    std::vector<ShownSection> shown;
    for (QLabel *title : screen.findChildren<QLabel *>(QStringLiteral("section-title"))) {
        // isVisibleTo asks whether the page itself hides the label. A title that is merely
        // scrolled out of view still counts.
        if (!title->isVisibleTo(&screen))
            continue;
        ShownSection section{title->text(), {}, {}};
        // The search goes down through nested widgets, so it relies on the title's direct parent
        // holding the header tile and the item tiles of this section, and no tiles of another one.
        const QList<SemanticSettingsIcon *> tiles = title->parentWidget()->findChildren<SemanticSettingsIcon *>();
        // The header's tile first, then one per item.
        section.icon = iconName(tiles.value(0)->glyph());
        EXPECT_EQ(tiles.value(0)->accessibleName(), title->text());
        for (qsizetype i = 1; i < tiles.size(); ++i) {
            if (!tiles[i]->isVisibleTo(&screen))
                continue;
            const QString label = tiles[i]->accessibleName();
            EXPECT_TRUE(label.startsWith(QStringLiteral("Изменение "))) << label.toStdString();
            // "Изменение " is ten UTF-16 units, nine letters and the space, so "Изменение 12"
            // leaves "12". A label without a readable number gives 0, which then shows up in the
            // comparison. Changing the announced word means changing this offset too.
            section.numbers << label.mid(10).toLongLong();
        }
        shown.push_back(section);
    }
    return shown;
}

// Gives the item labels that the page is not hiding, in child order, so last() is the lowest item
// on the page.
QList<QLabel *> shownTexts(const WhatsNewScreen &screen)
{
    QList<QLabel *> texts;
    for (QLabel *text : screen.findChildren<QLabel *>(QStringLiteral("change-text")))
        if (text->isVisibleTo(&screen))
            texts << text;
    return texts;
}

// A window with a navigator, a page under the notes and the notes on top.
struct Window {
    // Builds the whole setting in order: motion and theme are set on the root before any page is
    // pushed, then a plain "home" page goes in and the notes on top of it, which makes the
    // navigator two deep. The window is shown and settled before the constructor returns, so sizes
    // and positions can be read at once.
    explicit Window(WhatsNewScreen::Deps deps, int width = 420, const QString &theme = QStringLiteral("light"))
    {
        auto *media = new MediaSettings(&root);
        media->setReducedMotion(true);
        (new ThemeController(&root))->setThemeKey(theme);
        auto *box = new QVBoxLayout(&root);
        box->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&root);
        box->addWidget(navigator);
        base = navigator->push(new QWidget, QStringLiteral("home"));
        screen = new WhatsNewScreen(std::move(deps));
        shown = navigator->push(screen, QStringLiteral("WhatsNewScreen"));
        root.resize(width, 900);
        root.show();
        settle();
    }

    static void settle()
    {
        // Handling one event can queue another, such as a layout request, so several passes are
        // made. Nothing here waits for time to pass: a timer that is not yet due stays pending.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    void scrollTo(QWidget *target)
    {
        // Climbs to the nearest scroll area around the target and stops there. Events are
        // processed before returning because clickAt maps the target's position right afterwards.
        // A target outside a scroll area is left where it is.
        for (QWidget *w = target->parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                area->ensureWidgetVisible(target);
                settle();
                return;
            }
        }
    }

    // A click where a person would click: scrolled into view, at the
    // widget's centre in the window, reaching whatever is drawn there.
    void clickAt(QWidget *target)
    {
        // A failed ASSERT leaves only this function, not the test that called it. The caller
        // carries on without the click, and its own checks have to notice.
        ASSERT_TRUE(target && target->isVisible());
        scrollTo(target);
        const QPoint point = target->mapTo(&root, target->rect().center());
        // childAt returns the deepest widget at the point, which may be a label inside the target.
        // That is why a descendant is accepted as well as the target itself.
        QWidget *hit = root.childAt(point);
        ASSERT_TRUE(hit == target || target->isAncestorOf(hit)) << "something else is drawn over it";
        // The click goes to the native window and not to the widget, so Qt's own delivery decides
        // who receives it, as with a real mouse. It needs a root that has been shown, since the
        // window handle comes from there.
        QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, point);
        settle();
    }

    // Owns what is created under it. Members are destroyed in reverse, so the two tasks below go
    // before the widgets do.
    QWidget root;
    Navigator *navigator = nullptr;
    WhatsNewScreen *screen = nullptr;
    QCoro::Task<std::optional<QVariant>> base;
    // Kept so that a test can ask with isReady() whether the push of the notes page has finished,
    // which happens when the page closes.
    QCoro::Task<std::optional<QVariant>> shown;
};

// Builds the expected side with the same iconName that shownSections uses, so both sides write an
// icon the same way.
ShownSection section(const QString &title, const VelminaIcon &icon, QList<qint64> numbers)
{
    return {title, iconName(icon), std::move(numbers)};
}

// ---- the notes file ---------------------------------------------------------------

TEST(WhatsNewNotes, SectionsFollowTheFileRules)
{
    // Eleven sections of unknown titles: the fallback icons come round again.
    QString eleven;
    // arg() replaces both places marked %1, so the second pass adds "Раздел 2" and the item "2.
    // Пункт". Title and item number stay in step.
    for (int i = 1; i <= 11; ++i)
        eleven += QStringLiteral("Раздел %1\n%1. Пункт\n").arg(i);

    // An empty value and no value mean different things in both optionals. An empty file is still
    // a file, and it gives loaded notes with zero sections, while std::nullopt for the sections
    // means that loading failed.
    struct Case {
        const char *name;
        std::optional<QByteArray> file; // none: the notes shipped with the app
        std::optional<std::vector<ShownSection>> sections; // none: the notes fail and the indicator stays
    };
    // Fallback icons go by a section's position, and a section with its own icon still uses up its
    // place: "Звонки" has 59675, yet "Итоги:" after it takes the second fallback, 63376, not the
    // first. Dropped titles use up no place. Only one colon is cut, so "Итоги::" keeps one. In the
    // CRLF case "007." reads as 7, and "Заметки" gets 62860 where the first fallback would be
    // 62857, so its title was recognised after spaces and colon were removed.
    const std::vector<Case> cases = {
        {"the shipped notes", std::nullopt,
         std::vector{section(QStringLiteral("Чаты и уведомления"), hugeIcon(62857), {1, 2, 3, 4, 5}),
                     section(QStringLiteral("Фотографии, видео и файлы"), hugeIcon(63376), {6, 7, 8, 9}),
                     section(QStringLiteral("Стикеры, темы и помощник"), hugeIcon(62716), {10, 11, 12, 13}),
                     section(QStringLiteral("Уведомления и рабочий стол"), iconly(59711), {14, 15})}},
        {"one trailing colon goes, known titles take their own icon",
         "Звонки:\n1. a\nИтоги::\n2. b\nЧаты\n3. c\n",
         std::vector{section(QStringLiteral("Звонки"), iconly(59675), {1}),
                     section(QStringLiteral("Итоги:"), hugeIcon(63376), {2}),
                     section(QStringLiteral("Чаты"), hugeIcon(62028), {3})}},
        {"a title without items is dropped and the icons after it move up",
         "Первый\n1. a\nПустой\nВторой\n2. b\n",
         std::vector{section(QStringLiteral("Первый"), hugeIcon(62857), {1}),
                     section(QStringLiteral("Второй"), hugeIcon(63376), {2})}},
        {"a last title without items is dropped", "Первый\n1. a\nПустой\n",
         std::vector{section(QStringLiteral("Первый"), hugeIcon(62857), {1})}},
        {"items before any title join the next section", "1. a\n2. b\nРаздел\n3. c\n",
         std::vector{section(QStringLiteral("Раздел"), hugeIcon(62857), {1, 2, 3})}},
        {"a closing parenthesis or no space after the dot makes a title",
         "Раздел\n1. a\n12) Не пункт\n2. b\n3.слитно\n4. c\n",
         std::vector{section(QStringLiteral("Раздел"), hugeIcon(62857), {1}),
                     section(QStringLiteral("12) Не пункт"), hugeIcon(63376), {2}),
                     section(QStringLiteral("3.слитно"), hugeIcon(62716), {4})}},
        {"the file's title, blank lines, spaces and CRLF are skipped",
         "  Что нового в Velmina для Windows 2.0  \r\n\r\n \t\r\n  Заметки:  \r\n  007.   текст  \r\n",
         std::vector{section(QStringLiteral("Заметки"), hugeIcon(62860), {7})}},
        {"fallback icons repeat after ten", eleven.toUtf8(),
         [] {
             std::vector<ShownSection> all;
             const VelminaIcon fallback[] = {hugeIcon(62857), hugeIcon(63376), hugeIcon(62716), hugeIcon(62645),
                                             iconly(59726),   hugeIcon(61910), hugeIcon(62028), iconly(59739),
                                             hugeIcon(61911), iconly(59674)};
             // Section 11 gives index 10 % 10 = 0, so it shows 62857 again, the same icon as
             // section 1.
             for (int i = 1; i <= 11; ++i)
                 all.push_back(section(QStringLiteral("Раздел %1").arg(i), fallback[(i - 1) % 10], {i}));
             return all;
         }()},
        {"the largest 64-bit number fits", "Раздел\n9223372036854775807. a\n",
         std::vector{section(QStringLiteral("Раздел"), hugeIcon(62857), {9223372036854775807})}},
        {"an empty file has no sections", "", std::vector<ShownSection>{}},
        {"a number too large fails", "Раздел\n1. a\n9223372036854775808. b\n", std::nullopt},
        {"text that is not UTF-8 fails", "Раздел\n1. \xff\xfe\n", std::nullopt},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString path = WhatsNewScreen::shippedNotesPath();
        if (c.file) {
            // Cases with a file share this one name, each overwriting the last. The write
            // therefore has to come before the Window is built, as the page is checked straight
            // after construction.
            path = dir.file(QStringLiteral("notes.txt"));
            writeFile(path, *c.file);
        }
        Window window({.productVersionText = kVersion, .notesPath = path});
        WhatsNewScreen &screen = *window.screen;
        // With failed notes there are no sections to read, so the case ends after checking that
        // the spinner is there.
        if (!c.sections) {
            EXPECT_FALSE(screen.hasNotes());
            EXPECT_TRUE(screen.findChild<VelminaSpinner *>());
            continue;
        }
        ASSERT_TRUE(screen.hasNotes());
        EXPECT_FALSE(screen.findChild<VelminaSpinner *>());
        // Only files with more than six items show the button, here the shipped notes with 15 and
        // the eleven sections. Without the click, shownSections would leave out what is still
        // collapsed and the comparison would fail.
        if (screen.showAllButton()->isVisible())
            window.clickAt(screen.showAllButton());
        EXPECT_EQ(shownSections(screen), *c.sections);
    }

    // A missing file is a failure too.
    Window missing({.productVersionText = kVersion, .notesPath = dir.file(QStringLiteral("absent.txt"))});
    EXPECT_FALSE(missing.screen->hasNotes());
    EXPECT_TRUE(missing.screen->findChild<VelminaSpinner *>());
}

TEST(WhatsNewNotes, ItemTextsAreTrimmedAndShownAsPlainText)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("notes.txt"));
    writeFile(path, "Раздел\n1.   <b>не разметка</b>   \n");
    Window window({.productVersionText = kVersion, .notesPath = path});
    const QList<QLabel *> texts = shownTexts(*window.screen);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->text(), QStringLiteral("<b>не разметка</b>"));
    // A QLabel's default format detects markup by itself and would draw this text in bold. text()
    // returns the same string either way, so the check above cannot tell the difference and the
    // format is tested separately.
    EXPECT_EQ(texts[0]->textFormat(), Qt::PlainText);
}

// ---- collapsed and expanded ------------------------------------------------------------

TEST(WhatsNewScreen, SixItemsFirstThenAllWithTheVersionLine)
{
    for (const int width : {420, 1200}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(width).arg(theme).toStdString());
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(theme);
            // No notes path is given, and the numbers below are those of the shipped notes: 15
            // items, five of them in the first section. Editing that file means adjusting this
            // test.
            Window window({.productVersionText = kVersion}, width, theme);
            WhatsNewScreen &screen = *window.screen;
            ASSERT_TRUE(screen.hasNotes());
            EXPECT_EQ(window.root.findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Velmina"));

            // Collapsed: the first section's five items and the second's first.
            std::vector<ShownSection> shown = shownSections(screen);
            // Has to be fatal, because the next lines index both sections.
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_EQ(shown[0].numbers, (QList<qint64>{1, 2, 3, 4, 5}));
            EXPECT_EQ(shown[1].numbers, (QList<qint64>{6}));
            QList<QLabel *> texts = shownTexts(screen);
            ASSERT_EQ(texts.size(), 6);
            VelminaFilledButton *button = screen.showAllButton();
            ASSERT_TRUE(button->isVisible());
            EXPECT_EQ(button->text(), QStringLiteral("Все изменения"));
            EXPECT_GE(button->height(), 54);
            // As wide as the column (16 px from the sides, at most 720 and
            // centred), under the last item.
            const int listWidth = button->parentWidget()->width();
            EXPECT_GE(listWidth, width - 20);
            // A list 420 px wide gives 420 - 32 = 388. At 1200 px the 1168 that remain exceed the
            // cap, so the button is 720.
            EXPECT_EQ(button->width(), std::min(listWidth - 32, 720));
            // Compares the gap on the left with the gap on the right. One pixel is allowed because
            // an odd remainder cannot be halved: 465 px splits into 232 and 233.
            EXPECT_NEAR(button->x(), listWidth - button->x() - button->width(), 1);
            EXPECT_GT(button->mapTo(&screen, QPoint(0, 0)).y(), texts.last()->mapTo(&screen, QPoint(0, 0)).y());
            EXPECT_FALSE(screen.versionLine()->isVisible());
            // Item texts wrap inside their card rather than run past it.
            for (QLabel *text : texts) {
                // The text's right edge is mapped into the card, its grandparent, and must end at
                // least 16 px before the card's edge. Another layer of nesting between the two
                // would make this measure the wrong widget.
                QWidget *card = text->parentWidget()->parentWidget();
                EXPECT_LE(text->mapTo(card, QPoint(text->width(), 0)).x(), card->width() - 16);
            }
            saveScreenshot(&window.root, QStringLiteral("whats_new_collapsed_") + suffix);
            // The visible region is clipped by the scroll area, so it is smaller than the button
            // when the button is partly or wholly below the fold. Only then is a second picture
            // taken, scrolled to the end.
            if (button->visibleRegion().boundingRect() != button->rect()) {
                window.scrollTo(button);
                saveScreenshot(&window.root, QStringLiteral("whats_new_collapsed_end_") + suffix);
            }

            window.clickAt(button);
            EXPECT_TRUE(screen.isExpanded());
            shown = shownSections(screen);
            ASSERT_EQ(shown.size(), 4u);
            // Joined across the sections, the numbers must run from 1 to 15, which catches an item
            // that is lost, doubled or out of order when the page expands.
            QList<qint64> numbers;
            for (const ShownSection &s : shown)
                numbers += s.numbers;
            EXPECT_EQ(numbers, (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
            EXPECT_EQ(shownTexts(screen).size(), 15);
            EXPECT_FALSE(button->isVisibleTo(&screen));
            QLabel *version = screen.versionLine();
            ASSERT_TRUE(version->isVisibleTo(&screen));
            EXPECT_EQ(version->text(), QStringLiteral("Версия 1.3.3 (1.3.3-261-windows) · Изменений: 15"));
            // Alignment is a set of flags and may carry a vertical part too, so the horizontal
            // flag is tested by itself.
            EXPECT_TRUE(version->alignment() & Qt::AlignHCenter);
            window.scrollTo(version);
            saveScreenshot(&window.root, QStringLiteral("whats_new_expanded_") + suffix);
        }
    }
}

TEST(WhatsNewScreen, SixItemsOrFewerShowNoButtonAndNoVersionLine)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("notes.txt"));
    // Three and three make exactly six, the largest count that needs no button. A seventh item
    // would collapse the page.
    writeFile(path, "Раздел\n1. a\n2. b\n3. c\nДругой\n4. d\n5. e\n6. f\n");
    Window window({.productVersionText = kVersion, .notesPath = path});
    EXPECT_EQ(shownTexts(*window.screen).size(), 6);
    EXPECT_FALSE(window.screen->showAllButton()->isVisibleTo(window.screen));
    EXPECT_FALSE(window.screen->versionLine()->isVisibleTo(window.screen));
}

// The notes ship in Russian like every text: under English the page reads
// in English throughout, and each section keeps the icon its written title
// chose.
TEST(WhatsNewScreen, UnderEnglishTheNotesReadInEnglish)
{
    // Declared before the window, so it exists while the page is built and is destroyed after it.
    const EnglishInterface english;
    Window window({.productVersionText = kVersion});
    // The page is expanded first so that the items beyond the sixth are looked at as well.
    window.clickAt(window.screen->showAllButton());
    ASSERT_TRUE(window.screen->isExpanded());
    QWidget *list = window.screen->findChild<QScrollArea *>()->widget();
    const QString all = paintedTexts(list).join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("Chats and notifications")));
    EXPECT_TRUE(all.contains(QStringLiteral("taskbar icon")));
    const QStringList russian = cyrillicTexts(list);
    EXPECT_TRUE(russian.isEmpty()) << russian.join(QStringLiteral(" | ")).toStdString();

    QLabel *last = nullptr;
    // Leaves the last title in child order, that of the fourth section.
    for (QLabel *title : list->findChildren<QLabel *>(QStringLiteral("section-title")))
        last = title;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(), QStringLiteral("Notifications and desktop"));
    // As the fourth section it would get the fallback 62645 if its title were not recognised.
    // Finding 59711 shows that the icon does not depend on the English text now on display.
    EXPECT_EQ(iconName(last->parentWidget()->findChildren<SemanticSettingsIcon *>().value(0)->glyph()),
              iconName(iconly(59711)));
    saveScreenshot(&window.root, QStringLiteral("whats_new_expanded_en"));
}

// ---- closing ---------------------------------------------------------------------------

TEST(WhatsNewScreen, TheCloseButtonClosesItAlsoWhileTheNotesAreMissing)
{
    TempDir dir;
    // The second path is never written, so that pass runs with failed notes and the spinner on the
    // page.
    for (const QString &path : {WhatsNewScreen::shippedNotesPath(), dir.file(QStringLiteral("absent.txt"))}) {
        SCOPED_TRACE(path.toStdString());
        Window window({.productVersionText = kVersion, .notesPath = path});
        ASSERT_EQ(window.navigator->depth(), 2);
        QAbstractButton *close = window.screen->closeButton();
        EXPECT_EQ(close->toolTip(), QStringLiteral("Закрыть"));
        EXPECT_EQ(close->accessibleName(), QStringLiteral("Закрыть"));
        // At the bar's right end.
        EXPECT_GT(close->mapTo(&window.root, QPoint(0, 0)).x(), window.root.width() / 2);
        window.clickAt(close);
        EXPECT_EQ(window.navigator->depth(), 1);
        EXPECT_EQ(window.navigator->topRouteName(), QStringLiteral("home"));
        EXPECT_TRUE(window.shown.isReady()) << "whoever pushed it hears that it closed";
    }
}

} // namespace
