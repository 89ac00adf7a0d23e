// Galaxy view: how bodies move each frame and the camera flights.
import { GalaxyViewConfig as cfg } from './config.js';

function AnimationEngine(options) {
  this.now = (options && options.now) || function () { return Date.now(); };
  this.speed = 1;
  this.paused = false;
  this.clear();
}
AnimationEngine.prototype.clear = function () {
  this.queue = [];
  this.time = 0;
  this.last = null;
};
AnimationEngine.prototype.dispose = function () { this.clear(); };
AnimationEngine.prototype.pause = function () { this.paused = true; };
AnimationEngine.prototype.resume = function () { this.paused = false; };
AnimationEngine.prototype.setSpeed = function (s) {
  var n = Number(s);
  this.speed = Number.isFinite(n) ? Math.max(0, Math.min(10, n)) : 1;
};
AnimationEngine.prototype.flyTo = function (position, target, duration) {
  this.queue.push({
    endPos: position.slice(), endTarget: target.slice(), startPos: null, startTarget: null, start: null,
    duration: duration === undefined ? cfg.camera.cinematicTransitionDuration : duration, progress: 0,
  });
};
AnimationEngine.prototype.cancelTransitions = function () { this.queue = []; };
AnimationEngine.prototype.isFlying = function () { return this.queue.length > 0; };

AnimationEngine.prototype._advanceFlight = function (e, timestamp, camera) {
  var f = this.queue[0];
  if (!f || !camera) return;
  var usable = typeof timestamp === 'number' && Number.isFinite(timestamp);
  if (f.startPos === null) {
    f.startPos = camera.position.slice();
    f.startTarget = camera.target.slice();
    f.start = usable ? timestamp : null;
  }
  if (!(f.duration > 0)) f.progress = 1;
  else if (usable && f.start !== null) f.progress = Math.min(Math.max(timestamp - f.start, 0) / f.duration, 1);
  else f.progress = Math.min(f.progress + e / f.duration, 1);
  if (f.progress >= 1) {
    for (var i = 0; i < 3; i++) { camera.position[i] = f.endPos[i]; camera.target[i] = f.endTarget[i]; }
    this.queue.shift();
    return;
  }
  var r = 1 - Math.pow(1 - f.progress, 3);
  for (var j = 0; j < 3; j++) {
    camera.position[j] = f.startPos[j] + (f.endPos[j] - f.startPos[j]) * r;
    camera.target[j] = f.startTarget[j] + (f.endTarget[j] - f.startTarget[j]) * r;
  }
};

AnimationEngine.prototype.update = function (timestamp, bodies, camera) {
  var dt = this.last === null ? 0 : timestamp - this.last;
  this.last = timestamp;
  if (dt > 100) dt = 16;
  if (dt < 0) dt = 0;
  var e = dt * this.speed;
  this._advanceFlight(e, timestamp, camera);
  if (this.paused) return;
  this.time += dt * this.speed;
  this.moveBodies(bodies || [], this.time, e);
  this.time += e;
};

