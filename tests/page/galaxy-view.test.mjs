// The galaxy view drawn on a recording canvas and driven with a fake
// bridge: title line, thresholds, ring halves, drawing order, orbit lines,
// hover label, folder bursts, the context menu's actions.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { pageTables } from './translator-support.mjs';
import { loadGalaxy, cycle } from './galaxy-support.mjs';

const EN = pageTables().en;

const plain = (v) => JSON.parse(JSON.stringify(v));
const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;
// Every window made here is closed at the end, so its timers end too.
const windows = [];
after(() => windows.forEach((w) => w.close()));

// A view in a fresh window with frames run by hand, handed services that
// record what the view asks of the page: a fake bridge, toasts, the message
// dialog, the page's one move to the Recycle Bin (which asks first, and on
// success tells every view through the node store's notice: here straight
// to the view's dropPaths) and a translator a test may swap (`s.texts`).
function setup({ replies = {}, deleteReply, texts, language = null } = {}) {
  const win = loadGalaxy();
  windows.push(win);
  const G = win.GalaxyView;
  const frames = [];
  const calls = [];
  const toasts = [];
  const asked = [];
  let clock = 0;
  const invoke = async (cmd, args) => {
    calls.push([cmd, plain(args)]);
    const r = replies[cmd];
    if (r instanceof Error) throw r;
    return typeof r === 'function' ? r(args) : r;
  };
  const s = { win, G, frames, calls, toasts, asked, texts: texts || null, language, setClock: (t) => { clock = t; } };
  const services = {
    // The page's translator: the language's text, else English, else the key.
    translate: (key) => (s.texts && s.texts[key]) ?? EN[key] ?? key,
    language: () => s.language || null,
    invoke,
    toast: (text, kind) => toasts.push([kind, text]),
    alert: (text) => { s.info = text; },
    moveToTrash: async (path) => {
      asked.push(path);
      if (deleteReply === 'declined') return { success: false, cancelled: true, error: 'cancelled' };
      const reply = await invoke('delete_path', { path });
      if (!(reply && reply.success === false)) s.view.dropPaths([path]);
      return reply;
    },
  };
  s.view = new G.GalaxyView(win.document.getElementById('galaxy-container'), {
    random: cycle([0.25, 0.5, 0.75]), now: () => 1700000000000, clock: () => clock,
    requestFrame: (fn) => frames.push(fn), services,
  });
  s.view.init();
  s.run = (t) => { clock = t; const f = frames.splice(0); f.forEach((fn) => fn(t)); };
  s.ctx = s.view.canvas.getContext('2d');
  return s;
}

const scan = {
  stats: { total_files: 300, total_dirs: 20, total_size: 5e9, top_files: [
    { path: '/data/photos/a.jpg', size: 3e9 }, { path: '/data/music/b.mp3', size: 1e9 }, { path: '/other/photos/c.jpg', size: 5e8 }] },
};

function loadScan(s) {
  const stats = { ...scan.stats, scanPath: '/data' };
  s.view.show();
  s.view.loadData({ ...stats }, stats, stats.top_files, []);
  s.run(16);
  s.run(32);
}

test('the demo draws its title line and every body of the scene', () => {
  const s = setup();
  s.view.show();
  s.view.loadDemo();
  assert.equal(s.view.emptyState.style.display, 'none');
  s.run(16);
  s.run(32);
  // The title is painted into a strip that every frame copies to the top of the canvas.
  const strips = s.ctx.calls.filter((c) => c[0] === 'drawImage' && c[2] === 0 && c[3] === 0 && c[1] !== s.view.visuals.backdrop);
  assert.equal(strips.length, 2, 'one copy a frame');
  const strip = strips[0][1], painted = strip.getContext('2d').calls;
  const texts = () => painted.filter((c) => c[0] === 'fillText').map((c) => c.slice(1));
  const w = s.view.canvas.width;
  assert.deepEqual(texts(), [['✦ Vantorel Galaxy ✦', w / 2, 16], ['Objects: 40 | 184,320 files, 3.82 TB', w / 2, 48]]);
  assert.equal(strip.width, w);
  assert.ok(s.view.perf.frames.length >= 1);
  assert.ok(s.view.perf.firstFrameAt !== null);
  // In German, with German figures and the plural of the file count.
  s.texts = { 'galaxy.objects': 'Objekte: {count}', 'galaxy.hover_files': 'one:{n} Datei|other:{n} Dateien' };
  s.language = 'de';
  assert.equal(s.view.subtitle(), 'Objekte: 40 | 184.320 Dateien, 3,82 TB');
  s.view.stats = { total_files: 1, total_size: 0 };
  assert.equal(s.view.subtitle(), 'Objekte: 40 | 1 Datei');
  s.texts = null;
  s.language = null;
  s.view.stats = null;
  assert.equal(s.view.subtitle(), 'Objects: 40 | loading...');
  // Painted again only when its line or the width changes.
  painted.length = 0;
  s.run(48);
  assert.deepEqual(texts().map((t) => t[0]), ['✦ Vantorel Galaxy ✦', 'Objects: 40 | loading...']);
  painted.length = 0;
  s.run(64);
  assert.deepEqual(texts(), []);
  s.view.canvas.width = w - 100;
  s.run(80);
  assert.deepEqual(texts().map((t) => t[1]), [(w - 100) / 2, (w - 100) / 2]);
  assert.equal(strip.width, w - 100);
});

