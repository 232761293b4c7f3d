// The clip the servers' seeds play, made here rather than shipped: a short
// silent H.264 clip of FFmpeg's moving test pattern, so a player decodes
// real frames from it. The seeded server's round videos, the video sticker
// pack and the video of Boris's posts post (routes/posts.mjs) are this
// clip. Made once per process with the ffmpeg command
// (scripts/install-deps installs it); without it those are left out and
// stderr says so.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const SEED_ROUND_VIDEO = { name: 'seed-round.mp4', side: 240, fps: 15, seconds: 2 };

let made; // undefined: not tried yet; null: could not be made

function encode(codecArgs) {
  const dir = mkdtempSync(join(tmpdir(), 'velmina-seed-video-'));
  const out = join(dir, SEED_ROUND_VIDEO.name);
  try {
    const { side, fps, seconds } = SEED_ROUND_VIDEO;
    const run = spawnSync('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-nostdin', '-y',
      '-f', 'lavfi', '-i', `testsrc2=size=${side}x${side}:rate=${fps}:duration=${seconds}`,
      ...codecArgs, '-pix_fmt', 'yuv420p', '-an', '-movflags', '+faststart', out,
    ], { stdio: ['ignore', 'ignore', 'pipe'], timeout: 30000 });
    if (run.error || run.status !== 0) return { error: run.error?.message || run.stderr?.toString().trim() || `status ${run.status}` };
    return { bytes: readFileSync(out) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The clip's bytes, or null when ffmpeg is missing or failed.
export function seedRoundVideo(log = (line) => process.stderr.write(`${line}\n`)) {
  if (made !== undefined) return made;
  // H.264 as the app's own round videos are; MPEG-4 Part 2 where the
  // build has no x264.
  let result = encode(['-c:v', 'libx264', '-preset', 'veryfast', '-g', String(SEED_ROUND_VIDEO.fps)]);
  if (!result.bytes) result = encode(['-c:v', 'mpeg4', '-q:v', '5']);
  made = result.bytes && result.bytes.length > 0 ? result.bytes : null;
  if (!made) log(`test server: no seeded round video (ffmpeg: ${result.error})`);
  return made;
}
