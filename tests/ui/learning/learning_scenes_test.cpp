// The learning topics' scenes read at their telling moments: one table of
// scene, moment and what the frame holds there, the English forms, and the
// frames saved at two moments each for a person to look at (in
// learning_test.cpp, whose window gives the themes).

#include "support/test_support.h"
#include "theme/color_utils.h"
#include "ui/feature_demo/demo_kit.h"
#include "ui/learning/learning_scenes.h"
#include "ui/learning/learning_topics.h"

#include <QtCore/QLineF>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <functional>
#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

// The kit differs between calls only in t; the theme, grey colour and fonts stay fixed, so two
// frames of one scene differ by time alone. The palette is VelminaColors::of(nullptr), the same
// one the painted tests ask for their expected colours. Change it here and those tests must change
// with it. The language is not passed in: the English tests hold an EnglishInterface object while
// they call frameOf.
DemoKit sceneKit(double t)
{
    return DemoKit(t, 9, VelminaColors::of(nullptr), QColor(Qt::gray), false, {QStringLiteral("Sans")},
                   {QStringLiteral("Sans")});
}

// The topic's scene by its index among the topics.
DemoScene sceneOf(int index)
{
    // The index is a position in learningTopics(), and so are the scene numbers in the tables
    // below. Inserting or moving a topic shifts the later ones, so the numbers in moments(), the
    // spans, the loop tables and the direct frameOf calls must follow.
    const QList<LearningTopic> topics = learningTopics();
    const std::optional<DemoScene> scene = learningScene(topics.at(index).key);
    // A topic without a scene becomes an empty DemoScene, whose builder is unset. frameOf then
    // returns an empty frame instead of calling it, and the two loop tests assert on the builder
    // first.
    return scene.value_or(DemoScene{});
}

// Topics, scene and kit are fetched anew on each call, so a test hands nothing from one moment to
// the next. Moments can be read in any order, and a scene must be able to draw time t without
// having drawn the time before it.
DemoFrame frameOf(int index, double t)
{
    const DemoScene scene = sceneOf(index);
    return scene.builder ? scene.builder(sceneKit(t)) : DemoFrame{};
}

// What a frame holds, as the checks read it.
struct Seen {
    // The Seen keeps its own frame, and the items handed out by all(), first() and row() are used
    // only while it lives. A temporary such as Seen{frameOf(25, 2.2)} lasts to the end of its full
    // expression, which is long enough to read first("input-field")->text.
    DemoFrame frame;
    // Items of one role in the order the frame gives them, without those at zero opacity. The
    // other readers here go through this one, so an item that was built but has not begun to fade
    // in counts as absent. Scene 1 at 3.4 depends on that: its second step exists at opacity 0 and
    // count("code-box") must be 0.
    QList<const DemoItem *> all(const char *role) const
    {
        QList<const DemoItem *> found;
        for (const DemoItem *item : frame.all(QString::fromLatin1(role)))
            if (item->opacity > 0)
                found << item;
        return found;
    }
    int count(const char *role) const { return int(all(role).size()); }
    const DemoItem *first(const char *role) const
    {
        const QList<const DemoItem *> found = all(role);
        return found.isEmpty() ? nullptr : found.front();
    }
    QString textOf(const char *role) const { return first(role) ? first(role)->text : QStringLiteral("<none>"); }
    // One entry per visible item, empty texts included, in frame order. Comparing the result with
    // a whole QStringList therefore checks number, order and wording together, while contains()
    // ignores whatever else carries the role.
    QStringList texts(const char *role) const
    {
        QStringList out;
        for (const DemoItem *item : all(role))
            out << item->text;
        return out;
    }
    // The place after the item's own transform, not its raw rectangle: the story card of width 176
    // at scale 0.22 is expected to measure 38.72 here. A null item gives an empty rectangle, which
    // contains no point, so a containment check on it fails rather than crashes.
    QRectF at(const DemoItem *item) const { return item ? DemoView::placed(*item) : QRectF(); }
    // The outgoing bubbles.
    int sent() const
    {
        // A bubble with value 1 is an outgoing one; the others are skipped. Because all() filters
        // by opacity, a message counts from the moment it starts to show, so a scene can be pinned
        // to 0 just before sending and 1 just after.
        int n = 0;
        for (const DemoItem *item : all("bubble"))
            n += item->value == 1 ? 1 : 0;
        return n;
    }
    // Finds a chat row by its exact title, the first match winning. Null when no visible row bears
    // the name; at() accepts that null.
    const DemoItem *row(const QString &name) const
    {
        for (const DemoItem *item : all("chat-row"))
            if (item->text == name)
                return item;
        return nullptr;
    }
};

// U+2022 repeated n times, the form in which a password field's text is expected: dots(9) stands
// for nine typed characters.
const QString dots(int n) { return QString(n, QChar(0x2022)); }

// The label of the media section's selected tab.
QString selectedTab(const Seen &s)
{
    // A tab's value is 1 when it is selected. If none is, the empty result equals no label and the
    // comparison fails.
    for (const DemoItem *tab : s.all("tab"))
        if (tab->value == 1)
            return tab->text;
    return {};
}

// One row of the table: the scene's index, the time in its loop in seconds, a description, and the
// predicate that decides. Only check is evaluated; holds is printed on failure, so the two have to
// be kept in step by hand.
struct Moment {
    int scene;
    double t;
    const char *holds;
    std::function<bool(const Seen &)> check;
};

