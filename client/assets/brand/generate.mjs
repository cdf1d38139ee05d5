// Draws the Noralux brand mark and writes every raster the product ships:
//   client/assets/brand/noralux-mark.png        512 x 512, the square mark
//   client/assets/brand/noralux-foreground.png  1024 x 1024, the glyph alone on transparency
//   client/public/favicon.ico                   16, 32 and 48 px (PNG entries)
//   host/platform/linux/window_icon_pixels.cpp  32 x 32 RGBA, the mark on #060810
// The mark: a violet gradient square, a light ring and a play triangle inside it.
// Run from the repository root: node client/assets/brand/generate.mjs
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const BACKGROUND = [6, 8, 16];
const GRADIENT_FROM = [91, 33, 182]; // deep violet, bottom left
const GRADIENT_TO = [167, 139, 250]; // brand light, top right
const GLYPH = [247, 248, 251];

// Signed distances in unit space (0..1 across the image).
function roundedSquare(x, y, half, radius) {
  const qx = Math.abs(x - 0.5) - half + radius;
  const qy = Math.abs(y - 0.5) - half + radius;
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - radius;
}

function ring(x, y, radius, width) {
  return Math.abs(Math.hypot(x - 0.5, y - 0.5) - radius) - width / 2;
}

// A play triangle pointing right, centred on its centroid, rounded a little.
function playTriangle(x, y, size) {
  const cx = 0.5 + size * 0.08;
  const px = x - cx;
  const py = y - 0.5;
  const h = size * 0.5;
  const edges = [
    [-h * 0.6, -h, -h * 0.6, h],
    [-h * 0.6, h, h * 0.9, 0],
    [h * 0.9, 0, -h * 0.6, -h],
  ];
  let distance = -Infinity;
  for (const [ax, ay, bx, by] of edges) {
    const ex = bx - ax;
    const ey = by - ay;
    const length = Math.hypot(ex, ey);
    // Outward normal of a clockwise-listed edge in screen coordinates.
    const nx = -ey / length;
    const ny = ex / length;
    distance = Math.max(distance, (px - ax) * nx + (py - ay) * ny);
  }
  return distance + size * 0.02;
}

function glyph(x, y) {
  return Math.min(ring(x, y, 0.3, 0.06), playTriangle(x, y, 0.3));
}

function blend(under, over, alpha) {
  return under.map((value, index) => value + (over[index] - value) * alpha);
}

// Renders with 4 x 4 supersampling; `shade(x, y)` gives [r, g, b, a] in 0..255 / 0..1.
function render(size, shade) {
  const pixels = Buffer.alloc(size * size * 4);
  const samples = 4;
  for (let row = 0; row < size; row += 1) {
    for (let column = 0; column < size; column += 1) {
      let r = 0;
      let g = 0;
      let b = 0;
      let a = 0;
      for (let sy = 0; sy < samples; sy += 1) {
        for (let sx = 0; sx < samples; sx += 1) {
          const x = (column + (sx + 0.5) / samples) / size;
          const y = (row + (sy + 0.5) / samples) / size;
          const [cr, cg, cb, ca] = shade(x, y);
          r += cr * ca;
          g += cg * ca;
          b += cb * ca;
          a += ca;
        }
      }
      const offset = (row * size + column) * 4;
      const count = samples * samples;
      pixels[offset] = a > 0 ? Math.round(r / a) : 0;
      pixels[offset + 1] = a > 0 ? Math.round(g / a) : 0;
      pixels[offset + 2] = a > 0 ? Math.round(b / a) : 0;
      pixels[offset + 3] = Math.round((a / count) * 255);
    }
  }
  return pixels;
}

function markShade(x, y, { half, radius, backdrop }) {
  const t = Math.min(1, Math.max(0, (x + (1 - y)) / 2));
  const fill = blend(GRADIENT_FROM, GRADIENT_TO, t);
  const insideSquare = roundedSquare(x, y, half, radius) <= 0;
  const insideGlyph = insideSquare && glyph(x, y) <= 0;
  if (insideGlyph) return [...GLYPH, 1];
  if (insideSquare) return [...fill, 1];
  return backdrop ? [...backdrop, 1] : [0, 0, 0, 0];
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function png(size, pixels) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const rows = [];
  for (let row = 0; row < size; row += 1) {
    rows.push(Buffer.from([0]), pixels.subarray(row * size * 4, (row + 1) * size * 4));
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows), { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function ico(images) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2); // icon
  header.writeUInt16LE(images.length, 4);
  const directory = [];
  let offset = 6 + 16 * images.length;
  for (const { size, data } of images) {
    const entry = Buffer.alloc(16);
    entry[0] = size >= 256 ? 0 : size;
    entry[1] = size >= 256 ? 0 : size;
    entry.writeUInt16LE(1, 4); // colour planes
    entry.writeUInt16LE(32, 6); // bits per pixel
    entry.writeUInt32LE(data.length, 8);
    entry.writeUInt32LE(offset, 12);
    offset += data.length;
    directory.push(entry);
  }
  return Buffer.concat([header, ...directory, ...images.map((image) => image.data)]);
}

function cppIcon(pixels) {
  const lines = [];
  for (let offset = 0; offset < pixels.length; offset += 16) {
    lines.push('    ' + [...pixels.subarray(offset, offset + 16)].map((v) => `${v},`).join(' '));
  }
  return `// Generated by client/assets/brand/generate.mjs: the 32 x 32 window icon,
// the brand mark on #060810, as straight (non-premultiplied) RGBA rows.
#include "platform/linux/window_icon_pixels.hpp"

namespace noralux::platform {

const std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> kWindowIconPixels = {
${lines.join('\n')}
};

}  // namespace noralux::platform
`;
}

const mark = { half: 0.5, radius: 0 };
writeFileSync(
  'client/assets/brand/noralux-mark.png',
  png(
    512,
    render(512, (x, y) => markShade(x, y, mark)),
  ),
);

writeFileSync(
  'client/assets/brand/noralux-foreground.png',
  png(
    1024,
    render(1024, (x, y) => (glyph(x, y) <= 0 ? [...GLYPH, 1] : [0, 0, 0, 0])),
  ),
);

const onBackground = { half: 0.44, radius: 0.12, backdrop: BACKGROUND };
writeFileSync(
  'client/public/favicon.ico',
  ico(
    [16, 32, 48].map((size) => ({
      size,
      data: png(
        size,
        render(size, (x, y) => markShade(x, y, { half: 0.5, radius: 0.18 })),
      ),
    })),
  ),
);

writeFileSync(
  'host/platform/linux/window_icon_pixels.cpp',
  cppIcon(render(32, (x, y) => markShade(x, y, onBackground))),
);
