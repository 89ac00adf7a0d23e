// Layout numbers of the diagram's three drawings, free of the canvas: the
// renderer draws what these functions place, and the tests check the numbers.
import { baseName, shownName } from '../lib/path.js';

export const MAX_FILES = 50;
export const ZOOM_MIN = 0.05;
export const ZOOM_MAX = 10;
const PIE_LABEL_MIN_ANGLE = 0.2;
const PIE_LABELS_MAX = 8;
const TREEMAP_MIN_PART = 10;

// The drawn files: the first 50 entries, largest first; the sort is stable.
export function prepareFiles(topFiles, fmtSize) {
  const list = Array.isArray(topFiles) ? topFiles.slice(0, MAX_FILES) : [];
  const files = list.map((f, index) => {
    const size = Number(f && f.size) || 0;
    return {
      path: (f && f.path) || '?',
      size,
      // Sizes are written by the page's one formatter, never taken from the
      // back end's own text, so every view rounds a size the same way.
      size_human: fmtSize ? fmtSize(size) : String(size),
      index,
    };
  });
  return files.sort((a, b) => b.size - a.size);
}

export function shorten(name, n) {
  const s = String(name ?? '');
  if (s.length <= n) return s;
  if (n <= 1) return s.slice(0, 1);
  return s.slice(0, n - 1) + '…';
}

// The file's name for a label, as every view draws a name (shownName): its
// last component, or the whole path when it has none.
export function labelName(path) {
  const name = baseName(path);
  return shownName(name || String(path ?? ''));
}

export function pieLayout(files, W, H) {
  const legendW = Math.min(120, 0.18 * W);
  const area = W - legendW - 18;
  const cx = 6 + area / 2;
  const cy = H / 2;
  const r = Math.min(area / 2, H / 2) - 4;
  // Shares are of the real total; only an empty set of files divides by 1.
  const sum = files.reduce((acc, f) => acc + f.size, 0);
  const total = sum > 0 ? sum : 1;
  let angle = -Math.PI / 2;
  const slices = files.map((f) => {
    const start = angle;
    angle += (f.size / total) * 2 * Math.PI;
    return { start, end: angle };
  });
  return { cx, cy, r, legendX: W - legendW - 6, legendW, total, sum, slices };
}

// Labels of the first eight slices wider than 0.2 radians; a label whose box
// overlaps an earlier one is left out. `measure` gives a text's width.
export function pieLabels(files, layout, measure) {
  const boxes = [];
  const out = [];
  for (let k = 0; k < files.length && k < PIE_LABELS_MAX; k++) {
    const { start, end } = layout.slices[k];
    if (end - start <= PIE_LABEL_MIN_ANGLE) continue;
    const mid = (start + end) / 2;
    const text = shorten(labelName(files[k].path), 16);
    const x = layout.cx + Math.cos(mid) * layout.r * 0.65;
    const y = layout.cy + Math.sin(mid) * layout.r * 0.65;
    const w = measure(text) + 4;
    const box = { x0: x - w / 2, x1: x + w / 2, y0: y - 5.5, y1: y + 5.5 };
    if (boxes.some((b) => box.x0 < b.x1 && box.x1 > b.x0 && box.y0 < b.y1 && box.y1 > b.y0)) continue;
    boxes.push(box);
    out.push({ index: k, text, x, y });
  }
  return out;
}

function bestSplit(items, areas, wide, L, O) {
  const V = items.reduce((acc, k) => acc + areas[k], 0);
  let best = 1;
  let bestScore = Infinity;
  let acc = 0;
  for (let k = 1; k < items.length; k++) {
    acc += areas[items[k - 1]];
    const q = acc / V;
    const r1 = wide ? (q * L) / O : O / (q * L);
    const r2 = wide ? ((1 - q) * L) / O : O / ((1 - q) * L);
    const score = Math.max(r1, r2) + 2 * Math.abs(q - 0.5);
    if (score < bestScore) {
      bestScore = score;
      best = k;
    }
  }
  return { k: best, V };
}