test('bodies below their size thresholds are not drawn, and the loop skips a stalled frame', () => {
  const s = setup();
  s.view.show();
  s.view.loadDemo();
  s.run(16);
  const o = s.view.objects;
  const drawn = [];
  for (const fn of ['drawStar', 'drawPlanet', 'drawMoon', 'drawBlackHole', 'drawNebula', 'drawComet']) {
    const orig = s.view.visuals[fn];
    s.view.visuals[fn] = function (...a) { drawn.push([fn, a[3]]); return orig.apply(this, a); };
  }
  s.view._focal = 1;
  const state = { pulse: 1, glow: 0, alpha: 1, scale: 1, nebulaPulse: 1, eventHorizonScale: 0 };
  s.view.animation.getState = () => state;
  const far = (body) => ({ ...body, _distance: 1000, position: [0, 0, 0] });
  const cases = [
    [{ type: 'star', scale: 400 }, false], [{ type: 'star', scale: 600 }, true],
    [{ type: 'planet', scale: 1 }, false], [{ type: 'planet', scale: 1, _distance: 1 }, true],
    [{ type: 'moon', scale: 400 }, false], [{ type: 'blackHole', scale: 900 }, false], [{ type: 'blackHole', scale: 1100 }, true],
    [{ type: 'nebula', scale: 1900 }, false], [{ type: 'nebula', scale: 2100 }, true],
  ];
  for (const [body, shown] of cases) {
    drawn.length = 0;
    const b = far(body);
    if (body._distance) b._distance = body._distance;
    s.view._drawBody(s.ctx, b, [10, 10, 0], null, 1);
    assert.equal(drawn.length > 0, shown, JSON.stringify(body));
  }
  const before = s.ctx.calls.length;
  s.run(500);
  assert.equal(s.ctx.calls.length, before);
  assert.equal(s.frames.length, 1);
  s.run(1000);
  assert.ok(s.ctx.calls.length > before, 'a second slow frame in a row is drawn');
  assert.ok(o.length === 40);
});

test('a ringed planet draws the ring\'s back half, the sphere, then the front half', () => {
  const s = setup();
  s.ctx.calls.length = 0;
  s.view.visuals.drawPlanet(s.ctx, 100, 100, 20, [0.5, 0.5, 0.5], 0, 0, { id: 'p', hasRing: true });
  const seq = s.ctx.calls.filter((c) => c[0] === 'ellipse' || c[0] === 'drawImage')
    .map((c) => (c[0] === 'ellipse' ? (c[6] === Math.PI ? 'back' : 'front') : 'sphere'));
  const first = seq.indexOf('sphere');
  assert.ok(first > 0 && seq.slice(0, first).every((x) => x === 'back'));
  assert.ok(seq.slice(first + 1).length > 0 && seq.slice(first + 1).every((x) => x === 'front'));
  s.ctx.calls.length = 0;
  s.view.visuals.drawPlanet(s.ctx, 100, 100, 20, [0.5, 0.5, 0.5], 0, 0, { id: 'p', hasRing: false });
  assert.equal(s.ctx.calls.filter((c) => c[0] === 'ellipse').length, 0);
  // A body's look follows its colour when the colour changes under the same id.
  const ringStyles = (colour) => {
    s.ctx.calls.length = 0;
    s.view.visuals.drawPlanet(s.ctx, 100, 100, 20, colour, 0, 0, { id: 'p', hasRing: true });
    return s.ctx.calls.filter((c) => c[0] === 'set:strokeStyle').map((c) => c[1]).join(' ');
  };
  const grey = ringStyles([0.5, 0.5, 0.5]), red = ringStyles([0.9, 0.1, 0.1]);
  assert.notEqual(grey, red);
  assert.equal(ringStyles([0.5, 0.5, 0.5]), grey);
  // The ring is the colour mixed 45 % toward a warm white.
  assert.ok(red.includes('rgba(240,123,111,0.5)'), red);
});

// The drawing state at each call of `name`, replayed from a recording:
// fill style, global alpha and compositing.
function replay(calls, name) {
  const st = { fillStyle: '#000', globalAlpha: 1, globalCompositeOperation: 'source-over' };
  const out = [];
  for (const c of calls) {
    const key = String(c[0]);
    if (key.startsWith('set:')) st[key.slice(4)] = c[1];
    else if (key === name) out.push({ args: c.slice(1), ...st });
  }
  return { out, end: st };
}
const rgbaOf = (text) => {
  const n = String(text).match(/[\d.]+/g).map(Number);
  return n.length === 3 ? [...n, 1] : n;
};

