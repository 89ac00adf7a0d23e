// Canvas drawing of the diagram's pie chart, tree map and bars. Each function
// draws in the content box (W x H) and returns the hit shapes in drawing
// order; the renderer has already applied the offset and the zoom.
import { fmtSize, canvasShadowBlur } from '../lib/format.js';
import { tr } from '../lib/tr.js';
import {
  pieLayout, pieLabels, treemapLayout, barLayout, barLength, shorten, labelName, lighten, darken, blend,
} from './layout.js';

const RIPPLE_MS = 240;
const LEGEND_ROWS = 18;

export const SCHEMES = {
  default: ['#58a6ff', '#3fb950', '#d29922', '#f85149', '#bc8cff', '#79c0ff', '#56d364', '#e3b341', '#ff7b72', '#d2a8ff', '#8b949e', '#484f58', '#f0883e', '#7ee787', '#a5d6ff', '#ffa657', '#ff7b72', '#c9d1d9', '#f778ba', '#db6d28'],
  forest: ['#1a3c2a', '#2d6a4f', '#40916c', '#52b788', '#74c69d', '#95d5b2', '#b7e4c7', '#d8f3dc', '#52796f', '#354f52', '#2d6a4f', '#40916c', '#52b788', '#74c69d', '#95d5b2', '#6b705c', '#7f8c6b', '#a5a58d', '#cb997e', '#936639'],
  desert: ['#f4a460', '#e8b87a', '#d4a373', '#c9955e', '#e9c46a', '#f4d06f', '#f8f0e3', '#faedcd', '#e3b341', '#d29922', '#cc8b3c', '#b5835a', '#a67c52', '#8b5e34', '#6b4226', '#f4a261', '#e76f51', '#db6d28', '#c75b22', '#a84a1c'],
  ice: ['#e0f7fa', '#b2ebf2', '#80deea', '#4dd0e1', '#26c6da', '#00bcd4', '#00acc1', '#0097a7', '#00838f', '#006064', '#e0f7fa', '#b2ebf2', '#80deea', '#4dd0e1', '#26c6da', '#84ffff', '#18ffff', '#00e5ff', '#00b8d4', '#0091ea'],
  fairy: ['#fce4ec', '#f8bbd0', '#f48fb1', '#f06292', '#ec407a', '#e91e63', '#d81b60', '#c2185b', '#ad1457', '#880e4f', '#f3e5f5', '#e1bee7', '#ce93d8', '#ba68c8', '#ab47bc', '#9c27b0', '#8e24aa', '#7b1fa2', '#6a1b9a', '#4a148c'],
};
export const HIGHLIGHT = { default: '#ffd700', forest: '#f8f9a0', desert: '#ff6b35', ice: '#ffffff', fairy: '#fff0f5' };

export function palette(light) {
  return light
    ? { bg: '#ffffff', text: '#1f2328', muted: '#656d76', label: 'rgba(31,35,56,0.92)', label2: 'rgba(31,35,56,0.72)', hoverBar: '#9a6700', firstBar: '#953800' }
    : { bg: '#0d1117', text: '#e6edf3', muted: '#8b949e', label: 'rgba(255,255,255,0.9)', label2: 'rgba(255,255,255,0.7)', hoverBar: '#ffd700', firstBar: '#f8c87a' };
}

export function itemColour(theme, k, light) {
  const c = (SCHEMES[theme] || SCHEMES.fairy)[k % 20];
  return light ? darken(c, 42) : c;
}

const blur = (r) => (typeof canvasShadowBlur === 'function' ? canvasShadowBlur(r) : r);

function fillFor(d, k) {
  const base = itemColour(d.theme, k, d.light);
  const hl = HIGHLIGHT[d.theme] || HIGHLIGHT.fairy;
  const hovered = k === d.hovered;
  const selected = k === d.selected;
  if (hovered) return { fill: hl, hovered, selected };
  if (selected) return { fill: blend(base, hl, 0.5), hovered, selected };
  return { fill: base, hovered, selected };
}

function rippleShare(d) {
  if (!d.mouseInside || !d.rippleTime) return null;
  const t = (d.now - d.rippleTime) / RIPPLE_MS;
  return t >= 0 && t < 1 ? t : null;
}

