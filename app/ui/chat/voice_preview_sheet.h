#pragma once

// The sheet a voice note waits in before it goes, when the account asks to
// hear it first: its title, length and note, and "Отменить" or "Отправить".

#include "ui/chat/chat_detail_screen_state.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

namespace velmina {

class VoicePreviewSheet : public QWidget {
    Q_OBJECT
public:
    explicit VoicePreviewSheet(const VoicePreviewRequest &request, QWidget *parent = nullptr);
};

// True only for "Отправить"; any other way of closing it is false.
QCoro::Task<bool> showVoicePreviewSheet(const QWidget *context, VoicePreviewRequest request);

} // namespace velmina