test('the star layers are copied at whole pixels and, wrapped, cover the whole canvas', () => {
  const s = setup();
  const V = s.view.visuals;
  V.quality = 'low';
  V.resize(800, 600);
  // Yaws and pitches whose offsets fall between pixels, both ways, and a wrap on both axes.
  for (const position of [[0, 0, 500], [123.4, 37.7, 456.1], [-321.9, -80.3, -77.7], [499.5, 260.2, -12.3], [-3, 900, 1]]) {
    s.ctx.calls.length = 0;
    V.renderStarfield(s.ctx, 800, 600, 1, { position });
    const copies = s.ctx.calls.filter((c) => c[0] === 'drawImage');
    for (const layer of V.layers) {
      const mine = copies.filter((c) => c[1] === layer);
      assert.ok(mine.length >= 1, String(position));
      for (const c of mine) assert.ok(Number.isInteger(c[2]) && Number.isInteger(c[3]), `${position}: ${c[2]},${c[3]}`);
      for (const [x, y] of [[0, 0], [799, 0], [0, 599], [799, 599], [400, 300]]) {
        assert.ok(mine.some((c) => x >= c[2] && x < c[2] + layer.width && y >= c[3] && y < c[3] + layer.height),
          `${position}: (${x},${y}) uncovered`);
      }
    }
  }
});

test('twinkling stars add their colour and halo at their own strength, as many as the quality allows', () => {
  const s = setup();
  const V = s.view.visuals;
  V.resize(800, 600);
  const key = (x, y, r, colour, strength) => [x, y, r, colour].map((v) => (typeof v === 'number' ? v.toFixed(6) : v)).join('|') + '|' + strength.toFixed(9);
  for (const [quality, shown] of [['high', V.twinklers.length], ['medium', 50], ['low', 0]]) {
    V.quality = quality;
    // At time zero each star's strength is set by its phase alone.
    const expected = [];
    for (const t of V.twinklers.slice(0, shown)) {
      const c = 0.35 + 0.3 * Math.sin(t.phase);
      if (c <= 0.05) continue;
      expected.push(key(t.x * 800, t.y * 600, t.size, t.warm ? '255,226,190' : '214,228,255', c));
      if (t.size > 1.6) expected.push(key(t.x * 800, t.y * 600, 3.4 * t.size, t.warm ? '255,214,160' : '190,210,255', 0.18 * c));
    }
    s.ctx.calls.length = 0;
    V.renderStarfield(s.ctx, 800, 600, 0, { position: [0, 0, 500] });
    const { out, end } = replay(s.ctx.calls, 'arc');
    const drawn = out.map((r) => {
      const [R, G, B, a] = rgbaOf(r.fillStyle);
      assert.equal(r.globalCompositeOperation, 'lighter');
      return key(r.args[0], r.args[1], r.args[2], [R, G, B].join(), a * r.globalAlpha);
    });
    assert.deepEqual(drawn.sort(), expected.sort(), quality);
    assert.equal(end.globalAlpha, 1);
    assert.equal(end.globalCompositeOperation, 'source-over');
  }
  assert.ok(V.twinklers.some((t) => t.warm) && V.twinklers.some((t) => t.size > 1.6), 'the fixture has warm stars and halos');
});

test('meteors are drawn on the overlay and composited while they live; without them the overlay is left alone', () => {
  const { win, G } = setup();
  let now = 1000;
  const canvas = win.document.createElement('canvas');
  canvas.width = 300; canvas.height = 200;
  const fx = new G.EffectManager(canvas, { now: () => now, createCanvas: () => win.document.createElement('canvas') });
  const overlay = fx.overlay.getContext('2d'), screen = canvas.getContext('2d');
  const frame = () => {
    overlay.calls.length = 0; screen.calls.length = 0;
    fx.renderOverlay();
    fx.compositeOverlay(screen);
    return { drawn: overlay.calls.filter((c) => c[0] === 'stroke').length, shown: screen.calls.filter((c) => c[0] === 'drawImage').length, overlay: overlay.calls.length };
  };
  // [milliseconds since the meteor, strokes on the overlay, copies to the screen]
  assert.deepEqual(frame(), { drawn: 0, shown: 0, overlay: 0 });
  fx.addMeteor([0, 0], [100, 50], [1, 0.8, 0.3], 500);
  for (const [at, drawn, shown] of [[0, 1, 1], [250, 1, 1], [499, 1, 1], [500, 0, 0], [900, 0, 0]]) {
    now = 1000 + at;
    const f = frame();
    assert.equal(f.drawn, drawn, String(at));
    assert.equal(f.shown, shown, String(at));
    if (!drawn) assert.equal(f.overlay, 0, `${at}: the overlay, cleared by the last copy, is not touched`);
  }
});

