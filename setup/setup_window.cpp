/*
 * Draws and runs the one window that installer and uninstaller share. The phase in its state
 * drives it: ready becomes busy in startWorker, a finished message turns busy into done or failed,
 * and the main button leads from failed back to busy. For each paint the full frame is drawn from
 * state and settings into an off-screen GDI+ bitmap and then copied to the screen, so a change
 * needs only new state and a call of repaint. Layout numbers are units of a 520 by 420 client area
 * and are multiplied by uiScale, both for drawing and for finding the control under the mouse.
 */
#include "setup_window.h"

#include "setup_system.h"
#include "setup_text.h"

#include <shellapi.h>
#include <shobjidl.h>
#include <windowsx.h>

#include <cmath>
#include <memory>

namespace velmina::setup {

using namespace Gdiplus;

namespace {

// Colours are 0xAARRGGBB. All have an alpha of FF, so each frame covers the previous one
// completely.
struct Palette {
    ARGB background, text, secondary, line, accent, accentHover, danger, dangerHover, onAccent;
};

Palette paletteFor(bool dark)
{
    Palette palette{};
    palette.background = dark ? 0xFF14161C : 0xFFFFFFFF;
    palette.text = dark ? 0xFFF4F5F8 : 0xFF181A20;
    palette.secondary = dark ? 0xFF9CA2AE : 0xFF696F7C;
    palette.line = dark ? 0xFF343842 : 0xFFDEE1E8;
    palette.accent = 0xFF565CF6;
    palette.accentHover = 0xFF464CE2;
    palette.danger = 0xFFD6384A;
    palette.dangerHover = 0xFFC42C3E;
    palette.onAccent = 0xFFFFFFFF;
    return palette;
}

// A rectangle in unscaled layout units; it becomes pixels only through scaled().
struct LogicalRect {
    double x, y, w, h;
};

// Compares in pixels, with the right and bottom edges outside. At scale 1.5 the main button starts
// at x = 90 and ends at 690, so 689 is a hit and 690 is not.
bool inside(const LogicalRect &rect, double scale, POINT point)
{
    const int left = scaled(rect.x, scale);
    const int top = scaled(rect.y, scale);
    const int right = scaled(rect.x + rect.w, scale);
    const int bottom = scaled(rect.y + rect.h, scale);
    return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
}

// Covers the checkbox and its label, so that a click on the text toggles the option as well.
constexpr LogicalRect kOptionRow{60, 290, 400, 32};
// paintSetupWindow repeats these numbers as a literal for the link's text; move both together, or
// the clickable area leaves the text.
constexpr LogicalRect kChangeFolder{380, 246, 90, 28};
constexpr LogicalRect kMainButton{60, 340, 400, 48};

// Used by both the drawing and controlAt, so the folder link can be clicked exactly when it is
// visible. An update offers no choice of folder.
bool folderChoiceShown(const SetupWindowState &state, const SetupSettings &settings)
{
    return state.program == SetupProgram::installer && state.phase == SetupPhase::ready && !settings.isUpdate;
}

// The single checkbox stands for a different setting in each program. The reference points into
// the caller's settings, so toggling it writes straight through.
bool &optionOf(SetupProgram program, SetupSettings &settings)
{
    return program == SetupProgram::installer ? settings.createDesktopShortcut : settings.deleteUserData;
}

std::wstring statusText(const SetupWindowState &state, const SetupSettings &settings)
{
    const bool installer = state.program == SetupProgram::installer;
    switch (state.phase) {
    case SetupPhase::ready:
        if (!installer)
            return L"Удалить программу с этого компьютера?";
        // With the default build tag this reads "Windows 10 и 11 · 1.3.3 (dev)" for a first
        // installation.
        return std::wstring(settings.isUpdate ? L"Обновление до " : L"Windows 10 и 11 · ") + kVersionText;
    case SetupPhase::busy:
        return !installer ? L"Удаляем…" : settings.isUpdate ? L"Обновляем…" : L"Устанавливаем…";
    case SetupPhase::done:
        return !installer ? L"Программа удалена" : settings.isUpdate ? L"Программа обновлена" : L"Программа установлена";
    case SetupPhase::failed:
        break;
    }
    return L"Не получилось";
}

std::wstring buttonText(const SetupWindowState &state, const SetupSettings &settings)
{
    const bool installer = state.program == SetupProgram::installer;
    switch (state.phase) {
    case SetupPhase::ready:
        return !installer ? L"Удалить" : settings.isUpdate ? L"Обновить" : L"Установить";
    case SetupPhase::done:
        return installer ? L"Открыть" : L"Закрыть";
    // Failed gets the retry text below. Busy would get it too, but no button is drawn in that
    // phase.
    default:
        break;
    }
    return L"Повторить";
}

enum class TextFlow { wrap, trimPath };

// The drawing of one frame: every GDI+ object it makes goes with it.
class Painter {
public:
    Painter(const GdiPlus &gdi, GpGraphics *graphics, double scale) : gdi_(gdi), graphics_(graphics), scale_(scale)
    {
        // Where "Segoe UI" is missing (Wine), the system's sans-serif face,
        // else one of the common ones.
        if (gdi_.GdipCreateFontFamilyFromName(L"Segoe UI", nullptr, &family_) != Ok)
            family_ = nullptr;
        if (!family_ && gdi_.GdipGetGenericFontFamilySansSerif(&family_) != Ok)
            family_ = nullptr;
        // Tries each name only while no family has been found, so the first that exists wins. With
        // none at all family_ stays null, and the window is drawn without text.
        for (const wchar_t *name : {L"Arial", L"DejaVu Sans"}) {
            if (!family_ && gdi_.GdipCreateFontFamilyFromName(name, nullptr, &family_) != Ok)
                family_ = nullptr;
        }
        ownFamily_ = family_ != nullptr;
    }
    ~Painter()
    {
        if (ownFamily_)
            gdi_.GdipDeleteFontFamily(family_);
    }

