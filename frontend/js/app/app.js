// The application main: the scan state, the settings and deletion
// operations, and the boot that waits for the bridge, creates the views and
// calls every module's set-up in order.
//
// The entry module hands in `parts`: the view classes and the set-up steps,
// and `outside`: the translation core, the bridge's reply contract and the
// shell's note that the page was loaded again after its process ended. The
// boot calls each step directly, so a step that is missing fails the boot
// loudly; publish.js shows what the boot made on window.
import { alertDialog, confirmDialog, hasService, showToast, pageState } from '../lib/page-state.js';
import { tr } from '../lib/tr.js';
import { invoke, listen } from '../host/host.js';
import { waitForBridge } from '../host/boot-bridge.js';
import {
  makeSettingsApi, loadSettings, scanTimeoutSeconds, followStoredChanges, onStoredChange, followSettingsStatus,
} from '../host/settings-store.js';
import { installSettingsProblem } from '../ui/settings-problem.js';
import {
  syncMenuButtons, guardOverlayFocus, keepSelectAllInFields, wireCollapsibles, setStatus, pathFromAnswer, wireBrowse,
  wireFollowSymlinks, wireMinSizeFilter, wireDragDrop,
} from './boot-ui.js';
import { installMainShortcuts } from '../ui/shortcuts.js';
import { showDiagramMode } from '../ui/diagram-modes.js';
import { followLocale } from '../ui/status-line.js';
import { installLanguageMenu } from '../ui/lang-menu.js';
import { installColumnResize, applyStoredWidths } from '../ui/column-resize.js';
import { publishViews, publishScanPathArg, publishApp, publishGlobals, publishScanReady, publishGalaxy } from './publish.js';
import { makeSizeFilter } from './boot-ui.js';
import { STORE_URL, showVersion } from './about.js';
import { isBenignNotice } from '../ui/error-boundary.js';
import { applyAccent } from '../ui/theme.js';
import { putScanPath, scanBoxPath } from '../scan/scan-box.js';
import { shownName } from '../lib/path.js';
import { makeMoveToTrash } from '../ui/move-to-trash.js';
import { warmIcons } from '../tree/icon-cache.js';
import { launchMark } from '../host/launch-marks.js';
import { revealLaunch } from './launch-scan.js';

export { STORE_URL };
const REJECTION_MAX = 120;


// Asks before a deletion unless "confirm_delete" is false; a failed settings
// read counts as "ask". A refusal answers without calling the back end.
// `irreversible`: the question starts on Cancel (a deletion for good).
// With `check`, the back end is asked first whether it would refuse the
// deletion (an item already in the Trash): its refusal is the answer, and
// the user is not asked about a deletion that cannot be made.
export function makeDeleteOperation(win, getSetting, command, confirmText, { irreversible = false, check = false } = {}) {
  return async (path) => {
    const confirm = await getSetting('confirm_delete', true);
    if (confirm !== false) {
      if (check) {
        const refused = await invoke(command, { path, check: true });
        if (refused && typeof refused === 'object' && refused.success === false) return refused;
      }
      const ok = await confirmDialog(win, confirmText() + shownName(path), { irreversible });
      if (ok !== true) return { success: false, cancelled: true, error: 'cancelled' };
    }
    return invoke(command, { path });
  };
}

// window.app's scan state, settings and deletion operations.
function appMembers(win) {
  const { getSetting, setSetting, heldSettings } = makeSettingsApi(win);
  return {
    state: pageState(win),
    getSetting,
    setSetting,
    heldSettings,
    scanTimeoutSeconds,
    deletePath: makeDeleteOperation(win, getSetting, 'delete_path', () => tr('confirm.move_trash_file'), { check: true }),
    deletePermanent: makeDeleteOperation(win, getSetting, 'delete_permanent',
      () => tr('trash.delete_confirm', { n: '1' }), { irreversible: true }),
    isStoreBuild: () => {
      try { return win.document.getElementById('about-update-check').dataset.store === 'true'; } catch { return false; }
    },
    storeUrl: () => STORE_URL,
  };
}

// The native language menu calls I18N.setLocale; storing every choice here
// makes it persist like a choice from the page's own menu.
function persistLanguageChoices(i18n, setSetting) {
  let last;
  i18n.setPersist((choice) => {
    if (choice === last) return;
    last = choice;
    setSetting('language', choice);
  });
}