test('dust specks add their colour at their own strength, and leave the context as found', () => {
  const s = setup();
  const V = s.view.visuals;
  V.quality = 'high';
  V.resize(800, 600);
  // At time zero no speck has turned yet: each sits at its own place times the extent.
  const project = (p) => [400 + p[0] * 0.4, 300 + p[2] * 0.3, p[1] / 30];
  const expected = [];
  for (const d of V.dust) {
    const pt = project([d.x * 1000, d.y * 1000, d.z * 1000]);
    const fade = Math.min(1, Math.max(0, 1.15 - 0.9 * Math.abs(pt[2])));
    const strength = d.alpha * fade * 0.8;
    if (strength <= 0.02 || pt[0] < -8 || pt[1] < -8 || pt[0] > 808 || pt[1] > 608) continue;
    expected.push({ x: pt[0] - d.size * fade / 2, side: d.size * fade, strength, colour: d.warm ? '255,208,160' : '168,190,255' });
  }
  assert.ok(expected.length > 100 && expected.length < V.dust.length, 'the fixture has specks both drawn and left out');
  s.ctx.calls.length = 0;
  V.renderDust(s.ctx, project, 0, 1000);
  const { out, end } = replay(s.ctx.calls, 'fillRect');
  assert.equal(out.length, expected.length);
  out.forEach((r, i) => {
    const [R, G, B, a] = rgbaOf(r.fillStyle), e = expected[i];
    assert.equal(r.globalCompositeOperation, 'lighter');
    assert.equal([R, G, B].join(), e.colour, `speck ${i}`);
    assert.ok(near(a * r.globalAlpha, e.strength) && near(r.args[0], e.x) && near(r.args[2], e.side), `speck ${i}`);
  });
  assert.ok(new Set(expected.map((e) => e.colour)).size === 2, 'both kinds of speck are drawn');
  assert.equal(end.globalAlpha, 1);
  assert.equal(end.globalCompositeOperation, 'source-over');
});

test('a planet\'s sphere is turned toward its light once per light step and size step, then copied upright', () => {
  const s = setup();
  const V = s.view.visuals;
  const draw = (r, light, id = 'turn-me') => {
    V.beginFrame();
    s.ctx.calls.length = 0;
    V.drawPlanet(s.ctx, 200, 150, r, [0.2, 0.4, 0.6], light, 0, { id, hasRing: false });
    return s.ctx.calls;
  };
  draw(20, 0.3);
  const copy = V.turned.get('turn-me').canvas;
  const made = () => copy.getContext('2d').calls.filter((c) => c[0] === 'rotate').map((c) => c[1]);
  const step = 2 * Math.PI / 120;
  // [radius, light angle, a new turned copy made]
  const cases = [[20, 0.3, false], [20, 0.3 + 0.3 * step, false], [20, 0.3 + 1.2 * step, true], [20.4, 0.3 + 1.2 * step, false],
    [25, 0.3 + 1.2 * step, true], [25, 0.3 + 1.2 * step - 2 * Math.PI, false], [25, -2.5, true]];
  let turns = made().length;
  assert.equal(turns, 1);
  for (const [r, light, fresh] of cases) {
    const calls = draw(r, light);
    const now = made();
    assert.equal(now.length - turns, fresh ? 1 : 0, `${r} ${light}`);
    turns = now.length;
    // The copy faces the light within half a step, as the turned sprite did.
    const off = ((now[now.length - 1] - (light + Math.PI / 2)) % (2 * Math.PI) + 3 * Math.PI) % (2 * Math.PI) - Math.PI;
    assert.ok(Math.abs(off) <= step / 2 + 1e-9, `${r} ${light}: ${off}`);
    assert.ok(!calls.some((c) => c[0] === 'rotate'), 'the screen gets an upright copy');
    const shown = calls.filter((c) => c[0] === 'drawImage');
    assert.equal(shown.length, 1);
    assert.deepEqual(shown[0].slice(1), [copy, 200 - r, 150 - r, 2 * r, 2 * r]);
    assert.ok(copy.width >= 2 * r && copy.width === copy.height);
  }
  // A body not drawn for a while gives its copy back.
  for (let i = 0; i < 300; i++) draw(10, 0, 'other');
  assert.equal(V.turned.has('turn-me'), false);
  assert.equal(V.turned.has('other'), true);
});

test('bodies are drawn farthest first; orbit lines are dashed circles about the root star', () => {
  const s = setup();
  loadScan(s);
  const order = [];
  const orig = s.view._drawBody.bind(s.view);
  s.view._drawBody = (ctx, o, pt, light, sec) => { order.push(pt[2]); return orig(ctx, o, pt, light, sec); };
  s.ctx.calls.length = 0;
  s.run(48);
  s.run(64);
  const depths = order.slice(order.length / 2);
  const sorted = depths.slice().sort((a, b) => b - a);
  assert.ok(depths.length > 5);
  // Depths of this frame follow the previous frame's order, which the bodies barely leave.
  let inversions = 0;
  for (let i = 1; i < depths.length; i++) if (depths[i] > depths[i - 1] + 1e-4) inversions++;
  assert.ok(inversions <= 1, `${inversions} of ${depths.length}: ${depths} vs ${sorted}`);
  const dashes = s.ctx.calls.filter((c) => c[0] === 'setLineDash' && plain(c[1]).join() === '3,6');
  assert.ok(dashes.length >= 1);
});

// A body's hover label, drawn on the canvas, and its info text draw names
// that differ only in blanks, tabs or line breaks apart.
test('hover labels and info texts draw look-alike names apart', async () => {
  const { LOOKALIKES, assertApart } = await import('./lookalike-names.mjs');
  const s = setup();
  for (const type of ['star', 'planet', 'moon', 'blackHole', 'diamond', 'comet']) {
    assertApart(LOOKALIKES.map((name) => s.view.hoverLabel({ type, name, data: { size: 1, totalFiles: 1 } })), type + '\'s hover label');
  }
  const info = (name) => s.view.infoText({ type: 'moon', name, path: '/d/' + name, data: { size: 1 } }).split('\n');
  assertApart(LOOKALIKES.map((name) => info(name)[0]), 'an info text\'s name');
  assertApart(LOOKALIKES.map((name) => info(name).at(-1)), 'an info text\'s path');
});

