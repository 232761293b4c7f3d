#!/bin/sh
# The frame grabber's fixtures, made with FFmpeg at build time rather than
# kept in the tree: a one-second 1920 × 1080 H.264 clip in MP4, and a text
# file that is no video.
set -eu
out="$1"
mkdir -p "$out"
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=1" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -movflags +faststart "$out/landscape.mp4.tmp.mp4"
mv "$out/landscape.mp4.tmp.mp4" "$out/landscape.mp4"
printf 'not a video\n' >"$out/text.txt"
