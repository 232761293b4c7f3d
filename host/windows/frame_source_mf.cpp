// The frame source over Media Foundation's source reader. The reader runs on
// a thread of its own, because a synchronous read cannot be interrupted: the
// grab waits for its first frame with the capture contract's checks and
// leaves a reader that is still busy to finish by itself, holding only its
// own state.

#include "frame_grabber.h"

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <shlwapi.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Used by OpenReader to read a downloaded body as if it were a file. The signature has to match
// the exported function, since its C linkage carries no parameter types for the linker to compare.
extern "C" HRESULT WINAPI MFCreateMFByteStreamOnStream(IStream *stream, IMFByteStream **byteStream);

namespace velmina {

namespace {

// One COM reference, released at the end of the scope. It has to be gone before MFShutdown and
// CoUninitialize run, which is why ReadFirstFrame keeps its references in an inner block.
template <typename T>
struct MfRef {
    T *p = nullptr;
    MfRef() = default;
    MfRef(const MfRef &) = delete;
    MfRef &operator=(const MfRef &) = delete;
    ~MfRef()
    {
        if (p)
            p->Release();
    }
    T **put() { return &p; }
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Closes its handle at the end of the scope. HttpGet declares session, connection and request in
// that order, so they close in reverse: the request first, the session last.
struct InternetHandle {
    HINTERNET h = nullptr;
    ~InternetHandle()
    {
        if (h)
            WinHttpCloseHandle(h);
    }
};

// What the waiting Capture and the reader thread share. The mutex guards got, failed, finished and
// frame; stop is atomic because the reader polls it without the lock. Both sides hold the state
// through a shared pointer, so it outlives whichever ends first.
struct ReaderState {
    std::mutex mutex;
    std::condition_variable changed;
    bool got = false;
    bool failed = false;
    bool finished = false;
    CapturedFrame frame;
    std::atomic<bool> stop{false};

    // The flag is set under the lock, so a waiter cannot miss it between its test and its wait.
    void Fail()
    {
        {
            std::lock_guard lock(mutex);
            failed = true;
        }
        changed.notify_all();
    }
};

// The whole body of an http(s) answer with status 200, at most `limit`
// bytes; the request's header lines go out as they came. Empty
// on any failure, a longer body, or once `stop` is set.
std::string HttpGet(const std::string &url, const std::string &headers, std::uint64_t limit, const std::atomic<bool> &stop)
{
    const std::wstring wideUrl = WideText(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 with a null pointer asks for a pointer into wideUrl instead of a copy. The
    // parts are therefore not null-terminated and have to be read with their lengths while wideUrl
    // lives.
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts))
        return {};
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return {};
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The query is split off from the path and would be lost without this: "/a.mp4" and "?t=1"
    // become "/a.mp4?t=1".
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty())
        path = L"/";

    InternetHandle session{WinHttpOpen(L"Velmina", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0)};
    if (!session.h)
        return {};
    // Resolving, connecting, sending and receiving get 5 s each. The limits hold for a single step
    // and not for the whole download, and a stalled step can outlast the 2 s that Capture waits
    // after setting stop.
    WinHttpSetTimeouts(session.h, 5000, 5000, 5000, 5000);
    InternetHandle connection{WinHttpConnect(session.h, host.c_str(), parts.nPort, 0)};
    if (!connection.h)
        return {};
    InternetHandle request{WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0)};
    if (!request.h)
        return {};
    if (!headers.empty()) {
        const std::wstring lines = WideText(headers);
        if (!WinHttpAddRequestHeaders(request.h, lines.c_str(), static_cast<DWORD>(lines.size()), WINHTTP_ADDREQ_FLAG_ADD))
            return {};
    }
    if (!WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.h, nullptr))
        return {};
    DWORD status = 0;
    DWORD length = sizeof(status);
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &length, WINHTTP_NO_HEADER_INDEX) ||
        status != 200)
        return {};
    // A declared length over the limit is refused before anything is read;
    // an answer without one (or with a false one) is cut off at the limit.
    wchar_t declared[32] = {};
    DWORD declaredBytes = sizeof(declared);
    if (WinHttpQueryHeaders(request.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, declared,
                            &declaredBytes, WINHTTP_NO_HEADER_INDEX)) {
        wchar_t *end = nullptr;
        const unsigned long long length = wcstoull(declared, &end, 10);
        // No digits at all also counts as a refusal; a length equal to the limit is still
        // accepted.
        if (end == declared || length > limit)
            return {};
    }
    std::string body;
    char chunk[65536];
    for (;;) {
        if (stop.load())
            return {};
        DWORD read = 0;
        if (!WinHttpReadData(request.h, chunk, sizeof(chunk), &read))
            return {};
        // A successful read of no bytes marks the end of the body. An empty answer thus looks like
        // a failure, and OpenReader treats it as one.
        if (read == 0)
            return body;
        // Tested before the append, so the body never grows past the limit: with a limit of
        // 100000, 65536 bytes held and 40000 more arriving make 105536, and the answer is dropped.
        if (body.size() + read > limit)
            return {};
        body.append(chunk, read);
    }
}

