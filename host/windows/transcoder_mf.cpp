// The transcoder over Media Foundation: the source reader decodes (and, with
// its advanced video processing, scales) into NV12 and PCM, the sink writer
// encodes H.264 and AAC into MP4. The output is released before it is
// deleted, so no failure leaves a file behind.

#include "transcoder.h"

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <filesystem>
#include <system_error>

namespace velmina {

namespace {

// Owns one COM reference. Copying is deleted, so each reference held here is released exactly
// once, on reset or on leaving scope.
template <typename T>
struct MfPtr {
    T *p = nullptr;
    MfPtr() = default;
    MfPtr(const MfPtr &) = delete;
    MfPtr &operator=(const MfPtr &) = delete;
    ~MfPtr() { reset(); }
    void reset()
    {
        if (p)
            p->Release();
        p = nullptr;
    }
    // Hands out the raw slot for an out parameter. It releases nothing first, so call it only on
    // an empty pointer, or the old reference leaks.
    T **put() { return &p; }
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

constexpr DWORD kVideo = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
constexpr DWORD kAudio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);

UINT32 Hi(UINT64 value)
{
    return static_cast<UINT32>(value >> 32);
}
UINT32 Lo(UINT64 value)
{
    return static_cast<UINT32>(value & 0xffffffff);
}
// Media Foundation keeps pairs in one 64-bit attribute: a 1920 by 1080 frame has 1920 in the upper
// half and 1080 in the lower. The cast must come before the shift, since shifting a 32-bit value
// by 32 is undefined.
UINT64 Pack(UINT32 hi, UINT32 lo)
{
    return (static_cast<UINT64>(hi) << 32) | lo;
}

// A zero means the source did not state the value; only width and height are required.
struct SourceFacts {
    UINT32 width = 0;
    UINT32 height = 0;
    UINT32 rateNumerator = 0;
    UINT32 rateDenominator = 0;
    UINT32 bitrate = 0;
    bool hasAudio = false;
    UINT32 sampleRate = 0;
    UINT32 channels = 0;
    LONGLONG duration = 0; // 100 ns
};

// Fails only without a video stream or a frame size; the other facts are optional and keep their
// zeros. Transcode uses it twice, on the source and then on the finished output.
bool ReadFacts(IMFSourceReader *reader, SourceFacts &facts)
{
    MfPtr<IMFMediaType> video;
    if (FAILED(reader->GetNativeMediaType(kVideo, 0, video.put())))
        return false;
    UINT64 size = 0;
    if (FAILED(video->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        return false;
    facts.width = Hi(size);
    facts.height = Lo(size);
    UINT64 rate = 0;
    if (SUCCEEDED(video->GetUINT64(MF_MT_FRAME_RATE, &rate))) {
        facts.rateNumerator = Hi(rate);
        facts.rateDenominator = Lo(rate);
    }
    video->GetUINT32(MF_MT_AVG_BITRATE, &facts.bitrate);
    MfPtr<IMFMediaType> audio;
    if (SUCCEEDED(reader->GetNativeMediaType(kAudio, 0, audio.put()))) {
        facts.hasAudio = true;
        audio->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &facts.sampleRate);
        audio->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &facts.channels);
    }
    PROPVARIANT duration;
    PropVariantInit(&duration);
    // The duration arrives as an unsigned 64-bit variant, so any other type is ignored and the
    // duration stays 0, which WriteOutput takes as an unknown length.
    if (SUCCEEDED(reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION,
                                                   &duration)) &&
        duration.vt == VT_UI8)
        facts.duration = static_cast<LONGLONG>(duration.uhVal.QuadPart);
    PropVariantClear(&duration);
    return true;
}

// Serves both the raw and the encoded side: a zero rate or bitrate leaves that attribute out. The
// rate is a fraction over 1000, so 29970 stands for 29.97 frames per second.
HRESULT VideoType(const GUID &subtype, const PictureSize &size, UINT32 rateNumerator, UINT32 bitrate, IMFMediaType **out)
{
    MfPtr<IMFMediaType> type;
    HRESULT hr = MFCreateMediaType(type.put());
    if (SUCCEEDED(hr))
        hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    if (SUCCEEDED(hr))
        hr = type->SetGUID(MF_MT_SUBTYPE, subtype);
    if (SUCCEEDED(hr))
        hr = type->SetUINT64(MF_MT_FRAME_SIZE, Pack(static_cast<UINT32>(size.width), static_cast<UINT32>(size.height)));
    if (SUCCEEDED(hr) && rateNumerator)
        hr = type->SetUINT64(MF_MT_FRAME_RATE, Pack(rateNumerator, 1000));
    if (SUCCEEDED(hr))
        hr = type->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, Pack(1, 1));
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    if (SUCCEEDED(hr) && bitrate)
        hr = type->SetUINT32(MF_MT_AVG_BITRATE, bitrate);
    // The reference moves to the caller; clearing the pointer keeps the destructor from releasing
    // it.
    if (SUCCEEDED(hr)) {
        *out = type.p;
        type.p = nullptr;
    }
    return hr;
}

