// Galaxy view: the configuration and the small helpers every other module
// of the view shares (seeded generator, text hash, colours, texts, sizes).
// The configuration is one object: the modules keep it as imported, so a
// change to its properties takes effect everywhere.
import { fmtSize, fmtCount, fmtDecimal, canvasShadowBlur } from '../lib/format.js';
import { pluralForm, fill } from '../lib/tr.js';

export const GalaxyViewConfig = {
  camera: {
    fov: 60, near: 0.1, far: 100000, defaultPosition: [0, 50, 150], minZoom: 5, maxZoom: 5000,
    orbitSpeed: 0.003, zoomSpeed: 1.5, flightSpeed: 80, cinematicTransitionDuration: 1200,
    introDuration: 3400, introStartMultiplier: 2.6, introEndMultiplier: 0.42,
  },
  galaxy: {
    orbitBaseRadius: 30, orbitScale: 0.15, moonOrbitScale: 0.02, planetMinRadius: 9, planetMaxRadius: 58,
    moonMinRadius: 1.5, moonMaxRadius: 14, starMinRadius: 5, starMaxRadius: 20, blackHoleEventHorizon: 8,
    particleCount: 20000, maxVisibleObjects: 100000, clusterThreshold: 500, clusterMergeRadius: 100,
    lodDistances: [200, 500, 1500, 5000],
  },
  animation: {
    enabled: true, cinematicTransitions: true, rotationScale: 0.5, orbitSpeed: 0.0005, pulseSpeed: 0.002,
    glowPulseSpeed: 0.0015, sparkleSpeed: 0.003, cometLifetime: 8000,
  },
  visual: { planetBands: true, dustCount: 600, twinkleCount: 140, adaptiveQuality: true, qualityFpsLow: 40, qualityFpsHigh: 55 },
  accessibility: { reducedMotion: false, animationIntensity: 1 },
  interaction: { wasdFlight: true, mouseOrbit: true, scrollZoom: true, inertialScroll: true, hoverMetadata: true },
  insights: { autoShow: true, refreshInterval: 5000, displayDuration: 6000, fadeInDuration: 400, overlayOpacity: 0.85 },
  timeline: { transitionDuration: 1500 },
  liveScan: { blackHoleFormThreshold: 50000000000 },
  performance: { objectPoolSize: 50000 },
  palettes: { normal: { starSSD: '#ffdd44', starNAS: '#aaddff', diamond: '#44ffff', background: '#112233' } },
};

// 32-bit FNV-1a over UTF-16 code units.
export function fnv1a(text) {
  var h = 0x811c9dc5;
  var s = String(text == null ? '' : text);
  for (var i = 0; i < s.length; i++) {
    h ^= s.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h >>> 0;
}
export function unitHash(text) { return fnv1a(text) / 4294967295; }

// Park-Miller minimal standard generator; draws lie in [0, 1).
export function makeRandom(seed) {
  var state = (Number(seed) * 2147483647) >>> 0;
  if (state === 0) state = 1;
  return function () {
    state = (state * 16807) % 2147483647;
    if (state <= 0) state = 1;
    return (state - 1) / 2147483646;
  };
}
export const DEMO_SEED = 20260908;
// The generator of a scene: the same scan path always gives the same scene.
export function randomForPath(path) { return makeRandom(unitHash(path || '')); }

export function motion(cfg) {
  var a = (cfg || GalaxyViewConfig).accessibility || {};
  if (a.reducedMotion) return 0;
  var k = Number(a.animationIntensity);
  return Number.isFinite(k) ? k : 1;
}

function hue2rgb(p, q, t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1 / 6) return p + (q - p) * 6 * t;
  if (t < 1 / 2) return q;
  if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
  return p;
}
export function hslToHex(h, s, l) {
  var r, g, b;
  if (s === 0) { r = g = b = l; } else {
    var q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    var p = 2 * l - q;
    r = hue2rgb(p, q, h + 1 / 3); g = hue2rgb(p, q, h); b = hue2rgb(p, q, h - 1 / 3);
  }
  var hex = function (v) {
    var n = Math.max(0, Math.min(255, Math.round(v * 255)));
    return (n < 16 ? '0' : '') + n.toString(16);
  };
  return '#' + hex(r) + hex(g) + hex(b);
}

