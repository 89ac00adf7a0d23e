// The start page that covers the main layout until a scan ends: the
// onboarding banner, the history of scanned folders with each folder's size
// change since its previous scan, the quick actions, and the page-wide
// handling of outside links (elements with data-open-url).
import { tr } from '../lib/tr.js';
import { STORE_URL } from './about.js';
import { pageState } from '../lib/page-state.js';
import { invoke } from '../host/host.js';
import { mergeSaveArgs } from '../host/settings-store.js';
import { openAddress } from '../ui/desktop-open.js';
import { fmtSize } from '../lib/format.js';
import { putScanPath } from '../scan/scan-box.js';
import { shownName } from '../lib/path.js';
import { scanDownloads } from '../tools/downloads/scan-downloads.js';

export const HISTORY_SHOWN = 3;
export const MAX_SNAPSHOTS = 20;
const DELTA_REFRESH_MS = 4000;


async function loadSettings(win) {
  const s = await invoke('load_settings', undefined, win);
  return s && typeof s === 'object' ? s : {};
}

const saveSettings = (win, settings) => invoke('save_settings', { settings }, win);

// A home folder from get_home_dir's answer: a text, JSON text with "data", or {data}/{path}.
export function homeFrom(answer) {
  if (typeof answer === 'string') {
    if (answer.startsWith('{')) {
      try { return homeFrom(JSON.parse(answer).data); } catch { return answer; }
    }
    return answer;
  }
  if (answer && typeof answer === 'object') {
    const v = typeof answer.path === 'string' ? answer.path : answer.data;
    return typeof v === 'string' ? v : '';
  }
  return '';
}

// ---- outside links ------------------------------------------------------

export function installOutsideLinks(win) {
  const doc = win.document;
  for (const node of doc.querySelectorAll('[data-open-url]')) {
    if (node.tagName === 'A') continue;
    node.setAttribute('role', 'link');
    node.setAttribute('tabindex', '0');
  }
  const open = (e, node) => {
    e.preventDefault();
    openAddress(node.getAttribute('data-open-url'), win);
  };
  doc.addEventListener('click', (e) => {
    const node = e.target && e.target.closest ? e.target.closest('[data-open-url]') : null;
    if (node) open(e, node);
  });
  doc.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    const node = e.target && e.target.closest ? e.target.closest('[data-open-url]') : null;
    if (node) open(e, node);
  });
}

// ---- size changes -------------------------------------------------------

// " · ▲ +1.00 KB", " · ▼ −2.00 MB", " · =" or "" without a previous size.
export function formatSnapshotDelta(snapshot, size = fmtSize) {
  if (!snapshot || typeof snapshot !== 'object' || snapshot.prev_size === null || snapshot.prev_size === undefined) return '';
  const d = (Number(snapshot.size) || 0) - (Number(snapshot.prev_size) || 0);
  if (d === 0) return ' · =';
  if (d > 0) return ' · ▲ +' + size(d);
  return ' · ▼ −' + size(-d);
}

const snapshotsOf = (s) => (s.scan_snapshots && typeof s.scan_snapshots === 'object' && !Array.isArray(s.scan_snapshots) ? s.scan_snapshots : {});
const listOf = (v) => (Array.isArray(v) ? v.filter((p) => typeof p === 'string') : []);

// The snapshots after one more scan of `path`: its previous values kept as
// prev_*, and only the 20 newest paths.
export function nextSnapshots(snapshots, path, stats, now) {
  const out = { ...snapshots };
  const prev = out[path] && typeof out[path] === 'object' ? out[path] : null;
  const s = stats && typeof stats === 'object' ? stats : {};
  out[path] = {
    size: s.total_size || 0, files: s.total_files || 0, time: now,
    prev_size: prev ? prev.size ?? null : null, prev_files: prev ? prev.files ?? null : null, prev_time: prev ? prev.time ?? null : null,
  };
  const keys = Object.keys(out);
  if (keys.length > MAX_SNAPSHOTS) {
    const timeOf = (k) => Number(out[k] && out[k].time) || 0;
    keys.sort((a, b) => timeOf(b) - timeOf(a));
    for (const k of keys.slice(MAX_SNAPSHOTS)) delete out[k];
  }
  return out;
}

