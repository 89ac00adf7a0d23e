// The galaxy view's engines without drawing: projection and camera fit,
// zoom limits, flights, motion, quality tiers, timeline, insights,
// plug-ins and live-scan spawning.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { pageTables } from './translator-support.mjs';
import { loadGalaxy, cycle } from './galaxy-support.mjs';

const win = loadGalaxy();
after(() => win.close());
const G = win.GalaxyView;
const cfg = win.GalaxyViewConfig;
const plain = (v) => JSON.parse(JSON.stringify(v));
// The texts the page hands the view: its translator, English where a
// language has none.
const TABLES = pageTables();
const english = () => G.makeTexts({ translate: (key) => TABLES.en[key] ?? key });
const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;

test('the origin projects to the canvas centre and points behind the camera to nothing', () => {
  const view = G.lookAt([0, 50, 150], [0, 0, 0], [0, 1, 0]);
  const proj = G.perspective(60, 800 / 600, 0.1, 100000);
  const c = G.projectPoint(view, proj, [0, 0, 0], 800, 600);
  assert.ok(near(c[0], 400) && near(c[1], 300));
  assert.ok(c[2] > -1 && c[2] < 1);
  assert.equal(G.projectPoint(view, proj, [0, 100, 400], 800, 600), null);
  const right = G.projectPoint(view, proj, [10, 0, 0], 800, 600);
  assert.ok(right[0] > 400);
});

test('the fit keeps every body in view, within the zoom limits', () => {
  const fit = G.computeFit([{ position: [100, 0, 0], scale: 10 }, { position: [0, 0, 0] }]);
  const D = 110 / Math.sin(Math.PI / 6) * 1.8;
  assert.ok(near(fit.distance, D));
  assert.deepEqual(plain(fit.position), [0, 0.42 * D, D]);
  assert.ok(near(G.computeFit([]).distance, 36));
  assert.equal(G.computeFit([{ position: [1e6, 0, 0] }]).distance, 5000);
});

test('wheel and pinch zoom stay within 5..5000 units; a zero delta zooms in', () => {
  const doc = win.document;
  const canvas = doc.createElement('canvas');
  const camera = { position: [0, 0, 100], target: [0, 0, 0], up: [0, 1, 0] };
  const input = new G.InteractionController(canvas, camera, () => true, win);
  const wheel = (deltaY) => canvas.dispatchEvent(new win.WheelEvent('wheel', { deltaY, cancelable: true }));
  wheel(0);
  assert.ok(near(camera.position[2], 85));
  wheel(1);
  assert.ok(near(camera.position[2], 85 * 1.15));
  for (let i = 0; i < 100; i++) wheel(-1);
  assert.equal(camera.position[2], 5);
  for (let i = 0; i < 200; i++) wheel(1);
  assert.equal(camera.position[2], 5000);
  input.setDistance(input.distance() + 1e6);
  assert.equal(camera.position[2], 5000);
  input.dispose();
});

test('a click is a release within 5 pixels of travel with the left button', () => {
  const canvas = win.document.createElement('canvas');
  const camera = { position: [0, 0, 100], target: [0, 0, 0], up: [0, 1, 0] };
  const input = new G.InteractionController(canvas, camera, () => true, win);
  const clicks = [];
  input.onClick((x, y) => clicks.push([x, y]));
  const ev = (type, x, y, button = 0) => new win.MouseEvent(type, { clientX: x, clientY: y, button, bubbles: true });
  canvas.dispatchEvent(ev('mousedown', 10, 10));
  canvas.dispatchEvent(ev('mousemove', 12, 12));
  win.dispatchEvent(ev('mouseup', 12, 12));
  canvas.dispatchEvent(ev('mousedown', 10, 10));
  canvas.dispatchEvent(ev('mousemove', 13, 12));
  win.dispatchEvent(ev('mouseup', 13, 12));
  canvas.dispatchEvent(ev('mousedown', 10, 10, 2));
  win.dispatchEvent(ev('mouseup', 10, 10, 2));
  assert.deepEqual(clicks, [[12, 12]]);
  input.dispose();
});