    int px(double value) const { return scaled(value, scale_); }

    // Position and size are rounded separately, here and in the other drawing methods, so each is
    // a whole number of pixels.
    void fillRect(const LogicalRect &rect, ARGB color)
    {
        GpSolidFill *brush = nullptr;
        gdi_.GdipCreateSolidFill(color, &brush);
        gdi_.GdipFillRectangleI(graphics_, brush, px(rect.x), px(rect.y), px(rect.w), px(rect.h));
        gdi_.GdipDeleteBrush(brush);
    }

    // Adds four quarter circles clockwise from the top left corner. GDI+ joins consecutive arcs
    // with straight lines, and closing the figure adds the left edge. The caller owns the path and
    // must delete it.
    GpPath *roundedPath(const LogicalRect &rect, double radius)
    {
        GpPath *path = nullptr;
        gdi_.GdipCreatePath(FillModeAlternate, &path);
        const REAL x = px(rect.x), y = px(rect.y), w = px(rect.w), h = px(rect.h);
        // The arcs take a diameter. It must not exceed the width or height, or opposite corners
        // would overlap.
        const REAL d = 2 * px(radius);
        gdi_.GdipAddPathArc(path, x, y, d, d, 180, 90);
        gdi_.GdipAddPathArc(path, x + w - d, y, d, d, 270, 90);
        gdi_.GdipAddPathArc(path, x + w - d, y + h - d, d, d, 0, 90);
        gdi_.GdipAddPathArc(path, x, y + h - d, d, d, 90, 90);
        gdi_.GdipClosePathFigure(path);
        return path;
    }

    void fillRounded(const LogicalRect &rect, double radius, ARGB color)
    {
        GpPath *path = roundedPath(rect, radius);
        GpSolidFill *brush = nullptr;
        gdi_.GdipCreateSolidFill(color, &brush);
        gdi_.GdipFillPath(graphics_, brush, path);
        gdi_.GdipDeleteBrush(brush);
        gdi_.GdipDeletePath(path);
    }

    // The pen is centred on the path, so half its width falls outside the rectangle. The empty
    // checkbox passes 61 and 18 with a width of 2 and thereby covers 60 to 80, the same as the
    // filled box.
    void outlineRounded(const LogicalRect &rect, double radius, double width, ARGB color)
    {
        GpPath *path = roundedPath(rect, radius);
        GpPen *pen = nullptr;
        gdi_.GdipCreatePen1(color, static_cast<REAL>(px(width)), UnitPixel, &pen);
        gdi_.GdipDrawPath(graphics_, pen, path);
        gdi_.GdipDeletePen(pen);
        gdi_.GdipDeletePath(path);
    }

