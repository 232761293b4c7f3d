#pragma once

// The help topics of the learning screen: six sections, 35 topics, each
// with its instructions and a worked example, in the current language.

#include "theme/velmina_icons.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace velmina {

struct LearningTopic {
    QString section;
    QString title;
    QString subtitle;
    QString steps;
    QString example;
    VelminaIcon icon;
    // The title in Russian, as written in the program: the scenes are
    // found by it, so a change of language keeps them.
    QString key;
};

// Built anew on each call, so the texts follow the language.
QList<LearningTopic> learningTopics();

} // namespace velmina