export function drawPie(ctx, d, W, H) {
  const files = d.files;
  const L = pieLayout(files, W, H);
  const regions = [];
  const col = d.colours;
  files.forEach((f, k) => {
    const { start, end } = L.slices[k];
    const { fill, hovered, selected } = fillFor(d, k);
    const mid = (start + end) / 2;
    const push = (hovered ? 14 * d.scatter : 0) + (selected ? 8 : 0);
    const cx = L.cx + Math.cos(mid) * push;
    const cy = L.cy + Math.sin(mid) * push;
    const radius = hovered && d.mouseInside ? 0.985 * L.r : L.r;
    ctx.save();
    if (hovered || selected) {
      const g = ctx.createRadialGradient(cx, cy, 0, cx, cy, Math.max(1, radius));
      g.addColorStop(0, lighten(fill, hovered ? 20 : 5));
      g.addColorStop(0.7, fill);
      g.addColorStop(1, darken(fill, 10));
      ctx.fillStyle = g;
      ctx.shadowColor = hovered ? 'rgba(255,215,0,0.5)' : 'rgba(88,166,255,0.25)';
      ctx.shadowBlur = blur(hovered ? 24 : 12);
    } else {
      ctx.fillStyle = fill;
    }
    ctx.beginPath();
    ctx.moveTo(cx, cy);
    ctx.arc(cx, cy, Math.max(0, radius), start, end);
    ctx.closePath();
    ctx.fill();
    ctx.shadowBlur = 0;
    if (selected) outline(ctx, 'rgba(255,215,0,0.7)', 2.5);
    else if (hovered && d.mouseInside) outline(ctx, 'rgba(255,215,0,0.4)', 2);
    ctx.restore();
    regions.push({ index: k, path: f.path, size: f.size, size_human: f.size_human, type: 'pie', cx, cy, startAngle: start, endAngle: end, radius });
  });
  if (d.showLabels) {
    ctx.font = 'bold 10px sans-serif';
    ctx.fillStyle = col.label;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    for (const lab of pieLabels(files, L, (t) => ctx.measureText(t).width)) ctx.fillText(lab.text, lab.x, lab.y);
  }
  const t = rippleShare(d);
  if (t !== null) {
    ctx.save();
    ctx.globalAlpha = 0.06 * (1 - t);
    ctx.fillStyle = '#ffffff';
    ctx.beginPath();
    ctx.arc(L.cx, L.cy, 0.3 * L.r * t, 0, 2 * Math.PI);
    ctx.fill();
    ctx.restore();
  }
  drawLegend(ctx, d, L);
  if (d.showLabels) {
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillStyle = col.muted;
    ctx.font = '12px sans-serif';
    ctx.fillText(tr('diagram.top_n', { n: files.length }, 'Top {n}'), L.cx, L.cy - 8);
    ctx.fillStyle = col.text;
    ctx.font = 'bold 13px sans-serif';
    ctx.fillText(fmtSize(L.sum), L.cx, L.cy + 10);
  }
  return regions;
}

function outline(ctx, colour, width) {
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.stroke();
}

function drawLegend(ctx, d, L) {
  ctx.font = '10px sans-serif';
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  let y = 16;
  d.files.slice(0, LEGEND_ROWS).forEach((f, k) => {
    ctx.fillStyle = itemColour(d.theme, k, d.light);
    ctx.fillRect(L.legendX, y - 4, 8, 8);
    ctx.fillStyle = d.colours.text;
    const pct = ((f.size / L.total) * 100).toFixed(1) + '%';
    ctx.fillText(shorten(labelName(f.path), 18) + ' ' + pct, L.legendX + 12, y);
    y += 15;
  });
  if (d.files.length > LEGEND_ROWS) {
    ctx.fillStyle = d.colours.muted;
    ctx.fillText(tr('progress.more', { count: d.files.length - LEGEND_ROWS }, '+{count} more'), L.legendX, y);
  }
}

function centredMessage(ctx, d, W, H, text) {
  ctx.fillStyle = d.colours.muted;
  ctx.font = '14px sans-serif';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, W / 2, H / 2);
}

