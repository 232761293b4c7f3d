#pragma once

// The posts service's legal records: the account's legal state (whether the
// publication terms are accepted, which distribution consent is in force and
// for which categories, the separate internet-access consent), the current
// documents with their versions, and the receipt every change is recorded
// with. Also the two rules every consent path shares: which categories a
// state allows, and how a choice of "posts" or "comments" carries the
// author's "profile" along.

#include "services/posts/posts_values.h"
#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

inline constexpr char kPostsTermsDocument[] = "terms";
inline constexpr char kPostsDistributionDocument[] = "posts-distribution";
inline constexpr char kPostsInternetDocument[] = "internet-distribution";

// "/legal/" and the last segment.
PostsPath postsLegalPath(const QString &last);

// A request of the posts client with a JSON body (none: no body); the
// answer's map.
using PostsJsonRequest = std::function<QCoro::Task<Json>(QByteArray method, PostsPath path, std::optional<Json> body)>;

// The text elements of the state's "categories" in order (absent, null or
// anything but a list: none).
QStringList postsLegalCategories(const Json &state);
// The state's "profile" or "internet" when a map, else an empty map.
Json postsLegalProfile(const Json &state);
Json postsLegalInternet(const Json &state);
// Whether a consent is on record to withdraw: "receiptId" present, not null.
bool postsLegalHasReceipt(const Json &consent);

// A category ("posts" or "comments") may be published once the terms are
// accepted and an active consent covers both "profile" and the category.
bool postsLegalAllows(const Json &state, const QString &category);

// The documents of a "/legal/current" answer; the first with the id.
std::vector<Json> postsLegalDocuments(const Json &answer);
std::optional<Json> postsLegalDocument(const std::vector<Json> &documents, const QString &id);

// The choice of what to share: the category added or taken out, then
// "profile" kept exactly while "posts" or "comments" is chosen. The set
// keeps the order things were added in.
void choosePostsCategory(QStringList &chosen, const QString &category, bool selected);

// What a grant gives: the person data and the categories in the order held.
struct PostsConsentScope {
    QString subjectName;
    QString contact;
    QStringList categories;
    QString conditions;
};

// The body of POST "/legal/receipts": a fresh "requestId", the document's
// "version" as received, "affirmative" true, and "scope" with a grant only.
Json postsReceipt(const Json &document, const QString &action, const std::optional<PostsConsentScope> &scope = {});

// The state unchanged when its terms are accepted (nothing is sent); else
// the current terms accepted and the state loaded again. A current list
// without the terms, or with an empty version, fails unsent.
QCoro::Task<Json> ensurePostsPublicationTerms(PostsJsonRequest request, Json state);

} // namespace velmina