// Opens the reader on a local path or on a web body that is downloaded in full first. The reader
// holds its own references to the byte stream, so the local ones may go when this returns.
bool OpenReader(const FrameRequest &request, ReaderState &state, IMFAttributes *attributes, IMFSourceReader **reader)
{
    if (ClassifyFrameSource(request.source) == FrameSourceKind::HttpUrl) {
        const std::string body = HttpGet(request.source, request.headers, request.webBodyLimit, state.stop);
        if (body.empty())
            return false;
        MfRef<IStream> stream;
        // The stream copies the bytes, so body may be freed on return; a null stream means the
        // copy could not be made.
        stream.p = SHCreateMemStream(reinterpret_cast<const BYTE *>(body.data()), static_cast<UINT>(body.size()));
        MfRef<IMFByteStream> bytes;
        return stream && SUCCEEDED(MFCreateMFByteStreamOnStream(stream.p, bytes.put())) &&
               SUCCEEDED(MFCreateSourceReaderFromByteStream(bytes.p, attributes, reader));
    }
    std::wstring path = WideText(request.source);
    // A path such as C:/v/a.mp4 is passed on with backslashes.
    for (wchar_t &c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return SUCCEEDED(MFCreateSourceReaderFromURL(path.c_str(), attributes, reader));
}

// Asks the reader for RGB32 first, which needs the least conversion, and for NV12 if that is
// refused. The accepted subtype tells ConvertSample how the bytes are laid out.
bool ChooseOutput(IMFSourceReader *reader, GUID &subtype)
{
    for (const GUID &candidate : {MFVideoFormat_RGB32, MFVideoFormat_NV12}) {
        MfRef<IMFMediaType> type;
        if (FAILED(MFCreateMediaType(type.put())) || FAILED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)) ||
            FAILED(type->SetGUID(MF_MT_SUBTYPE, candidate)))
            return false;
        if (SUCCEEDED(reader->SetCurrentMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM), nullptr, type.p))) {
            subtype = candidate;
            return true;
        }
    }
    return false;
}

