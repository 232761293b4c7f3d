// Which picture sources count as animated: data texts by their type, links
// by their path alone, blanks and letter case aside.

#include "services/posts/animated_images.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

TEST(AnimatedImages, ASourceIsAnimatedByItsDataTypeOrItsPathsEnding)
{
    const struct {
        const char *source;
        bool animated;
    } cases[] = {
        {"  \tDATA:IMAGE/GIF;base64,R0lGODlh", true},
        {"data:image/webp;base64,UklGR", true},
        {"data:image/png;base64,iVBORw0", false},
        {"https://cdn.example.org/a/cat.webp?size=64&v=2", true},
        {"https://cdn.example.org/a/cat.GIF#frame", true},
        {"https://cdn.example.org/a/cat.gif.png", false},
        {"https://cdn.example.org/a/cat.png?name=x.gif", false},
        {"/uploads/avatars/anna.gif", true},
        {"abc", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isAnimatedImageSource(QString::fromUtf8(c.source)), c.animated) << c.source;
}

} // namespace
} // namespace velmina
