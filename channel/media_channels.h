#pragma once

// The names of the host's media channels, shared by the host and the app so
// both ends agree: video frames and notification state, video compression
// (with the host's "updateProgress" calls back to the app) and video
// trimming.

namespace velmina::channel {

inline constexpr char kVideoChannel[] = "velmina/video";
inline constexpr char kVideoCompressChannel[] = "velmina/video_compress";
inline constexpr char kVideoTrimChannel[] = "velmina/video_trim";

} // namespace velmina::channel
