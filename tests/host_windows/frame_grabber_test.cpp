// The frame grabber: decoding through Media Foundation (Wine runs it over
// GStreamer), the encoder's size, turn, quality and alpha, and the sources
// it refuses.

#include "frame_grabber.h"

#include <winsock2.h>
#include <windows.h>
#include <shlwapi.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <thread>

namespace velmina {
namespace {

struct Decoded {
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint8_t> bgra;
    GUID container{};
};

// Reads an encoded picture back with the imaging component.
Decoded Decode(const channel::EncodableBytes &bytes)
{
    Decoded decoded;
    IWICImagingFactory *factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
        return decoded;
    IStream *stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    IWICBitmapDecoder *decoder = nullptr;
    IWICBitmapFrameDecode *frame = nullptr;
    IWICFormatConverter *converter = nullptr;
    if (stream && SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetContainerFormat(&decoded.container)) && SUCCEEDED(decoder->GetFrame(0, &frame)) &&
        SUCCEEDED(frame->GetSize(&decoded.width, &decoded.height)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom))) {
        decoded.bgra.resize(static_cast<std::size_t>(decoded.width) * decoded.height * 4);
        converter->CopyPixels(nullptr, decoded.width * 4, static_cast<UINT>(decoded.bgra.size()), decoded.bgra.data());
    }
    for (IUnknown *object : std::initializer_list<IUnknown *>{converter, frame, decoder, stream, factory}) {
        if (object)
            object->Release();
    }
    return decoded;
}

// A picture whose halves differ: red on the left, blue on the right.
CapturedFrame HalvesFrame(int width, int height, int rotation, std::uint8_t alpha = 255)
{
    CapturedFrame frame;
    frame.width = width;
    frame.height = height;
    frame.stride = width * 4;
    frame.rotation = rotation;
    frame.durationMs = 3000;
    frame.pixels.resize(static_cast<std::size_t>(frame.stride) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            char *pixel = frame.pixels.data() + static_cast<std::size_t>(y) * frame.stride + x * 4;
            const bool left = x < width / 2;
            pixel[0] = static_cast<char>(left ? 0 : 255);
            pixel[1] = 0;
            pixel[2] = static_cast<char>(left ? 255 : 0);
            pixel[3] = static_cast<char>(alpha);
        }
    }
    return frame;
}

class ScriptedSource final : public FrameSource {
public:
    explicit ScriptedSource(CapturedFrame frame) : frame_(std::move(frame)) {}
    bool Capture(const FrameRequest &, const std::atomic<bool> &, CapturedFrame &frame) override
    {
        frame = frame_;
        return true;
    }

private:
    CapturedFrame frame_;
};

struct Apartment {
    Apartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~Apartment() { CoUninitialize(); }
};

bool Red(const Decoded &picture, UINT x, UINT y)
{
    const std::uint8_t *pixel = picture.bgra.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4;
    return pixel[2] > 200 && pixel[0] < 60;
}

bool Blue(const Decoded &picture, UINT x, UINT y)
{
    const std::uint8_t *pixel = picture.bgra.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4;
    return pixel[0] > 200 && pixel[2] < 60;
}

TEST(FrameGrabber, AQuarterTurnIsAnsweredAndDrawnUpright)
{
    Apartment apartment;
    ScriptedSource source(HalvesFrame(1920, 1080, 90));
    FrameRequest request;
    request.source = "clip.mp4";
    FrameResult result;
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(GrabFrame(source, request, cancel, result));
    EXPECT_EQ(result.width, 1080);
    EXPECT_EQ(result.height, 1920);
    EXPECT_EQ(result.durationMs, 3000);
    const Decoded picture = Decode(result.bytes);
    ASSERT_EQ(picture.width, 1080u);
    ASSERT_EQ(picture.height, 1920u);
    // Turned clockwise: the left half is now on top.
    EXPECT_TRUE(Red(picture, 540, 200));
    EXPECT_TRUE(Blue(picture, 540, 1700));

    // -90 counts as 270; scaled after the turn.
    ScriptedSource counter(HalvesFrame(1920, 1080, -90));
    request.maxWidth = 108;
    ASSERT_TRUE(GrabFrame(counter, request, cancel, result));
    EXPECT_EQ(result.width, 1080);
    EXPECT_EQ(result.height, 1920);
    const Decoded back = Decode(result.bytes);
    ASSERT_EQ(back.width, 108u);
    ASSERT_EQ(back.height, 192u);
    EXPECT_TRUE(Blue(back, 54, 20));
    EXPECT_TRUE(Red(back, 54, 170));
}

