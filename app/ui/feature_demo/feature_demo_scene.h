#pragma once

// A setting's demonstration as a scene the player plays.

#include "ui/feature_demo/demo_kit.h"
#include "ui/widgets/feature_demo.h"

namespace velmina {

// Its title and explanation, its loop, and the builder of its frame; a
// value outside the catalogue plays the ticks' scene.
DemoScene featureDemoScene(FeatureDemo demo);

} // namespace velmina
