// Canvas drawing of the diagram's pie chart, tree map and bars. Each function
// draws in the content box (W x H) and returns the hit shapes in drawing
// order; the renderer has already applied the offset and the zoom.
import { fmtSize, fmtPercent, canvasShadowBlur } from '../lib/format.js';
import { tr, trCount } from '../lib/tr.js';
import { HIGHLIGHT, EFFECT, SIZES, itemColour, labelOn, textOn } from './palette.js';
import {
  pieLayout, pieLabels, treemapLayout, barLayout, barLength, shorten, labelName, lighten, darken, blend,
} from './layout.js';

const RIPPLE_MS = 240;
const LEGEND_ROWS = 18;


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
      ctx.shadowColor = hovered ? EFFECT.hoverShadow : EFFECT.pieSelectedShadow;
      ctx.shadowBlur = canvasShadowBlur(hovered ? SIZES.hoverShadowBlur : SIZES.selectedShadowBlur);
    } else {
      ctx.fillStyle = fill;
    }
    ctx.beginPath();
    ctx.moveTo(cx, cy);
    ctx.arc(cx, cy, Math.max(0, radius), start, end);
    ctx.closePath();
    ctx.fill();
    ctx.shadowBlur = 0;
    if (selected) outline(ctx, EFFECT.selectedOutline, SIZES.selectedOutline);
    else if (hovered && d.mouseInside) outline(ctx, EFFECT.hoverOutline, SIZES.hoverOutline);
    ctx.restore();
    regions.push({ index: k, path: f.path, size: f.size, size_human: f.size_human, type: 'pie', cx, cy, startAngle: start, endAngle: end, radius });
  });
  if (d.showLabels) {
    ctx.font = SIZES.pieLabelFont;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    for (const lab of pieLabels(files, L, (t) => ctx.measureText(t).width)) {
      ctx.fillStyle = labelOn(fillFor(d, lab.index).fill);
      ctx.fillText(lab.text, lab.x, lab.y);
    }
  }
  const t = rippleShare(d);
  if (t !== null) {
    ctx.save();
    ctx.globalAlpha = 0.06 * (1 - t);
    ctx.fillStyle = EFFECT.ripple;
    ctx.beginPath();
    ctx.arc(L.cx, L.cy, 0.3 * L.r * t, 0, 2 * Math.PI);
    ctx.fill();
    ctx.restore();
  }
  drawLegend(ctx, d, L);
  if (d.showLabels) {
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    // The caption sits over the slices' meeting point: a plate in the
    // background colour keeps it readable over any fill.
    const caption = trCount('diagram.top_n', { n: files.length });
    const total = fmtSize(L.sum);
    ctx.font = SIZES.pieTotalFont;
    const plateW = Math.max(ctx.measureText(total).width, ctx.measureText(caption).width) + 14;
    ctx.save();
    ctx.globalAlpha = 0.85;
    ctx.fillStyle = col.bg;
    ctx.beginPath();
    ctx.rect(L.cx - plateW / 2, L.cy - 17, plateW, 36);
    ctx.fill();
    ctx.restore();
    ctx.fillStyle = col.muted;
    ctx.font = SIZES.pieCaptionFont;
    ctx.fillText(caption, L.cx, L.cy - 8);
    ctx.fillStyle = col.text;
    ctx.font = SIZES.pieTotalFont;
    ctx.fillText(total, L.cx, L.cy + 10);
  }
  return regions;
}

function outline(ctx, colour, width) {
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.stroke();
}

function drawLegend(ctx, d, L) {
  ctx.font = SIZES.smallFont;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  let y = 16;
  d.files.slice(0, LEGEND_ROWS).forEach((f, k) => {
    ctx.fillStyle = itemColour(d.theme, k, d.light);
    ctx.fillRect(L.legendX, y - 4, 8, 8);
    ctx.fillStyle = d.colours.text;
    const pct = fmtPercent((f.size / L.total) * 100);
    ctx.fillText(shorten(labelName(f.path), 18) + ' ' + pct, L.legendX + 12, y);
    y += 15;
  });
  if (d.files.length > LEGEND_ROWS) {
    ctx.fillStyle = d.colours.muted;
    ctx.fillText(trCount('progress.more', { count: d.files.length - LEGEND_ROWS }), L.legendX, y);
  }
}

function centredMessage(ctx, d, W, H, text) {
  ctx.fillStyle = d.colours.muted;
  ctx.font = SIZES.messageFont;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, W / 2, H / 2);
}

