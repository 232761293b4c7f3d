#pragma once

// Who processes the data that the posts section's consents give: settings of
// the build, as the web host is, so that whoever deploys the service names
// itself without a change of code.

#include <QtCore/QString>

namespace velmina {

struct PostsOperator {
    QString name;      // VELMINA_POSTS_OPERATOR_NAME: a person's full name
    QString taxNumber; // VELMINA_POSTS_OPERATOR_TAX_NUMBER
    QString support;   // VELMINA_POSTS_SUPPORT_EMAIL
};

const PostsOperator &postsOperator();

} // namespace velmina
