// Galaxy view: the overlay effects (meteors) and the particle bursts.
import { rgb, rgba } from './config.js';

function EffectManager(canvas, options) {
  var o = options || {};
  this.canvas = canvas;
  this.random = o.random || Math.random;
  this.now = o.now || function () { return Date.now(); };
  this.createCanvas = o.createCanvas || function () { return canvas.ownerDocument.createElement('canvas'); };
  this.overlay = this.createCanvas();
  this.meteors = [];
  this.particles = [];
  this.resize();
}
EffectManager.prototype.resize = function () {
  if (!this.overlay || !this.canvas) return;
  this.overlay.width = this.canvas.width;
  this.overlay.height = this.canvas.height;
};
EffectManager.prototype._ctx = function () { return this.overlay && this.overlay.getContext ? this.overlay.getContext('2d') : null; };
EffectManager.prototype.addMeteor = function (start, end, color, lifetime) {
  this.meteors.push({ start: start, end: end, color: color || [1, 0.8, 0.3], lifetime: lifetime || 2000, born: this.now() });
};
EffectManager.prototype.renderOverlay = function () {
  if (this.overlay.width !== this.canvas.width) this.resize();
  var now = this.now();
  this.meteors = this.meteors.filter(function (m) { return now - m.born < m.lifetime; });
  // Without meteors the overlay stays as the last composite left it: clear.
  if (!this.meteors.length) return;
  var ctx = this._ctx();
  if (!ctx) return;
  ctx.clearRect(0, 0, this.overlay.width, this.overlay.height);
  for (var i = 0; i < this.meteors.length; i++) {
    var m = this.meteors[i];
    var u = (now - m.born) / m.lifetime;
    var hx = m.start[0] + (m.end[0] - m.start[0]) * u, hy = m.start[1] + (m.end[1] - m.start[1]) * u;
    ctx.globalAlpha = 1 - u;
    ctx.strokeStyle = rgb(m.color);
    ctx.lineWidth = 2 - u;
    ctx.beginPath();
    ctx.moveTo(m.start[0], m.start[1]);
    ctx.lineTo(hx, hy);
    ctx.stroke();
    var g = ctx.createRadialGradient(hx, hy, 0, hx, hy, 8);
    g.addColorStop(0, 'rgba(255,255,255,' + (1 - u) + ')');
    g.addColorStop(1, 'rgba(255,255,255,0)');
    ctx.fillStyle = g;
    ctx.beginPath();
    ctx.arc(hx, hy, 8, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.globalAlpha = 1;
};
EffectManager.prototype.compositeOverlay = function (ctx) {
  if (!ctx || this.meteors.length === 0) return;
  ctx.drawImage(this.overlay, 0, 0);
  var o = this._ctx();
  if (o) o.clearRect(0, 0, this.overlay.width, this.overlay.height);
};
EffectManager.prototype.particleBurst = function (point, color, count) {
  var n = count === undefined ? 30 : count;
  var rnd = this.random;
  var now = this.now();
  for (var i = 0; i < n; i++) {
    var dir = rnd() * Math.PI * 2, speed = 0.5 + rnd() * 2;
    this.particles.push({
      x: point[0], y: point[1], vx: Math.cos(dir) * speed, vy: Math.sin(dir) * speed, size: 1 + rnd() * 2,
      color: color || [0.5, 0.8, 1], lifetime: 1000 + rnd() * 1500, born: now,
    });
  }
};
EffectManager.prototype.updateAndRenderParticles = function (ctx) {
  var now = this.now();
  this.particles = this.particles.filter(function (p) { return now - p.born < p.lifetime; });
  for (var i = 0; i < this.particles.length; i++) {
    var p = this.particles[i];
    p.x += p.vx; p.y += p.vy;
    p.vx *= 0.98; p.vy *= 0.98;
    var k = 1 - (now - p.born) / p.lifetime;
    if (!ctx) continue;
    ctx.globalAlpha = k;
    ctx.fillStyle = rgba(p.color, k);
    ctx.beginPath();
    ctx.arc(p.x, p.y, p.size * k, 0, Math.PI * 2);
    ctx.fill();
  }
  if (ctx) ctx.globalAlpha = 1;
};
EffectManager.prototype.clear = function () {
  this.meteors = [];
  this.particles = [];
  var o = this._ctx();
  if (o) o.clearRect(0, 0, this.overlay.width, this.overlay.height);
};
EffectManager.prototype.dispose = function () { this.clear(); this.overlay = null; };

export { EffectManager };