// The canvas views are optional by design: the page units boot without them
// (jsdom has no canvas); the page itself always hands all of them in.
function createViews(win, parts, app) {
  const views = {};
  if (parts.ChunkLoader) views.loader = new parts.ChunkLoader();
  // Views that show nodes by path hear from the node store when nodes
  // leave the tree, so a file moved away never lingers in them; every view
  // that moves a file to the Recycle Bin does it through the one move.
  const removals = views.loader;
  const trash = makeMoveToTrash({ win, deletePath: app.deletePath, removals });
  if (parts.TreeView) views.treeView = new parts.TreeView('tree-viewport', views.loader, { win, trash });
  installColumnResize(win);
  if (parts.TopFilesPanel) views.topFiles = new parts.TopFilesPanel({ removals, win, state: app.state, trash });
  if (parts.StatsPanel) views.statsPanel = new parts.StatsPanel({ removals, win });
  if (parts.DiagramRenderer) {
    views.diagram = new parts.DiagramRenderer('diagram-container', { removals, win, trash });
    parts.wireDiagramZoom(views.diagram);
  }
  Object.assign(pageState(win).views, views);
  publishGalaxy(win, { removals, moveToTrash: trash.move });
  publishViews(win, views);
  return views;
}

function wireWelcome(win, app, settings) {
  const doc = win.document;
  const placeholder = () => doc.getElementById('welcome-placeholder');
  publishApp(win, {
    hideWelcome: () => { if (placeholder()) placeholder().classList.add('hidden'); },
    showWelcome: () => { if (placeholder()) placeholder().classList.remove('hidden'); },
  });
  const onboarding = doc.getElementById('welcome-onboarding');
  if (settings.welcome_dismissed === true && onboarding) onboarding.setAttribute('hidden', '');
}

function subscribeLowDisk(win) {
  try {
    const r = listen('low-disk-space', (event) => {
      const payload = event && typeof event === 'object' && 'payload' in event ? event.payload : event;
      if (typeof payload === 'string' && payload) showToast(win, '? ' + tr('toast.low_disk', { drives: payload }), 'warning');
    }, win);
    Promise.resolve(r).catch(() => {});
  } catch (err) {
    console.error('[Vantorel] low-disk-space subscription failed:', err);
  }
}

// `homeDir` is the boot's early get_home_dir request: a box that already
// holds a path (the command line's folder, the stored default) does not
// wait for it.
async function fillScanPath(win, settings, homeDir) {
  const doc = win.document;
  const box = doc.getElementById('scan-path');
  applyAccent(doc, settings.accent_color);
  if (box && !box.value && typeof settings.default_scan_path === 'string' && settings.default_scan_path) {
    putScanPath(box, settings.default_scan_path);
  }
  if (box && box.value) return;
  try {
    const home = pathFromAnswer(await homeDir);
    if (box && !box.value && home) putScanPath(box, home);
  } catch (err) {
    console.error('[Vantorel] get_home_dir failed:', err);
  }
}

function resetDiagramArea(win, parts, views, app) {
  const doc = win.document;
  const galaxy = doc.getElementById('galaxy-container');
  if (galaxy) { galaxy.hidden = true; galaxy.textContent = ''; }
  const diagram = doc.getElementById('diagram-container');
  if (diagram) diagram.hidden = false;
  for (const b of doc.querySelectorAll('.diagram-mode')) b.classList.toggle('active', b.dataset.mode === 'pie');
  // The labels toggle and the mode buttons belong to the diagram's module.
  if (views.diagram) parts.wireDiagramModes(views.diagram, app);
}

function restoreDiagramMode(win, app, settings) {
  const mode = settings.diagram_mode;
  if (mode === 'galaxy') { app.setSetting('diagram_mode', 'pie'); return; }
  if (typeof mode !== 'string' || !mode) return;
  // Shown as stored: the start stores nothing.
  showDiagramMode(win, mode);
}

function createDuplicateButton(win, parts) {
  const doc = win.document;
  if (!doc.getElementById('btn-duplicates')) {
    const btn = doc.createElement('button');
    btn.id = 'btn-duplicates';
    btn.type = 'button';
    btn.hidden = true;
    doc.body.appendChild(btn);
  }
  // Hook: the duplicate finder panel listens on #btn-duplicates.
  publishGlobals(win, { __dupScanner: new parts.DupScanner(win) });
}