// Many rows come in pairs a hundredth of a second apart, to pin the side a switch belongs to.
// Scene 27 shows its segments at 2.2 and not at 2.21, so the bound includes 2.2. When a scene's
// timing moves, both rows of the pair move with it. The order of rows has no effect, since each
// frame is built separately.
const QList<Moment> &moments()
{
    // Built on the first call and kept for the life of the program, so the reference returned
    // stays valid. The predicates capture nothing and read only the Seen they are given.
    static const QList<Moment> table = {
        // Creating a story.
        {26, 3.0, "the caption part typed, no snowman",
         [](const Seen &s) {
             const QString caption = s.textOf("story-caption");
             return !caption.isEmpty() && caption.size() < 12 && QStringLiteral("Первый снег!").startsWith(caption)
                 && s.count("snowman") == 0;
         }},
        {26, 4.19, "the whole caption and still no snowman",
         [](const Seen &s) { return s.textOf("story-caption") == QStringLiteral("Первый снег!") && s.count("snowman") == 0; }},
        {26, 4.5, "the snowman growing in", [](const Seen &s) { return s.count("snowman") == 1 && s.first("snowman")->value > 0; }},
        {26, 8.0, "the card at 0.22 at left 26, top 18, the tools gone, the published row opaque",
         [](const Seen &s) {
             // The width is 176 * 0.22 = 38.72. Position and size are compared within 1e-6 because
             // scaling leaves rounding errors in doubles; the row's opacity is compared exactly,
             // so its fade has to end on 1 and not merely near it.
             const QRectF card = s.at(s.first("story-card"));
             return std::abs(card.left() - 26) < 1e-6 && std::abs(card.top() - 18) < 1e-6
                 && std::abs(card.width() - 176 * 0.22) < 1e-6 && s.count("story-tool") == 0 && s.count("primary-button") == 0
                 && s.first("published-row") && s.first("published-row")->opacity == 1;
         }},
        {26, 6.59, "no published row before it fades in", [](const Seen &s) { return s.count("published-row") == 0; }},
        // Watching stories.
        {27, 2.2, "segments and author row at 2.2 exactly",
         [](const Seen &s) { return s.count("story-segment") == 3 && s.count("story-author") == 1; }},
        {27, 2.21, "neither in the hold", [](const Seen &s) { return s.count("story-segment") == 0 && s.count("story-author") == 0; }},
        {27, 4.39, "neither at the hold's end", [](const Seen &s) { return s.count("story-segment") == 0 && s.count("story-author") == 0; }},
        {27, 4.4, "both back once it plays on",
         [](const Seen &s) {
             // The hold's 2.2 seconds do not advance the story: at 4.4 the segment has run 4.4 -
             // 2.2 = 2.2 of its 3.6 seconds, about 0.61. Had the clock run on during the hold, the
             // segment would already be full.
             return s.count("story-author") == 1 && std::abs(s.first("story-segment")->value - 2.2 / 3.6) < 1e-9;
         }},
        {27, 5.6, "the first segment at 3.4/3.6 until the switch, the landscape still",
         [](const Seen &s) {
             // By the same count, 5.6 - 2.2 = 3.4 seconds have been played, about 0.94, so the
             // first segment is not yet full at the switch. The segments still to come hold 0.001
             // and not 0, which is compared exactly.
             const QList<const DemoItem *> parts = s.all("story-segment");
             return parts.size() == 3 && std::abs(parts[0]->value - 3.4 / 3.6) < 1e-9 && parts[1]->value == 0.001
                 && parts[2]->value == 0.001 && s.count("photo") == 1 && s.count("snow-scene") == 0;
         }},
        {27, 8.0, "the second story: the first full, the second at 0.8, the snowy scene",
         [](const Seen &s) {
             // Once its story is past, a segment's value is exactly 1. The photo and the snowy
             // scene have separate roles, so counting them tells which story is on screen.
             const QList<const DemoItem *> parts = s.all("story-segment");
             return parts.size() == 3 && parts[0]->value == 1 && std::abs(parts[1]->value - 0.8) < 1e-9
                 && s.count("snow-scene") == 1 && s.textOf("story-caption") == QStringLiteral("А вечером ещё и каток");
         }},
        // An account's notifications.
        {28, 2.15, "the preview switch half-way",
         [](const Seen &s) { return s.count("toggle") == 4 && std::abs(s.all("toggle")[1]->value - 0.5) < 1e-9 && s.count("banner") == 0; }},
        {28, 3.95, "the banner past its place at full opacity",
         [](const Seen &s) {
             // A value above 1 is the overshoot of the entrance. It carries the banner below its
             // resting top of 12, hence more than 12.5 here, while the fade has already finished.
             const DemoItem *banner = s.first("banner");
             return banner && banner->opacity == 1 && banner->value > 1 && s.at(banner).top() > 12.5;
         }},
        {28, 5.0, "the banner at its place with the sender and no message",
         [](const Seen &s) {
             // Text items do not say what they belong to, so the banner's contents are found by
             // geometry: a text counts when its centre lies inside the banner's rectangle. A
             // message preview drawn there would add an entry and break the list comparison, which
             // is how its absence is proved.
             const QRectF banner = s.at(s.first("banner"));
             QStringList inside;
             for (const DemoItem *item : s.all("text"))
                 if (banner.contains(s.at(item).center()))
                     inside << item->text;
             return std::abs(banner.top() - 12) < 1e-6 && s.all("toggle")[1]->value == 0
                 // The app bar's title lies under it.
                 && inside == QStringList{QStringLiteral("Уведомления"), QStringLiteral("Анна"), QStringLiteral("Новое сообщение"),
                                          QStringLiteral("сейчас")};
         }},
        {28, 6.61, "the banner gone", [](const Seen &s) { return s.count("banner") == 0; }},
        // Appearance.
        {29, 2.29, "«Светлая» selected while d is under 0.5",
         [](const Seen &s) {
             // A tile's value is 1 when selected and 0 otherwise. This row and the one at 2.31
             // stand either side of d = 0.5, so the selection has to jump there and not blend with
             // the colours.
             const QList<const DemoItem *> tiles = s.all("theme-tile");
             return tiles.size() == 3 && tiles[0]->value == 1 && tiles[1]->value == 0;
         }},
        {29, 2.31, "«Тёмная» selected past it", [](const Seen &s) { return s.all("theme-tile")[1]->value == 1 && s.all("theme-tile")[0]->value == 0; }},
        {29, 4.3, "the ring on the purple swatch once f passes 0.5", [](const Seen &s) { return s.all("swatch")[1]->value == 1 && s.all("swatch")[0]->value == 0; }},
        {29, 7.5, "back to light with the purple kept",
         [](const Seen &s) { return s.all("theme-tile")[0]->value == 1 && s.all("swatch")[1]->value == 1; }},
        // Storage.
        {30, 0.0, "1.8 on the ring at 0.72",
         [](const Seen &s) { return s.textOf("storage-amount") == QStringLiteral("1.8\nГБ") && std::abs(s.first("storage-ring")->value - 0.72) < 1e-9; }},
        {30, 3.1, "one decimal mid-way",
         [](const Seen &s) { return QRegularExpression(QStringLiteral("^[01]\\.\\d\nГБ$")).match(s.textOf("storage-amount")).hasMatch(); }},
        {30, 3.6, "0.3 on the ring at 0.12",
         [](const Seen &s) { return s.textOf("storage-amount") == QStringLiteral("0.3\nГБ") && std::abs(s.first("storage-ring")->value - 0.12) < 1e-9; }},
        {30, 5.14, "still both networks", [](const Seen &s) { return s.texts("text").contains(QStringLiteral("Wi‑Fi и мобильная сеть")); }},
        {30, 5.16, "Wi-Fi only", [](const Seen &s) { return s.texts("text").contains(QStringLiteral("Только Wi‑Fi")); }},
        // Privacy.
        {31, 4.0, "«Все» marked and written at 4.0 inclusive",
         [](const Seen &s) {
             // Collecting the marked options and comparing the whole list proves that exactly one
             // is marked. The counts prove what the row behind the sheet says: the chosen word
             // appears twice, as an option and as the row's value, and the other word once, as an
             // option.
             QStringList marked;
             for (const DemoItem *radio : s.all("radio"))
                 if (radio->value == 1)
                     marked << radio->text;
             return marked == QStringList{QStringLiteral("Все")} && s.count("sheet") == 1
                 && s.texts("text").count(QStringLiteral("Все")) == 2 && s.texts("text").count(QStringLiteral("Никто")) == 1;
         }},
        {31, 4.01, "«Никто» marked and written, the sheet still up",
         [](const Seen &s) {
             // The same test with the two words exchanged. The mark and the row's value must
             // change in the same frame, a hundredth of a second after the tap, while the sheet is
             // still open.
             QStringList marked;
             for (const DemoItem *radio : s.all("radio"))
                 if (radio->value == 1)
                     marked << radio->text;
             return marked == QStringList{QStringLiteral("Никто")} && s.count("sheet") == 1
                 && s.texts("text").count(QStringLiteral("Никто")) == 2 && s.texts("text").count(QStringLiteral("Все")) == 1;
         }},
        {31, 4.7, "the sheet gone, the row lit again",
         [](const Seen &s) { return s.count("sheet") == 0 && s.all("settings-row")[1]->value > 0.9; }},
        // Security.
        {32, 1.04, "no dot filled", [](const Seen &s) { return s.count("pin-dot") == 4 && !s.texts("pin-dot").contains(QStringLiteral("filled")); }},
        {32, 1.05, "the first dot", [](const Seen &s) { return s.texts("pin-dot").count(QStringLiteral("filled")) == 1; }},
        {32, 2.54, "three dots", [](const Seen &s) { return s.texts("pin-dot").count(QStringLiteral("filled")) == 3; }},
        {32, 2.55, "four dots", [](const Seen &s) { return s.texts("pin-dot").count(QStringLiteral("filled")) == 4 && s.count("key") == 9; }},
        {32, 5.2, "the switch half-way and still «Выключена»",
         [](const Seen &s) {
             // The switch slides, but its wording can only be one or the other. At exactly 0.5 the
             // old word still stands, and the next row finds the new one at 5.21, so the word
             // changes strictly past the middle.
             return s.count("pin-dot") == 0 && std::abs(s.first("toggle")->value - 0.5) < 1e-9
                 && s.texts("text").contains(QStringLiteral("Выключена"));
         }},
        {32, 5.21, "«Включена» just after", [](const Seen &s) { return s.texts("text").contains(QStringLiteral("Включена")); }},
        // The assistant.
        {33, 2.4, "the typed request still in the composer, nothing sent",
         [](const Seen &s) {
             // Text, outgoing bubbles and the button's icon are read together: until the request
             // leaves, it must be in the composer and nowhere else. The row at 2.41 checks the
             // opposite state, so the text is never in both places or in neither.
             return s.textOf("composer") == QStringLiteral("Сократи этот текст: …") && s.sent() == 0
                 && s.textOf("send-button") == QStringLiteral("send");
         }},
        {33, 2.41, "the composer empty and the request popping in",
         [](const Seen &s) { return s.textOf("composer").isEmpty() && s.count("caret") == 0 && s.sent() == 1; }},
        {33, 2.79, "no answer area yet", [](const Seen &s) { return s.count("typing-indicator") == 0 && s.count("bubble") == 1; }},
        {33, 3.59, "the typing indicator, not a bubble",
         [](const Seen &s) { return s.count("typing-indicator") == 1 && s.count("typing-dot") == 3 && s.count("bubble") == 1; }},
        {33, 3.6, "the answer's bubble instead", [](const Seen &s) { return s.count("typing-indicator") == 0 && s.count("bubble") == 2; }},
        {33, 7.0, "the whole answer",
         [](const Seen &s) {
             // contains() and not equality, because the request's own bubble is in the list too.
             return s.texts("bubble").contains(QStringLiteral("Встреча в пятницу в 18:00. Возьмите документы и предупредите коллег."));
         }},
        // Signing in.
        {0, 0.6, "neither field focused at the tap",
         [](const Seen &s) { return s.count("input-field") == 2 && s.all("input-field")[0]->value == 0 && s.all("input-field")[1]->value == 0; }},
        {0, 1.0, "the e-mail field focused", [](const Seen &s) { return s.all("input-field")[0]->value == 1; }},
        {0, 2.4, "neither field focused at the second tap",
         [](const Seen &s) { return s.all("input-field")[0]->value == 0 && s.all("input-field")[1]->value == 0; }},
        {0, 2.6, "no dots yet", [](const Seen &s) { return s.all("input-field")[1]->text.isEmpty(); }},
        {0, 3.8, "nine dots", [](const Seen &s) { return s.all("input-field")[1]->text == dots(9); }},
        {0, 4.6, "the switch on", [](const Seen &s) { return s.first("toggle") && s.first("toggle")->value == 1; }},
        {0, 7.0, "the badge 2 on «Семья» alone",
         [](const Seen &s) {
             // The one-entry list shows that no other row has a badge. Since a badge does not name
             // its row, its centre is looked for inside the rectangle of the row it should belong
             // to.
             return s.texts("chat-row-badge") == QStringList{QStringLiteral("2")}
                 && s.at(s.row(QStringLiteral("Семья"))).contains(s.at(s.first("chat-row-badge")).center())
                 && s.textOf("app-bar") == QStringLiteral("Velmina");
         }},
        // Recovering the password.
        {1, 3.3, "step one with its focused field",
         [](const Seen &s) { return s.count("input-field") == 1 && s.first("input-field")->value == 1 && s.count("code-box") == 0; }},
        {1, 3.4, "step two at opacity 0: neither step drawn",
         [](const Seen &s) { return s.count("code-box") == 0 && s.count("input-field") == 0; }},
        {1, 4.4, "two digits and the third box outlined",
         [](const Seen &s) {
             // A box's text is its digit, and value 1 is the outline on the box to be filled next.
             // With two digits in, that is index 2; the box before and the box after must not
             // share the outline.
             const QList<const DemoItem *> boxes = s.all("code-box");
             return boxes.size() == 4 && !boxes[0]->text.isEmpty() && !boxes[1]->text.isEmpty() && boxes[2]->text.isEmpty()
                 && boxes[2]->value == 1 && boxes[0]->value == 0 && boxes[3]->value == 0;
         }},
        {1, 4.9, "four digits and no outline",
         [](const Seen &s) {
             // One flag gathers both ways to fail, an outline still drawn or a digit still
             // missing, so a clear flag over four boxes means a complete code with nothing left to
             // type.
             const QList<const DemoItem *> boxes = s.all("code-box");
             bool outlined = false;
             for (const DemoItem *box : boxes)
                 outlined = outlined || box->value == 1 || box->text.isEmpty();
             return boxes.size() == 4 && !outlined;
         }},
        {1, 7.5, "the new password saved", [](const Seen &s) { return s.texts("chip").contains(QStringLiteral("Пароль изменён")); }},
        // Several accounts.
        {2, 0.0, "two settings rows", [](const Seen &s) { return s.count("settings-row") == 2; }},
        {2, 4.0, "still «Студия» with Anna's row at its flash's peak",
         [](const Seen &s) {
             // The tap's flash is at its height of 0.18 while the old account is still the active
             // one; the account changes only at the next row's moment, 4.05. The card and the
             // check mark are read together because both name the active account.
             const QList<const DemoItem *> rows = s.all("account-row");
             return s.textOf("profile-card") == QStringLiteral("Студия") && rows.size() == 2
                 && std::abs(rows[1]->value - 0.18) < 1e-9 && s.textOf("account-check") == QStringLiteral("Студия");
         }},
        {2, 4.05, "«Анна» active", [](const Seen &s) { return s.textOf("profile-card") == QStringLiteral("Анна"); }},
        // The profile.
        {3, 2.19, "no photo before it begins", [](const Seen &s) { return s.count("photo") == 0 && s.count("avatar") == 1; }},
        {3, 2.5, "the photo growing over the initials", [](const Seen &s) { return s.count("photo") == 1; }},
        {3, 4.0, "the field «О себе» focused", [](const Seen &s) { return s.all("input-field")[1]->value == 1; }},
        // Contacts.
        {4, 1.0, "contact rows with neither time nor badge",
         [](const Seen &s) {
             // Contacts use the same chat-row role as the chat list, so what sets them apart is
             // what they lack: a badge and a time.
             return s.count("chat-row") == 3 && s.count("chat-row-badge") == 0 && !s.texts("text").contains(QStringLiteral("12:40"));
         }},
        {4, 4.6, "still «Добавить»", [](const Seen &s) { return s.textOf("add-button") == QStringLiteral("Добавить"); }},
        {4, 4.61, "then «В контактах»", [](const Seen &s) { return s.textOf("add-button") == QStringLiteral("В контактах"); }},
        // A new group.
        {5, 1.0, "the new-chat button", [](const Seen &s) { return s.count("new-chat-button") == 1; }},
        {5, 3.4, "no new-chat button", [](const Seen &s) { return s.count("new-chat-button") == 0; }},
        {5, 5.35, "Igor's circle half filled, still divider-edged",
         [](const Seen &s) {
             // Two separate things are read from a circle: value is how far it is filled, text
             // names the colour of its edge. At 5.35 the fill is half-way but the edge has not
             // changed; the next row finds it in the accent at 5.5.
             const QList<const DemoItem *> circles = s.all("tick-circle");
             return circles.size() == 2 && std::abs(circles[0]->value - 0.5) < 1e-6
                 && circles[0]->text == QStringLiteral("divider") && circles[1]->value == 0;
         }},
        {5, 5.5, "Igor's circle accent-edged", [](const Seen &s) { return s.first("tick-circle")->text == QStringLiteral("accent"); }},
        {5, 7.0, "three rows and no button", [](const Seen &s) { return s.count("chat-row") == 3 && s.count("new-chat-button") == 0; }},
        {5, 7.2, "still no new-chat button", [](const Seen &s) { return s.count("new-chat-button") == 0; }},
        {5, 7.8, "four rows, «Поход» first with 1, the button back",
         [](const Seen &s) {
             // The new group has to come first, not merely be present, so the row is taken by
             // index. The one-entry badge list also shows that the older chats gained no unread
             // count.
             const QList<const DemoItem *> rows = s.all("chat-row");
             return rows.size() == 4 && rows[0]->text == QStringLiteral("Поход") && s.texts("chat-row-badge") == QStringList{QStringLiteral("1")}
                 && s.first("new-chat-button") && s.first("new-chat-button")->opacity == 1;
         }},
        // Joining.
        {6, 2.9, "the code field focused", [](const Seen &s) { return s.first("input-field")->value == 1; }},
        {6, 3.0, "the code field unfocused", [](const Seen &s) { return s.first("input-field")->value == 0; }},
        // A chat's information.
        {7, 2.3, "the composer still drawn", [](const Seen &s) { return s.count("composer") == 1; }},
        {7, 2.31, "the composer gone", [](const Seen &s) { return s.count("composer") == 0; }},
        {7, 6.0, "«Медиа» tinted 0.1 at rest, the others plain",
         [](const Seen &s) {
             // Compare with the row at 4.0, where the same tile reads 0.3: the tap's flash settles
             // to a lasting 0.1, not to 0. The neighbours stay at exactly 0.
             const QList<const DemoItem *> tiles = s.all("info-tile");
             return tiles.size() == 4 && std::abs(tiles[2]->value - 0.1) < 1e-9 && tiles[0]->value == 0 && tiles[1]->value == 0
                 && tiles[3]->value == 0 && s.count("photo") == 3 + 1;
         }},
        {7, 4.0, "«Медиа» at its flash", [](const Seen &s) { return std::abs(s.all("info-tile")[2]->value - 0.3) < 1e-9; }},
        // The whole chat.
        {8, 1.0, "the badge 48", [](const Seen &s) { return s.texts("chat-row-badge") == QStringList{QStringLiteral("48")}; }},
        {8, 2.05, "the title still «Velmina» at b = 0.5", [](const Seen &s) { return s.textOf("app-bar") == QStringLiteral("Velmina"); }},
        {8, 2.2, "the title «Барахолка» once selected", [](const Seen &s) { return s.textOf("app-bar") == QStringLiteral("Барахолка"); }},
        {8, 5.6, "the muted icon stays; no tint, no sheet",
         [](const Seen &s) {
             // The row's value is its selection tint, so 0 together with the ordinary title means
             // the selection has ended. The muted mark must outlast it.
             return s.count("muted-mark") == 1 && s.count("sheet") == 0 && s.row(QStringLiteral("Барахолка"))->value == 0
                 && s.textOf("app-bar") == QStringLiteral("Velmina");
         }},
        {8, 6.99, "the muted icon to the end", [](const Seen &s) { return s.count("muted-mark") == 1; }},
        // Members and roles.
        {9, 3.5, "three members and four rows",
         [](const Seen &s) {
             // The row for adding someone has its own role and is not counted as a member, which
             // is why three members make four rows.
             return s.textOf("member-count") == QStringLiteral("3 участника") && s.count("add-member-row") == 1
                 && s.count("member-row") == 3;
         }},
        {9, 3.66, "four members once e passes 0.3", [](const Seen &s) { return s.textOf("member-count") == QStringLiteral("4 участника"); }},
        {9, 7.0, "owner and admin; no role on Maria or Sveta",
         [](const Seen &s) {
             // Four members but only two role labels: a member without a role draws no label at
             // all, not an empty one, since an empty text would lengthen this list.
             return s.texts("member-role") == QStringList{QStringLiteral("владелец"), QStringLiteral("админ")} && s.count("member-row") == 4;
         }},
        {9, 3.0, "only the owner's role", [](const Seen &s) { return s.texts("member-role") == QStringList{QStringLiteral("владелец")}; }},
        // Sending.
        {10, 2.7, "the full text in the composer, nothing sent",
         [](const Seen &s) { return s.textOf("composer") == QStringLiteral("Привет! Да, заходи") && s.sent() == 0; }},
        {10, 2.71, "an empty composer and the message popping in",
         [](const Seen &s) { return s.textOf("composer").isEmpty() && s.sent() == 1; }},
        {10, 4.6, "«Доставлено» and the delivered mark",
         [](const Seen &s) {
             // The mark's value is 1 for delivered and 2 for read. The chip is compared as a whole
             // list, so the old and the new wording can never show side by side.
             return s.texts("chip") == QStringList{QStringLiteral("Доставлено")} && s.first("delivery-mark")->value == 1;
         }},
        {10, 4.61, "«Прочитано» and the read mark",
         [](const Seen &s) {
             return s.texts("chip") == QStringList{QStringLiteral("Прочитано")} && s.first("delivery-mark")->value == 2;
         }},
        // One message's menu.
        {11, 3.2, "no row highlighted", [](const Seen &s) { return s.count("menu") == 1 && s.count("menu-highlight") == 0; }},
        {11, 3.3, "«Скопировать» highlighted",
         [](const Seen &s) {
             // The highlight has no text of its own, so the row it covers is found by geometry:
             // the centre of the third row must lie inside it.
             const QList<const DemoItem *> rows = s.all("menu-row");
             return rows.size() == 4 && s.at(s.first("menu-highlight")).contains(s.at(rows[2]).center());
         }},
        // Several messages.
        {12, 1.7, "the chat header while the circles grow",
         [](const Seen &s) { return s.textOf("chat-header") == QStringLiteral("Друзья") && s.count("selection-bar") == 0 && s.count("tick-circle") == 3; }},
        {12, 1.8, "the bar reading 1", [](const Seen &s) { return s.textOf("selection-count") == QStringLiteral("1"); }},
        {12, 2.9, "still 1 at the tap", [](const Seen &s) { return s.textOf("selection-count") == QStringLiteral("1"); }},
        {12, 2.91, "2 after it", [](const Seen &s) { return s.textOf("selection-count") == QStringLiteral("2"); }},
        {12, 3.81, "3 after the third", [](const Seen &s) { return s.textOf("selection-count") == QStringLiteral("3"); }},
        {12, 7.5, "the header back and the composer with it",
         [](const Seen &s) { return s.count("chat-header") == 1 && s.count("composer") == 1 && s.texts("chip") == QStringList{QStringLiteral("Переслано: 3")}; }},
        // A reply.
        {13, 2.9, "the hint without a caret", [](const Seen &s) { return s.textOf("composer").isEmpty() && s.count("caret") == 0; }},
        {13, 5.9, "the typed answer with its strip, no answer yet",
         [](const Seen &s) {
             // While the answer is being written, the quoted strip sits with the composer and no
             // outgoing bubble exists. A hundredth of a second later the strip and the text have
             // gone and the bubble is there, so the two moments pin one single change.
             return s.textOf("composer") == QStringLiteral("В семь у входа") && s.count("reply-preview") == 1 && s.sent() == 0;
         }},
        {13, 5.91, "the answer sent, the composer empty",
         [](const Seen &s) { return s.textOf("composer").isEmpty() && s.count("reply-preview") == 0 && s.sent() == 1 && s.count("caret") == 0; }},
        // Editing.
        {14, 2.9, "not yet editing", [](const Seen &s) { return s.count("edit-bar") == 0 && s.textOf("composer").isEmpty(); }},
        {14, 4.0, "the letter corrected in the composer",
         [](const Seen &s) { return s.count("edit-bar") == 1 && s.textOf("composer") == QStringLiteral("Завтра в семь"); }},
        {14, 5.8, "the message still misspelt at 12:41",
         [](const Seen &s) {
             // The time is a text item apart from the bubble, so both are asked for. Wording and
             // time have to change in the same frame, as the next row checks at 5.81.
             return s.texts("bubble").contains(QStringLiteral("Завтро в семь")) && s.texts("text").contains(QStringLiteral("12:41"));
         }},
        {14, 5.81, "the corrected message, edited at 12:43",
         [](const Seen &s) {
             return s.texts("bubble").contains(QStringLiteral("Завтра в семь")) && s.texts("text").contains(QStringLiteral("изм. 12:43"))
                 && s.count("edit-bar") == 0;
         }},
        // Reactions and pinning.
        {15, 2.5, "no burst at its start", [](const Seen &s) { return s.count("burst") == 0; }},
        {15, 3.0, "twelve flames heading out, sizes 10, 14, 18",
         [](const Seen &s) {
             // The count is tested first because the checks below index up to 9. Flame i heads out
             // at i * 30 degrees with y growing downwards: 0 goes right, 3 down, 6 left and 9 up.
             const QList<const DemoItem *> burst = s.all("burst");
             if (burst.size() != 12)
                 return false;
             const auto at = [&](int i) { return s.at(burst[i]).topLeft(); };
             // Flames 0 and 6 must be level. Their top left corners can be compared because both
             // have the same size: sizes repeat 10, 14, 18 by i % 3, so flame 3 is back at 10.
             return at(0).x() > 110 && std::abs(at(0).y() - at(6).y()) < 1e-6 && at(3).y() > 130 && at(6).x() < 70
                 && at(9).y() < 75 && burst[0]->value == 10 && burst[1]->value == 14 && burst[2]->value == 18 && burst[3]->value == 10;
         }},
        {15, 3.8, "the burst over", [](const Seen &s) { return s.count("burst") == 0 && s.texts("reaction").size() == 1; }},
        {15, 6.4, "no pinned bar, the message at 82",
         [](const Seen &s) { return s.count("pinned-bar") == 0 && std::abs(s.at(s.first("bubble")).top() - 82) < 1e-6; }},
        {15, 7.1, "the pinned bar at 48, the message at 116",
         [](const Seen &s) {
             // The pinned bar pushes the chat down: the message stood at 82 before it and stands
             // at 116 now, 34 lower. Both are read in one frame, so the bar cannot end up lying
             // over the message.
             return std::abs(s.at(s.first("pinned-bar")).top() - 48) < 1e-6 && std::abs(s.at(s.first("bubble")).top() - 116) < 1e-6;
         }},
        // Scheduling.
        {16, 3.5, "the sheet open with the tool chosen", [](const Seen &s) { return s.count("sheet") == 1 && s.count("schedule-option") == 3; }},
        {16, 6.1, "the wish still in the composer, nothing sent",
         [](const Seen &s) { return s.textOf("composer") == QStringLiteral("С днём рождения!") && s.sent() == 0; }},
        {16, 6.3, "the scheduled message, without a mark", [](const Seen &s) { return s.sent() == 1 && s.count("delivery-mark") == 0; }},
        {16, 8.5, "never a delivery mark", [](const Seen &s) { return s.sent() == 1 && s.count("delivery-mark") == 0; }},
        // Polls.
        {17, 1.95, "b = 0.5: the header hidden, the composer drawn",
         [](const Seen &s) { return s.count("chat-header") == 0 && s.count("composer") == 1; }},
        {17, 1.9, "the header while b is under 0.5", [](const Seen &s) { return s.count("chat-header") == 1; }},
        {17, 6.15, "the fills at their least, no percent",
         [](const Seen &s) {
             // An empty fill holds 0.001 rather than 0, as the story segments do, and the
             // percentages are left out entirely until the counting starts.
             const QList<const DemoItem *> fills = s.all("poll-fill");
             return fills.size() == 2 && fills[0]->value == 0.001 && fills[1]->value == 0.001 && s.count("poll-percent") == 0;
         }},
        {17, 6.6, "35 and 15 per cent at d = 0.5",
         [](const Seen &s) {
             // Each fill is its final share times d: 0.7 * 0.5 = 0.35 and 0.3 * 0.5 = 0.15. The
             // labels follow the same running value, so they read 35% and 15% here and not the
             // final figures.
             const QList<const DemoItem *> fills = s.all("poll-fill");
             return fills.size() == 2 && std::abs(fills[0]->value - 0.35) < 1e-9 && std::abs(fills[1]->value - 0.15) < 1e-9
                 && s.texts("poll-percent") == QStringList{QStringLiteral("35%"), QStringLiteral("15%")};
         }},
        {17, 7.0, "70 and 30 per cent", [](const Seen &s) { return s.texts("poll-percent") == QStringList{QStringLiteral("70%"), QStringLiteral("30%")}; }},
        // The attachment panel.
        {18, 2.0, "«Файл» tinted 0.12, the others 0.1",
         [](const Seen &s) {
             // The tinted button is identified by its label as well as by its index.
             // PaintedProbesOfTheBadgeTheHalfFilledCircleAndTheLitTile takes the same button by
             // index 0, so the order of the buttons matters there too.
             const QList<const DemoItem *> buttons = s.all("attachment-button");
             return buttons.size() == 5 && std::abs(buttons[0]->value - 0.12) < 1e-9 && buttons[0]->text == QStringLiteral("Файл")
                 && std::abs(buttons[4]->value - 0.1) < 1e-9;
         }},
        {18, 4.0, "0.0 of the size", [](const Seen &s) { return s.textOf("file-size") == QStringLiteral("0.0 из 1,8 МБ") && s.count("progress-ring") == 1; }},
        {18, 4.8, "0.9 of the size", [](const Seen &s) { return s.textOf("file-size") == QStringLiteral("0.9 из 1,8 МБ"); }},
        {18, 6.0, "the file icon, the whole size and the read mark",
         [](const Seen &s) {
             // When the upload ends, the pair of sizes gives way to the total alone and the ring
             // to the file icon. The mark is tested for presence before its value is read.
             return s.textOf("file-size") == QStringLiteral("1,8 МБ") && s.count("file-icon") == 1 && s.count("progress-ring") == 0
                 && s.first("delivery-mark") && s.first("delivery-mark")->value == 2;
         }},
        // Photos, video and the camera.
        {19, 1.9, "the panel up and the composer lifted by 186",
         [](const Seen &s) {
             // The stage is 300 high and the composer keeps 8 from its bottom edge, so it rests at
             // 292, as the next row expects. With the panel up it stands 186 higher, at 106.
             return s.first("attachment-panel") && s.first("attachment-panel")->value == 1
                 && std::abs(s.at(s.first("composer")).bottom() - (300 - 8 - 186)) < 1e-6;
         }},
        {19, 3.2, "the panel down, the composer at the bottom",
         [](const Seen &s) { return s.count("attachment-panel") == 0 && std::abs(s.at(s.first("composer")).bottom() - 292) < 1e-6; }},
        {19, 3.6, "the editor over all, no composer", [](const Seen &s) { return s.count("media-editor") == 1 && s.count("composer") == 0; }},
        {19, 4.0, "the caption's hint", [](const Seen &s) { return s.textOf("caption-field") == QStringLiteral("Подпись…"); }},
        {19, 4.8, "the caption typed", [](const Seen &s) { return s.textOf("caption-field") == QStringLiteral("Наш поход"); }},
        {19, 6.0, "the editor closed, the composer back, the ring empty",
         [](const Seen &s) {
             // Closing the editor and sending happen together: the bubble is already there, with
             // its ring still at 0. What the ring and the marks do afterwards is checked by the
             // spans of scene 19.
             return s.count("media-editor") == 0 && s.count("composer") == 1 && s.first("upload-ring")->value == 0 && s.sent() == 1;
         }},
        // The location.
        {20, 0.0, "header and composer", [](const Seen &s) { return s.count("chat-header") == 1 && s.count("composer") == 1; }},
        {20, 1.45, "p = 0.5: neither header nor composer",
         [](const Seen &s) { return s.count("chat-header") == 0 && s.count("composer") == 0 && s.count("location-picker") == 1; }},
        {20, 5.1, "both back, the picker gone",
         [](const Seen &s) { return s.count("chat-header") == 1 && s.count("composer") == 1 && s.count("location-picker") == 0; }},
        {20, 3.4, "the map's point (0.55, 0.55) under the finger at (187, 152)",
         [](const Seen &s) {
             // Across the stage's width of 340, 0.55 gives x = 187. Down the map, which starts at
             // 48 and is 190 high, it gives y = 48 + 104.5 = 152.5. The finger rests at 152, half
             // a unit away, so the two may differ by less than 1 but not by nothing.
             const QPointF pin = s.at(s.first("map-pin")).center();
             const QPointF finger = s.at(s.first("finger")).center();
             return std::abs(pin.x() - 187) < 1e-6 && std::abs(pin.y() - (48 + 0.55 * 190)) < 1e-6
                 && QLineF(pin, finger).length() < 1 && std::abs(finger.x() - 187) < 1e-6 && std::abs(finger.y() - 152) < 1e-6;
         }},
        {20, 6.0, "the place sent with its map, read",
         [](const Seen &s) {
             // The map inside the message uses its own role, separate from the picker's, so a
             // count of one shows that the place was sent with a picture of it.
             return s.count("map") == 1 && s.sent() == 1 && s.first("delivery-mark")->value == 2
                 && s.texts("text").contains(QStringLiteral("Парк, главный вход"));
         }},
        // Downloads and the media section.
        {21, 1.79, "«Фото» selected before half-way", [](const Seen &s) { return selectedTab(s) == QStringLiteral("Фото"); }},
        {21, 1.8, "«Файлы» selected at half-way", [](const Seen &s) { return selectedTab(s) == QStringLiteral("Файлы"); }},
        {21, 3.6, "«420 КБ» and no ring up to 3.6",
         [](const Seen &s) { return s.texts("file-status").value(0) == QStringLiteral("420 КБ") && s.count("download-ring") == 0; }},
        {21, 3.61, "0% just after", [](const Seen &s) { return s.texts("file-status").value(0) == QStringLiteral("0%") && s.count("download-ring") == 1; }},
        {21, 4.4, "50% half-way", [](const Seen &s) { return s.texts("file-status").value(0) == QStringLiteral("50%"); }},
        {21, 5.19, "100% while still below 1",
         [](const Seen &s) {
             // The percentage is rounded, so it can read 100% before the download is over. The
             // ring still below 1 and the unchanged glyph show that the end is decided by the
             // progress itself and not by the rounded text.
             return s.texts("file-status").value(0) == QStringLiteral("100%") && s.first("download-ring")->value < 1
                 && s.textOf("file-glyph") == QStringLiteral("download");
         }},
        {21, 5.2, "«Сохранено» and the check mark at b = 1",
         [](const Seen &s) {
             // The whole list is compared: only the first file was downloaded, and the other two
             // must keep their size.
             return s.texts("file-status")
                     == QStringList{QStringLiteral("Сохранено"), QStringLiteral("420 КБ"), QStringLiteral("420 КБ")}
                 && s.count("download-ring") == 0 && s.textOf("file-glyph") == QStringLiteral("check");
         }},
        // The voice message.
        {22, 1.1, "still the composer at 1.1",
         [](const Seen &s) { return s.count("recording-bar") == 0 && s.textOf("send-button") == QStringLiteral("microphone"); }},
        {22, 1.11, "recording with the cancel hint",
         [](const Seen &s) { return s.count("recording-bar") == 1 && s.count("composer") == 0 && s.textOf("recording-timer") == QStringLiteral("0:00,0"); }},
        {22, 2.46, "the lock in the secondary colour up to h = 0.8",
         [](const Seen &s) { return s.textOf("lock-icon") == QStringLiteral("secondary") && s.first("lock-icon")->value < 0.8; }},
        {22, 2.48, "the lock in the accent past it",
         [](const Seen &s) { return s.textOf("lock-icon") == QStringLiteral("accent") && s.first("lock-icon")->value > 0.8; }},
        {22, 2.9, "«‹  Отмена» still at 2.9",
         [](const Seen &s) { return s.textOf("cancel-hint") == QStringLiteral("‹  Отмена") && s.count("lock-capsule") == 1; }},
        {22, 2.91, "locked: the wave and the send button, no capsule",
         [](const Seen &s) {
             // Locking swaps several parts in one frame: the hint and the capsule leave, the wave
             // and the send button come. The row at 2.9 finds the hint and the capsule still
             // there.
             return s.count("cancel-hint") == 0 && s.count("recording-send") == 1 && s.count("lock-capsule") == 0 && s.count("waveform") == 1;
         }},
        {22, 6.99, "the timer last at 0:05,8", [](const Seen &s) { return s.textOf("recording-timer") == QStringLiteral("0:05,8"); }},
        {22, 7.0, "the composer back, nothing recording",
         [](const Seen &s) { return s.count("recording-bar") == 0 && s.textOf("send-button") == QStringLiteral("microphone") && s.sent() == 0; }},
        {22, 8.0, "the voice message delivered, 0:05",
         [](const Seen &s) {
             // The length shown is in whole seconds, so the 0:05,8 last seen on the running timer
             // becomes 0:05: the tenths are dropped, not rounded up.
             return s.sent() == 1 && s.first("delivery-mark")->value == 1 && s.texts("text").contains(QStringLiteral("0:05"));
         }},
        // The round video.
        {23, 1.5, "the microphone up to 1.5", [](const Seen &s) { return s.textOf("record-button") == QStringLiteral("microphone"); }},
        {23, 1.51, "the camera after", [](const Seen &s) { return s.textOf("record-button") == QStringLiteral("camera"); }},
        {23, 2.0, "the hint chip", [](const Seen &s) { return s.texts("chip") == QStringList{QStringLiteral("Нажмите, чтобы сменить режим")}; }},
        {23, 2.7, "no round video yet", [](const Seen &s) { return s.count("round-video") == 0 && s.count("record-button") == 1; }},
        {23, 2.71, "the round video and the bar",
         [](const Seen &s) { return s.count("round-video") == 1 && s.count("recording-bar") == 1 && s.count("record-button") == 0; }},
        {23, 5.6, "the ring full, the composer back",
         [](const Seen &s) { return s.first("round-video")->value == 1 && s.count("record-button") == 1 && s.count("recording-bar") == 0; }},
        {23, 8.9, "the sent video moved and shrunk",
         [](const Seen &s) {
             // Full size is 152, half of it 76, so a place with its top left at (176, 96) has its
             // centre at (252, 172). The video shrinks about that centre to 152 * 0.88 = 133.76.
             // The centre and the width are checked because the top left corner moves with the
             // scale.
             const QRectF at = s.at(s.first("round-video"));
             return s.first("round-video")->value == 1 && std::abs(at.center().x() - (176 + 76)) < 1e-6
                 && std::abs(at.center().y() - (96 + 76)) < 1e-6 && std::abs(at.width() - 152 * 0.88) < 1e-6;
         }},
        // The call.
        {24, 3.29, "rings and «Вызов…» together",
         [](const Seen &s) { return s.count("call-ring") == 3 && s.textOf("call-status") == QStringLiteral("Вызов…"); }},
        {24, 3.3, "answered at 3.3: no rings, 00:00",
         [](const Seen &s) { return s.count("call-ring") == 0 && s.textOf("call-status") == QStringLiteral("00:00"); }},
        {24, 5.5, "the peer's picture, the camera white",
         [](const Seen &s) { return s.count("peer-picture") == 1 && s.count("call-button") == 4; }},
        {24, 7.19, "00:04 just before the end", [](const Seen &s) { return s.textOf("call-status") == QStringLiteral("00:04"); }},
        {24, 7.2, "«Звонок завершён» from 7.2",
         [](const Seen &s) { return s.textOf("call-status") == QStringLiteral("Звонок завершён") && s.count("call-ring") == 0; }},
        {24, 7.9, "only the caller block at rest",
         [](const Seen &s) {
             // Counting the buttons and the picture shows that they have faded out completely:
             // all() drops an item only at zero opacity, so even a faint remainder would be
             // counted.
             return s.textOf("call-status") == QStringLiteral("Звонок завершён") && s.count("call-button") == 0
                 && s.count("peer-picture") == 0;
         }},
        // The call history.
        {25, 0.5, "three rows, Maria's missed",
         [](const Seen &s) {
             // A row's value is 1 for a missed call. The search field's value is its focus, and it
             // must be 0 before the tap.
             const QList<const DemoItem *> rows = s.all("call-row");
             return rows.size() == 3 && rows[1]->text == QStringLiteral("Мария") && rows[1]->value == 1 && rows[0]->value == 0
                 && s.first("input-field")->value == 0;
         }},
        {25, 1.33, "nothing typed at 1.33", [](const Seen &s) { return s.first("input-field")->text.isEmpty() && s.first("input-field")->value == 1; }},
        {25, 1.34, "one letter", [](const Seen &s) { return s.first("input-field")->text == QStringLiteral("и"); }},
        {25, 1.59, "still one", [](const Seen &s) { return s.first("input-field")->text == QStringLiteral("и"); }},
        {25, 1.6, "two letters", [](const Seen &s) { return s.first("input-field")->text == QStringLiteral("иг"); }},
        {25, 1.86, "still two", [](const Seen &s) { return s.first("input-field")->text == QStringLiteral("иг"); }},
        {25, 1.87, "all three", [](const Seen &s) { return s.first("input-field")->text == QStringLiteral("иго"); }},
        {25, 2.6, "the field unfocused, Igor's row alone",
         [](const Seen &s) { return s.first("input-field")->value == 0 && s.texts("call-row") == QStringList{QStringLiteral("Игорь")}; }},
        {25, 5.0, "calling Igor", [](const Seen &s) { return s.texts("chip") == QStringList{QStringLiteral("Звоним Игорю…")}; }},
    };
    return table;
}