export function parseColor(text) {
  if (typeof text !== 'string') return [0.5, 0.5, 0.5];
  var m = /rgba?\(\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)/.exec(text);
  if (m) return [Number(m[1]) / 255, Number(m[2]) / 255, Number(m[3]) / 255];
  m = /#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})/.exec(text);
  if (m) return [parseInt(m[1], 16) / 255, parseInt(m[2], 16) / 255, parseInt(m[3], 16) / 255];
  return [0.5, 0.5, 0.5];
}

var GROUP_SL = { code: [0.7, 0.55], docs: [0.5, 0.6], media: [0.8, 0.5], archive: [0.6, 0.45] };
export function typeColor(group, i) {
  var h = ((i + 1) * 0.618033988749895) % 1;
  var sl = GROUP_SL[group] || [0.4, 0.5];
  return parseColor(hslToHex(h, sl[0], sl[1]));
}

export function mix(a, b, t) { return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t]; }
export function clamp01(v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
export function dim(c, k) { return [clamp01(c[0] * k), clamp01(c[1] * k), clamp01(c[2] * k)]; }
export function rgba(c, a) {
  return 'rgba(' + Math.trunc(c[0] * 255) + ',' + Math.trunc(c[1] * 255) + ',' + Math.trunc(c[2] * 255) + ',' + a + ')';
}
export function rgb(c) { return 'rgb(' + Math.trunc(c[0] * 255) + ',' + Math.trunc(c[1] * 255) + ',' + Math.trunc(c[2] * 255) + ')'; }

// The view's texts and numbers, in the page's language: `services` is what
// the page hands the view (translate(key), English where the language has
// no text, else the key itself; language(), the tag numbers and plural
// forms follow); `doc` the view's document, whose language stands in while
// the page names none. Without services a key stands for itself, as it does
// in the page before its tables come.
export function makeTexts(services, doc) {
  var s = services || {};
  var lookup = function (key) {
    var got = typeof s.translate === 'function' ? s.translate(key) : key;
    return typeof got === 'string' && got ? got : key;
  };
  var lang = function () {
    var tag = typeof s.language === 'function' ? s.language() : null;
    if (tag) return tag;
    var root = doc && doc.documentElement;
    return (root && root.lang) || 'en';
  };
  return {
    // The text of `key`, its "{name}" placeholders filled from `vars`.
    tr: function (key, vars) {
      return fill(lookup(key), vars);
    },
    // A text whose forms are chosen by a count ("one:{n} file|other:{n} files"),
    // the form the language's plural rules pick for `n`, its placeholders filled.
    trCount: function (key, n, vars) {
      return fill(pluralForm(lookup(key), n, lang()), vars);
    },
    // Sizes and counts as the rest of the page writes them.
    size: function (bytes) { return fmtSize(bytes, lang()); },
    count: function (n) { return fmtCount(n, lang()); },
    decimal: function (n, digits) { return fmtDecimal(n, digits, lang()); },
  };
}
// Sizes and counts in the document's language, for plug-ins and tests.
export { fmtSize, fmtCount, fmtDecimal };
// Shadows go through the page's one helper, as the page's own canvases do.
export { canvasShadowBlur as shadowBlur };
// The last name of a path ("/" splits; a trailing "/" is ignored).
export function lastPart(path) {
  var s = String(path == null ? '' : path);
  var parts = s.split('/');
  for (var i = parts.length - 1; i >= 0; i--) if (parts[i]) return parts[i];
  return s ? s : '';
}
export function pathOf(body) {
  if (!body) return '';
  if (typeof body.path === 'string' && body.path) return body.path;
  if (body.data && typeof body.data.path === 'string' && body.data.path) return body.data.path;
  return '';
}