// Tree-map rectangles in the order they are made, or null for "No data".
export function treemapLayout(files, W, H) {
  const w = W - 8;
  const h = H - 26;
  if (!files.length || w < 20 || h < 20) return null;
  const A = w * h;
  const T = files.reduce((acc, f) => acc + f.size, 0) || 1;
  const raw = files.map((f) => Math.max(0.001 * A, (f.size / T) * A));
  const scale = A / raw.reduce((a, b) => a + b, 0);
  const areas = raw.map((a) => a * scale);
  const rects = [];
  const stack = [{ x: 4, y: 4, w, h, items: files.map((_, k) => k) }];
  while (stack.length) {
    const rect = stack.pop();
    if (rect.items.length === 0) continue;
    if (rect.items.length === 1) {
      rects.push({ index: rect.items[0], x: rect.x, y: rect.y, w: rect.w, h: rect.h });
      continue;
    }
    const wide = rect.w >= rect.h;
    const { k, V } = bestSplit(rect.items, areas, wide, wide ? rect.w : rect.h, wide ? rect.h : rect.w);
    const firstItems = rect.items.slice(0, k);
    const B = firstItems.reduce((acc, i) => acc + areas[i], 0) / V;
    if (wide) {
      const w1 = Math.max(TREEMAP_MIN_PART, B * rect.w);
      stack.push({ x: rect.x, y: rect.y, w: w1, h: rect.h, items: firstItems });
      stack.push({ x: rect.x + w1, y: rect.y, w: Math.max(TREEMAP_MIN_PART, rect.w - w1), h: rect.h, items: rect.items.slice(k) });
    } else {
      const h1 = Math.max(TREEMAP_MIN_PART, B * rect.h);
      stack.push({ x: rect.x, y: rect.y, w: rect.w, h: h1, items: firstItems });
      stack.push({ x: rect.x, y: rect.y + h1, w: rect.w, h: Math.max(TREEMAP_MIN_PART, rect.h - h1), items: rect.items.slice(k) });
    }
  }
  return rects;
}

export function barLayout(n, W, H) {
  const u = H - 24;
  const b = Math.max(6, Math.min(14, Math.floor(u / n))) * 3;
  const g = Math.max(2, Math.floor(0.25 * b));
  const m = Math.max(1, Math.min(n, Math.floor(u / (b + g))));
  const top = Math.max(4, Math.floor((u - m * (b + g)) / 2));
  return { trackX: 8, trackW: W - 16, barH: b, gap: g, count: m, top };
}

export function barLength(size, reference, trackW) {
  const pct = reference > 0 ? (size / reference) * 100 : 0;
  return { pct, length: Math.max(2, Math.round((trackW * pct) / 100)) };
}

export function contentBox(mode, baseW, baseH) {
  if (baseW === 0 && baseH === 0) return mode === 'bar' ? { w: 1200, h: 400 } : { w: 0, h: 200 };
  return { w: baseW, h: baseH };
}

export function fitZoom(viewW, viewH, content, mode, hasFiles) {
  if (!hasFiles) return { zoom: 1, panX: 0, panY: 0 };
  const zoom = Math.min(viewW / (content.w + 20), viewH / (content.h + 20)) * (mode === 'bar' ? 1 : 0.92);
  return { zoom, panX: (viewW - content.w * zoom) / 2, panY: (viewH - content.h * zoom) / 2 };
}

export function clampZoom(z) {
  const v = Number(z);
  if (!Number.isFinite(v)) return 1;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, v));
}

// Wheel zoom about the pointer: the point under it stays under it.
export function zoomAbout(pointer, offset, oldZoom, newZoom) {
  return pointer - (newZoom / oldZoom) * (pointer - offset);
}

export function pointInSlice(px, py, s) {
  const dx = px - s.cx;
  const dy = py - s.cy;
  if (Math.hypot(dx, dy) > s.radius) return false;
  const TWO_PI = 2 * Math.PI;
  const norm = (a) => ((a % TWO_PI) + TWO_PI) % TWO_PI;
  const a = norm(Math.atan2(dy, dx));
  const start = norm(s.startAngle);
  const span = s.endAngle - s.startAngle;
  if (span >= TWO_PI) return true;
  const rel = norm(a - start);
  return rel <= span;
}

export function pointInRect(px, py, r) {
  return px >= r.x && px <= r.x + r.w && py >= r.y && py <= r.y + r.h;
}

// Colour steps on 0..255 channels, whatever notation the colour came in.
export function parseColour(c) {
  const s = String(c).trim();
  let m = /^#([0-9a-f]{3})$/i.exec(s);
  if (m) return m[1].split('').map((h) => parseInt(h + h, 16));
  m = /^#([0-9a-f]{6})/i.exec(s);
  if (m) return [0, 2, 4].map((i) => parseInt(m[1].slice(i, i + 2), 16));
  m = /^rgba?\(([^)]+)\)/i.exec(s);
  if (m) return m[1].split(',').slice(0, 3).map((v) => Math.round(parseFloat(v)) || 0);
  return [0, 0, 0];
}

export const toHex = (rgb) => '#' + rgb.map((v) => Math.max(0, Math.min(255, v)).toString(16).padStart(2, '0')).join('');

export function lighten(c, p) {
  return toHex(parseColour(c).map((v) => Math.min(255, v + Math.round(2.55 * p))));
}

export function darken(c, p) {
  return toHex(parseColour(c).map((v) => Math.max(0, v - Math.round(2.55 * p))));
}

export function blend(a, b, f) {
  const x = parseColour(a);
  const y = parseColour(b);
  return toHex(x.map((v, i) => Math.round(v + (y[i] - v) * f)));
}
