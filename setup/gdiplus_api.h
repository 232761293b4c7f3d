/*
 * Drives both the declaration and the loading of GDI+ functions from one list of names. GdiPlus
 * expands the list into null member pointers, and its constructor expands it again to fill them
 * and start GDI+. Callers create an object, ask ready(), and only then call through the members,
 * which have the signatures of the GDI+ functions they are named after. Graphics, images, brushes
 * and fonts made through them must be deleted before the object goes, since its destructor shuts
 * GDI+ down. The min and max brought into the Gdiplus namespace serve the GDI+ headers, which use
 * them unqualified, when windows.h defines no such macros.
 */
#pragma once

// GDI+ through its flat functions, taken from the system's gdiplus.dll in
// System32 at run time: the loader would otherwise look for the library
// beside the program first, and an installer runs from a Downloads folder.

#include <windows.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <objidl.h>
#include <gdiplus.h>

namespace velmina::setup {

// Applies X to each name in turn. To add a function, add a line here: the member and its lookup
// both follow. For example, X(GdipFillPath) declares a member GdipFillPath and later looks up the
// export "GdipFillPath", so the spelling must match both the header and the library. Nothing
// separates the entries, so the macro passed as X has to bring its own semicolons. Every entry is
// required: one that the system's library lacks leaves the whole object not ready. Each line
// except the last must end in a backslash.
#define VELMINA_GDIPLUS_FLAT_FUNCTIONS(X)                                                                              \
    X(GdipCreateBitmapFromScan0)                                                                                       \
    X(GdipCreateBitmapFromStream)                                                                                      \
    X(GdipGetImageGraphicsContext)                                                                                     \
    X(GdipCreateFromHDC)                                                                                               \
    X(GdipDeleteGraphics)                                                                                              \
    X(GdipDisposeImage)                                                                                                \
    X(GdipSetSmoothingMode)                                                                                            \
    X(GdipSetInterpolationMode)                                                                                        \
    X(GdipSetTextRenderingHint)                                                                                        \
    X(GdipSetCompositingMode)                                                                                          \
    X(GdipGraphicsClear)                                                                                               \
    X(GdipCreateSolidFill)                                                                                             \
    X(GdipDeleteBrush)                                                                                                 \
    X(GdipFillRectangleI)                                                                                              \
    X(GdipCreatePath)                                                                                                  \
    X(GdipAddPathArc)                                                                                                  \
    X(GdipClosePathFigure)                                                                                             \
    X(GdipFillPath)                                                                                                    \
    X(GdipDrawPath)                                                                                                    \
    X(GdipDeletePath)                                                                                                  \
    X(GdipCreatePen1)                                                                                                  \
    X(GdipSetPenStartCap)                                                                                              \
    X(GdipSetPenEndCap)                                                                                                \
    X(GdipSetPenLineJoin)                                                                                              \
    X(GdipDeletePen)                                                                                                   \
    X(GdipDrawLines)                                                                                                   \
    X(GdipCreateFontFamilyFromName)                                                                                    \
    X(GdipGetGenericFontFamilySansSerif)                                                                               \
    X(GdipDeleteFontFamily)                                                                                            \
    X(GdipCreateFont)                                                                                                  \
    X(GdipDeleteFont)                                                                                                  \
    X(GdipCreateStringFormat)                                                                                          \
    X(GdipDeleteStringFormat)                                                                                          \
    X(GdipSetStringFormatAlign)                                                                                        \
    X(GdipSetStringFormatLineAlign)                                                                                    \
    X(GdipSetStringFormatFlags)                                                                                        \
    X(GdipSetStringFormatTrimming)                                                                                     \
    X(GdipDrawString)                                                                                                  \
    X(GdipMeasureString)                                                                                               \
    X(GdipDrawImageRectI)                                                                                              \
    X(GdipDrawImageI)                                                                                                  \
    X(GdipBitmapGetPixel)                                                                                              \
    X(GdipGetImageWidth)                                                                                               \
    X(GdipGetImageHeight)                                                                                              \
    X(GdipSaveImageToFile)

// One loaded library for the life of its owner; GDI+ is started on load and
// shut down when the owner goes.
class GdiPlus {
public:
    // Does not report a failure itself, so ask ready() afterwards. Some members may be set even
    // then, so a single pointer that is not null does not show that GDI+ runs.
    GdiPlus();
    // Does nothing when startup failed or was never tried.
    ~GdiPlus();
    // A copy would hold the same token and shut GDI+ down a second time, under the other object's
    // feet.
    GdiPlus(const GdiPlus &) = delete;
    GdiPlus &operator=(const GdiPlus &) = delete;
    // True only when all the listed functions were found and startup succeeded.
    bool ready() const { return token_ != 0; }

// Takes the type, calling convention included, from the GDI+ header, so a call through the member
// is checked like a direct one. decltype does not evaluate its operand, so naming the function
// here does not make the program import gdiplus.dll.
#define VELMINA_GDIPLUS_MEMBER(name) decltype(&Gdiplus::DllExports::name) name = nullptr;
    VELMINA_GDIPLUS_FLAT_FUNCTIONS(VELMINA_GDIPLUS_MEMBER)
#undef VELMINA_GDIPLUS_MEMBER

private:
    // Kept outside the list because startup and shutdown are declared in Gdiplus itself, not in
    // DllExports. It is looked up in the constructor so that the destructor needs no lookup that
    // could fail.
    decltype(&Gdiplus::GdiplusShutdown) shutdown_ = nullptr;
    // Written by GdiplusStartup and handed back at shutdown; zero means not running.
    ULONG_PTR token_ = 0;
};

} // namespace velmina::setup