TEST(LearningScenes, EveryTopicFromSigningInToTheCallHistoryHasItsSceneAndLoop)
{
    // Loop lengths in seconds by topic index, for topics 0 to 25. The topics after them have a
    // table of their own in the second loop test, so a new topic needs an entry in the table that
    // covers its index.
    const int loops[] = {8, 8, 7, 8, 8, 9, 7, 8, 7, 8, 7, 7, 8, 9, 8, 9, 9, 8, 7, 8, 7, 8, 9, 9, 8, 7};
    const QList<LearningTopic> topics = learningTopics();
    for (int i = 0; i < int(std::size(loops)); ++i) {
        const DemoScene scene = sceneOf(i);
        // A fatal assertion, since a scene without a builder yields empty frames and the loop
        // below would only repeat the same failure at each quarter second.
        ASSERT_TRUE(scene.builder) << topics[i].key.toStdString();
        EXPECT_EQ(scene.loopSeconds, loops[i]) << i;
        // The scene was looked up by the topic's key, so an equal title shows that the lookup did
        // not return another topic's scene.
        EXPECT_EQ(scene.title, topics[i].key);
        // Any moment builds, the loop's ends included.
        for (double t = 0; t <= loops[i]; t += 0.25)
            EXPECT_FALSE(frameOf(i, t).isEmpty()) << i << " " << t;
    }
}

