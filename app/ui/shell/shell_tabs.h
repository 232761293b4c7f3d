#pragma once

// The main shell's tabs as they stand until their own areas arrive: each is
// named after the screen it stands for (its object name), so tests and later
// areas find it. The chats tab is ui/chats/chats_tab.h.

#include <QtWidgets/QWidget>
#include <functional>

namespace velmina {

// A tab whose area is not built yet: its header and a note.
QWidget *makeTabPlaceholder(const QString &name, const QString &title, const QString &message);


} // namespace velmina