export function drawTreemap(ctx, d, W, H) {
  const rects = treemapLayout(d.files, W, H);
  if (!rects) {
    centredMessage(ctx, d, W, H, tr('diagram.no_data'));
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
      ctx.shadowColor = hovered ? EFFECT.hoverShadow : EFFECT.tileSelectedShadow;
      ctx.shadowBlur = canvasShadowBlur(hovered ? SIZES.hoverShadowBlur : SIZES.selectedShadowBlur);
    } else {
      ctx.fillStyle = fill;
    }
    ctx.beginPath();
    ctx.rect(x, y, w, h);
    ctx.fill();
    ctx.shadowBlur = 0;
    if (selected) outline(ctx, EFFECT.selectedOutline, SIZES.selectedOutline);
    else if (hovered && d.mouseInside) outline(ctx, EFFECT.hoverOutline, SIZES.hoverOutline);
    if (w > 44 && h > 16) tileLabels(ctx, d, f, x, y, w, h, fill);
    ctx.restore();
    regions.push({ index: k, path: f.path, size: f.size, size_human: f.size_human, type: 'treemap', x, y, w, h });
  }
  const t = rippleShare(d);
  if (t !== null) {
    const e = 0.2 * Math.min(W, H) * t;
    ctx.save();
    ctx.globalAlpha = 0.04 * (1 - t);
    ctx.fillStyle = EFFECT.ripple;
    ctx.beginPath();
    ctx.ellipse(W / 2, H / 2, 1.2 * e, 0.8 * e, 0, 0, 2 * Math.PI);
    ctx.fill();
    ctx.restore();
  }
  ctx.fillStyle = d.colours.muted;
  ctx.font = SIZES.smallFont;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'bottom';
  ctx.fillText(trCount('diagram.caption', { n: d.files.length }), W / 2, H - 2);
  return regions;
}

function tileLabels(ctx, d, f, x, y, w, h, fill) {
  ctx.beginPath();
  ctx.rect(x + 1, y + 1, w - 2, h - 2);
  ctx.clip();
  ctx.textAlign = 'left';
  ctx.textBaseline = 'top';
  // Black or white, whichever reads at 4.5:1 or more on the tile: the size's
  // small figures too, in either theme.
  const ink = textOn(fill);
  if (d.showLabels) {
    ctx.font = SIZES.tileLabelFont;
    ctx.fillStyle = ink;
    ctx.fillText(shorten(labelName(f.path), Math.max(6, Math.floor((w - 8) / 5.5))), x + 3, y + 3);
  }
  if (w > 70 && h > 28) {
    ctx.font = SIZES.tileSizeFont;
    ctx.fillStyle = ink;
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
    ctx.fillStyle = EFFECT.barTrack;
    roundRect(ctx, B.trackX, top, B.trackW, B.barH, 2);
    ctx.fill();
    const barFill = hovered || selected ? (HIGHLIGHT[d.theme] || HIGHLIGHT.fairy) : fill;
    ctx.fillStyle = barFill;
    roundRect(ctx, B.trackX, top, length, B.barH, 2);
    ctx.fill();
    if (hovered || selected) {
      ctx.save();
      ctx.shadowColor = EFFECT.barHoverShadow;
      ctx.shadowBlur = canvasShadowBlur(SIZES.barHoverShadowBlur);
      ctx.fill();
      ctx.restore();
    }
    const size = B.barH > 24 ? 12 : B.barH > 10 ? 9 : 7;
    ctx.font = SIZES.barFont(size);
    const text = shorten(labelName(f.path), 28) + '  ' + fmtPercent(pct);
    const tw = ctx.measureText(text).width;
    const x = Math.max(12, 8 + Math.min(length + 6, B.trackW - tw - 8));
    ctx.save();
    // A label that starts on its bar reads against the bar's colour, like
    // the pie's and the tree map's; beside it, against the background.
    const onBar = x < B.trackX + length;
    ctx.fillStyle = onBar ? textOn(barFill) : hovered ? d.colours.hoverBar : i === 0 ? d.colours.firstBar : d.colours.text;
    ctx.shadowColor = EFFECT.barTextShadow;
    ctx.shadowBlur = canvasShadowBlur(SIZES.barTextShadowBlur);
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
  // Older engines' canvases have no roundRect.
  if (typeof ctx.roundRect === 'function') ctx.roundRect(x, y, w, h, r);
  else ctx.rect(x, y, w, h);
}