test('hovering a body freezes the motion and labels it; leaving lets it go', async () => {
  const s = setup();
  loadScan(s);
  const planet = s.view.objects.find((o) => o.id === 'planet-0');
  s.view._onHover(planet._screenX, planet._screenY);
  assert.equal(s.view.hoveredObject, planet);
  assert.equal(s.view.animation.paused, true);
  assert.equal(s.view.canvas.style.cursor, 'pointer');
  s.ctx.calls.length = 0;
  s.run(80);
  const label = s.ctx.calls.filter((c) => c[0] === 'fillText').map((c) => c[1]).pop();
  assert.equal(label, `photos · ${s.G.fmtSize(3e9)} · 60,000 files`);
  s.view._onHover(-500, -500);
  assert.equal(s.view.hoveredObject, null);
  assert.equal(s.view.animation.paused, false);
  // The pointer leaving the canvas, even onto the toolbar over it, lets go as well.
  s.view._onHover(planet._screenX, planet._screenY);
  assert.equal(s.view.animation.paused, true);
  s.view.canvas.dispatchEvent(new s.win.MouseEvent('mouseleave'));
  assert.equal(s.view.hoveredObject, null);
  assert.equal(s.view.animation.paused, false);
  const labels = [
    [{ type: 'star', name: 'data', data: { totalFiles: 1234 } }, 'data ★ 1,234 files'],
    [{ type: 'moon', name: 'x'.repeat(40), data: { size: 0 } }, 'x'.repeat(30) + ' · 0 B'],
    [{ type: 'nebula', dominantType: 'media', data: { fileCount: 3 } }, '🌌 media nebula · 3 files'],
    [{ type: 'comet', name: 'c' }, '☄ c · recent'],
    [{ type: 'satellite' }, 'satellite'],
  ];
  for (const [body, text] of labels) assert.equal(s.view.hoverLabel(body), text);
  // In another language the words around the figures follow it.
  s.texts = pageTables().de;
  assert.equal(s.view.hoverLabel({ type: 'star', name: 'data', data: { totalFiles: 1234 } }), 'data ★ 1,234 Dateien');
  assert.equal(s.view.hoverLabel({ type: 'nebula', data: { fileCount: 3 } }), '🌌 Gemischt-Nebel · 3 Dateien');
  assert.equal(s.view.hoverLabel({ type: 'comet', name: 'c' }), '☄ c · neu');
  // The numbers follow the language the page names, as the page's own do.
  s.language = 'de';
  assert.equal(s.view.hoverLabel({ type: 'star', name: 'data', data: { totalFiles: 1234 } }), 'data ★ 1.234 Dateien');
});

const children = (n) => Array.from({ length: n }, (_, i) => ({ name: `c${i}`, size: 1000 * (i + 1), node_type: i % 2, arena_index: 10 + i }));

test('double-clicking a folder planet opens its 36 largest of 50 children along the tree rows\' paths', async () => {
  const s = setup({ replies: {
    search_tree: [{ idx: 7, name: 'photos', path: '/other/photos', is_dir: true }, { idx: 3, name: 'photos', path: '/data/photos/', is_dir: true }],
    get_children: children(50),
  } });
  loadScan(s);
  const planet = s.view.objects.find((o) => o.path === '/data/photos');
  const count = s.view.objects.length;
  await s.view.toggleFolder(planet);
  assert.deepEqual(s.calls.slice(0, 2), [['search_tree', { query: 'photos', limit: 300 }], ['get_children', { nodeIndex: 3 }]]);
  assert.deepEqual(s.toasts, [['success', 'Opened photos: 36 items (largest of 50)']]);
  const kids = planet._explodedChildren;
  assert.equal(kids.length, 36);
  assert.equal(s.view.objects.length, count + 36);
  assert.equal(kids[0].name, 'c49');
  assert.equal(kids[0].path, '/data/photos/c49');
  assert.equal(kids[0].data.isDir, false);
  assert.equal(kids[1].data.isDir, true);
  assert.deepEqual(plain(kids[1].color), [1, 0.75, 0.3]);
  // The burst runs out over 1.3 s and the children then circle the planet.
  s.run(100);
  s.run(2100);
  s.run(2116);
  assert.ok(kids.every((k) => k.parentPosition === planet.position && k._explode === undefined));
  await s.view.toggleFolder(planet);
  assert.equal(s.view.objects.length, count);
});

test('a folder found under another path only, an empty folder and a failed call each end in a toast', async () => {
  const cases = [
    [{ search_tree: [{ idx: 7, name: 'photos', path: '/other/photos', is_dir: true }] }, ['error', 'Could not find folder in scan tree: photos']],
    [{ search_tree: [{ idx: 3, path: '/data/photos', is_dir: true }], get_children: [] }, ['info', 'Folder is empty: photos']],
    [{ search_tree: [{ idx: 3, path: '/data/photos', is_dir: true }], get_children: { rows: 1 } }, ['info', 'Folder is empty: photos']],
    [{ search_tree: new Error('Scan id is stale') }, ['error', 'Could not open folder: Scan id is stale']],
    [{ search_tree: 'text' }, ['error', 'Could not find folder in scan tree: photos']],
  ];
  for (const [replies, toast] of cases) {
    const s = setup({ replies });
    loadScan(s);
    const count = s.view.objects.length;
    await s.view.toggleFolder(s.view.objects.find((o) => o.path === '/data/photos'));
    assert.deepEqual(s.toasts, [toast]);
    assert.equal(s.view.objects.length, count);
    assert.ok(!s.calls.some((c) => c[0] === 'get_children' && c[1].nodeIndex === 7));
  }
});

