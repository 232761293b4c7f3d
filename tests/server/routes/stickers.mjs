// The official sticker packs (GET /api/stickers) and the public sticker
// files, asked for without a bearer: the pictures of the built-in packs
// ("/public/stickers/<Name><n>.png", as the apps build their addresses),
// the clips of the video pack ("/public/stickers/LoopCat<n>.mp4") and the
// stickers a test or the seed planted in store.stickers.
import { failure } from '../lib/app.mjs';
import { bandsPng } from '../lib/seed-pictures.mjs';
import { seedRoundVideo } from '../lib/seed-video.mjs';
import { WORST_PACKS } from '../lib/worst.mjs';

// The catalogue: the three built-in packs, one the apps leave out
// (" Sleepy ", its id padded) and a pack of video stickers.
export const OFFICIAL_PACKS = [
  { id: 'moonheart', displayName: 'Moonheart', filePrefix: 'Moonheart', count: 10, ext: 'png', emoji: '🌙' },
  { id: 'ninjagamer', displayName: 'NinjaGamer', filePrefix: 'NinjaGamer', count: 9, ext: 'png', emoji: '🎮' },
  { id: 'rainbowparrot', displayName: 'RainbowParrot', filePrefix: 'RainbowParrot', count: 10, ext: 'png', emoji: '🦜' },
  { id: ' Sleepy ', displayName: 'Sleepy', filePrefix: 'Sleepy', count: 4, ext: 'png', emoji: '😴' },
  { id: 'loopcats', displayName: 'LoopCats', filePrefix: 'LoopCat', count: 3, ext: 'mp4', emoji: '🐈' },
];
const VIDEO_STICKER = /^LoopCat([1-3])\.mp4$/;

// name -> [sticker count, [r, g, b] of its top band].
const DEFAULT_PACKS = {
  Moonheart: [10, [0x3b, 0x4a, 0x8c]],
  NinjaGamer: [9, [0x2f, 0x80, 0x4a]],
  RainbowParrot: [10, [0xd9, 0x4f, 0x2b]],
};
const DEFAULT_PICTURE = /^([A-Za-z]+)([1-9][0-9]*)\.png$/;

// Each picture differs from the next by its lower band's shade, so a test
// can tell which one was drawn.
function defaultPicture(name) {
  const match = DEFAULT_PICTURE.exec(name);
  const pack = match && DEFAULT_PACKS[match[1]];
  const n = match ? Number(match[2]) : 0;
  if (!pack || n > pack[0]) return null;
  const shade = Math.min(255, 40 + n * 20);
  return bandsPng(128, 128, [pack[1], [shade, shade, shade]]);
}

export default function stickerRoutes(app, deps) {
  const { store } = deps;
  const made = new Map();

  // A worst-case server's catalogue adds packs of a count no catalogue should send.
  const packs = store.worst ? [...OFFICIAL_PACKS, ...WORST_PACKS] : OFFICIAL_PACKS;
  app.get('/api/stickers', () => ({ packs }), { auth: true });

  app.get('/public/stickers/:name', ({ params, res }) => {
    if (VIDEO_STICKER.test(params.name)) {
      const clip = seedRoundVideo();
      if (!clip) throw failure(404, 'Файл не найден');
      res.writeHead(200, { 'content-type': 'video/mp4', 'content-length': clip.length });
      return res.end(clip);
    }
    let bytes = store.stickers.get(params.name);
    let type = params.name.endsWith('.gif') ? 'image/gif' : 'application/octet-stream';
    if (!bytes) {
      if (!made.has(params.name)) made.set(params.name, defaultPicture(params.name));
      bytes = made.get(params.name);
      type = 'image/png';
    }
    if (!bytes) throw failure(404, 'Файл не найден');
    res.writeHead(200, { 'content-type': type, 'content-length': bytes.length });
    res.end(bytes);
  });
}
