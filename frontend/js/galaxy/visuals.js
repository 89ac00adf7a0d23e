// Galaxy view: the painted primitives. Sphere and glow sprites are shaded
// once per key and cached; the backdrop and the star layers are painted once
// per canvas size and only copied each frame.
import { GalaxyViewConfig, clamp01, dim, makeRandom, mix, motion, rgb, rgba, shadowBlur, unitHash } from './config.js';

var SPRITE = 128;
var RAD = 63;
var CACHE_MAX = 320;
// Shaded sprites outlive a view: the next one opened reuses them.
var SHARED = new Map();
// Milliseconds of sprite shading allowed per frame; bodies whose sprite
// is not made yet are drawn as flat discs until a later frame makes it.
var SPRITE_BUDGET_MS = 6;
var TINTS = [[0.75, 0.82, 1], [1, 1, 1], [1, 0.93, 0.8], [0.85, 0.9, 1], [1, 0.85, 0.72]];
var LAYERS = [
  { stars: 900, extra: 0.9, lo: 0.12, hi: 0.4, depth: 0.15, seed: 1337, milky: true },
  { stars: 550, extra: 1.3, lo: 0.25, hi: 0.6, depth: 0.4, seed: 1408 },
  { stars: 260, extra: 1.9, lo: 0.45, hi: 0.9, depth: 0.85, seed: 1479 },
];
var WHITE = [1, 1, 1];
var DUST_WARM = 'rgb(255,208,160)';
var DUST_COOL = 'rgb(168,190,255)';
var TWINKLE_WARM = 'rgb(255,226,190)';
var TWINKLE_COOL = 'rgb(214,228,255)';
var HALO_WARM = 'rgb(255,214,160)';
var HALO_COOL = 'rgb(190,210,255)';

function colorKey(c) {
  return [0, 1, 2].map(function (i) { return (Math.trunc(clamp01(c[i]) * 255) >> 3); }).join(',');
}

function Visuals(config, options) {
  var o = options || {};
  this.cfg = config || GalaxyViewConfig;
  // The view hands its document's canvases and its window's clock.
  this.createCanvas = o.createCanvas;
  this.clock = o.clock || function () { return Date.now(); };
  this.quality = 'high';
  this.sprites = SHARED;
  this.spriteBudget = o.spriteBudget === undefined ? SPRITE_BUDGET_MS : o.spriteBudget;
  this._spent = 0;
  this._frame = 0;
  this.turned = new Map();
  this.looks = new Map();
  this.backdrop = null;
  this.layers = [];
  this.width = 0;
  this.height = 0;
  var tw = makeRandom(90210);
  this.twinklers = [];
  for (var i = 0; i < (this.cfg.visual.twinkleCount || 0); i++) {
    this.twinklers.push({ x: tw(), y: tw(), size: 0.7 + tw() * 1.5, phase: tw() * Math.PI * 2, speed: 0.6 + tw() * 2.2, warm: tw() > 0.7 });
  }
  var ds = makeRandom(4242);
  this.dust = [];
  for (var j = 0; j < (this.cfg.visual.dustCount || 0); j++) {
    var m = 0.15 + Math.pow(ds(), 0.65) * 0.85;
    var a = ds() * Math.PI * 2;
    var y = (ds() - 0.5) * 0.09 * (1.2 - m);
    this.dust.push({ x: Math.cos(a) * m, y: y, z: Math.sin(a) * m, size: 0.6 + ds() * 1.6, alpha: 0.1 + ds() * 0.4, spin: 0.014 + ds() * 0.03, warm: ds() > 0.72 });
  }
}

Visuals.prototype._canvas = function (w, h) {
  var c = this.createCanvas();
  c.width = w;
  c.height = h;
  return c;
};
// A new frame: its sprite budget starts again.
Visuals.prototype.beginFrame = function () {
  this._spent = 0;
  this._frame++;
  if (this._frame % TURN_KEEP === 0) {
    var stale = this._frame - TURN_KEEP;
    var drop = function (e, id, map) { if (e.frame < stale) map.delete(id); };
    this.turned.forEach(drop);
    this.looks.forEach(drop);
  }
};
// The cached sprite, made now when the frame's budget allows; else null.
Visuals.prototype._cache = function (key, make, optional) {
  var s = this.sprites.get(key);
  if (s) return s;
  if (optional && this._spent >= this.spriteBudget) return null;
  var t = this.clock();
  if (this.sprites.size >= CACHE_MAX) this.sprites.delete(this.sprites.keys().next().value);
  s = make.call(this);
  this.sprites.set(key, s);
  this._spent += this.clock() - t;
  return s;
};

