/*
 * Looks up every listed function by name, then starts GDI+ only if none is missing. A nonzero
 * token is the one sign of success, and it decides whether the destructor shuts anything down.
 */
#include "gdiplus_api.h"

#include "setup_system.h"

namespace velmina::setup {

GdiPlus::GdiPlus()
{
    constexpr wchar_t library[] = L"gdiplus.dll";
    auto *startup = systemFunctionAs<std::remove_pointer_t<decltype(&Gdiplus::GdiplusStartup)>>(library,
                                                                                                "GdiplusStartup");
    shutdown_ = systemFunctionAs<std::remove_pointer_t<decltype(&Gdiplus::GdiplusShutdown)>>(library,
                                                                                            "GdiplusShutdown");
    bool complete = startup && shutdown_;
#define VELMINA_GDIPLUS_LOAD(name)                                                                                     \
    name = systemFunctionAs<std::remove_pointer_t<decltype(name)>>(library, #name);                                    \
    complete = complete && name;
    // A missing function does not stop the lookups; it only keeps complete false from then on.
    VELMINA_GDIPLUS_FLAT_FUNCTIONS(VELMINA_GDIPLUS_LOAD)
#undef VELMINA_GDIPLUS_LOAD
    if (!complete)
        return;
    Gdiplus::GdiplusStartupInput input;
    // No output structure is needed, because the default input keeps GDI+'s own background thread.
    if (startup(&token_, &input, nullptr) != Gdiplus::Ok)
        token_ = 0;
}

GdiPlus::~GdiPlus()
{
    if (token_)
        shutdown_(token_);
}

} // namespace velmina::setup
