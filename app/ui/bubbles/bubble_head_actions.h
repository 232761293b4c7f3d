#pragma once

// What a tap on a bubble's forward strip does: open where the message came
// from (the author's profile, or the group or channel), or show its whole
// text with copying and a report. Every step after a wait goes on only
// while the view is still shown.

#include "ui/bubbles/bubble_heads.h"
#include "ui/bubbles/bubble_links.h"

#include <QtCore/QPointer>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

// The source of the strip: the service's answer for a message it issued
// (its "navigationAllowed" may hide it), else what the message carries.
QCoro::Task<> openForwardSource(QPointer<QWidget> view, BubbleActions &actions, ForwardStripHead head);

// The whole forwarded text in a dialog; "Жалоба" closes it and then offers
// the report's reasons. Closing it any other way reports nothing.
QCoro::Task<> openForwardedText(QPointer<QWidget> view, BubbleActions &actions, ForwardStripHead head);

// The dialog's page, for the dialog above and its tests: `reported` is set
// when "Жалоба" closed it.
QWidget *forwardedTextPage(const ForwardStripHead &head, BubbleActions &actions, bool &reported,
                           const QWidget *themed);

} // namespace velmina