TEST(LearningScenes, EachSceneAtItsTellingMoments)
{
    // Failures are added, not asserted, so one run reports every moment that does not hold instead
    // of stopping at the first.
    for (const Moment &m : moments()) {
        const Seen seen{frameOf(m.scene, m.t)};
        if (m.check(seen))
            continue;
        // What the frame did hold, to see what went astray.
        QStringList held;
        // Lists the visible items as role=text, or the role alone when there is no text, for
        // example chip=Доставлено. Icons and shadows are left out because they would bury the
        // parts the checks ask about.
        for (const DemoItem &item : seen.frame.items)
            if (item.opacity > 0 && item.role != QStringLiteral("icon") && item.role != QStringLiteral("shadow"))
                held << item.role + (item.text.isEmpty() ? QString() : QLatin1Char('=') + item.text);
        ADD_FAILURE() << "scene " << m.scene << " at " << m.t << ": " << m.holds << "\n" << held.join(u", ").toStdString();
    }
}

// Bounds that hold over a whole span, read every 10 ms, not only at its ends.
TEST(LearningScenes, SpansHeldFrameByFrame)
{
    // The same shape as Moment, but with a stretch of time: check has to hold at each hundredth of
    // a second from the first bound to the last.
    struct Span {
        int scene;
        double from, to; // both included
        const char *holds;
        std::function<bool(const Seen &)> check;
    };
    // Neighbouring spans meet one step apart, as 2.7 and 2.71 for the round video, so no sampled
    // moment is left between them. A check must accept the whole stretch: the one for the file
    // rows also allows an empty list, because before the tab changes no file row is shown.
    const Span spans[] = {
        {19, 5.8, 6.99, "no delivery mark and no play icon before 7.0",
         [](const Seen &s) { return s.count("delivery-mark") == 0 && s.count("play-icon") == 0; }},
        {19, 7.0, 8.0, "the read mark and the play icon from 7.0",
         [](const Seen &s) { return s.first("delivery-mark") && s.first("delivery-mark")->value == 2 && s.count("play-icon") == 1 && s.count("upload-ring") == 0; }},
        {21, 0.0, 3.6, "«420 КБ» on every file row while shown",
         [](const Seen &s) { return s.texts("file-status").isEmpty() || s.texts("file-status").value(0) == QStringLiteral("420 КБ"); }},
        {22, 1.11, 6.99, "the recording bar in place of the composer",
         [](const Seen &s) { return s.count("recording-bar") == 1 && s.count("composer") == 0; }},
        {23, 0.0, 2.7, "no round video", [](const Seen &s) { return s.count("round-video") == 0; }},
        {23, 2.71, 9.0, "the round video", [](const Seen &s) { return s.count("round-video") == 1; }},
        {23, 5.6, 9.0, "its ring full", [](const Seen &s) { return s.first("round-video") && s.first("round-video")->value == 1; }},
        {24, 0.0, 3.29, "rings and «Вызов…» together",
         [](const Seen &s) { return s.count("call-ring") == 3 && s.textOf("call-status") == QStringLiteral("Вызов…"); }},
        {24, 3.3, 8.0, "neither rings nor «Вызов…»",
         [](const Seen &s) { return s.count("call-ring") == 0 && s.textOf("call-status") != QStringLiteral("Вызов…"); }},
        {24, 7.2, 8.0, "«Звонок завершён»", [](const Seen &s) { return s.textOf("call-status") == QStringLiteral("Звонок завершён"); }},
    };
    for (const Span &span : spans)
        for (int step = int(std::lround(span.from * 100)); step <= int(std::lround(span.to * 100)); ++step) {
            // Counting in whole hundredths and dividing gives the same double as the literal in
            // the tables: 271 / 100.0 is 2.71. Adding 0.01 again and again would drift and could
            // land on the wrong side of a switch. lround in the loop's bounds is there for a like
            // reason, as a bound times 100 may fall just short of a whole number.
            const double t = step / 100.0;
            if (!span.check(Seen{frameOf(span.scene, t)}))
                ADD_FAILURE() << "scene " << span.scene << " at " << t << ": " << span.holds;
        }
}

