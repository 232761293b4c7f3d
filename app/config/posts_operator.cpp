/*
 * Turns the build's operator macros into one UTF-8 decoded value, built on the first call and
 * shared afterwards.
 */
#include "config/posts_operator.h"

namespace velmina {

const PostsOperator &postsOperator()
{
    static const PostsOperator values{QString::fromUtf8(VELMINA_POSTS_OPERATOR_NAME),
                                      QString::fromUtf8(VELMINA_POSTS_OPERATOR_TAX_NUMBER),
                                      QString::fromUtf8(VELMINA_POSTS_SUPPORT_EMAIL)};
    return values;
}

} // namespace velmina