    void checkMark(ARGB color)
    {
        GpPen *pen = nullptr;
        gdi_.GdipCreatePen1(color, static_cast<REAL>(px(2)), UnitPixel, &pen);
        gdi_.GdipSetPenStartCap(pen, LineCapRound);
        gdi_.GdipSetPenEndCap(pen, LineCapRound);
        gdi_.GdipSetPenLineJoin(pen, LineJoinRound);
        // Fixed points inside the checkbox at 60, 296; they do not follow when the box is moved.
        const GpPointF points[] = {{REAL(px(65)), REAL(px(306))},
                                   {REAL(px(69)), REAL(px(310))},
                                   {REAL(px(75.5)), REAL(px(302))}};
        gdi_.GdipDrawLines(graphics_, pen, points, 3);
        gdi_.GdipDeletePen(pen);
    }

    // The size is scaled but not rounded to whole pixels. Returns null without a family or on
    // failure, which callers must check; otherwise the caller deletes the font.
    GpFont *makeFont(double size, bool bold)
    {
        GpFont *font = nullptr;
        if (!family_ || gdi_.GdipCreateFont(family_, static_cast<REAL>(size * scale_),
                                            bold ? FontStyleBold : FontStyleRegular, UnitPixel, &font) != Ok)
            return nullptr;
        return font;
    }

    // Text is centred vertically in either case. Only trimPath forbids wrapping, so a long path
    // stays on one line. The caller deletes the format.
    GpStringFormat *makeFormat(bool centred, TextFlow flow)
    {
        GpStringFormat *format = nullptr;
        gdi_.GdipCreateStringFormat(0, LANG_NEUTRAL, &format);
        gdi_.GdipSetStringFormatAlign(format, centred ? StringAlignmentCenter : StringAlignmentNear);
        gdi_.GdipSetStringFormatLineAlign(format, StringAlignmentCenter);
        if (flow == TextFlow::trimPath) {
            gdi_.GdipSetStringFormatFlags(format, StringFormatFlagsNoWrap);
            gdi_.GdipSetStringFormatTrimming(format, StringTrimmingEllipsisPath);
        }
        return format;
    }

    void text(const std::wstring &text, const LogicalRect &rect, double size, bool bold, ARGB color, bool centred,
              TextFlow flow)
    {
        GpFont *font = text.empty() ? nullptr : makeFont(size, bold);
        if (!font)
            return;
        GpStringFormat *format = makeFormat(centred, flow);
        GpSolidFill *brush = nullptr;
        gdi_.GdipCreateSolidFill(color, &brush);
        const RectF layout(REAL(px(rect.x)), REAL(px(rect.y)), REAL(px(rect.w)), REAL(px(rect.h)));
        // The path is shortened before drawing, with the same font and format that draw it, so
        // that the measured width matches what appears.
        const std::wstring shown = flow == TextFlow::trimPath ? fitPath(text, font, format, layout.Width) : text;
        gdi_.GdipDrawString(graphics_, shown.c_str(), static_cast<INT>(shown.size()), font, &layout, format, brush);
        gdi_.GdipDeleteBrush(brush);
        gdi_.GdipDeleteStringFormat(format);
        gdi_.GdipDeleteFont(font);
    }

    // The folder's text as the ready phase shows it.
    std::wstring folderText(const std::wstring &folder, bool installer)
    {
        GpFont *font = makeFont(14, false);
        if (!font)
            return folder;
        GpStringFormat *format = makeFormat(!installer, TextFlow::trimPath);
        // The font size, the alignment and the widths 310 and 400 repeat those of the two folder
        // texts in paintSetupWindow. They have to change together, or this returns a text other
        // than the one drawn.
        const std::wstring shown = fitPath(folder, font, format, REAL(px(installer ? 310 : 400)));
        gdi_.GdipDeleteStringFormat(format);
        gdi_.GdipDeleteFont(font);
        return shown;
    }

