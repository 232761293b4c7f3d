#pragma once

// Each account's decorated tree: its toys, topper, branches, the room's mood
// and extras, kept as one JSON text in the preferences per account, with the
// first format's key read while the current one is absent. The photos of
// photo toys live in a folder of their own per account.

#include "utils/json.h"

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

namespace velmina {

class Preferences;

enum class TreeToyKind { art, emoji, photo };
enum class TreeTopper { star, snowflake, angel, bow, comet, crown, none };
enum class TreeBranches { green, snowy, blue, silver };
enum class TreeMood { morning, evening, night };

QString treeName(TreeToyKind value);
QString treeName(TreeTopper value);
QString treeName(TreeBranches value);
QString treeName(TreeMood value);
// The translated labels of the topper, branch and mood choices.
QString treeLabel(TreeTopper value);
QString treeLabel(TreeBranches value);
QString treeLabel(TreeMood value);

// x within 0.02..0.98, y within 0.03..1.04 of the tree's rectangle.
QPointF clampToyPosition(QPointF position);

inline constexpr int kMaxTreeToys = 60;

struct TreeToy {
    TreeToyKind kind = TreeToyKind::art;
    QString value;        // art id, emoji text or photo file name
    QPointF position;     // the centre as fractions of the tree rectangle
    double scale = 1;     // 0.55..2.4
    double angle = 0;     // radians, clockwise

    TreeToy withPlacement(QPointF position, double scale, double angle) const;
    Json toJson() const;
    // None unless the value is an object with a non-empty "value" and
    // numeric "x" and "y" (and a photo's value names a photo file).
    static std::optional<TreeToy> fromJson(const Json &value);

    friend bool operator==(const TreeToy &, const TreeToy &) = default;
};

struct WinterTree {
    QList<TreeToy> toys;
    TreeTopper topper = TreeTopper::star;
    TreeBranches branches = TreeBranches::green;
    TreeMood mood = TreeMood::evening;
    bool lights = true;
    bool fireplace = true;
    std::optional<QString> lightsPalette;
    int gifts = 4; // 0..6
    QStringList room;

    Json toJson() const;
    static WinterTree fromJson(const Json &value);
    // The tree an account without a stored one gets: six drawn toys.
    static WinterTree defaultTree();
    // The same settings without toys (shown while the stored one loads).
    static WinterTree emptyTree();

    friend bool operator==(const WinterTree &, const WinterTree &) = default;
};

// The only reader and writer of one account's stored tree.
class WinterTreeStore {
public:
    WinterTreeStore(Preferences &preferences, QString accountId, std::function<QString()> documentsFolder);

    QString key() const;
    QString legacyKey() const;

    // The stored tree: the current key's, else the first format's, else the
    // default tree; a text that is not JSON gives the default tree too.
    WinterTree load() const;
    // Writes the current key only (the first format's stays as it was);
    // answers whether the store took it.
    bool save(const WinterTree &tree) const;
    // The account's photo folder (not created here); none for an id that
    // would not name a folder of its own ("." or "..").
    std::optional<QString> photoDirectory() const;
    // Whether a file name is one the room makes for a photo: digits, ".image".
    static bool isPhotoName(const QString &name);

private:
    Preferences &m_preferences;
    QString m_accountId;
    std::function<QString()> m_documentsFolder;
};

} // namespace velmina
