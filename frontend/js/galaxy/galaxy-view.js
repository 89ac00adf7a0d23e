// Galaxy view: the view class. It builds its elements in the container,
// runs the frame loop, draws the scene, and handles picking, folder bursts,
// the context menu and the toolbar.
import { GalaxyViewConfig as cfg, lastPart, makeTexts, pathOf, randomForPath, rgb, rgba, shadowBlur } from './config.js';
import { DEMO_STATS, DataMapper, KIND_KEYS, buildDemoScene } from './data-mapper.js';
import { SpatialIndex } from './spatial-index.js';
import { AnimationEngine } from './animation.js';
import { LODManager } from './lod.js';
import { TimelineEngine } from './timeline.js';
import { LiveScanEngine } from './live-scan.js';
import { AIInsightsEngine } from './insights.js';
import { coveredByRemoval, shownName } from '../lib/path.js';
import { EffectManager } from './effects.js';
import { Visuals } from './visuals.js';
import { InteractionController } from './interaction.js';
import { PluginAPI, registerBuiltinPlugins } from './plugin-api.js';
import { CameraMixin, makeProjector } from './camera.js';

var FRAME_RING = 600;
var BODY_KEYS = {
  blackHole: 'galaxy.body_black_hole', cluster: 'galaxy.body_cluster', comet: 'galaxy.body_comet',
  diamond: 'galaxy.body_diamond', meteor: 'galaxy.body_meteor', moon: 'galaxy.body_moon', nebula: 'galaxy.body_nebula',
  particleCloud: 'galaxy.body_particle_cloud', planet: 'galaxy.body_planet', satellite: 'galaxy.body_satellite',
  star: 'galaxy.body_star',
};
var BURST_MAX = 36;
var LAYER_STYLE = { display: 'flex', position: 'fixed', top: '0', left: '0', width: '100vw', height: '100vh', zIndex: '9999', background: '#112233' };

function trimSlash(p) {
  var s = String(p == null ? '' : p);
  while (s.length > 1 && s.charAt(s.length - 1) === '/') s = s.slice(0, -1);
  return s;
}
function joinPath(dir, name) {
  var d = trimSlash(dir);
  return (d === '/' ? '' : d) + '/' + name;
}
function sizeOf(b) {
  var d = b && b.data ? b.data : {};
  var n = Number(d.size != null ? d.size : b && b.size);
  return Number.isFinite(n) ? n : 0;
}
function errText(e) { return e && e.message !== undefined ? e.message : String(e); }

// `container`: the element the view fills; the view works in its window.
// `options.services`: what the page hands the view (see galaxy-host.js):
// translate(key), language(), invoke(command, args), toast(text, kind),
// alert(text) and moveToTrash(path), the page's one move to the Recycle
// Bin, which asks first and tells every view (this one too) what went.
// The rest of `options` stands in for the window's clock, frames, random
// draws and canvases (the units).
function GalaxyView(container, options) {
  var doc = container && container.ownerDocument;
  if (!doc || !doc.defaultView) throw new Error('GalaxyView: container not found');
  var win = doc.defaultView;
  var o = options || {};
  this.options = o;
  this.container = container;
  this.doc = doc;
  this.win = win;
  this.services = o.services || {};
  this.texts = makeTexts(this.services, doc);
  this.random = o.random || null;
  this.now = o.now || function () { return Date.now(); };
  this.clock = o.clock || function () { return win.performance.now(); };
  this.requestFrame = o.requestFrame || function (fn) { return win.requestAnimationFrame(fn); };
  this.createCanvas = o.createCanvas || function () { return doc.createElement('canvas'); };
  var self = this;
  var rnd = function () { return (self.random || Math.random)(); };
  this._rnd = rnd;
  this.camera = { position: cfg.camera.defaultPosition.slice(), target: [0, 0, 0], up: [0, 1, 0] };
  this.objects = [];
  this.scanData = null;
  this.stats = null;
  this.topFiles = [];
  this.selectedObject = null;
  this.hoveredObject = null;
  this.followTarget = null;
  this.customBodyTypes = {};
  this.active = false;
  this.running = false;
  this.fps = 60;
  this._bursting = [];
  this._extent = null;
  this.perf = { frames: [], firstFrameAt: null, sceneAt: null };
  var shared = { random: rnd, now: this.now, clock: this.clock, createCanvas: this.createCanvas, win: win, texts: this.texts };
  this.mapper = new DataMapper(shared);
  this.animation = new AnimationEngine({ now: this.now });
  this.lod = new LODManager();
  this.timeline = new TimelineEngine(this, { random: rnd, requestFrame: this.requestFrame, clock: this.clock, win: win, texts: this.texts });
  this.liveScan = new LiveScanEngine(this, this.mapper, shared);
  this.insights = new AIInsightsEngine(this, shared);
  this.pluginAPI = new PluginAPI(this, shared);
  this.spatialIndex = new SpatialIndex(10000);
  this.visuals = new Visuals(cfg, shared);
  this.effects = null;
  this.input = null;
}
var P = GalaxyView.prototype;
Object.keys(CameraMixin).forEach(function (k) { P[k] = CameraMixin[k]; });

P._el = function (tag, cls, text) {
  var e = this.doc.createElement(tag);
  if (cls) e.className = cls;
  if (text != null) e.textContent = text;
  return e;
};