// PCM and AAC share the plan's sample rate and channels, so the reader's output matches the
// writer's input. Only AAC gets a byte rate: 128000 bits per second become 16000 bytes.
HRESULT AudioType(const GUID &subtype, const AudioPlan &plan, IMFMediaType **out)
{
    MfPtr<IMFMediaType> type;
    HRESULT hr = MFCreateMediaType(type.put());
    if (SUCCEEDED(hr))
        hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr))
        hr = type->SetGUID(MF_MT_SUBTYPE, subtype);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, plan.sampleRate);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, plan.channels);
    if (SUCCEEDED(hr) && subtype == MFAudioFormat_AAC)
        hr = type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, plan.bitrate / 8);
    if (SUCCEEDED(hr)) {
        *out = type.p;
        type.p = nullptr;
    }
    return hr;
}

// Members initialise in declaration order, so COM is up before Media Foundation starts, and the
// destructor undoes them in reverse. If the thread already has another apartment model,
// CoInitializeEx fails, and then it must not be balanced with CoUninitialize.
struct Apartment {
    bool owned = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    bool started = SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET));
    ~Apartment()
    {
        if (started)
            MFShutdown();
        if (owned)
            CoUninitialize();
    }
};

// The result is ignored: a failure before the writer was created leaves no file to delete.
void RemoveQuietly(const std::wstring &path)
{
    if (!path.empty())
        DeleteFileW(path.c_str());
}