export function drawTreemap(ctx, d, W, H) {
  const rects = treemapLayout(d.files, W, H);
  if (!rects) {
    centredMessage(ctx, d, W, H, tr('diagram.no_data', null, 'No data'));
    return [];
  }
  const regions = [];
  for (const r of rects) {
    const k = r.index;
    const f = d.files[k];
    const { fill, hovered, selected } = fillFor(d, k);
    let x = r.x + 1;
    let y = r.y + 1;
    const w = Math.max(2, r.w - 2);
    const h = Math.max(2, r.h - 2);
    if (hovered) {
      const dx = W / 2 - (x + w / 2);
      const dy = H / 2 - (y + h / 2);
      const len = Math.hypot(dx, dy) || 1;
      x += (dx / len) * 8 * d.scatter;
      y += (dy / len) * 8 * d.scatter;
    }
    ctx.save();
    if (hovered || selected) {
      const g = ctx.createRadialGradient(x, y, 0, x, y, Math.max(1, 0.8 * Math.max(w, h)));
      g.addColorStop(0, lighten(fill, hovered ? 18 : 8));
      g.addColorStop(0.6, fill);
      g.addColorStop(1, darken(fill, 12));
      ctx.fillStyle = g;
      ctx.shadowColor = hovered ? 'rgba(255,215,0,0.5)' : 'rgba(255,215,0,0.25)';
      ctx.shadowBlur = blur(hovered ? 24 : 12);
    } else {
      ctx.fillStyle = fill;
    }
    ctx.beginPath();
    ctx.rect(x, y, w, h);
    ctx.fill();
    ctx.shadowBlur = 0;
    if (selected) outline(ctx, 'rgba(255,215,0,0.7)', 2.5);
    else if (hovered && d.mouseInside) outline(ctx, 'rgba(255,215,0,0.4)', 2);
    if (w > 44 && h > 16) tileLabels(ctx, d, f, x, y, w, h);
    ctx.restore();
    regions.push({ index: k, path: f.path, size: f.size, size_human: f.size_human, type: 'treemap', x, y, w, h });
  }
  const t = rippleShare(d);
  if (t !== null) {
    const e = 0.2 * Math.min(W, H) * t;
    ctx.save();
    ctx.globalAlpha = 0.04 * (1 - t);
    ctx.fillStyle = '#ffffff';
    ctx.beginPath();
    ctx.ellipse(W / 2, H / 2, 1.2 * e, 0.8 * e, 0, 0, 2 * Math.PI);
    ctx.fill();
    ctx.restore();
  }
  ctx.fillStyle = d.colours.muted;
  ctx.font = '10px sans-serif';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'bottom';
  ctx.fillText(tr('diagram.caption', { n: d.files.length }, 'Top {n} Files by Size'), W / 2, H - 2);
  return regions;
}

function tileLabels(ctx, d, f, x, y, w, h) {
  ctx.beginPath();
  ctx.rect(x + 1, y + 1, w - 2, h - 2);
  ctx.clip();
  ctx.textAlign = 'left';
  ctx.textBaseline = 'top';
  if (d.showLabels) {
    ctx.font = 'bold 9px sans-serif';
    ctx.fillStyle = d.colours.label;
    ctx.fillText(shorten(labelName(f.path), Math.max(6, Math.floor((w - 8) / 5.5))), x + 3, y + 3);
  }
  if (w > 70 && h > 28) {
    ctx.font = '8px sans-serif';
    ctx.fillStyle = d.colours.label2;
    ctx.fillText(f.size_human, x + 3, y + 14);
  }
}

export function drawBars(ctx, d, W, H) {
  const files = d.files.slice(0, 100);
  const B = barLayout(files.length, W, H);
  const ref = files.length ? files[0].size : 0;
  const regions = [];
  for (let i = 0; i < B.count; i++) {
    const f = files[i];
    const top = B.top + i * (B.barH + B.gap);
    const { pct, length } = barLength(f.size, ref, B.trackW);
    const { fill, hovered, selected } = fillFor(d, i);
    ctx.fillStyle = 'rgba(128,128,128,0.1)';
    roundRect(ctx, B.trackX, top, B.trackW, B.barH, 2);
    ctx.fill();
    ctx.fillStyle = hovered || selected ? (HIGHLIGHT[d.theme] || HIGHLIGHT.fairy) : fill;
    roundRect(ctx, B.trackX, top, length, B.barH, 2);
    ctx.fill();
    if (hovered || selected) {
      ctx.save();
      ctx.shadowColor = 'rgba(255,215,0,0.3)';
      ctx.shadowBlur = blur(8);
      ctx.fill();
      ctx.restore();
    }
    const size = B.barH > 24 ? 12 : B.barH > 10 ? 9 : 7;
    ctx.font = 'bold ' + size + 'px sans-serif';
    const text = shorten(labelName(f.path), 28) + '  ' + pct.toFixed(1) + '%';
    const tw = ctx.measureText(text).width;
    const x = Math.max(12, 8 + Math.min(length + 6, B.trackW - tw - 8));
    ctx.save();
    ctx.fillStyle = hovered ? d.colours.hoverBar : i === 0 ? d.colours.firstBar : d.colours.text;
    ctx.shadowColor = 'rgba(0,0,0,0.5)';
    ctx.shadowBlur = blur(2);
    ctx.textAlign = 'left';
    ctx.textBaseline = 'middle';
    ctx.fillText(text, x, top + B.barH / 2);
    ctx.restore();
    regions.push({ index: i, path: f.path, size: f.size, size_human: f.size_human, type: 'bar', x: 4, y: top, w: B.trackW, h: B.barH });
  }
  return regions;
}

function roundRect(ctx, x, y, w, h, r) {
  ctx.beginPath();
  if (typeof ctx.roundRect === 'function') ctx.roundRect(x, y, w, h, r);
  else ctx.rect(x, y, w, h);
}