Visuals.prototype.sphereSprite = function (kind, variant, color, colourKey) {
  var ck = colourKey || colorKey(color);
  var key = 'sph|' + kind + '|' + variant + '|' + ck;
  return this._cache(key, function () {
    var c = this._canvas(SPRITE, SPRITE);
    var ctx = c.getContext('2d');
    if (!ctx) return c;
    if (kind === 'star') {
      var g = ctx.createRadialGradient(64, 64, 0, 64, 64, RAD);
      g.addColorStop(0, rgb([1, 1, 0.94]));
      g.addColorStop(0.7, rgb(mix(color, WHITE, 0.4)));
      g.addColorStop(1, rgb(color));
      ctx.fillStyle = g;
      ctx.beginPath();
      ctx.arc(64, 64, RAD, 0, Math.PI * 2);
      ctx.fill();
      return c;
    }
    if (typeof ctx.createImageData !== 'function') return c;
    var img = ctx.createImageData(SPRITE, SPRITE);
    shadeSphere(img.data, kind, variant, color, ck, key, this.cfg.visual.planetBands !== false);
    ctx.putImageData(img, 0, 0);
    return c;
  }, kind !== 'star');
};

// What every sphere sprite shares per pixel: the point on the unit
// sphere, its latitude and longitude, the light and the rim, and the
// colour-free parts of the surface noise. Built once.
var GEOMETRY = null;
function geometry() {
  if (GEOMETRY) return GEOMETRY;
  var idx = [], X = [], Y = [], Z = [], lat = [], lon = [], u1 = [], u2 = [], n3 = [], B = [], rim = [], A = [];
  for (var py = 0; py < SPRITE; py++) {
    for (var px = 0; px < SPRITE; px++) {
      var x = (px + 0.5 - 64) / RAD, y = (py + 0.5 - 64) / RAD, d2 = x * x + y * y;
      if (d2 >= 1) continue;
      var z = Math.sqrt(1 - d2);
      var gl = Math.max(0, -0.88 * y + 0.475 * z);
      idx.push((py * SPRITE + px) * 4);
      X.push(x); Y.push(y); Z.push(z);
      lat.push(Math.asin(y)); lon.push(Math.atan2(x, z));
      u1.push(8 * x + Math.sin(11 * z + 5 * y)); u2.push(9 * y - 6 * z);
      n3.push(0.35 * Math.sin(23 * x + 17 * y + Math.sin(19 * z)));
      B.push(Math.min(1.12, 0.035 + 0.965 * Math.pow(gl, 0.7) + 0.55 * Math.pow(gl, 24)));
      rim.push(Math.pow(1 - z, 3) * gl * 0.32);
      A.push(clamp01((1 - Math.sqrt(d2)) * RAD) * 255);
    }
  }
  var f = function (a) { return Float64Array.from(a); };
  GEOMETRY = { n: idx.length, idx: Int32Array.from(idx), x: f(X), y: f(Y), z: f(Z), lat: f(lat), lon: f(lon), u1: f(u1), u2: f(u2), n3: f(n3), B: f(B), rim: f(rim), alpha: f(A) };
  return GEOMETRY;
}

function shadeSphere(px, kind, variant, color, ck, key, bands) {
  var g = geometry();
  var b = variant * 2.37 + unitHash(ck) * Math.PI * 2;
  var craters = [];
  if (kind === 'm') {
    var cr = makeRandom(unitHash(key));
    for (var n = 0; n < 18; n++) {
      var cy = cr() * 1.7 - 0.85, ca = cr() * Math.PI, rr = 0.06 + cr() * 0.16, w = Math.sqrt(1 - cy * cy);
      craters.push([Math.cos(ca) * w, cy, Math.sin(ca) * w, rr]);
    }
  }
  var cf = Float64Array.from([].concat.apply([], craters)), nc = cf.length;
  var banded = kind === 'p' && variant % 2 === 0 && bands;
  var lo = kind === 'p' ? dim(color, banded ? 0.5 : 0.65) : null;
  var hi = banded ? mix(color, [0.94, 0.87, 0.72], 0.6) : mix(color, [0.55, 0.53, 0.32], 0.65);
  var moonBase = mix(color, [0.55, 0.53, 0.5], 0.45);
  var clamp = clamp01;
  for (var i = 0; i < g.n; i++) {
    var x = g.x[i], y = g.y[i], z = g.z[i], lat = g.lat[i], lon = g.lon[i];
    var N = Math.sin(g.u1[i] + b) * Math.cos(g.u2[i] + b) + g.n3[i];
    var r, gg, bb, A = 1, t;
    if (banded) {
      var D = 24 * lat + 0.8 * Math.sin(5 * lon + b + 8 * lat) + 0.6 * N;
      t = clamp(0.5 + 0.5 * Math.sin(D) + 0.18 * Math.sin(2.3 * D));
      r = lo[0] + (hi[0] - lo[0]) * t; gg = lo[1] + (hi[1] - lo[1]) * t; bb = lo[2] + (hi[2] - lo[2]) * t;
    } else if (kind === 'p') {
      t = clamp((N - 0.05) * 7);
      r = lo[0] + (hi[0] - lo[0]) * t; gg = lo[1] + (hi[1] - lo[1]) * t; bb = lo[2] + (hi[2] - lo[2]) * t;
      var W = 0.8 * clamp((Math.sin(13 * lon + 8 * lat + 3 * N + b) + Math.sin(22 * lat - 7 * lon) - 1.05) * 0.8);
      r += (0.92 - r) * W; gg += (0.94 - gg) * W; bb += (0.95 - bb) * W;
      var X = clamp((Math.abs(y) - 0.88 + 0.025 * N) * 14);
      r += (0.85 - r) * X; gg += (0.9 - gg) * X; bb += (0.94 - bb) * X;
    } else {
      var k = 0.8 + 0.18 * N;
      r = clamp(moonBase[0] * k); gg = clamp(moonBase[1] * k); bb = clamp(moonBase[2] * k);
      for (var c = 0; c < nc; c += 4) {
        var dy = y - cf[c + 1], cr0 = cf[c + 3];
        if (dy > 1.2 * cr0 || dy < -1.2 * cr0) continue;
        var dx = x - cf[c], dz = z - cf[c + 2];
        var q2 = (dx * dx + dy * dy + dz * dz) / (cr0 * cr0);
        if (q2 < 1.44) A *= q2 < 0.64 ? 0.65 + 0.3 * dy / cr0 : 1.2;
      }
    }
    var B = g.B[i], rim = kind === 'm' ? 0 : g.rim[i];
    var o = g.idx[i];
    px[o] = clamp(r * A * B + rim * 0.35) * 255;
    px[o + 1] = clamp(gg * A * B + rim * 0.6) * 255;
    px[o + 2] = clamp(bb * A * B + rim) * 255;
    px[o + 3] = g.alpha[i];
  }
}