test('keys fly the camera only while the view is shown, and pass untouched when it is not', () => {
  let shown = true;
  const canvas = win.document.createElement('canvas');
  const camera = { position: [0, 0, 100], target: [0, 0, 0], up: [0, 1, 0] };
  const input = new G.InteractionController(canvas, camera, () => shown, win);
  const key = (type, k) => { const e = new win.KeyboardEvent(type, { key: k, cancelable: true }); win.document.dispatchEvent(e); return e; };
  assert.equal(key('keydown', 'w').defaultPrevented, true);
  input.update(16);
  assert.ok(near(camera.position[2], 20) && near(camera.target[2], -80));
  key('keyup', 'w');
  key('keydown', 'd');
  input.update(16);
  assert.ok(near(camera.position[0], 80));
  key('keyup', 'd');
  shown = false;
  assert.equal(key('keydown', 'a').defaultPrevented, false);
  input.update(16);
  assert.ok(near(camera.position[0], 80));
  input.dispose();
});

test('flights ease to their end and the next one starts after', () => {
  const anim = new G.AnimationEngine({ now: () => 0 });
  const camera = { position: [0, 0, 100], target: [0, 0, 0] };
  anim.flyTo([0, 0, 200], [10, 0, 0], 1000);
  anim.flyTo([0, 0, 50], [0, 0, 0], 0);
  anim.update(1000, [], camera);
  anim.update(1500, [], camera);
  assert.ok(near(camera.position[2], 100 + 100 * (1 - 0.125)));
  anim.update(2000, [], camera);
  assert.deepEqual(plain(camera.position), [0, 0, 200]);
  anim.update(2016, [], camera);
  assert.deepEqual(plain(camera.position), [0, 0, 50]);
  anim.flyTo([1, 1, 1], [0, 0, 0]);
  anim.cancelTransitions();
  anim.update(2032, [], camera);
  assert.deepEqual(plain(camera.position), [0, 0, 50]);
});

test('bodies move by kind; followed or frozen bodies and a paused engine stand still', () => {
  const anim = new G.AnimationEngine({ now: () => 4000 });
  const planet = { type: 'planet', active: true, position: [50, 3, 0], orbitRadius: 50, orbitAngle: 0, orbitSpeed: 0.001, pulsePhase: 1, data: { files: 5000 } };
  const moon = { type: 'moon', active: true, position: [0, 0, 0], parentPosition: [10, 0, 0], orbitRadius: 2, orbitAngle: 0, sparkle: true, id: 'm' };
  const comet = { type: 'comet', active: true, position: [0, 0, 0], velocity: [1, 0, 0], birthTime: 0, lifetime: 8000, scale: 1 };
  const diamond = { type: 'diamond', active: true, position: [0, 0, 0], shimmer: true };
  const frozen = { type: 'planet', active: true, _frozen: true, position: [20, 0, 0], orbitRadius: 20, orbitAngle: 0, orbitSpeed: 0.01 };
  const bodies = [planet, moon, comet, diamond, frozen];
  anim.update(0, bodies, null);
  anim.update(16, bodies, null);
  assert.ok(near(planet.orbitAngle, 0.001 * 16 * 0.6 * 0.5));
  assert.equal(planet.position[1], 3);
  assert.ok(near(planet.position[0], Math.cos(planet.orbitAngle) * (50 + 2 * Math.sin(0.0001 * 16))));
  assert.ok(planet._pulse > 0.7 && planet._pulse <= 1);
  assert.ok(near(moon.position[0], 10 + Math.cos(moon.orbitAngle) * 2));
  assert.ok(near(comet.position[0], 16 * 0.05));
  assert.ok(near(comet._alpha, 0.5));
  assert.ok(near(diamond.position[1], 35 + 3 * Math.sin(0.002 * 16)));
  assert.deepEqual(plain(frozen.position), [20, 0, 0]);
  anim.pause();
  const before = plain(planet.position);
  anim.update(32, bodies, null);
  assert.deepEqual(plain(planet.position), before);
  anim.resume();
  anim.update(500, bodies, null);
  assert.ok(near(planet.orbitAngle, 0.001 * 32 * 0.6 * 0.5));
});

test('quality tiers follow the frame rate with their thresholds', () => {
  const v = new G.Visuals(cfg, { createCanvas: () => win.document.createElement('canvas') });
  const steps = [[60, 'high'], [39, 'medium'], [56, 'high'], [23, 'low'], [60, 'low'], [64, 'medium'], [0, 'medium']];
  for (const [fps, q] of steps) {
    v.adaptToFPS(fps);
    assert.equal(v.quality, q, String(fps));
  }
  cfg.visual.adaptiveQuality = false;
  v.adaptToFPS(10);
  assert.equal(v.quality, 'medium');
  cfg.visual.adaptiveQuality = true;
});

