// The detail panel's "Scan Summary" card: totals, live counters and
// insights. The Selection card is filled by the tree (tree/selection-card.js).
import { fmtSize, fmtCount, fmtPercent, fmtDecimal } from '../lib/format.js';
import { tr, trCount } from '../lib/tr.js';
import { elementIn } from '../lib/dom.js';
import { baseName, coveredByRemoval, shownName } from '../lib/path.js';

const TOP_DIRS_SHOWN = 5;
const AGE_KEYS = { lt_1m: 'insights.age_lt_1m', '1m_6m': 'insights.age_1m_6m', '6m_12m': 'insights.age_6m_12m', gt_1y: 'insights.age_gt_1y' };

export function formatDuration(ms) {
  const t = Number(ms) || 0;
  if (t < 1000) return fmtCount(t) + ' ms';
  if (t < 60000) return fmtDecimal(t / 1000, 2) + ' s';
  const minutes = Math.floor(t / 60000);
  return fmtCount(minutes) + 'm ' + fmtDecimal((t - minutes * 60000) / 1000, 1) + 's';
}

// Counts in the page's language (the page's one number formatter).
export const formatCount = fmtCount;

export function ageBarWidth(pct) {
  return Math.max(2, Math.min(100, Number(pct) || 0));
}

export class StatsPanel {
  // `removals`: the tree's node store; folders that leave the tree leave
  // the largest folders. `win` is handed in by the boot.
  constructor({ removals, win }) {
    this.win = win;
    this.doc = win.document;
    this.content = this.$('stats-content');
    this._last = null;
    win.addEventListener('locale-changed', () => { if (this._last) this.render(this._last); });
    if (removals) removals.onRemoved(({ paths }) => this._dropFolders(paths));
  }

  $(id) { return this.doc.getElementById(id); }

  // An element of the panel's document; outside text goes in as text.
  el(tag, className, text) { return elementIn(this.doc, tag, className, text); }

  _dropFolders(paths) {
    const ins = this._last && this._last.insights;
    if (!ins || !Array.isArray(ins.top_dirs)) return;
    const kept = ins.top_dirs.filter((row) => !coveredByRemoval(paths, row && row.path));
    if (kept.length === ins.top_dirs.length) return;
    ins.top_dirs = kept;
    this.render(this._last);
  }

  _values() {
    const ids = ['stat-files', 'stat-dirs', 'stat-size', 'stat-time'];
    return ids.map((id) => this.$(id));
  }

  _insightsBlock() {
    let wrap = this.$('insights-wrap');
    if (!wrap && this.content) {
      wrap = this.el('div', 'insights-wrap');
      wrap.id = 'insights-wrap';
      this.content.appendChild(wrap);
    }
    return wrap;
  }

  updateLive(files, dirs, elapsedSecs) {
    const [f, d, , t] = this._values();
    if (f) f.textContent = formatCount(files || 0);
    if (d) d.textContent = formatCount(dirs || 0);
    if (t && elapsedSecs !== undefined && elapsedSecs !== null) t.textContent = formatDuration(elapsedSecs * 1000);
  }

  clear() {
    this._last = null;
    for (const v of this._values()) if (v) v.textContent = '—';
    const wrap = this.$('insights-wrap');
    if (wrap) wrap.replaceChildren();
  }

  render(stats) {
    this._last = stats || null;
    if (!stats) return this.clear();
    const [f, d, s, t] = this._values();
    if (f) f.textContent = formatCount(stats.total_files);
    if (d) d.textContent = formatCount(stats.total_dirs);
    if (s) s.textContent = fmtSize(stats.total_size);
    if (t) t.textContent = formatDuration(stats.scan_time_ms);
    const wrap = this._insightsBlock();
    if (!wrap) return;
    wrap.replaceChildren();
    if (stats.insights) this._renderInsights(wrap, stats.insights);
  }

  _renderInsights(wrap, ins) {
    const dirs = Array.isArray(ins.top_dirs) ? ins.top_dirs : [];
    if (dirs.length) {
      wrap.appendChild(this.el('div', 'insights-heading', tr('insights.top_dirs')));
      for (const row of dirs.slice(0, TOP_DIRS_SHOWN)) {
        const btn = this.el('button', 'insight-dir');
        btn.type = 'button';
        btn.setAttribute('data-path', String(row.path ?? ''));
        // Its name as every view draws one; the whole path on hover tells
        // folders of one name apart.
        if (row.path != null) btn.title = shownName(row.path);
        btn.append(this.el('span', 'insight-swatch'), this.el('span', 'insight-name', shownName(row.name ?? baseName(row.path))),
          this.el('span', 'insight-pct', fmtPercent(row.pct)),
          this.el('span', 'insight-size', fmtSize(row.size)));
        btn.addEventListener('click', () => {
          this.win.dispatchEvent(new this.win.CustomEvent('diagram-jump-to-path', { detail: { path: row.path } }));
        });
        wrap.appendChild(btn);
      }
    }
    const old = ins.old_files;
    if (old && Number(old.count) > 0) {
      wrap.appendChild(this.el('div', 'insight-old', '🗄️ ' + trCount('insights.old_files', { n: Number(old.count), size: fmtSize(old.size) })));
    }
    const ages = Array.isArray(ins.ages) ? ins.ages : [];
    if (ages.length) {
      wrap.appendChild(this.el('div', 'insights-heading', tr('insights.age_title')));
      for (const row of ages) {
        if (!(Number(row.size) > 0)) continue;
        const entry = this.el('div', 'insight-age');
        const line = this.el('div', 'insight-age-line');
        line.append(this.el('span', 'insight-age-label', tr(AGE_KEYS[row.key] || 'insights.age_unknown')),
          this.el('span', 'insight-age-value', fmtSize(row.size) + ' · ' + trCount('insights.age_files', { n: Number(row.count) || 0 })));
        const track = this.el('div', 'insight-age-track');
        const fill = this.el('div', 'insight-age-fill');
        fill.style.width = ageBarWidth(row.pct) + '%';
        track.appendChild(fill);
        entry.append(line, track);
        wrap.appendChild(entry);
      }
    }
  }
}
