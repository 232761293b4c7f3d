#pragma once

// Who liked and who viewed an own story, as the server's statistics list
// them: a section each with its count, or its empty text. An entry of the
// wrong shape shows as "Пользователь".

#include "ui/stories/story_rules.h"

#include <QtWidgets/QWidget>

namespace velmina {

// The name an entry shows: the known name of its user, its "username", or
// "Пользователь".
QString storyStatsName(const Json &entry, const DisplayName &displayName);

class StoryStatsSheet : public QWidget {
    Q_OBJECT
public:
    StoryStatsSheet(const Json &viewers, const Json &likes, const DisplayName &displayName, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velmina
