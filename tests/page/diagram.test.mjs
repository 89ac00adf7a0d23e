import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './document-support.mjs';
import { fakeHost } from './host-support.mjs';
import { translateWith } from './translator-support.mjs';

// The page's translator over the English table.
translateWith('en');

installDom(`<div id="diagram-container"></div><span id="zoom-label">100%</span>
<button class="zoom-btn" data-zoom="1"></button><button class="zoom-btn" data-zoom="2"></button><button class="zoom-btn" data-zoom="fit"></button>
<button class="diagram-mode active" data-mode="pie"></button><button class="diagram-mode" data-mode="bar"></button>
<button id="diagram-labels" class="active"></button>`);
const L = await import('../../frontend/js/diagram/layout.js');
const { DiagramRenderer } = await import('../../frontend/js/diagram/diagram.js');
const { wireDiagramModes, wireDiagramZoom, diagramMenuPosition } = await import('../../frontend/js/diagram/menu.js');

const files = (...sizes) => L.prepareFiles(sizes.map((size, k) => ({ path: '/d/f' + k, size })));
const round = (r) => [r.x, r.y, r.w, r.h].map((v) => Math.round(v * 10) / 10);

test('tree map of 60, 30 and 10 in 400 x 326', () => {
  const rects = L.treemapLayout(files(60, 30, 10), 400, 326);
  assert.deepEqual(rects.map((r) => r.index), [2, 1, 0]);
  assert.deepEqual(rects.map(round), [[239.2, 229, 156.8, 75], [239.2, 4, 156.8, 225], [4, 4, 235.2, 300]]);
});

test('a single file fills the tree map and the whole pie', () => {
  assert.deepEqual(L.treemapLayout(files(5), 400, 326).map(round), [[4, 4, 392, 300]]);
  // Shares are of the real total, however small: one 3-byte file is 100 %.
  for (const [sizes, spans] of [[[3], [1]], [[1000], [1]], [[3, 1], [0.75, 0.25]], [[2, 0], [1, 0]]]) {
    const pie = L.pieLayout(files(...sizes), 400, 300);
    assert.equal(pie.total, sizes[0] + (sizes[1] || 0), String(sizes));
    const got = pie.slices.map((s) => (s.end - s.start) / (2 * Math.PI));
    got.forEach((g, k) => assert.ok(Math.abs(g - spans[k]) < 1e-9, sizes + ': ' + got));
  }
  assert.equal(L.treemapLayout(files(5), 27, 300), null);
  assert.equal(L.treemapLayout([], 400, 300), null);
});

test('pie geometry and labels', () => {
  const pie = L.pieLayout(files(0, 0), 500, 300);
  assert.deepEqual([pie.legendW, pie.cx, pie.cy, pie.r, pie.total], [90, 202, 150, 146, 1]);
  assert.ok(pie.slices.every((s) => s.start === -Math.PI / 2 && s.end === -Math.PI / 2));
  // Equal halves: both labels fit; with a wide measure the second overlaps the first.
  const two = files(50, 50);
  const layout = L.pieLayout(two, 500, 300);
  assert.equal(L.pieLabels(two, layout, (t) => t.length * 6).length, 2);
  assert.equal(L.pieLabels(two, layout, () => 1000).length, 1);
  // Slices of 0.2 radians or less and slices after the eighth get none.
  const many = files(...Array(10).fill(100), 1);
  assert.deepEqual(L.pieLabels(many, L.pieLayout(many, 2000, 2000), () => 1).map((l) => l.index), [0, 1, 2, 3, 4, 5, 6, 7]);
  assert.equal(L.labelName('/x/a\\y.iso'), 'a\\y.iso');
  assert.equal(L.labelName('/home/u/y.iso'), 'y.iso');
  assert.equal(L.labelName('/home/u/'), '/home/u/');
  // Names that differ only in blanks get labels that differ where it shows.
  const blanks = [['/d/ ', '" "'], ['/d/  ', '" \u00A0"'], ['/d/a.txt ', '"a.txt "'], ['/d/a.txt', 'a.txt'], ['/d/bad\uDCE9', 'bad\u20390xE9\u203A']];
  for (const [path, label] of blanks) assert.equal(L.labelName(path), label, JSON.stringify(path));
});

