/*
 * Both calls ignore the app id and give fixed answers.
 */
#include "toast_state.h"

namespace velmina {

bool ToastState::ToastsAllowed(std::wstring_view)
{
    return true;
}

void ToastState::ClearToastHistory(std::wstring_view) {}

} // namespace velmina
