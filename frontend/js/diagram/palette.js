// The diagram's colours and sizes in one place: the colour schemes and their
// highlight, the chart's text colours per theme, the pointer effects, and
// the fonts, outlines and shadows the drawing uses.
import { parseColour, toHex } from './layout.js';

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

// Black or white, whichever has the higher contrast on the hex colour
// `fill`: at least 4.5:1 on any fill. White when `fill` is no hex colour.
export function textOn(fill) {
  const m = /^#?([0-9a-f]{6})$/i.exec(String(fill || ''));
  if (!m) return '#ffffff';
  const n = parseInt(m[1], 16);
  const lin = (v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const lum = 0.2126 * lin((n >> 16) & 255) + 0.7152 * lin((n >> 8) & 255) + 0.0722 * lin(n & 255);
  return (lum + 0.05) / 0.05 >= 1.05 / (lum + 0.05) ? '#000000' : '#ffffff';
}

// The text colour that reads on `fill`: dark on a light fill, light on a
// dark one, by the fill's relative luminance.
export function labelOn(fill, strong = true) {
  const m = /^#?([0-9a-f]{6})$/i.exec(String(fill || ''));
  if (!m) return strong ? 'rgba(255,255,255,0.9)' : 'rgba(255,255,255,0.7)';
  const n = parseInt(m[1], 16);
  const lin = (v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const lum = 0.2126 * lin((n >> 16) & 255) + 0.7152 * lin((n >> 8) & 255) + 0.0722 * lin(n & 255);
  // Black text wins over white above a luminance of about 0.18.
  const dark = lum > 0.179;
  if (dark) return strong ? 'rgba(20,20,28,0.92)' : 'rgba(20,20,28,0.75)';
  return strong ? 'rgba(255,255,255,0.92)' : 'rgba(255,255,255,0.75)';
}

export function itemColour(theme, k, light) {
  const c = (SCHEMES[theme] || SCHEMES.fairy)[k % 20];
  return light ? onWhite(c) : c;
}

// The schemes are made for the dark panel; on the light one a pale colour
// would fade into the white. It is darkened to at most LIGHT_MAX_L of
// lightness, keeping its hue and saturation: taking the same amount off
// each channel instead turns a pale colour grey.
const LIGHT_MAX_L = 0.55;

function onWhite(c) {
  const [r, g, b] = parseColour(c).map((v) => v / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  if (l <= LIGHT_MAX_L) return c;
  const s = max === min ? 0 : (max - min) / (1 - Math.abs(2 * l - 1));
  let h = 0;
  if (max !== min) {
    const d = max - min;
    h = max === r ? ((g - b) / d + 6) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  }
  // HSL back to RGB at the new lightness.
  const L = LIGHT_MAX_L;
  const chroma = (1 - Math.abs(2 * L - 1)) * s;
  const x = chroma * (1 - Math.abs((h % 2) - 1));
  const [r1, g1, b1] = h < 1 ? [chroma, x, 0] : h < 2 ? [x, chroma, 0] : h < 3 ? [0, chroma, x]
    : h < 4 ? [0, x, chroma] : h < 5 ? [x, 0, chroma] : [chroma, 0, x];
  const m = L - chroma / 2;
  return toHex([r1, g1, b1].map((v) => Math.round((v + m) * 255)));
}

// Pointer effects: hover and selection glow, outlines, ripple, bar track.
export const EFFECT = {
  hoverShadow: 'rgba(255,215,0,0.5)',
  pieSelectedShadow: 'rgba(88,166,255,0.25)',
  tileSelectedShadow: 'rgba(255,215,0,0.25)',
  selectedOutline: 'rgba(255,215,0,0.7)',
  hoverOutline: 'rgba(255,215,0,0.4)',
  ripple: '#ffffff',
  barTrack: 'rgba(128,128,128,0.1)',
  barHoverShadow: 'rgba(255,215,0,0.3)',
  barTextShadow: 'rgba(0,0,0,0.5)',
  pointerGlow: 'rgba(255,255,255,0.035)',
};

export const SIZES = {
  hoverShadowBlur: 24,
  selectedShadowBlur: 12,
  selectedOutline: 2.5,
  hoverOutline: 2,
  barHoverShadowBlur: 8,
  barTextShadowBlur: 2,
  pieLabelFont: 'bold 10px sans-serif',
  pieCaptionFont: '12px sans-serif',
  pieTotalFont: 'bold 13px sans-serif',
  messageFont: '14px sans-serif',
  smallFont: '10px sans-serif',
  tileLabelFont: 'bold 9px sans-serif',
  tileSizeFont: '8px sans-serif',
  barFont: (px) => 'bold ' + px + 'px sans-serif',
};
