/*
 * Turns a decorated tree into JSON text and back, and keeps that text in the preferences under a
 * key per account. Loading parses the text and hands it to the tree reader, which reads each toy
 * through the toy reader; saving runs the matching writers in the other direction. Reading is
 * lenient: a damaged setting falls back to its default and an unusable toy is dropped, so one bad
 * entry does not cost the whole tree. Toy positions and scales are clamped on reading as well as
 * on placement. Photo toys hold only a file name, and the store works out the folder separately.
 */
#include "state/winter/winter_tree_store.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "utils/account_key.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <algorithm>
#include <array>
#include <cmath>

namespace velmina {

namespace {

// Each array follows the order of its enumeration, because an enumerator's number is the index
// used to write a name and to read it back. The names are what gets stored, so changing one makes
// saved trees fall back for that setting.
constexpr std::array kToyKindNames{"art", "emoji", "photo"};
constexpr std::array kTopperNames{"star", "snowflake", "angel", "bow", "comet", "crown", "none"};
constexpr std::array kTopperLabels{"Звезда", "Снежинка", "Ангел", "Бант", "Комета", "Корона", "Без макушки"};
constexpr std::array kBranchNames{"green", "snowy", "blue", "silver"};
constexpr std::array kBranchLabels{"Зелёная", "В снегу", "Голубая", "Серебряная"};
constexpr std::array kMoodNames{"morning", "evening", "night"};
constexpr std::array kMoodLabels{"Утро", "Вечер", "Ночь"};

// The value among `names` whose name equals the stored text, else the fallback.
template <class E, std::size_t N>
E pick(const std::array<const char *, N> &names, const Json *raw, E fallback)
{
    // The index of the match becomes the enumerator: "snowy" is at 1 in the branch names, giving
    // TreeBranches::snowy. Missing, non-text and unknown values give the fallback.
    if (!raw || !raw->is_string())
        return fallback;
    const std::string &text = raw->get_ref<const std::string &>();
    for (std::size_t i = 0; i < N; ++i) {
        if (text == names[i])
            return static_cast<E>(i);
    }
    return fallback;
}

// The pointer refers into the object and is valid only while that object lives unchanged; null
// means the key is absent.
const Json *treeMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Not-a-number has to be stopped here, since std::clamp would pass it through unchanged.
std::optional<double> finite(const Json *value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    const double d = value->get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

QList<TreeToy> readToys(const Json &array)
{
    QList<TreeToy> toys;
    for (const Json &item : array) {
        // The limit counts accepted toys, so unreadable entries use up no place: 61 entries with
        // one broken still give 60 toys.
        if (toys.size() == kMaxTreeToys)
            break;
        if (auto toy = TreeToy::fromJson(item))
            toys << *toy;
    }
    return toys;
}

TreeToy artToy(const char *value, double x, double y, double angle = 0)
{
    return {TreeToyKind::art, QString::fromLatin1(value), {x, y}, 1, angle};
}

} // namespace

QString treeName(TreeToyKind value) { return QString::fromLatin1(kToyKindNames[static_cast<int>(value)]); }
QString treeName(TreeTopper value) { return QString::fromLatin1(kTopperNames[static_cast<int>(value)]); }
QString treeName(TreeBranches value) { return QString::fromLatin1(kBranchNames[static_cast<int>(value)]); }
QString treeName(TreeMood value) { return QString::fromLatin1(kMoodNames[static_cast<int>(value)]); }
// Labels go through UTF-8 because they are Cyrillic; the stored names are plain ASCII, for which
// Latin-1 is enough.
QString treeLabel(TreeTopper value) { return l10n::tr(QString::fromUtf8(kTopperLabels[static_cast<int>(value)])); }
QString treeLabel(TreeBranches value) { return l10n::tr(QString::fromUtf8(kBranchLabels[static_cast<int>(value)])); }
QString treeLabel(TreeMood value) { return l10n::tr(QString::fromUtf8(kMoodLabels[static_cast<int>(value)])); }

QPointF clampToyPosition(QPointF position)
{
    // A toy dragged to (1.2, -0.1) ends at (0.98, 0.03).
    return {std::clamp(position.x(), 0.02, 0.98), std::clamp(position.y(), 0.03, 1.04)};
}

TreeToy TreeToy::withPlacement(QPointF newPosition, double newScale, double newAngle) const
{
    // Kind and value carry over; a scale of 3 becomes 2.4, while the angle is taken without a
    // limit.
    return {kind, value, clampToyPosition(newPosition), std::clamp(newScale, 0.55, 2.4), newAngle};
}

Json TreeToy::toJson() const
{
    return Json{{"kind", toStd(treeName(kind))}, {"value", toStd(value)}, {"x", position.x()},
                {"y", position.y()},            {"s", scale},              {"a", angle}};
}

std::optional<TreeToy> TreeToy::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const Json *value = treeMember(json, "value");
    const Json *x = treeMember(json, "x");
    const Json *y = treeMember(json, "y");
    // The types are checked before the values are taken, as get_ref throws when the type does not
    // match.
    if (!value || !value->is_string() || value->get_ref<const std::string &>().empty() || !x || !x->is_number() ||
        !y || !y->is_number())
        return std::nullopt;
    TreeToy toy;
    // The first format had no "kind": a photo said so with a flag.
    const TreeToyKind unnamed = isJsonTrue(treeMember(json, "photo")) ? TreeToyKind::photo : TreeToyKind::emoji;
    // An unknown kind name is treated like a missing one, so the old photo flag decides there too.
    toy.kind = pick(kToyKindNames, treeMember(json, "kind"), unnamed);
    toy.value = toQString(value->get<std::string>());
    // The value is used as a file name, so "12.image" is kept and "../12.image" drops the toy.
    // Other kinds accept any non-empty text.
    if (toy.kind == TreeToyKind::photo && !WinterTreeStore::isPhotoName(toy.value))
        return std::nullopt;
    toy.position = clampToyPosition({finite(x).value_or(0.5), finite(y).value_or(0.5)});
    toy.scale = std::clamp(finite(treeMember(json, "s")).value_or(1.0), 0.55, 2.4);
    toy.angle = finite(treeMember(json, "a")).value_or(0.0);
    return toy;
}

Json WinterTree::toJson() const
{
    // Starting from an explicit array writes an empty list as [] rather than null.
    Json list = Json::array();
    for (const TreeToy &toy : toys)
        list.push_back(toy.toJson());
    Json extras = Json::array();
    for (const QString &item : room)
        extras.push_back(toStd(item));
    return Json{{"toys", std::move(list)},
                {"topper", toStd(treeName(topper))},
                {"branches", toStd(treeName(branches))},
                {"mood", toStd(treeName(mood))},
                {"lights", lights},
                {"fireplace", fireplace},
                {"palette", lightsPalette ? Json(toStd(*lightsPalette)) : Json(nullptr)},
                {"gifts", gifts},
                {"room", std::move(extras)}};
}

WinterTree WinterTree::fromJson(const Json &json)
{
    // An empty array stays a tree without toys; it does not bring back the six default ones.
    if (json.is_array()) {
        // The first format kept only the toys.
        WinterTree tree = emptyTree();
        tree.toys = readToys(json);
        return tree;
    }
    if (!json.is_object())
        return defaultTree();
    WinterTree tree;
    tree.topper = pick(kTopperNames, treeMember(json, "topper"), TreeTopper::star);
    tree.branches = pick(kBranchNames, treeMember(json, "branches"), TreeBranches::green);
    tree.mood = pick(kMoodNames, treeMember(json, "mood"), TreeMood::evening);
    // Only an explicit false switches these off; a missing key or a value such as 0 leaves them
    // on.
    const auto on = [&](const char *key) {
        const Json *v = treeMember(json, key);
        return !(v && v->is_boolean() && !v->get<bool>());
    };
    tree.lights = on("lights");
    tree.fireplace = on("fireplace");
    if (const Json *palette = treeMember(json, "palette"); palette && palette->is_string())
        tree.lightsPalette = toQString(palette->get<std::string>());
    // A stored 9 becomes 6 and -2 becomes 0; a fraction or text is ignored and leaves the default
    // of 4.
    if (const Json *gifts = treeMember(json, "gifts"); gifts && gifts->is_number_integer())
        tree.gifts = static_cast<int>(std::clamp<qint64>(gifts->get<qint64>(), 0, 6));
    if (const Json *room = treeMember(json, "room"); room && room->is_array()) {
        for (const Json &item : *room) {
            // Repeated extras are dropped, keeping the first one's place in the order.
            if (item.is_string() && !tree.room.contains(toQString(item.get<std::string>())))
                tree.room << toQString(item.get<std::string>());
        }
    }
    if (const Json *toys = treeMember(json, "toys"); toys && toys->is_array())
        tree.toys = readToys(*toys);
    return tree;
}

WinterTree WinterTree::defaultTree()
{
    WinterTree tree;
    tree.toys = {artToy("ball_red", 0.42, 0.40),  artToy("ball_gold", 0.60, 0.52), artToy("ball_blue", 0.34, 0.63),
                 artToy("bell", 0.55, 0.70),      artToy("cane", 0.71, 0.74, 0.2), artToy("ginger", 0.27, 0.81)};
    return tree;
}

WinterTree WinterTree::emptyTree() { return WinterTree{}; }

// The preferences are held by reference and must outlive the store. The folder function is called
// on each request for the photo directory, not here.
WinterTreeStore::WinterTreeStore(Preferences &preferences, QString accountId, std::function<QString()> documentsFolder)
    : m_preferences(preferences)
    , m_accountId(std::move(accountId))
    , m_documentsFolder(std::move(documentsFolder))
{
}

QString WinterTreeStore::key() const { return accountScopedKey(QStringLiteral("winter_tree_v2_"), m_accountId); }
QString WinterTreeStore::legacyKey() const { return accountScopedKey(QStringLiteral("winter_tree_v1_"), m_accountId); }

WinterTree WinterTreeStore::load() const
{
    std::optional<QString> text = m_preferences.getString(key());
    // The old key counts only while the current one is absent. Current text that fails to parse
    // leads to the default tree, not to the old one.
    if (!text)
        text = m_preferences.getString(legacyKey());
    if (!text)
        return WinterTree::defaultTree();
    const std::optional<Json> json = parseJson(text->toUtf8());
    return json ? WinterTree::fromJson(*json) : WinterTree::defaultTree();
}

bool WinterTreeStore::save(const WinterTree &tree) const
{
    return !m_preferences.setString(key(), toQString(dumpJson(tree.toJson())));
}

std::optional<QString> WinterTreeStore::photoDirectory() const
{
    // The encoded id keeps "." and "..", which would name the folder itself
    // or its parent, shared with every other account.
    const QString folder = QString::fromLatin1(QUrl::toPercentEncoding(m_accountId));
    // An empty id would likewise leave the path at the folder common to all accounts.
    if (folder.isEmpty() || folder == QLatin1String(".") || folder == QLatin1String(".."))
        return std::nullopt;
    // Encoding keeps an id to a single path component: "a/b" becomes "a%2Fb".
    return m_documentsFolder() + QStringLiteral("/winter_tree/") + folder;
}

bool WinterTreeStore::isPhotoName(const QString &name)
{
    // Anchored at the very end: "$" would also let a trailing newline through.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+\\.image")));
    // At least one digit is required, so "7.image" matches and ".image" does not.
    return pattern.match(name).hasMatch();
}

} // namespace velmina
