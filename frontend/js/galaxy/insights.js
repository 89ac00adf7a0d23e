// Galaxy view: fixed-rule one-line findings about the scan, shown in turn
// on a small card.
import { GalaxyViewConfig as cfg, lastPart, makeTexts } from './config.js';
import { shownName } from '../lib/path.js';

function num(v) { var n = Number(v); return Number.isFinite(n) ? n : 0; }
// A file's name as every view draws one.
function fileName(f) {
  var p = typeof f === 'string' ? f : (f && (f.path || f.name)) || '';
  return shownName(lastPart(p));
}
function filePath(f) { return typeof f === 'string' ? f : (f && (f.path || f.name)) || ''; }
function sizeOf(f) { return f && typeof f === 'object' ? num(f.size) : 0; }
function extOf(path) {
  var s = String(path).toLowerCase();
  var dot = s.lastIndexOf('.');
  return dot < 0 ? s : s.slice(dot + 1);
}

// The insight list for a scan, best first, in the language of `texts`
// (config.js makeTexts; English without).
export function computeInsights(stats, topFiles, dupGroups, texts) {
  var out = [];
  if (!stats) return out;
  var T = texts || makeTexts();
  var tr = T.tr, fmtDecimal = T.decimal;
  var files = Array.isArray(topFiles) ? topFiles : [];
  var F = num(stats.total_files != null ? stats.total_files : stats.totalFiles);
  var D = num(stats.total_dirs != null ? stats.total_dirs : stats.totalDirs);
  var S = num(stats.total_size != null ? stats.total_size : stats.totalSize);
  var fmt = T.size, cnt = T.count;
  if (files.length) {
    var first = files[0];
    out.push({ icon: '📦', priority: 1, text: tr('galaxy.ins_largest', { name: fileName(first), size: fmt(sizeOf(first)) }),
      detail: tr('galaxy.ins_largest_detail', { size: fmt(sizeOf(first)) }) });
  }
  out.push({ icon: '📊', priority: 2,
    text: tr('galaxy.ins_found', { files: cnt(F), dirs: cnt(D), size: fmt(S) }),
    detail: tr('galaxy.ins_found_detail', { gb: fmtDecimal(S / Math.pow(1024, 3), 1), files: cnt(F) }) });
  var head = files.slice(0, 200);
  if (files.length && head.some(function (f) { return sizeOf(f) > 0; })) {
    var byExt = new Map(), sum = 0;
    head.forEach(function (f) { var e = extOf(filePath(f)); byExt.set(e, (byExt.get(e) || 0) + sizeOf(f)); sum += sizeOf(f); });
    var ranked = Array.from(byExt.entries()).sort(function (a, b) { return b[1] - a[1]; });
    out.push({ icon: '📁', priority: 3,
      text: tr('galaxy.ins_dominate', { ext: ranked[0][0], pct: cnt(Math.round(ranked[0][1] / (sum || 1) * 100)) }),
      detail: ranked.slice(0, 3).map(function (r) { return '.' + r[0] + ': ' + fmt(r[1]); }).join(', ') });
  }
  if (files.length > 5) {
    var top = files.slice(0, 50).reduce(function (a, f) { return a + sizeOf(f); }, 0);
    out.push({ icon: '📈', priority: 3, text: tr('galaxy.ins_top', { n: cnt(Math.min(files.length, 50)), size: fmt(top) }),
      detail: tr('galaxy.ins_top_detail') });
  }
  if (D > 0) {
    out.push({ icon: '🌳', priority: 4, text: tr('galaxy.ins_average', { avg: fmtDecimal(F / D, 1) }),
      detail: tr('galaxy.ins_average_detail', { files: cnt(F), dirs: cnt(D) }) });
  }
  var groups = Array.isArray(dupGroups) ? dupGroups : [];
  if (groups.length) {
    var wasted = groups.reduce(function (a, g) { return a + num(g && (g.wasted_size != null ? g.wasted_size : g.wasted)); }, 0);
    var dupText = groups.length > 1
      ? tr('galaxy.ins_dups', { n: groups.length, size: fmt(wasted) })
      : tr('galaxy.ins_dups_one', { size: fmt(wasted) });
    out.push({ icon: '🔍', priority: 1, text: dupText, detail: tr('galaxy.ins_dups_detail') });
  }
  return out.map(function (x, i) { return [x, i]; }).sort(function (a, b) { return a[0].priority - b[0].priority || a[1] - b[1]; })
    .map(function (p) { return p[0]; });
}

