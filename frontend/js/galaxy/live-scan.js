// Galaxy view: scan progress turned into new bodies, meteor showers and a
// small statistics overlay.
import { makeTexts } from './config.js';

// `options`: random draws, the clock, and the view's window (its timers)
// and texts.
function LiveScanEngine(view, mapper, options) {
  var o = options || {};
  this.view = view;
  this.win = o.win;
  this.texts = o.texts || makeTexts();
  this.mapper = mapper;
  this.random = o.random || Math.random;
  this.now = o.now || function () { return Date.now(); };
  this.active = false;
  this.overlay = null;
  this.completion = null;
  this.reset();
}
var P = LiveScanEngine.prototype;
P.reset = function () {
  this.lastSpawn = 0; this.meteorTimer = 0; this.scanSpeed = 0; this.previous = 0; this.samples = []; this.interval = 1;
};
P.onScanComplete = function (fn) { this.completion = fn; };

P.start = function () {
  this.active = true;
  this.reset();
  var container = this.view && this.view.container;
  if (this.overlay || !container) return;
  var doc = container.ownerDocument;
  var tr = this.texts.tr;
  var box = doc.createElement('div');
  box.className = 'galaxy-scan-stats';
  [['📄', 'gscan-files', '0', tr('galaxy.live_files')], ['📁', 'gscan-dirs', '0', tr('galaxy.live_dirs')], ['⚡', 'gscan-speed', '—', '/s'],
    ['⏱', 'gscan-elapsed', '0s', '']].forEach(function (e) {
    var s = doc.createElement('div');
    s.className = 'scan-stat';
    var i = doc.createElement('span'); i.className = 'scan-stat-icon'; i.textContent = e[0];
    var v = doc.createElement('span'); v.className = 'scan-stat-val'; v.id = e[1]; v.textContent = e[2];
    var u = doc.createElement('span'); u.textContent = e[3];
    s.append(i, v, u);
    box.appendChild(s);
  });
  container.appendChild(box);
  this.overlay = box;
};

P._set = function (id, text) {
  if (!this.overlay) return;
  var el = this.overlay.querySelector('#' + id);
  if (el) el.textContent = text;
};

P.update = function (rec) {
  if (!this.active || !rec) return;
  var n = Number(rec.filesFound) || 0, m = Number(rec.dirsFound) || 0, t = Number(rec.elapsedSecs) || 0;
  if (this.previous > 0) {
    this.samples.push((n - this.previous) / Math.max(0.5, this.interval));
    if (this.samples.length > 10) this.samples.shift();
  }
  this.previous = n;
  this.scanSpeed = this.samples.length ? this.samples.reduce(function (a, b) { return a + b; }, 0) / this.samples.length : 0;
  if (n - this.lastSpawn > 100) {
    this.spawn(n - this.lastSpawn, n);
    this.lastSpawn = n;
  }
  this.meteorTimer++;
  if (this.meteorTimer > Math.max(5, 30 - 0.5 * this.scanSpeed)) {
    this.meteorShower();
    this.meteorTimer = 0;
  }
  var count = this.texts.count;
  this._set('gscan-files', count(n));
  this._set('gscan-dirs', count(m));
  this._set('gscan-speed', this.scanSpeed > 0 ? count(Math.round(this.scanSpeed)) : '—');
  this._set('gscan-elapsed', Math.floor(t) + 's');
  if (rec.isRunning === false) {
    var self = this;
    this.win.setTimeout(function () { self.finish(); }, 500);
  }
};

// Returns the bodies it added (at most 20).
P.spawn = function (k, n) {
  var added = [];
  if (!this.mapper || !this.view) return added;
  var count = Math.min(k, 20);
  for (var i = 0; i < count; i++) {
    var body = this.mapper.createLiveObject('scanning:/file_' + (n - i), 1024 * (1 + this.random() * 1000));
    body.active = true;
    body.liveSpawned = true;
    body.birthTime = this.now();
    this.view.objects.push(body);
    added.push(body);
  }
  return added;
};

P.meteorShower = function () {
  var fx = this.view && this.view.effects;
  if (!fx || typeof fx.addMeteor !== 'function') return;
  var rnd = this.random;
  var T = (rnd() - 0.5) * 400, U = (rnd() - 0.5) * 200;
  var end = [T + (rnd() - 0.5) * 100, U + (rnd() - 0.5) * 50, 200];
  var n = Math.min(Math.floor(this.scanSpeed / 10) + 2, 10);
  for (var i = 0; i < n; i++) {
    var ox = (rnd() - 0.5) * 20, oy = (rnd() - 0.5) * 10;
    fx.addMeteor([T + ox, U + oy, -400], [end[0] + ox, end[1] + oy, 200], [1, 0.7 + rnd() * 0.3, 0.2], 1500 + rnd() * 1000);
  }
};

P.finish = function () {
  this.active = false;
  var box = this.overlay;
  if (box) {
    var done = box.ownerDocument.createElement('div');
    done.className = 'galaxy-scan-complete';
    done.textContent = '✓ ' + this.texts.tr('galaxy.scan_complete');
    box.appendChild(done);
    var self = this;
    this.win.setTimeout(function () {
      if (box.parentNode) box.parentNode.removeChild(box);
      if (self.overlay === box) self.overlay = null;
    }, 3000);
  }
  if (typeof this.completion === 'function') this.completion();
};

P.stop = function () {
  this.active = false;
  if (this.overlay && this.overlay.parentNode) this.overlay.parentNode.removeChild(this.overlay);
  this.overlay = null;
};
P.dispose = function () { this.stop(); this.view = null; this.mapper = null; };

export { LiveScanEngine };