test('the timeline picks its snapshot by position and morphs toward the copy taken at load', () => {
  const cases = [[0.19, 'today'], [0.2, '7days'], [0.49, '7days'], [0.5, '30days'], [0.79, '30days'], [0.8, '90days']];
  for (const [p, name] of cases) assert.equal(G.snapshotFor(p), name, String(p));
  const frames = [];
  let now = 0;
  const view = { objects: [{ scale: 10, position: [100, 0, 100], color: [1, 1, 1], glow: 1, orbitSpeed: 1 }] };
  const tl = new G.TimelineEngine(view, { random: () => 0.5, requestFrame: (fn) => frames.push(fn), clock: () => now, win });
  tl.simulateHistory(view.objects);
  assert.equal(tl.snapshots['90days'][0].scale, 10 * 0.35);
  assert.equal(tl.snapshots['30days'][0].alpha, undefined);
  const seen = [];
  tl.on('timeline-changed', (d) => seen.push(d.snapshot));
  tl.setPosition(0.9);
  now = 1500;
  while (frames.length) frames.shift()();
  assert.ok(near(view.objects[0].scale, 3.5));
  tl.loadSnapshot('nothing');
  tl.setPosition(0);
  now = 3000;
  while (frames.length) frames.shift()();
  assert.ok(near(view.objects[0].scale, 10));
  assert.deepEqual(seen, ['90days', 'today']);
});

test('insights follow their rules and order', () => {
  const files = Array.from({ length: 6 }, (_, i) => ({ path: `/d/f${i}.${i < 4 ? 'iso' : 'txt'}`, size: 1000 - i }));
  const list = G.computeInsights({ total_files: 10, total_dirs: 4, total_size: 1 << 30 }, files, [], english());
  assert.deepEqual(plain(list.map((x) => x.icon)), ['📦', '📊', '📁', '📈', '🌳']);
  assert.match(list[0].text, /^Largest file: "f0.iso" — /);
  assert.match(list[2].text, /^"\.iso" files dominate — 67% of scanned data$/);
  assert.equal(list[4].text, 'Average 2.5 files per directory');
  const five = G.computeInsights({ total_files: 1, total_dirs: 0, total_size: 1 }, files.slice(0, 5), [], english());
  assert.deepEqual(plain(five.map((x) => x.icon)), ['📦', '📊', '📁']);
  const dots = G.computeInsights({ total_files: 1 }, [{ path: '/d/NoDot', size: 5 }], [{ wasted_size: 10 }, { wasted: 5 }], english());
  assert.deepEqual(plain(dots.map((x) => x.icon)), ['📦', '🔍', '📊', '📁']);
  assert.match(dots[3].text, /^"\.\/d\/nodot" files dominate/);
  assert.match(dots[1].text, /^2 duplicate groups found — ~/);
  assert.equal(G.computeInsights(null, files, []).length, 0);
});