// A glyph without artwork paints as an empty square: every icon any scene
// draws, at any moment, has its picture.
TEST(LearningScenes, EveryGlyphTheScenesDrawHasArtwork)
{
    // A set, because the same glyph turns up in frame after frame; it is then reported once for
    // its scene.
    QSet<QString> missing;
    for (int i = 0; i < 26; ++i)
        for (double t = 0; t <= sceneOf(i).loopSeconds; t += 0.1)
            for (const DemoItem &item : frameOf(i, t).items)
                if (item.role == QStringLiteral("icon")) {
                    // An icon's text is its font family, a slash and the code point in
                    // hexadecimal. Something like Family/41 splits into "Family" and 0x41, which
                    // is 65. A code that does not parse becomes 0.
                    const QString family = item.text.section(QLatin1Char('/'), 0, 0);
                    const char32_t code = item.text.section(QLatin1Char('/'), 1).toUInt(nullptr, 16);
                    if (!VelminaIcons::hasArtwork({code, family}))
                        missing << QString::number(i) + QLatin1Char(' ') + item.text;
                }
    // One assertion at the end, with the scene number and icon text of whatever was missing. The
    // order of the list is not fixed, since it comes from a hash set.
    EXPECT_TRUE(missing.isEmpty()) << QStringList(missing.begin(), missing.end()).join(u", ").toStdString();
}