test('a child row without a name gets no path, and names reach the page as text', async () => {
  const s = setup({ replies: {
    search_tree: [{ idx: 3, path: '/data/photos', is_dir: true }],
    get_children: [{ size: 5, node_type: 1 }, { name: '<b>x</b>\uFFFD', size: 4, node_type: 0 }],
  } });
  loadScan(s);
  const planet = s.view.objects.find((o) => o.path === '/data/photos');
  await s.view.toggleFolder(planet);
  const [nameless, marked] = planet._explodedChildren;
  assert.equal(nameless.name, 'item-0');
  assert.equal(nameless.path, undefined);
  assert.equal(marked.path, '/data/photos/<b>x</b>\uFFFD');
  s.view.openContextMenu(nameless, 5, 5);
  assert.equal(s.view.menuDelete.style.display, 'none');
  s.view.openContextMenu(marked, 5, 5);
  assert.equal(s.view.menuDelete.style.display, '');
  await s.view.runAction('info', marked);
  assert.equal(s.info, '<b>x</b>\u2039U+FFFD\u203A  (Moon)\nSize: 4 B\nPath: /data/photos/<b>x</b>\u2039U+FFFD\u203A');
  assert.equal(s.win.document.querySelector('b'), null);
});

test('Move to Trash asks first: declined sends nothing, accepted removes every body of the path, refused says why', async () => {
  const declined = setup({ deleteReply: 'declined' });
  loadScan(declined);
  const file = declined.view.objects.find((o) => o.id === 'file-planet-0');
  await declined.view.runAction('delete', file);
  assert.deepEqual(declined.asked, ['/data/photos/a.jpg']);
  assert.equal(declined.calls.length, 0);
  assert.ok(declined.view.objects.includes(file));
  assert.deepEqual(declined.toasts, []);

  const ok = setup({ replies: { delete_path: { success: true } } });
  loadScan(ok);
  const gone = ok.view.objects.find((o) => o.id === 'file-planet-0');
  // The same file as a child of its opened folder: a second body of the path.
  const twin = { ...gone, id: 'burst-1-0', kind: 'moon', _explodedChildren: undefined };
  ok.view.objects.push(twin);
  await ok.view.runAction('delete', gone);
  assert.deepEqual(ok.calls, [['delete_path', { path: '/data/photos/a.jpg' }]]);
  assert.ok(!ok.view.objects.includes(gone));
  assert.ok(!ok.view.objects.includes(twin));
  assert.equal(ok.win.document.getElementById('tree-status').textContent, 'Moved to Trash: /data/photos/a.jpg');

  const refused = setup({ replies: { delete_path: { success: false, error: 'Path is protected' } } });
  loadScan(refused);
  const kept = refused.view.objects.find((o) => o.id === 'file-planet-0');
  await refused.view.runAction('delete', kept);
  assert.deepEqual(refused.toasts, [['error', 'Delete failed: Path is protected (/data/photos/a.jpg)']]);
  assert.ok(refused.view.objects.includes(kept));

  const root = refused.view.objects.find((o) => o.id === 'star-root');
  refused.view.openContextMenu(root, 5, 5);
  assert.equal(refused.view.menuDelete.style.display, 'none');
  await refused.view.runAction('delete', root);
  assert.equal(refused.calls.filter((c) => c[0] === 'delete_path').length, 1);

  // A view the page handed no deletion never calls the back end unasked.
  const bare = setup({ replies: { delete_path: { success: true } } });
  delete bare.view.services.moveToTrash;
  loadScan(bare);
  const unasked = bare.view.objects.find((o) => o.id === 'file-planet-0');
  await bare.view.runAction('delete', unasked);
  assert.deepEqual(bare.calls, []);
  assert.ok(bare.view.objects.includes(unasked));
  assert.deepEqual(bare.toasts, [['error', 'Delete failed: No IPC bridge available: delete_path (/data/photos/a.jpg)']]);
});