test('bar layout', () => {
  const cases = [
    [50, 300, { barH: 18, gap: 4, count: 12, top: 6 }],
    [5, 400, { barH: 42, gap: 10, count: 5, top: 58 }],
  ];
  for (const [n, H, expected] of cases) {
    const b = L.barLayout(n, 800, H);
    assert.deepEqual({ barH: b.barH, gap: b.gap, count: b.count, top: b.top }, expected);
  }
  assert.deepEqual(L.barLength(0, 0, 784), { pct: 0, length: 2 });
  assert.deepEqual(L.barLength(50, 100, 784), { pct: 50, length: 392 });
});

test('shortening, sorting and zoom arithmetic', () => {
  const cases = [['abcdef', 6, 'abcdef'], ['abcdefg', 6, 'abcde…'], ['abc', 1, 'a'], ['abc', 0, 'a']];
  for (const [s, n, expected] of cases) assert.equal(L.shorten(s, n), expected);
  const sorted = L.prepareFiles([{ path: 'a', size: 1 }, { path: 'b', size: 5 }, { path: 'c', size: 1 }, {}]);
  assert.deepEqual(sorted.map((f) => [f.path, f.index]), [['b', 1], ['a', 0], ['c', 2], ['?', 3]]);
  assert.equal(L.prepareFiles(Array(60).fill({ path: 'x', size: 1 })).length, 50);
  const fit = L.fitZoom(420, 320, { w: 400, h: 300 }, 'pie', true);
  assert.ok(Math.abs(fit.zoom - 0.92) < 1e-9);
  assert.ok(Math.abs(fit.panX - (420 - 400 * 0.92) / 2) < 1e-9);
  assert.deepEqual(L.fitZoom(420, 320, { w: 400, h: 300 }, 'pie', false), { zoom: 1, panX: 0, panY: 0 });
  assert.deepEqual([L.clampZoom(20), L.clampZoom(0.01), L.clampZoom('x'), L.clampZoom(2)], [10, 0.05, 1, 2]);
  // Zooming about a point keeps the point: content x under pointer 100 stays.
  const off = L.zoomAbout(100, 20, 1, 2);
  assert.equal((100 - off) / 2, (100 - 20) / 1);
});

test('hit tests and colour steps', () => {
  const slice = { cx: 0, cy: 0, radius: 10, startAngle: -Math.PI / 2, endAngle: Math.PI / 4 };
  assert.equal(L.pointInSlice(0, -5, slice), true);
  assert.equal(L.pointInSlice(5, 1, slice), true);
  assert.equal(L.pointInSlice(-5, 1, slice), false);
  assert.equal(L.pointInSlice(0, -11, slice), false);
  assert.equal(L.pointInRect(10, 10, { x: 0, y: 0, w: 10, h: 10 }), true);
  assert.equal(L.lighten('#000000', 20), '#333333');
  assert.equal(L.darken('rgb(10, 10, 10)', 10), '#000000');
  assert.equal(L.blend('#000000', '#ffffff', 0.5), '#808080');
});

test('the zoom label follows the zoom buttons, and the menu stays on screen', () => {
  fakeHost({ save_settings: { success: true } });
  const d = new DiagramRenderer('diagram-container', { win: window });
  wireDiagramZoom(d);
  wireDiagramModes(d, { openGalaxyView() {}, closeGalaxyView() {} });
  document.querySelector('[data-zoom="2"]').click();
  assert.equal(document.getElementById('zoom-label').textContent, '200%');
  assert.ok(document.querySelector('[data-zoom="2"]').classList.contains('active'));
  assert.ok(!document.querySelector('[data-zoom="1"]').classList.contains('active'));
  assert.ok(document.getElementById('diagram-labels').classList.contains('active'));
  document.querySelector('[data-mode="bar"]').click();
  assert.equal(d.mode, 'bar');
  assert.ok(document.querySelector('[data-mode="bar"]').classList.contains('active'));
  assert.equal(d.container.hidden, false);
  document.getElementById('diagram-labels').click();
  assert.equal(d._showLabels, false);
  assert.ok(!document.getElementById('diagram-labels').classList.contains('active'));
  assert.deepEqual(diagramMenuPosition(990, 10, 200, 100, 1000, 800), { left: 792, top: 10, maxHeight: 560 });
  assert.deepEqual(diagramMenuPosition(10, 750, 200, 100, 1000, 800), { left: 10, top: 642, maxHeight: 150 });
});