    // The path as it fits the width on one line: whole, or with characters
    // in its middle replaced by an ellipsis, its last part kept. Done here
    // rather than by the string format's path trimming, which not every
    // GDI+ (Wine's) carries out.
    std::wstring fitPath(const std::wstring &path, GpFont *font, GpStringFormat *format, REAL width)
    {
        const auto fits = [&](const std::wstring &candidate) {
            // A layout area far larger than any line here, so that the box reports the natural
            // width and not one already cut to the limit.
            const RectF unbounded(0, 0, 100000, 1000);
            RectF box;
            gdi_.GdipMeasureString(graphics_, candidate.c_str(), static_cast<INT>(candidate.size()), font, &unbounded,
                                   format, &box, nullptr, nullptr);
            return box.Width <= width;
        };
        if (fits(path))
            return path;
        const std::size_t slash = path.find_last_of(L'\\');
        // The tail keeps its backslash: "C:\Games\App" splits into the head "C:\Games" and the
        // tail "\App". A path without a backslash has an empty tail and loses characters at its
        // end.
        const std::wstring tail = slash == std::wstring::npos ? std::wstring() : path.substr(slash);
        const std::size_t headRoom = path.size() - tail.size();
        // The longest head that still fits with the ellipsis and the tail.
        std::size_t low = 0, high = headRoom;
        while (low < high) {
            // Rounding up is what ends the loop. With low 3 and high 4 the middle is 4, so either
            // low rises or high falls; rounding down would give 3 and leave low unchanged for
            // ever.
            const std::size_t middle = (low + high + 1) / 2;
            if (fits(path.substr(0, middle) + L"…" + tail))
                low = middle;
            else
                high = middle - 1;
        }
        // When not even an empty head fits, low is still 0, and the ellipsis with the full tail is
        // returned although it is wider than asked.
        return path.substr(0, low) + L"…" + tail;
    }

