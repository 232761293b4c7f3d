#pragma once

// A video into an MP4 (H.264 and AAC) in the host's media cache folder, with
// Media Foundation: the source reader feeds a sink writer, trimmed, scaled
// to the wanted shorter side, capped in frame rate, at the bitrate rule's
// rate, with or without audio. Runs on a job thread; progress comes from the
// written time, the cancel flag is checked before every sample, and every failure
// deletes the output. Wine has no H.264 encoder: there every transcode fails
// cleanly, leaving no file.

#include "media_rules.h"

#include <atomic>
#include <functional>
#include <string>

namespace velmina {

bool Transcode(const TranscodeRequest &request, const std::atomic<bool> &cancel,
               const std::function<void(double)> &progress, TranscodeResult &result);

// %TEMP%\Velmina\video; not created here.
std::wstring MediaCacheDirectory();
// Removes the folder with everything in it; reports nothing.
void ClearMediaCache();

} // namespace velmina