// The frame painted at 2x on white, read back at stage points.
struct Painted {
    // Twice the stage's 340 by 300 in each direction. The rectangle given to paintDemoFrame and
    // the factor 2 in at() and inkIn() depend on this size, so they have to change together.
    QImage image{680, 600, QImage::Format_ARGB32_Premultiplied};
    // Without the finger, which rests on what it pressed.
    explicit Painted(DemoFrame frame)
    {
        // The frame is taken by value, so the finger goes from this copy only. The caller's Seen
        // still has it, and the map test measures the finger's place there.
        frame.items.removeIf([](const DemoItem &item) { return item.role == QStringLiteral("finger"); });
        // A new QImage has undefined contents until it is filled. White also becomes the ground
        // wherever the scene does not paint opaquely.
        image.fill(Qt::white);
        QPainter painter(&image);
        paintDemoFrame(painter, frame, QRectF(0, 0, 680, 600));
    }
    // Doubles the point and rounds it to the nearest pixel, so stage (4, 4) reads pixel (8, 8).
    QColor at(QPointF stage) const { return image.pixelColor((2 * stage).toPoint()); }
};

// The sum of the differences in red, green and blue, each from 0 to 1, so black to white is 3.
// Alpha is ignored. The usual limit of 0.06 allows about 15 steps of 255 over the three channels
// together, enough for rounding and smoothed edges but not for another colour.
double distance(const QColor &a, const QColor &b)
{
    return std::abs(a.redF() - b.redF()) + std::abs(a.greenF() - b.greenF()) + std::abs(a.blueF() - b.blueF());
}