    void image(GpBitmap *bitmap, const LogicalRect &rect)
    {
        gdi_.GdipDrawImageRectI(graphics_, bitmap, px(rect.x), px(rect.y), px(rect.w), px(rect.h));
    }

private:
    // Held by reference, so the GDI+ object must outlive the painter.
    const GdiPlus &gdi_;
    GpGraphics *graphics_;
    double scale_;
    GpFontFamily *family_ = nullptr;
    bool ownFamily_ = false;
};

void drawDarkTitleBar(HWND window, bool dark)
{
    using SetAttributeFunction = HRESULT WINAPI(HWND, DWORD, LPCVOID, DWORD);
    auto *setAttribute = systemFunctionAs<SetAttributeFunction>(L"dwmapi.dll", "DwmSetWindowAttribute");
    // Without the function the title bar simply keeps its default look.
    if (!setAttribute)
        return;
    const BOOL value = dark ? TRUE : FALSE;
    setAttribute(window, 20, &value, sizeof(value));
}

// Has neither a sizing border nor a maximise box, because the bitmap is created once for a fixed
// client size. WS_VISIBLE is absent too, so the window stays hidden until ShowWindow.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

} // namespace

// Rounds to the nearest pixel for the positive values used here: 75.5 at scale 1.25 is 94.375 and
// gives 94, while 90 gives 112.5 and so 113.
int scaled(double value, double scale) { return static_cast<int>(value * scale + 0.5); }

SIZE clientSize(double scale) { return SIZE{scaled(520, scale), scaled(420, scale)}; }

// The full track is 400 units wide, so 50 percent gives 200. The minimum of 8 equals twice the
// bar's corner radius of 4; at 1 percent the plain result of 4 would be too narrow for the round
// ends.
int progressBarWidth(int percent) { return std::max(8, percent * 400 / 100); }

// Takes a point in client pixels. Each test repeats the condition under which the control is
// drawn, so a hidden one is never hit; while busy the answer is none everywhere. The three areas
// do not overlap, so the order of the tests does not matter.
SetupControl controlAt(const SetupWindowState &state, const SetupSettings &settings, POINT point)
{
    if (state.phase == SetupPhase::ready && inside(kOptionRow, state.uiScale, point))
        return SetupControl::optionCheckbox;
    if (folderChoiceShown(state, settings) && inside(kChangeFolder, state.uiScale, point))
        return SetupControl::changeFolder;
    if (state.phase != SetupPhase::busy && inside(kMainButton, state.uiScale, point))
        return SetupControl::mainButton;
    return SetupControl::none;
}

GpBitmap *createWindowBitmap(const GdiPlus &gdi, double scale)
{
    const SIZE size = clientSize(scale);
    GpBitmap *bitmap = nullptr;
    // With a null buffer and a stride of 0, GDI+ allocates the pixels itself. The caller disposes
    // of the bitmap.
    if (gdi.GdipCreateBitmapFromScan0(size.cx, size.cy, 0, PixelFormat32bppPARGB, nullptr, &bitmap) != Ok)
        return nullptr;
    return bitmap;
}

void paintSetupWindow(const GdiPlus &gdi, GpBitmap *bitmap, const SetupWindowState &state,
                      const SetupSettings &settings)
{
    GpGraphics *graphics = nullptr;
    if (!bitmap || gdi.GdipGetImageGraphicsContext(bitmap, &graphics) != Ok)
        return;
    gdi.GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    gdi.GdipSetInterpolationMode(graphics, InterpolationModeHighQualityBicubic);
    gdi.GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAliasGridFit);
    {
        const Palette colors = paletteFor(state.darkTheme);
        const bool installer = state.program == SetupProgram::installer;
        const bool ready = state.phase == SetupPhase::ready;
        // Lives in an inner block, so its destructor has run before the graphics it draws on is
        // deleted.
        Painter painter(gdi, graphics, state.uiScale);
        painter.fillRect({0, 0, 520, 420}, colors.background);
        if (state.logoImage)
            painter.image(state.logoImage, {212, 34, 96, 96});
        painter.text(kWindowTitle, {0, 138, 520, 44}, 26, true, colors.text, true, TextFlow::wrap);
        painter.text(statusText(state, settings), {20, 182, 480, 30}, 16, false, colors.secondary, true,
                     TextFlow::wrap);
        if (folderChoiceShown(state, settings)) {
            painter.text(L"Папка", {60, 222, 200, 22}, 13, false, colors.secondary, false, TextFlow::wrap);
            painter.text(settings.installFolder, {60, 246, 310, 28}, 14, false, colors.text, false, TextFlow::trimPath);
            painter.text(L"Изменить", {380, 246, 90, 28}, 14, state.hoverControl == SetupControl::changeFolder,
                         colors.accent, true, TextFlow::wrap);
        }
        if (!installer && ready)
            painter.text(settings.installFolder, {60, 236, 400, 28}, 14, false, colors.secondary, true,
                         TextFlow::trimPath);
        if (ready) {
            // Must pick the same setting as optionOf, which the click changes.
            const bool on = installer ? settings.createDesktopShortcut : settings.deleteUserData;
            const LogicalRect box{60, 296, 20, 20};
            if (on) {
                painter.fillRounded(box, 6, colors.accent);
                painter.checkMark(colors.onAccent);
            } else {
                // The 2 px outline lies inside the box.
                painter.outlineRounded({61, 297, 18, 18}, 5, 2,
                                       state.hoverControl == SetupControl::optionCheckbox ? colors.accent
                                                                                           : colors.line);
            }
            painter.text(installer ? L"Значок на рабочем столе" : L"Удалить также переписку и настройки с компьютера",
                         {90, 292, 380, 28}, 15, false, colors.text, false, TextFlow::wrap);
        }
        if (state.phase == SetupPhase::busy) {
            painter.fillRounded({60, 296, 400, 8}, 4, colors.line);
            painter.fillRounded({60, 296, double(progressBarWidth(state.progressPercent)), 8}, 4, colors.accent);
            painter.text(std::to_wstring(state.progressPercent) + L" %", {0, 314, 520, 26}, 14, false,
                         colors.secondary, true, TextFlow::wrap);
        }
        if (state.phase == SetupPhase::failed)
            painter.text(state.errorText, {50, 226, 420, 96}, 15, false, colors.text, true, TextFlow::wrap);
        if (installer && state.phase == SetupPhase::done)
            painter.text(L"Программа работает рядом с часами и принимает сообщения,\nдаже когда окно закрыто.",
                         {40, 236, 440, 70}, 15, false, colors.text, true, TextFlow::wrap);
        if (state.phase != SetupPhase::busy) {
            const bool hover = state.hoverControl == SetupControl::mainButton;
            // Only the first, still unconfirmed removal is red. After a failure or at the end the
            // uninstaller's button has the normal accent colour.
            const bool danger = !installer && ready;
            const ARGB fill = danger ? (hover ? colors.dangerHover : colors.danger)
                                     : (hover ? colors.accentHover : colors.accent);
            painter.fillRounded(kMainButton, 14, fill);
            painter.text(buttonText(state, settings), {60, 340, 400, 47}, 16, true, colors.onAccent, true,
                         TextFlow::wrap);
        }
    }
    gdi.GdipDeleteGraphics(graphics);
}