Visuals.prototype.glowSprite = function (color, s) {
  var key = 'glow|' + s + '|' + colorKey(color);
  return this._cache(key, function () {
    var c = this._canvas(SPRITE, SPRITE);
    var ctx = c.getContext('2d');
    if (!ctx) return c;
    var g = ctx.createRadialGradient(64, 64, 0, 64, 64, 64);
    g.addColorStop(0, rgba(mix(color, WHITE, 0.7), 0.95));
    g.addColorStop(0.12, rgba(color, 0.55 * s));
    g.addColorStop(0.35, rgba(color, 0.18 * s));
    g.addColorStop(0.7, rgba(color, 0.04 * s));
    g.addColorStop(1, rgba(color, 0));
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, SPRITE, SPRITE);
    return c;
  });
};

Visuals.prototype.resize = function (w, h) {
  if (w === this.width && h === this.height && this.backdrop) return;
  this.width = w;
  this.height = h;
  this.backdrop = this._paintBackdropCanvas(w, h);
  this.layers = LAYERS.map(function (spec) { return this._paintLayer(spec, w + 240, h + 240); }, this);
};

Visuals.prototype._paintBackdropCanvas = function (w, h) {
  var c = this._canvas(w, h);
  var ctx = c.getContext('2d');
  if (!ctx) return c;
  var v = ctx.createLinearGradient(0, 0, 0, h);
  v.addColorStop(0, '#03050c'); v.addColorStop(0.45, '#070d1c'); v.addColorStop(1, '#0b1428');
  ctx.fillStyle = v;
  ctx.fillRect(0, 0, w, h);
  var glow = ctx.createRadialGradient(w / 2, 0.52 * h, 0, w / 2, 0.52 * h, Math.max(w, h) * 0.55);
  glow.addColorStop(0, 'rgba(70,90,160,0.14)'); glow.addColorStop(0.4, 'rgba(40,55,110,0.06)'); glow.addColorStop(1, 'rgba(0,0,0,0)');
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, w, h);
  var vig = ctx.createRadialGradient(w / 2, h / 2, Math.min(w, h) * 0.42, w / 2, h / 2, Math.max(w, h) * 0.78);
  vig.addColorStop(0, 'rgba(0,0,0,0)'); vig.addColorStop(1, 'rgba(0,0,4,0.5)');
  ctx.fillStyle = vig;
  ctx.fillRect(0, 0, w, h);
  return c;
};

