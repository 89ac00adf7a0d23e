// The memory bar along the bottom edge: the program's own resident memory
// and the system's use, refreshed every 3 s while the window is in use or
// the detail panel is open.
// Each refresh costs two bridge calls and often a repaint, so a window
// nobody has touched for a while refreshes only every 30 s, a hidden one
// not at all, and the first input after that brings the figures up to date
// at once. A pointer that rests over the window is no one at it: the web
// view sends a move of its own whenever the page changes under a pointer
// that stays put (to update what it hovers), so a move counts only when the
// pointer has moved.
import { showToast } from '../lib/page-state.js';
import { tr } from '../lib/tr.js';
import { invoke } from '../host/host.js';
import { fmtSize, fmtPercent } from '../lib/format.js';

export const REFRESH_MS = 3000;
export const IDLE_AFTER_MS = 10000;
export const IDLE_REFRESH_MS = 30000;
export const WARNING_PCT = 70;
export const CRITICAL_PCT = 85;

const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// The figures to draw from the two answers; a part without an answer is null.
export function memoryView(info, proc) {
  const total = num(info && info.total);
  let sys = null;
  if (total > 0) {
    const used = info.used != null ? num(info.used) : total - num(info.free);
    const free = info.free != null ? num(info.free) : total - used;
    const pct = Math.round((used / total) * 100);
    sys = { used, free, total, pct, level: pct > CRITICAL_PCT ? 'critical' : pct > WARNING_PCT ? 'warning' : '' };
  }
  const resident = num(proc && proc.resident);
  // Without a system total the share has no base; show none rather than a
  // meaningless percentage.
  const app = resident > 0 ? { resident, pct: total > 0 ? Math.round((resident / total) * 100) : null } : null;
  return { sys, app };
}

// Only what changed is written: an unchanged figure costs the idle window no repaint.
function draw(doc, view) {
  const set = (id, text) => { const el = doc.getElementById(id); if (el && el.textContent !== text) el.textContent = text; };
  // The bars' widths are CSS lengths; the texts are figures in the page's language.
  const width = (el, pct) => { if (el.style.width !== pct + '%') el.style.width = pct + '%'; };
  const share = (pct) => fmtPercent(pct, undefined, 0);
  if (view.sys) {
    const { used, free, total, pct, level } = view.sys;
    const fill = doc.getElementById('ram-sys-fill');
    if (fill) {
      width(fill, pct);
      for (const [name, on] of [['ram-bar-fill-sys', true], ['critical', level === 'critical'], ['warning', level === 'warning']]) {
        if (fill.classList.contains(name) !== on) fill.classList.toggle(name, on);
      }
    }
    set('ram-sys-text', fmtSize(used) + ' / ' + fmtSize(total) + ' (' + share(pct) + ')');
    set('ram-detail-sys-used', fmtSize(used));
    set('ram-detail-sys-free', fmtSize(free));
    set('ram-detail-sys-total', fmtSize(total));
    set('ram-detail-sys-pct', share(pct));
  }
  if (view.app) {
    const { resident, pct } = view.app;
    const fill = doc.getElementById('ram-app-fill');
    if (fill && pct !== null) width(fill, pct);
    set('ram-app-text', fmtSize(resident) + (pct !== null ? ' (' + share(pct) + ')' : ''));
    set('ram-detail-app', fmtSize(resident));
    set('ram-detail-app-pct', pct !== null ? share(pct) : '—');
  }
}

// Whether the figures are due: never while hidden, every REFRESH_MS while
// the detail panel is open or within IDLE_AFTER_MS of the last input,
// otherwise every IDLE_REFRESH_MS.
export function refreshDue(now, { lastRefresh, lastInput, hidden, panelOpen = false }) {
  if (hidden) return false;
  const period = panelOpen || now - lastInput < IDLE_AFTER_MS ? REFRESH_MS : IDLE_REFRESH_MS;
  return now - lastRefresh >= period;
}

export function installMemoryBar(win, { now = () => win.performance.now() } = {}) {
  const doc = win.document;
  const state = { lastRefresh: -Infinity, lastInput: -Infinity, hidden: false, panelOpen: false };
  const refresh = async () => {
    state.lastRefresh = now();
    const [info, proc] = await Promise.all([
      invoke('get_memory_info').catch(() => null),
      invoke('get_process_memory').catch(() => null),
    ]);
    try {
      draw(doc, memoryView(info, proc));
    } catch (err) {
      console.debug('[Vantorel] memory bar:', err);
    }
  };
  const panel = doc.getElementById('ram-detail-panel');
  const check = () => {
    state.hidden = doc.hidden === true;
    state.panelOpen = !!panel && panel.style.display === 'flex';
    if (refreshDue(now(), state)) refresh();
  };
  const onInput = () => {
    state.lastInput = now();
    if (now() - state.lastRefresh >= REFRESH_MS) check();
  };
  let pointerAt = null;
  const onPointerMove = (e) => {
    const at = e.screenX + ',' + e.screenY;
    const moved = pointerAt !== null && at !== pointerAt;
    pointerAt = at;
    if (moved) onInput();
  };
  doc.addEventListener('pointermove', onPointerMove, { capture: true, passive: true });
  for (const type of ['pointerdown', 'keydown', 'wheel']) {
    doc.addEventListener(type, onInput, { capture: true, passive: true });
  }
  doc.addEventListener('visibilitychange', check);
  const bar = doc.getElementById('ram-bar');
  if (bar && panel) {
    bar.addEventListener('click', () => {
      const open = panel.style.display !== 'flex';
      panel.style.display = open ? 'flex' : 'none';
      refresh();
      if (open) showToast(win, tr('tools.memory_refreshed'), 'info');
    });
    doc.getElementById('btn-ram-detail-close')?.addEventListener('click', (e) => {
      e.stopPropagation();
      panel.style.display = 'none';
    });
  }
  refresh();
  win.setInterval(check, REFRESH_MS);
  return refresh;
}