test('one zoom state: after a wheel zoom and new data the label and the buttons follow the fitted zoom', async (t) => {
  installDom(`<div id="diagram-container"></div><span id="zoom-label">100%</span>
<button class="zoom-btn" data-zoom="1">100%</button><button class="zoom-btn" data-zoom="2">200%</button><button class="zoom-btn" data-zoom="fit"><span>Fit</span></button>`);
  fakeHost({});
  const d = new DiagramRenderer('diagram-container', { win: window });
  for (const [prop, value] of [['clientWidth', 400], ['clientHeight', 300]]) {
    Object.defineProperty(d.container, prop, { value, configurable: true });
  }
  wireDiagramZoom(d);
  const label = () => document.getElementById('zoom-label').textContent;
  const marked = () => [...document.querySelectorAll('.zoom-btn.active')].map((b) => b.dataset.zoom);
  const stats = { top_files: [{ path: '/d/a', size: 3 }, { path: '/d/b', size: 1 }] };
  d.setData(stats);
  const fitted = d._zoom;
  assert.ok(Math.abs(fitted - 1) > 0.01, 'the fitted zoom is not 100 %: ' + fitted);
  assert.deepEqual([label(), marked()], [Math.round(fitted * 100) + '%', ['fit']]);
  d.canvas.dispatchEvent(new window.WheelEvent('wheel', { deltaY: -1, clientX: 10, clientY: 10, cancelable: true }));
  assert.deepEqual([label(), marked()], [Math.round(fitted * 110) + '%', []]);
  // A second scan fits again: the label says what is drawn, Fit is marked.
  d.setData(stats);
  assert.deepEqual([label(), marked()], [Math.round(d._zoom * 100) + '%', ['fit']]);
  document.querySelector('[data-zoom="2"]').click();
  assert.deepEqual([label(), marked()], ['200%', ['2']]);
  d.setMode('bar');
  assert.deepEqual([label(), marked()], [Math.round(d._zoom * 100) + '%', ['fit']]);

  // The label and the buttons write their figures with the page's digits.
  const { setPageLanguage } = await import('../../frontend/js/lib/format.js');
  t.after(() => setPageLanguage(null));
  setPageLanguage(() => 'ar-u-nu-arab');
  window.dispatchEvent(new window.CustomEvent('locale-changed', { detail: { locale: 'ar' } }));
  document.querySelector('[data-zoom="2"]').click();
  const digits = (s) => s.replace(/[^\p{Nd}]/gu, '');
  assert.equal(digits(label()), '٢٠٠');
  assert.deepEqual([...document.querySelectorAll('.zoom-btn')].map((b) => digits(b.textContent)), ['١٠٠', '٢٠٠', '']);
  assert.equal(document.querySelector('[data-zoom="fit"]').textContent, 'Fit');
});

// A scan without files (an empty folder) has nothing to fit: the zoom is
// 100 % and only that button is marked, and the diagram says there is
// nothing to show once, not "run a scan" beside the table's own line; with
// files the fitted zoom marks Fit alone, even where it comes to 100 %.
test('a scan without files marks one zoom button and says once that there is nothing to show', () => {
  installDom(`<div id="diagram-container"></div><span id="zoom-label">100%</span>
<button class="zoom-btn active" data-zoom="1">100%</button><button class="zoom-btn" data-zoom="2">200%</button><button class="zoom-btn" data-zoom="fit">Fit</button>`);
  fakeHost({});
  const d = new DiagramRenderer('diagram-container', { win: window });
  for (const [prop, value] of [['clientWidth', 400], ['clientHeight', 300]]) {
    Object.defineProperty(d.container, prop, { value, configurable: true });
  }
  d.ctx = fakeContext();
  wireDiagramZoom(d);
  const marked = () => [...document.querySelectorAll('.zoom-btn.active')].map((b) => b.dataset.zoom);
  assert.deepEqual(marked(), ['1'], 'before any scan');
  d.setData({ top_files: [] });
  assert.deepEqual(marked(), ['1'], 'after a scan of an empty folder');
  const said = d.ctx.calls.filter((c) => c[0] === 'fillText').map((c) => c[1]);
  assert.deepEqual(said, ['No files to show.']);
  d.setData({ top_files: [{ path: '/d/a', size: 3 }] });
  d._zoom = 1;
  d._zoomChanged();
  assert.deepEqual(marked(), ['fit'], 'fitted at 100 %: Fit alone');
});