Visuals.prototype._paintLayer = function (spec, W, H) {
  var c = this._canvas(W, H);
  c.depth = spec.depth;
  var ctx = c.getContext('2d');
  if (!ctx) return c;
  var draw = makeRandom(spec.seed);
  if (spec.milky) {
    ctx.globalCompositeOperation = 'lighter';
    var tan = Math.tan(-0.42);
    for (var i = 0; i < 54; i++) {
      var u = i / 54;
      var x = W * (0.08 + 0.88 * u) + (draw() - 0.5) * 0.06 * W;
      var y = H / 2 + (x - W / 2) * tan + (draw() - 0.5) * 0.16 * H;
      var r = (0.06 + draw() * 0.14) * Math.max(W, H) * 0.5;
      var d = draw();
      var col = d > 0.6 ? '110,90,160' : d > 0.3 ? '80,110,180' : '120,130,190';
      var a = 0.05 + draw() * 0.05;
      var g = ctx.createRadialGradient(x, y, 0, x, y, r);
      g.addColorStop(0, 'rgba(' + col + ',' + a + ')'); g.addColorStop(0.5, 'rgba(' + col + ',0.02)'); g.addColorStop(1, 'rgba(' + col + ',0)');
      ctx.fillStyle = g;
      ctx.beginPath(); ctx.arc(x, y, r, 0, Math.PI * 2); ctx.fill();
    }
    for (var s = 0; s < 1600; s++) {
      var sx = draw() * W;
      var spread = 0.1 * H * (0.3 + draw() * 0.7);
      var sy = H / 2 + (sx - W / 2) * tan + (draw() + draw() + draw() - 1.5) * 2 * spread;
      ctx.fillStyle = 'rgba(210,220,255,' + (0.05 + draw() * 0.3) + ')';
      var side = draw() < 0.15 ? 1.4 : 0.9;
      ctx.fillRect(sx - side / 2, sy - side / 2, side, side);
    }
    ctx.globalCompositeOperation = 'source-over';
  }
  for (var k = 0; k < spec.stars; k++) {
    var px = draw() * W, py = draw() * H, rad = 0.25 + draw() * spec.extra;
    var al = spec.lo + draw() * (spec.hi - spec.lo);
    var tint = TINTS[Math.floor(draw() * 5)];
    ctx.fillStyle = rgba(tint, al);
    ctx.beginPath(); ctx.arc(px, py, rad, 0, Math.PI * 2); ctx.fill();
    if (rad > 0.82 * spec.extra) {
      ctx.globalCompositeOperation = 'lighter';
      ctx.strokeStyle = rgba(tint, al * 0.28);
      ctx.lineWidth = 0.6;
      ctx.beginPath();
      ctx.moveTo(px - 4.5 * rad, py); ctx.lineTo(px + 4.5 * rad, py);
      ctx.moveTo(px, py - 4.5 * rad); ctx.lineTo(px, py + 4.5 * rad);
      ctx.stroke();
      ctx.globalCompositeOperation = 'source-over';
    }
  }
  return c;
};

Visuals.prototype.paintBackdrop = function (ctx) {
  if (this.backdrop) ctx.drawImage(this.backdrop, 0, 0);
};

Visuals.prototype.renderStarfield = function (ctx, w, h, seconds, camera) {
  var p = camera.position;
  var yaw = Math.atan2(p[0], p[2]);
  var dist = Math.sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  var pitch = p[1] / Math.max(1, dist);
  for (var i = 0; i < this.layers.length; i++) {
    var L = this.layers[i], lw = L.width, lh = L.height;
    // Whole pixels: a layer copied at a fractional offset is resampled,
    // about ten times the work of a plain copy.
    var ox = Math.round(-yaw * 260 * L.depth) % lw; if (ox > 0) ox -= lw;
    var oy = Math.round(-pitch * 180 * L.depth) % lh; if (oy > 0) oy -= lh;
    var x0 = ox - 120, y0 = oy - 120;
    ctx.drawImage(L, x0, y0);
    var needX = x0 + lw < w, needY = y0 + lh < h;
    if (needX) ctx.drawImage(L, x0 + lw, y0);
    if (needY) ctx.drawImage(L, x0, y0 + lh);
    if (needX && needY) ctx.drawImage(L, x0 + lw, y0 + lh);
  }
  var count = this.quality === 'high' ? this.twinklers.length : this.quality === 'medium' ? Math.min(50, this.twinklers.length) : 0;
  if (!count) return;
  var pace = motion(this.cfg);
  // Added light does not depend on the order: the cool stars first, then
  // the warm ones, each kind in one colour with its strength as the alpha.
  ctx.globalCompositeOperation = 'lighter';
  var style = null;
  for (var pass = 0; pass < 2; pass++) {
    var warm = pass === 1;
    for (var t = 0; t < count; t++) {
      var s = this.twinklers[t];
      if (s.warm !== warm) continue;
      var c = 0.35 + 0.3 * Math.sin(seconds * pace * s.speed + s.phase);
      if (c <= 0.05) continue;
      var star = warm ? TWINKLE_WARM : TWINKLE_COOL;
      if (style !== star) ctx.fillStyle = style = star;
      ctx.globalAlpha = c;
      ctx.beginPath(); ctx.arc(s.x * w, s.y * h, s.size, 0, Math.PI * 2); ctx.fill();
      if (s.size > 1.6) {
        ctx.fillStyle = style = warm ? HALO_WARM : HALO_COOL;
        ctx.globalAlpha = c * 0.18;
        ctx.beginPath(); ctx.arc(s.x * w, s.y * h, 3.4 * s.size, 0, Math.PI * 2); ctx.fill();
      }
    }
  }
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'source-over';
};

