// Draws the page's own pictures into frontend/: the About box's logo
// (256 x 256), the 64 x 64 favicon, and the three pictures of the About
// box's credits. They are sources, committed as drawn; run this again only
// to change them. Shapes are sampled 4 x 4 per pixel for smooth edges and
// written as RGBA PNG.
// Usage: node tools/draw-pictures.mjs
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import zlib from 'node:zlib';
import { FRONTEND } from './page-bundles.mjs';

const SAMPLES = 4;
const BLUE = [0x58, 0xa6, 0xff];
const GREEN = [0x3f, 0xb9, 0x50];
const ORANGE = [0xd2, 0x99, 0x22];
const RED = [0xf8, 0x51, 0x49];
const PURPLE = [0xbc, 0x8c, 0xff];
const INK = [0x0d, 0x11, 0x17];
const WHITE = [0xff, 0xff, 0xff];

// A picture of `size` pixels from `paint(x, y)`, which gives the colour at
// a point of the unit square (0..1 both ways, y down) or null for none.
function draw(size, paint) {
  const rgba = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      const sum = [0, 0, 0, 0];
      for (let sy = 0; sy < SAMPLES; sy++) {
        for (let sx = 0; sx < SAMPLES; sx++) {
          const c = paint((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size);
          if (!c) continue;
          sum[0] += c[0]; sum[1] += c[1]; sum[2] += c[2]; sum[3] += 1;
        }
      }
      const o = (py * size + px) * 4;
      if (sum[3] === 0) continue;
      for (let k = 0; k < 3; k++) rgba[o + k] = Math.round(sum[k] / sum[3]);
      rgba[o + 3] = Math.round((255 * sum[3]) / (SAMPLES * SAMPLES));
    }
  }
  return png(size, size, rgba);
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

function png(w, h, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);  // 8 bits, RGBA, deflate, no filter choice, no interlace
  const rows = Buffer.alloc((w * 4 + 1) * h);
  for (let y = 0; y < h; y++) rgba.copy(rows, y * (w * 4 + 1) + 1, y * w * 4, (y + 1) * w * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The logo: a ring cut into the shares of a disk, as the diagram draws one.
// Shares from three o'clock, turning against the clock.
const SHARES = [[0.07, RED], [0.11, ORANGE], [0.2, GREEN], [0.62, BLUE]];

function logo(x, y) {
  const dx = x - 0.5;
  const dy = y - 0.5;
  const r = Math.hypot(dx, dy);
  if (r > 0.46 || r < 0.2) return null;
  let turn = Math.atan2(-dy, dx) / (2 * Math.PI);
  if (turn < 0) turn += 1;
  let from = 0;
  for (const [share, colour] of SHARES) {
    if (turn < from + share) return colour;
    from += share;
  }
  return SHARES.at(-1)[1];
}

// The credits' pictures: a round badge of one colour with a mark of the
// program's views on it.
const inBadge = (x, y) => Math.hypot(x - 0.5, y - 0.5) <= 0.48;
const inRect = (x, y, [l, t, w, h]) => x >= l && x <= l + w && y >= t && y <= t + h;

const badge = (colour, mark) => (x, y) => {
  if (!inBadge(x, y)) return null;
  return mark(x, y) ? WHITE : colour;
};

// Rows of a tree list, each shorter than the one above.
const treeRows = (x, y) => [[0.26, 0.3, 0.5, 0.09], [0.34, 0.455, 0.36, 0.09], [0.34, 0.61, 0.24, 0.09]].some((r) => inRect(x, y, r));
// The tiles of a tree map.
const tiles = (x, y) => [[0.25, 0.25, 0.28, 0.5], [0.57, 0.25, 0.18, 0.23], [0.57, 0.52, 0.18, 0.23]].some((r) => inRect(x, y, r));
// A star with two bodies about it.
const stars = (x, y) => Math.hypot(x - 0.5, y - 0.5) <= 0.09 || Math.hypot(x - 0.3, y - 0.36) <= 0.05
  || Math.hypot(x - 0.7, y - 0.66) <= 0.06 || Math.abs(Math.hypot((x - 0.5) / 1.35, y - 0.5) - 0.18) <= 0.012;

const PICTURES = {
  'images/logo6_about.png': draw(256, logo),
  'favicon.png': draw(64, logo),
  'images/contributors/tree.png': draw(96, badge(GREEN, treeRows)),
  'images/contributors/tiles.png': draw(96, badge(PURPLE, tiles)),
  'images/contributors/stars.png': draw(96, badge(INK, stars)),
};

for (const [rel, bytes] of Object.entries(PICTURES)) {
  const file = path.join(FRONTEND, rel);
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, bytes);
  console.log(rel, bytes.length, 'bytes');
}
