// Galaxy view: "Time Travel", a slider that morphs the scene toward a
// simulated older state of itself.
import { GalaxyViewConfig as cfg, makeTexts } from './config.js';

var MARKS = [['galaxy.timeline_today', 0], ['galaxy.timeline_7d', 0.33],
  ['galaxy.timeline_30d', 0.66], ['galaxy.timeline_90d', 1]];
var CHANGES = {
  '7days': { scale: [0.85, 0.1], glow: 0.7, alpha: 1, move: 20, orbit: 1.2 },
  '30days': { scale: [0.6, 0.15], glow: 0.4, alpha: 0.8, move: 50, orbit: 1 },
  '90days': { scale: [0.3, 0.1], glow: 0.2, alpha: 0.6, move: 100, orbit: 2 },
};

function copy(list) { return JSON.parse(JSON.stringify(list, function (k, v) { return k.charAt(0) === '_' ? undefined : v; })); }

export function snapshotFor(position) {
  return position < 0.2 ? 'today' : position < 0.5 ? '7days' : position < 0.8 ? '30days' : '90days';
}
export function easeInOutCubic(r) { return r < 0.5 ? 4 * r * r * r : 1 - Math.pow(2 - 2 * r, 3) / 2; }

// `options`: random draws, and the view's window (its frames, clock and
// timers) and texts; requestFrame and clock stand in for the window's.
function TimelineEngine(view, options) {
  var o = options || {};
  var win = o.win;
  this.view = view;
  this.win = win;
  this.texts = o.texts || makeTexts();
  this.random = o.random || Math.random;
  this.raf = o.requestFrame || function (fn) { return win.requestAnimationFrame(fn); };
  this.now = o.clock || function () { return win.performance.now(); };
  this.currentSnapshot = 'today';
  this.snapshots = {};
  this.timelinePosition = 0;
  this.isTransitioning = false;
  this.listeners = [];
  this.holder = null;
  this.slider = null;
  this.element = null;
}
var P = TimelineEngine.prototype;

P.initUI = function (holder) {
  if (!holder) return;
  var doc = holder.ownerDocument;
  var self = this, tr = this.texts.tr;
  this.holder = holder;
  var wrap = doc.createElement('div');
  wrap.className = 'galaxy-timeline';
  var label = doc.createElement('div');
  label.className = 'timeline-label';
  var icon = doc.createElement('span');
  icon.className = 'timeline-icon';
  icon.textContent = '⏱';
  var title = doc.createElement('span');
  title.className = 'timeline-title';
  title.setAttribute('data-i18n', 'galaxy.timeline');
  title.textContent = tr('galaxy.timeline');
  label.append(icon, title);
  var area = doc.createElement('div');
  area.className = 'timeline-slider-wrap';
  var slider = doc.createElement('input');
  slider.type = 'range';
  slider.className = 'timeline-slider';
  slider.min = '0'; slider.max = '1'; slider.step = '0.01'; slider.value = '0';
  slider.addEventListener('input', function () { self.setPosition(Number(slider.value)); });
  var marks = doc.createElement('div');
  marks.className = 'timeline-marks';
  MARKS.forEach(function (m) {
    var s = doc.createElement('span');
    s.setAttribute('data-pos', String(m[1]));
    s.setAttribute('data-i18n', m[0]);
    s.textContent = tr(m[0]);
    marks.appendChild(s);
  });
  area.append(slider, marks);
  wrap.append(label, area);
  holder.appendChild(wrap);
  this.slider = slider;
  this.element = wrap;
};

P.setPosition = function (position) {
  this.timelinePosition = position;
  var name = snapshotFor(position);
  if (name !== this.currentSnapshot) this.loadSnapshot(name);
  this.emit('timeline-changed', { position: position, snapshot: name });
};

P.recordSnapshot = function (name, bodies) { this.snapshots[name] = copy(bodies || []); };

P.simulateHistory = function (bodies) {
  var rnd = this.random;
  this.snapshots = {};
  this.currentSnapshot = 'today';
  this.recordSnapshot('today', bodies);
  var self = this;
  Object.keys(CHANGES).forEach(function (name) {
    var c = CHANGES[name];
    var list = copy(bodies || []);
    list.forEach(function (b) {
      if (b.scale) b.scale *= c.scale[0] + rnd() * c.scale[1];
      if (b.glow) b.glow *= c.glow;
      if (b.alpha && c.alpha !== 1) b.alpha *= c.alpha;
      if (Array.isArray(b.position)) {
        if (b.position[0]) b.position[0] += (rnd() - 0.5) * c.move;
        if (b.position[2]) b.position[2] += (rnd() - 0.5) * c.move;
      }
      if (b.orbitSpeed && c.orbit !== 1) b.orbitSpeed *= c.orbit;
    });
    self.snapshots[name] = list;
  });
};

P.loadSnapshot = function (name) {
  var snap = this.snapshots[name];
  if (!snap) return;
  var self = this;
  this.currentSnapshot = name;
  this.isTransitioning = true;
  var duration = cfg.timeline.transitionDuration;
  var start = this.now();
  var step = function () {
    var r = Math.min((self.now() - start) / duration, 1);
    self.morph(snap, easeInOutCubic(r));
    if (r < 1) self.raf(step);
  };
  this.raf(step);
  this.win.setTimeout(function () {
    self.isTransitioning = false;
    self.emit('snapshot-loaded', { snapshot: name });
  }, duration);
};

// Moves each live body toward its snapshot copy (paired by place) by u.
P.morph = function (snap, u) {
  var bodies = (this.view && this.view.objects) || [];
  var n = Math.min(bodies.length, snap.length);
  for (var i = 0; i < n; i++) {
    var b = bodies[i], s = snap[i];
    if (typeof b.scale === 'number' && typeof s.scale === 'number') b.scale += (s.scale - b.scale) * u;
    if (Array.isArray(b.position) && Array.isArray(s.position)) for (var k = 0; k < 3; k++) b.position[k] += (s.position[k] - b.position[k]) * u;
    if (Array.isArray(b.color) && Array.isArray(s.color)) for (var j = 0; j < 3; j++) b.color[j] += (s.color[j] - b.color[j]) * u;
  }
};

P.on = function (name, fn) { this.listeners.push([name, fn]); };
P.emit = function (name, detail) {
  this.listeners.forEach(function (l) { if (l[0] === name) { try { l[1](detail); } catch (e) { console.warn(e); } } });
};
P.show = function () { if (this.holder) this.holder.style.display = ''; };
P.hide = function () { if (this.holder) this.holder.style.display = 'none'; };
P.dispose = function () {
  this.listeners = [];
  if (this.element && this.element.parentNode) this.element.parentNode.removeChild(this.element);
  this.element = null;
};

export { TimelineEngine };
