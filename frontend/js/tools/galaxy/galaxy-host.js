// The galaxy view's host side: loads the view's bundle on first use,
// creates the view in #galaxy-container with the page's services, hands it
// the last scan, and restores the previous diagram mode when the view
// closes itself.
import { alertDialog, pageState, showToast } from '../../lib/page-state.js';
import { resolvedLanguage, tr } from '../../lib/tr.js';
import { invoke } from '../../host/host.js';
import { openOnDesktop } from '../../ui/desktop-open.js';

export const GALAXY_BUNDLE = 'galaxyview/bundle.js';
const LOAD_TIMEOUT_MS = 15000;
const SETTLE_MS = 50;

const hasClass = (win) => !!(win.GalaxyView && win.GalaxyView.GalaxyView);

// Runs `done` once the view's bundle has run (or the loading gave up);
// `done` may run more than once and checks for itself.
export function loadGalaxyScripts(win, done) {
  if (hasClass(win)) { done(); return; }
  const doc = win.document;
  const script = doc.createElement('script');
  script.src = GALAXY_BUNDLE;
  script.onload = () => {
    if (!hasClass(win)) console.error('GalaxyView: the bundle ran without the view class');
    done();
  };
  script.onerror = () => { console.error('Failed to load galaxy script:', GALAXY_BUNDLE); done(); };
  doc.head.appendChild(script);
  win.setTimeout(() => {
    if (!hasClass(win)) { console.error('GalaxyView: timed out waiting for scripts'); done(); }
  }, LOAD_TIMEOUT_MS);
}

// What the view is given of the last scan: the stored result (else the
// statistics) and the statistics, both with the scanned root as scanPath,
// and the top files at or above the minimum-size filter.
export function galaxyInput(win) {
  const state = pageState(win);
  const stats = state.currentStats;
  if (!stats || typeof stats !== 'object') return null;
  const { loader } = state.views;
  const scanPath = (loader && typeof loader.rootPath === 'string') ? loader.rootPath : '';
  const min = Number(state.minSizeBytes) || 0;
  const rows = Array.isArray(stats.top_files) ? stats.top_files : [];
  const topFiles = rows.filter((r) => r && (typeof r === 'string' || (Number(r.size) || 0) >= min));
  const result = state.currentScanResult && typeof state.currentScanResult === 'object' ? state.currentScanResult : stats;
  return [{ ...result, scanPath }, { ...stats, scanPath }, topFiles, []];
}

// What the view uses of the page, in one object: its texts (a key's text,
// the key itself when there is none) and language, the back end, toasts,
// the message dialog, `open`, the page's one open action (it tells why
// nothing opened), and `moveToTrash`, the page's one move to the Recycle
// Bin, which asks first, tells every view and offers Undo.
export function galaxyServices(win, { moveToTrash } = {}) {
  return {
    translate: (key) => tr(key),
    language: () => resolvedLanguage(),
    invoke: (command, args) => invoke(command, args, win),
    toast: (text, kind) => showToast(win, text, kind),
    alert: (text) => alertDialog(win, text),
    open: (path) => openOnDesktop('open_explorer', path, win),
    moveToTrash,
  };
}

const activeMode = (doc) => doc.querySelector('.diagram-mode.active')?.dataset.mode || '';

// `removals`: the tree's node store; nodes that leave the tree leave the
// open view. `moveToTrash`: the page's one move, for the view's Move to Trash.
export function makeGalaxyHost(win, { removals, moveToTrash } = {}) {
  const doc = win.document;
  const host = { view: null, previousMode: 'pie' };
  const services = galaxyServices(win, { moveToTrash });
  if (removals) {
    removals.onRemoved(({ paths }) => {
      if (host.view && typeof host.view.dropPaths === 'function') host.view.dropPaths(paths);
    });
  }
  const container = () => doc.getElementById('galaxy-container');

  const handOver = () => {
    const input = galaxyInput(win);
    if (!host.view || !input) return;
    try {
      host.view.loadData(...input);
    } catch (err) {
      console.error('GalaxyView load failed:', err);
    }
  };

  // Closing from the view (its ✖ or Escape) goes back to the mode it replaced.
  const restore = () => {
    const btn = [...doc.querySelectorAll('.diagram-mode')].find((b) => b.dataset.mode === host.previousMode);
    if (btn) btn.click();
    else host.close();
  };

  const create = () => {
    if (host.view || activeMode(doc) !== 'galaxy') return;
    const box = container();
    try {
      if (!hasClass(win)) throw new Error('Galaxy scripts not loaded');
      box.style.minHeight = '400px';
      const view = new win.GalaxyView.GalaxyView(box, { services });
      view.init();
      view._resize();
      view.onClose = restore;
      host.view = view;
      win.setTimeout(() => {
        if (host.view !== view) return;
        try {
          view._resize();
          view.show();
          handOver();
        } catch (err) {
          console.error('GalaxyView init failed:', err);
          host.view = null;
        }
      }, SETTLE_MS);
    } catch (err) {
      console.error('GalaxyView init failed:', err);
      host.view = null;
    }
  };

  host.open = (diagram) => {
    if (diagram && typeof diagram.mode === 'string' && diagram.mode !== 'galaxy') host.previousMode = diagram.mode;
    const box = container();
    if (!box) return;
    const chart = doc.getElementById('diagram-container');
    if (chart) chart.hidden = true;
    box.hidden = false;
    box.style.display = 'block';
    void box.offsetHeight;
    if (host.view) {
      host.view._resize();
      host.view.show();
      handOver();
      return;
    }
    loadGalaxyScripts(win, create);
  };

  host.close = () => {
    const box = container();
    if (box) { box.style.display = 'none'; box.hidden = true; }
    const view = host.view;
    host.view = null;
    if (view) {
      try { view.hide(); } catch (err) { console.debug('[Vantorel] galaxy hide failed', err); }
      try { view.dispose(); } catch (err) { console.debug('[Vantorel] galaxy dispose failed', err); }
    }
    const chart = doc.getElementById('diagram-container');
    if (chart) chart.hidden = false;
  };
  return host;
}
