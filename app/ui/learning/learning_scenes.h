#pragma once

// The animated examples of the learning topics, found by the topic's title
// as written in the program (its Russian form), so that a change of
// language keeps them. Only the topics whose scene is drawn have one.

#include "ui/feature_demo/demo_kit.h"

#include <optional>

namespace velmina {

// The scene of the topic with that Russian title, its label in the current
// language; none when the topic has no scene yet.
std::optional<DemoScene> learningScene(const QString &key);

// "Подарки": a gift picked, sent anonymously and received.
DemoFrame giftsScene(const DemoKit &kit);

} // namespace velmina