// Gives the folder text as the ready phase draws it, without needing a window. GDI+ measures text
// only through a graphics object, so a bitmap of one pixel supplies one; if that fails, the full
// path is returned.
std::wstring shownInstallFolder(const GdiPlus &gdi, const SetupWindowState &state, const SetupSettings &settings)
{
    GpBitmap *bitmap = nullptr;
    GpGraphics *graphics = nullptr;
    std::wstring shown = settings.installFolder;
    if (gdi.GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppPARGB, nullptr, &bitmap) == Ok &&
        gdi.GdipGetImageGraphicsContext(bitmap, &graphics) == Ok) {
        // Has to match the hint in paintSetupWindow, since the rendering mode affects measured
        // text widths.
        gdi.GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAliasGridFit);
        Painter painter(gdi, graphics, state.uiScale);
        shown = painter.folderText(settings.installFolder, state.program == SetupProgram::installer);
    }
    if (graphics)
        gdi.GdipDeleteGraphics(graphics);
    if (bitmap)
        gdi.GdipDisposeImage(bitmap);
    return shown;
}

// Copies the embedded resource into a memory stream, from which GDI+ decodes it. Any failure gives
// null, and the window is then painted without a logo. The caller disposes of the bitmap.
GpBitmap *loadLogo(const GdiPlus &gdi, HMODULE module)
{
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    const HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const void *bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = bytes ? SizeofResource(module, resource) : 0;
    if (!size)
        return nullptr;
    IStream *stream = nullptr;
    // TRUE makes the stream free its memory block with its last reference.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return nullptr;
    ULONG written = 0;
    GpBitmap *bitmap = nullptr;
    if (SUCCEEDED(stream->Write(bytes, size, &written)) && written == size) {
        const LARGE_INTEGER start{};
        // Writing leaves the position at the end, so without this step the decoder would find
        // nothing to read.
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        if (gdi.GdipCreateBitmapFromStream(stream, &bitmap) != Ok)
            bitmap = nullptr;
    }
    stream->Release();
    return bitmap;
}

bool readDarkTheme()
{
    const std::optional<DWORD> light =
        readRegistryNumber(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme");
    // Dark needs an explicit 0; a missing or unreadable value means light.
    return light && *light == 0;
}

double readScreenScale()
{
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    // 96 dpi is a scale of 1, so 120 dpi gives 1.25 and 144 gives 1.5. A screen that cannot be
    // queried counts as 96.
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

SetupWindow::SetupWindow(HINSTANCE instance, const GdiPlus &gdi, SetupSettings &settings, SetupWindowState state,
                         SetupWindowHooks hooks)
    : instance_(instance), gdi_(gdi), settings_(settings), state_(std::move(state)), hooks_(std::move(hooks))
{
}

SetupWindow::~SetupWindow()
{
    if (window_ && !destroyed_) {
        // Detaches the object first. The messages that DestroyWindow sends then get default
        // handling instead of reaching a half-destroyed object, and no quit message is posted from
        // here.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    // Only the frame bitmap belongs to the window; the logo in the state is released by
    // runSetupWindow.
    if (bitmap_)
        gdi_.GdipDisposeImage(bitmap_);
}

std::wstring SetupWindow::title() const
{
    return std::wstring(state_.program == SetupProgram::installer ? L"Установка " : L"Удаление ") + kWindowTitle;
}

bool SetupWindow::create(bool quitOnDestroy)
{
    quitOnDestroy_ = quitOnDestroy;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance_;
    windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(101));
    windowClass.lpszClassName = kSetupWindowClass;
    // A class left registered by an earlier window in this process can be used again, so that
    // error is accepted.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    const SIZE client = clientSize(state_.uiScale);
    RECT outer{0, 0, client.cx, client.cy};
    // Works from the wanted client size to the outer size. It needs the same style as
    // CreateWindowExW, or the client area would differ from the bitmap.
    AdjustWindowRect(&outer, kWindowStyle, FALSE);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // May be null; the window still works then, but paint copies nothing.
    bitmap_ = createWindowBitmap(gdi_, state_.uiScale);
    window_ = CreateWindowExW(0, kSetupWindowClass, title().c_str(), kWindowStyle, x, y, width, height, nullptr,
                              nullptr, instance_, this);
    if (!window_)
        return false;
    drawDarkTitleBar(window_, state_.darkTheme);
    return true;
}

LRESULT CALLBACK SetupWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        // Set here because CreateWindowExW sends further messages before it returns, and their
        // handlers already use window_.
        static_cast<SetupWindow *>(create->lpCreateParams)->window_ = window;
    }
    auto *self = reinterpret_cast<SetupWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE has stored the pointer, and the destructor clears it
    // again; both cases get default handling.
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->handleMessage(message, wParam, lParam);
}