Visuals.prototype.renderDust = function (ctx, project, seconds, extent) {
  var count = this.quality === 'high' ? this.dust.length : this.quality === 'medium' ? Math.min(240, this.dust.length) : 0;
  if (!count) return;
  var pace = motion(this.cfg);
  var w = this.width, h = this.height;
  // One colour per kind of speck, its strength as the global alpha: the
  // same pixels as a colour with alpha, without a colour text per speck.
  ctx.globalCompositeOperation = 'lighter';
  var warm = null;
  for (var i = 0; i < count; i++) {
    var d = this.dust[i];
    var a = d.spin * seconds * pace, ca = Math.cos(a), sa = Math.sin(a);
    var pt = project([(d.x * ca - d.z * sa) * extent, d.y * extent, (d.x * sa + d.z * ca) * extent]);
    if (!pt || pt[0] < -8 || pt[1] < -8 || pt[0] > w + 8 || pt[1] > h + 8) continue;
    var fade = clamp01(1.15 - 0.9 * Math.abs(pt[2]));
    var al = d.alpha * fade * 0.8;
    if (al <= 0.02) continue;
    var side = d.size * fade;
    if (d.warm !== warm) { warm = d.warm; ctx.fillStyle = warm ? DUST_WARM : DUST_COOL; }
    ctx.globalAlpha = al;
    ctx.fillRect(pt[0] - side / 2, pt[1] - side / 2, side, side);
  }
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'source-over';
};

// A sphere whose sprite is not made yet shows as a flat disc of its colour.
function sphere(ctx, img, x, y, size, angle, color) {
  if (img) { sprite(ctx, img, x, y, size, angle); return; }
  ctx.fillStyle = rgb(color);
  ctx.beginPath(); ctx.arc(x, y, size / 2, 0, Math.PI * 2); ctx.fill();
}

// A body's sphere turned toward its light, kept in a small canvas of its
// own and copied upright each frame: a large turned copy costs several
// times an upright one. It is made again when the light turns by a step or
// the size passes a step; a body not drawn for a while gives its canvas
// back. Below TURN_MIN pixels a turned copy costs about what an upright
// one does, and remaking the canvas more.
var TURN_STEPS = 120;
var TURN_KEEP = 120;
var TURN_MIN = 16;
function turnedSide(size) { return Math.min(SPRITE, Math.max(4, Math.ceil((size + 2) / 4) * 4)); }
function turnStep(angle) {
  var k = Math.round(angle / (2 * Math.PI) * TURN_STEPS) % TURN_STEPS;
  return k < 0 ? k + TURN_STEPS : k;
}
Visuals.prototype._turnedSphere = function (id, img, size, angle) {
  var side = turnedSide(size), step = turnStep(angle);
  var e = this.turned.get(id);
  if (e && e.img === img && e.step === step && e.side === side) { e.frame = this._frame; return e.canvas; }
  if (!e) { e = { canvas: this._canvas(side, side) }; this.turned.set(id, e); }
  else if (e.side !== side) { e.canvas.width = side; e.canvas.height = side; }
  var c = e.canvas.getContext('2d');
  if (!c) return null;
  e.img = img; e.step = step; e.side = side; e.frame = this._frame;
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.clearRect(0, 0, side, side);
  c.translate(side / 2, side / 2);
  c.rotate(step * 2 * Math.PI / TURN_STEPS);
  c.drawImage(img, -side / 2, -side / 2, side, side);
  c.setTransform(1, 0, 0, 1, 0, 0);
  return e.canvas;
};

function sprite(ctx, img, x, y, size, angle) {
  if (angle) {
    ctx.save();
    ctx.translate(x, y);
    ctx.rotate(angle);
    ctx.drawImage(img, -size / 2, -size / 2, size, size);
    ctx.restore();
  } else {
    ctx.drawImage(img, x - size / 2, y - size / 2, size, size);
  }
}