TEST(FrameGrabber, EncodingNeverEnlargesAndClampsTheQuality)
{
    Apartment apartment;
    const CapturedFrame frame = HalvesFrame(128, 72, 0);
    const auto *pixels = reinterpret_cast<const std::uint8_t *>(frame.pixels.data());
    const auto encode = [&](int quality, int maxWidth, bool png = false) {
        channel::EncodableBytes out;
        EXPECT_TRUE(EncodeFrame(pixels, frame.pixels.size(), 128, 72, frame.stride, 0, png, quality, maxWidth, 0, out));
        return out;
    };
    const Decoded wide = Decode(encode(75, 4000));
    EXPECT_EQ(wide.width, 128u);
    EXPECT_EQ(wide.height, 72u);
    EXPECT_EQ(wide.container, GUID_ContainerFormatJpeg);
    // Out of range reads as the nearest end (Wine's encoder writes one
    // quality whatever it is told; the clamp itself is a rule's test).
    EXPECT_EQ(encode(0, 0), encode(1, 0));
    EXPECT_EQ(encode(150, 0), encode(100, 0));
    // The scaled picture keeps its proportions.
    const Decoded small = Decode(encode(75, 32));
    EXPECT_EQ(small.width, 32u);
    EXPECT_EQ(small.height, 18u);
}

TEST(FrameGrabber, PngKeepsTheAlphaChannel)
{
    Apartment apartment;
    const CapturedFrame frame = HalvesFrame(16, 8, 0, 0x80);
    channel::EncodableBytes out;
    ASSERT_TRUE(EncodeFrame(reinterpret_cast<const std::uint8_t *>(frame.pixels.data()), frame.pixels.size(), 16, 8,
                            frame.stride, 0, true, 0, 0, 0, out));
    const Decoded picture = Decode(out);
    EXPECT_EQ(picture.container, GUID_ContainerFormatPng);
    ASSERT_EQ(picture.bgra.size(), 16u * 8 * 4);
    EXPECT_EQ(picture.bgra[3], 0x80);
}

TEST(FrameGrabber, AShortRowOrBufferIsRefused)
{
    Apartment apartment;
    const CapturedFrame frame = HalvesFrame(16, 8, 0);
    const auto *pixels = reinterpret_cast<const std::uint8_t *>(frame.pixels.data());
    channel::EncodableBytes out;
    EXPECT_FALSE(EncodeFrame(pixels, frame.pixels.size(), 16, 8, 60, 0, false, 75, 0, 0, out));
    EXPECT_FALSE(EncodeFrame(pixels, frame.pixels.size() - 1, 16, 8, 64, 0, false, 75, 0, 0, out));
    EXPECT_TRUE(out.empty());
}

TEST(FrameGrabber, SourcesOutsideFilesAndTheWebGiveNothing)
{
    std::atomic<bool> cancel{false};
    for (const char *source : {"file:///C:/windows/win.ini", "\\\\server\\share\\v.mp4", "\\\\.\\PhysicalDrive0", "ftp://x/v.mp4"}) {
        FrameRequest request;
        request.source = source;
        FrameResult result;
        EXPECT_FALSE(GrabFrame(request, cancel, result)) << source;
    }
}

// A loopback server that keeps the first request it reads and gives its
// one answer (a 404 unless told).
class LoopbackServer {
public:
    explicit LoopbackServer(std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        : answer_(std::move(answer))
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        int length = sizeof(address);
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
        listen(listener_, 1);
        thread_ = std::thread([this] {
            const SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            client_ = client;
            // A client that stops reading without closing (Wine's web
            // client keeps such a connection) ends the sending within two
            // seconds: Wine does not wake a blocked send when another
            // thread shuts the socket.
            const DWORD sendLimitMs = 2000;
            setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&sendLimitMs), sizeof(sendLimitMs));
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int read = recv(client, buffer, sizeof(buffer), 0);
                if (read <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(read));
            }
            std::size_t sent = 0;
            while (sent < answer_.size()) {
                const int wrote = send(client, answer_.data() + sent, static_cast<int>(answer_.size() - sent), 0);
                if (wrote <= 0)
                    break;
                sent += static_cast<std::size_t>(wrote);
            }
            sentAll = sent == answer_.size();
            shutdown(client, SD_SEND);
            closesocket(client);
        });
    }
    ~LoopbackServer()
    {
        if (listener_ != INVALID_SOCKET)
            closesocket(listener_);
        if (thread_.joinable())
            thread_.join();
        WSACleanup();
    }

    // The request, once the one answer has gone out.
    std::string Received()
    {
        // No connection at all must not leave the accept waiting, nor a
        // client that stopped reading the answer's sending.
        closesocket(listener_);
        listener_ = INVALID_SOCKET;
        if (const SOCKET client = client_.load(); client != INVALID_SOCKET)
            shutdown(client, SD_BOTH);
        if (thread_.joinable())
            thread_.join();
        return request;
    }

    int port = 0;
    // Whether the whole answer went out (the client read it, or the
    // network took it) before the client closed.
    std::atomic<bool> sentAll{false};

