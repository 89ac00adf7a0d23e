// Galaxy view: mouse, wheel, touch and keyboard input; orbit and key flight.
import { GalaxyViewConfig as cfg } from './config.js';

var FLIGHT_KEYS = ['w', 'a', 's', 'd', 'q', 'e', 'shift', ' '];

function sub(a, b) { return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]; }
function len(v) { return Math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// isShown(): whether the view is on screen; keys act only then. `win`: the
// view's window, where a press that began on the canvas ends (else the
// canvas's document).
function InteractionController(canvas, camera, isShown, win) {
  this.canvas = canvas;
  this.win = win || null;
  this.camera = camera;
  this.isShown = isShown || function () { return true; };
  this.keys = {};
  this.mouse = { x: 0, y: 0, dx: 0, dy: 0, down: false, button: -1 };
  this.velocity = { x: 0, y: 0 };
  this.isFlying = false;
  this.handlers = {};
  this.pinch = 0;
  this._listeners = [];
  this._wire();
}
var P = InteractionController.prototype;
P.onClick = function (fn) { this.handlers.click = fn; };
P.onDoubleClick = function (fn) { this.handlers.dblclick = fn; };
P.onHover = function (fn) { this.handlers.hover = fn; };
P.onContextMenu = function (fn) { this.handlers.context = fn; };

P._on = function (target, type, fn, opts) {
  if (!target || !target.addEventListener) return;
  target.addEventListener(type, fn, opts);
  this._listeners.push([target, type, fn, opts]);
};
P._local = function (e) {
  var r = this.canvas.getBoundingClientRect ? this.canvas.getBoundingClientRect() : { left: 0, top: 0 };
  return [e.clientX - r.left, e.clientY - r.top];
};
P._call = function (name, pt) {
  var fn = this.handlers[name];
  if (typeof fn === 'function') fn(pt[0], pt[1], this.camera);
};

P._wire = function () {
  var self = this, c = this.canvas, doc = c.ownerDocument;
  this._on(c, 'contextmenu', function (e) { e.preventDefault(); self._call('context', self._local(e)); });
  this._on(c, 'mousedown', function (e) {
    self.mouse.down = true; self.mouse.button = e.button; self.mouse.x = e.clientX; self.mouse.y = e.clientY;
    self.mouse.dx = 0; self.mouse.dy = 0;
  });
  this._on(this.win || doc, 'mouseup', function (e) {
    var m = self.mouse;
    if (m.down && Math.abs(m.dx) + Math.abs(m.dy) < 5 && m.button === 0) self._call('click', self._local(e));
    m.down = false; m.button = -1;
  });
  this._on(c, 'mousemove', function (e) {
    var m = self.mouse;
    if (m.down) { m.dx = e.clientX - m.x; m.dy = e.clientY - m.y; m.x = e.clientX; m.y = e.clientY; }
    self._call('hover', self._local(e));
  });
  // Leaving the canvas, for the window's edge or for the toolbar and menus
  // over it, leaves no body under the pointer: hover a point none is near,
  // or the scene would stay frozen on the last one.
  this._on(c, 'mouseleave', function () { self._call('hover', [Infinity, Infinity]); });
  this._on(c, 'dblclick', function (e) { self._call('dblclick', self._local(e)); });
  this._on(c, 'wheel', function (e) {
    e.preventDefault();
    if (!cfg.interaction.scrollZoom) return;
    self.zoomStep(e.deltaY > 0 ? 1 : -1);
  }, { passive: false });
  this._on(c, 'touchstart', function (e) {
    if (e.touches && e.touches.length === 2) self.pinch = fingerDistance(e.touches);
  });
  this._on(c, 'touchmove', function (e) {
    if (!e.touches || e.touches.length !== 2) return;
    e.preventDefault();
    var now = fingerDistance(e.touches);
    self.setDistance(self.distance() + (self.pinch - now));
    self.pinch = now;
  }, { passive: false });
  this._on(doc, 'keydown', function (e) {
    if (!self.isShown()) return;
    var k = keyName(e);
    self.keys[k] = true;
    if (k === ' ' || (cfg.interaction.wasdFlight && FLIGHT_KEYS.indexOf(k) >= 0)) e.preventDefault();
  });
  this._on(doc, 'keyup', function (e) {
    if (!self.isShown()) return;
    self.keys[keyName(e)] = false;
  });
};

function keyName(e) { return String(e.key || '').toLowerCase(); }
function fingerDistance(t) {
  var dx = t[0].clientX - t[1].clientX, dy = t[0].clientY - t[1].clientY;
  return Math.sqrt(dx * dx + dy * dy);
}

P.distance = function () { return len(sub(this.camera.position, this.camera.target)); };
// Moves the camera along its line of sight to distance d (within the zoom limits).
P.setDistance = function (d) {
  var cam = this.camera, v = sub(cam.position, cam.target), cur = len(v);
  var next = Math.max(cfg.camera.minZoom, Math.min(cfg.camera.maxZoom, d));
  if (!(cur > 0)) { v = [0, 0, 1]; cur = 1; }
  for (var i = 0; i < 3; i++) cam.position[i] = cam.target[i] + v[i] / cur * next;
};
P.zoomStep = function (direction) {
  this.setDistance(this.distance() * (1 + direction * cfg.camera.zoomSpeed * 0.1));
};

P.update = function (dt) {
  var cam = this.camera, ic = cfg.interaction;
  if (this.mouse.down && this.mouse.button === 0 && ic.mouseOrbit) {
    this.velocity.x += this.mouse.dx * cfg.camera.orbitSpeed;
    this.velocity.y += this.mouse.dy * cfg.camera.orbitSpeed;
    this.mouse.dx = 0; this.mouse.dy = 0;
  }
  if (Math.abs(this.velocity.x) > 0.0001 || Math.abs(this.velocity.y) > 0.0001) this.orbit(this.velocity.x, this.velocity.y);
  if (ic.inertialScroll) { this.velocity.x *= 0.9; this.velocity.y *= 0.9; } else { this.velocity.x = 0; this.velocity.y = 0; }
  this.isFlying = false;
  if (!ic.wasdFlight) return;
  var k = this.keys;
  if (!(k.w || k.a || k.s || k.d || k.q || k.e)) return;
  var off = sub(cam.target, cam.position), d = len(off);
  if (d <= 0.01) return;
  var a = cfg.camera.flightSpeed * (k.shift ? 3 : 1) * dt / 16;
  var f = [off[0] / d, off[1] / d, off[2] / d];
  var right = [f[1] * 0 - f[2] * 1, f[2] * 0 - f[0] * 0, f[0] * 1 - f[1] * 0];
  var rl = len(right);
  if (rl > 0.01) right = [right[0] / rl, right[1] / rl, right[2] / rl];
  var move = [0, 0, 0];
  var add = function (v, s) { move[0] += v[0] * s; move[1] += v[1] * s; move[2] += v[2] * s; };
  if (k.w) add(f, a);
  if (k.s) add(f, -a);
  if (k.a) add(right, -a);
  if (k.d) add(right, a);
  if (k.q) move[1] -= a / 2;
  if (k.e) move[1] += a / 2;
  for (var i = 0; i < 3; i++) { cam.position[i] += move[i]; cam.target[i] += move[i]; }
  this.isFlying = move[0] !== 0 || move[1] !== 0 || move[2] !== 0;
};

// Turns the camera about its target: yaw by vx, pitch by vy (radians).
P.orbit = function (vx, vy) {
  var cam = this.camera, t = cam.target, p = cam.position;
  var ox = p[0] - t[0], oz = p[2] - t[2];
  var h = Math.sqrt(ox * ox + oz * oz);
  if (h > 0.01) {
    var az = Math.atan2(oz, ox) + vx;
    p[0] = t[0] + Math.cos(az) * h;
    p[2] = t[2] + Math.sin(az) * h;
  }
  var d = this.distance();
  if (d > 0.01) {
    var el = Math.asin(Math.max(-1, Math.min(1, (p[1] - t[1]) / d))) - vy;
    el = Math.max(-Math.PI / 3, Math.min(Math.PI / 3, el));
    p[1] = t[1] + Math.sin(el) * d;
  }
};

P.resetCamera = function () {
  var d = cfg.camera.defaultPosition;
  for (var i = 0; i < 3; i++) { this.camera.position[i] = d[i]; this.camera.target[i] = 0; }
  this.velocity.x = 0; this.velocity.y = 0;
};

P.dispose = function () {
  this._listeners.forEach(function (l) { l[0].removeEventListener(l[1], l[2], l[3]); });
  this._listeners = [];
  this.handlers = {};
  this.keys = {};
};

export { InteractionController };