P.init = function () {
  var c = this.container, self = this, tr = this.texts.tr;
  c.querySelectorAll('canvas.galaxy-canvas, .galaxy-toolbar').forEach(function (n) { n.remove(); });
  this.canvas = this._el('canvas', 'galaxy-canvas');
  c.appendChild(this.canvas);
  this.ctx = this.canvas.getContext ? this.canvas.getContext('2d') : null;
  this._buildToolbar();
  var empty = this._el('div', 'galaxy-empty');
  empty.appendChild(this._el('div', 'galaxy-empty-icon', '🌌'));
  var txt = this._el('div', 'galaxy-empty-text', tr('galaxy.empty'));
  txt.setAttribute('data-i18n', 'galaxy.empty');
  var demo = this._el('button', 'btn-primary galaxy-demo-btn');
  demo.id = 'galaxy-demo-btn';
  demo.type = 'button';
  demo.append('✨ ');
  var demoLabel = this._el('span', null, tr('galaxy.demo'));
  demoLabel.setAttribute('data-i18n', 'galaxy.demo');
  demo.appendChild(demoLabel);
  demo.addEventListener('click', function () { self.loadDemo(); });
  empty.append(txt, demo);
  c.appendChild(empty);
  this.emptyState = empty;
  c.appendChild(this._el('div', 'galaxy-stats-container'));
  this.timelineWrap = this._el('div', 'galaxy-timeline-wrap');
  this.timelineWrap.style.display = 'none';
  c.appendChild(this.timelineWrap);
  this.effects = new EffectManager(this.canvas, { random: this._rnd, now: this.now, createCanvas: this.createCanvas });
  this.input = new InteractionController(this.canvas, this.camera, function () { return self.active; }, this.win);
  this.input.onClick(function (x, y) { self._onClick(x, y); });
  this.input.onDoubleClick(function (x, y) { self._onDoubleClick(x, y); });
  this.input.onHover(function (x, y) { self._onHover(x, y); });
  this.input.onContextMenu(function (x, y) { self._onContextMenu(x, y); });
  this.insights.initUI(c);
  this._endFollow = function () { self._clearFollow(); };
  this.canvas.addEventListener('wheel', this._endFollow);
  this.canvas.addEventListener('mousedown', this._endFollow);
  this._buildContextMenu();
  registerBuiltinPlugins(this.pluginAPI);
  this.timeline.initUI(this.timelineWrap);
  this._onResize = function () { self._resize(); };
  this.win.addEventListener('resize', this._onResize);
  this._onKey = function (e) {
    if (!self.active) return;
    if (self.doc.querySelector('.dlg-overlay')) return;
    if (e.key === 'Escape') { self.hideContextMenu(); self.close(); }
    else if ((e.key === 'r' || e.key === 'R') && !isTyping(e.target)) self.resetCamera();
  };
  return this;
};

function isTyping(t) {
  return !!t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable);
}

P._buildToolbar = function () {
  var self = this, tr = this.texts.tr;
  var bar = this._el('div', 'galaxy-toolbar');
  var button = function (id, sign, key, action) {
    var b = self._el('button', 'gbtn', sign);
    b.id = id;
    b.type = 'button';
    b.title = tr(key);
    b.setAttribute('data-i18n-title', key);
    b.addEventListener('click', action);
    bar.appendChild(b);
    return b;
  };
  button('g-close', '✖', 'galaxy.close', function () { self.close(); });
  bar.appendChild(this._el('span', 'g-separator'));
  button('g-reset', '⟲', 'galaxy.reset_camera', function () { self.resetCamera(); });
  button('g-timeline-toggle', '⏱', 'galaxy.timeline', function () {
    var w = self.timelineWrap;
    w.style.display = w.style.display === 'none' ? '' : 'none';
  });
  button('g-insights-toggle', '💡', 'galaxy.toggle_insights', function () {
    self.insights.autoShow = !self.insights.autoShow;
    if (self.insights.autoShow) self.insights.show(); else self.insights.hide();
  });
  // ⤢ rather than ⛶, which no installed font draws (it showed as a box).
  button('g-fullscreen', '⤢', 'galaxy.fullscreen', function () {
    var c = self.container;
    // The engine's reason is English and says no more than that: the user
    // reads it in the page's language, the log keeps the reason.
    var fail = function (e) {
      if (e) console.debug('[GalaxyView] full screen refused: ' + errText(e));
      self._toast(tr('galaxy.fullscreen_unavailable'), 'error');
    };
    try {
      if (c.requestFullscreen) Promise.resolve(c.requestFullscreen()).catch(fail);
      else if (c.webkitRequestFullscreen) c.webkitRequestFullscreen();
      else fail(null);
    } catch (e) { fail(e); }
  });
  // The frame rate sits apart at the far end: no separator trails the buttons.
  this.fpsDisplay = this._el('span', 'g-fps', tr('galaxy.fps', { n: 60 }));
  this.fpsDisplay.id = 'g-fps-display';
  bar.appendChild(this.fpsDisplay);
  this.container.appendChild(bar);
  this.toolbar = bar;
};

P.resetCamera = function () {
  if (this.input) this.input.resetCamera();
  else { this.camera.position = cfg.camera.defaultPosition.slice(); this.camera.target = [0, 0, 0]; }
};

// Closing from the view itself (✖ or Escape): hide, then tell the host.
P.close = function () {
  this.hide();
  if (typeof this.onClose === 'function') this.onClose();
};

P._showScene = function () {
  if (this.canvas) this.canvas.style.display = '';
  if (this.emptyState) this.emptyState.style.display = 'none';
};

P._commitScene = function (objects) {
  this._bursting = [];
  this._extent = null;
  this.objects = objects;
  var planets = objects.filter(function (o) { return o.type === 'planet'; });
  planets.slice().sort(function (a, b) { return (b.scale || 0) - (a.scale || 0); })
    .forEach(function (p, i) { p.hasRing = i < 10; });
  this.spatialIndex.clear();
  for (var i = 0; i < objects.length; i++) {
    objects[i].active = true;
    this.spatialIndex.insert(objects[i]);
  }
  this.perf.sceneAt = this.clock();
  this.perf.firstFrameAt = null;
};

P.loadData = function (scanData, stats, topFiles, duplicateGroups) {
  console.debug('[GalaxyView] Loading scan data...');
  var sd = scanData || null, st = stats || null;
  var path = (sd && sd.scanPath) || (st && st.scanPath) || '';
  if (!this.options.random) this.random = randomForPath ? randomForPath(path) : null;
  var files = Array.isArray(topFiles) ? topFiles : [];
  var objects = this.mapper.mapData(sd, st, files);
  this._clearFollow();
  this._showScene();
  this.scanData = sd;
  this.stats = st;
  this.topFiles = files;
  this._commitScene(objects.slice());
  this._autoFitCamera(true);
  this.lod.rebuildClusters(this.objects);
  this.timeline.simulateHistory(this.objects);
  this.insights.analyze(st, files, duplicateGroups || []);
  this._startLoop();
  console.debug('[GalaxyView] Galaxy created: ' + this.objects.length + ' objects');
};

