// Galaxy view: projection, camera fit and intro flight, following a body
// and the pause rule. The methods are copied onto the view class.
import { GalaxyViewConfig as cfg } from './config.js';

function norm(v) { var l = Math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); return l > 0 ? [v[0] / l, v[1] / l, v[2] / l] : [0, 0, 0]; }
function cross(a, b) { return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]; }
function dot(a, b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Column-major look-at matrix.
export function lookAt(pos, target, up) {
  var z = norm([pos[0] - target[0], pos[1] - target[1], pos[2] - target[2]]);
  var x = norm(cross(up, z));
  var y = cross(z, x);
  return [x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0, -dot(x, pos), -dot(y, pos), -dot(z, pos), 1];
}
export function perspective(fovDeg, aspect, near, far) {
  var f = 1 / Math.tan(fovDeg * Math.PI / 360);
  var nf = 1 / (near - far);
  return [f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + near) * nf, -1, 0, 0, 2 * far * near * nf, 0];
}
function mul(m, v) {
  return [m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12] * v[3], m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13] * v[3],
    m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14] * v[3], m[3] * v[0] + m[7] * v[1] + m[11] * v[2] + m[15] * v[3]];
}
// Screen point [x, y, depth] of a world point, or null.
export function projectPoint(view, proj, p, w, h) {
  var cam = mul(view, [p[0], p[1], p[2], 1]);
  if (cam[3] === 0) return null;
  var clip = mul(proj, cam);
  if (clip[3] === 0) return null;
  var nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
  if (!(nz >= -1 && nz <= 1)) return null;
  return [(nx + 1) * 0.5 * w, (1 - ny) * 0.5 * h, nz];
}

// A projector for one frame: projection × view folded into one matrix
// (the view matrix keeps w at 1), the same answers as projectPoint.
export function makeProjector(view, proj, w, h) {
  var m = new Array(16);
  for (var c = 0; c < 4; c++) {
    for (var r = 0; r < 4; r++) {
      m[c * 4 + r] = proj[r] * view[c * 4] + proj[4 + r] * view[c * 4 + 1] + proj[8 + r] * view[c * 4 + 2] + proj[12 + r] * view[c * 4 + 3];
    }
  }
  return function (p) {
    var x = p[0], y = p[1], z = p[2];
    var cw = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (cw === 0) return null;
    var nz = (m[2] * x + m[6] * y + m[10] * z + m[14]) / cw;
    if (!(nz >= -1 && nz <= 1)) return null;
    return [((m[0] * x + m[4] * y + m[8] * z + m[12]) / cw + 1) * 0.5 * w, (1 - (m[1] * x + m[5] * y + m[9] * z + m[13]) / cw) * 0.5 * h, nz];
  };
}

// The fitted camera for a body list: {distance, position, target}.
export function computeFit(bodies) {
  var R = 10;
  (bodies || []).forEach(function (b) {
    if (!b || !Array.isArray(b.position)) return;
    var p = b.position;
    R = Math.max(R, Math.sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) + (b.scale || 5));
  });
  var fov = cfg.camera.fov * Math.PI / 180;
  if (!(fov > 0)) fov = 1;
  var D = Math.max(cfg.camera.minZoom, Math.min(cfg.camera.maxZoom, R / Math.sin(fov / 2) * 1.8));
  return { distance: D, position: [0, 0.42 * D, D], target: [0, 0, 0] };
}

var CameraMixin = {
  _viewMatrix: function () { return lookAt(this.camera.position, this.camera.target, this.camera.up); },
  _projMatrix: function (w, h) { return perspective(cfg.camera.fov, w / h, cfg.camera.near, cfg.camera.far); },
  _focalLength: function (h) { return h * 0.5 / Math.max(Math.tan(cfg.camera.fov * Math.PI / 360), 0.001); },
  _computeFitView: function () { return computeFit(this.objects); },
  _applyFitView: function (fit) {
    for (var i = 0; i < 3; i++) { this.camera.position[i] = fit.position[i]; this.camera.target[i] = fit.target[i]; }
  },
  _introEnabled: function () {
    return !cfg.accessibility.reducedMotion && cfg.animation.enabled !== false && cfg.animation.cinematicTransitions !== false;
  },
  _autoFitCamera: function (animate) {
    if (!this.objects.length) return;
    var fit = this._computeFitView();
    if (animate === false || !this._introEnabled()) { this._applyFitView(fit); return; }
    this.animation.cancelTransitions();
    var E = Math.max(fit.distance * cfg.camera.introEndMultiplier, cfg.camera.minZoom);
    var k = cfg.camera.introStartMultiplier;
    this._applyFitView({ position: [fit.position[0] * k, fit.position[1] * k, fit.position[2] * k], target: [0, 0, 0] });
    this.animation.flyTo([0, 0.42 * E, E], [0, 0, 0], cfg.camera.introDuration);
    this._armIntroCancel();
  },
  _playOpenZoom: function () { this._autoFitCamera(true); },
  _armIntroCancel: function () {
    var c = this.canvas, self = this;
    if (!c) return;
    if (this._introCancel) {
      c.removeEventListener('wheel', this._introCancel);
      c.removeEventListener('mousedown', this._introCancel);
    }
    var cancel = function () {
      self.animation.cancelTransitions();
      c.removeEventListener('wheel', cancel);
      c.removeEventListener('mousedown', cancel);
      if (self._introCancel === cancel) self._introCancel = null;
    };
    this._introCancel = cancel;
    c.addEventListener('wheel', cancel);
    c.addEventListener('mousedown', cancel);
  },
  _setFollow: function (body) {
    if (this.followTarget && this.followTarget !== body) delete this.followTarget._followLocked;
    body._followLocked = true;
    body._frozen = true;
    this.followTarget = body;
    this._followLast = null;
    this._selectionFrozen = true;
    this._updatePauseState();
  },
  _clearFollow: function () {
    if (this.followTarget) { delete this.followTarget._followLocked; delete this.followTarget._frozen; }
    this.followTarget = null;
    this._followLast = null;
    this._selectionFrozen = false;
    this._updatePauseState();
  },
  _updatePauseState: function () {
    if (!this.animation) return;
    if (this.hoveredObject || this._selectionFrozen) this.animation.pause();
    else this.animation.resume();
  },
  _updateFollow: function () {
    var b = this.followTarget;
    if (!b || !Array.isArray(b.position)) return;
    var k = this.input ? this.input.keys : {};
    if (k.w || k.a || k.s || k.d || k.q || k.e) { this._clearFollow(); return; }
    var p = b.position;
    var last = this._followLast || p.slice();
    var mv = [p[0] - last[0], p[1] - last[1], p[2] - last[2]];
    this._followLast = p.slice();
    var flight = this.animation.queue[0];
    if (flight) {
      for (var i = 0; i < 3; i++) { flight.endPos[i] += mv[i]; flight.endTarget[i] = p[i]; }
    } else {
      for (var j = 0; j < 3; j++) { this.camera.position[j] += mv[j]; this.camera.target[j] = p[j]; }
    }
  },
};

export { CameraMixin };