export async function showSnapshotDelta(win, path) {
  let s;
  try { s = await loadSettings(win); } catch { return; }
  const snap = snapshotsOf(s)[path];
  if (!snap || snap.prev_size === null || snap.prev_size === undefined) return;
  const text = formatSnapshotDelta(snap);
  for (const row of win.document.querySelectorAll('.history-item')) {
    if (row.dataset.path !== path) continue;
    let span = row.querySelector('.history-delta');
    if (!span) {
      span = win.document.createElement('span');
      span.className = 'history-delta';
      span.style.color = 'var(--text-muted)';
      row.insertBefore(span, row.querySelector('.history-del'));
    }
    span.textContent = text;
    span.title = tr('history.delta_title');
  }
}

// Only a completed scan becomes a snapshot: a cancelled or cut-short one
// measured part of the folder, and the next delta would compare against it.
export async function recordScanSnapshot(win, detail, now = Date.now()) {
  const d = detail || {};
  if (!d.path) return;
  pageState(win).lastStats = d.stats || {};
  const termination = d.stats && d.stats.termination;
  if (termination !== undefined && termination !== 'completed') return;
  try {
    const s = await loadSettings(win);
    const snapshots = nextSnapshots(snapshotsOf(s), d.path, d.stats, now);
    await invoke('save_settings', mergeSaveArgs({ scan_snapshots: snapshots }, s), win);
    await showSnapshotDelta(win, d.path);
  } catch { /* the next scan records again */ }
}

// ---- history ------------------------------------------------------------

// The entries in display order: pinned first, then the history's others.
export function historyEntries(history, pinned) {
  const out = [...pinned];
  for (const p of history) if (!pinned.includes(p)) out.push(p);
  return out.filter((p) => p !== '');
}

export function pinToggled(pinned, path) {
  return pinned.includes(path) ? pinned.filter((p) => p !== path) : [path, ...pinned];
}

export function createStartHistory(win) {
  const doc = win.document;
  let expanded = false;

  const change = async (make) => {
    try {
      const s = await loadSettings(win);
      const next = make(listOf(s.scan_history), listOf(s.scan_history_pinned));
      await invoke('save_settings', mergeSaveArgs({ scan_history: next.history, scan_history_pinned: next.pinned }, s), win);
    } catch (err) {
      console.error('[Vantorel] history change failed:', err);
    }
    await render();
  };

  const el = (tag, className, text) => {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  };

  function row(path, isPinned, snapshots) {
    const item = el('div', 'history-item');
    item.dataset.path = path;
    item.setAttribute('role', 'button');
    item.tabIndex = 0;
    const pin = el('span', 'history-pin' + (isPinned ? ' pinned' : ''), isPinned ? '★' : '☆');
    pin.title = isPinned ? tr('history.unpin') : tr('history.pin');
    const del = el('span', 'history-del', '✕');
    del.title = tr('history.remove');
    const delta = el('span', 'history-delta', formatSnapshotDelta(snapshots[path]));
    delta.style.color = 'var(--text-muted)';
    if (delta.textContent) delta.title = tr('history.delta_title');
    item.append(pin, el('span', 'history-folder', '📁'), el('span', 'history-path', shownName(path)), delta, del);
    pin.addEventListener('click', (e) => {
      e.stopPropagation();
      change((history, pinned) => ({ history, pinned: pinToggled(pinned, path) }));
    });
    del.addEventListener('click', (e) => {
      e.stopPropagation();
      change((history, pinned) => ({ history: history.filter((p) => p !== path), pinned: pinned.filter((p) => p !== path) }));
    });
    const scan = () => {
      putScanPath(doc.getElementById('scan-path'), path);
      doc.getElementById('btn-scan')?.click();
    };
    item.addEventListener('click', scan);
    item.addEventListener('keydown', (e) => { if (e.target === item && (e.key === 'Enter' || e.key === ' ')) { e.preventDefault(); scan(); } });
    return item;
  }

  async function render() {
    const block = doc.getElementById('start-history');
    if (!block) return;
    let s = {};
    try { s = await loadSettings(win); } catch (err) { console.error('[Vantorel] load_settings failed:', err); return; }
    const history = listOf(s.scan_history);
    const pinned = listOf(s.scan_history_pinned);
    const snapshots = snapshotsOf(s);
    block.replaceChildren();
    if (history.length === 0 && pinned.length === 0) {
      block.style.display = 'none';
      return;
    }
    block.style.display = '';
    const entries = historyEntries(history, pinned);
    const header = el('div', 'history-header');
    const clear = el('button', 'history-clear-btn', tr('history.clear'));
    clear.id = 'history-clear';
    clear.type = 'button';
    clear.title = clear.textContent;
    clear.addEventListener('click', () => change(() => ({ history: [], pinned: [] })));
    header.append(el('span', 'history-title', '🗒 ' + tr('history.title')), clear);
    block.appendChild(header);
    for (const path of expanded ? entries : entries.slice(0, HISTORY_SHOWN)) block.appendChild(row(path, pinned.includes(path), snapshots));
    if (entries.length > HISTORY_SHOWN) {
      const label = expanded ? tr('history.show_less') : tr('history.show_more');
      const toggle = el('button', 'history-toggle', label + ' (' + entries.length + ')');
      toggle.id = 'history-toggle';
      toggle.type = 'button';
      toggle.title = toggle.textContent;
      toggle.addEventListener('click', () => { expanded = !expanded; render(); });
      block.appendChild(toggle);
    }
  }

  return { render, isExpanded: () => expanded };
}