// Computes what painting over at the given alpha on an opaque under should leave: 1 gives over, 0
// gives under. The result is opaque, so it can be compared directly with a pixel read from the
// image.
QColor blend(const QColor &over, const QColor &under, double alpha)
{
    return QColor::fromRgbF(float(over.redF() * alpha + under.redF() * (1 - alpha)),
                            float(over.greenF() * alpha + under.greenF() * (1 - alpha)),
                            float(over.blueF() * alpha + under.blueF() * (1 - alpha)));
}

TEST(LearningScenes, PaintedProbesOfTheBadgeTheHalfFilledCircleAndTheLitTile)
{
    const VelminaColors colors = VelminaColors::of(nullptr);
    // The badge «48» sits on the accent.
    const Seen list{frameOf(8, 1.0)};
    const QRectF badge = list.at(list.first("chat-row-badge"));
    // The point is 2.5 units in from the left edge at mid-height, inside the badge but clear of
    // its digits.
    EXPECT_LT(distance(Painted(list.frame).at({badge.left() + 2.5, badge.center().y()}), colors.accent), 0.06);
    // Igor's circle half filled: the accent at half over the panel, below its tick.
    const Seen group{frameOf(5, 5.35)};
    const QRectF circle = group.at(group.first("tick-circle"));
    // Lower than the centre by 6.5, because the tick occupies the middle. The expected colour is
    // the mix at 0.5, the same fill the table expects of this circle at 5.35.
    EXPECT_LT(distance(Painted(group.frame).at(circle.center() + QPointF(0, 6.5)), blend(colors.accent, colors.bgBody, 0.5)),
              0.06);
    // «Файл» lit a little more than its neighbours.
    const Seen panel{frameOf(18, 2.0)};
    const QList<const DemoItem *> tiles = panel.all("attachment-button");
    const Painted picture(panel.frame);
    // One offset for both tiles, so the two points differ in tint only: 0.12 against 0.1.
    const QPointF inside(3, 17);
    const QColor lit = picture.at(panel.at(tiles[0]).topLeft() + inside);
    const QColor plain = picture.at(panel.at(tiles[1]).topLeft() + inside);
    // The difference is small, so its direction is tested first, the lit tile being nearer the
    // accent, and then that it exceeds 0.005 and is not mere rounding.
    EXPECT_LT(distance(lit, colors.accent), distance(plain, colors.accent));
    EXPECT_GT(distance(lit, plain), 0.005);
}

// The strongest ink inside `box` (stage units): the pixel farthest from `ground`.
QColor inkIn(const Painted &picture, const QRectF &box, const QColor &ground)
{
    // Starting from the ground means that an empty or evenly coloured box returns the ground
    // itself, at distance 0, and no pixel replaces an equally distant earlier one.
    QColor best = ground;
    // Stage units are doubled to get pixels, and the right and bottom edges are excluded. The box
    // has to lie inside the picture.
    for (int y = int(2 * box.top()); y < int(2 * box.bottom()); ++y)
        for (int x = int(2 * box.left()); x < int(2 * box.right()); ++x) {
            const QColor c = picture.image.pixelColor(x, y);
            if (distance(c, ground) > distance(best, ground))
                best = c;
        }
    return best;
}

TEST(LearningScenes, PaintedProbesOfTheMapPinTheLockAndTheCallStage)
{
    const VelminaColors colors = VelminaColors::of(nullptr);
    // The pin's accent body stands just above its point, under the finger.
    const Seen drag{frameOf(20, 3.4)};
    const QPointF pin = drag.at(drag.first("map-pin")).center();
    // Makes sure the pin is where the drag holds it before its paint is read; Painted leaves the
    // finger out, so the pixel belongs to what lies beneath it.
    EXPECT_LT(QLineF(pin, drag.at(drag.first("finger")).center()).length(), 1);
    EXPECT_LT(distance(Painted(drag.frame).at(pin + QPointF(0, -12)), colors.accent), 0.06);
    // The lock's ink either side of h = 0.8.
    for (const auto &[t, lit] : {std::pair{2.46, false}, std::pair{2.48, true}}) {
        const Seen locking{frameOf(22, t)};
        // The icon's lines are thin and their edges blend into the ground, so a fixed point could
        // hit a mixed pixel. The one farthest from the raised surface colour is the closest to the
        // pure ink.
        const QColor ink = inkIn(Painted(locking.frame), locking.at(locking.first("lock-icon")), colors.raised());
        const QColor want = lit ? colors.accent : colors.textSec;
        const QColor other = lit ? colors.textSec : colors.accent;
        EXPECT_LT(distance(ink, want), 0.08) << t;
        // Being near the wanted colour is not enough if the palette's two candidates are close to
        // each other, so the ink must also be nearer to the wanted one than to the other.
        EXPECT_LT(distance(ink, want), distance(ink, other)) << t;
    }
    // The call stage: the background 90 % of the way to the call's dark ink.
    const QColor stage = Painted(frameOf(24, 2.0).items.isEmpty() ? DemoFrame{} : frameOf(24, 2.0)).at({4, 4});
    // Read in the corner at (4, 4), away from the caller block. The weight 0.9 belongs to the
    // second colour, so a tenth of the theme's background remains.
    EXPECT_LT(distance(stage, lerpColor(colors.bgBody, QColor::fromRgba(0xFF131A22), 0.9)), 0.02);
}