Visuals.prototype.drawStar = function (ctx, x, y, r, color, g, seconds) {
  if (r < 0.5) return;
  var col = color || [1, 0.85, 0.4];
  var tau = seconds * motion(this.cfg);
  ctx.save();
  ctx.globalCompositeOperation = 'lighter';
  var M = r * (7 + 5 * g + 0.4 * Math.sin(1.4 * tau));
  ctx.globalAlpha = 0.5 + 0.35 * g;
  sprite(ctx, this.glowSprite(col, 1), x, y, 2 * M);
  ctx.globalAlpha = 0.16 + 0.1 * g;
  sprite(ctx, this.glowSprite([0.7 * col[0], 0.8 * col[1], 1], 0.7), x, y, 2 * 1.35 * M);
  var sets = this.quality === 'high' ? 2 : this.quality === 'medium' ? 1 : 0;
  for (var i = 0; i < sets; i++) {
    var L = r * (i === 0 ? 5.5 + 7 * g : 2.6 + 3 * g) * (1 + 0.07 * Math.sin(2.1 * tau + i));
    var a = (i === 0 ? 0.3 : 0.16) + 0.25 * g;
    var base = 0.05 * tau + (i === 1 ? Math.PI / 4 : 0);
    ctx.lineWidth = i === 0 ? Math.max(1.2, 0.16 * r) : Math.max(0.8, 0.09 * r);
    for (var s = 0; s < 4; s++) {
      var ang = base + s * Math.PI / 2;
      var ex = x + Math.cos(ang) * L, ey = y + Math.sin(ang) * L;
      var gr = ctx.createLinearGradient(x, y, ex, ey);
      gr.addColorStop(0, rgba(mix(col, WHITE, 0.6), a));
      gr.addColorStop(0.25, rgba(col, 0.4 * a));
      gr.addColorStop(1, rgba(col, 0));
      ctx.strokeStyle = gr;
      ctx.beginPath(); ctx.moveTo(x, y); ctx.lineTo(ex, ey); ctx.stroke();
    }
  }
  ctx.globalCompositeOperation = 'source-over';
  ctx.globalAlpha = 1;
  sprite(ctx, this.sphereSprite('star', 0, mix(col, WHITE, 0.45)), x, y, 2 * r);
  ctx.globalCompositeOperation = 'lighter';
  ctx.globalAlpha = 0.75 + 0.2 * g;
  ctx.fillStyle = 'rgb(255,252,240)';
  ctx.beginPath(); ctx.arc(x, y, 0.52 * r, 0, Math.PI * 2); ctx.fill();
  ctx.restore();
};

function ringHalf(ctx, x, y, r, look, from, to) {
  var h = look.h;
  var a = r * (1.55 + 0.5 * h), b = a * (0.24 + 0.1 * h), tilt = (h - 0.5) * 0.7;
  for (var i = 0; i < RING_BANDS.length; i++) {
    ctx.strokeStyle = look.bands[i];
    ctx.lineWidth = Math.max(0.8, RING_BANDS[i][1] * r);
    ctx.beginPath(); ctx.ellipse(x, y, a * RING_BANDS[i][0], b * RING_BANDS[i][0], tilt, from, to); ctx.stroke();
  }
  ctx.strokeStyle = look.edge;
  ctx.lineWidth = Math.max(0.5, 0.05 * r);
  ctx.beginPath(); ctx.ellipse(x, y, a * 0.94, b * 0.94, tilt, from, to); ctx.stroke();
}
// A ring's bands: size against the ring, width against the planet, alpha.
var RING_BANDS = [[0.78, 0.16, 0.34], [1, 0.3, 0.5], [1.18, 0.1, 0.24]];

Visuals.prototype.planetVariant = function (id) {
  return Math.round(unitHash(id) * 4294967295) % 4;
};

// What a planet's look takes from its id and colour, worked out once and
// kept while the colour stays: hash, sprite variant, colour key, ring styles.
Visuals.prototype._planetLook = function (id, col) {
  var L = this.looks.get(id);
  if (!L || L.c0 !== col[0] || L.c1 !== col[1] || L.c2 !== col[2]) {
    var k = mix(col, [1, 0.95, 0.85], 0.45);
    L = { c0: col[0], c1: col[1], c2: col[2], h: unitHash(id), variant: this.planetVariant(id), ck: colorKey(col),
      bands: RING_BANDS.map(function (band) { return rgba(k, band[2]); }), edge: rgba(mix(k, WHITE, 0.6), 0.2) };
    this.looks.set(id, L);
  }
  L.frame = this._frame;
  return L;
};

Visuals.prototype.drawPlanet = function (ctx, x, y, r, color, lightAngle, rotation, opts) {
  if (r < 0.6) return;
  var col = color || [0.5, 0.6, 0.8];
  var id = opts && opts.id != null ? String(opts.id) : '';
  var look = this._planetLook(id, col);
  var ring = opts && typeof opts.hasRing === 'boolean' ? opts.hasRing : (r > 13 && look.h > 0.62);
  ctx.save();
  if (ring) ringHalf(ctx, x, y, r, look, Math.PI, 2 * Math.PI);
  var ang = typeof lightAngle === 'number' ? lightAngle + Math.PI / 2 : 0;
  var img = this.sphereSprite('p', look.variant, col, look.ck);
  var turned = img && id && 2 * r >= TURN_MIN ? this._turnedSphere(id, img, 2 * r, ang) : null;
  if (turned) sprite(ctx, turned, x, y, 2 * r, 0);
  else sphere(ctx, img, x, y, 2 * r, ang, col);
  if (ring) ringHalf(ctx, x, y, r, look, 0, Math.PI);
  ctx.restore();
};