// The sample's picture as BGRA, opaque and top-down.
bool ConvertSample(IMFSourceReader *reader, IMFSample *sample, const GUID &subtype, CapturedFrame &frame)
{
    // Asked for after the sample has been read, because a stream's format can change while it is
    // being decoded.
    MfRef<IMFMediaType> type;
    if (FAILED(reader->GetCurrentMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM), type.put())))
        return false;
    UINT64 size = 0;
    if (FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        return false;
    // One 64-bit value carries both sizes, the width in the upper half: 0x0000078000000438 is 1920
    // by 1080.
    const int width = static_cast<int>(size >> 32);
    const int height = static_cast<int>(size & 0xffffffff);
    if (width < 1 || height < 1)
        return false;
    // The attribute is stored unsigned but holds a signed number: 0xFFFFE200 is -7680, a
    // 1920-pixel RGB32 picture stored bottom-up. Without the attribute the rows are taken as
    // packed, four bytes a pixel for RGB32 and one for NV12's brightness plane.
    UINT32 rawStride = 0;
    int stride = 0;
    if (SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &rawStride)))
        stride = static_cast<int>(static_cast<INT32>(rawStride));
    else
        stride = subtype == MFVideoFormat_RGB32 ? width * 4 : width;
    MfRef<IMFMediaBuffer> buffer;
    if (FAILED(sample->ConvertToContiguousBuffer(buffer.put())))
        return false;
    BYTE *data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length)))
        return false;
    bool ok = false;
    if (subtype == MFVideoFormat_RGB32) {
        // The sign only gives the direction of the rows; the size check and the row offsets need
        // the plain length.
        const int rowBytes = stride < 0 ? -stride : stride;
        if (BgraBufferFits(width, height, rowBytes, length)) {
            frame.pixels.assign(static_cast<std::size_t>(width) * height * 4, '\0');
            for (int y = 0; y < height; ++y) {
                // A negative stride: the rows are stored bottom-up.
                const int from = stride < 0 ? height - 1 - y : y;
                // Output rows are packed, so padding in the source is left behind. In a bottom-up
                // picture 1080 rows high, output row 0 comes from stored row 1079.
                char *row = frame.pixels.data() + static_cast<std::size_t>(y) * width * 4;
                std::copy_n(reinterpret_cast<const char *>(data) + static_cast<std::size_t>(from) * rowBytes, width * 4, row);
                for (int x = 0; x < width; ++x)
                    row[x * 4 + 3] = static_cast<char>(255); // the fourth byte is padding
            }
            ok = true;
        }
    } else {
        frame.pixels = Nv12ToBgra(data, length, width, height, stride < 0 ? -stride : stride);
        ok = !frame.pixels.empty();
    }
    // Reached whether or not the conversion worked; data must not be used after it.
    buffer->Unlock();
    frame.width = width;
    frame.height = height;
    // Describes the converted pixels, not the source's stride.
    frame.stride = width * 4;
    return ok;
}

// The reader thread's work, from start-up to shutdown. It ends either with a frame in the state or
// with Fail, so Capture need not wait out its limit when the media is unusable.
void ReadFirstFrame(ReaderState &state, const FrameRequest &request)
{
    const bool apartment = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // Started without sockets: web media comes in through HttpGet. The outcome is kept so that
    // only a successful start is matched by MFShutdown.
    const bool started = SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET));
    bool handled = false;
    if (started) {
        MfRef<IMFAttributes> attributes;
        MfRef<IMFSourceReader> reader;
        GUID subtype{};
        // Video processing lets the reader convert decoded pictures to RGB32. Every stream is
        // switched off before the first video stream is switched on, so no sound is decoded; the
        // other order would leave nothing selected.
        if (SUCCEEDED(MFCreateAttributes(attributes.put(), 1)) &&
            SUCCEEDED(attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, TRUE)) &&
            OpenReader(request, state, attributes.p, reader.put()) &&
            SUCCEEDED(reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE)) &&
            SUCCEEDED(reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM), TRUE)) &&
            ChooseOutput(reader.p, subtype)) {
            CapturedFrame frame;
            MfRef<IMFMediaType> native;
            UINT32 rotation = 0;
            // The rotation is looked up in the stream's native type, not in the output type chosen
            // above. A stream without one leaves 0.
            if (SUCCEEDED(reader->GetNativeMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM), 0, native.put())) &&
                SUCCEEDED(native->GetUINT32(MF_MT_VIDEO_ROTATION, &rotation)))
                frame.rotation = static_cast<int>(rotation);
            PROPVARIANT duration;
            PropVariantInit(&duration);
            // Durations come in units of 100 ns: 125000000 becomes 12500 ms. If the value is
            // missing or of another type, the duration stays 0, meaning unknown.
            if (SUCCEEDED(reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION,
                                                           &duration)) &&
                duration.vt == VT_UI8)
                frame.durationMs = static_cast<std::int64_t>(duration.uhVal.QuadPart / 10000);
            PropVariantClear(&duration);

            // Milliseconds to units of 100 ns: 2000 becomes 20000000. Position 0 needs no seek, as
            // a new reader starts there.
            const LONGLONG position = FramePosition(request.timeMs) * 10000;
            if (position > 0) {
                PROPVARIANT at;
                PropVariantInit(&at);
                at.vt = VT_I8;
                at.hVal.QuadPart = position;
                reader->SetCurrentPosition(GUID_NULL, at);
            }
            // The flag is seen only between reads; a read in progress runs to its end.
            while (!state.stop.load()) {
                DWORD index = 0;
                DWORD flags = 0;
                LONGLONG time = 0;
                MfRef<IMFSample> sample;
                // An error or the end of the stream leaves the loop without a frame, so a position
                // past the last frame ends in Fail.
                if (FAILED(reader->ReadSample(static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM), 0, &index, &flags,
                                              &time, sample.put())) ||
                    (flags & (MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM)))
                    break;
                // A read can succeed without a sample, for example at a gap in the stream.
                if (!sample)
                    continue;
                LONGLONG length = 0;
                // With position 20000000, a 400000-long frame at 19600000 ends exactly there and
                // is skipped, while one at 19800000 is taken. An unknown length stays 0 and counts
                // as 1, so a frame starting exactly at the position is still accepted.
                sample->GetSampleDuration(&length);
                // Decoding starts at the key frame before the position: the
                // wanted frame is the first that is still showing there.
                if (time + std::max<LONGLONG>(length, 1) <= position)
                    continue;
                if (ConvertSample(reader.p, sample.p, subtype, frame)) {
                    {
                        // Capture looks at the frame under the same lock, so it cannot see got
                        // without the complete picture.
                        std::lock_guard lock(state.mutex);
                        if (!state.got) {
                            state.frame = std::move(frame);
                            state.got = true;
                        }
                    }
                    state.changed.notify_all();
                    handled = true;
                }
                // One frame is tried and no more: if its conversion fails, the next is not read
                // and the grab fails.
                break;
            }
        }
        MFShutdown();
    }
    // Covers each way of ending without a frame: start-up, opening, reading, conversion or a stop.
    if (!handled)
        state.Fail();
    if (apartment)
        CoUninitialize();
}

