#include "ui/feature_demo/feature_demo_scene.h"

namespace velmina {

DemoScene featureDemoScene(FeatureDemo demo)
{
    return {.title = featureDemoTitle(demo),
            .subtitle = featureDemoDescription(demo),
            .loopSeconds = featureDemoLoopSeconds(demo),
            .builder = [](const DemoKit &kit) { return kit.box(kDemoStage, kit.colors().bgBody, 0, QStringLiteral("background")); }};
}

} // namespace velmina
