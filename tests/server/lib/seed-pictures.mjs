// Pictures of the seeded server, made here rather than shipped: a PNG of
// horizontal bands, one colour each.
import { deflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// bands: [[r, g, b], ...] from top to bottom, of equal height.
// A truecolour PNG of the filtered rows given.
function truecolourPng(width, height, raw, level) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // truecolour
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([signature, chunk('IHDR', header), chunk('IDAT', deflateSync(raw, { level })), chunk('IEND', Buffer.alloc(0))]);
}

export function bandsPng(width, height, bands) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const [r, g, b] = bands[Math.min(bands.length - 1, Math.floor((y * bands.length) / height))];
    const row = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) raw.set([r, g, b], row + 1 + x * 3);
  }
  return truecolourPng(width, height, raw, -1);
}

// A PNG of one colour per band, top to bottom, made without holding its
// pixels: every row is filtered against its left neighbour (the first of a
// band) or the row above, so all but a few of its bytes are zeros, which a
// zeroed buffer gives for free and deflate takes at once.
export function plainPng(width, height, bands) {
  const stride = width * 3 + 1;
  const raw = Buffer.alloc(stride * height);
  let band = -1;
  for (let y = 0; y < height; y++) {
    const now = Math.min(bands.length - 1, Math.floor((y * bands.length) / height));
    const row = y * stride;
    if (now !== band) {
      band = now;
      raw[row] = 1; // Sub: the first pixel, then differences of zero
      raw.set(bands[now], row + 1);
    } else {
      raw[row] = 2; // Up: the same as the row above
    }
  }
  return truecolourPng(width, height, raw, 1);
}

// An animated GIF of whole frames, one colour each ([r, g, b] per frame),
// shown `delayCs` hundredths of a second apiece and looping for ever. The
// image data is written with 8-bit codes and a clear code before the table
// would grow, so no compression is needed.
export function framesGif(width, height, colours, delayCs = 20) {
  const palette = Buffer.alloc(128 * 3);
  colours.forEach(([r, g, b], i) => palette.set([r, g, b], i * 3));
  const word = (n) => Buffer.from([n & 0xff, (n >> 8) & 0xff]);
  const parts = [
    Buffer.from('GIF89a', 'latin1'), word(width), word(height),
    Buffer.from([0xf6, 0, 0]), // a global table of 128 colours
    palette,
    Buffer.from([0x21, 0xff, 0x0b]), Buffer.from('NETSCAPE2.0', 'latin1'), Buffer.from([3, 1, 0, 0, 0]),
  ];
  colours.forEach((_, index) => {
    parts.push(Buffer.from([0x21, 0xf9, 4, 0]), word(delayCs), Buffer.from([0, 0]));
    parts.push(Buffer.from([0x2c]), word(0), word(0), word(width), word(height), Buffer.from([0]));
    const codes = [];
    const pixels = width * height;
    for (let p = 0; p < pixels; p++) {
      if (p % 120 === 0) codes.push(128); // clear
      codes.push(index);
    }
    codes.push(129); // end
    const data = Buffer.from(codes);
    parts.push(Buffer.from([7]));
    for (let at = 0; at < data.length; at += 255) {
      const block = data.subarray(at, at + 255);
      parts.push(Buffer.from([block.length]), block);
    }
    parts.push(Buffer.from([0]));
  });
  parts.push(Buffer.from([0x3b]));
  return Buffer.concat(parts);
}
