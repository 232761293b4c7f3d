#pragma once

// Who liked and who viewed an own story, as the server's statistics list
// them: a section each with its count, or its empty text, scrolling under
// the sheet's title. An entry of the wrong shape shows as "Пользователь".

#include "ui/stories/story_rules.h"

#include <QtWidgets/QWidget>

class QLabel;
class QScrollArea;

namespace velmina {

// The name an entry shows: the known name of its user, its "username", or
// "Пользователь".
QString storyStatsName(const Json &entry, const DisplayName &displayName);

class StoryStatsSheet : public QWidget {
    Q_OBJECT
public:
    StoryStatsSheet(const Json &viewers, const Json &likes, const DisplayName &displayName, QWidget *parent = nullptr);
    QScrollArea *scrollArea() const { return m_scroll; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_title;
    QScrollArea *m_scroll;
};

} // namespace velmina