AnimationEngine.prototype.moveBodies = function (bodies, T, e) {
  var a = cfg.animation;
  var m = Number.isFinite(a.rotationScale) && a.rotationScale >= 0 ? a.rotationScale : 1;
  var wall = this.now();
  for (var i = 0; i < bodies.length; i++) {
    var o = bodies[i];
    if (!o || !o.active || o._followLocked || o._frozen) continue;
    var p = o.position;
    switch (o.type) {
      case 'star':
        o._rotation = (o._rotation || 0) + 0.0005 * m;
        o._currentGlow = (o.glow || 0.5) * (0.9 + 0.1 * Math.sin(T * a.glowPulseSpeed + 0.001 * ((o.data && o.data.totalFiles) || 0)));
        break;
      case 'planet': {
        o.orbitAngle = (o.orbitAngle || 0) + (o.orbitSpeed || a.orbitSpeed) * e * 0.6 * m;
        if (p && o.orbitRadius) {
          var R = o.orbitRadius + 2 * Math.sin(0.0001 * T);
          p[0] = Math.cos(o.orbitAngle) * R;
          p[2] = Math.sin(o.orbitAngle) * R;
        }
        if (o.pulsePhase) {
          var files = (o.data && o.data.files) || 0;
          var f = files > 1000 ? 1 : files > 100 ? 0.5 : 0.2;
          o._pulse = 0.85 + 0.15 * Math.sin(T * a.pulseSpeed * f + o.pulsePhase);
        }
        o._rotation = (o._rotation || 0) + (o.rotationSpeed || 0.001) * e * 0.6 * m;
        break;
      }
      case 'moon':
        if (o.parentPosition && o.orbitRadius && p) {
          o.orbitAngle = (o.orbitAngle || 0) + (o.orbitSpeed || 0.003) * e * 0.6 * m;
          p[0] = o.parentPosition[0] + Math.cos(o.orbitAngle) * o.orbitRadius;
          p[2] = o.parentPosition[2] + Math.sin(o.orbitAngle) * o.orbitRadius;
        }
        if (o.sparkle) o._sparkle = 0.5 + 0.5 * Math.sin(T * a.sparkleSpeed + String(o.id || '').length);
        break;
      case 'blackHole':
        o._rotation = (o._rotation || 0) + (o.rotationSpeed || 0.0003) * e * 0.6 * m;
        o._eventHorizonScale = o.scale * (0.9 + 0.1 * Math.sin(0.0005 * T));
        o._lensing = 0.7 + 0.3 * Math.sin(0.0002 * T);
        break;
      case 'comet': {
        if (p && o.velocity) for (var c = 0; c < 3; c++) p[c] += o.velocity[c] * e * 0.05;
        var life = 1 - (wall - (o.birthTime || 0)) / (o.lifetime || 5000);
        o._alpha = Math.max(0, life);
        o._currentScale = (o.scale || 1) * (0.8 + 0.2 * life);
        break;
      }
      case 'diamond':
        if (p) p[1] = 35 + 3 * Math.sin(0.002 * T);
        if (o.shimmer) o._shimmer = 0.7 + 0.3 * Math.sin(0.003 * T);
        o._rotation = (o._rotation || 0) + 0.01 * e * 0.6 * m;
        break;
      case 'satellite':
        o.orbitAngle = (o.orbitAngle || 0) + (o.orbitSpeed || 0.005) * e * 0.6 * m;
        if (p && o.orbitRadius) {
          p[0] = Math.cos(o.orbitAngle) * o.orbitRadius;
          p[2] = Math.sin(o.orbitAngle) * o.orbitRadius;
        }
        break;
      case 'nebula':
        if (!p) break;
        o._pulse = 0.9 + 0.1 * Math.sin(0.0003 * T + p[0]);
        p[0] += 0.01 * Math.sin(0.0001 * T);
        p[2] += 0.01 * Math.cos(0.00012 * T);
        break;
      case 'meteor':
        if (p && o.velocity) for (var q = 0; q < 3; q++) p[q] += o.velocity[q] * e * 0.05;
        o._alpha = Math.max(0, 1 - (wall - (o.birthTime || 0)) / (o.lifetime || 3000));
        break;
      default:
        break;
    }
  }
};

// What the drawing reads of a body's animation (a stored 0 counts as unset).
AnimationEngine.prototype.getState = function (o) {
  return {
    rotation: o._rotation || 0,
    pulse: o._pulse || 1,
    glow: o._currentGlow != null ? o._currentGlow : (o.glow || 0),
    sparkle: o._sparkle || 0,
    alpha: o._alpha != null ? o._alpha : (o.alpha || 1),
    scale: o._currentScale != null ? o._currentScale : (o.scale || 1),
    shimmer: o._shimmer || 0,
    eventHorizonScale: o._eventHorizonScale || o.scale,
    lensing: o._lensing || 0,
    nebulaPulse: o._pulse || 1,
  };
};

export { AnimationEngine };