test('show and hide lay the view over the window, hide the page toolbar and end on Escape', () => {
  const s = setup();
  let closed = 0;
  s.view.onClose = () => { closed++; };
  s.view.show();
  const box = s.view.container;
  assert.equal(box.style.position, 'fixed');
  assert.equal(box.style.zIndex, '9999');
  assert.equal(s.win.document.getElementById('toolbar').style.display, 'none');
  assert.notEqual(s.view.emptyState.style.display, 'none');
  s.win.document.dispatchEvent(new s.win.KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal(closed, 1);
  assert.equal(box.style.display, 'none');
  assert.equal(box.style.position, '');
  assert.equal(s.win.document.getElementById('toolbar').style.display, '');
  s.win.document.dispatchEvent(new s.win.KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal(closed, 1);
  s.view.dispose();
  assert.equal(s.win.document.getElementById('galaxy-context-menu'), null);
  assert.equal(box.childNodes.length, 0);
});

test('a click selects and follows a body and tells the host; a failed mapping keeps the scene', () => {
  const s = setup();
  loadScan(s);
  const planet = s.view.objects.find((o) => o.id === 'planet-0');
  let picked = null;
  s.view.container.addEventListener('galaxyview:selected', (e) => { picked = e.detail.object; });
  s.view._onClick(planet._screenX, planet._screenY);
  assert.equal(picked, planet);
  assert.equal(s.view.followTarget, planet);
  assert.equal(planet._frozen, true);
  s.view._onClick(-900, -900);
  assert.equal(s.view.followTarget, null);
  assert.equal(s.view.selectedObject, planet);
  const before = s.view.objects;
  assert.throws(() => s.view.loadData({}, { total_files: 1, top_files: [{ size: 1 }] }, [], []));
  assert.equal(s.view.objects, before);
});

test('hover, click and the context menu pick the same body at every distance', () => {
  const s = setup();
  loadScan(s);
  const planet = s.view.objects.find((o) => o.id === 'planet-0');
  const ways = {
    hover: (x, y) => { s.view._onHover(x, y); return s.view.hoveredObject; },
    click: (x, y) => { s.view.selectedObject = null; s.view._onClick(x, y); return s.view.selectedObject; },
    menu: (x, y) => { s.view.menuTarget = null; s.view._onContextMenu(x, y); return s.view.menuTarget; },
  };
  const seen = new Set();
  for (const dx of [0, 4, 8, 11, 14, 16, 20, 25, 29, 31, 40, 60, 5000]) {
    const x = planet._screenX + dx;
    const y = planet._screenY;
    const got = Object.fromEntries(Object.entries(ways).map(([name, way]) => [name, way(x, y)]));
    for (const name of Object.keys(ways)) assert.equal(got[name], got.hover, `${name} at ${dx} px from the planet`);
    seen.add(got.hover === planet ? 'planet' : got.hover ? 'other' : 'none');
    s.view.hideContextMenu();
  }
  assert.ok(seen.has('planet') && seen.has('none'), [...seen].join());
});

test('nodes that leave the tree leave the galaxy and its insights, whatever was selected or followed', () => {
  const s = setup();
  loadScan(s);
  const paths = () => s.view.objects.map((o) => o.path).filter(Boolean);
  const file = s.view.objects.find((o) => o.path === '/data/photos/a.jpg');
  assert.ok(file, 'the largest file is a body');
  assert.match(s.view.insights.insights[0].text, /a\.jpg/);
  s.view.selectedObject = file;
  s.view.followTarget = file;
  s.view.hoveredObject = file;
  const steps = [
    // [paths that left, paths that must be gone, paths that stay]
    [['/data/photos/a.jpg'], ['/data/photos/a.jpg'], ['/data', '/data/music/b.mp3', '/other/photos/c.jpg']],
    // A folder takes its bodies along; a look-alike prefix stays.
    [['/data/music'], ['/data/music', '/data/music/b.mp3'], ['/data', '/other/photos/c.jpg']],
    // The scanned root itself is never dropped from the scene.
    [['/data'], [], ['/data', '/other/photos/c.jpg']],
  ];
  for (const [left, gone, kept] of steps) {
    s.view.dropPaths(left);
    for (const p of gone) assert.ok(!paths().includes(p), `${p} after ${left}`);
    for (const p of kept) assert.ok(paths().includes(p), `${p} stays after ${left}`);
    assert.ok(s.view.topFiles.every((f) => !gone.includes(f.path)), `largest files after ${left}`);
    assert.ok(s.view.insights.insights.every((i) => !gone.some((p) => i.text.includes(p.split('/').pop()))), `insights after ${left}`);
  }
  assert.equal(s.view.selectedObject, null);
  assert.equal(s.view.followTarget, null);
  assert.equal(s.view.hoveredObject, null);
  assert.equal(s.view.pick(file._screenX, file._screenY, 1), null, 'the spatial index forgot the body');
});

// Each toolbar sign must be drawn by a font the machine has, else it shows
// as an empty box; the fonts are the ones fontconfig lists (the window's).
test('the toolbar\'s signs are in the installed fonts, and no separator stands without a neighbour', async (t) => {
  const { execFileSync } = await import('node:child_process');
  const inFonts = (ch) => execFileSync('fc-list', [':charset=' + ch.codePointAt(0).toString(16)], { encoding: 'utf8' }).trim() !== '';
  try { execFileSync('fc-list', ['--version']); } catch { return t.skip('fontconfig\'s fc-list is not installed'); }
  const s = setup();
  const bar = s.win.document.querySelector('.galaxy-toolbar');
  const signs = [...bar.querySelectorAll('.gbtn')].map((b) => [b.id, b.textContent]);
  assert.deepEqual(signs.filter(([, sign]) => !inFonts(sign)), [], 'signs no installed font has');
  // A separator stands between two buttons; the frame rate sits apart at the far end.
  const kinds = [...bar.children].map((e) => (e.classList.contains('g-separator') ? '|' : e.classList.contains('gbtn') ? 'b' : 'fps'));
  kinds.forEach((k, i) => {
    if (k === '|') assert.ok(kinds[i - 1] === 'b' && kinds[i + 1] === 'b', 'a separator between buttons: ' + kinds.join(' '));
  });
});

// Every text the view writes itself, in each of a few languages: the title
// line (also while the scan's figures are still to come), the frame rate,
// the live scan's units, the toast of a full screen the window refuses,
// the names the view gives bodies (kinds of nebulae, the cluster star,
// stand-in folders, links, the demo's bodies) and the kind in a body's
// details. Names that come from the scan stay as they are.
test('the view\'s own texts are in the page\'s language, the loading line too', () => {
  const tables = pageTables();
  for (const code of ['de', 'ja', 'ar']) {
    const T = tables[code];
    const s = setup({ texts: T, language: code });
    const { tr, count } = s.view.texts;
    for (const key of ['galaxy.loading', 'galaxy.title', 'galaxy.live_files', 'galaxy.demo_temp', 'galaxy.body_black_hole']) {
      assert.ok(T[key] && T[key] !== EN[key], `${code}: ${key} is translated`);
    }
    assert.equal(s.win.document.getElementById('g-fps-display').textContent, tr('galaxy.fps', { n: 60 }), code);
    assert.equal(s.view.subtitle(), tr('galaxy.objects', { count: count(0) }) + ' | ' + T['galaxy.loading'], code);
    s.win.document.getElementById('g-fullscreen').click();
    assert.deepEqual(s.toasts.pop(), ['error', T['galaxy.fullscreen_unavailable']], code);
    s.view.liveScan.start();
    const units = [...s.win.document.querySelectorAll('.galaxy-scan-stats .scan-stat')].map((e) => e.lastChild.textContent);
    assert.deepEqual(units.slice(0, 2), [T['galaxy.live_files'], T['galaxy.live_dirs']], code);
    s.view.liveScan.stop();

    s.view.show();
    s.view.loadDemo();
    s.run(16);
    const strip = s.ctx.calls.find((c) => c[0] === 'drawImage' && c[2] === 0 && c[3] === 0 && c[1] !== s.view.visuals.backdrop)[1];
    assert.equal(strip.getContext('2d').calls.find((c) => c[0] === 'fillText')[1], '✦ ' + T['galaxy.title'] + ' ✦', code);
    const demo = (id) => s.view.objects.find((o) => o.id === id);
    assert.equal(s.view.hoverLabel(demo('demo-comet0')), '☄ ' + T['galaxy.demo_temp'] + ' · ' + T['galaxy.hover_recent'], code);
    assert.equal(s.view.hoverLabel(demo('demo-sat')), T['galaxy.demo_backup'], code);
    assert.equal(demo('demo-neb0').name, T['galaxy.demo_dust'], code);
    assert.equal(s.view.infoText(demo('demo-p0')).split('\n')[0], 'Downloads  (' + T['galaxy.body_planet'] + ')', code);
    assert.equal(s.view.infoText(demo('demo-bh')).split('\n')[0], 'node_modules  (' + T['galaxy.body_black_hole'] + ')', code);

    // A scan of media files past 100,000 files, with no folders to show.
    const rows = Array.from({ length: 5 }, (_, i) => ({ path: 'v' + i + '.mkv', size: 1e9 - i }));
    const scene = s.view.mapper.mapData({ scanPath: '/d' }, { total_files: 200000, total_size: 5e9, top_files: [] }, rows);
    const names = (type) => scene.filter((o) => o.type === type).map((o) => o.name);
    assert.ok(names('star').includes(T['galaxy.cluster']), code);
    assert.equal(names('planet')[0], tr('galaxy.placeholder_folder', { n: count(1) }), code);
    assert.equal(names('satellite')[0], tr('galaxy.satellite_link', { n: count(1) }), code);
    const nebula = scene.find((o) => o.type === 'nebula');
    assert.equal(nebula.dominantType, 'media');
    const kind = tr('galaxy.hover_nebula', { type: T['galaxy.kind_media'] });
    assert.equal(nebula.name.toLowerCase(), kind.toLowerCase(), code);
    assert.ok(s.view.hoverLabel(nebula).startsWith('🌌 ' + kind + ' · '), code);
  }
});

// Made with a translator that marks every text it gives, the view's
// elements show nothing that did not come through it: no English word is
// written into the view past the page's tables.
test('no word the view shows in its elements bypasses the page\'s translator', () => {
  const s = setup({ texts: new Proxy({}, { get: (_, key) => '«' + String(key) + '»' }) });
  s.view.liveScan.start();
  const doc = s.win.document;
  const root = doc.getElementById('galaxy-container');
  const shown = [];
  const walker = doc.createTreeWalker(root, s.win.NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if (n.parentElement.tagName !== 'STYLE') shown.push(n.textContent);
  for (const el of root.querySelectorAll('[title], [aria-label], [placeholder]')) {
    for (const a of ['title', 'aria-label', 'placeholder']) if (el.hasAttribute(a)) shown.push(el.getAttribute(a));
  }
  const bare = shown.map((t) => t.replace(/«[^»]*»/g, '')).filter((t) => /[A-Za-z]{2,}/.test(t));
  assert.deepEqual(bare, []);
});