// The writing itself; the caller deletes the output when this fails.
bool WriteOutput(IMFSourceReader *reader, const SourceFacts &facts, const TranscodeRequest &request,
                 const std::atomic<bool> &cancel, const std::function<void(double)> &progress,
                 const std::wstring &outputPath)
{
    const PictureSize size = TranscodedSize(static_cast<int>(facts.width), static_cast<int>(facts.height),
                                            request.targetShortSide);
    const double rate = TranscodedFrameRate(facts.rateNumerator, facts.rateDenominator, request.frameRate);
    const UINT32 rateNumerator = FrameRateNumerator(rate);
    const UINT32 bitrate = VideoBitrate(size.width, size.height, rate, facts.bitrate);
    const std::optional<AudioPlan> audio =
        TranscodedAudio(request.includeAudio, facts.hasAudio, facts.sampleRate, facts.channels);

    // All streams go off first, so that reading from any stream later yields only the chosen video
    // and audio. A second audio track would otherwise mix into the loop.
    if (FAILED(reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE)) ||
        FAILED(reader->SetStreamSelection(kVideo, TRUE)))
        return false;
    MfPtr<IMFMediaType> decoded;
    // Asking for NV12 at the output size makes the reader do both the decoding and the scaling.
    if (FAILED(VideoType(MFVideoFormat_NV12, size, 0, 0, decoded.put())) ||
        FAILED(reader->SetCurrentMediaType(kVideo, nullptr, decoded.p)))
        return false;
    if (audio) {
        MfPtr<IMFMediaType> pcm;
        if (FAILED(reader->SetStreamSelection(kAudio, TRUE)) || FAILED(AudioType(MFAudioFormat_PCM, *audio, pcm.put())) ||
            FAILED(reader->SetCurrentMediaType(kAudio, nullptr, pcm.p)))
            return false;
    }

    MfPtr<IMFAttributes> options;
    if (FAILED(MFCreateAttributes(options.put(), 1)) ||
        FAILED(options->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, TRUE)))
        return false;
    MfPtr<IMFSinkWriter> writer;
    if (FAILED(MFCreateSinkWriterFromURL(outputPath.c_str(), nullptr, options.p, writer.put())))
        return false;
    DWORD videoOut = 0;
    DWORD audioOut = 0;
    MfPtr<IMFMediaType> h264;
    MfPtr<IMFMediaType> input;
    // AddStream takes the encoded type and gives the stream's index, which SetInputMediaType then
    // needs for the raw type. Both must be done for every stream before BeginWriting.
    if (FAILED(VideoType(MFVideoFormat_H264, size, rateNumerator, bitrate, h264.put())) ||
        FAILED(writer->AddStream(h264.p, &videoOut)) ||
        FAILED(VideoType(MFVideoFormat_NV12, size, rateNumerator, 0, input.put())) ||
        FAILED(writer->SetInputMediaType(videoOut, input.p, nullptr)))
        return false;
    if (audio) {
        MfPtr<IMFMediaType> aac;
        MfPtr<IMFMediaType> pcm;
        if (FAILED(AudioType(MFAudioFormat_AAC, *audio, aac.put())) || FAILED(writer->AddStream(aac.p, &audioOut)) ||
            FAILED(AudioType(MFAudioFormat_PCM, *audio, pcm.put())) ||
            FAILED(writer->SetInputMediaType(audioOut, pcm.p, nullptr)))
            return false;
    }
    if (FAILED(writer->BeginWriting()))
        return false;

    // Milliseconds become 100 ns units: 1500 ms is 15000000. An end that is not after the start
    // means the rest of the source.
    const LONGLONG start = request.startMs > 0 ? request.startMs * 10000 : 0;
    const LONGLONG end = request.endMs > request.startMs ? request.endMs * 10000 : facts.duration;
    // A seek may land on an earlier key frame, so the loop still drops samples before the start.
    if (start > 0) {
        PROPVARIANT at;
        PropVariantInit(&at);
        at.vt = VT_I8;
        at.hVal.QuadPart = start;
        if (FAILED(reader->SetCurrentPosition(GUID_NULL, at)))
            return false;
    }
    // Length of one output frame in 100 ns units: 333333 at 30 frames per second.
    const LONGLONG frameTicks = static_cast<LONGLONG>(10000000.0 / rate);
    LONGLONG nextFrame = 0;
    bool videoDone = false;
    // Without audio its half counts as finished from the beginning, or the loop would never end.
    bool audioDone = !audio;
    int reported = -1;
    while (!videoDone || !audioDone) {
        if (cancel.load())
            return false;
        DWORD stream = 0;
        DWORD flags = 0;
        LONGLONG time = 0;
        MfPtr<IMFSample> sample;
        if (FAILED(reader->ReadSample(static_cast<DWORD>(MF_SOURCE_READER_ANY_STREAM), 0, &stream, &flags, &time,
                                      sample.put())) ||
            (flags & MF_SOURCE_READERF_ERROR))
            return false;
        MfPtr<IMFMediaType> current;
        GUID major{};
        // The reader reports the real stream index, not the first-video or first-audio constant,
        // so the major type tells which kind of sample this is.
        if (FAILED(reader->GetCurrentMediaType(stream, current.put())) || FAILED(current->GetGUID(MF_MT_MAJOR_TYPE, &major)))
            return false;
        const bool isVideo = major == MFMediaType_Video;
        bool &done = isVideo ? videoDone : audioDone;
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM) {
            done = true;
            continue;
        }
        // A successful read can carry no sample, for instance at a gap. A stream past its end is
        // still delivered while the other one runs, so its samples are dropped here.
        if (!sample || done || time < start)
            continue;
        if (end > start && time >= end) {
            done = true;
            continue;
        }
        // Times count from the trim start, so the output begins near zero and sound and picture
        // shift by the same amount.
        const LONGLONG at = time - start;
        if (isVideo) {
            // At most the output's rate: frames before the next slot drop.
            if (at + frameTicks / 2 < nextFrame)
                continue;
            // With 333333 ticks, a frame at 0 sets the next slot to 333333. A frame at 100000 plus
            // half a slot gives 266666 and drops; one at 200000 gives 366666 and stays. After a
            // gap the slot jumps to the frame's own time, as a slot left behind would let every
            // frame through until it caught up.
            nextFrame = std::max(nextFrame + frameTicks, at);
        }
        if (FAILED(sample->SetSampleTime(at)) || FAILED(writer->WriteSample(isVideo ? videoOut : audioOut, sample.p)))
            return false;
        // Progress follows the video only and is skipped while the length is unknown. 2.5 s into a
        // 10 s cut gives 25, and each whole percent is reported at most once.
        if (isVideo && progress && end > start) {
            const int percent = static_cast<int>(std::min<LONGLONG>(100, at * 100 / (end - start)));
            if (percent > reported) {
                reported = percent;
                progress(percent);
            }
        }
    }
    // Finalize completes the MP4, so a file abandoned before it is unusable and the caller deletes
    // it.
    if (cancel.load() || FAILED(writer->Finalize()))
        return false;
    // Written samples lie before the end, so the loop gets to 99 at most; this call supplies the
    // 100.
    if (progress && reported < 100)
        progress(100.0);
    return true;
}

} // namespace