function ensureScanErrorsLine(win) {
  const doc = win.document;
  let el = doc.getElementById('scan-errors');
  if (!el) {
    el = doc.createElement('div');
    el.id = 'scan-errors';
    el.className = 'scan-errors';
    el.hidden = true;
    const overlay = doc.getElementById('progress-overlay');
    if (overlay) (overlay.querySelector('.progress-card') || overlay).appendChild(el);
  }
  return el;
}

function scanOptions(win, app, views, chkFollow, settings, recovered) {
  const $ = (id) => win.document.getElementById(id);
  return {
    loader: views.loader, treeView: views.treeView, diagram: views.diagram, topFiles: views.topFiles,
    statsPanel: views.statsPanel, scanPath: $('scan-path'), btnBrowse: $('btn-browse'), btnScan: $('btn-scan'),
    btnRescan: $('btn-rescan'), btnCancel: $('btn-cancel'), btnExport: $('btn-export'),
    progressOverlay: $('progress-overlay'), progressPath: $('progress-path'), chkFollow,
    errDisplay: ensureScanErrorsLine(win), app, settings, hideWelcome: app.hideWelcome, showWelcome: app.showWelcome,
    sleep: (ms) => new Promise((r) => win.setTimeout(r, ms)), recovered,
    overlayChanged: () => revealLaunch(win),
  };
}

async function connect(win, contract) {
  setStatus(win, tr('status.connecting'), 'status.connecting');
  const outcome = await waitForBridge(win);
  if (outcome === 'timeout') {
    setStatus(win, tr('status.backend_error', { error: tr('status.bridge_timeout') }));
    return false;
  }
  if (outcome === 'no-invoke') {
    console.error('[Vantorel] The host bridge has no invoke operation.');
    return false;
  }
  setStatus(win, tr('status.connected'), 'status.connected');
  invoke('run_apfs_cleanup').catch(() => {});
  // Every reply is checked against the bridge's contract (diagnostics only).
  if (contract) contract.install();
  return true;
}

async function bootSteps(win, parts, outside) {
  const { i18n } = outside;
  if (!(await connect(win, outside.contract))) return;
  launchMark(win, 'page-connected');
  const app = publishApp(win, appMembers(win));
  publishScanReady(win);
  persistLanguageChoices(i18n, app.setSetting);
  // Asked for now, so they travel beside the settings and the texts instead
  // of one after another later in the boot.
  const asked = { homeDir: invoke('get_home_dir'), appInfo: invoke('get_app_info') };
  for (const p of Object.values(asked)) p.catch(() => {});
  // Read once for the whole boot; the theme's reads share the same trip.
  const settingsRead = loadSettings();
  settingsRead.catch(() => {});
  // Filled once the first tables are in; the diagram's theme waits for its renderer.
  const views = {};
  await parts.initTheme(win, app.getSetting, app.setSetting, { i18n, diagram: () => views.diagram });
  invoke('is_sandboxed').catch(() => {});
  // Views draw some texts once, when made; let the first tables arrive first.
  await Promise.resolve(i18n.ready).catch(() => {});
  launchMark(win, 'page-texts');
  Object.assign(views, createViews(win, parts, app));
  launchMark(win, 'page-views');
  let settings = {};
  try { settings = await settingsRead; } catch (err) { console.error('[Vantorel] load_settings failed:', err); }
  applyStoredWidths(win, settings.layout && settings.layout.col_widths);
  await wireRest(win, app, settings, parts, views, asked, outside);
}