private:
    std::string request;
    std::string answer_;
    SOCKET listener_ = INVALID_SOCKET;
    std::atomic<SOCKET> client_{INVALID_SOCKET};
    std::thread thread_;
};

TEST(FrameGrabber, TheHeaderLinesReachTheServerAsTheyCame)
{
    LoopbackServer server;
    FrameRequest request;
    request.source = "http://127.0.0.1:" + std::to_string(server.port) + "/media/v.mp4?x=1";
    request.headers = "X-Velmina-Token: abc def\r\n";
    FrameResult result;
    std::atomic<bool> cancel{false};
    EXPECT_FALSE(GrabFrame(request, cancel, result)); // the server has no video
    const std::string seen = server.Received();
    EXPECT_EQ(seen.rfind("GET /media/v.mp4?x=1 HTTP/1.1\r\n", 0), 0u) << seen;
    EXPECT_NE(seen.find("\r\nX-Velmina-Token: abc def\r\n"), std::string::npos) << seen;
}

// A web answer is read whole only up to the request's limit: one that says
// it is longer is left unread, and one that turns out longer is cut off at
// the limit; both give no frame. The server sees whether all of it went out
// (64 MiB are more than the network can hold for a client that stopped;
// without the limit the client reads them all).
TEST(FrameGrabber, AWebAnswerLongerThanTheLimitIsNotReadToItsEnd)
{
    const std::string body(64u << 20, '\0');
    struct Case {
        bool declared;
        std::uint64_t limit;
        bool readWhole;
    };
    const Case cases[] = {
        {true, 1u << 20, false},
        {false, 1u << 20, false},
    };
    for (const Case &c : cases) {
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nConnection: close\r\n";
        if (c.declared)
            answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        LoopbackServer server(answer + "\r\n" + body);
        FrameRequest request;
        request.source = "http://127.0.0.1:" + std::to_string(server.port) + "/v.mp4";
        request.webBodyLimit = c.limit;
        FrameResult result;
        std::atomic<bool> cancel{false};
        EXPECT_FALSE(GrabFrame(request, cancel, result)) << c.declared << " " << c.limit;
        server.Received();
        EXPECT_EQ(server.sentAll.load(), c.readWhole) << c.declared << " " << c.limit;
    }
}

#ifdef VELMINA_MEDIA_FIXTURES
std::string Fixture(const char *name)
{
    return std::string(VELMINA_MEDIA_FIXTURES) + "/" + name;
}

TEST(FrameGrabber, AFullHdClipGivesASmallJpegAndItsOwnSize)
{
    Apartment apartment;
    FrameRequest request;
    request.source = Fixture("landscape.mp4");
    request.maxWidth = 320;
    request.timeMs = -5;
    FrameResult result;
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(GrabFrame(request, cancel, result));
    EXPECT_EQ(result.width, 1920);
    EXPECT_EQ(result.height, 1080);
    EXPECT_GT(result.durationMs, 0);
    const Decoded picture = Decode(result.bytes);
    EXPECT_EQ(picture.container, GUID_ContainerFormatJpeg);
    EXPECT_EQ(picture.width, 320u);
    EXPECT_EQ(picture.height, 180u);

    // Before the start reads the first frame.
    FrameResult first;
    request.timeMs = 0;
    ASSERT_TRUE(GrabFrame(request, cancel, first));
    EXPECT_EQ(first.bytes, result.bytes);
}

TEST(FrameGrabber, ATextFileIsNoVideo)
{
    FrameRequest request;
    request.source = Fixture("text.txt");
    FrameResult result;
    std::atomic<bool> cancel{false};
    EXPECT_FALSE(GrabFrame(request, cancel, result));
}
#endif

} // namespace
} // namespace velmina