// ---- onboarding and quick actions ---------------------------------------

const LINK_KEYS = [['welcome_star_url', 'welcome.star'], ['welcome_fork_url', 'welcome.fork'], ['welcome_store_url', 'welcome.store']];

export function installOnboarding(win, settings) {
  const doc = win.document;
  const banner = doc.getElementById('welcome-onboarding');
  const hide = () => { if (banner) { banner.classList.add('hidden'); banner.hidden = true; } };
  doc.getElementById('welcome-close')?.addEventListener('click', () => {
    saveSettings(win, { welcome_dismissed: true }).catch(() => {});
    hide();
  });
  if (settings.welcome_dismissed === true) hide();
  for (const [key, i18n] of LINK_KEYS) {
    const url = settings[key];
    if (typeof url !== 'string' || !url) continue;
    for (const node of doc.querySelectorAll(`[data-i18n="${i18n}"]`)) node.setAttribute('data-open-url', url);
  }
}

function wireQuickActions(win) {
  const doc = win.document;
  const box = () => doc.getElementById('scan-path');
  const scan = () => doc.getElementById('btn-scan')?.click();
  // "Start scan" scans what the box holds; only an empty box takes the home.
  const typed = () => String(box()?.value ?? '').trim();
  const startScan = async () => {
    try {
      const folder = homeFrom(await invoke('get_home_dir', undefined, win));
      if (folder && box()) putScanPath(box(), folder);
    } catch { /* scan what the box holds */ }
    scan();
  };
  doc.getElementById('welcome-scan-btn')?.addEventListener('click', () => (typed() ? scan() : startScan()));
  doc.getElementById('welcome-downloads-btn')?.addEventListener('click', () => scanDownloads(win, box(), doc.getElementById('btn-scan')));
  doc.getElementById('welcome-browse-btn')?.addEventListener('click', () => doc.getElementById('btn-browse')?.click());
  doc.getElementById('welcome-about-btn')?.addEventListener('click', () => doc.getElementById('about-overlay')?.classList.add('active'));
}

// The store's name in the rating star's title: this build has no store, so
// the product's own download site stands in.
export function storeName(url) {
  try { return new URL(url).host || url; } catch { return String(url || ''); }
}

function wireRatingStar(win) {
  const star = win.document.getElementById('welcome-star-rating');
  if (!star) return;
  const url = STORE_URL;
  const label = tr('rating.star_title', { store: storeName(url) });
  star.title = label;
  star.setAttribute('aria-label', label);
  star.setAttribute('role', 'button');
  star.tabIndex = 0;
  star.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); star.click(); } });
  star.addEventListener('click', () => { if (url) openAddress(url, win); });
}

export function initStartPage(win, history) {
  wireQuickActions(win);
  wireRatingStar(win);
  loadSettings(win).then((s) => installOnboarding(win, s), () => installOnboarding(win, {}));
  win.addEventListener('scan-complete', (e) => recordScanSnapshot(win, e && e.detail));
  win.setTimeout(() => {
    for (const row of win.document.querySelectorAll('.history-item')) showSnapshotDelta(win, row.dataset.path);
  }, DELTA_REFRESH_MS);
  return history;
}

// renderStartHistory and initStartPage (window.app's), which the boot and the
// scan flow call; outside links work as soon as the document is parsed.
export function makeStartPage(win) {
  const history = createStartHistory(win);
  const links = () => installOutsideLinks(win);
  if (win.document.readyState === 'loading') win.document.addEventListener('DOMContentLoaded', links, { once: true });
  else links();
  return { renderStartHistory: () => history.render(), initStartPage: () => initStartPage(win, history) };
}