Visuals.prototype.drawMoon = function (ctx, x, y, r, color, lightAngle, s) {
  if (r < 0.35) return;
  var col = color || [0.7, 0.7, 0.75];
  ctx.save();
  if (r < 2.2) {
    ctx.globalAlpha = 0.95;
    ctx.fillStyle = rgb(mix(col, WHITE, 0.15));
    ctx.beginPath(); ctx.arc(x, y, r, 0, Math.PI * 2); ctx.fill();
    if (s > 0.55) {
      ctx.globalCompositeOperation = 'lighter';
      ctx.globalAlpha = (s - 0.55) * 0.7;
      ctx.fillStyle = rgb(col);
      ctx.beginPath(); ctx.arc(x, y, 2.6 * r, 0, Math.PI * 2); ctx.fill();
    }
  } else {
    sphere(ctx, this.sphereSprite('m', 0, col), x, y, 2 * r, typeof lightAngle === 'number' ? lightAngle + Math.PI / 2 : 0, col);
    if (s > 0.4) {
      ctx.globalCompositeOperation = 'lighter';
      ctx.globalAlpha = (s - 0.4) * 0.5;
      sprite(ctx, this.glowSprite(col, 0.8), x, y, 6 * r);
    }
  }
  ctx.restore();
};

function accretionHalf(ctx, x, y, r, A, B, g, phi, back) {
  var from = back ? Math.PI : 0, to = back ? 2 * Math.PI : Math.PI;
  var rings = [[0.55, Math.max(1.2, 0.2 * r), [1, 0.92, 0.75], 0.85], [0.75, Math.max(1.4, 0.3 * r), [1, 0.62, 0.28], 0.6],
    [0.95, Math.max(1, 0.16 * r), [0.85, 0.3, 0.2], 0.34]];
  for (var i = 0; i < rings.length; i++) {
    ctx.strokeStyle = rgba(rings[i][2], rings[i][3] * (0.72 + 0.28 * g));
    ctx.lineWidth = rings[i][1];
    ctx.beginPath(); ctx.ellipse(x, y, A * rings[i][0], B * rings[i][0], -0.28, from, to); ctx.stroke();
  }
  var TWO = 2 * Math.PI;
  for (var k = 0; k < 2; k++) {
    var start = ((phi % TWO) + TWO) % TWO + k * Math.PI;
    var sm = start % TWO;
    if (back && !(sm >= 0.9 * Math.PI && sm <= TWO)) continue;
    for (var pass = 0; pass < 2; pass++) {
      ctx.strokeStyle = rgba([1, 0.95, 0.85], pass === 0 ? 0.5 : 0.16);
      ctx.lineWidth = pass === 0 ? Math.max(1, 0.14 * r) : Math.max(2, 0.4 * r);
      ctx.beginPath(); ctx.ellipse(x, y, 0.66 * A, 0.66 * B, -0.28, start, start + 0.9); ctx.stroke();
    }
  }
}

Visuals.prototype.drawBlackHole = function (ctx, x, y, r, seconds, g) {
  if (r < 1.5) return;
  var tau = seconds * motion(this.cfg);
  var A = 2.6 * r, B = 0.3 * A, phi = 0.9 * tau;
  ctx.save();
  ctx.globalCompositeOperation = 'lighter';
  ctx.globalAlpha = 0.2 + 0.15 * g;
  sprite(ctx, this.glowSprite([0.45, 0.4, 1], 0.8), x, y, 8 * r);
  ctx.globalAlpha = 1;
  accretionHalf(ctx, x, y, r, A, B, g, phi, true);
  ctx.globalCompositeOperation = 'source-over';
  ctx.shadowColor = 'rgba(0,0,0,0.95)';
  ctx.shadowBlur = shadowBlur(1.6 * r);
  ctx.fillStyle = '#000';
  ctx.beginPath(); ctx.arc(x, y, 0.62 * r, 0, Math.PI * 2); ctx.fill();
  ctx.shadowBlur = 0;
  ctx.globalCompositeOperation = 'lighter';
  var pr = ctx.createRadialGradient(x, y, 0.56 * r, x, y, 0.78 * r);
  pr.addColorStop(0, 'rgba(255,240,220,0)');
  pr.addColorStop(0.55, 'rgba(255,236,200,' + (0.5 + 0.3 * g) + ')');
  pr.addColorStop(0.75, 'rgba(255,170,90,0.25)');
  pr.addColorStop(1, 'rgba(255,120,60,0)');
  ctx.fillStyle = pr;
  ctx.beginPath(); ctx.arc(x, y, 0.8 * r, 0, Math.PI * 2); ctx.fill();
  accretionHalf(ctx, x, y, r, A, B, g, phi, false);
  ctx.restore();
};