test('insights speak the page\'s language', async () => {
  const texts = (language) => G.makeTexts({ translate: (key) => TABLES.de[key] ?? TABLES.en[key] ?? key, language: () => language });
  const stats = { total_files: 10, total_dirs: 4, total_size: 1 << 30 };
  const list = G.computeInsights(stats, [{ path: '/d/a.iso', size: 5 }], [{ wasted_size: 1 }], texts(null));
  assert.match(list[0].text, /^Größte Datei: „a\.iso" — /);
  assert.match(list[1].text, /^1 Duplikatgruppe gefunden — ~/);
  assert.equal(list.at(-1).text, 'Durchschnittlich 2.5 Dateien pro Ordner');
  // Its numbers follow the language handed in.
  assert.equal(G.computeInsights(stats, [], [], texts('de')).at(-1).text, 'Durchschnittlich 2,5 Dateien pro Ordner');
  // Without the page's texts a key stands for itself, as in the page before its tables come.
  assert.equal(G.computeInsights(stats, [], []).at(-1).text, 'galaxy.ins_average');
});

test('plug-ins: hooks run in order, a throwing hook is skipped, events announce (un)registration', () => {
  const api = new G.PluginAPI({ container: win.document.body }, { win, texts: english() });
  const events = [];
  for (const s of ['plugin-registered', 'plugin-unregistered', 'body-type-registered']) {
    win.addEventListener('galaxyview:' + s, (e) => events.push(s + ':' + (e.detail.name || e.detail.typeName)));
  }
  const ran = [];
  assert.equal(api.register('a', { hooks: { beforeRender: () => { throw new Error('x'); }, nope: () => ran.push('no') } }), true);
  assert.equal(api.register('b', { hooks: { beforeRender: (n) => ran.push('b' + n) } }), true);
  assert.equal(api.register('a', {}), false);
  api.runHook('beforeRender', 1);
  assert.deepEqual(ran, ['b1']);
  api.registerBodyType('ufo', { render() {} });
  G.registerBuiltinPlugins(api);
  const monitor = win.document.querySelector('.galaxy-perf-monitor');
  assert.ok(monitor);
  api.runHook('afterRender', 58, 0);
  assert.equal(monitor.textContent, 'FPS: 58 | Objects: --');
  assert.deepEqual(plain(api.getRegisteredPlugins().map((p) => p.name)), ['a', 'b', 'orbit-glow', 'performance-monitor']);
  api.dispose();
  assert.equal(win.document.querySelector('.galaxy-perf-monitor'), null);
  assert.deepEqual(events, ['plugin-registered:a', 'plugin-registered:b', 'body-type-registered:ufo', 'plugin-registered:orbit-glow',
    'plugin-registered:performance-monitor', 'plugin-unregistered:a', 'plugin-unregistered:b', 'plugin-unregistered:orbit-glow',
    'plugin-unregistered:performance-monitor']);
});

test('live scan: 50, 120 and 121 files spawn 0, 20 and 0 bodies, as moons of the planets', () => {
  const mapper = new G.DataMapper({ random: cycle([0.3, 0.7]), now: () => 0 });
  const rows = [{ path: '/d/a/x', size: 10 }, { path: '/d/b/y', size: 20 }];
  const objects = mapper.mapData({}, { total_files: 2, total_size: 30, top_files: rows }, rows);
  const view = { container: win.document.body, objects, effects: null };
  const live = new G.LiveScanEngine(view, mapper, { random: cycle([0.5]), now: () => 0, win });
  live.start();
  const counts = [50, 120, 121].map((n) => {
    const before = view.objects.length;
    live.update({ filesFound: n, dirsFound: 1, isRunning: true, elapsedSecs: 2.7 });
    return view.objects.length - before;
  });
  assert.deepEqual(counts, [0, 20, 0]);
  const spawned = view.objects.slice(-20);
  assert.ok(spawned.every((o) => o.type === 'moon' && o.liveSpawned && o.active && o.path.startsWith('scanning:/file_')));
  assert.equal(win.document.getElementById('gscan-elapsed').textContent, '2s');
  live.stop();
  assert.equal(win.document.querySelector('.galaxy-scan-stats'), null);
  const bare = new G.DataMapper({ random: () => 0.5, now: () => 0 });
  assert.equal(bare.createLiveObject('/x/y', 5).type, 'meteor');
});

test('the per-frame projector answers as the two-matrix projection does', () => {
  const view = G.lookAt([30, 80, 200], [5, 0, -3], [0, 1, 0]);
  const proj = G.perspective(60, 1.6, 0.1, 100000);
  const fast = G.makeProjector(view, proj, 1600, 1000);
  for (const p of [[0, 0, 0], [100, -20, 50], [-300, 40, -900], [30, 80, 400], [1e5, 0, 0]]) {
    const a = G.projectPoint(view, proj, p, 1600, 1000), b = fast(p);
    if (a === null) { assert.equal(b, null, String(p)); continue; }
    for (let i = 0; i < 3; i++) assert.ok(near(a[i], b[i], 1e-6), `${p}: ${a} vs ${b}`);
  }
});

test('sphere sprites past the frame\'s budget show as flat discs until a later frame makes them', () => {
  const calls = [];
  const ctx = new Proxy({}, { get: (t, k) => (k in t ? t[k] : (...a) => calls.push(k)), set: (t, k, v) => { t[k] = v; return true; } });
  const v = new G.Visuals(cfg, { createCanvas: () => win.document.createElement('canvas'), spriteBudget: 5 });
  v.beginFrame();
  v._spent = 5;
  v.drawPlanet(ctx, 50, 50, 10, [0.11, 0.22, 0.33], 0, 0, { id: 'budget-test', hasRing: false });
  assert.ok(calls.includes('arc') && !calls.includes('drawImage'), String(calls));
  calls.length = 0;
  v.beginFrame();
  v.drawPlanet(ctx, 50, 50, 10, [0.11, 0.22, 0.33], 0, 0, { id: 'budget-test', hasRing: false });
  assert.ok(calls.includes('drawImage'));
});