class MediaFoundationSource final : public FrameSource {
public:
    bool Capture(const FrameRequest &request, const std::atomic<bool> &cancel, CapturedFrame &frame) override
    {
        // A file URL, a share or device path, or another scheme: nothing.
        if (ClassifyFrameSource(request.source) == FrameSourceKind::Refused)
            return false;
        // The thread gets the state and the request by value because it may outlive this call. The
        // caller's cancel flag is not passed on, as it might be gone by then; stop takes its
        // place.
        auto state = std::make_shared<ReaderState>();
        std::thread reader;
        // The thread's constructor throws when the system cannot start one, which is reported as
        // an ordinary failure.
        try {
            reader = std::thread([state, request] {
                ReadFirstFrame(*state, request);
                {
                    std::lock_guard lock(state->mutex);
                    state->finished = true;
                }
                state->changed.notify_all();
            });
        } catch (const std::system_error &) {
            return false;
        }
        std::unique_lock lock(state->mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
        // Woken by the reader or after 80 ms, so a cancel is noticed even when the reader is
        // silent. The conditions are tested anew on each wake-up, which makes spurious ones
        // harmless.
        while (!state->got && !state->failed && !cancel.load() && std::chrono::steady_clock::now() < deadline)
            state->changed.wait_for(lock, std::chrono::milliseconds(kCancelCheckMs));
        // Decided before the second wait, so a frame that arrives after the deadline no longer
        // counts.
        const bool captured = state->got && !state->failed && !state->frame.pixels.empty() && !cancel.load();
        state->stop.store(true);
        // The wait gives up the mutex, which the reader needs to set finished. With the 12 s
        // before it, a call can take about 14 s.
        state->changed.wait_for(lock, std::chrono::milliseconds(kStopLimitMs), [&] { return state->finished; });
        const bool finished = state->finished;
        // Moved out while the lock is held. The reader will not write the frame again, because got
        // is already set.
        if (captured)
            frame = std::move(state->frame);
        lock.unlock();
        // A reader still inside a read finishes on its own, holding only its
        // own state.
        if (finished)
            reader.join();
        else
            reader.detach();
        return captured;
    }
};

} // namespace

std::unique_ptr<FrameSource> FrameSource::MediaFoundation()
{
    return std::make_unique<MediaFoundationSource>();
}

} // namespace velmina
