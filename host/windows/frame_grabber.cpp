/*
 * Turns one captured video frame into JPEG or PNG bytes. GrabFrame without a source makes the
 * Media Foundation one and passes it on; the other overload captures, checks the buffer, fills in
 * size and duration and hands the pixels to EncodeFrame. EncodeFrame builds a chain of imaging
 * objects, from bitmap through optional scaler to format converter, whose pixels are pulled when
 * the frame is written into a memory stream. EncodeFrame does not initialise COM itself, so its
 * caller's thread must have done so.
 */
#include "frame_grabber.h"

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>

namespace velmina {

namespace {

// Holds one COM reference and releases it at the end of the scope; copying is deleted because two
// owners would release it twice. put() does not release what is already held, so it belongs on an
// empty reference.
template <typename T>
struct ComRef {
    T *p = nullptr;
    ComRef() = default;
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;
    ~ComRef()
    {
        if (p)
            p->Release();
    }
    T **put() { return &p; }
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// A thread that already has an apartment of the same kind answers S_FALSE, which counts as success
// and needs its own CoUninitialize. If the thread is in another kind of apartment the call fails
// and nothing may be undone here.
struct ComApartment {
    bool owned = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ~ComApartment()
    {
        if (owned)
            CoUninitialize();
    }
};

} // namespace

bool GrabFrame(const FrameRequest &request, const std::atomic<bool> &cancel, FrameResult &result)
{
    const std::unique_ptr<FrameSource> source = FrameSource::MediaFoundation();
    return source && GrabFrame(*source, request, cancel, result);
}

bool GrabFrame(FrameSource &source, const FrameRequest &request, const std::atomic<bool> &cancel,
               FrameResult &result)
{
    ComApartment apartment;
    CapturedFrame frame;
    // The flag is asked again after a successful capture, so a cancel that arrives late still
    // gives false and leaves the result untouched.
    if (!source.Capture(request, cancel, frame) || cancel.load())
        return false;
    if (!BgraBufferFits(frame.width, frame.height, frame.stride, frame.pixels.size()))
        return false;
    const int rotation = NormalisedRotation(frame.rotation);
    const PictureSize shown = DisplayedSize(frame.width, frame.height, rotation);
    // The reported size is that of the turned frame before maxWidth and maxHeight are applied, so
    // the encoded picture may be smaller.
    result.width = shown.width;
    result.height = shown.height;
    result.durationMs = std::max<std::int64_t>(0, frame.durationMs);
    return EncodeFrame(reinterpret_cast<const std::uint8_t *>(frame.pixels.data()), frame.pixels.size(), frame.width,
                       frame.height, frame.stride, rotation, request.png, request.quality, request.maxWidth,
                       request.maxHeight, result.bytes);
}

bool EncodeFrame(const std::uint8_t *pixels, std::size_t size, int width, int height, int stride, int rotation,
                 bool png, int quality, int maxWidth, int maxHeight, channel::EncodableBytes &out)
{
    out.clear();
    // A row shorter than its pixels, or fewer rows than the height, would be
    // read past the buffer's end.
    if (!pixels || !BgraBufferFits(width, height, stride, size))
        return false;
    // Declared outside the block because pixels points into it after a turn. The turned rows are
    // packed without padding: a shown width of 1080 gives a stride of 4320.
    std::string turned;
    const int turn = NormalisedRotation(rotation);
    if (turn != 0) {
        PictureSize shown;
        turned = RotatedBgra(pixels, width, height, stride, turn, shown);
        pixels = reinterpret_cast<const std::uint8_t *>(turned.data());
        width = shown.width;
        height = shown.height;
        stride = width * 4;
        size = turned.size();
    }

    ComRef<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.put()))))
        return false;
    ComRef<IWICBitmap> bitmap;
    if (FAILED(factory->CreateBitmapFromMemory(static_cast<UINT>(width), static_cast<UINT>(height),
                                               GUID_WICPixelFormat32bppBGRA, static_cast<UINT>(stride),
                                               static_cast<UINT>(size), const_cast<BYTE *>(pixels), bitmap.put())))
        return false;
    // Borrowed, without a reference of its own: it points at the bitmap or the scaler, both of
    // which live to the end of the function.
    IWICBitmapSource *current = bitmap.p;

    const PictureSize target = EncodedSize(width, height, maxWidth, maxHeight);
    ComRef<IWICBitmapScaler> scaler;
    if (target.width != width || target.height != height) {
        if (SUCCEEDED(factory->CreateBitmapScaler(scaler.put())) &&
            SUCCEEDED(scaler->Initialize(current, static_cast<UINT>(target.width), static_cast<UINT>(target.height),
                                         WICBitmapInterpolationModeFant)))
            current = scaler.p;
        else
            return false; // the frame would be written at a size it does not have
    }

    // JPEG has no alpha channel, so the fourth byte is dropped for it; PNG keeps all four.
    const WICPixelFormatGUID format = png ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    ComRef<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(current, format, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return false;

    ComRef<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put())))
        return false;
    ComRef<IWICBitmapEncoder> encoder;
    if (FAILED(factory->CreateEncoder(png ? GUID_ContainerFormatPng : GUID_ContainerFormatJpeg, nullptr, encoder.put())) ||
        FAILED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)))
        return false;
    ComRef<IWICBitmapFrameEncode> frame;
    ComRef<IPropertyBag2> options;
    if (FAILED(encoder->CreateNewFrame(frame.put(), options.put())))
        return false;
    // The quality is a 32-bit float in the encoder's option bag and has to be written before the
    // frame's Initialize takes the bag.
    if (!png && options) {
        PROPBAG2 option{};
        option.dwType = PROPBAG2_TYPE_DATA;
        option.vt = VT_R4;
        option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_R4;
        value.fltVal = JpegQuality(quality);
        options->Write(1, &option, &value);
    }
    // SetPixelFormat writes back the format the encoder chose, hence a copy. The calls below
    // depend on their order: size and format before the source, and the frame's commit before the
    // encoder's.
    WICPixelFormatGUID written = format;
    if (FAILED(frame->Initialize(options.p)) ||
        FAILED(frame->SetSize(static_cast<UINT>(target.width), static_cast<UINT>(target.height))) ||
        FAILED(frame->SetPixelFormat(&written)) || FAILED(frame->WriteSource(converter.p, nullptr)) ||
        FAILED(frame->Commit()) || FAILED(encoder->Commit()))
        return false;

    HGLOBAL memory = nullptr;
    STATSTG stat{};
    if (FAILED(GetHGlobalFromStream(stream.p, &memory)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME)))
        return false;
    // The length comes from the stream, because the memory block behind it can be larger than what
    // was written. The stream owns that block, so it is only unlocked here and not freed.
    const auto length = static_cast<std::size_t>(stat.cbSize.QuadPart);
    const void *bytes = GlobalLock(memory);
    if (!bytes)
        return false;
    out.assign(static_cast<const std::uint8_t *>(bytes), static_cast<const std::uint8_t *>(bytes) + length);
    GlobalUnlock(memory);
    return !out.empty();
}

} // namespace velmina