// A 2-D context that records the calls the drawings make.
function fakeContext() {
  const calls = [];
  const gradient = { addColorStop: () => {} };
  return new Proxy({ calls }, {
    get(target, prop) {
      if (prop in target) return target[prop];
      if (prop === 'measureText') return (t) => ({ width: String(t).length * 6 });
      if (prop === 'createRadialGradient' || prop === 'createLinearGradient') return () => gradient;
      return (...args) => calls.push([prop, ...args]);
    },
    set(target, prop, value) {
      target[prop] = value;
      return true;
    },
  });
}

test('each mode draws its shapes, and hover and clicks find them', () => {
  installDom('<div id="diagram-container"></div>');
  fakeHost({});
  const d = new DiagramRenderer('diagram-container', { win: window });
  for (const [prop, value] of [['clientWidth', 400], ['clientHeight', 326]]) {
    Object.defineProperty(d.container, prop, { value, configurable: true });
  }
  d.canvas.getBoundingClientRect = () => ({ left: 0, top: 0, width: 400, height: 326 });
  d.ctx = fakeContext();
  d.data = { top_files: [{ path: '/d/a', size: 60 }, { path: '/d/b', size: 30 }, { path: '/x/b\\c', size: 10 }] };
  d.files = L.prepareFiles(d.data.top_files, (n) => n + ' B');
  for (const [mode, count] of [['pie', 3], ['treemap', 3], ['bar', 3]]) {
    d.setMode(mode);
    assert.equal(d.hitRegions.length, count, mode);
    assert.ok(d._zoom > 0 && d._zoom < 1, mode + ' fits the box');
  }
  const texts = d.ctx.calls.filter((c) => c[0] === 'fillText').map((c) => c[1]);
  assert.ok(texts.includes('Top 3 Files by Size'));
  assert.ok(texts.some((t) => t.startsWith('b\\c  ')), 'a label split at "/" only');
  d.setMode('treemap');
  const tile = d.hitRegions.find((r) => r.path === '/d/a');
  const x = d._panX + (tile.x + tile.w / 2) * d._zoom;
  const y = d._panY + (tile.y + tile.h / 2) * d._zoom;
  assert.equal(d.hitAt(x, y).path, '/d/a');
  let jumped = null;
  window.addEventListener('diagram-jump-to-path', (e) => { jumped = e.detail.path; });
  d._click(x, y, false);
  assert.equal(jumped, '/d/a');
  assert.equal(d._selectedIndex, 0);
  d._click(1, 1, false);
  assert.equal(d._selectedIndex, -1);
  d._hover({ clientX: x, clientY: y });
  assert.equal(document.querySelector('.diagram-tooltip').textContent, '/d/a  [60 B]');
  d.files = [];
  d.draw();
  assert.equal(d.ctx.calls.filter((c) => c[0] === 'fillText').at(-1)[1], 'No files to show.');
});