LRESULT SetupWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        // Claims the background as erased. The frame covers the whole client area, and erasing
        // first would only cause flicker.
        return 1;
    case WM_PAINT:
        paint();
        return 0;
    case WM_MOUSEMOVE: {
        const SetupControl control = controlAt(state_, settings_, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // Repaints only when the control under the mouse changes, not for each move, since every
        // paint draws the full frame again.
        if (control != state_.hoverControl) {
            state_.hoverControl = control;
            repaint();
        }
        // A leave request is used up once WM_MOUSELEAVE arrives, so it is made again on the first
        // move after that. A failed request leaves the flag false and is retried on the next move.
        if (!trackingLeave_) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_, 0};
            trackingLeave_ = TrackMouseEvent(&track) != 0;
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        trackingLeave_ = false;
        state_.hoverControl = SetupControl::none;
        repaint();
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, state_.hoverControl != SetupControl::none ? IDC_HAND : IDC_ARROW));
            return TRUE;
        }
        break;
    case WM_LBUTTONUP:
        // Looks up the control at the point of release and does not rely on the stored hover
        // state.
        activate(controlAt(state_, settings_, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN && state_.phase != SetupPhase::busy)
            mainAction();
        else if (wParam == VK_SPACE && state_.phase == SetupPhase::ready)
            toggleOption();
        else if (wParam == VK_ESCAPE && state_.phase != SetupPhase::busy)
            DestroyWindow(window_);
        return 0;
    case WM_CLOSE:
        // Closing is refused while busy, because the worker still reports to this window. The same
        // rule guards the Escape key.
        if (state_.phase != SetupPhase::busy)
            DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        destroyed_ = true;
        // The exit code is 0 only if the work finished successfully; closing the window in the
        // ready or failed phase gives 1.
        exitCode_ = state_.phase == SetupPhase::done ? 0 : 1;
        if (quitOnDestroy_)
            PostQuitMessage(exitCode_);
        return 0;
    case kProgressMessage:
        state_.progressPercent = static_cast<int>(wParam);
        repaint();
        return 0;
    case kFinishedMessage: {
        // Takes ownership of the text, so the sender must have allocated it with new and must not
        // touch it after posting. Null is allowed and means no text.
        std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring *>(lParam));
        state_.phase = wParam ? SetupPhase::done : SetupPhase::failed;
        state_.errorText = text ? *text : std::wstring();
        // The controls differ in the new phase, so the old highlight is dropped until the mouse
        // moves again.
        state_.hoverControl = SetupControl::none;
        repaint();
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void SetupWindow::activate(SetupControl control)
{
    switch (control) {
    case SetupControl::optionCheckbox:
        toggleOption();
        break;
    case SetupControl::changeFolder:
        if (hooks_.pickFolder) {
            // The picker gets this window as its owner. A cancelled dialog returns nothing and
            // leaves the chosen folder as it was.
            if (const std::optional<std::wstring> folder = hooks_.pickFolder(window_)) {
                settings_.installFolder = normalizeInstallFolder(*folder);
                repaint();
            }
        }
        break;
    case SetupControl::mainButton:
        mainAction();
        break;
    case SetupControl::none:
        break;
    }
}

void SetupWindow::mainAction()
{
    // A retry after a failure takes the same path as the first start. While busy, neither branch
    // applies.
    if (state_.phase == SetupPhase::ready || state_.phase == SetupPhase::failed) {
        startWorker();
    } else if (state_.phase == SetupPhase::done) {
        if (state_.program == SetupProgram::installer && hooks_.openProgram)
            hooks_.openProgram(settings_.installFolder);
        DestroyWindow(window_);
    }
}

void SetupWindow::startWorker()
{
    // Being busy blocks a second start, changes to the option and closing, until a finished
    // message arrives.
    state_.phase = SetupPhase::busy;
    state_.progressPercent = 0;
    state_.hoverControl = SetupControl::none;
    repaint();
    const HWND window = window_;
    SetupRoutine routine = hooks_.routine;
    // The handle and the routine are captured by value, so the thread does not reach into this
    // object. An empty startThread hook counts as a failed start.
    const bool started = hooks_.startThread && hooks_.startThread([window, routine] { runWorkerBody(window, routine); });
    if (!started) {
        // No thread means no finished message: the window would stay busy,
        // with its close button ignored, for ever.
        state_.phase = SetupPhase::failed;
        state_.errorText = kTextNoAccess;
        repaint();
    }
}

void SetupWindow::toggleOption()
{
    bool &option = optionOf(state_.program, settings_);
    option = !option;
    repaint();
}

// Only marks the client area as out of date; the drawing follows when WM_PAINT arrives, so several
// calls in a row may cost one frame.
void SetupWindow::repaint() { InvalidateRect(window_, nullptr, FALSE); }

void SetupWindow::paint()
{
    PAINTSTRUCT paintInfo;
    // BeginPaint and EndPaint run even without a bitmap. They validate the area, and otherwise
    // WM_PAINT would keep coming back.
    const HDC dc = BeginPaint(window_, &paintInfo);
    paintSetupWindow(gdi_, bitmap_, state_, settings_);
    GpGraphics *graphics = nullptr;
    if (bitmap_ && gdi_.GdipCreateFromHDC(dc, &graphics) == Ok) {
        // The frame is opaque, so its pixels can replace the old ones without blending.
        gdi_.GdipSetCompositingMode(graphics, CompositingModeSourceCopy);
        gdi_.GdipDrawImageI(graphics, bitmap_, 0, 0);
        gdi_.GdipDeleteGraphics(graphics);
    }
    EndPaint(window_, &paintInfo);
}

int runSetupWindow(HINSTANCE instance, SetupProgram program, SetupSettings &settings, SetupWindowHooks hooks)
{
    int exitCode = 1;
    // Declared first so that GDI+ outlasts the window, its bitmap and the logo. If it cannot
    // start, no window appears and the result is 1.
    GdiPlus gdi;
    if (!gdi.ready())
        return exitCode;
    SetupWindowState state;
    state.program = program;
    state.darkTheme = readDarkTheme();
    state.uiScale = readScreenScale();
    state.logoImage = loadLogo(gdi, instance);
    {
        // The inner block destroys the window, which holds a copy of the logo pointer, before the
        // logo itself is disposed of below.
        SetupWindow window(instance, gdi, settings, state, std::move(hooks));
        if (window.create(true)) {
            ShowWindow(window.handle(), SW_SHOWNORMAL);
            SetForegroundWindow(window.handle());
            MSG message;
            // GetMessageW returns 0 for the quit message and -1 for an error; the comparison ends
            // the loop on both.
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            exitCode = window.exitCode();
        }
    }
    if (state.logoImage)
        gdi.GdipDisposeImage(state.logoImage);
    return exitCode;
}

// Needs COM initialised on the calling thread. Cancelling, like any failure, gives nullopt,
// because Show then returns a failure code.
std::optional<std::wstring> pickInstallFolder(HWND owner)
{
    IFileOpenDialog *dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void **>(&dialog))))
        return std::nullopt;
    std::optional<std::wstring> folder;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Keeps the default options and adds to them. FOS_FORCEFILESYSTEM limits the choice to items
    // that have a file system path, which GetDisplayName needs below.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    dialog->SetTitle(L"Куда установить Velmina");
    if (SUCCEEDED(dialog->Show(owner))) {
        IShellItem *item = nullptr;
        if (SUCCEEDED(dialog->GetResult(&item))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path)
                folder = std::wstring(path);
            CoTaskMemFree(path);
            item->Release();
        }
    }
    dialog->Release();
    return folder;
}

void openInstalledProgram(const std::wstring &folder)
{
    // The install folder is also the working directory of the new process. The result is not
    // checked, so a failed start goes unreported.
    ShellExecuteW(nullptr, L"open", joinPath(folder, kProgramFile).c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
}

} // namespace velmina::setup
