/*
 * Reads the legal state and documents out of JSON maps and builds the receipts that change them.
 * The readers take the state as an argument and hold nothing between calls. Accepting the terms
 * uses most of them in a chain: the current documents are fetched, the terms picked out by id, a
 * receipt made from them and posted, and the state fetched again.
 */
#include "services/posts/posts_legal.h"

#include "l10n/tr.h"

#include <QtCore/QUuid>

namespace velmina {

PostsPath postsLegalPath(const QString &last) { return PostsPath{{QStringLiteral("legal"), last}, {}}; }

QStringList postsLegalCategories(const Json &state)
{
    QStringList categories;
    if (const Json *list = readArray(state, {"categories"}))
        for (const Json &item : *list)
            if (item.is_string())
                categories.append(toQString(item.get<std::string>()));
    return categories;
}

Json postsLegalProfile(const Json &state)
{
    const Json *profile = readObject(state, {"profile"});
    return profile ? *profile : Json::object();
}

Json postsLegalInternet(const Json &state)
{
    const Json *internet = readObject(state, {"internet"});
    return internet ? *internet : Json::object();
}

bool postsLegalHasReceipt(const Json &consent) { return field(consent, "receiptId") != nullptr; }

bool postsLegalAllows(const Json &state, const QString &category)
{
    if (!readFlag(state, {"accepted"}) || !readFlag(state, {"active"}))
        return false;
    const QStringList categories = postsLegalCategories(state);
    // Both must be listed: a consent for "posts" without "profile" allows nothing.
    return categories.contains(QStringLiteral("profile")) && categories.contains(category);
}

std::vector<Json> postsLegalDocuments(const Json &answer)
{
    const Json *documents = field(answer, "documents");
    return documents ? postsMapList(*documents) : std::vector<Json>{};
}

std::optional<Json> postsLegalDocument(const std::vector<Json> &documents, const QString &id)
{
    // An id that is not a JSON string is passed over, so a number 7 does not match "7".
    for (const Json &document : documents)
        if (const Json *value = field(document, "id"); value && value->is_string() && toQString(value->get<std::string>()) == id)
            return document;
    return std::nullopt;
}

void choosePostsCategory(QStringList &chosen, const QString &category, bool selected)
{
    if (selected) {
        if (!chosen.contains(category))
            chosen.append(category);
    } else {
        chosen.removeAll(category);
    }
    // Worked out again after each change, so "profile" cannot be chosen by itself. Adding "posts"
    // to an empty choice gives "posts", "profile"; taking "posts" out empties it again. Taking out
    // "profile" while "comments" is chosen puts it back, now at the end.
    const QString profile = QStringLiteral("profile");
    if (chosen.contains(QStringLiteral("posts")) || chosen.contains(QStringLiteral("comments"))) {
        if (!chosen.contains(profile))
            chosen.append(profile);
    } else {
        chosen.removeAll(profile);
    }
}

Json postsReceipt(const Json &document, const QString &action, const std::optional<PostsConsentScope> &scope)
{
    const Json *version = field(document, "version");
    Json receipt = Json::object();
    // Made anew on each call, so two receipts for the same document and action still differ.
    receipt["requestId"] = toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
    receipt["documentId"] = toStd(readText(document, {"id"}));
    // Copied as JSON, keeping the type it came in; a document without a version gives null.
    receipt["version"] = version ? *version : Json();
    receipt["action"] = toStd(action);
    receipt["affirmative"] = true;
    if (scope) {
        // Starts as an explicit array so that an empty choice is sent as [] and not as null.
        Json categories = Json::array();
        for (const QString &category : scope->categories)
            categories.push_back(toStd(category));
        receipt["scope"] = Json{{"subjectName", toStd(scope->subjectName)},
                                {"contact", toStd(scope->contact)},
                                {"categories", std::move(categories)},
                                {"conditions", toStd(scope->conditions)}};
    }
    return receipt;
}

QCoro::Task<Json> ensurePostsPublicationTerms(PostsJsonRequest request, Json state)
{
    if (readFlag(state, {"accepted"}))
        co_return state;
    const Json current = co_await request("GET", postsLegalPath(QStringLiteral("current")), std::nullopt);
    const std::optional<Json> terms = postsLegalDocument(postsLegalDocuments(current), QString::fromLatin1(kPostsTermsDocument));
    const Json *version = terms ? field(*terms, "version") : nullptr;
    // Tested before the receipt is built, because a receipt must name the version that was
    // accepted.
    if (!version || textForm(*version).isEmpty())
        throw PostsError(PostsError::Kind::state,
                         l10n::tr(QStringLiteral("Не удалось загрузить актуальное соглашение. Повторите попытку.")));
    (void)co_await request("POST", postsLegalPath(QStringLiteral("receipts")), postsReceipt(*terms, QStringLiteral("accept")));
    // The caller gets the state as the service holds it after the receipt; the one passed in is
    // not patched.
    co_return co_await request("GET", postsLegalPath(QStringLiteral("state")), std::nullopt);
}

} // namespace velmina