P.loadDemo = function () {
  console.debug('[GalaxyView] Loading demo galaxy...');
  this._clearFollow();
  this._showScene();
  this.scanData = null;
  this.stats = Object.assign({}, DEMO_STATS);
  this._commitScene(buildDemoScene(this.now(), this.texts));
  this._autoFitCamera(true);
  this._startLoop();
};

P.updateLiveScan = function (rec) { if (this.active) this.liveScan.update(rec); };

P.show = function () {
  this.active = true;
  var s = this.container.style;
  Object.keys(LAYER_STYLE).forEach(function (k) { s[k] = LAYER_STYLE[k]; });
  this._resize();
  if (this.objects.length) { this._startLoop(); this._playOpenZoom(); }
  var tb = this.doc.getElementById('toolbar');
  if (tb) tb.style.display = 'none';
  this.doc.addEventListener('keydown', this._onKey);
};

P.hide = function () {
  this.active = false;
  this.running = false;
  this.animation.cancelTransitions();
  this.hoveredObject = null;
  this._clearFollow();
  var s = this.container.style;
  s.display = 'none';
  ['position', 'top', 'left', 'width', 'height', 'zIndex', 'background'].forEach(function (k) { s[k] = ''; });
  var tb = this.doc.getElementById('toolbar');
  if (tb) tb.style.display = '';
  if (this._onKey) this.doc.removeEventListener('keydown', this._onKey);
  this.hideContextMenu();
};

P._resize = function () {
  if (!this.canvas) return;
  var w = this.win.innerWidth, h = this.win.innerHeight;
  if (!(w > 0) || !(h > 0)) {
    w = this.container.clientWidth || 800;
    h = this.container.clientHeight || 600;
  }
  this.canvas.width = w;
  this.canvas.height = h;
  this.canvas.style.width = w + 'px';
  this.canvas.style.height = h + 'px';
  if (this.effects) this.effects.resize();
  if (this.visuals) this.visuals.resize(w, h);
};

P.dispose = function () {
  this.active = false;
  this.running = false;
  this._clearFollow();
  if (this._onResize) this.win.removeEventListener('resize', this._onResize);
  if (this.canvas && this._endFollow) {
    this.canvas.removeEventListener('wheel', this._endFollow);
    this.canvas.removeEventListener('mousedown', this._endFollow);
  }
  if (this._onKey) this.doc.removeEventListener('keydown', this._onKey);
  if (this.effects) this.effects.dispose();
  this.animation.dispose();
  if (this.input) this.input.dispose();
  this.lod.dispose();
  this.timeline.dispose();
  this.insights.dispose();
  this.liveScan.dispose();
  this.pluginAPI.dispose();
  if (this.visuals) this.visuals.dispose();
  if (this.canvas) this.canvas.remove();
  if (this.menu) this.menu.remove();
  if (this._outside) this.doc.removeEventListener('mousedown', this._outside, true);
  this.objects = [];
  this.container.textContent = '';
};

// ---- frame loop ----
P._startLoop = function () {
  if (this.running) return;
  this.running = true;
  this.active = true;
  this._last = this.clock();
  this._fpsAt = this._last;
  this._frames = 0;
  var self = this;
  this.requestFrame(function (t) { self._frame(t); });
};

P._frame = function (t) {
  if (!this.active || !this.running) { this.running = false; return; }
  var self = this;
  var next = function () { self.requestFrame(function (ts) { self._frame(ts); }); };
  var dt = t - this._last;
  this._last = t;
  this._frames++;
  if (t - this._fpsAt > 1000) {
    this.fps = Math.round(this._frames * 1000 / (t - this._fpsAt));
    this._frames = 0;
    this._fpsAt = t;
    if (this.fpsDisplay) this.fpsDisplay.textContent = this.texts.tr('galaxy.fps', { n: this.fps });
    if (this.visuals) this.visuals.adaptToFPS(this.fps);
  }
  // A frame after a stall is skipped (the motion caps its step anyway),
  // but never two in a row: a page slower than 10 frames a second still draws.
  if (dt > 100 && !this._skipped) { this._skipped = true; next(); return; }
  this._skipped = false;
  var started = this.clock();
  try {
    this.step(t, dt);
  } catch (e) {
    console.error('[GalaxyView] frame failed:', e);
  }
  var spent = this.clock() - started;
  this.perf.frames.push(spent);
  if (this.perf.frames.length > FRAME_RING) this.perf.frames.shift();
  if (this.perf.firstFrameAt === null && this.objects.length) this.perf.firstFrameAt = this.clock();
  next();
};

// One frame's work: motion, bursts, input, follow, visibility, drawing.
P.step = function (t, dt) {
  this.pluginAPI.runHook('beforeUpdate', this.objects, this.camera);
  this.animation.update(t, this.objects, this.camera);
  this._updateBursts(this.clock());
  if (this.input) this.input.update(dt);
  this._updateFollow();
  this._updateVisibility();
  this.pluginAPI.runHook('beforeRender', this.objects, this.camera);
  this.draw(t);
  var count = 0;
  for (var i = 0; i < this.objects.length; i++) if (this.objects[i].active) count++;
  this.pluginAPI.runHook('afterRender', this.fps, count);
};

P._updateVisibility = function () {
  var c = this.camera.position, far = 0.95 * cfg.camera.far;
  for (var i = 0; i < this.objects.length; i++) {
    var o = this.objects[i];
    if (!Array.isArray(o.position)) continue;
    var dx = o.position[0] - c[0], dy = o.position[1] - c[1], dz = o.position[2] - c[2];
    o._distance = Math.sqrt(dx * dx + dy * dy + dz * dz);
    o._visible = o._distance <= far;
  }
};
P._drawable = function () {
  return this.objects.filter(function (o) { return o.active && o._visible !== false; });
};

