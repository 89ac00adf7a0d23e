// Small picture files for the end-to-end tests, made here: a PNG of one
// colour and a grey baseline JPEG whose comment makes each file its own.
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

const be16 = (v) => [(v >> 8) & 0xff, v & 0xff];

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// A `width` x `height` PNG filled with [r, g, b].
export function pngFilled(width, height, [r, g, b] = [200, 40, 40]) {
  const head = Buffer.alloc(13);
  head.writeUInt32BE(width, 0);
  head.writeUInt32BE(height, 4);
  head.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB
  const row = Buffer.from([0, ...Array.from({ length: width }, () => [r, g, b]).flat()]);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', head), chunk('IDAT', deflateSync(pixels)), chunk('IEND', Buffer.alloc(0))]);
}

// A Huffman table with the one code "0" for symbol 0.
const oneCodeTable = (classAndId) => [0xff, 0xc4, ...be16(2 + 1 + 16 + 1), classAndId, 1, ...new Array(15).fill(0), 0];

// A grey `width` x `height` baseline JPEG (every block "no change", "end of
// block") with `comment` in a comment segment.
export function jpegGrey(width, height, comment = '') {
  const blocks = Math.ceil(width / 8) * Math.ceil(height / 8);
  const text = Buffer.from(comment, 'utf8');
  const bits = 2 * blocks;
  const scanBytes = new Array(Math.floor(bits / 8)).fill(0);
  if (bits % 8) scanBytes.push(0xff >> (bits % 8));
  return Buffer.from([
    0xff, 0xd8,
    0xff, 0xfe, ...be16(2 + text.length), ...text,
    0xff, 0xdb, ...be16(2 + 1 + 64), 0, ...new Array(64).fill(1),
    0xff, 0xc0, ...be16(2 + 6 + 3), 8, ...be16(height), ...be16(width), 1, 1, 0x11, 0,
    ...oneCodeTable(0x00), ...oneCodeTable(0x10),
    0xff, 0xda, ...be16(2 + 1 + 2 + 3), 1, 1, 0, 0, 63, 0, ...scanBytes,
    0xff, 0xd9,
  ]);
}