Visuals.prototype.drawNebula = function (ctx, x, y, r, color, a, seconds, id) {
  if (r < 2) return;
  var col = color || [0.5, 0.4, 0.9];
  var tau = seconds * motion(this.cfg);
  var h = unitHash(id == null ? '' : String(id));
  var draw = makeRandom(Math.floor(h * 1000000) + 3);
  ctx.save();
  ctx.globalCompositeOperation = 'lighter';
  var blobs = this.quality === 'low' ? 3 : 5;
  for (var i = 0; i < blobs; i++) {
    var ang = draw() * Math.PI * 2 + (i % 2 ? 0.03 : -0.03) * tau;
    var dist = r * (0.1 + draw() * 0.42);
    var cx = x + Math.cos(ang) * dist, cy = y + Math.sin(ang) * dist * 0.8;
    var br = r * (0.4 + draw() * 0.4);
    var bc = i % 3 === 0 ? mix(col, WHITE, 0.25) : i % 3 === 1 ? col : mix(col, [0.4, 0.6, 1], 0.4);
    var gr = ctx.createRadialGradient(cx, cy, 0, cx, cy, br);
    gr.addColorStop(0, rgba(bc, 0.3 * a)); gr.addColorStop(0.45, rgba(bc, 0.12 * a)); gr.addColorStop(1, rgba(bc, 0));
    ctx.fillStyle = gr;
    ctx.beginPath(); ctx.arc(cx, cy, br, 0, Math.PI * 2); ctx.fill();
  }
  if (this.quality !== 'low') {
    var n = 5 + Math.floor(h * 5);
    for (var s = 0; s < n; s++) {
      var sa = draw() * Math.PI * 2, sd = r * Math.sqrt(draw()) * 0.72, rate = draw(), size = 0.7 + draw() * 1.1;
      var sx = x + Math.cos(sa) * sd, sy = y + Math.sin(sa) * sd * 0.85;
      var o = 0.5 + 0.35 * Math.sin(tau * (1 + 2 * rate) + 2.3 * s);
      ctx.fillStyle = 'rgba(255,250,240,' + (0.5 * o + 0.2) + ')';
      ctx.beginPath(); ctx.arc(sx, sy, size, 0, Math.PI * 2); ctx.fill();
      ctx.fillStyle = 'rgba(200,220,255,' + 0.12 * o + ')';
      ctx.beginPath(); ctx.arc(sx, sy, 4 * size, 0, Math.PI * 2); ctx.fill();
    }
  }
  ctx.restore();
};

Visuals.prototype.drawComet = function (ctx, x, y, r, a, dx, dy) {
  if (a <= 0.02) return;
  ctx.save();
  ctx.globalCompositeOperation = 'lighter';
  if (Math.sqrt(dx * dx + dy * dy) > 0.001) {
    var gr = ctx.createLinearGradient(x, y, x + dx, y + dy);
    gr.addColorStop(0, 'rgba(210,240,255,' + 0.55 * a + ')');
    gr.addColorStop(0.3, 'rgba(150,200,255,' + 0.22 * a + ')');
    gr.addColorStop(1, 'rgba(120,170,255,0)');
    ctx.strokeStyle = gr;
    ctx.lineCap = 'round';
    ctx.lineWidth = Math.max(1.5, 1.5 * r);
    ctx.beginPath(); ctx.moveTo(x, y); ctx.lineTo(x + dx * 0.55, y + dy * 0.55); ctx.stroke();
    ctx.lineWidth = Math.max(0.7, 0.7 * r);
    ctx.beginPath(); ctx.moveTo(x, y); ctx.lineTo(x + dx, y + dy); ctx.stroke();
  }
  ctx.globalAlpha = a;
  sprite(ctx, this.glowSprite([0.7, 0.85, 1], 1), x, y, 12 * r);
  ctx.fillStyle = 'rgb(255,255,255)';
  ctx.beginPath(); ctx.arc(x, y, Math.max(0.8, 0.7 * r), 0, Math.PI * 2); ctx.fill();
  ctx.restore();
};

Visuals.prototype.adaptToFPS = function (fps) {
  if (this.cfg.visual.adaptiveQuality === false || !(fps > 0)) return;
  var L = this.cfg.visual.qualityFpsLow, U = this.cfg.visual.qualityFpsHigh;
  if (fps < 0.6 * L && this.quality !== 'low') this.quality = 'low';
  else if (fps < L && this.quality === 'high') this.quality = 'medium';
  else if (fps > U && this.quality === 'medium') this.quality = 'high';
  else if (fps > 1.15 * U && this.quality === 'low') this.quality = 'medium';
};

Visuals.prototype.dispose = function () {
  this.sprites = new Map();
  this.turned = new Map();
  this.looks = new Map();
  this.layers = [];
  this.backdrop = null;
  this.dust = [];
};

export { Visuals };