test('labels read on their fill in every colour theme, the pie total on its plate', async () => {
  const { SCHEMES, labelOn, palette } = await import('../../frontend/js/diagram/palette.js');
  const { drawPie } = await import('../../frontend/js/diagram/draw.js');
  const lum = (hex) => {
    const n = parseInt(hex.slice(1), 16);
    const lin = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * lin((n >> 16) & 255) + 0.7152 * lin((n >> 8) & 255) + 0.0722 * lin(n & 255);
  };
  const rgbHex = (rgba) => '#' + rgba.match(/\d+/g).slice(0, 3).map((v) => Number(v).toString(16).padStart(2, '0')).join('');
  const contrast = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
  // Bold labels: the better of dark and light text, and at least 3:1.
  for (const [theme, colours] of Object.entries(SCHEMES)) {
    for (const c of colours) {
      const got = contrast(rgbHex(labelOn(c)), c);
      assert.ok(got >= 3 && got >= Math.min(contrast('#ffffff', c), contrast('#14141c', c)), `${theme} ${c}`);
    }
  }
  // The fairy theme's largest slice is near-white: its label is drawn dark.
  const drawn = [];
  const ctx = new Proxy({ measureText: (t) => ({ width: 6 * String(t).length }) }, {
    get: (o, k) => (k in o ? o[k] : (k === 'fillText' ? (t) => drawn.push([t, o.fillStyle]) : () => ({ addColorStop() {} }))),
    set: (o, k, v) => { o[k] = v; return true; },
  });
  const files = [{ path: '/d/big.iso', size: 900, size_human: '900 B' }, { path: '/d/small.bin', size: 100, size_human: '100 B' }];
  drawPie(ctx, { files, theme: 'fairy', light: false, colours: palette(false), showLabels: true, hovered: -1, selected: -1, scatter: 0 }, 400, 300);
  const label = drawn.find(([t]) => t === 'big.iso');
  assert.ok(label, JSON.stringify(drawn));
  assert.match(label[1], /^rgba\(20,20,28/);
  // Bars: the longest bar's label lies on the bar and reads on it at 4.5:1
  // or more, in every scheme, in both themes.
  const { drawBars } = await import('../../frontend/js/diagram/draw.js');
  const { itemColour } = await import('../../frontend/js/diagram/palette.js');
  for (const theme of Object.keys(SCHEMES)) {
    for (const light of [false, true]) {
      drawn.length = 0;
      drawBars(ctx, { files, theme, light, colours: palette(light), showLabels: true, hovered: -1, selected: -1, scatter: 0 }, 400, 300);
      const [, colour] = drawn.find(([t]) => t.startsWith('big.iso'));
      const got = contrast(colour, itemColour(theme, 0, light));
      assert.ok(got >= 4.5, `${theme} ${light ? 'light' : 'dark'}: ${colour} ${got.toFixed(2)}:1`);
    }
  }
});

// On the light theme the tiles keep their colour (a pale scheme darkened
// channel by channel turns grey), and every text on a tile reads on it at
// 4.5:1 or more, its size included.
test('light-theme tiles keep their colours and their texts read on them', async () => {
  const { SCHEMES, itemColour, palette } = await import('../../frontend/js/diagram/palette.js');
  const { drawTreemap } = await import('../../frontend/js/diagram/draw.js');
  const rgb = (c) => { const n = parseInt(String(c).slice(1), 16); return [(n >> 16) & 255, (n >> 8) & 255, n & 255]; };
  const saturation = (c) => {
    const [r, g, b] = rgb(c).map((v) => v / 255);
    const max = Math.max(r, g, b), min = Math.min(r, g, b), l = (max + min) / 2;
    return max === min ? 0 : (max - min) / (1 - Math.abs(2 * l - 1));
  };
  const lum = (c) => {
    const lin = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    const [r, g, b] = rgb(c);
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const contrast = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
  const hex = (c) => (String(c).startsWith('#') ? c : '#' + String(c).match(/\d+/g).slice(0, 3).map((v) => Number(v).toString(16).padStart(2, '0')).join(''));
  for (const [theme, colours] of Object.entries(SCHEMES)) {
    colours.forEach((c, k) => {
      const light = itemColour(theme, k, true);
      if (saturation(c) >= 0.15) assert.ok(saturation(light) >= 0.5 * saturation(c), `${theme} ${k}: ${c} turns grey as ${light}`);
      assert.ok(contrast(light, '#ffffff') >= 1.25, `${theme} ${k}: ${light} fades into the white panel`);
    });
    // Twenty tiles large enough for a name and a size.
    const files = colours.map((_, k) => ({ path: '/d/f' + k, size: 1000, size_human: '1000 B' }));
    // The tile is the colour filled last; a text is drawn on the tile before it.
    const onTiles = [];
    let tile = null;
    const ctx = new Proxy({ measureText: (t) => ({ width: 6 * String(t).length }) }, {
      get: (o, k) => (k in o ? o[k] : k === 'fillText' ? (t) => onTiles.push([t, hex(o.fillStyle), tile])
        : k === 'fill' ? () => { tile = o.fillStyle; } : () => ({ addColorStop() {} })),
      set: (o, k, v) => { o[k] = v; return true; },
    });
    drawTreemap(ctx, { files, theme, light: true, colours: palette(true), showLabels: true, hovered: -1, selected: -1, scatter: 0 }, 1600, 1200);
    const texts = onTiles.filter(([t]) => /^(f\d+|1000 B)$/.test(t));
    assert.equal(texts.length, 2 * colours.length, theme + ': a name and a size on every tile');
    for (const [t, colour, tile] of texts) {
      const got = contrast(colour, tile);
      assert.ok(got >= 4.5, `${theme}: "${t}" in ${colour} on ${tile}: ${got.toFixed(2)}:1`);
    }
  }
});

test('a scan\'s data is drawn in the step that hands it over, the canvas opaque from the start', () => {
  installDom('<div id="diagram-container"></div>');
  fakeHost({});
  const d = new DiagramRenderer('diagram-container', { win: window });
  for (const [prop, value] of [['clientWidth', 400], ['clientHeight', 326]]) {
    Object.defineProperty(d.container, prop, { value, configurable: true });
  }
  d.ctx = fakeContext();
  assert.equal(d.canvas.style.opacity, '0', 'no data yet: nothing shows');
  d.setData({ top_files: [{ path: '/d/a', size: 60 }, { path: '/d/b', size: 30 }] });
  // Nothing waits for a later frame: the rows of the same step and the pie
  // reach the screen together.
  assert.equal(d.hitRegions.length, 2);
  assert.equal(d.canvas.style.opacity, '1');
  d.setData(null);
  assert.equal(d.hitRegions.length, 0);
});

test('a scan\'s data lands as the resting pointer finds it: glow, hovered slice and tooltip in the same step', () => {
  const move = (x, y) => window.dispatchEvent(new window.MouseEvent('mousemove', { clientX: x, clientY: y }));
  // Where the pointer last was, and what the landing shows.
  const cases = [
    ['over the first slice', () => move(190, 163), { glow: '1', hovered: 0, tip: '/d/a  [60 B]' }],
    ['over the panel, off the pie', () => move(2, 2), { glow: '1', hovered: -1, tip: null }],
    ['outside the panel', () => move(500, 400), { glow: '', hovered: -1, tip: null }],
    ['gone from the window', () => { move(190, 163); document.documentElement.dispatchEvent(new window.MouseEvent('mouseleave')); }, { glow: '', hovered: -1, tip: null }],
    ['never seen', () => {}, { glow: '', hovered: -1, tip: null }],
  ];
  for (const [name, place, want] of cases) {
    installDom('<div id="diagram-container"></div>');
    fakeHost({});
    const d = new DiagramRenderer('diagram-container', { win: window });
    for (const [prop, value] of [['clientWidth', 400], ['clientHeight', 326]]) {
      Object.defineProperty(d.container, prop, { value, configurable: true });
    }
    d.container.getBoundingClientRect = () => ({ left: 0, top: 0, right: 400, bottom: 326, width: 400, height: 326 });
    d.canvas.getBoundingClientRect = d.container.getBoundingClientRect;
    d.ctx = fakeContext();
    place();
    d.setData({ top_files: [{ path: '/d/a', size: 60 }, { path: '/d/b', size: 30 }] });
    assert.equal(d.effects.glow.style.opacity, want.glow, name);
    assert.equal(d._hoveredIndex, want.hovered, name);
    const tip = document.querySelector('.diagram-tooltip');
    assert.equal(tip.style.display === 'block' ? tip.textContent : null, want.tip, name);
  }
});