TEST(LearningScenes, EnglishFormsAndLiteralsInTheFrames)
{
    // Has to exist before the first frameOf, because texts are put into a frame when it is built,
    // and it stays until the test ends so that the later frames are English too.
    const EnglishInterface english;
    EXPECT_EQ(Seen{frameOf(9, 4.5)}.textOf("member-count"), QStringLiteral("4 members"));
    EXPECT_EQ(Seen{frameOf(9, 3.0)}.textOf("member-count"), QStringLiteral("3 members"));
    // The number keeps its point, the total is the English one.
    EXPECT_EQ(Seen{frameOf(18, 4.8)}.textOf("file-size"), QStringLiteral("0.9 of 1.8 MB"));
    EXPECT_EQ(Seen{frameOf(0, 7.0)}.textOf("app-bar"), QStringLiteral("Velmina"));
    const Seen signIn{frameOf(0, 3.0)};
    EXPECT_TRUE(signIn.texts("text").contains(QStringLiteral("Sign in to Velmina")));
    EXPECT_TRUE(signIn.texts("input-text").contains(QStringLiteral("anna@example.com")));
    // The hints and typed texts of the fields are items of their own, apart from input-field. At
    // 0.3 nothing has been typed, so both hints show, in the order of the fields.
    EXPECT_EQ(Seen{frameOf(0, 0.3)}.texts("input-hint"), (QStringList{QStringLiteral("Email"), QStringLiteral("Password")}));
    // The misspelling is the scene's own, in both languages.
    EXPECT_TRUE(Seen{frameOf(14, 1.0)}.texts("bubble").contains(QStringLiteral("Tomorow at seven")));
    EXPECT_TRUE(Seen{frameOf(14, 7.0)}.texts("bubble").contains(QStringLiteral("Tomorrow at seven")));
    EXPECT_EQ(Seen{frameOf(2, 6.0)}.textOf("profile-card"), QStringLiteral("Anna"));
    EXPECT_TRUE(Seen{frameOf(18, 2.0)}.texts("attachment-button").contains(QStringLiteral("Location")));
    // The media and call scenes.
    EXPECT_EQ(Seen{frameOf(19, 4.0)}.textOf("caption-field"), QStringLiteral("Caption…"));
    EXPECT_EQ(Seen{frameOf(19, 5.0)}.textOf("caption-field"), QStringLiteral("Our hike"));
    // The second row, index 1, since that one is not downloaded; the first is the one that ends as
    // saved in the next check.
    EXPECT_EQ(Seen{frameOf(21, 2.5)}.texts("file-status").value(1), QStringLiteral("420 KB"));
    EXPECT_EQ(Seen{frameOf(21, 6.0)}.texts("file-status").value(0), QStringLiteral("Saved"));
    EXPECT_EQ(selectedTab(Seen{frameOf(21, 2.5)}), QStringLiteral("Files"));
    EXPECT_EQ(Seen{frameOf(22, 2.0)}.textOf("cancel-hint"), QStringLiteral("‹  Cancel"));
    EXPECT_EQ(Seen{frameOf(24, 1.0)}.textOf("call-status"), QStringLiteral("Calling…"));
    EXPECT_EQ(Seen{frameOf(24, 7.5)}.textOf("call-status"), QStringLiteral("Call ended"));
    EXPECT_EQ(Seen{frameOf(25, 2.2)}.first("input-field")->text, QStringLiteral("igo"));
    EXPECT_EQ(Seen{frameOf(25, 5.0)}.texts("chip"), QStringList{QStringLiteral("Calling Igor…")});
    // No Russian left in any frame of any scene.
    const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    // Reads frame.items directly and not through Seen, so texts at zero opacity are tested too.
    // The pattern names Ё and ё separately because they lie outside the ranges А-Я and а-я.
    for (int i = 0; i < 26; ++i)
        for (double t = 0; t <= sceneOf(i).loopSeconds; t += 0.5)
            for (const DemoItem &item : frameOf(i, t).items)
                EXPECT_FALSE(item.text.contains(cyrillic)) << i << " " << t << " " << item.text.toStdString();
}

TEST(LearningScenes, StoriesNotificationsSettingsAndTheAssistantHaveTheirScenesAndLoops)
{
    const QList<LearningTopic> topics = learningTopics();
    // Indexed by i - 26, so the first entry belongs to topic 26 and the eighth to topic 33.
    const int loops[] = {8, 8, 7, 8, 7, 7, 8, 9};
    for (int i = 26; i <= 33; ++i) {
        const DemoScene scene = sceneOf(i);
        ASSERT_TRUE(scene.builder) << topics[i].key.toStdString();
        EXPECT_EQ(scene.loopSeconds, loops[i - 26]) << i;
        EXPECT_EQ(scene.title, topics[i].key);
        // A quarter is exact in binary, so the sum has no error and the last step is exactly the
        // loop's length: for 8 seconds that is 33 frames, with 0 and 8 among them.
        for (double t = 0; t <= loops[i - 26]; t += 0.25)
            EXPECT_FALSE(frameOf(i, t).isEmpty()) << i << " " << t;
    }
}

TEST(LearningScenes, TheAppearanceSceneDrawsItsOwnColours)
{
    // Takes its arguments in the order from, to, and passes them to blend the other way round,
    // because there the weight belongs to the first colour. With 0.5, red 0xF7 and 0x15, that is
    // 247 and 21, give 134.
    const auto mix = [](QRgb from, QRgb to, double by) { return blend(QColor(to), QColor(from), by); };
    // Outgoing bubble: the accent towards the surface, 0.72 until d passes
    // 0.5, then 0.45 at once; the background only blends.
    const Seen before{frameOf(29, 2.299)}, after{frameOf(29, 2.301)};
    // A point 6 units inside the outgoing bubble's left edge at mid-height. The bubble is found by
    // value 1, so an incoming one is never measured in its place.
    const auto bubbleAt = [](const Seen &s) {
        for (const DemoItem *bubble : s.all("bubble"))
            if (bubble->value == 1)
                return QPointF(s.at(bubble).left() + 6, s.at(bubble).center().y());
        return QPointF();
    };
    const Painted early(before.frame), late(after.frame);
    // The two frames are 2 milliseconds apart, one each side of d = 0.5. A smooth blend could
    // hardly move in that time, so a distance above 0.12 proves the bubble's jump, while the
    // background's limit of 0.08 proves that it does not jump.
    EXPECT_GT(distance(early.at(bubbleAt(before)), late.at(bubbleAt(after))), 0.12);
    EXPECT_LT(distance(early.at({4, 4}), late.at({4, 4})), 0.08);
    // At this moment the background has to be close to the midpoint of its light and dark colours,
    // which also confirms that the frames really lie at the middle of the change.
    EXPECT_LT(distance(early.at({4, 4}), mix(0xFFF7F9FC, 0xFF15191E, 0.5)), 0.06);
    // The selected tile's border is the accent, the others have none; the
    // purple stays through the return to light.
    for (const auto &[t, accent] : {std::pair{1.0, 0xFF365F83u}, std::pair{7.5, 0xFF7A4FBFu}}) {
        const Seen seen{frameOf(29, t)};
        const Painted picture(seen.frame);
        const QList<const DemoItem *> tiles = seen.all("theme-tile");
        // Fatal, because the tiles are read by index just below.
        ASSERT_EQ(tiles.size(), 3);
        // One unit inside the tile's left edge at mid-height, where the border runs and no corner
        // rounding interferes.
        const auto edge = [&](int i) { return picture.at({seen.at(tiles[i]).left() + 1, seen.at(tiles[i]).center().y()}); };
        EXPECT_LT(distance(edge(0), QColor(accent)), 0.12) << t;
        // The unselected tiles must be well away from the accent, not just a little different, so
        // the limit is 0.4 against the 0.12 allowed to the selected one.
        EXPECT_GT(distance(edge(1), QColor(accent)), 0.4) << t;
        EXPECT_GT(distance(edge(2), QColor(accent)), 0.4) << t;
    }
}

TEST(LearningScenes, EnglishFormsOfStoriesSettingsAndTheAssistant)
{
    // Set before the first frame is built, for the same reason as in the other English test.
    const EnglishInterface english;
    // The amount and its unit are one text with a line break between them, so the translation has
    // to keep the break.
    EXPECT_EQ(Seen{frameOf(30, 0.0)}.textOf("storage-amount"), QStringLiteral("1.8\nGB"));
    EXPECT_EQ(Seen{frameOf(30, 4.0)}.textOf("storage-amount"), QStringLiteral("0.3\nGB"));
    EXPECT_TRUE(Seen{frameOf(30, 6.0)}.texts("text").contains(QStringLiteral("Wi‑Fi only")));
    EXPECT_TRUE(Seen{frameOf(31, 1.0)}.texts("text").contains(QStringLiteral("Who sees \"online\"")));
    EXPECT_TRUE(Seen{frameOf(33, 3.0)}.texts("bubble").contains(
        QStringLiteral("Shorten: \"Dear colleagues, we are informing you that the meeting…\"")));
    EXPECT_EQ(Seen{frameOf(33, 1.0)}.textOf("chat-header"), QStringLiteral("ORVEN AI"));
    // Two rows whose shared English reads otherwise in the settings.
    EXPECT_TRUE(Seen{frameOf(31, 1.0)}.texts("settings-row").contains(QStringLiteral("Adding to groups")));
    // Checked through texts("settings-row"), since the row's label is carried by the row item
    // itself and not by a separate text item.
    EXPECT_TRUE(Seen{frameOf(32, 4.0)}.texts("settings-row").contains(QStringLiteral("PIN code")));
    EXPECT_TRUE(Seen{frameOf(26, 8.0)}.texts("text").contains(QStringLiteral("Story published")));
    EXPECT_EQ(Seen{frameOf(27, 7.0)}.textOf("story-caption"), QStringLiteral("And in the evening, skating too"));
    // The snowman and the keypad's digits as they are.
    EXPECT_EQ(Seen{frameOf(26, 6.0)}.textOf("snowman"), QStringLiteral("⛄"));
    // Joining the keys in frame order checks their number, their digits and their sequence in one
    // comparison.
    EXPECT_EQ(Seen{frameOf(32, 1.0)}.texts("key").join(QString()), QStringLiteral("123456789"));
    const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    // Continues the search for Cyrillic letters over scenes 26 to 33; the other English test
    // covers 0 to 25. A new scene has to fall within one of the two ranges to be searched.
    for (int i = 26; i <= 33; ++i)
        for (double t = 0; t <= sceneOf(i).loopSeconds; t += 0.5)
            for (const DemoItem &item : frameOf(i, t).items)
                EXPECT_FALSE(item.text.contains(cyrillic)) << i << " " << t << " " << item.text.toStdString();
}

} // namespace