P._galaxyExtent = function () {
  if (this._extent !== null) return this._extent;
  var m = 400;
  this.objects.forEach(function (o) {
    if (!Array.isArray(o.position)) return;
    var p = o.position;
    m = Math.max(m, Math.sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
  });
  this._extent = m * 1.15;
  return this._extent;
};

P.draw = function (t) {
  var ctx = this.ctx;
  if (!ctx || !this.canvas) return;
  var w = this.canvas.width, h = this.canvas.height, sec = t * 0.001;
  this._focal = this._focalLength(h);
  ctx.clearRect(0, 0, w, h);
  if (this.visuals) { this.visuals.beginFrame(); this.visuals.resize(w, h); this.visuals.paintBackdrop(ctx); }
  else { ctx.fillStyle = cfg.palettes.normal.background; ctx.fillRect(0, 0, w, h); }
  var view = this._viewMatrix(), proj = this._projMatrix(w, h);
  var project = makeProjector(view, proj, w, h);
  var light = project([0, 0, 0]);
  if (this.visuals) {
    this.visuals.renderStarfield(ctx, w, h, sec, this.camera);
    this.visuals.renderDust(ctx, project, sec, this._galaxyExtent());
  }
  this._drawTitle(ctx, w);
  var list = this._drawable().sort(function (a, b) { return (b._screenZ || 0) - (a._screenZ || 0); });
  for (var i = 0; i < list.length; i++) {
    var o = list[i];
    if (!Array.isArray(o.position)) continue;
    var pt = project(o.position);
    if (!pt) { o._screenX = undefined; o._screenY = undefined; continue; }
    o._screenX = pt[0]; o._screenY = pt[1]; o._screenZ = pt[2];
    ctx.save();
    try { this._drawBody(ctx, o, pt, light, sec); } finally { ctx.restore(); }
  }
  if (this.effects) {
    this.effects.renderOverlay(view, { width: w, height: h }, sec);
    this.effects.compositeOverlay(ctx);
    this.effects.updateAndRenderParticles(ctx, t);
  }
  this._drawHover(ctx);
};

// The title and its line are painted once into a strip of their own and
// copied each frame; painted again when the width or the line changes.
var TITLE_HEIGHT = 72;
P._drawTitle = function (ctx, w) {
  var line = this.subtitle();
  var title = this.texts.tr('galaxy.title');
  var t = this._title;
  if (!t || t.width !== w || t.line !== line || t.title !== title) {
    var c = t ? t.canvas : this.createCanvas();
    c.width = w;
    c.height = TITLE_HEIGHT;
    var g = c.getContext('2d');
    if (!g) return;
    g.clearRect(0, 0, w, TITLE_HEIGHT);
    g.textAlign = 'center';
    g.textBaseline = 'top';
    g.font = 'bold 22px system-ui, sans-serif';
    g.fillStyle = 'rgba(180,220,255,0.35)';
    g.fillText('✦ ' + title + ' ✦', w / 2, 16);
    g.font = '14px system-ui, sans-serif';
    g.fillStyle = 'rgba(180,220,255,0.25)';
    g.fillText(line, w / 2, 48);
    t = this._title = { canvas: c, width: w, line: line, title: title };
  }
  ctx.drawImage(t.canvas, 0, 0);
};

// In the page's language: the count of bodies, then the scan's files (in
// their plural form) and size.
P.subtitle = function () {
  var s = this.stats, texts = this.texts;
  var tail = texts.tr('galaxy.loading');
  if (s) {
    var files = Number(s.total_files) || 0, size = Number(s.total_size) || 0;
    var count = files ? texts.trCount('galaxy.hover_files', files, { n: texts.count(files) }) : '';
    tail = count + (count && size ? ', ' : '') + (size ? texts.size(size) : '');
  }
  return texts.tr('galaxy.objects', { count: texts.count(this.objects.length) }) + ' | ' + tail;
};

P._perspective = function (o) {
  var f = this._focal, d = o._distance;
  return f > 0 && d > 0 ? Math.min(f / d, 10) : 1;
};

P._drawBody = function (ctx, o, pt, light, sec) {
  var p = this._perspective(o), st = this.animation.getState ? this.animation.getState(o) : {};
  var x = pt[0], y = pt[1], V = this.visuals, r;
  var lightAngle = light ? Math.atan2(light[1] - y, light[0] - x) : -Math.PI / 2;
  switch (o.type) {
    case 'star':
      r = o.scale * (1 + (st.pulse || 1) * 0.1) * p;
      if (r < 0.5) return;
      if (V) V.drawStar(ctx, x, y, r, o.color, st.glow || 0, sec); else this._disc(ctx, x, y, r, o.color, 1);
      return;
    case 'planet':
      r = Math.max(o.scale || 1, 4) * (st.pulse || 1) * p;
      if (r < 0.5) return;
      if (o.orbitRadius > 30 && o.showOrbit && light) this._orbitLine(ctx, o, light);
      if (V) V.drawPlanet(ctx, x, y, r, o.color, light ? lightAngle : undefined, st.rotation, { id: o.id, hasRing: o.hasRing });
      else if (r >= 0.6) this._disc(ctx, x, y, r, o.color, 1);
      return;
    case 'moon':
      r = o.scale * 0.8 * p;
      if (r < 0.35) return;
      if (V) V.drawMoon(ctx, x, y, r, o.color, light ? lightAngle : undefined, st.sparkle || 0); else this._disc(ctx, x, y, r, o.color, 1);
      return;
    case 'blackHole':
      r = (st.eventHorizonScale || o.scale) * p;
      if (r < 1) return;
      if (V) V.drawBlackHole(ctx, x, y, r, sec, st.lensing || 0); else this._disc(ctx, x, y, r, [0, 0, 0], 1);
      return;
    case 'nebula':
      r = o.scale * (st.nebulaPulse || 1) * p;
      if (r < 2) return;
      if (V) V.drawNebula(ctx, x, y, r, o.color, o.alpha, sec, o.id); else this._disc(ctx, x, y, r, o.color, 0.15);
      return;
    case 'particleCloud':
      r = o.scale * 0.3 * p;
      if (r < 1) return;
      ctx.globalAlpha = (o.alpha || 0) * 0.3;
      ctx.fillStyle = 'rgba(100, 100, 150, 0.1)';
      ctx.beginPath(); ctx.arc(x, y, r, 0, Math.PI * 2); ctx.fill();
      return;
    case 'comet': {
      var a = st.alpha;
      r = st.scale * 0.5 * p;
      if (a <= 0 || r <= 0.4) return;
      var L = (o.tailLength || 20) * (1 - a);
      var dx = o.velocity ? -o.velocity[0] * L : L, dy = o.velocity ? o.velocity[1] * L : 0;
      if (V) V.drawComet(ctx, x, y, r, a, dx, dy); else this._disc(ctx, x, y, r, [1, 1, 1], a);
      return;
    }
    case 'diamond': {
      r = o.scale * (0.8 + (st.shimmer || 0) * 0.2) * p;
      if (r < 0.5) return;
      var sh = st.shimmer || 0, col = o.color || [0.4, 1, 1];
      ctx.shadowColor = rgba(col, 0.5 + sh * 0.3);
      ctx.shadowBlur = shadowBlur(r * 8);
      ctx.fillStyle = rgb(col);
      ctx.beginPath();
      ctx.moveTo(x, y - r); ctx.lineTo(x + 0.7 * r, y); ctx.lineTo(x, y + r); ctx.lineTo(x - 0.7 * r, y);
      ctx.closePath(); ctx.fill();
      ctx.shadowBlur = 0;
      ctx.globalAlpha = 0.3 + sh * 0.4;
      ctx.fillStyle = 'rgb(255,255,255)';
      ctx.beginPath(); ctx.arc(x - 0.15 * r, y - 0.15 * r, 0.15 * r, 0, Math.PI * 2); ctx.fill();
      return;
    }
    case 'satellite':
      r = o.scale * 0.4 * p;
      if (r < 0.3) return;
      ctx.globalAlpha = o.alpha;
      ctx.fillStyle = 'rgba(150, 150, 200, ' + o.alpha + ')';
      ctx.beginPath(); ctx.arc(x, y, r, 0, Math.PI * 2); ctx.fill();
      return;
    case 'meteor':
      if (st.alpha <= 0) return;
      ctx.globalAlpha = st.alpha;
      ctx.fillStyle = 'rgba(255, 200, 100, ' + st.alpha + ')';
      ctx.beginPath(); ctx.arc(x, y, 1.5, 0, Math.PI * 2); ctx.fill();
      return;
    case 'cluster': {
      r = o.scale * p;
      if (r < 1) return;
      var ca = o.alpha != null ? o.alpha : 0.6;
      this._disc(ctx, x, y, r, o.color || [1, 1, 1], ca);
      var n = o.data && o.data.count;
      if (n > 1000) {
        ctx.globalAlpha = 1;
        ctx.font = '9px monospace';
        ctx.fillStyle = 'rgba(255,255,255,0.5)';
        ctx.textAlign = 'center';
        ctx.fillText('~' + Math.round(n / 1000) + 'k', x, y + 3);
      }
      return;
    }
    default: {
      var def = this.customBodyTypes && this.customBodyTypes[o.type];
      if (def && typeof def.render === 'function') { def.render(ctx, o, this.camera); return; }
      this._disc(ctx, x, y, 2, o.color || [1, 1, 1], o.alpha != null ? o.alpha : 0.5);
    }
  }
};

P._disc = function (ctx, x, y, r, color, alpha) {
  ctx.globalAlpha = alpha;
  ctx.fillStyle = rgba(color || [1, 1, 1], alpha);
  ctx.beginPath(); ctx.arc(x, y, r, 0, Math.PI * 2); ctx.fill();
};

P._orbitLine = function (ctx, o, light) {
  var c = this.camera.position;
  var d = Math.max(1, Math.sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
  var k = this.canvas.height * 0.5 / Math.max(1, Math.tan(cfg.camera.fov * Math.PI / 360) * d);
  ctx.save();
  ctx.strokeStyle = 'rgba(100,120,180,0.1)';
  ctx.lineWidth = 0.6;
  if (ctx.setLineDash) ctx.setLineDash([3, 6]);
  ctx.beginPath(); ctx.arc(light[0], light[1], o.orbitRadius * k, 0, Math.PI * 2); ctx.stroke();
  ctx.restore();
};

// ---- hover marker and label ----
// A kind of file in the page's language ("media"); a kind the view does not
// know (a plug-in's) as it is.
function kindText(texts, kind) {
  return Object.hasOwn(KIND_KEYS, kind) ? texts.tr(KIND_KEYS[kind]) : String(kind);
}
// A kind of body in the page's language ("Planet"); a plug-in's own kind as
// it is named, its first letter raised.
function bodyKindText(texts, type) {
  var key = BODY_KEYS[type];
  return key ? texts.tr(key) : type.charAt(0).toUpperCase() + type.slice(1);
}
// "{n} files" in the form the language gives `n` (null: no count known).
function filesText(texts, n) {
  return texts.trCount('galaxy.hover_files', n == null ? 0 : n, { n: n == null ? '' : texts.count(n) });
}
P.hoverLabel = function (o) {
  // Names as every view draws them: two bodies whose names differ only in
  // blanks, tabs or line breaks never read alike.
  var d = o.data || {}, name = shownName(o.name || ''), texts = this.texts, tr = texts.tr;
  var size = texts.size(sizeOf(o));
  switch (o.type) {
    case 'star': return name + ' ★ ' + filesText(texts, d.totalFiles != null ? d.totalFiles : null);
    case 'planet':
      if (d.type) return name + ' · ' + size;
      return name + ' · ' + size + (d.files > 0 ? ' · ' + filesText(texts, d.files) : '');
    case 'moon': return shownName(String(o.name || '').slice(0, 30)) + ' · ' + size;
    case 'blackHole': return '🕳 ' + name + ' · ' + size;
    case 'nebula': return '🌌 ' + tr('galaxy.hover_nebula', { type: o.dominantType ? kindText(texts, o.dominantType) : tr('galaxy.hover_mixed') })
      + ' · ' + filesText(texts, d.fileCount || 0);
    case 'diamond': return '💎 ' + name + ' · ' + size;
    case 'comet': return '☄ ' + name + ' · ' + tr('galaxy.hover_recent');
    default: return name || o.type || '';
  }
};

P._drawHover = function (ctx) {
  var o = this.hoveredObject;
  if (!o || typeof o._screenX !== 'number') return;
  var x = o._screenX, y = o._screenY, s = o.scale || 5;
  var p = Math.max(s + 6, 22);
  ctx.save();
  ctx.strokeStyle = 'rgba(255,215,0,0.6)';
  ctx.lineWidth = 2;
  ctx.shadowColor = 'rgba(255,215,0,0.4)';
  ctx.shadowBlur = shadowBlur(12);
  ctx.beginPath(); ctx.arc(x, y, p, 0, Math.PI * 2); ctx.stroke();
  ctx.shadowBlur = 0;
  if (ctx.setLineDash) ctx.setLineDash([3, 4]);
  ctx.strokeStyle = 'rgba(255,255,255,0.2)';
  ctx.lineWidth = 1;
  ctx.beginPath(); ctx.arc(x, y, p + 5, 0, Math.PI * 2); ctx.stroke();
  if (ctx.setLineDash) ctx.setLineDash([]);
  var text = this.hoverLabel(o);
  if (cfg.interaction.hoverMetadata && text) {
    var ly = y - Math.max(s + 10, 15);
    ctx.font = '11px system-ui, sans-serif';
    var tw = ctx.measureText ? ctx.measureText(text).width : text.length * 6;
    var bw = tw + 12, bh = 22;
    ctx.beginPath();
    if (ctx.roundRect) ctx.roundRect(x - bw / 2, ly - bh / 2, bw, bh, 4); else ctx.rect(x - bw / 2, ly - bh / 2, bw, bh);
    ctx.fillStyle = 'rgba(10,10,30,0.8)';
    ctx.fill();
    ctx.strokeStyle = 'rgba(100,100,200,0.3)';
    ctx.lineWidth = 1;
    ctx.stroke();
    ctx.fillStyle = 'rgba(255,255,255,0.9)';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(text, x, ly);
  }
  ctx.restore();
};

// ---- picking ----
// radius: a number or a function of the body.
P.pick = function (x, y, radius) {
  var best = null, bestD = Infinity;
  var list = this._drawable();
  for (var i = 0; i < list.length; i++) {
    var o = list[i];
    if (typeof o._screenX !== 'number' || typeof o._screenY !== 'number') continue;
    var d = Math.hypot(o._screenX - x, o._screenY - y);
    var lim = typeof radius === 'function' ? radius(o) : radius;
    if (d < lim && d < bestD) { best = o; bestD = d; }
  }
  return best;
};
// How near the pointer must be to a body to reach it, in pixels: one rule
// for the hover ring, a click, a double-click and the context menu, so the
// ring shows exactly where a click picks.
function pickRadius(o) { return Math.max((o.scale || 5) * 3, 10); }

P._onHover = function (x, y) {
  this.hoveredObject = this.pick(x, y, pickRadius);
  this._updatePauseState();
  if (this.canvas) this.canvas.style.cursor = this.hoveredObject ? 'pointer' : 'grab';
};

P._onClick = function (x, y) {
  var o = this.pick(x, y, pickRadius);
  if (!o) { this._clearFollow(); return; }
  this.selectObject(o);
};

P.selectObject = function (o) {
  this.selectedObject = o;
  try {
    this.container.dispatchEvent(new this.win.CustomEvent('galaxyview:selected', { detail: { object: o }, bubbles: true }));
  } catch (e) { /* no event support */ }
  var n = Array.isArray(o.position) ? o.position.slice() : this.camera.target.slice();
  var a = Math.max(cfg.camera.minZoom, Math.min(cfg.camera.maxZoom, (o.scale || 5) * 6));
  var c = this.camera.position;
  var v = [c[0] - n[0], c[1] - n[1], c[2] - n[2]];
  var h = Math.hypot(v[0], v[1], v[2]) || 1;
  var k = Math.min(h, a) / h;
  this.animation.cancelTransitions();
  this._setFollow(o);
  this.animation.flyTo([n[0] + v[0] * k, n[1] + v[1] * k, n[2] + v[2] * k], n, cfg.camera.cinematicTransitionDuration);
};

P._onDoubleClick = function (x, y) {
  var o = this.pick(x, y, pickRadius);
  if (o) return this.toggleFolder(o);
  return Promise.resolve();
};

// ---- folder bursts ----
P._invoke = function (cmd, args) {
  var fn = this.services.invoke;
  if (typeof fn !== 'function') return Promise.reject(new Error('No IPC bridge available: ' + cmd));
  try { return Promise.resolve(fn(cmd, args)); } catch (e) { return Promise.reject(e); }
};
P._toast = function (text, kind) {
  if (typeof this.services.toast === 'function') this.services.toast(text, kind);
  else console.log(text);
};

P.toggleFolder = function (o) {
  var isFolder = o.type === 'planet' || (o.type === 'moon' && o.data && o.data.isDir === true);
  var path = pathOf(o);
  if (!isFolder || !path) return Promise.resolve();
  if (o._explodedChildren && o._explodedChildren.length) { this.collapse(o); return Promise.resolve(); }
  return this.burst(o, path);
};

P.burst = function (o, path) {
  var self = this, tr = this.texts.tr;
  this._clearFollow();
  this.selectedObject = o;
  if (this.effects && typeof o._screenX === 'number') this.effects.particleBurst([o._screenX, o._screenY], o.color || [0.5, 0.8, 1], 90);
  var name = o.name || lastPart(path);
  var want = trimSlash(path);
  var shown = shownName(name);
  return this._invoke('search_tree', { query: name, limit: 300 }).then(function (rows) {
    var list = Array.isArray(rows) ? rows : [];
    var hit = null;
    for (var i = 0; i < list.length; i++) {
      var r = list[i];
      if (r && r.is_dir && typeof r.path === 'string' && trimSlash(r.path) === want) { hit = r; break; }
    }
    if (!hit) { self._toast(tr('galaxy.not_found', { name: shown }), 'error'); return; }
    return self._invoke('get_children', { nodeIndex: hit.idx }).then(function (children) {
      if (!Array.isArray(children) || children.length === 0) {
        self._toast(tr('galaxy.folder_empty', { name: shown }), 'info');
        return;
      }
      var added = self._addBurst(o, hit.path, children);
      var text = children.length > added.length
        ? tr('galaxy.opened_largest', { name: shown, n: added.length, total: children.length })
        : tr('galaxy.opened', { name: shown, n: added.length });
      self._toast(text, 'success');
    });
  }).catch(function (e) {
    self._toast(tr('galaxy.open_failed', { error: errText(e) }), 'error');
  });
};

P._addBurst = function (o, dirPath, rows) {
  var rnd = this._rnd;
  var sorted = rows.filter(function (r) { return r && typeof r === 'object'; })
    .sort(function (a, b) { return (Number(b.size) || 0) - (Number(a.size) || 0); }).slice(0, BURST_MAX);
  var base = Math.max((o.scale || 6) * 2.4, 12);
  var stamp = this.now().toString(36);
  var t0 = this.clock();
  var out = [];
  for (var u = 0; u < sorted.length; u++) {
    var row = sorted[u];
    var isDir = row.node_type === 0 || row.node_type === 'Directory';
    var hasName = typeof row.name === 'string' && row.name !== '';
    var az = rnd() * Math.PI * 2, pol = Math.acos(2 * rnd() - 1);
    var dir = [Math.sin(pol) * Math.cos(az), Math.cos(pol) * 0.45, Math.sin(pol) * Math.sin(az)];
    var dl = Math.hypot(dir[0], dir[1], dir[2]) || 1;
    dir = [dir[0] / dl, dir[1] / dl, dir[2] / dl];
    var T = base + (u % 4) * 0.28 * base;
    var size = Number(row.size);
    var sz = Number.isFinite(size) && size >= 0 ? size : 0;
    var body = {
      type: 'moon', id: 'burst-' + stamp + '-' + u, name: hasName ? row.name : 'item-' + u,
      position: o.position.slice(), scale: Math.max(1.2, Math.min(4.5, 1.2 + 0.55 * Math.log10((Number.isFinite(size) ? size : 1) + 1))),
      color: isDir ? [1, 0.75, 0.3] : [0.55, 0.8, 1], glow: 0.4, alpha: 1, active: true, _visible: true,
      sparkle: !isDir, orbitSpeed: 0.002 + rnd() * 0.002,
      data: { size: sz, isDir: isDir, explodedFrom: dirPath }, lodLevel: 0,
      _explode: { parent: o, dir: dir, dist: T, angle: rnd() * Math.PI * 2, t0: t0 + 18 * u, dur: 1300 },
      _currentScale: 0.1,
    };
    if (hasName) { body.path = joinPath(dirPath, row.name); body.data.path = body.path; }
    out.push(body);
    this.objects.push(body);
    this.spatialIndex.insert(body);
    this._bursting.push(body);
  }
  o._explodedChildren = out;
  return out;
};

P._updateBursts = function (t) {
  var keep = [];
  for (var i = 0; i < this._bursting.length; i++) {
    var b = this._bursting[i], e = b._explode;
    if (!e || !b.active) continue;
    var h = (t - e.t0) / e.dur;
    if (h < 0) { keep.push(b); continue; }
    h = Math.min(h, 1);
    var r = 1 - Math.pow(1 - h, 3);
    var pp = e.parent.position;
    for (var k = 0; k < 3; k++) b.position[k] = pp[k] + e.dir[k] * e.dist * r;
    b._currentScale = b.scale * (0.1 + 0.9 * r);
    if (h >= 1) {
      b.parentPosition = pp;
      b.orbitRadius = e.dist;
      b.orbitAngle = e.angle;
      delete b._currentScale;
      delete b._explode;
    } else keep.push(b);
  }
  this._bursting = keep;
};

P.collapse = function (o) {
  var kids = o._explodedChildren || [];
  delete o._explodedChildren;
  if (!kids.length) return;
  var gone = new Set(kids);
  this.objects = this.objects.filter(function (b) { return !gone.has(b); });
  this._bursting = this._bursting.filter(function (b) { return !gone.has(b); });
  if (gone.has(this.selectedObject)) this.selectedObject = null;
  if (gone.has(this.followTarget)) this._clearFollow();
  if (gone.has(this.hoveredObject)) this.hoveredObject = null;
  this._rebuildIndex();
};
P._rebuildIndex = function () {
  this.spatialIndex.clear();
  for (var i = 0; i < this.objects.length; i++) this.spatialIndex.insert(this.objects[i]);
};

// ---- context menu ----
P._buildContextMenu = function () {
  var self = this, doc = this.doc, tr = this.texts.tr;
  var old = doc.getElementById('galaxy-context-menu');
  if (old) old.remove();
  var m = doc.createElement('div');
  m.id = 'galaxy-context-menu';
  var s = m.style;
  s.position = 'fixed'; s.display = 'none'; s.zIndex = '10000'; s.background = '#161b22'; s.border = '1px solid #30363d';
  s.borderRadius = '6px'; s.padding = '4px 0'; s.minWidth = '180px'; s.boxShadow = '0 4px 12px rgba(0,0,0,0.5)';
  var item = function (action, sign, key, extra) {
    var e = doc.createElement('div');
    e.className = 'gx-ctx-item' + (extra ? ' ' + extra : '');
    e.setAttribute('data-action', action);
    e.textContent = sign + ' ' + tr(key);
    e.addEventListener('click', function () { var b = self.menuTarget; self.hideContextMenu(); self.runAction(action, b); });
    m.appendChild(e);
    return e;
  };
  item('info', 'ℹ️', 'galaxy.info');
  item('open', '📂', 'action.explorer');
  var sep = doc.createElement('div');
  sep.className = 'gx-ctx-sep';
  m.appendChild(sep);
  this.menuDelete = item('delete', '🗑️', 'action.move_to_trash', 'gx-ctx-del');
  this.menuSep = sep;
  if (!doc.getElementById('galaxy-context-style')) {
    var st = doc.createElement('style');
    st.id = 'galaxy-context-style';
    st.textContent = '.gx-ctx-item{padding:7px 16px;font-size:13px;cursor:pointer;color:#e6edf3}' +
      '.gx-ctx-item:hover{background:#30363d}.gx-ctx-sep{height:1px;background:#30363d;margin:4px 8px}.gx-ctx-del{color:#f85149}';
    doc.head.appendChild(st);
  }
  doc.body.appendChild(m);
  this.menu = m;
  this._outside = function (e) {
    if (m.style.display === 'none') return;
    if (m.contains(e.target) || e.target === self.canvas) return;
    self.hideContextMenu();
  };
  doc.addEventListener('mousedown', this._outside, true);
};

P.hideContextMenu = function () {
  if (this.menu) this.menu.style.display = 'none';
  this.menuTarget = null;
};

P._onContextMenu = function (x, y) {
  var o = this.pick(x, y, pickRadius);
  if (!o) { this.hideContextMenu(); return; }
  this.openContextMenu(o, x, y);
};

P.openContextMenu = function (o, x, y) {
  var m = this.menu;
  if (!m) return;
  this.selectedObject = o;
  this.menuTarget = o;
  // The root star is the scanned folder itself: it is not offered for the Trash.
  var canTrash = o.id !== 'star-root' && !!pathOf(o);
  this.menuDelete.style.display = canTrash ? '' : 'none';
  this.menuSep.style.display = canTrash ? '' : 'none';
  var r = this.canvas.getBoundingClientRect ? this.canvas.getBoundingClientRect() : { left: 0, top: 0 };
  var left = r.left + x, top = r.top + y;
  m.style.display = 'block';
  var w = m.offsetWidth || 0, h = m.offsetHeight || 0;
  var W = this.win.innerWidth || 0, H = this.win.innerHeight || 0;
  if (left + w > W - 8) left = W - w - 8;
  if (top + h > H - 8) top = H - h - 8;
  m.style.left = Math.max(0, left) + 'px';
  m.style.top = Math.max(0, top) + 'px';
};

P.infoText = function (o) {
  var texts = this.texts, tr = texts.tr;
  var path = pathOf(o);
  var kind = String(o.type || '');
  var name = shownName(o.name || lastPart(path)) || o.type || '?';
  var lines = [name + '  (' + bodyKindText(texts, kind) + ')'];
  var size = sizeOf(o);
  lines.push(tr('galaxy.info_size', { size: size > 0 ? texts.size(size) : '—' }));
  var d = o.data || {};
  var files = Number(d.files != null ? d.files : d.totalFiles);
  if (files > 0) lines.push(tr('galaxy.info_files', { n: texts.count(files) }));
  if (path) lines.push(tr('galaxy.info_path', { path: shownName(path) }));
  return lines.join('\n');
};

P._status = function (text) {
  var el = this.doc.getElementById('tree-status') || this.doc.querySelector('.status-bar');
  if (el) el.textContent = text;
};

P.runAction = function (action, o) {
  if (!o) return Promise.resolve();
  var path = pathOf(o);
  var self = this, tr = this.texts.tr, services = this.services;
  if (action === 'info') {
    if (typeof services.alert === 'function') services.alert(this.infoText(o));
    return Promise.resolve();
  }
  if (action === 'open') {
    // The page's open action tells why nothing opened.
    if (path && typeof services.open === 'function') return Promise.resolve(services.open(path));
    return Promise.resolve();
  }
  if (action !== 'delete') return Promise.resolve();
  if (!path || o.id === 'star-root') {
    var msg = tr('galaxy.delete_no_path');
    this._status(msg);
    this._toast(msg, 'error');
    return Promise.resolve();
  }
  var fail = function (error) {
    var text = tr('galaxy.delete_failed') + ': ' + (error || tr('galaxy.unknown_error')) + ' (' + shownName(path) + ')';
    self._status(text);
    self._toast(text, 'error');
  };
  // Only through the page's one move, which asks first (unless the user
  // turned that off), offers Undo and tells every view: every body of the
  // path leaves the scene through dropPaths. Never a bare call to the back end.
  var call = typeof services.moveToTrash === 'function' ? Promise.resolve().then(function () { return services.moveToTrash(path); })
    : Promise.reject(new Error('No IPC bridge available: delete_path'));
  return call.then(function (reply) {
    if (reply && reply.cancelled) return;
    if (reply && reply.success === false) { fail(reply.error); return; }
    self._status(tr('status.moved_to_trash', { name: shownName(path) }));
  }, function (e) { fail(errText(e)); });
};

// Nodes that left the tree (moved to the Trash from any view) leave the
// scene: every body at or below one of `paths`, except the scanned root,
// and the largest files the insights are drawn from.
P.dropPaths = function (paths) {
  var removed = Array.isArray(paths) ? paths : [];
  if (!removed.length) return;
  var gone = new Set(this.objects.filter(function (o) { return o.id !== 'star-root' && coveredByRemoval(removed, pathOf(o)); }));
  var files = this.topFiles.filter(function (f) { return !coveredByRemoval(removed, typeof f === 'string' ? f : f && f.path); });
  if (!gone.size && files.length === this.topFiles.length) return;
  this.topFiles = files;
  if (gone.size) {
    this.objects = this.objects.filter(function (b) { return !gone.has(b); });
    this._bursting = this._bursting.filter(function (b) { return !gone.has(b); });
    if (gone.has(this.selectedObject)) this.selectedObject = null;
    if (gone.has(this.followTarget)) this._clearFollow();
    if (gone.has(this.hoveredObject)) { this.hoveredObject = null; this._updatePauseState(); }
    this._rebuildIndex();
  }
  if (this.stats) this.insights.analyze(this.stats, files, []);
};

export { GalaxyView };
