#pragma once

// A setting's demonstration as a scene the player plays.

#include "ui/feature_demo/demo_kit.h"
#include "ui/widgets/feature_demo.h"

namespace velmina {

// Its title and explanation, its loop, and the builder of its frame; the
// stage of each setting is still empty (its background alone).
DemoScene featureDemoScene(FeatureDemo demo);

} // namespace velmina