// Blocks until the file is done and calls progress on the calling thread. The result is filled in
// only on success.
bool Transcode(const TranscodeRequest &request, const std::atomic<bool> &cancel,
               const std::function<void(double)> &progress, TranscodeResult &result)
{
    // Declared first so that it is destroyed last, after every COM pointer below has been
    // released.
    Apartment apartment;
    if (!apartment.started || request.path.empty())
        return false;
    std::wstring source = request.path;
    for (wchar_t &c : source) {
        if (c == L'/')
            c = L'\\';
    }
    MfPtr<IMFAttributes> options;
    MfPtr<IMFSourceReader> reader;
    if (FAILED(MFCreateAttributes(options.put(), 1)) ||
        FAILED(options->SetUINT32(MF_SOURCE_READER_ENABLE_ADVANCED_VIDEO_PROCESSING, TRUE)) ||
        FAILED(MFCreateSourceReaderFromURL(source.c_str(), options.p, reader.put())))
        return false;
    SourceFacts facts;
    if (!ReadFacts(reader.p, facts) || facts.width < 1 || facts.height < 1)
        return false;

    const std::wstring folder = MediaCacheDirectory();
    std::error_code error;
    // create_directories also returns false when the folder already exists, so only false together
    // with an error is a failure.
    if (folder.empty() || (!std::filesystem::create_directories(folder, error) && error))
        return false;
    // A new GUID names each output, so transcodes running side by side do not overwrite each
    // other.
    GUID id{};
    if (FAILED(CoCreateGuid(&id)))
        return false;
    std::array<std::uint8_t, 8> tail{};
    std::copy(std::begin(id.Data4), std::end(id.Data4), tail.begin());
    const std::wstring output = (std::filesystem::path(folder) / OutputFileName(id.Data1, id.Data2, id.Data3, tail)).wstring();

    // The second look at the flag catches a cancel that came during Finalize. The writer was
    // released when WriteOutput returned, so the file is closed and can be deleted.
    if (!WriteOutput(reader.p, facts, request, cancel, progress, output) || cancel.load()) {
        reader.reset();
        RemoveQuietly(output);
        return false;
    }
    reader.reset();

    // What Windows reports for the written file.
    MfPtr<IMFSourceReader> check;
    SourceFacts written;
    // Opening the output again also proves that it can be read; if not, it counts as a failure and
    // is deleted.
    if (FAILED(MFCreateSourceReaderFromURL(output.c_str(), nullptr, check.put())) || !ReadFacts(check.p, written)) {
        check.reset();
        RemoveQuietly(output);
        return false;
    }
    check.reset();
    result.path = output;
    result.width = static_cast<std::int32_t>(written.width);
    result.height = static_cast<std::int32_t>(written.height);
    // From 100 ns units to milliseconds: 25000000 becomes 2500.
    result.durationMs = written.duration / 10000;
    const auto bytes = std::filesystem::file_size(output, error);
    // An unreadable size gives -1 but does not fail the transcode.
    result.fileSize = error ? -1 : static_cast<std::int64_t>(bytes);
    return true;
}

} // namespace velmina