// `options`: the view's window (its timers and frames) and texts.
function AIInsightsEngine(view, options) {
  var o = options || {};
  this.view = view;
  this.win = o.win;
  this.texts = o.texts || makeTexts();
  this.insights = [];
  this.currentIndex = 0;
  this.busy = false;
  this.autoShow = cfg.insights.autoShow;
  this.card = null;
  this.timer = null;
}
var P = AIInsightsEngine.prototype;
P.initUI = function (container) {
  if (!container) return;
  var doc = container.ownerDocument;
  var self = this, tr = this.texts.tr;
  var mk = function (tag, cls, text) { var e = doc.createElement(tag); e.className = cls; if (text != null) e.textContent = text; return e; };
  var overlay = mk('div', 'galaxy-insight-overlay');
  overlay.style.display = 'none';
  overlay.style.opacity = '0';
  var card = mk('div', 'galaxy-insight-card');
  this.iconEl = mk('span', 'insight-icon', '💡');
  var content = mk('div', 'insight-content');
  this.titleEl = mk('div', 'insight-title', tr('galaxy.insight.title'));
  this.titleEl.setAttribute('data-i18n', 'galaxy.insight.title');
  this.textEl = mk('div', 'insight-text', tr('galaxy.insight.loading'));
  content.append(this.titleEl, this.textEl);
  var close = mk('button', 'insight-close', '✕');
  close.type = 'button';
  close.title = tr('welcome.close');
  close.setAttribute('data-i18n-title', 'welcome.close');
  close.addEventListener('click', function () { self.hide(); });
  card.append(this.iconEl, content, close);
  overlay.appendChild(card);
  container.appendChild(overlay);
  this.card = overlay;
  this.timer = this.win.setInterval(function () { self.tick(); }, cfg.insights.refreshInterval + cfg.insights.displayDuration);
};
P.analyze = function (stats, topFiles, dupGroups) {
  this.insights = [];
  if (!stats) return;
  this.insights = computeInsights(stats, topFiles, dupGroups, this.texts);
  if (this.autoShow && this.insights.length) this.showInsight(0);
};
P.showInsight = function (i) {
  if (!this.card || i >= this.insights.length) return;
  var ins = this.insights[i];
  var self = this;
  this.busy = true;
  this.currentIndex = i;
  this.iconEl.textContent = ins.icon || '💡';
  this.textEl.textContent = ins.text;
  this.textEl.title = ins.detail || '';
  this.titleEl.textContent = this.texts.tr('galaxy.insight.label', { n: i + 1 });
  this.card.style.display = '';
  this.card.style.opacity = '0';
  this.card.style.transition = 'opacity ' + cfg.insights.fadeInDuration + 'ms ease';
  var win = this.win;
  win.requestAnimationFrame(function () { if (self.card) self.card.style.opacity = String(cfg.insights.overlayOpacity); });
  win.setTimeout(function () { if (self.autoShow) self.busy = false; }, cfg.insights.displayDuration);
};
P.tick = function () {
  if (!this.autoShow || this.busy || !this.insights.length || !this.card) return;
  var self = this;
  this.card.style.opacity = '0';
  this.win.setTimeout(function () { self.showInsight((self.currentIndex + 1) % self.insights.length); }, 300);
};
P.show = function () { if (this.insights.length) this.showInsight(0); };
P.hide = function () {
  if (this.card) { this.card.style.display = 'none'; this.card.style.opacity = '0'; }
  this.busy = false;
};
P.dispose = function () {
  if (this.card && this.card.parentNode) this.card.parentNode.removeChild(this.card);
  this.card = null;
  if (this.timer) this.win.clearInterval(this.timer);
  this.timer = null;
  this.insights = [];
};

export { AIInsightsEngine };
