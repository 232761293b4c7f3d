#pragma once

// What every part of the posts section shares below its client: the error a
// failure is thrown as (its message is the text a person reads), the readers
// of the service's maps, and paths built from segments.

#include "config/media_urls.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <exception>
#include <stdexcept>
#include <vector>

namespace velmina {

class PostsError : public std::runtime_error {
public:
    // A state error: the account, the service, the captcha step, the
    // upload limits; an argument error: a malformed path or id.
    enum class Kind { state, argument };
    PostsError(Kind kind, const QString &message)
        : std::runtime_error(message.toStdString())
        , m_kind(kind)
        , m_message(message)
    {
    }
    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

// A path below the posts base: outside values as one segment each, and the
// query as items, so that an id, a slug or a cursor can never add a segment
// or a query of its own.
struct PostsPath {
    QStringList segments;
    QueryItems query;

    // "/" and the segments as given, then "?" and the query as given: the
    // text the path and access rules read.
    QString text() const;
    // The segments, each percent-encoded, for the wire ("" for the base
    // itself: the session's client refuses an empty last segment).
    QString encoded() const;
};

// A copy of the value when it is a map, else an empty map.
Json postsMap(const Json &value);
// The maps of a list, in order; nothing for anything else.
std::vector<Json> postsMapList(const Json &value);
// {key: value}, made outside a coroutine (g++ 12 refuses braced lists of a
// coroutine's variables).
Json postsKeyBody(const char *key, Json value);
// What a screen shows for a caught error.
QString postsErrorText(const std::exception &error);
QString postsErrorText(std::exception_ptr error);

} // namespace velmina
