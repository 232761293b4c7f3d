/*
 * Awaits one request inside a try and turns what it throws into postsErrorText's words, so exactly
 * one of answer and failure is set.
 */
#include "ui/posts/posts_request.h"

#include "services/posts/posts_values.h"

namespace velmina {

QCoro::Task<PostsOutcome> requestOrFailure(PostsApi api, QByteArray method, PostsPath path, PostsBody body)
{
    PostsOutcome outcome;
    try {
        outcome.answer = co_await api.request(std::move(method), std::move(path), std::move(body));
    } catch (...) {
        outcome.failure = postsErrorText(std::current_exception());
    }
    co_return outcome;
}

} // namespace velmina
