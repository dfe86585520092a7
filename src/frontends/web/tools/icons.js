// The web game's icons, drawn here at build time: a rising tile on the board's blue, as PNG files.
//
// Shapes are tested per pixel with 4 × 4 samples (signed distances for the rounded squares, crossing counts
// for the arrow), so edges are smooth at every size without any art file. The maskable variant fills the
// whole square and keeps the picture inside the middle 80 % circle that launchers may cut to.
'use strict';

const zlib = require('node:zlib');

const BOARD = [0x1f, 0x6a, 0xa5];
const TILE = [0xf5, 0xb0, 0x41];
const LIGHT = [0xf3, 0xe9, 0xd2];

// Signed distance from (x, y) to a rounded square centred at (cx, cy) with half side h and corner radius r.
function roundedSquare(x, y, cx, cy, h, r) {
  const qx = Math.abs(x - cx) - (h - r);
  const qy = Math.abs(y - cy) - (h - r);
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - r;
}

function insidePolygon(x, y, pts) {
  let inside = false;
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) {
    const [xi, yi] = pts[i];
    const [xj, yj] = pts[j];
    if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// An upward arrow in unit coordinates (0..1 across the tile).
const ARROW = [[0.5, 0.18], [0.84, 0.52], [0.62, 0.52], [0.62, 0.82], [0.38, 0.82], [0.38, 0.52], [0.16, 0.52]];

// The colour (RGBA, 0..255) of one sample at unit coordinates (u, v) of the icon.
function sample(u, v, maskable) {
  const scale = maskable ? 0.62 : 1;  // the maskable picture shrinks into the safe circle
  const x = 0.5 + (u - 0.5) / scale;
  const y = 0.5 + (v - 0.5) / scale;
  let colour = maskable ? [...BOARD, 255] : [0, 0, 0, 0];
  if (!maskable && roundedSquare(u, v, 0.5, 0.5, 0.48, 0.12) <= 0) colour = [...BOARD, 255];
  if (roundedSquare(x, y, 0.5, 0.5, 0.3, 0.07) <= 0) {
    colour = [...TILE, 255];
    const ax = (x - 0.2) / 0.6;
    const ay = (y - 0.2) / 0.6;
    if (insidePolygon(ax, ay, ARROW)) colour = [...LIGHT, 255];
  }
  return colour;
}

function draw(size, maskable) {
  const rgba = Buffer.alloc(size * size * 4);
  const n = 4;
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      const acc = [0, 0, 0, 0];
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const c = sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size, maskable);
          acc[0] += c[0] * c[3];
          acc[1] += c[1] * c[3];
          acc[2] += c[2] * c[3];
          acc[3] += c[3];
        }
      }
      const o = (py * size + px) * 4;
      const a = acc[3] / (n * n);
      for (let k = 0; k < 3; k++) rgba[o + k] = acc[3] ? Math.round(acc[k] / acc[3]) : 0;
      rgba[o + 3] = Math.round(a);
    }
  }
  return png(size, size, rgba);
}

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let i = 0; i < 256; i++) {
    let c = i;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[i] = c >>> 0;
  }
  return t;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// An 8-bit RGBA PNG, each row unfiltered.
function png(w, h, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  const rows = Buffer.alloc((w * 4 + 1) * h);
  for (let y = 0; y < h; y++) rgba.copy(rows, y * (w * 4 + 1) + 1, y * w * 4, (y + 1) * w * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// A .ico holding one PNG (every browser reads PNG entries).
function ico(pngData, size) {
  const head = Buffer.alloc(22);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(1, 4);
  head[6] = size;
  head[7] = size;
  head.writeUInt16LE(1, 10);
  head.writeUInt16LE(32, 12);
  head.writeUInt32LE(pngData.length, 14);
  head.writeUInt32LE(22, 18);
  return Buffer.concat([head, pngData]);
}

module.exports = { draw, ico, png, crc32 };