async function wireRest(win, app, settings, parts, views, asked, outside) {
  const { i18n } = outside;
  const $ = (id) => win.document.getElementById(id);
  wireWelcome(win, app, settings);
  syncMenuButtons(win);
  guardOverlayFocus(win);
  keepSelectAllInFields(win);
  wireCollapsibles(win);
  if (views.loader) {
    views.loader.onProgress = (loaded, total) => {
      const bar = win.document.querySelector('#tree-panel .status-bar');
      if (!bar) return;
      bar.removeAttribute('data-i18n');
      bar.textContent = tr('status.loading_chunks', { loaded, total });
    };
  }
  if (views.treeView) views.treeView.onSelect = () => {};
  publishScanPathArg(win);
  followLocale(win);
  installMainShortcuts(win);
  subscribeLowDisk(win);
  followStoredChanges(win);
  installSettingsProblem(win);
  followSettingsStatus(win);
  await fillScanPath(win, settings, asked.homeDir);
  parts.initFavorites(win, $('scan-path'), $('btn-fav'));
  parts.initDrives(win, $('scan-path'), $('btn-scan'), i18n.ready);
  const startPage = parts.makeStartPage(win);
  publishApp(win, startPage);
  startPage.renderStartHistory();
  onStoredChange(win, () => startPage.renderStartHistory());
  resetDiagramArea(win, parts, views, app);
  const applySizeFilter = makeSizeFilter(win, views);
  publishGlobals(win, { applySizeFilter });
  wireMinSizeFilter(win, settings, app.setSetting, applySizeFilter);
  startPage.initStartPage();
  restoreDiagramMode(win, app, settings);
  createDuplicateButton(win, parts);
  // The About box's version lands whenever its answer does.
  showVersion(win, asked.appInfo);
  parts.initAbout(win);
  installLanguageMenu(win, i18n);
  wireBrowse(win, $('scan-path'), $('btn-browse'));
  const chkFollow = wireFollowSymlinks(win, settings, app.setSetting);
  const scan = parts.initScan(scanOptions(win, app, views, chkFollow, settings, outside.recovered), win);
  publishApp(win, { clearScan: scan.clearScan });
  publishApp(win, parts.initExport(win, { scanPath: $('scan-path'), btnExport: $('btn-export'), loader: views.loader }));
  wireDragDrop(win, $('scan-path'), $('btn-scan'));
  publishApp(win, parts.initSettings(win, { scanPath: $('scan-path'), scanBoxPath, btnScan: $('btn-scan'), btnBrowse: $('btn-browse'), i18n }));
  parts.initTools(win, { scanPath: $('scan-path'), btnScan: $('btn-scan'), app, views });
  // The file types met most, asked for once now, so a scan's rows find
  // their icons known when they land.
  warmIcons(win).catch(() => {});
  launchMark(win, 'page-wired');
}

async function reportBootFailure(win, err, i18n) {
  const message = err && err.message ? err.message : String(err);
  // A page kept undrawn for a folder from the command line shows the failure.
  revealLaunch(win);
  console.error('[Vantorel] boot failed:', err);
  // A step may fail before the first tables are in: the texts wait for them.
  await Promise.resolve(i18n && i18n.ready).catch(() => {});
  const bar = setStatus(win, tr('status.init_error') + message);
  if (bar) bar.style.color = 'var(--accent-red)';
  // A failure before the dialogs exist leaves the status line alone to say it.
  if (!hasService(win, 'alertDialog')) return;
  alertDialog(win, tr('status.init_failed') + '\n\n' + message
    + '\n\n' + tr('status.init_reload'))
    .then((ok) => { if (ok === true) win.location.reload(); });
}

export async function bootApp(win, parts, outside) {
  try {
    await bootSteps(win, parts, outside);
  } catch (err) {
    await reportBootFailure(win, err, outside && outside.i18n);
  }
}

// Toasts for errors nobody caught; the error boundary reacts on its own too.
export function installGlobalErrorToasts(win) {
  win.addEventListener('error', (e) => {
    if (isBenignNotice(e && (e.error || e.message))) return;
    const message = (e && e.message) || 'unknown';
    if (hasService(win, 'showToast')) showToast(win, tr('toast.unexpected_error', { err: message }), 'error');
  });
  win.addEventListener('unhandledrejection', (e) => {
    const r = e ? e.reason : undefined;
    const message = String(r && r.message ? r.message : r).slice(0, REJECTION_MAX);
    if (hasService(win, 'showToast')) showToast(win, tr('toast.unhandled', { err: message }), 'error');
  });
}

export function installAppMain(win, parts, outside) {
  installGlobalErrorToasts(win);
  const start = () => bootApp(win, parts, outside);
  if (win.document.readyState === 'loading') win.document.addEventListener('DOMContentLoaded', start, { once: true });
  else start();
}

